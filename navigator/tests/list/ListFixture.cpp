/*
 * Lays the list tests' rows in the database and drives the list pane through clicks on its tree,
 * grid, header and tool bar. SetUp adds the rows to the base fixture's before the test body runs.
 * A test then typically passes the item id from Row to Show, which selects it and waits for its
 * list, and only after that reads the grid or clicks in it. The helpers ask the pane for its grid
 * or tool bar on every call.
 */
#include "ListFixture.h"

#include <QHeaderView>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "navigator/navigator/CoolBar.h"
#include "testing/TestingUi.h"

namespace navtest {

// Tables filled with fixed ids are mostly emptied first, while the UPDATEs rely on rows that
// already exist. Design 1 has positions 1 to 8, but customer '01' has plates only at 1, 2, 3, 5
// and 8. The '02' rows reuse set 1 and plate 203, so a list that ignored the customer would show
// 'OTHER' at position 4.
void LayListFixture() {
  Sql(R"(
UPDATE cust01.tblBatchType SET DesignID = 1 WHERE NumericID = 1;
INSERT INTO cust01.tblBatchType (NumericID, Name, DesignID) VALUES (2, 'Mouse 5K', 3);
UPDATE cust01.tblKIV SET AnalyzeDate = '2026-03-04' WHERE NumericID = 1;
INSERT INTO cust01.tblKIV (NumericID, Barcode, Name, BatchID, Probe1ID, Probe2ID, AnalyzeDate) VALUES
  (12, 'KIV00012', 'twelve', 11, 101, NULL, '2026-05-06'), (15, 'KIV00015', 'fifteen', 11, 102, 101, NULL),
  (20, 'KIV00020', 'twenty', 11, NULL, 102, '2026-07-08');
INSERT INTO cust01.tblKivGroupDtls (KivGroupID, KivID) VALUES (1, 20), (1, 3), (2, 12);
DELETE FROM cust01.tblGene; DELETE FROM cust01.tblGeneGroupDtls; DELETE FROM cust01.tblCloneSource;
INSERT INTO cust01.tblCloneSource (NumericID, Name) VALUES (1, 'IMAGE'), (2, 'RIKEN');
INSERT INTO cust01.tblGene (NumericID, Name, CloneID, CloneSrcID, AccessionNum) VALUES
  (1, 'TP53', 'C001', 2, 'NM_000546'), (2, 'BRCA1', 'C002', 1, 'NM_007294'), (3, 'MYC', 'C003', 1, 'NM_002467');
INSERT INTO cust01.tblGeneGroupDtls (GeneGroupID, GeneID) VALUES (1, 1), (1, 2);
DELETE FROM cust01.tblPlate; DELETE FROM cust01.tblBatchDtls;
DELETE FROM cust01.tblKivDesignDtls; DELETE FROM cust01.tblKivDesignPlate;
INSERT INTO cust01.tblKivDesignPlate (NumericID, LotNo, Class)
  SELECT g, 'LOT' || g, CASE WHEN g = 8 THEN 1 WHEN g = 7 THEN NULL ELSE 0 END FROM generate_series(1, 8) g;
INSERT INTO cust01.tblKivDesignDtls (DesignID, PlateIndex, GDPlateID) SELECT 1, g, g FROM generate_series(1, 8) g;
INSERT INTO cust01.tblPlate (NumericID, Barcode, Name, NumWells, ShipBarcode, ReferenceID) VALUES
  (201, 'PLT00201', 'first', 96, 'SHIP201', 'LOT1'), (202, 'PLT00202', 'second', 96, 'SHIP202', 'LOT2'),
  (203, 'PLT00203', 'third', 96, 'SHIP203', 'LOT3'), (205, 'PLT00205', 'fifth', 384, 'SHIP205', 'LOT5'),
  (208, 'PLT00208', 'eighth', 96, 'SHIP208', 'LOT8');
INSERT INTO cust01.tblBatchDtls (BatchID, PlateIndex, PlateID) VALUES (10, 1, 202), (10, 2, 201);
DELETE FROM kivproduction.tblPlateSetPlates; DELETE FROM kivproduction.tblPlateProdInfo;
DELETE FROM kivproduction.tblPlateProcessing; DELETE FROM kivproduction.tblAttributes;
DELETE FROM kivproduction.tblStates;
UPDATE kivproduction.tblPlateSet SET Name = 'Set one', PlateSetType = 1, Quality = 4, UsageCount = 2,
  Notes = 'first set' WHERE NumericID = 1;
INSERT INTO kivproduction.tblPlateSetPlates (CustomerID, PlateSetID, PlateIndex, PlateID, Barcode) VALUES
  ('01', 1, 1, 201, 'PLT00201'), ('01', 1, 2, 202, 'PLT00202'), ('01', 1, 3, 203, 'PLT00203'),
  ('01', 1, 5, 205, 'PLT00205'), ('01', 1, 8, 208, 'PLT00208'), ('02', 1, 4, 203, 'OTHER');
INSERT INTO kivproduction.tblStates (StateID, Type, Name) VALUES (16, 1, 'PCR Review'), (16000, 2, 'Other kind');
INSERT INTO kivproduction.tblPlateProdInfo (CustomerID, NumericID, Quality, UsageCount, CurState) VALUES
  ('01', 201, 2, 3, 16), ('01', 202, 1, 0, NULL), ('02', 203, 3, 9, 16);
INSERT INTO kivproduction.tblAttributes (AttributeID, StateID, Name) VALUES
  (901, 16, 'ReviewCode'), (902, 27, 'ReviewCode'), (903, 16, 'Other');
INSERT INTO kivproduction.tblPlateProcessing (NumericID, CustomerID, AttributeID, Value) VALUES
  (201, '01', 901, 'PASSED-AFTER-SECOND-RUN'), (201, '01', 902, 'RTA OK'), (202, '01', 903, 'not a review');
)");
}

void ListTest::SetUp() {
  // The base rows must come first: an UPDATE that matches no row changes nothing and raises no
  // error.
  NavigatorTest::SetUp();
  LayListFixture();
}

void ListTest::Show(std::int32_t item) {
  // A fatal assertion leaves only this helper, so the calling test still goes on to its next
  // statement.
  ASSERT_NE(item, 0);
  ClickLabel(item);
  ASSERT_EQ(dlg->Pane()->CurrentItem(), item);
  // An item may have no query results, and then there is nothing to wait for.
  if (hostrel::CDBQueryResults* results = dlg->Pane()->CurrentResults()) {
    results->WaitForDoneEvent();
    // The end of the query is not enough: the grid takes up its rows while events run, so they are
    // pumped until both counts agree.
    arrabel::testing::PumpUntil([&] { return dlg->Pane()->Grid()->GetRows() == results->NumRows(); });
  }
}

std::int32_t ListTest::Row(const std::vector<std::string>& folder, const std::string& label) {
  // The folder is opened before the longer path is looked up, so {"Production", "PlateSets"} with
  // "PS0001" is searched as a three-part path.
  Expand(Item(folder));
  std::vector<std::string> path = folder;
  path.push_back(label);
  return Item(path);
}

std::vector<std::string> ListTest::GridRows() const {
  hostrel::CSSDBGrid* grid = dlg->Pane()->Grid();
  std::vector<std::string> rows;
  for (long r = 0; r < grid->GetRows(); ++r) {
    std::string line;
    // A flag rather than a test for an empty line keeps blank leading cells: "" and "a" give "|a",
    // not "a".
    bool first = true;
    for (int c = 0; c < grid->GetCols(); ++c) {
      if (!grid->GetColumns().Item(c).GetVisible()) continue;
      line += (first ? "" : "|") + grid->CellText(r, c);
      first = false;
    }
    rows.push_back(line);
  }
  return rows;
}

void ListTest::ClickRow(int row, bool control) {
  // Column 1 is clicked because column 0 can be the hidden id, which has no area on the screen.
  EXPECT_TRUE(arrabel::testing::ClickCell(*dlg->Pane()->Grid(), row, 1, control ? Qt::ControlModifier : Qt::NoModifier))
      << "row " << row;
}

void ListTest::ClickHeader(int column) {
  QHeaderView* header = dlg->Pane()->Grid()->Table()->horizontalHeader();
  // Aims at the middle of the section, away from the edges where a press would start a resize: a
  // section at 120 that is 80 wide is clicked at 160.
  const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
  EXPECT_TRUE(arrabel::testing::ClickAt(*header->viewport(), QPoint(x, header->height() / 2))) << "column " << column;
}

void ListTest::PressButton(int id) {
  navigator::CNavigatorCoolBar* bar = dlg->Pane()->CoolBar();
  for (QAction* action : bar->actions()) {
    // Data that is not a number reads as 0, so the id asked for must not be 0.
    if (action->data().toInt() != id) continue;
    QWidget* button = bar->widgetForAction(action);
    ASSERT_NE(button, nullptr);
    // A bar rebuilt for another kind lays its buttons out once events run, as the screen shows them.
    arrabel::testing::PumpUntil([button] { return button->isVisible(); });
    EXPECT_TRUE(arrabel::testing::ClickOn(*button)) << "button " << id;
    return;
  }
  ADD_FAILURE() << "no button " << id;
}

bool ListTest::ChooseInListMenu(int row, const std::string& entry) {
  QTableView* table = dlg->Pane()->Grid()->Table();
  const QModelIndex cell = table->model()->index(row, 1);
  // Scrolling comes before visualRect is taken below, since that rectangle is in viewport
  // coordinates and moves with the scroll position.
  table->scrollTo(cell);
  const bool chosen =
      arrabel::testing::ClickContextMenuItem(*table->viewport(), table->visualRect(cell).center(), {entry});
  // The failure is recorded here already; the returned value lets a caller stop its test with
  // ASSERT_TRUE.
  EXPECT_TRUE(chosen) << entry;
  return chosen;
}

}  // namespace navtest
