// The request dialogs over the transfer server's request object, and the
// library's own stand-in of that object.

#include <gtest/gtest.h>

#include <QComboBox>

#include "dialogs/tests/support/Modal.h"
#include "platform/core/Paths.h"
#include "platform/core/Registry.h"
#include "testing/TestingUi.h"
#include "transfer/PellionRequest.h"
#include "transfer/tests/dbgui/ExportFixture.h"
#include "transfer/tests/support/PellionFake.h"
#include "transfer/transfer/RequestDlgs.h"

// Runs the request dialogs modally against a recording request object and checks both what the
// user sees and what the object was told. The fixture seeds the satellites and the server name; a
// test then sets the object's answers by dispatch id, clicks through the dialog and examines the
// log. Log entries look like "put 3=XY", "get 8" or "call 16", and where the whole log is
// compared, the order of the calls counts too. Answers and log are static, so they outlive a
// dialog and must be reset between runs. The last test skips the dialogs and talks to the request
// object directly.
extern "C" std::int32_t TransferRegisterServer();

namespace transfer {
namespace {

namespace au = platform::automation;
using arrabel::testing::BoxScript;
using arrabel::testing::ChooserScript;
using arrabel::testing::Psql;
using panelry_test::RunModal;
using transfer_test::RecordingRequest;
using D = pellion::Dispid;

// Stores the host under the machine-wide key from which the dialogs take the transfer server. The
// key is created if it is absent, and an empty host stands for a server that is not configured. A
// failed assertion leaves only this helper, not the calling test.
void SetServer(const std::string& host) {
  platform::HKEY key;
  ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "Software\\Brontel\\Arrabel\\SetUp", 0,
                                     platform::KEY_ALL_ACCESS, &key),
            platform::ERROR_SUCCESS);
  platform::RegSetStringValue(key, "TransferServer", host);
  platform::RegCloseKey(key);
}

// Gives each test a fresh recorder, a known server and four satellites that differ in one respect
// each: 3 can be posted to, 4 is suspended, 5 has no Internet access and 6 belongs to another
// customer. The export master table starts empty, so a test that wants a posting customer inserts
// the row itself.
class RequestWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    RecordingRequest::Use();
    SetServer("transfer.example");
    ASSERT_EQ(Psql("DELETE FROM kivproduction.tblExportMaster; DELETE FROM kivproduction.tblSatellite;"
                   "INSERT INTO kivproduction.tblSatellite (CustomerID, SatelliteID, SatelliteName, Internet, Encryption, "
                   "Suspend) VALUES ('XY', 3, 'North', 1, 1, 0), ('XY', 4, 'South', 1, 2, 1), ('XY', 5, 'West', 0, 2, 0), "
                   "('ZZ', 6, 'Other', 1, 2, 0);"),
              0);
    info = transfer_testing::FixtureInfo(platform::TempDirectory() / "request-data");
  }
  // The recorder is registered for the whole process, so it has to go before another test asks for
  // a request object.
  void TearDown() override { RecordingRequest::Drop(); }
  DBInfo info;
};

// Builds an entry in the recorder's own format: Put(D::CustomerID, "XY") gives "put 3=XY".
std::string Put(int id, const std::string& v) {
  return "put " + std::to_string(id) + "=" + v;
}

// Walks through the queue states: 0 creates a request without a question, while 2 (on hold) and 3
// (failed) ask whether to resubmit, and the answer decides the status text.
TEST_F(RequestWorld, ExportRequestPostsAndAnswersTheQueue) {
  // This row is what enables and checks the post box; the next test shows the box disabled without
  // it.
  ASSERT_EQ(Psql("INSERT INTO kivproduction.tblExportMaster VALUES ('XY', 1, 2, 0, 1)"), 0);
  struct Case {
    int queueStatus, answer;
    std::string status;
    bool resubmitted;
  } cases[] = {
      {0, 0, "Request created; press Close to exit.", false},
      {2, platform::IDYES, "Request for this customer has been resubmitted.", true},
      {2, platform::IDNO, "A request for this customer is in the queue and is on hold.", false},
      {3, platform::IDYES, "Request for this customer has been resubmitted.", true},
      {3, platform::IDNO, "A request for this customer is in the queue and has failed.", false},
  };
  for (const Case& c : cases) {
    // Status and answer in one number: status 2 traces as 20 plus the id of the button, and status
    // 0 as plain 0.
    SCOPED_TRACE(c.queueStatus * 10 + c.answer);
    // The whole log is compared below, so the entries of the case before must be gone first.
    RecordingRequest::Reset();
    RecordingRequest::answers[D::QueueStatus] = au::Variant(std::int16_t(c.queueStatus));
    RecordingRequest::answers[D::FileName] = au::Variant("XY0012.cab");
    CExportRequestDlg dialog(info);
    BoxScript boxes;
    // An answer of 0 marks the case in which no question may come up, so no box is scripted for
    // it.
    if (c.answer) boxes.Expect(c.queueStatus == 2 ? "Request is on hold." : "it has failed.", c.answer);
    const int result = RunModal(dialog, [&](platform::ui::Dialog&) {
      EXPECT_TRUE(dialog.IsItemEnabled(CExportRequestDlg::IDC_POST));
      EXPECT_EQ(dialog.IsItemChecked(CExportRequestDlg::IDC_POST), 1);
      EXPECT_TRUE(arrabel::testing::ClickOn(dialog, platform::IDOK));
      EXPECT_EQ(dialog.ItemText(CRequestDlgBase::IDC_STATUS), c.status);
      EXPECT_EQ(dialog.ItemText(CExportRequestDlg::IDC_EXPORT_FILE), "XY0012.cab");
      // State 2 means a newly created request. A customer already in the queue leaves state 1,
      // whether or not the request was resubmitted.
      EXPECT_EQ(dialog.RequestState(), c.queueStatus == 0 ? 2 : 1);
      if (c.queueStatus == 0) arrabel::testing::SaveScreenshot(dialog, "transfer-export-request");
      EXPECT_TRUE(arrabel::testing::ClickOn(dialog, platform::IDCANCEL));
    });
    EXPECT_EQ(result, platform::IDCANCEL);
    // The properties must all be put before "call 16", which adds the request to the queue; the
    // results are read only after that.
    std::vector<std::string> expected{Put(D::DataPath, info.dataPath), Put(D::CustomerID, "XY"),
                                      Put(D::DatabaseName, "Cust01"), Put(D::Password, info.password),
                                      Put(D::UserName, info.user), Put(D::QueueOption, "1"), Put(D::QCExport, "True"),
                                      Put(D::Encryption, "2"),
                                      Put(D::ServerURL, "https://transfer.example/Transfer/Shuttle.dll"), "call 16",
                                      "get 12", "get 13", "get 1", "get 9", "get 8"};
    // Resubmitting is a call of its own and comes last, after "get 8" has read the queue status
    // and the user has said yes.
    if (c.resubmitted) expected.push_back("call 19");
    EXPECT_EQ(RecordingRequest::log, expected);
  }
}

TEST_F(RequestWorld, RequestFailuresKeepTheDialogReady) {
  // Without a tblExportMaster row nothing is posted; a failing queue shows its text.
  RecordingRequest::answers[D::AddToQueue] = au::Variant(std::int32_t{1});
  // The queue call answers 1, a failure. The dialog has to show this text, stay in state 0 and
  // keep OK enabled for another try.
  RecordingRequest::answers[D::ErrorText] = au::Variant("queue is full");
  CExportRequestDlg dialog(info);
  RunModal(dialog, [&](platform::ui::Dialog&) {
    EXPECT_FALSE(dialog.IsItemEnabled(CExportRequestDlg::IDC_POST));
    EXPECT_TRUE(arrabel::testing::ClickOn(dialog, platform::IDOK));
    EXPECT_EQ(dialog.ItemText(CRequestDlgBase::IDC_STATUS), "queue is full");
    EXPECT_EQ(dialog.RequestState(), 0);
    EXPECT_TRUE(dialog.IsItemEnabled(platform::IDOK));
    EXPECT_TRUE(arrabel::testing::ClickOn(dialog, platform::IDCANCEL));
  });
  // Property 12 is the server URL. The request did reach the queue, but without posting no URL is
  // put.
  EXPECT_EQ(std::count(RecordingRequest::log.begin(), RecordingRequest::log.end(), "put 12=https://transfer.example/Transfer/Shuttle.dll"), 0);

  // A missing transfer server stops a posting request before it is queued.
  ASSERT_EQ(Psql("INSERT INTO kivproduction.tblExportMaster VALUES ('XY', 1, 2, 0, 1)"), 0);
  SetServer("");
  // Clears the log of the first dialog, whose "call 16" would spoil the count of zero below.
  RecordingRequest::Reset();
  CExportRequestDlg posting(info);
  BoxScript boxes;
  // The box text names the registry key and value that are missing; the explanation is in the
  // caption, checked at the end.
  boxes.Expect("Software\\Brontel\\Arrabel\\SetUp/TransferServer");
  RunModal(posting, [&](platform::ui::Dialog&) {
    EXPECT_TRUE(arrabel::testing::ClickOn(posting, platform::IDOK));
    EXPECT_EQ(posting.RequestState(), 0);
    EXPECT_TRUE(arrabel::testing::ClickOn(posting, platform::IDCANCEL));
  });
  EXPECT_EQ(std::count(RecordingRequest::log.begin(), RecordingRequest::log.end(), "call 16"), 0);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].caption, "Could not find Transfer server in registry");
}

TEST_F(RequestWorld, SendDialogListsSatellitesAndKeepsTheUncRule) {
  // This folder plays the network share: a file below shares/server/share appears in the dialog as
  // \\server\share and the rest of its path.
  const std::filesystem::path shares = platform::ArrabelRoot() / "shares" / "server" / "share" / "Satellite" / "North";
  std::filesystem::create_directories(shares);
  transfer_testing::WriteAll(shares / "XY0009.cab", "cab");
  transfer_testing::WriteAll(platform::TempDirectory() / "local.cab", "cab");
  RecordingRequest::answers[D::FileName] = au::Variant("\\\\server\\share\\Satellite\\North\\XY0009.cab");
  CSendFileDlg dialog(info);
  BoxScript boxes;
  boxes.Expect("Path name must be in UNC format");
  const int result = RunModal(dialog, [&](platform::ui::Dialog&) {
    // Only satellites that post and are not suspended; the customer itself has no row.
    ASSERT_EQ(dialog.GetCount(CSendFileDlg::IDC_SATELLITE), 2);
    // Entry 0 is the customer itself, and satellite 3 is the only seeded row that passes the
    // filter, which makes two entries.
    EXPECT_EQ(dialog.GetString(CSendFileDlg::IDC_SATELLITE, 1), "North");
    // The customer's own entry is current at the start, and as it has no export master row,
    // browsing stays disabled until a satellite is picked.
    EXPECT_FALSE(dialog.IsItemEnabled(CRequestDlgBase::IDC_BROWSE));
    EXPECT_EQ(dialog.ItemText(CRequestDlgBase::IDC_STATUS), "This customer is not set up for Internet access.");
    ASSERT_TRUE(arrabel::testing::PickIndex(dialog, CSendFileDlg::IDC_SATELLITE, 1));
    EXPECT_TRUE(dialog.IsItemEnabled(CRequestDlgBase::IDC_BROWSE));
    // North's row holds encryption 1, which preselects the standard button.
    EXPECT_EQ(dialog.GetCheckedRadioButton(CSendFileDlg::IDC_NONE, CSendFileDlg::IDC_ENHANCED), CSendFileDlg::IDC_STANDARD);
    ChooserScript choosers;
    // The first choice is a local file, which brings up the UNC box and leaves the file text
    // empty. The second lies on the share and is accepted in its UNC form.
    choosers.Expect("Send File", (platform::TempDirectory() / "local.cab").string())
        .Expect("Send File", (shares / "XY0009.cab").string());
    EXPECT_TRUE(arrabel::testing::ClickOn(dialog, CRequestDlgBase::IDC_BROWSE));
    EXPECT_EQ(dialog.ItemText(CSendFileDlg::IDC_FILE), "");
    EXPECT_TRUE(arrabel::testing::ClickOn(dialog, CRequestDlgBase::IDC_BROWSE));
    EXPECT_EQ(dialog.ItemText(CSendFileDlg::IDC_FILE), "\\\\server\\share\\Satellite\\North\\XY0009.cab");
    ASSERT_EQ(choosers.Shown().size(), 2u);
    EXPECT_EQ(choosers.Shown()[0].request.initialFolder, info.dataPath + "\\Satellite\\North");
    EXPECT_TRUE(arrabel::testing::ClickToCheck(dialog, CSendFileDlg::IDC_ENHANCED));
    EXPECT_TRUE(arrabel::testing::ClickOn(dialog, platform::IDOK));
    EXPECT_EQ(dialog.ItemText(CRequestDlgBase::IDC_STATUS), "Request created; press Close to exit.");
    // OK is disabled once the request exists, so the same dialog cannot queue it twice.
    EXPECT_FALSE(dialog.IsItemEnabled(platform::IDOK));
    arrabel::testing::SaveScreenshot(dialog, "transfer-send-file");
    EXPECT_TRUE(arrabel::testing::ClickOn(dialog, platform::IDCANCEL));
  });
  EXPECT_EQ(result, platform::IDCANCEL);
  const std::string unc = "\\\\server\\share\\Satellite\\North\\XY0009.cab";
  // Encryption is "2" because the enhanced button was checked by hand, overriding the 1 of the
  // satellite's row. The satellite id goes along here, and the file name is put before the call
  // instead of being handed out by the queue.
  EXPECT_EQ(RecordingRequest::log,
            (std::vector<std::string>{Put(D::DataPath, info.dataPath), Put(D::CustomerID, "XY"),
                                      Put(D::DatabaseName, "Cust01"), Put(D::Password, info.password),
                                      Put(D::UserName, info.user), Put(D::FileName, unc), Put(D::SendFileRequest, "1"),
                                      Put(D::QueueOption, "1"), Put(D::SatelliteID, "3"), Put(D::Encryption, "2"),
                                      Put(D::ServerURL, "https://transfer.example/Transfer/Shuttle.dll"), "call 16",
                                      "get 13", "get 9", "get 8"}));
}

// Needs no fixture: the first half must meet the library's own object, not the recorder. That
// object keeps the properties put into it but answers 1 to the queue call and explains itself in
// the error text.
TEST(RequestDialogs, StandInRefusesEveryRequest) {
  ASSERT_EQ(TransferRegisterServer(), au::S_OK);
  au::ComPtr<au::IDispatch> request = pellion::Create();
  ASSERT_TRUE(request);
  EXPECT_EQ(pellion::Put(request.Get(), pellion::Dispid::DataPath, au::Variant("/data")), au::S_OK);
  EXPECT_EQ(pellion::Get(request.Get(), pellion::Dispid::DataPath).ToString(), "/data");
  EXPECT_EQ(pellion::Call(request.Get(), pellion::Dispid::AddToQueue), 1);
  EXPECT_EQ(pellion::Get(request.Get(), pellion::Dispid::ErrorText).ToString(), pellion::kNotInstalledText);

  // From here on Create delivers the recorder; the pointer still holds the library's object until
  // it is assigned again.
  RecordingRequest::Use();
  RecordingRequest::answers[pellion::Dispid::QueueStatus] = au::Variant(std::int16_t{2});
  request = pellion::Create();
  ASSERT_TRUE(request);
  pellion::Put(request.Get(), pellion::Dispid::CustomerID, au::Variant("XY"));
  EXPECT_EQ(pellion::Get(request.Get(), pellion::Dispid::CustomerID).ToString(), "XY");
  EXPECT_EQ(pellion::Get(request.Get(), pellion::Dispid::QueueStatus).ToInt32(), 2);
  EXPECT_EQ(pellion::Call(request.Get(), pellion::Dispid::AddToQueue), 0);
  EXPECT_EQ(RecordingRequest::log, (std::vector<std::string>{"put 3=XY", "get 3", "get 8", "call 16"}));
  RecordingRequest::Drop();
  // Dropping the recorder does not bring the library's object back: Create now returns an empty
  // pointer, so a later user has to register first.
  EXPECT_FALSE(pellion::Create());
}

}  // namespace
}  // namespace transfer
