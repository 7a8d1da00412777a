#pragma once
// The modal user form (frmNewUser): creates a user of the configuration
// database or edits one: logon name and password, personal information,
// company, and the privileges the user holds. The form keeps no stored
// password: the database layer keeps only salted hashes and never hands one
// out, so an edit with both password boxes empty leaves the stored one.
#include <QDialog>
#include <string>

class QLineEdit;
class QPushButton;

namespace platform::ui {
class CSSDBCombo;
class CSSDBGrid;
}  // namespace platform::ui

namespace tessaly {

// The form's results, read by the Users tab after the form has closed.
extern bool UserCreated;
extern bool UserChanged;
extern long NewUserID;

class UserForm : public QDialog {
 public:
  explicit UserForm(QWidget* owner = nullptr);
  // Fills the form (0: a new user) and shows it modally.
  void Load(long userId);
  bool VerifyPassword();
  void LoadUserPrivileges(long userId);
  void GetAvailablePriveleges();

  QLineEdit *txtLogon, *txtPasswd1, *txtPasswd2, *txtUserId, *txtFName, *txtLName, *txtMName, *txtPhone, *txtEmail;
  QWidget *txtAddress, *txtNotes;
  platform::ui::CSSDBCombo* scmbCompany;
  platform::ui::CSSDBGrid *sgrdAllPriveleges, *sgrdGrantedPriveleges;
  QPushButton *cmdAdd, *cmdRemove, *cmdOK, *cmdCancel;

 private:
  void ClearUserForm();
  void Ok();
  bool VerifyRequiredFields();
  long CreateNewUser();
  bool SaveUserChanges(long userId);
  // Replaces the user's privileges by the granted grid's rows, on the open
  // connection, in one transaction; raises when they could not be saved.
  void SaveUserPrivileges(long userId);
  bool editMode_ = false;
};

// Opens the form on the user (0: a new user) and returns after it has
// closed and the pending window messages have run.
void LoadUserForm(long userId, QWidget* owner = nullptr);
// The form while it is shown; null otherwise.
UserForm* GetUserForm();

}  // namespace tessaly
