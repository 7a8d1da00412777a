/*
 * Serves objects of the given classes to other processes of the same user over Unix sockets, one
 * socket per class. An acceptor thread polls the sockets and starts a reader thread for each
 * client, which receives a frame, posts it as a call and sends back the reply. The calls run on
 * the apartment thread, through the executor or ServeCalls. One mutex guards the queue, the
 * executor and the connection list, while the counters and the stopping flag are atomic. The
 * destructor belongs on the apartment thread too.
 */
#include "platform/core/AutomationServer.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>

#include "platform/core/automation/Remote.h"
#include "platform/core/detail/Files.h"

namespace fs = std::filesystem;

namespace platform::automation {

using namespace remote;

bool StartedForAutomation(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (platform::detail::EqualsNoCase(a, "-Embedding") || platform::detail::EqualsNoCase(a, "/Embedding")) {
      return true;
    }
  }
  return false;
}

namespace {

// A client connection and the objects it holds. The objects are touched only
// by calls on the apartment thread.
struct Connection {
  int fd = -1;
  std::map<std::uint32_t, ComPtr<IDispatch>> objects;
  std::uint32_t nextId = 1;
  std::thread reader;
};

struct Listener {
  CLSID clsid;
  int fd = -1;
  int lockFd = -1;  // held while serving: one server per class
  fs::path socket;
};

}  // namespace

struct LocalServer::Impl : std::enable_shared_from_this<LocalServer::Impl> {
  std::vector<Listener> listeners;
  int wake[2] = {-1, -1};
  std::thread acceptor;
  std::atomic<bool> stopping{false};
  std::atomic<bool> served{false};
  // Counts table entries over all connections, so one object handed out twice counts as two.
  std::atomic<std::size_t> objects{0};

  mutable std::mutex mutex;  // guards what follows
  std::condition_variable queued;
  std::deque<std::function<void()>> queue;
  Executor executor;
  std::vector<std::shared_ptr<Connection>> connections;

  void Post(std::function<void()> call) {
    Executor ex;
    {
      std::lock_guard lock(mutex);
      // The executor is copied and then called outside the lock, so it may run the call at once
      // even if that call needs the mutex.
      ex = executor;
      if (!ex) {
        queue.push_back(std::move(call));
        queued.notify_all();
        return;
      }
    }
    ex(std::move(call));
  }

  // Runs call on the apartment thread and waits for it; false when the
  // server stops first (the call may then still run, harmlessly).
  bool RunThere(std::function<void()> call) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> f = done->get_future();
    Post([call = std::move(call), done] {
      call();
      done->set_value();
    });
    // Waking every 50 ms lets a reader notice the stop even if its call is never reached; the
    // destructor occupies the very thread that would run it.
    while (f.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
      if (stopping) return false;
    }
    return true;
  }

  // Gives a fresh id on each call, even for an object already in the table: sent twice, it may
  // hold ids 2 and 3, and each needs its own kRelease.
  std::uint32_t Keep(Connection& c, ComPtr<IDispatch> object) {
    std::uint32_t id = c.nextId++;
    c.objects[id] = std::move(object);
    ++objects;
    return id;
  }

  std::string Handle(Connection& c, const std::string& request) {
    Reader r(request);
    Writer w;
    std::uint8_t kind = r.U8();
    auto encode = [&](const ComPtr<IDispatch>& d, std::uint32_t* id) {
      *id = Keep(c, d);
      return true;
    };
    auto decode = [&](std::uint32_t id) {
      auto it = c.objects.find(id);
      return it == c.objects.end() ? ComPtr<IDispatch>() : it->second;
    };
    auto object = [&](std::uint32_t id) -> IDispatch* {
      auto it = c.objects.find(id);
      return it == c.objects.end() ? nullptr : it->second.Get();
    };
    switch (kind) {
      case kCreate: {
        CLSID clsid = r.Id();
        IID iid = r.Id();
        bool mine = false;
        for (const Listener& l : listeners) mine = mine || l.clsid == clsid;
        ComPtr<IDispatch> d;
        HRESULT hr =
            mine && r.Ok() ? CreateFromClassTable(clsid, IidOf<IDispatch>(), d.PutVoid()) : REGDB_E_CLASSNOTREG;
        if (SUCCEEDED(hr) && iid != IidOf<IDispatch>() && iid != IidOf<IUnknown>()) hr = E_NOINTERFACE;
        w.I32(hr);
        w.U32(SUCCEEDED(hr) && d ? Keep(c, d) : 0);
        break;
      }
      case kGetId: {
        IDispatch* d = object(r.U32());
        std::string name = r.Text();
        DISPID id = DISPID_UNKNOWN;
        // A truncated request is reported before an unknown object. The id follows in either case,
        // since the client reads both fields whatever the HRESULT.
        w.I32(!r.Ok() ? E_INVALIDARG : d ? d->GetIDsOfNames(name, &id) : CO_E_OBJNOTCONNECTED);
        w.I32(id);
        break;
      }
      case kInvoke: {
        IDispatch* d = object(r.U32());
        DISPID id = r.I32();
        std::uint16_t flags = r.U16();
        std::uint32_t n = r.U32();
        std::vector<Variant> args;
        bool ok = r.Ok() && n < 10000;
        for (std::uint32_t i = 0; ok && i < n; ++i) {
          args.emplace_back();
          ok = ReadVariant(r, &args.back(), decode);
        }
        Variant result;
        HRESULT hr = !ok ? E_INVALIDARG : d ? d->Invoke(id, flags, args, &result) : CO_E_OBJNOTCONNECTED;
        // The values are written apart from the HRESULT, because one that cannot cross still
        // changes hr, which must come first in the reply.
        Writer body;
        bool written = WriteVariant(body, result, encode);
        body.U32(static_cast<std::uint32_t>(args.size()));
        for (const Variant& a : args) written = written && WriteVariant(body, a, encode);
        if (!written) {
          // A half-written body would put the client out of step, so it is replaced by an empty
          // result and zero arguments; the client then keeps the arguments it had.
          body = Writer();
          WriteVariant(body, Variant(), encode);
          body.U32(0);
          if (SUCCEEDED(hr)) hr = DISP_E_TYPEMISMATCH;
        }
        w.I32(hr);
        std::string all = w.Bytes() + body.Bytes();
        return all;
      }
      case kRelease: {
        auto it = c.objects.find(r.U32());
        if (it != c.objects.end()) {
          c.objects.erase(it);
          --objects;
          w.I32(S_OK);
        } else {
          w.I32(CO_E_OBJNOTCONNECTED);
        }
        break;
      }
      default:
        w.I32(E_INVALIDARG);
    }
    return w.Bytes();
  }

  // Reads the requests of one client and has them run on the apartment
  // thread. A call left behind when the server stops finds it stopping.
  void Serve(std::shared_ptr<Connection> c) {
    // Keeps Impl alive until this thread has released the mutex, as the destructor may finish once
    // the connection leaves the list.
    auto self = shared_from_this();
    std::string request;
    while (!stopping && ReceiveFrame(c->fd, &request)) {
      auto in = std::make_shared<std::string>(std::move(request));
      auto out = std::make_shared<std::string>();
      bool ran = RunThere([self, c, in, out] {
        if (!self->stopping) *out = self->Handle(*c, *in);
      });
      if (!ran || !SendFrame(c->fd, *out)) break;
    }
    if (!stopping) {
      // Dropping the last reference may run an object's own code, so even the clean-up after a
      // client goes to the apartment thread.
      RunThere([self, c] {
        if (self->stopping) return;
        self->objects -= c->objects.size();
        c->objects.clear();
      });
    }
    shutdown(c->fd, SHUT_RDWR);
    std::lock_guard lock(mutex);
    // Removal follows the shutdown, since the destructor takes an empty list as leave to close the
    // descriptors.
    std::erase_if(connections, [&](const std::shared_ptr<Connection>& x) { return x == c; });
    c->reader.detach();  // the thread ends here; nobody joins it
  }

  void Accept() {
    std::vector<pollfd> fds;
    fds.push_back({wake[0], POLLIN, 0});
    for (const Listener& l : listeners) fds.push_back({l.fd, POLLIN, 0});
    while (!stopping) {
      if (poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[0].revents) return;
      for (size_t i = 1; i < fds.size(); ++i) {
        if (!(fds[i].revents & POLLIN)) continue;
        int fd = accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        if (!PeerIsThisUser(fd)) {
          close(fd);
          continue;
        }
        auto c = std::make_shared<Connection>();
        c->fd = fd;
        served = true;
        // Held until reader is assigned: Serve takes the same mutex before it detaches, so a
        // client that leaves at once cannot find the thread object still empty.
        std::lock_guard lock(mutex);
        connections.push_back(c);
        c->reader = std::thread([this, c] { Serve(c); });
      }
    }
  }
};

LocalServer::LocalServer(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<LocalServer> LocalServer::Start(const std::vector<CLSID>& classes, HRESULT* hr) {
  auto fail = [&](HRESULT code) {
    if (hr) *hr = code;
    return nullptr;
  };
  auto impl = std::make_shared<Impl>();
  auto closeAll = [&] {
    for (Listener& l : impl->listeners) {
      if (l.fd >= 0) close(l.fd);
      if (l.lockFd >= 0) close(l.lockFd);
    }
  };
  for (const CLSID& clsid : classes) {
    Listener l;
    l.clsid = clsid;
    l.socket = SocketPath(clsid);
    sockaddr_un addr{};
    // The strcpy below needs room for the terminating zero: with the 108 bytes of Linux's
    // sun_path, a path of 107 bytes fits and one of 108 is refused.
    if (l.socket.empty() || l.socket.native().size() >= sizeof addr.sun_path) {
      closeAll();
      return fail(E_FAIL);
    }
    l.lockFd = open(ServerLockPath(clsid).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // The lock is tried without waiting and vanishes with its process, so a crash leaves no stale
    // lock. It belongs to the open file, so a class listed twice fails here too.
    if (l.lockFd < 0 || flock(l.lockFd, LOCK_EX | LOCK_NB) != 0) {
      if (l.lockFd >= 0) close(l.lockFd);
      closeAll();
      return fail(CO_E_SERVER_EXEC_FAILURE);  // another server of the class runs
    }
    // Only the lock holder gets here, so a running server's socket is not removed.
    unlink(l.socket.c_str());  // left by a server that died
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, l.socket.c_str());
    l.fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    impl->listeners.push_back(l);
    if (l.fd < 0 || bind(l.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(l.fd, 16) != 0) {
      closeAll();
      return fail(E_FAIL);
    }
    chmod(l.socket.c_str(), 0600);
  }
  if (pipe2(impl->wake, O_CLOEXEC) != 0) {
    closeAll();
    return fail(E_FAIL);
  }
  Impl* raw = impl.get();
  impl->acceptor = std::thread([raw] { raw->Accept(); });
  if (hr) *hr = S_OK;
  return std::unique_ptr<LocalServer>(new LocalServer(std::move(impl)));
}

LocalServer::~LocalServer() {
  Impl& s = *impl_;
  // Set before the wake-up so that readers waiting in RunThere give up; this thread runs no more
  // of their calls.
  s.stopping = true;
  if (write(s.wake[1], "x", 1) < 0) {
  }
  // After the join no connection can be added and the listeners are no longer polled.
  s.acceptor.join();
  for (Listener& l : s.listeners) {
    // The socket goes before the lock is released, or a new server could bind its own in between
    // and lose it here.
    unlink(l.socket.c_str());
    close(l.fd);
    close(l.lockFd);
  }
  std::vector<std::shared_ptr<Connection>> left;
  {
    std::lock_guard lock(s.mutex);
    left = s.connections;
  }
  for (auto& c : left) shutdown(c->fd, SHUT_RDWR);
  // The readers end within a moment of the shutdown; wait for them so that
  // none uses the server after it is gone.
  for (;;) {
    {
      std::lock_guard lock(s.mutex);
      if (s.connections.empty()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // This runs on the apartment thread: the clients' objects go here.
  for (auto& c : left) {
    c->objects.clear();
    close(c->fd);
  }
  close(s.wake[0]);
  close(s.wake[1]);
}

void LocalServer::SetExecutor(Executor executor) {
  std::lock_guard lock(impl_->mutex);
  impl_->executor = std::move(executor);
}

// Waits for a first call, then drains the queue, including calls that arrive meanwhile, and
// returns how many ran. A timeout gives 0.
int LocalServer::ServeCalls(int timeoutMilliseconds) {
  Impl& s = *impl_;
  int served = 0;
  std::unique_lock lock(s.mutex);
  s.queued.wait_for(lock, std::chrono::milliseconds(timeoutMilliseconds), [&] { return !s.queue.empty(); });
  while (!s.queue.empty()) {
    auto call = std::move(s.queue.front());
    s.queue.pop_front();
    // Unlocked while the call runs, so that readers can post and the call can use methods that
    // take the mutex.
    lock.unlock();
    call();
    ++served;
    lock.lock();
  }
  return served;
}

std::size_t LocalServer::ObjectCount() const {
  return impl_->objects;
}

std::size_t LocalServer::ConnectionCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->connections.size();
}

// Stays false until a first client has connected, so a server just started is not taken for one
// that has finished.
bool LocalServer::Idle() const {
  return impl_->served && ConnectionCount() == 0;
}

}  // namespace platform::automation
