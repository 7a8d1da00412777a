// The export engine. Every failure goes through ReportError, which keeps the
// text for callers without windows; the run's undoing follows the step that
// failed. Values the package cannot carry stop the export before any row is
// marked, so nothing is lost on the way.

#include "transfer/transfer/Export.h"

#include <sqlext.h>

#include <strings.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "dialogmanager/Pausewin.h"
#include "launch/Launch.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Odbc.h"
#include "platform/core/Paths.h"
#include "platform/core/Process.h"
#include "transfer/transfer/DataFile.h"
#include "transfer/transfer/ProgressDlg.h"
#include "transfer/transfer/Routines.h"

namespace fs = std::filesystem;
namespace odbc = platform::odbc;

namespace transfer {

namespace {

// One flag for the whole process: Execute refuses a second export, from any object or thread,
// while one runs.
std::atomic<bool> gExportRunning{false};


// Uses the steady clock, so a change of the system time cannot stall or rush the event pump in
// ShowRecordCount.
long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Formats twice: the first pass measures, the second writes into a string of just that size, so
// statements of any length are not cut. A format error gives an empty text.
std::string Format(const char* format, auto... args) {
  int n = std::snprintf(nullptr, 0, format, args...);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  std::snprintf(out.data(), out.size() + 1, format, args...);
  return out;
}

// The leading decimal number of a version text ("2.5.1" reads as 2.5).
double VersionNumber(const std::string& version) {
  // Leading blanks are skipped, and the second point or any other character ends the number:
  // "2.7.0" reads as 2.7. A text that starts with a letter, or an empty one, reads as 0 and so
  // fails the version check.
  std::string digits;
  bool point = false;
  for (char c : version) {
    if (c >= '0' && c <= '9') {
      digits += c;
    } else if (c == '.' && !point) {
      point = true;
      digits += c;
    } else if (c == ' ' && digits.empty()) {
      continue;
    } else {
      break;
    }
  }
  return digits.empty() ? 0 : std::atof(digits.c_str());
}

// One UPDATE of PrepareForTransfer; &1 stays in the condition for FormatSQL. The order of the
// entries below matters: detail tables are chosen by a parent that already has Tag -1, so tblBatch
// must precede tblBatchDtls, and tblKIVDesign, tblKIVDesignDtls, tblKIVDesignPlate and
// tblKIVDesignWell must follow one another.
struct PrepareStatement {
  const char* table;
  const char* condition;
};

// Rows set to Tag -1 before the data file of a tag-based export is written.
const PrepareStatement kPrepare[] = {
    {"tblPlate", "TAG = 1"},
    {"tblPlateType", "TAG = 1"},
    {"tblProbe", "TAG = 1"},
    {"tblBatch", "TAG = 1"},
    {"tblBatchType", "TAG = 1"},
    {"tblBatchDtls", "BatchID IN (SELECT NumericID FROM &1.tblBatch WHERE TAG = -1)"},
    {"tblWell", "PlateID IN (SELECT NumericID FROM &1.tblPlate WHERE TAG = -1)"},
    {"tblWellValidation", "PlateID IN (SELECT NumericID FROM &1.tblPlate WHERE TAG = -1)"},
    {"tblKIVDesignType", "TAG = 1"},
    {"tblKIVDesignPlateSource", "TAG = 1"},
    {"tblKIVDesign", "TAG = 1"},
    {"tblKIVDesignDtls", "DesignID IN (SELECT NumericID FROM &1.tblKIVDesign WHERE TAG = -1)"},
    {"tblKIVDesignPlate", "NumericID IN (SELECT GDPlateID FROM &1.tblKivDesignDtls WHERE TAG = -1)"},
    {"tblKIVDesignWell", "GDPlateID IN (SELECT NumericID FROM &1.tblKIVDesignPlate WHERE TAG = -1)"},
    {"tblObjectTree", "TAG = 1 AND NumericID < 0"},
    {"tblObjectTreeStats", "TAG = 1 AND NumericID < 0"},
    {"tblExperiment", "TAG = 1 AND NodeID < 0"},
    {"tblProjectPrivilege", "TAG = 1 AND TreeID < 0"},
    {"tblObjectTreeNode", "TAG = 1 AND NumericID < 0"},
    {"tblObjectTreeNodeStats", "TAG = 1 AND NumericID < 0"},
    {"tblProjectAnnotation", "TAG = 1 AND NodeID < 0"},
    {"tblProjectAnnotationDtls", "TAG = 1 AND AnnotationID < 0"},
    {"tblObjectTreeNodeDtls", "TAG = 1 AND NodeID < 0"},
    {"tblCloneSource", "TAG = 1 AND NumericID < 0"},
    {"tblGene", "TAG = 1 AND NumericID < 0"},
    {"tblGeneAdvInfo", "TAG = 1 AND GeneID < 0"},
    {"tblGeneSource", "TAG = 1 AND NumericID < 0"},
    {"tblGeneGroup", "TAG = 1 AND NumericID < 0"},
    {"tblGeneTree", "TAG = 1 AND NumericID < 0"},
    {"tblGeneTreeNode", "TAG = 1 AND NumericID < 0"},
    {"tblROGeneTreeNodeDtls", "TAG = 1 AND NodeID < 0"},
    {"tblSequenceHit", "TAG = 1 AND GeneID < 0"},
    {"tblProbeType", "TAG = 1 AND NumericID < 0"},
};

// Accepts both kinds of slash: "D:\out\P1.cab" gives "P1.cab", and a bare name comes back
// unchanged.
std::string FileNameOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The result has no slash at its end and is empty for a bare file name; callers test for that
// before they join it with a name.
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(platform::ResolvePath(path), ec);
}

}  // namespace

// ---------------------------------------------------------------------------
// Information builder

bool CExportInfo::OpenDatabase(const std::string& connect, const std::string& database) {
  database_ = database;
  // The three texts belong to one run, so they are emptied even when the connection is still open
  // from before.
  slides.clear();
  plates.clear();
  samples.clear();
  if (db_.IsOpen()) return true;
  if (!db_.OpenEx(connect)) return false;
  db_.SetQueryTimeout(kQueryTimeout);
  return true;
}

void CExportInfo::Close() { db_.Close(); }

// WriteTableRows calls this for each written KIV, plate and probe row. The texts it gathers become
// the information files. Only a KIV can fail, because its probes have to be looked up; any other
// table index is accepted and ignored.
bool CExportInfo::RecordObject(int tableIndex, const std::string& barcode, const std::string& value) {
  if (tableIndex == kPlateTableIndex) {
    plates += barcode + "\t" + value + "\n";
  } else if (tableIndex == kProbeTableIndex) {
    samples += barcode + "\t" + value + "\n";
  } else if (tableIndex == kSlideTableIndex) {
    slides += barcode + "\n";
    return AddSlideProbes(barcode);
  }
  return true;
}

// Runs on the connection of CExportInfo, since the engine's own connection is still in the middle
// of fetching the KIV rows when this is called.
bool CExportInfo::AddSlideProbes(const std::string& barcode) {
  if (!db_.IsOpen()) return false;
  std::string quoted = barcode;
  shared::PreProcess(quoted);
  const std::string sql = Format(
      "SELECT  P.Barcode, P.Name, P.Tag from &1.tblprobe P, &1.tblkiv G WHERE G.Barcode = '%s' and (G.Probe1ID = "
      "P.Numericid OR G.Probe2ID = P.Numericid) ORDER BY P.FluorescentLabel",
      quoted.c_str());
  shared::CRecordset rs(&db_);
  if (!rs.Open(shared::CRecordset::forwardOnly, shared::FormatSQL(sql, database_))) return false;
  // The label comes from the row's place in the FluorescentLabel order: the first row is written
  // as Cy3, later ones as Cy5.
  bool first = true;
  while (!rs.IsEOF()) {
    std::string b, n, t;
    rs.GetFieldValue(short{0}, b);
    rs.GetFieldValue(short{1}, n);
    rs.GetFieldValue(short{2}, t);
    shared::Trim(b);
    shared::Trim(n);
    const int tag = std::atoi(t.c_str());
    slides += std::string("\t\t") + (first ? "Cy3 : " : "Cy5 : ") + b + "/" + n;
    // The texts are gathered before MarkExported runs, so a tag of 2 here stems from an earlier
    // package. Tags 1 and -1 belong to this export and get no remark.
    if (tag > 1)
      slides += " (PREVIOUSLY EXPORTED) ";
    else if (tag == 0)
      slides += " (NOT EXPORTED) ";
    slides += "\n";
    first = false;
    if (!rs.MoveNext() && rs.LastException().IsSet()) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Engine

CTransferExport::CTransferExport() = default;

// Closes a data file that a failed run left open, without deleting it.
CTransferExport::~CTransferExport() {
  CloseDataFile();
  info_.Close();
}

// The three queries are indexed by the kind that ListDependents takes, and %s stands for the list
// of KIV ids. Plates are reached through the details of the KIVs' batches, so a plate is checked
// even if its batch is not marked.
void CTransferExport::Init(const DBInfo& info, const std::string& caption) {
  m_info = info;
  caption_ = caption;
  connect_ = ConnectString(info);
  dependentQueries_[0] =
      "SELECT DISTINCT B.Barcode, B.Tag FROM &1.tblBatch B, &1.tblKiv G WHERE G.Numericid IN (%s) and G.BatchID = "
      "B.Numericid ";
  dependentQueries_[1] =
      "SELECT DISTINCT P.Barcode, P.Tag FROM &1.tblProbe P, &1.tblKiv G WHERE G.Numericid IN (%s) and (G.Probe1ID = "
      "P.Numericid OR G.Probe2ID = P.Numericid)";
  dependentQueries_[2] =
      "SELECT  DISTINCT P.Barcode, P.Tag FROM &1.tblPlate P, &1.tblBatch B, &1.tblBatchDtls BD WHERE B.NumericID IN "
      "(SELECT DISTINCT BatchID FROM &1.tblKIV WHERE NumericID IN (%s)) AND BD.BatchID = B.NumericID AND BD.PlateID = "
      "P.NumericID";
}

void CTransferExport::GetLastError(char* buffer, int size) const {
  if (size > 0) CopyToBuffer(lastError_, buffer, static_cast<size_t>(size));
}

// The ids are those PrepareSlides(true) read in the latest run; they stay until the next run
// replaces them.
int CTransferExport::GetExportedSlideIDs(std::vector<std::string>& ids) const {
  ids = slideIds_;
  return static_cast<int>(ids.size());
}

// lastError_ is set with or without windows, and a later report replaces an earlier one. The
// status box is closed first so that it does not stand beside the message.
void CTransferExport::ReportError(const std::string& message, const std::string& caption) {
  lastError_ = message + " (" + caption + ")";
  if (gbInteractiveMode) {
    EndStatus();
    shared::Error(message, caption.c_str());
  }
}

void CTransferExport::ShowStatus(const std::string& text) {
  if (gbInteractiveMode) pausewin::DisplayPausewin(text.c_str(), nullptr);
}

void CTransferExport::EndStatus() {
  if (gbInteractiveMode) pausewin::KillPausewin();
}

// Gives FormatSQL the names for &1 and &2. &2 is KivProduction in both cases, because the transfer
// tables are there; &1 is the database that holds the exported table.
std::string CTransferExport::DatabaseList(int database) const {
  return database == kProduction ? std::string("KivProduction,KivProduction") : m_info.database + ",KivProduction";
}

bool CTransferExport::Execute(const DBInfo& info, int transferId, const std::string& packagePath,
                              const std::string& cleanupFile, int mode, const std::string& targetCustomerId,
                              int flags) {
  // Mode 0 exports the rows marked by Tag, mode 1 the objects requested in tblDBTransferItems.
  if (mode == 2) {
    lastError_ = "Invalid Export Request";
    return false;
  }
  // exchange returns the old value, so the test and the claim are one step. The refusal leaves
  // before Release exists; otherwise its destructor would clear the flag of the export that is
  // running.
  if (gExportRunning.exchange(true)) {
    lastError_ = "Another transfer is running; try again when it has ended.";
    return false;
  }
  struct Release {
    ~Release() { gExportRunning = false; }
  } release;
  lastError_.clear();
  stopped_ = false;
  Init(info, "Execute Request");
  // The customer ids go into statement texts: only the two-character form does.
  if (!ValidCustomerId(m_info.customerId) || (!targetCustomerId.empty() && !ValidCustomerId(targetCustomerId))) {
    ReportError("Invalid customer id", caption_);
    return false;
  }
  // The name is put into statement text in place of &1, where it cannot be bound as a parameter,
  // so anything but a plain identifier is refused.
  if (!shared::IsSqlIdentifier(m_info.database)) {
    ReportError("Invalid database name", caption_);
    return false;
  }
  {
    // This connection serves the version check alone and closes with the block; Run opens db_ for
    // the export itself. A refusal up to here has not touched the transfer's state.
    shared::CDatabase db;
    if (!db.OpenEx(connect_)) {
      ReportError("Database error: " + DriverMessage(db.LastException()), caption_);
      return false;
    }
    db.SetQueryTimeout(kQueryTimeout);
    if (!CheckDatabaseVersion(db)) return false;
  }
  transferId_ = transferId;
  cleanupFile_ = cleanupFile;
  packagePath_ = packagePath;
  packageFileName_ = FileNameOf(packagePath);
  // Only the last extension is cut: "P1.v2.cab" gives the base "P1.v2". The data, cleanup, log and
  // list files all take this base, so packages of the same name in different folders share their
  // working files.
  size_t dot = packageFileName_.find_last_of('.');
  base_ = dot == std::string::npos ? packageFileName_ : packageFileName_.substr(0, dot);
  const std::string folder = m_info.dataPath + "\\Transfer\\" + base_;
  dataPath_ = folder + ".dat";
  cleanupCopyPath_ = folder + ".cln";
  logPath_ = folder + ".log";
  listPath_ = folder + ".lst";
  targetCustomerId_ = targetCustomerId;
  mode_ = mode;
  analysis_ = flags & kExportAnalysisFiles;
  production_ = flags & kExportProductionData;
  qc_ = flags & kExportQcReports;
  customer01_ = flags & kExportCustomerId01;
  return Run() == 1;
}

bool CTransferExport::CheckDatabaseVersion(shared::CDatabase& db) {
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly, shared::FormatSQL("SELECT Version FROM &1.tblDBInfo", m_info.database))) {
    ReportError("Database Error: " + DriverMessage(rs.LastException()), caption_);
    return false;
  }
  std::string version;
  if (!rs.IsEOF()) rs.GetFieldValue(short{0}, version);
  // The small allowance keeps a version of exactly 2.7 from failing by rounding. A tblDBInfo
  // without rows leaves the text empty, which reads as 0 and is refused.
  if (VersionNumber(version) < 2.7 - 1e-9) {
    ReportError("Database Version out of date.", caption_);
    return false;
  }
  m_info.version = kPackageDatabaseVersion;
  return true;
}

// Setting the pointer to null makes a second call harmless; Run, Fail and the destructor may each
// get here.
void CTransferExport::CloseDataFile() {
  if (dataFile_) std::fclose(dataFile_);
  dataFile_ = nullptr;
}

// Closes before it removes, so no open stream is left on the deleted file. A file that is already
// gone counts as success.
bool CTransferExport::CloseAndRemoveFile() {
  CloseDataFile();
  std::error_code ec;
  fs::path file = platform::ResolvePath(dataPath_);
  if (fs::exists(file, ec) && !fs::remove(file, ec)) {
    ReportError(Format("File could not be closed and removed: (Code == %i)", ec.value()), caption_);
    return false;
  }
  return true;
}

// Undoes what the run has done up to the given step of Run and sets the transfer to state 3. It
// returns 0 so that Run can return it directly. ClearTransferDetails and PrepareSlides need the
// open connection, so they stand before db_.Close in each case.
int CTransferExport::Fail(int step) {
  switch (step) {
    // The connection could not be opened, so there is only the file to remove.
    case 4:
      CloseAndRemoveFile();
      break;
    case 5:
      CloseAndRemoveFile();
      db_.Close();
      break;
    case 6:
    case 7:
    case 11:
      ClearTransferDetails(false);
      CloseAndRemoveFile();
      db_.Close();
      break;
    // Dependents are missing: the user is expected to mark them and start again, so the KIVs go
    // back from Tag -1 to 1.
    case 9:
      ClearTransferDetails(false);
      CloseAndRemoveFile();
      PrepareSlides(false);
      db_.Close();
      break;
    case 15:
      ClearTransferDetails(false);
      db_.Close();
      CloseDataFile();
      break;
    case 16:
      ClearTransferDetails(false);
      db_.Close();
      CloseAndRemoveFile();
      break;
    // Covers steps 3, 17 and 19. At step 3 the connection is not open yet, and
    // ClearTransferDetails then returns without a statement. The data file is closed but kept.
    default:
      ClearTransferDetails(false);
      db_.Close();
      CloseDataFile();
      break;
  }
  EndStatus();
  std::string error;
  // UpdateTransferState gets the database information, not db_, which is closed by now.
  if (!UpdateTransferState(m_info, transferId_, 3, error, "")) ReportError(error, caption_);
  return 0;
}

// The order is fixed: collect and check first, then write the data file, build the cabinet, mark
// the rows, set the state and clear the request. The transfer is in state 0 while this runs and
// ends in 1 when made, 3 when failed or 4 when stopped over missing data. Returns 1 for success
// and 0 otherwise.
int CTransferExport::Run() {
  std::string error;
  if (!UpdateTransferState(m_info, transferId_, 0, error, "")) {
    ReportError(error, caption_);
    return 0;
  }
  // Files of an earlier run with the same base name go first. The checks append to the log, so old
  // findings would otherwise stay in it.
  for (const std::string& f : {cleanupCopyPath_, listPath_, logPath_, dataPath_}) DeleteFileIfPresent(f);

  const fs::path dataFile = platform::ResolvePath(dataPath_);
  std::error_code ec;
  fs::create_directories(dataFile.parent_path(), ec);
  // Opened for reading too, because PatchHeader reads the header back. Binary mode keeps the line
  // ends, and so the length, as written.
  dataFile_ = std::fopen(dataFile.c_str(), "w+b");
  if (!dataFile_) {
    ReportError(Format("File could not be opened: %i", errno), dataPath_);
    return Fail(3);
  }
  // setvbuf does not copy the buffer, so it has to outlive the stream, which may be closed after
  // this method returns; hence static storage. It must also be set before the first read or write.
  static thread_local char buffer[1 << 20];
  std::setvbuf(dataFile_, buffer, _IOFBF, sizeof buffer);

  if (!db_.OpenEx(connect_)) {
    ReportError("Open Database Failed: " + DriverMessage(db_.LastException()), caption_);
    return Fail(4);
  }
  db_.SetQueryTimeout(kQueryTimeout);
  // Removes detail rows that a broken run of this transfer may have left. The request items stay,
  // since ExpandDependencies reads them next.
  if (!ClearTransferDetails(false)) return Fail(5);
  if (!ExpandDependencies()) return Fail(6);
  if (!PrepareSlides(true)) return Fail(7);
  // Needed in both modes: dependents_[0] also supplies the names of the PIX files below.
  for (int kind = 0; kind < 3; ++kind) ListDependents(kind);
  // Mode 1 needs no such check, because ExpandDependencies has added the dependents to the export
  // itself.
  if (mode_ == 0 && !slideIds_.empty() && !CheckDependents()) return Fail(9);

  missingData_ = false;
  analysisFiles_.clear();
  // The names are listed even without the analysis flag. That flag governs the check alone;
  // WriteFileList packs whichever of these files exist.
  for (const std::string& b : slideBarcodes_) analysisFiles_.push_back(b + ".PAR");
  if (analysis_ && !CheckFilesPresent("PAR", "Analysis", analysisFiles_)) missingData_ = true;
  if (!ListTreeNodes()) return Fail(11);
  experimentFiles_.clear();
  for (const std::string& n : treeNodes_) experimentFiles_.push_back(n + ".PDF");
  qcFiles_.clear();
  if (qc_) {
    for (const std::string& b : slideBarcodes_) qcFiles_.push_back("QC" + b + ".PDF");
    if (analysis_ && !CheckFilesPresent("PDF", "QC", qcFiles_)) missingData_ = true;
  }
  arrayerFiles_.clear();
  if (production_) {
    for (const std::string& b : dependents_[0]) arrayerFiles_.push_back(b + ".PIX");
    if (!CheckFilesPresent("PIX", "Fab", arrayerFiles_)) missingData_ = true;
    if (!CheckProductionObjects("KIV")) missingData_ = true;
  }
  // AskContinueWithMissingData has already undone the run and set state 4; going through Fail
  // would overwrite that with 3.
  if (missingData_ && !AskContinueWithMissingData()) return 0;

  if (!WriteHeader()) {
    ReportError("Error Creating Transfer File Header", caption_);
    return Fail(15);
  }
  if (!WriteBody()) return Fail(16);
  // The cabinet tool opens the file by its path, so everything still in the buffer has to reach
  // the disk first.
  CloseDataFile();
  if (!CreateCabinet()) return Fail(17);
  WriteInformationFiles();
  // Rows are marked only once the package exists; a failure before this point leaves no row marked
  // as exported.
  if (!MarkExported()) return Fail(19);
  if (!UpdateTransferState(m_info, transferId_, 1, error, packageFileName_)) {
    ClearTransferDetails(false);
    db_.Close();
    ReportError(
        "WARNING - The CAB creation was successful butfailed to mark the status as successful in thedatabase.  You must "
        "manually update tblDBTransfer.\n" +
            error,
        caption_);
    // Does not go through Fail, which would record state 3 for a package that exists and whose
    // rows are marked.
    return 0;
  }
  // Now the request items go as well. Every earlier call keeps them, so a failed transfer can be
  // run again from the same request.
  if (!ClearTransferDetails(true)) {
    // The package exists and its rows are marked: the transfer stays made
    // (state 1); only its request rows remain to be cleared by hand.
    db_.Close();
    const std::string warning = lastError_;
    lastError_ = "WARNING - The package was made, but the transfer's request rows could not be cleared: " + warning;
    DeleteFileIfPresent(listPath_);
    DeleteFileIfPresent(dataPath_);
    return 1;
  }
  db_.Close();
  DeleteFileIfPresent(listPath_);
  DeleteFileIfPresent(dataPath_);
  return 1;
}

// Reports a failed statement with the prefix before the driver's message. Each statement stands on
// its own here; MarkExported opens a transaction itself where it needs one.
bool CTransferExport::ExecLogged(const std::string& sql, const std::string& databases, const char* prefix) {
  StepTransactionLog(db_, m_info.database);
  if (!db_.ExecuteSQL(shared::FormatSQL(sql, databases))) {
    ReportError(prefix + DriverMessage(db_.LastException()), caption_);
    return false;
  }
  return true;
}

// Deletes this transfer's rows from tblDBTransferDetails and, with items, also its request in
// tblDBTransferItems. Mode 0 uses neither table and returns true at once. A closed connection
// gives false without a report, since Fail may call this before db_ was opened.
bool CTransferExport::ClearTransferDetails(bool items) {
  if (mode_ == 0) return true;
  if (!db_.IsOpen()) return false;
  ShowStatus("Updating Dependency Tables.");
  // Both tables hold the rows of other transfers and customers too, so the number and the customer
  // must both match.
  const std::string where = Format(" WHERE TransferID = %d AND CustomerId = '%s' ", transferId_, m_info.customerId.c_str());
  if (!db_.ExecuteSQL(shared::FormatSQL("DELETE FROM &1.tblDBTransferDetails" + where, kProductionDatabase)) ||
      (items && !db_.ExecuteSQL(shared::FormatSQL("DELETE FROM &1.tblDBTransferItems" + where, kProductionDatabase)))) {
    ReportError("Database Error: " + DriverMessage(db_.LastException()), caption_);
    return false;
  }
  EndStatus();
  return true;
}

// Fills tblDBTransferDetails for mode 1: first the requested items, then the objects they refer
// to. PrepareSlides, SelectionStatement and MarkExported read their objects from that table, so
// this must run before them.
bool CTransferExport::ExpandDependencies() {
  if (mode_ == 0) return true;
  ShowStatus("Checking Object dependencies.");
  // A timeout of 0 means no limit, as these inserts may take long. Restore brings back the usual
  // limit on every way out.
  db_.SetQueryTimeout(0);
  struct Restore {
    shared::CDatabase& db;
    ~Restore() { db.SetQueryTimeout(kQueryTimeout); }
  } restore{db_};
  std::string cases;
  // Builds one branch per pair of the map: item type 3 mapped to table 12 would give " WHEN 3 THEN
  // 12 ". A type without a pair is stored as -1.
  for (const auto& [type, table] : ItemTypeMap()) cases += Format(" WHEN %d THEN %d ", type, table);
  cases += " ELSE -1 ";
  std::string sql = Format(
      "INSERT INTO &1.tblDBTransferDetails (TransferID, CustomerID, ObjectType, ObjectID) SELECT TransferID, "
      "CustomerID, MappedObjectType = CASE ObjectType\t %s END,ObjectID FROM &1.tblDBTransferItems Items WHERE "
      "Items.TransferID = %d AND Items.CustomerId = '%s' ",
      cases.c_str(), transferId_, m_info.customerId.c_str());
  if (!db_.ExecuteSQL(shared::FormatSQL(sql, kProductionDatabase))) {
    ReportError("Database Error: " + DriverMessage(db_.LastException()), caption_);
    return false;
  }
  // A single pass: each INSERT reads the details that stand so far, so objects added for one
  // relation serve as parents for a later one. The order of m_relations therefore decides how far
  // dependencies are followed.
  for (const STransferRelation& rel : m_relations) {
    if (rel.Kind == 1 || rel.SlideFlag || rel.OtherTable < 0) continue;
    const STransferRelation* first = nullptr;
    // The first relation of the referring table names the column that its detail rows are matched
    // on.
    for (const STransferRelation& r : m_relations) {
      if (r.Table == rel.OtherTable) {
        first = &r;
        break;
      }
    }
    if (!first) continue;
    // With Kind 1 a table has no detail rows under its own index; its objects are found under the
    // type of the table it hangs on. SelectionStatement picks the type by the same rule.
    const int parentType = first->Kind == 1 ? first->OtherTable : rel.OtherTable;
    std::vector<std::string> columns;
    SplitColumnList(rel.OtherColumn, columns);
    const std::string condition = rel.Condition.empty() ? std::string() : rel.Condition + " AND ";
    // Each referring column gets an INSERT of its own. The NOT IN sees the rows of the one before,
    // so an id that two columns share is stored once; NULL references are left out.
    for (const std::string& x : columns) {
      sql = Format(
          "INSERT INTO &2.tblDBTransferDetails (TransferID, CustomerID, ObjectType, ObjectID) SELECT DISTINCT %d, "
          "'%s', %d ,Parent.%s FROM &2.tblDBTransferDetails DetailsParent, &1.%s Parent WHERE Parent.%s = "
          "DetailsParent.ObjectID AND DetailsParent.TransferID = %d AND DetailsParent.CustomerID = '%s' AND "
          "DetailsParent.ObjectType = %d AND %sParent.%s IS NOT NULL AND Parent.%s NOT IN (SELECT ObjectID FROM "
          "&2.tblDBTransferDetails WHERE TransferID = %d AND CustomerID = '%s' AND ObjectType = %d)",
          transferId_, m_info.customerId.c_str(), rel.Table, x.c_str(), m_tables[rel.OtherTable].Name.c_str(),
          first->Column.c_str(), transferId_, m_info.customerId.c_str(), parentType, condition.c_str(), x.c_str(),
          x.c_str(), transferId_, m_info.customerId.c_str(), rel.Table);
      if (!db_.ExecuteSQL(shared::FormatSQL(sql, m_info.database + ",KivProduction"))) {
        ReportError("Database Error: " + DriverMessage(db_.LastException()), caption_);
        return false;
      }
    }
  }
  EndStatus();
  return true;
}

// With true, takes the KIVs into the export and reads their ids and barcodes; with false, puts the
// tags back. In mode 0 a KIV goes from Tag 1 (marked) to -1 (in this export) and, in MarkExported,
// to 2. Mode 1 leaves the tags alone here, so it has nothing to put back.
bool CTransferExport::PrepareSlides(bool prepare) {
  if (!db_.IsOpen()) return false;
  if (!prepare) {
    if (mode_ != 0) return true;
    db_.ExecuteSQL(shared::FormatSQL("UPDATE &1.tblKIV SET TAG = 1 WHERE TAG = -1 ", m_info.database));
    db_.ExecuteSQL(shared::FormatSQL(
        Format("UPDATE &1.tblKIVProdInfo SET TAG = 1 WHERE TAG = -1 AND CustomerID = '%s'", m_info.customerId.c_str()),
        kProductionDatabase));
    return true;
  }
  // The updates may touch many rows, so the limit is lifted until Restore sets it again.
  db_.SetQueryTimeout(0);
  struct Restore {
    shared::CDatabase& db;
    ~Restore() { db.SetQueryTimeout(kQueryTimeout); }
  } restore{db_};
  analysisFiles_.clear();
  qcFiles_.clear();
  slideBarcodes_.clear();
  slideIds_.clear();
  if (mode_ == 0) {
    if (!db_.ExecuteSQL(shared::FormatSQL("UPDATE &1.tblKiv SET TAG = -1 WHERE TAG = 1", m_info.database)) ||
        !db_.ExecuteSQL(shared::FormatSQL(Format("UPDATE &1.tblKIVProdInfo SET TAG = -1 WHERE TAG = 1 AND CustomerID = '%s'",
                                                 m_info.customerId.c_str()),
                                          kProductionDatabase))) {
      ReportError("Query Failed: " + DriverMessage(db_.LastException()), caption_);
      return false;
    }
  }
  // Mode 0 takes whatever has Tag -1 after the update, mode 1 the detail rows that
  // ExpandDependencies stored. The columns are the same in both, so one loop reads either.
  const std::string sql =
      mode_ == 0 ? std::string("SELECT NumericID, Barcode FROM &1.tblKiv WHERE TAG = -1 ")
                 : Format("SELECT T2.NumericID, T2.Barcode FROM &2.tblDBTransferDetails T1, &1.tblKiv T2 WHERE "
                          "T2.NumericID = T1.ObjectID AND T1.TransferID = %d AND T1.CustomerID = '%s' AND "
                          "T1.ObjectType = %d ",
                          transferId_, m_info.customerId.c_str(), kSlideTableIndex);
  shared::CRecordset rs(&db_);
  if (!rs.Open(shared::CRecordset::forwardOnly, shared::FormatSQL(sql, m_info.database + ",KivProduction"))) {
    ReportError("Query Failed: " + DriverMessage(rs.LastException()), caption_);
    return false;
  }
  while (!rs.IsEOF()) {
    std::string id, barcode;
    rs.GetFieldValue(short{0}, id);
    rs.GetFieldValue(short{1}, barcode);
    // Id and barcode are added together, so equal positions in the two lists mean the same KIV.
    // The ids feed ListDependents, the barcodes the names of the PAR and QC files.
    slideIds_.push_back(shared::Trim(id));
    slideBarcodes_.push_back(shared::Trim(barcode));
    if (!rs.MoveNext() && rs.LastException().IsSet()) {
      ReportError("Query Failed: " + DriverMessage(rs.LastException()), caption_);
      return false;
    }
  }
  return true;
}

bool CTransferExport::ListTreeNodes() {
  treeNodes_.clear();
  const std::string sql =
      mode_ == 0 ? std::string("SELECT Barcode FROM &1.tblObjectTreeNode WHERE TAG = -1 ")
                 : Format("SELECT T2.Barcode FROM &2.tblDBTransferDetails T1, &1.tblObjectTreeNode T2 WHERE "
                          "T2.NumericID = T1.ObjectID AND T1.TransferID = %d AND T1.CustomerID = '%s' AND "
                          "T1.ObjectType = %d ",
                          transferId_, m_info.customerId.c_str(), kTreeNodeTableIndex);
  shared::CRecordset rs(&db_);
  if (!rs.Open(shared::CRecordset::forwardOnly, shared::FormatSQL(sql, m_info.database + ",KivProduction"))) {
    ReportError("Query Failed: " + DriverMessage(rs.LastException()), caption_);
    return false;
  }
  while (!rs.IsEOF()) {
    std::string barcode;
    rs.GetFieldValue(short{0}, barcode);
    shared::Trim(barcode);
    // A node without a barcode would give the file name ".PDF", so it is left out.
    if (!barcode.empty()) treeNodes_.push_back(barcode);
    if (!rs.MoveNext() && rs.LastException().IsSet()) {
      ReportError("Query Failed: " + DriverMessage(rs.LastException()), caption_);
      treeNodes_.clear();
      return false;
    }
  }
  return true;
}

bool CTransferExport::WriteHeader() {
  // The customer in the header is "01" when that flag is set, else the target customer if one is
  // given, else the customer's own id.
  std::string customer = m_info.customerId;
  if (customer01_)
    customer = "01";
  else if (!targetCustomerId_.empty())
    customer = targetCustomerId_;
  const std::string header = DataFileHeader(packageFileName_, customer, transferId_, LocalDateShort());
  // The count starts with the header, since the limit in WriteTableRows applies to the whole file.
  bytesWritten_ = static_cast<std::int64_t>(header.size());
  return std::fwrite(header.data(), 1, header.size(), dataFile_) == header.size();
}

// Runs before any row is read, so the new ShipDate and the Tag -1 selection are already in place
// when WriteBody selects. In mode 1 only ShipDate changes, because the detail rows make the
// selection.
bool CTransferExport::PrepareForTransfer() {
  ShowStatus("Preparing " + m_info.database + " for Transfer");
  const char* now = shared::gbOracle ? "SYSDATE" : "GetDate()";
  const std::string databases = m_info.database + ",KivProduction";
  if (mode_ == 1) {
    // The status closes here too: a box left up turns every later status
    // of the run into a warning.
    const bool ok = ExecLogged(Format("UPDATE &1.tblKiv SET ShipDate = %s WHERE Numericid IN (SELECT ObjectID FROM "
                                      "&2.tblDBTransferDetails T2 WHERE T2.TransferID = %d AND T2.CustomerID = '%s' "
                                      "AND T2.ObjectType = %d )",
                                      now, transferId_, m_info.customerId.c_str(), kSlideTableIndex),
                               databases, "Query Failed: ");
    EndStatus();
    return ok;
  }
  // The KIVs already have Tag -1 from PrepareSlides, which is why kPrepare holds no entry for
  // tblKiv.
  if (!ExecLogged(std::string("UPDATE &1.tblKiv SET ShipDate = ") + now + " WHERE TAG = -1", databases,
                  "Query Failed: "))
    return false;
  for (const PrepareStatement& p : kPrepare) {
    // Lets the status window repaint between the statements, which run on this thread.
    if (gbInteractiveMode) shared::DoEvents(nullptr);
    if (!ExecLogged(std::string("UPDATE &1.") + p.table + " SET TAG = -1 WHERE " + p.condition, databases,
                    "Query Failed: "))
      return false;
  }
  EndStatus();
  return true;
}

// Builds the SELECT for one section, by tag in mode 0 and by detail rows in mode 1. &1 and &2 are
// left for WriteTableRows, which fills them from DatabaseList.
std::string CTransferExport::SelectionStatement(const STransferTable& table) const {
  std::string columns = table.Columns;
  if (mode_ == 0) {
    // Puts the table's name before each column, since a join of two tables would make a column
    // name that both have ambiguous.
    auto qualified = [&](const char* alias) {
      std::string c = table.Columns;
      QualifyColumnList(alias, c);
      return c;
    };
    // This table and the next two are selected through the tag of their parent, not one of their
    // own.
    if (table.Index == kElementTableIndex)
      return Format("SELECT %s FROM &1.tblKIV tblKIV, &1.tblElement tblElement WHERE tblKIV.NumericID = "
                    "tblElement.KIVID AND tblKIV.TAG = -1",
                    qualified("tblElement").c_str());
    if (table.Index == kDesignElementsTableIndex)
      return Format("SELECT %s FROM &1.tblKIVDesign tblKIVDesign, &1.tblKivDesignElements tblKivDesignElements WHERE "
                    "tblKIVDesign.NumericID = tblKivDesignElements.DesignID AND tblKIVDesign.TAG = -1",
                    qualified("tblKivDesignElements").c_str());
    if (table.Index == kGeneGroupDtlsTableIndex)
      return Format("SELECT %s FROM &1.tblGeneGroup tblGeneGroup, &1.tblGeneGroupDtls tblGeneGroupDtls WHERE "
                    "tblGeneGroup.NumericID = tblGeneGroupDtls.GeneGroupID AND tblGeneGroup.Tag = -1",
                    qualified("tblGeneGroupDtls").c_str());
    std::string sql = Format("SELECT %s FROM &1.%s WHERE TAG = -1 ", columns.c_str(), table.Name.c_str());
    // The production table holds every customer's rows: only this customer's go.
    if (table.Database == kProduction) sql += "AND CustomerID = '" + m_info.customerId + "' ";
    return sql;
  }
  const STransferRelation* first = nullptr;
  // As in ExpandDependencies, the first relation of the table gives the column to match with
  // ObjectID. A table without a relation gives an empty statement.
  for (const STransferRelation& r : m_relations) {
    if (r.Table == table.Index) {
      first = &r;
      break;
    }
  }
  if (!first) return std::string();
  QualifyColumnList("T2", columns);
  const std::string from = Format("&2.tblDBTransferDetails T1, &1.%s T2 WHERE T1.ObjectID = T2.%s AND ",
                                  table.Name.c_str(), first->Column.c_str());
  // The object type is the table's own index for Kind 0, otherwise that of the table it depends
  // on. A production table also has to match the customer, as it holds the rows of all customers.
  const std::string where = Format("T1.TransferID = %d AND T1.CustomerID = '%s' AND T1.ObjectType = %d %s", transferId_,
                                   m_info.customerId.c_str(), first->Kind == 0 ? table.Index : first->OtherTable,
                                   table.Database == kProduction ? "AND T2.CustomerID = T1.CustomerID" : "");
  return Format("SELECT %s FROM %s %s ", columns.c_str(), from.c_str(), where.c_str());
}

bool CTransferExport::WriteBody() {
  // The result is not looked at here. If the connection failed, the first KIV row makes
  // RecordObject return false, and that ends the export.
  info_.OpenDatabase(connect_, m_info.database);
  if (!PrepareForTransfer()) return false;
  if (gbInteractiveMode) {
    progress_ = std::make_unique<CTransferProgressDlg>();
    progress_->Create();
    progress_->SetTitleText("Database \"" + m_info.database + "\"  export in progress... ");
    progress_->SetFileText("Creating file: " + packageFileName_);
    progress_->SetPos(0);
  }
  statistics_ = "\n\nRows per table exported:";
  statistics_ += "\n---------------------------------------\n";
  rowCount_ = 0;
  lastPump_ = 0;
  // The sections follow the order of m_tables. A table without rows still gets its "<...>" line,
  // and only rows, not these lines, count in rowCount_.
  for (const STransferTable& table : m_tables) {
    if (table.Flags & kNeverExported) continue;
    if (table.Database == kProduction && !production_) continue;
    const std::string line = TableLine(table, m_info.database) + "\r\n";
    if (std::fwrite(line.data(), 1, line.size(), dataFile_) != line.size()) {
      ReportError(Format("File Write Error: (Code=%i)", errno), caption_);
      // The progress window goes with the pointer, so every way out from here on has to reset it.
      progress_.reset();
      return false;
    }
    bytesWritten_ += static_cast<std::int64_t>(line.size());
    if (progress_) progress_->SetTableText("Storing table: " + table.Name);
    int tableRows = 0;
    if (!WriteTableRows(table, SelectionStatement(table), tableRows)) {
      progress_.reset();
      return false;
    }
    statistics_ += Format("%-25s  %5i row(s)\n", table.Name.c_str(), tableRows);
  }
  progress_.reset();
  if (gbInteractiveMode) shared::DoEvents(nullptr);
  // The header is patched last, because it states the final length. A package without a single row
  // is refused, which sends Run to Fail(16) and removes the file.
  if (rowCount_ > 0) {
    if (!PatchHeader(dataFile_, rowCount_)) {
      ReportError(Format("File Write Error: (Code=%i)", errno), caption_);
      return false;
    }
    return true;
  }
  ReportError("No objects were marked for Export.", caption_);
  return false;
}

// Writes one line per row: values separated by tabs, ended by CR LF. Each row is fetched,
// formatted by FormatValue, counted against the size limit, written and then recorded for the
// information files. False means the reason is already in lastError_ and the whole export ends.
bool CTransferExport::WriteTableRows(const STransferTable& table, const std::string& statement, int& tableRows) {
  odbc::Handle stmt = odbc::AllocStatement(db_.hdbc());
  const std::string databases = DatabaseList(table.Database);
  if (!stmt) {
    ReportError("Query Failed: " + statement, caption_);
    return false;
  }
  SQLSetStmtAttr(stmt.get(), SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(kQueryTimeout)), 0);
  if (!odbc::Succeeded(odbc::ExecDirect(stmt.get(), shared::FormatSQL(statement, databases)))) {
    ReportError("Query Failed: " + statement, caption_);
    return false;
  }
  SQLSMALLINT count = 0;
  SQLNumResultCols(stmt.get(), &count);
  // Sized by what the driver returns, not by the table's definition; the two are matched by
  // position and name below.
  std::vector<SectionColumn> columns(static_cast<size_t>(count));
  std::vector<std::string> defined;
  SplitColumnList(table.Columns, defined);
  int barcodeColumn = -1, valueColumn = -1;
  for (SQLSMALLINT c = 0; c < count; ++c) {
    SQLCHAR name[256];
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    SQLDescribeCol(stmt.get(), static_cast<SQLUSMALLINT>(c + 1), name, sizeof name, &nameLength, &type, &size, &digits,
                   &nullable);
    columns[c].name = reinterpret_cast<char*>(name);
    columns[c].sqlType = type;
    // The server folds names to lower case: messages name the columns as defined.
    if (c < static_cast<SQLSMALLINT>(defined.size()) && strcasecmp(defined[c].c_str(), columns[c].name.c_str()) == 0)
      columns[c].name = defined[c];
    if (strcasecmp(columns[c].name.c_str(), "Barcode") == 0) barcodeColumn = c;
    // The value beside the barcode is the first Name or BatchID column that comes after Barcode;
    // one that stands before it is not taken.
    if (barcodeColumn >= 0 && valueColumn < 0 &&
        (strcasecmp(columns[c].name.c_str(), "Name") == 0 || strcasecmp(columns[c].name.c_str(), "BatchID") == 0))
      valueColumn = c;
  }
  // The key columns serve the error messages alone, to name the row that could not be written.
  std::vector<int> keyColumns;
  {
    std::vector<std::string> keys;
    SplitColumnList(table.Keys, keys);
    for (const std::string& k : keys) {
      for (size_t c = 0; c < columns.size(); ++c) {
        if (!k.empty() && strcasecmp(columns[c].name.c_str(), k.c_str()) == 0) keyColumns.push_back(static_cast<int>(c));
      }
    }
  }
  const bool informs = table.Index == kSlideTableIndex || table.Index == kPlateTableIndex || table.Index == kProbeTableIndex;
  std::vector<std::string> raw(columns.size());
  std::vector<bool> nulls(columns.size());
  std::string line, value, why;
  std::vector<char> chunk(4096);
  for (;;) {
    SQLRETURN rc = SQLFetch(stmt.get());
    if (rc == SQL_NO_DATA) break;
    if (!odbc::Succeeded(rc)) {
      ReportError("GetField Failed: " + odbc::DescribeDiagnostics(SQL_HANDLE_STMT, stmt.get()), caption_);
      return false;
    }
    // Columns are read from left to right, as many drivers allow SQLGetData in that order only.
    for (size_t c = 0; c < columns.size(); ++c) {
      raw[c].clear();
      nulls[c] = false;
      const SQLUSMALLINT col = static_cast<SQLUSMALLINT>(c + 1);
      SQLLEN indicator = 0;
      // Dates are fetched as numbers, not text, so the result does not depend on how the driver
      // prints a date. The time of day is dropped.
      if (IsDateType(columns[c].sqlType)) {
        SQL_TIMESTAMP_STRUCT ts{};
        rc = SQLGetData(stmt.get(), col, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &indicator);
        if (!odbc::Succeeded(rc)) {
          ReportError("GetField Failed: " + odbc::DescribeDiagnostics(SQL_HANDLE_STMT, stmt.get()), caption_);
          return false;
        }
        if (indicator == SQL_NULL_DATA)
          nulls[c] = true;
        else
          raw[c] = QuotedDate(ts.year, ts.month, ts.day);
        continue;
      }
      // Long values come in pieces of up to 4095 characters plus the terminator.
      // SQL_SUCCESS_WITH_INFO means that more follows and SQL_SUCCESS marks the last piece: 5000
      // characters arrive as 4095 and 905.
      for (;;) {
        rc = SQLGetData(stmt.get(), col, SQL_C_CHAR, chunk.data(), static_cast<SQLLEN>(chunk.size()), &indicator);
        if (rc == SQL_NO_DATA) break;
        if (!odbc::Succeeded(rc)) {
          ReportError("GetField Failed: " + odbc::DescribeDiagnostics(SQL_HANDLE_STMT, stmt.get()), caption_);
          return false;
        }
        if (indicator == SQL_NULL_DATA) {
          nulls[c] = true;
          break;
        }
        raw[c] += chunk.data();
        if (rc == SQL_SUCCESS) break;
      }
    }
    line.clear();
    for (size_t c = 0; c < columns.size(); ++c) {
      // In mode 1 a well keeps its own gene. The raw texts stay unchanged for the messages and for
      // RecordObject.
      if (!FormatValue(table, columns[c], nulls[c], raw[c], targetCustomerId_, value, why, mode_ == 1)) {
        std::string key;
        // Gives a text such as "NumericID 17", with a comma between the parts of a longer key.
        for (int k : keyColumns) key += (key.empty() ? "" : ", ") + columns[k].name + " " + raw[k];
        ReportError("A value cannot be written to the transfer file: table " + table.Name + ", column " +
                        columns[c].name + ", key " + key + ": the value " + why + ".",
                    caption_);
        return false;
      }
      if (c) line += '\t';
      line += value;
    }
    line += "\r\n";
    bytesWritten_ += static_cast<std::int64_t>(line.size());
    // Checked before the write, so the row that would pass the limit does not get into the file.
    // 999999999 is the largest number that fits the nine places of the header.
    if (bytesWritten_ > kMaxDataFileLength) {
      std::string key;
      for (int k : keyColumns) key += (key.empty() ? "" : ", ") + columns[k].name + " " + raw[k];
      ReportError("The transfer file would reach 1000000000 bytes, more than its header can state: table " + table.Name +
                      ", key " + key + ". Export fewer objects at a time.",
                  caption_);
      return false;
    }
    if (std::fwrite(line.data(), 1, line.size(), dataFile_) != line.size()) {
      ReportError(Format("File Write Error: (Code=%i)", errno), caption_);
      return false;
    }
    if (informs && barcodeColumn >= 0) {
      // Takes the raw texts, since the formatted ones carry quotes.
      std::string barcode = raw[barcodeColumn], val = valueColumn >= 0 ? raw[valueColumn] : std::string();
      shared::Trim(barcode);
      shared::Trim(val);
      if (!info_.RecordObject(table.Index, barcode, val)) {
        ReportError("RecordObjects Failed: " + barcode, caption_);
        return false;
      }
    }
    ++tableRows;
    ++rowCount_;
    ShowRecordCount();
    // Comes after ShowRecordCount, which serves the events through which a click on Cancel
    // arrives. A confirmed cancel ends like a failed write: Fail(16) removes the data file.
    if (CheckCancel()) return false;
  }
  return true;
}

void CTransferExport::ShowRecordCount() {
  if (!gbInteractiveMode) return;
  // The window is touched once per thousand rows, so drawing does not slow the export.
  if (progress_ && rowCount_ % 1000 == 0) {
    progress_->StepIt();
    progress_->SetCornerText(Format("Records: %i", rowCount_));
  }
  // Events are served a few times a second, not after every row.
  const long long now = NowMs();
  if (now - lastPump_ >= 30) {
    lastPump_ = now;
    shared::DoEvents(nullptr);
  }
}

// True only after the user has confirmed; without windows or a progress window it is false at
// once. The message goes straight into lastError_, because ReportError would show another box.
bool CTransferExport::CheckCancel() {
  if (!gbInteractiveMode || !progress_ || !progress_->IsCancelled()) return false;
  const int answer = platform::MessageBox(
      "By canceling now, data export will be terminated.\nAre you sure you want to cancel the CAB file export?",
      "WARNING!", platform::MB_YESNO | platform::MB_ICONWARNING | platform::MB_TASKMODAL);
  if (answer == platform::IDYES) {
    stopped_ = true;
    lastError_ = "The export was cancelled. (" + caption_ + ")";
    return true;
  }
  // The request is taken back after a No; left set, it would bring the question up again at the
  // next row.
  progress_->ClearCancel();
  return false;
}

// Writes one line per file, the source in quotes and then the name in the cabinet:
// "D:\data\Analysis\K1.PAR" Analysis\K1.PAR. The data file comes first.
bool CTransferExport::WriteFileList() {
  const fs::path list = platform::ResolvePath(listPath_);
  std::FILE* f = std::fopen(list.c_str(), "wb");
  if (!f) {
    // A list that is there but may not be written is the one the first text
    // means; any other failure is told by its code.
    const int code = errno;
    if (code == EACCES || code == EPERM || code == EBUSY || code == ETXTBSY || code == EROFS)
      ReportError("Unable to write to FileList.\nFile may be exist and in use by another application", caption_);
    else
      ReportError("File Could not be opened: " + std::to_string(code), caption_);
    return false;
  }
  std::string text = "\"" + dataPath_ + "\" Transfer\\" + base_ + ".dat\r\n";
  // The cabinet takes the cleanup file from its original place, so a failed copy to the Transfer
  // folder does not change the package.
  if (!cleanupFile_.empty() && FileExists(cleanupFile_)) {
    std::error_code ec;
    fs::copy_file(platform::ResolvePath(cleanupFile_), platform::ResolvePath(cleanupCopyPath_),
                  fs::copy_options::overwrite_existing, ec);
    text += "\"" + cleanupFile_ + "\" Transfer\\" + base_ + ".cln\r\n";
  }
  auto group = [&](const char* directory, const std::vector<std::string>& names) {
    for (const std::string& n : names) {
      const std::string member = std::string(directory) + "\\" + n;
      const std::string source = m_info.dataPath + "\\" + member;
      // Absent files are passed over in silence. Run has checked for some of them, and the user
      // may have agreed to go on without them.
      if (FileExists(source)) text += "\"" + source + "\" " + member + "\r\n";
    }
  };
  if (production_) group("FAB", arrayerFiles_);
  group("Analysis", analysisFiles_);
  if (qc_) group("QC", qcFiles_);
  group("Experiment", experimentFiles_);
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  std::fclose(f);
  return ok;
}

bool CTransferExport::CreateCabinet() {
  std::error_code ec;
  const std::string directory = DirectoryOf(packagePath_);
  // Makes the last folder of the path alone; its parent has to exist. A folder that is already
  // there is no error.
  if (!directory.empty()) fs::create_directory(platform::ResolvePath(directory), ec);
  WriteFileList();
  ShowStatus("Generating CAB File.");
  // An old package of this name must not pass for the new one.
  DeleteFileIfPresent(packagePath_);
  const std::string command = platform::JoinCommandLine({cabinetTool_, "n", packagePath_, "@" + listPath_});
  const int code = LaunchProgram(command.c_str(), 0, 0, nullptr);
  EndStatus();
  // Both tests are needed: the exit code tells whether the tool succeeded, and the file shows that
  // a package is really there, the old one having been deleted above.
  if (code != 0 || !FileExists(packagePath_)) {
    ReportError(Format("CAB File Generation Failed.\nCould not access path: %s", directory.c_str()), caption_);
    return false;
  }
  return true;
}

void CTransferExport::WriteInformationFiles() {
  const std::string directory = DirectoryOf(packagePath_);
  // Both files lie beside the package under its base name: P1.cab gets P1.kiv and P1.hst.
  const std::string stem = (directory.empty() ? std::string() : directory + "\\") + base_;
  const std::string date = LocalDateShort();
  auto write = [](const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(platform::ResolvePath(path).c_str(), "wb");
    // A failure here is passed over; the package itself is complete without these files.
    if (!f) return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  };
  write(stem + ".kiv", SlideInformation(packageFileName_, date, info_.slides));
  write(stem + ".hst",
        ExportInformation(packageFileName_, date, info_.slides, info_.plates, info_.samples, statistics_));
}

// Enters the transfer number in the production rows and sets the exported rows to Tag 2. Run calls
// it after the cabinet is made and before ClearTransferDetails(true), because in mode 1 the detail
// rows tell which objects were exported.
bool CTransferExport::MarkExported() {
  ShowStatus("Updating Source Database");
  const char* const kinds[] = {"Kiv", "Probe", "Plate", "Batch"};
  if (mode_ == 0) {
    // Must come before the loop over m_tables: the subselect finds the exported rows by Tag -1,
    // which that loop replaces with 2. &1 is KivProduction here and &2 the customer's database,
    // the reverse of the usual order.
    for (const char* kind : kinds) {
      if (!ExecLogged(Format("UPDATE &1.tbl%sProdInfo SET TransferID = %i WHERE CustomerID = '%s' AND NumericID in "
                             "(select NumericID from &2.tbl%s  WHERE TAG = -1 )",
                             kind, transferId_, m_info.customerId.c_str(), kind),
                      std::string("KivProduction,") + m_info.database, "Update Database Failed: "))
        return false;
    }
    // The tags of all tables change together or not at all, so a failure halfway does not leave
    // some tables at 2 and others at -1.
    if (!db_.BeginTrans()) {
      ReportError("Update Database Failed: " + DriverMessage(db_.LastException()), caption_);
      return false;
    }
    for (const STransferTable& t : m_tables) {
      if (t.Flags & kNeverExported) continue;
      if (t.Index == kDesignElementsTableIndex || t.Index == kElementTableIndex || t.Index == kMaxValuesTableIndex)
        continue;
      std::string sql = "UPDATE &1." + t.Name + " SET TAG = 2 WHERE TAG = -1";
      // The production table is shared, so other customers' rows with Tag -1 must stay as they
      // are.
      if (t.Database == kProduction) sql += " AND CustomerID = '" + m_info.customerId + "'";
      StepTransactionLog(db_, m_info.database);
      if (!db_.ExecuteSQL(shared::FormatSQL(sql, t.Database == kProduction ? std::string(kProductionDatabase)
                                                                            : m_info.database))) {
        // The message is taken before the rollback, which may replace the connection's last error.
        const std::string message = DriverMessage(db_.LastException());
        db_.Rollback();
        ReportError("Update Database Failed: " + message, caption_);
        return false;
      }
    }
    if (!db_.CommitTrans()) {
      ReportError("Update Database Failed: " + DriverMessage(db_.LastException()), caption_);
      db_.Rollback();
      return false;
    }
    EndStatus();
    return true;
  }
  // A selective export marks KIVs and probes alone; plates and batches that went along keep their
  // tags.
  const std::pair<const char*, int> selective[] = {{"Kiv", kSlideTableIndex}, {"Probe", kProbeTableIndex}};
  for (const auto& [kind, type] : selective) {
    // Each statement takes effect by itself, without a transaction, so a failure at the probes
    // leaves the KIVs marked.
    if (!ExecLogged(Format("UPDATE &1.tbl%sProdInfo SET TransferID = %i WHERE CustomerID = '%s' AND NumericID in "
                           "(select ObjectID from &1.tblDBTransferDetails where TransferID = %d AND CustomerID  = '%s' "
                           "AND ObjectType = %d)",
                           kind, transferId_, m_info.customerId.c_str(), transferId_, m_info.customerId.c_str(), type),
                    std::string("KivProduction,") + m_info.database, "Update Database Failed: "))
      return false;
    if (!ExecLogged(Format("UPDATE &1.tbl%s SET Tag = 2 WHERE NumericID in (select ObjectID from "
                           "&2.tblDBTransferDetails where TransferID = %d AND CustomerID  = '%s' AND ObjectType = %d)",
                           kind, transferId_, m_info.customerId.c_str(), type),
                    m_info.database + ",KivProduction", "Update Database Failed: "))
      return false;
  }
  EndStatus();
  return true;
}

}  // namespace transfer
