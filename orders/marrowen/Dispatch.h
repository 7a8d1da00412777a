#pragma once
// Late-bound members over the C++ members of the two interfaces: each get,
// put or method becomes one row of the class's dispatch table. 16-bit
// properties travel as VT_I2, currency as VT_CY; a method's 0 or 1 is also
// its late-bound value.

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "orders/Marrowen.h"

namespace marrowen {

namespace detail {

inline au::Variant Plain(const au::Variant& v) {
  if (!(v.Type() & au::VT_BYREF)) return v;
  return au::Variant::FromRaw(static_cast<std::uint16_t>(v.Type() & ~au::VT_BYREF), v.Raw());
}

inline HRESULT Read(const au::Variant& in, std::int32_t* out) {
  HRESULT hr = au::S_OK;
  *out = Plain(in).ToInt32(&hr);
  return hr;
}
inline HRESULT Read(const au::Variant& in, std::int16_t* out) {
  HRESULT hr = au::S_OK;
  const std::int32_t v = Plain(in).ToInt32(&hr);
  if (au::FAILED(hr)) return hr;
  if (v < INT16_MIN || v > INT16_MAX) return au::DISP_E_OVERFLOW;
  *out = static_cast<std::int16_t>(v);
  return au::S_OK;
}
inline HRESULT Read(const au::Variant& in, std::string* out) {
  HRESULT hr = au::S_OK;
  *out = Plain(in).ToString(&hr);
  return hr;
}

}  // namespace detail

// A get's answer into the caller's out value.
template <class T>
HRESULT Give(T* out, const T& value) {
  if (!out) return au::E_POINTER;
  *out = value;
  return au::S_OK;
}

template <class T, class C>
au::DispatchTable::Get Getter(C* self, HRESULT (C::*get)(T*)) {
  return [self, get](au::Variant* v) {
    T value{};
    const HRESULT hr = (self->*get)(&value);
    if (au::SUCCEEDED(hr)) *v = au::Variant(value);
    return hr;
  };
}

template <class T, class C>
au::DispatchTable::Put Putter(C* self, HRESULT (C::*put)(T)) {
  return [self, put](const au::Variant& v) {
    std::decay_t<T> value{};
    const HRESULT hr = detail::Read(v, &value);
    if (au::FAILED(hr)) return hr;
    return (self->*put)(value);
  };
}

template <class C>
au::DispatchTable::Get CurrencyGetter(C* self, HRESULT (C::*get)(std::int64_t*)) {
  return [self, get](au::Variant* v) {
    std::int64_t value = 0;
    const HRESULT hr = (self->*get)(&value);
    if (au::SUCCEEDED(hr)) *v = au::Variant::Currency(value);
    return hr;
  };
}

// A currency put takes a VT_CY as it is and any number as an amount.
template <class C>
au::DispatchTable::Put CurrencyPutter(C* self, HRESULT (C::*put)(std::int64_t)) {
  return [self, put](const au::Variant& in) {
    const au::Variant v = detail::Plain(in);
    if (v.Type() == au::VT_CY) return (self->*put)(std::get<std::int64_t>(v.Raw()));
    HRESULT hr = au::S_OK;
    const double amount = v.ToDouble(&hr);
    if (au::FAILED(hr)) return hr;
    return (self->*put)(static_cast<std::int64_t>(amount * 10000.0 + (amount < 0 ? -0.5 : 0.5)));
  };
}

// A method without arguments whose S_OK or S_FALSE is its value.
template <class C>
au::DispatchTable::Call ResultMethod(C* self, HRESULT (C::*method)()) {
  return [self, method](std::vector<au::Variant>&, au::Variant* result) {
    const HRESULT hr = (self->*method)();
    if (result) *result = au::Variant(static_cast<std::int32_t>(hr));
    return hr;
  };
}

}  // namespace marrowen
