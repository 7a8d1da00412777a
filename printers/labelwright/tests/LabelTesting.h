/*
 * Wraps late-bound Automation calls so that each HRESULT becomes a gtest expectation and a test
 * reads as plain create, put, call and get steps. Create registers the label server before it
 * makes an object, and the other helpers work on the pointer it returns. The expectations are
 * non-fatal: after a mismatch a helper still returns what it has and the test runs on.
 */
#pragma once
// Helpers of the label printer tests: the real objects created by ProgID
// and called by name, as the system's callers use them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Automation.h"
#include "printers/Labelwright.h"
#include "testing/Testing.h"

namespace labelwright::testing {

namespace au = platform::automation;

inline au::ComPtr<au::IDispatch> Create(const char* progId = kLabelwrightProgId) {
  // A function-local static: registration runs once in the test process, at the first Create, and
  // later calls only check its result again.
  static const bool registered = LabelwrightRegisterServer() == 0;
  EXPECT_TRUE(registered);
  au::ComPtr<au::IDispatch> object;
  EXPECT_EQ(au::CreateObject(progId, &object), au::S_OK) << progId;
  return object;
}

inline au::Variant Call(const au::ComPtr<au::IDispatch>& o, const char* member, std::vector<au::Variant> args = {},
                        au::HRESULT expected = au::S_OK) {
  au::Variant result;
  EXPECT_EQ(au::CallMethod(o.Get(), member, std::move(args), &result), expected) << member;
  return result;
}

inline au::Variant Get(const au::ComPtr<au::IDispatch>& o, const char* property) {
  au::Variant v;
  EXPECT_EQ(au::GetProperty(o.Get(), property, &v), au::S_OK) << property;
  return v;
}

inline void Put(const au::ComPtr<au::IDispatch>& o, const char* property, au::Variant value) {
  EXPECT_EQ(au::PutProperty(o.Get(), property, std::move(value)), au::S_OK) << property;
}

inline void AddBarcode(const au::ComPtr<au::IDispatch>& o, const std::string& barcode, const std::string& note,
                       const std::string& side, std::int16_t count = 1) {
  Call(o, "AddBarcode", {au::Variant(barcode), au::Variant(note), au::Variant(side), au::Variant(count)});
}

// Control characters shown by name, so that a difference reads plainly.
inline std::string Visible(const std::string& bytes) {
  // Bytes are read as unsigned char; as signed ones, those above 127 would be negative and fall
  // into the c < 32 branch.
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\r')
      out += "<cr>\n";
    else if (c < 32)
      out += "<" + std::to_string(c) + ">";
    else
      out += static_cast<char>(c);
  }
  return out;
}

}  // namespace labelwright::testing
