/*
 * Binds a ticket's member variables to named dispatch properties: the getter wraps the member in a
 * Variant, and the setter converts the caller's Variant and stores it if that worked.
 */
#pragma once
// The let and get of the tickets' properties, for their dispatch tables.
#include <cstdint>
#include <limits>
#include <string>

#include "platform/core/Automation.h"

namespace ticketry {

namespace au = platform::automation;

// The closures keep the raw pointer, so the field must live as long as the table. A failed
// conversion returns its code and leaves the field unchanged.
inline void TextProperty(au::DispatchTable& table, const char* name, au::DISPID id, std::string* field) {
  table.Property(
      name, id,
      [field](au::Variant* v) {
        *v = au::Variant(*field);
        return au::S_OK;
      },
      [field](const au::Variant& v) {
        au::HRESULT hr = au::S_OK;
        std::string text = v.ToString(&hr);
        if (au::FAILED(hr)) return hr;
        *field = std::move(text);
        return au::S_OK;
      });
}

inline void ShortProperty(au::DispatchTable& table, const char* name, au::DISPID id, std::int16_t* field) {
  table.Property(
      name, id,
      [field](au::Variant* v) {
        *v = au::Variant(*field);
        return au::S_OK;
      },
      [field](const au::Variant& v) {
        au::HRESULT hr = au::S_OK;
        std::int32_t n = v.ToInt32(&hr);
        if (au::FAILED(hr)) return hr;
        // The value is read as 32 bits and checked before narrowing: 40000 is refused as an
        // overflow, where a plain cast would store -25536.
        if (n < std::numeric_limits<std::int16_t>::min() || n > std::numeric_limits<std::int16_t>::max())
          return au::DISP_E_OVERFLOW;
        *field = static_cast<std::int16_t>(n);
        return au::S_OK;
      });
}

}  // namespace ticketry
