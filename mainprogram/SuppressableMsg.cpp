/*
 * Shows a message with Yes, No and Cancel and a check box for suppressing it. Initialize fills in
 * the texts and the state of the box before the dialog is shown. Each button stores its word in
 * tag_ and closes the dialog with the same result code, so the answer has to be taken from the
 * word and not from the code.
 */
#include "mainprogram/SuppressableMsg.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessaly {

// CustomizeWindowHint with only the title hint gives a title bar without a close button.
SuppressableMsg::SuppressableMsg(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      txtMsg(new QPlainTextEdit(this)),
      chkSuppressMsg(new QCheckBox(this)),
      txtSuppressMsg(new QLineEdit(this)),
      cmdYes(new QPushButton("Yes", this)),
      cmdNo(new QPushButton("No", this)),
      cmdCancel(new QPushButton("Cancel", this)) {
  setWindowTitle("Message");
  txtMsg->setReadOnly(true);
  txtSuppressMsg->setReadOnly(true);
  cmdYes->setDefault(true);
  auto* suppress = new QHBoxLayout;
  suppress->addWidget(chkSuppressMsg);
  suppress->addWidget(txtSuppressMsg);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(cmdYes);
  buttons->addWidget(cmdNo);
  buttons->addWidget(cmdCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(txtMsg);
  layout->addLayout(suppress);
  layout->addLayout(buttons);
  setFixedSize(sizeHint());
  // The word is stored before done ends the dialog, so it is in place when a caller waiting in
  // exec goes on.
  const auto answer = [this](const char* word) {
    tag_ = word;
    hide();
    done(0);
  };
  connect(cmdYes, &QPushButton::clicked, this, [answer] { answer("Yes"); });
  connect(cmdNo, &QPushButton::clicked, this, [answer] { answer("No"); });
  connect(cmdCancel, &QPushButton::clicked, this, [answer] { answer("Cancel"); });
}

void SuppressableMsg::Initialize(const std::string& caption, const std::string& message,
                                 const std::string& suppressText, bool suppressOn) {
  setWindowTitle(QString::fromStdString(caption));
  txtMsg->setPlainText(QString::fromStdString(message));
  txtSuppressMsg->setText(QString::fromStdString(suppressText));
  SetCheckBox(suppressOn, chkSuppressMsg);
}

void SetCheckBox(bool value, QCheckBox* box) {
  if (box) box->setCheckState(value ? Qt::Checked : Qt::Unchecked);
}

// A null box counts as not checked, matching SetCheckBox, which ignores one.
bool IsChecked(const QCheckBox* box) {
  return box && box->checkState() == Qt::Checked;
}

}  // namespace tessaly
