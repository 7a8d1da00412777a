// The analysed slide leaves site A: reviewed and released, exported with
// its design, plates and samples into a transfer package from the export
// window, applied at site B by the synchronize window, its log brought back
// to site A, and moved again by the slide-store transfer through the real
// import/export server, into site B's database and as a satellite package
// that site B's synchronize window hands to the slide-store import. Then
// the same path's refusals: a package cut short, a package without its data
// file and a user without the rights of the step, each leaving site B as it
// was.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTableView>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/GlobalConnectionUse.h"
#include "common/Ledgerin.h"
#include "dialogmanager/Hostrel.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/kivstore/KivStore.h"
#include "dialogs/panelry/slides/Slides.h"
#include "dialogs/tests/support/Modal.h"
#include "mainprogram/UtilitiesWindow.h"
#include "mainprogram/tests/wholepath/WholePath.h"
#include "platform/core/Exports.h"
#include "platform/core/Paths.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"
#include "transfer/tests/TransferTesting.h"
#include "transfer/tests/dbgui/ExportFixture.h"

namespace wholepath {
namespace {

namespace fs = std::filesystem;
namespace t = arrabel::testing;
using platform::ui::Dialog;
using transfer_testing::ReadAll;
using transfer_testing::Value;

// Controls of the export window, the transfer window and the slide search.
enum : int {
  kExportAdd = 5,
  kExportAvailable = 1049,
  kExportList = 1050,
  kExportRun = 1055,
  kExportClose = 1058,
  kExportTypes = 1257,
  kTransferFileName = 1010,
  kTransferFilePath = 1011,
  kTransferStart = 1003,
  kTransferClose = 1,
  kSearchButton = 4,
  kFoundGrid = 1106,
};

// What of site A's slide travels, as conditions on a table of either
// schema ("&s" the schema).
struct Closure {
  std::string table, where;
  std::string lost;  // columns the transfer package does not carry today, as "- 'a' - 'b'"
};

std::vector<Closure> SlideClosure(const Path& path) {
  const std::string kiv = std::to_string(path.slideId);
  const std::string batch = "(SELECT BatchID FROM cust01.tblKiv WHERE NumericID = " + kiv + ")";
  const std::string probes = "(SELECT Probe1ID FROM cust01.tblKiv WHERE NumericID = " + kiv +
                             " UNION SELECT Probe2ID FROM cust01.tblKiv WHERE NumericID = " + kiv + ")";
  const std::string type = "(SELECT BatchTypeID FROM cust01.tblBatch WHERE NumericID IN " + batch + ")";
  const std::string design = "(SELECT DesignID FROM cust01.tblBatchType WHERE NumericID IN " + type + ")";
  const std::string plates = "(SELECT PlateID FROM cust01.tblBatchDtls WHERE BatchID IN " + batch + ")";
  // The package's format writes dates without their time of day, only the
  // columns its table definitions list, and no reference to a sample type or
  // a gene of the central catalogue: those columns are not compared.
  return {{"tblKiv", "NumericID = " + kiv, "- 'name' - 'hybdate' - 'scandate' - 'shipdate' - 'analyzedate'"},
          {"tblElement", "KivID = " + kiv, "- 'position'"},
          {"tblProbe", "NumericID IN " + probes, "- 'amptypeid' - 'probetypeid'"},
          {"tblBatch", "NumericID IN " + batch, ""},
          {"tblBatchDtls", "BatchID IN " + batch, ""},
          {"tblBatchType", "NumericID IN " + type, ""},
          {"tblKIVDesign", "NumericID IN " + design, "- 'status' - 'platetypeid' - 'maxbatchtypeversion'"},
          {"tblKIVDesignElements", "DesignID IN " + design, ""},
          {"tblPlate", "NumericID IN " + plates, "- 'recvdate' - 'generationdate'"},
          {"tblWell", "PlateId IN " + plates, "- 'geneid'"}};
}

// The rows of one table of the closure in a schema, without their transfer
// tag (each site keeps its own), in a fixed order.
std::string Rows(const std::string& schema, const Closure& c) {
  const std::string row = "(to_jsonb(t) - 'tag' " + c.lost + ")::text";
  return Value("SELECT count(*) || ' ' || coalesce(md5(string_agg(" + row + ", '|' ORDER BY " + row + ")), '') FROM " +
               schema + "." + c.table + " t WHERE " + c.where);
}

// The first columns that differ between the sites' first rows of a table
// of the closure, for the failure's message.
std::string Difference(const Closure& c) {
  auto first = [&](const std::string& schema) {
    return "(SELECT to_jsonb(t) v FROM " + schema + "." + c.table + " t WHERE " + c.where +
           " ORDER BY (to_jsonb(t) - 'tag')::text LIMIT 1)";
  };
  return Value(
      "SELECT string_agg(k || '=' || coalesce(a.v->>k, 'NULL') || ' at A, ' || coalesce(b.v->>k, 'NULL') || "
      "' at B', '; ') FROM " +
      first("cust01") + " a, " + first("cust07") +
      " b, jsonb_object_keys(a.v) k WHERE k <> 'tag' AND a.v->k IS DISTINCT FROM b.v->k");
}

// Every file below a data folder's transfer, analysis, arrayer and report
// folders with its bytes.
std::map<std::string, std::string> Files(const fs::path& data) {
  std::map<std::string, std::string> files;
  for (const char* sub : {"Analysis", "Fab", "QC", "Transfer"}) {
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(data / sub, ec)) {
      // A refused package's log tells the refusal; it is not a change.
      if (e.is_regular_file() && e.path().extension() != ".log")
        files[fs::relative(e.path(), data).string()] = ReadAll(e.path());
      else if (e.is_directory())
        files[fs::relative(e.path(), data).string() + "/"] = "";
    }
  }
  return files;
}

// Site B's state as the refusals must leave it.
struct SiteState {
  std::vector<std::string> rows;
  std::map<std::string, std::string> files;
  bool operator==(const SiteState&) const = default;
};

SiteState StateOf(const Path& path) {
  SiteState s;
  for (const Closure& c : SlideClosure(path)) s.rows.push_back(c.table + " " + Rows("cust07", c));
  s.files = Files(path.b.dataFolder);
  return s;
}

// The utilities window's button, pressed; act runs on the window it opens.
void FromUtilities(const char* control, std::function<void(Dialog&)> act) {
  tessaly::UtilitiesWindow::Initialize();
  tessaly::UtilitiesWindow* w = tessaly::GetUtilitiesWindow();
  ASSERT_NE(w, nullptr);
  QPushButton* button = w->Button(control);
  ASSERT_NE(button, nullptr) << control;
  for (int tab = 0; tab < tessaly::kTabCount; ++tab) {
    if (w->Container(tab) && w->Container(tab)->isAncestorOf(button)) w->ShowTab(tab);
  }
  ASSERT_TRUE(button->isEnabled()) << control;
  panelry_test::OnNextModal(std::move(act));
  button->click();
}

// The Transfer library's exports as the utilities window calls them, with
// a site's six connection texts.
using SiteCall = long(const char*, const char*, const char*, const char*, const char*, const char*);
using PackageCall = int(const char*, const char*, const char*, const char*, const char*, const char*, const char*,
                        const char*);

template <typename F>
F* TransferExport(const char* name) {
  platform::HMODULE module = platform::LoadLibrary("Transfer");
  EXPECT_NE(module, nullptr);
  F* f = module ? platform::GetProcAddressAs<F>(module, name) : nullptr;
  EXPECT_NE(f, nullptr) << name;
  return f;
}

long AtSite(const Site& site, const char* name) {
  std::string dataSource, user, password;
  ledgerin::GetConnectionAttributes(dataSource, user, password);
  SiteCall* call = TransferExport<SiteCall>(name);
  if (!call) return -1;
  return call(t::Dsn().c_str(), site.database.c_str(), user.c_str(), password.c_str(), site.customerId.c_str(),
              site.dataFolder.string().c_str());
}

// A package applied at a site without the synchronize window, as the
// server's upgrade applies its sample package.
int ApplyWithoutWindow(const Site& site, const fs::path& package) {
  std::string dataSource, user, password;
  ledgerin::GetConnectionAttributes(dataSource, user, password);
  PackageCall* call = TransferExport<PackageCall>("ImportCabFile_VB");
  if (!call) return 0;
  const std::string folder = package.parent_path().string() + "/";
  return call(t::Dsn().c_str(), site.database.c_str(), user.c_str(), password.c_str(), site.customerId.c_str(),
              site.dataFolder.string().c_str(), folder.c_str(), package.filename().string().c_str());
}

// Site B as the set-up makes a customer database: its configuration entry,
// held by the first user, and its data folders.
void MakeSiteB(const Path& path) {
  for (const char* sub : {"Analysis", "Export", "Fab", "QC", "Scan", "Transfer"})
    fs::create_directories(path.b.dataFolder / sub);
  ledgerin::GlobalConnectionUse global;
  long db = ledgerin::GetObjectID(path.b.database);
  if (db == 0)
    db = ledgerin::AddObject(path.b.database, 1, path.b.customerId, path.b.dataFolder.string(), "wholepath", "2.7.0");
  ASSERT_GT(db, 0);
  // The first user holds it, as the set-up grants its databases.
  if (ledgerin::VerifyPrivilege(ledgerin::GetCurrentUserId(), path.b.database) != 1) {
    ASSERT_EQ(ledgerin::AddPrivilege(ledgerin::GetCurrentUserId(), db), 1);
  }
  // The template is at the version before the packages' own; a site takes
  // packages once its server is upgraded to that version.
  Value("UPDATE cust07.tblDBInfo SET Version = '2.7.0'");
}

// The slide is reviewed and released for export in its status window.
void ReviewAndRelease(const Path& path) {
  panelry::CKivStatusDlg status(std::to_string(path.slideId));
  panelry_test::RunModal(status, [&](Dialog& d) {
    EXPECT_EQ(d.ItemText(panelry::IDC_KIVSTATUS_BARCODE), path.slideBarcode);
    auto* review = d.ItemAs<hostrel::CSSDBCombo>(panelry::IDC_KIVSTATUS_QCREVIEW);
    ASSERT_GE(hostrel::SelectComboItem(review, "1", 0), 0);
    EXPECT_EQ(dynamic_cast<panelry::CKivStatusDlg&>(d).Apply(), 1);
    EXPECT_EQ(d.ItemText(panelry::IDC_KIVSTATUS_TAG), "Candidate");
    t::SaveScreenshot(d, "wholepath_slide_status");
    d.EndDialog(platform::IDCANCEL);
  });
  EXPECT_EQ(Value("SELECT Tag FROM cust01.tblKIV WHERE NumericID = " + std::to_string(path.slideId)), "1");
}

// Selects the grid's row whose column holds the text; false when none does.
bool SelectRow(hostrel::CSSDBGrid* grid, int column, const std::string& text) {
  hostrel::ClearSelected(grid);
  for (int row = 0; row < grid->GetRows(); ++row) {
    if (hostrel::GetColText(grid, row, column) != text) continue;
    hostrel::SetGridRow(grid, row);
    hostrel::SelectCurrentGridRow(grid, 1);
    return true;
  }
  return false;
}

// The slide exported from the export window into a transfer package of the
// Transfer library; the package's path.
fs::path ExportPackage(const Path& path, const std::string& screenshot) {
  fs::path package;
  t::BoxScript boxes;
  boxes.Expect("1 item(s) added.").Expect("generated successfully.");
  FromUtilities("cmdExportBulkrow", [&](Dialog& d) {
    struct Closer {
      Dialog& d;
      ~Closer() {
        if (d.isVisible()) d.ClickItem(kExportClose);
      }
    } closer{d};
    auto* available = d.ItemAs<hostrel::CSSDBGrid>(kExportAvailable);
    ASSERT_TRUE(t::PumpUntil([&] { return available->GetRows() > 0; }));
    ASSERT_TRUE(SelectRow(available, 1, path.slideBarcode));
    d.ClickItem(kExportAdd);
    ASSERT_EQ(d.ItemAs<hostrel::CSSDBGrid>(kExportList)->GetRows(), 1);
    ASSERT_EQ(d.GetString(kExportTypes, d.GetCurSel(kExportTypes)), "Arrabel Export File (*.cab) ");
    t::SaveScreenshot(d, screenshot + "_window");
    panelry_test::OnNextModal(
        [&](Dialog& transfer) {
          EXPECT_EQ(transfer.windowTitle().toStdString(), "Export Database to File");
          const std::string name = transfer.ItemText(kTransferFileName);
          EXPECT_EQ(name.substr(0, 2), path.a.customerId);
          package = path.a.dataFolder / "Transfer" / name;
          t::SaveScreenshot(transfer, screenshot);
          transfer.ClickItem(kTransferStart);
          if (transfer.isVisible()) transfer.ClickItem(kTransferClose);
        },
        &d);
    d.ClickItem(kExportRun);
  });
  EXPECT_TRUE(fs::is_regular_file(package)) << package;
  return package;
}

// The package applied at site B from the synchronize window, the backup
// question answered.
void Synchronize(const Path& path, const fs::path& package) {
  t::BoxScript boxes;
  boxes.Expect("We recommend that you make a backup of the database", platform::IDYES).Expect("Import completed.");
  panelry_test::OnNextModal([&](Dialog& d) {
    EXPECT_EQ(d.windowTitle().toStdString(), "Synchronize");
    d.SetItemText(kTransferFilePath, package.parent_path().string());
    d.SetItemText(kTransferFileName, package.filename().string());
    t::SaveScreenshot(d, "wholepath_synchronize");
    d.ClickItem(kTransferStart);
    if (d.isVisible()) d.ClickItem(kTransferClose);
  });
  AtSite(path.b, "ImportTransferFile_VB");
}

// The log that site B wrote, brought to site A beside its package and
// opened in the log view.
void ProcessLog(const Path& path, const fs::path& package) {
  const std::string stem = package.stem().string();
  const fs::path log = path.a.dataFolder / "Transfer" / (stem + ".log");
  fs::copy_file(path.b.dataFolder / "Transfer" / (stem + ".log"), log, fs::copy_options::overwrite_existing);
  // The log names the importing site's code, and the viewer takes only a
  // log of its own site's code: at site A the log is refused.
  t::BoxScript boxes;
  boxes.Expect("This log file is not for database " + path.a.database);
  panelry_test::OnNextModal([&](Dialog& d) {
    EXPECT_EQ(d.windowTitle().toStdString(), "Log View");
    d.SetItemText(kTransferFilePath, log.string());
    d.SetItemText(kTransferFileName, log.filename().string());
    t::SaveScreenshot(d, "wholepath_log_view");
    d.ClickItem(kTransferStart);
    if (d.isVisible()) d.ClickItem(kTransferClose);
  });
  AtSite(path.a, "LogFileViewer_VB");
  EXPECT_FALSE(fs::exists(log.string() + "_processed"));
  EXPECT_EQ(Value("SELECT Tag FROM cust01.tblKiv WHERE NumericID = " + std::to_string(path.slideId)), "2")
      << "exported, not yet confirmed";
  EXPECT_EQ(Value("SELECT TransferState FROM kivproduction.tblDBTransfer WHERE CustomerId = '" + path.a.customerId +
                  "' AND Filename = '" + package.filename().string() + "'"),
            "1");
}

// The slide-store transfer window moves the slide through the import/export
// server into the chosen database, or into a satellite package with the
// destinations of Write To File.
void SlideStoreTransfer(const Path& path, const std::string& destination, bool toFile, const std::string& screenshot) {
  FromUtilities("cmdTransfer", [&](Dialog& d) {
    struct Closer {
      Dialog& d;
      ~Closer() {
        if (d.isVisible()) d.ClickItem(panelry::IDC_TRANSFER_CLOSE);
      }
    } closer{d};
    EXPECT_EQ(d.windowTitle().toStdString(), "Data Transfer");
    auto* combo = d.ItemAs<hostrel::CSSDBCombo>(panelry::IDC_TRANSFER_TYPE);
    emit combo->Table()->clicked(combo->Table()->model()->index(0, 0));
    panelry_test::OnNextModal(
        [&](Dialog& search) {
          search.ClickItem(kSearchButton);
          auto* found = search.ItemAs<hostrel::CSSDBGrid>(kFoundGrid);
          EXPECT_TRUE(t::PumpUntil([&] { return found->GetRows() > 0; }));
          bool chosen = false;
          for (int column = 0; column < 3 && !chosen; ++column) chosen = SelectRow(found, column, path.slideBarcode);
          EXPECT_TRUE(chosen);
          search.ClickItem(platform::IDOK);
          if (search.isVisible()) search.ClickItem(platform::IDCANCEL);
        },
        &d);
    d.ClickItem(panelry::IDC_TRANSFER_FIND);
    ASSERT_EQ(d.ItemAs<hostrel::CSSDBGrid>(panelry::IDC_TRANSFER_OBJECTS)->GetRows(), 1);
    auto* destinations = d.ItemAs<hostrel::CSSDBGrid>(panelry::IDC_TRANSFER_DESTINATIONS);
    if (toFile) {
      // The destinations become the site's satellites.
      d.ClickItem(panelry::IDC_TRANSFER_TO_FILE);
      ASSERT_EQ(d.IsItemChecked(panelry::IDC_TRANSFER_TO_FILE), 1);
    }
    hostrel::ClearSelected(destinations);
    if (destination.empty()) {
      // A user without the right to site B's database is not offered it.
      EXPECT_FALSE(SelectRow(destinations, 1, path.b.database));
      hostrel::ClearSelected(destinations);
    } else {
      // The destinations are read as the window opens or the box is ticked.
      t::PumpUntil([&] { return SelectRow(destinations, 1, destination); });
      EXPECT_TRUE(SelectRow(destinations, 1, destination)) << destination;
    }
    t::SaveScreenshot(d, screenshot);
    d.ClickItem(panelry::IDC_TRANSFER_RUN);
  });
}

// Site B holds site A's rows of the slide, its design, plates and samples.
void ExpectSiteBHoldsTheSlide(const Path& path) {
  for (const Closure& c : SlideClosure(path)) {
    const std::string a = Rows("cust01", c);
    EXPECT_NE(a.substr(0, 2), "0 ") << c.table << " of the slide at site A";
    EXPECT_EQ(Rows("cust07", c), a) << c.table << ": " << Difference(c);
  }
}

// Each of these files of site A is at site B with the same bytes, found as
// the system finds a file, whatever case the package gave its name.
void ExpectFilesEqual(const Path& path, const std::vector<fs::path>& files) {
  for (const fs::path& f : files) {
    ASSERT_TRUE(fs::is_regular_file(path.a.dataFolder / f)) << f;
    const fs::path there = platform::ResolvePath((path.b.dataFolder / f).string());
    ASSERT_TRUE(fs::is_regular_file(there)) << f << [&] {
      std::string names;
      for (const auto& [name, bytes] : Files(path.b.dataFolder)) names += name + " ";
      return names;
    }();
    EXPECT_TRUE(ReadAll(path.a.dataFolder / f) == ReadAll(there)) << f;
  }
}

}  // namespace

void Transfer(Path& path) {
  ASSERT_FALSE(path.slideBarcode.empty() || path.slideId == 0) << "an analysed slide of site A from the steps before";
  MakeSiteB(path);
  if (::testing::Test::HasFatalFailure()) return;
  ReviewAndRelease(path);

  // The transfer package, exported at A and applied at B.
  const fs::path package = ExportPackage(path, "wholepath_transfer_export");
  if (::testing::Test::HasFailure()) return;
  path.transferPackage = package.string();
  Synchronize(path, package);
  ExpectSiteBHoldsTheSlide(path);
  ExpectFilesEqual(path, {fs::path("Analysis") / (path.slideBarcode + ".par"),
                          fs::path("QC") / ("QC" + path.slideBarcode + ".pdf")});
  const std::string batch = Value(
      "SELECT b.Barcode FROM cust01.tblBatch b, cust01.tblKiv k WHERE b.NumericID = k.BatchID AND k.NumericID = " +
      std::to_string(path.slideId));
  ProcessLog(path, package);

  // The slide-store transfer into site B's database through the real
  // import/export server, registered as the set-up registers it.
  {
    platform::HMODULE porticle = platform::LoadLibrary("Porticle");
    ASSERT_NE(porticle, nullptr);
    auto* registerServer = platform::GetProcAddressAs<std::int32_t()>(porticle, "DllRegisterServer");
    ASSERT_NE(registerServer, nullptr);
    ASSERT_EQ(registerServer(), 0);
  }
  {
    t::BoxScript boxes;
    boxes.Expect("item(s) added.").Expect("Transfer complete.");
    SlideStoreTransfer(path, path.b.database, false, "wholepath_slide_store_transfer");
  }
  ExpectSiteBHoldsTheSlide(path);
  const std::vector<fs::path> storeFiles = {fs::path("Analysis") / (path.slideBarcode + ".par"),
                                            fs::path("Fab") / (batch + ".pix")};
  ExpectFilesEqual(path, storeFiles);

  // The same through a satellite package: site B as a satellite of site A,
  // the package written by the slide-store window and applied at site B by
  // the synchronize window, which hands it to the slide-store import.
  const std::string satellite = "SiteB";
  Value(
      "INSERT INTO kivproduction.tblSatellite (CustomerID, SatelliteID, SatelliteName, Internet, Encryption, Suspend) "
      "VALUES ('" +
      path.a.customerId + "', 7, '" + satellite + "', 0, 0, 0) ON CONFLICT DO NOTHING");
  for (const fs::path& f : storeFiles) fs::remove(platform::ResolvePath((path.b.dataFolder / f).string()));
  {
    t::BoxScript boxes;
    boxes.Expect("item(s) added.").Expect("Transfer complete.");
    SlideStoreTransfer(path, satellite, true, "wholepath_slide_store_satellite");
  }
  fs::path store;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(path.a.dataFolder / "Satellite" / satellite, ec))
    if (e.path().extension() == ".cab") store = e.path();
  ASSERT_FALSE(store.empty()) << "the satellite package";
  EXPECT_EQ(store.filename().string().substr(0, 3), path.a.customerId + "_");
  Synchronize(path, store);
  EXPECT_FALSE(fs::exists(path.b.dataFolder / "Transfer" / "KivStore.tmp"));
  ExpectSiteBHoldsTheSlide(path);
  ExpectFilesEqual(path, storeFiles);
}

void RefusedPaths(Path& path) {
  ASSERT_FALSE(path.transferPackage.empty()) << "the transfer step made the package";
  // A change at site A that the next package carries: a refused package
  // must not bring it to site B.
  const std::string batch =
      "(SELECT BatchID FROM cust01.tblKiv WHERE NumericID = " + std::to_string(path.slideId) + ")";
  Value("UPDATE cust01.tblBatch SET Notes = 'Changed at site A' WHERE NumericID IN " + batch);
  const fs::path package = ExportPackage(path, "wholepath_transfer_export_again");
  ASSERT_FALSE(::testing::Test::HasFailure());
  const SiteState before = StateOf(path);
  const fs::path work = transfer_testing::FreshFolder("wholepath-refused");

  // Cut short: half of its bytes.
  const std::string whole = transfer_testing::ReadAll(package);
  transfer_testing::WriteAll(work / "short" / package.filename(), whole.substr(0, whole.size() / 2));
  {
    t::BoxScript boxes;
    boxes.Expect("Cannot extract")
        .Expect("Unable to retrieve contents of Cab File.")
        .Expect("Can not open import file.\nFile may be in use by another application,\nor does not exist.");
    EXPECT_EQ(ApplyWithoutWindow(path.b, work / "short" / package.filename()), -1);
  }
  EXPECT_TRUE(StateOf(path) == before) << "a package cut short";

  // Without its data file: every other member packed again.
  {
    std::string out;
    ASSERT_EQ(t::RunProgram({transfer_testing::Program("cabarc"), "-p", "-o", "x", package.string(), "*.*",
                             (work / "members").string()},
                            &out),
              0)
        << out;
    std::string list;
    for (const auto& e : fs::recursive_directory_iterator(work / "members")) {
      if (!e.is_regular_file() || e.path().extension() == ".dat") continue;
      std::string member = fs::relative(e.path(), work / "members").string();
      for (char& c : member)
        if (c == '/') c = '\\';
      list += "\"" + e.path().string() + "\" " + member + "\r\n";
    }
    ASSERT_FALSE(list.empty());
    transfer_testing::WriteAll(work / "members.lst", list);
    fs::create_directories(work / "missing");
    ASSERT_EQ(t::RunProgram({transfer_testing::Program("cabarc"), "n", (work / "missing" / package.filename()).string(),
                             "@" + (work / "members.lst").string()},
                            &out),
              0)
        << out;
  }
  {
    t::BoxScript boxes;
    // Told as a data file that does not open.
    boxes.Expect("Can not open import file.\nFile may be in use by another application,\nor does not exist.");
    EXPECT_EQ(ApplyWithoutWindow(path.b, work / "missing" / package.filename()), -1);
  }
  EXPECT_TRUE(StateOf(path) == before) << "a package without its data file";

  // The second user holds no right to site B's database: the slide-store
  // transfer offers no destination and refuses.
  const int firstUser = ledgerin::GetCurrentUserId();
  const int firstCompany = ledgerin::GetCompanyID();
  std::string login, fullName, barcode;
  ledgerin::GetLoginName(login, fullName, barcode);
  {
    ledgerin::GlobalConnectionUse global;
    std::string company;
    int companyId = 0;
    ASSERT_GE(ledgerin::Logon(path.secondLogin, path.secondPassword, company, &companyId), 1);
  }
  {
    t::BoxScript boxes;
    boxes.Expect("item(s) added.").Expect("Transfer aborted. Please select one or more destination databases.");
    SlideStoreTransfer(path, "", false, "wholepath_slide_store_second_user");
  }
  ledgerin::SetLogonValues(firstUser, firstCompany, login, fullName, barcode);
  EXPECT_TRUE(StateOf(path) == before) << "the second user's transfer";

  // The same package whole is applied and brings the change.
  EXPECT_NE(Value("SELECT coalesce(Notes, '') FROM cust07.tblBatch WHERE NumericID IN " + batch), "Changed at site A");
  EXPECT_EQ(ApplyWithoutWindow(path.b, package), 1);
  EXPECT_EQ(Value("SELECT Notes FROM cust07.tblBatch WHERE NumericID IN " + batch), "Changed at site A");
}

}  // namespace wholepath
