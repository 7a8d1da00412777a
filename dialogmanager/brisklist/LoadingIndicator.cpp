/*
 * A timed wait on the condition paces the ticks; stop_, guarded by mutex_, ends them.
 */
#include "dialogmanager/brisklist/LoadingIndicator.h"

namespace brisklist {

void LoadingIndicator::Start(std::function<void()> tick) {
  // Assigning over a joinable std::thread would terminate the process.
  Stop();
  {
    std::lock_guard lock(mutex_);
    stop_ = false;
  }
  worker_ = std::thread([this, tick = std::move(tick)] { Run(tick); });
}

void LoadingIndicator::Stop() {
  if (!worker_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  // The worker sleeps on the condition, so it leaves at once.
  wake_.notify_all();
  worker_.join();
}

void LoadingIndicator::Run(const std::function<void()>& tick) {
  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, kInterval, [this] { return stop_; })) {
    // Unlocked, so that Stop can set stop_ while a tick runs.
    lock.unlock();
    tick();
    lock.lock();
  }
}

}  // namespace brisklist
