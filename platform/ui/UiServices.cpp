/*
 * Connects the core's wait cursor, file chooser and event pump to Qt and keeps top-level windows
 * on the screen. The cursor depends on two inputs, the core's wait flag and the number of open
 * modal windows; a change of either ends in ApplyCursor, which compares the wanted state with the
 * one already set. A file request is translated into a QFileDialog, and its answer goes back
 * through the caller's path. Screen fitting hangs on an event filter of the application that
 * reacts to Show events. InitializeGui installs all of it and expects the application object to
 * exist.
 */
#include "platform/ui/UiServices.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QLocale>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <iostream>

#include "platform/core/EventPump.h"
#include "platform/core/FileDialog.h"
#include "platform/core/WaitCursor.h"
#include "platform/ui/QtMessageBoxes.h"
#include "platform/ui/WindowMessages.h"

namespace platform::ui {

namespace {

// The wait cursor shows while a wait is in progress and no modal window is up.
struct CursorState {
  // A count and not a flag, because modal windows nest: a message box over a dialog makes it 2,
  // and the wait cursor may return only at 0.
  int modalDepth = 0;
  // Whether our own override cursor is on Qt's stack. Each push needs exactly one restore, or the
  // cursor sticks or another's override is removed.
  bool pushed = false;
};

CursorState& Cursor() {
  static CursorState s;
  return s;
}

// Acts only on a difference between wanted and pushed, so repeated calls are harmless. Touches
// unlocked state and must run on the GUI thread.
void ApplyCursor() {
  CursorState& s = Cursor();
  bool want = platform::IsWaitCursorShown() && s.modalDepth == 0;
  if (want && !s.pushed) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    s.pushed = true;
  } else if (!want && s.pushed) {
    QGuiApplication::restoreOverrideCursor();
    s.pushed = false;
  }
}

void ApplyCursorOnGuiThread() {
  // Without an application object there is no cursor to set; InstallQtWaitCursor applies the state
  // once more when it runs.
  if (!QCoreApplication::instance()) return;
  if (IsGuiThread())
    ApplyCursor();
  else
    QMetaObject::invokeMethod(QCoreApplication::instance(), &ApplyCursor, Qt::QueuedConnection);
}

class QtWaitCursor : public platform::WaitCursorService {
 public:
  // The state is read again on the GUI thread, so calls from several threads
  // cannot leave the cursor out of step.
  void Show(bool) override { ApplyCursorOnGuiThread(); }
};

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// Reduces the forms an extension may come in to the bare suffix: "*.txt" and ".txt" both give
// "txt", and "*.*" gives an empty text.
QString Suffix(const std::string& defaultExtension) {
  QString s = Q(defaultExtension).trimmed();
  while (s.startsWith('*') || s.startsWith('.')) s.remove(0, 1);
  return s;
}

class QtFileDialogs : public platform::FileDialogService {
 public:
  bool Show(const platform::FileDialogRequest& r, std::string* path) override {
    if (!IsGuiThread()) {
      std::cerr << "A file chooser was asked for off the GUI thread: " << r.title << std::endl;
      return false;
    }
    QFileDialog dialog(QApplication::activeWindow(), Q(r.title));
    dialog.setOption(QFileDialog::DontUseNativeDialog, QGuiApplication::platformName() == "offscreen");
    switch (r.kind) {
      case platform::FileDialogKind::Open:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode((r.flags & platform::OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        break;
      case platform::FileDialogKind::Save:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The flag asks for the prompt while the Qt option suppresses it, hence the negation.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !(r.flags & platform::OFN_OVERWRITEPROMPT));
        break;
      case platform::FileDialogKind::Folder:
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        break;
    }
    QStringList filters;
    for (const platform::FileFilterEntry& e : platform::ParseFileFilter(r.filter)) {
      QString name = Q(e.description);
      // Qt reads the patterns from the parentheses of the name.
      int paren = name.lastIndexOf('(');
      // Drops a pattern list already in the description, so that it does not appear twice: "Text
      // (*.txt)" with patterns "*.txt;*.csv" becomes "Text (*.txt *.csv)". A name that starts with
      // its only parenthesis is kept, as nothing would be left of it.
      if (paren > 0 && name.endsWith(')')) name = name.left(paren).trimmed();
      filters << QStringLiteral("%1 (%2)").arg(name, Q(e.patterns).replace(';', ' '));
    }
    if (!filters.isEmpty() && r.kind != platform::FileDialogKind::Folder) dialog.setNameFilters(filters);
    QString suffix = Suffix(r.defaultExtension);
    if (!suffix.isEmpty() && !suffix.contains('*')) dialog.setDefaultSuffix(suffix);
    if (!r.initialFolder.empty()) dialog.setDirectory(Q(r.initialFolder));
    QString name = Q(r.fileName);
    if (name.contains('*') || name.contains('?')) {
      // A pattern as the proposed name only narrows the list.
      bool chosen = false;
      for (const QString& f : filters)
        if (f.contains(name)) {
          dialog.selectNameFilter(f);
          chosen = true;
          break;
        }
      if (!chosen) dialog.setNameFilter(name);
    } else if (!name.isEmpty()) {
      dialog.selectFile(name);
    }
    ModalCursor arrow;
    // On Cancel the caller's path stays untouched.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    *path = dialog.selectedFiles().first().toStdString();
    return true;
  }
};

// Zero or less handles what is pending and returns; a positive value always takes about that long,
// even when events arrive early.
void Pump(int maxMilliseconds) {
  if (maxMilliseconds <= 0) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return;
  }
  // Serves the windows for the whole interval, sleeping while nothing happens.
  QEventLoop loop;
  QTimer::singleShot(maxMilliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

// Off the GUI thread neither constructor nor destructor counts, so an object must be destroyed on
// the thread that made it to keep the depth balanced.
ModalCursor::ModalCursor() {
  if (!IsGuiThread()) return;
  ++Cursor().modalDepth;
  ApplyCursor();
}

ModalCursor::~ModalCursor() {
  if (!IsGuiThread()) return;
  --Cursor().modalDepth;
  ApplyCursor();
}

void InstallQtEventPump() {
  platform::SetEventPump(&Pump, &IsGuiThread);
}

void InstallQtFileDialogs() {
  platform::SetFileDialogService(std::make_shared<QtFileDialogs>());
}

void InstallQtWaitCursor() {
  platform::SetWaitCursorService(std::make_shared<QtWaitCursor>());
  // A wait may already be in progress at installation, and no further Show call need follow for
  // it.
  ApplyCursorOnGuiThread();
}

namespace {

class ScreenFitFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
      auto* w = static_cast<QWidget*>(watched);
      const Qt::WindowType type = w->windowType();
      // Popups, tooltips and splash screens are windows to Qt as well, but keep the place they
      // were given.
      if (w->isWindow() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen && type != Qt::Desktop)
        FitWindowToScreen(w);
    }
    // The event is only observed; returning true would keep the Show event from the window.
    return false;
  }
};

}  // namespace

// Shrinks first and moves second, because the limits for the position depend on the final size.
// Maximized and full-screen windows are left alone.
void FitWindowToScreen(QWidget* window) {
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen || (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) return;
  const QRect available = screen->availableGeometry();
  // The title bar and borders, which must fit into the available area together with the contents.
  const QSize outside = window->frameGeometry().size() - window->size();
  const QSize most = available.size() - outside;
  QSize size = window->size();
  if (size.width() > most.width() || size.height() > most.height()) {
    size = size.boundedTo(most);
    // A fixed-size window would refuse the smaller size. With 1200 by 900 fixed and room for 1024
    // by 700, the minimum becomes 0 and the maximum stays 1200 by 900, so the user can resize it
    // from then on.
    if (window->minimumSize() == window->maximumSize()) window->setMinimumSize(0, 0);
    window->setMinimumSize(window->minimumSize().boundedTo(size));
    window->setMaximumSize(window->maximumSize().expandedTo(size));
    window->resize(size);
  }
  QRect placed = window->frameGeometry();
  // QRect::right() is left + width - 1, hence the + 1: an area from 0 to 1919 and a window 800
  // wide give 1120 as the last left edge. The max keeps the bounds in order for std::clamp when
  // the frame is wider than the area; the window then starts at the left edge.
  const int right = std::max(available.left(), available.right() - placed.width() + 1);
  const int bottom = std::max(available.top(), available.bottom() - placed.height() + 1);
  const QPoint at(std::clamp(placed.left(), available.left(), right),
                  std::clamp(placed.top(), available.top(), bottom));
  if (at != placed.topLeft()) window->move(at);
}

// A second call does nothing, so windows are not fitted twice. A call before the application
// exists leaves the pointer null, and a later one can still install the filter.
void InstallScreenFit() {
  static ScreenFitFilter* filter = nullptr;
  if (!filter && qApp) {
    filter = new ScreenFitFilter(qApp);
    qApp->installEventFilter(filter);
  }
}

void InitializeGui() {
  ApplyNumericLocale();
  QLocale c = QLocale::c();
  // Numbers formatted through the default QLocale carry no thousands separators: 1234567, not
  // 1,234,567.
  c.setNumberOptions(QLocale::OmitGroupSeparator);
  QLocale::setDefault(c);
  InstallQtMessageBoxes();
  InstallQtFileDialogs();
  InstallQtWaitCursor();
  InstallQtWindowPainting();
  InstallQtEventPump();
  InstallScreenFit();
}

}  // namespace platform::ui
