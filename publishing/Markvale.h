#pragma once
// Markvale: publishes laboratory objects as XML documents or text files.
// A caller queues objects under a job id in the publishing queue (AddObject)
// and runs an export control file (Execute), an XML document under the base
// path's folder "XML\" that says which queries to run, how their rows become
// elements of an output document or lines of a text file, and through which
// XSL stylesheet the document is rendered into which file.
//
// Calling order: construct; SetBaseFilePath, SetDatabase, SetDSN (Ledgerin's
// connection must be configured: every query connects with its login); a
// format from UserOptionDialog or GetFormatFile; SetGlobalInfo("jobid", a job
// id no earlier job used) and the globals the control file's placeholders
// name; AddObject for each object; Execute, then GetLastError when it gives 0.
//
// Execute lets an int leave it: -1 when an output file cannot be opened,
// written or closed, -2 when the query of the queued object trees fails. The
// caller catches it. Nothing else is thrown.

#include <memory>
#include <string>
#include <vector>

namespace markvale {

// One entry of the formats list: format name, control file, description.
struct _formatSpec {
  std::string format;
  std::string filename;
  std::string description;
};

// Object kinds of the publishing queue.
enum QueueKind {
  kQueueSlide = 2,
  kQueueSample = 3,
  kQueueBatch = 4,
  kQueueDesign = 6,
  kQueueExperimentNode = 9,
  kQueueTreeNode = 10,
  kQueueObjectTree = 11,
  kQueueSlideGroup = 13,
};

class CMarkvale {
 public:
  CMarkvale();
  ~CMarkvale();
  CMarkvale(const CMarkvale&) = delete;
  CMarkvale& operator=(const CMarkvale&) = delete;

  // The folder under which "XML\" lies; a backslash is added when missing.
  // Shared by every object of the class.
  static std::string m_sBaseFilePath;

  void SetBaseFilePath(const std::string& path);
  // Stored only: queries connect with Ledgerin's configured login.
  void SetDSN(const std::string& dataSource);
  // The customer database: "&1." of the queue statements and the global `database`.
  void SetDatabase(const std::string& database);
  // Sets a global value under its name in lower case; 1.
  int SetGlobalInfo(const std::string& name, const std::string& value);
  // Queues one object under the job id; with expand a node (9) or slide group
  // (13) also queues its slides. 1, or 0 with the last error set.
  int AddObject(int kind, int id, int expand);
  // Runs the control file (relative to "XML\"); with expand the queue
  // is first completed with what its objects hang on. 1 or 0; may throw -1/-2.
  int Execute(const std::string& controlFile, int expand, int showWait);
  // The format dialog: 1 for OK, 0 for Cancel.
  int UserOptionDialog(std::string& format, std::string& formatFile, std::string& description, int& method,
                       std::string& destination);
  // The control file of a format (case matters): 1, or 0 with file untouched.
  int GetFormatFile(const std::string& format, std::string& file);
  // Appends the entries of "XML\MarkvaleFormats.xml"; 0 when it cannot be read.
  static int ReadOutputFormats(std::vector<_formatSpec>& formats);
  void GetLastError(std::string& text) const;

  struct Run;

 private:
  std::unique_ptr<Run> run_;
};

}  // namespace markvale
