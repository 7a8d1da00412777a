#pragma once
// Argument helpers of the deliverable's dispatch tables.
#include <cstdint>
#include <limits>
#include <vector>

#include "printers/Labelwright.h"

namespace labelwright {

// A 16-bit integer argument; DISP_E_OVERFLOW when the value does not fit,
// DISP_E_TYPEMISMATCH when it is no number.
inline au::HRESULT ToInt16(const au::Variant& value, std::int16_t* out) {
  au::HRESULT hr = au::S_OK;
  const std::int32_t n = value.ToInt32(&hr);
  if (au::FAILED(hr)) return hr;
  if (n < std::numeric_limits<std::int16_t>::min() || n > std::numeric_limits<std::int16_t>::max()) {
    return au::DISP_E_OVERFLOW;
  }
  *out = static_cast<std::int16_t>(n);
  return au::S_OK;
}

inline au::HRESULT ArgInt16(const std::vector<au::Variant>& args, size_t index, std::int16_t* out) {
  if (index >= args.size()) return au::DISP_E_BADPARAMCOUNT;
  return ToInt16(args[index], out);
}

inline au::HRESULT ArgText(const std::vector<au::Variant>& args, size_t index, std::string* out) {
  if (index >= args.size()) return au::DISP_E_BADPARAMCOUNT;
  au::HRESULT hr = au::S_OK;
  *out = args[index].ToString(&hr);
  return hr;
}

}  // namespace labelwright
