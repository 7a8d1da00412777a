/*
 * Turns a message-box request in the MB_ style bits into a Qt box and the clicked button back into
 * an ID code. The service first looks at the calling thread: the GUI thread gets a modal box and
 * the user's answer, while other threads queue the box and continue with the default answer. The
 * style is split by masks into a button set and an icon.
 */
#include "platform/ui/QtMessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <clocale>
#include <memory>
#include <vector>

#include "platform/core/MessageBox.h"
#include "platform/ui/UiServices.h"

namespace platform::ui {

namespace {

struct ButtonSpec {
  int id;
  const char* text;
  QMessageBox::ButtonRole role;
};

// The order of each list is the order in which the buttons are added. A type without a case of its
// own gets a single OK.
std::vector<ButtonSpec> ButtonsOf(unsigned style) {
  switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {{IDOK, "OK", QMessageBox::AcceptRole}, {IDCANCEL, "Cancel", QMessageBox::RejectRole}};
    case MB_ABORTRETRYIGNORE:
      return {{IDABORT, "&Abort", QMessageBox::RejectRole},
              {IDRETRY, "&Retry", QMessageBox::AcceptRole},
              {IDIGNORE, "&Ignore", QMessageBox::AcceptRole}};
    case MB_YESNOCANCEL:
      return {{IDYES, "&Yes", QMessageBox::YesRole},
              {IDNO, "&No", QMessageBox::NoRole},
              {IDCANCEL, "Cancel", QMessageBox::RejectRole}};
    case MB_YESNO:
      return {{IDYES, "&Yes", QMessageBox::YesRole}, {IDNO, "&No", QMessageBox::NoRole}};
    case MB_RETRYCANCEL:
      return {{IDRETRY, "&Retry", QMessageBox::AcceptRole}, {IDCANCEL, "Cancel", QMessageBox::RejectRole}};
    default:
      return {{IDOK, "OK", QMessageBox::AcceptRole}};
  }
}

QMessageBox::Icon IconOf(unsigned style) {
  switch (style & MB_ICONMASK) {
    case MB_ICONHAND: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONASTERISK: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

int ShowOnGuiThread(const std::string& text, const std::string& caption, unsigned style) {
  QMessageBox box(IconOf(style), QString::fromStdString(caption.empty() ? "Arrabel" : caption),
                  QString::fromStdString(text), QMessageBox::NoButton, QApplication::activeWindow());
  std::vector<ButtonSpec> specs = ButtonsOf(style);
  // Runs parallel to specs: buttons[i] belongs to specs[i], which both index loops below rely on.
  std::vector<QPushButton*> buttons;
  for (const ButtonSpec& s : specs) buttons.push_back(box.addButton(QString::fromUtf8(s.text), s.role));
  int def = DefaultButton(style);
  for (size_t i = 0; i < specs.size(); ++i) {
    if (specs[i].id == def) box.setDefaultButton(buttons[i]);
    // The close box answers Cancel where there is one, else the only button.
    if (specs[i].id == IDCANCEL || specs.size() == 1) box.setEscapeButton(buttons[i]);
  }
  if (style & (MB_SYSTEMMODAL | MB_TOPMOST)) box.setWindowFlag(Qt::WindowStaysOnTopHint);
  // Must exist before exec() and outlive it, so that the arrow shows for as long as the box is up.
  ModalCursor arrow;
  box.exec();
  for (size_t i = 0; i < specs.size(); ++i) {
    if (box.clickedButton() == buttons[i]) return specs[i].id;
  }
  // Reached when the box ended without a click on one of the listed buttons.
  return def;
}

class QtMessageBoxes : public MessageBoxService {
 public:
  // The queued call holds its own copies of the texts, since the worker's strings may be gone when
  // the box opens. What the user answers there reaches nobody.
  int Show(const std::string& text, const std::string& caption, unsigned style) override {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) return ShowOnGuiThread(text, caption, style);
    // A box asked for by a worker thread is shown by the GUI thread when it
    // gets to it; the worker goes on with the default answer at once, since
    // the GUI thread may itself be waiting for that worker.
    QMetaObject::invokeMethod(
        app, [text, caption, style] { ShowOnGuiThread(text, caption, style); }, Qt::QueuedConnection);
    return DefaultButton(style);
  }
};

}  // namespace

void InstallQtMessageBoxes() { SetMessageBoxService(std::make_shared<QtMessageBoxes>()); }

// Only the numeric category changes, so 1.5 keeps its point where a German locale would write 1,5.
void ApplyNumericLocale() { std::setlocale(LC_NUMERIC, "C"); }

}  // namespace platform::ui
