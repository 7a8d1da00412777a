// Republishing over the database, with a recording "Pellion.Request.1":
// what each satellite's request receives, satellites without plates, a
// missing transfer server, a suspended satellite, failures and the log.

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/Ledgerin.h"
#include "platform/core/Automation.h"
#include "platform/core/Paths.h"
#include "platform/core/Registry.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"
#include "transfer/Republishing.h"
#include "transfer/republishing/Republisher.h"

namespace {

namespace au = platform::automation;
namespace t = arrabel::testing;
namespace fs = std::filesystem;

// Records every put and call by dispatch id; IncludeItem (27) fails on the
// plate named failOn.
class RecordingPellion : public au::Object<au::IDispatch> {
 public:
  // Shared by every instance because the run creates its request objects itself, so a test has no
  // other hold on them. A put is stored as "id=value" and a method as "call id", in the order of
  // arrival.
  static inline std::vector<std::string> log;
  // Compared with the text of property 26 when call 27 arrives. SetUp empties it, and since the
  // fixture's plates all have barcodes, an empty text refuses none of them.
  static inline std::string failOn;
  // Per instance, unlike the log: what one request was given cannot be read back from another.
  std::map<au::DISPID, au::Variant> values;

  // Refusing each name forces the caller to work by fixed dispatch ids, which are what the tests
  // compare.
  au::HRESULT GetIDsOfNames(const std::string&, au::DISPID*) override { return au::DISP_E_UNKNOWNNAME; }
  // Keeps puts by id, answers gets from what was put and logs calls. Gets leave no trace in the
  // log, so the expected lists hold puts and calls only.
  au::HRESULT Invoke(au::DISPID id, std::uint16_t flags, std::vector<au::Variant>& args, au::Variant* result) override {
    if (flags == au::DISPATCH_PROPERTYPUT) {
      values[id] = args.at(0);
      log.push_back(std::to_string(id) + "=" + args.at(0).ToString());
      return au::S_OK;
    }
    if (flags == au::DISPATCH_PROPERTYGET) {
      // Property 10 reads as this fixed text whatever was put. An id that was not put before reads
      // as a default Variant, because operator[] inserts one.
      if (result) *result = id == 10 ? au::Variant("queue is full") : values[id];
      return au::S_OK;
    }
    log.push_back("call " + std::to_string(id));
    // The barcode must be put as 26 before call 27. With failOn "PL9112", the put "26=PL9112"
    // followed by call 27 gives 1, while the call after "26=PL9111" gives 0.
    const bool fails = id == 27 && values[26].ToString() == failOn;
    // A refusal travels in the result while the HRESULT stays S_OK, so a caller that checks only
    // the HRESULT would miss it.
    if (result) *result = au::Variant(std::int32_t{fails ? 1 : 0});
    return au::S_OK;
  }
};

// The factory and the registry entries must use the same id, or the ProgID would lead to a class
// without a factory.
constexpr au::CLSID kPellionClass = au::MakeGuid("{3C9E51A0-7D22-4B8F-9A31-5E0F1B2C4D61}");

// Registers the recorder under the ProgID. The initializer of the static runs once per process, so
// further calls do nothing.
void InstallPellion() {
  static const bool installed = [] {
    au::RegisterClassObject(kPellionClass, au::FactoryOf<RecordingPellion>());
    au::ClassEntries e;
    e.clsid = kPellionClass;
    e.description = e.progId = "Pellion.Request.1";
    e.versionIndependentProgId = "";
    e.curVer = false;
    // The recorder lives in the test program itself, so the program's own path, read from the
    // Linux link /proc/self/exe, is entered as the server.
    e.inprocServer = fs::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(au::RegisterClassEntries(e), au::S_OK);
    return true;
  }();
  (void)installed;
}

// Writes one setting below the setup key. A failed ASSERT leaves only this helper; the calling
// test goes on with a recorded failure.
void SetValue(const char* name, const std::string& value) {
  platform::HKEY key;
  ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, republishing::kSetupKey, 0,
                                     platform::KEY_ALL_ACCESS, &key),
            platform::ERROR_SUCCESS);
  // An empty text deletes the value instead of storing an empty one; this is how a case makes a
  // setting missing. The result of the delete is not looked at, so the value may already be
  // absent.
  if (value.empty())
    platform::RegDeleteValue(key, name);
  else
    platform::RegSetStringValue(key, name, value);
}

// A log that does not exist reads as an empty string, the same as an empty log.
std::string ReadLog() {
  std::ifstream in(republishing::Republisher::LogPath());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The rows are inserted once for the suite, while settings, login file and recorder are reset
// before each test, because tests change them.
class Republish : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InstallPellion();
    // Slide 9131 links satellite 1 (North) through batch 9101 to plates 9111 and 9112; slide 9132
    // links satellite 2 (South) through batch 9102 to plate 9113. Satellite 3 (East) has no slide
    // and so no plates. The satellites are inserted as 3, 1, 2, so processing by ascending id
    // cannot come from the insertion order. Barcode 'PL9111 ' ends in a blank that the request
    // must not receive.
    ASSERT_EQ(t::Psql("DELETE FROM kivconfig.tblObjects WHERE BrontelID = '12';"
                      "INSERT INTO kivconfig.tblObjects (NumericID, ObjectName, ObjectType, BrontelID, Location) "
                      "VALUES (9120, 'Cust01', 1, '12', '\\\\lab\\data\\Cust01');"
                      "DELETE FROM kivproduction.tblSatellite WHERE CustomerID = '12';"
                      "INSERT INTO kivproduction.tblSatellite (CustomerID, SatelliteID, SatelliteName, Internet, "
                      "Encryption, Suspend) VALUES ('12', 3, 'East', 1, 1, 0), ('12', 1, 'North', 1, 2, 0), "
                      "('12', 2, 'South', 1, 2, 1);"
                      "INSERT INTO cust01.tblBatch (NumericID, BatchTypeID) VALUES (9101, 41), (9102, 42);"
                      "INSERT INTO cust01.tblPlate (NumericID, Barcode) VALUES (9111, 'PL9111 '), (9112, 'PL9112'), "
                      "(9113, 'PL9113');"
                      "INSERT INTO cust01.tblBatchDtls (BatchID, PlateIndex, PlateID) VALUES (9101, 1, 9111), "
                      "(9101, 2, 9112), (9102, 1, 9113);"
                      "INSERT INTO cust01.tblKIV (NumericID, Barcode, BatchID) VALUES (9131, 'K9131', 9101), "
                      "(9132, 'K9132', 9102);"
                      "INSERT INTO kivproduction.tblHybridization (CustomerID, KIVID, SatelliteID) VALUES "
                      "('12', 9131, 1), ('12', 9132, 2);"),
              0);
  }

  // Restores the full working configuration. The failure test also calls this itself between its
  // cases.
  void SetUp() override {
    SetValue("RepublishDataSource", t::Dsn());
    SetValue("RepublishDatabase", "Cust01");
    SetValue("RepublishCustomerID", "12");
    SetValue("TransferServer", "transfer.example.org");
    const fs::path account = platform::ArrabelRoot() / "republishing-account";
    // The login file holds the user on its first line and an empty second line.
    std::ofstream(account) << t::TheServer().user << "\n\n";
    // Replace sets exactly owner read and write, whatever rights the new file got from the umask.
    fs::permissions(account, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    RecordingPellion::log.clear();
    RecordingPellion::failOn.clear();
  }
};

TEST_F(Republish, EverySatelliteIsQueuedWithItsPlates) {
  t::BoxScript boxes;
  boxes.Expect("Are you sure you want to republish?", platform::IDYES);
  boxes.Expect("Satellites have been queued for processing.\nAll ERRORS are logged.");
  EXPECT_EQ(republishing::RepublishSatellitePlateAnnotations("ignored"), 1);
  // The puts that open each request, the same for each satellite: 2 is the Location from
  // tblObjects, 3 the customer id, 4 the database and 6 the login's user.
  const std::vector<std::string> common = {"2=\\\\lab\\data\\Cust01", "3=12", "4=Cust01", "5=",
                                           "6=" + t::TheServer().user, "34=False"};
  std::vector<std::string> expected = common;
  // North has Encryption 2, seen as "7=2", and its server address is built from the TransferServer
  // setting. Call 16 comes before the plates, and each plate puts 24, 25 and 26 before its call
  // 27; the plates follow PlateIndex.
  expected.insert(expected.end(), {"22=1", "28=1", "36=True", "7=2", "12=https://transfer.example.org/Transfer/Shuttle.dll",
                                   "call 16", "call 29", "24=1", "25=9111", "26=PL9111", "call 27", "24=1", "25=9112",
                                   "26=PL9112", "call 27", "call 30"});
  // The suspended satellite is queued without encryption and server.
  expected.insert(expected.end(), common.begin(), common.end());
  expected.insert(expected.end(),
                  {"22=2", "28=1", "36=True", "call 16", "call 29", "24=1", "25=9113", "26=PL9113", "call 27", "call 30"});
  // The whole sequence is compared, so order counts. East adds nothing: a satellite without plates
  // gets no puts and no calls.
  EXPECT_EQ(RecordingPellion::log, expected);
  const std::string log = ReadLog();
  // East's line is a note and not a failure: the run still returned 1.
  EXPECT_EQ(log, "--Export 2 Plates \n--Export 1 Plates \n*** -- East (3): Export NO PLATES FOUND!\n");
  // The progress window stays for the user to close.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle() == "Satellite Plate Annotation Republishing")
      t::SaveScreenshot(*w, "republishing_progress");
  EXPECT_TRUE(fs::exists(fs::path(std::getenv("ARRABEL_BINARY_DIR")) / "test-output/republishing_progress.png"));
}

// Three runs in one test, each with one thing broken. Each must return 0, log its reason and stop
// before the second satellite.
TEST_F(Republish, FailuresEndTheRunAndAreLogged) {
  const struct {
    const char* name;
    // Runs after SetUp, so it has to change only the one setting or plate that the case is about.
    std::function<void()> arrange;
    const char* logged;
    bool queuedBefore;  // the first satellite's request reached AddToQueue
  } cases[] = {
      {"no transfer server", [] { SetValue("TransferServer", ""); },
       "Transfer server not found in Registry under key:\nHKEY_LOCAL_MACHINE\\Software\\Brontel\\Arrabel\\SetUp/"
       "TransferServer\n\nFailed to Export Satellite CAB for satellite North, #1\n.\n",
       false},
      {"item refused", [] { RecordingPellion::failOn = "PL9112"; },
       "ExportSatellite: Pellion.IncludeItem failed on satellite 1.\n\nFailed to Export Satellite CAB for satellite "
       "North, #1\n.\n",
       true},
      {"satellites unreadable", [] { SetValue("RepublishDatabase", ""); }, "GetSatellites: No Database Name given.\n\n",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework calls SetUp once per test, not per case. Without this call the deleted
    // TransferServer of the first case would still be missing in the second.
    SetUp();
    c.arrange();
    t::BoxScript boxes;
    boxes.Expect("Are you sure you want to republish?", platform::IDYES);
    EXPECT_EQ(republishing::RepublishSatellitePlateAnnotations(""), 0);
    const std::string log = ReadLog();
    // Searched for instead of compared whole, since the run may log other lines around it.
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    // Call 16 precedes the plates, so a refused plate leaves it in the log, while a missing
    // transfer server stops the request before it.
    const bool queued = std::find(RecordingPellion::log.begin(), RecordingPellion::log.end(), "call 16") !=
                        RecordingPellion::log.end();
    EXPECT_EQ(queued, c.queuedBefore);
    // "22=2" would be the put that names the second satellite; its absence shows that the first
    // failure ended the run.
    EXPECT_EQ(std::count(RecordingPellion::log.begin(), RecordingPellion::log.end(), "22=2"), 0);
  }
}

// The main program calls the run on its own logged-on connection: after a
// run, whether the installation names a republishing source or not, the
// program's windows still reach its database.
TEST_F(Republish, TheCallersConnectionOutlastsTheRun) {
  // The caller's connection is set up first and its string kept, as the state that the run must
  // leave alone.
  ledgerin::SetDatabaseAccount(t::TheServer().user, "");
  ASSERT_EQ(ledgerin::ConfigureConnection(t::Dsn()), 1);
  std::string before;
  ledgerin::GetConnectString(before);
  // The empty text deletes the setting through SetValue; the other names a source that the run
  // cannot use.
  for (const std::string configured : {"", "ElsewhereSource"}) {
    SCOPED_TRACE("republishing source \"" + configured + "\"");
    SetValue("RepublishDataSource", configured);
    t::BoxScript boxes;
    boxes.Expect("Are you sure you want to republish?", platform::IDYES);
    // Without its source the run reads no satellite and ends with 0.
    EXPECT_EQ(republishing::RepublishSatellitePlateAnnotations(""), 0);
    std::string after;
    ledgerin::GetConnectString(after);
    EXPECT_EQ(after, before);
    // An equal string alone would not show that the connection still works, so it is opened as
    // well.
    EXPECT_EQ(ledgerin::OpenConnection(), 1);
    ledgerin::CloseConnection();
  }
}

// The question must come before the log is opened for writing, or declining would wipe the log of
// the earlier run.
TEST_F(Republish, DecliningLeavesTheLogAlone) {
  // An ofstream does not create folders, so the log's folder has to exist before the earlier log
  // is written.
  fs::create_directories(fs::path(republishing::Republisher::LogPath()).parent_path());
  std::ofstream(republishing::Republisher::LogPath()) << "earlier run\n";
  t::BoxScript boxes;
  boxes.Expect("Are you sure you want to republish?", platform::IDNO);
  EXPECT_EQ(republishing::RepublishSatellitePlateAnnotations(""), 0);
  EXPECT_EQ(ReadLog(), "earlier run\n");
  EXPECT_TRUE(RecordingPellion::log.empty());
}

}  // namespace
