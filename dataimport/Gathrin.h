#pragma once
// The import library's exported functions and classes (module "Gathrin"):
// the delimited data-file reader, the import log, the import frame and its
// prompts, the imports themselves and the array-layout export.

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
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

// The import directory of every import, for its logs, error files and
// reports and as its file choosers' start: "Import" in the data root
// (ARRABEL_ROOT/data). Whoever writes there creates it.
std::string ImportDirectory();

// Shows an import's log or report: the viewer the application name is
// registered as under "App Paths" ("WordPad.exe"), started with the file
// quoted, else the desktop's program for the file, else a window of this
// library that shows the file's text. 0 only when a viewer was registered
// or the desktop's program found and could not be started.
int ShowImportFile(const char* application, const std::string& path);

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
  // The texts as they stand, also those the window shows at its next paint.
  std::string ItemText(int id) const;

 protected:
  void OnCancel() override;
  // The import owns the window; nothing deletes it behind its back.
  void PostNcDestroy() override {}

 private:
  void OnCancelButton();
  // Paints now when the last paint is a while ago (or always); otherwise
  // holds the window's painting until the next chance or a short timer.
  void Paint(bool always);
  void PaintNow();
  void FlushLater(std::int64_t delay);
  void ApplyTexts();

  int cancel_ = 0;
  int position_ = 0;
  int range_ = 0;
  long long shownPercent_ = -1;
  bool barMoved_ = false;       // the bar's position is held until the next paint
  std::int64_t lastPaint_ = 0;  // steady clock, milliseconds
  bool flushPending_ = false;
  // Texts set since the last paint: laying out a label's text for every
  // line cost more than the line's own work.
  std::optional<std::string> message_, percent_;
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

// One entry of the gene import's field table: the name the control file and
// the wizard use, the column it fills, the longest accepted text (0 a whole
// number, -1 a floating-point number) and where the column lives (1 tblGene,
// 2 tblGeneAdvInfo, 3 the 3' and 4 the 5' tblSequenceHit row).
struct GeneField {
  const char* displayName;
  const char* column;
  int maxLength;
  int kind;
};
// The 32 fields in their fixed order; 0 and 1 are the clone key.
const std::vector<GeneField>& GeneFieldTable();

// What the import takes from a control file, or why it refuses the file.
struct GeneControlRead {
  enum Fault { kNone = 0, kWrongFormat, kNoCloneId, kNoCloneSource, kUnrecognized };
  Fault fault = kNone;
  std::string messageText;     // the box the import shows for the fault
  std::string messageCaption;  // empty: the product's caption
  std::string errorLine;       // the fault's line in the run's error file
  int autoInsert = 0;
  std::vector<unsigned short> fields;  // indexes into GeneFieldTable(), key first
  int namePresent = 0;
  std::string dataFile;
};
// Reads a control file as the import does.
GeneControlRead ReadGeneControlForImport(const std::string& path);

// The options and field list as the wizard shows them.
struct GeneControlEdit {
  int cloneMode = 1;
  int replace = 0;
  int merge = 1;
  int autoInsert = 1;
  std::vector<std::string> fields;  // in the table's spelling
  std::string dataFile;
};
// False (edit untouched) when a GENERAL key or the data file entry is missing.
bool ReadGeneControlForEditing(const std::string& path, GeneControlEdit& edit);
// Writes the options, the field list afresh and the data file; false when
// the file cannot be written (then it is left as it was).
bool WriteGeneControlFile(const std::string& path, int autoInsert, const std::string& mode, const std::string& insertBy,
                          const std::vector<std::string>& fields, const std::string& dataFile);
// Stores only the data file entry.
bool StoreGeneControlDataFile(const std::string& path, const std::string& dataFile);

// --- Gene import engine ---

// Inserts and updates genes from a tab-delimited data file laid out as a
// control file says, with a log, an error file and a file of rejected lines
// in the import directory. Runs on the calling window's thread.
class CImportGeneData {
 public:
  CImportGeneData(const std::string& controlFile, const DBInfo* info, int firstRowHeaders);
  ~CImportGeneData();
  CImportGeneData(const CImportGeneData&) = delete;
  CImportGeneData& operator=(const CImportGeneData&) = delete;

  // Appends the 32 display names; their count.
  int GetFieldNames(std::vector<std::string>& names);
  void SetFirstRowHeaders(int flag) { firstRowHeaders_ = flag; }
  void SetReplace(int flag) { replace_ = flag; }
  // 1 when the run reached its end (also after a cancel once a line was
  // processed), 0 when it stopped early.
  int ImportGenes();

  // The result files of the run (empty before it).
  const std::string& LogFileName() const { return logName_; }
  const std::string& ErrorFileName() const { return errName_; }
  const std::string& RejectedFileName() const { return datName_; }
  CImportProgressDlg& Progress() { return progress_; }

 private:
  struct Statement {
    std::string text;
    std::size_t next = 0;  // where the next value's placeholder is looked for
    bool Fill(const std::string& value);
  };
  struct Gene {
    std::string values[15];
  };

  void LoadCloneSources();
  bool OpenResultFiles();
  bool ReadControlFile();
  void BuildStatements();
  bool DataLoop();
  void ProcessLine(const std::string& line);
  std::vector<std::string> SplitFields(const std::string& line) const;
  int FindGene(const std::string& cloneId, long cloneSourceId, std::string& reason);
  std::string PreviousValues();
  bool WriteGene(const std::vector<std::string>& fields, std::string& reason);
  bool WriteProtected(const std::vector<std::string>& fields, std::string& reason);
  void Reject(const std::vector<std::string>& fields, const std::string& text, const std::string& reason);
  long NextId(const char* counter, int count = 1);
  long NextGeneId();
  void LoadKnownClones();
  void ReturnUnusedGeneIds();
  bool GeneSourceId(const std::string& name, std::string& id);
  void Report();
  std::string GeneValue(const std::string& column) const;
  void WriteTo(TextWriter* file, const std::string& text);
  void FlushResults();

  std::string caption_ = "Import Genes";
  std::string controlFile_;
  std::string dataFile_;
  std::string connect_;
  std::string database_;
  int replace_ = 0;
  int autoInsert_ = 0;
  int namePresent_ = 0;
  int firstRowHeaders_ = 0;
  int completed_ = 0;
  int referencePos_ = -1;
  int commentsPos_ = -1;
  std::string logName_, errName_, datName_;
  std::unique_ptr<TextWriter> log_, err_, dat_;
  std::string keyText_;
  std::string newValues_;
  std::string previousValues_;
  std::vector<unsigned short> fieldList_;
  std::string insert_[5], update_[5];  // by table kind 1 to 4
  std::string protected_;
  std::unordered_map<std::string, long> sourcesByName_;
  std::unordered_map<long, std::string> sourcesById_;
  struct Reader;
  std::unique_ptr<Reader> db_;
  Gene gene_;
  int found_ = 0, unique_ = 1, protected_gene_ = 0;
  // Genes written by this run, each in its own transaction: what a cancel keeps.
  long stored_ = 0;
  // New genes' ids, reserved in growing blocks: [geneIdNext_, geneIdLast_].
  long geneIdNext_ = 0, geneIdLast_ = -1, geneIdBlock_ = 0;
  CImportProgressDlg progress_;
};

// --- Gene import wizard ---

// Step 1: the choice of import method.
class CGeneImportMethodDlg : public platform::ui::Dialog {
 public:
  enum : int { kUseWizard = 1001, kUseGenFile = 1002 };
  enum Code : int { kCodeCancel = 0, kCodeWizard = 5, kCodeGenFile = 10 };
  CGeneImportMethodDlg();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
};

// Step 2: a new or an existing control file.
class CGeneImportControlDlg : public platform::ui::Dialog {
 public:
  enum : int { kCreateNew = 1003, kOpenExisting = 1004, kBack = 1005 };
  enum Code : int { kCodeCancel = 0, kCodeBack = 4, kCodeAgain = 5, kCodeNext = 6 };
  CGeneImportControlDlg(std::string& controlFile, bool& isNew);

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  std::string& controlFile_;
  bool& isNew_;
};

// Step 3: the data file.
class CGeneImportDataDlg : public platform::ui::Dialog {
 public:
  enum : int { kPrompt = 1006, kDataFile = 1007, kNote = 1008, kBrowse = 1009, kBack = 1010 };
  enum Code : int { kCodeCancel = 0, kCodeBack = 5, kCodeNext = 7 };
  CGeneImportDataDlg(const std::string& controlFile, bool isNew, std::string& dataFile);

 protected:
  bool OnInitDialog() override;
  void OnCancel() override;

 private:
  void OnBrowse();

  const std::string& controlFile_;
  bool isNew_;
  std::string& dataFile_;
};

// Step 4: the field mapping, the options and the import itself. Holds the
// engine for as long as it lives.
class CGeneImportFieldsDlg : public platform::ui::Dialog {
 public:
  enum : int {
    kControlFile = 1011,
    kDataFile = 1012,
    kFieldsGroup = 1013,
    kAvailable = 1014,
    kInFile = 1015,
    kAdd = 1016,
    kRemove = 1017,
    kUp = 1018,
    kDown = 1019,
    kAutoInsert = 1020,
    kMerge = 1021,
    kReplace = 1022,
    kHeaders = 1023,
    kUpdate = 1024,
  };
  CGeneImportFieldsDlg(const std::string& controlFile, bool isNew, const std::string& dataFile, DBInfo* info);
  ~CGeneImportFieldsDlg() override;

 protected:
  bool OnInitDialog() override;
  void OnCancel() override;

 private:
  void OnAdd();
  void OnRemove();
  void OnMove(int step);
  void OnUpdate();
  void Changed();
  // The check before leaving; false keeps the step open.
  bool MayLeave();
  void WriteControl();

  std::string controlFile_;
  bool isNew_;
  std::string dataFile_;
  int cloneMode_ = 1;
  bool readOnly_ = false;
  bool changed_ = false;
  std::unique_ptr<CImportGeneData> engine_;
};

// Leads through the four steps and runs the import; 1 or 0 as the steps end.
class CGeneImportWizard {
 public:
  explicit CGeneImportWizard(DBInfo* info);
  int Run();

  // The version 2.3 gene file import of the method step; by default the
  // library's export "ImportGenFileGenes", looked up when it is chosen.
  std::function<int(DBInfo*)> importGenFileGenes;

 private:
  DBInfo* info_;
  std::string controlFile_;
  std::string dataFile_;
  bool isNew_ = false;
};

// --- Gene source and PCR status imports ---

// The gene sources of a file's SOURCES/SOURCE1... strings, created or
// updated by the replace policy; 1 when every source was handled.
int ImportGeneSources(const DBInfo* info, const std::string& path);
// One gene source with the named tblGeneSource columns (at most 16): its new
// NumericID from NumSources, 0 on failure (no message for database errors).
long InsertGeneSource(const DBInfo* info, const std::vector<std::string>& columns,
                      const std::vector<std::string>& values);
// Writes the named columns of the source with that NumericID; 1, or 0.
int UpdateGeneSource(const DBInfo* info, const std::string& id, const std::vector<std::string>& columns,
                     const std::vector<std::string>& values);
// The PCR states of the wells of a ".pcr" file; in folder mode the wells
// left alone go to the folder's "AllPCPFiles.log" and set *leftOut. 1, or 0.
int ImportPCRFile(const DBInfo* info, const std::string& path, int folderMode, int* leftOut);
// Every ".pcr" file of the chosen file's folder; 1 when all were imported.
int ImportPCRFolder(const DBInfo* info, const std::string& chosenFile);

// --- Version 2.3 gene file import ---

// Plates and their wells' genes from a chosen ".gen" file; 1 when every
// plate was processed.
int ImportGenFilePlates(const DBInfo* info);
// The genes of a chosen genes-only ".gen" file; 1 when they were written.
int ImportGenFileGenes(const DBInfo* info);
// A clone source of that name, on a connection and in a transaction of its
// own: the new NumericID from NumCloneSources, 0 on failure.
long InsertCloneSource(const DBInfo* info, const std::string& name);

// --- Plate gene-assignment import ---

// Assigns genes to the wells of existing plates from a plate import file
// (TAB-separated: barcode, row letter, column, clone id, clone source), with
// a log of created or skipped genes and an error file of rejected lines in
// the client's import folder. Destruction shows the final report.
class PlateImportConnection;
class CPlateGeneImport : public CImportProgressDlg {
 public:
  enum Policy : int { kCreateNewGenes = 1, kSkipNewGenes = 2 };
  enum LogFile : int { kErrorFile = 1, kGeneLog = 2 };

  CPlateGeneImport(const DBInfo* info, std::string path, int policy);
  ~CPlateGeneImport() override;

  // 1 when the file was read to its end or the user cancelled; 0 when the
  // run did not start or stopped on a database error at a plate look-up.
  int Run();
  // Closes that file and opens it in WordPad.
  void ShowLogFile(int which);

  const std::string& LogPath() const { return logPath_; }
  const std::string& ErrorPath() const { return errorPath_; }
  const std::string& Summary() const { return summary_; }

 private:
  int RunLines();
  bool FindGeneId(const std::string& cloneId, const std::string& cloneSource, std::string& geneId);
  bool LoadCloneSources();
  void LookUpGenes(const std::vector<std::string>& lines);
  void FlushBlock();
  bool UpdateWellsAsSet(std::vector<long>& counts);
  void Reject(int line, const std::string& text);
  bool NextCounterValue(const std::string& counter, std::string& value);
  void SetSummaryFromDriver(const std::string& text);
  void WriteLine(std::unique_ptr<TextWriter>& file, const std::string& text);
  void FinalReport();

  const DBInfo* info_;
  std::string path_;
  int policy_;
  std::unique_ptr<PlateImportConnection> db_;
  std::string summary_;
  std::vector<std::pair<std::string, std::string>> plates_;  // NumericID, barcode
  std::string logPath_, errorPath_;
  std::unique_ptr<TextWriter> log_, errors_;
  bool logWritten_ = false, errorWritten_ = false;
  bool geneLogged_ = false;
  bool geneCreated_ = false;
  // Genes this run created, for the final report.
  long genesAdded_ = 0;
  bool startFailed_ = false;
};

// Plate Import Wizard, step 1: the import method. Ends with 5 for the plate
// import file, 7 for a version 2.3 gene file, 0 for neither, and
// platform::IDCANCEL on Cancel.
class CPlateImportMethodDlg : public platform::ui::Dialog {
 public:
  enum : int { kGroup = 1010, kInstruction = 1011, kPlateImportWizard = 8000, kGeneFile = 8001 };
  enum Result : int { kResultPlateImportFile = 5, kResultGeneFile = 7 };
  inline static constexpr int kHelpContext = 96;

  CPlateImportMethodDlg();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
};

// Plate Import Wizard, step 2: the plate import file and the policy for
// clones without a gene; runs the import. Ends with 1 when it ran.
class CPlateImportFileDlg : public platform::ui::Dialog {
 public:
  enum : int { kPath = 1000, kBrowse = 1001, kSkipNewGenes = 1092, kCreateNewGenes = 1093, kCancelButton = 1094 };
  inline static constexpr int kHelpContext = 97;

  explicit CPlateImportFileDlg(const DBInfo* info);

  const std::string& Path() const { return path_; }
  int Policy() const { return policy_; }

 protected:
  void OnCancel() override;

 private:
  void OnBrowse();
  void RunImport(int policy);

  const DBInfo* info_;
  std::string path_;
  int policy_ = 0;
};

// Step 1, then step 2 or the version 2.3 plate import: 1, or 0 when the
// user cancelled step 1.
int RunPlateImportWizard(const DBInfo* info);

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

// --- Import library entry points ---

// Registered in the export table under module "Gathrin"; the three with an
// ordinal are bound so too. Nothing but the reader's and the log's
// exceptions from ImportBarcodes leaves them.

// Ordinal 1. Chooses a ".pcr" file and imports it, or every PCR file of its
// folder; 1 when the import succeeded, else 0.
int ImportPCRStatus(DBInfo* info);
// Ordinal 2. Runs the engine's import; 0 without an engine.
int ImportGenes(CImportGeneData* engine);
// Ordinal 3. Shows the Expression Import dialog modally; always 1.
int ImportExpressionDialog();
// Fills barcodes with the file's eight-character lines (emptied first) and
// leaves empty ".log" and ".err" files beside it; 1. Raises CImportFileException.
long ImportBarcodes(const std::string& file, std::vector<std::string>& barcodes);
// The gene import wizard's end value, 1 or 0.
int CreateGeneImportWizard(DBInfo* info);
// 1 when an import step ran, 0 when the user cancelled.
long CreatePlateImportDlg(DBInfo* info);
// The gene source import of the file.
long GathrinSource(DBInfo* info, const std::string& file);
// The sample annotation import.
long ImportProbeInfoData(DBInfo* info);
// Loads a chosen file into a dictionary table of "KIVAnnotation", appended
// or replacing its rows as the user answers.
void ImportAnnotationDictionary(DBInfo* info, const char* dictionary, const char* table);
// Shows Import Gene Group for the group; 0 when the user cancelled, else 1.
long ImportGeneGroup(DBInfo* info, const char* groupId, const char* groupName);
// Writes the batch's array-layout file; 1 written, else 0 with the failure,
// followed by a line end, in error. A type other than ARRAY_LAYOUT_FILE returns 0 at once.
long ExportArrayLayout(DBInfo* info, EXPORT_DATA_TYPE type, const char* batch, const char* outputFile,
                       std::string& error);

}  // namespace gathrin
