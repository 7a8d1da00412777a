// The array design dialog in a host frame, opened through its entry point,
// and the plate status dialog, driven offscreen on the test database.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTableView>
#include <filesystem>
#include <string>

#include "dialogmanager/Hostrel.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/designs/Designs.h"
#include "dialogs/panelry/plates/Plates.h"
#include "dialogs/tests/designs/DesignsFixture.h"
#include "dialogs/tests/support/Modal.h"
#include "dialogs/tests/support/RightClick.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using designs_test::AddDesign;
using designs_test::DesignsWindow;
using designs_test::Sql;
using panelry_test::OnNextModal;
using panelry_test::RunModal;
using platform::ui::Dialog;

// Replaces the field's text with keys typed over it; a field that cannot be typed into is recorded
// as a failure.
void Retype(Dialog& d, int id, const std::string& text) {
  EXPECT_TRUE(arrabel::testing::TypeOver(d, id, text));
}

// A scanner types the barcode into the selector key by key, then its end key.
void ScanInto(hostrel::CSSDBCombo& selector, const std::string& barcode) {
  EXPECT_TRUE(arrabel::testing::TypeOver(selector, barcode + "\n"));
}

// Opens the dialog with two designs in the table, 5 and 6, whose names and short names the tests
// play against each other.
class KivDesign : public DesignsWindow {
 protected:
  void SetUp() override {
    // Has to run before AddDesign, since it empties the design tables.
    DesignsWindow::SetUp();
    AddDesign(5, "Liver Set", "LS", "4");
    AddDesign(6, "Kidney", "K", "4");
  }
  // Goes through the exported entry point and then fetches the dialog from its slot. The slot is
  // empty once the dialog is closed, so the returned reference must not be used after that.
  panelry::CKivDesignDlg& Open(const char* designId) {
    EXPECT_EQ(KivDesignDialog(designId, nullptr), 1);
    auto* d = dynamic_cast<panelry::CKivDesignDlg*>(hostrel::GetDlg(hostrel::SlideDesignSlot));
    EXPECT_NE(d, nullptr);
    return *d;
  }
};

// The dialog was filled while the stamp was 2026-01-01 10:00:00.250. The second connection moves
// it to 2026-12-15, and the save has to notice the difference.
TEST_F(KivDesign, ASaveSeesAChangeMadeByASecondConnectionSinceTheDesignWasShown) {
  panelry::CKivDesignDlg& d = Open("6");
  EXPECT_EQ(d.Design().DesignID, 6);
  EXPECT_EQ(d.ItemText(panelry::IDC_DESIGN_NAME), "Kidney");
  EXPECT_EQ(host_.Caption(host_.FrameIdOf(&d)), "Kiv Design Info");
  // A design without status shows "Pending Review".
  EXPECT_EQ(d.GetCurSel(panelry::IDC_DESIGN_STATUS), 1);
  Retype(d, panelry::IDC_DESIGN_NAME, "Kidney 2");
  EXPECT_TRUE(d.IsModified());
  // Another user saves the design meanwhile.
  Sql("UPDATE cust01.tblKivDesignStats SET UpdatedBy = 9, UpdatedTime = '2026-12-15 09:00:00' WHERE NumericID = 6");
  // Declared here and kept to the end of the test, because the question at closing is added to the
  // same script later.
  BoxScript boxes;
  boxes.Expect("Do you want to save changes? ", platform::IDYES);
  EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_DESIGN_APPLY));
  // Refreshed, not overwritten: nothing written, the typed name kept.
  EXPECT_EQ(Sql("SELECT Name FROM cust01.tblKivDesign WHERE NumericID = 6"), "Kidney");
  EXPECT_TRUE(d.IsModified());
  EXPECT_EQ(d.ItemText(panelry::IDC_DESIGN_NAME), "Kidney 2");
  // Closing asks again; No closes without saving.
  boxes.Expect("Do you want to save changes? ", platform::IDNO);
  EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_DESIGN_CLOSE));
  // An empty slot is the proof that the dialog has closed.
  EXPECT_EQ(hostrel::GetDlg(hostrel::SlideDesignSlot), nullptr);
  EXPECT_EQ(Sql("SELECT Name FROM cust01.tblKivDesign WHERE NumericID = 6"), "Kidney");
}

TEST_F(KivDesign, NamesAndShortNamesAreUniqueWithoutRegardToCase) {
  panelry::CKivDesignDlg& d = Open("6");
  // Scanned barcodes choose designs; an unknown one is refused.
  auto* selector = d.ItemAs<hostrel::CSSDBCombo>(panelry::IDC_DESIGN_SELECTOR);
  struct Scan {
    std::string text;
    int design;
  } scans[] = {{panelry::Common::BuildBarcode("05", 5, "6"), 5},
               {panelry::Common::BuildBarcode("05", 9999, "6"), 5},
               {panelry::Common::BuildBarcode("05", 6, "6"), 6}};
  // The three scans run in order: design 5 is found, 9999 does not exist and leaves 5 on screen,
  // and 6 is found and shown for the cases that follow.
  for (const Scan& scan : scans) {
    BoxScript boxes;
    // True for the second scan alone: it expects design 5 to stay but was not scanned with that
    // design's barcode.
    if (scan.design == 5 && scan.text != panelry::Common::BuildBarcode("05", 5, "6"))
      boxes.Expect("Requested Barcode not found.");
    ScanInto(*selector, scan.text);
    EXPECT_EQ(d.Design().DesignID, scan.design) << scan.text;
  }
  // "liver SET" and "ls" differ from design 5's names in case only and are refused. "Kidney" with
  // "K" is what design 6 already has, and a design does not clash with itself.
  struct Case {
    const char* name;
    const char* shortName;
    bool saved;
  } cases[] = {{"liver SET", "K", false}, {"Kidney", "ls", false}, {"Kidney", "K", true}, {"Kidney Two", "K2", true}};
  for (const Case& c : cases) {
    Retype(d, panelry::IDC_DESIGN_NAME, c.name);
    Retype(d, panelry::IDC_DESIGN_SHORTNAME, c.shortName);
    BoxScript boxes;
    boxes.Expect("Do you want to save changes? ", platform::IDYES);
    // A refused save still asks first, so its error is the second box of the round.
    if (!c.saved) boxes.Expect("ERROR: Update KivDesign Failed - ERROR: A Design Already exists");
    EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_DESIGN_APPLY));
    // A refused save leaves the change pending; a good one clears it.
    EXPECT_EQ(d.IsModified(), !c.saved) << c.name;
    if (c.saved) {
      // AddDesign left the status NULL, and the save stores it as 0.
      EXPECT_EQ(Sql("SELECT Name || '|' || ShortName || '|' || Status FROM cust01.tblKivDesign WHERE NumericID = 6"),
                std::string(c.name) + "|" + c.shortName + "|0");
    }
  }
  // Each save found or made the plate type named after the design.
  EXPECT_EQ(Sql("SELECT string_agg(Name, ',' ORDER BY NumericID) FROM cust01.tblPlateType WHERE NumericID > 2"),
            "Kidney,Kidney Two");
  // The refused names left no plate type behind, and the field shows the type of the last save.
  EXPECT_EQ(d.ItemText(panelry::IDC_DESIGN_PLATETYPE), "Kidney Two");
}

TEST_F(KivDesign, ADesignThatABatchUsesCannotBeDeletedAndNewGivesATypeSixBarcode) {
  // Both batches reach design 5 through batch type 1, which is where the count of 2 below comes
  // from.
  Sql("INSERT INTO cust01.tblBatchType (NumericID, Name, DesignID) VALUES (1, 'Liver type', 5);"
      "INSERT INTO cust01.tblBatch (NumericID, Name, BatchTypeID) VALUES (1, 'B1', 1), (2, 'B2', 1)");
  panelry::CKivDesignDlg& d = Open("5");
  EXPECT_EQ(d.ItemText(panelry::IDC_DESIGN_BATCHCOUNT), "2");
  // A design in use may neither be deleted nor loaded with new plates, but its annotations can
  // still be updated.
  EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_DESIGN_DELETE));
  EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_DESIGN_LOADPLATES));
  EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_DESIGN_ANNOTATE));
  arrabel::testing::SaveScreenshot(d, "kiv_design");
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblKivDesign WHERE NumericID = 5"), "1");

  // New writes its row at once, so the design is in both tables before Apply is clicked, yet the
  // dialog already counts as modified.
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_DESIGN_NEW));
  // The fixture's design counter stands at 40, so the new design is 41.
  const std::string barcode = panelry::Common::BuildBarcode("05", 41, "6");
  // The barcode starts with the two characters of the customer, and the type follows as the third.
  EXPECT_EQ(barcode.substr(2, 1), "6");
  EXPECT_EQ(d.Design().DesignID, 41);
  EXPECT_EQ(Sql("SELECT Barcode FROM cust01.tblKivDesign WHERE NumericID = 41"), barcode);
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblKivDesignStats WHERE NumericID = 41"), "1");
  EXPECT_TRUE(d.IsModified());
  EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_DESIGN_DELETE));
  // A new design has no stored name yet: leaving the name box gives no initials.
  EXPECT_TRUE(arrabel::testing::TypeInto(d, panelry::IDC_DESIGN_NAME, "Human  Liver Set"));
  // Clicking into another field takes the focus from the name box, which is the moment when
  // initials would be filled in.
  EXPECT_TRUE(arrabel::testing::ClickInto(d, panelry::IDC_DESIGN_DESCRIPTION));
  EXPECT_EQ(d.ItemText(panelry::IDC_DESIGN_SHORTNAME), "");
  {
    BoxScript boxes;
    boxes.Expect("Are you sure you want to delete this design : " + barcode, platform::IDYES);
    EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_DESIGN_DELETE));
  }
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblKivDesign WHERE NumericID = 41"), "0");
  // The newest design is shown after the delete.
  EXPECT_EQ(d.Design().DesignID, 6);
}

// Design 7 has a stored name but an empty short name, the state in which leaving the name box
// fills in initials.
TEST_F(KivDesign, TheStoredNameGivesInitialsAndBatchTypesKeepTheirDesign) {
  AddDesign(7, "Human Liver", "", "4");
  Sql("UPDATE cust01.tblKivDesign SET Status = 1 WHERE NumericID = 5;"
      "INSERT INTO cust01.tblBatchType (NumericID, Name, DesignID) VALUES (1, 'Kidney type', 6)");
  panelry::CKivDesignDlg& d = Open("7");
  // The selector's status column shows the status by name.
  std::string statuses;
  // Designs are listed with the highest id first: 7 and 6 have no status and give two empty
  // entries, then 5 with status 1 gives "Active Verified".
  for (int row = 0; row < d.Designs().NumRows(); ++row) statuses += d.Designs().Get(row, 11) + ";";
  EXPECT_EQ(statuses, ";;Active Verified;");
  // A stored name without a short name: leaving the name box gives the initials of what it holds.
  Retype(d, panelry::IDC_DESIGN_NAME, "Human  Liver Set");
  EXPECT_TRUE(arrabel::testing::ClickInto(d, panelry::IDC_DESIGN_DESCRIPTION));
  // One letter for each word; the double blank after "Human" adds none.
  EXPECT_EQ(d.ItemText(panelry::IDC_DESIGN_SHORTNAME), "HLS");
  EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_DESIGN_DELETE));
  {
    BoxScript boxes;
    boxes.Expect("Do you want to save changes? ", platform::IDNO);
    // A second call of the entry point uses the dialog that is already open. The typed name is
    // pending, so the question comes first, and after No the same object shows design 6.
    EXPECT_EQ(KivDesignDialog("6", nullptr), 1);
  }
  // No batch uses design 6, but a batch type points at it: it stays.
  ASSERT_EQ(d.Design().DesignID, 6);
  // The count covers batches, not batch types, so it is 0 here although type 1 refers to the
  // design.
  EXPECT_EQ(d.ItemText(panelry::IDC_DESIGN_BATCHCOUNT), "0");
  EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_DESIGN_DELETE));
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblKivDesign WHERE NumericID = 6"), "1");
}

// Design well 1 holds gene 501 and well 2 gene 502. On the batch's plate well 1 is empty and well
// 2 already has gene 777, so one well must be filled and the other left alone.
TEST_F(KivDesign, UpdatePlateAnnotationsAsksThenCopiesOnlyOntoWellsWithoutAGene) {
  Sql("INSERT INTO cust01.tblKivDesignPlate (NumericID, LotNo, PlateSrcID, Class, NumWells, NumClones, Tag) VALUES "
      "(1, 'LOT001', 1, 0, 96, 1, 0);"
      "INSERT INTO cust01.tblKivDesignWell (GDPlateID, GDWellID, PlateRow, PlateCol, GeneID, Class) VALUES "
      "(1, 1, 'A', 1, 501, 0), (1, 2, 'A', 2, 502, 0);"
      "INSERT INTO cust01.tblBatchType (NumericID, Name, DesignID) VALUES (1, 'Liver type', 5);"
      "INSERT INTO cust01.tblBatch (NumericID, Name, BatchTypeID) VALUES (1, 'B1', 1);"
      "INSERT INTO cust01.tblBatchDtls (BatchID, PlateID, PlateIndex) VALUES (1, 91, 1)");
  // Must precede the updates below, which change the plate and the wells it creates. The plate
  // finds its design plate through the lot number in ReferenceID.
  plates_test::AddPlate(91, "In batch", 96);
  Sql("UPDATE cust01.tblPlate SET ReferenceID = 'LOT001' WHERE NumericID = 91;"
      "UPDATE cust01.tblWell SET GeneID = 777 WHERE PlateID = 91 AND WellID = 2");
  panelry::CKivDesignDlg& d = Open("5");
  BoxScript boxes;
  // Design 5 has no status, so this warning comes before the real question.
  boxes.Expect("This Kiv Design is not yet Verified. Do you want to proceed? ", platform::IDYES);
  boxes.Expect("This operation will update all the non-annotated plates based on this Design. Are you sure? ",
               platform::IDYES);
  // Waiting before the click, as the prompt opens while Annotate is still being handled.
  OnNextModal([](Dialog& prompt) {
    EXPECT_EQ(prompt.Title(), "Update Batches ");
    // The choice limited to plates without annotation is the one already ticked when the prompt
    // opens.
    EXPECT_EQ(prompt.IsItemChecked(panelry::IDC_UPDATEBATCHES_NONANNOTATED), 1);
    arrabel::testing::SaveScreenshot(prompt, "update_batches");
    EXPECT_TRUE(arrabel::testing::ClickOn(prompt, platform::IDOK));
  });
  EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_DESIGN_ANNOTATE));
  // Filtering on GeneID leaves out the plate's other wells, which the design says nothing about.
  // 777 has not become 502.
  EXPECT_EQ(Sql("SELECT string_agg(WellID || '=' || GeneID, ' ' ORDER BY WellID) FROM cust01.tblWell WHERE PlateID = "
                "91 AND GeneID IS NOT NULL"),
            "1=501 2=777");
}

TEST_F(KivDesign, LoadedFilesFillTheGridAndBothExportsAreAskedForEvenWhenTheFirstIsCancelled) {
  panelry::CKivDesignDlg& d = Open("6");
  // The design has no elements yet, so there is nothing to export.
  EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_DESIGN_EXPORT));
  {
    arrabel::testing::ChooserScript choosers;
    // Names the file that the chooser returns; it is a copy, so the fixture itself stays
    // untouched.
    choosers.Expect("Import Design Plate File", designs_test::Copy("plates2.dsg"));
    EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_DESIGN_LOADPLATES));
    ASSERT_EQ(choosers.Shown().size(), 1u);
    EXPECT_EQ(choosers.Shown()[0].request.filter, "KIV Design Plate Files (*.dsg) | *.dsg||");
  }
  // Two plates of 96 wells. Over the design's four tips that is 48 elements each, which fit into 7
  // rows of 7.
  EXPECT_EQ(d.ItemText(panelry::IDC_DESIGN_ELEMENTS), "192");
  EXPECT_EQ(d.ItemText(panelry::IDC_DESIGN_ROWS), "7");
  auto* grid = d.ItemAs<hostrel::CSSDBGrid>(panelry::IDC_DESIGN_GRID);
  EXPECT_EQ(grid->GetRows(), 192);
  std::string first;
  // Joins the eleven columns of the first row, each followed by a bar. The last four are empty,
  // hence the run of bars at the end of the expected text.
  for (int column = 0; column < 11; ++column) first += hostrel::GetColText(grid, 0, column) + "|";
  // A new well has no element type until a gene layout gives it one.
  EXPECT_EQ(first, "1|LOT001|Arrabel Lots|A|1|0|1|||||");
  EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_DESIGN_EXPORT));
  EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_DESIGN_LOADGENES));
  // The stamp the load wrote is the one the next save goes with.
  Retype(d, panelry::IDC_DESIGN_DESCRIPTION, "two plates");
  {
    BoxScript boxes;
    boxes.Expect("Do you want to save changes? ", platform::IDYES);
    EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_DESIGN_APPLY));
  }
  EXPECT_EQ(Sql("SELECT Description FROM cust01.tblKivDesign WHERE NumericID = 6"), "two plates");
  arrabel::testing::SaveScreenshot(d, "kiv_design_loaded");
  {
    // A right click beside the grid brings up no menu; on its first row, the grid's.
    EXPECT_TRUE(panelry_test::RightClickMenu(d, panelry_test::BarePoint(d)).empty());
    // visualRect gives viewport coordinates, so the click is sent to the viewport and not to the
    // table. In the expected menu "=0" marks an entry that is greyed out and "=1" one that can be
    // chosen.
    const QPoint cell = grid->Table()->visualRect(grid->Table()->model()->index(0, 1)).center();
    // No well has a gene yet.
    EXPECT_EQ(panelry_test::RightClickMenu(*grid->Table()->viewport(), cell),
              (std::vector<std::string>{"View Gene Info...=0", "Print KivDesign Information...=1",
                                        "Export KivDesign Information...=1"}));
    const std::string pdf = (designs_test::WorkFolder() / "elements.pdf").string();
    // A file from an earlier run would otherwise pass for the new printout.
    std::filesystem::remove(pdf);
    grid->SetPrintOutputFile(pdf);
    panelry_test::RightClickMenu(*grid->Table()->viewport(), cell, "Print KivDesign Information...");
    std::string text;
    // The final "-" sends the text to standard output, where RunProgram collects it. ASSERT,
    // because without the text the checks below mean nothing.
    ASSERT_EQ(arrabel::testing::RunProgram({"pdftotext", "-layout", pdf, "-"}, &text), 0);
    const std::size_t header = text.find("KivDesign properties for");
    ASSERT_NE(header, std::string::npos);
    // Both searches start at the heading. Equal positions mean that the first bracket after it is
    // the one that opens this design's barcode.
    EXPECT_EQ(text.find("(" + panelry::Common::BuildBarcode("05", 6, "6") + ")", header), text.find('(', header));
    // The second plate's lot shows that the printout goes beyond the first 96 rows.
    EXPECT_NE(text.find("LOT002"), std::string::npos);
  }

  const std::string dsg = (designs_test::WorkFolder() / "new-export.dsg").string();
  // The export has to create the file, so none may be there beforehand.
  std::filesystem::remove(dsg);
  arrabel::testing::ChooserScript choosers;
  // Cancelling the gene layout must not end the export: the chooser for the plate layout still
  // follows.
  choosers.ExpectCancel("Export Gene Layout File").Expect("Export Kiv Design Plate Layout File", dsg);
  BoxScript boxes;
  // A single message, as the cancelled file reports nothing.
  boxes.Expect("Kiv Design Plate Data was Successfully Exported to " + dsg);
  OnNextModal([](Dialog& which) {
    EXPECT_EQ(which.Title(), "Which Data File Do you want?");
    EXPECT_EQ(which.IsItemChecked(panelry::IDC_WHICHFILE_GENES), 1);
    // The choices exclude each other, so ticking Both clears the one that was set at the start.
    EXPECT_TRUE(arrabel::testing::ClickToCheck(which, panelry::IDC_WHICHFILE_BOTH));
    EXPECT_EQ(which.IsItemChecked(panelry::IDC_WHICHFILE_GENES), 0);
    EXPECT_TRUE(arrabel::testing::ClickOn(which, platform::IDOK));
  });
  EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_DESIGN_EXPORT));
  ASSERT_EQ(choosers.Shown().size(), 2u);
  for (const auto& shown : choosers.Shown()) {
    EXPECT_EQ(shown.request.kind, platform::FileDialogKind::Save);
    // Both choosers propose the same name, made from the design's barcode.
    EXPECT_EQ(shown.request.fileName, "Design" + panelry::Common::BuildBarcode("05", 6, "6"));
    // A new file may be chosen.
    EXPECT_EQ(shown.request.flags & platform::OFN_FILEMUSTEXIST, 0u);
  }
  // Counted from the database: no design well has a gene yet.
  EXPECT_EQ(
      designs_test::ReadFile(dsg),
      "PlateIndex\tLotNo\tLotSource\tClass\tNumWells\tNumClones\n1\tLOT001\tArrabel Lots\t0\t96\t0\n2\tLOT002\tArrabel "
      "Lots\t1\t96\t0\n");
}

using PlateStatus = designs_test::DesignsDb;

// Plate 81 stands alone and plate 82 belongs to plate set 3. The same steps are run on both, and
// only the first may be stored.
TEST_F(PlateStatus, QualityAndNotesAreStoredAndAPlateSetMemberIsRefused) {
  plates_test::AddPlate(81, "Alpha", 96);
  plates_test::AddPlate(82, "In a set", 96);
  // Quality 7 is not among the three listed values, so both plates open with a quality the list
  // cannot name. It also makes an unwanted write visible, as the refused plate must still hold 7.
  Sql("DELETE FROM kivproduction.tblQuality WHERE ObjectTypeID = 1;"
      "INSERT INTO kivproduction.tblQuality (Quality, Name, ObjectTypeID) VALUES (0, 'Pending Review', 1),"
      " (1, 'Failed', 1), (2, 'Passed', 1);"
      "UPDATE kivproduction.tblPlateProdInfo SET Quality = 7;"
      "INSERT INTO kivproduction.tblPlateSet (CustomerID, NumericID, Barcode, Name) VALUES ('05', 3, '05P00003', 'S');"
      "INSERT INTO kivproduction.tblPlateSetPlates (CustomerID, PlateSetID, PlateID, PlateIndex) VALUES ('05', 3, 82, "
      "1)");
  struct Case {
    const char* plate;
    bool member;
    const char* stored;
  } cases[] = {{"81", false, "2|rinsed twice"}, {"82", true, "7|"}};
  for (const Case& c : cases) {
    panelry::CPlateStatusDlg dialog(c.plate);
    // The function runs while the dialog is modal and has to close it, which the click on Cancel
    // at its end does.
    RunModal(dialog, [&](Dialog& d) {
      auto* quality = d.ItemAs<hostrel::CSSDBCombo>(panelry::IDC_PLATESTATUS_QUALITY);
      // A stored quality not in the list shows as "0".
      EXPECT_EQ(hostrel::GetComboText(quality, 0), "0") << c.plate;
      EXPECT_FALSE(d.IsItemEnabled(platform::IDOK));
      // Row 2 of the list is "Passed", stored as quality 2.
      EXPECT_TRUE(arrabel::testing::PickComboRow(*quality, 2, 1));
      EXPECT_EQ(quality->GetText(), "Passed");
      Retype(d, panelry::IDC_PLATESTATUS_NOTES, "rinsed twice");
      EXPECT_TRUE(d.IsItemEnabled(platform::IDOK));
      // The refusal is a modal dialog that opens during the click on OK, so its handler has to be
      // set up before that click.
      if (c.member)
        OnNextModal(
            [](Dialog& refusal) {
              EXPECT_NE(refusal.ItemText(panelry::IDC_DELETE_OBJECT_MESSAGE).find("member of a Plate Set"),
                        std::string::npos);
              // A refusal offers only its Close button.
              EXPECT_TRUE(arrabel::testing::ClickOn(refusal, platform::IDOK));
            },
            &d);
      else
        arrabel::testing::SaveScreenshot(d, "plate_status");
      EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDOK));
      // A refused apply keeps the change pending.
      EXPECT_EQ(d.IsItemEnabled(platform::IDOK), c.member);
      BoxScript boxes;
      // After a refusal the change is still pending and closing asks about it. Plate 81 was
      // stored, so a box there would be unexpected.
      if (c.member) boxes.Expect("Changes have been made.\nWould you like to apply your changes?", platform::IDNO);
      EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
    });
    // Read after the dialog has closed. Notes that are NULL come back as an empty text, so the
    // untouched plate reads "7|".
    EXPECT_EQ(
        Sql("SELECT Quality || '|' || coalesce(Notes, '') FROM kivproduction.tblPlateProdInfo WHERE NumericID = " +
            std::string(c.plate)),
        c.stored);
  }
  // Plate id "0" gives 0 from the entry point.
  EXPECT_EQ(CreatePlateStatusDialog("0"), 0);
}

// Return must work like the apply button: the text is stored without the line break and the dialog
// stays open.
TEST_F(PlateStatus, ReturnInTheNotesAppliesAndKeepsTheDialogOpen) {
  plates_test::AddPlate(81, "Alpha", 96);
  Sql("DELETE FROM kivproduction.tblQuality WHERE ObjectTypeID = 1;"
      "INSERT INTO kivproduction.tblQuality (Quality, Name, ObjectTypeID) VALUES (0, 'Pending Review', 1),"
      " (1, 'Failed', 1), (2, 'Passed', 1);"
      "UPDATE kivproduction.tblPlateProdInfo SET Quality = 0, Notes = NULL");
  panelry::CPlateStatusDlg dialog("81");
  // Set to the values that would fail the checks at the end, so a run in which the function below
  // never gets its turn cannot pass.
  bool open = false, applyEnabled = true;
  std::string stored;
  RunModal(dialog, [&](Dialog& d) {
    auto* quality = d.ItemAs<hostrel::CSSDBCombo>(panelry::IDC_PLATESTATUS_QUALITY);
    EXPECT_TRUE(arrabel::testing::PickComboRow(*quality, 2, 1));  // Passed
    arrabel::testing::TypeInto(d, panelry::IDC_PLATESTATUS_NOTES, "rinsed\n");
    // Lets queued events run, so that the apply has finished before the table is read.
    QApplication::processEvents();
    // Read before the dialog is closed, so what is found was stored by Return and not by closing.
    stored =
        Sql("SELECT Quality || '|' || coalesce(Notes, '') FROM kivproduction.tblPlateProdInfo"
            " WHERE NumericID = 81");
    open = d.isVisible();
    applyEnabled = d.IsItemEnabled(platform::IDOK);
    BoxScript boxes;
    // Keeps the test from hanging on a question if Return did not apply; Cancel is clicked only
    // while there is still a dialog to close.
    if (applyEnabled) boxes.Expect("Changes have been made.\nWould you like to apply your changes?", platform::IDNO);
    if (open) arrabel::testing::ClickOn(d, platform::IDCANCEL);
  });
  EXPECT_EQ(stored, "2|rinsed");
  EXPECT_TRUE(open);
  EXPECT_FALSE(applyEnabled);
}

// No plate 404 is added, so the dialog reports the missing row and ends by itself with IDCANCEL;
// no click is needed.
TEST_F(PlateStatus, APlateWithoutATrackingRowIsReportedAndTheDialogCloses) {
  BoxScript boxes;
  boxes.Expect("Plate not found in Production Database");
  panelry::CPlateStatusDlg dialog("404");
  EXPECT_EQ(dialog.DoModal(), platform::IDCANCEL);
}

}  // namespace
