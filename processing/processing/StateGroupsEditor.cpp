// The state groups editor and the small dialog that asks for a new name.

#include <QAbstractItemModel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabBar>
#include <QTableView>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "platform/core/WaitCursor.h"
#include "processing/Processing.h"
#include "processing/processing/AttributeGrid.h"
#include "processing/processing/Editors.h"

namespace processing {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;
using platform::ui::Notification;

constexpr const char* kProduction = "KIVProduction";
constexpr const char* kValidationCaption = "Processing";

const DialogTemplate& EditGroupsTemplate() {
  static const DialogTemplate t{"Edit Groups",
                                0,
                                0,
                                {
                                    {IDC_STATIC, ControlKind::Label, "Object Type"},
                                    {IDC_GROUP_KIND, ControlKind::DropDownList},
                                    {IDC_GROUP_STATES, ControlKind::TabControl},
                                    {IDC_STATIC, ControlKind::Label, "Production Detail"},
                                    {IDC_GROUP_GRID, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBGrid"},
                                    {IDC_GROUP_ADD, ControlKind::PushButton, "A&dd Group"},
                                    {IDC_GROUP_UP, ControlKind::PushButton, ""},
                                    {IDC_GROUP_DOWN, ControlKind::PushButton, ""},
                                    {IDC_GROUP_REMOVE, ControlKind::PushButton, "&Remove Group"},
                                    {IDC_GROUP_APPLY, ControlKind::PushButton, "&Apply"},
                                    {IDC_GROUP_CLOSE, ControlKind::PushButton, "&Close"},
                                }};
  return t;
}

const DialogTemplate& NewNameTemplate() {
  static const DialogTemplate t{"New Name",
                                0,
                                0,
                                {
                                    {IDC_NEW_NAME_LABEL, ControlKind::Label, "New name"},
                                    {IDC_NEW_NAME, ControlKind::Edit},
                                    {platform::IDOK, ControlKind::DefaultButton, "OK"},
                                    {platform::IDCANCEL, ControlKind::PushButton, "Cancel"},
                                }};
  return t;
}

using editors::DriverText;
using editors::Lower;
using editors::OnViewMarker;
using editors::Trimmed;

const char* const kKindWords[] = {"Plate", "KIV", "Probe", "Batch"};

}  // namespace

// ---------------------------------------------------------------------------
// State groups editor

CEditGroupsDlg::CEditGroupsDlg(int kind, QWidget* parent)
    : platform::ui::Dialog(EditGroupsTemplate(), parent), kind_(kind == 0 ? 1 : kind) {
  OnCommand(IDC_GROUP_ADD, [this] { AddGroup(); });
  OnCommand(IDC_GROUP_UP, [this] { MoveGroups(true); });
  OnCommand(IDC_GROUP_DOWN, [this] { MoveGroups(false); });
  OnCommand(IDC_GROUP_REMOVE, [this] { RemoveGroup(); });
  OnCommand(IDC_GROUP_APPLY, [this] {
    platform::WaitCursor wait;
    Apply();
  });
  OnCommand(IDC_GROUP_CLOSE, [this] { CloseEditor(); });
  On(IDC_GROUP_STATES, Notification::SelChange, [this] { StateTabChanged(); });
  On(IDC_GROUP_KIND, Notification::SelChange, [this] { KindChanged(); });
}

hostrel::CSSDBGrid* CEditGroupsDlg::Grid() const {
  return ItemAs<hostrel::CSSDBGrid>(IDC_GROUP_GRID);
}

QTabBar* CEditGroupsDlg::States() const {
  return ItemAs<QTabBar>(IDC_GROUP_STATES);
}

int CEditGroupsDlg::StateOnView() const {
  QTabBar* tabs = States();
  return tabs->currentIndex() < 0 ? 0 : tabs->tabData(tabs->currentIndex()).toInt();
}

bool CEditGroupsDlg::OnInitDialog() {
  platform::ui::Dialog::OnInitDialog();
  if (!editors::MayEditProcessing(title_.c_str())) {
    EndDialog(platform::IDCANCEL);
    return false;
  }
  ledgerin::GetConnectString(connect_);
  for (int code = 1; code <= 4; ++code) AddString(IDC_GROUP_KIND, std::to_string(code) + "\t" + kKindWords[code - 1]);
  SetCurSel(IDC_GROUP_KIND, kind_ >= 1 && kind_ <= 4 ? kind_ - 1 : -1);

  hostrel::CSSDBGrid* grid = Grid();
  hostrel::AddColumn(grid, "ID", 1, 40, kGroupIdColumn);
  hostrel::AddColumn(grid, "Group Name", 1, 200, kGroupNameColumn);
  hostrel::AddColumn(grid, "Visible", 1, 50, kGroupVisibleColumn);
  hostrel::LockGridColumn(grid, kGroupIdColumn, 1);
  // The user's edits of a cell make the data modified; the loader's do not.
  QObject::connect(grid->Table()->model(), &QAbstractItemModel::dataChanged, this, [this] {
    if (!loading_) SetModified(true);
  });

  LoadStates();
  SetModified(false);
  if (auto* up = ItemAs<QPushButton>(IDC_GROUP_UP)) up->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
  if (auto* down = ItemAs<QPushButton>(IDC_GROUP_DOWN)) down->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
  return true;
}

void CEditGroupsDlg::SetModified(bool modified) {
  modified_ = modified;
  EnableItem(IDC_GROUP_APPLY, modified);
}

void CEditGroupsDlg::LoadStates() {
  SProcessingObject object;
  object.Type = kind_;
  QTabBar* tabs = States();
  GetStateList(connect_.c_str(), object, *tabs);
  {
    const QSignalBlocker quiet(tabs);
    if (tabs->count() > 0) tabs->setCurrentIndex(0);
  }
  stateTab_ = 0;
  stateName_ = tabs->count() > 0 ? tabs->tabText(0).toStdString() : std::string();
  MarkStateTab();
  LoadGroups();
}

void CEditGroupsDlg::MarkStateTab() {
  QTabBar* tabs = States();
  static const QIcon marker = OnViewMarker();
  for (int i = 0; i < tabs->count(); ++i) tabs->setTabIcon(i, i == stateTab_ ? marker : QIcon());
}

void CEditGroupsDlg::LoadGroups() {
  hostrel::CSSDBGrid* grid = Grid();
  loading_ = true;
  while (grid->GetRows() > 0) grid->RemoveItem(grid->GetRows() - 1);
  const int stateId = StateOnView();
  const std::string sql = shared::FormatSQL(
      "SELECT GroupID, Name, DisplayOrder FROM &1.tblStateGroup WHERE StateID = " + std::to_string(stateId) +
          "  ORDER by ISNULL(DisplayOrder,2000)",
      kProduction);
  shared::CDatabase db;
  if (shared::OpenDb(db, connect_) == 1) {
    shared::CRecordset rs(&db);
    if (shared::OpenRs(rs, sql) != 1) {
      shared::Error("Error: " + DriverText(rs.LastException()));
    } else {
      while (!rs.IsEOF()) {
        std::string id, name, order;
        if (!rs.GetFieldValue(static_cast<short>(0), id) || !rs.GetFieldValue(static_cast<short>(1), name) ||
            !rs.GetFieldValue(static_cast<short>(2), order)) {
          shared::Error("Error: " + DriverText(rs.LastException()));
          break;
        }
        // A group without an order is shown.
        const bool shown = Trimmed(order).empty() || std::atoi(order.c_str()) < 1000;
        const std::string row = Trimmed(id) + "\t" + Trimmed(name) + "\t" + (shown ? "1" : "0");
        hostrel::SSAddItem(grid, row.c_str(), -1);
        if (!rs.MoveNext() && rs.LastException().IsSet()) {
          shared::Error("Error: " + DriverText(rs.LastException()));
          break;
        }
      }
    }
  }
  loading_ = false;
}

bool CEditGroupsDlg::SaveQuestion() {
  if (modified_) {
    const int answer =
        shared::YesNo("Processing data has changed. Would you like to save your changes? ", title_.c_str());
    // A refused or failed save stops the change and keeps the edits.
    if (answer == platform::IDYES && (!Validate() || !Store())) return false;
  }
  SetModified(false);
  return true;
}

void CEditGroupsDlg::StateTabChanged() {
  QTabBar* tabs = States();
  if (!editors::ConfirmTabChange(tabs, stateTab_, [this] { return SaveQuestion(); })) return;
  stateName_ = tabs->tabText(stateTab_).toStdString();
  LoadGroups();
  MarkStateTab();
}

void CEditGroupsDlg::KindChanged() {
  const int chosen = GetCurSel(IDC_GROUP_KIND);
  if (!SaveQuestion()) {
    SetCurSel(IDC_GROUP_KIND, kind_ - 1);
    return;
  }
  if (chosen >= 0) kind_ = std::atoi(GetString(IDC_GROUP_KIND, chosen).c_str());
  LoadStates();
}

void CEditGroupsDlg::CloseEditor() {
  if (SaveQuestion()) EndDialog(0);
}

void CEditGroupsDlg::OnCancel() {
  CloseEditor();
}

void CEditGroupsDlg::AddGroup() {
  std::string name;
  CNewNameDlg ask(Grid(), &name, "Group", this);
  if (ask.DoModal() != platform::IDOK) return;
  hostrel::CSSDBGrid* grid = Grid();
  const std::string row = "\t" + name + "\t";
  hostrel::SSAddItem(grid, row.c_str(), -1);
  SetModified(true);
  hostrel::SetGridRow(grid, static_cast<int>(grid->GetRows() - 1));
  hostrel::ClearSelected(grid);
  hostrel::SelectCurrentGridRow(grid, 1);
  grid->SetCol(kGroupNameColumn);
}

void CEditGroupsDlg::MoveGroups(bool up) {
  CommitGridEdit(*Grid());
  hostrel::MoveGridItems(Grid(), up ? 1 : 0);
  SetModified(true);
}

void CEditGroupsDlg::RemoveGroup() {
  hostrel::CSSDBGrid* grid = Grid();
  CommitGridEdit(*grid);
  const long row = hostrel::GetFirstSelectedRow(grid);
  if (row < 0) {
    shared::Info("Select a group to delete.", title_.c_str());
    return;
  }
  if (shared::YesNo("You are about to delete\nthe selected group from the database.\nContinue?", title_.c_str()) !=
      platform::IDYES)
    return;
  const std::string id = Trimmed(hostrel::GetColText(grid, row, kGroupIdColumn));
  if (!id.empty()) {
    const std::string state = std::to_string(StateOnView());
    const std::string group = std::to_string(std::atoi(id.c_str()));
    const std::vector<std::string> statements = {
        shared::FormatSQL("UPDATE &1." + GetTypeTable(kind_) +
                              "ProdInfo SET CurGroupID = NULL WHERE CurState = " + state + " AND CurGroupID = " + group,
                          kProduction),
        shared::FormatSQL(
            "UPDATE &1.tblAttributes SET GroupID = NULL WHERE StateID = " + state + " AND GroupID = " + group,
            kProduction),
        shared::FormatSQL("DELETE FROM &1.tblStateGroup WHERE StateID = " + state + " AND GroupID = " + group,
                          kProduction),
    };
    shared::CDatabase db;
    if (shared::OpenDb(db, connect_) != 1) return;
    if (!db.BeginTrans()) {
      shared::Error("Error: " + DriverText(db.LastException()), title_.c_str());
      return;
    }
    for (const std::string& sql : statements) {
      if (!db.ExecuteSQL(sql)) {
        const std::string error = DriverText(db.LastException());
        db.Rollback();
        shared::Error("Error: " + error, title_.c_str());
        return;
      }
    }
    if (!db.CommitTrans()) {
      const std::string error = DriverText(db.LastException());
      db.Rollback();
      shared::Error("Error: " + error, title_.c_str());
      return;
    }
  }
  const bool wasLoading = loading_;
  loading_ = true;
  grid->RemoveItem(row);
  loading_ = wasLoading;
}

bool CEditGroupsDlg::Validate() {
  hostrel::CSSDBGrid* grid = Grid();
  CommitGridEdit(*grid);
  const long rows = grid->GetRows();
  auto refuse = [&](long row, const char* text) {
    shared::Error(text, kValidationCaption);
    hostrel::SetGridRow(grid, static_cast<int>(row));
    grid->SetCol(kGroupNameColumn);
    grid->setFocus();
    return false;
  };
  for (long row = 0; row < rows; ++row) {
    const std::string name = Lower(Trimmed(hostrel::GetColText(grid, row, kGroupNameColumn)));
    if (name.empty()) return refuse(row, "Please enter a Group Name.");
    for (long later = row + 1; later < rows; ++later)
      if (Lower(Trimmed(hostrel::GetColText(grid, later, kGroupNameColumn))) == name)
        return refuse(row, "Group name must be unique.");
  }
  return true;
}

// The next id of the state's groups, its row inserted, inside the caller's
// transaction; false with the driver's text in error.
bool CEditGroupsDlg::NewGroupId(shared::CDatabase& db, int stateId, int& groupId, std::string& error) {
  const std::string state = std::to_string(stateId);
  std::string largest;
  {
    shared::CRecordset rs(&db);
    if (shared::OpenRs(rs, shared::FormatSQL("SELECT MAX(GroupID) FROM &1.tblStateGroup WHERE StateID = " + state,
                                             kProduction)) != 1 ||
        (!rs.IsEOF() && !rs.GetFieldValue(static_cast<short>(0), largest))) {
      error = DriverText(rs.LastException());
      return false;
    }
    shared::CloseRs(rs);
  }
  groupId = Trimmed(largest).empty() ? 1 : std::atoi(largest.c_str()) + 1;
  if (!db.ExecuteSQL(shared::FormatSQL(
          "INSERT INTO &1.tblStateGroup (StateID, GroupID) VALUES (" + state + ", " + std::to_string(groupId) + ")",
          kProduction))) {
    error = DriverText(db.LastException());
    return false;
  }
  return true;
}

// One transaction: a failure leaves the database as it was and the rows as
// typed, to be corrected and stored again.
bool CEditGroupsDlg::Store() {
  hostrel::CSSDBGrid* grid = Grid();
  const int stateId = StateOnView();
  shared::CDatabase db;
  if (shared::OpenDb(db, connect_) != 1) return false;
  auto fail = [&](const std::string& error, const std::string& group) {
    db.Rollback();
    std::string text = "Error: " + error;
    if (!group.empty()) text += "\nThe group " + group + " could not be stored; nothing was stored.";
    shared::Error(text, title_.c_str());
    return false;
  };
  if (!db.BeginTrans()) return fail(DriverText(db.LastException()), "");
  int shown = 1, hidden = 1000;
  for (long row = 0; row < grid->GetRows(); ++row) {
    const std::string name = hostrel::GetColText(grid, row, kGroupNameColumn);
    std::string id = Trimmed(hostrel::GetColText(grid, row, kGroupIdColumn));
    if (id.empty()) {
      int groupId = 0;
      std::string error;
      if (!NewGroupId(db, stateId, groupId, error)) return fail(error, Trimmed(name));
      id = std::to_string(groupId);
    }
    const bool visible = Trimmed(hostrel::GetColText(grid, row, kGroupVisibleColumn)) == "1";
    const int order = visible ? shown++ : hidden++;
    const std::string sql = shared::FormatSQL(
        "UPDATE &1.tblStateGroup SET Name = '" + shared::PreProcess(name.c_str()) +
            "', DisplayOrder = " + std::to_string(order) + " WHERE StateID = " + std::to_string(stateId) +
            " AND GroupID = " + std::to_string(std::atoi(id.c_str())),
        kProduction);
    if (!db.ExecuteSQL(sql)) return fail(DriverText(db.LastException()), Trimmed(name));
  }
  if (!db.CommitTrans()) return fail(DriverText(db.LastException()), "");
  LoadGroups();
  return true;
}

bool CEditGroupsDlg::Apply() {
  if (!Validate() || !Store()) return false;
  SetModified(false);
  return true;
}

// ---------------------------------------------------------------------------
// Name entry

CNewNameDlg::CNewNameDlg(hostrel::CSSDBGrid* grid, std::string* name, const std::string& word, QWidget* parent)
    : platform::ui::Dialog(NewNameTemplate(), parent), grid_(grid), name_(name), word_(word) {
  OnChange(IDC_NEW_NAME, [this] {
    std::string text = ItemText(IDC_NEW_NAME);
    EnableItem(platform::IDOK, !shared::Trim(text).empty());
  });
}

bool CNewNameDlg::OnInitDialog() {
  platform::ui::Dialog::OnInitDialog();
  SetTitle("New " + word_);
  SetItemText(IDC_NEW_NAME_LABEL, "New " + word_ + " name");
  EnableItem(platform::IDOK, false);
  FocusItem(IDC_NEW_NAME);
  SelectText(IDC_NEW_NAME);
  return false;
}

void CNewNameDlg::OnOK() {
  std::string text = ItemText(IDC_NEW_NAME);
  const std::string name = shared::Trim(text);
  if (name.empty()) return;
  long found = -1;
  if (grid_) {
    CommitGridEdit(*grid_);
    found = hostrel::SSFindItem(grid_, name, 1);
  }
  if (found >= 0) {
    shared::Error("The specified " + word_ + " already exist.\nPlease enter unique name.", Title().c_str());
    FocusItem(IDC_NEW_NAME);
    SelectText(IDC_NEW_NAME);
    return;
  }
  if (name_) *name_ = name;
  EndDialog(platform::IDOK);
}

}  // namespace processing
