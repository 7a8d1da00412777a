#pragma once
// The administration tabs of the utilities window (Databases, Companies,
// Users, Privileges). Each tab is a module bound to the window when it
// loads; it reaches the window's controls by their object names, fills its
// lists at its first showing and runs the operations that the window's
// event handlers call. Every database step opens the main program's
// connection before it and closes it after it, also after an error.
#include <QWidget>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "mainprogram/DataAccess.h"
#include "mainprogram/GridHelpers.h"

class QGridLayout;

namespace tessaly {

class UtilitiesWindow;

// The control of the bound form with that object name; raises when the
// form has none.
template <class T>
T& FormControl(QWidget* form, const char* name) {
  T* control = form ? form->findChild<T*>(QString::fromLatin1(name)) : nullptr;
  if (!control) RaiseError(-31, std::string("The control ") + name + " was not found.");
  return *control;
}

// A letter key A to Z in the grid moves it to the next row whose "Name"
// starts with that letter, then calls after.
void InstallLetterKeys(GridControl& grid, std::function<void()> after);

// Closes the connection after an error, ignoring errors of the closing.
void CloseQuietly();

// Building the forms: a labelled text box (multi-line boxes are plain text
// edits) added as a row of the layout, and the text of either kind.
QWidget* AddTextRow(QGridLayout& layout, int row, const char* label, const char* name, bool multiLine = false,
                    int column = 0);
std::string TextOf(QWidget& box);
void SetTextOf(QWidget& box, const std::string& text);
// At most length characters (not bytes) of the text.
std::string CutCharacters(const std::string& text, int length);
// A locked grid of the named columns, with its object name.
platform::ui::CSSDBGrid* NewGrid(const char* name, const std::vector<std::pair<std::string, std::string>>& columns,
                                 bool multiSelect = false);

// A tab of a list and its details: the grid at the left, the details with a
// row of buttons (object name, caption, click) below them at the right. A
// null name leaves a stretch in the row.
struct TabButton {
  const char* name;
  const char* caption;
  std::function<void()> click;
};
void PlaceListAndDetails(QWidget* container, QWidget* grid, QWidget* details, const std::vector<TabButton>& buttons);

// The privilege objects of types 1 to 5 that the logged-on user holds, a
// row of id, name and type each (and the mark "0" with withMark), in place
// of the grid's rows.
void FillPrivilegeObjects(GridControl& grid, bool withMark);

// The wrapper of the database layer's creation dialog: created and the new
// id, both left untouched when the dialog was cancelled.
void CreateDatabase(bool& created, long& id);

namespace tabDatabases {
// Builds the tab's controls into its container frame and wires them.
void BuildTab(UtilitiesWindow& form, QWidget* container);
void InitDatabasesTab(UtilitiesWindow& form);
void ConfigureDatabaseButtons();
void ShowDatabasesTab();
void FillDatabaseGrid();
void ShowDatabaseDetails(long id);
void ClearDatabaseDetails();
int ConfirmCloseWindows();
void EditDatabase();
void NewDatabase();
void DeleteDatabase();
void EnableApply(bool on);
void SetDefaultDatabase(long id);
void ApplyDatabaseChanges();
// A switch or a notes change is pending.
bool Changed();
void ClearFilled();
}  // namespace tabDatabases

namespace tabCompanies {
void BuildTab(UtilitiesWindow& form, QWidget* container);
void InitCompaniesTab(UtilitiesWindow& form);
void ConfigureCompanyButtons();
void ShowCompaniesTab();
// Every company but company 1 into the grid or combo.
void FillCompanyList(GridControl& control);
void ShowCompanyDetails();
void ClearCompanyDetails();
void NewCompany();
void EditCompany();
void DeleteCompany();
}  // namespace tabCompanies

namespace tabUsers {
void BuildTab(UtilitiesWindow& form, QWidget* container);
void InitUsersTab(UtilitiesWindow& form);
void ShowUsersTab();
void ShowUserDetails();
void NewUser();
void EditUser();
void DeleteUser();
void UpdateUserDefaultDatabase();
void PrintUserBarcode();
}  // namespace tabUsers

namespace tabPriveleges {
void BuildTab(UtilitiesWindow& form, QWidget* container);
void InitPrivilegesTab(UtilitiesWindow& form);
void ShowPrivilegesTab();
void InvalidatePrivilegesTab();
void UserSelectionChanged();
void ShowGrantedPrivileges();
void SetEditMode(bool on);
void CancelEdit();
void AddSelectedPrivileges();
void RemoveSelectedPrivileges();
void SavePrivilegeChanges();
// True while marks are pending.
extern bool PrivilegeEditMode;
}  // namespace tabPriveleges

}  // namespace tessaly
