// Copying the rows a user selected into another grid or cache, moving one
// row, and removing the selection: what the object searches and the object
// dialogs do with their list grids.

#include <functional>
#include <set>

#include "dialogmanager/Hostrel.h"
#include "platform/core/WaitCursor.h"

namespace hostrel {

namespace {

constexpr const char* kInvalidTransferMode = "Internal Error: Invalid transfer mode.";

// The row's cells joined by tabs, leftmost first.
std::string RowText(CSSDBGrid& grid, const QVariant& bookmark) {
  // Column 0 is read before the loop, so only the later cells get a leading tab: cells A, B, C
  // become A, tab, B, tab, C. The grid needs at least one column.
  CSSColumns columns = grid.GetColumns();
  std::string text = columns.Item(0).CellText(bookmark);
  for (int c = 1; c < grid.GetCols(); ++c) text += '\t' + columns.Item(c).CellText(bookmark);
  return text;
}

std::string AddedMessage(long added) {
  return std::to_string(added) + " item(s) added.\n";
}

}  // namespace

// Returns 1 when at least one row was added, else 0. Column 0 is the key by which duplicates are
// judged. An unbound target gets its rows through targetCache and so cannot do without it; any
// other target takes the rows itself and targetCache is not used.
int CopyGridItems(CSSDBGrid* source, CSSDBGrid* target, int allowDuplicates, CDBQueryResults* targetCache,
                  const char* caption) {
  if (!source || !target) return 0;
  platform::WaitCursor wait;
  // Noted before redrawing is switched, because a target that was hidden on entry is hidden again
  // at the end.
  const bool hidden = target->isHidden();
  CSSSelBookmarks selection = source->GetSelBookmarks();
  const long selected = selection.GetCount();
  if (selected == 0) return 0;
  const bool unbound = target->GetDataMode() == CSSDataWidget::UnboundMode;
  if (unbound && !targetCache) {
    shared::Error(kInvalidTransferMode);
    return 0;
  }

  target->SetRedraw(false);
  long added = 0;
  for (long i = 0; i < selected; ++i) {
    const QVariant bookmark = selection.Item(i);
    const std::string key = source->GetColumns().Item(0).CellText(bookmark);
    if (!allowDuplicates) {
      // The target is searched anew for each selected row, so rows added earlier in this loop
      // count as well. With an empty target and the selected keys A, A, B, the second A is skipped
      // and the message reports 2 of 3.
      const long found = unbound ? targetCache->Find(key, 0, 0, false, true) : SSFindItem(target, key, 0);
      if (found >= 0) continue;
    }
    ++added;
    const std::string text = RowText(*source, bookmark);
    if (unbound)
      InsertUnboundRow(*target, targetCache, text, -1, 0);
    else
      SSAddItem(target, text.c_str(), -1);
  }
  if (added < selected)
    shared::Info("Duplicate values are not allowed.\n" + std::to_string(added) + " of " + std::to_string(selected) +
                     " item(s) were added.",
                 caption);
  else
    shared::Info(AddedMessage(added), caption);
  target->SetRedraw(true);
  if (hidden) target->hide();

  if (added == 0) return 0;
  target->MoveLast();
  return 1;
}

// The grid supplies only the selection, whose bookmarks are read as row numbers of sourceCache;
// the rows go from cache to cache. This function rebinds no control itself.
int CopyDBQueryItems(CSSDBGrid* source, CDBQueryResults* sourceCache, int allowDuplicates, CDBQueryResults* targetCache,
                     const char* caption) {
  if (!source || !sourceCache || !targetCache) return 0;
  CSSSelBookmarks selection = source->GetSelBookmarks();
  const long selected = selection.GetCount();
  if (selected == 0) return 0;

  // Lookups stay off from the duplicate check to the insert, so both caches handle the values in
  // the same form. A return added before they are switched on again would leave both caches
  // without lookups.
  sourceCache->EnableLookups(false);
  targetCache->EnableLookups(false);
  long added = 0;
  for (long i = 0; i < selected; ++i) {
    const int row = selection.Item(i).toInt();
    if (!allowDuplicates && targetCache->Find(sourceCache->Get(row, 0), 0, 0, false, true) >= 0) continue;
    targetCache->InsertRow(sourceCache->GetRow(row), -1, 0);
    ++added;
  }
  sourceCache->EnableLookups(true);
  targetCache->EnableLookups(true);

  if (added < selected)
    shared::Info("Duplicate values are not allowed.\n" + std::to_string(added) + " item(s) were added.", caption);
  else
    shared::Info(AddedMessage(added), caption);
  return added > 0 ? 1 : 0;
}

void MoveGridItems(CSSDBGrid* grid, long up) {
  if (!grid) return;
  CSSSelBookmarks selection = grid->GetSelBookmarks();
  const long selected = selection.GetCount();
  if (selected == 0) return;
  if (selected > 1) {
    shared::Error("You can move only one row at a time.", "Move Row");
    return;
  }
  QVariant bookmark = selection.Item(0);
  const int row = GetRowIndex(*grid, bookmark);
  // The first row cannot go up and the last cannot go down; a negative index means there is no row
  // to move.
  if ((up && row == 0) || (!up && row == grid->GetRows() - 1) || row < 0) return;

  const std::string text = RowText(*grid, bookmark);
  grid->RemoveItem(row);
  // The index applies after the removal. With five rows, moving row 2 up inserts it at 1; moving
  // it down inserts it at 3, behind the row that has slid into place 2.
  SSAddItem(grid, text.c_str(), up ? row - 1 : row + 1);
  // The move starts from the row's old place, so that it lands on the moved
  // row whichever row was current and however the removal moved it.
  grid->SetBookmark(bookmark);
  grid->MoveRecords(up ? -1 : 1);
  ClearSelected(grid);
  SelectCurrentGridRow(grid, 1);
}

int RemoveGridItems(CSSDBGrid* grid, CDBQueryResults* results) {
  if (!grid) return 0;
  CSSSelBookmarks selection = grid->GetSelBookmarks();
  if (selection.GetCount() == 0) return 0;
  const bool unbound = grid->GetDataMode() == CSSDataWidget::UnboundMode;
  if (unbound && !results) {
    shared::Error(kInvalidTransferMode);
    return 0;
  }

  // Highest first keeps the lower row numbers valid while rows go; a row
  // is removed once however it came into the selection.
  std::set<int, std::greater<int>> rows;
  // Every bookmark becomes a row number before the first row is deleted, since a deletion shifts
  // the rows behind it. The loop ends only because entry 0 is taken out on each pass, null
  // bookmarks included.
  while (selection.GetCount() > 0) {
    QVariant bookmark = selection.Item(0);
    selection.Remove(0);
    if (bookmark.isNull()) continue;
    rows.insert(GetRowIndex(*grid, bookmark));
  }
  // With rows 2 and 5 collected, 5 goes first and 2 still means the same row. An unbound grid is
  // rebound and given its new row count once, after all the deletions.
  if (unbound) {
    for (int row : rows) results->DeleteRow(row);
    grid->ReBind();
    grid->SetRows(results->NumRows());
  } else {
    for (int row : rows) grid->RemoveItem(row);
  }
  return 1;
}

// Compares column 0 only and stops at the first selected row of a whose text is found in b. A null
// grid or an empty selection gives 0, the same answer as no duplicate.
int CheckForDuplicates(CSSDBGrid* a, CSSDBGrid* b) {
  if (!a || !b) return 0;
  CSSSelBookmarks selection = a->GetSelBookmarks();
  for (long i = 0; i < selection.GetCount(); ++i)
    if (SSFindItem(b, a->GetColumns().Item(0).CellText(selection.Item(i)), 0) >= 0) return 1;
  return 0;
}

}  // namespace hostrel
