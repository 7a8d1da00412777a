/*
 * Carries typed values, late-bound calls and class creation, with the registry as the class
 * directory. Variant keeps a type tag beside its stored value, and the number and text conversions
 * choose the stored form by that tag. Callers reach objects by name: Invoke looks the name up and
 * passes the id on, and DispatchTable can answer both steps. CreateObject goes from a ProgID to a
 * CLSID, then CoCreateInstance tries the mutex-guarded class table, a library loaded for the class
 * and last a separate process. RegisterClassEntries writes the keys these lookups read.
 */
#include "platform/core/Automation.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/core/Exports.h"
#include "platform/core/Registry.h"
#include "platform/core/automation/Remote.h"
#include "platform/core/detail/Files.h"

namespace platform::automation {

std::string Guid::ToString() const {
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", data1, data2, data3, data4[0],
                data4[1], data4[2], data4[3], data4[4], data4[5], data4[6], data4[7]);
  return buf;
}

// --- Variant ---

Variant::Variant(ComPtr<IDispatch> v) : vt_(VT_DISPATCH), value_(std::move(v)) {}

// Null is not empty: the number and text conversions refuse it, whereas an empty value becomes 0
// or an empty text.
Variant Variant::Null() {
  return FromRaw(VT_NULL, std::monostate{});
}
Variant Variant::Error(HRESULT code) {
  return FromRaw(VT_ERROR, std::int64_t{code});
}
// The argument is the amount times 10000, so 12.5 is passed as 125000.
Variant Variant::Currency(std::int64_t scaled) {
  return FromRaw(VT_CY, scaled);
}
Variant Variant::Date(double days) {
  return FromRaw(VT_DATE, days);
}
Variant Variant::Bytes(std::vector<std::uint8_t> bytes) {
  return FromRaw(VT_ARRAY | VT_UI1, std::move(bytes));
}

// Tag and storage are not checked against each other; a tag paired with the wrong alternative
// makes std::get throw in a later conversion.
Variant Variant::FromRaw(std::uint16_t vt, Storage value) {
  Variant v;
  v.vt_ = vt;
  v.value_ = std::move(value);
  return v;
}

bool Variant::operator==(const Variant& o) const {
  return vt_ == o.vt_ && value_ == o.value_;
}

namespace {

// The types whose int64 is the number itself. VT_CY also stores an int64, but scaled by 10000, so
// it is left out.
bool IsInteger(std::uint16_t vt) {
  return vt == VT_I2 || vt == VT_I4 || vt == VT_I8 || vt == VT_UI1 || vt == VT_BOOL || vt == VT_ERROR;
}

void SetHr(HRESULT* hr, HRESULT value) {
  if (hr) *hr = value;
}

// Whole numbers from reals round half to even, as automation conversions do.
double RoundEven(double d) {
  // Half to even holds in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
  return std::nearbyint(d);
}

std::string FormatReal(double d, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*g", digits, d);
  return buf;
}

// Blanks may surround the number but nothing else may follow it: " 12.5 " gives 12.5, "12 kg"
// fails. The output is written only on success.
bool ParseNumber(const std::string& s, double* out) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return false;
  const char* start = s.c_str() + b;
  char* end = nullptr;
  double d = std::strtod(start, &end);
  if (end == start) return false;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end) return false;
  *out = d;
  return true;
}

}  // namespace

// Stored integers are returned as they are; reals, currency and numeric text pass through a double
// and are rounded, so currency 25000 is 2.5 and gives 2. Failure returns 0, and only hr tells it
// from a real 0.
std::int64_t Variant::ToInt64(HRESULT* hr) const {
  SetHr(hr, S_OK);
  if (IsInteger(vt_)) return std::get<std::int64_t>(value_);
  double d = 0;
  switch (vt_) {
    case VT_EMPTY:
      return 0;
    case VT_CY:
      d = static_cast<double>(std::get<std::int64_t>(value_)) / 1e4;
      break;
    case VT_R4:
    case VT_R8:
    case VT_DATE:
      d = std::get<double>(value_);
      break;
    case VT_BSTR: {
      const std::string& s = std::get<std::string>(value_);
      if (platform::detail::EqualsNoCase(s, "True")) return -1;
      if (platform::detail::EqualsNoCase(s, "False")) return 0;
      if (!ParseNumber(s, &d)) {
        SetHr(hr, DISP_E_TYPEMISMATCH);
        return 0;
      }
      break;
    }
    default:
      SetHr(hr, DISP_E_TYPEMISMATCH);
      return 0;
  }
  // Written as a negated less-than so that NaN fails as well. The limit lies below 2^63, about
  // 9.223e18, from where the cast is undefined.
  if (!(std::fabs(d) < 9.2e18)) {
    SetHr(hr, DISP_E_OVERFLOW);
    return 0;
  }
  return static_cast<std::int64_t>(RoundEven(d));
}

std::int32_t Variant::ToInt32(HRESULT* hr) const {
  HRESULT local = S_OK;
  std::int64_t v = ToInt64(&local);
  if (SUCCEEDED(local) && (v < INT32_MIN || v > INT32_MAX)) local = DISP_E_OVERFLOW;
  SetHr(hr, local);
  return SUCCEEDED(local) ? static_cast<std::int32_t>(v) : 0;
}

double Variant::ToDouble(HRESULT* hr) const {
  SetHr(hr, S_OK);
  switch (vt_) {
    case VT_R4:
    case VT_R8:
    case VT_DATE:
      return std::get<double>(value_);
    case VT_CY:
      return static_cast<double>(std::get<std::int64_t>(value_)) / 1e4;
    case VT_BSTR: {
      double d = 0;
      if (ParseNumber(std::get<std::string>(value_), &d)) return d;
      break;
    }
    default:
      if (IsInteger(vt_) || vt_ == VT_EMPTY) return static_cast<double>(ToInt64());
  }
  SetHr(hr, DISP_E_TYPEMISMATCH);
  return 0;
}

// The words come first; other text must be a number, so "0" is false, "2" is true and "abc" is
// false with a type mismatch.
bool Variant::ToBool(HRESULT* hr) const {
  if (vt_ == VT_BSTR) {
    const std::string& s = std::get<std::string>(value_);
    SetHr(hr, S_OK);
    if (platform::detail::EqualsNoCase(s, "True")) return true;
    if (platform::detail::EqualsNoCase(s, "False")) return false;
  }
  HRESULT local = S_OK;
  double d = ToDouble(&local);
  SetHr(hr, local);
  return SUCCEEDED(local) && d != 0;
}

std::string Variant::ToString(HRESULT* hr) const {
  SetHr(hr, S_OK);
  switch (vt_) {
    case VT_EMPTY:
      return "";
    case VT_BSTR:
      return std::get<std::string>(value_);
    case VT_BOOL:
      return std::get<std::int64_t>(value_) ? "True" : "False";
    // Seven digits hide the widening of a float: 0.1 would otherwise read 0.100000001490116.
    case VT_R4:
      return FormatReal(std::get<double>(value_), 7);
    case VT_R8:
    case VT_DATE:
      return FormatReal(std::get<double>(value_), 15);
    case VT_CY: {
      std::int64_t scaled = std::get<std::int64_t>(value_);
      // Negated as unsigned because the smallest int64 has no positive counterpart.
      std::uint64_t magnitude = scaled < 0 ? 0 - static_cast<std::uint64_t>(scaled) : scaled;
      std::string text = (scaled < 0 ? "-" : "") + std::to_string(magnitude / 10000);
      // Adding 10000 keeps the leading zeros: 120500 leaves 500, then "10500", "0500" and, with
      // the end zeros trimmed, "05", which gives 12.05.
      std::string fraction = std::to_string(10000 + magnitude % 10000).substr(1);
      while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
      return fraction.empty() ? text : text + "." + fraction;
    }
    default:
      if (IsInteger(vt_)) return std::to_string(std::get<std::int64_t>(value_));
  }
  SetHr(hr, DISP_E_TYPEMISMATCH);
  return "";
}

ComPtr<IDispatch> Variant::ToDispatch() const {
  if (auto* d = std::get_if<ComPtr<IDispatch>>(&value_)) return *d;
  if (auto* u = std::get_if<ComPtr<IUnknown>>(&value_); u && *u) {
    ComPtr<IDispatch> d;
    u->As(&d);
    return d;
  }
  return nullptr;
}

ComPtr<IUnknown> Variant::ToUnknown() const {
  if (auto* u = std::get_if<ComPtr<IUnknown>>(&value_)) return *u;
  if (auto* d = std::get_if<ComPtr<IDispatch>>(&value_)) return ComPtr<IUnknown>(d->Get());
  return nullptr;
}

// The result is built in v and moved to out only on success, so a failed conversion leaves out as
// it was, and out may be this very variant.
HRESULT Variant::ChangeType(std::uint16_t vt, Variant* out) const {
  if (!out) return E_POINTER;
  HRESULT hr = S_OK;
  Variant v;
  switch (vt) {
    case VT_EMPTY:
      break;
    case VT_I2: {
      std::int32_t n = ToInt32(&hr);
      // Tested on the wider number: 40000 becomes an overflow, and the narrowed v made on the next
      // line is dropped by the test after the switch.
      if (SUCCEEDED(hr) && (n < INT16_MIN || n > INT16_MAX)) hr = DISP_E_OVERFLOW;
      v = Variant(static_cast<std::int16_t>(n));
      break;
    }
    case VT_I4:
      v = Variant(ToInt32(&hr));
      break;
    case VT_I8:
      v = Variant(ToInt64(&hr));
      break;
    case VT_UI1: {
      std::int32_t n = ToInt32(&hr);
      if (SUCCEEDED(hr) && (n < 0 || n > 255)) hr = DISP_E_OVERFLOW;
      v = Variant(static_cast<std::uint8_t>(n));
      break;
    }
    case VT_R4:
      v = Variant(static_cast<float>(ToDouble(&hr)));
      break;
    case VT_R8:
      v = Variant(ToDouble(&hr));
      break;
    case VT_BOOL:
      v = Variant(ToBool(&hr));
      break;
    case VT_BSTR:
      v = Variant(ToString(&hr));
      break;
    case VT_DISPATCH:
      v = Variant(ToDispatch());
      // A null object that is already VT_DISPATCH converts to itself; from any other type, getting
      // no object is a mismatch.
      if (!v.ToDispatch() && vt_ != VT_DISPATCH) hr = DISP_E_TYPEMISMATCH;
      break;
    default:
      // Types without a case above, VT_DATE and VT_CY among them, can only be copied to
      // themselves.
      if (vt != vt_) return DISP_E_TYPEMISMATCH;
      v = *this;
  }
  if (FAILED(hr)) return hr;
  *out = std::move(v);
  return S_OK;
}

// --- Late binding ---

HRESULT Invoke(IDispatch* object, const std::string& member, std::uint16_t flags, std::vector<Variant>& args,
               Variant* result) {
  if (!object) return E_POINTER;
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = object->GetIDsOfNames(member, &id);
  if (FAILED(hr)) return hr;
  return object->Invoke(id, flags, args, result);
}

// args is this function's own copy, so what a member writes back into it is lost to the caller.
HRESULT CallMethod(IDispatch* object, const std::string& member, std::vector<Variant> args, Variant* result) {
  return Invoke(object, member, DISPATCH_METHOD, args, result);
}

HRESULT GetProperty(IDispatch* object, const std::string& member, Variant* value) {
  std::vector<Variant> none;
  return Invoke(object, member, DISPATCH_PROPERTYGET, none, value);
}

HRESULT PutProperty(IDispatch* object, const std::string& member, Variant value) {
  std::vector<Variant> args{std::move(value)};
  return Invoke(object, member, DISPATCH_PROPERTYPUT, args, nullptr);
}

// Names and ids are not checked for duplicates; both lookups return the first one entered.
// Returning the table lets calls be chained.
DispatchTable& DispatchTable::Method(const std::string& name, DISPID id, Call call) {
  members_.push_back(Member{name, id, std::move(call), nullptr, nullptr});
  return *this;
}

DispatchTable& DispatchTable::Property(const std::string& name, DISPID id, Get get, Put put) {
  members_.push_back(Member{name, id, nullptr, std::move(get), std::move(put)});
  return *this;
}

HRESULT DispatchTable::GetIDsOfNames(const std::string& name, DISPID* id) const {
  if (!id) return E_POINTER;
  for (const Member& m : members_) {
    if (platform::detail::EqualsNoCase(m.name, name)) {
      *id = m.id;
      return S_OK;
    }
  }
  *id = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

const DispatchTable::Member* DispatchTable::Find(DISPID id) const {
  for (const Member& m : members_) {
    if (m.id == id) return &m;
  }
  return nullptr;
}

HRESULT DispatchTable::Invoke(DISPID id, std::uint16_t flags, std::vector<Variant>& args, Variant* result) const {
  const Member* m = Find(id);
  if (!m) return DISP_E_MEMBERNOTFOUND;
  Variant ignored;
  Variant* out = result ? result : &ignored;
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    if (!m->put) return DISP_E_MEMBERNOTFOUND;
    if (args.size() != 1) return DISP_E_BADPARAMCOUNT;
    return m->put(args.back());
  }
  // Method fills only call, and Property only get and put, so with both flags set the filled one
  // decides. A method asked for as a property is still called, further down.
  if ((flags & DISPATCH_METHOD) && m->call) return m->call(args, out);
  if ((flags & DISPATCH_PROPERTYGET) && m->get) {
    if (!args.empty()) return DISP_E_BADPARAMCOUNT;
    return m->get(out);
  }
  if ((flags & DISPATCH_PROPERTYGET) && m->call) return m->call(args, out);
  return DISP_E_MEMBERNOTFOUND;
}

// --- Classes ---

namespace {

struct ClassTable {
  std::mutex mutex;
  std::map<CLSID, ClassFactory> factories;
};

// Never freed, so a class revoked during exit still finds the table.
ClassTable& Classes() {
  static ClassTable* t = new ClassTable;  // registrations come from other libraries' static objects
  return *t;
}

std::string ClassKey(const CLSID& clsid) {
  return "CLSID\\" + clsid.ToString();
}

bool ReadDefault(const std::string& key, std::string* value) {
  HKEY k;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  return RegQueryStringValue(k, nullptr, value) == ERROR_SUCCESS;
}

}  // namespace

void RegisterClassObject(const CLSID& clsid, ClassFactory factory) {
  ClassTable& t = Classes();
  std::lock_guard lock(t.mutex);
  t.factories[clsid] = std::move(factory);
}

void RevokeClassObject(const CLSID& clsid) {
  ClassTable& t = Classes();
  std::lock_guard lock(t.mutex);
  t.factories.erase(clsid);
}

namespace remote {

HRESULT CreateFromClassTable(const CLSID& clsid, const IID& iid, void** object) {
  // The factory is copied and run after the lock is released, so it may itself register or create
  // classes without blocking on the mutex.
  ClassFactory factory;
  {
    ClassTable& t = Classes();
    std::lock_guard lock(t.mutex);
    auto it = t.factories.find(clsid);
    if (it == t.factories.end()) return REGDB_E_CLASSNOTREG;
    factory = it->second;
  }
  return factory(iid, object);
}

}  // namespace remote

HRESULT CLSIDFromString(std::string_view text, CLSID* clsid) {
  if (!clsid) return E_POINTER;
  auto g = Guid::Parse(text);
  if (!g) return CO_E_CLASSSTRING;
  *clsid = *g;
  return S_OK;
}

// A ProgID with its own CLSID is settled at once; otherwise CurVer is followed a single step, so
// App may lead to App.1 and its CLSID. An entry naming itself is not followed.
HRESULT CLSIDFromProgID(const std::string& progId, CLSID* clsid) {
  if (!clsid) return E_POINTER;
  if (progId.empty()) return CO_E_CLASSSTRING;
  std::string text, curVer;
  if (ReadDefault(progId + "\\CLSID", &text)) return CLSIDFromString(text, clsid);
  if (ReadDefault(progId + "\\CurVer", &curVer) && !platform::detail::EqualsNoCase(curVer, progId) &&
      ReadDefault(curVer + "\\CLSID", &text)) {
    return CLSIDFromString(text, clsid);
  }
  return CO_E_CLASSSTRING;
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, std::uint32_t context, const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  HRESULT hr = REGDB_E_CLASSNOTREG;
  if (context & CLSCTX_INPROC_SERVER) {
    hr = remote::CreateFromClassTable(clsid, iid, object);
    std::string library;
    // The library is loaded only if the table lacks the class; loading it gives its static objects
    // the chance to register the class, so the table is asked again.
    if (hr == REGDB_E_CLASSNOTREG && ReadDefault(ClassKey(clsid) + "\\InprocServer32", &library) &&
        LoadLibrary(library)) {
      hr = remote::CreateFromClassTable(clsid, iid, object);
    }
    // Only an unregistered class moves on to a separate process; a factory's own failure is final.
    if (hr != REGDB_E_CLASSNOTREG) return hr;
  }
  if (context & CLSCTX_LOCAL_SERVER) hr = remote::CreateOutOfProcess(clsid, iid, object);
  return hr;
}

HRESULT CreateObject(const std::string& progId, ComPtr<IDispatch>* object) {
  if (!object) return E_POINTER;
  CLSID clsid;
  HRESULT hr = CLSIDFromProgID(progId, &clsid);
  if (FAILED(hr)) return hr;
  return CoCreateInstance(clsid, CLSCTX_SERVER, object);
}

// --- Registration entries ---

namespace {

// An empty default value only creates the key, as Programmable needs; an empty named value is
// still written.
bool SetKey(const std::string& path, const char* valueName, const std::string& value) {
  HKEY k;
  if (RegCreateKeyEx(HKEY_CLASSES_ROOT, path, 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) return false;
  return valueName == nullptr && value.empty() ? true : RegSetStringValue(k, valueName, value) == ERROR_SUCCESS;
}

}  // namespace

HRESULT RegisterClassEntries(const ClassEntries& e) {
  std::string clsid = e.clsid.ToString();
  std::string classKey = ClassKey(e.clsid);
  // Clears an earlier registration so that entries no longer wanted, such as an old LocalServer32,
  // do not remain. From here ok stops further writes after the first failure, but keys already
  // written stay.
  RegDeleteTree(HKEY_CLASSES_ROOT, classKey);
  bool ok = true;
  if (!e.progId.empty()) {
    ok = ok && SetKey(e.progId, nullptr, e.description) && SetKey(e.progId + "\\CLSID", nullptr, clsid);
  }
  if (!e.versionIndependentProgId.empty()) {
    const std::string& vi = e.versionIndependentProgId;
    ok = ok && SetKey(vi, nullptr, e.description);
    // CurVer points at the versioned name; when the version-independent name has no CLSID of its
    // own, CLSIDFromProgID resolves it through this entry.
    if (e.curVer && !e.progId.empty()) ok = ok && SetKey(vi + "\\CurVer", nullptr, e.progId);
    if (e.clsidUnderVersionIndependent) ok = ok && SetKey(vi + "\\CLSID", nullptr, clsid);
  }
  ok = ok && SetKey(classKey, nullptr, e.description);
  if (!e.progId.empty()) ok = ok && SetKey(classKey + "\\ProgID", nullptr, e.progId);
  if (!e.versionIndependentProgId.empty()) {
    ok = ok && SetKey(classKey + "\\VersionIndependentProgID", nullptr, e.versionIndependentProgId);
  }
  if (e.programmable) ok = ok && SetKey(classKey + "\\Programmable", nullptr, "");
  if (!e.inprocServer.empty()) {
    ok = ok && SetKey(classKey + "\\InprocServer32", nullptr, e.inprocServer);
    if (!e.threadingModel.empty()) {
      ok = ok && SetKey(classKey + "\\InprocServer32", "ThreadingModel", e.threadingModel);
    }
  }
  if (!e.localServer.empty()) ok = ok && SetKey(classKey + "\\LocalServer32", nullptr, e.localServer);
  if (!e.typeLib.empty()) ok = ok && SetKey(classKey + "\\TypeLib", nullptr, e.typeLib);
  return ok ? S_OK : SELFREG_E_CLASS;
}

// The results of the deletions are ignored, so a class that is not registered, or only in part,
// also answers S_OK.
HRESULT UnregisterClassEntries(const ClassEntries& e) {
  RegDeleteTree(HKEY_CLASSES_ROOT, ClassKey(e.clsid));
  if (!e.progId.empty()) RegDeleteTree(HKEY_CLASSES_ROOT, e.progId);
  if (!e.versionIndependentProgId.empty()) RegDeleteTree(HKEY_CLASSES_ROOT, e.versionIndependentProgId);
  return S_OK;
}

}  // namespace platform::automation
