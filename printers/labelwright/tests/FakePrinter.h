#pragma once
// A label printer at the other end of a pseudo-terminal: the test's COM
// port is mapped to the slave side, and a thread on the master side records
// every byte the code sends and answers the status requests of the two
// printer models as a printer of the chosen kind would (or stays silent).
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/core/Registry.h"

namespace labelwright::testing {

inline constexpr const char* kUnimarkStatusRequest =
    "\x01"
    "A";
inline constexpr const char* kIntermecStatusRequest = "<STX><ENQ><ETX>";

struct Replies {
  std::optional<std::string> unimark;   // answer to SOH "A"
  std::optional<std::string> intermec;  // answer to "<STX><ENQ><ETX>"
};

inline Replies UnimarkPrinter() {
  return {"NNNNNNNN", std::nullopt};
}
inline Replies IntermecPrinter() {
  return {std::nullopt, "..<DC.."};
}
inline Replies NoPrinter() {
  return {};
}

class FakePrinter {
 public:
  explicit FakePrinter(Replies replies, int comPort = 2) : replies_(std::move(replies)) {
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
    slaveName_ = name;
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    MapPort(comPort, slaveName_);
    thread_ = std::thread([this] { Run(); });
  }
  ~FakePrinter() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  FakePrinter(const FakePrinter&) = delete;
  FakePrinter& operator=(const FakePrinter&) = delete;

  bool Ok() const { return master_ >= 0 && slave_ >= 0; }
  const std::string& SlaveName() const { return slaveName_; }

  // Points COM n at a device (or at nothing that exists).
  static void MapPort(int comPort, const std::string& device) {
    platform::HKEY key;
    platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Arrabel Platform\\Serial Ports", 0,
                             platform::KEY_ALL_ACCESS, &key);
    platform::RegSetStringValue(key, ("COM" + std::to_string(comPort)).c_str(), device);
  }

  // The bytes received once the line has been quiet for a while.
  std::string Received() {
    WaitQuiet();
    std::lock_guard lock(mutex_);
    return received_;
  }
  void Forget() {
    WaitQuiet();
    std::lock_guard lock(mutex_);
    received_.clear();
    scanned_ = 0;
  }
  // The line settings the code left on the port.
  termios Settings() const {
    termios t{};
    ::tcgetattr(slave_, &t);
    return t;
  }

 private:
  void WaitQuiet() {
    using namespace std::chrono;
    auto last = steady_clock::now();
    size_t size = Size();
    // Quiet is also nothing left unread on the master side: a busy machine
    // may hold the reading thread back longer than the quiet time.
    while (steady_clock::now() - last < milliseconds(60) || Unread()) {
      std::this_thread::sleep_for(milliseconds(10));
      const size_t now = Size();
      if (now != size) {
        size = now;
        last = steady_clock::now();
      }
    }
  }
  size_t Size() {
    std::lock_guard lock(mutex_);
    return received_.size();
  }
  // Under the lock that the reading thread holds from read to record.
  bool Unread() {
    std::lock_guard lock(mutex_);
    int waiting = 0;
    return ::ioctl(master_, FIONREAD, &waiting) == 0 && waiting > 0;
  }

  void Run() {
    char buffer[4096];
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) continue;
      std::string reply;
      {
        std::lock_guard lock(mutex_);
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) continue;
        received_.append(buffer, static_cast<size_t>(n));
        // Answer each request once, as it completes.
        while (true) {
          const size_t u = received_.find(kUnimarkStatusRequest, scanned_);
          const size_t i = received_.find(kIntermecStatusRequest, scanned_);
          const size_t first = std::min(u, i);
          if (first == std::string::npos) break;
          if (first == u) {
            if (replies_.unimark) reply += *replies_.unimark;
            scanned_ = u + 2;
          } else {
            if (replies_.intermec) reply += *replies_.intermec;
            scanned_ = i + std::char_traits<char>::length(kIntermecStatusRequest);
          }
        }
      }
      if (!reply.empty()) {
        const ssize_t w = ::write(master_, reply.data(), reply.size());
        (void)w;
      }
    }
  }

  Replies replies_;
  int master_ = -1;
  int slave_ = -1;
  std::string slaveName_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string received_;
  size_t scanned_ = 0;
};

}  // namespace labelwright::testing
