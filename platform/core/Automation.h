#pragma once
// Automation objects: class ids and ProgIDs, reference-counted objects with
// C++ interfaces, late-bound calls by member name (IDispatch::Invoke with
// variant arguments), connection points for event sinks, the class
// registration entries in the registry, and creation in process (a factory
// that a library registers when it is loaded) or out of process (a program
// that serves its classes over a local socket, see AutomationServer.h).
//
// Results are HRESULTs with the Windows values. Invoke takes its arguments
// in call order (first argument first); a by-reference argument is changed
// in place in the vector.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace platform::automation {

using HRESULT = std::int32_t;

constexpr HRESULT Code(std::uint32_t v) {
  return static_cast<HRESULT>(v);
}
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = Code(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = Code(0x80004002);
inline constexpr HRESULT E_POINTER = Code(0x80004003);
inline constexpr HRESULT E_FAIL = Code(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = Code(0x8000FFFF);
inline constexpr HRESULT E_OUTOFMEMORY = Code(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = Code(0x80070057);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = Code(0x80020003);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = Code(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = Code(0x80020006);
inline constexpr HRESULT DISP_E_EXCEPTION = Code(0x80020009);
inline constexpr HRESULT DISP_E_OVERFLOW = Code(0x8002000A);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = Code(0x8002000E);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = Code(0x80040110);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = Code(0x80040154);
inline constexpr HRESULT CONNECT_E_NOCONNECTION = Code(0x80040200);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = Code(0x80040202);
inline constexpr HRESULT SELFREG_E_TYPELIB = Code(0x80040200);
inline constexpr HRESULT SELFREG_E_CLASS = Code(0x80040201);
inline constexpr HRESULT CO_E_CLASSSTRING = Code(0x800401F3);
inline constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = Code(0x80080005);
inline constexpr HRESULT RPC_E_DISCONNECTED = Code(0x80010108);

constexpr bool SUCCEEDED(HRESULT hr) {
  return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
  return hr < 0;
}

// --- Class and interface ids ---

struct Guid {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::uint8_t data4[8] = {};

  // "{5F7A07F5-FBFA-11D1-89F0-00A0C94BA4E8}" (braces optional); nullopt when
  // the text is not a class id.
  static constexpr std::optional<Guid> Parse(std::string_view text);
  // Upper-case with braces, as the registry keys name class ids.
  std::string ToString() const;
  constexpr bool operator==(const Guid&) const = default;
  constexpr auto operator<=>(const Guid&) const = default;
};

// A class id written in the source; an invalid text is a compile error.
consteval Guid MakeGuid(std::string_view text);

using CLSID = Guid;
using IID = Guid;

// --- Objects and interfaces ---

class IUnknown {
 public:
  static constexpr std::string_view kIIDText = "{00000000-0000-0000-C000-000000000046}";
  virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
  virtual std::uint32_t AddRef() = 0;
  virtual std::uint32_t Release() = 0;

 protected:
  ~IUnknown() = default;  // objects are released, never deleted through an interface
};

// The interface id of interface T (its kIIDText).
template <class T>
constexpr IID IidOf() {
  return *Guid::Parse(T::kIIDText);
}

// Owns one reference to an object.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes a new reference to p.
  explicit ComPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  ComPtr(const ComPtr<U>& o) : ComPtr(static_cast<T*>(o.Get())) {}
  ComPtr& operator=(ComPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~ComPtr() { Reset(); }

  // Adopts a reference that the caller already owns (from QueryInterface,
  // CoCreateInstance, ...).
  static ComPtr Adopt(T* p) {
    ComPtr c;
    c.p_ = p;
    return c;
  }
  void Reset() {
    if (p_) std::exchange(p_, nullptr)->Release();
  }
  T* Detach() { return std::exchange(p_, nullptr); }
  // For an out argument: drops the current object first.
  T** Put() {
    Reset();
    return &p_;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }

  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  bool operator==(const ComPtr& o) const { return p_ == o.p_; }

  template <class U>
  HRESULT As(ComPtr<U>* out) const {
    if (!p_) return E_POINTER;
    return p_->QueryInterface(IidOf<U>(), out->PutVoid());
  }

 private:
  T* p_ = nullptr;
};

// --- Variants ---

enum VarType : std::uint16_t {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_UNKNOWN = 13,
  VT_UI1 = 17,
  VT_I8 = 20,
  VT_ARRAY = 0x2000,
  // A value that a caller passed by reference: the flag with the type of
  // the value referred to, which the variant holds as a copy.
  VT_BYREF = 0x4000,
};

inline constexpr std::int16_t VARIANT_TRUE = -1;
inline constexpr std::int16_t VARIANT_FALSE = 0;

class IDispatch;

class Variant {
 public:
  Variant() = default;
  Variant(std::int16_t v) : vt_(VT_I2), value_(std::int64_t{v}) {}
  Variant(std::int32_t v) : vt_(VT_I4), value_(std::int64_t{v}) {}
  Variant(std::int64_t v) : vt_(VT_I8), value_(v) {}
  Variant(std::uint8_t v) : vt_(VT_UI1), value_(std::int64_t{v}) {}
  Variant(float v) : vt_(VT_R4), value_(double{v}) {}
  Variant(double v) : vt_(VT_R8), value_(v) {}
  // VT_BOOL holds VARIANT_TRUE (-1) or VARIANT_FALSE.
  Variant(bool v) : vt_(VT_BOOL), value_(std::int64_t{v ? VARIANT_TRUE : VARIANT_FALSE}) {}
  Variant(const char* v) : vt_(VT_BSTR), value_(std::string(v ? v : "")) {}
  Variant(std::string v) : vt_(VT_BSTR), value_(std::move(v)) {}
  Variant(ComPtr<IDispatch> v);
  Variant(ComPtr<IUnknown> v) : vt_(VT_UNKNOWN), value_(std::move(v)) {}

  static Variant Null();
  static Variant Error(HRESULT code);
  // Currency: the amount times 10,000.
  static Variant Currency(std::int64_t scaled);
  // Date: days since 30 December 1899, the fraction the time of day.
  static Variant Date(double days);
  static Variant Bytes(std::vector<std::uint8_t> bytes);  // VT_ARRAY | VT_UI1

  std::uint16_t Type() const { return vt_; }
  bool IsEmpty() const { return vt_ == VT_EMPTY; }

  // The value converted as VariantChangeType converts it; *hr (when given)
  // receives DISP_E_TYPEMISMATCH or DISP_E_OVERFLOW when it does not convert,
  // and the result is then 0, "" or false. Booleans become "True"/"False",
  // numbers are written with a dot as decimal separator.
  std::int32_t ToInt32(HRESULT* hr = nullptr) const;
  std::int64_t ToInt64(HRESULT* hr = nullptr) const;
  double ToDouble(HRESULT* hr = nullptr) const;
  bool ToBool(HRESULT* hr = nullptr) const;
  std::string ToString(HRESULT* hr = nullptr) const;
  ComPtr<IDispatch> ToDispatch() const;
  ComPtr<IUnknown> ToUnknown() const;
  const std::vector<std::uint8_t>* AsBytes() const { return std::get_if<std::vector<std::uint8_t>>(&value_); }

  // The same value as another type (VT_I2, VT_I4, VT_R8, VT_BSTR, VT_BOOL, ...).
  HRESULT ChangeType(std::uint16_t vt, Variant* out) const;

  // The stored representation, for the wire format: integers (also booleans,
  // currency, errors), reals (also dates), texts, bytes and objects.
  using Storage = std::variant<std::monostate, std::int64_t, double, std::string, std::vector<std::uint8_t>,
                               ComPtr<IDispatch>, ComPtr<IUnknown>>;
  const Storage& Raw() const { return value_; }
  static Variant FromRaw(std::uint16_t vt, Storage value);

  bool operator==(const Variant& o) const;

 private:
  std::uint16_t vt_ = VT_EMPTY;
  Storage value_;
};

// --- Late binding ---

using DISPID = std::int32_t;
inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_VALUE = 0;

enum : std::uint16_t {
  DISPATCH_METHOD = 1,
  DISPATCH_PROPERTYGET = 2,
  DISPATCH_PROPERTYPUT = 4,
  DISPATCH_PROPERTYPUTREF = 8,
};

class IDispatch : public IUnknown {
 public:
  static constexpr std::string_view kIIDText = "{00020400-0000-0000-C000-000000000046}";
  // The member's dispatch id, its name matched without regard to case;
  // DISP_E_UNKNOWNNAME when there is none.
  virtual HRESULT GetIDsOfNames(const std::string& name, DISPID* id) = 0;
  // Calls the member. A property put takes the new value as the last
  // argument. result may be null when the caller wants none.
  virtual HRESULT Invoke(DISPID id, std::uint16_t flags, std::vector<Variant>& args, Variant* result) = 0;

 protected:
  ~IDispatch() = default;
};

// GetIDsOfNames, then Invoke.
HRESULT Invoke(IDispatch* object, const std::string& member, std::uint16_t flags, std::vector<Variant>& args,
               Variant* result = nullptr);
HRESULT CallMethod(IDispatch* object, const std::string& member, std::vector<Variant> args = {},
                   Variant* result = nullptr);
HRESULT GetProperty(IDispatch* object, const std::string& member, Variant* value);
HRESULT PutProperty(IDispatch* object, const std::string& member, Variant value);

// --- Implementing objects ---

template <class I, class... Rest>
struct FirstOf {
  using type = I;
};

// Reference counting and QueryInterface for a class that implements the
// given interfaces (each with its kIIDText; IUnknown and, when one of them
// derives from it, IDispatch are answered too). The object deletes itself
// when its last reference is released; create it with MakeObject.
template <class... Interfaces>
class Object : public Interfaces... {
 public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid == IidOf<IUnknown>()) {
      *object = static_cast<IUnknown*>(static_cast<typename FirstOf<Interfaces...>::type*>(this));
    } else {
      ((iid == IidOf<Interfaces>() ? (void)(*object = static_cast<Interfaces*>(this)) : (void)0), ...);
      if (!*object && iid == IidOf<IDispatch>()) *object = FindDispatch<Interfaces...>();
      if (!*object) *object = QueryMore(iid);
    }
    if (!*object) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  std::uint32_t AddRef() override { return ++refs_; }
  std::uint32_t Release() override {
    std::uint32_t n = --refs_;
    if (n == 0) delete this;
    return n;
  }

 protected:
  virtual ~Object() = default;
  // Further interfaces (for example one that a member object implements).
  virtual void* QueryMore(const IID&) { return nullptr; }

 private:
  template <class I, class... Rest>
  void* FindDispatch() {
    if constexpr (std::is_base_of_v<IDispatch, I>) {
      return static_cast<IDispatch*>(static_cast<I*>(this));
    } else if constexpr (sizeof...(Rest) > 0) {
      return FindDispatch<Rest...>();
    } else {
      return nullptr;
    }
  }
  std::atomic<std::uint32_t> refs_{0};
};

// A new object of class T, held by the returned pointer.
template <class T, class... Args>
ComPtr<T> MakeObject(Args&&... args) {
  return ComPtr<T>(new T(std::forward<Args>(args)...));
}

// The members of a dispatch interface by name and id, for classes whose
// late-bound side is written by hand.
class DispatchTable {
 public:
  using Call = std::function<HRESULT(std::vector<Variant>& args, Variant* result)>;
  using Put = std::function<HRESULT(const Variant& value)>;
  using Get = std::function<HRESULT(Variant* value)>;

  DispatchTable& Method(const std::string& name, DISPID id, Call call);
  DispatchTable& Property(const std::string& name, DISPID id, Get get, Put put = nullptr);

  HRESULT GetIDsOfNames(const std::string& name, DISPID* id) const;
  HRESULT Invoke(DISPID id, std::uint16_t flags, std::vector<Variant>& args, Variant* result) const;

 private:
  struct Member {
    std::string name;
    DISPID id = 0;
    Call call;
    Get get;
    Put put;
  };
  const Member* Find(DISPID id) const;
  std::vector<Member> members_;
};

// A class whose dispatch interface is a DispatchTable filled by the
// constructor of the class.
template <class... Interfaces>
class DispatchObject : public Object<Interfaces...> {
 public:
  HRESULT GetIDsOfNames(const std::string& name, DISPID* id) override { return members_.GetIDsOfNames(name, id); }
  HRESULT Invoke(DISPID id, std::uint16_t flags, std::vector<Variant>& args, Variant* result) override {
    return members_.Invoke(id, flags, args, result);
  }

 protected:
  DispatchTable& Members() { return members_; }

 private:
  DispatchTable members_;
};

// --- Connection points ---

class IConnectionPoint : public IUnknown {
 public:
  static constexpr std::string_view kIIDText = "{B196B286-BAB4-101A-B69C-00AA00341D07}";
  virtual HRESULT GetConnectionInterface(IID* iid) = 0;
  // Connects a sink (asked for the point's interface); *cookie names the
  // connection for Unadvise.
  virtual HRESULT Advise(IUnknown* sink, std::uint32_t* cookie) = 0;
  virtual HRESULT Unadvise(std::uint32_t cookie) = 0;

 protected:
  ~IConnectionPoint() = default;
};

class IConnectionPointContainer : public IUnknown {
 public:
  static constexpr std::string_view kIIDText = "{B196B284-BAB4-101A-B69C-00AA00341D07}";
  virtual HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** point) = 0;

 protected:
  ~IConnectionPointContainer() = default;
};

// The connection point of one outgoing interface Sink. Sinks keep the slot
// order in which they were connected; a slot freed by Unadvise is reused.
template <class Sink>
class ConnectionPoint : public Object<IConnectionPoint> {
 public:
  HRESULT GetConnectionInterface(IID* iid) override {
    if (!iid) return E_POINTER;
    *iid = IidOf<Sink>();
    return S_OK;
  }
  HRESULT Advise(IUnknown* sink, std::uint32_t* cookie) override {
    if (!sink || !cookie) return E_POINTER;
    ComPtr<Sink> s;
    if (FAILED(sink->QueryInterface(IidOf<Sink>(), s.PutVoid())) || !s) return CONNECT_E_CANNOTCONNECT;
    for (size_t i = 0; i < sinks_.size(); ++i) {
      if (!sinks_[i]) {
        sinks_[i] = std::move(s);
        *cookie = static_cast<std::uint32_t>(i + 1);
        return S_OK;
      }
    }
    sinks_.push_back(std::move(s));
    *cookie = static_cast<std::uint32_t>(sinks_.size());
    return S_OK;
  }
  HRESULT Unadvise(std::uint32_t cookie) override {
    if (cookie == 0 || cookie > sinks_.size() || !sinks_[cookie - 1]) return CONNECT_E_NOCONNECTION;
    sinks_[cookie - 1].Reset();
    return S_OK;
  }
  // Calls fire(sink) for every connected sink in slot order, and stops at the
  // first call that answers anything but S_OK; returns that answer.
  HRESULT Fire(const std::function<HRESULT(Sink*)>& fire) {
    std::vector<ComPtr<Sink>> now = sinks_;  // a sink may unadvise while called
    for (const ComPtr<Sink>& s : now) {
      if (!s) continue;
      HRESULT hr = fire(s.Get());
      if (hr != S_OK) return hr;
    }
    return S_OK;
  }
  size_t Count() const {
    size_t n = 0;
    for (const auto& s : sinks_) n += s ? 1 : 0;
    return n;
  }

 private:
  std::vector<ComPtr<Sink>> sinks_;
};

// --- Classes, creation and registration ---

enum : std::uint32_t {
  CLSCTX_INPROC_SERVER = 0x1,
  CLSCTX_LOCAL_SERVER = 0x4,
  CLSCTX_SERVER = 0x15,
  CLSCTX_ALL = 0x17,
};

// Creates a new object of a class and answers the interface iid of it.
using ClassFactory = std::function<HRESULT(const IID& iid, void** object)>;

// Makes the class creatable in this process (what a library does when it is
// loaded, and what a local server does for the classes it serves).
void RegisterClassObject(const CLSID& clsid, ClassFactory factory);
void RevokeClassObject(const CLSID& clsid);

struct ClassRegistration {
  ClassRegistration(const CLSID& clsid, ClassFactory factory) { RegisterClassObject(clsid, std::move(factory)); }
};

// A factory for a class T built by MakeObject<T>().
template <class T>
ClassFactory FactoryOf() {
  return [](const IID& iid, void** object) -> HRESULT {
    ComPtr<T> o = MakeObject<T>();
    return o->QueryInterface(iid, object);
  };
}

// Kept for the calling sequences of the system; the layer needs no
// per-thread set-up.
inline HRESULT CoInitialize(void* = nullptr) {
  return S_OK;
}
inline void CoUninitialize() {}

// The class id a ProgID names in the classes root ("CLSID" value of its
// key, or that of its "CurVer" ProgID). CO_E_CLASSSTRING when none.
HRESULT CLSIDFromProgID(const std::string& progId, CLSID* clsid);
HRESULT CLSIDFromString(std::string_view text, CLSID* clsid);

// Creates an object. In process: the class's registered factory, loading
// the library named by its "InprocServer32" entry first when the class is
// not registered yet. Out of process (CLSCTX_LOCAL_SERVER): a proxy to an
// object of the program named by "LocalServer32", started with
// "-Embedding" when it is not running. outer must be null (no aggregation).
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, std::uint32_t context, const IID& iid, void** object);

template <class T>
HRESULT CoCreateInstance(const CLSID& clsid, std::uint32_t context, ComPtr<T>* object) {
  return CoCreateInstance(clsid, nullptr, context, IidOf<T>(), object->PutVoid());
}

// CreateObject by ProgID, in process or out of process, as a dispatch object.
HRESULT CreateObject(const std::string& progId, ComPtr<IDispatch>* object);

// The registry entries of a class (self-registration). Under the classes
// root: the ProgID key (description, CLSID), the version-independent key
// (description, CurVer and/or CLSID), and CLSID\{class id} with the
// description, ProgID, VersionIndependentProgID, an empty Programmable key,
// InprocServer32 (the library, with ThreadingModel) or LocalServer32 (the
// program's command line) and TypeLib, each when given.
struct ClassEntries {
  CLSID clsid;
  std::string description;
  std::string progId;                    // "Arrabel.Connect.1"
  std::string versionIndependentProgId;  // "Arrabel.Connect"; empty for none
  bool curVer = true;                    // CurVer under the version-independent key
  bool clsidUnderVersionIndependent = false;
  bool programmable = true;
  std::string inprocServer;  // path of the library
  std::string threadingModel = "Apartment";
  std::string localServer;  // command line of the program
  std::string typeLib;      // the type library's id, "{...}"
};

// Replaces an existing class key of the same class id. S_OK, or
// SELFREG_E_CLASS when an entry cannot be written.
HRESULT RegisterClassEntries(const ClassEntries& entries);
// Removes the class key and the ProgID keys, never the CLSID root itself.
HRESULT UnregisterClassEntries(const ClassEntries& entries);

// --- Inline definitions ---

namespace detail {
constexpr int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace detail

constexpr std::optional<Guid> Guid::Parse(std::string_view text) {
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  if (text.size() != 36) return std::nullopt;
  std::uint8_t bytes[16] = {};
  size_t b = 0;
  for (size_t i = 0; i < 36;) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    int hi = detail::HexValue(text[i]), lo = detail::HexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes[b++] = static_cast<std::uint8_t>(hi * 16 + lo);
    i += 2;
  }
  Guid g;
  g.data1 =
      (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) | bytes[3];
  g.data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
  g.data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
  for (int i = 0; i < 8; ++i) g.data4[i] = bytes[8 + i];
  return g;
}

consteval Guid MakeGuid(std::string_view text) {
  auto g = Guid::Parse(text);
  if (!g) throw "not a class id";  // stops the compilation
  return *g;
}

}  // namespace platform::automation
