/*
 * Builds a modal dialog that creates or edits a user and reports the outcome through three
 * globals. LoadUserForm constructs the form, Load fills it and picks new or edit mode from the id,
 * and exec then runs until the dialog is accepted or rejected. Ok checks the password pair and the
 * required fields; both save paths then open the database, write the user record first and the
 * privileges second. Ok chooses its path by editMode_, so Load has to run before the form is
 * shown.
 */
#include "mainprogram/UserForm.h"

#include <QApplication>
#include <QFrame>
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
#include "mainprogram/Utilities.h"
#include "platform/core/MessageBox.h"

namespace tessaly {

// Load clears both flags, so they describe the latest form once LoadUserForm has returned.
// NewUserID is not cleared and has a meaning only while UserCreated is true.
bool UserCreated = false;
bool UserChanged = false;
long NewUserID = 0;

namespace {

// Points at the form on LoadUserForm's stack, so it is set just around exec and is null again
// before the form is destroyed.
UserForm* shown = nullptr;

// The cast is unchecked: the caller must know that the row holds a QLineEdit. The address and
// notes boxes stay plain QWidgets and are reached through TextOf and SetTextOf.
QLineEdit* Line(QWidget* box) {
  return static_cast<QLineEdit*>(box);
}

std::string Trimmed(const QString& text) {
  return text.trimmed().toStdString();
}

// Every box text that CreateNewUser and SaveUserChanges hand to the database goes through this one
// limit.
std::string Field(QWidget& box) {
  return CutCharacters(TextOf(box), 255);
}

}  // namespace

UserForm* GetUserForm() {
  return shown;
}

// Creates the widgets and connects the buttons but reads no data; Load has to follow. The layouts
// give the widgets to the form as Qt children, so the raw pointers need no deleting.
UserForm::UserForm(QWidget* owner) : QDialog(owner) {
  setObjectName("frmNewUser");
  setWindowTitle("Create New User");
  // CustomizeWindowHint drops the default title bar buttons, leaving the title and the close
  // button asked for here. Closing that way rejects the dialog without running the Cancel handler,
  // and the flags keep the false that Load gave them.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);
  auto* panel = new QFrame;
  panel->setObjectName("pnlEditUsers");
  panel->setFrameShape(QFrame::Panel);

  auto* logon = new QGroupBox("Logon Information");
  auto* logonGrid = new QGridLayout(logon);
  txtLogon = Line(AddTextRow(*logonGrid, 0, "Logon Name", "txtLogon"));
  txtPasswd1 = Line(AddTextRow(*logonGrid, 1, "Password", "txtPasswd1"));
  txtPasswd2 = Line(AddTextRow(*logonGrid, 2, "Re-enter Password", "txtPasswd2"));
  txtPasswd1->setEchoMode(QLineEdit::Password);
  txtPasswd2->setEchoMode(QLineEdit::Password);
  // Carries the user id from Load to Ok as text. It is hidden, yet placed in the panel's layout
  // below so that the form owns it.
  txtUserId = new QLineEdit;
  txtUserId->setObjectName("txtUserId");
  txtUserId->setVisible(false);

  auto* personal = new QGroupBox("Personal Information");
  auto* personalGrid = new QGridLayout(personal);
  txtFName = Line(AddTextRow(*personalGrid, 0, "First Name", "txtFName"));
  txtLName = Line(AddTextRow(*personalGrid, 1, "Last Name", "txtLName"));
  txtMName = Line(AddTextRow(*personalGrid, 2, "Middle Name", "txtMName"));
  scmbCompany = new platform::ui::CSSDBCombo;
  scmbCompany->setObjectName("scmbCompany");
  SetGridColumns(*scmbCompany, {{"ID", ""}, {"Name", "Company Name"}});
  scmbCompany->SetDataFieldList("Column 1");
  personalGrid->addWidget(new QLabel("Company"), 3, 0);
  personalGrid->addWidget(scmbCompany, 3, 1);
  txtPhone = Line(AddTextRow(*personalGrid, 4, "Phone", "txtPhone"));
  txtEmail = Line(AddTextRow(*personalGrid, 5, "Email", "txtEmail"));
  txtAddress = AddTextRow(*personalGrid, 6, "Address", "txtAddress");
  txtNotes = AddTextRow(*personalGrid, 7, "Notes", "txtNotes", true);

  auto* privileges = new QGroupBox("Privileges");
  auto* privilegesLayout = new QHBoxLayout(privileges);
  const std::vector<std::pair<std::string, std::string>> columns = {
      {"ID", ""}, {"Priveleges", "Privileges"}, {"Type", ""}};
  sgrdAllPriveleges = NewGrid("sgrdAllPriveleges", columns, true);
  sgrdGrantedPriveleges = NewGrid("sgrdGrantedPriveleges", columns, true);
  // The hidden first column is still needed: SaveUserPrivileges reads the ids to grant from it.
  for (auto* grid : {sgrdAllPriveleges, sgrdGrantedPriveleges}) grid->GetColumns().Item(0).SetVisible(false);
  cmdAdd = new QPushButton("&Add");
  cmdRemove = new QPushButton("&Remove");
  cmdAdd->setObjectName("cmdAdd");
  cmdRemove->setObjectName("cmdRemove");
  auto* available = new QVBoxLayout;
  available->addWidget(new QLabel("Available Privileges"));
  available->addWidget(sgrdAllPriveleges);
  auto* moves = new QVBoxLayout;
  moves->addStretch();
  moves->addWidget(cmdAdd);
  moves->addWidget(cmdRemove);
  moves->addStretch();
  auto* granted = new QVBoxLayout;
  granted->addWidget(new QLabel("Granted Privileges"));
  granted->addWidget(sgrdGrantedPriveleges);
  privilegesLayout->addLayout(available);
  privilegesLayout->addLayout(moves);
  privilegesLayout->addLayout(granted);

  cmdOK = new QPushButton("&OK");
  cmdCancel = new QPushButton("&Cancel");
  cmdOK->setObjectName("cmdOK");
  cmdCancel->setObjectName("cmdCancel");
  cmdOK->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cmdOK);
  buttons->addWidget(cmdCancel);

  auto* top = new QHBoxLayout;
  top->addWidget(logon);
  top->addWidget(personal);
  auto* panelLayout = new QVBoxLayout(panel);
  panelLayout->addLayout(top);
  panelLayout->addWidget(privileges);
  panelLayout->addWidget(txtUserId);
  panelLayout->addLayout(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(panel);
  // A fixed dialog border: the user cannot drag the form to another size.
  setFixedSize(QSize(720, 560).expandedTo(minimumSizeHint()));

  // A company picked in the list is the combo's only selected row, which
  // is where creating the user takes the company from.
  QObject::connect(scmbCompany->Table(), &QTableView::clicked, this, [this] {
    platform::ui::CSSSelBookmarks sel = scmbCompany->GetSelBookmarks();
    sel.RemoveAll();
    sel.Add(scmbCompany->GetBookmark());
  });
  // Add and Remove work on the grids alone. The database sees the result when Ok saves the
  // privileges, so Cancel simply drops it.
  connect(cmdAdd, &QPushButton::clicked, this, [this] {
    if (HasSelectedRow(*sgrdAllPriveleges)) CopySelectedRows(*sgrdAllPriveleges, *sgrdGrantedPriveleges, true, 7);
  });
  connect(cmdRemove, &QPushButton::clicked, this, [this] {
    if (HasSelectedRow(*sgrdGrantedPriveleges)) RemoveSelectedRows(*sgrdGrantedPriveleges);
  });
  connect(cmdOK, &QPushButton::clicked, this, [this] { Ok(); });
  connect(cmdCancel, &QPushButton::clicked, this, [this] {
    UserCreated = false;
    reject();
  });
}

// Leaves out the user id, the company and the available privileges, which Load fills itself
// afterwards.
void UserForm::ClearUserForm() {
  for (QLineEdit* box : {txtLogon, txtFName, txtLName, txtMName, txtPhone, txtEmail, txtPasswd1, txtPasswd2})
    box->clear();
  SetTextOf(*txtAddress, "");
  SetTextOf(*txtNotes, "");
  RemoveAllRows(*sgrdGrantedPriveleges);
}

// The id alone picks the mode: 0 means a new user, anything else an edit. For a new user info
// stays as constructed, so both modes share the code that fills the boxes.
void UserForm::Load(long userId) {
  editMode_ = userId != 0;
  ClearUserForm();
  UserCreated = false;
  UserChanged = false;
  GetAvailablePriveleges();
  ledgerin::UserInfo info;
  if (editMode_) {
    setWindowTitle("Edit User");
    try {
      OpenDatabase();
      ledgerin::GetUserInfo(userId, info);
      CloseQuietly();
    } catch (const ArrabelError& e) {
      CloseQuietly();
      ShowMessage(e.Description());
    }
    // ModifyUserInfo takes neither company nor logon name, so a change made here would not be
    // stored. Nothing enables the two again, because LoadUserForm builds a fresh form each time.
    scmbCompany->setEnabled(false);
    txtLogon->setEnabled(false);
  } else {
    setWindowTitle("New User");
  }
  auto put = [](QWidget* box, const std::string& text) { SetTextOf(*box, TrimNullString(text)); };
  put(txtPhone, info.phone);
  put(txtFName, info.firstName);
  put(txtAddress, info.address);
  put(txtEmail, info.email);
  put(txtMName, info.middleName);
  put(txtLogon, info.login);
  put(txtNotes, info.notes);
  put(txtLName, info.lastName);
  txtUserId->setText(QString::number(userId));
  tabCompanies::FillCompanyList(*scmbCompany);
  if (!IsGridEmpty(*scmbCompany)) {
    bool found = false;
    scmbCompany->SetText("");
    FindGridRow(*scmbCompany, "Name", TrimNullString(info.companyName), found, true, true);
    if (editMode_) LoadUserPrivileges(userId);
  }
}

void UserForm::GetAvailablePriveleges() {
  FillPrivilegeObjects(*sgrdAllPriveleges, false);
}

// Each call that returns 1 delivers one privilege, and any other result ends the loop. Clearing
// the grid first keeps a repeated call from listing privileges twice. The Type column gets no
// value here.
void UserForm::LoadUserPrivileges(long userId) {
  RemoveAllRows(*sgrdGrantedPriveleges);
  try {
    OpenDatabase();
    long id = 0;
    std::string name;
    while (ledgerin::GetUserPrivileges(userId, &id, name) == 1)
      sgrdGrantedPriveleges->AddItem(JoinFields({std::to_string(id), TrimNullString(name)}));
    CloseQuietly();
  } catch (const ArrabelError& e) {
    CloseQuietly();
    ShowMessage(e.Description());
  }
}

// Compares the trimmed texts, so "abc " matches "abc". Two empty boxes match as well, which an
// edit that keeps the password relies on.
bool UserForm::VerifyPassword() {
  return txtPasswd1->text().trimmed() == txtPasswd2->text().trimmed();
}

// Writes the trimmed texts back into the boxes, so what is checked is also what gets saved: a
// logon name of blanks becomes empty and is refused. An empty password is refused only for a new
// user.
bool UserForm::VerifyRequiredFields() {
  txtLogon->setText(txtLogon->text().trimmed());
  txtPasswd1->setText(txtPasswd1->text().trimmed());
  if (txtLogon->text().isEmpty() || (!editMode_ && txtPasswd1->text().isEmpty())) {
    ShowMessage("You must supply a valid logon name and password.");
    return false;
  }
  txtFName->setText(txtFName->text().trimmed());
  txtLName->setText(txtLName->text().trimmed());
  scmbCompany->SetText(Trimmed(QString::fromStdString(scmbCompany->GetText())));
  if (txtFName->text().isEmpty() || txtLName->text().isEmpty() || scmbCompany->GetText().empty()) {
    ShowMessage("First name, last name, and company name are required fields.");
    return false;
  }
  return true;
}

// A failed check returns without accept, so the form stays open with the input kept. Past the
// checks the form closes whatever the save returned, and the caller learns the outcome from the
// flags.
void UserForm::Ok() {
  if (!VerifyPassword()) {
    platform::MessageBox("Passwords do not match. Please re-enter.", "New User", platform::MB_OK);
    return;
  }
  if (!VerifyRequiredFields()) return;
  if (editMode_) {
    UserChanged = SaveUserChanges(txtUserId->text().toLong());
  } else {
    const long id = CreateNewUser();
    if (id > 0) {
      NewUserID = id;
      UserCreated = true;
    }
  }
  accept();
}

// The id is set before the privileges are saved. If SaveUserPrivileges raises, the message appears
// and the positive id is still returned, so Ok reports the user as created.
long UserForm::CreateNewUser() {
  long id = 0;
  try {
    // The company comes from the selected row, not from the text in the combo; toLong gives 0 for
    // a cell that holds no number.
    const long company = QString::fromStdString(GetSelectedCellText(*scmbCompany, "ID")).toLong();
    OpenDatabase();
    id = AddUserRecord(Field(*txtLogon), Field(*txtFName), Field(*txtLName), Field(*txtMName), Field(*txtPhone),
                       Field(*txtEmail), Field(*txtAddress), Field(*txtNotes), Field(*txtPasswd1), company);
    // No user, no privileges: the ids 0 and -1 name nobody.
    if (id > 0) SaveUserPrivileges(id);
    CloseQuietly();
  } catch (const ArrabelError& e) {
    CloseQuietly();
    ShowMessage("Error creating user: " + e.Description());
  }
  return id;
}

bool UserForm::SaveUserChanges(long userId) {
  bool saved = false;
  try {
    OpenDatabase();
    // An empty password keeps the stored one (the layer never reads it back).
    if (ledgerin::ModifyUserInfo(userId, Field(*txtFName), Field(*txtLName), Field(*txtMName), Field(*txtPhone),
                                 Field(*txtEmail), Field(*txtAddress), Field(*txtNotes), Field(*txtPasswd1)) != 1) {
      // Not saved: the privileges are left alone and the caller refreshes nothing.
      CloseQuietly();
      ShowMessage("Error modifying user: The user's information was not saved.");
      return false;
    }
    // Set before the privileges are written: if those fail, the personal data has changed all the
    // same and the caller still has to refresh its list.
    saved = true;
    SaveUserPrivileges(userId);
    CloseQuietly();
  } catch (const ArrabelError& e) {
    CloseQuietly();
    ShowMessage("Error modifying user: " + e.Description());
  }
  return saved;
}

// Works on the connection that the caller has opened. Rows are granted for ids from 2 up; for user
// 1 the removal alone decides the result.
void UserForm::SaveUserPrivileges(long userId) {
  // Removing all and granting again in one transaction: a grant that fails
  // leaves the privileges held before.
  if (ledgerin::BeginTransaction() != 1) RaiseError(-32, "The privileges could not be saved.");
  bool ok = ledgerin::RemovePrivilege(userId, -1) == 1;
  if (ok && userId >= 2) {
    // The leading "0" turns an empty cell into 0 where std::stol would throw; "17" becomes "017",
    // which is still 17 in base 10. The loop stops at the first grant that fails.
    for (long row = 0; row < sgrdGrantedPriveleges->GetRows() && ok; ++row)
      ok = ledgerin::AddPrivilege(userId, std::stol("0" + GetRowCellValue(*sgrdGrantedPriveleges, "ID", row))) == 1;
  }
  // The transaction ends before the error is raised, so the callers' handlers find none open when
  // they close the connection.
  ledgerin::EndTransaction(ok ? 0 : 1);
  if (!ok) RaiseError(-32, "The privileges could not be saved; the user keeps the privileges held before.");
}

void LoadUserForm(long userId, QWidget* owner) {
  UserForm form(owner);
  form.Load(userId);
  // Set after Load, so GetUserForm returns null while the form is still being filled.
  shown = &form;
  form.exec();
  shown = nullptr;
  QApplication::processEvents();
}

}  // namespace tessaly
