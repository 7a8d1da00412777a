/*
 * Declares one run of an export and a helper that gathers the slide, plate and sample texts for
 * it. A caller constructs the engine, calls Execute with the connection and the package's paths,
 * and on false reads the reason through LastError or GetLastError; after a success
 * GetExportedSlideIDs gives the slide ids. The private steps share their state through the
 * members: paths, barcode lists, counters, the database connection and the open data file. An
 * object therefore carries the state of its run, and ExecuteRequest makes a new one for each call.
 */
#pragma once
// The export engine: one transfer of a customer database into a package.
// Tag-based (mode 0): the rows marked for export. Selective (mode 1): the
// objects requested for the transfer and every row they depend on.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/Shared.h"
#include "transfer/transfer/Tables.h"

namespace transfer {

class CTransferProgressDlg;

// Export option bits of Execute's flags.
enum ExportFlags : int {
  // Each option is a bit of its own, so options are added together: 5 asks for the analysis files
  // and the QC reports.
  kExportAnalysisFiles = 1,
  kExportProductionData = 2,
  kExportQcReports = 4,
  kExportCustomerId01 = 8,
};

// The slide, plate and sample lists of the information files, gathered while
// the rows are written.
class CExportInfo {
 public:
  bool OpenDatabase(const std::string& connect, const std::string& database);
  void Close();
  bool RecordObject(int tableIndex, const std::string& barcode, const std::string& value);
  std::string slides, plates, samples;

 private:
  bool AddSlideProbes(const std::string& barcode);
  // The helper's own connection, apart from the engine's db_, opened by OpenDatabase with the
  // connection text it is given.
  shared::CDatabase db_;
  std::string database_;
};

class CTransferExport : public CTransferBase {
 public:
  CTransferExport();
  // Defined out of line because progress_ owns a type that is only declared in this header;
  // destroying it needs the complete type.
  ~CTransferExport() override;

  void Init(const DBInfo& info, const std::string& caption);
  // ExecuteRequest lets only modes 0 and 1 through to here and turns null texts into empty ones.
  // flags is a sum of ExportFlags bits.
  bool Execute(const DBInfo& info, int transferId, const std::string& packagePath, const std::string& cleanupFile,
               int mode, const std::string& targetCustomerId, int flags);
  void GetLastError(char* buffer, int size) const;
  const std::string& LastError() const { return lastError_; }
  int GetExportedSlideIDs(std::vector<std::string>& ids) const;
  bool Stopped() const { return stopped_; }

  // The cabinet tool's program name ("CABARC.EXE").
  void SetCabinetTool(const std::string& tool) { cabinetTool_ = tool; }
  // The progress window while rows are written (interactive mode only).
  CTransferProgressDlg* ProgressDialog() const { return progress_.get(); }

  void ReportError(const std::string& message, const std::string& caption);

 private:
  int Run();
  bool CheckDatabaseVersion(shared::CDatabase& db);
  int Fail(int step);
  bool ExecLogged(const std::string& sql, const std::string& databases, const char* prefix);

  bool ClearTransferDetails(bool items);
  bool ExpandDependencies();
  bool PrepareSlides(bool prepare);
  void ListDependents(int kind);
  bool CheckDependents();
  bool CheckFilesPresent(const std::string& extension, const std::string& directory,
                         const std::vector<std::string>& names);
  bool CheckProductionObjects(const std::string& kind);
  bool AskContinueWithMissingData();
  bool ListTreeNodes();
  bool WriteHeader();
  bool WriteBody();
  bool PrepareForTransfer();
  std::string SelectionStatement(const STransferTable& table) const;
  bool WriteTableRows(const STransferTable& table, const std::string& statement, int& tableRows);
  bool CheckCancel();
  void ShowRecordCount();
  bool CreateCabinet();
  bool WriteFileList();
  void WriteInformationFiles();
  bool MarkExported();
  bool CloseAndRemoveFile();
  void CloseDataFile();
  void ShowStatus(const std::string& text);
  void EndStatus();
  void OpenLogInEditor();
  bool AppendToLog(const std::string& text);
  std::string DatabaseList(int database) const;

  std::string connect_;
  std::string caption_;
  std::string packageFileName_, packagePath_, cleanupFile_;
  std::string dataPath_, cleanupCopyPath_, logPath_, listPath_, base_;
  std::string dependentQueries_[3];
  std::string notMarked_[3];
  std::vector<std::string> slideBarcodes_, slideIds_, dependents_[3], treeNodes_;
  std::vector<std::string> analysisFiles_, arrayerFiles_, qcFiles_, experimentFiles_;
  int transferId_ = 0;
  CExportInfo info_;
  std::string statistics_;
  int rowCount_ = 0;
  // 64 bits wide because the bytes of a large package can pass 2,147,483,647, the most a 32-bit
  // int holds.
  std::int64_t bytesWritten_ = 0;
  int mode_ = 0;
  bool analysis_ = false, production_ = false, qc_ = false, customer01_ = false;
  std::string targetCustomerId_;
  // Owned here. The pointer that ProgressDialog hands out is null without a window and dangles
  // once this is reset.
  std::unique_ptr<CTransferProgressDlg> progress_;
  std::string lastError_;
  bool stopped_ = false;
  bool missingData_ = false;
  std::FILE* dataFile_ = nullptr;
  shared::CDatabase db_;
  std::string cabinetTool_ = "CABARC.EXE";
  long long lastPump_ = 0;
};

}  // namespace transfer
