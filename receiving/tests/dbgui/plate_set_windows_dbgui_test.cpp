// The plate set windows driven offscreen over the test database: the form in
// a host frame of a real MDI area, opened through its export, the New Plate
// Sets dialog and the designer.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QTableView>
#include <functional>
#include <string>

#include "dialogmanager/Hostrel.h"
#include "dialogs/Panelry.h"
#include "dialogs/tests/support/Modal.h"
#include "platform/core/Exports.h"
#include "platform/ui/Help.h"
#include "platform/ui/HostFrames.h"
#include "receiving/Receiving.h"
#include "receiving/receiving/PlateSetWindows.h"
#include "receiving/tests/PlateSetHostFixture.h"
#include "receiving/tests/ReceivingFixture.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using arrabel::testing::ClickOn;
using arrabel::testing::PickIndex;
using arrabel::testing::PumpUntil;
using arrabel::testing::TypeOver;
using panelry_test::OnNextModal;
using panelry_test::RunModal;
using platform::ui::Dialog;
using receiving_test::Sql;

// The user picks a row of a data combo's list.
void Choose(Dialog& d, int id, int row) {
  auto* combo = d.ItemAs<hostrel::CSSDBCombo>(id);
  // In a helper a fatal check leaves the helper alone; the calling test goes on and fails at its
  // own checks.
  ASSERT_NE(combo, nullptr);
  EXPECT_TRUE(arrabel::testing::PickComboRow(*combo, row, 1)) << "row " << row << " of combo " << id;
}

// One entry per set of customer 05: id, name, design, quality, type, with '-' for a missing name
// or design. "1:-:3:1:1" is set 1 without a name, of design 3, open, standard type. Quality and
// type are joined without coalesce, so a set lacking either would be missing from the text.
std::string Sets() {
  return Sql(
      "SELECT string_agg(NumericID || ':' || coalesce(Name, '-') || ':' || coalesce(DesignID::text, '-') || ':' "
      "|| Quality || ':' || PlateSetType, ',' ORDER BY NumericID) FROM kivproduction.tblPlateSet WHERE "
      "CustomerID = '05'");
}

// Design 3 ("05D00003", two standard positions and a control one) and
// design 4 ("05D00004", one position), with plates 101-103 passed.
class PlateSetWindows : public receiving_test::PlateSetHost {
 protected:
  void SetUp() override {
    PlateSetHost::SetUp();
    // Plate 1 belongs to both designs. The plates 101 to 103 have a quality but are in no set yet;
    // the tests that need them in a set add those rows themselves.
    Sql("INSERT INTO cust01.tblKivDesign (NumericID, Barcode, Name, ShortName, NumTips, Status) VALUES"
        " (3, '05D00003', 'Design Three', 'D3', 4, 1), (4, '05D00004', 'Design Four', 'D4', 4, 1);"
        "INSERT INTO cust01.tblKivDesignPlate (NumericID, LotNo, Class) VALUES (1, 'L1', 0), (2, 'L2', 0),"
        " (3, 'L3', 1);"
        "INSERT INTO cust01.tblKivDesignDtls (DesignID, PlateIndex, GDPlateID) VALUES (3, 1, 1), (3, 2, 2), (3, 3, 3),"
        " (4, 1, 1);"
        "INSERT INTO kivproduction.tblPlateProdInfo (CustomerID, NumericID, Quality) VALUES ('05', 101, 2),"
        " ('05', 102, 2), ('05', 103, 2)");
  }
  // The set as the form shows it: id, barcode text, type, status.
  static std::string Shown(receiving::CPlateSetDlg& f) {
    // With no set on show the result is "0|||"; with one it reads like "1|Standard Plate
    // Set|Open|Design Three".
    return std::to_string(f.Record().id) + "|" + f.ItemText(receiving::IDC_PLATESET_TYPE) + "|" +
           f.ItemText(receiving::IDC_PLATESET_STATUS) + "|" + f.ItemText(receiving::IDC_PLATESET_DESIGNNAME);
  }
  // The buttons the enabling rules govern, as a string of 0 and 1.
  static std::string Enabled(receiving::CPlateSetDlg& f) {
    std::string s;
    // The order of this list fixes the meaning of the expected strings, so a new id belongs at the
    // end or all of them must be rewritten. "00000000000010" has its 1 in place 13, which is
    // IDC_PLATESET_NEW.
    for (int id : {receiving::IDC_PLATESET_STANDARD, receiving::IDC_PLATESET_CONTROL, receiving::IDC_PLATESET_MANUAL,
                   receiving::IDC_PLATESET_PARENTS, receiving::IDC_PLATESET_IMPORT, receiving::IDC_PLATESET_COPY,
                   receiving::IDC_PLATESET_LABELS, receiving::IDC_PLATESET_LABEL, receiving::IDC_PLATESET_DEPOOL,
                   receiving::IDC_PLATESET_DESIGN, receiving::IDC_PLATESET_DELETE, receiving::IDC_PLATESET_NAME,
                   receiving::IDC_PLATESET_NEW, receiving::IDC_PLATESET_FIND})
      s += f.IsItemEnabled(id) ? '1' : '0';
    return s;
  }
};

TEST_F(PlateSetWindows, NewPlateSetsRefusesCountsOutsideOneToHundredAPooledPairAndAMissingDesign) {
  receiving::CNewPlateSetsDlg dialog;
  BoxScript boxes;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       // The defaults are one set of the type at index 1, out of three types. No
                       // design is preselected, so the first click on OK is refused.
                       EXPECT_EQ(d.ItemText(receiving::IDC_NEWSETS_COUNT), "1");
                       EXPECT_EQ(d.GetCurSel(receiving::IDC_NEWSETS_TYPE), 1);
                       EXPECT_EQ(d.GetCount(receiving::IDC_NEWSETS_TYPE), 3);
                       boxes.Expect("Please select a Kiv Design.");
                       EXPECT_TRUE(ClickOn(d, platform::IDOK));
                       Choose(d, receiving::IDC_NEWSETS_DESIGN, 1);  // newest first: design 3 is the second
                       struct Case {
                         const char* count;
                         int type;
                         const char* box;
                       } cases[] = {{"0", 1, "Please enter an integer between 1 and 100."},
                                    {"101", 1, "Please enter an integer between 1 and 100."},
                                    {"2", 2, "Unable to create more than 1 Plate Set of Pooled Plate Set Type"},
                                    {"2", 1, "You will be creating 2 Plate Sets from Design: 05D00003\nAre you sure?"}};
                       // Zero and 101 lie just outside the allowed range. Two sets are refused for
                       // the pooled type but accepted for the type at index 1, where the dialog
                       // goes on to ask for confirmation.
                       for (const Case& c : cases) {
                         EXPECT_TRUE(TypeOver(d, receiving::IDC_NEWSETS_COUNT, c.count));
                         EXPECT_TRUE(PickIndex(d, receiving::IDC_NEWSETS_TYPE, c.type));
                         // The No matters for the last case, which is the one that asks a
                         // question: declining leaves the dialog open with its fields, so the test
                         // can go on.
                         boxes.Expect(c.box, platform::IDNO);
                         EXPECT_TRUE(ClickOn(d, platform::IDOK));
                       }
                       arrabel::testing::SaveScreenshot(d, "new_plate_sets");
                       // The pooled type with a count of one passes the check that refused two,
                       // and Yes ends the dialog.
                       EXPECT_TRUE(TypeOver(d, receiving::IDC_NEWSETS_COUNT, "1"));
                       EXPECT_TRUE(PickIndex(d, receiving::IDC_NEWSETS_TYPE, 2));
                       boxes.Expect("You will be creating 1 Plate Sets from Design: 05D00003", platform::IDYES);
                       EXPECT_TRUE(ClickOn(d, platform::IDOK));
                     }),
            platform::IDOK);
  // The choices are read from the dialog object after it has closed, as a caller would do.
  EXPECT_EQ(dialog.Count(), 1);
  EXPECT_EQ(dialog.TypeIndex(), 2);
  EXPECT_EQ(dialog.DesignId(), 3);
}

// A design barcode typed or scanned into the design list chooses that design
// as a click does, under the same rule; an unknown one is refused.
TEST_F(PlateSetWindows, NewPlateSetsTakesATypedDesignBarcodeAsAClick) {
  // Design 5 has no plates, so the list never offers it.
  Sql("INSERT INTO cust01.tblKivDesign (NumericID, Barcode, Name, ShortName, NumTips, Status) VALUES"
      " (5, '05D00005', 'Design Five', 'D5', 4, 1)");
  receiving::CNewPlateSetsDlg dialog;
  BoxScript boxes;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       struct Case {
                         const char* typed;
                         const char* box;  // nullptr: none
                         int design;       // chosen afterwards
                       } cases[] = {
                           {"05D00003", nullptr, 3},
                           {"05D00009", "Requested Barcode not found.", 3},
                           {"05D00005", "Requested Barcode not found.", 3},
                           {"05D00004", nullptr, 4},
                       };
                       // The cases build on each other: after design 3 is chosen, the two refused
                       // barcodes must leave it chosen, and the last one then replaces it by 4.
                       for (const Case& c : cases) {
                         SCOPED_TRACE(c.typed);
                         // Comparing counts also proves the cases without a box, where nothing may
                         // have been shown.
                         const std::size_t before = boxes.Shown().size();
                         if (c.box) boxes.Expect(c.box);
                         EXPECT_TRUE(TypeOver(d, receiving::IDC_NEWSETS_DESIGN, c.typed));
                         EXPECT_EQ(boxes.Shown().size(), before + (c.box ? 1 : 0));
                         EXPECT_EQ(dialog.DesignId(), c.design);
                       }
                       // Fatal, because the next line reads the first box.
                       ASSERT_GE(boxes.Shown().size(), 1u);
                       EXPECT_EQ(boxes.Shown()[0].caption, "Arrabel");
                       // The confirmation names the design accepted last, so the refused barcodes
                       // left no trace in it.
                       boxes.Expect("You will be creating 1 Plate Sets from Design: 05D00004", platform::IDYES);
                       EXPECT_TRUE(ClickOn(d, platform::IDOK));
                     }),
            platform::IDOK);
  EXPECT_EQ(dialog.DesignId(), 4);
}

TEST_F(PlateSetWindows, ANewStandardSetIsCreatedForTheChosenDesignEditedAndSaved) {
  // The customer has no sets, so the form opens empty, with record id 0 and just the New button
  // enabled among those listed in Enabled().
  receiving::CPlateSetDlg& form = Open("");
  EXPECT_EQ(Shown(form), "0|||");
  EXPECT_EQ(Enabled(form), "00000000000010");
  BoxScript boxes;
  // Must be set up before the click on New: that click runs the modal dialog and returns after it
  // has closed, so there is no later moment to drive it.
  OnNextModal([&](Dialog& d) {
    Choose(d, receiving::IDC_NEWSETS_DESIGN, 1);
    boxes.Expect("You will be creating 1 Plate Sets from Design: 05D00003", platform::IDYES);
    // A standard set is filled from inventory at once; no order service is installed here.
    boxes.Expect("Unable to create Relvo object");
    EXPECT_TRUE(ClickOn(d, platform::IDOK));
  });
  EXPECT_TRUE(ClickOn(form, receiving::IDC_PLATESET_NEW));
  // The set exists although filling it from inventory failed: the box reports the missing service,
  // and the set stays, open and without plates.
  EXPECT_EQ(Sets(), "1:-:3:1:1");
  EXPECT_EQ(Shown(form), "1|Standard Plate Set|Open|Design Three");
  EXPECT_EQ(form.Record().barcode, panelry::Common::BuildBarcode("05", 1, "7"));
  // Three positions come from the design, not from plates, as none has been assigned yet.
  EXPECT_EQ(form.Record().designPlateCount, 3);
  // Open, standard, with a design and not in use: filling, labels, design and delete.
  EXPECT_EQ(Enabled(form), "10100001011110");
  auto* grid = form.ItemAs<hostrel::CSSDBGrid>(receiving::IDC_PLATESET_GRID);
  ASSERT_NE(grid, nullptr);
  // One row per design position, filled or not. Row 2 is position 3 and shows the lot of its
  // design plate, L3.
  EXPECT_EQ(grid->GetRows(), 3);
  EXPECT_EQ(grid->GetCols(), 21);
  EXPECT_EQ(grid->CellText(2, 1), "L3");

  // The text is 29 characters long and the stored name ends after 25, at "First set of the design
  // t". The notes typed next keep their apostrophe.
  EXPECT_TRUE(arrabel::testing::TypeInto(form, receiving::IDC_PLATESET_NAME, "First set of the design three"));
  EXPECT_TRUE(arrabel::testing::TypeInto(form, receiving::IDC_PLATESET_NOTES, "for O'Hara"));
  EXPECT_TRUE(form.IsItemEnabled(receiving::IDC_PLATESET_APPLY));
  EXPECT_TRUE(ClickOn(form, receiving::IDC_PLATESET_APPLY));
  // Apply follows unsaved changes: enabled by typing, disabled again once the save has succeeded.
  EXPECT_FALSE(form.IsItemEnabled(receiving::IDC_PLATESET_APPLY));
  EXPECT_EQ(Sets(), "1:First set of the design t:3:1:1");
  EXPECT_EQ(Sql("SELECT Notes FROM kivproduction.tblPlateSet"), "for O'Hara");
  arrabel::testing::SaveScreenshot(*form.window(), "plate_set_form");
}

TEST_F(PlateSetWindows, ADePooledSetIsCopiedWithItsPassedPlatesAndTheSourceLeavesTheList) {
  // A de-pooled set (type 3) with quality 3 and two plates. Plate 102 is turned to failed by the
  // last statement, so the copy has one plate to take and one to leave.
  Sql("INSERT INTO kivproduction.tblPlateSet (CustomerID, NumericID, Barcode, DesignID, Quality, PlateSetType) VALUES"
      " ('05', 1, '05S1', 3, 3, 3);"
      "INSERT INTO kivproduction.tblPlateSetPlates (CustomerID, PlateSetID, PlateIndex, PlateID, Barcode) VALUES"
      " ('05', 1, 1, 101, 'P1'), ('05', 1, 2, 102, 'P2');"
      "UPDATE kivproduction.tblPlateProdInfo SET Quality = 1 WHERE NumericID = 102");
  receiving::CPlateSetDlg& form = Open("1");
  EXPECT_EQ(Shown(form), "1|De-Pooled Plate Set|Validated_NoControls|Design Three");
  // Validated without controls, de-pooled: control plates, manual load, parents, import, copy,
  // labels and the name; the design is fixed by now.
  EXPECT_EQ(Enabled(form), "01111111000110");
  EXPECT_TRUE(ClickOn(form, receiving::IDC_PLATESET_COPY));
  // The source goes to quality 8 and keeps its type; the copy is set 2 with the same design,
  // quality 2 and type 7.
  EXPECT_EQ(Sets(), "1:-:3:8:3,2:-:3:2:7");
  EXPECT_EQ(Sql("SELECT string_agg(PlateIndex || '=' || PlateID, ',' ORDER BY PlateIndex) FROM "
                "kivproduction.tblPlateSetPlates WHERE PlateSetID = 2"),
            "1=101");
  // The relation points from the source to the copy, the direction that the lookup of parents
  // relies on.
  EXPECT_EQ(Sql("SELECT SourceID || '>' || DestinationID FROM kivproduction.tblPlateSetRelation"), "1>2");
  // The form moves on to the copy without being asked to.
  EXPECT_EQ(Shown(form), "2|Replicated Plate Set|Incomplete|Design Three");
  auto* sets = form.ItemAs<hostrel::CSSDBCombo>(receiving::IDC_PLATESET_SET);
  // Two sets are stored but one is listed, since a source with quality 8 is no longer offered.
  EXPECT_EQ(sets->GetRows(), 1);
}

TEST_F(PlateSetWindows, DeletingAsksFirstAndTheFormThenShowsTheNewestSet) {
  // Customer 06 owns a set 2 as well, so a deletion by number alone would take both.
  Sql("INSERT INTO kivproduction.tblPlateSet (CustomerID, NumericID, Barcode, Quality, PlateSetType) VALUES"
      " ('05', 1, '05S1', 0, 1), ('05', 2, '05S2', 1, 1), ('06', 2, '06S2', 1, 1)");
  receiving::CPlateSetDlg& form = Open("2");
  BoxScript boxes;
  // The question names the set by its barcode. After No both sets must still be there.
  boxes.Expect("Are you sure you would like to delete Plate Set: 05S2 ?", platform::IDNO);
  EXPECT_TRUE(ClickOn(form, receiving::IDC_PLATESET_DELETE));
  EXPECT_EQ(Sets(), "1:-:-:0:1,2:-:-:1:1");
  boxes.Expect("Are you sure you would like to delete Plate Set: 05S2 ?", platform::IDYES);
  EXPECT_TRUE(ClickOn(form, receiving::IDC_PLATESET_DELETE));
  // With set 2 gone the form shows set 1, the highest number left. It has no design, hence the
  // empty last field in the text checked below.
  EXPECT_EQ(Sets(), "1:-:-:0:1");
  EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblPlateSet WHERE CustomerID = '06'"), "1");
  EXPECT_EQ(Shown(form), "1|Standard Plate Set|New|");
}

namespace {
// Global because the recorder is a plain function without a place for state of its own. The test
// clears it before use.
std::vector<int> g_topics;
void RecordTopic(const std::string&, int topic) {
  g_topics.push_back(topic);
}
}  // namespace

// F1 in the plate set selector and in the design selector open their own
// topics; elsewhere in the form F1 opens none.
TEST_F(PlateSetWindows, FOneInTheSetAndDesignSelectorsOpensTheirTopics) {
  Sql("INSERT INTO kivproduction.tblPlateSet (CustomerID, NumericID, Barcode, Quality, PlateSetType) VALUES"
      " ('05', 1, '05S1', 0, 1)");
  receiving::CPlateSetDlg& form = Open("1");
  // The viewer is shared by the whole program, so the previous one is kept and put back after the
  // last key press.
  const platform::ui::HelpViewer previous = platform::ui::SetHelpViewer(&RecordTopic);
  g_topics.clear();
  for (int id : {receiving::IDC_PLATESET_SET, receiving::IDC_PLATESET_DESIGN, receiving::IDC_PLATESET_NAME}) {
    // The name field is the third id on purpose: it must add nothing, so exactly two topics are
    // expected, in the order of the first two ids.
    QWidget* selector = form.Item(id);
    ASSERT_NE(selector, nullptr) << id;
    // The selectors are made of several widgets and the key has to go to the part that takes the
    // focus. A control without a child widget gets it directly.
    QWidget* inner = selector->findChild<QWidget*>();
    // F1 in the control once a click put the focus there.
    ASSERT_TRUE(arrabel::testing::ClickInto(inner ? *inner : *selector));
    EXPECT_TRUE(arrabel::testing::PressKey(inner ? *inner : *selector, Qt::Key_F1));
  }
  platform::ui::SetHelpViewer(previous);
  EXPECT_EQ(g_topics, (std::vector<int>{receiving::kPlateSetHelp, receiving::kDesignHelp}));
  // The topic numbers are written out because the comparison above uses the constants on both
  // sides and would not notice a changed value.
  EXPECT_EQ(receiving::kPlateSetHelp, 10);
  EXPECT_EQ(receiving::kDesignHelp, 26);
}

// Opening again, as the navigator does by ordinal 8, brings the open form
// back with its set; the set search is offered nowhere on the form.
TEST_F(PlateSetWindows, OpeningAgainBringsTheOpenFormBackWithItsSet) {
  Sql("INSERT INTO kivproduction.tblPlateSet (CustomerID, NumericID, Barcode, Quality, PlateSetType) VALUES"
      " ('05', 1, '05S1', 0, 1), ('05', 2, '05S2', 1, 1)");
  receiving::CPlateSetDlg& form = Open("1");
  EXPECT_FALSE(form.IsItemEnabled(receiving::IDC_PLATESET_FIND));
  using Launch = int(const char*, QWidget*);
  // Looked up by number, not by name, so the position of this export in the library must not
  // change.
  Launch* byOrdinal = platform::GetProcAddressAs<Launch>(platform::LoadLibrary("Receiving"), 8u);
  // The export has to be the guarded wrapper and not the bare function.
  ASSERT_EQ(byOrdinal, platform::Guarded<&PlateSetDialog>);
  // Set 2 is asked for while the form shows set 1. The call returns 1 and brings the same form
  // back, still on set 1: the argument does not switch the set of an open form.
  EXPECT_EQ(byOrdinal("2", nullptr), 1);
  EXPECT_EQ(hostrel::GetDlg(hostrel::PlateSetSlot), &form);
  EXPECT_EQ(form.Record().id, 1);
}

TEST_F(PlateSetWindows, AReviewedPlateQualityIsStoredWithTheSetAndTheSetsQualityFollows) {
  // One of the three positions of design 3 gets a plate. Customer 06 has a plate 101 too, passed,
  // which the save must leave alone.
  Sql("INSERT INTO kivproduction.tblPlateSet (CustomerID, NumericID, Barcode, DesignID, Quality, PlateSetType) VALUES"
      " ('05', 1, '05S00001', 3, 1, 1);"
      "INSERT INTO cust01.tblPlate (NumericID, Barcode, Name) VALUES (101, '05P00101', 'Plate 101');"
      "INSERT INTO kivproduction.tblPlateSetPlates (CustomerID, PlateSetID, PlateIndex, PlateID, Barcode) VALUES"
      " ('05', 1, 1, 101, '05P00101');"
      "INSERT INTO kivproduction.tblPlateProdInfo (CustomerID, NumericID, Quality) VALUES ('06', 101, 2)");
  receiving::CPlateSetDlg& form = Open("1");
  auto* grid = form.ItemAs<hostrel::CSSDBGrid>(receiving::IDC_PLATESET_GRID);
  ASSERT_EQ(grid->CellText(0, 4), "Passed");
  // The reviewer selects a row and gives its quality by key; a position
  // without a plate takes none.
  ASSERT_TRUE(arrabel::testing::ClickCell(*grid, 1, 0));
  EXPECT_TRUE(arrabel::testing::PressKey(*grid->Table(), Qt::Key_F, "f"));
  // Row 1 has no plate, so the key changed nothing and there is nothing to save.
  EXPECT_FALSE(form.IsItemEnabled(receiving::IDC_PLATESET_APPLY));
  ASSERT_TRUE(arrabel::testing::ClickCell(*grid, 0, 0));
  // F gives the quality failed to the selected row. It is held in the form until Apply stores it.
  EXPECT_TRUE(arrabel::testing::PressKey(*grid->Table(), Qt::Key_F, "f"));
  EXPECT_TRUE(form.IsItemEnabled(receiving::IDC_PLATESET_APPLY));
  EXPECT_TRUE(ClickOn(form, receiving::IDC_PLATESET_APPLY));
  // Plate 101 of customer 05 goes from 2 to 1, while the plate of 06 stays at 2.
  EXPECT_EQ(Sql("SELECT string_agg(CustomerID || NumericID || '=' || Quality, ',' ORDER BY CustomerID) FROM "
                "kivproduction.tblPlateProdInfo WHERE NumericID = 101"),
            "05101=1,06101=2");
  // One failed standard plate: the set has failed.
  EXPECT_EQ(Sets(), "1:-:3:6:1");
  EXPECT_EQ(form.ItemText(receiving::IDC_PLATESET_STATUS), "Failed");
  // The grid shows the stored quality after the save, so it agrees with the status above it.
  EXPECT_EQ(grid->CellText(0, 4), "Failed");
}

TEST_F(PlateSetWindows, AFailedSaveKeepsTheFormOpenWithWhatWasTyped) {
  // The trigger raises an error on each update of a set, which makes the save fail inside the
  // database while the connection and later reads still work.
  Sql("INSERT INTO kivproduction.tblPlateSet (CustomerID, NumericID, Barcode, Quality, PlateSetType) VALUES"
      " ('05', 1, '05S00001', 0, 1);"
      "CREATE OR REPLACE FUNCTION kivproduction.refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE "
      "EXCEPTION 'refused'; END $$;"
      "CREATE TRIGGER refuse BEFORE UPDATE ON kivproduction.tblPlateSet FOR EACH ROW EXECUTE FUNCTION "
      "kivproduction.refuse()");
  receiving::CPlateSetDlg& form = Open("1");
  EXPECT_TRUE(arrabel::testing::TypeInto(form, receiving::IDC_PLATESET_NAME, "typed"));
  {
    BoxScript boxes;
    boxes.Expect("ERROR: Unable to UPDATE this Plate Set entry in the tblPlateSet table");
    // Closing saves first. As the save fails, the form must stay open; otherwise the typed name
    // would be lost.
    EXPECT_TRUE(ClickOn(form, platform::IDCANCEL));
  }
  // Removed so that the second attempt to close can save.
  Sql("DROP TRIGGER refuse ON kivproduction.tblPlateSet");
  // A close may be queued, so pending events run before the test checks that the form is still
  // there.
  QApplication::processEvents();
  EXPECT_EQ(hostrel::GetDlg(hostrel::PlateSetSlot), &form);
  EXPECT_EQ(form.ItemText(receiving::IDC_PLATESET_NAME), "typed");
  // The record still counts as changed after the failed save, so that Apply or another close tries
  // again.
  EXPECT_TRUE(form.RecordModified());
  EXPECT_TRUE(form.IsItemEnabled(receiving::IDC_PLATESET_APPLY));
  EXPECT_TRUE(ClickOn(form, platform::IDCANCEL));
  // The form leaves its slot a little after the click, so the test handles events until the slot
  // is empty.
  EXPECT_TRUE(PumpUntil([] { return hostrel::GetDlg(hostrel::PlateSetSlot) == nullptr; }));
  // The same text that the first attempt could not store is now saved, without being typed again.
  EXPECT_EQ(Sets(), "1:typed:0:0:1");
}

// A scanner types the barcode and its end key into the combo's box.
void Scan(Dialog& d, int id, const std::string& text) {
  EXPECT_TRUE(TypeOver(d, id, text + "\n")) << text;
}

TEST_F(PlateSetWindows, AScannedSetIsShownAfterTheChangesOfTheSetOnShowAreSaved) {
  Sql("INSERT INTO kivproduction.tblPlateSet (CustomerID, NumericID, Barcode, Quality, PlateSetType) VALUES"
      " ('05', 1, '05S00001', 0, 1), ('05', 2, '05S00002', 1, 1)");
  receiving::CPlateSetDlg& form = Open("1");
  EXPECT_TRUE(arrabel::testing::TypeInto(form, receiving::IDC_PLATESET_NAME, "kept"));
  // Moving to another set saves the changes of the one on show without a question, as the name in
  // the next check proves.
  Scan(form, receiving::IDC_PLATESET_SET, "05S00002");
  EXPECT_EQ(form.Record().id, 2);
  EXPECT_EQ(Sets(), "1:kept:0:0:1,2:-:-:1:1");
  BoxScript boxes;
  boxes.Expect("Requested Barcode not found.");
  Scan(form, receiving::IDC_PLATESET_SET, "05S00009");
  // An unknown barcode shows the box and leaves set 2 on show.
  EXPECT_EQ(form.Record().id, 2);
  // A scanned design is chosen as a click chooses it.
  Scan(form, receiving::IDC_PLATESET_DESIGN, "05D00004");
  EXPECT_EQ(form.Record().designId, 4);
  // The scanned design is at first a change in the form; the table gets it when Apply is clicked,
  // where the design of set 2 goes from '-' to 4.
  EXPECT_TRUE(form.IsItemEnabled(receiving::IDC_PLATESET_APPLY));
  EXPECT_TRUE(ClickOn(form, receiving::IDC_PLATESET_APPLY));
  EXPECT_EQ(Sets(), "1:kept:0:0:1,2:-:4:1:1");
}

// A user without the privilege may still review the plates: the qualities
// given with the radio buttons are saved by Apply and by closing the form.
TEST_F(PlateSetWindows, WithoutThePrivilegeReviewedQualitiesAreSavedByApplyAndByClose) {
  Sql("INSERT INTO kivproduction.tblPlateSet (CustomerID, NumericID, Barcode, DesignID, Quality, PlateSetType) VALUES"
      " ('05', 1, '05S00001', 3, 1, 1);"
      "DELETE FROM cust01.tblPlate WHERE NumericID = 101;"
      "INSERT INTO cust01.tblPlate (NumericID, Barcode, Name) VALUES (101, '05P00101', 'Plate 101');"
      "INSERT INTO kivproduction.tblPlateSetPlates (CustomerID, PlateSetID, PlateIndex, PlateID, Barcode) VALUES"
      " ('05', 1, 1, 101, '05P00101')");
  // The plate goes again with the test, as the other tests of the form add it themselves.
  struct Plate {
    // A destructor runs even when a fatal check leaves the test early, which a statement at the
    // end of the test would not.
    ~Plate() { Sql("DELETE FROM cust01.tblPlate WHERE NumericID = 101"); }
  } plate;
  // Comes before the form is opened, so that it starts out with the rights of user 8.
  LogOn(8);
  receiving::CPlateSetDlg& form = Open("");
  // Opened without a number the form shows the customer's one set; in the test of a new set, where
  // none existed, it stayed at 0.
  EXPECT_EQ(Shown(form), "1|Standard Plate Set|Open|Design Three");
  // Of the governed buttons just the label button is left. Reviewing does not appear in this
  // string; it is checked through the quality buttons below.
  EXPECT_EQ(Enabled(form), "00000001000000");
  auto* grid = form.ItemAs<hostrel::CSSDBGrid>(receiving::IDC_PLATESET_GRID);
  ASSERT_NE(grid, nullptr);
  ASSERT_TRUE(arrabel::testing::ClickCell(*grid, 0, 0));
  // The quality button is checked once a row with a plate is selected, as a quality applies to the
  // selected row.
  ASSERT_TRUE(form.IsItemEnabled(receiving::IDC_PLATESET_FAILED));
  BoxScript boxes;  // none
  EXPECT_TRUE(ClickOn(form, receiving::IDC_PLATESET_FAILED));
  ASSERT_TRUE(form.IsItemEnabled(receiving::IDC_PLATESET_APPLY));
  EXPECT_TRUE(ClickOn(form, receiving::IDC_PLATESET_APPLY));
  EXPECT_EQ(Sql("SELECT Quality FROM kivproduction.tblPlateProdInfo WHERE CustomerID = '05' AND NumericID = 101"), "1");
  // One failed standard plate: the set has failed.
  EXPECT_EQ(Sets(), "1:-:3:6:1");
  // The save went through without the privilege and left nothing pending.
  EXPECT_FALSE(form.IsItemEnabled(receiving::IDC_PLATESET_APPLY));
  // Back to review, then closed without Apply: the close saves it.
  ASSERT_TRUE(arrabel::testing::ClickCell(*grid, 0, 0));
  // Review sets the quality back to 0. It is changed in the form and not stored before the close.
  EXPECT_TRUE(ClickOn(form, receiving::IDC_PLATESET_REVIEW));
  EXPECT_TRUE(form.QualitiesModified());
  EXPECT_TRUE(ClickOn(form, platform::IDCANCEL));
  EXPECT_TRUE(PumpUntil([] { return hostrel::GetDlg(hostrel::PlateSetSlot) == nullptr; }));
  // The value went from 1 to 0 without a click on Apply, so it was the close that saved it.
  EXPECT_EQ(Sql("SELECT Quality FROM kivproduction.tblPlateProdInfo WHERE CustomerID = '05' AND NumericID = 101"), "0");
  // No box at all: neither the review nor the two saves may complain about the privilege.
  EXPECT_TRUE(boxes.Shown().empty());
}

// After a load the selector of what may be chosen next holds the focus with
// its barcode selected, so that a scanned barcode replaces it: the set
// selector when the set's design is fixed, the design selector while the
// design may still be chosen.
TEST_F(PlateSetWindows, AfterDeleteOrNewTheNextScanLandsInTheSelector) {
  // Set 3 is there to be deleted, set 2 has design 3 and quality 2, so its design is fixed, and
  // set 1 is new and has none.
  Sql("INSERT INTO kivproduction.tblPlateSet (CustomerID, NumericID, Barcode, DesignID, Quality, PlateSetType) VALUES"
      " ('05', 1, '05S00001', NULL, 0, 1), ('05', 2, '05S00002', 3, 2, 1), ('05', 3, '05S00003', NULL, 1, 1)");
  receiving::CPlateSetDlg& form = Open("3");
  BoxScript boxes;
  boxes.Expect("Are you sure you would like to delete Plate Set: 05S00003 ?", platform::IDYES);
  EXPECT_TRUE(ClickOn(form, receiving::IDC_PLATESET_DELETE));
  ASSERT_EQ(form.Record().id, 2);
  ASSERT_FALSE(form.IsItemEnabled(receiving::IDC_PLATESET_DESIGN));
  ASSERT_EQ(form.FocusedItem(), receiving::IDC_PLATESET_SET);
  auto* sets = form.ItemAs<hostrel::CSSDBCombo>(receiving::IDC_PLATESET_SET);
  // The selected text is what makes the next scan work: typed characters replace a selection,
  // whereas without one they would be added to the old barcode.
  EXPECT_EQ(sets->Edit()->selectedText().toStdString(), "05S00002");
  // The scanner types into whatever holds the focus.
  EXPECT_TRUE(arrabel::testing::TypeInto(*form.focusWidget(), "05S00001\n"));
  EXPECT_EQ(form.Record().id, 1);
  // Set 1 is new: its design is still to be chosen, and the next scan is one.
  EXPECT_EQ(form.FocusedItem(), receiving::IDC_PLATESET_DESIGN);

  OnNextModal([&](Dialog& d) {
    Choose(d, receiving::IDC_NEWSETS_DESIGN, 1);
    // Manual instead of the standard type offered.
    EXPECT_TRUE(arrabel::testing::PickIndex(d, receiving::IDC_NEWSETS_TYPE, 0));
    EXPECT_EQ(d.GetCurSel(receiving::IDC_NEWSETS_TYPE), 0);
    // The confirmation is the one box expected. Unlike the standard type, a manual set is not
    // filled from inventory, so the message about the missing order service does not come.
    boxes.Expect("You will be creating 1 Plate Sets from Design: 05D00003", platform::IDYES);
    EXPECT_TRUE(ClickOn(d, platform::IDOK));
  });
  EXPECT_TRUE(ClickOn(form, receiving::IDC_PLATESET_NEW));
  // The next number after the newest set left.
  ASSERT_EQ(form.Record().id, 3);
  EXPECT_EQ(form.Record().designId, 3);
  // The new set already has design 3, but it may still be changed, so the focus is on the design
  // and not on the set selector.
  ASSERT_EQ(form.FocusedItem(), receiving::IDC_PLATESET_DESIGN);
  auto* designs = form.ItemAs<hostrel::CSSDBCombo>(receiving::IDC_PLATESET_DESIGN);
  EXPECT_EQ(designs->Edit()->selectedText().toStdString(), "05D00003");
  EXPECT_TRUE(arrabel::testing::TypeOver(*form.focusWidget(), "05D00004\n"));
  EXPECT_EQ(form.Record().designId, 4) << designs->GetText();
  EXPECT_TRUE(ClickOn(form, receiving::IDC_PLATESET_APPLY));
  // The scan replaced design 3 by 4, and the type stored is 0, the manual one picked in the
  // dialog.
  EXPECT_EQ(Sql("SELECT DesignID || ':' || PlateSetType FROM kivproduction.tblPlateSet WHERE CustomerID = '05' AND"
                " NumericID = 3"),
            "4:0");
}

TEST_F(PlateSetWindows, TheDesignerOffersValidatedSetsOfTheDesignAndHandsBackTheTwoParentsChosen) {
  // Two of the six sets qualify as parents of set 7. Set 7 is the one being designed, 8 has
  // another design, 9 has quality 4 instead of 3, and 10 belongs to customer 06.
  Sql("INSERT INTO kivproduction.tblPlateSet (CustomerID, NumericID, Barcode, DesignID, Quality, PlateSetType) VALUES"
      " ('05', 5, '05S5', 3, 3, 1), ('05', 6, '05S6', 3, 3, 1), ('05', 7, '05S7', 3, 1, 2), ('05', 8, '05S8', 4, 3, 1),"
      " ('05', 9, '05S9', 3, 4, 1), ('06', 10, '06S10', 3, 3, 1)");
  // The designer gets the set's id, barcode and design from its caller; the last argument says
  // whether it is read-only.
  receiving::CPooledPlateSetDesignerDlg designer(7, "05S7", 3, false);
  BoxScript boxes;
  EXPECT_EQ(RunModal(designer,
                     [&](Dialog& d) {
                       EXPECT_EQ(d.ItemText(receiving::IDC_DESIGNER_SET), "05S7");
                       auto* candidates = d.ItemAs<hostrel::CSSDBGrid>(receiving::IDC_DESIGNER_CANDIDATES);
                       auto* parents = d.ItemAs<hostrel::CSSDBGrid>(receiving::IDC_DESIGNER_PARENTS);
                       // Fatal, because the cells of both rows are read next.
                       ASSERT_EQ(candidates->GetRows(), 2);
                       EXPECT_EQ(candidates->CellText(0, 1), "05S5");
                       EXPECT_EQ(candidates->CellText(1, 2), "Validated_NoControls");
                       // OK stays disabled until the parents are chosen; it is enabled below with
                       // two of them in the list.
                       EXPECT_FALSE(d.IsItemEnabled(platform::IDOK));
                       // Both candidates chosen, the second with Ctrl held down.
                       EXPECT_TRUE(arrabel::testing::ClickCell(*candidates, 0, 1));
                       // Without Ctrl the second click would replace the first selection, and a
                       // single set would be added.
                       EXPECT_TRUE(arrabel::testing::ClickCell(*candidates, 1, 1, Qt::ControlModifier));
                       boxes.Expect("2");
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_DESIGNER_ADD));
                       EXPECT_EQ(parents->GetRows(), 2);
                       EXPECT_TRUE(d.IsItemEnabled(platform::IDOK));
                       arrabel::testing::SaveScreenshot(d, "pooled_plate_set_designer");
                       boxes.Expect("This will associate these Plate Sets", platform::IDYES);
                       EXPECT_TRUE(ClickOn(d, platform::IDOK));
                     }),
            platform::IDOK);
  // The chosen ids come back in the order of the list. The dialog hands them over and the caller
  // decides what to store.
  EXPECT_EQ(designer.ParentIds(), (std::vector<int>{5, 6}));
}

TEST_F(PlateSetWindows, TheDesignerIsReadOnlyPastIncompleteAndWithoutADesignEmpty) {
  // Set 5 is already stored as the parent of set 7, and set 7 has quality 3, past incomplete.
  Sql("INSERT INTO kivproduction.tblPlateSet (CustomerID, NumericID, Barcode, DesignID, Quality, PlateSetType) VALUES"
      " ('05', 5, '05S5', 3, 3, 1), ('05', 7, '05S7', 3, 3, 2);"
      "INSERT INTO kivproduction.tblPlateSetRelation (CustomerID, SourceID, DestinationID) VALUES ('05', 5, 7)");
  // Read-only with design 3, set 5 appears in both lists: being a parent does not take it off the
  // candidates. Without a design both lists are empty, even though the relation is stored.
  struct Case {
    int designId;
    bool readOnly;
    long candidates, parents;
  } cases[] = {{3, true, 1, 1}, {0, false, 0, 0}};
  for (const Case& c : cases) {
    receiving::CPooledPlateSetDesignerDlg designer(7, "05S7", c.designId, c.readOnly);
    RunModal(designer, [&](Dialog& d) {
      EXPECT_EQ(d.ItemAs<hostrel::CSSDBGrid>(receiving::IDC_DESIGNER_CANDIDATES)->GetRows(), c.candidates);
      EXPECT_EQ(d.ItemAs<hostrel::CSSDBGrid>(receiving::IDC_DESIGNER_PARENTS)->GetRows(), c.parents);
      // The three buttons are disabled in both cases: in the first by the read-only mode, in the
      // second although the designer may be edited, as there is nothing to choose from.
      EXPECT_FALSE(d.IsItemEnabled(receiving::IDC_DESIGNER_ADD));
      EXPECT_FALSE(d.IsItemEnabled(receiving::IDC_DESIGNER_REMOVE));
      EXPECT_FALSE(d.IsItemEnabled(platform::IDOK));
      EXPECT_TRUE(ClickOn(d, platform::IDCANCEL));
    });
    // After Cancel no ids are handed back, not even the stored parent that the first case had on
    // show.
    EXPECT_TRUE(designer.ParentIds().empty());
  }
}

}  // namespace
