#pragma once
// The import library's exported functions and classes (module "Gathrin"):
// the delimited data-file reader, the import log, the import frame and its
// prompts, the imports themselves and the array-layout export.

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/Dialog.h"

namespace shared {
class CDatabase;
}

namespace gathrin {

// --- Delimited data-file reader ---

// What the reader, the log and the importers raise. Thrown by value and
// caught by reference; it reaches the callers of the exported file classes
// in other libraries too, which catch it around their own file reading.
class CImportFileException {
 public:
  CImportFileException(std::string message, unsigned long type) : type_(type), message_(std::move(message)) {}

  unsigned long GetType() const { return type_; }
  std::string GetString() const { return message_; }
  // The message becomes text followed by the old message.
  void AddContext(const std::string& text) { message_ = text + message_; }

 private:
  unsigned long type_;
  std::string message_;
};

// The type codes of the library's failures, so that catchers can tell them apart.
enum ImportFailure : unsigned long {
  kBadUpdateField = 1,       // an attribute-update file names a field it may not carry
  kMissingReviewFields = 3,  // a review-code file lacks its two required header fields
  kHeaderRejected = 5,       // an importer's header check refused the header
  kBadFieldIndex = 6,
  kUnknownFieldName = 7,
  kWrongDataType = 9,
  kOutOfMemory = 10,
  kBadLogType = 11,
  kFileOpenFailed = 12,
  kWriteFailed = 13,  // also the array-layout export's failures
  kDatabaseError = 14,
  kNoHeaderFlag = 16,
  kTooManyFields = 17,
};

// How a look-up compares the match column with the field's text.
enum LookupType { kLookupString = 0, kLookupNumeric = 1 };

// Translates a field's text through a table while a line is loaded.
class CLookupInfo {
 public:
  CLookupInfo(std::string connect, std::string resultColumn, std::string matchColumn, std::string table,
              std::string databases, int loadAll);

  // True with the translation in answer; false when the look-up gives none
  // (a load-all look-up without the key). Raises type 14 on a database error.
  bool Lookup(const std::string& text, std::string& answer);
  void SetNumeric(int numeric) { numeric_ = numeric; }

 private:
  void BuildLookupMap();
  std::string QueryOne(const std::string& text);

  int loaded_ = 0;
  int loadAll_;
  std::string connect_;
  std::string resultColumn_;
  std::string matchColumn_;
  std::string table_;  // named in SQL as "&1." and the table
  std::string databases_;
  int numeric_ = 0;
  std::unordered_map<std::string, std::string> map_;
};

// One field of the reader.
struct CFieldDefinition {
  enum DataType { kText = 0, kFloat = 1, kInteger = 2 };

  std::string name;
  int dataType = kText;
  int size = -1;  // kept for the caller; the reader does not use it
  std::unique_ptr<CLookupInfo> lookup;
  std::string value;      // the field on the current line, translated
  std::string lookupKey;  // the field's text as it stood in the file (look-up fields only)
};

class TextReader;

// Reads a line-oriented data file whose lines hold fields separated by one
// delimiter, usually under a header line naming them, optionally after a
// section delimiter line. Double quotes are ordinary characters.
class CImportFile {
 public:
  CImportFile();
  CImportFile(const char* file, const char* connect, int header, int iniSection);
  // With the connect string of the configured database.
  CImportFile(const char* file, int header, int iniSection);
  CImportFile(const CImportFile&) = delete;
  virtual ~CImportFile();

  // Copies the settings and the position counters, neither the file nor the fields.
  CImportFile& operator=(const CImportFile& other);
  CImportFile* operator=(const CImportFile* other);

  void Initialize(const char* file, const char* connect, int header, int iniSection);
  int SetDelimiter(char delimiter);
  int SetIniDelimiter(char delimiter);
  void SetPixIni(int pix);
  void SetHeader(int header);
  void SetInputFile(const char* file);

  // --- Fields ---
  virtual int LoadHeader();
  int SetFieldNames(const std::vector<std::string>& names);
  int GetFieldNames(std::vector<std::string>& out);
  std::string GetFieldName(int index);
  int GetFieldCount() const { return static_cast<int>(names_.size()); }
  int SetFieldSize(int index, int size);
  int SetFieldSize(const std::string& name, int size);
  int GetFieldSize(int index);
  int GetFieldSize(const std::string& name);
  // Makes the typed GetValue forms usable for a field (CFieldDefinition::DataType).
  int SetFieldType(int index, int dataType);

  // --- Look-ups ---
  int SetFieldLookup(int index, const std::string& resultColumn, const std::string& matchColumn,
                     const std::string& table, const std::string& databases, int loadAll);
  int SetFieldLookup(const std::string& name, const std::string& resultColumn, const std::string& matchColumn,
                     const std::string& table, const std::string& databases, int loadAll);
  int SetLookupType(int index, LookupType type);
  int SetLookupType(const std::string& name, LookupType type);
  int GetLookupKey(int index, std::string& out);
  int GetLookupKey(const std::string& name, std::string& out);
  std::string GetLookupKey(int index);
  std::string GetLookupKey(const std::string& name);

  // --- Values of the current line ---
  int GetValue(int index, std::string& out);
  int GetValue(const std::string& name, std::string& out);
  std::string GetValue(int index);
  std::string GetValue(const std::string& name);
  int GetValue(int index, int& out);
  int GetValue(const std::string& name, int& out);
  int GetValue(int index, double& out);
  int GetValue(const std::string& name, double& out);

  // --- Navigation ---
  virtual int SkipToIniDelimeter();
  virtual int MoveFirst();
  // 1 when a line was loaded, 0 at the end of the file.
  virtual int MoveNext();
  // The lines after the header; leaves the file at its end.
  int GetLineCount();
  int GetCurrentLine() const { return currentLine_; }
  int OpenFile(const char* file);
  // Every line of exactly eight characters once trimmed.
  void GetBarcodes(std::vector<std::string>& out);

  const std::string& HeaderLine() const { return headerLine_; }
  const std::string& FileName() const { return fileName_; }

 protected:
  int FieldnameToIndex(const std::string& name);
  int ValidateFieldIndex(int index) const;
  int LoadData();
  int GetNextLine(std::string& line);
  int ParseLine(std::string& line, std::vector<std::string>& values);

 private:
  void CheckIndex(int index) const;
  int SizeIndex(const std::string& name) const;
  void Rewind();
  void DefineField(const std::string& name);

  std::unique_ptr<TextReader> input_;
  int iniSection_ = 0;
  int header_ = 1;
  int headerLoaded_ = 0;
  std::string connect_;
  std::string headerLine_;
  std::string fileName_;
  char delimiter_ = '\t';
  char iniDelimiter_ = '#';
  int pix_ = 0;
  int lineCount_ = -1;
  int currentLine_ = 0;
  std::vector<std::string> values_;
  std::vector<std::string> names_;
  std::unordered_map<std::string, int> nameMap_;
  std::vector<std::unique_ptr<CFieldDefinition>> fields_;
};

// --- Import log and export file ---

enum ImportLogType { kLogFile = 1, kErrFile = 2, kBothFiles = 3 };

class TextWriter;

// The log and error files of an import, named after the imported file.
// Lines end in CR LF on disk, as the Windows peers read them.
class CImportLog {
 public:
  // Opens (and empties) "<base>.log" and "<base>.err", base being the path
  // up to the first full stop of its file name.
  explicit CImportLog(const char* file);
  ~CImportLog();
  CImportLog(const CImportLog&) = delete;
  CImportLog& operator=(const CImportLog&) = delete;

  void Open(const char* name, ImportLogType type);
  void Close(ImportLogType type);
  void Close();
  // The text and a line end.
  void Write(ImportLogType type, const char* text);
  void Write(const char* text);

  std::string& GetLogFileName() { return logFileName_; }
  std::string& GetErrFileName() { return errFileName_; }

 private:
  std::string logFileName_;
  std::string errFileName_;
  std::unique_ptr<TextWriter> errFile_;
  std::unique_ptr<TextWriter> logFile_;
};

// The base of the library's file writers: owns the output file.
class CExportFile {
 public:
  explicit CExportFile(const char* name);
  virtual ~CExportFile();
  CExportFile(const CExportFile&) = delete;
  CExportFile& operator=(const CExportFile&) = delete;

  // Writes the whole file; nonzero on success.
  virtual int WriteFile() = 0;
  // Creates (or empties) the file unless it is open; nonzero. Raises type 12.
  int OpenFile();

  const std::string& FileName() const { return fileName_; }

 protected:
  // Writes text in text mode (each "\n" becomes CR LF); raises type 13.
  void WriteString(const std::string& text);
  bool IsOpen() const;

 private:
  std::unique_ptr<TextWriter> output_;
  std::string fileName_;
};

struct DBInfo;

// The base of exports that read the database: the exported object's name
// and the caller's connection record, which it does not own.
class CDBExportFile : public CExportFile {
 public:
  CDBExportFile(DBInfo* info, const char* objectName, const char* fileName)
      : CExportFile(fileName), objectName_(objectName ? objectName : ""), info_(info) {}

 protected:
  std::string objectName_;
  DBInfo* info_;
};

// --- Import library frame and connection record ---

// What the caller hands to every import and export; the library only reads it.
struct DBInfo {
  std::string connect;     // the customer database's complete ODBC connect string
  std::string dataSource;  // the ODBC data source name
  std::string user;
  std::string password;
  std::string database;    // the database list for FormatSQL
  std::string customerId;  // the two characters that begin the site's barcodes
  std::string dataFolder;  // the customer data root; choosers start in its "\Fab\"
};

enum EXPORT_DATA_TYPE { ARRAY_LAYOUT_FILE = 0 };

// The library's help file: the installation's "ClientPath" (expanded)
// followed by "\Arrabel.hlp"; just "\Arrabel.hlp" when the value is missing.
std::string HelpFile();
// Shows a topic of the help file through the platform's help viewer
// (platform/ui/Help.h).
void ShowHelpTopic(int topic);

// "Replace Options...": the question and four answers.
class CReplaceOptionsDlg : public platform::ui::Dialog {
 public:
  enum : int { kQuestion = 1000, kReplaceAll = 1001, kDoNotReplace = 1002, kPromptForReplace = 1003 };
  enum Answer : int { kAnswerDoNotReplace = 0, kAnswerReplaceAll = 1, kAnswerPrompt = 2, kAnswerCancel = 3 };
  inline static constexpr int kHelpContext = 42;

  explicit CReplaceOptionsDlg(std::string question);

 protected:
  bool OnInitDialog() override;
  void OnCancel() override;

 private:
  std::string question_;
};

// --- Import progress and shared prompts ---

// The modeless progress window of an import; created hidden, shown by
// SetCaption. The loop calls Advance, which keeps the window responsive,
// and reads CancelFlag.
class CImportProgressDlg : public platform::ui::Dialog {
 public:
  enum : int { kCancelButton = 1094, kProgressBar = 1100, kPercentText = 1101, kMessageText = 1102 };

  explicit CImportProgressDlg(int range, QWidget* parent = nullptr);
  ~CImportProgressDlg() override;

  void SetCaption(const std::string& text);
  void SetMessage(const std::string& text);
  void SetRange(int range);
  void Advance(int n);

  int CancelFlag() const { return cancel_; }
  int Position() const { return position_; }
  int Range() const { return range_; }

 protected:
  void OnCancel() override;
  // The import owns the window; nothing deletes it behind its back.
  void PostNcDestroy() override {}

 private:
  void OnCancelButton();

  int cancel_ = 0;
  int position_ = 0;
  int range_ = 0;
};

// The four-answer replace prompt.
class CReplacePromptDlg : public platform::ui::Dialog {
 public:
  enum : int { kQuestion = 1043, kYes = 1055, kNo = 1056, kYesToAll = 1058, kNoToAll = 1059 };
  enum Answer : int { kAnswerNo = 1, kAnswerYes = 2, kAnswerNoToAll = 3, kAnswerYesToAll = 4 };

  CReplacePromptDlg(std::string question, std::string caption, QWidget* parent = nullptr);

 protected:
  bool OnInitDialog() override;

 private:
  std::string question_;
  std::string caption_;
};

// The replace policy of an import.
enum ReplacePolicy : int { kDoNotReplace = 0, kReplaceAll = 1, kPromptEach = 2, kPolicyCanceled = 3 };

// The file-open chooser for a data file, starting in the data folder followed
// by folderSuffix; the chosen path, or the empty text (cancelled, or a file
// that cannot be opened, which has been said).
std::string ChooseDataFile(const DBInfo* info, const std::string& pattern, const std::string& title,
                           const std::string& folderSuffix);
// 1 when the file opens for reading; else "Cannot open file " and 0.
int CanOpenFile(const std::string& path);
// Splits a comma-separated text with double-quoted fields; -1 when a quoted
// field lacks its closing quote, 0 for an empty text, else positive.
int SplitQuotedList(const std::string& text, std::vector<std::string>& fields);
// Asks what to do with "what" already in the database: a ReplacePolicy.
int AskReplacePolicy(const std::string& what);
// Runs query followed by the name as a quoted literal and takes the first
// row's first two columns, trimmed, into id and tag (empty without a row);
// 1 when the query ran, 0 after "Database error: ".
int LookupIdAndTag(const DBInfo* info, const std::string& query, const std::string& name, std::string& id,
                   std::string& tag);

// --- Gene import control file ---

// --- Gene import engine ---

// --- Gene source and PCR status imports ---

// --- Version 2.3 gene file import ---

// --- Plate gene-assignment import ---

// --- Gene group import ---

// "Import Gene Group": Append or Replace a gene group's genes from a file of
// clone keys. Ends with kSucceeded after a committed import, else IDCANCEL.
class CImportGeneGroupDlg : public platform::ui::Dialog {
 public:
  enum : int { kAppend = 3, kReplace = 8002, kText = 1000, kHeaders = 1001, kAppendNote = 1002, kReplaceNote = 1003 };
  enum : int { kSucceeded = 3 };
  inline static constexpr int kHelpContext = 92;

  // The explanatory text is built from the group's name.
  CImportGeneGroupDlg(const DBInfo& info, std::string groupId, std::string groupName, QWidget* parent = nullptr);

 protected:
  bool OnInitDialog() override;

 private:
  void RunImport(int mode);

  DBInfo info_;
  std::string groupId_;
  std::string groupName_;
  std::string text_;
  int firstRowHeaders_ = 1;
};

// One run of the gene group import.
class CGeneGroupImport {
 public:
  enum Status : int { kNotFound = 0, kAlreadyExists = 1, kInserted = 2 };
  struct Line {
    int cloneSourceId = 0;
    std::string cloneSource;
    std::string cloneId;
    int status = kNotFound;
  };

  CGeneGroupImport(const DBInfo& info, std::string groupId, std::string groupName, QWidget* parent = nullptr);
  ~CGeneGroupImport();
  CGeneGroupImport(const CGeneGroupImport&) = delete;
  CGeneGroupImport& operator=(const CGeneGroupImport&) = delete;

  // mode kAppend or kReplace of the dialog; 1 when the transaction was committed.
  int Run(int mode, int firstRowHeaders);

  const std::vector<Line>& Lines() const { return lines_; }
  const std::string& ReportPath() const { return reportPath_; }

 private:
  int ReadCloneSources(shared::CDatabase& database);
  int ReadDataFile(int firstRowHeaders);
  void WriteReport();

  std::string filePath_;
  std::string groupId_;
  std::string groupName_;
  DBInfo info_;
  std::unordered_map<std::string, int> cloneSources_;
  std::vector<Line> lines_;
  std::unique_ptr<CImportProgressDlg> progress_;
  QWidget* parent_;
  std::string reportPath_;
};

// The import directory: the expanded "ClientPath" followed by "\Import\".
std::string ImportDirectory();
// The report of a data file: its name up to its last "." followed by "log", in the import directory.
std::string GeneGroupReportName(const std::string& dataFile);

// --- Sample annotation import ---

// Updates the descriptive columns of existing samples from a comma-separated
// file keyed by barcode; the number of named samples that exist, or -1.
int ImportSampleAnnotations(DBInfo* info);

// --- Array-layout export ---

// Writes the GenePix Array List file of a batch from the arrayer's pix file.
class CGalExportFile : public CDBExportFile {
 public:
  CGalExportFile(DBInfo* info, const char* batchBarcode, const char* fileName);
  ~CGalExportFile() override;

  // 1 when the pix file held no data errors, 0 when it did; raises type 13.
  int WriteFile() override;
  int GetDesignInfo(std::string& designName, std::string& batchTypeName);
  int GetMicroArrayDimensions();
  int GetCloneID_db(shared::CDatabase& database, int plateIndex, const std::string& plateId, int well,
                    std::string& geneId, std::string& geneName, std::string& cloneId, std::string& errorText);
  int OutputColumnDataToGalFile(const std::map<int, std::pair<std::string, std::string>>& spots);
  int WriteGalHeader(const std::string& designName, const std::string& batchTypeName);

  const std::string& PixFilePath() const { return pixFilePath_; }
  int BlockCount() const { return blockCount_; }

 private:
  std::string pixFilePath_;
  int blockCount_ = 0;
  int columnsPerBlock_ = 0;
  int rowsPerBlock_ = 0;
};

// --- Expression import dialog and update-file imports ---

// Review-code files (".src" scientific, ".qcr" QC): one experiment a line.
class CImportReviewCode : public CImportFile {
 public:
  struct Names;  // the kind's header, tables and message texts
  ~CImportReviewCode() override;
  int ProcessHeader();
  int UpdateReviewCode();
  int ProcessData();

 protected:
  CImportReviewCode(const Names& names, const std::string& file, const std::string& connect,
                    const std::string& databases, int header);

 private:
  const Names& names_;
  std::string connectString_;
  std::string databases_;
  std::unique_ptr<shared::CDatabase> database_;
  CImportLog log_;
};

class CImportScRevCodeData : public CImportReviewCode {
 public:
  CImportScRevCodeData(const std::string& file, const std::string& connect, const std::string& databases, int header);
  // With the configured database's connect string.
  CImportScRevCodeData(const std::string& file, const std::string& databases, int header);
  ~CImportScRevCodeData() override;
};

class CImportQCData : public CImportReviewCode {
 public:
  CImportQCData(const std::string& file, const std::string& connect, const std::string& databases, int header);
  CImportQCData(const std::string& file, const std::string& databases, int header);
  ~CImportQCData() override;
};

// Attribute-update files (".pru" samples, ".gmu" slides): one object a line,
// found by barcode; stamped, and asked about when it is a publishing candidate.
class CImportObjectUpdate : public CImportFile {
 public:
  struct Kind;  // samples or slides: tables, allowed fields and message texts
  ~CImportObjectUpdate() override;
  int ValidateHeader();
  // 1 updated; 0 not found or nothing to do; -204 left by the user's answer;
  // another negative value when stamping failed.
  long UpdateObject();
  int ProcessData();
  long Counted() const { return counted_; }
  long Updated() const { return updated_; }

 protected:
  CImportObjectUpdate(const Kind& kind, const std::string& file, const std::string& connect,
                      const std::string& databases, int header);

 private:
  const Kind& kind_;
  long counted_ = 0;
  long updated_ = 0;
  int answerForAll_ = 0;
  std::string connectString_;
  std::string databases_;
  std::unique_ptr<shared::CDatabase> database_;
  CImportLog log_;
  std::map<std::string, int> validFields_;
  std::vector<std::string> fieldNames_;
};

class CImportProbeUpdate : public CImportObjectUpdate {
 public:
  CImportProbeUpdate(const std::string& file, const std::string& connect, const std::string& databases, int header);
  CImportProbeUpdate(const std::string& file, const std::string& databases, int header);
  ~CImportProbeUpdate() override;
  int UpdateProbe() { return static_cast<int>(UpdateObject()); }
  long GetTotalProbes() const { return Counted(); }
  long GetProbesUpdated() const { return Updated(); }
};

class CImportKIVUpdate : public CImportObjectUpdate {
 public:
  CImportKIVUpdate(const std::string& file, const std::string& connect, const std::string& databases, int header);
  CImportKIVUpdate(const std::string& file, const std::string& databases, int header);
  ~CImportKIVUpdate() override;
  long UpdateKIV() { return UpdateObject(); }
  long GetTotalKivs() const { return Counted(); }
  long GetKivsUpdated() const { return Updated(); }
};

// "Expression Import Dialog": chooses the kind of update file and imports it.
class CExpressionImportDlg : public platform::ui::Dialog {
 public:
  enum : int { kText = 1000, kDataType = 1001, kImport = 1002 };
  enum DataType : int { kScientificReview = 0, kQCReview = 1, kUpdateProbes = 2, kUpdateKivs = 3 };

  explicit CExpressionImportDlg(QWidget* parent = nullptr);

 protected:
  bool OnInitDialog() override;

 private:
  void RunImport(int type);
};

}  // namespace gathrin
