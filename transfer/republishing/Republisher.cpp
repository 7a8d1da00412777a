/*
 * Queues requests that republish plate annotations to the satellites of one customer. The exported
 * function reads the source settings and hands them to a Republisher, whose Run asks for
 * confirmation, looks up the data location and the satellite list, and then works through the
 * satellites in turn. For each one it reads the satellite's details, queries its plates and fills
 * an automation object by numbered properties and methods. The steps pass location_, details_ and
 * pellion_ between them as members, so location and details have to be read before the request is
 * set up. The first satellite that fails ends the run.
 */
#include "transfer/republishing/Republisher.h"

#include "transfer/Republishing.h"

#include <QPointer>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "platform/core/Exports.h"
#include "platform/core/EventPump.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Paths.h"
#include "platform/core/Registry.h"
#include "platform/core/WaitCursor.h"
#include "platform/ui/Dialog.h"

namespace republishing {

namespace au = platform::automation;
namespace ui = platform::ui;
using K = ui::ControlKind;

namespace {

constexpr const char* kConfigDatabase = "KIVCONFIG";
constexpr const char* kProductionDatabase = "KivProduction";

// The members of "Pellion.Request.1" by dispatch id.
enum PellionMember : au::DISPID {
  // These numbers are all that Invoke passes to the object, so the compiler cannot notice a wrong
  // one; they have to agree with the object's own dispatch ids.
  kDataPath = 2,
  kCustomerID = 3,
  kDatabaseName = 4,
  kPassword = 5,
  kUserName = 6,
  kEncryption = 7,
  kErrorText = 10,
  kServerURL = 12,
  kAddToQueue = 16,
  kSatelliteID = 22,
  kItemType = 24,
  kItemID = 25,
  kItemName = 26,
  kIncludeItem = 27,
  kSelective = 28,
  kBeginItems = 29,
  kRequestComplete = 30,
  kQCExport = 34,
  kAnnotationRequest = 36,
};

enum : int { IDD_PROGRESS = 130, IDC_SATELLITE = 1000, IDC_STATUS = 1001, IDC_CURRENT = 1002, IDC_TOTAL = 1003 };

// The four labels with ids of their own start empty and are filled by SetProgress; the others are
// fixed captions.
const ui::DialogTemplate kProgress{"Satellite Plate Annotation Republishing", 0, 0, {
    {ui::IDC_STATIC, K::Label, "Overall Status"},
    {IDC_CURRENT, K::Label, ""},
    {ui::IDC_STATIC, K::Label, "out of"},
    {IDC_TOTAL, K::Label, ""},
    {ui::IDC_STATIC, K::Label, "Satellite"},
    {IDC_SATELLITE, K::Label, ""},
    {ui::IDC_STATIC, K::Label, "Status"},
    {IDC_STATUS, K::Label, ""}}};

// A QPointer becomes null when Qt deletes the dialog, so callers can test it instead of holding a
// dangling address.
QPointer<ui::Dialog>& TheWindow() {
  static QPointer<ui::Dialog> window;
  return window;
}

// Created visible on first use, shown again when it exists; it keeps the
// program responsive between steps.
ui::Dialog* ProgressWindow() {
  QPointer<ui::Dialog>& w = TheWindow();
  if (!w || !w->IsWindow()) {
    w = new ui::Dialog(kProgress);
    w->Create(nullptr);
  }
  // showNormal also brings back a window that was minimised, and raise puts it above its siblings.
  w->showNormal();
  w->raise();
  platform::PumpEvents(0);
  return w.data();
}

// Does nothing once the window is gone, so closing it does not stop the run. Events are pumped
// here because the database work that follows blocks, and the new text would otherwise not be
// painted until later.
void SetProgress(int id, const std::string& text) {
  if (ui::Dialog* w = TheWindow().data(); w && w->IsWindow()) {
    w->SetItemText(id, text);
    platform::PumpEvents(0);
  }
}

// The format must hold exactly one %s. The buffer is sized from format and argument together, so
// long database errors are not cut off, unlike in the int overload with its fixed 512 bytes.
std::string Printf(const char* format, const std::string& a) {
  std::vector<char> text(a.size() + std::strlen(format) + 64);
  std::snprintf(text.data(), text.size(), format, a.c_str());
  return text.data();
}

std::string Printf(const char* format, int a) {
  char text[512];
  std::snprintf(text, sizeof text, format, a);
  return text;
}

// A missing key and a missing value both give an empty string, so callers test for emptiness. The
// order of the two conditions matters: the query runs only on a key that was opened.
std::string RegistryText(const char* name) {
  platform::HKEY key;
  std::string value;
  if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, kSetupKey, 0, platform::KEY_READ, &key) !=
          platform::ERROR_SUCCESS ||
      platform::RegQueryStringValue(key, name, &value) != platform::ERROR_SUCCESS)
    return {};
  return value;
}

}  // namespace

Source ReadSource() {
  Source s;
  s.dataSource = RegistryText("RepublishDataSource");
  s.database = RegistryText("RepublishDatabase");
  s.customerId = RegistryText("RepublishCustomerID");
  // Only the customer has a fallback. An empty database name is kept, and GetSatellites then
  // refuses to go on.
  if (s.customerId.empty()) s.customerId = "12";
  ledgerin::ReadInstallationAccount("republishing-account", s.user, s.password);
  return s;
}

Republisher::Republisher(Source source) : source_(std::move(source)) {}

// Run leaves the log open on all of its return paths and relies on this to close it.
Republisher::~Republisher() {
  if (log_) std::fclose(log_);
}

std::string Republisher::LogPath() {
  return platform::ResolvePath("C:\\synch.log").string();
}

// Messages are kept in memory even when no log file could be opened. The flush after each one
// keeps the lines written so far if the program ends abruptly. A newline is added here, so a text
// that already ends in one leaves a blank line behind it.
void Republisher::Log(const std::string& text) {
  messages_.push_back(text);
  if (!log_) return;
  std::fputs(text.c_str(), log_);
  std::fputc('\n', log_);
  std::fflush(log_);
}

void Republisher::Status(const std::string& text) {
  SetProgress(IDC_STATUS, text);
}

std::string Republisher::ConnectString() const {
  return platform::odbc::DataSourceConnectString(source_.dataSource, source_.user, source_.password);
}

// Leaves its result in location_, which InitializePellion later sends as the data path. Failures
// are only logged and leave location_ as it was.
void Republisher::GetDatabaseLocation() {
  shared::CDatabase db;
  if (!db.OpenEx(ConnectString())) {
    Log(Printf("GetDatabaseLocation: Failed to connect to database using:\n%s\n", source_.dataSource));
    return;
  }
  shared::CRecordset rs(&db);
  // FormatSQL puts its last argument in place of &1, so the table is read from KIVCONFIG whichever
  // database the source names.
  const std::string sql = shared::FormatSQL(
      "SELECT NumericId,Location FROM &1.tblObjects WHERE ObjectType=1 AND BrontelID=" +
          shared::TickDelimString(source_.customerId),
      kConfigDatabase);
  if (!rs.Open(shared::CRecordset::forwardOnly, sql)) {
    Log("GetDatabaseLocation: Failed to open record set.\n");
    Log(Printf("GetDatabaseLocation: Database Error:\n%s\n", rs.LastException().m_strError));
    return;
  }
  if (rs.IsEOF()) {
    Log(Printf("GetDatabaseLocation: BrontelID %s not found in database.\n", source_.customerId));
    return;
  }
  // Columns count from 0, so 1 is Location. Only the first row is used.
  rs.GetFieldValue(short{1}, location_);
  shared::Trim(location_);
}

// The list is cleared first and filled only from a query that opened. True with an empty list
// means the customer has no satellites; Run then queues nothing and still ends with success.
bool Republisher::GetSatellites(std::vector<std::pair<int, std::string>>& satellites) {
  satellites.clear();
  // A list that cannot be read must not pass for a site without satellites.
  if (source_.database.empty()) {
    Log("GetSatellites: No Database Name given.\n");
    return false;
  }
  shared::CDatabase db;
  if (!db.OpenEx(ConnectString())) {
    Log(Printf("GetSatellites: Failed to connect to database using:\n%s\n", source_.dataSource));
    return false;
  }
  shared::CRecordset rs(&db);
  const std::string sql = shared::FormatSQL(
      "SELECT SatelliteId, SatelliteName FROM &1.tblSatellite WHERE CustomerId=" +
          shared::TickDelimString(source_.customerId) + " ORDER BY SatelliteId",
      kProductionDatabase);
  if (!rs.Open(shared::CRecordset::forwardOnly, sql)) {
    Log(Printf("GetSatellites: Database Error:\n%s\n", rs.LastException().m_strError));
    return false;
  }
  for (; !rs.IsEOF(); rs.MoveNext()) {
    std::string id, name;
    rs.GetFieldValue(short{0}, id);
    rs.GetFieldValue(short{1}, name);
    shared::Trim(name);
    // An id that is not a number becomes 0 through atoi, a value GetSatelliteDetails rejects as
    // out of range.
    satellites.emplace_back(std::atoi(id.c_str()), name);
  }
  return true;
}

// The name and id checks come before the connection, so a call that cannot succeed costs no
// database work.
void Republisher::GetSatelliteDetails(int satelliteId) {
  if (source_.database.empty()) {
    Log("GetSatelliteDetails: No Database Name given.\n");
    return;
  }
  if (satelliteId <= 0) {
    Log("GetSatelliteDetails: Satellite ID out of range.\n");
    return;
  }
  shared::CDatabase db;
  if (!db.OpenEx(ConnectString())) {
    Log(Printf("GetSatelliteDetails: Failed to connect to database using:\n%s.\n", source_.dataSource));
    return;
  }
  shared::CRecordset rs(&db);
  const std::string sql = shared::FormatSQL(
      "SELECT Internet, Encryption, Suspend, CustomerID, SatelliteID, SatelliteName, Description FROM "
      "&1.tblSatellite WHERE CustomerId=" +
          shared::TickDelimString(source_.customerId) + " AND SatelliteID = '" + std::to_string(satelliteId) +
          "' ORDER BY SatelliteId",
      kProductionDatabase);
  if (!rs.Open(shared::CRecordset::forwardOnly, sql)) {
    Log("GetSatelliteDetails: Failed to open record set.\n");
    Log(Printf("GetSatelliteDetails: Database Error:\n%s.\n", rs.LastException().m_strError));
    return;
  }
  int rows = 0;
  for (; !rs.IsEOF(); rs.MoveNext()) {
    std::string v[7];
    // The index in v follows the column order of the SELECT above, so a column added or moved
    // there must be matched in the assignments below.
    for (short i = 0; i < 7; ++i) rs.GetFieldValue(i, v[i]);
    // Only the number 1 switches a flag on; 0, an empty text and any other number read as false.
    details_.internet = std::atoi(v[0].c_str()) == 1;
    details_.encryption = std::atoi(v[1].c_str());
    details_.suspend = std::atoi(v[2].c_str()) == 1;
    details_.customerId = v[3];
    details_.satelliteId = v[4];
    details_.satelliteName = v[5];
    details_.description = v[6];
    ++rows;
  }
  // With several rows each overwrites the one before, so the last row counts, and the duplicate is
  // logged without stopping the export.
  if (rows > 1) {
    char text[256];
    std::snprintf(text, sizeof text, "GetSatelliteDetails: More than one satellite found for:\nCustomerID: %s, Satellite ID: %d",
                  source_.customerId.c_str(), satelliteId);
    Log(text);
  }
}

// Builds a new request object for one satellite and leaves it in pellion_ for ExportSatellite to
// fill. False means that the object could not be created, that an online satellite has no transfer
// server configured, or that AddToQueue answered with something other than 0.
bool Republisher::InitializePellion(int satelliteId) {
  // The object of the previous satellite is released first, so its properties cannot carry over
  // into this request.
  pellion_.Reset();
  if (au::FAILED(au::CreateObject("Pellion.Request.1", &pellion_)) || !pellion_) {
    Log("InitializePellion: Unable to create Pellion Object.\n");
    return false;
  }
  auto put = [this](au::DISPID id, au::Variant v) {
    std::vector<au::Variant> args{std::move(v)};
    pellion_->Invoke(id, au::DISPATCH_PROPERTYPUT, args, nullptr);
  };
  put(kDataPath, location_);
  put(kCustomerID, source_.customerId);
  put(kDatabaseName, source_.database);
  put(kPassword, source_.password);
  put(kUserName, source_.user);
  put(kQCExport, false);
  // The casts decide the integer type of the variant: 16 bits here, against 32 bits for the plate
  // id in ExportSatellite.
  put(kSatelliteID, static_cast<std::int16_t>(satelliteId));
  put(kSelective, std::int16_t{1});
  put(kAnnotationRequest, true);
  // Satellites that are offline or suspended are still queued, but without encryption and server
  // address, and so need no TransferServer value in the registry.
  if (details_.internet && !details_.suspend) {
    const std::string server = RegistryText("TransferServer");
    if (server.empty()) {
      Log(Printf("Transfer server not found in Registry under key:\n%s/TransferServer\n",
                 std::string("HKEY_LOCAL_MACHINE\\") + kSetupKey));
      return false;
    }
    put(kEncryption, static_cast<std::int16_t>(details_.encryption));
    // The registry value has to be a bare host name, since scheme and path are added around it.
    put(kServerURL, "https://" + server + "/Transfer/Shuttle.dll");
  }
  std::vector<au::Variant> none;
  au::Variant result;
  pellion_->Invoke(kAddToQueue, au::DISPATCH_METHOD, none, &result);
  if (result.ToInt32() != 0) {
    Log(Printf("InitializePellion: pellion.AddToQueue Failed on satellite %d.\n", satelliteId));
    return false;
  }
  return true;
}

// Gathers the plates first and creates the request object only when there are some. A false return
// makes Run stop altogether, not just skip this satellite.
bool Republisher::ExportSatellite(int satelliteId, const std::string& name) {
  platform::WaitCursor wait;
  std::vector<std::pair<int, std::string>> plates;
  {
    // The inner scope ends the recordset and then the connection before the request is built,
    // leaving only the plates vector.
    shared::CDatabase db;
    if (db.OpenEx(ConnectString())) {
      shared::CRecordset rs(&db);
      // The inner SELECT finds the batch types in which this satellite has hybridized items; the
      // outer one takes every plate in any batch of those types, so the result is wider than the
      // satellite's own batches. DISTINCT keeps a plate with several batch details from appearing
      // twice. &1 is the source database and &2 the production database, in the order of the comma
      // list.
      const std::string sql = shared::FormatSQL(
          "SELECT DISTINCT P.NumericID, P.Barcode FROM &1.tblPlate P, &1.tblBatchDtls BD, &1.tblBatch B  WHERE "
          "(P.NumericID = BD.PlateID) AND (BD.BatchID = B.NumericID) AND B.BatchTypeID IN (SELECT DISTINCT "
          "B.BatchTypeID  FROM  &1.tblBatch B, &2.tblHybridization Hyb, &1.tblKIV KIV  WHERE Hyb.SatelliteID = " +
              std::to_string(satelliteId) +
              "  AND   Hyb.KivID       = KIV.NumericID  AND   KIV.BatchID     = B.NumericID) ORDER BY P.NumericID",
          source_.database + "," + kProductionDatabase);
      if (!rs.Open(shared::CRecordset::forwardOnly, sql)) {
        Log(rs.LastException().m_strError.empty() ? "Failed to open recordset"
                                                  : Printf("Db Error: %s", rs.LastException().m_strError));
      } else {
        for (; !rs.IsEOF(); rs.MoveNext()) {
          std::string id, barcode;
          rs.GetFieldValue(short{0}, id);
          rs.GetFieldValue(short{1}, barcode);
          shared::Trim(barcode);
          plates.emplace_back(std::atoi(id.c_str()), barcode);
        }
      }
    } else {
      Log("Failed to open recordset");
    }
  }
  // Having nothing to export counts as done: the satellite is noted in window and log, and Run
  // goes on to the next.
  if (plates.empty()) {
    char text[512];
    std::snprintf(text, sizeof text, "*** -- %s (%d): Export NO PLATES FOUND!", name.c_str(), satelliteId);
    Status(text);
    Log(text);
    return true;
  }
  const std::string line = "--Export " + std::to_string(plates.size()) + " Plates ";
  Status(line);
  Log(line);
  if (!InitializePellion(satelliteId)) return false;
  std::vector<au::Variant> none;
  au::Variant result;
  // The calls form a fixed sequence: BeginItems once, IncludeItem once per plate, RequestComplete
  // at the end.
  pellion_->Invoke(kBeginItems, au::DISPATCH_METHOD, none, &result);
  for (const auto& [id, barcode] : plates) {
    // A plate with id 41 and barcode P41 puts 1, 41 and P41 into members 24, 25 and 26, and then
    // calls method 27. The three puts must precede that call, which has no arguments of its own.
    for (auto [member, value] : {std::pair<au::DISPID, au::Variant>{kItemType, std::int16_t{1}},
                                 {kItemID, static_cast<std::int32_t>(id)},
                                 {kItemName, barcode}}) {
      std::vector<au::Variant> args{value};
      pellion_->Invoke(member, au::DISPATCH_PROPERTYPUT, args, nullptr);
    }
    // Cleared so that the answer of the previous call cannot be taken for this one's.
    result = {};
    pellion_->Invoke(kIncludeItem, au::DISPATCH_METHOD, none, &result);
    if (result.ToInt32() == 1) {
      pellion_.Reset();
      Log(Printf("ExportSatellite: Pellion.IncludeItem failed on satellite %d.\n", satelliteId));
      return false;
    }
  }
  result = {};
  pellion_->Invoke(kRequestComplete, au::DISPATCH_METHOD, none, &result);
  // Here and for IncludeItem 1 means failure, whereas AddToQueue reports success with 0. The error
  // text is read from the same object, so the object must not be released before that.
  if (result.ToInt32() == 1) {
    au::Variant error;
    pellion_->Invoke(kErrorText, au::DISPATCH_PROPERTYGET, none, &error);
    char text[1024];
    std::snprintf(text, sizeof text, "ExportSatellite: Pellion.RequestComplete failed on satellite %d:\n\t%s\n",
                  satelliteId, error.ToString().c_str());
    Log(text);
    return false;
  }
  return true;
}

// Returns 1 only when the loop has gone through every satellite. Declining the question, a
// satellite list that cannot be read and a failed export all return 0.
unsigned char Republisher::Run() {
  if (platform::MessageBox("This function will export ALL plate\nannotations to ALL satellite customers.\nPlease make "
                           "certain all annotations\nare up to date!\n\nAre you sure you want to republish?",
                           "WARNING", platform::MB_YESNO | platform::MB_ICONWARNING) != platform::IDYES)
    return 0;
  const std::filesystem::path logFile = LogPath();
  std::error_code ec;
  // The error code overload does not throw. If the folder cannot be made, fopen gives null and Log
  // keeps its messages in memory only.
  std::filesystem::create_directories(logFile.parent_path(), ec);
  // Mode "w" empties the log of the previous run. This comes after the question, so declining
  // leaves the old log untouched.
  log_ = std::fopen(logFile.c_str(), "w");
  ProgressWindow();
  // The run takes the database layer's global connection for the configured
  // data source; the calling program's own is set back when it ends, or
  // every window the program opens afterwards would connect to the
  // republishing source (none, where it is not configured).
  std::string callerSource, callerUser, callerPassword;
  ledgerin::GetConnectionAttributes(callerSource, callerUser, callerPassword);
  // A destructor does the restoring because the function returns from several places below. The
  // object is created before the switch, so there is no moment at which the caller's source could
  // be lost.
  struct Restore {
    std::string source;
    ~Restore() { ledgerin::ConfigureConnection(source, 0, 0); }
  } restore{callerSource};
  ledgerin::ConfigureConnection(source_.dataSource, 0, 0);
  GetDatabaseLocation();
  std::vector<std::pair<int, std::string>> satellites;
  if (!GetSatellites(satellites)) return 0;
  SetProgress(IDC_CURRENT, "1");
  SetProgress(IDC_TOTAL, std::to_string(satellites.size()));
  const std::string location = location_;
  for (std::size_t i = 0; i < satellites.size(); ++i) {
    const auto& [id, name] = satellites[i];
    location_ = location;
    SetProgress(IDC_CURRENT, std::to_string(i + 1));
    SetProgress(IDC_SATELLITE, name);
    Status("");
    // Has to come before ExportSatellite, which chooses between online and offline settings by
    // details_.
    GetSatelliteDetails(id);
    if (!ExportSatellite(id, name)) {
      char text[512];
      std::snprintf(text, sizeof text, "Failed to Export Satellite CAB for satellite %s, #%d\n.", name.c_str(), id);
      Log(text);
      pellion_.Reset();
      // The satellites after the failed one are not tried. No progress is recorded, so another run
      // begins again with the first satellite.
      return 0;
    }
  }
  // The last request object is released before the box opens, not held while the box waits for an
  // answer.
  pellion_.Reset();
  platform::MessageBox("Satellites have been queued for processing.\nAll ERRORS are logged.", "Republish",
                       platform::MB_OK);
  return 1;
}

// The argument is ignored; all settings come from ReadSource. The Republisher is local, so the log
// is closed when the call returns.
unsigned char RepublishSatellitePlateAnnotations(const char*) {
  Republisher run(ReadSource());
  return run.Run();
}

namespace {
// Nothing refers to this constant: its constructor makes the entry known under the two names while
// static objects are initialised. What gets registered is the Guarded wrapper, not the bare
// function.
const platform::ExportRegistration kRepublish("Republishing", "RepublishSatellitePlateAnnotations",
                                              platform::Guarded<&RepublishSatellitePlateAnnotations>);
}  // namespace

}  // namespace republishing
