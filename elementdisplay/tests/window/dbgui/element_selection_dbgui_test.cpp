// The cells of the element display: selections per column kind, their
// menus as the user's privileges allow, and the validation of elements.

#include <QMenu>

#include "WindowFixture.h"
#include "common/Ledgerin.h"
#include "testing/TestingUi.h"

namespace {

using namespace windowtest;
using image::CElementCell;

// Starts from nothing: the old privileges and both objects are deleted first, so a repeated call,
// as in the menu test's loop, can also take "Element Validation" away again. Its ASSERTs leave
// only this function; the calling test goes on after a failure.
void Grant(bool validation) {
  Sql("DELETE FROM kivconfig.tblPrivileges WHERE UserID = 7; DELETE FROM kivconfig.tblObjects WHERE ObjectName IN "
      "('Write Access', 'Element Validation')");
  for (const char* name : {"Write Access", "Element Validation"}) {
    // Without validation the object itself stays absent, rather than existing without a privilege.
    if (!validation && std::string(name) == "Element Validation") continue;
    const long id = ledgerin::AddObject(name, 2, "XX", "", "arrabel", "");
    // AddPrivilege below needs this id, so a failed insert has to stop here.
    ASSERT_GT(id, 0);
    ASSERT_EQ(ledgerin::AddPrivilege(7, id), 1);
  }
  // Reads the grant back, so that a broken set-up shows here and not later as a disabled menu
  // item.
  ASSERT_EQ(ledgerin::VerifyPrivilege(7, "Write Access"), 1);
}

// The row counts screen rows from 0, while the selections hold row numbers from 1: with the first
// rows on screen, a click on row 0 concerns number 1. The kind doubles as the index into the row's
// cells.
void Click(image::CElementDisplayDlg* w, int row, int kind, Qt::KeyboardModifiers mods = {}) {
  ASSERT_TRUE(arrabel::testing::ClickOn(*w->ScreenRow(row).cells[static_cast<std::size_t>(kind)], mods))
      << "row " << row << ", kind " << kind;
}

// A right click on the cell and the item of the menu that opens.
bool ChooseInMenu(QWidget& cell, const std::string& item) {
  // The item is given without the ampersand that its menu text carries: "New Group" finds "&New
  // Group".
  return arrabel::testing::ClickContextMenuItem(cell, cell.rect().center(), {item});
}

// Gives the braces a type, since EXPECT_EQ cannot deduce a set from a bare list; the call's
// parentheses also keep the commas from splitting the macro's arguments.
std::set<unsigned> Rows(std::initializer_list<unsigned> rows) {
  return rows;
}

class ElementSelection : public WindowTest {};
class ElementValidation : public WindowTest {};

TEST_F(ElementSelection, CtrlAndShiftClicksSelectRowsPerColumnKind) {
  image::CElementDisplayDlg* w = Show();
  ASSERT_NE(w, nullptr);
  // A reference, so each check below sees the sets as the last click left them. The index is the
  // column kind: 1 genes, 3 probe 1, 5 slides.
  auto& sets = w->selections;
  Click(w, 0, image::kKindGenes, Qt::ControlModifier);
  Click(w, 2, image::kKindGenes, Qt::ControlModifier);
  EXPECT_EQ(sets[1], Rows({1, 3}));
  // Ctrl toggles: row number 1 is already in the set, so this click takes it out and leaves 3.
  Click(w, 0, image::kKindGenes, Qt::ControlModifier);
  EXPECT_EQ(sets[1], Rows({3}));
  // A selected cell shows white on dark blue.
  EXPECT_EQ(w->ScreenRow(2).cells[1]->palette().color(QPalette::Base), QColor(0, 0, 200));
  // Another kind's Ctrl-click empties the others.
  Click(w, 4, image::kKindSlides, Qt::ControlModifier);
  EXPECT_TRUE(sets[1].empty());
  EXPECT_EQ(sets[5], Rows({5}));
  // Shift with an empty set selects the row alone; a second Shift the range, either way.
  Click(w, 6, image::kKindProbe1, Qt::ShiftModifier);
  EXPECT_EQ(sets[3], Rows({7}));
  EXPECT_TRUE(sets[5].empty());
  Click(w, 3, image::kKindProbe1, Qt::ShiftModifier);
  // The set held only 7, and the click on screen row 3 is row number 4, so the range runs upwards
  // from 7 to 4.
  EXPECT_EQ(sets[3], Rows({4, 5, 6, 7}));
  Click(w, 9, image::kKindProbe1, Qt::ShiftModifier);
  // Row 7, the first one clicked, stays the fixed end: the click on number 10 gives 7 to 10, and 4
  // to 6 drop out instead of the range growing to 4 to 10.
  EXPECT_EQ(sets[3], Rows({7, 8, 9, 10}));
  // A plain click on another kind keeps every selection; on the last kind it empties it.
  Click(w, 1, image::kKindProbe2);
  EXPECT_EQ(sets[3].size(), 4u);
  Click(w, 1, image::kKindProbe1);
  EXPECT_TRUE(sets[3].empty());
  // Cells of other kinds select nothing.
  Click(w, 1, 6, Qt::ControlModifier);
  Click(w, 1, 6, Qt::ShiftModifier);
  for (const auto& set : sets) EXPECT_TRUE(set.empty());
  // The collected ids per kind.
  Click(w, 0, image::kKindGenes, Qt::ControlModifier);
  Click(w, 1, image::kKindGenes, Qt::ControlModifier);
  w->CollectSelection(sets[1], image::kKindGenes);
  // Row 1 is location 100 with gene 7000, row 2 is location 99 with gene 6999.
  EXPECT_EQ(w->geneIds, (std::set<int>{7000, 6999}));
  // The slide has 100 rows, so number 500 has no element and is passed over: three numbers give
  // two keys.
  w->CollectSelection(Rows({1, 2, 500}), image::kKindElements);
  ASSERT_EQ(w->elementKeys.size(), 2u);
  EXPECT_EQ(w->elementKeys[0], (elements::ElementKey{6801, 100}));
  // Collecting elements also notes the row of each location: location 99 stands in row 2.
  EXPECT_EQ(w->locationRows.at(99), 2);
}

TEST_F(ElementSelection, MenusFollowThePrivilegesAndCellsWithoutAKindHaveNone) {
  Grant(false);
  image::CElementDisplayDlg* w = Show();
  ASSERT_NE(w, nullptr);
  struct Case {
    int kind;
    bool validation;
    std::vector<std::string> items;
    bool enabled;
  } cases[] = {
      {image::kKindElements, false, {"&Invalidate Elements", "&Validate Elements"}, false},
      {image::kKindElements, true, {"&Invalidate Elements", "&Validate Elements"}, true},
      {image::kKindGenes, true, {"&New Group", "&Add To Group"}, true},
      {image::kKindSlides, true, {"&New Group", "&Add To Group"}, true},
  };
  for (const Case& c : cases) {
    // The privileges change while the window is open, and the first two cases differ in nothing
    // else, so BuildMenu has to look them up at each call instead of keeping what held when the
    // window opened.
    Grant(c.validation);
    auto menu = w->ScreenRow(0).cells[static_cast<std::size_t>(c.kind)]->BuildMenu();
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> texts;
    for (QAction* a : menu->actions()) {
      texts.push_back(a->text().toStdString());
      EXPECT_EQ(a->isEnabled(), c.enabled) << c.kind;
    }
    // Compares the order of the items as well as their texts.
    EXPECT_EQ(texts, c.items);
  }
  for (int kind : {2, 6, 7, 12}) EXPECT_EQ(w->ScreenRow(0).cells[static_cast<std::size_t>(kind)]->BuildMenu(), nullptr);
  // Without a selection the commands say so.
  BoxScript boxes;
  // One box for each of the three choices below. The loop's last case left both privileges
  // granted, so "Validate Elements" is enabled and can be chosen.
  boxes.Expect("No genes were selected.").Expect("No KIVs were selected.").Expect("No elements were selected.");
  ASSERT_TRUE(ChooseInMenu(*w->ScreenRow(0).cells[1], "New Group"));
  ASSERT_TRUE(ChooseInMenu(*w->ScreenRow(0).cells[5], "New Group"));
  ASSERT_TRUE(ChooseInMenu(*w->ScreenRow(0).cells[0], "Validate Elements"));
}

TEST_F(ElementValidation, ElementsOfTwoSlidesAreRefused) {
  Grant(true);
  // The three calls go in this order: the condition is set, the query prepared, then the window
  // shown with it.
  image::InitializeElementDisplay("KIV.NumericID IN (6801, 6802)", 2, 1, 0);  // by location
  image::OptimizeElementDisplayQuery(1, 2);
  ASSERT_EQ(image::ShowElementDisplay(0), 1);
  image::CElementDisplayDlg* w = image::TheElementDisplay();
  Click(w, 0, image::kKindElements, Qt::ShiftModifier);
  // The second Shift click extends the selection to row numbers 1 to 3, hence the 3 elements in
  // the question; sorted by location, these rows cover both slides.
  Click(w, 2, image::kKindElements, Qt::ShiftModifier);
  BoxScript boxes;
  boxes.Expect("Are you certain you wish to invalidate 3 elements?", platform::IDYES)
      .Expect("Multiple KIVs have been selected.\nAll elements must be from a single KIV source.");
  ASSERT_TRUE(ChooseInMenu(*w->ScreenRow(0).cells[0], "Invalidate Elements"));
  // The refusal comes after the user's Yes but before anything is written, so no element has
  // become invalid.
  EXPECT_EQ(Sql("SELECT count(*) FROM Cust01.tblElement WHERE Valid = 0"), "0");
}

TEST_F(ElementValidation, OneSlidesElementsAreInvalidatedAndRecomputed) {
  Grant(true);
  image::CElementDisplayDlg* w = Show();
  ASSERT_NE(w, nullptr);
  Click(w, 0, image::kKindElements, Qt::ControlModifier);
  Click(w, 1, image::kKindElements, Qt::ControlModifier);
  BoxScript boxes;
  boxes.Expect("Are you certain you wish to invalidate 2 elements?", platform::IDYES);
  ASSERT_TRUE(ChooseInMenu(*w->ScreenRow(0).cells[0], "Invalidate Elements"));
  // The selected rows are locations 100 and 99. Besides losing their validity, both expression
  // values become NULL, which shows as nothing between the bars.
  EXPECT_EQ(Sql("SELECT Location, Valid, DiffExpr, CalibDiffExpr FROM Cust01.tblElement WHERE KivID = 6801 AND "
                "Location >= 99 ORDER BY Location"),
            "99|0||\n100|0||");
  // 100 elements less the 2 invalidated: the others keep their validity.
  EXPECT_EQ(Sql("SELECT count(*) FROM Cust01.tblElement WHERE KivID = 6801 AND Valid = 1"), "98");
  // The display shows the recomputed values from its cache.
  EXPECT_EQ(Cell(w, 0, 0), "");
  EXPECT_EQ(Cell(w, 1, 0), "");
  EXPECT_EQ(w->Pager().GetCell(1, 0), "0");
  // The third row was not selected and still shows a value.
  EXPECT_NE(Cell(w, 2, 0), "");
}

TEST_F(ElementValidation, AFailedUpdateOfTheRecomputedValuesPutsTheValidityBack) {
  Grant(true);
  image::CElementDisplayDlg* w = Show();
  ASSERT_NE(w, nullptr);
  // The trigger fires only for updates that set DiffExpr. A change of Valid alone passes, so the
  // failure strikes at the later step, when the recomputed values are written and the validity has
  // already changed.
  Sql("CREATE OR REPLACE FUNCTION Cust01.refuse_diff() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION "
      "'refused'; END $$;"
      "CREATE TRIGGER refuse_diff BEFORE UPDATE OF DiffExpr ON Cust01.tblElement FOR EACH ROW EXECUTE FUNCTION "
      "Cust01.refuse_diff()");
  Click(w, 0, image::kKindElements, Qt::ControlModifier);
  BoxScript boxes;
  // The boxes follow the path of the failure: the question, the trigger's own text from the
  // database, the failed update, and the word on the validity put back.
  boxes.Expect("Are you certain you wish to invalidate 1 elements?", platform::IDYES)
      .Expect("refused")
      .Expect("KIV Adjustments\nFailed to update element information to the database.")
      .Expect("previous validity");
  ASSERT_TRUE(ChooseInMenu(*w->ScreenRow(0).cells[0], "Invalidate Elements"));
  // Left in place, the trigger would refuse later updates of DiffExpr in this table.
  Sql("DROP TRIGGER refuse_diff ON Cust01.tblElement");
  // The stored 500 is in tenths, 50.0; the cell shows the balanced value, +60.0, as it did before
  // the command.
  EXPECT_EQ(Sql("SELECT Valid, DiffExpr FROM Cust01.tblElement WHERE KivID = 6801 AND Location = 100"), "1|500");
  EXPECT_EQ(Cell(w, 0, 0), "+60.0");
}

}  // namespace
