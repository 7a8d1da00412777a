// The client side of out-of-process objects, and the wire format.

#include "platform/core/automation/Remote.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/core/Paths.h"
#include "platform/core/Process.h"
#include "platform/core/Registry.h"
#include "platform/core/detail/Files.h"

namespace fs = std::filesystem;

namespace platform::automation::remote {

// An empty path means there is no runtime directory. A folder that cannot be created shows up
// later, when bind or connect fails.
fs::path SocketPath(const CLSID& clsid) {
  fs::path run = RuntimeDirectory();
  if (run.empty()) return {};
  std::error_code ec;
  fs::create_directories(run / "automation", ec);
  return run / "automation" / (clsid.ToString() + ".sock");
}

// Adds to the socket's name, giving X.sock.lock. The lock needs a file of its own, since Start
// unlinks and recreates the socket while holding it.
fs::path ServerLockPath(const CLSID& clsid) {
  fs::path socket = SocketPath(clsid);
  return socket.empty() ? fs::path() : fs::path(socket.string() + ".lock");
}

// Writes the type, then the value in the layout of its storage alternative. ReadVariant picks the
// layout from the type alone, so the two switches must agree. After a false return the type is
// already in w, and the callers throw that buffer away.
bool WriteVariant(Writer& w, const Variant& v, const EncodeObject& encode) {
  w.U16(v.Type());
  const Variant::Storage& raw = v.Raw();
  switch (raw.index()) {
    case 0:
      return true;
    case 1:
      w.I64(std::get<std::int64_t>(raw));
      return true;
    case 2:
      w.F64(std::get<double>(raw));
      return true;
    case 3:
      w.Text(std::get<std::string>(raw));
      return true;
    case 4: {
      const auto& bytes = std::get<std::vector<std::uint8_t>>(raw);
      w.Text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      return true;
    }
    case 5: {
      std::uint32_t id = 0;
      const auto& d = std::get<ComPtr<IDispatch>>(raw);
      // A null object crosses as id 0 without asking encode, which is why server ids start at 1.
      if (d && !encode(d, &id)) return false;
      w.U32(id);
      return true;
    }
    default:
      return false;  // bare IUnknown objects do not cross
  }
}

bool ReadVariant(Reader& r, Variant* v, const DecodeObject& decode) {
  std::uint16_t vt = r.U16();
  if (!r.Ok()) return false;
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
      *v = Variant::FromRaw(vt, std::monostate{});
      break;
    // The integer types share one 64-bit slot, so a VT_I2 takes 10 bytes on the wire: 2 for the
    // type and 8 for the value.
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_UI1:
    case VT_BOOL:
    case VT_ERROR:
    case VT_CY:
      *v = Variant::FromRaw(vt, r.I64());
      break;
    case VT_R4:
    case VT_R8:
    case VT_DATE:
      *v = Variant::FromRaw(vt, r.F64());
      break;
    case VT_BSTR:
      *v = Variant::FromRaw(vt, r.Text());
      break;
    case VT_ARRAY | VT_UI1: {
      std::string s = r.Text();
      *v = Variant::FromRaw(vt, std::vector<std::uint8_t>(s.begin(), s.end()));
      break;
    }
    case VT_DISPATCH: {
      std::uint32_t id = r.U32();
      *v = Variant(id ? decode(id) : ComPtr<IDispatch>());
      break;
    }
    default:
      return false;
  }
  // Short values read as zero, so only this check tells a real 0 from a cut-off frame.
  return r.Ok();
}

namespace {

bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    // MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE that would end the
    // process. send may take only part of the buffer, hence the loop.
    ssize_t k = send(fd, p, n, MSG_NOSIGNAL);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

bool ReadAll(int fd, char* p, size_t n) {
  while (n > 0) {
    ssize_t k = recv(fd, p, n, 0);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

constexpr std::uint32_t kMaxFrame = 256u << 20;

}  // namespace

bool SendFrame(int fd, const std::string& payload) {
  std::uint32_t n = static_cast<std::uint32_t>(payload.size());
  char head[4];
  std::memcpy(head, &n, 4);
  return WriteAll(fd, head, 4) && WriteAll(fd, payload.data(), payload.size());
}

bool ReceiveFrame(int fd, std::string* payload) {
  char head[4];
  if (!ReadAll(fd, head, 4)) return false;
  std::uint32_t n;
  std::memcpy(&n, head, 4);
  // Checked before the buffer is sized, so a bad length cannot ask for more than 256 MiB.
  if (n > kMaxFrame) return false;
  payload->assign(n, '\0');
  return ReadAll(fd, payload->data(), n);
}

// The uid comes from the kernel, not from the peer's messages. Both ends ask: the server on
// accept, the client after connect.
bool PeerIsThisUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == geteuid();
}

namespace {

// One connection to a server; the objects created through it share it.
class Channel {
 public:
  explicit Channel(int fd) : fd_(fd) {}
  ~Channel() { close(fd_); }
  // Sends a request and waits for its reply; RPC_E_DISCONNECTED when the
  // server has gone.
  HRESULT Call(const std::string& request, std::string* reply) {
    // Held from sending to receiving: replies carry no request number, so only their order ties
    // them to requests.
    std::lock_guard lock(mutex_);
    if (broken_ || !SendFrame(fd_, request) || !ReceiveFrame(fd_, reply)) {
      // A failed exchange may stop in mid-frame, so the channel is never used again.
      broken_ = true;
      return RPC_E_DISCONNECTED;
    }
    return S_OK;
  }

 private:
  int fd_;
  std::mutex mutex_;
  bool broken_ = false;
};

// The proxy of an object that lives in a server: its dispatch interface.
class RemoteObject : public Object<IDispatch> {
 public:
  RemoteObject(std::shared_ptr<Channel> channel, std::uint32_t id) : channel_(std::move(channel)), id_(id) {}

  HRESULT GetIDsOfNames(const std::string& name, DISPID* id) override {
    if (!id) return E_POINTER;
    Writer w;
    w.U8(kGetId);
    w.U32(id_);
    w.Text(name);
    std::string reply;
    HRESULT hr = channel_->Call(w.Bytes(), &reply);
    if (FAILED(hr)) return hr;
    Reader r(reply);
    hr = r.I32();
    *id = r.I32();
    return r.Ok() ? hr : RPC_E_DISCONNECTED;
  }

  HRESULT Invoke(DISPID id, std::uint16_t flags, std::vector<Variant>& args, Variant* result) override {
    Writer w;
    w.U8(kInvoke);
    w.U32(id_);
    w.I32(id);
    w.U16(flags);
    w.U32(static_cast<std::uint32_t>(args.size()));
    auto encode = [this](const ComPtr<IDispatch>& d, std::uint32_t* objectId) {
      // Only objects of the same server can be handed back to it.
      auto* remote = dynamic_cast<RemoteObject*>(d.Get());
      // An id has meaning only in the table of its own connection, so a proxy from another channel
      // is refused even if the same server is behind both.
      if (!remote || remote->channel_ != channel_) return false;
      *objectId = remote->id_;
      return true;
    };
    for (const Variant& a : args) {
      if (!WriteVariant(w, a, encode)) return DISP_E_TYPEMISMATCH;
    }
    std::string reply;
    HRESULT hr = channel_->Call(w.Bytes(), &reply);
    if (FAILED(hr)) return hr;
    auto decode = [this](std::uint32_t objectId) {
      // Each object id in a reply is a new table entry on the server, and the proxy made here owns
      // it and releases it.
      return ComPtr<IDispatch>(MakeObject<RemoteObject>(channel_, objectId).Get());
    };
    Reader r(reply);
    hr = r.I32();
    Variant value;
    if (!ReadVariant(r, &value, decode)) return RPC_E_DISCONNECTED;
    std::uint32_t n = r.U32();
    std::vector<Variant> back(n);
    for (Variant& a : back) {
      if (!ReadVariant(r, &a, decode)) return RPC_E_DISCONNECTED;
    }
    // A count of 0 for two arguments means the server could not encode its reply; the caller's
    // values then stay.
    if (n == args.size()) args = std::move(back);  // by-reference arguments come back changed
    if (result) *result = std::move(value);
    return hr;
  }

 protected:
  ~RemoteObject() override {
    Writer w;
    w.U8(kRelease);
    w.U32(id_);
    std::string reply;
    // The reply is read although unused, or the next Call would take it for its own. On a broken
    // channel this returns without sending.
    channel_->Call(w.Bytes(), &reply);
  }

 private:
  std::shared_ptr<Channel> channel_;
  std::uint32_t id_;
};

// Gives -1 for each kind of failure, including a socket file whose server has died, so that
// ConnectStarting can start one. A descriptor returned belongs to the caller.
int Connect(const fs::path& socketPath) {
  sockaddr_un addr{};
  if (socketPath.empty() || socketPath.native().size() >= sizeof addr.sun_path) return -1;
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, socketPath.c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || !PeerIsThisUser(fd)) {
    close(fd);
    return -1;
  }
  return fd;
}

// The server's command line, from the class's LocalServer32 entry.
bool ServerCommand(const CLSID& clsid, std::string* command) {
  HKEY k;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, "CLSID\\" + clsid.ToString() + "\\LocalServer32", 0, KEY_READ, &k) !=
      ERROR_SUCCESS) {
    return false;
  }
  return RegQueryStringValue(k, nullptr, command) == ERROR_SUCCESS && !command->empty();
}

// Connects to the class's server, starting it first when none runs. The
// start is serialised between clients, so two of them start one server.
HRESULT ConnectStarting(const CLSID& clsid, int* fd) {
  fs::path socketPath = SocketPath(clsid);
  if (socketPath.empty()) return E_FAIL;
  if ((*fd = Connect(socketPath)) >= 0) return S_OK;
  std::string command;
  if (!ServerCommand(clsid, &command)) return REGDB_E_CLASSNOTREG;
  // Uses its own .start file, as a running server holds the .lock file for its whole life. It is
  // held until this function returns, so a client that waited here finds the new server at the
  // next Connect.
  platform::detail::FileLock startLock(socketPath.string() + ".start", true);
  if ((*fd = Connect(socketPath)) >= 0) return S_OK;
  std::vector<std::string> argv = SplitCommandLine(command);
  argv.push_back("-Embedding");
  Process server = Process::Start(argv);
  if (!server) return CO_E_SERVER_EXEC_FAILURE;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if ((*fd = Connect(socketPath)) >= 0) return S_OK;
    // The wait doubles as the pause between attempts, and a server that exits early ends the loop
    // before the 30 seconds are up.
    if (server.Wait(20) == WAIT_OBJECT_0) return CO_E_SERVER_EXEC_FAILURE;
  }
  return CO_E_SERVER_EXEC_FAILURE;
}

}  // namespace

HRESULT CreateOutOfProcess(const CLSID& clsid, const IID& iid, void** object) {
  // Refused here, before a server is started for nothing.
  if (iid != IidOf<IDispatch>() && iid != IidOf<IUnknown>()) return E_NOINTERFACE;
  int fd = -1;
  HRESULT hr = ConnectStarting(clsid, &fd);
  if (FAILED(hr)) return hr;
  auto channel = std::make_shared<Channel>(fd);
  Writer w;
  w.U8(kCreate);
  w.Id(clsid);
  w.Id(iid);
  std::string reply;
  hr = channel->Call(w.Bytes(), &reply);
  if (FAILED(hr)) return hr;
  Reader r(reply);
  hr = r.I32();
  std::uint32_t id = r.U32();
  // Comes before hr is used: a cut-off reply reads as 0, which is S_OK.
  if (!r.Ok()) return RPC_E_DISCONNECTED;
  if (FAILED(hr)) return hr;
  ComPtr<RemoteObject> proxy = MakeObject<RemoteObject>(channel, id);
  // proxy drops its own reference on return; if the query fails, that destroys it and sends
  // kRelease.
  return proxy->QueryInterface(iid, object);
}

}  // namespace platform::automation::remote
