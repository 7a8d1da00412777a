// The Privileges tab: several users selected at once, privilege objects
// marked for granting ("1") or revoking ("2") in the available grid, and
// the marks applied to the selected users in one step.
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "common/Ledgerin.h"
#include "mainprogram/AdminTabs.h"
#include "mainprogram/Messages.h"
#include "mainprogram/Session.h"
#include "mainprogram/Utilities.h"
#include "mainprogram/UtilitiesWindow.h"
#include "platform/core/MessageBox.h"

namespace tessaly::tabPriveleges {

// True from the first mark until the marks are saved or cancelled.
bool PrivilegeEditMode = false;

namespace {

// Null until InitPrivilegesTab runs; the selection handlers test it because the grids are built
// and connected independently of it.
QWidget* form = nullptr;
bool filled = false;
// The users whose granted privileges the tab shows (their NIDs).
std::vector<std::string> shownUsers;

GridControl& Users() {
  // Controls are found by object name, so these names have to match the ones BuildTab gives out.
  return FormControl<GridControl>(form, "sgrdPPAllUsers");
}
GridControl& Available() {
  return FormControl<GridControl>(form, "sgrdPPAvailPriveleges");
}
GridControl& Granted() {
  return FormControl<GridControl>(form, "sgrdPPGrantedPriveleges");
}

void ConfigurePrivilegeButtons() {
  try {
    OpenDatabase();
    // Without this privilege Add and Remove keep their present state, which is disabled from
    // BuildTab on.
    if (ledgerin::VerifyPrivilege(GetUserID(), "Create User") == 1) {
      FormControl<QWidget>(form, "cmdAdd").setEnabled(HasSelectedRow(Users()));
      FormControl<QWidget>(form, "cmdRemove").setEnabled(true);
    }
    // Apply is switched on only by SetEditMode, once there are marks to save.
    FormControl<QWidget>(form, "cmdModifyPriv").setEnabled(false);
    CloseQuietly();
  } catch (const ArrabelError& e) {
    CloseQuietly();
    ShowMessage("Error verifying privileges " + e.Description());
  }
}

void FillAllUsersGrid() {
  try {
    RemoveAllRows(Users());
    OpenDatabase();
    long id = 0;
    std::string text;
    // An id of 0 ends the list. User 1 is left out of the grid and so cannot be selected here.
    for (NextUser(id, text); id != 0; NextUser(id, text))
      if (id != 1) Users().AddItem(JoinFields({std::to_string(id), text}));
    CloseQuietly();
  } catch (const ArrabelError& e) {
    CloseQuietly();
    ShowMessage(e.Description());
  }
}

void FillAvailablePrivileges() {
  FillPrivilegeObjects(Available(), true);
}

std::vector<std::string> SelectedUsers() {
  std::vector<std::string> ids;
  platform::ui::CSSSelBookmarks sel = Users().GetSelBookmarks();
  for (long i = 0; i < sel.GetCount(); ++i)
    ids.push_back(GetRowCellValue(Users(), "NID", Users().AddItemRowIndex(sel.Item(i))));
  // Sorted so that comparing with shownUsers does not depend on the order in which the rows were
  // selected.
  std::sort(ids.begin(), ids.end());
  return ids;
}

// The objects the user holds now, read before anything is granted.
std::set<long> HeldObjects(long userId) {
  std::set<long> held;
  // The same variable goes into every call, and any result other than 1 ends the list. The
  // database has to be open already.
  long id = 0;
  std::string name;
  while (ledgerin::GetUserPrivileges(userId, &id, name) == 1) held.insert(id);
  return held;
}

}  // namespace

void BuildTab(UtilitiesWindow& window, QWidget* container) {
  const std::vector<std::pair<std::string, std::string>> objectColumns = {
      {"NID", ""}, {"Name", "Name"}, {"Type", ""}, {"State", ""}};
  auto* users = NewGrid("sgrdPPAllUsers", {{"NID", ""}, {"Name", "All Users"}}, true);
  auto* available = NewGrid("sgrdPPAvailPriveleges", objectColumns, true);
  auto* granted = NewGrid("sgrdPPGrantedPriveleges", objectColumns, true);
  // The NID column is hidden but needed: users and privileges are identified by it when marks are
  // made and saved.
  for (auto* grid : {users, available, granted}) grid->GetColumns().Item(0).SetVisible(false);
  auto* add = new QPushButton("A&dd");
  auto* remove = new QPushButton("&Remove");
  auto* apply = new QPushButton("&Apply ");
  auto* cancel = new QPushButton("Ca&ncel");
  add->setObjectName("cmdAdd");
  remove->setObjectName("cmdRemove");
  apply->setObjectName("cmdModifyPriv");
  cancel->setObjectName("cmdCancelPrv");
  for (auto* b : {add, remove, apply}) b->setEnabled(false);
  auto* layout = new QGridLayout(container);
  layout->addWidget(new QLabel("All Users"), 0, 0);
  layout->addWidget(new QLabel("Available Privileges"), 0, 1);
  layout->addWidget(new QLabel("Granted Privileges"), 0, 3);
  layout->addWidget(users, 1, 0);
  layout->addWidget(available, 1, 1);
  auto* moves = new QVBoxLayout;
  moves->addStretch();
  moves->addWidget(add);
  moves->addWidget(remove);
  moves->addStretch();
  layout->addLayout(moves, 1, 2);
  layout->addWidget(granted, 1, 3);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(apply);
  buttons->addWidget(cancel);
  layout->addLayout(buttons, 2, 0, 1, 4);

  QObject::connect(add, &QPushButton::clicked, [] { AddSelectedPrivileges(); });
  QObject::connect(remove, &QPushButton::clicked, [] { RemoveSelectedPrivileges(); });
  QObject::connect(apply, &QPushButton::clicked, [] { SavePrivilegeChanges(); });
  QObject::connect(cancel, &QPushButton::clicked, [] { CancelEdit(); });
  QObject::connect(users, &GridControl::RowColChange, [] {
    if (form) UserSelectionChanged();
  });
  InstallLetterKeys(*users, [] { UserSelectionChanged(); });
  // A click on the current row, or a Ctrl+click, changes the selected
  // users without moving the current row: the granted list follows the
  // selection once the click is done.
  QObject::connect(
      users->Table()->selectionModel(), &QItemSelectionModel::selectionChanged, users,
      [] {
        // Does nothing while marks are pending or when the list already shows these users, so a
        // click that also moved the current row does not load the list twice.
        if (form && !PrivilegeEditMode && Users().isEnabled() && SelectedUsers() != shownUsers) UserSelectionChanged();
      },
      Qt::QueuedConnection);
  InstallLetterKeys(*available, nullptr);
  InstallLetterKeys(*granted, nullptr);
  (void)window;
}

// Resets the tab's shared state for a new window; from here on the control lookups go to that
// window.
void InitPrivilegesTab(UtilitiesWindow& window) {
  form = &window;
  filled = false;
  shownUsers.clear();
  PrivilegeEditMode = false;
}

void InvalidatePrivilegesTab() {
  filled = false;
}

void ShowPrivilegesTab() {
  QApplication::processEvents();
  // The buttons are set on every showing, while the grids are filled only once until
  // InvalidatePrivilegesTab asks for it again.
  ConfigurePrivilegeButtons();
  if (filled) return;
  try {
    RemoveAllRows(Available());
    RemoveAllRows(Granted());
    FillAllUsersGrid();
    FillAvailablePrivileges();
    filled = true;
  } catch (const ArrabelError& e) {
    ShowMessage(e.Description());
  }
}

void UserSelectionChanged() {
  // Pending marks are saved before the list is reloaded, because the reload would replace the rows
  // that show them.
  if (PrivilegeEditMode) SavePrivilegeChanges();
  ShowGrantedPrivileges();
}

void ShowGrantedPrivileges() {
  try {
    if (IsGridEmpty(Users())) return;
    if (PrivilegeEditMode) {
      // Met only when the edit mode is still on here, for instance after a save that ended early
      // because the user answered No to its question.
      if (platform::MessageBox("Would you like to save your changes?", "Privileges", platform::MB_YESNO) ==
          platform::IDYES) {
        SavePrivilegeChanges();
        SetEditMode(false);
      }
    }
    PrivilegeEditMode = false;
    ConfigurePrivilegeButtons();
    RemoveAllRows(Granted());
    // Recorded even when several users are selected and nothing is listed, so that the queued
    // selection handler sees this selection as handled.
    shownUsers = SelectedUsers();
    OpenDatabase();
    // Only a single user's privileges are listed; with none or several selected the granted grid
    // stays empty.
    if (Users().GetSelBookmarks().GetCount() == 1) {
      const long user = QString::fromStdString(GetSelectedCellText(Users(), "NID")).toLong();
      long id = 0;
      std::string name;
      while (ledgerin::GetUserPrivileges(user, &id, name) == 1)
        Granted().AddItem(JoinFields({std::to_string(id), TrimNullString(name)}));
    }
    CloseQuietly();
  } catch (const ArrabelError& e) {
    CloseQuietly();
    ShowMessage(e.Description());
  }
}

// Switching on locks the user grid, so the selection the marks are meant for cannot change.
// Switching off wipes the marks and reloads the granted list from the database, which also drops
// rows that were added or removed only on screen.
void SetEditMode(bool on) {
  HourglassOn();
  try {
    if (on) {
      PrivilegeEditMode = true;
      Users().setEnabled(false);
    } else {
      // Cleared before ShowGrantedPrivileges is called below, which would otherwise ask about
      // saving and come back here.
      PrivilegeEditMode = false;
      for (long row = 0; row < Available().GetRows(); ++row) SetCellText(Available(), "0", row, "State");
      Users().setEnabled(true);
      ShowGrantedPrivileges();
    }
    // Comes last because ShowGrantedPrivileges resets the buttons on its way.
    FormControl<QWidget>(form, "cmdModifyPriv").setEnabled(on);
  } catch (const ArrabelError& e) {
    ShowMessage(e.Description());
  }
  HourglassOff();
}

void CancelEdit() {
  SetEditMode(false);
}

// Changes only the grids: the selected objects are marked and copied to the granted list, and the
// database is left alone until SavePrivilegeChanges.
void AddSelectedPrivileges() {
  try {
    GridControl& available = Available();
    if (!HasSelectedRow(available)) return;
    available.SetRedraw(false);
    platform::ui::CSSSelBookmarks sel = available.GetSelBookmarks();
    for (long i = 0; i < sel.GetCount(); ++i) {
      const long row = available.AddItemRowIndex(sel.Item(i));
      // Adding an object marked for revoking cancels that mark: "2" goes back to "0" and the save
      // skips the row. Any other state becomes "1".
      SetCellText(available, GetRowCellValue(available, "State", row) == "2" ? "0" : "1", row, "State");
    }
    available.SetRedraw(true);
    CopySelectedRows(available, Granted(), true, 7);
    SetEditMode(true);
  } catch (const ArrabelError& e) {
    ShowMessage(e.Description());
  }
}

void RemoveSelectedPrivileges() {
  try {
    GridControl& available = Available();
    GridControl& granted = Granted();
    if (!HasSelectedRow(granted)) return;
    available.SetRedraw(false);
    granted.SetRedraw(false);
    platform::ui::CSSSelBookmarks sel = granted.GetSelBookmarks();
    for (long i = 0; i < sel.GetCount(); ++i) {
      // The two grids order their rows independently, so a granted row is matched to its available
      // row by the NID in column 0.
      const std::string id = GetCellText(granted, granted.AddItemRowIndex(sel.Item(i)), 0);
      for (long row = 0; row < available.GetRows(); ++row) {
        if (GetCellText(available, row, 0) != id) continue;
        // The mirror of adding: an object marked "1" but not yet saved returns to "0", and any
        // other is marked "2".
        SetCellText(available, GetRowCellValue(available, "State", row) == "1" ? "0" : "2", row, "State");
      }
    }
    available.SetRedraw(true);
    granted.SetRedraw(true);
    // Done after the loop, which still needs the selected rows to read their ids.
    RemoveSelectedRows(granted);
    SetEditMode(true);
  } catch (const ArrabelError& e) {
    ShowMessage(e.Description());
  }
}

void SavePrivilegeChanges() {
  HourglassOn();
  try {
    GridControl& users = Users();
    GridControl& available = Available();
    platform::ui::CSSSelBookmarks sel = users.GetSelBookmarks();
    if (sel.GetCount() == 0) {
      // Both early exits restore the cursor themselves and leave the marks and the edit mode as
      // they are, so the user can correct the selection or cancel.
      HourglassOff();
      platform::MessageBox("No users are selected", "Priveleges", platform::MB_OK | platform::MB_ICONSTOP);
      return;
    }
    if (IsGridEmpty(Granted()) && platform::MessageBox("Are you sure you want to remove all privileges?", "Privileges",
                                                       platform::MB_YESNO) != platform::IDYES) {
      HourglassOff();
      return;
    }
    // The users and marks are copied out of the grids first, so the database work below no longer
    // depends on grid state.
    std::vector<long> ids;
    for (long i = 0; i < sel.GetCount(); ++i)
      ids.push_back(QString::fromStdString(GetRowCellValue(users, "NID", users.AddItemRowIndex(sel.Item(i)))).toLong());
    std::vector<std::pair<long, std::string>> marks;
    for (long row = 0; row < available.GetRows(); ++row)
      marks.emplace_back(QString::fromStdString(GetRowCellValue(available, "NID", row)).toLong(),
                         GetCellText(available, row, "State"));
    OpenDatabase();
    // One transaction per user. A grant the user holds already is skipped:
    // the pair is the key of the grants, and held twice means nothing more.
    for (long user : ids) {
      const std::set<long> held = HeldObjects(user);
      bool ok = ledgerin::BeginTransaction() == 1;
      for (const auto& [object, state] : marks) {
        // The first failure stops the remaining marks of this user.
        if (!ok) break;
        if (state == "1" && !held.count(object)) ok = ledgerin::AddPrivilege(user, object) == 1;
        // Revoking applies only when one user is selected, the one case in which the granted list
        // was loaded from the database. With several users a "2" mark is passed over and only
        // grants are made.
        if (state == "2" && ids.size() == 1) ok = ledgerin::RemovePrivilege(user, object) == 1;
      }
      // Passes 0 after full success and 1 after a failure. A failure for one user is reported and
      // the loop goes on to the next, so users already handled keep their changes.
      ledgerin::EndTransaction(ok ? 0 : 1);
      if (!ok)
        ShowMessage("Unable to change the privileges of user " + std::to_string(user) +
                    "; that user's privileges were left as they were.");
    }
    for (long row = 0; row < available.GetRows(); ++row) SetCellText(available, "0", row, "State");
    // Closed before leaving the edit mode, because SetEditMode reloads the granted list and opens
    // the database again for it.
    CloseQuietly();
    SetEditMode(false);
  } catch (const ArrabelError& e) {
    CloseQuietly();
    ShowMessage(e.Description());
  }
  HourglassOff();
}

}  // namespace tessaly::tabPriveleges
