// Grids and combos in unbound mode: the rows live in a CDBQueryResults and
// the control reads them through its events, which are served here.

#include <cstdlib>

#include "dialogmanager/Hostrel.h"
#include "platform/ui/Dialog.h"

namespace hostrel {

namespace {

// A bookmark is the row's number in the cache, so the handlers get the row back with toInt. It
// names a position, not a record: once row 2 is deleted, bookmark 2 means the row that followed
// it.
QVariant Bookmark(long row) {
  return QVariant(static_cast<qint32>(row));
}

// Once Hostrel is loaded, dialog tables make the controls that a cache's
// query can re-bind.
const bool g_boundClasses = [] {
  using platform::ui::DialogControl;
  platform::ui::RegisterControlClass("SSDataWidgets.SSDBGrid", [](const DialogControl&, QWidget* parent) -> QWidget* {
    return new BoundGrid(parent);
  });
  platform::ui::RegisterControlClass("SSDataWidgets.SSDBCombo", [](const DialogControl&, QWidget* parent) -> QWidget* {
    return new BoundCombo(parent);
  });
  return true;
}();

void ShowComboRow(CSSDBCombo& combo, CDBQueryResults& results, long row) {
  combo.SetText(results.Get(static_cast<int>(row), ComboDisplayColumn(combo)));
}

}  // namespace

// The display column is the number behind the first blank of the field list: "Data 2" gives 2, as
// atoi skips the blank itself. A list without a blank, or with no number after it, gives column 0.
int ComboDisplayColumn(CSSDBCombo& combo) {
  std::string list = combo.GetDataFieldList();
  auto blank = list.find(' ');
  return blank == std::string::npos ? 0 : std::atoi(list.c_str() + blank);
}

// Fills the control's buffer with the rows next to startLocation, which is itself not delivered
// again. The buffer's row count is the number wanted on entry and the number delivered on return.
void UpdateUnboundControl(CDBQueryResults& results, CSSRowBuffer* rowBuffer, QVariant* startLocation,
                          int readPriorRows) {
  const long n = results.NumRows();
  const int c = results.NumCols();
  if (n == 0) {
    if (rowBuffer) rowBuffer->SetRowCount(0);
    return;
  }
  const bool prior = readPriorRows != 0;
  long r;
  // No start location means reading from an end: the last row when reading backwards, else the
  // first. Otherwise reading begins one row beyond the start, so start 9 gives row 10 forwards and
  // row 8 backwards.
  if (!startLocation || startLocation->isNull())
    r = prior ? n - 1 : 0;
  else
    r = startLocation->toInt() + (prior ? -1 : 1);
  if (!rowBuffer) return;
  const short readType = rowBuffer->GetReadType();
  const long wanted = rowBuffer->GetRowCount();
  long delivered = 0;
  for (long i = 0; i < wanted; ++i) {
    // Running off either end cuts the block short. With 12 rows, start 9 and 5 rows wanted, rows
    // 10 and 11 are delivered and the count becomes 2.
    if (r < 0 || r >= n) break;
    // Other read types get bookmarks without cell values.
    if (readType == 0 || readType == 2)
      for (int j = 0; j < c; ++j)
        rowBuffer->SetValue(i, static_cast<short>(j), QString::fromStdString(results.Get(static_cast<int>(r), j)));
    rowBuffer->SetBookmark(i, Bookmark(r));
    ++delivered;
    r += prior ? -1 : 1;
  }
  rowBuffer->SetRowCount(delivered);
}

// Works out the bookmark that lies numberOfRowsToMove away from the start: start 10 and move -3
// give 7. A null start counts as row 0 and is also written back to the caller's variant.
void UpdatePositionUnboundControl(CDBQueryResults& results, QVariant* startLocation, long numberOfRowsToMove,
                                  QVariant* newLocation) {
  if (!startLocation || !newLocation) return;
  if (startLocation->isNull()) *startLocation = Bookmark(0);
  long location = startLocation->toInt() + numberOfRowsToMove;
  *newLocation = Bookmark(location);
  if (location > 0) results.UpdateControlRows();
}

// Stores the buffer's row 0 into the cache row named by writeLocation. A null value leaves that
// column's cell as it is, so a control can pass just the columns that were edited.
void WriteUnboundControl(CDBQueryResults& results, CSSRowBuffer* rowBuffer, QVariant* writeLocation) {
  if (!rowBuffer || !writeLocation || writeLocation->isNull()) return;
  const int row = writeLocation->toInt();
  for (int i = 0; i < results.NumCols(); ++i) {
    QVariant value = rowBuffer->GetValue(0, static_cast<short>(i));
    if (value.isNull()) continue;
    // Numbers and dates arrive as variants of their own; their text form is what Set converts.
    results.Set(row, i, value.toString().toStdString());
  }
}

// The handlers hold the cache by reference and stay connected as long as the control lives, so the
// cache must outlive the control or be disconnected first. Connecting the same control twice would
// serve each event twice.
void ConnectUnboundControl(CSSDataWidget& control, CDBQueryResults& results) {
  QObject::connect(&control, &CSSDataWidget::UnboundReadData,
                   [&results](CSSRowBuffer* buffer, QVariant* start, bool prior) {
                     UpdateUnboundControl(results, buffer, start, prior ? 1 : 0);
                   });
  QObject::connect(&control, &CSSDataWidget::UnboundPositionData,
                   [&results](QVariant* start, long move, QVariant* location) {
                     UpdatePositionUnboundControl(results, start, move, location);
                   });
  QObject::connect(&control, &CSSDataWidget::UnboundWriteData,
                   [&results](CSSRowBuffer* buffer, QVariant* at) { WriteUnboundControl(results, buffer, at); });
}

// The cache is changed first; the rebind and the new row count then make the grid read it again.
// Returns the row number the cache reports, or -1 without a cache.
long InsertUnboundRow(CSSDBGrid& grid, CDBQueryResults* results, const std::string& rowText, int keyColumn, int flag) {
  if (!results) return -1;
  long row = results->InsertRow(rowText, keyColumn, flag);
  grid.ReBind();
  grid.SetRows(results->NumRows());
  return row;
}

// Beyond what the grid version does, the combo is moved to the new row and its text is set from
// the display column.
long InsertUnboundRow(CSSDBCombo& combo, CDBQueryResults* results, const std::string& rowText, int keyColumn,
                      int flag) {
  if (!results) return -1;
  combo.SetListAutoValidate(false);
  long row = results->InsertRow(rowText, keyColumn, flag);
  combo.ReBind();
  combo.SetRows(results->NumRows());
  combo.SetBookmark(Bookmark(row));
  ShowComboRow(combo, *results, row);
  return row;
}

void UpdateUnboundRow(CSSDBGrid& grid, CDBQueryResults* results, const std::string& rowText, int row) {
  if (!results) return;
  // Redrawing is held back until both the refresh and the row count are done.
  grid.SetRedraw(false);
  results->UpdateRow(rowText, row);
  grid.Refresh();
  grid.SetRows(results->NumRows());
  grid.SetRedraw(true);
}

void UpdateUnboundRow(CSSDBCombo& combo, CDBQueryResults* results, const std::string& rowText, int row) {
  if (!results) return;
  results->UpdateRow(rowText, row);
  combo.Refresh();
}

namespace {

// Shared by grids and combos; combo is null for a grid and otherwise the same object as control,
// needed for the steps that only a combo has. Returns the row that is current afterwards, or -1
// when there was nothing to delete or no row is left.
template <class Control>
long DeleteRow(Control& control, CDBQueryResults* results, QVariant& bookmark, CSSDBCombo* combo) {
  if (!results || results->NumRows() == 0) return -1;
  if (combo) combo->SetListAutoValidate(false);
  long r = bookmark.toInt();
  results->DeleteRow(static_cast<int>(r));
  long m = results->NumRows();
  control.ReBind();
  control.SetRows(m);
  if (m == 0) {
    if (combo) combo->SetText("");
    return -1;
  }
  // The position normally stays and now shows the next row. Only after deleting the last row is
  // there none: deleting row 4 of 5 leaves m at 4, so r steps back to 3 and the caller's bookmark
  // follows.
  if (r == m) {
    --r;
    bookmark = Bookmark(r);
  }
  control.SetBookmark(Bookmark(r));
  if (combo) ShowComboRow(*combo, *results, r);
  return r;
}

}  // namespace

long DeleteUnboundRow(CSSDBGrid& grid, CDBQueryResults* results, QVariant& bookmark) {
  return DeleteRow(grid, results, bookmark, nullptr);
}

long DeleteUnboundRow(CSSDBCombo& combo, CDBQueryResults* results, QVariant& bookmark) {
  return DeleteRow(combo, results, bookmark, &combo);
}

// A negative row selects the first one. Returns the row selected, or -1 for a null or empty combo.
long SelectUnboundComboItem(CSSDBCombo* combo, int row, CDBQueryResults& results) {
  if (!combo) return -1;
  combo->SetListAutoValidate(false);
  if (combo->GetRows() == 0) return -1;
  if (row < 0) row = 0;
  SetComboRow(combo, row);
  ShowComboRow(*combo, results, row);
  return row;
}

int UnboundFindItem(QWidget*, CDBQueryResults& results, const std::string& text, int column) {
  // Empty text counts as not found, so it never selects a row with an empty cell.
  if (text.empty()) return -1;
  return static_cast<int>(results.Find(text, column, 0, false, true));
}

}  // namespace hostrel
