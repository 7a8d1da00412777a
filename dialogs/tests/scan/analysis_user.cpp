// The user at the analysis program's window in tests: loaded into the real
// program (LD_PRELOAD) when the file ANALYSIS_USER_RECORD names is set, it
// waits for the program's window, clicks its Analyze button when it is
// enabled, closes the progress window with its Close button and ends the run
// with Exit on the menu bar, with mouse clicks as a user makes them. What it
// saw goes to the record file, one "key=value" a line: the window title, the
// Analyze button's state, the status bar and every box the program showed
// (each answered with its default button); "--end--" closes the record.
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::ofstream& Record() {
  static std::ofstream out(std::getenv("ANALYSIS_USER_RECORD"), std::ios::app);
  return out;
}

void Note(const std::string& key, const QString& value) {
  QString flat = value;
  flat.replace('\n', ' ');
  Record() << key << '=' << flat.toStdString() << '\n';
  Record().flush();
}

QMainWindow* Frame() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* frame = qobject_cast<QMainWindow*>(w); frame && frame->isVisible()) return frame;
  return nullptr;
}

// A command as the bar (tool bar or menu bar) shows it.
QAction* ActionNamed(QWidget* bar, const QString& text) {
  for (QAction* a : bar->actions())
    if (a->text() == text) return a;
  return nullptr;
}

// A box of the program: its texts are noted and its default (or first)
// button is clicked, as a user who reads it and accepts it.
void AnswerBox(QWidget* box) {
  QString text;
  for (QLabel* label : box->findChildren<QLabel*>())
    if (!label->text().isEmpty()) text += (text.isEmpty() ? "" : " / ") + label->text();
  Note("box", box->windowTitle() + ": " + text);
  QAbstractButton* chosen = nullptr;
  for (QAbstractButton* b : box->findChildren<QAbstractButton*>()) {
    if (!b->isVisible() || !b->isEnabled()) continue;
    if (!chosen) chosen = b;
    if (auto* push = qobject_cast<QPushButton*>(b); push && push->isDefault()) chosen = b;
  }
  if (chosen)
    QTest::mouseClick(chosen, Qt::LeftButton);
  else
    box->close();
}

void WatchBoxes() {
  auto* watch = new QTimer(qApp);
  QObject::connect(watch, &QTimer::timeout, [] {
    if (QWidget* box = QApplication::activeModalWidget()) AnswerBox(box);
  });
  watch->start(20);
}

void End(QMainWindow* frame) {
  Record() << "--end--\n";
  Record().flush();
  QAction* exit = frame ? ActionNamed(frame->menuBar(), "E&xit") : nullptr;
  if (!exit) {
    Note("error", "no Exit on the menu bar");
    QCoreApplication::exit(3);
    return;
  }
  QMenuBar* bar = frame->menuBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(exit).center());
}

void Use(QMainWindow* frame) {
  Note("title", frame->windowTitle());
  QToolBar* tools = frame->findChild<QToolBar*>();
  QAction* analyse = tools ? ActionNamed(tools, "Analyze") : nullptr;
  QWidget* button = analyse ? tools->widgetForAction(analyse) : nullptr;
  Note("analyze", button && button->isEnabled() ? "enabled" : "disabled");
  QString commands;
  for (QAction* a : tools ? tools->actions() : QList<QAction*>())
    if (!a->isSeparator()) commands += a->text() + (a->isEnabled() ? "+ " : "- ");
  Note("commands", commands);
  if (button && button->isEnabled()) {
    // The analysis runs inside the click; its boxes are answered meanwhile.
    QTest::mouseClick(button, Qt::LeftButton);
    Note("analyze after", button->isEnabled() ? "enabled" : "disabled");
    QString status;
    for (QLabel* pane : frame->statusBar()->findChildren<QLabel*>()) status += pane->text() + "|";
    Note("status", status);
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w == frame || !w->isVisible()) continue;
      for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
        if (b->text() == "Close" && b->isEnabled() && b->isVisible()) {
          Note("progress", w->windowTitle());
          QTest::mouseClick(b, Qt::LeftButton);
          break;
        }
    }
  }
  End(frame);
}

// The window refreshes its commands on its own timer: the user looks at its
// buttons once they show the loaded slide's state.
void Act() {
  // A box of the start-up comes first; the window is looked at after it.
  if (QWidget* box = QApplication::activeModalWidget()) {
    AnswerBox(box);
    QTimer::singleShot(0, qApp, &Act);
    return;
  }
  QMainWindow* frame = Frame();
  if (!frame) {
    Note("error", "the program showed no window");
    End(nullptr);
    return;
  }
  for (QTimer* refresh : frame->findChildren<QTimer*>(Qt::FindDirectChildrenOnly)) {
    auto* once = new QObject(frame);
    QObject::connect(refresh, &QTimer::timeout, once, [frame, once] {
      delete once;
      Use(frame);
    });
    return;
  }
  Use(frame);
}

void Start() {
  if (!std::getenv("ANALYSIS_USER_RECORD")) return;
  // Only the analysis program itself, not what it starts in turn.
  if (!QFileInfo(QCoreApplication::applicationFilePath()).fileName().startsWith("Duroviv")) return;
  Note("program", QCoreApplication::applicationFilePath());
  WatchBoxes();
  // Once the program's own start-up is done and its loop serves the window.
  QTimer::singleShot(0, qApp, &Act);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(Start)
