/*
 * Gives Qt widgets numbered messages and timers in the Windows manner. A window's first handler or
 * timer creates a MessageRouter as its child and lists it in a registry under a mutex. Posted
 * messages travel as a custom Qt event to the router's event filter; messages sent on the GUI
 * thread and timer ticks skip the queue. All three meet in Dispatch, which looks up the handler
 * and runs it through RunHandler, so an exception ends in a message box and not in Qt's event
 * loop.
 */
#include "platform/ui/WindowMessages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QTimerEvent>
#include <cstdio>
#include <exception>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/core/CrashLog.h"
#include "platform/core/MessageBox.h"

namespace platform::ui {

namespace {

// Registered once for the process. Posting, filtering and removing events must all compare against
// the same number.
QEvent::Type MessageEventType() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

// Carries the two parameters as plain values; whatever they may point to is not kept alive by the
// event.
class MessageEvent : public QEvent {
 public:
  MessageEvent(unsigned message, WPARAM wParam, LPARAM lParam)
      : QEvent(MessageEventType()), message(message), wParam(wParam), lParam(lParam) {}
  unsigned message;
  WPARAM wParam;
  LPARAM lParam;
};

class MessageRouter;

// Windows that take messages. A worker posts only while the window is listed
// here, under the lock, so it never posts to a window that is being freed.
struct Registry {
  std::mutex mutex;
  std::unordered_map<QWidget*, MessageRouter*> routers;
};

Registry& TheRegistry() {
  static Registry r;
  return r;
}

// Lives as a child of its window and filters the window's message events.
class MessageRouter : public QObject {
 public:
  explicit MessageRouter(QWidget* window) : QObject(window), window_(window) {
    window->installEventFilter(this);
    std::lock_guard lock(TheRegistry().mutex);
    TheRegistry().routers[window] = this;
  }

  ~MessageRouter() override { Unlist(); }

  // Removes only its own entry. After DetachMessageWindow the old router lives on until its
  // deferred deletion, and the window may have a new router by then, which must stay listed.
  void Unlist() {
    std::lock_guard lock(TheRegistry().mutex);
    auto it = TheRegistry().routers.find(window_);
    if (it != TheRegistry().routers.end() && it->second == this) TheRegistry().routers.erase(it);
  }

  // Gives 0 both for a message without a handler and for a handler that threw, because result is
  // then never assigned.
  LRESULT Dispatch(unsigned message, WPARAM wParam, LPARAM lParam) {
    auto it = handlers_.find(message);
    if (it == handlers_.end()) return 0;
    // A copy, so that a handler may replace itself while it runs.
    MessageHandler handler = it->second;
    // Roomy enough for the largest number: "message 4294967295" has 18 characters, so n stays
    // below the buffer size.
    char note[48];
    const int n = std::snprintf(note, sizeof note, "message %u", message);
    if (n > 0) platform::NoteRunning("window", std::string_view(note, static_cast<std::size_t>(n)));
    LRESULT result = 0;
    RunHandler(window_, [&] { result = handler(wParam, lParam); });
    return result;
  }

  // An empty handler removes the entry, so Dispatch never calls an empty function.
  void SetHandler(unsigned message, MessageHandler handler) {
    if (handler)
      handlers_[message] = std::move(handler);
    else
      handlers_.erase(message);
  }

  // Starting an id that already runs replaces its timer. The caller's id and Qt's own timer id
  // differ, and timers_ maps the first to the second.
  unsigned StartTimer(unsigned id, unsigned interval) {
    StopTimer(id);
    int qtId = startTimer(static_cast<int>(interval));
    if (qtId == 0) return 0;
    timers_[id] = qtId;
    return id;
  }

  bool StopTimer(unsigned id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return false;
    killTimer(it->second);
    timers_.erase(it);
    return true;
  }

  void StopAllTimers() {
    for (auto& [id, qtId] : timers_) killTimer(qtId);
    timers_.clear();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == MessageEventType()) {
      auto* m = static_cast<MessageEvent*>(event);
      Dispatch(m->message, m->wParam, m->lParam);
      // Consumes the event, so the widget itself does not see it.
      return true;
    }
    return false;
  }

  void timerEvent(QTimerEvent* event) override {
    for (auto& [id, qtId] : timers_) {
      if (qtId == event->timerId()) {
        Dispatch(WM_TIMER, id, 0);
        // Leaves the loop at once, since the handler may have started or stopped timers and so
        // changed the map being walked.
        return;
      }
    }
  }

 private:
  QWidget* window_;
  std::map<unsigned, MessageHandler> handlers_;
  std::map<unsigned, int> timers_;
};

MessageRouter* FindRouter(QWidget* window) {
  std::lock_guard lock(TheRegistry().mutex);
  auto it = TheRegistry().routers.find(window);
  return it == TheRegistry().routers.end() ? nullptr : it->second;
}

// FindRouter has released the mutex before the constructor locks it again; std::mutex must not be
// locked twice by one thread.
MessageRouter* RouterOf(QWidget* window) {
  if (MessageRouter* r = FindRouter(window)) return r;
  return new MessageRouter(window);
}

}  // namespace

// Returns true when the handler finished and false when it threw, after the user has closed or
// been shown the error.
bool RunHandler(QWidget* window, const std::function<void()>& handler) {
  std::string reason;
  try {
    handler();
    return true;
  } catch (const std::exception& e) {
    reason = e.what();
  } catch (...) {
    reason = "an exception of unknown type";
  }
  // Qt's event dispatch cannot pass an exception on: it would end the program
  // and whatever the user had typed in any window.
  const QWidget* top = window ? window->window() : nullptr;
  platform::MessageBox("Unexpected error: " + reason, top ? top->windowTitle().toStdString() : std::string(),
                       platform::MB_OK | platform::MB_ICONERROR);
  return false;
}

bool IsGuiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

void SetMessageHandler(QWidget* window, unsigned message, MessageHandler handler) {
  if (!window) return;
  RouterOf(window)->SetHandler(message, std::move(handler));
}

// The lock is held across postEvent, so the router cannot be unlisted between the check and the
// post. Qt owns the event from then on. False means that the window takes no messages.
bool PostMessage(QWidget* window, unsigned message, WPARAM wParam, LPARAM lParam) {
  if (!window) return false;
  std::lock_guard lock(TheRegistry().mutex);
  if (TheRegistry().routers.find(window) == TheRegistry().routers.end()) return false;
  QCoreApplication::postEvent(window, new MessageEvent(message, wParam, lParam));
  return true;
}

// Only on the GUI thread does the caller get the handler's result. From another thread the message
// is merely posted and 0 comes back, whether or not the post succeeded.
LRESULT SendMessage(QWidget* window, unsigned message, WPARAM wParam, LPARAM lParam) {
  if (!IsGuiThread()) {
    PostMessage(window, message, wParam, lParam);
    return 0;
  }
  MessageRouter* router = FindRouter(window);
  return router ? router->Dispatch(message, wParam, lParam) : 0;
}

bool IsMessageWindow(QWidget* window) {
  return window && FindRouter(window) != nullptr;
}

// The order matters: unlisting first stops new posts, and only then can the queued ones be removed
// for good. Deletion is deferred because the call may come from a handler that this router is
// still running.
void DetachMessageWindow(QWidget* window) {
  MessageRouter* router = FindRouter(window);
  if (!router) return;
  router->Unlist();
  router->StopAllTimers();
  QCoreApplication::removePostedEvents(window, MessageEventType());
  router->deleteLater();
}

unsigned SetTimer(QWidget* window, unsigned id, unsigned intervalMilliseconds) {
  // An id of 0 is refused because 0 is the answer for failure.
  if (!window || id == 0) return 0;
  return RouterOf(window)->StartTimer(id, intervalMilliseconds);
}

bool KillTimer(QWidget* window, unsigned id) {
  MessageRouter* router = FindRouter(window);
  return router && router->StopTimer(id);
}

// Translates a Qt key to its Windows virtual-key code. Letters, digits and function keys are
// contiguous in both sets, so an offset is enough: Key_C gives 0x43 and Key_F5 gives 0x74. Keys
// outside the table give 0.
unsigned VirtualKeyCode(int qtKey) {
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 0x41 + (qtKey - Qt::Key_A);
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return 0x30 + (qtKey - Qt::Key_0);
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return 0x70 + (qtKey - Qt::Key_F1);
  switch (qtKey) {
    case Qt::Key_Backspace:
      return 0x08;
    case Qt::Key_Tab:
      return 0x09;
    // The main and the keypad Enter key are two keys to Qt but share one code here.
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return 0x0D;
    case Qt::Key_Shift:
      return 0x10;
    case Qt::Key_Control:
      return 0x11;
    case Qt::Key_Alt:
      return 0x12;
    case Qt::Key_Pause:
      return 0x13;
    case Qt::Key_CapsLock:
      return 0x14;
    case Qt::Key_Escape:
      return 0x1B;
    case Qt::Key_Space:
      return 0x20;
    case Qt::Key_PageUp:
      return 0x21;
    case Qt::Key_PageDown:
      return 0x22;
    case Qt::Key_End:
      return 0x23;
    case Qt::Key_Home:
      return 0x24;
    case Qt::Key_Left:
      return 0x25;
    case Qt::Key_Up:
      return 0x26;
    case Qt::Key_Right:
      return 0x27;
    case Qt::Key_Down:
      return 0x28;
    case Qt::Key_Insert:
      return 0x2D;
    case Qt::Key_Delete:
      return 0x2E;
    default:
      return 0;
  }
}

}  // namespace platform::ui
