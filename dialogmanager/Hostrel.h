#pragma once
// Hostrel: the dialog manager and the user-interface support that every
// dialog library builds on.
//
//  - CDBQueryResults, the query-result cache behind every grid and combo:
//    rows of typed cells reached through a row order, rendered as text on
//    request, edited in memory, filled by a query on a connection of its own
//    (synchronously, on a worker thread, or one row at a time), with
//    code-to-text look-ups, find and a stable sort.
//  - CBaseDlg, the base of every modeless dialog (and of some modal ones),
//    with the operations through which the dialog manager, the host frames
//    and the query worker reach any dialog.
//  - The dialog manager: the process's one table of open modeless dialogs
//    (31 slots, DialogSlotId) and the host operations through which the
//    main program gives each dialog a frame.
//
// Everything here is used on the user-interface thread, except where a
// comment says otherwise. Nothing throws.

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "common/Shared.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/HostFrames.h"
#include "platform/ui/WindowMessages.h"

namespace hostrel {

class CBaseDlg;

// The private window messages between the libraries (fixed values).
enum : unsigned {
  WM_QUERYDONE = platform::ui::WM_USER + 30,   // posted by a query worker; lParam the cache's address
  WM_REFRESHDLG = platform::ui::WM_USER + 31,  // sent by a host frame: refresh the dialog
  WM_LOCALFIND = platform::ui::WM_USER + 32,   // sent by a host frame: the dialog's own search
};

// ---------------------------------------------------------------------------
// Query-result cache

// Column kinds, which are also the kinds of non-NULL cells.
enum ColumnKind : int { CellNull = 0, ColInteger = 1, ColFloat = 2, ColText = 3, ColDateTime = 4 };

// What a query of the cache does to the grid or combo bound to it; the data
// widgets of the grid layer implement it. ASyncOpen recognises its control
// argument by this class.
class QueryBoundControl {
 public:
  enum class Kind { Grid, Combo };
  virtual ~QueryBoundControl() = default;
  virtual Kind BoundKind() const = 0;
  virtual void SetRedraw(bool redraw) = 0;
  virtual void SetRows(long rows) = 0;
  virtual void ReBind() = 0;
  virtual void Refresh() = 0;
};

// Sets the data source, user and password that caches constructed afterwards
// connect with. Any thread.
void SetGlobalConnection(const std::string& dataSource, const std::string& user, const std::string& password);

class CDBQueryResults {
 public:
  CDBQueryResults();
  // Stops a running query and waits for its worker before anything is freed.
  virtual ~CDBQueryResults();
  CDBQueryResults(const CDBQueryResults&) = delete;
  CDBQueryResults& operator=(const CDBQueryResults&) = delete;

  // --- Columns and rows (rows and columns from 0; the row always first) ---

  // Empties the cache (stopping any query) and makes n text columns; 1.
  long Init(int columns);
  // Kind 1 to 4 of a column; refused (0) once the cache holds rows.
  int SetColType(int column, int kind);
  // The column's kind; 0 for a column out of range.
  int GetColType(int column) const;
  int NumCols() const;
  // Read as it stands: it grows while a worker loads rows.
  int NumRows() const;

  // A cell rendered as text (look-ups applied); empty out of range.
  std::string Get(int row, int column);
  // Get of every row's cell of the column, in row order, under one lock.
  std::vector<std::string> GetColumn(int column);
  // The row's cells joined by tabs (numbers plain, dates with time).
  std::string GetRow(int row);
  // The stored value read as each type (callers use each on its own kind);
  // 0, 0.0, empty text or the zero date for NULL and out of range.
  int GetInt(int row, int column);
  float GetFloat(int row, int column);
  std::string GetCString(int row, int column);
  shared::COleDateTime GetDateTime(int row, int column);

  // Converts text by the column's kind and marks the row changed; 0 out of range.
  int Set(int row, int column, const std::string& text);
  // NULL cell, row marked changed; 0 out of range.
  int Clear(int row, int column);
  // Every cell of the row from tab-separated text (the last field fills the
  // remaining columns); row marked changed. Out of range: a message and 0.
  int UpdateRow(const std::string& text, int row);
  // A row of NULL cells at the row number (-1 appends); its number.
  long InsertRow(int position);
  // A row from tab-separated text placed by a key column: below 0, first
  // (flag set) or last; else after the last row whose key is <= (flag set,
  // ascending) or >= (flag 0, descending) the new one, row 0 when none is.
  long InsertRow(const std::string& text, int keyColumn, int flag);
  // Takes the row out of the row order. Out of range: a message.
  void DeleteRow(int row);
  int Swap(int rowA, int rowB);
  int IsDirty(int row);
  // One row's changed flag, or every row's for -1.
  void ResetDirty(int row);
  // Stops any query; removes the rows, keeps the columns.
  void RemoveAll();
  // Stops any query; removes the rows and the columns.
  void Reset();
  // 0: date-time cells render as dates; other values with the time.
  void SetDateTimeMode(int mode);
  void SetQueryDataPtr(void* data);
  void* GetQueryDataPtr() const;

  // --- Queries ---

  void SetConnection(const std::string& dataSource, const std::string& user, const std::string& password);
  // Runs the query (owner placeholders replaced from the database list) on
  // a connection of its own; every row is in when it returns (none in
  // row-at-a-time mode). 1, or 0 with GetError set.
  int Open(const std::string& databases, const std::string& sql);
  // Runs the query on a worker thread; returns 0 once 40 rows are in or the
  // query has ended. control: a QueryBoundControl widget to re-bind, or
  // anything else (ignored). When the query ends uncancelled the worker
  // posts WM_QUERYDONE with this cache's address to the owner dialog.
  long ASyncOpen(const std::string& databases, const std::string& sql, QWidget* control = nullptr,
                 CBaseDlg* owner = nullptr);
  // Row-at-a-time mode for Open and Fetch.
  void EnableFetch(bool enable);
  // Row-at-a-time mode: the next row replaces the stored one; 0 at the end.
  int Fetch();
  // Cancels the running statement; no query-done message follows. Any thread.
  void Cancel();
  // Waits until no query of this cache runs.
  void WaitForDoneEvent();
  // After a finished asynchronous query, sets the bound control's row count once.
  void UpdateControlRows();
  std::string GetError() const;

  // --- Look-ups, find and sort ---

  // Loads a column's look-up (positions 0 to 99) from a query of (code,
  // text) rows: the number of rows read; 0 for column -1 or an empty text;
  // -1 query not opened, -2 not two columns, -3 error while reading.
  long SetLookup(int column, const std::string& sql);
  // A null text counts as the empty text.
  long SetLookup(int column, const char* sql);
  // Adds or replaces one entry and enables the column's look-up; 1.
  long SetLookup(int column, long code, const std::string& text);
  void EnableLookups(bool enable);
  // The first row from startRow (forward or backward) whose cell matches;
  // -1 when none does.
  long Find(const std::string& value, int column, int startRow, bool partial, bool forward);
  // Stable reorder of the rows by the column; 0 for a column out of range.
  long Sort(int column, bool ascending);

  struct State;

 private:
  std::unique_ptr<State> d_;
};

// ---------------------------------------------------------------------------
// Base dialog

class CBaseDlg : public platform::ui::Dialog {
 public:
  // A modeless dialog's parent is its host frame.
  explicit CBaseDlg(const platform::ui::DialogTemplate& dialogTemplate, QWidget* parent = nullptr);
  ~CBaseDlg() override;

  // Gives the keyboard focus back where the dialog wants it; by default to the dialog.
  virtual void RestoreFocus();
  // Takes and shows a new selection (empty when all dialogs are reset).
  virtual void ResetSelector(const std::string& selection);
  // Reloads the dialog's data; 1 by default.
  virtual int Update();
  // Starts the dialog's own search.
  virtual void LocalFind();
  // Records whether the dialog holds changes not yet applied.
  virtual void SetModified(int modified);
  // An asynchronous query owned by the dialog has ended; results is the
  // cache whose query it was.
  virtual void OnQueryDone(CDBQueryResults* results);

  // A modal child of the dialog is up: the dialog's own window takes no input meanwhile.
  virtual void BeginModalState();
  virtual void EndModalState();

 protected:
  // The base exchanges nothing.
  void DoDataExchange(platform::ui::DataExchange& dx) override;
};

// ---------------------------------------------------------------------------
// Dialog manager

// The fixed slot of each kind of modeless dialog.
enum DialogSlotId : int {
  GenesSlot = 0,
  ElementQuerySlot = 1,
  FreeSlot2 = 2,
  SampleGroupsSlot = 3,
  PlateGroupsSlot = 4,
  SlideGroupsSlot = 5,
  GeneGroupsSlot = 6,
  SlideElementsSlot = 7,
  FreeSlot8 = 8,
  FreeSlot9 = 9,
  SamplesSlot = 10,
  FreeSlot11 = 11,
  SlidesSlot = 12,
  SlideAdjustmentsSlot = 13,
  WebLinksSlot = 14,
  PlatesSlot = 15,
  ElementDisplaySlot = 16,
  PlateReportSlot = 17,
  GraphSlot = 18,
  GeneHierarchySlot = 19,
  ProjectHierarchySlot = 20,
  FreeSlot21 = 21,
  PlateListSlot = 22,
  BatchProcessingSlot = 23,
  LocationMapSlot = 24,
  NavigatorSlot = 25,
  SlideDesignSlot = 26,
  PlateSetSlot = 27,
  SampleBatchSlot = 28,
  FreeSlot29 = 29,
  FreeSlot30 = 30,
};
inline constexpr int kDialogSlotCount = 31;

// The icon number that a slot's launch gives its frame; 0 where the launch
// sets none (and for the free slots).
int SlotIcon(int slot);

// The CtrlDlg operations.
enum CtrlDlgOperation : int {
  CtrlResetSelector = 0,
  CtrlRestoreFocus = 1,
  CtrlUpdate = 2,
  CtrlRestoreFrame = 3,
  CtrlDeleteDialog = 4,
  CtrlCountDialogs = 5,
  CtrlSetDialogSize = 6,
};

using platform::ui::DestroyFrameProc;
using platform::ui::NewFrameProc;
using platform::ui::SetChildProc;
using platform::ui::SetIconProc;

// Installs the host operations; each argument points to a variable that
// holds the operation's address. Installing again replaces them. 1.
int InitDialogManager(NewFrameProc* newFrame, DestroyFrameProc* destroyFrame, SetChildProc* setChild,
                      SetIconProc* setIcon);
// The host operations; before InitDialogManager they do nothing and give 0.
long NewMDIFrame(QWidget** frameWindow, long flags);
long DestroyMDIFrame(long frameId);
long SetMDIChild(long frameId, QWidget* dialogWindow);
long SetMDIIcon(long frameId, long icon);
// Sizes the frame so that its client area holds the dialog exactly, without
// moving it; shows both and gives the dialog the focus.
void SetDialogSize(QWidget* dialog, QWidget* frameWindow);

// Puts the dialog and its frame into a free slot; 0 when the slot is taken.
int RegisterDlg(int slot, CBaseDlg* dialog, QWidget* frameWindow);
CBaseDlg* GetDlg(int slot);
int IsDlgActive(int slot);
// One of the CtrlDlgOperation operations on the slot's dialog.
int CtrlDlg(int operation, int slot, const std::string& text);
// Asks every registered dialog to close (those that refuse stay registered).
void KillOpenDlgs();
// Hands every registered dialog an empty selection.
void ResetOpenDlgs();
// Makes the manager's classes known to a dialog library; kept for the
// libraries' start-up, nothing is needed here.
void AddHOSTRELDynLinkLib();

}  // namespace hostrel

// ---------------------------------------------------------------------------
// Grids and combos over a query-result cache

#include <vector>

#include "platform/ui/grid/DataWidgets.h"

namespace hostrel {

using platform::ui::CSSActiveCell;
using platform::ui::CSSColumn;
using platform::ui::CSSColumns;
using platform::ui::CSSDataWidget;
using platform::ui::CSSDBCombo;
using platform::ui::CSSDBDropDown;
using platform::ui::CSSDBGrid;
using platform::ui::CSSPrintInfo;
using platform::ui::CSSRowBuffer;
using platform::ui::CSSSelBookmarks;

// The grid and combo that a cache's query re-binds (ASyncOpen's control).
// Dialog tables make these for the data-widget class names once Hostrel
// is loaded.
class BoundGrid : public CSSDBGrid, public QueryBoundControl {
 public:
  explicit BoundGrid(QWidget* parent = nullptr) : CSSDBGrid(parent) {}
  Kind BoundKind() const override { return Kind::Grid; }
  void SetRedraw(bool redraw) override { CSSDBGrid::SetRedraw(redraw); }
  void SetRows(long rows) override { CSSDBGrid::SetRows(rows); }
  void ReBind() override { CSSDBGrid::ReBind(); }
  void Refresh() override { CSSDBGrid::Refresh(); }
};

class BoundCombo : public CSSDBCombo, public QueryBoundControl {
 public:
  explicit BoundCombo(QWidget* parent = nullptr) : CSSDBCombo(parent) {}
  Kind BoundKind() const override { return Kind::Combo; }
  void SetRedraw(bool redraw) override { CSSDBCombo::SetRedraw(redraw); }
  void SetRows(long rows) override { CSSDBCombo::SetRows(rows); }
  void ReBind() override { CSSDBCombo::ReBind(); }
  void Refresh() override { CSSDBCombo::Refresh(); }
};

// --- The unbound bridge: a control's events served from the cache ---

void UpdateUnboundControl(CDBQueryResults& results, CSSRowBuffer* rowBuffer, QVariant* startLocation,
                          int readPriorRows);
void UpdatePositionUnboundControl(CDBQueryResults& results, QVariant* startLocation, long numberOfRowsToMove,
                                  QVariant* newLocation);
void WriteUnboundControl(CDBQueryResults& results, CSSRowBuffer* rowBuffer, QVariant* writeLocation);
// Forwards the control's three unbound events to the functions above (what
// every owning dialog's handlers do); the cache must outlive the control.
void ConnectUnboundControl(CSSDataWidget& control, CDBQueryResults& results);

long InsertUnboundRow(CSSDBGrid& grid, CDBQueryResults* results, const std::string& rowText, int keyColumn, int flag);
long InsertUnboundRow(CSSDBCombo& combo, CDBQueryResults* results, const std::string& rowText, int keyColumn, int flag);
void UpdateUnboundRow(CSSDBGrid& grid, CDBQueryResults* results, const std::string& rowText, int row);
void UpdateUnboundRow(CSSDBCombo& combo, CDBQueryResults* results, const std::string& rowText, int row);
// The row now current, or -1.
long DeleteUnboundRow(CSSDBGrid& grid, CDBQueryResults* results, QVariant& bookmark);
long DeleteUnboundRow(CSSDBCombo& combo, CDBQueryResults* results, QVariant& bookmark);
long SelectUnboundComboItem(CSSDBCombo* combo, int row, CDBQueryResults& results);
int UnboundFindItem(QWidget* window, CDBQueryResults& results, const std::string& text, int column);

// The combo's display column: the number in its data-field list from the first blank on.
int ComboDisplayColumn(CSSDBCombo& combo);

// --- Grid and combo helpers (either data mode) ---

void SSAddItem(CSSDBGrid* grid, const char* rowText, int row);
void SSAddItem(CSSDBCombo* combo, const char* rowText, int row);
void SSAddItem(CSSDBDropDown* dropDown, const char* rowText, int row);
int UpdateGridRow(CSSDBGrid* grid, int row, const std::string& rowText, int select);
int UpdateComboRow(CSSDBCombo* combo, const std::string& rowText);
std::string GetColText(CSSDBGrid* grid, int row, int column);
std::string GetComboText(CSSDBCombo* combo, int column);
std::string GetDropDownText(CSSDBDropDown* dropDown, int column);
std::string GetActiveText(CSSDBGrid* grid);
int SetCellText(CSSDBGrid* grid, const char* text, int column);
int SetCellText(CSSDBGrid* grid, const char* text, int row, int column);

long GetGridRow(CSSDBGrid* grid);
long GetComboRow(CSSDBCombo* combo);
int SetGridRow(CSSDBGrid* grid, int row);
int SetComboRow(CSSDBCombo* combo, int row);
int GetRowIndex(CSSDBGrid& grid, QVariant& bookmark);
int GetGridColumn(CSSDBGrid* grid);

int ClearSelected(CSSDBGrid* grid);
int SelectCurrentGridRow(CSSDBGrid* grid, int select);
long GetFirstSelectedRow(CSSDBGrid* grid);
long GetSelectedRow(CSSDBDropDown* dropDown);
int NumItemsSelected(CSSDBGrid* grid, int* lowest, int* highest);
long GetSelGridItems(CSSDBGrid& grid, std::vector<int>& rows);
std::string GetSelGridRowsValue(CSSDBGrid* grid, int column, CDBQueryResults* results);

long SSFindItem(CSSDBGrid* grid, const std::string& text, int column);
long SSFindItem(CSSDBCombo* combo, const std::string& text, int column);
long SelectComboItem(CSSDBCombo* combo, const std::string& text, int column);
bool ProcessSScomboScanBarcode(CSSDBCombo& combo, const char* caption, bool skipUnchanged, CDBQueryResults* results,
                               const char* message);

int AddColumn(CSSDBGrid* grid, const char* caption, int visible, float width, int index);
int AddColumn(CSSDBDropDown* dropDown, const char* caption, int visible, float width, int index);
int RemoveAllColumns(CSSDBGrid* grid);
int RemoveAllColumns(CSSDBDropDown* dropDown);
int RemoveColumn(CSSDBGrid* grid, int index);
int ShowGridColumn(CSSDBGrid* grid, int column, int show);
int LockGridColumn(CSSDBGrid* grid, int column, int lock);
int SetColumnStyle(CSSDBGrid* grid, int column, long style);
int SetGridColumnStyle(CSSDBGrid* grid, int column, long style);
int SetColumnDataType(CSSDBGrid* grid, int column, int type);
int SetGridFieldLen(CSSDBGrid* grid, int column, short length);
int IsColumnCellValid(CSSDBGrid* grid, int column);
int AddColumnComboItem(CSSDBGrid* grid, int column, const char* text);
int RemoveColumnComboItems(CSSDBGrid* grid, int column);
int SetColumnDropDown(CSSDBGrid* grid, int column, CSSDBDropDown* dropDown);

// --- Copying, moving and removing the selected rows of a grid ---
// The duplicate key is column 0, compared whole and without regard to case.

// Copies the source's selected rows (in selection order) to the end of the
// target, skipping rows whose key the target holds unless duplicates are
// allowed, and tells how many were added. An unbound target needs its
// cache. 1 when a row was added, else 0.
int CopyGridItems(CSSDBGrid* source, CSSDBGrid* target, int allowDuplicates, CDBQueryResults* targetCache,
                  const char* caption);
// The same between the caches of an unbound source grid and of a target,
// with look-ups off so that codes compare and copy as numbers; no grid is
// changed (the caller re-binds its target).
int CopyDBQueryItems(CSSDBGrid* source, CDBQueryResults* sourceCache, int allowDuplicates, CDBQueryResults* targetCache,
                     const char* caption);
// Moves the one selected row of an add-item grid up or down by one.
void MoveGridItems(CSSDBGrid* grid, long up);
// Removes the selected rows from the grid, or from its cache when unbound.
// 1 when rows were removed, 0 otherwise.
int RemoveGridItems(CSSDBGrid* grid, CDBQueryResults* results);
// 1 when the key of a selected row of a is in column 0 of b, else 0.
int CheckForDuplicates(CSSDBGrid* a, CSSDBGrid* b);

// Sets the page header and footer of a grid print, from the grid's
// PrintBegin event; the texts may carry "<date>", "<time>", "<page number>".
int SetPrintHeaderAndFooter(CSSPrintInfo* printInfo, const char* header, const char* footer);

}  // namespace hostrel
