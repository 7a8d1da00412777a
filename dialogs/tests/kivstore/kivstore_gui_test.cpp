// The slide store's status window and callback, and the import of a whole
// export file through the real import/export object, loaded by name: the
// slide, its batch and samples and its analysis file arrive at the other
// site.

#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressBar>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>

#include "RealPorticle.h"
#include "dialogs/panelry/kivstore/KivStore.h"
#include "importexport/Porticle.h"
#include "importexport/tests/catalogue/CatalogueTesting.h"
#include "platform/core/Automation.h"
#include "platform/core/Event.h"
#include "platform/core/Paths.h"
#include "testing/CustomerDatabase.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"
#include "transfer/Transfer.h"
#include "transfer/transfer/Cabinet.h"
#include "transfer/transfer/Import.h"

namespace {

namespace au = platform::automation;
namespace t = arrabel::testing;
namespace fs = std::filesystem;
using catalogue_testing::Sql;
using panelry::CTransferStatusDlg;
using panelry_test::PorticleClass;

// The rows run in order against one window that lives on between calls, so a row depends on those
// above it and cannot be moved alone. Operations 1, 2 and 4 answer 0 while no window is open; 5
// and 7 answer 1 even then.
TEST(TransferStatus, OperationsDriveTheWindow) {
  const struct {
    int op, kind, value;
    int result;
    std::function<void(CTransferStatusDlg*)> check;  // with the current window after the call
  } steps[] = {
      {1, 0, 0, 0, [](CTransferStatusDlg* d) { EXPECT_EQ(d, nullptr); }},
      {2, 1, 5, 0, nullptr},
      {4, 1, 0, 0, nullptr},
      {5, 0, 0, 1, nullptr},
      {7, 0, 0, 1, nullptr},
      {0, 0, 0, 1,
       [](CTransferStatusDlg* d) {
         // A failed ASSERT leaves only this lambda; the loop still goes on to the next row.
         ASSERT_NE(d, nullptr);
         EXPECT_EQ(d->Title(), "KIVStore Transfer Status");
         EXPECT_EQ(d->ItemText(panelry::IDC_STATUS_PERCENT), "0");
       }},
      {0x10001, 0, 0, 1,
       [](CTransferStatusDlg* d) {
         EXPECT_EQ(d->Title(), "Export Status");
         EXPECT_EQ(d->ItemText(panelry::IDC_STATUS_PERCENT), "0%");
       }},
      {2, 9, 4, 1, [](CTransferStatusDlg* d) { EXPECT_EQ(d->ItemText(1108), "4"); }},
      {2, 10, 99, 1, [](CTransferStatusDlg* d) { EXPECT_EQ(d->ItemText(1077), "0"); }},
      {2, 1, 6, 1, nullptr},
      {4, 1, 0, 1, nullptr},
      {4, 9, 0, 1, nullptr},
      {4, 1, 0, 1,
       [](CTransferStatusDlg* d) {
         // The totals are 4 for kind 9 and 6 for kind 1, together 10. Kind 1 has stepped twice and
         // kind 9 once, so 3 of 10 gives 30%. The total of 5 and the step sent before the window
         // opened do not count, nor does the 99 sent for kind 10.
         EXPECT_EQ(d->ItemText(1065), "2");
         EXPECT_EQ(d->ItemText(1102), "1");
         EXPECT_EQ(d->ItemText(panelry::IDC_STATUS_PERCENT), "30%");
         auto* bar = d->ItemAs<QProgressBar>(panelry::IDC_STATUS_PROGRESS);
         EXPECT_EQ(bar->maximum(), 10);
         EXPECT_EQ(bar->value(), 3);
         t::SaveScreenshot(*d, "panelry_kivstore_status");
       }},
      // Totals beyond the bar's 16-bit range are scaled to it.
      {2, 2, 200000, 1, nullptr},
      {4, 2, 0, 1,
       [](CTransferStatusDlg* d) {
         // The total is now 200010 with 4 steps done, about 0.002%, which shows as 0%. Only the
         // upper limit of the bar is checked, not the scale it picks.
         auto* bar = d->ItemAs<QProgressBar>(panelry::IDC_STATUS_PROGRESS);
         EXPECT_LE(bar->maximum(), 65535);
         EXPECT_EQ(d->ItemText(panelry::IDC_STATUS_PERCENT), "0%");
       }},
      {4, 10, 0, 1, [](CTransferStatusDlg* d) { EXPECT_EQ(d, nullptr); }},
      {1, 1, 0, 0, nullptr},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(std::to_string(s.op) + "/" + std::to_string(s.kind));
    EXPECT_EQ(KivStoreStatusCallback(s.op, s.kind, s.value), s.result);
    // The window is looked up again after the call, because the call may have just created or
    // closed it.
    if (s.check) s.check(CTransferStatusDlg::Current());
  }
}

TEST(TransferStatus, CancelSetsTheSharedEventOnlyWhenConfirmed) {
  // A second handle to the event, found by its name, shows what another holder of that name would
  // see. It is reset first, since an earlier test may have left it set.
  platform::Event watcher = platform::Event::Create(panelry::kKivStoreCancelEvent, true, false);
  watcher.Reset();
  ASSERT_EQ(KivStoreStatusCallback(0, 0, 0), 1);
  CTransferStatusDlg* d = CTransferStatusDlg::Current();
  t::BoxScript boxes;
  // The answers are used in order, so the first click is declined and the second confirmed. The
  // script has to stand before the clicks, as the question opens during them.
  boxes.Expect("Are you sure you want to cancel this operation?", platform::IDNO);
  boxes.Expect("Are you sure you want to cancel this operation?", platform::IDYES);
  ASSERT_TRUE(t::ClickOn(*d, panelry::IDC_STATUS_CANCEL));
  EXPECT_FALSE(watcher.IsSet());
  ASSERT_TRUE(t::ClickOn(*d, panelry::IDC_STATUS_CANCEL));
  EXPECT_TRUE(watcher.IsSet());
  EXPECT_EQ(CTransferStatusDlg::Current(), d);  // the object closes it when it stops
  // A confirmed cancel leaves the window open, so the test ends it with operation 5, the way an
  // import does when it stops.
  EXPECT_EQ(KivStoreStatusCallback(5, 0, 0), 1);
  EXPECT_EQ(CTransferStatusDlg::Current(), nullptr);
  // The event is shared by name; left set, it could cancel a later import.
  watcher.Reset();
}

// Site "01" (Cust01) exports its slide 101; site "03" (Cust02) imports it.
class KivStoreImport : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string out;
    ASSERT_EQ(t::LoadCustomerDatabase("Cust02", &out), 0) << out;
    panelry_test::RegisterPorticle();
  }
  void SetUp() override {
    // Both sites are emptied before slide 101 is seeded, and the export is made last, because it
    // reads the seeded rows and the source site's folder.
    catalogue_testing::ClearSites();
    catalogue_testing::SeedSlide("cust01", 101, "01");
    here_ = platform::TempDirectory() / "kivstore-here";
    there_ = platform::TempDirectory() / "kivstore-there";
    panelry_test::FreshSites(here_, there_, "K0000101");
    file_ = platform::TempDirectory() / "KivStore.tmp";
    // Without this, a file left by an earlier test could pass for the new export.
    fs::remove(file_);
    panelry_test::ExportSlide("01", t::Dsn(), "Cust01", t::TheServer().user, here_, 101, "K0000101", file_);
  }
  // The target is fixed as site "03"; only the file and the data folder vary.
  int Import(const fs::path& file, const fs::path& folder) {
    return ImportKivStore(t::Dsn().c_str(), t::TheServer().user.c_str(), "", "03", "Cust02", folder.c_str(),
                          file.c_str());
  }
  // The other site's slides, batches and samples.
  static std::string Imported() {
    // string_agg gives NULL when there are no rows, which prints as an empty line. The samples are
    // sorted because the slide has two of them and their order would otherwise be open.
    return Sql("SELECT string_agg(NumericID || ':' || Barcode, ',') FROM cust02.tblKIV") + "|" +
           Sql("SELECT string_agg(NumericID || ':' || Barcode, ',') FROM cust02.tblBatch") + "|" +
           Sql("SELECT string_agg(NumericID || ':' || Barcode, ',' ORDER BY NumericID) FROM cust02.tblProbe");
  }
  static std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path here_, there_, file_;
};

// What Imported() returns for an empty site: three empty results, each with its line end, joined
// by bars.
constexpr char kNothing[] = "\n|\n|\n";
// Only slide 101 was exported by id; its batch 7 and samples 11 and 12 have to come along with it.
constexpr char kSlide[] = "101:K0000101\n|7:B0000007\n|11:P0000011,12:P0000012\n";

TEST_F(KivStoreImport, EverythingListedIsSelectedAndImported) {
  EXPECT_EQ(Import(file_, there_), 0);
  EXPECT_EQ(Imported(), kSlide);
  EXPECT_EQ(ReadAll(there_ / "Analysis" / "K0000101.par"), "analysis of K0000101");
  // The window opened during the import must be gone without help from the test.
  EXPECT_EQ(CTransferStatusDlg::Current(), nullptr);
}

TEST_F(KivStoreImport, FailuresAndCancel) {
  const struct {
    const char* name;
    std::function<void()> arrange, undo;
    const char* box;  // empty: none
    // A missing file also gives 0, and without a box; the other three cases give 1.
    int result;
  } cases[] = {
      {"missing file", [this] { fs::remove(file_); }, nullptr, "", 0},
      {"no object", [] { panelry_test::RemovePorticle(); }, [] { panelry_test::RestorePorticle(); },
       "Could not create Porticle object; HRESULT=80040154", 1},
      // The real object never refuses an entry it listed: a stand-in does.
      {"failed step",
       [] { au::RegisterClassObject(PorticleClass(), au::FactoryOf<panelry_test::SampleRefusingPorticle>()); },
       [] { panelry_test::RestorePorticle(); }, "Porticle error: getProbeInfo. no such probe", 1},
      // Cancel confirmed in the status window once the import shows it.
      {"cancelled",
       [] {
         // Import() blocks until it is done, so the click has to come from the event loop that
         // runs meanwhile. The timer is on the heap because it outlives this lambda, and it polls
         // until the window exists.
         auto* timer = new QTimer;
         QObject::connect(timer, &QTimer::timeout, [timer] {
           if (CTransferStatusDlg* status = CTransferStatusDlg::Current()) {
             // Stopped before the click: the click opens a question with its own event loop, in
             // which a running timer would fire again and click a second time.
             timer->stop();
             timer->deleteLater();
             EXPECT_TRUE(t::ClickOn(*status, panelry::IDC_STATUS_CANCEL));
           }
         });
         timer->start(0);
       },
       nullptr, "Are you sure you want to cancel", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework has run SetUp once for the whole test; the cases change the file and the
    // registration, so each one starts from a new export.
    SetUp();
    c.arrange();
    t::BoxScript boxes;
    if (*c.box) boxes.Expect(c.box, platform::IDYES);
    EXPECT_EQ(Import(file_, there_), c.result);
    // Undone before the checks, so the real object is registered again whatever they find.
    if (c.undo) c.undo();
    // A refused or cancelled import must leave nothing behind, neither rows nor the analysis file.
    EXPECT_EQ(Imported(), kNothing);
    EXPECT_FALSE(fs::exists(there_ / "Analysis" / "K0000101.par"));
    EXPECT_EQ(CTransferStatusDlg::Current(), nullptr);
  }
}

// The transfer import hands a satellite cabinet's slide-store member to the
// dialog library by name, which imports it through the object.
TEST_F(KivStoreImport, ASatelliteCabinetIsAppliedThroughTheTransferImport) {
  const fs::path work = platform::TempDirectory() / "satellite-cab";
  fs::remove_all(work);
  fs::create_directories(work);
  fs::create_directories(there_ / "Transfer");
  std::string why;
  // The name inside the cabinet is a Windows path with a backslash, although the source is a path
  // of this machine. The member belongs in the Transfer folder created above.
  ASSERT_TRUE(transfer::cabinet::Create((work / "AB_20261216_101500S.cab").string(),
                                        {{file_.string(), "Transfer\\KivStore.tmp"}}, why))
      << why;
  transfer::gbInteractiveMode = 0;
  transfer::DBInfo info{t::Dsn(), "Cust02", t::TheServer().user, "", "03", there_.string(), ""};
  transfer::CTransferImport import;
  import.SetConnection(info, "Synchronize");
  int success = 0;
  ASSERT_EQ(import.Synchronize(work.string(), "AB_20261216_101500S.cab", success, 0), 1);
  EXPECT_EQ(success, 1);
  EXPECT_EQ(Imported(), kSlide);
  EXPECT_EQ(ReadAll(there_ / "Analysis" / "K0000101.par"), "analysis of K0000101");
  // A file that was never unpacked would pass here too; the rows checked above show that it was
  // there and was read.
  EXPECT_FALSE(fs::exists(there_ / "Transfer" / "KivStore.tmp"));  // deleted once imported
}

}  // namespace
