#pragma once
// Mouse clicks of a user on the library's grids and data combos: on the
// grid's viewport at the cell's rectangle, on the combo's arrow and then on
// a row of its list, so that the controls' own row handling runs.

#include <QApplication>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "dialogmanager/Hostrel.h"
#include "testing/TestingUi.h"

namespace panelry_test {

// A click (or a double click) on a grid's cell.
inline void ClickCell(hostrel::CSSDBGrid* grid, int row, int column, bool twice = false) {
  QTableView* table = grid->Table();
  const QModelIndex cell = table->model()->index(row, column);
  table->scrollTo(cell);
  const QPoint at = table->visualRect(cell).center();
  QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  if (!twice) return;
  // The second press of a double click arrives as the double-click event.
  QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseRelease(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// A click into a box of an active window, which gives the box the focus as
// a user's click does.
inline void ClickInto(QWidget* box) {
  QWidget* window = box->window();
  window->activateWindow();
  arrabel::testing::PumpUntil([window] { return QApplication::activeWindow() == window; });
  QTest::mouseClick(box, Qt::LeftButton);
}

// Opens a data combo's list with its arrow and clicks the row there.
inline void PickFromList(hostrel::CSSDBCombo* combo, int row) {
  auto* arrow = combo->findChild<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
  QTest::mouseClick(arrow, Qt::LeftButton);
  QTableView* table = combo->Table();
  arrabel::testing::PumpUntil([table] { return table->isVisible(); });
  int column = 0;
  while (column < table->model()->columnCount() - 1 && table->isColumnHidden(column)) ++column;
  const QModelIndex cell = table->model()->index(row, column);
  table->scrollTo(cell);
  QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, table->visualRect(cell).center());
}

}  // namespace panelry_test
