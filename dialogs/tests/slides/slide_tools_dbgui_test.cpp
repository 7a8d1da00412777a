// The slide adjustments and slide elements dialogs, driven offscreen in host
// frames against the test database: the recomputed element columns after an
// apply and after a cancelled one, the validity flags and the count of valid
// elements, and the element list's print and export.

#include <gtest/gtest.h>

#include <QTableView>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dialogmanager/Hostrel.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/slides/Slides.h"
#include "dialogs/tests/slides/SlidesFixture.h"
#include "dialogs/tests/support/RightClick.h"
#include "platform/core/Paths.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using arrabel::testing::PumpUntil;
using platform::ui::Dialog;
using slides_test::AddElements;
using slides_test::AddSlide;
using slides_test::SlidesWindow;
using slides_test::Sql;

// Clearing comes first because typing alone would add to the text already in the field.
void Retype(Dialog& d, int id, const std::string& text) {
  arrabel::testing::ClearByKeys(d, id);
  arrabel::testing::TypeInto(d, id, text);
}

// The row is a position in the list: 0 is "<None>", 1 fills in the coefficient 1.0, 2 balances on
// all elements and 3 is a gene group.
void ChooseBalance(Dialog& d, int row) {
  auto* combo = d.ItemAs<hostrel::CSSDBCombo>(panelry::IDC_KIVADJ_BALANCE);
  EXPECT_TRUE(arrabel::testing::PickComboRow(*combo, row, 1)) << row;
}

// The computed columns of every element, to compare before and after.
std::string ComputedColumns(int slide) {
  // The hash lets thousands of elements be compared as one short string. Ordering by Location is
  // essential, since the database may return the same rows in another order after an update and
  // the hash would then differ.
  return Sql(
      "SELECT md5(string_agg(concat_ws(',', Location, P2CalibSignal, DiffExpr, CalibDiffExpr, Type, Valid), ';'"
      " ORDER BY Location)) FROM cust01.tblElement WHERE KivID = " +
      std::to_string(slide));
}

// Opens the dialog through its launcher and takes it from its slot. It is not modal, so a test
// goes on driving it after Open has returned.
class Adjustments : public SlidesWindow {
 protected:
  panelry::CKivAdjustmentsDlg& Open(const char* slideId) {
    LaunchKivAdjustmentsDialog(slideId);
    auto* d = dynamic_cast<panelry::CKivAdjustmentsDlg*>(hostrel::GetDlg(hostrel::SlideAdjustmentsSlot));
    // An EXPECT, because gtest's ASSERT macros can be used only in functions that return void. The
    // cast gives null if the slot is empty or holds another kind of dialog.
    EXPECT_NE(d, nullptr);
    return *d;
  }
};

TEST_F(Adjustments, ApplyWritesTheSettingsAndRecomputesEveryElement) {
  AddSlide(3131, "05K03131", "Balanced");
  AddElements(3131, 24);
  panelry::CKivAdjustmentsDlg& d = Open("3131");
  EXPECT_EQ(host_.Caption(host_.FrameIdOf(&d)), "KIV Adjustments");
  EXPECT_EQ(d.ItemText(panelry::IDC_KIVADJ_BARCODE), "05K03131");
  // No coefficient yet: "<None>" with an empty coefficient.
  EXPECT_EQ(d.ItemAs<hostrel::CSSDBCombo>(panelry::IDC_KIVADJ_BALANCE)->GetText(), "<None>");
  EXPECT_EQ(d.ItemText(panelry::IDC_KIVADJ_COEFFICIENT), "");
  // The user's own group is offered, another user's private one is not.
  EXPECT_EQ(d.ItemAs<hostrel::CSSDBCombo>(panelry::IDC_KIVADJ_BALANCE)->GetRows(), 4);
  ChooseBalance(d, 1);
  EXPECT_EQ(d.ItemText(panelry::IDC_KIVADJ_COEFFICIENT), "1.0");
  EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_KIVADJ_APPLY));
  Retype(d, panelry::IDC_KIVADJ_COEFFICIENT, "2.0");
  Retype(d, panelry::IDC_KIVADJ_STB, "2.5");
  Retype(d, panelry::IDC_KIVADJ_AREA, "40");
  arrabel::testing::SaveScreenshot(d, "kiv_adjustments");
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVADJ_APPLY));
  // The click returns only after the recomputation has ended, so the database can be read straight
  // away.
  EXPECT_FALSE(d.Running());
  EXPECT_EQ(Sql("SELECT CalibCoeff || '|' || MinSTB || '|' || MinCoverage FROM cust01.tblKIV WHERE NumericID = 3131"),
            "2|2.5|40");
  // Signals 100 l and 50 l: calibrated 100 l, ratios 2.0 and 1.0, both
  // channels above the thresholds.
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblElement WHERE KivID = 3131 AND P2CalibSignal = 100 * Location"
                " AND DiffExpr = 20 AND CalibDiffExpr = -10 AND Type = 2"),
            "24");
  EXPECT_EQ(d.ItemText(panelry::IDC_KIVADJ_CLOSE), "&Close");

  // Thresholds above the elements' values: none passes, the ratios go.
  Retype(d, panelry::IDC_KIVADJ_STB, "4");
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVADJ_APPLY));
  // Only the threshold was retyped, so coefficient 2 and area 40 still apply. The coalesce accepts
  // a removed ratio either as NULL or as 0.
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblElement WHERE KivID = 3131 AND Type = 3"
                " AND coalesce(DiffExpr, 0) = 0 AND coalesce(CalibDiffExpr, 0) = 0"),
            "24");
}

TEST_F(Adjustments, InvalidFieldsAreRefusedBeforeAnythingIsWritten) {
  AddSlide(3131, "05K03131", "Balanced", "CalibCoeff = 1.5, MinSTB = 1, MinCoverage = 10");
  AddElements(3131, 6);
  // Taken before the dialog opens, as the reference for the last check: a refused apply must leave
  // the elements alone as well as the settings.
  const std::string before = ComputedColumns(3131);
  panelry::CKivAdjustmentsDlg& d = Open("3131");
  // Chosen before the fields are typed, because the choice writes its own coefficient into the
  // field and would replace a typed one.
  ChooseBalance(d, 1);
  // Each case has one bad field and two good ones, so the box that appears can only be about the
  // bad one. The area 101 lies just above the upper limit of 100.
  const struct {
    const char *coefficient, *stb, *area, *box;
  } cases[] = {
      {"2", "2", "101", "Please enter an integer between 0 and 100."},
      {"abc", "2", "40", "Calibration Coefficient is invalid.\nPlease enter a non-negative real number."},
      {"-2", "2", "40", "Calibration Coefficient is invalid."},
      {"2", "-1", "40", "Minimum Signal to Background is invalid.\nPlease enter a non-negative real number."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box);
    // All three fields are typed again in each round; otherwise the 101 of the first case would
    // still be there in the second.
    Retype(d, panelry::IDC_KIVADJ_COEFFICIENT, c.coefficient);
    Retype(d, panelry::IDC_KIVADJ_STB, c.stb);
    Retype(d, panelry::IDC_KIVADJ_AREA, c.area);
    BoxScript boxes;
    boxes.Expect(c.box);
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVADJ_APPLY));
  }
  // These are the values AddSlide stored, so none of the four refused applies saved even its valid
  // fields.
  EXPECT_EQ(Sql("SELECT CalibCoeff || '|' || MinSTB || '|' || MinCoverage FROM cust01.tblKIV WHERE NumericID = 3131"),
            "1.5|1|10");
  EXPECT_EQ(ComputedColumns(3131), before);
}

TEST_F(Adjustments, ANoneBalanceAppliesWithAnEmptyCoefficient) {
  AddSlide(3131, "05K03131", "Balanced", "CalibCoeff = 1.5, MinSTB = 1, MinCoverage = 10");
  AddElements(3131, 6);
  panelry::CKivAdjustmentsDlg& d = Open("3131");
  EXPECT_EQ(d.ItemText(panelry::IDC_KIVADJ_COEFFICIENT), "1.50");
  ChooseBalance(d, 0);
  EXPECT_EQ(d.ItemText(panelry::IDC_KIVADJ_COEFFICIENT), "");
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVADJ_APPLY));
  // The cast and coalesce make a NULL visible as text, so an emptied coefficient cannot be
  // mistaken for a stored 0.
  EXPECT_EQ(Sql("SELECT coalesce(CalibCoeff::text, 'NULL') FROM cust01.tblKIV WHERE NumericID = 3131"), "NULL");
}

TEST_F(Adjustments, CancelDuringTheUpdateKeepsTheOldElementValues) {
  AddSlide(3132, "05K03132", "Large");
  // Enough elements for the update to be still running when the timer below gets its turn.
  AddElements(3132, 20000);
  const std::string before = ComputedColumns(3132);
  panelry::CKivAdjustmentsDlg& d = Open("3132");
  ChooseBalance(d, 1);
  Retype(d, panelry::IDC_KIVADJ_COEFFICIENT, "3");
  Retype(d, panelry::IDC_KIVADJ_STB, "2.5");
  Retype(d, panelry::IDC_KIVADJ_AREA, "40");
  BoxScript boxes;
  boxes.Expect("Do you want to abort Adjustments?", platform::IDYES);
  // The user presses Cancel once the update runs.
  QTimer press;
  bool pressed = false;
  // An interval of 0 fires whenever the event loop comes round, so this depends on the update
  // handling events while it runs. The pressed flag prevents a second click when the timer fires
  // again, for instance while the question box is open.
  QObject::connect(&press, &QTimer::timeout, [&] {
    if (!d.Running() || pressed) return;
    pressed = true;
    EXPECT_EQ(d.ItemText(panelry::IDC_KIVADJ_CLOSE), "&Cancel");
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVADJ_CLOSE));
  });
  // Started before the click on Apply, because that click does not return until the update has
  // finished or been aborted.
  press.start(0);
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVADJ_APPLY));
  press.stop();
  // Without this check an update too short to be caught would not show up as the reason for a
  // failure further down.
  EXPECT_TRUE(pressed);
  EXPECT_EQ(ComputedColumns(3132), before);
  // The settings were written before the update; the dialog is idle again.
  EXPECT_EQ(Sql("SELECT CalibCoeff FROM cust01.tblKIV WHERE NumericID = 3132"), "3");
  EXPECT_FALSE(d.Running());
  EXPECT_EQ(d.ItemText(panelry::IDC_KIVADJ_CLOSE), "&Close");
  EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_KIVADJ_BALANCE));
  EXPECT_EQ(hostrel::GetDlg(hostrel::SlideAdjustmentsSlot), &d);
}

TEST_F(Adjustments, WithoutElementValidationTheFieldsAreReadOnlyButABalanceIsStillComputed) {
  AddSlide(3131, "05K03131", "Balanced", "CalibCoeff = 1.5, MinSTB = 1, MinCoverage = 10");
  AddElements(3131, 6);
  // Removed before the dialog is opened, so that it starts without the privilege.
  Sql("DELETE FROM kivconfig.tblPrivileges WHERE UserID = 7 AND ObjectID = 7606");
  // The destructor puts the row back even when an ASSERT leaves the test early; otherwise the
  // following tests would run without the privilege.
  struct Restore {
    ~Restore() { Sql("INSERT INTO kivconfig.tblPrivileges (UserID, ObjectID) VALUES (7, 7606)"); }
  } restore;
  panelry::CKivAdjustmentsDlg& d = Open("3131");
  for (int id : {panelry::IDC_KIVADJ_COEFFICIENT, panelry::IDC_KIVADJ_STB, panelry::IDC_KIVADJ_AREA}) {
    // None of the stored values 1.5, 1 and 10 contains a 9, so finding one in a field would mean
    // that the key got through.
    arrabel::testing::TypeInto(d, id, "9");
    EXPECT_EQ(d.ItemText(id).find('9'), std::string::npos) << id;
  }
  // All elements: P1 100 l against P2 50 l balances at 2.
  ChooseBalance(d, 2);
  EXPECT_EQ(d.ItemText(panelry::IDC_KIVADJ_MATCHING), "6");
  EXPECT_FALSE(d.ItemText(panelry::IDC_KIVADJ_COEFFICIENT).empty());
  // The coefficient is computed for viewing only: even with a balance chosen, Apply stays
  // disabled.
  EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_KIVADJ_APPLY));
  // A gene group enables its View.
  ChooseBalance(d, 3);
  EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_KIVADJ_VIEW));
}

TEST_F(Adjustments, ASlideIdOfZeroLeavesTheBalanceTypesEmpty) {
  // The script is set up before Open because the message appears while the dialog is being opened.
  BoxScript boxes;
  boxes.Expect("Error selecting Balance Type. Contact Technical Support.");
  panelry::CKivAdjustmentsDlg& d = Open("0");
  EXPECT_EQ(d.ItemAs<hostrel::CSSDBCombo>(panelry::IDC_KIVADJ_BALANCE)->GetRows(), 0);
  EXPECT_EQ(boxes.Shown().at(0).caption, "Adjustments");
}

class Elements : public SlidesWindow {
 protected:
  // The list arrives in the background. With waitForAll the caller gets the dialog once all rows
  // are in the grid; without it, as soon as there is a first row, so that a test can act while the
  // rest is still loading.
  panelry::CKivElementsDlg& Open(const char* slideId, const char* barcode, bool waitForAll = true) {
    EXPECT_EQ(ElementsDialog(slideId, barcode, nullptr), 1);
    auto* d = dynamic_cast<panelry::CKivElementsDlg*>(hostrel::GetDlg(hostrel::SlideElementsSlot));
    EXPECT_NE(d, nullptr);
    if (waitForAll) {
      // Two waits are needed: the first for the rows to be fetched, the second for the grid to
      // show them, which happens only while events are handled.
      d->Elements().WaitForDoneEvent();
      EXPECT_TRUE(PumpUntil([d] { return d->Grid()->GetRows() == d->Elements().NumRows(); }));
    } else {
      EXPECT_TRUE(PumpUntil([d] { return d->Grid()->GetRows() > 0; }));
    }
    return *d;
  }
};

TEST_F(Elements, ApplyWritesTheChangedValidFlagsTheCountAndRecomputesThoseElements) {
  AddSlide(3141, "05K03141", "Listed", "CalibCoeff = 1, MinSTB = 1, MinCoverage = 10");
  AddElements(3141, 100);
  panelry::CKivElementsDlg& d = Open("3141", "05K03141");
  EXPECT_EQ(host_.Caption(host_.FrameIdOf(&d)), "KIV Elements");
  EXPECT_EQ(d.ItemText(panelry::IDC_KIVELEM_BARCODE), "05K03141");
  ASSERT_EQ(d.Elements().NumRows(), 100);
  // The fields are location, plate, index, well, gene and use. Rows count from 0 and locations
  // from 1, so row 0 is location 1 and row 11 is well 12.
  EXPECT_EQ(d.Elements().GetRow(0), "1\t05100151\t1\t1\tGene 1\t1");
  // Well 12 has no gene: listed with an empty gene.
  EXPECT_EQ(d.Elements().Get(11, 4), "");
  EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_KIVELEM_APPLY));
  arrabel::testing::SaveScreenshot(d, "kiv_elements");

  // Column 5 is the use flag, the only one these tests edit.
  ASSERT_TRUE(arrabel::testing::TypeIntoCell(*d.Grid(), 0, 5, "0"));
  EXPECT_TRUE(d.IsModified());
  EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_KIVELEM_APPLY));
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVELEM_APPLY));
  EXPECT_FALSE(d.IsModified());
  EXPECT_EQ(Sql("SELECT ValidElements FROM cust01.tblKIV WHERE NumericID = 3141"), "99");
  // An element taken out of use loses its ratio: DiffExpr becomes NULL, not 0.
  EXPECT_EQ(Sql("SELECT Valid || '|' || coalesce(DiffExpr::text, 'NULL') FROM cust01.tblElement"
                " WHERE KivID = 3141 AND Location = 1"),
            "0|NULL");
  // Only the changed element was recomputed.
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblElement WHERE KivID = 3141 AND Valid = 1 AND DiffExpr = 7"), "99");

  // Used again, as "-1" or "1": counted.
  ASSERT_TRUE(arrabel::testing::TypeIntoCell(*d.Grid(), 0, 5, "-1"));
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVELEM_APPLY));
  EXPECT_EQ(Sql("SELECT ValidElements FROM cust01.tblKIV WHERE NumericID = 3141"), "100");
  // The typed "-1" is stored as 1, and the ratio of the signals 100 and 50 comes back as 20.
  EXPECT_EQ(Sql("SELECT Valid || '|' || DiffExpr FROM cust01.tblElement WHERE KivID = 3141 AND Location = 1"), "1|20");
}

TEST_F(Elements, AnApplyBeforeTheListHasArrivedCountsEveryElement) {
  AddSlide(3142, "05K03142", "Long", "CalibCoeff = 1, MinSTB = 1, MinCoverage = 10");
  AddElements(3142, 30000);
  // Returns after the first rows, with most of the 30000 possibly still to come.
  panelry::CKivElementsDlg& d = Open("3142", "05K03142", false);
  ASSERT_GT(d.Elements().NumRows(), 0);
  ASSERT_TRUE(arrabel::testing::TypeIntoCell(*d.Grid(), 0, 5, "0"));
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVELEM_APPLY));
  // 30000 less the one switched off. A count taken from the rows loaded so far would be too low.
  EXPECT_EQ(Sql("SELECT ValidElements FROM cust01.tblKIV WHERE NumericID = 3142"), "29999");
}

TEST_F(Elements, AFailedWriteChangesNoFlagAndKeepsTheChanges) {
  AddSlide(3141, "05K03141", "Listed", "CalibCoeff = 1, MinSTB = 1, MinCoverage = 10");
  AddElements(3141, 10);
  panelry::CKivElementsDlg& d = Open("3141", "05K03141");
  ASSERT_TRUE(arrabel::testing::TypeIntoCell(*d.Grid(), 0, 5, "0"));
  ASSERT_TRUE(arrabel::testing::TypeIntoCell(*d.Grid(), 1, 5, "0"));
  // The trigger refuses updates of the slide table, where the count of valid elements is kept, and
  // leaves the element table writable. The failure thus hits the count, and the flags must not
  // survive it.
  Sql("CREATE OR REPLACE FUNCTION cust01.test_fail_kiv() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'no count';"
      " END $$ LANGUAGE plpgsql; CREATE TRIGGER test_fail_kiv BEFORE UPDATE ON cust01.tblKIV FOR EACH ROW"
      " EXECUTE FUNCTION cust01.test_fail_kiv();");
  {
    BoxScript boxes;
    boxes.Expect("Database Error: ");
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVELEM_APPLY));
  }
  // Removed before the second apply, which has to be able to write the count.
  Sql("DROP TRIGGER test_fail_kiv ON cust01.tblKIV; DROP FUNCTION cust01.test_fail_kiv();");
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblElement WHERE KivID = 3141 AND Valid = 1"), "10");
  EXPECT_TRUE(d.IsModified());
  // A second apply does the work.
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVELEM_APPLY));
  // Both edits were still pending after the failure, so 10 less 2 gives 8 without typing anything
  // again.
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblElement WHERE KivID = 3141 AND Valid = 1"), "8");
  EXPECT_EQ(Sql("SELECT ValidElements FROM cust01.tblKIV WHERE NumericID = 3141"), "8");
}

TEST_F(Elements, TheListPrintsToPdfAndExportsAsTabDelimitedText) {
  AddSlide(3141, "05K03141", "Listed");
  AddElements(3141, 30);
  panelry::CKivElementsDlg& d = Open("3141", "05K03141");
  const std::filesystem::path dir = platform::TempDirectory() / "slide_elements";
  std::filesystem::create_directories(dir);
  const std::filesystem::path pdf = dir / "elements.pdf";
  // Sends the print to a PDF file, so no printer is needed; it has to be set before the menu entry
  // is clicked.
  d.Grid()->SetPrintOutputFile(pdf.string());
  ASSERT_TRUE(arrabel::testing::ClickContextMenuItem(d, panelry_test::BarePoint(d), {"Print Element Information..."}));
  std::string text;
  // Needs the pdftotext program on the machine. The final "-" makes it write to standard output,
  // which RunProgram collects in text.
  ASSERT_EQ(arrabel::testing::RunProgram({"pdftotext", "-layout", pdf.string(), "-"}, &text), 0);
  EXPECT_NE(text.find("Location"), std::string::npos);
  EXPECT_NE(text.find("Gene 11"), std::string::npos);
  EXPECT_NE(text.find("05100151"), std::string::npos);

  const std::filesystem::path file = dir / "elements.txt";
  // Answers the file chooser with the path, and has to be in place before the menu click that
  // opens it.
  arrabel::testing::ChooserScript choosers;
  choosers.Expect("", file.string());
  ASSERT_TRUE(arrabel::testing::ClickContextMenuItem(d, panelry_test::BarePoint(d), {"Export Element Information..."}));
  ASSERT_EQ(choosers.Shown().size(), 1u);
  EXPECT_EQ(choosers.Shown()[0].request.defaultExtension, "txt");
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    // std::getline removes only the line feed, so with CR LF line ends the carriage return would
    // stay and spoil the comparisons.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), 31u);
  EXPECT_EQ(lines[0], "Location\tPlate\tIndex\tWell\tGene\tUse");
  EXPECT_EQ(lines[12], "12\t05100151\t1\t12\t\t1");
}

// The right button brings the same menu anywhere in the dialog, on its
// background as on the list, and its entries do their work.
TEST_F(Elements, TheRightButtonMenuServesTheWholeDialog) {
  AddSlide(3141, "05K03141", "Listed");
  AddElements(3141, 30);
  panelry::CKivElementsDlg& d = Open("3141", "05K03141");
  const std::vector<std::string> items{"Print Element Information...=1", "Export Element Information...=1"};
  EXPECT_EQ(panelry_test::RightClickMenu(d, panelry_test::BarePoint(d)), items);
  QTableView* table = d.Grid()->Table();
  const QRect cell = table->visualRect(table->model()->index(2, 1));
  // The click goes to the viewport and not to the table, because visualRect gives its rectangle in
  // viewport coordinates.
  EXPECT_EQ(panelry_test::RightClickMenu(*table->viewport(), cell.center()), items);

  const std::filesystem::path dir = platform::TempDirectory() / "slide_elements";
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "elements_menu.txt";
  // A file left by an earlier run would let the header check pass even if nothing had been
  // exported now.
  std::filesystem::remove(file);
  arrabel::testing::ChooserScript choosers;
  choosers.Expect("", file.string());
  ASSERT_TRUE(arrabel::testing::ClickContextMenuItem(d, panelry_test::BarePoint(d), {"Export Element Information..."}));
  ASSERT_EQ(choosers.Shown().size(), 1u);
  std::ifstream in(file);
  std::string header;
  std::getline(in, header);
  if (!header.empty() && header.back() == '\r') header.pop_back();
  EXPECT_EQ(header, "Location\tPlate\tIndex\tWell\tGene\tUse");
}

TEST_F(Elements, ClosingWithChangesAsksAndAnOpenDialogKeepsItsSlide) {
  AddSlide(3141, "05K03141", "Listed", "CalibCoeff = 1, MinSTB = 1, MinCoverage = 10");
  AddSlide(3142, "05K03142", "Other");
  AddElements(3141, 5);
  panelry::CKivElementsDlg& d = Open("3141", "05K03141");
  // Asking for another slide while the dialog is open still returns 1, but the dialog keeps
  // showing slide 3141.
  EXPECT_EQ(ElementsDialog("3142", "05K03142", nullptr), 1);
  EXPECT_EQ(d.SlideId(), "3141");
  ASSERT_TRUE(arrabel::testing::TypeIntoCell(*d.Grid(), 2, 5, "0"));
  BoxScript boxes;
  boxes.Expect("The element values have been changed. Do you want to save the changes?", platform::IDYES);
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVELEM_CLOSE));
  // Events are handled until the slot is free, so the check does not depend on the dialog being
  // gone as soon as the click returns.
  EXPECT_TRUE(PumpUntil([] { return !hostrel::IsDlgActive(hostrel::SlideElementsSlot); }));
  // Row 2, the third of the 5 elements, was switched off; the 4 shows that answering Yes saved the
  // change before closing.
  EXPECT_EQ(Sql("SELECT ValidElements FROM cust01.tblKIV WHERE NumericID = 3141"), "4");
}

}  // namespace
