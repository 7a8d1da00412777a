// The hybridization dialog on the slide test database: slide 3121 carries
// Cy3 sample 3111 and Cy5 sample 3112; slide 3122 has none and is FAB. The
// HYB state (6) has two attribute tabs: "Setup" with "Hybridization Date"
// and "Chamber" (a number), and "Wash" with "Wash Buffer".

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTabBar>
#include <functional>
#include <string>

#include "dialogs/Panelry.h"
#include "dialogs/panelry/slides/Slides.h"
#include "dialogs/tests/slides/SlidesFixture.h"
#include "dialogs/tests/support/Modal.h"
#include "dialogs/tests/support/ServerClock.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using panelry::CHybridizationDlg;
using panelry_test::OnNextModal;
using panelry_test::RunModal;
using panelry_test::ServerDate;
using platform::ui::Dialog;
using slides_test::Sql;

// Each test drives the real dialog through Run and then reads the tables back with Sql, so what
// the dialog shows and what was stored are checked apart. Scan, Enter and ClickApply act as the
// user would, inside the modal loop; SlideRow and Value turn stored rows into short strings that
// compare in one step.
class Hybridization : public slides_test::SlidesWindow {
 protected:
  void SetUp() override {
    SlidesWindow::SetUp();
    // The base SetUp runs first, since these statements change rows of slides 3121 and 3122 that
    // must already exist. States and attributes are deleted before they are inserted, so leftovers
    // cannot collide or add rows to a tab. DisplayOrder, not the id, gives the sequence of states:
    // RTH (24) and HYBORDER (23) come before HYB (6) although their ids are larger.
    Sql("DELETE FROM kivproduction.tblStates WHERE StateID IN (5, 6, 7, 8, 23, 24);"
        "INSERT INTO kivproduction.tblStates (StateID, Type, Name, DisplayOrder) VALUES (5, 2, 'FAB', 1),"
        " (24, 2, 'RTH', 2), (23, 2, 'HYBORDER', 3), (6, 2, 'HYB', 4), (7, 2, 'SCAN', 5), (8, 2, 'ANALYZE', 6);"
        "DELETE FROM kivproduction.tblStateGroup WHERE StateID = 6;"
        "INSERT INTO kivproduction.tblStateGroup (StateID, GroupID, Name, DisplayOrder) VALUES (6, 1, 'Setup', 1),"
        " (6, 2, 'Wash', 2);"
        "DELETE FROM kivproduction.tblAttributes WHERE StateID = 6 OR AttributeID BETWEEN 7651 AND 7659;"
        "INSERT INTO kivproduction.tblAttributes (AttributeID, StateID, Name, ReadOnly, DataType, Data, Required,"
        " DisplayOrder, GroupID) VALUES (7651, 6, 'Hybridization Date', 0, 2, NULL, 0, 1, 1),"
        " (7652, 6, 'Chamber', 0, 1, NULL, 0, 2, 1), (7653, 6, 'Wash Buffer', 0, 0, 'SSC', 0, 1, 2);"
        "DELETE FROM kivproduction.tblHybridization; DELETE FROM kivproduction.tblSatellite;"
        "INSERT INTO cust01.tblProbe (NumericID, Barcode, Name, FluorescentLabel) VALUES"
        " (3113, '05P03113', 'Brain', 'Cy3'), (3114, '05P03114', 'Heart', 'cy5'), (3115, '05P03115', 'Lung',"
        " 'Bio');"
        "UPDATE cust01.tblKIV SET ShipState = 5 WHERE NumericID = 3122;"
        "UPDATE kivproduction.tblKIVProdInfo SET CurState = 5 WHERE NumericID = 3122;"
        "UPDATE cust01.tblKIV SET ShipState = 6 WHERE NumericID = 3121;"
        "UPDATE kivproduction.tblKIVProdInfo SET CurState = 6, ReqState = 7 WHERE NumericID = 3121;"
        "INSERT INTO kivproduction.tblKIVProcessing (NumericID, CustomerID, AttributeID, Value) VALUES"
        " (3121, '05', 7651, '11/05/2026')");
  }

  // The slide's samples, ship state and hybridization date, and its
  // tracking row's current and required states.
  static std::string SlideRow(int slide) {
    const std::string s = std::to_string(slide);
    // Gives for example "3111,3114,6,2026-11-20|6,7": samples, ship state and date from tblKIV,
    // then current and required state from tblKIVProdInfo. concat_ws drops nulls, so the nullable
    // columns are replaced by "-" or "null" to keep each position fixed.
    return Sql("SELECT concat_ws(',', coalesce(Probe1ID::text, '-'), coalesce(Probe2ID::text, '-'), ShipState,"
               " coalesce(HybDate::date::text, 'null')) FROM cust01.tblKIV WHERE NumericID = " +
               s) +
           "|" +
           Sql("SELECT concat_ws(',', CurState, coalesce(ReqState::text, '-')) FROM kivproduction.tblKIVProdInfo"
               " WHERE NumericID = " +
               s);
  }
  static std::string Value(int slide, int attribute) {
    // Tells a missing row from an emptied one: without a row the result is "none", with an empty
    // value it is "". Two rows for one attribute would show as "4,4", so a duplicate insert fails
    // the comparison too.
    return Sql(
        "SELECT coalesce(string_agg(Value, ','), 'none') FROM kivproduction.tblKIVProcessing WHERE NumericID = " +
        std::to_string(slide) + " AND AttributeID = " + std::to_string(attribute));
  }

  // Key by key with its end key, as a scanner types, over what the box held.
  static void Scan(CHybridizationDlg& d, const std::string& text) {
    // The ASSERT macros return from this helper only, not from the test that called it. A failed
    // scan is recorded and the test carries on with its next line.
    QLineEdit* box = d.Combo()->Edit();
    ASSERT_TRUE(arrabel::testing::ClearByKeys(*box));
    ASSERT_TRUE(arrabel::testing::TypeInto(*box, text + "\n"));
  }
  // The row of the attribute on view, or -1.
  static long RowOf(CHybridizationDlg& d, const std::string& name) {
    // The grid holds only the attributes of the current tab, so -1 can also mean that the
    // attribute is on the other tab. The tab test relies on this.
    for (long row = 0; row < d.Grid()->GetRows(); ++row)
      if (d.Grid()->CellText(row, processing::kAttributeNameColumn) == name) return row;
    return -1;
  }
  static void Enter(CHybridizationDlg& d, const std::string& name, const std::string& value) {
    const long row = RowOf(d, name);
    ASSERT_GE(row, 0) << name;
    // Reading the cell back proves that the grid took the text, not that the value is valid:
    // "four" passes here for the numeric Chamber and is refused only when the tab is stored.
    ASSERT_TRUE(
        arrabel::testing::TypeIntoCell(*d.Grid(), static_cast<int>(row), processing::kAttributeValueColumn, value));
    EXPECT_EQ(d.Grid()->CellText(row, processing::kAttributeValueColumn), value) << name;
  }
  // Runs the dialog of the slide; act drives it, and a dialog still open is
  // left with Cancel, its changes not saved.
  static int Run(const char* slide, const std::function<void(CHybridizationDlg&)>& act) {
    CHybridizationDlg d(slide, slide == std::string("3121") ? "05K03121" : "05K03122", "05B03101");
    // A failed ASSERT inside act leaves only act, so the lines after it still close the dialog and
    // the modal loop ends.
    return RunModal(d, [&](Dialog&) {
      act(d);
      // act may have closed the dialog itself, as the export tag test does; a second Cancel would
      // then have nothing to click.
      if (!d.isVisible()) return;
      BoxScript boxes;
      // The question comes only for a modified slide that is not locked, so it is scripted under
      // the same condition. Answering No discards the changes, which keeps a test's unsaved
      // entries out of the tables it checks afterwards.
      if (d.IsModified() && !d.IsLocked()) boxes.Expect("Hybridization data has changed.", platform::IDNO);
      EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
    });
  }
  // Apply clicked; whether it saved, as the dialog shows it (no longer modified).
  static bool ClickApply(CHybridizationDlg& d) {
    // EXPECT is used because ASSERT cannot stand in a function that returns a value. The result
    // says something only if the dialog was modified before the click; on an unmodified one it
    // would be true without any save.
    EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_HYB_APPLY));
    return !d.IsModified();
  }
};

TEST_F(Hybridization, TwoScannedSamplesHybridizeTheSlideWithTheDateOfTheAttribute) {
  EXPECT_EQ(Run("3122",
                [&](CHybridizationDlg& d) {
                  EXPECT_FALSE(d.IsLocked());
                  EXPECT_FALSE(d.OrderKnown());
                  // Nothing has been changed yet, so there is nothing to apply; the button is
                  // checked again as enabled after the scans and entries below.
                  EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_HYB_APPLY));
                  // Without an order the list holds every Cy3 and Cy5 sample, newest first.
                  ASSERT_EQ(d.Probes().NumRows(), 4);
                  // The four rows are 3114, 3113, 3112 and 3111 from the top. Sample 3115 is
                  // missing because its label is "Bio", while 3114 counts as Cy5 although its
                  // label is written "cy5".
                  EXPECT_EQ(d.Probes().Get(0, 1), "05P03114");
                  EXPECT_EQ(d.Probes().Get(3, 1), "05P03111");
                  // The label decides the place, not the order of scanning by itself: Cy3 sample
                  // 3111 becomes the first sample and cy5 sample 3114 the second.
                  Scan(d, "05P03111");
                  Scan(d, "05P03114");
                  EXPECT_EQ(d.ItemText(panelry::IDC_HYB_PROBE1_BARCODE), "05P03111");
                  EXPECT_EQ(d.ItemText(panelry::IDC_HYB_PROBE1_NAME), "Liver");
                  EXPECT_EQ(d.ItemText(panelry::IDC_HYB_PROBE2_BARCODE), "05P03114");
                  EXPECT_EQ(d.ItemText(panelry::IDC_HYB_PROBE2_LABEL), "cy5");
                  EXPECT_EQ(d.Combo()->GetText(), "05P03114");
                  Enter(d, "Hybridization Date", "11/20/2026");
                  Enter(d, "Chamber", "4");
                  EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_HYB_APPLY));
                  arrabel::testing::SaveScreenshot(d, "hybridization_dialog");
                  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_HYB_APPLY));
                  EXPECT_FALSE(d.IsModified());
                }),
            8);
  // The slide started in FAB (5). With both samples saved it is in HYB (6) in both tables, and
  // SCAN (7) is the state required next. HybDate is the attribute's text 11/20/2026 turned into a
  // date.
  EXPECT_EQ(SlideRow(3122), "3111,3114,6,2026-11-20|6,7");
  EXPECT_EQ(Value(3122, 7651), "11/20/2026");
  EXPECT_EQ(Value(3122, 7652), "4");
  // Group 1 is "Setup", the tab on view when Apply was clicked.
  EXPECT_EQ(Sql("SELECT CurGroupID FROM kivproduction.tblKIVProdInfo WHERE NumericID = 3122"), "1");
}

// The cases with 5 and 24 stand before HYB in the display order and move to 6 with 7 required.
// Those with 7 and 8 stand after it and keep their states. Case 24 shows that a larger id alone
// does not count as being past hybridization.
TEST_F(Hybridization, ApplyingBothSamplesMovesOnlyASlideNotYetPastHybridization) {
  const struct {
    int shipState, curState;
    const char* date;  // the attribute's value
    const char* after;
  } cases[] = {
      {5, 5, "11/20/2026", "3111,3112,6,2026-11-20|6,7"},
      {24, 24, "11/20/2026", "3111,3112,6,2026-11-20|6,7"},
      // An empty attribute gives no date.
      {5, 5, "", "3111,3112,6,null|6,7"},
      // Already scanned: the states stay, the date is written.
      {7, 7, "11/20/2026", "3111,3112,7,2026-11-20|7,-"},
      {8, 8, "11/20/2026", "3111,3112,8,2026-11-20|8,-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.shipState) + " " + c.date);
    // The previous case left samples, date and states behind, so each case starts from a bare
    // slide. With ReqState at NULL, "-" in the result shows that Apply left it alone and 7 that
    // Apply set it. The attribute's value is not reset here; Enter types over it.
    Sql("UPDATE cust01.tblKIV SET Probe1ID = NULL, Probe2ID = NULL, HybDate = NULL, ShipState = " +
        std::to_string(c.shipState) +
        " WHERE NumericID = 3122; UPDATE kivproduction.tblKIVProdInfo SET ReqState = "
        "NULL, CurState = " +
        std::to_string(c.curState) + " WHERE NumericID = 3122");
    Run("3122", [&](CHybridizationDlg& d) {
      Scan(d, "05P03111");
      Scan(d, "05P03112");
      Enter(d, "Hybridization Date", c.date);
      EXPECT_TRUE(ClickApply(d));
    });
    EXPECT_EQ(SlideRow(3122), c.after);
  }
}

// A slide needs both samples to be hybridized. Removing one clears HybDate and the date attribute
// and sets the tracking row back to 5 with 7 required. The ship state follows only if it is not
// already past hybridization, so the case with 7 ends as "3111,-,7,null|5,7".
TEST_F(Hybridization, ClearingOneSampleTakesTheSlideBackToFabrication) {
  const struct {
    int shipState;
    const char* after;
  } cases[] = {
      {6, "3111,-,5,null|5,7"},
      {5, "3111,-,5,null|5,7"},
      // A slide past hybridization keeps its ship state.
      {7, "3111,-,7,null|5,7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shipState);
    // Restores the second sample and both dates that the previous case cleared. Without this the
    // later cases would find the dates already empty and prove nothing. An UPDATE is enough for
    // the attribute because SetUp inserted its row for slide 3121.
    Sql("UPDATE cust01.tblKIV SET Probe2ID = 3112, HybDate = '2026-11-05', ShipState = " + std::to_string(c.shipState) +
        " WHERE NumericID = 3121; UPDATE kivproduction.tblKIVProdInfo SET CurState = 6 WHERE NumericID = 3121;"
        "UPDATE kivproduction.tblKIVProcessing SET Value = '11/05/2026' WHERE NumericID = 3121 AND AttributeID = 7651");
    Run("3121", [&](CHybridizationDlg& d) {
      EXPECT_EQ(d.Probe1Id(), "3111");
      EXPECT_EQ(d.Probe2Id(), "3112");
      EXPECT_EQ(d.ItemText(panelry::IDC_HYB_PROBE2_NAME), "Kidney");
      ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_HYB_CLEAR2));
      EXPECT_EQ(d.ItemText(panelry::IDC_HYB_PROBE2_BARCODE), "");
      EXPECT_TRUE(d.IsModified());
      EXPECT_TRUE(ClickApply(d));
    });
    EXPECT_EQ(SlideRow(3121), c.after);
    // The attribute's row stays with an empty value; had it been deleted, this would read "none".
    EXPECT_EQ(Value(3121, 7651), "");
  }
}

// The lookup runs when the box holds exactly eight characters. Seven stay in the box without a
// message, even after the end key. Nine typed one by one would pass through "05P03113" and find
// that sample, so the nine-character text is pasted, and the box is then emptied without a lookup.
TEST_F(Hybridization, AScannedBarcodeIsLookedUpAtEightCharacters) {
  const struct {
    const char* text;
    bool keyByKey;
    const char* box;  // or null
    const char* probe1;
    const char* comboText;
  } cases[] = {
      {"05P03113", true, nullptr, "05P03113", "05P03113"},
      {"05P09999", true, "Requested Probe not found.", "", ""},
      // A sample whose label is neither Cy3 nor Cy5 is not in the list.
      {"05P03115", true, "Requested Probe not found.", "", ""},
      {"05P031131", false, nullptr, "", ""},
      {"05P0311", true, nullptr, "", "05P0311"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Run("3122", [&](CHybridizationDlg& d) {
      // The script ends with this lambda, before Run sets up its own script for the closing
      // question.
      BoxScript boxes;
      if (c.box) boxes.Expect(c.box);
      if (c.keyByKey) {
        Scan(d, c.text);
      } else {
        // Pasted: the whole text arrives at once.
        QApplication::clipboard()->setText(QString::fromStdString(c.text));
        ASSERT_TRUE(arrabel::testing::ClearByKeys(*d.Combo()->Edit()));
        ASSERT_TRUE(arrabel::testing::PressKey(*d.Combo()->Edit(), Qt::Key_V, "", Qt::ControlModifier));
      }
      EXPECT_EQ(d.ItemText(panelry::IDC_HYB_PROBE1_BARCODE), c.probe1);
      EXPECT_EQ(d.Combo()->GetText(), c.comboText);
      // The dialog counts as modified exactly when a sample was taken, that is when the expected
      // barcode is not the empty string.
      EXPECT_EQ(d.IsModified(), *c.probe1 != 0);
    });
  }
}

TEST_F(Hybridization, WithAnOrderOnlyTheOrderedSamplesAreOfferedAndAnotherIsRefused) {
  // Both ordered samples, 3111 and 3113, are Cy3. That makes it possible to scan a sample that is
  // in the list and yet does not match the order for its label.
  Sql("INSERT INTO kivproduction.tblSatellite (CustomerID, SatelliteID, SatelliteName) VALUES ('05', 4, 'North Lab');"
      "INSERT INTO kivproduction.tblHybridization (CustomerID, KIVID, Probe1ID, Probe2ID, OrderedDate, CommitDate,"
      " SatelliteID, Contact) VALUES ('05', 3122, 3111, 3113, '2026-11-02', '2026-11-09', 4, 'Dr. Ames')");
  Run("3122", [&](CHybridizationDlg& d) {
    EXPECT_TRUE(d.OrderKnown());
    EXPECT_EQ(d.ItemText(panelry::IDC_HYB_ORDERED1), "05P03111");
    EXPECT_EQ(d.ItemText(panelry::IDC_HYB_ORDERED2), "05P03113");
    EXPECT_EQ(d.ItemText(panelry::IDC_HYB_ORDER_DATE), "11/02/2026");
    EXPECT_EQ(d.ItemText(panelry::IDC_HYB_COMMIT_DATE), "11/09/2026");
    EXPECT_EQ(d.ItemText(panelry::IDC_HYB_INSTITUTION), "North Lab");
    EXPECT_EQ(d.ItemText(panelry::IDC_HYB_CONTACT), "Dr. Ames");
    EXPECT_EQ(d.Probes().NumRows(), 2);
    {
      // Sample 3112 is a valid Cy5 sample, but the list now holds only the two ordered ones, so
      // the lookup does not find it. The braces end this script before the next one begins.
      BoxScript boxes;
      boxes.Expect("Requested Probe not found.");
      Scan(d, "05P03112");
    }
    {
      // 3113 is ordered, but as the second sample: a Cy3 sample other than
      // the first ordered one is refused.
      BoxScript boxes;
      boxes.Expect(
          "Selected Cy3 probe barcode does not match the Cy3 probe ordered (05P03111).\n\nPlease check to make sure "
          "you have selected the correct probe.");
      Scan(d, "05P03113");
    }
    // Neither refusal may leave a trace: the sample stays empty and the dialog unmodified, and the
    // right barcode is still accepted afterwards.
    EXPECT_EQ(d.ItemText(panelry::IDC_HYB_PROBE1_BARCODE), "");
    EXPECT_FALSE(d.IsModified());
    Scan(d, "05P03111");
    EXPECT_EQ(d.ItemText(panelry::IDC_HYB_PROBE1_BARCODE), "05P03111");
  });
  // Without a satellite the institution is the customer database.
  Sql("UPDATE kivproduction.tblHybridization SET SatelliteID = 0");
  Run("3122", [&](CHybridizationDlg& d) { EXPECT_EQ(d.ItemText(panelry::IDC_HYB_INSTITUTION), "Cust01"); });
}

// Sample 3115 is offered because an order lists its samples whatever their label. Labelled "Bio",
// it fits neither the Cy3 nor the Cy5 place, so the choice shows in the box and goes no further.
TEST_F(Hybridization, AnOrderedSampleOfAnotherLabelIsOfferedButChangesNothing) {
  Sql("INSERT INTO kivproduction.tblHybridization (CustomerID, KIVID, Probe1ID, Probe2ID) VALUES ('05', 3122, 3111,"
      " 3115)");
  Run("3122", [&](CHybridizationDlg& d) {
    ASSERT_TRUE(d.OrderKnown());
    EXPECT_EQ(d.Probes().NumRows(), 2);
    Scan(d, "05P03115");
    EXPECT_EQ(d.Combo()->GetText(), "05P03115");
    EXPECT_EQ(d.ItemText(panelry::IDC_HYB_PROBE1_BARCODE), "");
    EXPECT_EQ(d.ItemText(panelry::IDC_HYB_PROBE2_BARCODE), "");
    EXPECT_FALSE(d.IsModified());
  });
}

TEST_F(Hybridization, AFailedApplyWritesNothingAndKeepsTheChoice) {
  // The tracking row is the last thing written: when it fails, the samples,
  // the attributes and the ship state written before it are rolled back.
  Sql("UPDATE kivproduction.tblKIVProdInfo SET CustomerID = '06' WHERE NumericID = 3122");
  // SlideRow selects by NumericID alone, so it still reads the tracking row whose CustomerID was
  // just changed, while Apply no longer finds that row for the slide.
  const std::string before = SlideRow(3122);
  Run("3122", [&](CHybridizationDlg& d) {
    Scan(d, "05P03111");
    Scan(d, "05P03112");
    Enter(d, "Hybridization Date", "11/20/2026");
    BoxScript boxes;
    boxes.Expect("no production-tracking row");
    EXPECT_FALSE(ClickApply(d));
    EXPECT_TRUE(d.IsModified());
    EXPECT_EQ(d.ItemText(panelry::IDC_HYB_PROBE2_BARCODE), "05P03112");
  });
  EXPECT_EQ(SlideRow(3122), before);
  // "none" shows that the attribute row inserted during the failed apply was rolled back and not
  // just emptied.
  EXPECT_EQ(Value(3122, 7651), "none");

  // A statement refused by the database in the middle of the apply.
  Sql("UPDATE kivproduction.tblKIVProdInfo SET CustomerID = '05' WHERE NumericID = 3122;"
      "CREATE FUNCTION kivproduction.test_refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION"
      " 'refused here'; END $$;"
      "CREATE TRIGGER test_refuse BEFORE INSERT OR UPDATE ON kivproduction.tblKIVProcessing FOR EACH ROW EXECUTE"
      " FUNCTION kivproduction.test_refuse()");
  Run("3122", [&](CHybridizationDlg& d) {
    Scan(d, "05P03111");
    Scan(d, "05P03112");
    Enter(d, "Hybridization Date", "11/20/2026");
    // One script covers both attempts, in the order in which the boxes appear: the refusal on
    // Apply, the question on closing, and the refusal again after answering Yes.
    BoxScript boxes;
    boxes.Expect("refused here");
    EXPECT_FALSE(ClickApply(d));
    // Closing asks to save; the failed save keeps the dialog open.
    boxes.Expect("Hybridization data has changed. Would you like to save your changes? ", platform::IDYES);
    boxes.Expect("refused here");
    ASSERT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
    // The dialog is still open and modified here, so Run closes it afterwards by answering No to
    // the same question.
    EXPECT_TRUE(d.isVisible());
  });
  // The trigger goes first, since PostgreSQL does not drop a function that a trigger still depends
  // on. Left in place, it would refuse every later write to the attribute values.
  Sql("DROP TRIGGER test_refuse ON kivproduction.tblKIVProcessing; DROP FUNCTION kivproduction.test_refuse()");
  EXPECT_EQ(SlideRow(3122), before);
}

TEST_F(Hybridization, ARefusedValueStopsTheApplyBeforeAnythingIsWritten) {
  const std::string before = SlideRow(3122);
  Run("3122", [&](CHybridizationDlg& d) {
    Scan(d, "05P03111");
    Scan(d, "05P03112");
    // Chamber has the numeric data type. The two samples alone would be enough to hybridize the
    // slide, so the unchanged row afterwards shows that the values are checked before the samples
    // are written.
    Enter(d, "Chamber", "four");
    BoxScript boxes;
    boxes.Expect("Please enter a numeric value\nfor Chamber");
    EXPECT_FALSE(ClickApply(d));
    EXPECT_TRUE(d.IsModified());
  });
  EXPECT_EQ(SlideRow(3122), before);
}

TEST_F(Hybridization, LeavingAModifiedTabStoresItsValues) {
  Run("3122", [&](CHybridizationDlg& d) {
    ASSERT_EQ(d.Tabs()->count(), 2);
    EXPECT_EQ(d.Tabs()->currentIndex(), 0);
    Enter(d, "Chamber", "7");
    ASSERT_TRUE(arrabel::testing::ClickTab(*d.Tabs(), 1));
    // Changing the tab saved the value without Apply. It is read from the table because the grid
    // now shows the attributes of "Wash".
    EXPECT_EQ(Value(3122, 7652), "7");
    EXPECT_GE(RowOf(d, "Wash Buffer"), 0);
    EXPECT_LT(RowOf(d, "Chamber"), 0);
    // A refused value keeps the tab.
    ASSERT_TRUE(arrabel::testing::ClickTab(*d.Tabs(), 0));
    // The 7 stored above is replaced in the cell only. The refused value stays on view and the
    // dialog stays modified, so Run ends with the closing question.
    Enter(d, "Chamber", "x");
    BoxScript boxes;
    boxes.Expect("Please enter a numeric value\nfor Chamber");
    ASSERT_TRUE(arrabel::testing::ClickTab(*d.Tabs(), 1));
    EXPECT_EQ(d.Tabs()->currentIndex(), 0);
  });
}

// The same tag means different things by site: tag 1 leaves a slide of customer 05 open but locks
// one of customer 03, while 05 locks at 2.
TEST_F(Hybridization, TheExportTagLocksTheSlideByTheSiteThreshold) {
  const struct {
    const char* customer;
    int tag;
    bool locked;
  } cases[] = {{"05", 1, false}, {"05", 2, true}, {"03", 1, true}, {"03", 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.customer) + " " + std::to_string(c.tag));
    // Configure and the tag update come before Run, which constructs the dialog and so needs both
    // in place.
    Configure(c.customer);
    Sql("UPDATE cust01.tblKIV SET Tag = " + std::to_string(c.tag) + " WHERE NumericID = 3122");
    Run("3122", [&](CHybridizationDlg& d) {
      EXPECT_EQ(d.IsLocked(), c.locked);
      EXPECT_EQ(d.IsItemEnabled(panelry::IDC_HYB_PROBES), !c.locked);
      EXPECT_EQ(d.IsItemEnabled(panelry::IDC_HYB_CLEAR1), !c.locked);
      // A locked slide takes no edits: its changed state is set here, and it
      // still closes without the question.
      if (c.locked)
        d.SetModified(1);
      else
        Enter(d, "Chamber", "5");
      BoxScript boxes;
      if (!c.locked) boxes.Expect("Hybridization data has changed.", platform::IDNO);
      // Cancel is clicked here rather than left to Run, so that the test itself states whether the
      // question appears. Run then finds the dialog closed and does nothing more.
      ASSERT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
      EXPECT_FALSE(d.isVisible());
    });
  }
}

TEST_F(Hybridization, WithoutWriteAccessTheSamplesCannotBeChanged) {
  Sql("DELETE FROM kivconfig.tblPrivileges WHERE UserID = 7 AND ObjectID = 7601");
  Run("3122", [&](CHybridizationDlg& d) {
    EXPECT_FALSE(d.MayWrite());
    for (int id : {panelry::IDC_HYB_PROBES, panelry::IDC_HYB_FIND, panelry::IDC_HYB_CLEAR1, panelry::IDC_HYB_CLEAR2})
      EXPECT_FALSE(d.IsItemEnabled(id)) << id;
  });
  // Puts back the privilege removed above, so that write access does not stay withdrawn after this
  // test.
  Sql("INSERT INTO kivconfig.tblPrivileges (UserID, ObjectID) VALUES (7, 7601)");
}

TEST_F(Hybridization, TheEntryAndTheLaunchNeedTheIdAndTheBarcode) {
  const struct {
    const char* id;
    const char* barcode;
  } blanks[] = {{"3122", "  "}, {" ", "05K03122"}};
  // An id or barcode made only of spaces counts as not given. Spaces around a real id do no harm:
  // " 3122 " opens the slide further down.
  for (const auto& b : blanks) {
    BoxScript boxes;
    boxes.Expect("Unable to Display Hybridization Dialog.  KIV ID or Barcode was not specified");
    EXPECT_EQ(HybridizationDialog(b.id, b.barcode, "05B03101", nullptr), 1);
  }
  bool shown = false;
  // Registered before the call, because HybridizationDialog returns only once the dialog is
  // closed; there is no later point at which the test could act on it.
  OnNextModal([&](Dialog& d) {
    shown = true;
    EXPECT_EQ(d.ItemText(panelry::IDC_HYB_KIV), "05K03122");
    EXPECT_EQ(d.ItemText(panelry::IDC_HYB_BATCH), "05B03101");
    ASSERT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
  });
  EXPECT_EQ(HybridizationDialog(" 3122 ", "05K03122", "05B03101", nullptr), 1);
  EXPECT_TRUE(shown);
}

TEST_F(Hybridization, TheSlidesDialogsHybridizeCommandOpensItOnTheShownSlide) {
  EXPECT_EQ(KIVDialog("3121", nullptr), 1);
  auto* kivs = dynamic_cast<panelry::CKivsDlg*>(hostrel::GetDlg(hostrel::SlidesSlot));
  ASSERT_NE(kivs, nullptr);
  // The slides dialog fills its list while events are processed, so the test waits for rows before
  // it scans the command.
  arrabel::testing::PumpUntil([kivs] { return kivs->KivList().NumRows() > 0; });
  bool shown = false;
  OnNextModal([&](Dialog& d) {
    shown = true;
    // A cast to a reference throws if another dialog opened, so the steps below cannot run against
    // the wrong one.
    auto& hyb = dynamic_cast<CHybridizationDlg&>(d);
    EXPECT_EQ(hyb.ItemText(panelry::IDC_HYB_KIV), "05K03121");
    EXPECT_EQ(hyb.ItemText(panelry::IDC_HYB_BATCH), "05B03101");
    EXPECT_EQ(hyb.Probe1Id(), "3111");
    ASSERT_TRUE(arrabel::testing::ClickOn(hyb, panelry::IDC_HYB_CLEAR1));
    ASSERT_TRUE(arrabel::testing::ClickOn(hyb, panelry::IDC_HYB_APPLY));
    ASSERT_TRUE(arrabel::testing::ClickOn(hyb, platform::IDCANCEL));
  });
  hostrel::CSSDBCombo* selector = kivs->ItemAs<hostrel::CSSDBCombo>(panelry::IDC_KIVS_KIV);
  // The command barcode scanned into the selector.
  ASSERT_TRUE(arrabel::testing::ClearByKeys(*selector->Edit()));
  // The hybridization dialog opens and closes within this call, so the checks that follow see the
  // slide after Apply.
  ASSERT_TRUE(arrabel::testing::TypeInto(*selector->Edit(), "XWWVMZYR\n"));
  EXPECT_TRUE(shown);
  // The slides dialog shows what was applied.
  EXPECT_EQ(kivs->ItemText(panelry::IDC_KIVS_PROBE1BARCODE), "");
  // Clearing the first sample takes the slide back just as clearing the second does: 3112 remains,
  // the date is gone and the state is 5 with 7 required.
  EXPECT_EQ(SlideRow(3121), "-,3112,5,null|5,7");
}

TEST_F(Hybridization, ASampleDeletedMeanwhileRefreshesTheListAndKeepsTheChoiceMade) {
  Run("3122", [&](CHybridizationDlg& d) {
    Scan(d, "05P03111");
    ASSERT_TRUE(d.IsModified());
    // The dialog's list was read before this, so it still offers 3114. The deletion is noticed
    // when the sample is chosen, and the refreshed list has three rows instead of four.
    Sql("DELETE FROM cust01.tblProbe WHERE NumericID = 3114");
    BoxScript boxes;
    boxes.Expect("This probe has been deleted from the database.\nThe list of probes will be refreshed.");
    Scan(d, "05P03114");
    EXPECT_EQ(d.Probes().NumRows(), 3);
    EXPECT_EQ(d.Combo()->GetText(), "");
    EXPECT_EQ(d.ItemText(panelry::IDC_HYB_PROBE1_BARCODE), "05P03111");
    EXPECT_EQ(d.ItemText(panelry::IDC_HYB_PROBE2_BARCODE), "");
    // The first choice is still to be saved.
    EXPECT_TRUE(d.IsModified());
  });
}

// Each row the user enters offers its own list in the value cell: the row
// the page opens on, and a row entered through its name cell.
TEST_F(Hybridization, EachRowEnteredOffersItsOwnListInTheValueCell) {
  // DisplayOrder 0 puts "Buffer Kit" on row 0, the row the page opens on, and 3 puts "Operator"
  // after "Chamber". Only "Buffer Kit" carries a list of choices, given as one text separated by
  // commas.
  Sql("INSERT INTO kivproduction.tblAttributes (AttributeID, StateID, Name, ReadOnly, DataType, Data, Required,"
      " DisplayOrder, GroupID) VALUES (7654, 6, 'Buffer Kit', 0, 4, 'Kit A, Kit B, Kit C', 0, 0, 1),"
      " (7655, 6, 'Operator', 0, 0, NULL, 0, 3, 1)");
  Run("3122", [&](CHybridizationDlg& d) {
    hostrel::CSSDBGrid* grid = d.Grid();
    const int value = processing::kAttributeValueColumn, name = processing::kAttributeNameColumn;
    ASSERT_EQ(RowOf(d, "Buffer Kit"), 0);
    const long operatorRow = RowOf(d, "Operator");
    ASSERT_GT(operatorRow, 0);
    const std::vector<std::string> kits{"Kit A", "Kit B", "Kit C"};
    struct Step {
      const char* what;
      long row;
      int clickedFirst;  // the column clicked before the double click on the value cell; -1 none
      std::vector<std::string> choices;
    };
    // The text row stands between the two visits to the list row. This shows that the kits do not
    // linger in a cell without a list, and that they come back when their row is entered again.
    const Step steps[] = {
        {"the row the page opens on", 0, -1, kits},
        {"a text row entered at its name", operatorRow, name, {}},
        {"a list row entered at its name", 0, name, kits},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      if (step.clickedFirst >= 0) {
        ASSERT_TRUE(arrabel::testing::ClickCell(*grid, step.row, step.clickedFirst));
      }
      ASSERT_TRUE(arrabel::testing::DoubleClickCell(*grid, step.row, value));
      QWidget* editor = arrabel::testing::CellEditor(*grid);
      ASSERT_NE(editor, nullptr);
      EXPECT_EQ(arrabel::testing::EditorChoices(editor), step.choices);
      // Closes the editor without storing a choice, so that the next step opens a fresh one; the
      // pending events are then handled before the next click.
      if (QWidget* focus = QApplication::focusWidget()) arrabel::testing::PressKey(*focus, Qt::Key_Escape);
      QApplication::processEvents();
    }
  });
}

TEST_F(Hybridization, F3GivesTheDefaultAndF5TheCachedTemplateOfTheRow) {
  Run("3122", [&](CHybridizationDlg& d) {
    Enter(d, "Hybridization Date", "11/21/2026");
    Enter(d, "Chamber", "3");
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_HYB_CACHE_TEMPLATE));
  });
  // The template holds the tab's values in display order, date first and chamber second. It
  // outlives the dialog, which Run left without saving, and so can be used on another slide.
  EXPECT_EQ(processing::g_KivKeyInfo.Template, (std::vector<std::string>{"11/21/2026", "3"}));
  Run("3121", [&](CHybridizationDlg& d) {
    ASSERT_TRUE(arrabel::testing::ClickCell(*d.Grid(), static_cast<int>(RowOf(d, "Chamber")),
                                            processing::kAttributeValueColumn));
    // F5 fills only the row that was clicked, so Chamber takes "3", its own entry of the template,
    // and not the date before it.
    arrabel::testing::PressKey(*d.Grid()->Table(), Qt::Key_F5);
    EXPECT_EQ(d.Grid()->CellText(RowOf(d, "Chamber"), processing::kAttributeValueColumn), "3");
    EXPECT_TRUE(d.IsModified());
    ASSERT_TRUE(arrabel::testing::ClickCell(*d.Grid(), static_cast<int>(RowOf(d, "Hybridization Date")),
                                            processing::kAttributeValueColumn));
    // The default is today, which may turn between the readings around the key.
    const std::string before = ServerDate();
    arrabel::testing::PressKey(*d.Grid()->Table(), Qt::Key_F3);
    const std::string after = ServerDate();
    EXPECT_THAT(d.Grid()->CellText(RowOf(d, "Hybridization Date"), processing::kAttributeValueColumn),
                ::testing::AnyOf(before, after));
    EXPECT_TRUE(ClickApply(d));
  });
  EXPECT_EQ(Value(3121, 7652), "3");
  // A locked slide's grid takes no keys and no edits.
  Sql("UPDATE cust01.tblKIV SET Tag = 2 WHERE NumericID = 3121");
  Run("3121", [&](CHybridizationDlg& d) {
    EXPECT_EQ(d.Grid()->Table()->editTriggers(), QAbstractItemView::NoEditTriggers);
    ASSERT_TRUE(arrabel::testing::ClickCell(*d.Grid(), static_cast<int>(RowOf(d, "Chamber")),
                                            processing::kAttributeValueColumn));
    // The row is selected as before, yet F3 leaves the slide unmodified, so the lock covers the
    // shortcut keys as well as typing.
    arrabel::testing::PressKey(*d.Grid()->Table(), Qt::Key_F3);
    EXPECT_FALSE(d.IsModified());
  });
}

TEST_F(Hybridization, ACancelledSearchChangesNothing) {
  Run("3122", [&](CHybridizationDlg& d) {
    // Registered before the click, since the search dialog is modal and the click returns only
    // after Escape has closed it.
    OnNextModal([](Dialog& search) { EXPECT_TRUE(arrabel::testing::PressKey(search, Qt::Key_Escape)); }, &d);
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_HYB_FIND));
    EXPECT_EQ(d.ItemText(panelry::IDC_HYB_PROBE1_BARCODE), "");
    EXPECT_FALSE(d.IsModified());
  });
}

}  // namespace
