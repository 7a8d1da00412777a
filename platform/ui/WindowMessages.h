#pragma once
// Window messages: numbered requests delivered to a window's handler.
//
// A window that answers messages registers one handler per message number
// (SetMessageHandler). PostMessage queues the message and returns at once; it
// may be called from any thread, and a message posted to a window that is
// gone (or never registered a handler) is refused with false. SendMessage
// runs the handler before it returns, on the GUI thread. Handlers always run
// on the GUI thread.
//
// Timers deliver WM_TIMER with the timer's id as wParam to the same handlers.

#include <QWidget>
#include <cstdint>
#include <functional>

namespace platform::ui {

// Message numbers keep the Windows values, since the system passes them
// between libraries as numbers.
enum : unsigned {
  WM_SIZE = 0x0005,
  WM_CLOSE = 0x0010,
  WM_HELP = 0x0053,
  WM_KEYDOWN = 0x0100,
  WM_KEYUP = 0x0101,
  WM_CHAR = 0x0102,
  WM_COMMAND = 0x0111,
  WM_TIMER = 0x0113,
  WM_USER = 0x0400,
};

enum : unsigned { SIZE_RESTORED = 0 };

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

using MessageHandler = std::function<LRESULT(WPARAM wParam, LPARAM lParam)>;

// The Windows virtual-key code of a Qt key, as WM_KEYDOWN and WM_KEYUP carry
// it; 0 for a key without one.
unsigned VirtualKeyCode(int qtKey);

inline LPARAM MakeLong(unsigned low, unsigned high) {
  return static_cast<LPARAM>(((high & 0xFFFFu) << 16) | (low & 0xFFFFu));
}
inline unsigned LoWord(std::uintptr_t v) {
  return static_cast<unsigned>(v & 0xFFFFu);
}
inline unsigned HiWord(std::uintptr_t v) {
  return static_cast<unsigned>((v >> 16) & 0xFFFFu);
}

// Registers (or, with an empty handler, removes) the window's handler of a
// message. GUI thread only.
void SetMessageHandler(QWidget* window, unsigned message, MessageHandler handler);

// Queues the message for the window's handler; true once queued. Any thread.
bool PostMessage(QWidget* window, unsigned message, WPARAM wParam = 0, LPARAM lParam = 0);

// Runs the window's handler and returns its result (0 when the window has no
// handler for the message). On a thread other than the GUI thread the message
// is posted instead and 0 returned at once: a worker never waits for the GUI
// thread.
LRESULT SendMessage(QWidget* window, unsigned message, WPARAM wParam = 0, LPARAM lParam = 0);

// Whether the window still takes messages.
bool IsMessageWindow(QWidget* window);

// Stops the window taking messages: pending posted messages are dropped and
// its timers killed. Done for a dialog when its window is destroyed.
void DetachMessageWindow(QWidget* window);

// Starts (or restarts) timer id of the window: every interval milliseconds
// WM_TIMER with wParam id reaches the window's handler. Returns id, or 0 when
// id is 0. GUI thread only.
unsigned SetTimer(QWidget* window, unsigned id, unsigned intervalMilliseconds);
// Stops the timer; false when it was not running.
bool KillTimer(QWidget* window, unsigned id);

// True on the thread that runs the windows.
bool IsGuiThread();

// Runs one of the window's handlers. An exception it lets out goes no
// further: a box "Unexpected error: " and its reason is shown, and the window
// stays as the handler left it. False when the handler threw.
bool RunHandler(QWidget* window, const std::function<void()>& handler);

}  // namespace platform::ui
