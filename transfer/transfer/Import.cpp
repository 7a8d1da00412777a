// The synchronize engine. Statements are prepared once per table on three
// connections and executed per row with the row's values bound as text;
// every row applied stays applied (autocommit), also after a cancel.
//
// Made safe: a table line's columns must be columns of the table's
// definition, so a package cannot reach other columns or statements. The
// package unpacks into a private staging folder and only the members the
// engine uses are taken; analysis files reach their folder only at the end
// of a run whose every row was applied, and only those of its own objects.
// The log is named after the cabinet the user chose, never after a name the
// package carries. A production row is applied only for the site's own
// customer, and the cleanup file names objects by table and id.

#include "transfer/transfer/Import.h"

#include <strings.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "dialogmanager/Pausewin.h"
#include "platform/core/Exports.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Paths.h"
#include "transfer/transfer/Cabinet.h"
#include "transfer/transfer/DataFile.h"
#include "transfer/transfer/ProgressDlg.h"
#include "transfer/transfer/Routines.h"

namespace fs = std::filesystem;
namespace odbc = platform::odbc;

namespace transfer {

namespace {

constexpr size_t kValueBuffer = 512;
// One text buffer for each value of a row. Bind hands the addresses of these buffers to the
// prepared statements and ParseRow overwrites their contents, so a statement is bound once per
// table and executed once per row. The buffers belong to a thread: binding, parsing and executing
// must happen on the same one.
thread_local std::array<std::array<char, kValueBuffer>, kMaxRowValues> gBuffers;

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\n' || s.back() == '\t')) s.pop_back();
  return s;
}

// A line that is too long and a read error both end the reading here, just as the end of the file
// does. ReadHeader asks ferror afterwards to tell the error apart.
bool ReadLine(std::FILE* f, std::string& line) { return ReadDataLine(f, line) == LineRead::kLine; }

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string WithBackslashes(std::string name) {
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
  return name;
}

bool PlainName(const std::string& name) {
  // The backslash is the one separator tested, so a name must have passed through WithBackslashes
  // first. A name with a folder in it, such as sub\a.pdf, is refused, which keeps a member from
  // landing outside the folder meant for it.
  return !name.empty() && name != "." && name != ".." && name.find('\\') == std::string::npos;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

constexpr const char* kStoreMember = "transfer\\kivstore.tmp";
constexpr const char* kParFolderMember = "analysis\\parfilestmp\\";
// The folders of the instrument and report files that an export packs with its
// rows: placed beside the site's own only at the end of an accepted run.
constexpr const char* kFileFolders[] = {"fab\\", "analysis\\", "qc\\", "experiment\\"};

// The file a held member becomes, relative to the data path; empty for a
// member that is not held.
std::string HeldPlace(const std::string& stored) {
  // The lower-case copy is for comparing and the stored name is for the result. Both have the same
  // length, so an offset in one fits the other: analysis/ParFilesTmp/A1.PAR matches the prefix and
  // becomes Analysis\A1.PAR with the file's own letters kept.
  const std::string name = Lower(WithBackslashes(stored));
  // Tested before the plain folders because this prefix also begins with analysis\. The loop below
  // would see parfilestmp\a1.par as the rest, find a backslash in it and turn the member down.
  if (name.rfind(kParFolderMember, 0) == 0) {
    const std::string rest = WithBackslashes(stored).substr(std::strlen(kParFolderMember));
    return PlainName(rest) ? "Analysis\\" + rest : std::string();
  }
  for (const char* folder : kFileFolders) {
    if (name.rfind(folder, 0) == 0 && PlainName(name.substr(std::strlen(folder)))) return WithBackslashes(stored);
  }
  return {};
}

// The members the engine uses: the data and cleanup files, the slide store
// and the files held until the run is accepted.
bool EngineMember(const std::string& stored) {
  if (!HeldPlace(stored).empty()) return true;
  const std::string name = Lower(WithBackslashes(stored));
  if (name.rfind("transfer\\", 0) != 0) return false;
  const std::string rest = name.substr(9);
  return PlainName(rest) && (name == kStoreMember || EndsWith(rest, ".dat") || EndsWith(rest, ".cln"));
}

bool MoveInto(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  // A rename replaces an existing target but fails between file systems, and the copy covers that
  // case. After a copy the source stays where it is; for a staged member it goes when the staging
  // folder is removed.
  fs::rename(from, to, ec);
  if (!ec) return true;
  ec.clear();
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  return !ec;
}

std::string ErrorCode(int code) { return std::to_string(code); }

std::string CleanName(std::string name) {
  std::string out;
  // Strips the marks around a column name, so that an entry like ( [Tag] from a table line and Tag
  // from a definition compare as equal.
  for (char c : name) {
    if (c != ' ' && c != '(' && c != ')' && c != ',' && c != '[' && c != ']' && c != '\t') out += c;
  }
  return out;
}

}  // namespace

// Gives code outside this file the same filter that Synchronize passes to Unpack.
bool IsEngineMember(const std::string& stored) { return EngineMember(stored); }

CTransferImport::CTransferImport() = default;

CTransferImport::~CTransferImport() { CloseFiles(); }

void CTransferImport::SetConnection(const DBInfo& info, const std::string& caption) {
  // Must come before Synchronize, which tests the customer id and database name kept here before
  // it does anything with the package. The caption becomes the title of the messages.
  m_info = info;
  caption_ = caption;
}

void CTransferImport::ShowStatus(const std::string& text) {
  if (gbInteractiveMode) pausewin::DisplayPausewin(text.c_str(), nullptr);
}

void CTransferImport::EndStatus() {
  if (gbInteractiveMode) pausewin::KillPausewin();
}

bool CTransferImport::CloseFiles() {
  // Closes both files even when the first close fails, and leaves the first cause in errno for the
  // caller, since the second close may overwrite it. A log that fails without a cause counts as
  // EIO. The data pointer is cleared, so a later call, such as the destructor's, does not close
  // the file twice.
  int cause = 0;
  if (data_ && std::fclose(data_) != 0) cause = errno;
  data_ = nullptr;
  if (!log_.Close() && cause == 0) cause = errno ? errno : EIO;
  if (cause) errno = cause;
  return cause == 0;
}

std::FILE* CTransferImport::OpenRunFile(RunFile which, const std::string& path) {
  // An opener set in open_ takes the place of fopen; it is told whether the data or the cleanup
  // file is wanted. Callers read errno after a null result, so it has to set errno as fopen does.
  return open_ ? open_(which, path) : std::fopen(path.c_str(), "rb");
}

int CTransferImport::Stop(const std::string& message, bool warning, const char* caption) {
  // The common way out of a failed run: it removes the status window, keeps and shows the message,
  // and closes the files. It returns 0 so that callers can return its result directly, as a failed
  // run or as false. An empty message ends the run without a box.
  EndStatus();
  lastMessage_ = message;
  if (!message.empty()) {
    const char* title = caption ? caption : caption_.c_str();
    if (warning)
      shared::Warning(message, title);
    else
      shared::Error(message, title);
  }
  CloseFiles();
  return 0;
}

// Takes a cabinet from unpacking to the placed files: staging, header, log, checks, cleanup list,
// rows, then the held files. The return value and success tell different things. 1 means the call
// came to an ordinary end, which includes a declined question; success is 1 only when every row
// was applied or the slide store was imported. A run with one failed row thus returns 1 with
// success 0.
int CTransferImport::Synchronize(const std::string& cabDirectory, const std::string& cabFileName, int& success,
                                 int ask) {
  success = 0;
  if (ask && shared::YesNo("We recommend that you make a backup of the database before importing\nthe new data as this "
                           "operation will truncate the database system log.\n\nContinue to synchronize?",
                           caption_.c_str()) != platform::IDYES)
    return 1;
  // Tested first because the database name is later put into the text of statements, where it
  // cannot be bound as a value.
  if (!ValidCustomerId(m_info.customerId) || !shared::IsSqlIdentifier(m_info.database))
    return Stop("Invalid customer id or database name");
  ShowStatus("Decompressing Transfer File.");
  // The name the user chose, without any folder it may carry.
  const size_t slash = cabFileName.find_last_of("\\/");
  // From C:\in\AB12.cab the chosen name is AB12.cab and the base AB12, which gives
  // Transfer\AB12.dat and Transfer\AB12.cln under the data path.
  const std::string chosen = slash == std::string::npos ? cabFileName : cabFileName.substr(slash + 1);
  const size_t dot = chosen.find_last_of('.');
  const std::string base = dot == std::string::npos ? chosen : chosen.substr(0, dot);
  const std::string folder = m_info.dataPath + "\\Transfer\\";
  dataPath_ = folder + base + ".dat";
  cleanupPath_ = folder + base + ".cln";
  storePath_ = folder + "KivStore.tmp";
  // Leftovers of an earlier run must go. The slide store above all: its mere presence after
  // unpacking decides which way the import takes.
  for (const std::string& f : {dataPath_, cleanupPath_, storePath_}) DeleteFileIfPresent(f);
  // Stays empty unless the package brings a cleanup member, and an empty path later means that
  // there is no cleanup list to read.
  cleanupPath_.clear();

  std::string directory = cabDirectory;
  if (!directory.empty() && directory.back() != '\\' && directory.back() != '/') directory += "\\";
  std::string why;
  std::string dataFile;
  std::error_code ec;
  // A failed unpacking does not return here. dataFile stays empty and the store was deleted above,
  // so the run ends at the test for the data file.
  if (!staging_.Unpack(directory + cabFileName, folder, EngineMember, why)) {
    EndStatus();
    shared::Error(why, "Cabinet Archive Decompression Error");
    shared::Error("Unable to retrieve contents of Cab File.", caption_.c_str());
  } else {
    const std::vector<cabinet::Staging::Staged>& members = staging_.Members();
    // Only the first member of the package can be the data file; a .dat member further back is not
    // considered.
    if (!members.empty() && EndsWith(Lower(members.front().name), ".dat")) dataFile = members.front().file.string();
    for (const cabinet::Staging::Staged& m : members) {
      const std::string name = Lower(WithBackslashes(m.name));
      // The cleanup file counts only when it is named after the cabinet the user chose. If the
      // cabinet carries another name than the member, the run goes on without a cleanup list.
      if (name == "transfer\\" + Lower(base) + ".cln") cleanupPath_ = m.file.string();
      else if (!HeldPlace(m.name).empty()) heldFiles_.push_back(m);
      else if (name == kStoreMember) {
        // The slide store's place is the engine's own; nothing else is read
        // before the dialog library takes it.
        fs::create_directories(platform::ResolvePath(folder), ec);
        if (!MoveInto(m.file, platform::ResolvePath(storePath_))) {
          EndStatus();
          shared::Error("Cannot write " + platform::ResolvePath(storePath_).string(), caption_.c_str());
          return 0;
        }
      }
    }
  }
  if (gbInteractiveMode) pausewin::SetPausewinMessage("Preparing for synchronization.");
  // A package with a slide store is imported by the dialog library alone: this branch returns
  // without reading a data file or applying rows. The store is deleted and success set only when
  // the library answers 0.
  if (fs::is_regular_file(platform::ResolvePath(storePath_), ec)) {
    EndStatus();
    using ImportKivStore = int(const char*, const char*, const char*, const char*, const char*, const char*,
                               const char*);
    platform::HMODULE module = platform::LoadLibrary("Panelry");
    if (!module) {
      shared::Error("LoadLibrary failed for PANELRY.DLL", caption_.c_str());
      return 1;
    }
    auto* fn = platform::GetProcAddressAs<ImportKivStore>(module, "ImportKivStore");
    if (!fn) {
      shared::Error("GetProcAddress failed for ImportKivStore", caption_.c_str());
      return 1;
    }
    const std::string store = platform::ResolvePath(storePath_).string();
    const int result = fn(m_info.dataSource.c_str(), m_info.user.c_str(), m_info.password.c_str(),
                          m_info.customerId.c_str(), m_info.database.c_str(), m_info.dataPath.c_str(), store.c_str());
    platform::FreeLibrary(module);
    if (result == 0) {
      DeleteFileIfPresent(storePath_);
      success = 1;
    }
    return 1;
  }
  constexpr const char* kNoImportFile =
      "Can not open import file.\nFile may be in use by another application,\nor does not exist.";
  if (dataFile.empty()) return Stop(kNoImportFile, true);
  dataPath_ = dataFile;
  data_ = OpenRunFile(RunFile::kData, dataFile);
  if (!data_) {
    // A file that is not there is the warning; any other cause is named.
    const int cause = errno;
    return cause == ENOENT ? Stop(kNoImportFile, true) : Stop("Import file could not be opened: " + ErrorCode(cause));
  }
  if (!ReadHeader()) return Stop("Error reading transfer file header.");

  logPath_ = folder + LogFileName(chosen);
  if (!log_.Create(logPath_)) {
    const int cause = errno;
    return Stop(cause == ENOENT ? std::string("Can not open the log file.") : ErrorCode(cause));
  }
  // The server's date, read on the run's own connection rather than the
  // global one of the dialog libraries, which an unattended import lacks.
  std::string date;
  {
    shared::CDatabase db;
    // A failed connection is told; the version check then refuses the run.
    if (shared::OpenDb(db, ConnectString(m_info))) {
      if (!ReadDatabaseVersion(db, m_info.database, siteVersion_))
        shared::Error("Query Failed: " + DriverMessage(db.LastException()), caption_.c_str());
      shared::CRecordset rs(&db);
      shared::CDBVariant now;
      if (rs.Open(shared::CRecordset::forwardOnly, shared::gbOracle ? "SELECT SYSDATE FROM DUAL" : "Select GetDate()") &&
          !rs.IsEOF() && rs.GetFieldValue(short{0}, now))
        date = shared::DBVDateToString(now);
    }
  }
  std::string creatorError;
  const std::string creator = LogCreator(m_info, &creatorError);
  if (!creatorError.empty()) shared::Error(creatorError, caption_.c_str());
  if (!log_.WriteHeader(date, creator, cabFileName_.empty() ? "Not found" : cabFileName_, m_info.customerId,
                        transferId_ < 0 ? "Not found" : std::to_string(transferId_), siteVersion_))
    return Stop("Log file header could not be written.");
  // Checks has already shown its message and closed the files through Stop, so there is nothing
  // left to report.
  if (!Checks()) return 0;

  for (shared::CDatabase* db : {&insertDb_, &updateDb_, &testDb_}) {
    if (!db->OpenEx(ConnectString(m_info))) {
      log_.WriteText("Open Database Failed.\n");
      CloseFiles();
      DeleteFileIfPresent(dataPath_);
      DeleteFileIfPresent(cleanupPath_);
      return Stop("Error Opening Database Connection.\nContact your site administrator.");
    }
    // A timeout of 0 means no limit, so a long statement is not broken off in the middle of a run.
    db->SetQueryTimeout(0);
    // A row's commit need not wait for the disk: the log's trailer is
    // written only after one synchronous commit has flushed them all.
    if (odbc::TranslatesSqlServer(db->hdbc())) db->ExecuteSQL("SET synchronous_commit = off");
  }
  if (!shared::gbOracle) {
    SetTruncLogOnCheckpoint(insertDb_, m_info.database, false);
    DumpTransactionLog(insertDb_, m_info.database);
  }
  // Read after the connections are open, because the barcodes are looked up through insertDb_, and
  // before the rows, because ApplyRow consults the resulting set.
  if (!cleanupPath_.empty() && fs::is_regular_file(cleanupPath_, ec) && !ReadCleanupFile()) return Stop("");
  EndStatus();
  success = ImportRows();

  ShowStatus("Finishing synchronization.");
  // The schema lets a package's row carry the barcode of another object of
  // the site; the files named after that barcode stay the site's.
  std::set<std::string> notPlaced;
  // Decided here and not where the files are moved: the barcode query needs testDb_ and the note
  // needs the log, and both are closed before the moving starts.
  if (success) {
    for (const cabinet::Staging::Staged& m : heldFiles_) {
      const auto own = ownFiles_.find(Lower(HeldPlace(m.name)));
      if (own == ownFiles_.end() || !BarcodeShared(own->second)) continue;
      notPlaced.insert(own->first);
      log_.WriteText("// Not placed: " + own->second.place + " (another object of the site has the barcode " +
                     own->second.barcode + ")\n");
    }
  }
  if (!shared::gbOracle) {
    for (const STransferTable& t : m_tables) {
      // The stand-in turns this into ANALYZE; a table the account may not
      // analyse only leaves its statistics as they were.
      if (!insertDb_.ExecuteSQL(shared::FormatSQL("UPDATE STATISTICS &1." + t.Name,
                                                  t.Database == kProduction ? std::string(kProductionDatabase)
                                                                            : m_info.database)))
        break;
    }
  }
  // The statements go before their connections. Disconnecting frees the statements of a
  // connection, and a handle released afterwards would no longer be valid.
  insert_.Reset();
  update_.Reset();
  test_.Reset();
  insertDb_.Close();
  updateDb_.Close();
  testDb_.Close();
  // Cleared so that a code left by an earlier call is not reported as the reason why closing
  // failed. If closing fails, the run returns before any held file is placed.
  errno = 0;
  if (!CloseFiles()) {
    const int cause = errno;
    EndStatus();
    shared::Error("Transfer Files could not be closed successfully. ErrorCode: " + ErrorCode(cause), caption_.c_str());
    return 0;
  }
  const fs::path analysis = platform::ResolvePath(m_info.dataPath + "\\Analysis");
  // The package's files, held back until every row was applied, and each
  // only under the name the export gives a file of an object of its rows:
  // a package replaces no other file of the site.
  for (const cabinet::Staging::Staged& m : heldFiles_) {
    const auto own = ownFiles_.find(Lower(HeldPlace(m.name)));
    // A held file is placed only if all rows were applied, a row of this run claims the file, and
    // no other object of the site has the same barcode. The target takes its spelling from the
    // claim and not from the package.
    if (!success || own == ownFiles_.end() || notPlaced.count(own->first)) continue;
    const fs::path target = platform::ResolvePath(m_info.dataPath + "\\" + own->second.place);
    fs::create_directories(target.parent_path(), ec);
    MoveInto(m.file, target);
  }
  staging_.Remove();
  const fs::path staged = platform::ResolvePath(m_info.dataPath + "\\Analysis\\ParFilesTmp");
  if (fs::is_directory(analysis, ec) && fs::is_directory(staged, ec)) {
    for (const auto& entry : fs::directory_iterator(staged, ec)) {
      if (!entry.is_regular_file()) continue;
      fs::copy_file(entry.path(), analysis / entry.path().filename(), fs::copy_options::overwrite_existing, ec);
      fs::remove(entry.path(), ec);
    }
    // This removes only an empty folder, so a subfolder lying in it keeps it in place.
    fs::remove(staged, ec);
  }
  EndStatus();
  return 1;
}

// Reads a data and a cleanup file given by path through the same header, checks and row parsing as
// an import, but prepares no statements and applies nothing. The site version comes from the
// caller, and the log's time and creator are fixed, so its header does not depend on the clock or
// a connection. The result is 1 only if each table line is valid and each row fits.
int CTransferImport::ReadPackageFiles(const std::string& dataFile, const std::string& cleanupFile,
                                      const std::string& siteVersion, const std::string& logFile) {
  dataPath_ = dataFile;
  cleanupPath_ = cleanupFile;
  siteVersion_ = siteVersion;
  data_ = std::fopen(dataFile.c_str(), "rb");
  if (!data_) return Stop("Import file could not be opened: " + ErrorCode(errno));
  if (!ReadHeader()) return Stop("Error reading transfer file header.");
  // An empty log path or a log that cannot be created only switches the logging off; the reading
  // goes on.
  const bool logged =
      !logFile.empty() && log_.Create(logFile) &&
      log_.WriteHeader("12/18/2026 09:30:00", "arrabel", cabFileName_.empty() ? "Not found" : cabFileName_,
                       m_info.customerId, transferId_ < 0 ? "Not found" : std::to_string(transferId_), siteVersion_);
  if (!Checks()) return 0;
  if (!cleanupPath_.empty() && !ReadCleanupFile()) return Stop("");
  // The rows as ImportRows takes them, the table's statements aside.
  std::string line;
  LineRead read;
  while ((read = ReadDataLine(data_, line)) == LineRead::kLine) {
    if (strcasecmp(TrimText(line).c_str(), "#") == 0) break;
  }
  // Files below 2.1 have one more line between the # line and the first table line. Checks and
  // ImportRows skip it in the same way, and the three places must stay alike.
  if (read == LineRead::kLine && fileVersion_ < 2.1f) read = ReadDataLine(data_, line);
  bool ok = true;
  int rows = 0;
  // ParseRow writes into this by index, so it needs its full size before the first row.
  indicators_.assign(kMaxRowValues, SQL_NULL_DATA);
  while (read != LineRead::kError && (read = ReadDataLine(data_, line)) == LineRead::kLine) {
    if (line.empty()) continue;
    if (line[0] == '<') {
      std::string columns;
      std::vector<std::string> names;
      table_ = ParseTableLine(line, columns, names);
      if (!table_) {
        ok = false;
        break;
      }
      if (logged) log_.WriteTableLine(line, table_->Keys);
      columnCount_ = static_cast<int>(names.size());
      tagPosition_ = -1;
      for (size_t c = 0; c < names.size(); ++c) {
        if (strcasecmp(names[c].c_str(), "Tag") == 0) tagPosition_ = static_cast<int>(c);
      }
    } else if (!table_) {
      ok = false;
      break;
    } else {
      ParseRow(line);
      // One row that does not fit spoils the result, but the remaining rows are still read and
      // logged.
      ok = ok && rowFits_;
      if (logged) {
        log_.WriteRow(0, "Insert: ", "Success");
        ++rows;
      }
    }
  }
  if (logged && !log_.WriteTrailer(rows)) ok = false;
  CloseFiles();
  return ok && read != LineRead::kError ? 1 : 0;
}

// Reads the facts about the package from the lines above the first table line, 26 at most, and
// puts the file back to its start for the readers that follow. From version 2.1 the facts stand in
// a fixed order below the File Name line; in older files each is found by its label. A file
// without a version line counts as -1 and is read the older way.
bool CTransferImport::ReadHeader() {
  std::string line;
  std::vector<std::string> lines;
  while (lines.size() < 26 && ReadLine(data_, line)) {
    if (!line.empty() && line[0] == '<') break;
    lines.push_back(line);
  }
  if (std::ferror(data_)) return false;
  size_t versionLine = std::string::npos;
  for (size_t n = 0; n < lines.size(); ++n) {
    if (lines[n].find("// Transfer file version:") != std::string::npos) {
      versionLine = n;
      break;
    }
  }
  float version = versionLine == std::string::npos
                      ? -1.0f
                      : static_cast<float>(std::atof(lines[versionLine].substr(lines[versionLine].find(':') + 1).c_str()));
  if (version >= 2.1f) {
    fileVersion_ = version;
    size_t n = 0;
    while (n < lines.size() && lines[n].find("// File Name:") == std::string::npos) ++n;
    // The fields reach to line n + 5, so a shorter header is refused. The test also covers a
    // missing File Name line, where n has run to the end. With 26 lines read, n can be 20 at most.
    if (n + 5 >= lines.size()) return false;
    cabFileName_ = TrimRight(AfterColon(lines[n]));
    customerId_ = TrimRight(AfterColon(lines[n + 1]));
    transferId_ = std::atoi(AfterColon(lines[n + 2]).c_str());
    databaseVersion_ = TrimText(AfterColon(lines[n + 3]));
    rowCount_ = std::atoi(AfterColon(lines[n + 5]).c_str());
    // This line may be absent; Checks compares the value only when it is not negative.
    if (n + 6 < lines.size() && lines[n + 6].find("// Checksum:") != std::string::npos)
      checksum_ = std::atoll(AfterColon(lines[n + 6]).c_str());
  } else {
    for (const std::string& l : lines) {
      if (l.find("Cab File Name:") != std::string::npos || l.find("Cab file Name:") != std::string::npos)
        cabFileName_ = TrimText(AfterColon(l));
      else if (size_t at = l.find("CustomerId:"); at != std::string::npos)
        customerId_ = TrimText(l.substr(at + 11, 3));
      else if (l.find("Database Version:") != std::string::npos)
        databaseVersion_ = TrimText(l.substr(l.find(':') + 1));
      else if (size_t r = l.find("ROWS="); r != std::string::npos)
        rowCount_ = std::atoi(l.substr(r + 5).c_str());
    }
  }
  // Checks and ImportRows look for the # line from the top of the file, so the position must be
  // reset.
  return std::fseek(data_, 0, SEEK_SET) == 0;
}

// Refuses a package before a single row is written: first by its size, then by its customer, its
// version, and last by a pass over the whole body. It needs the values of ReadHeader and the
// site's version. Each refusal goes through Stop, which returns 0, so the result is false and the
// files are closed.
bool CTransferImport::Checks() {
  std::error_code ec;
  const auto size = fs::file_size(dataPath_, ec);
  if (ec) return Stop("Transfer File Access Error: ErrorCode " + ErrorCode(ec.value()), false, "Database Transfer");
  // What the header calls a checksum is compared with the length of the data file in bytes, so it
  // shows a file that was cut off or extended but not a changed character.
  if (checksum_ >= 0 && checksum_ != static_cast<long long>(size)) {
    log_.WriteText("Transfer file is corrupted.");
    return Stop("Transfer file is corrupted. Please contact Quorvane.", true) != 0;
  }
  // A package names the customer it is for: one without is not taken.
  if (!(customerId_ == "01" || customerId_ == "02" ||
        strcasecmp(customerId_.c_str(), m_info.customerId.c_str()) == 0)) {
    log_.WriteText("This file is not valid for import.");
    return Stop("Invalid file for importing. Please contact Quorvane.", true) != 0;
  }
  // The versions compare as decimal numbers. At a site with 2.4 a file of 2.2 is taken and one of
  // 2.5 asks for an upgrade; 2.10 reads as 2.1 and is below the lowest version accepted. The small
  // addend allows for rounding.
  const double file = std::atof(databaseVersion_.c_str()), site = std::atof(siteVersion_.c_str());
  if (file < 2.2 || file > site + 1e-9) {
    log_.WriteText("\nDatabase version at customer site: " + siteVersion_ + "\nDatabase version in this data file: " +
                   databaseVersion_);
    return Stop(std::string(file >= 2.2 ? "You need to upgrade the Arrabel server before importing data.\n"
                                        : "Arrabel does not support this cab file version.\n") +
                "Please contact Quorvane Customer Services for further assistance.") != 0;
  }
  // Every table line must name a table and columns of the definitions, and
  // no data row may come before the first of them, before any row is
  // applied, so a package is refused as a whole. The body is read as the row
  // loop reads it.
  std::string line;
  bool valid = true, body = false, tableSeen = false, orphan = false;
  int skip = fileVersion_ < 2.1f ? 1 : 0;
  LineRead read;
  // The first bad line ends the pass with read still at kLine, so the tests below ask for valid
  // before they blame a read error.
  while (valid && (read = ReadDataLine(data_, line)) == LineRead::kLine) {
    if (!body) {
      body = strcasecmp(TrimText(line).c_str(), "#") == 0;
    } else if (skip > 0) {
      --skip;
    } else if (line.empty()) {
    } else if (line[0] == '<') {
      valid = ValidTableLine(line);
      tableSeen = true;
    } else if (!tableSeen) {
      valid = false;
      orphan = true;
    }
  }
  // Refused here, so that a line too long for the row buffers does not stop the run with half of
  // the rows already written.
  if (read == LineRead::kTooLong) {
    log_.WriteText("-1\tInsert: Failure - a line longer than a row of 100 values of 511 characters\n");
    return Stop("Invalid file for importing. Please contact Quorvane.", true) != 0;
  }
  if (valid && read == LineRead::kError)
    return Stop("Transfer File Access Error: ErrorCode " + ErrorCode(errno), false, "Database Transfer") != 0;
  // The body was read to its end or to the bad line; ImportRows has to find the # line again from
  // the start.
  if (std::fseek(data_, 0, SEEK_SET) != 0)
    return Stop("Transfer File Access Error: ErrorCode " + ErrorCode(errno), false, "Database Transfer") != 0;
  if (!valid) {
    log_.WriteText(orphan ? "-1\tInsert: Failure - a data row before the first table line\n"
                          : "// ERROR: Unable to prepare database table.\n");
    return Stop("Invalid file for importing. Please contact Quorvane.", true) != 0;
  }
  return true;
}

bool CTransferImport::ValidTableLine(const std::string& line) const {
  std::string name;
  std::vector<std::string> names;
  return ParseTableLine(line, name, names) != nullptr;
}

// Splits a table line and checks it against the definitions. From <x.tblPlate> {tblPlate.Barcode,
// tblPlate.Tag} it takes the table between the first point and >, and the columns between the
// braces without their table prefix; names becomes Barcode and Tag. It returns null for an unknown
// table, an unknown column or a missing mark. PrepareTable builds its statements from the result,
// so a name not checked here must not reach them.
const STransferTable* CTransferImport::ParseTableLine(const std::string& line, std::string& columns,
                                                      std::vector<std::string>& names) const {
  const size_t point = line.find('.'), close = line.find('>'), open = line.find('{'), end = line.find('}');
  if (point == std::string::npos || close == std::string::npos || open == std::string::npos || end == std::string::npos ||
      close < point || end < open)
    return nullptr;
  const std::string name = TrimRight(line.substr(point + 1, close - point - 1));
  const STransferTable* def = nullptr;
  for (const STransferTable& t : m_tables) {
    if (SameTableName(t.Name, name)) def = &t;
  }
  if (!def) return nullptr;
  columns = line.substr(open + 1, end - open - 1);
  for (size_t at; (at = columns.find(def->Name + ".")) != std::string::npos;) columns.erase(at, def->Name.size() + 1);
  std::vector<std::string> allowed;
  SplitColumnList(columns, names);
  SplitColumnList(def->Columns, allowed);
  for (std::string& c : names) {
    c = CleanName(c);
    bool known = false;
    for (const std::string& a : allowed) known = known || strcasecmp(a.c_str(), c.c_str()) == 0;
    if (!shared::IsSqlIdentifier(c) || !known) return nullptr;
  }
  // A row has one buffer per column, so a table line with more columns than buffers cannot be
  // served.
  if (names.size() > static_cast<size_t>(kMaxRowValues)) return nullptr;
  return def;
}

// Turns the barcodes of the cleanup file into the pairs of table and id whose existing rows
// ApplyRow may overwrite. A pair holds this site's id, which is why each barcode is looked up in
// the database. False means that the file could not be read; a file that is not there gives false
// without a message.
bool CTransferImport::ReadCleanupFile() {
  std::FILE* f = OpenRunFile(RunFile::kCleanup, platform::ResolvePath(cleanupPath_).string());
  if (!f) {
    if (errno != ENOENT) shared::Error("Cleanup file could not be opened: " + ErrorCode(errno), caption_.c_str());
    return false;
  }
  updateSet_.clear();
  std::string line;
  static const char* const tables[] = {"tblPlate", "tblKIV", "tblProbe", "tblBatch"};
  static const int indexes[] = {kPlateTableIndex, kSlideTableIndex, kProbeTableIndex, kBatchTableIndex};
  auto firstKey = [&](int table) {
    std::vector<std::string> keys;
    SplitColumnList(m_tables[static_cast<size_t>(table)].Keys, keys);
    return keys.empty() ? std::string() : CleanName(keys.front());
  };
  LineRead read;
  while ((read = ReadDataLine(f, line)) == LineRead::kLine) {
    line = TrimText(line);
    // Only barcodes of 8 characters count, and the third one picks the table. For 01300012 it is
    // 3, which gives entry 2 of the lists, tblProbe. Other lines are passed over.
    if (line.size() != 8 || line[2] < '1' || line[2] > '4') continue;
    std::string id;
    // A barcode the site does not know needs no entry: its row does not exist yet and will be
    // inserted.
    if (!LookupNumericID(tables[line[2] - '1'], line, insertDb_, id, m_info.database) || std::atoi(id.c_str()) == 0)
      continue;
    // The object's own row, and the rows that hang on it by their first key
    // (a slide's elements, a batch's plates, the production rows).
    const int object = indexes[line[2] - '1'];
    updateSet_.insert({object, std::atoi(id.c_str())});
    for (const STransferRelation& r : m_relations) {
      // ApplyRow looks a row up by its table and first key. A related table can therefore be
      // listed under the object's id only if the relation's column is that first key.
      if (r.Kind == 1 && r.OtherTable == object && !r.Column.empty() &&
          strcasecmp(firstKey(r.Table).c_str(), r.Column.c_str()) == 0)
        updateSet_.insert({r.Table, std::atoi(id.c_str())});
    }
  }
  // Kept before the file is closed, because fclose may change errno.
  const int cause = errno;
  std::fclose(f);
  if (read == LineRead::kError || read == LineRead::kTooLong) {
    shared::Error("Cleanup file could not be opened: " + ErrorCode(cause), caption_.c_str());
    return false;
  }
  return true;
}

std::string CTransferImport::StatementError(SQLHSTMT stmt) const {
  // Only the first diagnostic is used, as the loop returns on its first pass; the text below
  // serves when the driver gives none.
  for (const odbc::Diagnostic& d : odbc::Diagnostics(SQL_HANDLE_STMT, stmt)) return d.message;
  return "General SQL Error:Unable to retrieve error information.";
}

// Applies the body of the data file line by line. A failed row is logged and the loop goes on with
// the next one, while a bad table line or a confirmed cancel ends it. Whatever was applied stays
// in the database. The result is 1 only if nothing failed, and Synchronize places the package's
// files only then.
int CTransferImport::ImportRows() {
  if (gbInteractiveMode) {
    progress_ = std::make_unique<CTransferProgressDlg>();
    progress_->Create();
    progress_->SetTitleText("Database synchronization in progress... ");
    progress_->SetFileText("Processing file: " + cabFileName_);
    progress_->SetRange(0, 100);
    progress_->SetPos(0);
    progress_->ShowPercent(0);
  }
  // The number of lines that move the bar by one percent. 250 rows give a step of 2, so the bar is
  // full after about 200 lines, and Progress holds it at 100.
  percentStep_ = rowCount_ > 0 ? rowCount_ / 100 : 0;
  std::string line;
  bool ok = true;
  LineRead read;
  while ((read = ReadDataLine(data_, line)) == LineRead::kLine) {
    if (strcasecmp(TrimText(line).c_str(), "#") == 0) break;
  }
  if (read == LineRead::kLine && fileVersion_ < 2.1f) read = ReadDataLine(data_, line);
  if (read == LineRead::kError) ok = false;
  int rows = 0;
  Progress(0);
  while (read != LineRead::kError && read != LineRead::kTooLong &&
         (read = ReadDataLine(data_, line)) == LineRead::kLine) {
    // Asked before each line, so a cancel takes effect between two rows and not within one.
    // Answering No clears the flag, without which the question would come up again at the next
    // line.
    if (progress_ && progress_->IsCancelled()) {
      if (platform::MessageBox("By canceling now, data import will be incomplete.\nAre you sure you want to cancel the CAB file import?",
                               "WARNING!", platform::MB_YESNO | platform::MB_ICONWARNING | platform::MB_TASKMODAL) ==
          platform::IDYES) {
        log_.WriteText("// ERROR: Canceled at user request\n");
        ok = false;
        break;
      }
      progress_->ClearCancel();
    }
    if (line.empty()) continue;
    const bool tableLine = line[0] == '<';
    if (tableLine) {
      if (!PrepareTable(line)) {
        log_.WriteText("// ERROR: Unable to prepare database table.\n");
        ok = false;
        break;
      }
    } else {
      // The checks refuse such a package; a row has no buffers to fill here.
      if (!table_) {
        log_.WriteText("-1\tInsert: Failure - a data row before the first table line\n");
        ok = false;
        break;
      }
      ParseRow(line);
      // Counts the data rows read, including those that fail afterwards, and goes into the log's
      // trailer.
      ++rows;
    }
    Progress(rows);
    if (!tableLine) {
      if (!rowFits_) {
        log_.WriteRow(-1, "Insert: ", "Failure - the row holds more than 100 values or a value over 511 characters");
        // The row is not executed, since its buffers hold a cut or incomplete set of values.
        ok = false;
      } else if (!ApplyRow()) {
        ok = false;
      } else {
        // Reached only for a row that ApplyRow accepted, so an object whose row failed cannot
        // claim a file.
        NoteOwnFiles();
      }
      StepTransactionLog(insertDb_, m_info.database);
      StepTransactionLog(updateDb_, m_info.database);
    }
  }
  // Kept at once, because the logging, the window and the statements handled below may overwrite
  // errno.
  const int readCause = errno;
  if (read == LineRead::kTooLong) {
    log_.WriteRow(-1, "Insert: ", "Failure - a line longer than a row of 100 values of 511 characters");
    ok = false;
  }
  progress_.reset();
  insert_.Reset();
  update_.Reset();
  test_.Reset();
  if (read == LineRead::kError) {
    shared::Error("Error reading data file.\nError Code: " + ErrorCode(readCause), caption_.c_str());
    return 0;
  }
  for (shared::CDatabase* db : {&insertDb_, &updateDb_}) {
    if (!odbc::TranslatesSqlServer(db->hdbc())) continue;
    // A transaction id makes the commit write a record, and its synchronous
    // commit flushes every earlier one of the run.
    db->ExecuteSQL("SET synchronous_commit = on");
    shared::CRecordset rs(db);
    rs.Open(shared::CRecordset::forwardOnly, "SELECT txid_current()");
    rs.Close();
  }
  errno = 0;
  if (!log_.WriteTrailer(rows)) {
    shared::Error("Log file trailer could not be written.\nError Code: " + ErrorCode(errno), caption_.c_str());
    return 0;
  }
  return ok ? 1 : 0;
}

// Splits a line at its tabs into the bound buffers, so the next execute sends this row without
// binding again. With Tag as the third column, a line of 7, AB and -1 leaves 7, AB and 0. Whether
// the row may be executed is left in rowFits_, which the caller must test before ApplyRow.
void CTransferImport::ParseRow(const std::string& line) {
  rowFits_ = true;
  size_t start = 0;
  int n = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    const std::string token = line.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
    // Stops before a value would be written behind the last buffer.
    if (n >= kMaxRowValues) {
      rowFits_ = false;
      break;
    }
    bool isNull = false;
    std::string value;
    ParseDataValue(token, isNull, value);
    // Every row travels at Tag -1; stored so, the receiving site's next
    // tag-based export would send every imported row on.
    if (n == tagPosition_ && !isNull && value == "-1") value = "0";
    if (value.size() > kMaxValueLength) {
      rowFits_ = false;
      // Cut so that the text and its closing zero fit the buffer. rowFits_ is false by now, so the
      // shortened value is not stored.
      value.resize(kMaxValueLength);
    }
    std::memcpy(gBuffers[n].data(), value.c_str(), value.size() + 1);
    // SQL_NTS lets the driver read up to the closing zero, and SQL_NULL_DATA makes it send a null
    // whatever the buffer holds.
    indicators_[n] = isNull ? SQL_NULL_DATA : SQL_NTS;
    ++n;
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  // With too few values the remaining buffers would still hold those of the row before, and they
  // would be written along with this one.
  if (n != columnCount_) rowFits_ = false;
}

// Ties the parameters of a prepared statement to the row buffers; entry p of positions names the
// value that parameter p + 1 takes. A value may be bound more than once: an update of three
// columns with its key in the first has the positions 0, 1, 2, 0. Only addresses are stored here,
// the values are read at each execute.
bool CTransferImport::Bind(SQLHSTMT stmt, const std::vector<int>& positions) {
  for (size_t p = 0; p < positions.size(); ++p) {
    const SQLUSMALLINT number = static_cast<SQLUSMALLINT>(p + 1);
    SQLSMALLINT type = SQL_VARCHAR, digits = 0, nullable = 0;
    SQLULEN size = 255;
    // Not every driver can describe a parameter; the value is then bound as a text of up to 255
    // characters.
    if (!odbc::Succeeded(SQLDescribeParam(stmt, number, &type, &size, &digits, &nullable))) {
      type = SQL_VARCHAR;
      size = 255;
      digits = 0;
    }
    // Dates go as plain text, which leaves their conversion to the server. Bound as a date type,
    // the text would have to be in the form the driver itself expects.
    if (type == SQL_DATE || type == SQL_TIMESTAMP || type == SQL_TYPE_DATE || type == SQL_TYPE_TIMESTAMP) type = SQL_CHAR;
    if (size == 0) size = 255;
    const int v = positions[p];
    if (!odbc::Succeeded(SQLBindParameter(stmt, number, SQL_PARAM_INPUT, SQL_C_CHAR, type, size, digits,
                                          gBuffers[v].data(), 255, &indicators_[v])))
      return false;
  }
  return true;
}

// Gets the engine ready for the rows of one table: it notes the positions of the special columns
// and prepares the test, insert and update statements. For the columns ID and Name with the key
// ID, the update reads SET ID= ?, Name= ? WHERE ID= ?. table_ is cleared first and set only at the
// end, so after a failure no row can be applied to a half prepared table.
bool CTransferImport::PrepareTable(const std::string& line) {
  table_ = nullptr;
  std::string columns;
  std::vector<std::string> names;
  const STransferTable* def = ParseTableLine(line, columns, names);
  if (!def) return false;
  columnCount_ = static_cast<int>(names.size());
  tagPosition_ = -1;
  for (size_t c = 0; c < names.size(); ++c) {
    if (strcasecmp(names[c].c_str(), "Tag") == 0) tagPosition_ = static_cast<int>(c);
  }
  // Filled before Bind, which passes on the addresses of single entries. The vector must keep its
  // storage while the statements are in use.
  indicators_.assign(kMaxRowValues, SQL_NULL_DATA);
  barcodePosition_ = -1;
  for (size_t c = 0; c < names.size(); ++c) {
    if (strcasecmp(names[c].c_str(), "Barcode") == 0) barcodePosition_ = static_cast<int>(c);
  }
  customerPosition_ = -1;
  if (def->Database == kProduction) {
    for (size_t c = 0; c < names.size(); ++c) {
      if (strcasecmp(names[c].c_str(), "CustomerID") == 0) customerPosition_ = static_cast<int>(c);
    }
    // Without this column ApplyRow could not tell whose production row it has, so the whole table
    // is refused.
    if (customerPosition_ < 0) return false;
  }
  // Rows of a read-only table or one without keys are still parsed and counted, but no statements
  // are prepared for them, and ApplyRow returns before it would use one.
  const bool applied = !(def->Flags & kReadOnly) && def->KeyCount > 0;
  std::vector<std::string> keys;
  keyPositions_.clear();
  if (applied) {
    // A gene in a second group is a row of its own: the group is part of its key.
    SplitColumnList(def->Index == kGeneGroupDtlsTableIndex ? std::string("(GeneGroupID,GeneID)") : def->Keys, keys);
    for (std::string& k : keys) {
      k = CleanName(k);
      int position = -1;
      for (size_t c = 0; c < names.size(); ++c) {
        if (strcasecmp(names[c].c_str(), k.c_str()) == 0) position = static_cast<int>(c);
      }
      // The test and the update take the key values from the row itself, so each key column must
      // be among the columns of the table line.
      if (position < 0) {
        shared::Error("ERROR: Primary Key not found.\n");
        return false;
      }
      keyPositions_.push_back(position);
    }
  }
  // The first key names the object; NoteOwnFiles and BarcodeShared use it to tell a row from
  // others with the same barcode.
  keyColumn_ = keys.empty() ? std::string() : keys.front();
  if (progress_) progress_->SetTableText("Synchronizing:  " + def->Name);
  const std::string databases = def->Database == kProduction ? std::string(kProductionDatabase) : m_info.database;
  std::string insert = "INSERT INTO &1." + def->Name + " ( " + columns + ") VALUES  ( ?";
  for (size_t c = 1; c < names.size(); ++c) insert += ", ?";
  insert += " ) ";
  std::string update = "UPDATE &1." + def->Name + " SET ";
  for (size_t c = 0; c < names.size(); ++c) update += names[c] + (c + 1 < names.size() ? "= ?, " : "= ?");
  std::string condition;
  for (size_t k = 0; k < keys.size(); ++k) condition += keys[k] + (k + 1 < keys.size() ? "= ? AND " : "= ?");
  if (!keys.empty()) update += " WHERE " + condition;
  insert_.Reset();
  update_.Reset();
  test_.Reset();
  std::vector<int> all(names.size());
  for (size_t c = 0; c < names.size(); ++c) all[c] = static_cast<int>(c);
  std::vector<int> updateParams = all;
  // The key values follow the column values, in the order in which the question marks stand in the
  // update.
  updateParams.insert(updateParams.end(), keyPositions_.begin(), keyPositions_.end());
  auto prepare = [&](shared::CDatabase& db, odbc::Handle& stmt, const std::string& sql, const std::vector<int>& params) {
    stmt = odbc::AllocStatement(db.hdbc());
    // Prepared before it is bound, because Bind asks the driver to describe the parameters, and
    // that needs a prepared statement.
    if (!stmt || !odbc::Succeeded(odbc::Prepare(stmt.get(), shared::FormatSQL(sql, databases))) || !Bind(stmt.get(), params)) {
      shared::DbShowErrors(nullptr, db.hdbc(), stmt.get(), "Synchronize Failure", SQL_ERROR);
      return false;
    }
    return true;
  };
  if (applied) {
    // Only whether a row comes back matters, so any one key column will do for the select list.
    if (!prepare(testDb_, test_, "SELECT " + keys.back() + " FROM &1." + def->Name + " WHERE " + condition, keyPositions_))
      return false;
    if (!prepare(insertDb_, insert_, insert, all) || !prepare(updateDb_, update_, update, updateParams)) return false;
  }
  table_ = def;
  log_.WriteTableLine(line, def->Keys);
  return true;
}

// Notes which files the object of the current row may bring along. A slide with the barcode AB2
// claims Analysis\AB2.PAR and QC\QCAB2.PDF. The map's key is the path in lower case, the same form
// Synchronize makes of a held member's place, so the two meet whatever the letter case.
void CTransferImport::NoteOwnFiles() {
  if (barcodePosition_ < 0 || indicators_[static_cast<size_t>(barcodePosition_)] == SQL_NULL_DATA ||
      keyPositions_.empty() || keyColumn_.empty())
    return;
  const std::string barcode = gBuffers[static_cast<size_t>(barcodePosition_)].data();
  // The barcode becomes part of a file path, so one with a separator in it claims nothing.
  if (barcode.empty() || barcode.find_first_of("\\/") != std::string::npos) return;
  const std::string database = table_->Database == kProduction ? std::string(kProductionDatabase) : m_info.database;
  const std::string id = gBuffers[static_cast<size_t>(keyPositions_.front())].data();
  auto own = [&](const std::string& place) {
    ownFiles_[Lower(place)] = OwnFile{place, database, table_->Name, keyColumn_, id, barcode};
  };
  if (table_->Index == kSlideTableIndex) {
    own("Analysis\\" + barcode + ".PAR");
    own("QC\\QC" + barcode + ".PDF");
  } else if (table_->Index == kBatchTableIndex) {
    own("FAB\\" + barcode + ".PIX");
  } else if (table_->Index == kTreeNodeTableIndex) {
    own("Experiment\\" + barcode + ".PDF");
  }
}

// Tells whether a row with another id carries the same barcode in the file's table. The table and
// key column come from the definitions and stand in the statement's text, while the barcode and id
// come from the package and are bound as values. It needs testDb_ to be open.
bool CTransferImport::BarcodeShared(const OwnFile& file) {
  odbc::Handle st = odbc::AllocStatement(testDb_.hdbc());
  const std::string sql = shared::FormatSQL(
      "SELECT COUNT(*) FROM &1." + file.table + " WHERE Barcode = ? AND " + file.keyColumn + " <> ?", file.database);
  SQLLEN barcodeLength = static_cast<SQLLEN>(file.barcode.size()), idLength = 0;
  SQLINTEGER id = static_cast<SQLINTEGER>(std::atol(file.id.c_str()));
  SQLINTEGER count = 0;
  SQLLEN countLength = 0;
  // A check that cannot be made keeps the site's file.
  if (!st || !odbc::Succeeded(odbc::Prepare(st.get(), sql)) ||
      !odbc::Succeeded(SQLBindParameter(st.get(), 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, file.barcode.size(), 0,
                                        const_cast<char*>(file.barcode.c_str()), barcodeLength, &barcodeLength)) ||
      !odbc::Succeeded(
          SQLBindParameter(st.get(), 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, &idLength)) ||
      !odbc::Succeeded(SQLExecute(st.get())) || !odbc::Succeeded(SQLFetch(st.get())) ||
      !odbc::Succeeded(SQLGetData(st.get(), 1, SQL_C_SLONG, &count, 0, &countLength)))
    return true;
  return count > 0;
}

// Decides what becomes of the parsed row: a row whose key is not found is inserted, and one that
// exists is updated or left alone. It relies on PrepareTable for the statements and on ParseRow
// for the values. True means that the row caused no failure, also when nothing was written.
bool CTransferImport::ApplyRow() {
  if ((table_->Flags & kReadOnly) || table_->KeyCount == 0) return true;
  // Production rows are shared by every customer of the site: a package
  // writes only its own customer's.
  if (customerPosition_ >= 0 &&
      (indicators_[static_cast<size_t>(customerPosition_)] == SQL_NULL_DATA ||
       strcasecmp(gBuffers[static_cast<size_t>(customerPosition_)].data(), m_info.customerId.c_str()) != 0)) {
    log_.WriteRow(-1, "Insert: ", "Failure - a production row of another customer");
    return false;
  }
  SQLRETURN rc = SQLExecute(test_.get());
  if (!odbc::Succeeded(rc)) {
    log_.WriteRow(rc, "Exists: ", FailureMessage(StatementError(test_.get())));
    return false;
  }
  rc = SQLFetch(test_.get());
  const bool found = rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
  if (!found && rc != SQL_NO_DATA) {
    log_.WriteRow(rc, "Exists: ", "Failure - ");
    return false;
  }
  // The cursor must be closed whether or not a row was found; executing the statement for the next
  // row with an open cursor would fail.
  if (!odbc::Succeeded(SQLFreeStmt(test_.get(), SQL_CLOSE))) {
    log_.WriteRow(SQL_ERROR, "Exists: ", "Failure - ");
    return false;
  }
  if (!found) {
    rc = SQLExecute(insert_.get());
    const bool ok = odbc::Succeeded(rc) || rc == SQL_NO_DATA;
    log_.WriteRow(ok ? 0 : rc, "Insert: ", ok ? std::string("Success") : FailureMessage(StatementError(insert_.get())));
    return ok;
  }
  // The first key as a number, in the form in which ReadCleanupFile stores its ids.
  const int id = std::atoi(gBuffers[keyPositions_.front()].data());
  const int flags = table_->Flags;
  // An existing row is overwritten if its table allows that for the sign of the id, if the table
  // is updated in any case, or if the cleanup file named the object. With kUpdateBelowZero alone,
  // id -5 is updated and id 5 is not, unless it is in the set; an id of 0 matches neither sign.
  if ((flags & kUpdateBelowZero && id < 0) || (flags & kUpdateAboveZero && id > 0) || (flags & kAlwaysUpdate) ||
      updateSet_.count({table_->Index, id})) {
    rc = SQLExecute(update_.get());
    // SQL_NO_DATA is what ODBC returns for an update that touched no row, so it does not count as
    // a failure.
    const bool ok = odbc::Succeeded(rc) || rc == SQL_NO_DATA;
    log_.WriteRow(ok ? 0 : rc, "Update: ", ok ? std::string("Success") : FailureMessage(StatementError(update_.get())));
    return ok;
  }
  // Leaving an existing row as it is counts as a success, and the log line tells it apart from a
  // real insert.
  log_.WriteRow(0, "Insert: ", "Success - Data Row Exists");
  return true;
}

// Called for each line of the body. With 0 rows it restarts the clock and the counters, which
// happens before the loop and again at table lines that come ahead of the first row.
void CTransferImport::Progress(int rows) {
  if (rows == 0) {
    startMs_ = NowMs();
    percentCount_ = 0;
    percent_ = 0;
  }
  if (gbInteractiveMode) {
    const long long now = NowMs();
    // Window messages are handled at most every 30 ms, so that fast rows are not slowed down by
    // the window.
    if (now - lastPump_ >= 30) {
      lastPump_ = now;
      shared::DoEvents(nullptr);
    }
  }
  if (!progress_) return;
  if (rowCount_ > 0) {
    // A row count below 100 gives a step of 0: the bar then stays at 0%.
    if (percentStep_ > 0 && ++percentCount_ >= percentStep_) {
      percentCount_ = 0;
      if (percent_ < 100) ++percent_;
      progress_->SetPos(percent_);
      progress_->ShowPercent(percent_);
    }
    if (rows > 449 && rows % 150 == 0) {
      // Whole milliseconds per row so far, times the rows still to come. 600 of 1500 rows in 12000
      // ms make 20 ms per row, and the 900 left give 18 seconds. The first estimate comes at row
      // 450 and a new one follows every 150 rows.
      const long long s = (NowMs() - startMs_) / rows * (rowCount_ - rows) / 1000;
      char text[96];
      // 3725 seconds, for example, split into 1 hour, 2 minutes and 5 seconds; leading parts that
      // are 0 are left out of the text.
      const int h = static_cast<int>(s / 3600), m = static_cast<int>(s % 3600 / 60), sec = static_cast<int>(s % 60);
      if (h)
        std::snprintf(text, sizeof text, "Estimated time remaining: %2i hr, %2i min, %2i sec", h, m, sec);
      else if (m)
        std::snprintf(text, sizeof text, "Estimated time remaining: %2i min, %2i sec", m, sec);
      else
        std::snprintf(text, sizeof text, "Estimated time remaining: %2i sec", sec);
      progress_->SetStatusText(text);
    }
  } else if (rows > 0 && rows % 100 == 0) {
    progress_->StepIt();
    progress_->ShowCount(rows);
  }
}

}  // namespace transfer
