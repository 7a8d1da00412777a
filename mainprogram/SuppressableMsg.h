#pragma once
// A Yes/No/Cancel message with a check box that asks to suppress the message
// from now on. The caller shows it modally, then reads Tag() and the box.
#include <QDialog>
#include <string>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tessaly {

class SuppressableMsg : public QDialog {
 public:
  explicit SuppressableMsg(QWidget* owner = nullptr);
  void Initialize(const std::string& caption, const std::string& message, const std::string& suppressText,
                  bool suppressOn);
  // "Yes", "No" or "Cancel" once a button was pressed.
  std::string Tag() const { return tag_; }

  QPlainTextEdit* txtMsg;
  QCheckBox* chkSuppressMsg;
  QLineEdit* txtSuppressMsg;
  QPushButton* cmdYes;
  QPushButton* cmdNo;
  QPushButton* cmdCancel;

 private:
  std::string tag_;
};

// Check boxes: checked for true; only a checked box (not a greyed one)
// counts as true.
void SetCheckBox(bool value, QCheckBox* box);
bool IsChecked(const QCheckBox* box);

}  // namespace tessaly
