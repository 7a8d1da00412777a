#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <stdexcept>

#include "platform/core/Exports.h"

using namespace platform;

namespace {

int Triple(int n) {
  return 3 * n;
}
ExportRegistration triple("Arrabel Tests", "Triple", &Triple, 7);

int Double(int n) {
  return 2 * n;
}
int Negate(int n) {
  return -n;
}

int Allocate(int n) {
  if (n < 0) throw std::bad_alloc();
  if (n == 0) throw 42;
  return n;
}
const char* Name(bool fail) {
  if (fail) throw std::length_error("vector");
  return "name";
}
int Status(int n) {
  if (n) throw std::runtime_error("no");
  return 0;
}
ExportRegistration guarded[] = {{"Arrabel Tests", "Allocate", Guarded<&Allocate>},
                                {"Arrabel Tests", "Name", Guarded<&Name>},
                                {"Arrabel Tests", "Status", Guarded<&Status, -7>}};

}  // namespace

TEST(ExportTable, FunctionsAreFoundByNameAndOrdinal) {
  HMODULE m = GetModuleHandle("ARRABEL TESTS.DLL");
  ASSERT_NE(m, nullptr);
  // Its entries are in the table and no library file holds them: the
  // program's own module, under a name of its own.
  EXPECT_EQ(LoadLibrary("arrabel tests"), m);
  EXPECT_EQ(GetProcAddressAs<int(int)>(m, "Triple")(4), 12);
  EXPECT_EQ(GetProcAddressAs<int(int)>(m, 7u)(5), 15);
  EXPECT_EQ(GetProcAddress(m, "triple"), nullptr);  // function names are exact
  EXPECT_EQ(GetProcAddress(m, 8u), nullptr);
  EXPECT_EQ(GetProcAddress(nullptr, "Triple"), nullptr);
  EXPECT_EQ(LoadLibrary("NoSuchLibraryAnywhere"), nullptr);
  EXPECT_EQ(ModuleKey("/opt/lib/libPanelry.so"), "panelry");
  EXPECT_EQ(ModuleKey("C:\\Arrabel\\Panelry.dll"), "panelry");
}

// What an entry throws stays inside it: its caller gets the failure value.
TEST(ExportTable, NoExceptionLeavesAnExportedEntry) {
  HMODULE m = GetModuleHandle("Arrabel Tests");
  auto* allocate = GetProcAddressAs<int(int)>(m, "Allocate");
  auto* name = GetProcAddressAs<const char*(bool)>(m, "Name");
  auto* status = GetProcAddressAs<int(int)>(m, "Status");
  ASSERT_TRUE(allocate && name && status);
  EXPECT_EQ(allocate(5), 5);
  EXPECT_EQ(allocate(-1), 0);
  EXPECT_EQ(allocate(0), 0);
  EXPECT_STREQ(name(false), "name");
  EXPECT_EQ(name(true), nullptr);
  EXPECT_EQ(status(0), 0);
  EXPECT_EQ(status(1), -7);
}

TEST(ExportTable, TwoLibrariesBindEachOtherAtRunTimeWithoutLinkingEachOther) {
  // Neither library is linked into this program, and loading one does not
  // load the other: each finds the other only when it first calls it.
  EXPECT_EQ(GetModuleHandle("ExportPing"), nullptr);
  HMODULE ping = LoadLibrary("ExportPing");
  ASSERT_NE(ping, nullptr);
  EXPECT_EQ(GetModuleHandle("ExportPong"), nullptr);

  auto* pingFn = GetProcAddressAs<int(int)>(ping, "Ping");
  ASSERT_NE(pingFn, nullptr);
  EXPECT_EQ(pingFn(7), 7);  // Ping, Pong, Ping, ... seven calls across the two
  ASSERT_NE(GetModuleHandle("libExportPong.so"), nullptr);
  EXPECT_EQ(GetProcAddressAs<int(int)>(GetModuleHandle("ExportPong"), "Pong")(4), 4);
  EXPECT_NE(ModuleFileName(reinterpret_cast<const void*>(pingFn)).filename().string().find("ExportPing"),
            std::string::npos);
}

// A registration lasts as long as its object: what it added goes with it and
// what it replaced answers again, whatever order the objects end in.
TEST(ExportTable, ARegistrationEndsWithItsScope) {
  HMODULE m = GetModuleHandle("Arrabel Tests");
  ASSERT_NE(m, nullptr);
  {
    ExportRegistration replace("Arrabel Tests", "Triple", &Double, 7);
    auto negate = std::make_unique<ExportRegistration>("arrabel tests.dll", "Triple", &Negate);
    auto added = std::make_unique<ExportRegistration>("Arrabel Tests", "Double", &Double, 8);
    EXPECT_EQ(GetProcAddressAs<int(int)>(m, "Triple")(4), -4);
    EXPECT_EQ(GetProcAddressAs<int(int)>(m, 7u)(4), 8);
    EXPECT_EQ(GetProcAddressAs<int(int)>(m, 8u)(4), 8);
    added.reset();
    EXPECT_EQ(GetProcAddress(m, "Double"), nullptr);
    EXPECT_EQ(GetProcAddress(m, 8u), nullptr);
    negate.reset();
    EXPECT_EQ(GetProcAddressAs<int(int)>(m, "Triple")(4), 8);
  }
  EXPECT_EQ(GetProcAddressAs<int(int)>(m, "Triple")(4), 12);
  EXPECT_EQ(GetProcAddressAs<int(int)>(m, 7u)(4), 12);

  {
    ExportRegistration fresh("Arrabel Scratch", "Double", &Double);
    EXPECT_EQ(GetProcAddressAs<int(int)>(GetModuleHandle("Arrabel Scratch"), "Double")(3), 6);
  }
  EXPECT_EQ(GetProcAddress(GetModuleHandle("Arrabel Scratch"), "Double"), nullptr);
}

// A library already in the process (this program links PlatformCore) still
// loads from its file, by name or by path; a module that no file holds is
// found only while entries of its own are registered.
TEST(ExportTable, LoadingOpensTheLibraryFile) {
  HMODULE core = LoadLibrary("PlatformCore");
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(LoadLibrary(ModuleFileName(reinterpret_cast<const void*>(&LoadLibrary)).string()), core);
  EXPECT_EQ(GetModuleHandle("libPlatformCore.so"), core);
  {
    ExportRegistration only("ExportNowhere", "Double", &Double);
    EXPECT_NE(GetModuleHandle("ExportNowhere"), nullptr);
    EXPECT_EQ(LoadLibrary("ExportNowhere"), GetModuleHandle("ExportNowhere"));
  }
  EXPECT_EQ(LoadLibrary("ExportNowhere"), nullptr);
}
