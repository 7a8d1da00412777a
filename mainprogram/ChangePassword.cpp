/*
 * Lets the logged-on user replace their own password in a modal-style dialog. The constructor
 * fills the disabled logon field from the session and starts both entries blank; OK runs Confirm,
 * which compares the entries, refuses a blank one and then opens the database just long enough to
 * store the new password. The dialog closes as accepted only after the store reports 1; every
 * other outcome shows a message and leaves it open.
 */
#include "mainprogram/ChangePassword.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/Ledgerin.h"
#include "mainprogram/DataAccess.h"
#include "mainprogram/Messages.h"
#include "mainprogram/Session.h"
#include "platform/core/MessageBox.h"

namespace tessaly {

namespace {

constexpr int kMaxPassword = 255;

void Wipe(QLineEdit* edit) {
  edit->clear();
}

}  // namespace

ChangePasswordForm::ChangePasswordForm(QWidget* owner)
    : QDialog(owner),
      txtLogon(new QLineEdit),
      txtPasswd1(new QLineEdit),
      txtPasswd2(new QLineEdit),
      cmdOK(new QPushButton("&OK")),
      cmdCancel(new QPushButton("&Cancel")) {
  setObjectName("frmPassword");
  setWindowTitle("Change Password");
  txtLogon->setObjectName("txtLogon");
  txtPasswd1->setObjectName("txtPasswd1");
  txtPasswd2->setObjectName("txtPasswd2");
  cmdOK->setObjectName("cmdOK");
  cmdCancel->setObjectName("cmdCancel");
  txtLogon->setEnabled(false);
  for (QLineEdit* edit : {txtPasswd1, txtPasswd2}) {
    edit->setEchoMode(QLineEdit::Password);
    // No copy out of the field and no input history of it.
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
  }
  auto* group = new QGroupBox("Logon Information");
  auto* form = new QFormLayout(group);
  form->addRow("Logon Name", txtLogon);
  form->addRow("New Password", txtPasswd1);
  form->addRow("Re-enter Password", txtPasswd2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cmdOK);
  buttons->addWidget(cmdCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addLayout(buttons);
  cmdOK->setDefault(true);
  setFixedSize(sizeHint());
  // Needs the final size, so it follows setFixedSize. With the owner's centre at (500, 400) on
  // screen and a 300 by 200 form, whose own centre is (149, 99), the form moves to (351, 301).
  if (owner) move(owner->mapToGlobal(owner->rect().center()) - rect().center());

  txtLogon->setText(QString::fromStdString(GetUserName()));
  Wipe(txtPasswd1);
  Wipe(txtPasswd2);
  connect(cmdOK, &QPushButton::clicked, this, [this] { Confirm(); });
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Covers the ways out that skip Confirm's clearing, such as Cancel; the fields are child widgets
// and still exist while this body runs.
ChangePasswordForm::~ChangePasswordForm() {
  Wipe(txtPasswd1);
  Wipe(txtPasswd2);
}

void ChangePasswordForm::Confirm() {
  const QString first = txtPasswd1->text(), second = txtPasswd2->text();
  // The full entries are compared before the cut to kMaxPassword, so two that differ only after
  // character 255 are still refused.
  if (first != second) {
    platform::MessageBox("Passwords you entered do not match. Please re-enter", "Change Password",
                         platform::MB_OK | platform::MB_ICONWARNING);
    return;
  }
  // The entries are equal here, so testing one covers both.
  if (first.isEmpty()) {
    ShowMessage("Passwords can not be blank.  Please re-enter");
    return;
  }
  // At most 255 characters (not bytes) of the entry.
  const std::string password = first.left(kMaxPassword).toStdString();
  int changed = 0;
  try {
    OpenDatabase();
    changed = ledgerin::ModifyPassword(GetUserID(), password);
    CloseDatabase();
  } catch (const ArrabelError& e) {
    // The exception may come from opening or from a later step, so the database is closed only if
    // it is open.
    if (IsDatabaseOpen()) CloseDatabase();
    ShowMessage("Unable to change the password: " + e.Description());
    return;
  }
  if (changed != 1) {
    // The form stays open with the entries as typed, so the user can retry.
    ShowMessage("Unable to change the password. The password has not been changed.");
    return;
  }
  Wipe(txtPasswd1);
  Wipe(txtPasswd2);
  accept();
}

}  // namespace tessaly
