// The slide store's status window and callback, and the import of a whole
// export file through a recording import/export object.

#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressBar>
#include <filesystem>
#include <fstream>
#include <functional>

#include "dialogs/panelry/kivstore/KivStore.h"
#include "importexport/Porticle.h"
#include "platform/core/Automation.h"
#include "platform/core/Event.h"
#include "platform/core/Paths.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"
#include "transfer/Transfer.h"
#include "transfer/transfer/Cabinet.h"
#include "transfer/transfer/Import.h"
#include "RecordingPorticle.h"

namespace {

namespace au = platform::automation;
namespace t = arrabel::testing;
namespace fs = std::filesystem;
using panelry::CTransferStatusDlg;
using panelry_test::PorticleClass;
using panelry_test::RecordingPorticle;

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
      {0, 0, 0, 1, [](CTransferStatusDlg* d) {
         ASSERT_NE(d, nullptr);
         EXPECT_EQ(d->Title(), "KIVStore Transfer Status");
         EXPECT_EQ(d->ItemText(panelry::IDC_STATUS_PERCENT), "0");
       }},
      {0x10001, 0, 0, 1, [](CTransferStatusDlg* d) {
         EXPECT_EQ(d->Title(), "Export Status");
         EXPECT_EQ(d->ItemText(panelry::IDC_STATUS_PERCENT), "0%");
       }},
      {2, 9, 4, 1, [](CTransferStatusDlg* d) { EXPECT_EQ(d->ItemText(1108), "4"); }},
      {2, 10, 99, 1, [](CTransferStatusDlg* d) { EXPECT_EQ(d->ItemText(1077), "0"); }},
      {2, 1, 6, 1, nullptr},
      {4, 1, 0, 1, nullptr},
      {4, 9, 0, 1, nullptr},
      {4, 1, 0, 1, [](CTransferStatusDlg* d) {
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
      {4, 2, 0, 1, [](CTransferStatusDlg* d) {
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
    if (s.check) s.check(CTransferStatusDlg::Current());
  }
}

TEST(TransferStatus, CancelSetsTheSharedEventOnlyWhenConfirmed) {
  platform::Event watcher = platform::Event::Create(panelry::kKivStoreCancelEvent, true, false);
  watcher.Reset();
  ASSERT_EQ(KivStoreStatusCallback(0, 0, 0), 1);
  CTransferStatusDlg* d = CTransferStatusDlg::Current();
  t::BoxScript boxes;
  boxes.Expect("Are you sure you want to cancel this operation?", platform::IDNO);
  boxes.Expect("Are you sure you want to cancel this operation?", platform::IDYES);
  d->ClickItem(panelry::IDC_STATUS_CANCEL);
  EXPECT_FALSE(watcher.IsSet());
  d->ClickItem(panelry::IDC_STATUS_CANCEL);
  EXPECT_TRUE(watcher.IsSet());
  EXPECT_EQ(CTransferStatusDlg::Current(), d);  // the object closes it when it stops
  EXPECT_EQ(KivStoreStatusCallback(5, 0, 0), 1);
  EXPECT_EQ(CTransferStatusDlg::Current(), nullptr);
  watcher.Reset();
}

class KivStoreImport : public ::testing::Test {
 protected:
  void SetUp() override {
    au::RegisterClassObject(PorticleClass(), au::FactoryOf<RecordingPorticle>());
    RecordingPorticle::log.clear();
    RecordingPorticle::created = 0;
    RecordingPorticle::contents = {{"kiv", {31, 32}}, {"plate", {}}, {"probe", {51}}, {"kivgroup", {}},
                                   {"genegroup", {71}}};
    RecordingPorticle::failInfo.clear();
    RecordingPorticle::cancelInImport = false;
    file_ = platform::TempDirectory() / "KivStore.tmp";
    std::ofstream(file_) << "export file";
  }
  void TearDown() override { au::RevokeClassObject(PorticleClass()); }
  int Import(const std::string& file) {
    return ImportKivStore("Arrabel", "clerk", "pw", "07", "Cust07", "/data/cust07", file.c_str());
  }
  fs::path file_;
};

TEST_F(KivStoreImport, EverythingListedIsSelectedAndImported) {
  EXPECT_EQ(Import(file_.string()), 0);
  const std::vector<std::string> expected = {
      "parPath=/data/cust07\\Analysis\\", "pixPath=/data/cust07\\Fab\\", "file=" + file_.string(),
      "initialize 07|Arrabel|Cust07|clerk|pw|02|1", "count kiv", "info kiv 0", "select kiv 31", "info kiv 1",
      "select kiv 32", "count plate", "count probe", "info probe 0", "select probe 51", "count kivgroup",
      "count genegroup", "info genegroup 0", "select genegroup 71", "importFile"};
  EXPECT_EQ(RecordingPorticle::log, expected);
  EXPECT_EQ(CTransferStatusDlg::Current(), nullptr);
}

TEST_F(KivStoreImport, FailuresAndCancel) {
  const struct {
    const char* name;
    std::function<void()> arrange;
    const char* box;  // empty: none
    int result;
  } cases[] = {
      {"missing file", [this] { fs::remove(file_); }, "", 0},
      {"no object", [] { au::RevokeClassObject(PorticleClass()); }, "Could not create Porticle object; HRESULT=80040154",
       1},
      {"failed step", [] { RecordingPorticle::failInfo = "probe"; }, "Porticle error: getProbeInfo. no such probe", 1},
      {"cancelled", [] { RecordingPorticle::cancelInImport = true; }, "Are you sure you want to cancel", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.arrange();
    t::BoxScript boxes;
    if (*c.box) boxes.Expect(c.box, platform::IDYES);
    EXPECT_EQ(Import(file_.string()), c.result);
    if (std::string(c.name) == "missing file") {
      EXPECT_EQ(RecordingPorticle::created, 0);
    }
    EXPECT_EQ(CTransferStatusDlg::Current(), nullptr);
  }
}

// The transfer import hands a satellite cabinet's slide-store member to the
// dialog library by name, which imports it through the object.
TEST_F(KivStoreImport, ASatelliteCabinetIsAppliedThroughTheTransferImport) {
  const fs::path work = platform::TempDirectory() / "satellite-cab";
  const fs::path site = platform::TempDirectory() / "satellite-site";
  fs::create_directories(work);
  fs::create_directories(site / "Transfer");
  std::ofstream(work / "store.bin") << "export file";
  std::string why;
  ASSERT_TRUE(transfer::cabinet::Create((work / "AB_20261216_101500S.cab").string(),
                                        {{(work / "store.bin").string(), "Transfer\\KivStore.tmp"}}, why))
      << why;
  transfer::gbInteractiveMode = 0;
  transfer::DBInfo info{"Arrabel", "Cust07", "clerk", "pw", "07", site.string(), ""};
  transfer::CTransferImport import;
  import.SetConnection(info, "Synchronize");
  int success = 0;
  ASSERT_EQ(import.Synchronize(work.string(), "AB_20261216_101500S.cab", success, 0), 1);
  EXPECT_EQ(success, 1);
  const auto& log = RecordingPorticle::log;
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[0], "parPath=" + site.string() + "\\Analysis\\");
  EXPECT_EQ(log[2], "file=" + (site / "Transfer" / "KivStore.tmp").string());
  EXPECT_EQ(log[3], "initialize 07|Arrabel|Cust07|clerk|pw|02|1");
  EXPECT_EQ(log.back(), "importFile");
  EXPECT_FALSE(fs::exists(site / "Transfer" / "KivStore.tmp"));  // deleted once imported
}

}  // namespace
