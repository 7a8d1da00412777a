#pragma once
// The timing of the "Loading..." text: a worker thread that calls tick every
// 10 milliseconds until it is stopped. The tick must not wait on the GUI
// thread (it posts), so stopping never waits long for the worker.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace brisklist {

class LoadingIndicator {
 public:
  static constexpr std::chrono::milliseconds kInterval{10};

  LoadingIndicator() = default;
  LoadingIndicator(const LoadingIndicator&) = delete;
  LoadingIndicator& operator=(const LoadingIndicator&) = delete;
  ~LoadingIndicator() { Stop(); }

  // Starts the worker; a running one is stopped first.
  void Start(std::function<void()> tick);
  // Ends the worker and waits for it; nothing when none runs.
  void Stop();
  bool Running() const { return worker_.joinable(); }

 private:
  void Run(const std::function<void()>& tick);

  std::thread worker_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
};

}  // namespace brisklist
