// The grid, combo and drop-down controls under the offscreen platform: rows
// kept by the control, rows read from the owner through the unbound events,
// edits written back, the combo's drop-down and the selection's order.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <unistd.h>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QTableView>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/ui/Dialog.h"
#include "platform/ui/grid/CellButtons.h"
#include "platform/ui/grid/DataWidgets.h"
#include "testing/Testing.h"
#include "testing/TestingCellButtons.h"
#include "testing/TestingUi.h"

using namespace platform::ui;
using platform::IDCANCEL;
using platform::IDOK;

namespace {

// An owner that serves its rows the way the unbound events expect.
struct RowOwner {
  std::vector<std::vector<std::string>> rows;
  int reads = 0;
  std::vector<std::pair<long, std::vector<QVariant>>> writes;

  void Attach(CSSDataWidget& w) {
    QObject::connect(&w, &CSSDataWidget::UnboundReadData, [this](CSSRowBuffer* buffer, QVariant* start, bool prior) {
      ++reads;
      long n = static_cast<long>(rows.size());
      long r = start->isNull() ? (prior ? n - 1 : 0) : start->toInt() + (prior ? -1 : 1);
      long i = 0;
      for (; i < buffer->GetRowCount() && r >= 0 && r < n; ++i, r += prior ? -1 : 1) {
        for (size_t j = 0; j < rows[r].size(); ++j)
          buffer->SetValue(i, static_cast<short>(j), QString::fromStdString(rows[r][j]));
        buffer->SetBookmark(i, QVariant(static_cast<qint32>(r)));
      }
      buffer->SetRowCount(i);
    });
    QObject::connect(&w, &CSSDataWidget::UnboundPositionData, [](QVariant* start, long move, QVariant* out) {
      if (start->isNull()) *start = QVariant(static_cast<qint32>(0));
      *out = QVariant(static_cast<qint32>(start->toInt() + move));
    });
    QObject::connect(&w, &CSSDataWidget::UnboundWriteData, [this](CSSRowBuffer* buffer, QVariant* at) {
      std::vector<QVariant> values;
      for (short j = 0; j < buffer->Columns(); ++j) values.push_back(buffer->GetValue(0, j));
      writes.emplace_back(at->toInt(), values);
      for (short j = 0; j < buffer->Columns(); ++j)
        if (!values[j].isNull()) rows[at->toInt()][j] = values[j].toString().toStdString();
    });
  }
};

void Click(QWidget* w, QPoint at, Qt::KeyboardModifiers modifiers = {}) {
  QPointF local(at), global(w->mapToGlobal(at));
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, modifiers);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, modifiers);
  QApplication::sendEvent(w, &release);
}

void AddColumns(CSSDataWidget& w, std::initializer_list<const char*> captions) {
  for (const char* c : captions) w.GetColumns().Add(w.GetCols()).SetCaption(c);
}

TEST(DataWidgets, AddItemModeKeepsRowsAsTabSeparatedText) {
  CSSDBGrid grid;
  AddColumns(grid, {"Id", "Name"});
  grid.AddItem("1\tone");
  grid.AddItem("3\tthree");
  grid.AddItem("2\ttwo", QVariant(1));
  ASSERT_EQ(grid.GetRows(), 3);
  EXPECT_EQ(grid.GetColumns().Item(1).CellText(grid.AddItemBookmark(1)), "two");
  EXPECT_EQ(grid.AddItemRowIndex(grid.AddItemBookmark(2)), 2);
  grid.RemoveItem(0);
  EXPECT_EQ(grid.CellText(0, 0), "2");
  EXPECT_EQ(grid.Table()->model()->headerData(1, Qt::Horizontal), "Name");
  // Column inserted in the middle shifts the cells after it.
  grid.GetColumns().Add(1).SetCaption("Mid");
  EXPECT_EQ(grid.CellText(0, 2), "two");
  EXPECT_EQ(grid.CellText(0, 1), "");
  grid.GetColumns().Remove(1);
  EXPECT_EQ(grid.GetCols(), 2);
}

TEST(DataWidgets, UnboundGridReadsOnlyTheRowsItShowsAndWritesEditedCells) {
  RowOwner owner;
  for (int i = 0; i < 5000; ++i) owner.rows.push_back({std::to_string(i), "name " + std::to_string(i)});
  CSSDBGrid grid;
  owner.Attach(grid);
  AddColumns(grid, {"Id", "Name"});
  grid.SetDataMode(CSSDataWidget::UnboundMode);
  grid.SetRows(5000);
  grid.resize(300, 200);
  grid.show();
  QApplication::processEvents();
  EXPECT_GT(owner.reads, 0);
  EXPECT_LT(owner.reads, 5);  // one page of visible rows, not the 5000
  EXPECT_EQ(grid.CellText(4999, 1), "name 4999");

  // Moving goes through the owner's position answer and is clamped by the control.
  grid.MoveRecords(5);
  EXPECT_EQ(grid.GetBookmark().toInt(), 5);
  EXPECT_EQ(grid.GetBookmark().typeId(), QMetaType::Int);
  grid.MoveRecords(10000);
  EXPECT_EQ(grid.GetBookmark().toInt(), 4999);
  grid.MoveLast();
  EXPECT_EQ(grid.GetBookmark().toInt(), 4999);

  // The user edits a cell: only that column carries a value in the write.
  ASSERT_TRUE(arrabel::testing::DoubleClickCell(grid, 2, 1));
  QApplication::processEvents();
  auto* editor = qobject_cast<QLineEdit*>(arrabel::testing::CellEditor(grid));
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(arrabel::testing::PressKey(*editor, Qt::Key_A, "", Qt::ControlModifier));
  for (char c : std::string("renamed")) arrabel::testing::PressKey(*editor, Qt::Key_A + (c - 'a'), std::string(1, c));
  arrabel::testing::PressKey(*editor, Qt::Key_Return);
  QApplication::processEvents();  // the editor commits on a queued call
  ASSERT_EQ(owner.writes.size(), 1u);
  EXPECT_EQ(owner.writes[0].first, 2);
  EXPECT_TRUE(owner.writes[0].second[0].isNull());
  EXPECT_EQ(owner.writes[0].second[1].toString(), "renamed");
  EXPECT_EQ(grid.CellText(2, 1), "renamed");  // read again after the write
  EXPECT_EQ(grid.ActiveCell().GetText(), "renamed");

  // ReBind forgets what was read.
  owner.rows[0][1] = "changed";
  grid.ReBind();
  EXPECT_EQ(grid.CellText(0, 1), "changed");
  arrabel::testing::SaveScreenshot(grid, "unbound-grid");
}

// A button-style column draws a button in its cells, and only a click on
// that button is reported as one; a click elsewhere in the cell only makes it
// current.
TEST(DataWidgets, AButtonStyleColumnDrawsItsButtonAndReportsOnlyItsClick) {
  CSSDBGrid grid;
  AddColumns(grid, {"Name", "Gene Name"});
  for (const char* row : {"a\tAlpha gene", "b\tBeta gene", "c\tGamma gene"}) grid.AddItem(row);
  grid.GetColumns().Item(1).SetWidth(160);
  grid.resize(400, 250);
  grid.show();
  QApplication::processEvents();
  QTableView* t = grid.Table();
  const QRect cell = t->visualRect(t->model()->index(1, 1));
  const QImage plain = t->viewport()->grab(cell).toImage();
  EXPECT_TRUE(CellButtonRect(grid, 1, 1).isEmpty());

  grid.GetColumns().Item(1).SetStyle(1);
  t->viewport()->update();
  QApplication::processEvents();
  const QImage withButton = t->viewport()->grab(cell).toImage();
  EXPECT_NE(plain, withButton);
  // The button takes the cell's right end; the text keeps its left part.
  const QRect button = CellButtonRect(grid, 1, 1);
  ASSERT_FALSE(button.isEmpty());
  EXPECT_TRUE(cell.contains(button));
  EXPECT_EQ(button.right(), cell.right());
  EXPECT_LT(button.width(), cell.width() / 2);
  const int left = button.left() - cell.left();
  EXPECT_EQ(withButton.copy(0, 0, left, cell.height()), plain.copy(0, 0, left, cell.height()));
  // The first column has no button.
  EXPECT_TRUE(CellButtonRect(grid, 1, 0).isEmpty());

  int clicks = 0;
  OnCellButtonClick(grid, &grid, [&clicks] { ++clicks; });
  // Without the style a click where the button would be is no button click.
  grid.GetColumns().Item(1).SetStyle(0);
  EXPECT_FALSE(arrabel::testing::ClickCellButton(grid, 1, 1));
  Click(t->viewport(), button.center());
  EXPECT_EQ(clicks, 0);
  grid.GetColumns().Item(1).SetStyle(1);
  ASSERT_TRUE(arrabel::testing::ClickCell(grid, 2, 1));
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(t->currentIndex().row(), 2);
  ASSERT_TRUE(arrabel::testing::ClickCellButton(grid, 0, 1));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(t->currentIndex().row(), 0);
  EXPECT_EQ(t->currentIndex().column(), 1);
  arrabel::testing::SaveScreenshot(grid, "button-column-grid");
}

TEST(DataWidgets, SelectionKeepsTheOrderRowsWereChosenIn) {
  CSSDBGrid grid;
  AddColumns(grid, {"A"});
  for (int i = 0; i < 6; ++i) grid.AddItem(std::to_string(i));
  grid.resize(300, 250);
  grid.show();
  QApplication::processEvents();
  auto sel = grid.GetSelBookmarks();
  sel.Add(QVariant(4));
  sel.Add(QVariant(1));
  EXPECT_EQ(grid.Table()->selectionModel()->selectedRows().size(), 2);
  // A control-click by the user adds after the rows already chosen.
  QTableView* t = grid.Table();
  QRect r = t->visualRect(t->model()->index(2, 0));
  Click(t->viewport(), r.center(), Qt::ControlModifier);
  ASSERT_EQ(sel.GetCount(), 3);
  EXPECT_EQ(sel.Item(0).toInt(), 4);
  EXPECT_EQ(sel.Item(1).toInt(), 1);
  EXPECT_EQ(sel.Item(2).toInt(), 2);
  sel.Remove(0);
  EXPECT_EQ(sel.Item(0).toInt(), 1);
  sel.RemoveAll();
  EXPECT_EQ(sel.GetCount(), 0);
  EXPECT_TRUE(t->selectionModel()->selectedRows().isEmpty());
  // The column under a point of the control's client area.
  int x = t->viewport()->mapTo(&grid, QPoint(t->columnViewportPosition(0) + 2, 0)).x();
  EXPECT_EQ(grid.ColContaining(static_cast<float>(x)), 0);
  EXPECT_EQ(grid.ColContaining(5000.0f), -1);
}

TEST(DataWidgets, ComboDropDownChoosesARowAndShowsItsDisplayColumn) {
  RowOwner owner;
  owner.rows = {{"1", "AB000001", "first"}, {"2", "AB000002", "second"}, {"3", "AB000003", "third"}};
  CSSDBCombo combo;
  owner.Attach(combo);
  AddColumns(combo, {"Id", "Barcode", "Name"});
  combo.SetDataFieldList("Column 2");
  combo.SetDataMode(CSSDataWidget::UnboundMode);
  combo.SetRows(3);
  combo.resize(250, 24);
  combo.show();
  combo.DropDown();
  QApplication::processEvents();
  ASSERT_TRUE(combo.IsDroppedDown());
  QTableView* t = combo.Table();
  EXPECT_EQ(t->model()->columnCount(), 3);
  Click(t->viewport(), t->visualRect(t->model()->index(1, 0)).center());
  EXPECT_FALSE(combo.IsDroppedDown());
  EXPECT_EQ(combo.GetBookmark().toInt(), 1);
  EXPECT_EQ(combo.GetText(), "second");
  EXPECT_EQ(combo.GetColumns().Item(1).GetText(), "AB000002");
  // Without auto-validation the text stays what the code set.
  combo.SetListAutoValidate(false);
  combo.SetText("typed");
  combo.SetBookmark(QVariant(0));
  EXPECT_EQ(combo.GetText(), "typed");
  combo.SetSelStart(0);
  combo.SetSelLength(3);
  EXPECT_EQ(combo.Edit()->selectedText(), "typ");
}

TEST(DataWidgets, DialogTablesCreateTheControlsAndAColumnChoosesFromItsDropDown) {
  const DialogTemplate t{"Grids",
                         400,
                         200,
                         {{1000, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBGrid"},
                          {1001, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBCombo"},
                          {1002, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBDropDown"},
                          {IDOK, ControlKind::DefaultButton, "OK"}}};
  Dialog dialog(t);
  auto* grid = dynamic_cast<CSSDBGrid*>(dialog.Item(1000));
  auto* combo = dynamic_cast<CSSDBCombo*>(dialog.Item(1001));
  auto* dropDown = dynamic_cast<CSSDBDropDown*>(dialog.Item(1002));
  ASSERT_TRUE(grid && combo && dropDown);
  dialog.show();
  QApplication::processEvents();

  AddColumns(*dropDown, {"Colour"});
  dropDown->AddItem("Red");
  dropDown->AddItem("Blue");
  AddColumns(*grid, {"Kind", "Size"});
  grid->AddItem("Red\tsmall");
  grid->GetColumns().Item(0).SetDropDownHwnd(dropDown);
  grid->GetColumns().Item(1).AddItem("small");
  grid->GetColumns().Item(1).AddItem("large");
  for (int column : {0, 1}) {
    ASSERT_TRUE(arrabel::testing::DoubleClickCell(*grid, 0, column));
    auto* box = qobject_cast<QComboBox*>(arrabel::testing::CellEditor(*grid));
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->count(), 2);
    ASSERT_TRUE(arrabel::testing::PickComboItem(*box, box->itemText(1).toStdString()));
    // The user leaves the cell with Enter.
    ASSERT_TRUE(arrabel::testing::PressKey(*box, Qt::Key_Return));
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_EQ(grid->CellText(0, 0), "Blue");
  EXPECT_EQ(grid->CellText(0, 1), "large");

  // A scanner's Enter in the combo leaves the dialog open.
  dialog.hide();
  QTimer::singleShot(0, &dialog, [&] {
    arrabel::testing::TypeInto(*combo->Edit(), "\n");
    QTimer::singleShot(0, &dialog, [&] { dialog.EndDialog(IDCANCEL); });
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

// The harness's cell clicks land on the cell they name: a click makes it the
// current cell, a double click opens its editor where the column is not
// locked, and the keys typed then go into that cell.
TEST(DataWidgets, HarnessCellClicksReachTheCellTheyName) {
  QWidget window;
  auto* grid = new CSSDBGrid(&window);
  AddColumns(*grid, {"Id", "Name", "Note"});
  for (int i = 0; i < 30; ++i) grid->AddItem(std::to_string(i) + "\tname" + std::to_string(i) + "\tnote");
  grid->GetColumns().Item(0).SetLocked(true);
  grid->resize(300, 150);
  window.resize(300, 150);
  window.show();
  QApplication::processEvents();
  int rowChanges = 0;
  QObject::connect(grid, &CSSDataWidget::RowColChange, [&] { ++rowChanges; });

  struct Case {
    const char* what;
    int row, column;
    bool twice, opens;
  };
  const Case cases[] = {
      {"a cell in view", 2, 1, false, false},
      {"a cell below the shown rows", 25, 2, false, false},
      {"an editable cell, twice", 4, 1, true, true},
      {"a locked cell, twice", 5, 0, true, false},
  };
  QTableView* t = grid->Table();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int before = rowChanges;
    ASSERT_TRUE(c.twice ? arrabel::testing::DoubleClickCell(*grid, c.row, c.column)
                        : arrabel::testing::ClickCell(*grid, c.row, c.column));
    EXPECT_EQ(grid->GetBookmark().toInt(), c.row);
    EXPECT_EQ(grid->GetCol(), c.column);
    EXPECT_EQ(rowChanges, before + 1);
    // An open editor holds the focus inside the table's viewport.
    QWidget* editor = QApplication::focusWidget();
    EXPECT_EQ(editor && t->viewport()->isAncestorOf(editor), c.opens);
    if (!c.opens || !editor) continue;
    arrabel::testing::PressKey(*editor, Qt::Key_X, "x");
    arrabel::testing::PressKey(*editor, Qt::Key_Y, "y");
    arrabel::testing::PressKey(*editor, Qt::Key_Return, "\r");
    // The editor hands its text over once the event loop runs.
    QApplication::processEvents();
    EXPECT_EQ(grid->CellText(c.row, c.column), "xy");
  }
  // No cell there: nothing is clicked, and the harness says why.
  bool clicked = true;
  EXPECT_NONFATAL_FAILURE(clicked = arrabel::testing::ClickCell(*grid, 30, 0), "it has no cell at row 30, column 0");
  EXPECT_FALSE(clicked);
  EXPECT_NONFATAL_FAILURE(clicked = arrabel::testing::ClickCell(*grid, 0, 3), "it has no cell at row 0, column 3");
  EXPECT_FALSE(clicked);
  grid->GetColumns().Item(2).SetVisible(false);
  EXPECT_NONFATAL_FAILURE(clicked = arrabel::testing::DoubleClickCell(*grid, 0, 2),
                          "it has no cell at row 0, column 2");
  EXPECT_FALSE(clicked);
  EXPECT_EQ(grid->GetBookmark().toInt(), 5);
}

// A move to another column of the same row is a cell change but no row
// change, whether the user clicks or the code sets the column; and the code's
// column is the one the table shows as current.
TEST(DataWidgets, ColumnMovesAreCellChangesAndSetColMovesTheCurrentCell) {
  QWidget window;
  auto* grid = new CSSDBGrid(&window);
  AddColumns(*grid, {"A", "B", "C"});
  for (int i = 0; i < 3; ++i) grid->AddItem("a\tb\tc");
  grid->resize(300, 150);
  window.resize(300, 150);
  window.show();
  QApplication::processEvents();
  int rows = 0, cells = 0;
  // The row the user clicked is already the selected one when the change is told.
  long selectedAtChange = -1;
  QObject::connect(grid, &CSSDataWidget::RowColChange, [&] {
    ++rows;
    auto selection = grid->GetSelBookmarks();
    selectedAtChange = selection.GetCount() == 1 ? selection.Item(0).toInt() : -1;
  });
  QObject::connect(grid, &CSSDataWidget::CurrentCellChange, [&] { ++cells; });
  struct Step {
    const char* what;
    std::function<void()> act;
    int rows, cells, column;
  };
  const Step steps[] = {
      {"a click on a row", [&] { arrabel::testing::ClickCell(*grid, 1, 0); }, 1, 1, 0},
      {"a click on the row's next column", [&] { arrabel::testing::ClickCell(*grid, 1, 2); }, 1, 2, 2},
      {"the same cell again", [&] { arrabel::testing::ClickCell(*grid, 1, 2); }, 1, 2, 2},
      {"the code's column", [&] { grid->SetCol(1); }, 1, 3, 1},
      {"the code's column again", [&] { grid->SetCol(1); }, 1, 3, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(rows, step.rows);
    EXPECT_EQ(cells, step.cells);
    EXPECT_EQ(grid->GetCol(), step.column);
    EXPECT_EQ(grid->Table()->currentIndex().column(), step.column);
    EXPECT_EQ(grid->Table()->currentIndex().row(), 1);
  }
  EXPECT_EQ(selectedAtChange, 1);
}

// A locked column with a drop-down opens it for choosing only; the chosen
// row becomes the drop-down's current row and the drop-down reports the
// click once the cell holds its text.
TEST(DataWidgets, ALockedDropDownColumnIsChosenFromAndReportsTheChoice) {
  QWidget window;
  auto* grid = new CSSDBGrid(&window);
  auto* dropDown = new CSSDBDropDown(&window);
  dropDown->hide();
  AddColumns(*dropDown, {"Name", "Id"});
  for (const char* item : {"Red\t7", "Green\t8", "Blue\t9"}) dropDown->AddItem(item);
  AddColumns(*grid, {"Kind", "Colour"});
  grid->AddItem("one\tRed");
  grid->GetColumns().Item(1).SetDropDownHwnd(dropDown);
  grid->GetColumns().Item(1).SetLocked(true);
  grid->resize(300, 150);
  window.resize(300, 150);
  window.show();
  QApplication::processEvents();
  std::vector<std::string> clicks;
  QObject::connect(dropDown, &CSSDBDropDown::Click, [&] {
    clicks.push_back(grid->CellText(0, 1) + "/" + dropDown->CellText(dropDown->GetBookmark().toInt(), 1));
  });

  ASSERT_TRUE(arrabel::testing::DoubleClickCell(*grid, 0, 1));
  auto* box = qobject_cast<QComboBox*>(arrabel::testing::CellEditor(*grid));
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(box->isEditable());
  EXPECT_EQ(arrabel::testing::EditorChoices(box), (std::vector<std::string>{"Red", "Green", "Blue"}));
  arrabel::testing::PressKey(*box, Qt::Key_Down);
  arrabel::testing::PressKey(*box, Qt::Key_Down);
  arrabel::testing::PressKey(*box, Qt::Key_Return, "\r");
  QApplication::processEvents();
  EXPECT_EQ(grid->CellText(0, 1), "Blue");
  EXPECT_EQ(clicks, (std::vector<std::string>{"Blue/9"}));

  // Opened and left without a choice: no click.
  ASSERT_TRUE(arrabel::testing::DoubleClickCell(*grid, 0, 1));
  ASSERT_NE(arrabel::testing::CellEditor(*grid), nullptr);
  arrabel::testing::PressKey(*arrabel::testing::CellEditor(*grid), Qt::Key_Return, "\r");
  QApplication::processEvents();
  EXPECT_EQ(grid->CellText(0, 1), "Blue");
  EXPECT_EQ(clicks.size(), 1u);
}

// What a cell's text needs to show whole in the table.
int TextWidth(QTableView* t, const std::string& text) {
  return t->fontMetrics().horizontalAdvance(QString::fromStdString(text));
}

// No column cuts a value it holds, a column of short values stays narrow,
// and the last visible column ends at the table's right edge.
void ExpectColumnsFit(QTableView* t, const std::vector<std::vector<std::string>>& rows, int lastColumn) {
  for (size_t c = 0; c < rows[0].size(); ++c) {
    if (t->isColumnHidden(static_cast<int>(c))) continue;
    for (const auto& row : rows) EXPECT_GT(t->columnWidth(static_cast<int>(c)), TextWidth(t, row[c])) << row[c];
  }
  EXPECT_LT(t->columnWidth(0), 60);
  EXPECT_EQ(t->columnViewportPosition(lastColumn) + t->columnWidth(lastColumn), t->viewport()->width());
}

TEST(DataWidgets, ColumnsFitTheirValuesAndTheLastTakesTheFreeWidth) {
  const std::vector<std::vector<std::string>> rows = {
      {"1", "BRCA1 DNA repair associated, breast cancer type 1", "K000000002", "x"}, {"2", "EGFR", "K000000010", "y"}};
  for (short mode : {CSSDataWidget::AddItemMode, CSSDataWidget::UnboundMode}) {
    SCOPED_TRACE(mode);
    RowOwner owner;
    owner.rows = rows;
    CSSDBGrid grid;
    owner.Attach(grid);
    AddColumns(grid, {"ID", "Name", "Barcode", "Note"});
    // A width the window set too small for the values.
    grid.GetColumns().Item(2).SetWidth(30.0f);
    grid.SetDataMode(mode);
    if (mode == CSSDataWidget::UnboundMode)
      grid.SetRows(2);
    else
      for (const auto& row : rows) grid.AddItem(row[0] + "\t" + row[1] + "\t" + row[2] + "\t" + row[3]);
    grid.resize(900, 200);
    grid.show();
    QApplication::processEvents();
    QApplication::processEvents();
    ExpectColumnsFit(grid.Table(), rows, 3);
  }

  // The combo's list opens as wide as its columns need, all of them in view.
  RowOwner owner;
  owner.rows = rows;
  CSSDBCombo combo;
  owner.Attach(combo);
  AddColumns(combo, {"ID", "Name", "Barcode", "Note"});
  combo.SetDataMode(CSSDataWidget::UnboundMode);
  combo.SetRows(2);
  combo.resize(120, 24);
  combo.show();
  combo.DropDown();
  QApplication::processEvents();
  QTableView* t = combo.Table();
  ExpectColumnsFit(t, rows, 3);
  arrabel::testing::SaveScreenshot(*t->window(), "combo-drop-down-fitted");
}

TEST(DataWidgets, LayoutSavedAndLoadedRestoresTheColumns) {
  CSSDBGrid grid;
  AddColumns(grid, {"Plate", "Well"});
  grid.GetColumns().Item(1).SetWidth(70.0f);
  grid.GetColumns().Item(1).SetVisible(false);
  grid.GetColumns().Item(0).SetLocked(true);
  auto file = std::filesystem::temp_directory_path() / ("grid-layout-" + std::to_string(::getpid()));
  ASSERT_EQ(grid.SaveLayout(file.string()), 1);
  CSSDBGrid other;
  AddColumns(other, {"Something else"});
  ASSERT_EQ(other.LoadLayout(file.string()), 1);
  std::filesystem::remove(file);
  ASSERT_EQ(other.GetCols(), 2);
  EXPECT_EQ(other.GetColumns().Item(1).GetCaption(), "Well");
  EXPECT_EQ(other.GetColumns().Item(1).GetWidth(), 70.0f);
  EXPECT_FALSE(other.GetColumns().Item(1).GetVisible());
  EXPECT_TRUE(other.GetColumns().Item(0).GetLocked());
  EXPECT_EQ(other.LoadLayout(file.string()), 0);
  EXPECT_EQ(other.GetCols(), 2);
}

}  // namespace

namespace {

TEST(DataWidgets, GridPrintsHeaderFooterAndRowsToPdfAndExportsTabDelimitedText) {
  CSSDBGrid grid;
  AddColumns(grid, {"Plate", "Well", "Hidden"});
  grid.GetColumns().Item(2).SetVisible(false);
  grid.AddItem("PL0001\tA01\tsecret");
  grid.AddItem("PL0002\tB07\tsecret");
  QObject::connect(&grid, &CSSDBGrid::PrintBegin, [](CSSPrintInfo* info) {
    info->SetPageHeader("Plates printed <date>");
    info->SetPageFooter("Page <page number> at <time>");
  });
  auto dir = std::filesystem::temp_directory_path() / ("grid-print-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  grid.SetPrintOutputFile((dir / "grid.pdf").string());
  // The day may turn while it prints: either day's date is the print's.
  const QDate before = QDate::currentDate();
  ASSERT_EQ(grid.PrintData(CSSDBGrid::PrintAllRows, false, false), 1);
  const QDate after = QDate::currentDate();
  std::string text;
  ASSERT_EQ(arrabel::testing::RunProgram({"pdftotext", "-layout", (dir / "grid.pdf").string(), "-"}, &text), 0);
  EXPECT_TRUE(text.find("Plates printed " + before.toString("MM/dd/yyyy").toStdString()) != std::string::npos ||
              text.find("Plates printed " + after.toString("MM/dd/yyyy").toStdString()) != std::string::npos)
      << text;
  EXPECT_NE(text.find("Page 1 at "), std::string::npos) << text;
  EXPECT_NE(text.find("PL0002"), std::string::npos);
  EXPECT_NE(text.find("B07"), std::string::npos);
  EXPECT_EQ(text.find("secret"), std::string::npos);
  EXPECT_EQ(text.find("<page number>"), std::string::npos);

  // A TAB or line break inside a cell would end its field or line.
  grid.SetCellText(1, 1, "B\t0\r\n7");
  ASSERT_EQ(grid.Export(1, 0, (dir / "grid.txt").string()), 1);
  std::ifstream in(dir / "grid.txt", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, "Plate\tWell\r\nPL0001\tA01\r\nPL0002\tB 0  7\r\n");
  EXPECT_EQ(grid.Export(1, 0, (dir / "no-such-folder" / "x.txt").string()), 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
