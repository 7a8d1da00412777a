// The Users tab: the users the logged-on user administers (company 1
// administers every user; user 1 is never listed), one user's details and
// default database, new, edit and delete through the user form, and the
// user's barcode label through the label printer object.
#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "common/Ledgerin.h"
#include "mainprogram/AdminTabs.h"
#include "mainprogram/Messages.h"
#include "mainprogram/Session.h"
#include "mainprogram/UserForm.h"
#include "mainprogram/Utilities.h"
#include "mainprogram/UtilitiesWindow.h"
#include "platform/core/Automation.h"
#include "platform/core/MessageBox.h"

namespace tessaly::tabUsers {
namespace {

namespace au = platform::automation;

// Set by InitUsersTab. The controls are looked up in this window by object name, so the names
// given in BuildTab must match those used in the other functions.
QWidget* form = nullptr;
// Tells ShowUsersTab whether the user list has been filled since InitUsersTab last ran.
bool filled = false;

GridControl& Grid() {
  return FormControl<GridControl>(form, "sgrdUPUsers");
}

platform::ui::CSSDBCombo& Combo() {
  return FormControl<platform::ui::CSSDBCombo>(form, "scmbUPDefaultDatabase");
}

// ShowUserDetails pairs these names by index with its values array: entry 0 takes the company
// name, entry 9 the barcode. Change the order or the number of entries in both places together.
const char* const kDetails[] = {"txtUPCompany", "txtUPLoginName", "txtUPFirstName", "txtUPLastName", "txtUPMiddleName",
                                "txtUPPhone",   "txtUPEmail",     "txtUPAddress",   "txtUPNotes",    "txtUPBarcode"};

// One privilege governs New, Edit, Delete and the default database alike. The controls are set
// after the check has returned, so an error leaves them as they were.
void ConfigureUserButtons() {
  try {
    OpenDatabase();
    const bool allowed = ledgerin::VerifyPrivilege(GetUserID(), "Create User") == 1;
    CloseQuietly();
    for (const char* name : {"cmdUPDelete", "cmdUPNew", "cmdUPEdit", "scmbUPDefaultDatabase"})
      FormControl<QWidget>(form, name).setEnabled(allowed);
  } catch (const ArrabelError& e) {
    CloseQuietly();
    ShowMessage("Error verifying privileges " + e.Description());
  }
}

void ClearUserDetails() {
  for (const char* name : kDetails) SetTextOf(FormControl<QWidget>(form, name), "");
}

// NextUser delivers one user a call and marks the end with id 0, so it serves as both start and
// step of the loop. User 1 is skipped without ending it. The details are cleared first, since they
// may belong to a user of the old list.
void FillUserGrid() {
  try {
    ClearUserDetails();
    RemoveAllRows(Grid());
    OpenDatabase();
    long id = 0;
    std::string text;
    for (NextUser(id, text); id != 0; NextUser(id, text))
      if (id != 1) Grid().AddItem(JoinFields({std::to_string(id), text}));
    CloseQuietly();
  } catch (const ArrabelError& e) {
    CloseQuietly();
    ShowMessage(e.Description());
  }
}

// One step over the customer databases that the user (not the logged-on
// user) holds.
void NextUserDatabase(long userId, long& id, std::string& name) {
  // Any result other than 1 is turned into id 0 and an empty name, which is what ends the loop in
  // FillDefaultDatabaseCombo.
  long found = 0;
  if (ledgerin::GetObjects(userId, 1, name, &found) != 1) {
    id = 0;
    name.clear();
    return;
  }
  id = found;
  name = TrimNullString(name);
}

// Uses the connection that ShowUserDetails has open, so it neither opens nor closes one. Errors
// are caught here, which lets the caller keep the details already shown and close the connection
// itself.
void FillDefaultDatabaseCombo(long userId, long defaultDatabase) {
  try {
    platform::ui::CSSDBCombo& combo = Combo();
    RemoveAllRows(combo);
    combo.SetText("");
    long id = 0;
    std::string name;
    for (NextUserDatabase(userId, id, name); id != 0; NextUserDatabase(userId, id, name))
      combo.AddItem(JoinFields({std::to_string(id), name}));
    bool found = false;
    FindGridRow(combo, "ID", std::to_string(defaultDatabase), found, true, true);
    // With rows 4 and 7 and a default of 9, nothing is found and the text stays blank. Setting the
    // text does not write a default, because that hangs on a click in the list.
    combo.SetText(found ? GetSelectedCellText(combo, "Name") : "");
  } catch (const ArrabelError& e) {
    ShowMessage("Error filling database list: " + e.Description());
  }
}

}  // namespace

// Reaches the new controls through local pointers and the container, not through form, so it can
// run before InitUsersTab.
void BuildTab(UtilitiesWindow& window, QWidget* container) {
  auto* grid = NewGrid("sgrdUPUsers", {{"NID", ""}, {"Name", "Users"}});
  // The hidden NID column holds the user id by which details, edit, delete and default database
  // find their user.
  grid->GetColumns().Item(0).SetVisible(false);
  grid->setMinimumWidth(160);
  auto* details = new QGroupBox("User Information");
  auto* fields = new QGridLayout(details);
  AddTextRow(*fields, 0, "Login Name", "txtUPLoginName")->setEnabled(false);
  auto* combo = new platform::ui::CSSDBCombo;
  combo->setObjectName("scmbUPDefaultDatabase");
  SetGridColumns(*combo, {{"ID", ""}, {"Name", "Database Name"}});
  combo->SetDataFieldList("Column 1");
  fields->addWidget(new QLabel("Default Database"), 0, 2);
  fields->addWidget(combo, 0, 3);
  // Two fields a line, so that the tab fits a small screen.
  const char* labels[] = {"First Name", "Last Name", "Middle Name", "Company", "Phone", "Email"};
  const char* names[] = {"txtUPFirstName", "txtUPLastName", "txtUPMiddleName",
                         "txtUPCompany",   "txtUPPhone",    "txtUPEmail"};
  // i / 2 picks the line and i % 2 the side: "Company" has i = 3 and lands on row 2 with column
  // offset 2, to the right of "Middle Name".
  for (int i = 0; i < 6; ++i)
    static_cast<QLineEdit*>(AddTextRow(*fields, 1 + i / 2, labels[i], names[i], false, (i % 2) * 2))->setReadOnly(true);
  auto* address = static_cast<QLineEdit*>(AddTextRow(*fields, 4, "Address", "txtUPAddress"));
  address->setReadOnly(true);
  // The box that AddTextRow placed is added once more to span columns 1 to 3, the width of two
  // fields. The notes box below is widened the same way.
  fields->addWidget(address, 4, 1, 1, 3);
  QWidget* notes = AddTextRow(*fields, 5, "Notes", "txtUPNotes", true);
  notes->setEnabled(false);
  fields->addWidget(notes, 5, 1, 1, 3);
  static_cast<QLineEdit*>(AddTextRow(*fields, 6, "Barcode", "txtUPBarcode"))->setReadOnly(true);
  auto* print = new QPushButton("Print");
  print->setObjectName("cmdPrintUserBarcode");
  fields->addWidget(print, 6, 2);
  PlaceListAndDetails(container, grid, details,
                      {{"cmdUPNew", "&New...", [] { NewUser(); }},
                       {"cmdUPEdit", "&Edit...", [] { EditUser(); }},
                       {"cmdUPDelete", "&Delete", [] { DeleteUser(); }},
                       {nullptr, nullptr, nullptr}});
  // New and Delete wait for the privilege check; a failed check leaves them off.
  for (const char* name : {"cmdUPNew", "cmdUPDelete"}) container->findChild<QWidget*>(name)->setEnabled(false);
  QObject::connect(print, &QPushButton::clicked, [] { PrintUserBarcode(); });
  // The guard covers a row change that arrives before InitUsersTab has set form, when the lookups
  // by name would have no window to search.
  QObject::connect(grid, &GridControl::RowColChange, [] {
    if (form) ShowUserDetails();
  });
  InstallLetterKeys(*grid, [] { ShowUserDetails(); });
  // A database picked in the combo's list is its only selected row and is
  // written as the default at once.
  QObject::connect(combo->Table(), &QTableView::clicked, [combo] {
    platform::ui::CSSSelBookmarks sel = combo->GetSelBookmarks();
    sel.RemoveAll();
    sel.Add(combo->GetBookmark());
    // Reads the combo's selected row, so it has to come after the selection has been replaced.
    UpdateUserDefaultDatabase();
  });
  (void)window;
}

// Needs the controls from BuildTab, because the privilege check looks them up by name. The users
// themselves are read when the tab is first shown.
void InitUsersTab(UtilitiesWindow& window) {
  form = &window;
  filled = false;
  ConfigureUserButtons();
}

// The first showing reads the list and goes to the logged-on user's row; later ones read just the
// selected user's details again. filled is set last, so an error caught here leaves the next
// showing to fill the list again.
void ShowUsersTab() {
  // Pending events, such as repaints, run before the database work starts.
  QApplication::processEvents();
  try {
    if (!filled) {
      FillUserGrid();
      bool found = false;
      FindGridRow(Grid(), "NID", std::to_string(GetUserID()), found, true, true);
      if (!IsGridEmpty(Grid())) ShowUserDetails();
      filled = true;
    } else if (!IsGridEmpty(Grid())) {
      ShowUserDetails();
    }
  } catch (const ArrabelError& e) {
    CloseQuietly();
    ShowMessage(e.Description());
  }
}

void ShowUserDetails() {
  try {
    if (!HasSelectedRow(Grid())) return;
    // toLong gives 0 for text that is not a number, and the id > 0 test below then skips the read.
    const long id = QString::fromStdString(GetSelectedCellText(Grid(), "NID")).toLong();
    OpenDatabase();
    ledgerin::UserInfo info;
    if (id > 0 && ledgerin::GetUserInfo(id, info) == 1) {
      const std::string* values[] = {&info.companyName, &info.login, &info.firstName, &info.lastName, &info.middleName,
                                     &info.phone,       &info.email, &info.address,   &info.notes,    &info.barcode};
      for (int i = 0; i < 10; ++i) SetTextOf(FormControl<QWidget>(form, kDetails[i]), TrimNullString(*values[i]));
      FillDefaultDatabaseCombo(id, info.defaultDatabaseId);
    }
    CloseQuietly();
  } catch (const ArrabelError& e) {
    CloseQuietly();
    ShowMessage("Error filling user information: " + e.Description());
  }
}

// LoadUserForm returns after the form has closed, so UserCreated already tells the outcome. If no
// user was created, the list and its selection stay untouched.
void NewUser() {
  try {
    LoadUserForm(0, form);
    if (!UserCreated) return;
    HourglassOn();
    FillUserGrid();
    tabPriveleges::InvalidatePrivilegesTab();
    if (!IsGridEmpty(Grid())) {
      SelectRowByValue(Grid(), "NID", std::to_string(NewUserID));
      ShowUserDetails();
      // Stores the database that ShowUserDetails left selected in the combo as the new user's
      // default; with no row selected it returns without writing.
      UpdateUserDefaultDatabase();
    }
    HourglassOff();
  } catch (const ArrabelError& e) {
    // The error may come before the pointer was set, and HourglassOff does nothing in that case.
    HourglassOff();
    CloseQuietly();
    ShowMessage(e.Description());
  }
}

void EditUser() {
  try {
    if (!HasSelectedRow(Grid())) return;
    LoadUserForm(QString::fromStdString(GetSelectedCellText(Grid(), "NID")).toLong(), form);
    // After a cancel or a failed save UserChanged is false, and the list keeps its rows and
    // selection.
    if (UserChanged) FillUserGrid();
  } catch (const ArrabelError& e) {
    CloseQuietly();
    ShowMessage(e.Description());
  }
}

void DeleteUser() {
  try {
    if (IsGridEmpty(Grid()) || !HasSelectedRow(Grid())) return;
    const std::string idText = GetSelectedCellText(Grid(), "NID");
    const long id = QString::fromStdString(idText).toLong();
    // Refused before the question is asked, so the logged-on user's own record never reaches
    // RemoveUser from here.
    if (id == GetUserID()) {
      platform::MessageBox("You cannot delete yourself.", "Remove User", platform::MB_OKCANCEL);
      return;
    }
    AskYesNo("Are you sure that you want to delete " + GetSelectedCellText(Grid(), "Name") + "?");
    if (!AnswerWasYes()) return;
    OpenDatabase();
    ledgerin::RemoveUser(id);
    // Closed before the list is refilled, because FillUserGrid opens the database for itself.
    CloseQuietly();
    FillUserGrid();
    if (!IsGridEmpty(Grid())) {
      SelectRowByIndex(0, Grid());
      MoveFirst(Grid());
      tabPriveleges::InvalidatePrivilegesTab();
      ShowUserDetails();
    } else {
      // FillUserGrid has cleared the detail boxes but not the combo, which is not among kDetails.
      // Without this it would keep the deleted user's databases.
      RemoveAllRows(Combo());
      Combo().SetText("");
    }
  } catch (const ArrabelError& e) {
    CloseQuietly();
    ShowMessage(e.Description());
  }
}

// Writes only when both the user list and the combo have a selected row with an id. An error
// closes the connection and is not reported.
void UpdateUserDefaultDatabase() {
  std::string user, database;
  try {
    if (!HasSelectedRow(Combo()) || !HasSelectedRow(Grid())) return;
    user = GetSelectedCellText(Grid(), "NID");
    database = GetSelectedCellText(Combo(), "ID");
    if (user.empty() || database.empty()) return;
    OpenDatabase();
    ledgerin::UpdateDefaultDB(user, database);
    CloseQuietly();
  } catch (const ArrabelError&) {
    CloseQuietly();
  }
}

// Takes the texts from the boxes on the tab, so the label is for the user whose details are shown
// and no database read is needed.
void PrintUserBarcode() {
  std::string barcode, first, last;
  try {
    barcode = TextOf(FormControl<QWidget>(form, "txtUPBarcode"));
    first = TextOf(FormControl<QWidget>(form, "txtUPFirstName"));
    last = TextOf(FormControl<QWidget>(form, "txtUPLastName"));
  } catch (const ArrabelError& e) {
    ShowMessage(e.Description());
    return;
  }
  if (barcode.empty()) {
    platform::MessageBox("No barcode assigned to this user.", ProgramTitle(), platform::MB_OK);
    return;
  }
  au::ComPtr<au::IDispatch> printer;
  if (au::FAILED(au::CreateObject("Brontel.Labelwright", &printer)) || !printer) {
    platform::MessageBox("Not able to create the barcode printer object.  Exiting...", ProgramTitle(), platform::MB_OK);
    return;
  }
  std::vector<au::Variant> none;
  au::Variant ready;
  bool ok = au::SUCCEEDED(au::Invoke(printer.Get(), "isPrinterReady", au::DISPATCH_METHOD, none, &ready));
  // A printer that answers "not ready" gets its own message and ends here. A call that fails
  // leaves ok false, skips the label and ends in the general message at the bottom.
  if (ok && !ready.ToBool()) {
    platform::MessageBox("No barcode printer detected. UniMark and Intermec printers are supported.", ProgramTitle(),
                         platform::MB_OK);
    return;
  }
  if (ok) {
    std::vector<au::Variant> label{au::Variant(barcode), au::Variant(first + " " + last), au::Variant(""),
                                   au::Variant(std::int16_t{1})};
    // PrintLabels runs only if AddBarcode succeeded, so nothing is printed when the label could
    // not be added.
    ok = au::SUCCEEDED(au::Invoke(printer.Get(), "AddBarcode", au::DISPATCH_METHOD, label, nullptr)) &&
         au::SUCCEEDED(au::Invoke(printer.Get(), "PrintLabels", au::DISPATCH_METHOD, none, nullptr));
  }
  if (!ok) platform::MessageBox("Error printing barcode", ProgramTitle(), platform::MB_OK);
}

}  // namespace tessaly::tabUsers
