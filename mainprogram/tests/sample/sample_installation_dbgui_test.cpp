// The sample installation, set up as scripts/run sets it up (the sample
// contents loaded as the owner role, then ArrabelSetup), and its first user
// logged on: what the windows print and list is what they find when it is
// typed or scanned, a row picked from a selector shows its own barcode, a
// typed gene name loads that gene or says it is not there, a web link is
// saved and listed, the slides analysed during the set-up show their
// elements with the values of their scans, the scans are where Imaging
// looks, the order windows find the array store's customer, the second
// user holds fewer rights than the first, a slide is reviewed, released
// and exported into the folders the set-up made, the first user may change
// the sample project, the QC report says where it is when no program shows
// PDF files, and no window paints on a device it cannot paint.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTableView>
#include <QTimer>
#include <QtTest/QTest>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/GlobalConnectionUse.h"
#include "common/Ledgerin.h"
#include "dialogmanager/Hostrel.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/admin/Admin.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/genes/GeneDialogs.h"
#include "dialogs/panelry/plates/Plates.h"
#include "dialogs/panelry/samples/Samples.h"
#include "dialogs/panelry/scanning/ImageAnalysis.h"
#include "dialogs/panelry/slides/Slides.h"
#include "dialogs/tests/support/Modal.h"
#include "elementdisplay/image/DisplayWindow.h"
#include "mainprogram/AdminTabs.h"
#include "mainprogram/MainWindow.h"
#include "mainprogram/Preferences.h"
#include "mainprogram/Session.h"
#include "mainprogram/Startup.h"
#include "mainprogram/UtilitiesWindow.h"
#include "mainprogram/tests/sample/SampleSetUp.h"
#include "platform/core/Exports.h"
#include "platform/core/Paths.h"
#include "receiving/receiving/HybOrderDialog.h"
#include "receiving/receiving/HybOrders.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"
#include "transfer/transfer/RequestDlgs.h"
#include "transfer/transfer/TransferDlg.h"

namespace fs = std::filesystem;
using arrabel::testing::BoxScript;
using arrabel::testing::PumpUntil;
using platform::ui::Dialog;

namespace {

constexpr const char* kLogin = "admin";
constexpr const char* kPassword = "Sample-Hour-1";
constexpr const char* kSecondLogin = "technician";
constexpr const char* kSecondPassword = "Sample-Hour-2";

using sample_setup::Sql;

hostrel::CSSDBCombo* Combo(Dialog& d, int id) {
  return d.ItemAs<hostrel::CSSDBCombo>(id);
}

// Qt's painter warnings (a painter begun on a device it cannot paint, and
// what follows from it), collected from the whole run.
QMutex painterMutex;
std::vector<std::string> painterWarnings;
QtMessageHandler previousHandler = nullptr;
void CollectPainterWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.startsWith("QPainter::")) {
    QMutexLocker lock(&painterMutex);
    painterWarnings.push_back(text.toStdString());
  }
  if (previousHandler) previousHandler(type, context, text);
}

// The user opens a data combo's list and clicks the row's name.
void Choose(Dialog& d, int id, int row) {
  EXPECT_TRUE(arrabel::testing::PickComboRow(*Combo(d, id), row, 1)) << id << " row " << row;
}

class SampleInstallation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    previousHandler = qInstallMessageHandler(CollectPainterWarnings);
    sample_setup::LoadSampleInstallation(SETUP_PROGRAM, kLogin, kPassword, kSecondPassword);
    if (HasFatalFailure()) return;
    // The first user logs on as the README says.
    sample_setup::LogOn(kLogin, kPassword);
  }
  static void TearDownTestSuite() {
    if (tessaly::MainWindow* main = tessaly::GetMainWindow()) {
      main->close();
      delete main;
    }
  }
  void TearDown() override {
    KillOpenDialogs();
    PumpUntil([] { return GetOpenDlgCount() == 0; });
    // Every window of the test painted on a device it could paint.
    QMutexLocker lock(&painterMutex);
    EXPECT_EQ(painterWarnings, std::vector<std::string>{});
    painterWarnings.clear();
  }
};

}  // namespace

TEST_F(SampleInstallation, BarcodesAreThoseTheSystemMakesForTheCustomer) {
  const std::string customer = Sql("SELECT BrontelID FROM kivconfig.tblObjects WHERE ObjectName = 'Cust01'");
  EXPECT_EQ(customer, "01");
  const struct {
    const char* table;
    const char* type;
  } kinds[] = {{"tblPlate", "1"}, {"tblKIV", "2"}, {"tblProbe", "3"}, {"tblBatch", "4"}, {"tblKivDesign", "6"}};
  for (const auto& kind : kinds) {
    std::istringstream rows(Sql(std::string("SELECT NumericID, Barcode FROM cust01.") + kind.table));
    std::string row;
    int count = 0;
    while (std::getline(rows, row)) {
      const std::size_t bar = row.find('|');
      const long id = std::strtol(row.c_str(), nullptr, 10);
      EXPECT_EQ(row.substr(bar + 1), panelry::Common::BuildBarcode(customer, id, kind.type)) << kind.table;
      ++count;
    }
    EXPECT_GT(count, 0) << kind.table;
  }
}

// Each object window: a barcode typed key by key shows its object, and a
// row picked from the selector's list shows that row's barcode.
TEST_F(SampleInstallation, TypedBarcodesAreFoundAndAPickedRowKeepsItsBarcode) {
  const struct {
    const char* what;
    std::function<int()> open;
    int slot;
    int selector;
    const char* table;
    std::function<std::string(hostrel::CBaseDlg&)> shownId;
    std::function<hostrel::CDBQueryResults&(hostrel::CBaseDlg&)> list;
  } windows[] = {
      {"plates", [] { return PlatesDialog("", nullptr); }, hostrel::PlatesSlot, panelry::IDC_PLATES_PLATE, "tblPlate",
       [](hostrel::CBaseDlg& d) { return std::to_string(dynamic_cast<panelry::CPlatesDlg&>(d).PlateId()); },
       [](hostrel::CBaseDlg& d) -> hostrel::CDBQueryResults& {
         return dynamic_cast<panelry::CPlatesDlg&>(d).PlateList();
       }},
      {"slides", [] { return KIVDialog("", nullptr); }, hostrel::SlidesSlot, panelry::IDC_KIVS_KIV, "tblKIV",
       [](hostrel::CBaseDlg& d) { return dynamic_cast<panelry::CKivsDlg&>(d).SelectedId(); },
       [](hostrel::CBaseDlg& d) -> hostrel::CDBQueryResults& { return dynamic_cast<panelry::CKivsDlg&>(d).KivList(); }},
      {"samples", [] { return ProbesDialog("", nullptr); }, hostrel::SamplesSlot, panelry::IDC_PROBES_PROBE, "tblProbe",
       [](hostrel::CBaseDlg& d) { return dynamic_cast<panelry::CProbesDlg&>(d).NumericId(); },
       [](hostrel::CBaseDlg& d) -> hostrel::CDBQueryResults& {
         return dynamic_cast<panelry::CProbesDlg&>(d).ProbeList();
       }},
  };
  for (const auto& w : windows) {
    SCOPED_TRACE(w.what);
    ASSERT_EQ(w.open(), 1);
    hostrel::CBaseDlg* d = hostrel::GetDlg(w.slot);
    ASSERT_NE(d, nullptr);
    hostrel::CDBQueryResults& list = w.list(*d);
    PumpUntil([&] { return list.NumRows() >= 3; });
    ASSERT_GE(list.NumRows(), 3);
    // The second object, typed as a user would type what the list shows.
    const std::string barcode = Sql(std::string("SELECT Barcode FROM cust01.") + w.table + " WHERE NumericID = 2");
    arrabel::testing::ClearByKeys(*d, w.selector);
    arrabel::testing::TypeInto(*d, w.selector, barcode);
    EXPECT_EQ(w.shownId(*d), "2");
    EXPECT_EQ(Combo(*d, w.selector)->GetText(), barcode);
    // The last row of the list, picked from it.
    const int row = list.NumRows() - 1;
    Choose(*d, w.selector, row);
    EXPECT_EQ(w.shownId(*d), list.Get(row, 0));
    EXPECT_EQ(Combo(*d, w.selector)->GetText(), list.Get(row, 1));
    arrabel::testing::SaveScreenshot(*d, std::string("sample_") + w.what);
    KillOpenDialogs();
    PumpUntil([] { return GetOpenDlgCount() == 0; });
  }
}

TEST_F(SampleInstallation, ATypedGeneNameLoadsThatGeneOrSaysItIsNotThere) {
  ASSERT_EQ(GenesDialog("5", nullptr), 1);
  auto* d = dynamic_cast<panelry::CGenesDlg*>(hostrel::GetDlg(hostrel::GenesSlot));
  ASSERT_NE(d, nullptr);
  PumpUntil([d] { return d->GeneId() == "5"; });
  ASSERT_EQ(d->ItemText(panelry::IDC_GENES_NAME), "EGFR");
  const struct {
    const char* typed;
    const char* ending;  // "\n" Enter, "\t" leaving the box
    const char* box;     // the message, if any
    const char* geneId;
    const char* name;
  } cases[] = {
      {"ALB", "\n", nullptr, "7", "ALB"},
      {"NOSUCHGENE", "\n", "Requested Gene not found.", "7", "ALB"},
      {"tp53", "\t", nullptr, "3", "TP53"},
      {"NOSUCHGENE", "\t", "Requested Gene not found.", "3", "TP53"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + (c.ending[0] == '\n' ? " Enter" : " Tab"));
    BoxScript boxes;
    if (c.box) boxes.Expect(c.box);
    // Into the combo's box itself: after a Tab the focus is on its arrow,
    // and a user clicks back into the box.
    QLineEdit& box = *Combo(*d, panelry::IDC_GENES_GENE)->Edit();
    EXPECT_TRUE(arrabel::testing::ClearByKeys(box));
    EXPECT_TRUE(arrabel::testing::TypeInto(box, c.typed));
    EXPECT_TRUE(arrabel::testing::PressKey(box, c.ending[0] == '\n' ? Qt::Key_Return : Qt::Key_Tab));
    QApplication::processEvents();
    EXPECT_EQ(d->GeneId(), c.geneId);
    EXPECT_EQ(d->ItemText(panelry::IDC_GENES_NAME), c.name);
    EXPECT_EQ(Combo(*d, panelry::IDC_GENES_GENE)->GetText(), c.name);
  }
}

TEST_F(SampleInstallation, AWebLinkIsSavedWithItsTypeAndListed) {
  ASSERT_EQ(WebLinkDialog(nullptr), 1);
  auto* d = dynamic_cast<panelry::CWebLinksDlg*>(hostrel::GetDlg(hostrel::WebLinksSlot));
  ASSERT_NE(d, nullptr);
  hostrel::CSSDBCombo* links = Combo(*d, panelry::IDC_WEBLINK_LINK);
  const long before = links->GetRows();
  EXPECT_GE(before, 1);
  panelry_test::OnNextModal(
      [](Dialog& prompt) {
        arrabel::testing::TypeInto(prompt, panelry::IDC_NAME_PROMPT_NAME, "Ensembl");
        EXPECT_TRUE(arrabel::testing::ClickOn(prompt, platform::IDOK));
      },
      d);
  arrabel::testing::ClickOn(*d, panelry::IDC_WEBLINK_NEW);
  arrabel::testing::TypeInto(*d, panelry::IDC_WEBLINK_URL, "https://www.ensembl.org/");
  {
    // No link type chosen: refused, and what was typed stays. The new link keeps the
    // type shown; no click takes a combo's row away, so it is taken here.
    hostrel::SetComboRow(Combo(*d, panelry::IDC_WEBLINK_TYPE), -1);
    BoxScript boxes;
    boxes.Expect("Please select a link type.");
    EXPECT_TRUE(arrabel::testing::ClickOn(*d, panelry::IDC_WEBLINK_APPLY));
    EXPECT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(d->ItemText(panelry::IDC_WEBLINK_URL), "https://www.ensembl.org/");
    EXPECT_TRUE(d->IsModified());
  }
  Choose(*d, panelry::IDC_WEBLINK_TYPE, 0);
  EXPECT_TRUE(arrabel::testing::ClickOn(*d, panelry::IDC_WEBLINK_APPLY));
  EXPECT_FALSE(d->IsModified());
  EXPECT_EQ(links->GetRows(), before + 1);
  EXPECT_EQ(Sql("SELECT count(*) FROM kivconfig.tblExternalDB WHERE Name = 'Ensembl' AND LinkTypeID IS NOT NULL"), "1");
  bool listed = false;
  for (long r = 0; r < links->GetRows(); ++r) listed = listed || links->CellText(r, 1) == "Ensembl";
  EXPECT_TRUE(listed);
}

// The slides with an analysis date were analysed from their generated scans
// during the set-up; the slides window shows one's elements with the values
// the analysis stored and the spot pictures of its scan.
TEST_F(SampleInstallation, AnAnalysedSlideShowsTheElementsOfItsScan) {
  EXPECT_EQ(Sql("SELECT string_agg(KivID || ':' || n, ',' ORDER BY KivID) FROM (SELECT KivID, count(*) AS n FROM "
                "cust01.tblElement GROUP BY KivID) e"),
            "1:288,2:288");
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblKIV WHERE NumericID IN (1, 2) AND CalibCoeff > 0"), "2");
  // The generated spots stand well above the background in both channels.
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblElement WHERE KivID = 1 AND P1Signal > 1000 AND P2Signal > 300"),
            "288");
  EXPECT_EQ(Sql("SELECT count(*) FROM kivstat.tblKivStat WHERE KivId IN (1, 2) AND CustomerId = '01'"), "2");

  ASSERT_EQ(KIVDialog("1", nullptr), 1);
  auto* slides = dynamic_cast<panelry::CKivsDlg*>(hostrel::GetDlg(hostrel::SlidesSlot));
  ASSERT_NE(slides, nullptr);
  PumpUntil([slides] { return slides->SelectedId() == "1"; });
  EXPECT_TRUE(arrabel::testing::ClickOn(*slides, panelry::IDC_KIVS_VIEWELEMENTS));
  PumpUntil([] { return image::TheElementDisplay() != nullptr; });
  image::CElementDisplayDlg* w = image::TheElementDisplay();
  ASSERT_NE(w, nullptr);
  // The rows arrive in pages while the window is shown.
  PumpUntil([w] { return w->RowCountShown() == 288; });
  EXPECT_EQ(w->RowCountShown(), 288);
  for (const int row : {0, 20}) {
    SCOPED_TRACE(row);
    const image::SQuickInfo& shown = w->RowRecord(row);
    EXPECT_EQ(shown.kivId, "1");
    const std::string stored =
        Sql("SELECT g.Name || '|' || round(e.P1Signal) FROM cust01.tblElement e, cust01.tblWell w, cust01.tblGene g "
            "WHERE e.KivID = 1 AND e.Location = " +
            std::to_string(shown.location) +
            " AND w.PlateID = e.PlateID AND w.WellID = e.WellID AND g.NumericID = w.GeneID");
    const auto cell = [w, row](int k) {
      return w->ScreenRow(row).cells[static_cast<std::size_t>(k)]->text().toStdString();
    };
    EXPECT_EQ(cell(1) + "|" + cell(7), stored);
    EXPECT_EQ(cell(5), "012R0001 (" + std::to_string(shown.location) + ")");
    EXPECT_TRUE(w->ScreenRow(row).probe1->ImageValid());
    EXPECT_TRUE(w->ScreenRow(row).probe2->ImageValid());
  }
  // The rows below the grid stand clear of its scroll bar, and the window
  // fits a 1024x768 screen.
  QRect sortRow;
  for (QComboBox* combo : w->findChildren<QComboBox*>()) sortRow = sortRow.united(combo->geometry());
  for (QScrollBar* bar : w->findChildren<QScrollBar*>()) {
    if (bar->orientation() == Qt::Horizontal) {
      EXPECT_FALSE(bar->geometry().intersects(sortRow));
    }
  }
  EXPECT_LE(w->height(), 768);
  EXPECT_LE(w->width(), 1024);
  // The grid opens at its left: the handle of its horizontal bar stands at
  // the left end and is as long as the part of the row in view.
  QScrollBar* across = w->HorizontalBar();
  ASSERT_GT(across->maximum(), 0);
  EXPECT_EQ(across->value(), 0);
  QStyleOptionSlider option;
  option.initFrom(across);
  option.orientation = Qt::Horizontal;
  option.minimum = across->minimum();
  option.maximum = across->maximum();
  option.sliderPosition = option.sliderValue = across->value();
  option.pageStep = across->pageStep();
  option.singleStep = across->singleStep();
  const QRect groove =
      across->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, across);
  const QRect handle =
      across->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, across);
  EXPECT_EQ(handle.left(), groove.left());
  EXPECT_LE(handle.width(), groove.width() / (across->maximum() + 1) + 2)
      << "handle " << handle.width() << " of " << groove.width();
  arrabel::testing::SaveScreenshot(*w, "sample_elements");
  hostrel::DestroyMDIFrame(w->FrameId());
  PumpUntil([] { return hostrel::IsDlgActive(hostrel::ElementDisplaySlot) == 0; });
}

// The scanned slides' recordings lie where Imaging looks for them (the
// slide that was never hybridized has none), and the Imaging window of the
// slide that waits for its analysis shows its scan step's record.
TEST_F(SampleInstallation, ImagingFindsTheScansOfTheScannedSlides) {
  const struct {
    const char* barcode;
    bool scanned;
  } slides[] = {{"012R0001", true}, {"012Y0002", true}, {"01250003", true}, {"012C0004", false}};
  for (const auto& slide : slides)
    EXPECT_EQ(panelry::ScanImagesExist(panelry::Config().scanDir, slide.barcode), slide.scanned) << slide.barcode;

  ASSERT_EQ(KIVDialog("3", nullptr), 1);
  auto* kivs = dynamic_cast<panelry::CKivsDlg*>(hostrel::GetDlg(hostrel::SlidesSlot));
  ASSERT_NE(kivs, nullptr);
  PumpUntil([kivs] { return kivs->SelectedId() == "3"; });
  std::vector<std::string> record;
  std::string shown;
  panelry_test::OnNextModal([&](Dialog& d) {
    shown = d.ItemText(panelry::IDC_IMAGING_KIV);
    auto* grid = d.ItemAs<hostrel::CSSDBGrid>(panelry::IDC_IMAGING_GRID);
    for (long r = 0; grid && r < grid->GetRows(); ++r)
      record.push_back(grid->CellText(r, 1) + "=" + grid->CellText(r, 2));
    EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
  });
  EXPECT_TRUE(arrabel::testing::ClickOn(*kivs, panelry::IDC_KIVS_IMAGE));
  EXPECT_EQ(shown, "01250003");
  EXPECT_EQ(record, (std::vector<std::string>{"Technician=admin", "Scan Date=03/16/2001 15:00:00"}));
}

// The order windows: the service order window finds the array store's
// customer, the manual order lists the spare array of the sample design
// at this machine's location, and the order editor lists the open order.
TEST_F(SampleInstallation, TheOrderWindowsFindTheStoreCustomerTheSpareArrayAndTheOpenOrder) {
  platform::HMODULE module = platform::LoadLibrary("Receiving");
  ASSERT_NE(module, nullptr);
  const auto run = [module](const char* window, std::function<void(Dialog&)> act) {
    panelry_test::OnNextModal([act](Dialog& d) {
      act(d);
      // These windows have no Cancel button: Escape closes them.
      EXPECT_TRUE(arrabel::testing::PressKey(d, Qt::Key_Escape));
    });
    platform::GetProcAddressAs<int()>(module, window)();
  };
  bool storeFound = false;
  run("OrderHybridizations", [&](Dialog& d) {
    storeFound =
        !d.Item(receiving::IDC_SERVICE_SAVE)->isEnabled() && d.Item(receiving::IDC_SERVICE_CANCEL)->isEnabled();
  });
  EXPECT_TRUE(storeFound);

  // The list holds the customer's designs and the store's (third column 0 or
  // 1); the store may hold designs that packages applied there brought.
  std::vector<std::string> designs, arrays;
  run("ManualHybOrderDialog", [&](Dialog& d) {
    hostrel::CSSDBCombo* design = Combo(d, receiving::IDC_MANUAL_DESIGN);
    long customerRow = -1;
    for (long r = 0; r < design->GetRows(); ++r) {
      if (design->CellText(r, 2) != "0") continue;
      designs.push_back(design->CellText(r, 1));
      if (customerRow < 0) customerRow = r;
    }
    if (customerRow >= 0) Choose(d, receiving::IDC_MANUAL_DESIGN, customerRow);
    hostrel::CSSDBCombo* array = Combo(d, receiving::IDC_HYBORDER_ARRAY);
    for (long r = 0; r < array->GetRows(); ++r) arrays.push_back(array->CellText(r, 1));
  });
  EXPECT_EQ(designs, std::vector<std::string>{"Liver 288"});
  EXPECT_EQ(arrays, std::vector<std::string>{"012C0004"});

  std::vector<std::string> orders;
  run("ChangeHybOrderDialog", [&](Dialog& d) {
    hostrel::CSSDBCombo* combo = Combo(d, receiving::IDC_EDIT_ORDERS);
    for (long r = 0; r < combo->GetRows(); ++r) orders.push_back(combo->CellText(r, 1));
  });
  EXPECT_EQ(orders, std::vector<std::string>{"01250003"});
}

// The second user, of the partner company, may work in the sample database
// and its imaging steps but holds none of the administrator's rights.
TEST_F(SampleInstallation, TheSecondUserHoldsFewerRights) {
  EXPECT_EQ(Sql("SELECT c.CompanyName FROM kivconfig.tblPeople p, kivconfig.tblCompany c WHERE c.NumericID = "
                "p.CompanyID AND p.LoginName = 'technician'"),
            "Partner Clinic");
  const long first = std::stol(Sql("SELECT NumericID FROM kivconfig.tblPeople WHERE LoginName = 'admin'"));
  const long second = std::stol(Sql("SELECT NumericID FROM kivconfig.tblPeople WHERE LoginName = 'technician'"));
  const struct {
    const char* privilege;
    int first, second;
  } rights[] = {{"Cust01", 1, 1},      {"Image Analysis", 1, 1}, {"Write Access", 1, 0},
                {"Create User", 1, 0}, {"Create Plates", 1, 0},  {"Brontel", 1, 0}};
  ledgerin::GlobalConnectionUse global;
  for (const auto& r : rights) {
    EXPECT_EQ(ledgerin::VerifyPrivilege(first, r.privilege), r.first) << r.privilege;
    EXPECT_EQ(ledgerin::VerifyPrivilege(second, r.privilege), r.second) << r.privilege;
  }
  EXPECT_EQ(ledgerin::GetDefaultDB(second), ledgerin::GetObjectID("Cust01"));
}

// The sample database is at the version its exports write, and the set-up
// made every folder they write into and the server path the job tickets
// look below.
TEST_F(SampleInstallation, TheSampleIsAtTheVersionItsExportsNeedWithTheirFolders) {
  EXPECT_EQ(Sql("SELECT Version FROM cust01.tblDBInfo"), "2.7.0");
  const fs::path data = platform::ArrabelRoot() / "data" / "Cust01";
  for (const char* sub : {"Analysis", "Export", "Fab", "QC", "Scan", "Transfer"})
    EXPECT_TRUE(fs::is_directory(data / sub)) << sub;
  EXPECT_EQ(ledgerin::GetPathToServer(), platform::ArrabelRoot().string());
}

// The plate group's arrayer order is complete: every figure the job ticket
// prints is there, as the ticket reads it.
TEST_F(SampleInstallation, ThePlateGroupCarriesItsWholeArrayerOrder) {
  ledgerin::GlobalConnectionUse global;
  for (const char* name : {"Tip Rows", "Tip Cols", "Rows of Arrays", "Cols of Arrays", "Rows Per Subarray",
                           "Cols Per Subarray", "Prints Per Well", "Num KIVs Ordered"}) {
    std::string value;
    ledgerin::GetAttributeValue(1, "01", 4, 13, name, value);
    EXPECT_GT(std::atoi(value.c_str()), 0) << name;
  }
}

// The first user holds the sample project with the right to change it.
TEST_F(SampleInstallation, TheFirstUserMayChangeTheSampleProject) {
  EXPECT_EQ(Sql("SELECT Privilege FROM cust01.tblProjectPrivilege p, kivconfig.tblPeople u WHERE p.TreeID = 1 AND "
                "p.UserID = u.NumericID AND u.LoginName = 'admin'"),
            "3");
}

namespace {

// What the status window of slide 012R0001 showed and did when the slide
// was reviewed "Passed QC" and released. The slide is reviewed once in a
// run, by whichever test needs it released first, so that each test finds
// it released whatever order they run in.
struct SlideRelease {
  std::string barcode, productionState, tagBefore, tagAfter, storedTag;
  std::string shownReview, shownExport;
  long reviewStates = 0;
  std::string offeredExport;
  int applied = 0;
};

const SlideRelease& ReleaseTheFirstSlide() {
  static const SlideRelease release = [] {
    SlideRelease r;
    panelry::CKivStatusDlg status("1");
    panelry_test::RunModal(status, [&r](Dialog& d) {
      r.barcode = d.ItemText(panelry::IDC_KIVSTATUS_BARCODE);
      r.productionState = d.ItemText(panelry::IDC_KIVSTATUS_SHIPSTATE);
      r.tagBefore = d.ItemText(panelry::IDC_KIVSTATUS_TAG);
      r.reviewStates = Combo(d, panelry::IDC_KIVSTATUS_QCREVIEW)->GetRows();
      arrabel::testing::SaveScreenshot(d, "sample_status");
      // "Passed QC", picked from the list as a user picks it.
      hostrel::CSSDBCombo* review = Combo(d, panelry::IDC_KIVSTATUS_QCREVIEW);
      long passed = 0;
      while (passed < review->GetRows() && review->CellText(passed, 1) != "Passed QC") ++passed;
      if (passed < review->GetRows()) {
        Choose(d, panelry::IDC_KIVSTATUS_QCREVIEW, static_cast<int>(passed));
        r.shownReview = review->GetText();
        r.shownExport = Combo(d, panelry::IDC_KIVSTATUS_EXPORT)->GetText();
        r.offeredExport = hostrel::GetComboText(Combo(d, panelry::IDC_KIVSTATUS_EXPORT), 0);
        // OK applies and leaves the window open; written, it is no longer modified.
        EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDOK));
        r.applied = dynamic_cast<panelry::CKivStatusDlg&>(d).IsModified() ? 0 : 1;
        r.tagAfter = d.ItemText(panelry::IDC_KIVSTATUS_TAG);
      }
      EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
    });
    r.storedTag = Sql("SELECT Tag FROM cust01.tblKIV WHERE NumericID = 1");
    return r;
  }();
  return release;
}

// Checks that the release of slide 012R0001 went as the README tells it.
void ExpectReleased(const SlideRelease& r) {
  EXPECT_EQ(r.barcode, "012R0001");
  EXPECT_EQ(r.productionState, "Analyzed");
  // The analysis left it to be reviewed.
  EXPECT_EQ(r.tagBefore, "To Be Reviewed");
  // "For Review" and the sample's review states of slides.
  EXPECT_EQ(r.reviewStates, 4);
  // "Passed QC" shows as picked and makes it an export candidate, and
  // Apply releases it.
  EXPECT_EQ(r.shownReview, "Passed QC");
  EXPECT_EQ(r.shownExport, "Export Candidate");
  EXPECT_EQ(r.offeredExport, "1");
  EXPECT_EQ(r.applied, 1);
  EXPECT_EQ(r.tagAfter, "Candidate");
  EXPECT_EQ(r.storedTag, "1");
}

}  // namespace

// An analysed slide shows its production state, is reviewed and released
// for export in its status window, and its elements are exported in bulk
// into the transfer folder that the set-up made.
TEST_F(SampleInstallation, AnAnalysedSlideIsReviewedReleasedAndExported) {
  EXPECT_EQ(Sql("SELECT string_agg(Barcode || ':' || ShipState, ',' ORDER BY NumericID) FROM cust01.tblKIV"),
            "012R0001:8,012Y0002:8,01250003:7,012C0004:5");
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblScientificReviewCodes") + "," +
                Sql("SELECT count(*) FROM cust01.tblValidationStatus"),
            "4,3");
  ExpectReleased(ReleaseTheFirstSlide());

  platform::HMODULE bulkrow = platform::LoadLibrary("Bulkrow");
  ASSERT_NE(bulkrow, nullptr);
  auto* exportSlides = platform::GetProcAddressAs<long(const char*)>(bulkrow, "ExportBULKROW");
  ASSERT_NE(exportSlides, nullptr);
  panelry_test::OnNextModal([](Dialog& d) {
    EXPECT_TRUE(arrabel::testing::TypeOver(d, 1000, "Liver study"));
    arrabel::testing::ClickOn(d, platform::IDOK);
  });
  BoxScript boxes;
  boxes.Expect("Exporting KIV(s) to BULKROW files completed.");
  ASSERT_EQ(exportSlides("( 1, 2 )"), 1);
  const std::string id = Sql("SELECT max(ExportID) FROM cust01.tblBULKROWExport");
  EXPECT_EQ(Sql("SELECT ExportState || '|' || ExperimentName FROM cust01.tblBULKROWExport WHERE ExportID = " + id),
            "1|Liver study");
  const fs::path set = platform::ArrabelRoot() / "data" / "Cust01" / "Transfer" / ("BULKROWSet" + id);
  EXPECT_TRUE(fs::is_regular_file(set / (id + ".lst")));
  EXPECT_EQ(std::distance(fs::directory_iterator(set), fs::directory_iterator()), 5)
      << "the list, the look-up, the array file and a file per slide";
}

namespace {

// The export dialog's export types and controls.
enum : int {
  kExportAdd = 5,
  kExportAvailable = 1049,
  kExportList = 1050,
  kExportExport = 1055,
  kExportCount = 1057,
  kExportClose = 1058,
  kExportTypes = 1257,
};

// The lines of a program's output.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// "Rows per table exported" of an export's information file: table and count.
std::map<std::string, int> RowsPerTable(const std::string& information) {
  std::map<std::string, int> rows;
  for (const std::string& line : Lines(information)) {
    std::istringstream fields(line);
    std::string table, rowWord;
    int count = 0;
    if (fields >> table >> count >> rowWord && rowWord == "row(s)") rows[table] = count;
  }
  return rows;
}

// The utilities window opened from the main window's list bar, at the tab;
// null when it does not open.
tessaly::UtilitiesWindow* UtilitiesAtTab(int tab) {
  tessaly::MainWindow* main = tessaly::GetMainWindow();
  if (!main || !arrabel::testing::ClickToolBoxItem(*main->SSMenuBar(), 0, "Utilities")) return nullptr;
  QApplication::processEvents();
  tessaly::UtilitiesWindow* utilities = tessaly::GetUtilitiesWindow();
  if (!utilities) return nullptr;
  EXPECT_TRUE(arrabel::testing::ClickTab(*utilities->ssUtilities, tab));
  QApplication::processEvents();
  return utilities;
}

// What the export of slide 012R0001 as a transfer package showed.
struct ExportedPackage {
  std::string exportType, transferTitle, packageName, packagePath;
};

// Slide 012R0001 exported as a transfer package the way a user does it: the
// utilities window's Admin tab, Export, the slide added to the list with the
// type "Arrabel Export File (*.cab)", and Export in the transfer dialog.
void ExportTheFirstSlide(ExportedPackage& shown) {
  tessaly::UtilitiesWindow* utilities = UtilitiesAtTab(tessaly::kTabAdmin);
  ASSERT_NE(utilities, nullptr);
  ASSERT_TRUE(utilities->Button("cmdExportBulkrow")->isEnabled());

  BoxScript boxes;
  boxes.Expect("1 item(s) added.").Expect("generated successfully.");
  panelry_test::OnNextModal([&](Dialog& d) {
    // Closed on every way out, a failed check included.
    struct Closer {
      Dialog& d;
      ~Closer() {
        if (d.isVisible()) {
          EXPECT_TRUE(arrabel::testing::ClickOn(d, kExportClose));
        }
      }
    } closer{d};
    shown.exportType = d.GetString(kExportTypes, d.GetCurSel(kExportTypes));
    auto* available = d.ItemAs<hostrel::CSSDBGrid>(kExportAvailable);
    ASSERT_TRUE(PumpUntil([&] { return available->GetRows() == 4; })) << available->GetRows();
    int row = 0;
    while (row < available->GetRows() && hostrel::GetColText(available, row, 1) != "012R0001") ++row;
    ASSERT_LT(row, available->GetRows());
    ASSERT_TRUE(arrabel::testing::ClickCell(*available, row, 1));
    EXPECT_TRUE(arrabel::testing::ClickOn(d, kExportAdd));
    EXPECT_EQ(d.ItemText(kExportCount), "1");
    EXPECT_EQ(hostrel::GetColText(d.ItemAs<hostrel::CSSDBGrid>(kExportList), 0, 1), "012R0001");
    panelry_test::OnNextModal(
        [&](Dialog& transferDialog) {
          shown.transferTitle = transferDialog.Title();
          shown.packageName = transferDialog.ItemText(transfer::CTransferDlg::IDC_FILE_NAME);
          shown.packagePath = transferDialog.ItemText(transfer::CTransferDlg::IDC_FILE_PATH);
          arrabel::testing::SaveScreenshot(transferDialog, "sample_transfer_export");
          EXPECT_TRUE(arrabel::testing::ClickOn(transferDialog, transfer::CTransferDlg::IDC_START));
        },
        &d);
    EXPECT_TRUE(arrabel::testing::ClickOn(d, kExportExport));
  });
  EXPECT_TRUE(arrabel::testing::ClickOn(*utilities->Button("cmdExportBulkrow")));
  utilities->CloseWindow();
}

}  // namespace

// The released slide is exported as a transfer package the way a user does
// it: the utilities window's Admin tab, Export, the slide added to the list
// with the type "Arrabel Export File (*.cab)", and Export in the transfer
// dialog. The package is a cabinet that outside tools read, with the data
// file, the slide's analysis and its QC report; its information file lists
// the slide and the rows of each table, and the transfer is recorded.
TEST_F(SampleInstallation, AReleasedSlideIsExportedAsATransferPackage) {
  ExpectReleased(ReleaseTheFirstSlide());
  ExportedPackage shown;
  ExportTheFirstSlide(shown);
  if (HasFatalFailure()) return;
  const auto& [exportType, transferTitle, packageName, packagePath] = shown;
  EXPECT_EQ(exportType, "Arrabel Export File (*.cab) ");
  EXPECT_EQ(transferTitle, "Export Database to File");

  // The next transfer of the customer, numbered and recorded as made.
  const std::string transferId =
      Sql("SELECT max(TransferID) FROM kivproduction.tblDBTransfer WHERE CustomerID = '01' AND TransferState = 1");
  ASSERT_FALSE(transferId.empty());
  const std::string base =
      Sql("SELECT Filename FROM kivproduction.tblDBTransfer WHERE CustomerID = '01' AND "
          "TransferID = " +
          transferId);
  EXPECT_EQ(packageName, base);
  ASSERT_GT(base.size(), 4u);
  const std::string stem = base.substr(0, base.size() - 4);
  // Shown in the machine's own form.
  EXPECT_EQ(packagePath, platform::MapPath(panelry::Config().rootDir + "\\Transfer\\" + base).string());
  const fs::path transferFolder = platform::ArrabelRoot() / "data" / "Cust01" / "Transfer";
  const fs::path package = transferFolder / base;
  ASSERT_TRUE(fs::is_regular_file(package)) << package;

  // The members, as the cabinet tools of another site list them.
  std::string listing;
  ASSERT_EQ(arrabel::testing::RunProgram({"gcab", "-t", package.string()}, &listing), 0) << listing;
  EXPECT_EQ(Lines(listing),
            (std::vector<std::string>{"Transfer\\" + stem + ".dat", "Analysis\\012R0001.PAR", "QC\\QC012R0001.PDF"}));
  const fs::path unpacked = platform::TempDirectory() / "sample-package";
  fs::remove_all(unpacked);
  fs::create_directories(unpacked);
  std::string out;
  ASSERT_EQ(arrabel::testing::RunProgram({"cabextract", "-q", "-d", unpacked.string(), package.string()}, &out), 0)
      << out;
  const std::vector<std::string> header = Lines(sample_setup::ReadText(unpacked / "Transfer" / (stem + ".dat")));
  ASSERT_GE(header.size(), 9u);
  EXPECT_EQ(header[4], "// File Name: " + base);
  EXPECT_EQ(header[5], "// Customer ID: 01");
  EXPECT_EQ(header[6], "// Transfer ID: " + transferId);
  EXPECT_EQ(header[7], "// Database version: 2.7.0");
  EXPECT_EQ(fs::file_size(unpacked / "QC" / "QC012R0001.PDF"),
            fs::file_size(platform::ResolvePath((transferFolder.parent_path() / "QC" / "QC012R0001.pdf").string())));

  // The export's information files beside the package: the slide with its
  // two samples, and the rows written of each table.
  const std::string slides = sample_setup::ReadText(transferFolder / (stem + ".kiv"));
  EXPECT_NE(slides.find("\r\n012R0001\r\n"), std::string::npos) << slides;
  EXPECT_NE(slides.find("Cy3 : "), std::string::npos) << slides;
  EXPECT_NE(slides.find("Cy5 : "), std::string::npos) << slides;
  const std::map<std::string, int> rows = RowsPerTable(sample_setup::ReadText(transferFolder / (stem + ".hst")));
  EXPECT_EQ(rows.count("tblKiv") ? rows.at("tblKiv") : -1, 1);
  EXPECT_EQ(rows.count("tblElement") ? rows.at("tblElement") : -1, 288);
  EXPECT_EQ(rows.count("tblProbe") ? rows.at("tblProbe") : -1, 2);
  // The slide is marked exported; its request rows are gone.
  EXPECT_EQ(Sql("SELECT Tag FROM cust01.tblKIV WHERE NumericID = 1"), "2");
  EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblDBTransferDetails WHERE CustomerID = '01' AND TransferID = " +
                transferId),
            "0");
}

// The Quorvane tab's Export asks the transfer server's export queue for an
// export; without that queue it says so and queues nothing.
TEST_F(SampleInstallation, TheExportRequestSaysTheRequestQueueIsNotInstalled) {
  tessaly::UtilitiesWindow* utilities = UtilitiesAtTab(tessaly::kTabQuorvane);
  ASSERT_NE(utilities, nullptr);
  std::string title, status;
  panelry_test::OnNextModal([&](Dialog& d) {
    title = d.Title();
    EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDOK));
    status = d.ItemText(transfer::CRequestDlgBase::IDC_STATUS);
    EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
  });
  EXPECT_TRUE(arrabel::testing::ClickOn(*utilities->Button("cmdExport")));
  utilities->CloseWindow();
  EXPECT_EQ(title, "Create Export Request");
  EXPECT_EQ(status, "The transfer server's request queue is not installed.");
}

// The QC Report button on a machine where no program opens PDF files says
// where the report is instead of doing nothing.
TEST_F(SampleInstallation, TheQcReportSaysWhereItIsWhenNoProgramOpensPdfFiles) {
  const fs::path report =
      platform::ResolvePath((platform::ArrabelRoot() / "data" / "Cust01").string() + "\\Qc\\QC012R0001.pdf");
  ASSERT_TRUE(fs::is_regular_file(report)) << report << " (written by the analysis of the set-up)";
  // The desktop's association folders: one empty folder, for this test only.
  const fs::path desktop = platform::TempDirectory() / "no-desktop-programs";
  fs::create_directories(desktop / "applications");
  std::vector<std::pair<const char*, std::string>> kept;
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS"}) {
    const char* value = std::getenv(name);
    kept.emplace_back(name, value ? value : "");
    setenv(name, desktop.c_str(), 1);
  }
  ASSERT_EQ(KIVDialog("1", nullptr), 1);
  auto* slides = dynamic_cast<panelry::CKivsDlg*>(hostrel::GetDlg(hostrel::SlidesSlot));
  ASSERT_NE(slides, nullptr);
  PumpUntil([slides] { return slides->SelectedId() == "1"; });
  {
    BoxScript boxes;
    boxes.Expect("No program is set to open PDF files; the report is at " + report.string());
    EXPECT_TRUE(arrabel::testing::ClickOn(*slides, panelry::IDC_KIVS_QCREPORT));
  }
  for (const auto& [name, value] : kept) {
    if (value.empty())
      unsetenv(name);
    else
      setenv(name, value.c_str(), 1);
  }
}

// The QC report that the set-up's analysis wrote finds the sample's control
// plate in the slide's batch and prints its controls on its second page.
TEST_F(SampleInstallation, TheQcReportFindsTheControlPlateOfTheBatch) {
  const fs::path report =
      platform::ResolvePath((platform::ArrabelRoot() / "data" / "Cust01").string() + "\\Qc\\QC012R0001.pdf");
  ASSERT_TRUE(fs::is_regular_file(report)) << report;
  std::string text;
  ASSERT_EQ(arrabel::testing::RunProgram({"pdftotext", report.string(), "-"}, &text), 0) << text;
  EXPECT_EQ(text.find("No Control Plate"), std::string::npos) << text;
  EXPECT_NE(text.find("Controls (01120003)"), std::string::npos) << text;
  EXPECT_NE(text.find("Ratio Controls"), std::string::npos) << text;
}

// The QC report's program is started in the report's folder below the data
// root, where its file dialogs then start.
TEST_F(SampleInstallation, TheQcReportIsOpenedInItsOwnFolder) {
  const fs::path report =
      platform::ResolvePath((platform::ArrabelRoot() / "data" / "Cust01").string() + "\\Qc\\QC012R0001.pdf");
  ASSERT_TRUE(fs::is_regular_file(report)) << report;
  const fs::path seen = platform::TempDirectory() / "qc-opener-seen";
  const fs::path opener = platform::TempDirectory() / "qc-opener.sh";
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s|%s' \"$(pwd -P)\" \"$1\" > " << seen.string() << ".part && mv "
                        << seen.string() << ".part " << seen.string() << "\n";
  fs::permissions(opener, fs::perms::owner_all);
  setenv("ARRABEL_DESKTOP_OPENER", opener.c_str(), 1);
  ASSERT_EQ(KIVDialog("1", nullptr), 1);
  auto* slides = dynamic_cast<panelry::CKivsDlg*>(hostrel::GetDlg(hostrel::SlidesSlot));
  ASSERT_NE(slides, nullptr);
  PumpUntil([slides] { return slides->SelectedId() == "1"; });
  EXPECT_TRUE(arrabel::testing::ClickOn(*slides, panelry::IDC_KIVS_QCREPORT));
  PumpUntil([&] { return fs::exists(seen); }, std::chrono::seconds(20));
  unsetenv("ARRABEL_DESKTOP_OPENER");
  EXPECT_EQ(sample_setup::ReadText(seen), fs::canonical(report.parent_path()).string() + "|" + report.string());
}

namespace {

// The utilities window's Databases tab: the database's row clicked with the
// mouse, then Apply; the window is left open.
void SwitchDatabaseInTheWindow(const std::string& name) {
  tessaly::UtilitiesWindow* utilities = UtilitiesAtTab(tessaly::kTabDatabases);
  ASSERT_NE(utilities, nullptr);
  auto& grid = tessaly::FormControl<tessaly::GridControl>(utilities, "sgrdDPDatabases");
  long row = 0;
  while (row < grid.GetRows() && tessaly::GetRowCellValue(grid, "Name", row) != name) ++row;
  ASSERT_LT(row, grid.GetRows()) << name;
  ASSERT_TRUE(arrabel::testing::ClickCell(grid, static_cast<int>(row), 1));
  QApplication::processEvents();
  EXPECT_EQ(tessaly::TextOf(tessaly::FormControl<QWidget>(utilities, "txtDPName")), name);
  EXPECT_TRUE(arrabel::testing::ClickOn(*utilities->findChild<QPushButton*>("btnDBApply")));
  QApplication::processEvents();
  EXPECT_EQ(tessaly::GetDatabaseName(), name);
  EXPECT_EQ(utilities->txtDatabase->text().toStdString(), name);
}

}  // namespace

// The README's step 5 to its end: the package made from 012R0001 is applied
// at the sample's second database, the array store's: the user switches to
// it in the Databases tab, opens Synchronize on the Admin tab, types where
// the package is and starts it. The store then holds the slide with its
// elements, its samples and its analysis file; the user switches back.
TEST_F(SampleInstallation, ThePackageOfTheFirstSlideIsAppliedAtTheSecondDatabase) {
  ExpectReleased(ReleaseTheFirstSlide());
  ExportedPackage exported;
  ExportTheFirstSlide(exported);
  if (HasFatalFailure()) return;
  const fs::path package = platform::ArrabelRoot() / "data" / "Cust01" / "Transfer" / exported.packageName;
  ASSERT_TRUE(fs::is_regular_file(package)) << package;
  EXPECT_EQ(Sql("SELECT count(*) FROM kivstore.tblKIV WHERE Barcode = '012R0001'"), "0");

  // Back at the sample database whatever happens below.
  struct BackToTheSample {
    ~BackToTheSample() {
      if (tessaly::GetDatabaseName() == "Cust01") return;
      if (tessaly::UtilitiesWindow* w = tessaly::GetUtilitiesWindow())
        w->SetDefaultDatabase(std::stol(Sql("SELECT NumericID FROM kivconfig.tblObjects WHERE ObjectName = 'Cust01'")));
    }
  } back;
  SwitchDatabaseInTheWindow("KIVStore");
  if (HasFatalFailure()) return;
  tessaly::UtilitiesWindow* utilities = UtilitiesAtTab(tessaly::kTabAdmin);
  ASSERT_NE(utilities, nullptr);
  std::string title;
  {
    BoxScript boxes;
    boxes.Expect("We recommend that you make a backup of the database", platform::IDYES).Expect("Import completed.");
    panelry_test::OnNextModal([&](Dialog& d) {
      title = d.Title();
      arrabel::testing::ClearByKeys(d, transfer::CTransferDlg::IDC_FILE_PATH);
      arrabel::testing::TypeInto(d, transfer::CTransferDlg::IDC_FILE_PATH, package.parent_path().string());
      arrabel::testing::TypeInto(d, transfer::CTransferDlg::IDC_FILE_NAME, package.filename().string());
      arrabel::testing::SaveScreenshot(d, "sample_synchronize");
      arrabel::testing::ClickOn(d, transfer::CTransferDlg::IDC_START);
      if (d.isVisible()) arrabel::testing::ClickOn(d, platform::IDOK);
    });
    EXPECT_TRUE(arrabel::testing::ClickOn(*utilities->Button("cmdImport")));
  }
  EXPECT_EQ(title, "Synchronize");

  // The store holds the slide as the sample database has it.
  EXPECT_EQ(Sql("SELECT count(*) FROM kivstore.tblKIV WHERE Barcode = '012R0001'"), "1");
  EXPECT_EQ(Sql("SELECT count(*) FROM kivstore.tblElement e, kivstore.tblKIV k WHERE e.KivID = k.NumericID AND "
                "k.Barcode = '012R0001'"),
            "288");
  EXPECT_EQ(Sql("SELECT string_agg(p.Barcode, ',' ORDER BY p.Barcode) FROM kivstore.tblProbe p, kivstore.tblKIV k "
                "WHERE k.Barcode = '012R0001' AND p.NumericID IN (k.Probe1ID, k.Probe2ID)"),
            Sql("SELECT string_agg(p.Barcode, ',' ORDER BY p.Barcode) FROM cust01.tblProbe p, cust01.tblKIV k "
                "WHERE k.Barcode = '012R0001' AND p.NumericID IN (k.Probe1ID, k.Probe2ID)"));
  EXPECT_TRUE(platform::FindPathNoCase(platform::ArrabelRoot() / "data" / "KIVStore" / "Analysis" / "012R0001.par")
                  .has_value());
  // Every well of the slide's plates points at its gene, by name as the
  // sample database has it.
  const std::string wellGenes =
      "SELECT count(*) || ' ' || string_agg(g.Name, ',' ORDER BY w.PlateID, w.WellID) FROM %1.tblWell w, "
      "%1.tblGene g, %1.tblBatchDtls d, %1.tblKIV k WHERE g.NumericID = w.GeneID AND w.PlateID = d.PlateID AND "
      "d.BatchID = k.BatchID AND k.Barcode = '012R0001'";
  const std::string atStore = Sql(QString::fromStdString(wellGenes).arg("kivstore").toStdString());
  EXPECT_EQ(atStore.substr(0, 4), "288 ");
  EXPECT_EQ(atStore, Sql(QString::fromStdString(wellGenes).arg("cust01").toStdString()));

  SwitchDatabaseInTheWindow("Cust01");
  if (tessaly::UtilitiesWindow* w = tessaly::GetUtilitiesWindow()) w->CloseWindow();
}
