#pragma once
// Serving automation objects to other processes over a local socket, as a
// program that is a local server does ("Arrabel.Application"). Clients
// create objects with CoCreateInstance(..., CLSCTX_LOCAL_SERVER, ...); the
// class's "LocalServer32" registry entry names the program, which clients
// start with "-Embedding" when it is not running. Only processes of the same
// user can connect.
//
// Calls from clients run on one thread, the server's apartment: by default
// the thread that calls ServeCalls; a windowed program installs an executor
// that posts them to its GUI thread, so that calls are also served while the
// GUI thread is inside a message-pumping wait.

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/Automation.h"

namespace platform::automation {

// True when the program was started by a client to serve its objects
// ("-Embedding" or "/Embedding" among the arguments, as the system's local
// servers are started).
bool StartedForAutomation(int argc, const char* const* argv);

class LocalServer {
 public:
  using Executor = std::function<void(std::function<void()> call)>;

  // Serves the given classes, which must be registered in this process
  // (RegisterClassObject). Null when another server of one of them runs or
  // the socket cannot be made; *hr tells why.
  static std::unique_ptr<LocalServer> Start(const std::vector<CLSID>& classes, HRESULT* hr = nullptr);
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  // Calls go to executor instead of the ServeCalls queue.
  void SetExecutor(Executor executor);

  // Runs the calls that have arrived, waiting up to timeoutMilliseconds for
  // the first; returns how many ran.
  int ServeCalls(int timeoutMilliseconds);

  // Objects that clients hold, and clients connected. When a client goes
  // away (also when it dies) its objects are released.
  std::size_t ObjectCount() const;
  std::size_t ConnectionCount() const;
  // True once a client has come and all clients have gone.
  bool Idle() const;

  struct Impl;

 private:
  explicit LocalServer(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

}  // namespace platform::automation
