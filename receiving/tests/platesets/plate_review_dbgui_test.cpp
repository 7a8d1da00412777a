// Reviewing a set's plates on the plate set form, offscreen: qualities by
// radio button and by key with the QC and failed-plate rules, the label runs
// through the real label printer object to a printer on a pseudo-terminal,
// and the plate list printed to PDF and exported as text.

#include <gtest/gtest.h>

#include <QApplication>
#include <QItemSelectionModel>
#include <QMainWindow>
#include <QMdiArea>
#include <QTableView>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dialogmanager/Hostrel.h"
#include "dialogs/Panelry.h"
#include "dialogs/tests/support/Modal.h"
#include "platform/core/Automation.h"
#include "platform/core/Paths.h"
#include "platform/ui/HostFrames.h"
#include "printers/labelwright/tests/RealLabelPrinter.h"
#include "receiving/Receiving.h"
#include "receiving/receiving/PlateSetWindows.h"
#include "receiving/tests/PlateSetHostFixture.h"
#include "receiving/tests/RealOrderService.h"
#include "receiving/tests/ReceivingFixture.h"
#include "receiving/tests/platesets/OrderServiceFake.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

namespace au = platform::automation;
namespace fs = std::filesystem;
using arrabel::testing::BoxScript;
using arrabel::testing::ChooserScript;
using arrabel::testing::ClickOn;
using arrabel::testing::PumpUntil;
using receiving_test::Sql;

using labelwright::testing::FakePrinter;
using labelwright::testing::LabelTexts;
using labelwright::testing::PrintedUnimarkLabels;

// Binary mode brings tabs and line ends back exactly as they were written. A file that cannot be
// opened reads as an empty string, so a failed export shows up in the caller's text checks.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Set 1 of design 3 (two standard positions and a control one) holds plates
// 101 (QC passed, printed), 102 (PCR failed, filtered) and 103 (control, no state).
class PlateReview : public receiving_test::PlateSetHost {
 protected:
  // Hides the base's static function of the same name, so it calls that one itself, first. A
  // failed ASSERT here leaves the function at once and the steps after it are not run. The
  // customer number "05" is the CustomerID of the rows that the tests expect to change.
  static void SetUpTestSuite() {
    ReceivingDb::SetUpTestSuite();
    ASSERT_EQ(ConfigureDialogs("Cust01", "05", "/data/cust01", arrabel::testing::Dsn().c_str(), 1, 7, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
              1);
    ASSERT_TRUE(labelwright::testing::RegisterLabelLibrary());
  }
  // Takes back the class registration under the order service's name, which UseOrderServiceStandIn
  // also uses, so that it does not outlast the suite.
  static void TearDownTestSuite() { au::RevokeClassObject(receiving_test::kRelvoClass); }
  void SetUp() override {
    PlateSetHost::SetUp();
    receiving_test::UseRealOrderService();
    // The deletes come first so that the fixed ids can be inserted again. Plate 101 has 'Pass' and
    // 'Pass ' with a trailing blank, and still counts as passed in the tests; plate 102 has one
    // 'Fail', which blocks passing it; plate 103 has no QC rows. Customer 06 also owns a plate
    // 102: its quality must stay 0 when customer 05's plate is changed, which shows that updates
    // are keyed by customer as well as number. The 500 in tblMaxValues goes with the later query
    // that picks out the seeded plates by NumericID < 500.
    Sql("DELETE FROM cust01.tblPlate; DELETE FROM kivproduction.tblPlateProcessing;"
        "DELETE FROM cust01.tblWell; DELETE FROM cust01.tblPlateStats; DELETE FROM cust01.tblWellValidation;"
        "UPDATE cust01.tblMaxValues SET NumPlates = 500;"
        "DELETE FROM kivproduction.tblAttributes WHERE AttributeID IN (9016, 9027);"
        "DELETE FROM kivproduction.tblStates WHERE StateID IN (3, 4);"
        "INSERT INTO kivproduction.tblStates (StateID, Type, Name, DisplayOrder) VALUES (3, 1, 'Printed plate', 5),"
        " (4, 1, 'Filtered', 6);"
        "INSERT INTO kivproduction.tblAttributes (AttributeID, StateID, Name) VALUES (9016, 16, 'ReviewCode'),"
        " (9027, 27, 'ReviewCode');"
        "INSERT INTO cust01.tblKivDesign (NumericID, Barcode, Name, ShortName, NumTips, Status) VALUES"
        " (3, '05D00003', 'Design Three', 'D3', 4, 1);"
        "INSERT INTO cust01.tblKivDesignPlate (NumericID, LotNo, Class) VALUES (1, 'L1', 0), (2, 'L2', 0),"
        " (3, 'L3', 1);"
        "INSERT INTO cust01.tblKivDesignDtls (DesignID, PlateIndex, GDPlateID) VALUES (3, 1, 1), (3, 2, 2), (3, 3, 3);"
        "INSERT INTO kivproduction.tblPlateSet (CustomerID, NumericID, Barcode, Name, DesignID, Quality,"
        " PlateSetType) VALUES ('05', 1, '05S00001', 'Set A', 3, 2, 1);"
        "INSERT INTO cust01.tblPlate (NumericID, Barcode, Name, NumWells) VALUES (101, '05P00101', 'one', 96),"
        " (102, '05P00102', 'two', 96), (103, '05P00103', 'three', 96);"
        "INSERT INTO kivproduction.tblPlateSetPlates (CustomerID, PlateSetID, PlateIndex, PlateID, Barcode) VALUES"
        " ('05', 1, 1, 101, '05P00101'), ('05', 1, 2, 102, '05P00102'), ('05', 1, 3, 103, '05P00103');"
        "INSERT INTO kivproduction.tblPlateProdInfo (CustomerID, NumericID, Quality, CurState) VALUES"
        " ('05', 101, 0, 3), ('05', 102, 0, 4), ('05', 103, 0, NULL), ('06', 102, 0, 4);"
        "INSERT INTO kivproduction.tblPlateProcessing (NumericID, CustomerID, AttributeID, Value) VALUES"
        " (101, '05', 9016, 'Pass'), (101, '05', 9027, 'Pass '), (102, '05', 9016, 'Fail'), (102, '05', 9027, "
        "'Pass')");
  }
  // The Qt view inside the form's grid, from which the tests read selection, scroll position and
  // cell geometry. It belongs to the form, so it must not be used once the form has closed.
  static QTableView* Table(receiving::CPlateSetDlg& form) {
    return form.ItemAs<hostrel::CSSDBGrid>(receiving::IDC_PLATESET_GRID)->Table();
  }
  // A click on the row's first cell.
  static void Select(receiving::CPlateSetDlg& form, int row) {
    EXPECT_TRUE(arrabel::testing::ClickCell(*form.ItemAs<hostrel::CSSDBGrid>(receiving::IDC_PLATESET_GRID), row, 0))
        << "row " << row;
  }
  // Rows chosen as a user chooses them: the first clicked, the others with
  // Ctrl held down. No click leaves a grid without a selection, so none
  // chosen is the form as it opened.
  static void SelectRows(receiving::CPlateSetDlg& form, const std::vector<int>& rows) {
    // The plain first click replaces whatever was selected, and the Ctrl clicks add to it: {0, 1,
    // 2} is a click on row 0, then Ctrl clicks on rows 1 and 2.
    auto* grid = form.ItemAs<hostrel::CSSDBGrid>(receiving::IDC_PLATESET_GRID);
    // An empty list only checks the state and cannot bring it about, so a case that wants no
    // selection has to run before any row is clicked. The ASSERT leaves this helper, not the
    // calling test.
    if (rows.empty()) {
      ASSERT_TRUE(Table(form)->selectionModel()->selectedRows().isEmpty());
    }
    for (std::size_t i = 0; i < rows.size(); ++i)
      EXPECT_TRUE(arrabel::testing::ClickCell(*grid, rows[i], 0, i ? Qt::ControlModifier : Qt::NoModifier))
          << "row " << rows[i];
  }
  // A key typed while the grid holds the focus.
  static void Key(receiving::CPlateSetDlg& form, char key) {
    // Qt's key codes for letters equal their upper case characters, so 'f' is sent as key code 'F'
    // together with the text "f", as an unshifted key press would be.
    EXPECT_TRUE(arrabel::testing::PressKey(*Table(form), QChar(key).toUpper().unicode(), std::string(1, key)));
  }
  // Joins the qualities in position order from the form's own data, not from the database, so
  // changes that have not been applied yet are visible too. Three fresh plates give "Pending
  // Review,Pending Review,Pending Review".
  static std::string Qualities(receiving::CPlateSetDlg& form) {
    std::string out;
    for (const receiving::PlatePosition& p : form.Positions()) out += (out.empty() ? "" : ",") + p.quality;
    return out;
  }
};

// The form closed while the order service is being asked for a plate is
// what only a stand-in can arrange: it takes the order service's name for
// the test (the next test's set-up gives it back), knows FindPlate and the
// ship plate's members only, and runs the close inside FindPlate.
void UseOrderServiceStandIn() {
  // The real service's registration is replaced by a factory for the fake. The shared inventory is
  // reset last, which also drops recorded calls and a leftover onFind hook, so a test must call
  // this before it fills the inventory.
  ASSERT_EQ(au::RegisterClassEntries(receiving_test::RelvoEntries()), au::S_OK);
  au::RegisterClassObject(receiving_test::kRelvoClass, au::FactoryOf<receiving_test::RelvoFake>());
  receiving_test::inventory = receiving_test::Inventory{};
}

// Runs a table of steps on one open form, then applies the result. The steps build on each other:
// the qualities expected after one step are the starting point of the next, so they cannot be
// reordered or removed singly.
TEST_F(PlateReview, PlatesTakeQualitiesByRadioButtonAndByKey) {
  receiving::CPlateSetDlg& form = Open();
  ASSERT_EQ(Qualities(form), "Pending Review,Pending Review,Pending Review");
  Select(form, 0);
  EXPECT_EQ(form.ItemText(receiving::IDC_PLATESET_PLATEBARCODE), "05P00101");
  EXPECT_TRUE(form.IsItemEnabled(receiving::IDC_PLATESET_PASSED));
  // One action on one row. Either radio names the button to click or, when it is 0, key is typed
  // into the grid. A null box means that no message is expected. selectedAfter tells the two ways
  // apart: a radio button leaves the selection where it is, while a key moves it one row down, so
  // 'f' on row 1 ends on row 2.
  const struct Step {
    const char* name;
    int row;
    int radio;  // 0: a key instead
    char key;
    const char* box;
    const char* qualities;
    int selectedAfter;
  } steps[] = {
      {"passed by radio", 0, receiving::IDC_PLATESET_PASSED, 0, nullptr, "Passed,Pending Review,Pending Review", 0},
      {"no pass without the PCR QC", 1, receiving::IDC_PLATESET_PASSED, 0,
       "PCR Gel QC Status is still not Pass. Please check with Processing.", "Passed,Pending Review,Pending Review", 1},
      {"failed by key, the next row chosen", 1, 0, 'f', nullptr, "Passed,Failed,Pending Review", 2},
      {"review by key", 0, 0, 'r', nullptr, "Pending Review,Failed,Pending Review", 1},
      {"depreciated by key", 0, 0, 'd', nullptr, "Depreciated,Failed,Pending Review", 1},
      {"passed by key", 0, 0, 'p', nullptr, "Passed,Failed,Pending Review", 1},
      {"another key only moves on", 0, 0, 'x', nullptr, "Passed,Failed,Pending Review", 1},
      {"un-failed by radio", 1, receiving::IDC_PLATESET_REVIEW, 0, nullptr, "Passed,Pending Review,Pending Review", 1},
      {"failed again by radio", 1, receiving::IDC_PLATESET_FAILED, 0, nullptr, "Passed,Failed,Pending Review", 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    // The row is chosen afresh in every step because a key in the step before has moved the
    // selection on.
    Select(form, s.row);
    // Declared inside the loop, so the boxes expected in one step do not carry over to the next.
    BoxScript boxes;
    // The refused pass on row 1 expects this message and leaves the qualities as step one made
    // them: "Passed,Pending Review,Pending Review".
    if (s.box) boxes.Expect(s.box);
    if (s.radio)
      EXPECT_TRUE(ClickOn(form, s.radio));
    else
      Key(form, s.key);
    EXPECT_EQ(Qualities(form), s.qualities);
    const auto rows = Table(form)->selectionModel()->selectedRows();
    // ASSERT, because the next line reads rows[0], which does not exist when the selection is
    // empty.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].row(), s.selectedAfter);
  }
  // Failing and un-failing write the failed-plate list at once; the plates'
  // qualities wait for Apply.
  EXPECT_EQ(Sql("SELECT string_agg(NumericID || '@' || PlateSetID, ',') FROM kivproduction.tblFailedPlates"), "102@1");
  // Plate 101 is Passed and 102 Failed on the form by now, yet the stored qualities are still the
  // seeded zeros.
  EXPECT_EQ(Sql("SELECT string_agg(NumericID || ':' || Quality, ',' ORDER BY NumericID) FROM "
                "kivproduction.tblPlateProdInfo WHERE CustomerID = '05'"),
            "101:0,102:0,103:0");
  // The form knows that it holds unsaved qualities; the click on Apply is what writes them.
  EXPECT_TRUE(form.QualitiesModified());
  EXPECT_TRUE(ClickOn(form, receiving::IDC_PLATESET_APPLY));
  // After Apply, 101 is stored as 2 (Passed), 102 as 1 (Failed) and 103 as 0 (Pending Review). The
  // last entry, "06102:0", is the other customer's plate with the same number, which must not take
  // over the failure.
  EXPECT_EQ(Sql("SELECT string_agg(CustomerID || NumericID || ':' || Quality, ',' ORDER BY CustomerID, NumericID) "
                "FROM kivproduction.tblPlateProdInfo"),
            "05101:2,05102:1,05103:0,06102:0");

  // Several rows chosen: keys explain that one plate is reviewed at a time.
  SelectRows(form, {0, 1, 2});
  // Expected before the key is typed, since the message comes up while the key is being handled.
  BoxScript boxes;
  boxes.Expect("You can modify the Quality of only one plate at a time.");
  Key(form, 'p');
}

// A key on the last row leaves that row selected, so that the next key and
// the radio buttons still act on its plate.
TEST_F(PlateReview, OnTheLastRowKeysAndRadiosGoOnActingOnItsPlate) {
  // Plate 103 starts without QC values. Both are given as 'Pass' so that the first step can pass
  // the plate without a message about its QC status.
  Sql("INSERT INTO kivproduction.tblPlateProcessing (NumericID, CustomerID, AttributeID, Value) VALUES"
      " (103, '05', 9016, 'Pass'), (103, '05', 9027, 'Pass')");
  receiving::CPlateSetDlg& form = Open();
  // Chosen once, outside the loop. The steps rely on the selection staying on row 2 by itself,
  // which is the point of the test, so selecting again in the loop would hide a failure.
  Select(form, 2);
  // Here key is the Qt code and text is what the key types; a key of 0 means that the radio button
  // is clicked instead.
  const struct {
    const char* what;
    int key;  // 0: the radio instead
    const char* text;
    int radio;
    const char* qualities;
  } steps[] = {
      {"passed by key", Qt::Key_P, "p", 0, "Pending Review,Pending Review,Passed"},
      {"failed by the next key", Qt::Key_F, "f", 0, "Pending Review,Pending Review,Failed"},
      {"review by radio", 0, "", receiving::IDC_PLATESET_REVIEW, "Pending Review,Pending Review,Pending Review"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    BoxScript boxes;  // none
    if (s.key)
      EXPECT_TRUE(arrabel::testing::PressKey(*Table(form), s.key, s.text));
    else
      EXPECT_TRUE(arrabel::testing::ClickOn(form, s.radio));
    // The first two plates must stay at Pending Review throughout: a key that had moved the
    // selection away would show up as a change in the wrong place.
    EXPECT_EQ(Qualities(form), s.qualities);
    const auto rows = Table(form)->selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].row(), 2);
    // The selected row and the plate shown beside the grid are checked separately, because the
    // radio buttons work on the form's plate and the two could drift apart.
    EXPECT_EQ(form.ItemText(receiving::IDC_PLATESET_PLATEBARCODE), "05P00103");
  }
}

// A key on the last row on show turns a page: the grid scrolls by the rows
// on show less one, and the second row on show becomes current and selected.
TEST_F(PlateReview, AKeyOnTheLastVisibleRowTurnsAPage) {
  // Set 2 gets a design of sixty positions, all with the same design plate, so that its rows do
  // not fit on one page of the grid. It has no plates of its own; paging needs rows only.
  Sql("INSERT INTO cust01.tblKivDesign (NumericID, Barcode, Name, ShortName, NumTips, Status) VALUES"
      " (6, '05D00006', 'Design Six', 'D6', 4, 1);"
      "INSERT INTO cust01.tblKivDesignDtls (DesignID, PlateIndex, GDPlateID) SELECT 6, g, 1 FROM"
      " generate_series(1, 60) g;"
      "INSERT INTO kivproduction.tblPlateSet (CustomerID, NumericID, Barcode, Name, DesignID, Quality,"
      " PlateSetType) VALUES ('05', 2, '05S00002', 'Set B', 6, 1, 1)");
  receiving::CPlateSetDlg& form = Open("2");
  QTableView* table = Table(form);
  // The rows have to be in the model before any geometry is read, and the events processed next
  // let the view lay them out.
  ASSERT_TRUE(PumpUntil([table] { return table->model()->rowCount() == 60; }));
  QApplication::processEvents();
  // The last row wholly on show, read from the grid's geometry.
  const int height = table->viewport()->height();
  // rowAt(0) is the row at the top edge of the viewport. It has to be row 0, since the count that
  // follows starts there and goes on until a row's bottom edge reaches the viewport's height; a
  // row cut off at the bottom does not count.
  int last = table->rowAt(0);
  ASSERT_EQ(last, 0);
  while (table->visualRect(table->model()->index(last + 1, 0)).bottom() < height) ++last;
  // Keeps the page long enough for a page turn to differ from a single step.
  ASSERT_GT(last, 1);
  // The test goes on to last + 2, so last may be 57 at most: 57 + 2 is 59, the final index of
  // sixty rows.
  ASSERT_LT(last, 58);
  Select(form, last);
  // The click itself must not have scrolled the grid, or the scroll distance measured after the
  // key would be wrong.
  ASSERT_EQ(table->rowAt(0), 0);
  // 'x' stands for no quality, so the key changes nothing but the position.
  EXPECT_TRUE(arrabel::testing::PressKey(*table, Qt::Key_X, "x"));
  // With last at 9, ten rows are on show. Scrolling by ten less one puts row 9 at the top, and row
  // 10, the second on show, becomes current.
  EXPECT_EQ(table->rowAt(0), last);
  EXPECT_EQ(table->currentIndex().row(), last + 1);
  const auto rows = table->selectionModel()->selectedRows();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].row(), last + 1);
  // Inside the page the next row follows.
  EXPECT_TRUE(arrabel::testing::PressKey(*table, Qt::Key_X, "x"));
  // The second key moves one row down, in the example from 10 to 11, and the top row stays at 9.
  EXPECT_EQ(table->rowAt(0), last);
  EXPECT_EQ(table->currentIndex().row(), last + 2);
}

// The labels go through the real label object to a Unimark 570, which
// prints six characters of a side note.
TEST_F(PlateReview, LabelsFollowTheProductionStates) {
  // One form serves all the parts below, in this order: labels of the plates, the label of the
  // set, a printer that does not answer, and a set without a name.
  receiving::CPlateSetDlg& form = Open();
  FakePrinter printer(labelwright::testing::UnimarkPrinter());
  ASSERT_TRUE(printer.Ok());
  // Each label holds the plate's barcode, the set's name and a side note cut to six characters:
  // "Printed plate" becomes "Printe" and "Filtered" becomes "Filter". The filtered plate 102 gets
  // two labels. Plate 103 has no state but stands at the control position, and its note is
  // "EColi".
  const std::vector<LabelTexts> all = {{"05P00101", "Set A", "Printe"},
                                       {"05P00102", "Set A", "Filter"},
                                       {"05P00102", "Set A", "Filter"},
                                       {"05P00103", "Set A", "EColi"}};
  // selected is the grid row clicked before printing, and answer is the reply to the question that
  // a selection brings up. With nothing selected there is no question and answer is not used.
  const struct Case {
    const char* name;
    int selected;  // -1: none
    int answer;
    std::vector<LabelTexts> labels;
  } cases[] = {
      {"no selection prints every plate", -1, 0, all},
      {"one plate chosen, only that one",
       1,
       platform::IDYES,
       {{"05P00102", "Set A", "Filter"}, {"05P00102", "Set A", "Filter"}}},
      {"one plate chosen, all of them", 0, platform::IDNO, all},
  };
  // The case without a selection has to come first, because a click cannot take the grid back to
  // having no row chosen.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.selected >= 0) {
      Select(form, c.selected);
    } else {
      ASSERT_TRUE(Table(form)->selectionModel()->selectedRows().isEmpty());
    }
    // Drops what the printer has received so far, so that the comparison below sees the labels of
    // this case alone.
    printer.Forget();
    BoxScript boxes;
    // Yes prints the chosen plate's labels, here the two of plate 102; No prints the labels of the
    // whole set, just as if nothing were selected.
    if (c.selected >= 0) boxes.Expect("Do you want to print the labels for only the selected plate (Y)", c.answer);
    EXPECT_TRUE(ClickOn(form, receiving::IDC_PLATESET_LABELS));
    EXPECT_EQ(PrintedUnimarkLabels(printer.Received()), c.labels);
  }
  printer.Forget();
  EXPECT_TRUE(ClickOn(form, receiving::IDC_PLATESET_LABEL));
  // The set's own label carries its barcode and the name of its design, not the name of the set,
  // and has no side note.
  EXPECT_EQ(PrintedUnimarkLabels(printer.Received()), (std::vector<LabelTexts>{{"05S00001", "Design Three", ""}}));

  {
    // A printer that gives no answer, alive for this block only. The form has to warn about it and
    // send no label.
    FakePrinter silent(labelwright::testing::NoPrinter());
    ASSERT_TRUE(silent.Ok());
    BoxScript boxes;
    boxes.Expect("Unable to communicate with the Barcode Printer");
    EXPECT_TRUE(ClickOn(form, receiving::IDC_PLATESET_LABEL));
    EXPECT_EQ(boxes.Shown().at(0).caption, "Arrabel Warning");
    EXPECT_EQ(PrintedUnimarkLabels(silent.Received()), std::vector<LabelTexts>{});
  }
  // Points port 2 at the first printer again after the silent one's block, so that the request
  // below reaches a printer that answers.
  FakePrinter::MapPort(2, printer.SlaveName());
  // An empty name on the form is enough to stop the printing; the name stored in the database is
  // not touched here.
  EXPECT_TRUE(arrabel::testing::ClearByKeys(form, receiving::IDC_PLATESET_NAME));
  printer.Forget();
  BoxScript boxes;
  boxes.Expect("Unable to print label(s).\n Plate Set Name is not present.");
  EXPECT_TRUE(ClickOn(form, receiving::IDC_PLATESET_LABELS));
  // Asked whether the printer is ready, nothing printed.
  const std::string sent = printer.Received();
  // The status request shows the order of the checks: the printer is asked first and the missing
  // name is reported after that. With the silent printer still on the port, its warning would come
  // up instead.
  EXPECT_NE(sent.find(labelwright::testing::kUnimarkStatusRequest), std::string::npos);
  EXPECT_EQ(PrintedUnimarkLabels(sent), std::vector<LabelTexts>{});
}

// Both outputs are started from the grid's context menu, as a user would do it, and are then read
// back from the files they leave behind.
TEST_F(PlateReview, ThePlateListPrintsAndExports) {
  receiving::CPlateSetDlg& form = Open();
  const fs::path pdf = platform::TempDirectory() / "plate_list.pdf";
  // Sends the printout to a file, where its text can be read back.
  form.SetPlateListPrintFile(pdf.string());
  // The grid's menu, on a plate chosen first.
  QTableView* table = Table(form);
  Select(form, 1);
  // A point in the viewport's coordinates, in the middle of the first cell of row 1, which holds
  // plate 05P00102. The menu is therefore opened on the viewport and not on the table around it.
  const QPoint onPlate = table->visualRect(table->model()->index(1, 0)).center();
  ASSERT_TRUE(arrabel::testing::ClickContextMenuItem(*table->viewport(), onPlate, {"Print Plate Set Information..."}));
  std::string text;
  // Needs the pdftotext program on the machine. The "-" sends the text to standard output, and
  // -layout keeps the columns apart by padding them with blanks.
  ASSERT_EQ(arrabel::testing::RunProgram({"pdftotext", "-layout", pdf.string(), "-"}, &text), 0);
  // The PDF's text runs of blanks read back as one.
  std::string words;
  // A blank is dropped when the last character kept is a blank too, so "Plate   Set" becomes
  // "Plate Set". Line breaks are kept, so a phrase looked for below has to stand on one line of
  // the page.
  for (char c : text)
    if (c != ' ' || words.empty() || words.back() != ' ') words += c;
  EXPECT_NE(words.find("Plate Set properties for (05S00001)"), std::string::npos) << text;
  EXPECT_NE(words.find("Generated by Quorvane Arrabel. Page 1"), std::string::npos) << text;
  EXPECT_NE(text.find("05P00102"), std::string::npos);

  const fs::path out = platform::TempDirectory() / "plate_list.txt";
  ChooserScript choosers;
  // The chooser's answer is set before the menu entry is clicked, because the export asks for its
  // file while the click is still being handled.
  choosers.Expect("", out.string());
  ASSERT_TRUE(arrabel::testing::ClickContextMenuItem(*table->viewport(), onPlate, {"Export Plate Set Information..."}));
  ASSERT_EQ(choosers.Shown().size(), 1u);
  // The name offered to the user is the barcode of the set.
  EXPECT_EQ(choosers.Shown()[0].request.fileName, "05S00001");
  const std::string exported = ReadText(out);
  // rfind with position 0 can match at the very start only, so this checks that the file begins
  // with the heading line.
  EXPECT_EQ(exported.rfind("Index\tLot No\tShip Barcode\tBarcode\tQuality", 0), 0u) << exported;
  // The leading line break ties the match to the start of a row. The two tabs in a row after "L2"
  // are an empty ship barcode, which this plate does not have.
  EXPECT_NE(exported.find("\n2\tL2\t\t05P00102\tPending Review\ttwo\t"), std::string::npos) << exported;
}

// A right click on a widget of the form at a point of it: the menu that
// comes up as "text=enabled" entries (empty when none does).
std::string RightClick(QWidget* target, QPoint at) {
  // An enabled entry A followed by a disabled entry B reads as "A=1,B=0". The mnemonic's ampersand
  // stays in the text.
  std::string seen;
  for (const arrabel::testing::MenuEntry& e : arrabel::testing::ContextMenuEntries(*target, at))
    seen += (seen.empty() ? "" : ",") + e.text + "=" + (e.enabled ? "1" : "0");
  return seen;
}

// Checks which menu comes up, which entries are enabled and where the selection ends, depending on
// what was selected and where the click lands.
TEST_F(PlateReview, TheRightButtonMenuServesTheWholeForm) {
  // The control position has no plate yet.
  Sql("DELETE FROM kivproduction.tblPlateSetPlates WHERE PlateSetID = 1 AND PlateIndex = 3");
  // Opened after the delete above, so the form loads position 3 without a plate.
  receiving::CPlateSetDlg& form = Open();
  QTableView* table = Table(form);
  // Away from the grid the entries have other texts than on it, which is how the cases tell the
  // two menus apart.
  const std::string offGrid = "&Print...=1,&Export To File...=1,&View Plate Info...=1,View Plate &Processing...=1";
  const std::string onGrid = "Print Plate Set Information...=1,Export Plate Set Information...=1,";
  // An empty menu means that none comes up, either silently (nothing selected) or after the box
  // named. The case with nothing selected must stay first, since the later ones click rows.
  struct Case {
    const char* name;
    std::vector<int> selected;
    int row;          // the grid row clicked; -1: the Close button
    const char* box;  // nullptr: none
    std::string menu;
    std::string selectedAfter;
  } cases[] = {
      {"nothing selected", {}, 1, nullptr, "", ""},
      {"two plates selected", {0, 1}, -1, "You can obtain information, about only one plate at a time", "", "0,1"},
      {"off the grid", {0}, -1, nullptr, offGrid, "0"},
      {"on another plate", {0}, 1, nullptr, onGrid + "View Plate Info...=1,View Plate &Processing...=1", "1"},
      {"on a position without a plate",
       {0},
       2,
       nullptr,
       onGrid + "View Plate Info...=0,View Plate &Processing...=0",
       "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SelectRows(form, c.selected);
    BoxScript boxes;
    if (c.box) boxes.Expect(c.box);
    // Row -1 stands for a place off the grid, for which the Close button serves. The point is
    // worked out in the coordinates of whichever widget is clicked.
    QWidget* target = c.row < 0 ? form.Item(platform::IDCANCEL) : table->viewport();
    const QPoint at = c.row < 0 ? target->rect().center() : table->visualRect(table->model()->index(c.row, 0)).center();
    EXPECT_EQ(RightClick(target, at), c.menu);
    std::string after;
    for (const QModelIndex& index : table->selectionModel()->selectedRows())
      after += (after.empty() ? "" : ",") + std::to_string(index.row());
    // A right click on a row selects that row: with row 0 chosen, a click on row 1 ends with "1".
    // Off the grid the selection stays as it was, also when two rows are chosen and the menu is
    // refused.
    EXPECT_EQ(after, c.selectedAfter);
  }
  // The plate under the point is the one on show, and its entries act on it.
  Select(form, 0);
  // Row 0 is selected but the menu is opened on row 1, so the plate viewed must be 05P00102 and
  // not the one chosen before.
  EXPECT_TRUE(arrabel::testing::ClickContextMenuItem(
      *table->viewport(), table->visualRect(table->model()->index(1, 0)).center(), {"View Plate Info..."}));
  EXPECT_EQ(form.ShownPlate().barcode, "05P00102");
  EXPECT_NE(hostrel::GetDlg(hostrel::PlatesSlot), nullptr);
}

// An open standard set of design 3 without plates yet.
void AddEmptyStandardSet() {
  // Customer 06 gets a set with the same number 2, so that a write that leaves out the customer
  // shows up in that set.
  Sql("INSERT INTO kivproduction.tblPlateSet (CustomerID, NumericID, Barcode, Name, DesignID, Quality, PlateSetType) "
      "VALUES ('05', 2, '05S00002', 'Set B', 3, 1, 1), ('06', 2, '06S00002', 'Other', 3, 1, 1)");
}

// Follows an empty set through its two steps: retrieving finds a ship plate for each standard
// position, and generating then makes the production plates. Generate is disabled until plates
// have been retrieved and again once they have been used.
TEST_F(PlateReview, StandardPlatesAreRetrievedAndGeneratedFromTheForm) {
  AddEmptyStandardSet();
  // The last number of each entry is the ship plate's usage count before the run. L3 is in stock
  // as well, to show that the control position is left alone by the standard retrieval.
  receiving_test::AddInventory(
      {{"L1", "SHIP0001", "first", 2}, {"L2", "SHIP0002", "second", 0}, {"L3", "SHIP0003", "control", 0}});
  receiving::CPlateSetDlg& form = Open("2");
  ASSERT_TRUE(form.IsItemEnabled(receiving::IDC_PLATESET_STANDARD));
  EXPECT_FALSE(form.IsItemEnabled(receiving::IDC_PLATESET_GENERATE));
  EXPECT_TRUE(ClickOn(form, receiving::IDC_PLATESET_STANDARD));
  std::vector<std::string> ships;
  for (const auto& p : form.Positions()) ships.push_back(p.shipBarcode);
  // Position 3 is the control one and stays empty although a plate of its lot is in the inventory.
  EXPECT_EQ(ships, (std::vector<std::string>{"SHIP0001", "SHIP0002", ""}));
  ASSERT_TRUE(form.IsItemEnabled(receiving::IDC_PLATESET_GENERATE));
  EXPECT_TRUE(ClickOn(form, receiving::IDC_PLATESET_GENERATE));
  EXPECT_FALSE(form.IsItemEnabled(receiving::IDC_PLATESET_GENERATE));
  // A copy taken after the generation, with which the stored rows are compared.
  const receiving::PlatePositions shown = form.Positions();
  ASSERT_EQ(shown.size(), 3u);
  // Two rows are stored, for the standard positions 1 and 2, with the same barcodes as the form
  // shows.
  EXPECT_EQ(Sql("SELECT string_agg(PlateIndex || ':' || Barcode, ',' ORDER BY PlateIndex) FROM "
                "kivproduction.tblPlateSetPlates WHERE CustomerID = '05' AND PlateSetID = 2"),
            "1:" + shown[0].barcode + ",2:" + shown[1].barcode);
  EXPECT_EQ(shown[0].quality, "Pending Review");
  EXPECT_EQ(form.ItemText(receiving::IDC_PLATESET_STATUS), "Incomplete");
  // Customer 05's set has gone from 1 to 2, shown as "Incomplete"; customer 06's set 2 keeps its
  // 1.
  EXPECT_EQ(Sql("SELECT string_agg(CustomerID || ':' || Quality, ',' ORDER BY CustomerID) FROM "
                "kivproduction.tblPlateSet WHERE NumericID = 2"),
            "05:2,06:1");
  // Each plate made adds one to the usage count of its ship plate: 2 becomes 3 here, and 0 becomes
  // 1 below.
  EXPECT_EQ(receiving_test::Usage("SHIP0001"), "3");
  EXPECT_EQ(receiving_test::Usage("SHIP0002"), "1");
}

// A user without the privilege completes a validated set with its control
// plate; closing the form saves the set the generation changed.
TEST_F(PlateReview, WithoutThePrivilegeControlPlatesAreAddedAndClosingSavesTheSet) {
  // Set 2 has both standard plates passed and a quality of 3, which the form shows as
  // "Validated_NoControls"; position 3 has no row yet.
  Sql("INSERT INTO kivproduction.tblPlateSet (CustomerID, NumericID, Barcode, Name, DesignID, Quality, PlateSetType)"
      " VALUES ('05', 2, '05S00002', 'Set B', 3, 3, 1);"
      "INSERT INTO cust01.tblPlate (NumericID, Barcode, Name, NumWells) VALUES (111, '05P00111', 'one', 96),"
      " (112, '05P00112', 'two', 96);"
      "INSERT INTO kivproduction.tblPlateSetPlates (CustomerID, PlateSetID, PlateIndex, PlateID, Barcode) VALUES"
      " ('05', 2, 1, 111, '05P00111'), ('05', 2, 2, 112, '05P00112');"
      "INSERT INTO kivproduction.tblPlateProdInfo (CustomerID, NumericID, Quality) VALUES ('05', 111, 2),"
      " ('05', 112, 2)");
  // A control plate's reference is "M" and its lot.
  receiving_test::AddInventory(
      {{"L1", "SHIP0001", "first", 0}, {"L2", "SHIP0002", "second", 0}, {"ML3", "SHIP0003", "control", 0}});
  // The user changes before the form is opened, so the form comes up under the one without the
  // privilege.
  LogOn(8);
  receiving::CPlateSetDlg& form = Open("2");
  ASSERT_EQ(form.ItemText(receiving::IDC_PLATESET_STATUS), "Validated_NoControls");
  ASSERT_TRUE(form.IsItemEnabled(receiving::IDC_PLATESET_CONTROL));
  // Lives until the end of the test, so it also covers the closing of the form, where a question
  // about saving would appear.
  BoxScript boxes;  // none
  EXPECT_TRUE(arrabel::testing::ClickOn(form, receiving::IDC_PLATESET_CONTROL));
  ASSERT_EQ(form.Positions().at(2).shipBarcode, "SHIP0003");
  ASSERT_TRUE(form.IsItemEnabled(receiving::IDC_PLATESET_GENERATE));
  EXPECT_TRUE(arrabel::testing::ClickOn(form, receiving::IDC_PLATESET_GENERATE));
  // Read now and kept as a copy, because the form is gone by the time the stored rows are
  // compared.
  const std::string control = form.Positions().at(2).barcode;
  ASSERT_FALSE(control.empty());
  EXPECT_TRUE(form.RecordModified());
  // The close saves the changed set without a word.
  EXPECT_TRUE(arrabel::testing::ClickOn(form, platform::IDCANCEL));
  // The window goes away through the event loop, so the test waits for its slot to become empty.
  // The reference to the form must not be used after this.
  EXPECT_TRUE(PumpUntil([] { return hostrel::GetDlg(hostrel::PlateSetSlot) == nullptr; }));
  EXPECT_TRUE(boxes.Shown().empty());
  // The control plate is stored as position 3 next to the two plates that were there before, whose
  // barcodes are unchanged.
  EXPECT_EQ(Sql("SELECT string_agg(PlateIndex || ':' || Barcode, ',' ORDER BY PlateIndex) FROM "
                "kivproduction.tblPlateSetPlates WHERE CustomerID = '05' AND PlateSetID = 2"),
            "1:05P00111,2:05P00112,3:" + control);
}

// The New Plate Sets dialog, when it comes up, is answered with count
// standard sets of design 3 and confirmed; then come the boxes named.
void AnswerNewPlateSets(BoxScript& boxes, const std::string& count, const std::vector<const char*>& then) {
  // The handler runs after this function has returned, when the dialog comes up. It therefore
  // holds copies of count and then, but refers to the caller's boxes, which must stay alive until
  // the dialog has been answered.
  panelry_test::OnNextModal([&boxes, count, then](platform::ui::Dialog& d) {
    auto* designs = d.ItemAs<hostrel::CSSDBCombo>(receiving::IDC_NEWSETS_DESIGN);
    ASSERT_NE(designs, nullptr);
    EXPECT_TRUE(arrabel::testing::PickComboRow(*designs, 0, 1));
    // The count field is emptied first, so that the typed digits do not join a number already in
    // it.
    EXPECT_TRUE(arrabel::testing::ClearByKeys(d, receiving::IDC_NEWSETS_COUNT));
    EXPECT_TRUE(arrabel::testing::TypeInto(d, receiving::IDC_NEWSETS_COUNT, count));
    // The boxes are queued in the order they appear, the confirmation first and the case's own
    // ones after it. That has to happen before OK is clicked, because the whole run takes place
    // within that click.
    boxes.Expect("You will be creating " + count + " Plate Sets from Design: 05D00003", platform::IDYES);
    for (const char* box : then) boxes.Expect(box);
    EXPECT_TRUE(ClickOn(d, platform::IDOK));
  });
}

// Makes new sets under four states of the inventory and compares the sets, the plates made and the
// usage counts after each run.
TEST_F(PlateReview, NewStandardSetsAreFilledFromInventoryAtOnce) {
  using ShipPlates = std::vector<receiving_test::InventoryPlate>;
  // sets, made and usage are the expected results in text form. Two sets with two plates each read
  // as "3:2:1:2,3:2:1:2", and a ship plate that is not in the inventory reads as "-" in usage.
  struct Case {
    const char* name;
    const char* count;
    ShipPlates inventory;
    bool updateFails;
    std::vector<const char*> boxes;  // after the confirmation
    std::string sets;                // design:quality:type:plates of each set made
    std::string made;                // production plates made
    std::string usage;               // of the ship plates of L1 and L2 afterwards
  };
  // In the first case two sets take one plate from each of two ship plates: four plates are made
  // and the counts go from 0 to 2 and from 5 to 7. With L2 missing, the set still gets its one
  // plate and quality 2. With nothing in stock the sets are made all the same but stay at quality
  // 1 without plates, and the message comes once for each set.
  const Case cases[] = {
      {"two sets, every plate found",
       "2",
       {{"L1", "SHIP0001", "first", 0}, {"L2", "SHIP0002", "second", 5}},
       false,
       {},
       "3:2:1:2,3:2:1:2",
       "4",
       "2,7"},
      {"a lot missing from inventory",
       "1",
       {{"L1", "SHIP0001", "first", 0}},
       false,
       {"Some of the Plates in this design are not existing in inventory with matching specifications"},
       "3:2:1:1",
       "1",
       "1,-"},
      {"nothing in inventory",
       "2",
       {},
       false,
       {"Some of the Plates in this design are not existing in inventory", "Some of the Plates in this design"},
       "3:1:1:0,3:1:1:0",
       "0",
       "-,-"},
      // The plate made before the refusal stays; the set keeps its design, the run ends.
      {"the usage count refused",
       "2",
       {{"L1", "SHIP0001", "first", 0}, {"L2", "SHIP0002", "second", 5}},
       true,
       {"Error occured while Updating ShipPlate UsageCount"},
       "3:1:1:0",
       "1",
       "0,5"},
  };
  receiving::CPlateSetDlg& form = Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    receiving_test::AddInventory(c.inventory);
    // Refuses writes to the first ship plate in the last case; a null pointer lifts the refusal in
    // the others.
    receiving_test::RefuseShipPlateWrites(c.updateFails ? "SHIP0001" : nullptr);
    // The highest numbers before the run mark off what this case makes from what earlier cases
    // left in the same tables. The seeded set and plates make sure that there is a number to put
    // into the queries below.
    const std::string lastSet = Sql("SELECT max(NumericID) FROM kivproduction.tblPlateSet WHERE CustomerID = '05'");
    const std::string lastPlate = Sql("SELECT max(NumericID) FROM cust01.tblPlate");
    BoxScript boxes;
    // Must be set up before New is clicked, since the dialog runs inside that click.
    AnswerNewPlateSets(boxes, c.count, c.boxes);
    EXPECT_TRUE(ClickOn(form, receiving::IDC_PLATESET_NEW));
    EXPECT_EQ(Sql("SELECT string_agg(S.DesignID || ':' || S.Quality || ':' || S.PlateSetType || ':' || (SELECT "
                  "count(*) FROM kivproduction.tblPlateSetPlates P WHERE P.CustomerID = S.CustomerID AND "
                  "P.PlateSetID = S.NumericID), ',' ORDER BY S.NumericID) FROM kivproduction.tblPlateSet S WHERE "
                  "S.CustomerID = '05' AND S.NumericID > " +
                  lastSet),
              c.sets);
    EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblPlate WHERE NumericID > " + lastPlate), c.made);
    std::string usage;
    for (const char* ship : {"SHIP0001", "SHIP0002"}) {
      // An empty result means that the ship plate is not there and is written as "-", which keeps
      // it apart from a count of "0".
      const std::string count = receiving_test::Usage(ship);
      usage += (usage.empty() ? "" : ",") + (count.empty() ? "-" : count);
    }
    EXPECT_EQ(usage, c.usage);
    // The form shows the last set made, saved.
    EXPECT_EQ(std::to_string(form.Record().id),
              Sql("SELECT max(NumericID) FROM kivproduction.tblPlateSet WHERE CustomerID = '05'"));
    EXPECT_FALSE(form.RecordModified());
  }
  // The last case leaves the refusal switched on, so it is lifted here before other tests use the
  // order service.
  receiving_test::RefuseShipPlateWrites(nullptr);
}

// Two sets are asked for and the form is closed during the first lookup, so the run has to stop
// within the first set and must not begin the second.
TEST_F(PlateReview, ClosingTheFormWhileNewFillsASetEndsTheRunWithoutMakingPlates) {
  // Comes first because it empties the inventory that the next line fills.
  UseOrderServiceStandIn();
  receiving_test::inventory.byReference = {{"L1", {"SHIP0001", "first", 0}}, {"L2", {"SHIP0002", "second", 0}}};
  receiving::CPlateSetDlg& form = Open();
  // Set after the form has opened, so that the close belongs to the run that New starts.
  receiving_test::inventory.onFind = [&form] {
    receiving_test::inventory.onFind = nullptr;
    EXPECT_TRUE(ClickOn(form, platform::IDCANCEL));
  };
  BoxScript boxes;
  AnswerNewPlateSets(boxes, "2", {"Retrieve Operation being stopped."});
  EXPECT_TRUE(ClickOn(form, receiving::IDC_PLATESET_NEW));
  EXPECT_TRUE(PumpUntil([] { return hostrel::GetDlg(hostrel::PlateSetSlot) == nullptr; }));
  // One set, stored with its design, and no plate made for it.
  EXPECT_EQ(Sql("SELECT string_agg(NumericID || ':' || DesignID || ':' || Quality, ',') FROM "
                "kivproduction.tblPlateSet WHERE CustomerID = '05' AND NumericID > 1"),
            "2:3:1");
  // The three plates are the seeded ones.
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblPlate"), "3");
  // One lookup was made, for the first position; the second lot was not asked for after the close.
  EXPECT_EQ(receiving_test::inventory.calls.size(), 1u);
}

// The same close during a lookup, but started from the button for standard plates on a set that
// already exists.
TEST_F(PlateReview, ClosingTheFormDuringRetrievalStopsItAtTheNextPosition) {
  UseOrderServiceStandIn();
  AddEmptyStandardSet();
  receiving_test::inventory.byReference = {{"L1", {"SHIP0001", "first", 0}}, {"L2", {"SHIP0002", "second", 0}}};
  receiving::CPlateSetDlg& form = Open("2");
  // The user closes the form while the first plate is looked up.
  receiving_test::inventory.onFind = [&form] {
    receiving_test::inventory.onFind = nullptr;
    EXPECT_TRUE(ClickOn(form, platform::IDCANCEL));
  };
  BoxScript boxes;
  // The message is expected after the close, when the retrieval notices that its form is going
  // away.
  boxes.Expect("Retrieve Operation being stopped.");
  EXPECT_TRUE(ClickOn(form, receiving::IDC_PLATESET_STANDARD));
  // The inventory also has a plate for the second position, so a second call would be recorded
  // here if the retrieval had gone on.
  EXPECT_EQ(receiving_test::inventory.calls.size(), 1u);
  EXPECT_TRUE(PumpUntil([] { return hostrel::GetDlg(hostrel::PlateSetSlot) == nullptr; }));
  EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblPlateSetPlates WHERE PlateSetID = 2"), "0");
}

// Both views refuse when several rows are chosen, and a double click works again once the
// selection is down to one row.
TEST_F(PlateReview, OnePlateAtATimeIsViewed) {
  receiving::CPlateSetDlg& form = Open();
  auto* grid = form.ItemAs<hostrel::CSSDBGrid>(receiving::IDC_PLATESET_GRID);
  SelectRows(form, {0, 1, 2});
  {
    BoxScript boxes;
    // A double click with Ctrl held keeps the three rows chosen.
    boxes.Expect("You can View the Plate Information of only one plate at a time.");
    EXPECT_TRUE(arrabel::testing::DoubleClickCell(*grid, 1, 0, Qt::ControlModifier));
    // The refusal must not leave a plate window behind; the last check of the test relies on the
    // slot being empty up to here.
    EXPECT_EQ(hostrel::GetDlg(hostrel::PlatesSlot), nullptr);
    // No user reaches the processing view with several rows chosen (the
    // form's menu refuses first), so its command is given straight.
    boxes.Expect("You can View the Plate Processing Information of only one plate at a time.");
    form.Command(receiving::ID_PLATESET_VIEWPROCESSING);
  }
  // One plate chosen again, a double click on a plate's row views it.
  Select(form, 2);
  // Row 2 is selected and row 1 is double-clicked without Ctrl, so the selection stays a single
  // row and the plate can be viewed.
  EXPECT_TRUE(arrabel::testing::DoubleClickCell(*grid, 1, 0));
  EXPECT_NE(hostrel::GetDlg(hostrel::PlatesSlot), nullptr);
}

TEST_F(PlateReview, APooledSetIsDePooledIntoNewSetsFromTheForm) {
  // Set 5 is a pooled set (type 2) of quality 3 that holds the same three plates as set 1.
  Sql("INSERT INTO kivproduction.tblPlateSet (CustomerID, NumericID, Barcode, Name, DesignID, Quality, PlateSetType) "
      "VALUES ('05', 5, '05S00005', 'Pool', 3, 3, 2);"
      "INSERT INTO kivproduction.tblPlateSetPlates (CustomerID, PlateSetID, PlateIndex, PlateID, Barcode) VALUES"
      " ('05', 5, 1, 101, '05P00101'), ('05', 5, 2, 102, '05P00102'), ('05', 5, 3, 103, '05P00103')");
  receiving::CPlateSetDlg& form = Open("5");
  ASSERT_TRUE(form.IsItemEnabled(receiving::IDC_PLATESET_DEPOOL));
  BoxScript boxes;
  // The dialog's answers are prepared before the button is clicked, since the click does not
  // return until the dialog has closed. boxes is declared earlier so that it is still alive then.
  panelry_test::OnNextModal([&boxes](platform::ui::Dialog& d) {
    EXPECT_EQ(d.Title(), "De-Pool Plate Set Request");
    EXPECT_EQ(d.ItemText(receiving::IDC_DEPOOL_SET), "05S00005");
    EXPECT_TRUE(arrabel::testing::TypeInto(d, receiving::IDC_DEPOOL_COUNT, "2"));
    boxes
        .Expect("Are you sure you want to create 2 new De-Pooled Plate Set(s) from the Plate Set 05S00005 ?",
                platform::IDYES)
        .Expect("Successfully Created 2 De-Pooled Plate Set(s) with barcode(s):\n");
    EXPECT_TRUE(ClickOn(d, platform::IDOK));
  });
  EXPECT_TRUE(ClickOn(form, receiving::IDC_PLATESET_DEPOOL));
  // Each entry is number, type, quality and number of plates: sets 6 and 7 are of type 3 with
  // quality 2 and hold two plates each, one fewer than the three of the pooled set.
  EXPECT_EQ(Sql("SELECT string_agg(NumericID || ':' || PlateSetType || ':' || Quality || ':' || (SELECT count(*) FROM "
                "kivproduction.tblPlateSetPlates P WHERE P.PlateSetID = S.NumericID AND P.CustomerID = S.CustomerID), "
                "',' ORDER BY NumericID) FROM kivproduction.tblPlateSet S WHERE CustomerID = '05' AND NumericID > 5"),
            "6:3:2:2,7:3:2:2");
  // The form goes on with the newest de-pooled set.
  EXPECT_EQ(form.Record().id, 7);
  EXPECT_EQ(form.ItemText(receiving::IDC_PLATESET_TYPE), "De-Pooled Plate Set");
}

// Two parent sets are chosen for a pooled set. The pool gets new plates, while the parents and
// their plates are depreciated.
TEST_F(PlateReview, ParentsChosenForAPooledSetFillItAndAreDepreciated) {
  // Sets 5 and 6 are the parents, with three plates between them, and set 7 is the empty pool.
  // Customer 06 has a set 5 too, holding its own plate 102, to show that neither is depreciated
  // along with customer 05's.
  Sql("INSERT INTO kivproduction.tblPlateSet (CustomerID, NumericID, Barcode, Name, DesignID, Quality, PlateSetType) "
      "VALUES ('05', 5, '05S00005', 'P5', 3, 3, 1), ('05', 6, '05S00006', 'P6', 3, 3, 1), ('05', 7, '05S00007', "
      "'Pool', 3, 1, 2), ('06', 5, '06S00005', 'Other', 3, 3, 1);"
      "INSERT INTO kivproduction.tblPlateSetPlates (CustomerID, PlateSetID, PlateIndex, PlateID, Barcode) VALUES"
      " ('05', 5, 1, 101, '05P00101'), ('05', 5, 2, 102, '05P00102'), ('05', 6, 1, 103, '05P00103'),"
      " ('06', 5, 1, 102, '05P00102')");
  receiving::CPlateSetDlg& form = Open("7");
  ASSERT_TRUE(form.IsItemEnabled(receiving::IDC_PLATESET_PARENTS));
  BoxScript boxes;
  panelry_test::OnNextModal([&boxes](platform::ui::Dialog& d) {
    auto* candidates = d.ItemAs<hostrel::CSSDBGrid>(receiving::IDC_DESIGNER_CANDIDATES);
    // Sets 5 and 6 are offered. Set 1, whose quality is 2, and the other customer's set 5 are not
    // in the list.
    ASSERT_EQ(candidates->GetRows(), 2);
    // Both candidates chosen, the second with Ctrl held down.
    EXPECT_TRUE(arrabel::testing::ClickCell(*candidates, 0, 1));
    EXPECT_TRUE(arrabel::testing::ClickCell(*candidates, 1, 1, Qt::ControlModifier));
    boxes.Expect("2");
    EXPECT_TRUE(ClickOn(d, receiving::IDC_DESIGNER_ADD));
    boxes.Expect("This will associate these Plate Sets", platform::IDYES);
    EXPECT_TRUE(ClickOn(d, platform::IDOK));
  });
  EXPECT_TRUE(ClickOn(form, receiving::IDC_PLATESET_PARENTS));
  EXPECT_EQ(Sql("SELECT string_agg(SourceID || '>' || DestinationID, ',' ORDER BY SourceID) FROM "
                "kivproduction.tblPlateSetRelation WHERE CustomerID = '05'"),
            "5>7,6>7");
  // "055:7" reads as customer 05, set 5, quality 7. The other customer's set 5 keeps its 3.
  EXPECT_EQ(Sql("SELECT string_agg(CustomerID || NumericID || ':' || Quality, ',' ORDER BY CustomerID, NumericID) "
                "FROM kivproduction.tblPlateSet WHERE NumericID IN (5, 6)"),
            "055:7,056:7,065:3");
  // The parents' three plates now have quality 3, and customer 06's plate 102 keeps its 0. The
  // limit of 500 leaves out the plates newly made for the pool.
  EXPECT_EQ(Sql("SELECT string_agg(CustomerID || NumericID || ':' || Quality, ',' ORDER BY CustomerID, NumericID) "
                "FROM kivproduction.tblPlateProdInfo WHERE NumericID < 500"),
            "05101:3,05102:3,05103:3,06102:0");
  // A new plate at each standard position, with the parents' wells.
  EXPECT_EQ(Sql("SELECT string_agg(PSP.PlateIndex || ':' || P.NumWells, ',' ORDER BY PSP.PlateIndex) FROM "
                "kivproduction.tblPlateSetPlates PSP JOIN cust01.tblPlate P ON P.NumericID = PSP.PlateID WHERE "
                "PSP.CustomerID = '05' AND PSP.PlateSetID = 7"),
            "1:96,2:96");
  // The form stays on the pooled set, and its new status is already saved, so closing it would
  // have nothing left to store.
  EXPECT_EQ(form.Record().id, 7);
  EXPECT_EQ(form.ItemText(receiving::IDC_PLATESET_STATUS), "Incomplete");
  EXPECT_FALSE(form.RecordModified());
}

}  // namespace
