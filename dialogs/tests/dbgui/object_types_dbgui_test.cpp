// Object types against the test database: the type selectors of the object
// dialogs, and the Object Types dialog driven offscreen as a user drives it.

#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/admin/Admin.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/tests/support/Modal.h"
#include "platform/core/Paths.h"
#include "platform/ui/Help.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using panelry::CObjectTypesDlg;
using panelry_test::OnNextModal;
using panelry_test::RunModal;
using platform::ui::Dialog;

// Checks how types are listed, chosen, edited, created and deleted, by comparing what the controls
// show with what the tables hold. The fixture connects once per suite and lays the same rows
// before each test, so ids, names and counters in the expectations can be fixed values. The first
// two tests fill a bare combo directly; the others hand RunModal a lambda that clicks and types in
// the open dialog. Message boxes and nested dialogs come up while a click is still being handled,
// so BoxScript and OnNextModal have to be set up before that click. Tests that change data read it
// back through Sql after closing.
std::string Sql(const std::string& sql) {
  std::string out;
  EXPECT_EQ(arrabel::testing::Psql(sql, &out), 0) << sql << ": " << out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The root path is static because ConfigureDialogs receives a raw pointer into it, which must
// still be valid after this function returns. The Dsn string is a temporary that lives only until
// the end of the call.
void Configure() {
  static const std::filesystem::path root = platform::TempDirectory() / "typesroot";
  ConfigureDialogs("Cust01", "01", root.c_str(), arrabel::testing::Dsn().c_str(), 1, 7, nullptr, nullptr, nullptr,
                   nullptr, nullptr);
}

// Slide types: 0 "Built-in" (built in), 1 "Human 10K" (used by batch 30),
// 2 "Mouse 5K" (unused), 3 "Arabidopsis" with design 40. Plate types -1
// "Control" (built in), 5 "Deep well", 6 "Shallow"; plate 50 uses 6.
void LayFixture() {
  // Human 10K is inserted before Built-in, so a list that comes out in name order cannot owe that
  // to the order of insertion. The blanks around "Mouse notes" are there for the trimming check.
  // NumPlateTypes is set to 10, well above the highest plate type id 6, so that an id taken from
  // the counter (11) differs from one taken from the rows (7).
  Sql("DELETE FROM cust01.tblBatchType; DELETE FROM cust01.tblPlateType; DELETE FROM cust01.tblProbeType;"
      "DELETE FROM cust01.tblKivDesignType; DELETE FROM cust01.tblBatch; DELETE FROM cust01.tblPlate;"
      "INSERT INTO cust01.tblBatchType (NumericID, Name, Description, DesignID, Tag) VALUES"
      " (1, 'Human 10K', 'Ten thousand human clones', NULL, 0), (0, 'Built-in', 'Kept by the system', NULL, 0),"
      " (2, 'Mouse 5K', '  Mouse notes  ', NULL, 0), (3, 'Arabidopsis', NULL, 40, 0);"
      "INSERT INTO cust01.tblPlateType (NumericID, Name, Description, Tag) VALUES (-1, 'Control', NULL, 0),"
      " (5, 'Deep well', NULL, 0), (6, 'Shallow', NULL, 0);"
      "INSERT INTO cust01.tblBatch (NumericID, Name, Barcode, BatchTypeID) VALUES (30, 'B30', '014A0030', 1);"
      "INSERT INTO cust01.tblPlate (NumericID, Barcode, Name, PlateTypeID) VALUES (50, '011A0050', 'P50', 6);"
      "UPDATE cust01.tblMaxValues SET NumPlateTypes = 10, NumBatchTypes = 20;");
}

// The connection and the account are shared by the whole suite, while the rows are laid again for
// each test, so a test may rename or delete types without affecting the next one.
class ObjectTypes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto& server = arrabel::testing::TheServer();
    ledgerin::SetDatabaseAccount(server.user, "");
    // A fatal check, since without a connection every later query in the suite would fail for the
    // same reason.
    ASSERT_EQ(ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0), 1);
    ledgerin::ConfigureLedgerin("Cust01", "01", "", nullptr);
    ledgerin::SetLogonValues(7, 1, "tester", "Test User", "P0000000077");
  }
  // The dialogs are configured before the rows are laid; both steps are repeated for each test, so
  // no test depends on another having run.
  void SetUp() override {
    Configure();
    LayFixture();
  }
};

// --- The type selectors ---

std::vector<std::string> ComboRows(hostrel::CSSDBCombo& combo, int columns) {
  // Joins the first cells of each row with bars, so a whole row compares as one string. Empty
  // cells still get their bar: id 1 with two empty columns reads "1|Human 10K||".
  std::vector<std::string> rows;
  for (long r = 0; r < combo.GetRows(); ++r) {
    std::string row;
    for (int c = 0; c < columns; ++c) row += (c ? "|" : "") + combo.CellText(r, c);
    rows.push_back(row);
  }
  return rows;
}

// The columns have to exist before the combo is filled. "Column 1" is the second one, which holds
// the type name, so GetText gives the name and not the id.
void AddColumns(hostrel::CSSDBCombo& combo, int count) {
  for (int c = 0; c < count; ++c) combo.GetColumns().Add(static_cast<short>(c));
  combo.SetDataFieldList("Column 1");
}

// Kind 1 reads the plate types and kind 4 the slide types. The query returns built-in types too,
// and FillTypeCombo leaves them out and puts a NULL row first. For plates that makes 3 queried
// rows, less "Control", plus the NULL row, so again 3.
TEST_F(ObjectTypes, SelectorsOfferOnlyUserTypes) {
  hostrel::CDBQueryResults types;
  ASSERT_EQ(panelry::QueryObjectTypes(1, types), 1);
  EXPECT_EQ(types.NumRows(), 3);
  hostrel::CSSDBCombo combo;
  AddColumns(combo, 2);
  panelry::FillTypeCombo(types, &combo, false);
  EXPECT_EQ(ComboRows(combo, 2), (std::vector<std::string>{"NULL|<To be Assigned>", "5|Deep well", "6|Shallow"}));

  hostrel::CDBQueryResults batchTypes;
  ASSERT_EQ(panelry::QueryObjectTypes(4, batchTypes), 1);
  hostrel::CSSDBCombo withDesign;
  AddColumns(withDesign, 4);
  // With the last argument true the design id is filled in as the fourth column, which is why this
  // combo has four columns and the plate combo only two.
  panelry::FillTypeCombo(batchTypes, &withDesign, true);
  std::vector<std::string> rows = ComboRows(withDesign, 4);
  ASSERT_EQ(rows.size(), 4u);  // "Built-in" (0) is not offered
  // Only the NULL row is checked by position; the types after it are searched for, so their order
  // is left open here.
  EXPECT_EQ(rows[0], "NULL|<To be Assigned>||");
  EXPECT_NE(std::find(rows.begin(), rows.end(), "3|Arabidopsis||40"), rows.end());
  EXPECT_NE(std::find(rows.begin(), rows.end(), "1|Human 10K||"), rows.end());

  hostrel::CDBQueryResults none;
  // A kind the query does not support is reported by 0, where the supported ones return 1.
  EXPECT_EQ(panelry::QueryObjectTypes(5, none), 0);
}

// The query result is passed along with the combo because a built-in type has no row in the combo:
// "-1" still shows "Control". Other ids without a type fall into two groups: 0 and 77 show as
// unassigned, but the negative -5 shows as missing.
TEST_F(ObjectTypes, SelectorShowsAnObjectsType) {
  hostrel::CDBQueryResults types;
  ASSERT_EQ(panelry::QueryObjectTypes(1, types), 1);
  hostrel::CSSDBCombo combo;
  AddColumns(combo, 2);
  panelry::FillTypeCombo(types, &combo, false);
  struct Case {
    std::string id;
    std::string afterwards;
    std::string shown;
  };
  const Case cases[] = {
      {"", "NULL", "<To be Assigned>"}, {"NULL", "NULL", "<To be Assigned>"}, {"6", "6", "Shallow"},
      {"0", "0", "<To be Assigned>"},   {"77", "77", "<To be Assigned>"},     {"-1", "-1", "Control"},
      {"-5", "-5", "<Missing Type>"},
  };
  for (const Case& c : cases) {
    // Works on a copy because SelectTypeInCombo writes to its argument: an empty id comes back as
    // "NULL", while the other ids come back unchanged, even unknown ones such as 77.
    std::string id = c.id;
    panelry::SelectTypeInCombo(id, types, &combo);
    EXPECT_EQ(id, c.afterwards);
    EXPECT_EQ(combo.GetText(), c.shown) << c.id;
    EXPECT_EQ(combo.GetRows(), 3);  // the rows stay
  }
}

// --- The Object Types dialog ---

hostrel::CSSDBGrid* Grid(Dialog& d) {
  return d.ItemAs<hostrel::CSSDBGrid>(panelry::IDC_TYPES_GRID);
}

// Reads the name column from top to bottom, so comparing the result checks the order of the grid
// as well as its contents.
std::vector<std::string> Names(Dialog& d) {
  std::vector<std::string> names;
  for (long r = 0; r < Grid(d)->GetRows(); ++r) names.push_back(hostrel::GetColText(Grid(d), static_cast<int>(r), 1));
  return names;
}

// Rows count from 0 in the order shown, not by id. A failed ASSERT here leaves only this helper,
// so the calling test goes on and reports its own mismatches too.
void ClickRow(Dialog& d, int row) {
  ASSERT_TRUE(arrabel::testing::ClickCell(*Grid(d), row, 1));
}

// Row 0 is the slide types, which the dialog opens with, and row 1 the plate types.
void ChooseObject(Dialog& d, int row) {
  ASSERT_TRUE(arrabel::testing::PickComboRow(*d.ItemAs<hostrel::CSSDBCombo>(panelry::IDC_TYPES_OBJECT), row, 0));
}

// "D" delete, "N" name, "T" notes, "A" apply: enabled controls, "-" for disabled.
std::string States(Dialog& d) {
  // Each control keeps its position, so "DNT-" reads as an editable type with nothing to apply,
  // "DNTA" as one with unsaved edits and "----" as a built-in type.
  std::string s;
  s += d.IsItemEnabled(panelry::IDC_TYPES_DELETE) ? 'D' : '-';
  s += d.IsItemEnabled(panelry::IDC_TYPES_NAME) ? 'N' : '-';
  s += d.IsItemEnabled(panelry::IDC_TYPES_NOTES) ? 'T' : '-';
  s += d.IsItemEnabled(panelry::IDC_TYPES_APPLY) ? 'A' : '-';
  return s;
}

// The grid is sorted by name, which gives the row numbers used in all the slide type tests: 0
// Arabidopsis (id 3), 1 Built-in (id 0), 2 Human 10K (id 1), 3 Mouse 5K (id 2).
TEST_F(ObjectTypes, OpensOnSlideTypesAndBuiltInTypesCannotBeEdited) {
  CObjectTypesDlg dlg;
  const int result = RunModal(dlg, [](Dialog& d) {
    EXPECT_EQ(d.ItemAs<hostrel::CSSDBCombo>(panelry::IDC_TYPES_OBJECT)->GetText(), "KIV Type");
    EXPECT_EQ(d.ItemText(panelry::IDC_TYPES_CAPTION), "Existing KIV Types");
    EXPECT_EQ(Names(d), (std::vector<std::string>{"Arabidopsis", "Built-in", "Human 10K", "Mouse 5K"}));
    EXPECT_EQ(d.ItemText(panelry::IDC_TYPES_NAME), "Arabidopsis");
    EXPECT_EQ(States(d), "DNT-");
    arrabel::testing::SaveScreenshot(d, "object_types");
    ClickRow(d, 1);
    EXPECT_EQ(d.ItemText(panelry::IDC_TYPES_NAME), "Built-in");
    EXPECT_EQ(d.ItemText(panelry::IDC_TYPES_NOTES), "Kept by the system");
    EXPECT_EQ(States(d), "----");
    ClickRow(d, 3);
    EXPECT_EQ(d.ItemText(panelry::IDC_TYPES_NOTES), "Mouse notes");  // trimmed
    EXPECT_EQ(States(d), "DNT-");
    // The position is taken relative to the dialog and before the switch, so that it can be
    // compared once the caption has changed to the plate text.
    const QPoint gridAt = d.Item(panelry::IDC_TYPES_GRID)->mapTo(&d, QPoint(0, 0));
    ChooseObject(d, 1);
    // The combo names the kind shown, and nothing moves with the caption.
    EXPECT_EQ(d.ItemAs<hostrel::CSSDBCombo>(panelry::IDC_TYPES_OBJECT)->GetText(), "Plate Type");
    // Lets any pending layout work run first; otherwise the grid could still be at its old place
    // when it is compared and move afterwards.
    QApplication::processEvents();
    EXPECT_EQ(d.Item(panelry::IDC_TYPES_GRID)->mapTo(&d, QPoint(0, 0)), gridAt);
    EXPECT_EQ(d.ItemText(panelry::IDC_TYPES_CAPTION), "Existing Plate Types");
    EXPECT_EQ(Names(d), (std::vector<std::string>{"Control", "Deep well", "Shallow"}));
    EXPECT_EQ(States(d), "----");  // "Control" is built in
    ASSERT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
  });
  // The dialog ends with IDOK even though it was closed through the IDCANCEL button.
  EXPECT_EQ(result, platform::IDOK);
}

TEST_F(ObjectTypes, ApplyStoresNameAndNotesAndTheListFollows) {
  // The viewer is set for the whole process, so the previous one is kept and put back after the
  // dialog has closed. The replacement opens nothing and only checks the help topic that F1 asks
  // for.
  platform::ui::HelpViewer previous =
      platform::ui::SetHelpViewer([](const std::string&, int topic) { EXPECT_EQ(topic, 69); });
  CObjectTypesDlg dlg;
  RunModal(dlg, [](Dialog& d) {
    ClickRow(d, 3);  // Mouse 5K
    arrabel::testing::PressKey(d, Qt::Key_F1);
    arrabel::testing::ClearByKeys(d, panelry::IDC_TYPES_NAME);
    // The outer blanks must be trimmed before storing, and the apostrophe must get through the
    // UPDATE as part of the name. The semicolon in the notes tests the same for the description.
    arrabel::testing::TypeInto(d, panelry::IDC_TYPES_NAME, " Mouse O'Hara ");
    arrabel::testing::ClearByKeys(d, panelry::IDC_TYPES_NOTES);
    arrabel::testing::TypeInto(d, panelry::IDC_TYPES_NOTES, "Mouse notes; more");
    EXPECT_EQ(States(d), "DNTA");
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_TYPES_APPLY));
    // A successful Apply turns itself off again, and the grid row shows the trimmed name without
    // the dialog being reopened.
    EXPECT_EQ(States(d), "DNT-");
    EXPECT_EQ(hostrel::GetColText(Grid(d), 3, 1), "Mouse O'Hara");
    ASSERT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
  });
  platform::ui::SetHelpViewer(previous);
  // The fixture lays Tag as 0, so the 1 shows that the update changed the Tag together with the
  // two texts.
  EXPECT_EQ(Sql("SELECT Name, Description, Tag FROM cust01.tblBatchType WHERE NumericID = 2"),
            "Mouse O'Hara|Mouse notes; more|1");
}

// The question quotes the name as edited, not as stored, so " v2" and " v3" in the expected texts
// tell the two edits apart. Moving to another row and closing the dialog both have to ask.
TEST_F(ObjectTypes, ChangesAreOfferedBeforeAnotherTypeIsShown) {
  BoxScript boxes;
  boxes.Expect("Would you like to apply changes to Existing KIV Types: Human 10K v2?", platform::IDNO)
      .Expect("Would you like to apply changes to Existing KIV Types: Human 10K v3?", platform::IDYES);
  CObjectTypesDlg dlg;
  RunModal(dlg, [](Dialog& d) {
    ClickRow(d, 2);
    arrabel::testing::TypeInto(d, panelry::IDC_TYPES_NAME, " v2");
    ClickRow(d, 3);  // No: dropped
    EXPECT_EQ(States(d), "DNT-");
    // Going back to the row reloads the stored name, which proves the first edit was dropped and
    // not just hidden.
    ClickRow(d, 2);
    EXPECT_EQ(d.ItemText(panelry::IDC_TYPES_NAME), "Human 10K");
    arrabel::testing::TypeInto(d, panelry::IDC_TYPES_NAME, " v3");
    ASSERT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));  // Yes: applied on closing
  });
  for (const auto& box : boxes.Shown()) EXPECT_EQ(box.caption, "Object Types");
  EXPECT_EQ(Sql("SELECT Name FROM cust01.tblBatchType WHERE NumericID = 1"), "Human 10K v3");
}

// The counter starts at 10, so the new plate type gets 11. It sorts before "Control" and therefore
// lands in row 0, where the dialog must select it.
TEST_F(ObjectTypes, NewTypeTakesItsIdFromTheCounterAndIsSelected) {
  CObjectTypesDlg dlg;
  RunModal(dlg, [&dlg](Dialog& d) {
    ChooseObject(d, 1);
    OnNextModal(
        [](Dialog& prompt) {
          EXPECT_EQ(prompt.Title(), "New Type");
          arrabel::testing::TypeInto(prompt, panelry::IDC_NAME_PROMPT_NAME, "  Adapter plate  ");
          ASSERT_TRUE(arrabel::testing::ClickOn(prompt, platform::IDOK));
        },
        &dlg);
    // The click returns only after the name prompt has been answered, so the lines below already
    // see the list with the new type.
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_TYPES_NEW));
    EXPECT_EQ(Names(d), (std::vector<std::string>{"Adapter plate", "Control", "Deep well", "Shallow"}));
    EXPECT_EQ(hostrel::GetGridRow(Grid(d)), 0);
    EXPECT_EQ(dlg.CurrentTypeId(), "11");
    EXPECT_EQ(d.ItemText(panelry::IDC_TYPES_NAME), "Adapter plate");
    EXPECT_EQ(States(d), "DNT-");
    ASSERT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
  });
  // The fixture's plate ids end at 6, so this returns just the row the dialog added, with its name
  // trimmed.
  EXPECT_EQ(Sql("SELECT NumericID, Name FROM cust01.tblPlateType WHERE NumericID > 6"), "11|Adapter plate");
}

// Human 10K is used by batch 30 and Mouse 5K by nothing, so the same steps lead to a refusal for
// one and a deletion for the other. The confirmation comes first in both cases; the use is
// reported only after Yes.
TEST_F(ObjectTypes, ATypeInUseIsNotDeletedAndItsObjectsAreListed) {
  BoxScript boxes;
  boxes.Expect("Are you sure you want to delete Existing KIV Types: Human 10K?", platform::IDYES)
      .Expect("Are you sure you want to delete Existing KIV Types: Mouse 5K?", platform::IDYES);
  CObjectTypesDlg dlg;
  RunModal(dlg, [&dlg](Dialog& d) {
    ClickRow(d, 2);
    OnNextModal(
        [](Dialog& list) {
          EXPECT_EQ(list.Title(), "Delete Object Type");
          EXPECT_EQ(list.ItemText(panelry::IDC_DELETE_OBJECT_MESSAGE),
                    "This Type is used by the following objects.\nThese objects need to be reassigned before "
                    "deleting the type.");
          EXPECT_EQ(list.ItemText(panelry::IDC_DELETE_OBJECT_CAPTION), "Batches");
          EXPECT_EQ(list.ItemText(platform::IDOK), "&Close");
          // The list is for reading only: OK is relabelled as Close and the cancel button is
          // hidden.
          EXPECT_FALSE(list.IsItemShown(platform::IDCANCEL));
          auto* grid = list.ItemAs<hostrel::CSSDBGrid>(panelry::IDC_DELETE_OBJECT_LIST);
          EXPECT_EQ(grid->GetRows(), 1);
          EXPECT_EQ(hostrel::GetColText(grid, 0, 0), "30");
          EXPECT_EQ(hostrel::GetColText(grid, 0, 1), "014A0030");
          arrabel::testing::SaveScreenshot(list, "object_type_in_use");
          ASSERT_TRUE(arrabel::testing::ClickOn(list, platform::IDOK));
        },
        &dlg);
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_TYPES_DELETE));
    EXPECT_EQ(Names(d).size(), 4u);
    ClickRow(d, 3);
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_TYPES_DELETE));
    EXPECT_EQ(Names(d), (std::vector<std::string>{"Arabidopsis", "Built-in", "Human 10K"}));
    ASSERT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
  });
  // The ids are joined in numeric order into a single row, so one comparison shows that 2 is gone
  // and that 1, the type in use, is still there.
  EXPECT_EQ(Sql("SELECT string_agg(NumericID::text, ',' ORDER BY NumericID) FROM cust01.tblBatchType"), "0,1,3");
}

TEST_F(ObjectTypes, DeleteCanBeDeclined) {
  BoxScript boxes;
  boxes.Expect("Are you sure you want to delete Existing Plate Types: Deep well?", platform::IDNO);
  CObjectTypesDlg dlg;
  RunModal(dlg, [](Dialog& d) {
    ChooseObject(d, 1);
    // Row 1 of the plate types is Deep well, which no plate uses, so only the answer No keeps it
    // from being deleted.
    ClickRow(d, 1);
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_TYPES_DELETE));
    ASSERT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
  });
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblPlateType"), "3");
}

// A trigger that refuses every update or delete of a slide type, as a
// server fault would.
void RefuseTypeChanges(bool refuse) {
  // The trigger goes before the function it depends on. Dropping both first, if they exist, lets
  // the function be called with true repeatedly, and with false when nothing was set up.
  Sql("DROP TRIGGER IF EXISTS refuse_type_change ON cust01.tblBatchType;"
      "DROP FUNCTION IF EXISTS cust01.refuse_type_change();");
  if (!refuse) return;
  // Inserts are not refused. Deletes are, so the trigger must be gone before the next LayFixture,
  // which starts by emptying this table.
  Sql("CREATE FUNCTION cust01.refuse_type_change() RETURNS trigger LANGUAGE plpgsql AS"
      " $$BEGIN RAISE EXCEPTION 'type changes refused'; END$$;"
      "CREATE TRIGGER refuse_type_change BEFORE UPDATE OR DELETE ON cust01.tblBatchType"
      " FOR EACH ROW EXECUTE FUNCTION cust01.refuse_type_change()");
}

// A failed Apply warns with the driver's text and keeps the edits unsaved:
// Apply stays on and leaving the type still asks.
TEST_F(ObjectTypes, AFailedApplyKeepsTheEditsToBeOffered) {
  RefuseTypeChanges(true);
  BoxScript boxes;
  // Only the start of the first box is given, because the rest is the driver's text; it is checked
  // below from the boxes that were shown.
  boxes.Expect("Error: ").Expect("Would you like to apply changes to Existing KIV Types: Mouse 6K?", platform::IDNO);
  CObjectTypesDlg dlg;
  RunModal(dlg, [](Dialog& d) {
    ClickRow(d, 3);  // Mouse 5K
    arrabel::testing::ClearByKeys(d, panelry::IDC_TYPES_NAME);
    arrabel::testing::TypeInto(d, panelry::IDC_TYPES_NAME, "Mouse 6K");
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_TYPES_APPLY));
    EXPECT_EQ(States(d), "DNTA");
    EXPECT_EQ(d.ItemText(panelry::IDC_TYPES_NAME), "Mouse 6K");
    // The grid keeps the stored name, while the name field above still holds the edit that could
    // not be saved.
    EXPECT_EQ(hostrel::GetColText(Grid(d), 3, 1), "Mouse 5K");
    ClickRow(d, 2);
    EXPECT_EQ(d.ItemText(panelry::IDC_TYPES_NAME), "Human 10K");
    arrabel::testing::PressKey(d, Qt::Key_Escape);
  });
  // Comes before the fatal checks below, so that a failure there cannot leave the trigger in the
  // database for later tests.
  RefuseTypeChanges(false);
  const std::vector<arrabel::testing::ShownBox> shown = boxes.Shown();
  ASSERT_EQ(shown.size(), 2u);
  // Searching backwards from position 0 can match only at the start, so this tests for the prefix.
  EXPECT_EQ(shown[0].text.rfind("Error: ", 0), 0u) << shown[0].text;
  EXPECT_NE(shown[0].text.find("type changes refused"), std::string::npos) << shown[0].text;
  for (const auto& box : shown) EXPECT_EQ(box.caption, "Object Types");
  EXPECT_EQ(Sql("SELECT Name FROM cust01.tblBatchType WHERE NumericID = 2"), "Mouse 5K");
}

// A delete the server refuses says so; the type stays listed and stored,
// and the dialog stays open.
TEST_F(ObjectTypes, AFailedDeleteKeepsTheTypeAndTheDialog) {
  RefuseTypeChanges(true);
  BoxScript boxes;
  boxes.Expect("Are you sure you want to delete Existing KIV Types: Mouse 5K?", platform::IDYES)
      .Expect("Unable to delete object.");
  CObjectTypesDlg dlg;
  // The state is recorded while the dialog is open and checked after the trigger has been removed.
  bool open = false;
  std::vector<std::string> names;
  RunModal(dlg, [&](Dialog& d) {
    ClickRow(d, 3);  // Mouse 5K
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_TYPES_DELETE));
    open = d.isVisible();
    names = Names(d);
    arrabel::testing::PressKey(d, Qt::Key_Escape);
  });
  RefuseTypeChanges(false);
  EXPECT_TRUE(open);
  EXPECT_EQ(names, (std::vector<std::string>{"Arabidopsis", "Built-in", "Human 10K", "Mouse 5K"}));
  const std::vector<arrabel::testing::ShownBox> shown = boxes.Shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].text, "Unable to delete object.");
  EXPECT_EQ(shown[1].caption, "Object Types");
  EXPECT_EQ(Sql("SELECT string_agg(NumericID::text, ',' ORDER BY NumericID) FROM cust01.tblBatchType"), "0,1,2,3");
}

}  // namespace
