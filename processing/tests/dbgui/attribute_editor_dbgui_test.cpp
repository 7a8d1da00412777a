// The attribute definitions editor, driven offscreen against the harness's
// database: a state's attributes listed with their types, defaults and
// visibility, a new attribute added, typed and stored, and the refusals of
// non-numeric defaults and repeated names.

#include <QApplication>
#include <QComboBox>
#include <QTabBar>
#include <string>
#include <vector>

#include "dialogmanager/Hostrel.h"
#include "grading_session.h"
#include "platform/core/Exports.h"
#include "processing/Processing.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

using namespace gradingtest;
using arrabel::testing::BoxScript;
using platform::ui::Dialog;
using processing::CEditStatesDlg;

namespace {

// Slide state 7401, before every other slide state, with one group.
void LoadAttributesFixture() {
  // The ids from 7400 to 7499 are cleared first, so the fixture can be loaded again by each test.
  // The low DisplayOrder makes 7401 the state the editor opens on. The Date row carries leftover
  // Data, and the last row has DisplayOrder 1000, which the grid lists as not shown.
  Sql("DELETE FROM kivproduction.tblStates WHERE StateID BETWEEN 7400 AND 7499;"
      "DELETE FROM kivproduction.tblStateGroup WHERE StateID BETWEEN 7400 AND 7499;"
      "DELETE FROM kivproduction.tblAttributes WHERE StateID BETWEEN 7400 AND 7499;"
      "INSERT INTO kivproduction.tblStates (StateID, Type, Name, DisplayOrder) VALUES (7401, 2, 'Arrayed', -99999);"
      "INSERT INTO kivproduction.tblStateGroup (StateID, GroupID, Name, DisplayOrder) VALUES (7401, 1, 'Scan', 1);"
      "INSERT INTO kivproduction.tblAttributes (AttributeID, StateID, Name, DataType, Data, Required, ReadOnly,"
      " DisplayOrder, GroupID) VALUES"
      " (7401, 7401, 'Spot Count', 1, '12', 1, 0, 1, 1),"
      " (7402, 7401, 'Printed On', 2, 'stale', 0, 1, 2, NULL),"
      " (7403, 7401, 'Old', 0, NULL, 0, 0, 1000, NULL);");
}

// Joins the eight cells of each row with "|": id, name, type, data, group, shown, required and
// read-only. An empty cell leaves two bars side by side.
std::vector<std::string> Rows(Dialog& dlg) {
  auto* grid = dlg.ItemAs<hostrel::CSSDBGrid>(processing::IDC_ATTR_GRID);
  std::vector<std::string> rows;
  for (long row = 0; row < grid->GetRows(); ++row) {
    std::string text;
    for (int c = 0; c < 8; ++c) text += (c ? "|" : "") + grid->CellText(row, c);
    rows.push_back(text);
  }
  return rows;
}

// Apply pressed; a refused save leaves the focus on the grid's refused cell.
void PressApply(Dialog& dlg) {
  // A failed ASSERT returns from this helper only; the calling test goes on with its own checks.
  ASSERT_TRUE(arrabel::testing::ClickOn(dlg, processing::IDC_ATTR_APPLY));
}

TEST(AttributeEditor, AttributesAreListedAddedTypedCheckedAndStored) {
  ConfigureSession();
  LoadAttributesFixture();
  CEditStatesDlg editor(processing::kSlide);
  // The steps are handed over before DoModal is called further down, because that call does not
  // return until the dialog closes. They run while the dialog is open.
  WhenShown([&](Dialog& dlg) {
    EXPECT_EQ(dlg.Title(), "Processing");
    EXPECT_EQ(editor.StateOnView(), 7401);
    // The Date row shows a description in place of its stored "stale", a NULL group shows as
    // <Default>, and the sixth cell is 0 for the attribute with DisplayOrder 1000.
    EXPECT_EQ(Rows(dlg), (std::vector<std::string>{"7401|Spot Count|Number|12|Scan|1|1|0",
                                                   "7402|Printed On|Date|Current date (MM/DD/YY)|<Default>|1|0|1",
                                                   "7403|Old|Text||<Default>|0|0|0"}));
    EXPECT_FALSE(editor.IsModified());
    auto* grid = dlg.ItemAs<hostrel::CSSDBGrid>(processing::IDC_ATTR_GRID);

    // Added after the last shown attribute, as shown Text without group.
    WhenShown([](Dialog& entry) {
      EXPECT_EQ(entry.Title(), "New Attribute");
      // The blanks around the name are trimmed before it reaches the grid. The click on OK closes
      // this inner dialog and lets the click on Add return.
      ASSERT_TRUE(arrabel::testing::TypeOver(entry, processing::IDC_NEW_NAME, " Wash Temp "));
      ASSERT_TRUE(arrabel::testing::ClickOn(entry, platform::IDOK));
    });
    ASSERT_TRUE(arrabel::testing::ClickOn(dlg, processing::IDC_ATTR_ADD));
    EXPECT_TRUE(editor.IsModified());
    ASSERT_EQ(Rows(dlg).size(), 4u);
    // The new row has no id until it is stored. It takes index 2, ahead of the hidden "Old", which
    // moves to index 3.
    EXPECT_EQ(Rows(dlg)[2], "|Wash Temp|Text||<Default>|1|0|0");
    EXPECT_EQ(hostrel::GetGridRow(grid), 2);

    // A type without stored Data shows its description.
    EnterCell(*grid, 2, processing::kDefTypeColumn, "Date Time");
    EXPECT_EQ(grid->CellText(2, processing::kDefDataColumn), "Current date time (MM/DD/YY)");
    EnterCell(*grid, 2, processing::kDefTypeColumn, "Number");
    // Switching to Number must clear the description, which would otherwise stay behind as a
    // default that is no number.
    EXPECT_EQ(grid->CellText(2, processing::kDefDataColumn), "");
    EnterCell(*grid, 2, processing::kDefDataColumn, "warm");
    {
      BoxScript boxes;
      boxes.Expect("Please enter a number.");
      PressApply(dlg);
      EXPECT_TRUE(editor.IsModified());
      // A refused save moves the grid to the cell at fault and keeps the focus inside the grid, so
      // the user can correct the value straight away.
      EXPECT_EQ(hostrel::GetGridRow(grid), 2);
      EXPECT_EQ(grid->GetCol(), processing::kDefDataColumn);
      EXPECT_TRUE(grid->isAncestorOf(QApplication::focusWidget())) << "the focus left the refused cell";
    }
    EnterCell(*grid, 2, processing::kDefDataColumn, "-3.5");
    // After trimming and without regard to case this equals "Spot Count" in row 0, so it counts as
    // a repeated name.
    EnterCell(*grid, 3, processing::kDefNameColumn, " spot COUNT");
    {
      BoxScript boxes;
      boxes.Expect("Attribute name must be unique.");
      PressApply(dlg);
      EXPECT_TRUE(editor.IsModified());
      EXPECT_EQ(hostrel::GetGridRow(grid), 3);
    }
    EnterCell(*grid, 3, processing::kDefNameColumn, "O'Old");
    // Choosing <Default> removes the group, which is stored as NULL and read back as "-" below.
    EnterCell(*grid, 0, processing::kDefGroupColumn, "<Default>");
    arrabel::testing::SaveScreenshot(dlg, "edit-attributes");
    PressApply(dlg);
    EXPECT_FALSE(editor.IsModified());
    // Storing gives the new row its id, and the grid shows it without being reopened.
    EXPECT_FALSE(grid->CellText(2, processing::kDefIdColumn).empty());
    ASSERT_TRUE(arrabel::testing::ClickOn(dlg, processing::IDC_ATTR_CLOSE));
  });
  EXPECT_EQ(editor.DoModal(), 0);
  // The new attribute takes DisplayOrder 3, following the two shown ones, while the hidden row
  // keeps 1000. Saving also replaced the leftover Data of the Date row by NULL.
  EXPECT_EQ(Sql("SELECT Name || ':' || DataType || ':' || coalesce(Data, '-') || ':' || DisplayOrder || ':' ||"
                " coalesce(GroupID::text, '-') || ':' || Required || ':' || ReadOnly FROM kivproduction.tblAttributes"
                " WHERE StateID = 7401 ORDER BY DisplayOrder"),
            "Spot Count:1:12:1:-:1:0\nPrinted On:2:-:2:-:0:1\nWash Temp:1:-3.5:3:-:0:0\nO'Old:0:-:1000:-:0:0");
}

// Keys into whatever holds the focus, as a user types.
void Keys(std::initializer_list<std::pair<int, const char*>> keys) {
  for (auto [key, text] : keys) {
    // The focus is looked up again for each key, because a key such as Return or Escape can close
    // a cell editor and move the focus elsewhere.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    arrabel::testing::PressKey(*focus, key, text);
  }
  // Work that the keys have queued is carried out before the caller reads the cells.
  QApplication::processEvents();
}

// A group is chosen from the Group cell's list with the mouse and the keys,
// and stored as its id ("<Default>" as none); a ReadOnly name and the Data of
// a Date row stay locked however the user enters their cells.
TEST(AttributeEditor, AGroupIsChosenFromItsListAndLockedCellsStayLockedHoweverEntered) {
  ConfigureSession();
  LoadAttributesFixture();
  CEditStatesDlg editor(processing::kSlide);
  WhenShown([&](Dialog& dlg) {
    auto* grid = dlg.ItemAs<hostrel::CSSDBGrid>(processing::IDC_ATTR_GRID);
    ASSERT_EQ(grid->CellText(2, processing::kDefNameColumn), "Old");
    struct Pick {
      long row;
      const char* group;
    };
    // The two picks go in opposite directions: row 2 gets a group it did not have, and row 0 gives
    // up the one it had.
    for (Pick pick : {Pick{2, "Scan"}, Pick{0, "<Default>"}}) {
      SCOPED_TRACE(pick.group);
      ASSERT_TRUE(arrabel::testing::DoubleClickCell(*grid, pick.row, processing::kDefGroupColumn));
      auto* box = qobject_cast<QComboBox*>(arrabel::testing::CellEditor(*grid));
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(arrabel::testing::EditorChoices(box), (std::vector<std::string>{"Scan", "<Default>"}));
      EXPECT_FALSE(box->isEditable());
      const int target = box->findText(pick.group);
      // Steps one entry at a time towards the target. If the wanted text is missing, target is -1
      // and the loop presses Up until the index stops changing, where the ASSERT ends it.
      while (box->currentIndex() != target) {
        const int before = box->currentIndex();
        arrabel::testing::PressKey(*box, before < target ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_NE(box->currentIndex(), before);
      }
      Keys({{Qt::Key_Return, "\r"}});
      EXPECT_EQ(grid->CellText(pick.row, processing::kDefGroupColumn), pick.group);
    }

    // Each locked cell is entered from an unlocked cell of the same column in another row.
    struct Entry {
      // Describes one way of reaching a locked cell of row 1. The fromColumn is both the column
      // opened in the unlocked row and the column that must stay locked; enteredColumn is the
      // other cell of row 1 that is clicked in between.
      const char* what;
      long fromRow;
      int fromColumn;
      int enteredColumn;
    };
    const Entry entries[] = {
        {"a ReadOnly name entered after its Data", 0, processing::kDefNameColumn, processing::kDefDataColumn},
        {"a Date row's Data entered after its name", 0, processing::kDefDataColumn, processing::kDefNameColumn},
    };
    for (const Entry& e : entries) {
      SCOPED_TRACE(e.what);
      const int locked = e.fromColumn;
      ASSERT_TRUE(arrabel::testing::DoubleClickCell(*grid, e.fromRow, locked));
      // The same column does open an editor in row 0, so the missing editor in row 1 comes from
      // that cell's lock and not from the column. An editor setting carried over from row 0 would
      // be caught as well.
      EXPECT_NE(arrabel::testing::CellEditor(*grid), nullptr);
      // Escape closes the editor of row 0 without changing its value, which the stored rows
      // confirm at the end.
      Keys({{Qt::Key_Escape, ""}});
      ASSERT_TRUE(arrabel::testing::ClickCell(*grid, 1, e.enteredColumn));
      ASSERT_TRUE(arrabel::testing::DoubleClickCell(*grid, 1, locked));
      EXPECT_EQ(arrabel::testing::CellEditor(*grid), nullptr);
      // Typing into a locked cell changes nothing either.
      Keys({{Qt::Key_X, "x"}});
      // Should typing have opened an editor after all, Return commits its text, so that the change
      // appears in the cell and in the stored values instead of being lost unnoticed.
      if (arrabel::testing::CellEditor(*grid)) Keys({{Qt::Key_Return, "\r"}});
    }
    EXPECT_EQ(grid->CellText(1, processing::kDefNameColumn), "Printed On");
    ASSERT_TRUE(arrabel::testing::ClickOn(dlg, processing::IDC_ATTR_APPLY));
    EXPECT_FALSE(editor.IsModified());
    ASSERT_TRUE(arrabel::testing::ClickOn(dlg, processing::IDC_ATTR_CLOSE));
  });
  EXPECT_EQ(editor.DoModal(), 0);
  // Only the two groups have changed: 7401 has lost its group and 7403 now has group 1. The Date
  // row's Data is NULL because saving drops what was stored there.
  EXPECT_EQ(Sql("SELECT AttributeID || ':' || Name || ':' || coalesce(Data, '-') || ':' || coalesce(GroupID::text, '-')"
                " FROM kivproduction.tblAttributes WHERE StateID = 7401 ORDER BY AttributeID"),
            "7401:Spot Count:12:-\n7402:Printed On:-:-\n7403:Old:-:1");
}

// A query that is no single reading SELECT is refused where it is entered:
// nothing is stored and the editor stays modified on the cell.
TEST(AttributeEditor, AStoredQueryThatIsNoSingleSelectIsRefusedAndNothingIsStored) {
  ConfigureSession();
  LoadAttributesFixture();
  // Each entry departs from a single reading SELECT in its own way: further statements after the
  // first, a command other than SELECT, INTO creating a table, a row lock, and a function call
  // that does more than read.
  const char* const refused[] = {
      "SELECT 1 AS a; COMMIT; INSERT INTO KIVProduction..tblStates (StateID, Type, Name) VALUES (7499, 2, 'x')",
      "COPY (SELECT 1) TO PROGRAM 'touch /tmp/arrabel-stored-query'",
      "SELECT Name INTO KIVProduction..tblStolen FROM KIVProduction..tblStates",
      "SELECT Name, StateID FROM KIVProduction..tblStates FOR UPDATE",
      "SELECT lo_import('/etc/passwd'), 1",
  };
  // The aggregate is ordered by id, so two snapshots of the same rows give the same text and can
  // be compared as strings.
  const std::string before =
      Sql("SELECT string_agg(AttributeID || Name || DataType || coalesce(Data, '-'), ',' ORDER BY AttributeID) FROM "
          "kivproduction.tblAttributes WHERE StateID = 7401");
  CEditStatesDlg editor(processing::kSlide);
  WhenShown([&](Dialog& dlg) {
    auto* grid = dlg.ItemAs<hostrel::CSSDBGrid>(processing::IDC_ATTR_GRID);
    // The type has to be set before the query, because choosing a type can rewrite the Data cell
    // and the type decides how that cell is checked.
    EnterCell(*grid, 2, processing::kDefTypeColumn, "SQL");
    for (const char* query : refused) {
      SCOPED_TRACE(query);
      EnterCell(*grid, 2, processing::kDefDataColumn, query);
      BoxScript boxes;
      boxes.Expect("The query of Old is refused: ");
      PressApply(dlg);
      EXPECT_TRUE(editor.IsModified());
      EXPECT_EQ(hostrel::GetGridRow(grid), 2);
      EXPECT_EQ(grid->GetCol(), processing::kDefDataColumn);
      // The refused text stays in the cell for correction; the next pass of the loop then types
      // over it.
      EXPECT_EQ(grid->CellText(2, processing::kDefDataColumn), query);
    }
    // A plain SELECT entered in the same cell is accepted, so the refusals above depend on the
    // text and have not left the editor blocked.
    EnterCell(*grid, 2, processing::kDefDataColumn, "SELECT Name, StateID FROM KIVProduction..tblStates");
    PressApply(dlg);
    EXPECT_FALSE(editor.IsModified());
    ASSERT_TRUE(arrabel::testing::ClickOn(dlg, processing::IDC_ATTR_CLOSE));
  });
  editor.DoModal();
  // The snapshot differs now because the last query was stored. The checks below show that its
  // text was kept exactly as typed and that no state 7499 came into being.
  EXPECT_NE(Sql("SELECT string_agg(AttributeID || Name || DataType || coalesce(Data, '-'), ',' ORDER BY "
                "AttributeID) FROM kivproduction.tblAttributes WHERE StateID = 7401"),
            before);
  EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblStates WHERE StateID = 7499"), "0");
  EXPECT_EQ(Sql("SELECT Data FROM kivproduction.tblAttributes WHERE AttributeID = 7403"),
            "SELECT Name, StateID FROM KIVProduction..tblStates");
}

// A save that fails half way stores nothing, says which row failed, and keeps
// the rows as typed and the editor modified.
TEST(AttributeEditor, AFailedSaveStoresNothingAndKeepsTheEdits) {
  ConfigureSession();
  LoadAttributesFixture();
  // The trigger fails just the row named "Refused", so the save gets past the editor's own checks
  // and breaks in the database while other changed rows are waiting with it.
  Sql("CREATE OR REPLACE FUNCTION kivproduction.refuse_attribute() RETURNS trigger LANGUAGE plpgsql AS "
      "$$BEGIN IF NEW.Name = 'Refused' THEN RAISE EXCEPTION 'attribute refused'; END IF; RETURN NEW; END$$;"
      "DROP TRIGGER IF EXISTS refuse_attribute ON kivproduction.tblAttributes;"
      "CREATE TRIGGER refuse_attribute BEFORE INSERT OR UPDATE ON kivproduction.tblAttributes "
      "FOR EACH ROW EXECUTE FUNCTION kivproduction.refuse_attribute();");
  // The attribute counter is noted beforehand to show whether a failed save uses up a number.
  const std::string counter = Sql("SELECT NumAttributes FROM kivproduction.tblMaxValues");
  CEditStatesDlg editor(processing::kSlide);
  WhenShown([&](Dialog& dlg) {
    auto* grid = dlg.ItemAs<hostrel::CSSDBGrid>(processing::IDC_ATTR_GRID);
    WhenShown([](Dialog& entry) {
      ASSERT_TRUE(arrabel::testing::TypeOver(entry, processing::IDC_NEW_NAME, "Wash Temp"));
      ASSERT_TRUE(arrabel::testing::ClickOn(entry, platform::IDOK));
    });
    ASSERT_TRUE(arrabel::testing::ClickOn(dlg, processing::IDC_ATTR_ADD));
    EnterCell(*grid, 0, processing::kDefNameColumn, "Spots");
    // The added attribute is in row 2 by now, so row 3 is "Old". The save thus covers a renamed
    // row, a new row and the row that fails.
    EnterCell(*grid, 3, processing::kDefNameColumn, "Refused");
    const std::vector<std::string> typed = Rows(dlg);
    {
      BoxScript boxes;
      boxes.Expect("The attribute Refused could not be stored; nothing was stored.");
      PressApply(dlg);
    }
    EXPECT_TRUE(editor.IsModified());
    EXPECT_EQ(Rows(dlg), typed);
    // The save question answered Yes fails the same way and keeps the editor open.
    {
      // Answering Yes to the question starts the save again, which shows the second box. The boxes
      // are listed in the order in which they appear.
      BoxScript boxes;
      boxes.Expect("Processing data has changed.", platform::IDYES);
      boxes.Expect("nothing was stored");
      ASSERT_TRUE(arrabel::testing::ClickOn(dlg, processing::IDC_ATTR_CLOSE));
    }
    EXPECT_TRUE(editor.IsModified());
    EXPECT_EQ(Rows(dlg), typed);
    // The trigger is still in place; renaming the one refused row is enough for the same set of
    // edits to be stored.
    EnterCell(*grid, 3, processing::kDefNameColumn, "Kept");
    PressApply(dlg);
    EXPECT_FALSE(editor.IsModified());
    ASSERT_TRUE(arrabel::testing::ClickOn(dlg, processing::IDC_ATTR_CLOSE));
  });
  editor.DoModal();
  // The trigger lives in the shared database and would go on refusing that name in other tests.
  Sql("DROP TRIGGER refuse_attribute ON kivproduction.tblAttributes;");
  EXPECT_EQ(Sql("SELECT Name FROM kivproduction.tblAttributes WHERE StateID = 7401 ORDER BY DisplayOrder"),
            "Spots\nPrinted On\nWash Temp\nKept");
  // Three saves were tried and one succeeded, so the counter has risen by exactly one: the two
  // failed attempts left it unchanged.
  EXPECT_EQ(Sql("SELECT NumAttributes FROM kivproduction.tblMaxValues"), std::to_string(std::stoi(counter) + 1));
}

// The editors check the privilege of the main program's entry themselves.
TEST(AttributeEditor, TheEditorsRefuseAUserWithoutImageAnalysis) {
  ConfigureSession();
  LoadAttributesFixture();
  GrantImageAnalysis(false);
  {
    BoxScript boxes;
    // The same message is expected twice, once for the attribute editor and once for the group
    // editor, since each makes the check for itself and returns IDCANCEL.
    boxes.Expect("You do not have the privilege to edit processing attributes.");
    boxes.Expect("You do not have the privilege to edit processing attributes.");
    EXPECT_EQ(processing::EditStatesDialog(), platform::IDCANCEL);
    processing::CEditGroupsDlg groups(processing::kSlide);
    EXPECT_EQ(groups.DoModal(), platform::IDCANCEL);
  }
  // The privilege is given back because the other tests open the editors under the same session.
  GrantImageAnalysis(true);
}

}  // namespace

TEST(AttributeEditorExport, TheMainProgramFindsTheEditorByNameAndOrdinal) {
  platform::HMODULE module = platform::LoadLibrary("processing");
  ASSERT_NE(module, nullptr);
  EXPECT_NE(platform::GetProcAddress(module, "EditStatesDialog"), nullptr);
  EXPECT_EQ(platform::GetProcAddress(module, "EditStatesDialog"), platform::GetProcAddress(module, 14u));
}

TEST(ProcessingExports, EachExportIsFoundByItsNameAndOrdinal) {
  platform::HMODULE module = platform::LoadLibrary("processing");
  ASSERT_NE(module, nullptr);
  // The pairs fix which ordinal belongs to which name. A caller that binds by number would reach
  // another function if an entry moved. Ordinal 12 is missing here because it is the data export
  // checked at the end.
  const std::pair<const char*, unsigned> exports[] = {
      {"DeleteProdDBObj", 1},   {"GetAttributeList", 2},  {"GetAttributes", 3},     {"GetGroupList", 4},
      {"GetObjectInfo", 5},     {"GetObjectLeadTime", 6}, {"InsertProdDBObj", 7},   {"ProcessKeyPress", 8},
      {"ProcessRowChange", 9},  {"UpdateAttributes", 10}, {"UpdateObjectInfo", 11}, {"EditStatesDialog", 14},
      {"IsObjectOnHold", 15},   {"IssueDialog", 16},      {"IssueDialogEx", 17},    {"PicogreenDialog", 18},
      {"ProcessingDialog", 19},
  };
  for (const auto& [name, ordinal] : exports) {
    SCOPED_TRACE(name);
    EXPECT_NE(platform::GetProcAddress(module, name), nullptr);
    EXPECT_EQ(platform::GetProcAddress(module, name), platform::GetProcAddress(module, ordinal));
  }
  // The exported address is that of the platform::Guarded wrapper and not of the plain function.
  // The comparison fails if the function is exported directly, or if a name or ordinal leads to a
  // different one.
  EXPECT_EQ(platform::GetProcAddress(module, "GetAttributeList"),
            platform::AsExport(platform::Guarded<&processing::GetAttributeList>));
  EXPECT_EQ(platform::GetProcAddress(module, 4u), platform::AsExport(platform::Guarded<&processing::GetGroupList>));
  // The one data export: the key record's address, by name and ordinal.
  EXPECT_EQ(reinterpret_cast<void*>(platform::GetProcAddress(module, "g_KivKeyInfo")),
            static_cast<void*>(&processing::g_KivKeyInfo));
  EXPECT_EQ(platform::GetProcAddress(module, "g_KivKeyInfo"), platform::GetProcAddress(module, 12u));
}
