// The slide store's status window and callback, and the import of a whole
// export file through a recording import/export object.

#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressBar>
#include <filesystem>
#include <fstream>
#include <functional>

#include "dialogs/panelry/KivStore.h"
#include "importexport/Porticle.h"
#include "platform/core/Automation.h"
#include "platform/core/Event.h"
#include "platform/core/Paths.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"
#include "transfer/Transfer.h"
#include "transfer/transfer/Cabinet.h"
#include "transfer/transfer/Import.h"

namespace {

namespace au = platform::automation;
namespace t = arrabel::testing;
namespace fs = std::filesystem;
using panelry::CTransferStatusDlg;
using porticle::IPorticleO;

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

// Records the calls it gets; what it holds and where it fails are set by
// the test.
class RecordingPorticle : public au::Object<IPorticleO> {
 public:
  static inline std::vector<std::string> log;
  static inline int created = 0;
  static inline std::map<std::string, std::vector<std::int32_t>> contents;  // kind -> ids
  static inline std::string failInfo;      // "plate": its info call gives status 0
  static inline bool cancelInImport = false;

  RecordingPorticle() { ++created; }

  using H = au::HRESULT;
  H GetIDsOfNames(const std::string&, au::DISPID*) override { return au::DISP_E_UNKNOWNNAME; }
  H Invoke(au::DISPID, std::uint16_t, std::vector<au::Variant>&, au::Variant*) override { return au::E_NOTIMPL; }
  H Count(const char* kind, std::int32_t* n) {
    log.push_back(std::string("count ") + kind);
    *n = static_cast<std::int32_t>(contents[kind].size());
    return au::S_OK;
  }
  H Info(const char* kind, std::int32_t i, std::int32_t* id, std::string* text, std::int16_t* ok) {
    log.push_back(std::string("info ") + kind + " " + std::to_string(i));
    *id = contents[kind].at(static_cast<std::size_t>(i));
    *text = "barcode";
    *ok = failInfo == kind ? 0 : 1;
    if (!*ok) error_ = "no such " + std::string(kind);
    return au::S_OK;
  }
  H Select(const char* kind, std::int32_t id) {
    log.push_back(std::string("select ") + kind + " " + std::to_string(id));
    return au::S_OK;
  }
  H get_KIVCount(std::int32_t* n) override { return Count("kiv", n); }
  H get_plateCount(std::int32_t* n) override { return Count("plate", n); }
  H get_probeCount(std::int32_t* n) override { return Count("probe", n); }
  H kivGroupCount(std::int32_t* n) override { return Count("kivgroup", n); }
  H getGeneGroupCount(std::int32_t* n) override { return Count("genegroup", n); }
  H getKIVInfo(std::int32_t i, std::int32_t* id, std::string* b, std::int16_t* s) override { return Info("kiv", i, id, b, s); }
  H getPlateInfo(std::int32_t i, std::int32_t* id, std::string* b, std::int16_t* s) override {
    return Info("plate", i, id, b, s);
  }
  H getProbeInfo(std::int32_t i, std::int32_t* id, std::string* b, std::int16_t* s) override {
    return Info("probe", i, id, b, s);
  }
  H getKIVGroupInfo(std::int32_t i, std::int32_t* id, std::string* b, std::int16_t* s) override {
    return Info("kivgroup", i, id, b, s);
  }
  H getGeneGroupInfo(std::int32_t i, std::int32_t* id, std::string* b, std::int16_t* s) override {
    return Info("genegroup", i, id, b, s);
  }
  H selectKIV(std::int32_t id) override { return Select("kiv", id); }
  H selectPlate(std::int32_t id) override { return Select("plate", id); }
  H selectProbe(std::int32_t id) override { return Select("probe", id); }
  H selectKIVGroup(std::int32_t id) override { return Select("kivgroup", id); }
  H selectGeneGroup(std::int32_t id) override { return Select("genegroup", id); }
  H put_parPath(const std::string& v) override { return Put("parPath", v); }
  H put_pixPath(const std::string& v) override { return Put("pixPath", v); }
  H put_importExportPathAndFile(const std::string& v) override { return Put("file", v); }
  H Put(const char* name, const std::string& v) {
    log.push_back(std::string(name) + "=" + v);
    return au::S_OK;
  }
  H initialize(const std::string& customer, const std::string& dsn, const std::string& db, const std::string& user,
               const std::string& pw, const std::string& store, const au::Variant& cb, std::int16_t read,
               std::int16_t* status) override {
    log.push_back("initialize " + customer + "|" + dsn + "|" + db + "|" + user + "|" + pw + "|" + store + "|" +
                  std::to_string(read));
    callback_ = reinterpret_cast<porticle::ProgressFunction*>(cb.ToInt64());
    *status = 1;
    return au::S_OK;
  }
  // Reports its run through the callback; a cancel arrives through the event.
  H importFile(std::int16_t* status) override {
    log.push_back("importFile");
    platform::Event cancel = platform::Event::Create(panelry::kKivStoreCancelEvent, true, false);
    cancel.Reset();
    callback_(0, 0, 0);
    callback_(2, 1, static_cast<std::int32_t>(contents["kiv"].size()));
    if (cancelInImport) {
      CTransferStatusDlg::Current()->ClickItem(panelry::IDC_STATUS_CANCEL);
      if (cancel.IsSet()) {
        canceled_ = 1;
        error_ = "Operation cancelled";
        callback_(5, 0, 0);
        *status = 0;
        return au::S_OK;
      }
    }
    for (std::size_t i = 0; i < contents["kiv"].size(); ++i) callback_(4, 1, 0);
    callback_(4, 10, 0);
    *status = 1;
    return au::S_OK;
  }
  H get_Canceled(std::int16_t* v) override {
    *v = canceled_;
    return au::S_OK;
  }
  H getErrorString(std::string* text) override {
    *text = error_;
    return au::S_OK;
  }
  // Not used by the import.
  H addKIVID(std::int32_t, const std::string&) override { return au::E_NOTIMPL; }
  H addPlateID(std::int32_t, const std::string&) override { return au::E_NOTIMPL; }
  H addProbeID(std::int32_t, const std::string&) override { return au::E_NOTIMPL; }
  H exportDB(std::int16_t*) override { return au::E_NOTIMPL; }
  H get_exportGenes(std::int16_t*) override { return au::E_NOTIMPL; }
  H put_exportGenes(std::int16_t) override { return au::E_NOTIMPL; }
  H getLogMessage(std::int32_t, std::string*) override { return au::E_NOTIMPL; }
  H get_logMessageCount(std::int32_t*) override { return au::E_NOTIMPL; }
  H get_exportProduction(std::int16_t*) override { return au::E_NOTIMPL; }
  H put_exportProduction(std::int16_t) override { return au::E_NOTIMPL; }
  H addKIVGroupID(std::int32_t, const std::string&) override { return au::E_NOTIMPL; }
  H addGeneGroupId(std::int32_t, const std::string&) override { return au::E_NOTIMPL; }
  H get_Republish(std::int16_t*) override { return au::E_NOTIMPL; }
  H put_Republish(std::int16_t) override { return au::E_NOTIMPL; }
  H get_KivDesignCount(std::int32_t*) override { return au::E_NOTIMPL; }
  H addKivDesignID(std::int32_t, const std::string&) override { return au::E_NOTIMPL; }
  H getKivDesignInfo(std::int32_t, std::int32_t*, std::string*, std::int16_t*) override { return au::E_NOTIMPL; }
  H selectKIVDesign(std::int32_t) override { return au::E_NOTIMPL; }

 private:
  porticle::ProgressFunction* callback_ = nullptr;
  std::int16_t canceled_ = 0;
  std::string error_;
};

au::CLSID PorticleClass() {
  au::CLSID clsid{};
  au::CLSIDFromString(porticle::kPorticleClassId, &clsid);
  return clsid;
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
