// Drives the windows of a program it is preloaded into (LD_PRELOAD), so that
// a test can work the forms of a second process. It reads its steps from
// the file named by ARRABEL_AGENT_SCRIPT, one a line, and keeps reading as
// the test appends more; what it sees goes to ARRABEL_AGENT_LOG. Each step
// waits until it can be done:
//
//   window NAME       a shown top-level window of that object name becomes
//                     the current window
//   gone NAME         no top-level window of that name is shown
//   set CHILD TEXT    types TEXT into the current window's line edit
//   click CHILD       presses the current window's button (from the event
//                     loop, so that a box it opens can be answered)
//   trigger ACTION    triggers the current window's menu item of that
//                     object name (from the event loop, as click)
//   say TEXT          logs "say TEXT" (a mark the test waits for)
//   show CHILD        logs "CHILD text=... selected=..."
//   box BUTTON        logs "box TEXT" of the next message box and presses
//                     its button of that caption; the steps after it wait
//                     until the box's own event loop has returned, so that
//                     they see what the code after the box did
//   config            logs the dialog library's configuration
//   exit              ends the program's event loop

#include <unistd.h>
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <fstream>
#include <string>

#include "dialogs/Panelry.h"

namespace {

class Agent {
 public:
  Agent(std::string script, const std::string& log) : script_(std::move(script)), log_(log, std::ios::app) {
    Log("pid " + std::to_string(getpid()));
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    timer_.start(20);
  }

 private:
  // One line per entry: line ends inside a text are written as \r and \n.
  void Log(const std::string& line) {
    std::string out;
    for (char ch : line) out += ch == '\r' ? std::string("\\r") : ch == '\n' ? std::string("\\n") : std::string(1, ch);
    log_ << out << std::endl;
  }

  static QWidget* Shown(const QString& name) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->isVisible() && w->objectName() == name) return w;
    }
    return nullptr;
  }

  // The step after the ones done, once the test has written it.
  bool NextStep(std::string& step) {
    std::ifstream in(script_);
    std::string line;
    for (size_t i = 0; std::getline(in, line); ++i) {
      if (i == done_) {
        step = line;
        return !line.empty();
      }
    }
    return false;
  }

  // True when the step is done.
  bool Run(const std::string& step) {
    const size_t space = step.find(' ');
    const std::string verb = step.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : step.substr(space + 1);
    const size_t second = rest.find(' ');
    const QString name = QString::fromStdString(rest.substr(0, second));
    const QString text = QString::fromStdString(second == std::string::npos ? "" : rest.substr(second + 1));
    if (verb == "window") return (window_ = Shown(name)) != nullptr;
    if (verb == "gone") return Shown(name) == nullptr;
    if (verb == "box") return AnswerBox(name);
    if (verb == "config") {
      const panelry::Configuration& c = panelry::Config();
      Log("config database=" + c.database + " customerId=" + c.customerId + " rootDir=" + c.rootDir +
          " dataSource=" + c.dataSource + " companyId=" + std::to_string(c.companyId) +
          " userId=" + std::to_string(c.userId) + " mainWindow=" + (c.mdiClient ? "yes" : "no"));
      return true;
    }
    if (verb == "say") {
      Log(step);
      return true;
    }
    if (verb == "exit") {
      QCoreApplication::exit(0);
      return true;
    }
    if (!window_) {
      Log("no window for: " + step);
      return true;
    }
    if (verb == "set" || verb == "show") {
      auto* edit = window_->findChild<QLineEdit*>(name);
      if (!edit) {
        Log("no line edit " + name.toStdString());
      } else if (verb == "set") {
        // As a user types: a click into the box, its text selected and
        // deleted, then the keys.
        QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
      } else {
        Log(name.toStdString() + " text=" + edit->text().toStdString() +
            " selected=" + edit->selectedText().toStdString());
      }
      return true;
    }
    if (verb == "click") {
      auto* button = window_->findChild<QAbstractButton*>(name);
      if (!button) Log("no button " + name.toStdString());
      // Clicked with the mouse at its centre, once the agent's step has returned.
      if (button)
        QTimer::singleShot(0, button,
                           [button] { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); });
      yield_ = true;
      return true;
    }
    if (verb == "trigger") {
      auto* action = window_->findChild<QAction*>(name);
      if (!action) Log("no menu item " + name.toStdString());
      if (action) QTimer::singleShot(0, action, &QAction::trigger);
      yield_ = true;
      return true;
    }
    Log("unknown step: " + step);
    return true;
  }

  bool AnswerBox(const QString& caption) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box || !box->isVisible()) continue;
      Log("box " + box->text().toStdString());
      for (QAbstractButton* b : box->buttons()) {
        if (b->text().remove('&') == caption) {
          // This tick runs inside the box's event loop: its level tells
          // when the loop has ended.
          answered_ = box;
          boxLevel_ = QThread::currentThread()->loopLevel();
          QTimer::singleShot(0, b, &QAbstractButton::click);
          yield_ = true;
          return true;
        }
      }
      Log("no button " + caption.toStdString());
      return true;
    }
    return false;
  }

  // A box that is not the one answered last, shown by the code after it.
  bool AnotherBoxShown() const {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->isVisible() && qobject_cast<QMessageBox*>(w) && w != answered_.data()) return true;
    }
    return false;
  }

  void Tick() {
    if (busy_) return;
    if (boxLevel_ > 0) {
      if (QThread::currentThread()->loopLevel() >= boxLevel_ && !AnotherBoxShown()) return;
      boxLevel_ = 0;
    }
    busy_ = true;
    // A press runs from the event loop before the next tick; the steps after
    // it wait for that.
    yield_ = false;
    std::string step;
    while (!yield_ && NextStep(step) && Run(step)) ++done_;
    busy_ = false;
  }

  std::string script_;
  std::ofstream log_;
  QTimer timer_;
  QPointer<QWidget> window_;
  QPointer<QWidget> answered_;
  int boxLevel_ = 0;
  size_t done_ = 0;
  bool busy_ = false;
  bool yield_ = false;
};

void StartAgent() {
  const char* script = std::getenv("ARRABEL_AGENT_SCRIPT");
  const char* log = std::getenv("ARRABEL_AGENT_LOG");
  if (!script || !log || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  static Agent* agent = nullptr;
  agent = new Agent(script, log);
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
    delete agent;
    agent = nullptr;
  });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartAgent)
