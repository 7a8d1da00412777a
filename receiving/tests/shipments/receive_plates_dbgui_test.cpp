// Plate shipment receiving driven offscreen over the installation's order
// service: scanned plates become plates of the customer's database whose
// barcodes go back to the order service and onto a "Ship" label, printed by
// the real label printer object on a printer at the end of a pseudo-terminal,
// and the shipment is marked received.

#include <gtest/gtest.h>

#include <QTableView>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/tests/support/Modal.h"
#include "printers/labelwright/tests/RealLabelPrinter.h"
#include "receiving/receiving/ReceivePlates.h"
#include "receiving/tests/RealOrderService.h"
#include "receiving/tests/ShipmentFixture.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using arrabel::testing::ClickOn;
using panelry_test::RunModal;
using platform::ui::Dialog;
using receiving::CPlateReceivingDlg;
using namespace receiving_test;
using labelwright::testing::FakePrinter;
using labelwright::testing::LabelTexts;
using labelwright::testing::PrintedUnimarkLabels;

// Each local plate becomes "ShipBarcode:Barcode:NumWells:Name", joined by commas in NumericID
// order, such as "SHIP0001:<its barcode>:96:Plate A". A NULL Name shows as "-". The outer coalesce
// turns an empty table, where string_agg gives NULL, into "". A NULL in one of the other three
// columns makes the whole entry NULL, and string_agg then leaves that plate out.
std::string LocalPlates() {
  return Sql(
      "SELECT coalesce(string_agg(ShipBarcode || ':' || Barcode || ':' || NumWells || ':' || coalesce(Name, '-'), "
      "',' ORDER BY NumericID), '') FROM cust01.tblPlate");
}

// Shipment "PS000001" (transaction 1) of customer "05": plates A and B
// (of no primer) submitted, C deleted by the receiver.
class PlateReceiving : public ShipmentBench {
 protected:
  // The bench goes first, because the label library registered here has to replace the one it set
  // up. The shipment row is added before its plates, which refer to it by TransactionID 1.
  void SetUp() override {
    ShipmentBench::SetUp();
    // The real label printer object in place of the bench's, on a Unimark 570.
    ASSERT_TRUE(labelwright::testing::RegisterLabelLibrary());
    ASSERT_TRUE(printer_.Ok());
    // Port 2 now leads to the pseudo-terminal, so what is printed there can be read back through
    // printer_.Received().
    FakePrinter::MapPort(2, printer_.SlaveName());
    AddTransaction({1, "PS000001", 2, 2});
    // State 2 is an open plate and 20 a deleted one. The doubled quote stores the note as
    // "note's", which lets the first test check that a quote survives the copy into the customer's
    // database.
    Sql("INSERT INTO kivrelvo.tblShipPlate (NumericID, TransactionID, ReferenceID, Name, Barcode, SampleState, State,"
        " NumWells, PCRPrimerID, Notes, Quality, UsageCount) VALUES"
        " (11, 1, 'LOT-1', 'Plate A', 'SHIP0001', 1, 2, 96, -1, 'note''s', 0, 0),"
        " (12, 1, 'LOT-1', 'Plate B', 'SHIP0002', 1, 2, 96, -1, 'note''s', 0, 0),"
        " (13, 1, 'LOT-1', 'Plate C', 'SHIP0003', 1, 20, 96, -1, 'note''s', 0, 0)");
  }
  // The refusal is lifted before the bench is torn down, whatever state a test left it in.
  void TearDown() override {
    RefuseShipPlateWrites(nullptr);
    ShipmentBench::TearDown();
  }
  // A column of a ship plate as the order service holds it.
  static std::string Shipped(const char* barcode, const char* column) {
    // The column name is pasted into the statement as it stands, so pass only literals from the
    // tests. The cast to text lets integer columns through the same coalesce, and a NULL reads as
    // "": a plate not yet received has PlateBarcode "".
    return Sql(std::string("SELECT coalesce(") + column + "::text, '') FROM kivrelvo.tblShipPlate WHERE Barcode = '" +
               barcode + "'");
  }
  // The shipment as the order service holds it: state:received by:received.
  static std::string Shipment() {
    // An untouched shipment reads "2:-:false", and one received by user 7 reads "4:7:true". The
    // date is reduced to set or not set, since its value changes with every run.
    return Sql(
        "SELECT State || ':' || coalesce(ReceivedBy::text, '-') || ':' || (DateReceived IS NOT NULL) FROM"
        " kivrelvo.tblTransaction WHERE NumericID = 1");
  }
  // gtest builds a new fixture object for every test, so Received() starts without labels from an
  // earlier one.
  FakePrinter printer_{labelwright::testing::UnimarkPrinter()};
};

TEST_F(PlateReceiving, EachScannedPlateIsCreatedWrittenBackLabelledAndTheShipmentMarkedReceived) {
  CPlateReceivingDlg dialog;
  BoxScript boxes;
  RunModal(dialog, [&](Dialog& d) {
    // Seven characters, one short of a full barcode: no shipment is loaded and the plate field
    // stays disabled.
    Scan(d, receiving::IDC_PLATERECV_SHIPMENT, "PS00000");
    EXPECT_FALSE(d.IsItemEnabled(receiving::IDC_PLATERECV_PLATE));
    Scan(d, receiving::IDC_PLATERECV_SHIPMENT, "PS000001");
    EXPECT_EQ(d.ItemText(receiving::IDC_PLATERECV_CUSTOMER), "Cust01");
    EXPECT_EQ(d.ItemText(receiving::IDC_PLATERECV_STATUS), "Submitted");
    auto* grid = d.ItemAs<hostrel::CSSDBGrid>(receiving::IDC_PLATERECV_GRID);
    // The cell reads below need all three rows. A failing ASSERT leaves only this lambda, not the
    // test body.
    ASSERT_EQ(grid->GetRows(), 3);
    // Column 3 is the plate's State in words (20 here), while column 2 is its SampleState (1 on
    // plate A).
    EXPECT_EQ(grid->CellText(2, 3), "Deleted By Receiver");
    EXPECT_EQ(grid->CellText(0, 2), "Bacterial Cell");

    Scan(d, receiving::IDC_PLATERECV_PLATE, "SHIP0001");
    // The barcode is made up during the scan, so the test can't know it beforehand. It is read
    // from the order service and then serves as the expected value for the grid, the label and the
    // local plate, which proves that all of them agree.
    const std::string first = Shipped("SHIP0001", "PlateBarcode");
    EXPECT_EQ(first.size(), 8u) << first;
    EXPECT_EQ(Shipped("SHIP0001", "State"), "4");
    EXPECT_EQ(grid->CellText(0, 3), "Received");
    EXPECT_EQ(grid->CellText(0, 4), first);
    EXPECT_TRUE(d.IsItemEnabled(receiving::IDC_PLATERECV_APPLY));
    EXPECT_TRUE(d.IsItemEnabled(receiving::IDC_PLATERECV_REPRINT));
    EXPECT_EQ(PrintedUnimarkLabels(printer_.Received()), (std::vector<LabelTexts>{{first, "Cust01", "Ship"}}));
    EXPECT_EQ(LocalPlates(), "SHIP0001:" + first + ":96:Plate A");

    // The last open plate: the deleted one counts as handled.
    boxes.Expect("All Plates have been received.\nWould you like to mark this Plate Shipment as received?",
                 platform::IDYES);
    // The question opens while this call is running, so its answer had to be queued above. A is at
    // 4 and C at 20, which makes B the last plate still at 2.
    Scan(d, receiving::IDC_PLATERECV_PLATE, "SHIP0002");
    EXPECT_EQ(Shipment(), "4:7:true");
    EXPECT_EQ(d.ItemText(receiving::IDC_PLATERECV_STATUS), "Received");
    EXPECT_FALSE(d.IsItemEnabled(receiving::IDC_PLATERECV_APPLY));

    // Scanning a received plate only selects it.
    Scan(d, receiving::IDC_PLATERECV_PLATE, "SHIP0001");
    // Two plates, for A and B: the rescan adds none, and the deleted plate C never got one.
    EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblPlate"), "2");
    arrabel::testing::SaveScreenshot(d, "plate_shipment_receiving");
    // No question is queued here, because a shipment marked received closes without one.
    EXPECT_TRUE(ClickOn(d, platform::IDCANCEL));
  });
  // The aggregate needs no ORDER BY, since both plates carry the same reference and note.
  EXPECT_EQ(Sql("SELECT string_agg(ReferenceID || '/' || Notes, ',') FROM cust01.tblPlate"),
            "LOT-1/note's,LOT-1/note's");
}

// Shows the order of the steps in a receipt: the local plate is created first, then the order
// service is updated, and the label is printed only after that succeeds. A failure in the middle
// therefore leaves a local plate that the next scan has to find again.
TEST_F(PlateReceiving, AFailedOrderServiceUpdateLeavesThePlateOpenAndTheRescanReusesItsLocalPlate) {
  CPlateReceivingDlg dialog;
  BoxScript boxes;
  RunModal(dialog, [&](Dialog& d) {
    Scan(d, receiving::IDC_PLATERECV_SHIPMENT, "PS000001");
    RefuseShipPlateWrites("SHIP0001");
    boxes.Expect("The order service did not take the received plate SHIP0001.");
    Scan(d, receiving::IDC_PLATERECV_PLATE, "SHIP0001");
    EXPECT_EQ(Shipped("SHIP0001", "State"), "2");
    EXPECT_EQ(Shipped("SHIP0001", "PlateBarcode"), "");
    EXPECT_EQ(PrintedUnimarkLabels(printer_.Received()), std::vector<LabelTexts>{});
    // Read without a WHERE clause, as the failed scan left just one local plate. Its barcode is
    // kept to compare with the one sent on the rescan.
    const std::string local = Sql("SELECT Barcode FROM cust01.tblPlate");
    EXPECT_EQ(local.size(), 8u);

    RefuseShipPlateWrites(nullptr);
    Scan(d, receiving::IDC_PLATERECV_PLATE, "SHIP0001");
    EXPECT_EQ(Shipped("SHIP0001", "State"), "4");
    // The same barcode as before the failure, together with the count of one below, shows that the
    // plate was reused and not created twice.
    EXPECT_EQ(Shipped("SHIP0001", "PlateBarcode"), local);
    EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblPlate"), "1");

    // Plate B is still open, so closing asks first. Answering No has to keep the dialog on screen,
    // and the second Cancel below answers Yes.
    boxes.Expect("The shipment has not been completed.\nAre you sure you want to close this shipment?", platform::IDNO);
    EXPECT_TRUE(ClickOn(d, platform::IDCANCEL));
    EXPECT_TRUE(d.isVisible());
    boxes.Expect("The shipment has not been completed.", platform::IDYES);
    EXPECT_TRUE(ClickOn(d, platform::IDCANCEL));
  });
  // Receiving a plate doesn't touch the shipment row; it stays at state 2 with no receiver or
  // date.
  EXPECT_EQ(Shipment(), "2:-:false");
}

TEST_F(PlateReceiving, RefusedScansAndPlatesLeaveTheOrderServiceAsItWas) {
  struct Case {
    const char* name;
    const char* scan;
    int wells;
    bool printerReady;
    // Read only when printerReady is false; the 0 in the other cases is a filler.
    int answer;  // to the no-printer question
    // nullptr means that no message is queued for the scan.
    const char* box;
    // Also decides the local count: 4 goes with one plate in the customer's database, 2 with none.
    int state;  // of plate A afterwards
    const char* labels;
  } cases[] = {
      {"unknown plate", "SHIP9999", 96, true, 0,
       "No Plates matching that barcode were found in the current transaction.", 2, ""},
      {"seven characters", "SHIP000", 96, true, 0, nullptr, 2, ""},
      {"plate refused by the database", "SHIP0001", 100, true, 0, "There was a problem trying to insert the plate(s).",
       2, ""},
      {"no printer, not received", "SHIP0001", 96, false, platform::IDNO, nullptr, 2, ""},
      {"no printer, received without a label", "SHIP0001", 96, false, platform::IDYES, nullptr, 4, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one database, so plate A is put back before each. Without this the 100 wells
    // of the refused case would carry over into the printer cases.
    Sql("UPDATE kivrelvo.tblShipPlate SET State = 2, PlateBarcode = NULL, NumWells = " + std::to_string(c.wells) +
        " WHERE Barcode = 'SHIP0001'");
    // Optional, so that the silent printer exists only in the cases that need it and can be
    // destroyed before the port is mapped again below.
    std::optional<FakePrinter> silent;
    if (!c.printerReady) silent.emplace(labelwright::testing::NoPrinter());
    printer_.Forget();
    // A plate left by an earlier case would spoil the count and could be reused by the next scan
    // of the same barcode.
    Sql("DELETE FROM cust01.tblPlate");
    CPlateReceivingDlg dialog;
    BoxScript boxes;
    RunModal(dialog, [&](Dialog& d) {
      Scan(d, receiving::IDC_PLATERECV_SHIPMENT, "PS000001");
      if (!c.printerReady) boxes.Expect("There is no barcode printer avaliable.", c.answer);
      if (c.box) boxes.Expect(c.box);
      Scan(d, receiving::IDC_PLATERECV_PLATE, c.scan);
      EXPECT_EQ(Shipped("SHIP0001", "State"), std::to_string(c.state));
      EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblPlate"), c.state == 4 ? "1" : "0");
      // Plate B stays open in every case, even where A is received, so closing always asks.
      boxes.Expect("The shipment has not been completed.", platform::IDYES);
      EXPECT_TRUE(ClickOn(d, platform::IDCANCEL));
    });
    std::string labels;
    // Reads whichever printer the case used. The barcodes are strung together, so "" means that no
    // label carried one.
    for (const LabelTexts& label : PrintedUnimarkLabels(silent ? silent->Received() : printer_.Received()))
      labels += label.barcode;
    EXPECT_EQ(labels, c.labels);
    silent.reset();
    // Points port 2 back at the answering printer, which the next case and its dialog rely on.
    FakePrinter::MapPort(2, printer_.SlaveName());
  }
}

TEST_F(PlateReceiving, AnUnknownShipmentIsRefusedAndTheLastOneKept) {
  CPlateReceivingDlg dialog;
  BoxScript boxes;
  RunModal(dialog, [&](Dialog& d) {
    Scan(d, receiving::IDC_PLATERECV_SHIPMENT, "PS000001");
    boxes.Expect("No Plate Shipment was found with this barcode.");
    Scan(d, receiving::IDC_PLATERECV_SHIPMENT, "PS000009");
    // The refused barcode is replaced in the field by that of the shipment still loaded.
    EXPECT_EQ(d.ItemText(receiving::IDC_PLATERECV_SHIPMENT), "PS000001");
    // Deleting and undeleting the open plate through the order service.
    auto* grid = d.ItemAs<hostrel::CSSDBGrid>(receiving::IDC_PLATERECV_GRID);
    // Row 1 is plate B; the click makes it the plate that Delete and Undelete act on.
    ASSERT_TRUE(arrabel::testing::ClickCell(*grid, 1, 0));
    EXPECT_TRUE(ClickOn(d, receiving::IDC_PLATERECV_DELETE));
    EXPECT_EQ(Shipped("SHIP0002", "State"), "20");
    EXPECT_TRUE(d.IsItemShown(receiving::IDC_PLATERECV_UNDELETE));
    EXPECT_TRUE(ClickOn(d, receiving::IDC_PLATERECV_UNDELETE));
    // Undeleting gives state 3, not the 2 the plate started with. Neither A nor B is received at
    // this point, so Apply is refused below.
    EXPECT_EQ(Shipped("SHIP0002", "State"), "3");
    boxes.Expect("All plates in this shipment have not been marked received.");
    EXPECT_TRUE(ClickOn(d, receiving::IDC_PLATERECV_APPLY));
    boxes.Expect("The shipment has not been completed.", platform::IDYES);
    EXPECT_TRUE(ClickOn(d, platform::IDCANCEL));
  });
  EXPECT_EQ(Shipment(), "2:-:false");
}

}  // namespace

namespace {

// Binary mode keeps the "\r\n" line ends that the export is checked for. A file that can't be
// opened gives "", which then fails the searches.
std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(PlateReceiving, TheGridMenuPrintsAndExportsThePlatesOfTheShipment) {
  CPlateReceivingDlg dialog;
  BoxScript boxes;
  // The process id keeps test processes running at the same time out of each other's directory.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("plate-menu-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  RunModal(dialog, [&](Dialog& d) {
    Scan(d, receiving::IDC_PLATERECV_SHIPMENT, "PS000001");
    Scan(d, receiving::IDC_PLATERECV_PLATE, "SHIP0001");
    auto* grid = d.ItemAs<hostrel::CSSDBGrid>(receiving::IDC_PLATERECV_GRID);
    // Outside the grid the window offers no menu.
    EXPECT_TRUE(arrabel::testing::ContextMenuEntries(d, QPoint(1, 1)).empty());
    // On a plate's row it offers the plate list's print and export, and the row becomes the chosen one.
    QTableView* table = grid->Table();
    // visualRect answers in viewport coordinates, which is why the menu is requested on the
    // viewport and not on the table itself.
    const QPoint onPlate = table->visualRect(table->model()->index(1, 0)).center();
    std::vector<std::string> offered;
    for (const auto& e : arrabel::testing::ContextMenuEntries(*table->viewport(), onPlate))
      offered.push_back(e.text + (e.enabled ? "" : " (disabled)"));
    EXPECT_EQ(offered, (std::vector<std::string>{"Print Plate Information...", "Export Plate Information..."}));
    EXPECT_EQ(hostrel::GetGridRow(grid), 1);
    // The user right-clicks the plate's row and chooses an item of the menu.
    auto choose = [&](int row, const std::string& item) {
      const QPoint at = table->visualRect(table->model()->index(row, 0)).center();
      return arrabel::testing::ClickContextMenuItem(*table->viewport(), at, {item});
    };

    const std::filesystem::path text = dir / "plates.txt";
    arrabel::testing::ChooserScript choosers;
    // Queued before the menu item is chosen, because the file chooser opens during that call.
    choosers.Expect("", text.string());
    EXPECT_TRUE(choose(1, "Export Plate Information..."));
    ASSERT_EQ(choosers.Shown().size(), 1u);
    const std::string exported = ReadText(text);
    EXPECT_NE(exported.find("Shipping Barcode\tName\tState\tStatus\tLabel\r\n"), std::string::npos) << exported;
    // The menu was opened on plate B's row, yet plate A is looked for: the export covers the whole
    // shipment, not just the chosen row.
    EXPECT_NE(exported.find("SHIP0001\tPlate A\tBacterial Cell\tReceived\t" + Shipped("SHIP0001", "PlateBarcode")),
              std::string::npos)
        << exported;

    const std::filesystem::path pdf = dir / "plates.pdf";
    // Sends the print to a PDF file, whose text can then be checked.
    grid->SetPrintOutputFile(pdf.string());
    EXPECT_TRUE(choose(1, "Print Plate Information..."));
    std::string pages;
    // Needs the pdftotext program on the machine; "-" makes it write the text to standard output,
    // which ends up in pages.
    ASSERT_EQ(arrabel::testing::RunProgram({"pdftotext", pdf.string(), "-"}, &pages), 0) << pages;
    EXPECT_NE(pages.find("Plate Shipment (PS000001)"), std::string::npos) << pages;
    EXPECT_NE(pages.find("Generated by Quorvane Arrabel."), std::string::npos) << pages;
    boxes.Expect("The shipment has not been completed.", platform::IDYES);
    EXPECT_TRUE(ClickOn(d, platform::IDCANCEL));
  });
  std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

TEST_F(PlateReceiving, ThePlateTypeChosenForAPlateGoesToTheOrderServiceAndALongScanIsPutBack) {
  // The existing types are cleared first so that the row count and positions checked below are
  // known.
  Sql("DELETE FROM cust01.tblPlateType; INSERT INTO cust01.tblPlateType (NumericID, Name) VALUES"
      " (1, 'Standard 96'), (2, 'Deep 384'), (-1, 'Built in')");
  CPlateReceivingDlg dialog;
  BoxScript boxes;
  RunModal(dialog, [&](Dialog& d) {
    Scan(d, receiving::IDC_PLATERECV_SHIPMENT, "PS000001");
    auto* grid = d.ItemAs<hostrel::CSSDBGrid>(receiving::IDC_PLATERECV_GRID);
    ASSERT_TRUE(arrabel::testing::ClickCell(*grid, 1, 0));
    auto* combo = d.ItemAs<hostrel::CSSDBCombo>(receiving::IDC_PLATERECV_TYPE);
    ASSERT_EQ(combo->GetRows(), 3);
    EXPECT_EQ(combo->CellText(2, 1), "Deep 384");
    EXPECT_EQ(combo->GetText(), "<None>");
    EXPECT_TRUE(d.IsItemEnabled(receiving::IDC_PLATERECV_TYPE));
    EXPECT_TRUE(arrabel::testing::PickComboRow(*combo, 2, 1));
    // The order service gets the type's NumericID, 2 for "Deep 384", and not its name.
    EXPECT_EQ(Shipped("SHIP0002", "PlateTypeID"), "2");

    // A ninth character typed after the plate's barcode puts the last accepted plate back.
    ASSERT_EQ(d.ItemText(receiving::IDC_PLATERECV_PLATE), "SHIP0002");
    // The click on the row had filled the field with the eight characters of "SHIP0002", so this
    // "1" is the ninth. The ASSERT above makes sure of that starting point.
    EXPECT_TRUE(arrabel::testing::TypeInto(d, receiving::IDC_PLATERECV_PLATE, "1"));
    EXPECT_EQ(d.ItemText(receiving::IDC_PLATERECV_PLATE), "SHIP0002");
    boxes.Expect("The shipment has not been completed.", platform::IDYES);
    EXPECT_TRUE(ClickOn(d, platform::IDCANCEL));
  });
  // Choosing a plate and its type receives nothing.
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblPlate"), "0");
}

}  // namespace
