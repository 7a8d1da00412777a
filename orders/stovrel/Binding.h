#pragma once
// Late-bound members over the C++ members of an interface: a get or put of
// a property, or a method with one out value, becomes one row of the
// class's dispatch table, so the table and the interface cannot disagree.

#include <cstdarg>
#include <cstdint>
#include <string>

#include "orders/Stovrel.h"

namespace stovrel {

// The value a reference of a caller refers to (the variant itself when it
// is no reference).
inline au::Variant Dereferenced(const au::Variant& v) {
  if (!(v.Type() & au::VT_BYREF)) return v;
  return au::Variant::FromRaw(static_cast<std::uint16_t>(v.Type() & ~au::VT_BYREF), v.Raw());
}

namespace detail {

inline au::Variant ToVariant(std::int32_t v) {
  return au::Variant(v);
}
inline au::Variant ToVariant(std::int16_t v) {
  return au::Variant(v != 0);
}
inline au::Variant ToVariant(float v) {
  return au::Variant(v);
}
inline au::Variant ToVariant(const std::string& v) {
  return au::Variant(v);
}

inline HRESULT FromVariant(const au::Variant& in, std::int32_t* out) {
  HRESULT hr = au::S_OK;
  *out = Dereferenced(in).ToInt32(&hr);
  return hr;
}
inline HRESULT FromVariant(const au::Variant& in, std::int16_t* out) {
  HRESULT hr = au::S_OK;
  const std::int32_t v = Dereferenced(in).ToInt32(&hr);
  *out = v == -1 ? au::VARIANT_TRUE : static_cast<std::int16_t>(v == 0 ? 0 : 1);
  return hr;
}
inline HRESULT FromVariant(const au::Variant& in, float* out) {
  HRESULT hr = au::S_OK;
  *out = static_cast<float>(Dereferenced(in).ToDouble(&hr));
  return hr;
}
inline HRESULT FromVariant(const au::Variant& in, std::string* out) {
  HRESULT hr = au::S_OK;
  *out = Dereferenced(in).ToString(&hr);
  return hr;
}

}  // namespace detail

template <class T, class Self, class C>
au::DispatchTable::Get Getter(Self* self, HRESULT (C::*get)(T*)) {
  return [self, get](au::Variant* v) {
    T value{};
    const HRESULT hr = (static_cast<C*>(self)->*get)(&value);
    if (au::SUCCEEDED(hr)) *v = detail::ToVariant(value);
    return hr;
  };
}

template <class T, class Self, class C>
au::DispatchTable::Put Putter(Self* self, HRESULT (C::*put)(T)) {
  return [self, put](const au::Variant& v) {
    std::decay_t<T> value{};
    const HRESULT hr = detail::FromVariant(v, &value);
    if (au::FAILED(hr)) return hr;
    return (static_cast<C*>(self)->*put)(value);
  };
}

// A method whose only argument is its out value.
template <class T, class Self, class C>
au::DispatchTable::Call OutMethod(Self* self, HRESULT (C::*method)(T*)) {
  return [self, method](std::vector<au::Variant>&, au::Variant* result) {
    T value{};
    const HRESULT hr = (static_cast<C*>(self)->*method)(&value);
    if (au::SUCCEEDED(hr) && result) *result = detail::ToVariant(value);
    return hr;
  };
}

// printf into a text, for the SQL texts with their %d and %s fields.
std::string Sql(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace stovrel
