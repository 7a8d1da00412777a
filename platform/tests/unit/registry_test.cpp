/*
 * Exercises a registry API with the names and return codes of Windows against a store that keeps
 * its keys in .reg files below ArrabelRoot(). The fixture creates a key for the running test,
 * hands it over as key_, and deletes the same path below both roots at the end. The tests write
 * through one call and read back through another, by handle or by full path. Two of them go round
 * the handle: one edits the file itself, one has a helper process write at the same time. Keys
 * made outside base_ are deleted by the test that made them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Paths.h"
#include "platform/core/Registry.h"
#include "platform/tests/unit/TestPrograms.h"
#include "testing/Testing.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

// Every test works below a key of its own, removed afterwards.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    // The key takes its name from the running test, for example
    // SOFTWARE\ArrabelTests\EnumeratesAndDeletes, so two tests of this fixture cannot see each
    // other's values.
    base_ = std::string("SOFTWARE\\ArrabelTests\\") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, base_, 0, KEY_ALL_ACCESS, &key_), ERROR_SUCCESS);
  }
  void TearDown() override {
    // GoogleTest calls TearDown after a failed ASSERT too, so nothing is left for the next run.
    // The results are ignored because few tests create the path below HKEY_CURRENT_USER.
    RegDeleteTree(HKEY_LOCAL_MACHINE, base_);
    RegDeleteTree(HKEY_CURRENT_USER, base_);
  }
  std::string base_;
  HKEY key_;
};

}  // namespace

TEST_F(Registry, NumberAndTextOfTheSameDigitsAreDifferentValues) {
  ASSERT_EQ(RegSetDwordValue(key_, "DataMode", 2), ERROR_SUCCESS);
  ASSERT_EQ(RegSetStringValue(key_, "Mode", "2"), ERROR_SUCCESS);

  // The size is the buffer's capacity going in and the number of bytes stored coming out.
  std::uint32_t type = 0, n = 0, size = sizeof n;
  ASSERT_EQ(RegQueryValueEx(key_, "DataMode", &type, &n, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<std::uint32_t>(REG_DWORD));
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(size, 4u);

  char text[16];
  // The first query left 4 here, so the capacity has to be set again before the variable serves
  // another buffer.
  size = sizeof text;
  ASSERT_EQ(RegQueryValueEx(key_, "Mode", &type, text, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<std::uint32_t>(REG_SZ));
  EXPECT_EQ(size, 2u);  // the digit and its terminating zero
  EXPECT_STREQ(text, "2");

  // The typed readers compare the stored type and do not convert: Mode is a text and DataMode a
  // number, although both show the digit 2.
  EXPECT_EQ(RegQueryDwordValue(key_, "Mode", &n), ERROR_UNSUPPORTED_TYPE);
  std::string s;
  EXPECT_EQ(RegQueryStringValue(key_, "DataMode", &s), ERROR_UNSUPPORTED_TYPE);
}

TEST_F(Registry, KeysAndValuesAreFoundWithoutRegardToCaseAndKeepTheirCase) {
  HKEY setup;
  ASSERT_EQ(RegCreateKeyEx(key_, "Brontel\\Arrabel\\Setup", 0, KEY_ALL_ACCESS, &setup), ERROR_SUCCESS);
  ASSERT_EQ(RegSetStringValue(setup, "ClientPath", "C:\\Arrabel"), ERROR_SUCCESS);

  HKEY again;
  // Opening by the full path from the root, in another case, must reach the key made through key_.
  // Path() then gives the spelling used at creation, without the name of the root.
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, base_ + "\\BRONTEL\\arrabel\\SETUP", 0, KEY_READ, &again), ERROR_SUCCESS);
  EXPECT_EQ(again.Path(), base_ + "\\Brontel\\Arrabel\\Setup");
  std::string path;
  EXPECT_EQ(RegQueryStringValue(again, "CLIENTPATH", &path), ERROR_SUCCESS);
  EXPECT_EQ(path, "C:\\Arrabel");

  // Writing under another case replaces the value, it adds no second one.
  EXPECT_EQ(RegSetStringValue(again, "clientpath", "D:\\Arrabel"), ERROR_SUCCESS);
  char name[64];
  std::uint32_t cch = sizeof name;
  EXPECT_EQ(RegEnumValue(setup, 0, name, &cch, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "ClientPath");
  // The count is capacity on entry and is overwritten by the call, so it is set again. Index 1
  // must already be past the end, as the two writes share one value.
  cch = sizeof name;
  EXPECT_EQ(RegEnumValue(setup, 1, name, &cch, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
}

TEST_F(Registry, ReadsReportMissingKeysValuesAndShortBuffersAsWindowsDoes) {
  HKEY missing;
  EXPECT_EQ(RegOpenKeyEx(key_, "Nowhere", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(missing.IsOpen());
  // With all three outputs null the call only asks whether the value exists.
  EXPECT_EQ(RegQueryValueEx(key_, "Absent", nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);

  ASSERT_EQ(RegSetStringValue(key_, "Location", "Building 7"), ERROR_SUCCESS);
  std::uint32_t type = 0, size = 0;
  // A null buffer asks for the size alone: ten characters of "Building 7" and the terminating zero
  // make 11.
  EXPECT_EQ(RegQueryValueEx(key_, "Location", &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 11u);
  char small[4];
  size = sizeof small;
  // A buffer of 4 bytes is too short, and the size still comes back as the full 11, so a caller
  // can allocate that much and ask again.
  EXPECT_EQ(RegQueryValueEx(key_, "Location", &type, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 11u);

  // A text written without its terminating zero comes back without it.
  ASSERT_EQ(RegSetValueEx(key_, "Raw", REG_SZ, "abc", 3), ERROR_SUCCESS);
  char raw[8] = {};
  size = sizeof raw;
  EXPECT_EQ(RegQueryValueEx(key_, "Raw", &type, raw, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 3u);

  // The default value of a key is the value without a name.
  ASSERT_EQ(RegSetStringValue(key_, nullptr, "Arrabel Setup"), ERROR_SUCCESS);
  std::string def;
  // The write named the default value by a null pointer and this read names it by an empty string;
  // both must mean the same value.
  EXPECT_EQ(RegQueryStringValue(key_, "", &def), ERROR_SUCCESS);
  EXPECT_EQ(def, "Arrabel Setup");
}

TEST_F(Registry, EnumeratesAndDeletes) {
  HKEY k;
  // Created out of order on purpose. Enumeration sorts by name without regard to case; a plain
  // byte order would put "alpha" last, after "Zeta".
  for (const char* name : {"Zeta", "alpha", "Beta"}) ASSERT_EQ(RegCreateKeyEx(key_, name, 0, KEY_ALL_ACCESS, &k), 0);
  ASSERT_EQ(RegCreateKeyEx(key_, "Beta\\Inner", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
  std::vector<std::string> names;
  char name[32];
  for (std::uint32_t i = 0;; ++i) {
    std::uint32_t cch = sizeof name;
    long rc = RegEnumKeyEx(key_, i, name, &cch);
    // Only the end of the list leaves the loop normally. Another error fails the ASSERT below,
    // which keeps the endless loop from spinning on it.
    if (rc == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(rc, ERROR_SUCCESS);
    names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Beta", "Zeta"}));
  // "alpha" needs five characters and a terminating zero, so a capacity of 3 is refused.
  std::uint32_t cch = 3;
  EXPECT_EQ(RegEnumKeyEx(key_, 0, name, &cch), ERROR_MORE_DATA);

  EXPECT_EQ(RegDeleteKey(key_, "beta"), ERROR_ACCESS_DENIED);  // it has a subkey
  EXPECT_EQ(RegDeleteKey(key_, "ZETA"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteTree(key_, "Beta"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKey(key_, "Beta"), ERROR_FILE_NOT_FOUND);
  std::uint32_t subKeys = 0;
  ASSERT_EQ(RegQueryInfoKey(key_, &subKeys, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  // Of the three subkeys Zeta and Beta are gone, which leaves alpha.
  EXPECT_EQ(subKeys, 1u);

  ASSERT_EQ(RegSetDwordValue(key_, "Installed", 1), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValue(key_, "INSTALLED"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValue(key_, "Installed"), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, ClassesRootIsTheMachinesClassesKey) {
  HKEY progId;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, "ArrabelTests.Probe.1\\CLSID", 0, KEY_ALL_ACCESS, &progId), 0);
  HKEY same;
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Classes\\arrabeltests.probe.1\\clsid", 0, KEY_READ, &same),
            ERROR_SUCCESS);
  EXPECT_EQ(progId.Path(), "ArrabelTests.Probe.1\\CLSID");
  // This key is not below base_, so TearDown would not remove it.
  EXPECT_EQ(RegDeleteTree(HKEY_CLASSES_ROOT, "ArrabelTests.Probe.1"), ERROR_SUCCESS);
}

TEST_F(Registry, ValuesOfEveryTypeSurviveTheFileAndHandEditsAreSeen) {
  // A zero, a byte above ASCII, a quote and a line end are what a text file could lose or misread.
  const unsigned char bytes[] = {0, 1, 0xfe, '"', '\n'};
  ASSERT_EQ(RegSetValueEx(key_, "Blob", REG_BINARY, bytes, sizeof bytes), ERROR_SUCCESS);
  ASSERT_EQ(RegSetStringValue(key_, "Scan \"Path\"\n", "%HOME%\\scan\t1", REG_EXPAND_SZ), ERROR_SUCCESS);
  // The literal adds a zero of its own, so sizeof gives 5: two texts, each with its zero, and the
  // zero that ends the list.
  const char multi[] = "a\0b\0";
  ASSERT_EQ(RegSetValueEx(key_, "List", REG_MULTI_SZ, multi, sizeof multi), ERROR_SUCCESS);

  // Reading the file directly relies on the writes above having reached it when their calls
  // returned.
  fs::path file = ArrabelRoot() / "registry" / "HKEY_LOCAL_MACHINE.reg";
  std::string text;
  {
    std::ifstream in(file, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Another program's edit by hand: a new key with a value, CRLF line ends.
  text += "[" + base_ + "\\Edited]\r\n\"Build\"=\"310\"\r\n";
  {
    std::ofstream out(file.string() + ".new", std::ios::binary);
    out << text;
  }
  // The edit is written beside the file and closed by the end of the block before it is renamed
  // over the original, so a reader finds either the old text or the whole new one.
  fs::rename(file.string() + ".new", file);

  std::uint32_t type = 0, size = 16;
  unsigned char got[16];
  ASSERT_EQ(RegQueryValueEx(key_, "Blob", &type, got, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<std::uint32_t>(REG_BINARY));
  // The length is passed explicitly because the data begins with a zero byte, at which a
  // comparison of C strings would stop.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(got), size), std::string(reinterpret_cast<const char*>(bytes), 5));
  std::string s;
  ASSERT_EQ(RegQueryStringValue(key_, "scan \"path\"\n", &s), ERROR_SUCCESS);
  EXPECT_EQ(s, "%HOME%\\scan\t1");
  size = sizeof got;
  ASSERT_EQ(RegQueryValueEx(key_, "List", &type, got, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<std::uint32_t>(REG_MULTI_SZ));
  EXPECT_EQ(size, sizeof multi);

  HKEY edited;
  // key_ was opened before the file was replaced and must still find the new key, so an open
  // handle may not pin an old picture of the contents.
  ASSERT_EQ(RegOpenKeyEx(key_, "Edited", 0, KEY_READ, &edited), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryStringValue(edited, "Build", &s), ERROR_SUCCESS);
  EXPECT_EQ(s, "310");
}

TEST_F(Registry, TwoProcessesWritingAtOnceLoseNothing) {
  HKEY user;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, base_, 0, KEY_ALL_ACCESS, &user), ERROR_SUCCESS);
  const int count = 150;
  // Stays -1 unless the helper has run. It is read only after join(), so the two threads never
  // touch it at once.
  int helperResult = -1;
  // RunProgram returns the helper's result and therefore waits for it; a thread of its own lets
  // the loop below write meanwhile.
  std::thread other([&] {
    helperResult = arrabel::testing::RunProgram({HelperProgram(), "reg-fill", base_, "other", std::to_string(count)});
  });
  for (int i = 0; i < count; ++i) {
    ASSERT_EQ(RegSetDwordValue(user, ("mine" + std::to_string(i)).c_str(), static_cast<std::uint32_t>(i)), 0);
  }
  other.join();
  ASSERT_EQ(helperResult, 0);
  std::uint32_t values = 0;
  ASSERT_EQ(RegQueryInfoKey(user, nullptr, nullptr, &values, nullptr, nullptr), ERROR_SUCCESS);
  // 150 values from each side make 300. If one process wrote back a state read before the other's
  // change, the count would fall short.
  EXPECT_EQ(values, 2u * count);
  std::uint32_t n = 0;
  EXPECT_EQ(RegQueryDwordValue(user, "other149", &n), ERROR_SUCCESS);
  EXPECT_EQ(n, 149u);

  // And the other process reads what this one wrote.
  ASSERT_EQ(RegSetStringValue(user, "Greeting", "from the tests"), ERROR_SUCCESS);
  std::string out;
  EXPECT_EQ(arrabel::testing::RunProgram({HelperProgram(), "reg-get", base_, "greeting"}, &out), 0);
  EXPECT_EQ(out, "from the tests\n");
}

TEST_F(Registry, ExpandsEnvironmentReferences) {
  setenv("ARRABEL_TEST_DIR", "/opt/x", 1);
  // Names are looked up without regard to case, and an unknown name stays with its percent signs.
  // A lone percent sign is plain text. In "%%ARRABEL_TEST_DIR%" the first sign stays and the
  // second opens the reference, which gives "%/opt/x".
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"%ARRABEL_TEST_DIR%\\bin", "/opt/x\\bin"},
      {"%arrabel_test_dir%", "/opt/x"},
      {"%NO_SUCH_VARIABLE_HERE%\\a", "%NO_SUCH_VARIABLE_HERE%\\a"},
      {"100% sure", "100% sure"},
      {"%%ARRABEL_TEST_DIR%", "%/opt/x"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandEnvironmentStrings(c.in), c.out) << c.in;
}

TEST_F(Registry, AppPathsGiveTheProgramAndItsPath) {
  const std::string appPaths = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
  HKEY k;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, appPaths + "AcroRd32.exe", 0, KEY_ALL_ACCESS, &k), 0);
  setenv("ARRABEL_TEST_DIR", "/opt/x", 1);
  // The stored text keeps the reference; LookUpAppPath expands it, so the program below comes back
  // as /opt/x/viewer.
  ASSERT_EQ(RegSetStringValue(k, nullptr, "%ARRABEL_TEST_DIR%/viewer", REG_EXPAND_SZ), 0);
  ASSERT_EQ(RegSetStringValue(k, "Path", "/opt/x/lib"), 0);
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, appPaths + "WordPad.exe", 0, KEY_ALL_ACCESS, &k), 0);

  // One object serves all three lookups, so each must set the registered flag anew. The flag tells
  // a key without a program from no key at all, since both return ERROR_FILE_NOT_FOUND.
  AppPath app;
  ASSERT_EQ(LookUpAppPath("ACRORD32.EXE", &app), ERROR_SUCCESS);
  EXPECT_EQ(app.program, "/opt/x/viewer");
  EXPECT_EQ(app.path, "/opt/x/lib");
  EXPECT_TRUE(app.registered);
  EXPECT_EQ(LookUpAppPath("WordPad.exe", &app), ERROR_FILE_NOT_FOUND);  // a key without its default value
  EXPECT_TRUE(app.registered);
  EXPECT_EQ(LookUpAppPath("Notepad.exe", &app), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(app.registered);
  // These keys lie outside base_, so they are removed here, together with everything else below
  // that Microsoft key.
  RegDeleteTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft");
}
