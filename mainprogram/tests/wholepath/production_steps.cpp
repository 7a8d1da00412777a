// Production at site A and the hybridization of its slide, through the
// windows the main program opens: plates made and given their clones by a
// plate import, a design with its design plates and gene layout, a plate
// set of the plates, a batch ordered from the set with its arrayer
// parameters, the arrayer's order files, slides created from the arrayer's
// position file, their labels on the label printer and the batch's job
// ticket; then the batch graded, approved and validated in the batch
// processing form, which releases its slides, two samples, a hybridization
// order pairing them with a slide and the slide hybridized as ordered.

#include <gmock/gmock.h>
#include <QLineEdit>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "dataimport/Gathrin.h"
#include "dialogmanager/Hostrel.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/arrays/ArrayerFiles.h"
#include "dialogs/panelry/arrays/CreateArrays.h"
#include "dialogs/panelry/batches/BatchLabels.h"
#include "dialogs/panelry/batches/Batches.h"
#include "dialogs/panelry/designs/Designs.h"
#include "dialogs/panelry/plates/Plates.h"
#include "dialogs/panelry/samples/Samples.h"
#include "dialogs/panelry/slides/Slides.h"
#include "dialogs/tests/support/Modal.h"
#include "dialogs/tests/support/ServerClock.h"
#include "mainprogram/MainWindow.h"
#include "mainprogram/tests/wholepath/WholePath.h"
#include "mainprogram/tests/wholepath/production_support.h"
#include "platform/core/Exports.h"
#include "platform/core/Paths.h"
#include "printers/labelwright/tests/FakePrinter.h"
#include "printers/ticketry/tests/Templates.h"
#include "processing/processing/BatchForm.h"
#include "processing/processing/Grading.h"
#include "receiving/Receiving.h"
#include "receiving/receiving/HybOrderDialog.h"
#include "receiving/receiving/HybOrders.h"
#include "receiving/receiving/PlateSetWindows.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace wholepath {

namespace {

namespace fs = std::filesystem;
using arrabel::testing::BoxScript;
using arrabel::testing::ChooserScript;
using arrabel::testing::ClickOn;
using arrabel::testing::PumpUntil;
using arrabel::testing::SaveScreenshot;
using panelry_test::OnNextModal;
using platform::ui::Dialog;
using production::ChooseRow;
using production::Retype;
using production::Sql;

// The new objects' names; the sample laboratory has "Liver 288", "March
// print", plates 011O0001 to 01120003 and samples 013U0001 to 013F0004.
constexpr const char* kDesignName = "Whole Path 192";
constexpr const char* kDesignShortName = "WP192";
constexpr const char* kLotSource = "In-house library";  // the sample's design plate source
constexpr const char* kPlateType = "96 Well";
constexpr const char* kPlateSetName = "Whole path set";
constexpr const char* kBatchName = "Whole path print";
constexpr int kSlidesOrdered = 3;
// The samples, Cy3 first.
const std::pair<std::string, std::string> kSamples[] = {{"Whole path control", "Cy3"}, {"Whole path treated", "Cy5"}};
const std::vector<std::string> kLots = {"WPL-0001", "WPL-0002"};
// The sample's clones, by clone id and source.
const std::vector<production::Clone> kClones = {
    {"1000101", "IMAGE Consortium"}, {"1000102", "IMAGE Consortium"}, {"1000103", "IMAGE Consortium"},
    {"1000104", "IMAGE Consortium"}, {"1000105", "IMAGE Consortium"}, {"1000106", "IMAGE Consortium"},
    {"1000107", "IMAGE Consortium"}, {"1000108", "IMAGE Consortium"}, {"2000201", "In-house library"},
    {"2000202", "In-house library"}, {"2000203", "In-house library"}, {"2000204", "In-house library"}};
// Another order of the clones than the sample's plates have: down the
// columns, shifted on the second plate.
int CloneOfWell(int plate, int well) {
  return ((well - 1) / 12 + (well - 1) % 12 * 5 + plate * 7) % 12;
}

// The server's date, read by the harness: the day the windows stamp.
std::string Today() {
  return panelry_test::ServerDate();
}

// The current user as the user lists show it: "login (first last)".
std::string UserEntry() {
  std::string entry;
  ledgerin::UserIDtoUserName(static_cast<int>(panelry::Config().userId), entry);
  return entry;
}

// Where the steps put the laboratory's own files.
fs::path WorkFolder(const Path& path) {
  const fs::path folder = path.a.dataFolder / "Fab" / "wholepath";
  fs::create_directories(folder);
  return folder;
}

// The plates dialog: two new plates of the design's lots, then their wells'
// clones from a plate import file.
void MakePlates(Path& path) {
  ASSERT_EQ(PlatesDialog("", nullptr), 1);
  auto* plates = dynamic_cast<panelry::CPlatesDlg*>(hostrel::GetDlg(hostrel::PlatesSlot));
  ASSERT_NE(plates, nullptr);
  bool made = false;
  OnNextModal([&](Dialog& d) {
    ChooseRow(d, panelry::IDC_NEWPLATES_TYPE, kPlateType, 1);
    for (const std::string& lot : kLots) {
      Retype(d, panelry::IDC_NEWPLATES_REFERENCE, lot);
      BoxScript boxes;
      boxes.Expect("One plate was created with 96 wells");
      ClickOn(d, panelry::IDC_NEWPLATES_CREATE);
    }
    SaveScreenshot(d, "wholepath_new_plates");
    made = true;
    ClickOn(d, panelry::IDC_NEWPLATES_CLOSE);
  });
  ClickOn(*plates, panelry::IDC_PLATES_NEW);
  ASSERT_TRUE(made);
  const std::string rows =
      Sql("SELECT string_agg(Barcode, ',' ORDER BY ReferenceID) FROM cust01.tblPlate WHERE "
          "ReferenceID IN ('" +
          kLots[0] + "', '" + kLots[1] + "')");
  path.plateBarcodes = production::SplitList(rows);
  ASSERT_EQ(path.plateBarcodes.size(), kLots.size()) << rows;

  // The plate import wizard, from the first new plate: the plate import
  // file, whose clones' genes are all known.
  const std::string first =
      Sql("SELECT NumericID FROM cust01.tblPlate WHERE Barcode = '" + path.plateBarcodes[0] + "'");
  ASSERT_EQ(PlatesDialog(first.c_str(), nullptr), 1);
  ASSERT_TRUE(plates->IsItemEnabled(panelry::IDC_PLATES_IMPORT));
  const fs::path file = WorkFolder(path) / "wholepath.plt";
  production::WriteFile(file, production::PlateImportFile(path.plateBarcodes, kClones, &CloneOfWell));
  ChooserScript choosers;
  choosers.Expect("Select Plate Import File", file.string());
  bool imported = false;
  production::OnNextModalOf<gathrin::CPlateImportMethodDlg>([&](gathrin::CPlateImportMethodDlg& method) {
    SaveScreenshot(method, "wholepath_plate_import_method");
    production::OnNextModalOf<gathrin::CPlateImportFileDlg>([&](gathrin::CPlateImportFileDlg& step) {
      ClickOn(step, gathrin::CPlateImportFileDlg::kBrowse);
      SaveScreenshot(step, "wholepath_plate_import_file");
      imported = true;
      ClickOn(step, gathrin::CPlateImportFileDlg::kSkipNewGenes);
    });
    ClickOn(method, platform::IDOK);
  });
  ClickOn(*plates, panelry::IDC_PLATES_IMPORT);
  ASSERT_TRUE(PumpUntil([&] { return imported; }));
  // Every well holds its clone's gene.
  for (std::size_t p = 0; p < path.plateBarcodes.size(); ++p) {
    std::string expected;
    for (int well = 1; well <= 96; ++well)
      expected +=
          (well > 1 ? "," : "") + kClones[static_cast<std::size_t>(CloneOfWell(static_cast<int>(p), well))].cloneId;
    EXPECT_EQ(Sql("SELECT string_agg(g.CloneID, ',' ORDER BY w.WellID) FROM cust01.tblWell w JOIN cust01.tblPlate p "
                  "ON p.NumericID = w.PlateID JOIN cust01.tblGene g ON g.NumericID = w.GeneID WHERE p.Barcode = '" +
                  path.plateBarcodes[p] + "'"),
              expected)
        << path.plateBarcodes[p];
  }
  // Each plate named after its lot.
  for (std::size_t p = 0; p < path.plateBarcodes.size(); ++p) {
    const std::string id = Sql("SELECT NumericID FROM cust01.tblPlate WHERE Barcode = '" + path.plateBarcodes[p] + "'");
    ASSERT_EQ(PlatesDialog(id.c_str(), nullptr), 1);
    Retype(*plates, panelry::IDC_PLATES_NAME, "Whole path " + kLots[p]);
    ClickOn(*plates, panelry::IDC_PLATES_APPLY);
    EXPECT_EQ(Sql("SELECT Name FROM cust01.tblPlate WHERE NumericID = " + id), "Whole path " + kLots[p]);
  }
  SaveScreenshot(*plates, "wholepath_plates");
  ClickOn(*plates, panelry::IDC_PLATES_CLOSE);
}

// The array design dialog: a new design of four tips, its design plates
// and gene layout loaded from their files.
void MakeDesign(Path& path) {
  ASSERT_EQ(KivDesignDialog("", nullptr), 1);
  auto* d = dynamic_cast<panelry::CKivDesignDlg*>(hostrel::GetDlg(hostrel::SlideDesignSlot));
  ASSERT_NE(d, nullptr);
  ClickOn(*d, panelry::IDC_DESIGN_NEW);
  path.designId = d->Design().DesignID;
  ASSERT_GT(path.designId, 1);
  path.designName = kDesignName;
  Retype(*d, panelry::IDC_DESIGN_NAME, kDesignName);
  Retype(*d, panelry::IDC_DESIGN_SHORTNAME, kDesignShortName);
  Retype(*d, panelry::IDC_DESIGN_DESCRIPTION, "Two plates of the whole path, four tips");
  ChooseRow(*d, panelry::IDC_DESIGN_TYPE, "Standard", 1);
  EXPECT_EQ(d->ItemText(panelry::IDC_DESIGN_TIPS), "4");

  const fs::path plates = WorkFolder(path) / "wholepath.dsg";
  const fs::path genes = WorkFolder(path) / "wholepath.gen";
  production::WriteFile(plates, production::DesignPlateFile(kLots, kLotSource));
  production::WriteFile(genes, production::GeneLayoutFile(kLots, kLotSource, kClones, &CloneOfWell));
  {
    BoxScript boxes;
    boxes.Expect("Do you want to save changes? ", platform::IDYES);
    ChooserScript choosers;
    choosers.Expect("Import Design Plate File", plates.string());
    ClickOn(*d, panelry::IDC_DESIGN_LOADPLATES);
  }
  EXPECT_EQ(d->ItemText(panelry::IDC_DESIGN_ELEMENTS), "192");
  {
    ChooserScript choosers;
    choosers.Expect("Import Gene Layout File", genes.string());
    ClickOn(*d, panelry::IDC_DESIGN_LOADGENES);
  }
  if (d->IsModified()) {
    BoxScript boxes;
    boxes.Expect("Do you want to save changes? ", platform::IDYES);
    ClickOn(*d, panelry::IDC_DESIGN_APPLY);
  }
  SaveScreenshot(*d, "wholepath_design");
  const std::string id = std::to_string(path.designId);
  EXPECT_EQ(Sql("SELECT Name || '|' || ShortName || '|' || NumTips || '|' || NumElements || '|' || RowsperSubArray || "
                "'x' || ColsperSubArray FROM cust01.tblKivDesign WHERE NumericID = " +
                id),
            std::string(kDesignName) + "|" + kDesignShortName + "|4|192|7x7");
  EXPECT_EQ(Sql("SELECT string_agg(p.LotNo, ',' ORDER BY d.PlateIndex) FROM cust01.tblKivDesignDtls d JOIN "
                "cust01.tblKivDesignPlate p ON p.NumericID = d.GDPlateID WHERE d.DesignID = " +
                id),
            kLots[0] + "," + kLots[1]);
  // Each element of the design has its design well, and the well its gene.
  EXPECT_EQ(Sql("SELECT count(*) || '/' || count(w.GeneID) FROM cust01.tblKivDesignElements e JOIN "
                "cust01.tblKivDesignWell w ON w.GDPlateID = e.GDPlateID AND w.GDWellID = e.GDWellID WHERE "
                "e.DesignID = " +
                id),
            "192/192");
  ClickOn(*d, panelry::IDC_DESIGN_CLOSE);
}

// The plate set form: a manual set of the design filled from a plate set
// list whose plates have passed.
long MakePlateSet(Path& path) {
  const std::string designBarcode =
      Sql("SELECT Barcode FROM cust01.tblKivDesign WHERE NumericID = " + std::to_string(path.designId));
  platform::HMODULE receiving = platform::LoadLibrary("Receiving");
  EXPECT_NE(receiving, nullptr);
  if (!receiving) return 0;
  EXPECT_EQ(platform::GetProcAddressAs<int(const char*, QWidget*)>(receiving, "PlateSetDialog")("", nullptr), 1);
  auto* form = dynamic_cast<receiving::CPlateSetDlg*>(hostrel::GetDlg(hostrel::PlateSetSlot));
  EXPECT_NE(form, nullptr);
  if (!form) return 0;
  {
    BoxScript boxes;
    OnNextModal([&](Dialog& d) {
      ChooseRow(d, receiving::IDC_NEWSETS_DESIGN, designBarcode, 1);
      production::PickByKeys(d, receiving::IDC_NEWSETS_TYPE, 0);  // "Manual Plate Set"
      SaveScreenshot(d, "wholepath_new_plate_set");
      boxes.Expect("You will be creating 1 Plate Sets from Design: " + designBarcode, platform::IDYES);
      ClickOn(d, platform::IDOK);
    });
    ClickOn(*form, receiving::IDC_PLATESET_NEW);
  }
  const long setId = form->Record().id;
  EXPECT_GT(setId, 0);
  Retype(*form, receiving::IDC_PLATESET_NAME, kPlateSetName);
  ClickOn(*form, receiving::IDC_PLATESET_APPLY);

  const fs::path list = WorkFolder(path) / "wholepath.pls";
  production::WriteFile(list, production::PlateSetFile(path.plateBarcodes, "Passed"));
  {
    BoxScript boxes;
    boxes.Expect("You are about to manually load PlateID's for this Plate Set. Are you sure?", platform::IDYES);
    ChooserScript choosers;
    choosers.Expect("Import Plate Set File", list.string());
    ClickOn(*form, receiving::IDC_PLATESET_MANUAL);
  }
  SaveScreenshot(*form, "wholepath_plate_set");
  const std::string set = std::to_string(setId);
  EXPECT_EQ(Sql("SELECT string_agg(Barcode, ',' ORDER BY PlateIndex) FROM kivproduction.tblPlateSetPlates WHERE "
                "CustomerID = '01' AND PlateSetID = " +
                set),
            path.plateBarcodes[0] + "," + path.plateBarcodes[1]);
  // Validated: the arrayer parameters offer it for the design.
  EXPECT_EQ(
      Sql("SELECT Name || '|' || DesignID || '|' || PlateSetType || '|' || Quality FROM kivproduction.tblPlateSet "
          "WHERE CustomerID = '01' AND NumericID = " +
          set),
      std::string(kPlateSetName) + "|" + std::to_string(path.designId) + "|0|4");
  ClickOn(*form, platform::IDCANCEL);
  return setId;
}

// The batches dialog: a new batch of the design, its arrays ordered, its
// arrayer parameters taken from the plate set, and the order generated.
panelry::CPlateGroups* MakeBatch(Path& path, long plateSetId) {
  EXPECT_EQ(PlateGroupsDialog("", nullptr), 1);
  auto* b = dynamic_cast<panelry::CPlateGroups*>(hostrel::GetDlg(hostrel::PlateGroupsSlot));
  EXPECT_NE(b, nullptr);
  if (!b) return nullptr;
  {
    BoxScript boxes;
    boxes.Expect("was sucessfully created.");
    ClickOn(*b, panelry::IDC_BATCHES_NEW);
  }
  path.batchId = b->Batch().BatchID;
  EXPECT_GT(path.batchId, 1);
  Retype(*b, panelry::IDC_BATCHES_NAME, kBatchName);
  ChooseRow(*b, panelry::IDC_BATCHES_DESIGN, kDesignName, 2);
  ClickOn(*b, panelry::IDC_BATCHES_APPLY);
  EXPECT_FALSE(b->IsModified());

  bool ordered = false;
  OnNextModal([&](Dialog& d) {
    Retype(d, panelry::IDC_ORDER_NUMKIVS, std::to_string(kSlidesOrdered));
    Retype(d, panelry::IDC_ORDER_DATE, Today());
    Retype(d, panelry::IDC_ORDER_BY, UserEntry());
    Retype(d, panelry::IDC_ORDER_NOTES, "Whole path order");
    SaveScreenshot(d, "wholepath_order_arrays");
    ClickOn(d, panelry::IDC_ORDER_APPLY);
    ordered = true;
    ClickOn(d, panelry::IDC_ORDER_CLOSE);
  });
  ClickOn(*b, panelry::IDC_BATCHES_ORDER);
  EXPECT_TRUE(ordered);

  bool set = false;
  std::string assignedDate;
  OnNextModal([&](Dialog& dialog) {
    auto& d = dynamic_cast<panelry::CArrayerParametersDlg&>(dialog);
    EXPECT_EQ(d.ItemText(panelry::IDC_ARRAYER_TIPS), "4");
    auto* sets = d.ItemAs<hostrel::CSSDBCombo>(panelry::IDC_ARRAYER_PLATESET);
    PumpUntil([&] { return sets->GetRows() > 0; });
    int row = -1;
    for (long r = 0; r < sets->GetRows(); ++r)
      if (sets->CellText(r, 0) == std::to_string(plateSetId)) row = static_cast<int>(r);
    EXPECT_GE(row, 0) << "the plate set is offered";
    ASSERT_TRUE(arrabel::testing::PickComboRow(*sets, row, 0)) << "the plate set's row";
    EXPECT_EQ(d.ItemAs<hostrel::CSSDBGrid>(panelry::IDC_ARRAYER_PLATES)->GetRows(), 2);
    ClickOn(d, panelry::IDC_ARRAYER_COMPUTE);
    // Each tip prints 48 wells into a subarray of 7 x 7, as the design lays them out.
    EXPECT_EQ(d.ItemText(panelry::IDC_ARRAYER_ROWS), "7");
    EXPECT_EQ(d.ItemText(panelry::IDC_ARRAYER_COLS), "7");
    arrabel::testing::TypeInto(d, panelry::IDC_ARRAYER_ASSIGNEDBY, UserEntry());
    // A click into the empty date fills in today's (the day may turn meanwhile).
    const std::string before = Today();
    arrabel::testing::ClickInto(d, panelry::IDC_ARRAYER_ASSIGNEDDATE);
    const std::string after = Today();
    assignedDate = d.ItemText(panelry::IDC_ARRAYER_ASSIGNEDDATE);
    EXPECT_THAT(assignedDate, ::testing::AnyOf(before, after));
    arrabel::testing::TypeInto(d, panelry::IDC_ARRAYER_INSTRUCTIONS, "Whole path, one print per well");
    SaveScreenshot(d, "wholepath_arrayer_parameters");
    set = true;
    ClickOn(d, platform::IDOK);
  });
  ClickOn(*b, panelry::IDC_BATCHES_ARRAYER);
  EXPECT_TRUE(set);
  const std::string batch = std::to_string(path.batchId);
  EXPECT_EQ(Sql("SELECT string_agg(p.Barcode, ',' ORDER BY d.PlateIndex) FROM cust01.tblBatchDtls d JOIN "
                "cust01.tblPlate p ON p.NumericID = d.PlateID WHERE d.BatchID = " +
                batch),
            path.plateBarcodes[0] + "," + path.plateBarcodes[1]);
  EXPECT_EQ(Sql("SELECT TipRows || 'x' || TipCols || ',' || RowsPerArray || 'x' || ColsPerArray FROM cust01.tblBatch "
                "WHERE NumericID = " +
                batch),
            "2x2,7x7");
  EXPECT_EQ(Sql("SELECT t.DesignID FROM cust01.tblBatch b JOIN cust01.tblBatchType t ON t.NumericID = b.BatchTypeID "
                "WHERE b.NumericID = " +
                batch),
            std::to_string(path.designId));
  EXPECT_EQ(Sql("SELECT v.Value FROM kivproduction.tblBatchProcessing v JOIN kivproduction.tblAttributes a ON "
                "a.AttributeID = v.AttributeID WHERE a.Name = 'Assigned Date' AND v.CustomerID = '01' AND "
                "v.NumericID = " +
                batch),
            assignedDate);

  {
    BoxScript boxes;
    boxes.Expect("Order successfully issued for Plate Group: " + b->Batch().Barcode);
    ClickOn(*b, panelry::IDC_BATCHES_GENERATE);
  }
  EXPECT_EQ(b->ItemText(panelry::IDC_BATCHES_ORDERSTATUS), "Order Placed");
  SaveScreenshot(*b, "wholepath_batches");
  return b;
}

// The arrayer prints the order and leaves its position file in the data
// folder's FAB folder, where the Create KIVs dialog looks.
void RunArrayer(const Path& path, const std::string& batchBarcode) {
  const fs::path order = platform::ResolvePath(panelry::OrderFilePath(batchBarcode));
  const fs::path queue = platform::ResolvePath(panelry::QueueFilePath(batchBarcode));
  ASSERT_TRUE(fs::exists(order)) << order;
  ASSERT_TRUE(fs::exists(queue)) << queue;
  // The order lies in the site's data folder, where the later steps look.
  EXPECT_EQ(fs::canonical(order.parent_path()), fs::canonical(path.a.dataFolder / "Fab"));
  EXPECT_NE(production::ReadFile(queue).find(batchBarcode), std::string::npos);
  const production::ArrayerOrder read = production::ReadArrayerOrder(order);
  ASSERT_EQ(read.plates, path.plateBarcodes);
  const std::string pix = panelry::PositionFilePath(batchBarcode + ".pix");
  production::WriteFile(platform::ResolvePath(pix), production::PositionFile(pix, read));
}

// The Create KIVs dialog: the slides made from the position file, their
// labels printed on the label printer.
void CreateSlides(Path& path) {
  labelwright::testing::FakePrinter printer(labelwright::testing::UnimarkPrinter());
  ASSERT_TRUE(printer.Ok());
  bool created = false;
  std::vector<std::string> labelled;
  OnNextModal([&](Dialog& dialog) {
    auto& d = dynamic_cast<panelry::ProcessKivs&>(dialog);
    EXPECT_EQ(d.ItemText(panelry::IDC_CREATE_TOCREATE), std::to_string(kSlidesOrdered));
    EXPECT_EQ(d.ItemText(panelry::IDC_CREATE_FABSTATUS), "Fabrication Pending");
    Retype(d, panelry::IDC_CREATE_ARRAYEDBY, UserEntry());
    Retype(d, panelry::IDC_CREATE_ARRAYEDDATE, Today());
    Retype(d, panelry::IDC_CREATE_NOTES, "Whole path slides");
    SaveScreenshot(d, "wholepath_create_arrays");
    {
      BoxScript boxes;
      boxes.Expect(std::to_string(kSlidesOrdered) + " KIVs were created.");
      ClickOn(d, panelry::IDC_CREATE_CREATE);
    }
    created = d.ItemText(panelry::IDC_CREATE_FABSTATUS) == "Fabrication Complete";
    OnNextModal(
        [&](Dialog& labels) {
          for (int i = 0; i < labels.GetCount(panelry::IDC_LABELS_LIST); ++i)
            labelled.push_back(labels.GetString(panelry::IDC_LABELS_LIST, i));
          SaveScreenshot(labels, "wholepath_print_barcodes");
          ClickOn(labels, panelry::IDC_LABELS_PRINT);
          ClickOn(labels, platform::IDCANCEL);
        },
        &d);
    ClickOn(d, panelry::IDC_CREATE_LABELS);
    // The window has no Cancel button: Escape closes it.
    EXPECT_TRUE(arrabel::testing::PressKey(d, Qt::Key_Escape));
  });
  EXPECT_EQ(ProcessKivDialog(std::to_string(path.batchId).c_str(), nullptr), 1);
  ASSERT_TRUE(created);
  const std::string batch = std::to_string(path.batchId);
  const std::string rows =
      Sql("SELECT string_agg(Barcode, ',' ORDER BY NumericID) FROM cust01.tblKIV WHERE BatchID = " + batch);
  path.slideBarcodes = production::SplitList(rows);
  ASSERT_EQ(path.slideBarcodes.size(), static_cast<std::size_t>(kSlidesOrdered)) << rows;
  EXPECT_EQ(labelled, path.slideBarcodes);
  // The printer received one label of each slide.
  const std::string sent = printer.Received();
  for (const std::string& slide : path.slideBarcodes) EXPECT_NE(sent.find(slide), std::string::npos) << slide;
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblKIV k JOIN kivproduction.tblKIVProdInfo i ON i.NumericID = "
                "k.NumericID AND i.CustomerID = '01' WHERE k.BatchID = " +
                batch + " AND k.NumElements = 192 AND k.ShipState = 5 AND i.CurState = 5"),
            std::to_string(kSlidesOrdered));
  EXPECT_EQ(Sql("SELECT CurState FROM kivproduction.tblBatchProdInfo WHERE CustomerID = '01' AND NumericID = " + batch),
            "26");
}

// The laboratory's job-ticket template of that name below the server path:
// a sheet whose named cells follow one another in column B, and named
// ranges of plates.
void InstallTicketTemplate(const std::string& fileName, const std::string& sheet, const std::vector<std::string>& cells,
                           const std::vector<std::pair<std::string, std::string>>& ranges) {
  ticketry::testing::TemplateLayout layout;
  layout.sheetName = sheet;
  int row = 2;
  for (const std::string& name : cells) {
    layout.names.emplace_back(name, "$B$" + std::to_string(row));
    layout.texts["A" + std::to_string(row)] = name;
    ++row;
  }
  for (const auto& range : ranges) layout.names.push_back(range);
  const fs::path made = ticketry::testing::MakeTemplate(layout, "wholepath-" + fileName + "x");
  const fs::path templ = platform::MapPath(ledgerin::GetPathToServer() + "\\Arrabel\\Templates\\" + fileName);
  fs::create_directories(templ.parent_path());
  fs::copy_file(made, templ, fs::copy_options::overwrite_existing);
}

// The job ticket of the batch, filled into the laboratory's template and
// handed to the desktop's spreadsheet program.
void PrintJobTicket(Path& path, panelry::CPlateGroups& b) {
  InstallTicketTemplate("ArrayJobTicket.xls", "Array",
                        {"BatchBarcode", "Design", "CustomerDatabase", "NumArrays", "NumTips", "TipRows", "TipCols",
                         "ColsPerSubarray", "RowsPerSubarray", "PlateSetName", "PlateSetBarcode", "ElementSpacingRow",
                         "ElementSpacingCol", "NumPlates", "Notes"},
                        {{"Plates", "$D$20:$G$21"}, {"PlateNumeration", "$I$20:$L$21"}});
  ticketry::testing::RecordedLaunches launches;
  ClickOn(b, panelry::IDC_BATCHES_TICKET);
  const std::vector<std::string> opened = launches.Files(1);
  ASSERT_EQ(opened.size(), 1u) << "the filled ticket is opened";
  const std::string text = production::WorkbookText(opened[0]);
  for (const std::string& expected : {b.Batch().Barcode, std::string(kDesignName), std::string(kPlateSetName),
                                      path.plateBarcodes[0], path.plateBarcodes[1]})
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
}

// The samples dialog: two new samples, a Cy3 and a Cy5 one.
void MakeSamples(Path& path) {
  ASSERT_EQ(ProbesDialog("", nullptr), 1);
  auto* samples = dynamic_cast<panelry::CProbesDlg*>(hostrel::GetDlg(hostrel::SamplesSlot));
  ASSERT_NE(samples, nullptr);
  path.sampleBarcodes.clear();
  for (const auto& [name, label] : kSamples) {
    bool made = false;
    OnNextModal([&](Dialog& d) {
      Retype(d, panelry::IDC_NEWSAMPLE_NAME, name);
      ChooseRow(d, panelry::IDC_NEWSAMPLE_LABEL, label, 1);
      ChooseRow(d, panelry::IDC_NEWSAMPLE_TYPE, "Total RNA", 1);
      Retype(d, panelry::IDC_NEWSAMPLE_NOTES, "Whole path sample");
      SaveScreenshot(d, std::string("wholepath_new_sample_") + label);
      made = true;
      ClickOn(d, platform::IDOK);
    });
    ClickOn(*samples, panelry::IDC_PROBES_NEW);
    ASSERT_TRUE(made);
    // The samples dialog shows the new sample.
    const std::string id = samples->NumericId();
    EXPECT_EQ(Sql("SELECT Name || '|' || FluorescentLabel FROM cust01.tblProbe WHERE NumericID = " + id),
              name + "|" + label);
    path.sampleBarcodes.push_back(Sql("SELECT Barcode FROM cust01.tblProbe WHERE NumericID = " + id));
  }
  SaveScreenshot(*samples, "wholepath_samples");
  ClickOn(*samples, panelry::IDC_PROBES_CLOSE);
}

std::string SampleId(const std::string& barcode) {
  return Sql("SELECT NumericID FROM cust01.tblProbe WHERE Barcode = '" + barcode + "'");
}

// The slide's production row and the slide as the hybridization steps
// leave them: samples, ship state; current state, required state.
std::string SlideState(long slideId) {
  const std::string id = std::to_string(slideId);
  return Sql("SELECT concat_ws(',', coalesce(Probe1ID::text, '-'), coalesce(Probe2ID::text, '-'), ShipState) FROM "
             "cust01.tblKIV WHERE NumericID = " +
             id) +
         "|" +
         Sql("SELECT concat_ws(',', CurState, coalesce(ReqState::text, '-')) FROM kivproduction.tblKIVProdInfo WHERE "
             "CustomerID = '01' AND NumericID = " +
             id);
}

// The manual hybridization order: the slide of the design with the Cy3 and
// the Cy5 sample, committed with Finish.
void OrderHybridization(Path& path) {
  platform::HMODULE receiving = platform::LoadLibrary("Receiving");
  ASSERT_NE(receiving, nullptr);
  auto* open = platform::GetProcAddressAs<int()>(receiving, "ManualHybOrderDialog");
  ASSERT_NE(open, nullptr);
  InstallTicketTemplate(
      "HybTicket.xls", "Hyb Ticket",
      {"KIVBarcode", "Probe1Barcode", "Probe2Barcode", "BatchBarcode", "Customer", "SpecialInstructions",
       "Investigator", "ArrayType", "OrderBarcode", "HybOrderNumber", "submitDate", "HybType"},
      {});
  ticketry::testing::RecordedLaunches launches;
  bool ordered = false;
  OnNextModal([&](Dialog& d) {
    ChooseRow(d, receiving::IDC_MANUAL_DESIGN, kDesignName, 1);
    ChooseRow(d, receiving::IDC_HYBORDER_ARRAY, path.slideBarcode, 1);
    ChooseRow(d, receiving::IDC_HYBORDER_PROBES, path.sampleBarcodes[0], 1);
    ChooseRow(d, receiving::IDC_HYBORDER_PROBES, path.sampleBarcodes[1], 1);
    EXPECT_EQ(d.ItemText(receiving::IDC_HYBORDER_PROBE1_ID), path.sampleBarcodes[0]);
    EXPECT_EQ(d.ItemText(receiving::IDC_HYBORDER_PROBE2_ID), path.sampleBarcodes[1]);
    arrabel::testing::TypeInto(d, receiving::IDC_ORDER_CONTACT, "Whole path study");
    EXPECT_EQ(d.IsItemChecked(receiving::IDC_MANUAL_GENERATE_TICKET), 1);
    SaveScreenshot(d, "wholepath_manual_hyb_order");
    {
      BoxScript boxes;
      boxes.Expect("You are about to order a hybridization.\n\nHybridize Arrays " + path.slideBarcode +
                       " with:\n\nCy3 Probe " + path.sampleBarcodes[0] + "\nCy5 Probe " + path.sampleBarcodes[1],
                   platform::IDYES);
      ClickOn(d, receiving::IDC_ORDER_BUTTON);
    }
    // The order's job ticket, filled into the laboratory's template.
    const std::vector<std::string> opened = launches.Files(1);
    EXPECT_EQ(opened.size(), 1u) << "the order's ticket is opened";
    if (!opened.empty()) {
      const std::string text = production::WorkbookText(opened[0]);
      for (const std::string& expected :
           {path.slideBarcode, path.sampleBarcodes[0], path.sampleBarcodes[1], std::string("Whole path study")})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    }
    ordered = true;
    ClickOn(d, platform::IDOK);
  });
  open();
  ASSERT_TRUE(ordered);
  const std::string slide = std::to_string(path.slideId);
  EXPECT_EQ(Sql("SELECT Probe1ID || ',' || Probe2ID || ',' || Contact FROM kivproduction.tblHybridization WHERE "
                "CustomerID = '01' AND KIVID = " +
                slide),
            SampleId(path.sampleBarcodes[0]) + "," + SampleId(path.sampleBarcodes[1]) + ",Whole path study");
  EXPECT_EQ(Sql("SELECT CurState FROM kivproduction.tblKIVProdInfo WHERE CustomerID = '01' AND NumericID = " + slide),
            "23");
  // A manual order has no order line of the order service: the order is
  // known by its slide.
  path.hybOrderId = path.slideId;
}

// The hybridization dialog of the ordered slide: the ordered samples
// applied with the step's attributes.
void HybridizeSlide(Path& path, const std::string& hybDate) {
  const std::string batchBarcode =
      Sql("SELECT b.Barcode FROM cust01.tblBatch b JOIN cust01.tblKIV k ON k.BatchID = b.NumericID WHERE "
          "k.NumericID = " +
          std::to_string(path.slideId));
  bool applied = false;
  production::OnNextModalOf<panelry::CHybridizationDlg>([&](panelry::CHybridizationDlg& d) {
    EXPECT_TRUE(d.OrderKnown());
    EXPECT_EQ(d.Probes().NumRows(), 2) << "only the ordered samples are offered";
    for (const std::string& sample : path.sampleBarcodes) {
      hostrel::CSSDBCombo* combo = d.Combo();
      EXPECT_TRUE(arrabel::testing::ClearByKeys(*combo->Edit()));
      for (char c : sample) arrabel::testing::PressKey(*combo->Edit(), Qt::Key_unknown, std::string(1, c));
    }
    EXPECT_EQ(d.ItemText(panelry::IDC_HYB_PROBE1_BARCODE), path.sampleBarcodes[0]);
    EXPECT_EQ(d.ItemText(panelry::IDC_HYB_PROBE2_BARCODE), path.sampleBarcodes[1]);
    for (long row = 0; row < d.Grid()->GetRows(); ++row) {
      const std::string name = d.Grid()->CellText(row, processing::kAttributeNameColumn);
      if (name == "Hybridization Date")
        production::TypeIntoCell(*d.Grid(), static_cast<int>(row), processing::kAttributeValueColumn, hybDate);
      if (name == "Hybridized By")
        production::TypeIntoCell(*d.Grid(), static_cast<int>(row), processing::kAttributeValueColumn, UserEntry());
    }
    SaveScreenshot(d, "wholepath_hybridization");
    ClickOn(d, panelry::IDC_HYB_APPLY);
    applied = !d.IsModified();
    EXPECT_TRUE(ClickOn(d, platform::IDCANCEL));  // its Close
  });
  HybridizationDialog(std::to_string(path.slideId).c_str(), path.slideBarcode.c_str(), batchBarcode.c_str(), nullptr);
  ASSERT_TRUE(applied);
}

// The batch form's page of the batch's next step: its step button pressed,
// with the window it opens worked by act.
void RunBatchStep(processing::CBatchProcessingDlg& form, int state, const char* button,
                  std::function<void(Dialog&)> act) {
  ASSERT_EQ(form.StateOnView(), state);
  ASSERT_EQ(form.ItemText(processing::IDC_BATCH_STEP), button);
  ASSERT_TRUE(form.IsItemEnabled(processing::IDC_BATCH_STEP));
  bool shown = false;
  OnNextModal([&](Dialog& d) {
    shown = true;
    act(d);
  });
  ClickOn(form, processing::IDC_BATCH_STEP);
  EXPECT_TRUE(shown) << button;
}

// The batch worked on through its grading steps in the batch processing
// form that the main window's "Batch" item opens: each slide graded
// "Customer", the arrays inspected, the grades approved and the batch
// validated, which releases the graded slides for hybridization.
void GradeAndReleaseBatch(const Path& path) {
  tessaly::MainWindow* main = tessaly::GetMainWindow();
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(arrabel::testing::ClickToolBoxItem(*main->SSMenuBar(), 0, "Batch"));
  auto form = [] {
    return dynamic_cast<processing::CBatchProcessingDlg*>(hostrel::GetDlg(hostrel::BatchProcessingSlot));
  };
  ASSERT_TRUE(PumpUntil([&] { return form() != nullptr; }));
  processing::CBatchProcessingDlg& f = *form();
  const std::string batchBarcode =
      Sql("SELECT Barcode FROM cust01.tblBatch WHERE NumericID = " + std::to_string(path.batchId));
  Retype(f, processing::IDC_BATCH, batchBarcode);
  ASSERT_EQ(f.Batch().NumericID, path.batchId);
  EXPECT_EQ(f.ItemText(processing::IDC_BATCH_CURRENT_STATE), "Arrays Created");

  RunBatchStep(f, 18, "Grade KIVs...", [&](Dialog& d) {
    ASSERT_NE(dynamic_cast<processing::CVisualGradingDlg*>(&d), nullptr);
    auto* slides = d.ItemAs<hostrel::CSSDBGrid>(processing::IDC_KIV_GRID);
    for (std::size_t i = 0; i < path.slideBarcodes.size(); ++i) {
      EXPECT_EQ(hostrel::GetColText(slides, static_cast<int>(i), processing::BarcodeCol), path.slideBarcodes[i]);
      ClickOn(d, processing::IDC_GRADE_CUSTOMER);
      if (i + 1 < path.slideBarcodes.size())
        arrabel::testing::PressKey(*d.Item(processing::IDC_GRADE_CUSTOMER), Qt::Key_Down);
    }
    SaveScreenshot(d, "wholepath_visual_grading");
    ClickOn(d, platform::IDCANCEL);
  });
  EXPECT_NE(f.ItemText(processing::IDC_BATCH_SUMMARY).find("Grade A: " + std::to_string(kSlidesOrdered)),
            std::string::npos)
      << f.ItemText(processing::IDC_BATCH_SUMMARY);

  // The inspection page: its one attribute entered and applied.
  ASSERT_EQ(f.StateOnView(), 19);
  auto* grid = f.ItemAs<hostrel::CSSDBGrid>(processing::IDC_BATCH_GRID);
  ASSERT_EQ(grid->GetRows(), 1);
  EXPECT_EQ(hostrel::GetColText(grid, 0, processing::kAttributeNameColumn), "Inspected By");
  production::TypeIntoCell(*grid, 0, processing::kAttributeValueColumn, UserEntry());
  ASSERT_TRUE(f.IsItemEnabled(processing::IDC_BATCH_APPLY));
  ClickOn(f, processing::IDC_BATCH_APPLY);

  RunBatchStep(f, 20, "Approve Grades...", [&](Dialog& d) {
    ASSERT_NE(dynamic_cast<processing::CQcApprovalDlg*>(&d), nullptr);
    auto* slides = d.ItemAs<hostrel::CSSDBGrid>(processing::IDC_KIV_GRID);
    for (int row = 0; row < kSlidesOrdered; ++row)
      EXPECT_EQ(hostrel::GetColText(slides, row, processing::QcGradeCol), "Grade A");
    SaveScreenshot(d, "wholepath_qc_approval");
    ClickOn(d, platform::IDCANCEL);
  });

  RunBatchStep(f, 21, "Validate batch...", [&](Dialog& d) {
    const int approved = d.FindStringExact(processing::IDC_REVIEW_LIST, "Batch Approved");
    ASSERT_GE(approved, 0);
    production::PickByKeys(d, processing::IDC_REVIEW_LIST, approved);
    Retype(d, processing::IDC_REVIEW_NOTES, "Whole path print approved");
    SaveScreenshot(d, "wholepath_batch_validation");
    ClickOn(d, platform::IDOK);
  });
  SaveScreenshot(f, "wholepath_batch_processing");
  EXPECT_NE(f.ItemText(processing::IDC_BATCH_SUMMARY).find("Review code: Batch Approved"), std::string::npos)
      << f.ItemText(processing::IDC_BATCH_SUMMARY);
  ClickOn(f, processing::IDC_BATCH_CLOSE);
  PumpUntil([] { return hostrel::IsDlgActive(hostrel::BatchProcessingSlot) == 0; });

  // What the hybridization order lists: the batch validated, its slides
  // ready to hybridize with the grade they were given.
  const std::string batch = std::to_string(path.batchId);
  EXPECT_EQ(Sql("SELECT CurState || '|' || Done || '|' || Quality FROM kivproduction.tblBatchProdInfo WHERE "
                "CustomerID = '01' AND NumericID = " +
                batch),
            "21|1|1");
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblKIV k JOIN kivproduction.tblKIVProdInfo i ON i.NumericID = "
                "k.NumericID AND i.CustomerID = '01' WHERE k.BatchID = " +
                batch + " AND k.ShipState = 24 AND i.CurState = 24 AND i.Quality = 1"),
            std::to_string(kSlidesOrdered));
}

}  // namespace

void Production(Path& path) {
  MakePlates(path);
  if (::testing::Test::HasFailure()) return;
  MakeDesign(path);
  if (::testing::Test::HasFailure()) return;
  const long plateSetId = MakePlateSet(path);
  if (::testing::Test::HasFailure()) return;
  panelry::CPlateGroups* batches = MakeBatch(path, plateSetId);
  if (::testing::Test::HasFailure() || !batches) return;
  const std::string batchBarcode = batches->Batch().Barcode;
  RunArrayer(path, batchBarcode);
  if (::testing::Test::HasFailure()) return;
  CreateSlides(path);
  if (::testing::Test::HasFailure()) return;
  PrintJobTicket(path, *batches);
  batches->Close();
}

void Hybridization(Path& path) {
  ASSERT_FALSE(path.slideBarcodes.empty());
  path.slideBarcode = path.slideBarcodes[0];
  path.slideId = std::stol(Sql("SELECT NumericID FROM cust01.tblKIV WHERE Barcode = '" + path.slideBarcode + "'"));
  MakeSamples(path);
  if (::testing::Test::HasFailure()) return;
  GradeAndReleaseBatch(path);
  if (::testing::Test::HasFailure()) return;
  OrderHybridization(path);
  if (::testing::Test::HasFailure()) return;
  const std::string hybDate = Today();
  HybridizeSlide(path, hybDate);
  if (::testing::Test::HasFailure()) return;
  // What the scanning step relies on: the slide of the design, hybridized
  // with the two samples, waiting to be scanned.
  const std::string slide = std::to_string(path.slideId);
  EXPECT_EQ(SlideState(path.slideId),
            SampleId(path.sampleBarcodes[0]) + "," + SampleId(path.sampleBarcodes[1]) + ",6|6,7");
  EXPECT_EQ(Sql("SELECT t.DesignID FROM cust01.tblKIV k JOIN cust01.tblBatch b ON b.NumericID = k.BatchID JOIN "
                "cust01.tblBatchType t ON t.NumericID = b.BatchTypeID WHERE k.NumericID = " +
                slide),
            std::to_string(path.designId));
  EXPECT_EQ(Sql("SELECT to_char(HybDate, 'MM/DD/YYYY') FROM cust01.tblKIV WHERE NumericID = " + slide), hybDate);
}

}  // namespace wholepath
