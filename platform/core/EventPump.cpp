/*
 * Waiting code reaches window event processing through two replaceable callbacks, and falls back
 * to a plain sleep when they do not apply.
 */
#include "platform/core/EventPump.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace platform {

namespace {
std::mutex g_mutex;
std::function<void(int)> g_pump;
std::function<bool()> g_isGuiThread;
}  // namespace

void PumpEvents(int maxMilliseconds) {
  std::function<void(int)> pump;
  std::function<bool()> isGui;
  {
    // Only the copying is locked: a pump that calls PumpEvents or SetEventPump again would
    // otherwise deadlock on this mutex.
    std::lock_guard lock(g_mutex);
    pump = g_pump;
    isGui = g_isGuiThread;
  }
  if (pump && isGui && isGui()) {
    pump(maxMilliseconds);
  } else if (maxMilliseconds > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(maxMilliseconds));
  }
}

void SetEventPump(std::function<void(int)> pump, std::function<bool()> isGuiThread) {
  std::lock_guard lock(g_mutex);
  g_pump = std::move(pump);
  g_isGuiThread = std::move(isGuiThread);
}

}  // namespace platform
