/*
 * Finds the dialog library's routines in its export table, by name and by ordinal, and calls them
 * through the pointers found. The signatures are spelled out in the tests because no declaration
 * is included, so a changed parameter list or ordinal has to be carried over here as well.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/core/Exports.h"

// Other libraries reach these through the export table, by name or by the
// ordinals they were given, never by linking the dialog library.
namespace {

platform::HMODULE Panelry() {
  platform::HMODULE module = platform::LoadLibrary("Panelry");
  // Records the failure without ending the test, since a fatal ASSERT cannot be used in a function
  // that returns a value.
  EXPECT_NE(module, nullptr);
  return module;
}

TEST(BoundByName, GenerateBarcodeByNameAndByOrdinal) {
  using Fn = void(const char*, long, const char*, char*);
  for (Fn* fn :
       {platform::GetProcAddressAs<Fn>(Panelry(), "GenerateBarcode"), platform::GetProcAddressAs<Fn>(Panelry(), 48u)}) {
    ASSERT_NE(fn, nullptr);
    char out[16] = {};
    fn("05", 10000, "2", out);
    EXPECT_STREQ(out, "052OA000");
  }
}

TEST(BoundByName, NameLookUpsByNameAndByOrdinal) {
  using Fn = long(const char*);
  struct Row {
    const char* name;
    unsigned ordinal;
    const char* text;
    long expected;
  };
  for (const Row& row :
       {Row{"GetKivDesignStatusValue", 52, "Retired", 3}, Row{"GetProdnPlateQualityValue", 54, "Passed", 2},
        Row{"GetPlateSetType", 55, "Pooled Plate Set", 2}, Row{"GetPlateSetQuality", 56, "Active", 5},
        Row{"GetCompressJobStatusValue", 57, "Complete", 3}, Row{"GetShipPlateQualityValue", 58, "Available", 2}}) {
    Fn* byName = platform::GetProcAddressAs<Fn>(Panelry(), row.name);
    Fn* byOrdinal = platform::GetProcAddressAs<Fn>(Panelry(), row.ordinal);
    ASSERT_NE(byName, nullptr) << row.name;
    // Both look-ups must reach the same function; just the pointer found by name is checked for
    // null, and just that one is called.
    EXPECT_EQ(byName, byOrdinal) << row.name;
    EXPECT_EQ(byName(row.text), row.expected) << row.name;
  }
}

// The text is returned as a std::string by value, so library and caller must be built with the
// same string type.
TEST(BoundByName, SlideStateShortNameByItsName) {
  using Fn = std::string(int);
  Fn* fn = platform::GetProcAddressAs<Fn>(Panelry(), "GetKivStateDisplayString");
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(fn(7), "SCAN");
  EXPECT_EQ(platform::GetProcAddressAs<Fn>(Panelry(), 49u), fn);
}

}  // namespace
