#pragma once
// The change-password form: the logged-on user's new password, typed twice,
// stored through the configuration database layer (which keeps only a
// salted hash). The entries are never shown.
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace tessaly {

class ChangePasswordForm : public QDialog {
 public:
  explicit ChangePasswordForm(QWidget* owner = nullptr);
  ~ChangePasswordForm() override;
  QLineEdit* txtLogon;
  QLineEdit* txtPasswd1;
  QLineEdit* txtPasswd2;
  QPushButton* cmdOK;
  QPushButton* cmdCancel;

  // OK: refuses entries that differ or are empty; otherwise stores the
  // password and closes, or says that it was not stored and stays open.
  void Confirm();
};

}  // namespace tessaly
