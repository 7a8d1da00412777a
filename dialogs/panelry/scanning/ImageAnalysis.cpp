// Image analysis of one slide with the analyser program. The command line
// is rendered as the system writes it, but the program is started with the
// matching argument list: re-splitting the text would read the scan
// folder's closing backslash as an escape of its quote.
#include "dialogs/panelry/scanning/ImageAnalysis.h"
#include "dialogs/panelry/slides/Slides.h"

#include <charconv>
#include <cstdlib>
#include <mutex>
#include <string>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/RecordHelpers.h"
#include "platform/core/Process.h"
#include "platform/core/Profile.h"
#include "platform/core/Registry.h"
#include "processing/Processing.h"

namespace panelry {
namespace {

constexpr const char* kImaging = "Imaging";
constexpr int kAnalyzeState = 8;

// Held only while programFolder is copied or assigned; AnalysisProgram does its file system work
// on its own copy after the lock is released.
std::mutex programFolderMutex;
std::filesystem::path programFolder;

// Null stands for the default, UpdateKivExportStatus. No lock guards this pointer, so it has to be
// set while no list run is reading it.
KivExportStatusUpdate exportStatusUpdate = nullptr;

// Settings texts are read as the "C" locale writes numbers, whatever the
// process's locale; text without a number reads as 0.
double DecimalReal(const std::string& text) {
  // from_chars leaves value untouched when it finds no number, so this 0 is the result for such
  // text. It skips no leading blanks, hence the trim, and ignores what follows the number: "2.5x"
  // gives 2.5.
  double value = 0;
  const std::string trimmed = records::Trimmed(text);
  std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
  return value;
}

int DecimalInt(const std::string& text) {
  // Reading stops at the first character that is not a digit: "40.7" gives 40, empty text gives 0.
  return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

std::string Quoted(const std::string& value) {
  return "\"" + value + "\"";
}

std::string TwoDecimals(double value) {
  char buffer[64];
  // Writes a point whatever the locale: 2.5 becomes "2.50". A number too long for the buffer sets
  // ec and is rendered as "0.00".
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  return ec == std::errc() ? std::string(buffer, end) : "0.00";
}

std::string Preference(const char* key, const char* defaultValue) {
  const std::string& client = Config().clientDir;
  // Without a client folder the bare file name is passed on.
  const std::string file = client.empty() ? "Arrabel.ini" : client + "\\Arrabel.ini";
  char buffer[255] = {};
  platform::GetPrivateProfileString("UserPreferences", key, defaultValue, buffer, sizeof buffer, file);
  return buffer;
}

enum class Layout { Read, Unreadable, NoConnection };

// The batch's layout. A connection that cannot be opened has been told by
// OpenDb already; an unreadable row is the caller's to tell.
Layout ReadBatchLayout(const std::string& batchId, AnalysisRequest& request) {
  // The id is joined into the query text below, so anything but a number stops here, before a
  // connection is opened.
  if (!records::IsIdNumber(batchId, false)) return Layout::Unreadable;
  shared::CDatabase db;
  if (!shared::OpenDb(db, Config().connect)) return Layout::NoConnection;
  bool read = false;
  {
    // The recordset refers to db, so this inner block ends its life before db is closed.
    shared::CRecordset rs(&db);
    if (shared::OpenRs(rs, shared::FormatSQL("Select RowsOfArrays,ColsOfArrays,RowsPerArray,ColsPerArray,TipRows,"
                                             "TipCols From &1.tblBatch Where NumericID = " +
                                                 batchId,
                                             Config().database)) == 1 &&
        !rs.IsEOF()) {
      std::string v[6];
      read = true;
      // The fetch stands left of && so that it runs for each column even after one has failed; a
      // single failure still makes the whole row Unreadable.
      for (short i = 0; i < 6; ++i) read = rs.GetFieldValue(i, v[i]) && read;
      request.elementsAcross = DecimalInt(v[3]);
      request.elementsDown = DecimalInt(v[2]);
      // The indexes follow the column order of the Select. Tips and arrays multiply: TipCols 4 and
      // ColsOfArrays 2 give 8 arrays across, and the rows work the same way in the next line.
      request.arraysAcross = DecimalInt(v[5]) * DecimalInt(v[1]);
      request.arraysDown = DecimalInt(v[4]) * DecimalInt(v[0]);
    }
    shared::CloseRs(rs);
  }
  shared::CloseDb(db);
  return read ? Layout::Read : Layout::Unreadable;
}

// Starts the analyser hidden and waits, serving the windows; false when it
// cannot start or ends with another code than 0.
bool RunAnalyser(const AnalysisCommand& command) {
  platform::ProcessOptions options;
  options.shown = false;
  platform::Process process = platform::Process::Start(command.argv, options);
  if (!process) return false;
  process.WaitPumping();
  // Starts as a failure code; success needs both a readable exit code and the value 0.
  int code = -1;
  return process.GetExitCode(&code) && code == 0;
}

}  // namespace

// Text and argument list grow together through add, so an option can't appear in one and be absent
// from the other. The order of the add calls is the order on the command line.
AnalysisCommand BuildAnalysisCommand(const AnalysisRequest& r) {
  AnalysisCommand c;
  // This blank and the one add puts before each key leave two blanks between the program and
  // "-RootDir".
  c.text = r.program + " ";
  c.argv.push_back(r.program);
  // The quoted flag changes only the text. In argv the key and its value are two separate entries,
  // and an empty value still takes its own place there.
  auto add = [&c](const char* key, const std::string& value, bool quoted) {
    c.text += std::string(" ") + key + " " + (quoted ? Quoted(value) : value);
    c.argv.emplace_back(key);
    c.argv.push_back(value);
  };
  add("-RootDir", r.rootDir, true);
  add("-ScanDir", r.scanDir, true);
  add("-Kiv", r.barcode, false);
  add("-Batch", r.batchBarcode, false);
  add("-DataSource", r.dataSource, false);
  add("-Database", r.database, false);
  add("-KIVID", r.slideId, true);
  add("-ElmHorz", std::to_string(r.elementsAcross), false);
  add("-ElmVert", std::to_string(r.elementsDown), false);
  add("-AryHorz", std::to_string(r.arraysAcross), false);
  add("-AryVert", std::to_string(r.arraysDown), false);
  add("-STB", TwoDecimals(r.stbThreshold), false);
  add("-Coverage", std::to_string(r.areaThreshold), false);
  add("-Oracle", r.oracle ? "1" : "0", false);
  // From here on an option that is off or empty is left out altogether, key included.
  if (r.analyseMode) add("-Mode", "1", false);
  if (r.view) add("-View", ".", false);
  if (!r.algorithm.empty()) add("-Alg", r.algorithm, false);
  if (r.remote) add("-Remote", *r.remote, false);
  return c;
}

bool IsValidAlgorithmCode(const std::string& code) {
  if (code.empty() || code.size() > 2) return false;
  // Compares with the ASCII ranges, so the locale plays no part: "D" and "ab" pass, "A1" and "abc"
  // do not.
  for (char ch : code)
    if (!((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'))) return false;
  return true;
}

std::optional<std::string> ImageServerGroup() {
  platform::HKEY key;
  if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Brontel\\Arrabel\\Setup", 0, platform::KEY_READ,
                             &key) != platform::ERROR_SUCCESS)
    return std::nullopt;
  // A value that does not fit makes the query fail, which ends in "no group" like a missing value.
  char data[30];
  std::uint32_t size = sizeof data;
  std::uint32_t type = 0;
  const long rc = platform::RegQueryValueEx(key, "ImageServerGroup", &type, data, &size);
  // Closed before the result is looked at, so both outcomes release the key.
  platform::RegCloseKey(key);
  if (rc != platform::ERROR_SUCCESS) return std::nullopt;
  // Built from the byte count because a registry text may be stored with or without its
  // terminator. "LAB1" stored in 5 bytes arrives with one trailing null, which the loop removes.
  std::string group(data, size);
  while (!group.empty() && group.back() == '\0') group.pop_back();
  // An empty group would send the request to no server at all.
  if (group.empty() || group.size() >= 30) return std::nullopt;
  return group;
}

void SetAnalysisProgramFolder(const std::filesystem::path& folder) {
  std::lock_guard lock(programFolderMutex);
  programFolder = folder;
}

std::filesystem::path AnalysisProgram() {
  std::filesystem::path folder;
  {
    std::lock_guard lock(programFolderMutex);
    folder = programFolder;
  }
  std::error_code ec;
  // The link names the running executable. With ec passed, an unreadable link gives an empty path
  // instead of an exception.
  if (folder.empty()) folder = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
  const std::filesystem::path program = platform::ResolveProgram((folder / "Duroviv.exe").string());
  return std::filesystem::is_regular_file(program, ec) ? program : std::filesystem::path();
}

// The steps run in a fixed order: checks, analyser, slide row, tracking row, attribute. The three
// bookings are separate updates with no common transaction, so a failure in a later one leaves the
// earlier ones in place.
int AnalyzeKiv(const std::string& slideId, const std::string& barcode, const std::string& batchId,
               const std::string& batchBarcode, const std::string& algorithm, int analyseMode, int view) {
  // Only a numeric id and a code of one or two letters go on.
  if (!records::IsIdNumber(slideId, false) || (!algorithm.empty() && !IsValidAlgorithmCode(algorithm))) return 0;
  const Configuration& config = Config();
  AnalysisRequest request;
  request.program = AnalysisProgram().string();
  if (request.program.empty()) {
    shared::Warning("The image analysis component is not installed.", kImaging);
    return 0;
  }
  if (!ScanImagesExist(config.scanDir, barcode)) {
    shared::Warning("The images for this KIV have not yet been scanned.", kImaging);
    return 0;
  }
  switch (ReadBatchLayout(batchId, request)) {
    case Layout::Read:
      break;
    case Layout::NoConnection:
      return 0;
    case Layout::Unreadable:
      shared::Warning("Error getting Array information from tblBatch.");
      return 0;
  }
  request.rootDir = config.rootDir;
  request.scanDir = config.scanDir;
  request.barcode = barcode;
  request.batchBarcode = batchBarcode;
  request.dataSource = config.dataSource;
  request.database = config.database;
  request.slideId = slideId;
  // Both thresholds are read anew for each slide, so an edited settings file takes effect with the
  // next one. With the defaults the command gets "-STB 2.50" and "-Coverage 40".
  request.stbThreshold = DecimalReal(Preference("STBThreshold", "2.5"));
  request.areaThreshold = DecimalInt(Preference("AreaThreshold", "40"));
  request.oracle = shared::gbOracle != 0 ? 1 : 0;
  request.analyseMode = analyseMode != 0;
  request.view = view != 0;
  request.algorithm = algorithm;
  request.remote = ImageServerGroup();
  // An analyser that cannot start is a failure, as is one that fails.
  if (!RunAnalyser(BuildAnalysisCommand(request))) return 0;
  // A view-only run analyses nothing, and its user may lack the right to
  // write: booking it would restate the slide (even an exported one) as
  // just analysed.
  if (view != 0) return 1;

  // Taken once, so that the slide row, the tracking row and the attribute carry the same time.
  const std::string date = ledgerin::GetCurDateTime();
  if (!BookSlideStep(slideId, "AnalyzeDate", kAnalyzeState, date, "Automation,ImageAnalysis:Database Error: "))
    return 0;
  processing::SProcessingObject tracking;
  tracking.Type = processing::kSlide;
  tracking.NumericID = DecimalInt(slideId);
  tracking.CustomerID = config.customerId;
  tracking.DatabaseName = config.database;
  // Looks the row up by the four fields set above. Any result but 1 leads to an insert; the state
  // and date are then written by the same update for new and existing rows.
  if (processing::GetObjectInfo(config.connect.c_str(), tracking) != 1) {
    shared::CDatabase db;
    if (!shared::OpenDb(db, config.connect)) return 0;
    tracking.Barcode = barcode;
    std::string ignored;
    processing::InsertProdDBObj(db, tracking, ignored);
    shared::CloseDb(db);
  }
  tracking.CurState = kAnalyzeState;
  tracking.Complete = date;
  tracking.Done = 1;
  if (processing::UpdateObjectInfo(config.connect.c_str(), tracking) != 1) {
    shared::Error("Automation,ImageAnalysis: KIVProduction Database access error.");
    // Kept apart from 0 because the slide row is already booked here; the list run counts only 1
    // as success.
    return -201;
  }
  // A global connection that is already open belongs to someone else: it is used and left open.
  // Only one opened here is closed again below.
  const bool opened = ledgerin::GlobalConnection() == nullptr;
  if (opened && ledgerin::OpenConnection() != 1) return 0;
  const long stored = ledgerin::SetAttributeValue(DecimalInt(slideId), config.customerId, processing::kSlide,
                                                  kAnalyzeState, "Image Processing Date", date);
  if (opened) ledgerin::CloseConnection();
  // An analysis whose date could not be booked (the store said why) is not done.
  return stored != 0 ? 1 : 0;
}

bool BookSlideStep(const std::string& slideId, const char* dateColumn, int state, const std::string& date,
                   const char* errorLabel) {
  shared::CDatabase db;
  if (!shared::OpenDb(db, Config().connect)) return false;
  // Date and state go into one UPDATE, so they change together. dateColumn becomes part of the
  // statement, so it must be a real column name; the callers pass "AnalyzeDate" with state 8 and
  // "ScanDate" with state 7.
  if (!db.ExecuteSQL(shared::FormatSQL("UPDATE &1.tblKIV SET " + std::string(dateColumn) + " = '" + date +
                                           "',  ShipState = " + std::to_string(state) + " WHERE NumericID = " + slideId,
                                       Config().database))) {
    shared::Error(errorLabel + db.LastException().m_strError);
    return false;
  }
  shared::CloseDb(db);
  return true;
}

void SetKivExportStatusUpdate(KivExportStatusUpdate update) {
  exportStatusUpdate = update;
}

KivExportStatusUpdate ExportStatusUpdate() {
  // Chosen at each call, so a replacement or a reset to null applies from the next marked slide
  // on.
  return exportStatusUpdate ? exportStatusUpdate : &UpdateKivExportStatus;
}

}  // namespace panelry
