// The analysed slide leaves site A: reviewed and released, exported with
// its design, plates and samples into a transfer package from the export
// window, applied at site B (an installation of its own holding the same
// customer) from its synchronize window, and site B's log brought back and
// processed at site A. The slide-store transfer moves it again through the
// real import/export server, into site A's second customer database and
// into a package for site B saved as a satellite in the satellites window,
// which site B's synchronize window hands to the slide-store import. Then
// the same path's refusals: a package cut short, a package without its data
// file and a user without the rights of the step, each leaving site B as it
// was.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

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
#include "dialogs/panelry/satellites/Satellites.h"
#include "dialogs/panelry/slides/Slides.h"
#include "dialogs/tests/support/Modal.h"
#include "mainprogram/MainWindow.h"
#include "mainprogram/Startup.h"
#include "mainprogram/UtilitiesWindow.h"
#include "mainprogram/tests/wholepath/WholePath.h"
#include "platform/core/Exports.h"
#include "platform/core/Paths.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"
#include "transfer/tests/TransferTesting.h"
#include "transfer/tests/dbgui/ExportFixture.h"
#include "transfer/transfer/LogViewer.h"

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

// What of site A's slide travels, as conditions on a table of a customer
// database ("cust01" the producing site's, whose ids the other keeps).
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

// The rows of one table of the closure in a site's customer database,
// without their transfer tag (each site keeps its own), in a fixed order.
std::string Rows(const Site& site, const Closure& c) {
  const std::string row = "(to_jsonb(t) - 'tag' " + c.lost + ")::text";
  return ValueAt(site, "SELECT count(*) || ' ' || coalesce(md5(string_agg(" + row + ", '|' ORDER BY " + row +
                           ")), '') FROM " + site.schema() + "." + c.table + " t WHERE " + c.where);
}

// The first columns that differ between two sites' first rows of a table
// of the closure, for the failure's message.
std::string Difference(const Site& a, const Site& b, const Closure& c) {
  auto first = [&](const Site& site) {
    std::string v = ValueAt(site, "SELECT to_jsonb(t) FROM " + site.schema() + "." + c.table + " t WHERE " + c.where +
                                      " ORDER BY (to_jsonb(t) - 'tag')::text LIMIT 1");
    std::string quoted = "'";
    for (char ch : v) quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
    return "(SELECT " + (v.empty() ? std::string("NULL") : quoted + "'") + "::jsonb v)";
  };
  return ValueAt(a,
                 "SELECT string_agg(k || '=' || coalesce(a.v->>k, 'NULL') || ' at A, ' || coalesce(b.v->>k, 'NULL') || "
                 "' at B', '; ') FROM " +
                     first(a) + " a, " + first(b) +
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

// A site's state as the refusals must leave it.
struct SiteState {
  std::vector<std::string> rows;
  std::map<std::string, std::string> files;
  bool operator==(const SiteState&) const = default;
};

SiteState StateOf(const Path& path, const Site& site) {
  SiteState s;
  for (const Closure& c : SlideClosure(path)) s.rows.push_back(c.table + " " + Rows(site, c));
  s.files = Files(site.dataFolder);
  return s;
}

// The utilities tab that holds the control, chosen with a click on its tab;
// false when the user is not shown that tab.
bool ShowTabOf(tessaly::UtilitiesWindow& w, QWidget* control) {
  auto* tabs = w.findChild<QTabWidget*>("ssUtilities");
  if (!tabs) return false;
  for (int i = 0; i < tabs->count(); ++i) {
    if (!tabs->widget(i)->isAncestorOf(control)) continue;
    if (!tabs->isTabVisible(i)) return false;
    return arrabel::testing::ClickTab(*tabs, i) && tabs->currentIndex() == i;
  }
  return false;
}

// The utilities window's button, clicked on its tab; act runs on the window
// it opens.
void FromUtilities(const char* control, std::function<void(Dialog&)> act) {
  ASSERT_TRUE(arrabel::testing::ClickToolBoxItem(*tessaly::GetMainWindow()->SSMenuBar(), 0, "Utilities"));
  tessaly::UtilitiesWindow* w = tessaly::GetUtilitiesWindow();
  ASSERT_NE(w, nullptr);
  QPushButton* button = w->Button(control);
  ASSERT_NE(button, nullptr) << control;
  ASSERT_TRUE(ShowTabOf(*w, button)) << control;
  ASSERT_TRUE(button->isVisible() && button->isEnabled()) << control;
  panelry_test::OnNextModal(std::move(act));
  t::ClickOn(*button);
}

// Closes a window with its button when a failed check left it open.
struct CloseWith {
  Dialog& d;
  int button;
  ~CloseWith() {
    if (d.isVisible()) t::ClickOn(d, button);
  }
};

// A grid's row whose column holds the text, clicked on that cell; false
// when no row does.
bool ClickRow(hostrel::CSSDBGrid* grid, int column, const std::string& text) {
  for (int row = 0; row < grid->GetRows(); ++row)
    if (hostrel::GetColText(grid, row, column) == text) return t::ClickCell(*grid, row, column);
  return false;
}

bool HasRow(hostrel::CSSDBGrid* grid, int column, const std::string& text) {
  for (int row = 0; row < grid->GetRows(); ++row)
    if (hostrel::GetColText(grid, row, column) == text) return true;
  return false;
}

// The folder and name of a file typed into a transfer window's fields.
void TypeFile(Dialog& d, const fs::path& file) {
  t::ClearByKeys(d, kTransferFilePath);
  t::TypeInto(d, kTransferFilePath, file.parent_path().string() + "/");
  t::ClearByKeys(d, kTransferFileName);
  t::TypeInto(d, kTransferFileName, file.filename().string());
}

// A package applied at a site without the synchronize window, as the
// server's upgrade applies its sample package, with the site's connection.
int ApplyWithoutWindow(const Site& site, const fs::path& package) {
  std::string dataSource, user, password;
  ledgerin::GetConnectionAttributes(dataSource, user, password);
  using PackageCall =
      int(const char*, const char*, const char*, const char*, const char*, const char*, const char*, const char*);
  platform::HMODULE module = platform::LoadLibrary("Transfer");
  EXPECT_NE(module, nullptr);
  auto* call = module ? platform::GetProcAddressAs<PackageCall>(module, "ImportCabFile_VB") : nullptr;
  EXPECT_NE(call, nullptr);
  if (!call) return 0;
  const std::string folder = package.parent_path().string() + "/";
  return call(site.dataSource.c_str(), site.database.c_str(), user.c_str(), password.c_str(), site.customerId.c_str(),
              site.dataFolder.string().c_str(), folder.c_str(), package.filename().string().c_str());
}

// Site A's second customer database as the set-up makes one: its
// configuration entry, held by the first user, and its data folders.
void MakeSecondCustomer(const Path& path) {
  const Site& other = path.aOther;
  for (const char* sub : {"Analysis", "Export", "Fab", "QC", "Scan", "Transfer"})
    fs::create_directories(other.dataFolder / sub);
  ledgerin::GlobalConnectionUse global;
  long db = ledgerin::GetObjectID(other.database);
  if (db == 0)
    db = ledgerin::AddObject(other.database, 1, other.customerId, other.dataFolder.string(), "wholepath", "2.7.0");
  ASSERT_GT(db, 0);
  // The first user holds it, as the set-up grants its databases.
  if (ledgerin::VerifyPrivilege(ledgerin::GetCurrentUserId(), other.database) != 1) {
    ASSERT_EQ(ledgerin::AddPrivilege(ledgerin::GetCurrentUserId(), db), 1);
  }
  // The template is at the version before the packages' own; a site takes
  // packages once its server is upgraded to that version.
  Value("UPDATE " + other.schema() + ".tblDBInfo SET Version = '2.7.0'");
}

// Site B saved as a satellite of site A in the satellites window: a new
// satellite named and given its reference id, then applied.
void SaveSatellite(const Path& path, const std::string& name, const std::string& reference) {
  FromUtilities("cmdEditSatellites", [&](Dialog& d) {
    CloseWith closer{d, platform::IDCANCEL};
    EXPECT_EQ(d.windowTitle().toStdString(), "Manage Satellite Customers");
    panelry_test::OnNextModal(
        [&](Dialog& added) {
          EXPECT_EQ(added.windowTitle().toStdString(), "Create New Satellite");
          t::TypeInto(added, panelry::IDC_SATELLITE_NAME, name);
          t::TypeInto(added, panelry::IDC_SATELLITE_REFERENCE, reference);
          t::ClickOn(added, platform::IDOK);
          if (added.isVisible()) added.EndDialog(platform::IDCANCEL);
        },
        &d);
    t::ClickOn(d, panelry::IDC_SATELLITE_NEW);
    ASSERT_TRUE(d.IsItemEnabled(panelry::IDC_SATELLITE_APPLY));
    t::ClickOn(d, panelry::IDC_SATELLITE_APPLY);
    EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_SATELLITE_APPLY)) << "saved";
    // The grid shows the saved row with the id the database gave it.
    QTreeWidget* grid = d.ItemAs<QTreeWidget>(panelry::IDC_SATELLITE_GRID);
    ASSERT_NE(grid, nullptr);
    bool shown = false;
    for (int row = 0; row < grid->topLevelItemCount(); ++row)
      shown = shown || (grid->topLevelItem(row)->text(1).toStdString() == name &&
                        grid->topLevelItem(row)->text(2).toStdString() == reference &&
                        !grid->topLevelItem(row)->text(0).isEmpty());
    EXPECT_TRUE(shown) << name;
    t::SaveScreenshot(d, "wholepath_satellites");
  });
  EXPECT_EQ(Value("SELECT ReferenceID FROM kivproduction.tblSatellite WHERE CustomerID = '" + path.a.customerId +
                  "' AND SatelliteName = '" + name + "'"),
            reference);
  EXPECT_TRUE(fs::is_directory(path.a.dataFolder / "Satellite"));
}

// The slide is reviewed and released for export in its status window.
void ReviewAndRelease(const Path& path) {
  panelry::CKivStatusDlg status(std::to_string(path.slideId));
  panelry_test::RunModal(status, [&](Dialog& d) {
    EXPECT_EQ(d.ItemText(panelry::IDC_KIVSTATUS_BARCODE), path.slideBarcode);
    auto* review = d.ItemAs<hostrel::CSSDBCombo>(panelry::IDC_KIVSTATUS_QCREVIEW);
    ASSERT_NE(review, nullptr);
    long reviewed = -1;
    for (long r = 0; r < review->GetRows() && reviewed < 0; ++r)
      if (review->CellText(r, 0) == "1") reviewed = r;
    ASSERT_GE(reviewed, 0);
    ASSERT_TRUE(t::PickComboRow(*review, static_cast<int>(reviewed), hostrel::ComboDisplayColumn(*review)));
    ASSERT_TRUE(d.IsItemEnabled(platform::IDOK));
    t::ClickOn(d, platform::IDOK);
    EXPECT_EQ(d.ItemText(panelry::IDC_KIVSTATUS_TAG), "Candidate");
    t::SaveScreenshot(d, "wholepath_slide_status");
    t::ClickOn(d, platform::IDCANCEL);
    if (d.isVisible()) d.EndDialog(platform::IDCANCEL);
  });
  EXPECT_EQ(Value("SELECT Tag FROM cust01.tblKIV WHERE NumericID = " + std::to_string(path.slideId)), "1");
}

// The slide exported from the export window into a transfer package of the
// Transfer library; the package's path.
fs::path ExportPackage(const Path& path, const std::string& screenshot) {
  fs::path package;
  t::BoxScript boxes;
  boxes.Expect("1 item(s) added.").Expect("generated successfully.");
  FromUtilities("cmdExportBulkrow", [&](Dialog& d) {
    CloseWith closer{d, kExportClose};
    auto* available = d.ItemAs<hostrel::CSSDBGrid>(kExportAvailable);
    ASSERT_TRUE(t::PumpUntil([&] { return available->GetRows() > 0; }));
    ASSERT_TRUE(ClickRow(available, 1, path.slideBarcode));
    t::ClickOn(d, kExportAdd);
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
          t::ClickOn(transfer, kTransferStart);
          if (transfer.isVisible()) t::ClickOn(transfer, kTransferClose);
        },
        &d);
    t::ClickOn(d, kExportRun);
  });
  EXPECT_TRUE(fs::is_regular_file(package)) << package;
  return package;
}

// A package applied at the site the main program is logged on to, from its
// synchronize window, the backup question answered.
void Synchronize(const fs::path& package, const std::string& screenshot) {
  t::BoxScript boxes;
  boxes.Expect("We recommend that you make a backup of the database", platform::IDYES).Expect("Import completed.");
  FromUtilities("cmdImport", [&](Dialog& d) {
    EXPECT_EQ(d.windowTitle().toStdString(), "Synchronize");
    TypeFile(d, package);
    t::SaveScreenshot(d, screenshot);
    t::ClickOn(d, kTransferStart);
    if (d.isVisible()) t::ClickOn(d, kTransferClose);
  });
}

// The log that site B wrote, brought to site A beside its package and
// processed from site A's log view: every row site B took is marked as
// confirmed there, the transfer is done and the log takes its processed name.
void ProcessLog(const Path& path, const fs::path& package) {
  const std::string stem = package.stem().string();
  const fs::path written = path.b.dataFolder / "Transfer" / (stem + ".log");
  ASSERT_TRUE(fs::is_regular_file(written)) << "site B's log of the package";
  const fs::path log = path.a.dataFolder / "Transfer" / (stem + ".log");
  fs::copy_file(written, log, fs::copy_options::overwrite_existing);
  std::vector<std::string> exported;
  for (const Closure& c : SlideClosure(path))
    exported.push_back(c.table + " " +
                       Value("SELECT count(*) FILTER (WHERE Tag = 2) || '/' || count(*) FROM cust01." + c.table +
                             " t WHERE " + c.where));
  EXPECT_EQ(exported.front(), "tblKiv 1/1") << "exported, not yet confirmed";
  t::BoxScript boxes;
  FromUtilities("cmdLog", [&](Dialog& d) {
    EXPECT_EQ(d.windowTitle().toStdString(), "Log View");
    TypeFile(d, log);
    t::SaveScreenshot(d, "wholepath_log_view");
    panelry_test::OnNextModal(
        [&](Dialog& viewer) {
          using V = transfer::CLogViewerDlg;
          EXPECT_EQ(viewer.windowTitle().toStdString(), "Log Viewer.  File: " + log.filename().string());
          EXPECT_EQ(viewer.ItemText(V::IDC_FAILURE_TOTAL), "0");
          t::ClickOn(viewer, V::IDC_PROCESS_LOG);
          EXPECT_EQ(viewer.ItemText(V::IDC_STATUS), "Done");
          EXPECT_FALSE(viewer.IsItemEnabled(V::IDC_PROCESS_LOG));
          t::SaveScreenshot(viewer, "wholepath_log_viewer");
          t::ClickOn(viewer, platform::IDCANCEL);
          if (viewer.isVisible()) viewer.EndDialog(platform::IDCANCEL);
        },
        &d);
    t::ClickOn(d, kTransferStart);
    if (d.isVisible()) t::ClickOn(d, kTransferClose);
  });
  EXPECT_FALSE(fs::exists(log));
  EXPECT_TRUE(fs::is_regular_file(log.string() + "_processed"));
  // Each row sent is confirmed (3); none was refused (4) or left sent (2).
  std::vector<std::string> confirmed;
  for (const Closure& c : SlideClosure(path))
    confirmed.push_back(c.table + " " +
                        Value("SELECT count(*) FILTER (WHERE Tag = 3) || '/' || count(*) FROM cust01." + c.table +
                              " t WHERE " + c.where));
  EXPECT_EQ(confirmed, exported);
  EXPECT_EQ(Value("SELECT TransferState FROM kivproduction.tblDBTransfer WHERE CustomerId = '" + path.a.customerId +
                  "' AND Filename = '" + package.filename().string() + "'"),
            "2");
}

// The slide-store transfer window moves the slide through the import/export
// server into the chosen database, or into a satellite package with the
// destinations of Write To File.
void SlideStoreTransfer(const Path& path, const std::string& destination, bool toFile, const std::string& screenshot) {
  FromUtilities("cmdTransfer", [&](Dialog& d) {
    CloseWith closer{d, panelry::IDC_TRANSFER_CLOSE};
    EXPECT_EQ(d.windowTitle().toStdString(), "Data Transfer");
    auto* combo = d.ItemAs<hostrel::CSSDBCombo>(panelry::IDC_TRANSFER_TYPE);
    ASSERT_TRUE(t::PickComboRow(*combo, 0, 0));
    panelry_test::OnNextModal(
        [&](Dialog& search) {
          t::ClickOn(search, kSearchButton);
          auto* found = search.ItemAs<hostrel::CSSDBGrid>(kFoundGrid);
          EXPECT_TRUE(t::PumpUntil([&] { return found->GetRows() > 0; }));
          bool chosen = false;
          for (int column = 0; column < 3 && !chosen; ++column) chosen = ClickRow(found, column, path.slideBarcode);
          EXPECT_TRUE(chosen);
          t::ClickOn(search, platform::IDOK);
          if (search.isVisible()) t::ClickOn(search, platform::IDCANCEL);
        },
        &d);
    t::ClickOn(d, panelry::IDC_TRANSFER_FIND);
    ASSERT_EQ(d.ItemAs<hostrel::CSSDBGrid>(panelry::IDC_TRANSFER_OBJECTS)->GetRows(), 1);
    auto* destinations = d.ItemAs<hostrel::CSSDBGrid>(panelry::IDC_TRANSFER_DESTINATIONS);
    if (toFile) {
      // The destinations become the site's satellites.
      t::ClickOn(d, panelry::IDC_TRANSFER_TO_FILE);
      ASSERT_EQ(d.IsItemChecked(panelry::IDC_TRANSFER_TO_FILE), 1);
    }
    // The destinations are read as the window opens or the box is ticked.
    t::PumpUntil([&] { return HasRow(destinations, 1, destination); });
    EXPECT_TRUE(ClickRow(destinations, 1, destination)) << destination;
    t::SaveScreenshot(d, screenshot);
    t::ClickOn(d, panelry::IDC_TRANSFER_RUN);
  });
}

// The other database holds site A's rows of the slide, its plates and
// samples, and its design unless the transfer carries none (a customer's
// slide-store file carries array designs only from the store's site).
void ExpectHoldsTheSlide(const Path& path, const Site& there, bool design = true) {
  for (const Closure& c : SlideClosure(path)) {
    const std::string a = Rows(path.a, c);
    EXPECT_NE(a.substr(0, 2), "0 ") << c.table << " of the slide at site A";
    if (!design && c.table.starts_with("tblKIVDesign")) {
      EXPECT_EQ(Rows(there, c), "0 ") << c.table << " at " << there.database;
      continue;
    }
    EXPECT_EQ(Rows(there, c), a) << c.table << " at " << there.dataSource << " " << there.database << ": "
                                 << Difference(path.a, there, c);
  }
}

// Each of these files of site A is at the other site with the same bytes,
// found as the system finds a file, whatever case the package gave its name.
void ExpectFilesEqual(const Path& path, const Site& there, const std::vector<fs::path>& files) {
  for (const fs::path& f : files) {
    ASSERT_TRUE(fs::is_regular_file(path.a.dataFolder / f)) << f;
    const fs::path at = platform::ResolvePath((there.dataFolder / f).string());
    ASSERT_TRUE(fs::is_regular_file(at)) << f << [&] {
      std::string names;
      for (const auto& [name, bytes] : Files(there.dataFolder)) names += name + " ";
      return names;
    }();
    EXPECT_TRUE(ReadAll(path.a.dataFolder / f) == ReadAll(at)) << f;
  }
}

}  // namespace

void Transfer(Path& path) {
  ASSERT_FALSE(path.slideBarcode.empty() || path.slideId == 0) << "an analysed slide of site A from the steps before";
  ASSERT_FALSE(path.b.server.empty()) << "site B installed";
  MakeSecondCustomer(path);
  if (::testing::Test::HasFatalFailure()) return;
  const std::string satellite = "SiteB";
  SaveSatellite(path, satellite, "SITE-B01");
  ReviewAndRelease(path);
  if (::testing::Test::HasFailure()) return;

  // The transfer package, exported at A.
  const fs::path package = ExportPackage(path, "wholepath_transfer_export");
  if (::testing::Test::HasFailure()) return;
  path.transferPackage = package.string();
  const std::string batch = Value(
      "SELECT b.Barcode FROM cust01.tblBatch b, cust01.tblKiv k WHERE b.NumericID = k.BatchID AND k.NumericID = " +
      std::to_string(path.slideId));

  // The slide-store transfer into site A's second customer database through
  // the real import/export server, registered as the set-up registers it.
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
    SlideStoreTransfer(path, path.aOther.database, false, "wholepath_slide_store_transfer");
  }
  ExpectHoldsTheSlide(path, path.aOther, false);
  const std::vector<fs::path> storeFiles = {fs::path("Analysis") / (path.slideBarcode + ".par"),
                                            fs::path("Fab") / (batch + ".pix")};
  ExpectFilesEqual(path, path.aOther, storeFiles);

  // The same for site B through a satellite package, written by the
  // slide-store window into the satellite's folder.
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

  // At site B: the transfer package applied from its synchronize window,
  // then the satellite package, which the window hands to the slide-store
  // import.
  LogOnAt(path.b, path.firstLogin, path.siteBPassword);
  if (::testing::Test::HasFatalFailure()) return;
  Synchronize(package, "wholepath_synchronize");
  ExpectHoldsTheSlide(path, path.b);
  ExpectFilesEqual(
      path, path.b,
      {fs::path("Analysis") / (path.slideBarcode + ".par"), fs::path("QC") / ("QC" + path.slideBarcode + ".pdf")});
  for (const fs::path& f : storeFiles) fs::remove(platform::ResolvePath((path.b.dataFolder / f).string()));
  Synchronize(store, "wholepath_synchronize_satellite");
  EXPECT_FALSE(fs::exists(path.b.dataFolder / "Transfer" / "KivStore.tmp"));
  ExpectHoldsTheSlide(path, path.b);
  ExpectFilesEqual(path, path.b, storeFiles);

  // Back at site A, site B's log of the transfer package.
  LogOnAt(path.a, path.firstLogin, path.firstPassword);
  if (::testing::Test::HasFatalFailure()) return;
  ProcessLog(path, package);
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
  const SiteState before = StateOf(path, path.b);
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
  EXPECT_TRUE(StateOf(path, path.b) == before) << "a package cut short";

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
  EXPECT_TRUE(StateOf(path, path.b) == before) << "a package without its data file";

  // The second user, logged on at site A, holds neither the right to
  // transfer nor to its second customer database: the utilities window
  // offers no transfer window to reach it by.
  const SiteState otherBefore = StateOf(path, path.aOther);
  LogOnAt(path.a, path.secondLogin, path.secondPassword);
  if (::testing::Test::HasFatalFailure()) return;
  {
    ASSERT_TRUE(arrabel::testing::ClickToolBoxItem(*tessaly::GetMainWindow()->SSMenuBar(), 0, "Utilities"));
    tessaly::UtilitiesWindow* w = tessaly::GetUtilitiesWindow();
    ASSERT_NE(w, nullptr);
    for (const char* control : {"cmdTransfer", "cmdKIVStore", "cmdImport", "cmdExportBulkrow"}) {
      QPushButton* button = w->Button(control);
      ASSERT_NE(button, nullptr) << control;
      EXPECT_FALSE(ShowTabOf(*w, button) && button->isVisible() && button->isEnabled())
          << control << " offered to " << path.secondLogin;
    }
    t::SaveScreenshot(*w, "wholepath_utilities_second_user");
  }
  EXPECT_TRUE(StateOf(path, path.aOther) == otherBefore) << "the second user's session";
  LogOnAt(path.a, path.firstLogin, path.firstPassword);
  if (::testing::Test::HasFatalFailure()) return;

  // The same package whole is applied and brings the change.
  EXPECT_NE(ValueAt(path.b, "SELECT coalesce(Notes, '') FROM cust01.tblBatch WHERE NumericID IN " + batch),
            "Changed at site A");
  EXPECT_EQ(ApplyWithoutWindow(path.b, package), 1);
  EXPECT_EQ(ValueAt(path.b, "SELECT Notes FROM cust01.tblBatch WHERE NumericID IN " + batch), "Changed at site A");
}

}  // namespace wholepath
