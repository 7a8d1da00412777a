// The attribute definitions editor: per object kind and state, the
// attributes that the Processing dialogs record.

#include <QAbstractItemModel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabBar>
#include <QTableView>
#include <cstdlib>
#include <string>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "platform/core/Exports.h"
#include "platform/core/WaitCursor.h"
#include "platform/core/sqlserver/SingleSelect.h"
#include "processing/Processing.h"
#include "processing/processing/AttributeGrid.h"
#include "processing/processing/Editors.h"

namespace processing {

namespace {

using editors::DriverText;
using editors::Lower;
using editors::OnViewMarker;
using editors::Trimmed;
using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;
using platform::ui::Notification;

constexpr const char* kProduction = "KIVProduction";
constexpr const char* kValidationCaption = "Processing";

// The position in this table is the type code stored in tblAttributes.DataType. AttributeTypeName
// and AttributeTypeCode convert through it, and the grid's type list is filled from it in this
// order. Moving or inserting a name would change the meaning of rows already stored.
const char* const kTypeNames[] = {"Text", "Number", "Date",    "User Name", "List",
                                  "SQL",  "Jump",   "Barcode", "Date Time", "Compute"};
// Kind n is the word at n - 1, so kind 3 is "Sample". The combo box is filled in this order, which
// is why kind_ - 1 selects the right entry.
const char* const kKindWords[] = {"Plate", "KIV", "Sample", "Batch"};

// Built on the first call and returned by reference, so the dialogs share one template. The group
// drop-down is hidden as an item of the dialog because it serves as the list that OnInitDialog
// attaches to the grid's Group column.
const DialogTemplate& EditStatesTemplate() {
  static const DialogTemplate t{
      "Processing",
      0,
      0,
      {
          {IDC_STATIC, ControlKind::Label, "Object Type"},
          {IDC_ATTR_KIND, ControlKind::DropDownList},
          {IDC_ATTR_STATES, ControlKind::TabControl},
          {IDC_ATTR_GRID, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBGrid"},
          {IDC_ATTR_GROUP_DROPDOWN, ControlKind::Custom, "", platform::ui::Hidden, 0, {}, "SSDataWidgets.SSDBDropDown"},
          {IDC_ATTR_ADD, ControlKind::PushButton, "A&dd Attribute..."},
          {IDC_ATTR_UP, ControlKind::PushButton, ""},
          {IDC_ATTR_DOWN, ControlKind::PushButton, ""},
          {IDC_ATTR_EDIT_GROUPS, ControlKind::PushButton, "&Edit Groups..."},
          {IDC_ATTR_APPLY, ControlKind::PushButton, "&Apply"},
          {IDC_ATTR_CLOSE, ControlKind::PushButton, "&Close"},
      }};
  return t;
}

// The fixed description that types without a stored Data show.
const char* Description(int code) {
  // A non-null result decides several things: LoadPage and CellChanged show it as the Data,
  // RowColChanged locks the Data cell, and Store writes NULL so that the description does not
  // reach the database. For the types that return null, Data is the user's own text.
  switch (code) {
    case kDateAttribute:
      return "Current date (MM/DD/YY)";
    case kUserNameAttribute:
      return "User ID (Full Name)";
    case kDateTimeAttribute:
      return "Current date time (MM/DD/YY)";
    default:
      return nullptr;
  }
}

}  // namespace

// The code may come straight from the database, so both ends are checked: 4 gives "List", while -1
// or 10 falls back to "Text".
std::string AttributeTypeName(int code) {
  return code >= 0 && code <= 9 ? kTypeNames[code] : kTypeNames[0];
}

// The match is exact in case and spacing, so the callers trim the cell first. "Date Time" gives 8;
// an empty or unknown name gives 0, the code of "Text".
int AttributeTypeCode(const std::string& name) {
  for (int code = 0; code <= 9; ++code)
    if (name == kTypeNames[code]) return code;
  return 0;
}

// A kind outside 1 to 4 becomes 1, because kind_ - 1 is later used as a combo box index. The
// handlers are only bound here; the grid and the database are first touched in OnInitDialog.
CEditStatesDlg::CEditStatesDlg(int kind, QWidget* parent)
    : platform::ui::Dialog(EditStatesTemplate(), parent), kind_(kind < 1 || kind > 4 ? 1 : kind) {
  OnCommand(IDC_ATTR_ADD, [this] { AddAttribute(); });
  OnCommand(IDC_ATTR_UP, [this] { MoveAttribute(true); });
  OnCommand(IDC_ATTR_DOWN, [this] { MoveAttribute(false); });
  OnCommand(IDC_ATTR_EDIT_GROUPS, [this] { EditGroups(); });
  OnCommand(IDC_ATTR_APPLY, [this] {
    platform::WaitCursor wait;
    // A refused save has put the focus on the cell to mend: it stays there.
    if (Apply()) FocusItem(IDC_ATTR_CLOSE);
  });
  OnCommand(IDC_ATTR_CLOSE, [this] { CloseEditor(); });
  On(IDC_ATTR_STATES, Notification::SelChange, [this] { StateTabChanged(); });
  On(IDC_ATTR_KIND, Notification::SelChange, [this] { KindChanged(); });
}

hostrel::CSSDBGrid* CEditStatesDlg::Grid() const {
  return ItemAs<hostrel::CSSDBGrid>(IDC_ATTR_GRID);
}

QTabBar* CEditStatesDlg::States() const {
  return ItemAs<QTabBar>(IDC_ATTR_STATES);
}

// The id is read from the data of the tab, not from its position. Without a current tab the result
// is 0, and LoadPage then asks for the attributes of state 0.
int CEditStatesDlg::StateOnView() const {
  QTabBar* tabs = States();
  return tabs->currentIndex() < 0 ? 0 : tabs->tabData(tabs->currentIndex()).toInt();
}

bool CEditStatesDlg::OnInitDialog() {
  platform::ui::Dialog::OnInitDialog();
  title_ = Title();
  // The right to edit is checked before anything is set up: without it the dialog ends as
  // cancelled, and the grid gets neither columns nor rows.
  if (!editors::MayEditProcessing(title_.c_str())) {
    EndDialog(platform::IDCANCEL);
    return false;
  }
  ledgerin::GetConnectString(connect_);
  hostrel::CSSDBGrid* grid = Grid();
  int index = 0;
  // This order must agree with the kDef column constants and with the field order of the SELECT in
  // LoadPage, whose rows are joined with tabs. AttributeID is invisible but needed: Store tells
  // new rows from stored ones by it.
  for (auto [caption, visible, width] : {std::tuple{"AttributeID", 0, 40.0f},
                                         {"Attribute", 1, 150.0f},
                                         {"Field Type", 1, 80.0f},
                                         {"Data", 1, 200.0f},
                                         {"Group", 1, 80.0f},
                                         {"Visible", 1, 45.0f},
                                         {"Required", 1, 55.0f},
                                         {"ReadOnly", 1, 55.0f}})
    hostrel::AddColumn(grid, caption, visible, width, index++);
  for (const char* name : kTypeNames) hostrel::AddColumnComboItem(grid, kDefTypeColumn, name);
  hostrel::SetColumnStyle(grid, kDefTypeColumn, 3);
  auto* dropDown = ItemAs<hostrel::CSSDBDropDown>(IDC_ATTR_GROUP_DROPDOWN);
  // The cell takes the name that the first column gives; the store turns it
  // back into the group's id through the look-up.
  hostrel::AddColumn(dropDown, "Name", 1, 100, 0);
  hostrel::AddColumn(dropDown, "GroupID", 1, 40, 1);
  hostrel::SetColumnDropDown(grid, kDefGroupColumn, dropDown);
  // Group is locked so that its text is picked from the attached list. ReadOnly is shown for
  // information: Store leaves it out of its UPDATE and inserts new attributes with 0.
  hostrel::LockGridColumn(grid, kDefGroupColumn, 1);
  hostrel::LockGridColumn(grid, kDefReadOnlyColumn, 1);
  // The grid reports a changed cell as a change of its whole row; a type
  // change is told by the type text the row had before.
  QObject::connect(grid->Table()->model(), &QAbstractItemModel::dataChanged, this,
                   [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                     // The dialog sets loading_ around its own writes. Without this test, filling
                     // the grid or writing new ids into it would count as an edit by the user.
                     if (loading_) return;
                     const long row = topLeft.row();
                     // If row 2 is remembered as "Text" and now reads "Date", CellChanged gets 2
                     // and replaces the Data. If the type text is the same, or the change spans
                     // several rows, it gets -1 and the page is merely marked as modified.
                     const bool typeChanged = topLeft.row() == bottomRight.row() && row >= 0 &&
                                              row < static_cast<long>(lastTypes_.size()) &&
                                              hostrel::GetColText(Grid(), row, kDefTypeColumn) != lastTypes_[row];
                     CellChanged(typeChanged ? static_cast<int>(row) : -1);
                   });
  QObject::connect(grid, &hostrel::CSSDataWidget::CurrentCellChange, this, [this] { RowColChanged(); });

  // An entry starts with its number, as in "3\tSample". KindChanged gets the kind back with atoi,
  // which stops at the tab.
  for (int code = 1; code <= 4; ++code) AddString(IDC_ATTR_KIND, std::to_string(code) + "\t" + kKindWords[code - 1]);
  SetCurSel(IDC_ATTR_KIND, kind_ - 1);
  LoadStates();
  // This follows the loading, so the dialog opens with Apply disabled whatever was reported while
  // the controls were filled.
  SetModified(false);
  if (auto* up = ItemAs<QPushButton>(IDC_ATTR_UP)) up->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
  if (auto* down = ItemAs<QPushButton>(IDC_ATTR_DOWN)) down->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
  return true;
}

// The flag and the Apply button are changed together here, so SaveQuestion asks exactly when there
// is something to apply. Setting modified_ directly would let the two drift apart.
void CEditStatesDlg::SetModified(bool modified) {
  modified_ = modified;
  EnableItem(IDC_ATTR_APPLY, modified);
}

void CEditStatesDlg::LoadStates() {
  SProcessingObject object;
  object.Type = kind_;
  QTabBar* tabs = States();
  GetStateList(connect_.c_str(), object, *tabs);
  {
    // With its signals blocked, the tab bar does not report this selection to StateTabChanged,
    // which would ask about saving and load the page; LoadPage is called once, below.
    const QSignalBlocker quiet(tabs);
    if (tabs->count() > 0) tabs->setCurrentIndex(0);
  }
  stateTab_ = 0;
  stateName_ = tabs->count() > 0 ? tabs->tabText(0).toStdString() : std::string();
  MarkStateTab();
  LoadPage();
}

void CEditStatesDlg::MarkStateTab() {
  QTabBar* tabs = States();
  static const QIcon marker = OnViewMarker();
  // The other tabs are given an empty icon, which takes the marker off the tab that was on view
  // before.
  for (int i = 0; i < tabs->count(); ++i) tabs->setTabIcon(i, i == stateTab_ ? marker : QIcon());
}

void CEditStatesDlg::LoadPage() {
  const std::string state = std::to_string(StateOnView());
  hostrel::CSSDBGrid* grid = Grid();
  auto* dropDown = ItemAs<hostrel::CSSDBDropDown>(IDC_ATTR_GROUP_DROPDOWN);
  loading_ = true;
  while (dropDown->GetRows() > 0) dropDown->RemoveItem(dropDown->GetRows() - 1);
  while (grid->GetRows() > 0) grid->RemoveItem(grid->GetRows() - 1);
  shared::CDatabase db;
  if (shared::OpenDb(db, connect_) == 1) {
    shared::CRecordset groups(&db);
    if (shared::OpenRs(groups, shared::FormatSQL("SELECT GroupID, Name FROM &1.tblStateGroup Where StateID = " + state +
                                                     "  ORDER by ISNULL(DisplayOrder,2000)",
                                                 kProduction)) != 1) {
      shared::Error("Error: " + DriverText(groups.LastException()));
    } else {
      for (; !groups.IsEOF(); groups.MoveNext()) {
        std::string id, name;
        groups.GetFieldValue(static_cast<short>(0), id);
        groups.GetFieldValue(static_cast<short>(1), name);
        hostrel::SSAddItem(dropDown, (Trimmed(name) + "\t" + Trimmed(id)).c_str(), -1);
      }
      shared::CloseRs(groups);
    }
    hostrel::SSAddItem(dropDown, "<Default>\t0", -1);
    // This must come before the attribute rows are built, because GroupName reads the look-up. The
    // query turns a null GroupID into -1, which the look-up names "<Default>".
    LoadGroupLookup(db, state);

    shared::CRecordset rs(&db);
    if (shared::OpenRs(rs, shared::FormatSQL("SELECT AttributeID, Name, CONVERT(CHAR(50),DataType), Data, "
                                             "ISNULL(GroupID, -1), DisplayOrder, Required, ReadOnly  FROM "
                                             "&1.tblAttributes Where StateID=" +
                                                 state + " ORDER by ISNULL(DisplayOrder,2000)",
                                             kProduction)) != 1) {
      shared::Error("Error: " + DriverText(rs.LastException()));
    } else {
      for (; !rs.IsEOF(); rs.MoveNext()) {
        std::string cells[8];
        // The eight fields stand in the order of the grid's columns, so each is rewritten in its
        // own place below; DisplayOrder, the sixth, ends up in the Visible column.
        for (short c = 0; c < 8; ++c) rs.GetFieldValue(c, cells[c]);
        for (std::string& cell : cells) cell = Trimmed(cell);
        const int code = std::atoi(cells[2].c_str());
        if (const char* description = Description(code)) cells[3] = description;
        cells[2] = AttributeTypeName(code);
        // DisplayOrder also says whether an attribute is shown: 12 gives "1", 1003 gives "0". An
        // empty order counts as shown here, although the query sorts it as 2000.
        cells[5] = cells[5].empty() || std::atoi(cells[5].c_str()) < 1000 ? "1" : "0";
        // A group id that has no name stays as its number: an unknown group 7 shows "7", which
        // GroupId turns back into 7 when the row is stored.
        cells[4] = GroupName(std::atoi(cells[4].c_str()), cells[4]);
        std::string row;
        for (int c = 0; c < 8; ++c) row += (c ? "\t" : "") + cells[c];
        hostrel::SSAddItem(grid, row.c_str(), -1);
      }
      shared::CloseRs(rs);
    }
  }
  loading_ = false;
  RememberTypes();
}

void CEditStatesDlg::RememberTypes() {
  hostrel::CSSDBGrid* grid = Grid();
  // The list is indexed by grid row and rebuilt as a whole, since adding or moving a row shifts
  // the others. It must be refreshed after such a change, or the change handler compares a row
  // with the type of another one.
  lastTypes_.clear();
  for (long row = 0; row < grid->GetRows(); ++row) lastTypes_.push_back(hostrel::GetColText(grid, row, kDefTypeColumn));
}

void CEditStatesDlg::CellChanged(int typeRow) {
  hostrel::CSSDBGrid* grid = Grid();
  if (typeRow >= 0) {
    // Data that belonged to the old type is not kept: it is replaced by the fixed description of
    // the new type, or emptied when that type has none.
    const char* description =
        Description(AttributeTypeCode(Trimmed(hostrel::GetColText(grid, typeRow, kDefTypeColumn))));
    // The write below changes a cell itself; loading_ keeps the change handler from calling this
    // method again.
    loading_ = true;
    hostrel::SetCellText(grid, description ? description : "", typeRow, kDefDataColumn);
    loading_ = false;
    RememberTypes();
  }
  SetModified(true);
}

void CEditStatesDlg::RowColChanged() {
  hostrel::CSSDBGrid* grid = Grid();
  const long row = hostrel::GetGridRow(grid);
  if (row < 0) return;
  if (grid->GetCol() == kDefNameColumn) {
    // The lock holds for the whole column, not for one cell, so it is set anew from the current
    // row each time the cursor arrives. The name of a read-only attribute cannot be typed over.
    const bool readOnly = std::atoi(hostrel::GetColText(grid, row, kDefReadOnlyColumn).c_str()) != 0;
    hostrel::LockGridColumn(grid, kDefNameColumn, readOnly ? 1 : 0);
  } else if (grid->GetCol() == kDefDataColumn) {
    // A type that was just picked may still be in the open editor. Committing it first makes the
    // lock follow the new type rather than the old one.
    CommitGridEdit(*grid);
    const int code = AttributeTypeCode(Trimmed(hostrel::GetColText(grid, row, kDefTypeColumn)));
    hostrel::LockGridColumn(grid, kDefDataColumn, Description(code) ? 1 : 0);
  }
}

// True means that the caller may go on: nothing had changed, the save succeeded, or the user
// declined it. Declining clears the flag, so the same edits are not asked about again.
bool CEditStatesDlg::SaveQuestion() {
  if (modified_) {
    if (shared::YesNo("Processing data has changed. Would you like to save your changes? ", title_.c_str()) ==
        platform::IDYES) {
      // A refused or failed save stops the change and keeps the edits.
      if (!Validate() || !Store()) return false;
    }
  }
  SetModified(false);
  return true;
}

void CEditStatesDlg::StateTabChanged() {
  QTabBar* tabs = States();
  // On a refusal the page is not reloaded, so the edits stay in the grid. The lines below use
  // stateTab_ and therefore have to follow this call.
  if (!editors::ConfirmTabChange(tabs, stateTab_, [this] { return SaveQuestion(); })) return;
  stateName_ = tabs->tabText(stateTab_).toStdString();
  LoadPage();
  MarkStateTab();
}

void CEditStatesDlg::KindChanged() {
  // The combo box already shows the new kind when this runs, while kind_ still holds the old one.
  // A refused save puts the selection back to kind_, so that the box and the grid agree.
  const int chosen = GetCurSel(IDC_ATTR_KIND);
  if (!SaveQuestion()) {
    SetCurSel(IDC_ATTR_KIND, kind_ - 1);
    return;
  }
  if (chosen >= 0) kind_ = std::atoi(GetString(IDC_ATTR_KIND, chosen).c_str());
  LoadStates();
}

void CEditStatesDlg::CloseEditor() {
  if (SaveQuestion()) EndDialog(0);
}

void CEditStatesDlg::OnCancel() {
  // Cancelling takes the same way out as the Close button, so unsaved edits are asked about here
  // too.
  CloseEditor();
}

void CEditStatesDlg::AddAttribute() {
  std::string name;
  hostrel::CSSDBGrid* grid = Grid();
  CNewNameDlg ask(grid, &name, "Attribute", this);
  if (ask.DoModal() != platform::IDOK) return;
  // New attributes go after the last shown one.
  long at = 0;
  // With rows shown, hidden, shown, hidden, the result is 3, just after the last shown row. With
  // no shown row it stays 0 and the new attribute goes to the top.
  for (long row = 0; row < grid->GetRows(); ++row)
    if (Trimmed(hostrel::GetColText(grid, row, kDefVisibleColumn)) == "1") at = row + 1;
  loading_ = true;
  // The fields follow the grid's columns. The empty id marks the row as new, which makes Store
  // insert it; the rest is type Text, no Data, the default group, visible, not required and not
  // read-only.
  hostrel::SSAddItem(grid, ("\t" + name + "\tText\t\t" + GroupName(-1, "-1") + "\t1\t0\t0").c_str(),
                     static_cast<int>(at));
  loading_ = false;
  RememberTypes();
  SetModified(true);
  hostrel::SetGridRow(grid, static_cast<int>(at));
  hostrel::ClearSelected(grid);
  hostrel::SelectCurrentGridRow(grid, 1);
  grid->setFocus();
}

void CEditStatesDlg::MoveAttribute(bool up) {
  // The text in an open editor is written to its row before the rows change places.
  CommitGridEdit(*Grid());
  hostrel::MoveGridItems(Grid(), up ? 1 : 0);
  RememberTypes();
  SetModified(true);
}

void CEditStatesDlg::EditGroups() {
  // The edits are settled first because LoadPage refills the grid from the database afterwards and
  // would wipe them out.
  if (!SaveQuestion()) return;
  CEditGroupsDlg groups(kind_, this);
  if (groups.DoModal() != platform::IDCANCEL) LoadPage();
}

bool CEditStatesDlg::Validate() {
  hostrel::CSSDBGrid* grid = Grid();
  // Text still in an open editor is not yet in the grid; without this the checks would see the old
  // cell.
  CommitGridEdit(*grid);
  const long rows = grid->GetRows();
  // Shows the message, puts the cursor in the offending cell and returns false, so that a check
  // can end with "return refuse(...)". The first refusal ends the validation.
  auto refuse = [&](long row, int column, const char* text) {
    shared::Error(text, kValidationCaption);
    hostrel::SetGridRow(grid, static_cast<int>(row));
    grid->SetCol(column);
    grid->setFocus();
    return false;
  };
  for (long row = 0; row < rows; ++row) {
    // Names are compared trimmed and in lower case, so "Colour" and " colour " are the same name.
    const std::string name = Lower(Trimmed(hostrel::GetColText(grid, row, kDefNameColumn)));
    if (name.empty()) return refuse(row, kDefNameColumn, "Please enter an Attribute.");
    std::string data = Trimmed(hostrel::GetColText(grid, row, kDefDataColumn));
    // Data is the default value of a Number attribute and may be left empty; it is checked only
    // when there is some.
    if (AttributeTypeCode(Trimmed(hostrel::GetColText(grid, row, kDefTypeColumn))) == kNumberAttribute &&
        !data.empty() && !shared::IsFloat(data, 1))
      return refuse(row, kDefDataColumn, "Please enter a number.");
    // A stored query runs in every user's grid: only one reading SELECT is
    // taken, so that no query can write, lock or reach the server's files.
    if (AttributeTypeCode(Trimmed(hostrel::GetColText(grid, row, kDefTypeColumn))) == kSqlAttribute && !data.empty()) {
      const std::string refusal = platform::sqlserver::StoredSelectRefusal(data);
      if (!refusal.empty()) {
        const std::string text = "The query of " + Trimmed(hostrel::GetColText(grid, row, kDefNameColumn)) +
                                 " is refused: " + refusal + ".\nA stored query must be one SELECT statement.";
        return refuse(row, kDefDataColumn, text.c_str());
      }
    }
    // Comparing a row with the later ones meets each pair once, and the cursor goes to the second
    // of two equal names.
    for (long later = row + 1; later < rows; ++later)
      if (Lower(Trimmed(hostrel::GetColText(grid, later, kDefNameColumn))) == name)
        return refuse(later, kDefNameColumn, "Attribute name must be unique.");
  }
  return true;
}

void CEditStatesDlg::LoadGroupLookup(shared::CDatabase& db, const std::string& state) {
  // The look-up is emptied before the query, so after a failure it does not hold the groups of
  // another state; GroupName then returns what its caller passes as the alternative.
  groupLookup_.clear();
  shared::CRecordset rs(&db);
  if (shared::OpenRs(rs, shared::FormatSQL("SELECT GroupID, Name FROM &1.tblStateGroup WHERE StateID=" + state +
                                               " UNION SELECT -1, '<Default>' ",
                                           kProduction)) != 1) {
    shared::Error("Error: " + DriverText(rs.LastException()));
    return;
  }
  for (; !rs.IsEOF(); rs.MoveNext()) {
    std::string id, name;
    rs.GetFieldValue(static_cast<short>(0), id);
    rs.GetFieldValue(static_cast<short>(1), name);
    groupLookup_.emplace_back(std::atoi(id.c_str()), Trimmed(name));
  }
  shared::CloseRs(rs);
}

std::string CEditStatesDlg::GroupName(int id, const std::string& otherwise) const {
  for (const auto& [groupId, name] : groupLookup_)
    if (groupId == id) return name;
  return otherwise;
}

int CEditStatesDlg::GroupId(const std::string& cell) const {
  const std::string text = Trimmed(cell);
  for (const auto& [groupId, name] : groupLookup_)
    if (name == text) return groupId;
  // A group the look-up does not know keeps the id it was shown with.
  return std::atoi(text.c_str());
}

// One transaction: a failure leaves the database as it was and the rows as
// typed (new ones still without id), to be corrected and stored again.
bool CEditStatesDlg::Store() {
  hostrel::CSSDBGrid* grid = Grid();
  CommitGridEdit(*grid);
  const std::string state = std::to_string(StateOnView());
  shared::CDatabase db;
  if (shared::OpenDb(db, connect_) != 1) return false;
  // The rollback comes before the message, so the transaction is not kept open while the message
  // box waits for the user.
  auto fail = [&](const std::string& error, const std::string& attribute) {
    db.Rollback();
    std::string text = "Error: " + error;
    if (!attribute.empty()) text += "\nThe attribute " + attribute + " could not be stored; nothing was stored.";
    shared::Error(text, title_.c_str());
    return false;
  };
  if (!db.BeginTrans()) return fail(DriverText(db.LastException()), "");
  std::vector<std::pair<long, long>> newIds;  // row, id: written into the grid once committed
  // Orders are given out anew by row: shown, hidden, shown become 1, 1000, 2. Rows keep their grid
  // order within the shown and within the hidden ones, and the hidden ones follow the shown ones
  // at the next load.
  int shown = 1, hidden = 1000;
  for (long row = 0; row < grid->GetRows(); ++row) {
    auto cell = [&](int column) { return Trimmed(hostrel::GetColText(grid, row, column)); };
    const int code = AttributeTypeCode(cell(kDefTypeColumn));
    const std::string name = "'" + shared::PreProcess(cell(kDefNameColumn).c_str()) + "'";
    const std::string dataText = cell(kDefDataColumn);
    const std::string data =
        Description(code) || dataText.empty() ? "NULL" : "'" + shared::PreProcess(dataText.c_str()) + "'";
    // "<Default>" is -1 in the look-up and 0 in the drop-down: both mean none.
    const int groupId = GroupId(cell(kDefGroupColumn));
    const std::string group = groupId <= 0 ? "NULL" : std::to_string(groupId);
    // Going through atoi turns an empty cell into 0 and lets nothing but a number into the
    // statement.
    const std::string required = std::to_string(std::atoi(cell(kDefRequiredColumn).c_str()));
    const std::string order = std::to_string(cell(kDefVisibleColumn) == "1" ? shown++ : hidden++);
    const int id = std::atoi(cell(kDefIdColumn).c_str());
    std::string sql;
    // A new row has an empty id cell, which reads as 0.
    if (id != 0) {
      sql = "UPDATE &1.tblAttributes SET Name = " + name + ", DataType = " + std::to_string(code) + ", Data = " + data +
            ", DisplayOrder = " + order + ", GroupID = " + group + ", Required = " + required +
            " WHERE AttributeID = " + std::to_string(id);
    } else {
      // The id is drawn on the connection that holds the transaction. A result of 0 means failure,
      // and the reason is then fetched with LastError.
      const long newId = ledgerin::GetNextIndex(db.hdbc(), "NumAttributes", 1, kProduction);
      if (newId == 0) {
        std::string error;
        shared::LastError(error);
        return fail(error, cell(kDefNameColumn));
      }
      newIds.emplace_back(row, newId);
      sql =
          "INSERT INTO &1.tblAttributes (AttributeID, StateID, Name, DisplayOrder, DataType, Data, ReadOnly, "
          "GroupID, Required) VALUES (" +
          std::to_string(newId) + ", " + state + ", " + name + ", " + order + ", " + std::to_string(code) + ", " +
          data + ", 0, " + group + ", " + required + ")";
    }
    if (!db.ExecuteSQL(shared::FormatSQL(sql, kProduction)))
      return fail(DriverText(db.LastException()), cell(kDefNameColumn));
  }
  if (!db.CommitTrans()) return fail(DriverText(db.LastException()), "");
  loading_ = true;
  // The ids reach the grid only after the commit. Written earlier, they would survive a rollback,
  // and the next save would UPDATE rows that do not exist instead of inserting them. loading_
  // keeps these writes from marking the page as modified.
  for (const auto& [row, newId] : newIds)
    hostrel::SetCellText(grid, std::to_string(newId).c_str(), static_cast<int>(row), kDefIdColumn);
  loading_ = false;
  grid->Refresh();
  return true;
}

bool CEditStatesDlg::Apply() {
  // Validate has to run first: Store writes the cells without checking names, numbers or queries.
  if (!Validate() || !Store()) return false;
  SetModified(false);
  return true;
}

int EditStatesDialog() {
  CEditStatesDlg editor(1);
  return editor.DoModal();
}

namespace {

// The main program opens the editor by name ("Edit Processing Attributes").
const platform::ExportRegistration kExports[] = {
    {"processing", "EditStatesDialog", platform::Guarded<&EditStatesDialog>, 14},
};

}  // namespace

}  // namespace processing
