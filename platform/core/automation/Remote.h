#pragma once
// The pieces shared by the automation client and the local server: the
// socket of a class, the wire format, and creation from this process's own
// class table. Private to PlatformCore.
//
// Wire format: every message is a frame of a 32-bit little-endian length and
// that many bytes. A request starts with its kind (one byte); the reply
// starts with the HRESULT. Texts are a 32-bit length and UTF-8 bytes; class
// ids are their 16 bytes; a variant is its 16-bit type and its value (64-bit
// integer, 64-bit real, text, bytes, or the 32-bit id of an object that
// lives in the server).

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/core/Automation.h"

namespace platform::automation::remote {

enum Request : std::uint8_t { kCreate = 1, kGetId = 2, kInvoke = 3, kRelease = 4 };

inline constexpr HRESULT CO_E_OBJNOTCONNECTED = Code(0x800401FD);

// The socket and lock files of the server of a class.
std::filesystem::path SocketPath(const CLSID& clsid);
std::filesystem::path ServerLockPath(const CLSID& clsid);

// Creates an object of a class registered in this process (no loading).
HRESULT CreateFromClassTable(const CLSID& clsid, const IID& iid, void** object);

// Creates an object of a local server, starting the server when needed.
HRESULT CreateOutOfProcess(const CLSID& clsid, const IID& iid, void** object);

class Writer {
 public:
  void U8(std::uint8_t v) { out_ += static_cast<char>(v); }
  void U16(std::uint16_t v) { Raw(&v, 2); }
  void U32(std::uint32_t v) { Raw(&v, 4); }
  void I32(std::int32_t v) { Raw(&v, 4); }
  void I64(std::int64_t v) { Raw(&v, 8); }
  void F64(double v) { Raw(&v, 8); }
  void Text(std::string_view s) {
    U32(static_cast<std::uint32_t>(s.size()));
    out_.append(s);
  }
  void Id(const Guid& g) {
    U32(g.data1);
    U16(g.data2);
    U16(g.data3);
    Raw(g.data4, 8);
  }
  const std::string& Bytes() const { return out_; }

 private:
  void Raw(const void* p, size_t n) { out_.append(static_cast<const char*>(p), n); }
  std::string out_;
};

class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  bool Ok() const { return ok_; }
  std::uint8_t U8() {
    std::uint8_t v = 0;
    Raw(&v, 1);
    return v;
  }
  std::uint16_t U16() {
    std::uint16_t v = 0;
    Raw(&v, 2);
    return v;
  }
  std::uint32_t U32() {
    std::uint32_t v = 0;
    Raw(&v, 4);
    return v;
  }
  std::int32_t I32() {
    std::int32_t v = 0;
    Raw(&v, 4);
    return v;
  }
  std::int64_t I64() {
    std::int64_t v = 0;
    Raw(&v, 8);
    return v;
  }
  double F64() {
    double v = 0;
    Raw(&v, 8);
    return v;
  }
  std::string Text() {
    std::uint32_t n = U32();
    if (!ok_ || n > in_.size()) {
      ok_ = false;
      return {};
    }
    std::string s(in_.substr(0, n));
    in_.remove_prefix(n);
    return s;
  }
  Guid Id() {
    Guid g;
    g.data1 = U32();
    g.data2 = U16();
    g.data3 = U16();
    Raw(g.data4, 8);
    return g;
  }

 private:
  void Raw(void* p, size_t n) {
    if (!ok_ || in_.size() < n) {
      ok_ = false;
      return;
    }
    std::memcpy(p, in_.data(), n);
    in_.remove_prefix(n);
  }
  std::string_view in_;
  bool ok_ = true;
};

// Objects cross the wire as ids: the encoder gives the id of an object (false
// when it cannot cross), the decoder the object of an id.
using EncodeObject = std::function<bool(const ComPtr<IDispatch>&, std::uint32_t* id)>;
using DecodeObject = std::function<ComPtr<IDispatch>(std::uint32_t id)>;

bool WriteVariant(Writer& w, const Variant& v, const EncodeObject& encode);
bool ReadVariant(Reader& r, Variant* v, const DecodeObject& decode);

bool SendFrame(int fd, const std::string& payload);
bool ReceiveFrame(int fd, std::string* payload);

// True when the other end of a connected local socket runs as this user.
bool PeerIsThisUser(int fd);

}  // namespace platform::automation::remote
