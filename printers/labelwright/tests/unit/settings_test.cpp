// The machine settings of the label printer: defaults at creation, the
// ranges of the three setters, and a settings key that cannot be written.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/core/Paths.h"
#include "platform/core/Registry.h"
#include "printers/labelwright/tests/LabelTesting.h"

namespace labelwright::testing {
namespace {

std::optional<std::uint32_t> Stored(const char* name) {
  platform::HKEY key;
  std::uint32_t v = 0;
  if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, kSettingsKey, 0, platform::KEY_READ, &key) != 0 ||
      platform::RegQueryDwordValue(key, name, &v) != 0)
    return std::nullopt;
  return v;
}

void Store(const char* name, std::uint32_t value) {
  platform::HKEY key;
  ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, kSettingsKey, 0, platform::KEY_ALL_ACCESS, &key), 0);
  ASSERT_EQ(platform::RegSetDwordValue(key, name, value), 0);
}

void DropKey() {
  platform::RegDeleteTree(platform::HKEY_LOCAL_MACHINE, kSettingsKey);
}

// The settings a test stored are gone after it: the other tests print
// through the default port.
struct DropKeyAfter {
  ~DropKeyAfter() { DropKey(); }
};

bool SetDefault(const au::ComPtr<au::IDispatch>& o, const char* method, std::int16_t value) {
  return Call(o, method, {au::Variant(value)}).ToBool();
}

TEST(LabelPrinterSettings, CreationReadsTheMachineSettings) {
  const DropKeyAfter after;
  DropKey();
  auto o = Create();
  EXPECT_EQ(Get(o, "LabelSize").ToInt32(), 0);
  EXPECT_EQ(Get(o, "COMPort").ToInt32(), 2);
  Store("LabelSize", 3);
  Store("COMPort", 4);
  o = Create();
  EXPECT_EQ(Get(o, "LabelSize").ToInt32(), 3);
  EXPECT_EQ(Get(o, "COMPort").ToInt32(), 4);
}

TEST(LabelPrinterSettings, SettersStoreValuesInRangeAndRefuseOthers) {
  const DropKeyAfter after;
  struct Case {
    const char* method;
    const char* value;     // the registry value
    const char* property;  // the current value
    std::int16_t given;
    bool stored;
    std::int32_t currentAfter;
  };
  // Current values before each case: LabelSize 2, COMPort 3.
  const Case cases[] = {
      {"SetDefaultLabelSize", "LabelSize", "LabelSize", 0, true, 0},
      {"SetDefaultLabelSize", "LabelSize", "LabelSize", 3, true, 3},
      {"SetDefaultLabelSize", "LabelSize", "LabelSize", 4, false, 2},  // refused, the size kept
      {"SetDefaultLabelSize", "LabelSize", "LabelSize", -1, false, 2},
      {"SetDefaultCOMPort", "COMPort", "COMPort", 1, true, 1},
      {"SetDefaultCOMPort", "COMPort", "COMPort", 4, true, 4},
      {"SetDefaultCOMPort", "COMPort", "COMPort", 0, false, 2},  // refused, back to COM2
      {"SetDefaultCOMPort", "COMPort", "COMPort", 5, false, 2},
      {"SetDefaultPrinter", "Printer", "printerType", 7, true, 7},  // no range
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.given));
    DropKey();
    Store("LabelSize", 2);
    Store("COMPort", 3);
    Store("Printer", 1);
    auto o = Create();
    const std::uint32_t before = *Stored(c.value);
    EXPECT_EQ(SetDefault(o, c.method, c.given), c.stored);
    EXPECT_EQ(Get(o, c.property).ToInt32(), c.currentAfter);
    EXPECT_EQ(*Stored(c.value), c.stored ? static_cast<std::uint32_t>(c.given) : before);
  }
  // The key is made when it is missing.
  DropKey();
  auto o = Create();
  EXPECT_TRUE(SetDefault(o, "SetDefaultCOMPort", 1));
  EXPECT_EQ(Stored("COMPort"), 1u);
  auto printer = Create();
  Call(printer, "SetDefaultPrinter", {au::Variant(std::int16_t{0})});
}

// Runs check as an unprivileged user, to whom the registry files are
// read-only; its result is the child's exit code.
int AsOtherUser(const std::function<int()>& check) {
  const std::filesystem::path registry = platform::ArrabelRoot() / "registry";
  for (std::filesystem::path p = registry; !p.empty() && p != p.root_path(); p = p.parent_path()) {
    ::chmod(p.c_str(), 0755);
  }
  for (const auto& entry : std::filesystem::directory_iterator(registry)) ::chmod(entry.path().c_str(), 0644);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
    ::_exit(check());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

TEST(LabelPrinterSettings, AKeyThatCannotBeWrittenRefusesAndKeepsTheCurrentValues) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a check as another user";
  const DropKeyAfter after;
  DropKey();
  Store("LabelSize", 1);
  Store("COMPort", 3);
  Store("Printer", 1);
  auto warm = Create();  // the classes are registered before the registry turns read-only
  const int failures = AsOtherUser([] {
    int bad = 0;
    auto o = Create();
    if (SetDefault(o, "SetDefaultLabelSize", 2) || Get(o, "LabelSize").ToInt32() != 1) bad |= 1;
    if (SetDefault(o, "SetDefaultCOMPort", 4) || Get(o, "COMPort").ToInt32() != 3) bad |= 2;
    if (SetDefault(o, "SetDefaultPrinter", 2) || Get(o, "printerType").ToInt32() == 2) bad |= 4;
    return bad;
  });
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(Stored("LabelSize"), 1u);
  EXPECT_EQ(Stored("COMPort"), 3u);
  EXPECT_EQ(Stored("Printer"), 1u);

  // Without the key, which cannot be made either: the port and the printer
  // answer the error of a key that cannot be created; the size is refused.
  DropKey();
  const int missing = AsOtherUser([] {
    int bad = 0;
    auto o = Create();
    au::Variant result;
    if (au::CallMethod(o.Get(), "SetDefaultCOMPort", {au::Variant(std::int16_t{1})}, &result) != kCannotCreateKey)
      bad |= 1;
    if (au::CallMethod(o.Get(), "SetDefaultPrinter", {au::Variant(std::int16_t{1})}, &result) != kCannotCreateKey)
      bad |= 2;
    if (SetDefault(o, "SetDefaultLabelSize", 1)) bad |= 4;
    return bad;
  });
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(Stored("COMPort"), std::nullopt);
}

}  // namespace
}  // namespace labelwright::testing
