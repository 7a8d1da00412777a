/*
 * Checks reading and writing of INI files by the rules of the Windows private profile calls. Most
 * tests write a fixture into the temporary folder, call the functions on it and compare either the
 * returned text or the whole file byte for byte. Reads come in two forms, one filling a caller's
 * buffer and returning a count, the other returning a string. A null section or key asks a read
 * for a list of names and tells a write to delete.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/core/Paths.h"
#include "platform/core/Profile.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

// Binary mode and whole content, so that line ends count in the comparisons.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

fs::path WriteFixture(const std::string& name, const std::string& content) {
  fs::path p = TempDirectory() / name;
  std::ofstream(p, std::ios::binary) << content;
  return p;
}

// Holds the awkward cases on purpose: CRLF line ends, blanks around a value, matched and lone
// quotes, a line without an equals sign, an empty value and a second logon section that differs
// only in case.
const char* const kSettings =
    "[Logon]\r\n"
    "Server = KIVData \r\n"
    "user=\"Lab User\"\r\n"
    "Quoted='x'\r\n"
    "Half=\"open\r\n"
    "noequals\r\n"
    "\r\n"
    "[UserPreferences]\r\n"
    "STBThreshold=2.75\r\n"
    "AreaThreshold=abc\r\n"
    "Empty=\r\n"
    "[logon]\r\n"
    "Server=Second\r\n"
    "Extra=1\r\n";

}  // namespace

TEST(Profiles, ReadsFollowThePrivateProfileRules) {
  std::string file = WriteFixture("read.ini", kSettings).string();
  struct Case {
    const char* section;
    const char* key;
    const char* def;
    std::string want;
  } cases[] = {
      {"Logon", "Server", "Arrabel", "KIVData"},  // blanks around the value go
      {"LOGON", "SERVER", "", "KIVData"},         // sections and keys without regard to case
      {"Logon", "User", "", "Lab User"},          // enclosing quotes go
      {"Logon", "Quoted", "", "x"},
      {"Logon", "Half", "", "\"open"},     // a lone quote stays
      {"Logon", "Extra", "none", "none"},  // only the first section of a name counts
      {"Logon", "noequals", "dflt", "dflt"},
      {"UserPreferences", "Empty", "dflt", ""},
      {"UserPreferences", "Browser", "MS Internet Explorer  ", "MS Internet Explorer"},
      {"Missing", "Server", "Arrabel", "Arrabel"},
  };
  // The default is used only when the key is not found: Empty exists and gives "", while noequals
  // is no key and gives dflt. A default loses its trailing blanks too.
  for (const Case& c : cases) {
    char buf[64];
    std::uint32_t n = GetPrivateProfileString(c.section, c.key, c.def, buf, sizeof buf, file);
    EXPECT_EQ(std::string(buf), c.want) << c.section << "/" << c.key;
    // The count leaves out the closing zero, so it equals the length of the text.
    EXPECT_EQ(n, c.want.size()) << c.section << "/" << c.key;
    EXPECT_EQ(GetPrivateProfileString(c.section, c.key, c.def, file), c.want);
  }
  char buf[8];
  EXPECT_EQ(GetPrivateProfileString("Logon", "Server", "", buf, 4, "/no/such/file.ini"), 0u);
  // A missing file reads like an empty one. The 7 characters of the default and their zero just
  // fill the 8 bytes.
  EXPECT_EQ(GetPrivateProfileString("Logon", "Server", "Arrabel", buf, sizeof buf, "/no/such/file.ini"), 7u);
}

TEST(Profiles, LongValuesAreCutAndListsEndWithTwoZeros) {
  std::string file = WriteFixture("lists.ini", kSettings).string();
  // A value longer than the buffer comes back cut, counted as size - 1: how
  // callers notice that a value is too long.
  char small[6];
  EXPECT_EQ(GetPrivateProfileString("Logon", "Server", "", small, sizeof small, file), 5u);
  EXPECT_STREQ(small, "KIVDa");

  char list[64];
  std::uint32_t n = GetPrivateProfileString(nullptr, nullptr, "", list, sizeof list, file);
  // Each name ends with a zero that is counted: 6 + 16 + 6 = 28. The length is given because the
  // text holds zeros. Both logon sections are listed, though only the first is read for keys.
  EXPECT_EQ(std::string(list, n), std::string("Logon\0UserPreferences\0logon\0", 28));
  EXPECT_EQ(list[n], '\0');
  n = GetPrivateProfileString("UserPreferences", nullptr, "", list, sizeof list, file);
  EXPECT_EQ(std::string(list, n), std::string("STBThreshold\0AreaThreshold\0Empty\0", 33));
  // A cut list keeps room for two zeros, so it is counted as size - 2: 10 bytes hold "Logon", its
  // zero and "Us", which makes 8.
  n = GetPrivateProfileString(nullptr, nullptr, "", list, 10, file);
  EXPECT_EQ(n, 8u);
  EXPECT_EQ(std::string(list, 10), std::string("Logon\0Us\0\0", 10));

  // Whole lines this time, with key and value: 18 + 18 + 7 = 43.
  n = GetPrivateProfileSection("userpreferences", list, sizeof list, file);
  EXPECT_EQ(std::string(list, n), std::string("STBThreshold=2.75\0AreaThreshold=abc\0Empty=\0", 43));
}

TEST(Profiles, IntegersReadTheLeadingNumber) {
  std::string file = WriteFixture("ints.ini", "[N]\na=40\nb=abc\nc=  -5x\nd=0x1F\ne=\nf=99999\ng=12 34\n").string();
  struct Case {
    const char* key;
    int want;
  } cases[] = {{"a", 40}, {"b", 0}, {"c", -5}, {"d", 31}, {"e", 7}, {"f", 99999}, {"g", 12}, {"missing", 7}};
  // Blanks before the number are skipped and reading stops at the first character that does not
  // fit: "-5x" gives -5, "12 34" gives 12. 0x is read as hexadecimal. Text without a number gives
  // 0, but an empty value or a missing key gives the default 7.
  for (const Case& c : cases) EXPECT_EQ(GetPrivateProfileInt("n", c.key, 7, file), c.want) << c.key;
}

TEST(Profiles, WritesCreateReplaceAndDeleteKeepingTheRestOfTheFile) {
  fs::path path = WriteFixture("write.ini", kSettings);
  std::string file = path.string();
  ASSERT_TRUE(WritePrivateProfileString("logon", "SERVER", "NewServer", file));
  ASSERT_TRUE(WritePrivateProfileString("UserPreferences", "Browser", "firefox", file));
  // A null value removes the key's line.
  ASSERT_TRUE(WritePrivateProfileString("UserPreferences", "Empty", nullptr, file));
  ASSERT_TRUE(WritePrivateProfileString("AdminPreferences", "DebugMode", "True", file));
  // Only the first logon section changes, and the key keeps the file's spelling, Server, while the
  // blanks around its value go. A new key follows the last one of its section, a new section comes
  // at the end after an empty line, and the CRLF line ends are kept.
  EXPECT_EQ(ReadAll(path),
            "[Logon]\r\n"
            "Server=NewServer\r\n"
            "user=\"Lab User\"\r\n"
            "Quoted='x'\r\n"
            "Half=\"open\r\n"
            "noequals\r\n"
            "\r\n"
            "[UserPreferences]\r\n"
            "STBThreshold=2.75\r\n"
            "AreaThreshold=abc\r\n"
            "Browser=firefox\r\n"
            "[logon]\r\n"
            "Server=Second\r\n"
            "Extra=1\r\n"
            "\r\n"
            "[AdminPreferences]\r\n"
            "DebugMode=True\r\n");

  // A null key deletes the section. Unlike the write above, this takes both sections of that name,
  // so neither Logon nor logon is left in the list.
  ASSERT_TRUE(WritePrivateProfileString("LOGON", nullptr, nullptr, file));
  char buf[64];
  std::uint32_t n = GetPrivateProfileString(nullptr, nullptr, "", buf, sizeof buf, file);
  EXPECT_EQ(std::string(buf, n), std::string("UserPreferences\0AdminPreferences\0", 33));
}

TEST(Profiles, NewFilesAreCreatedAndFoundByWindowsNamesOfAnyCase) {
  // A bare file name lands in the root folder, and a new file gets plain newline line ends.
  ASSERT_TRUE(WritePrivateProfileString("Logon", "Server", "Arrabel", "Arrabel.ini"));
  EXPECT_EQ(ReadAll(ArrabelRoot() / "Arrabel.ini"), "[Logon]\nServer=Arrabel\n");
  EXPECT_EQ(GetPrivateProfileString("Logon", "Server", "", (ArrabelRoot() / "ARRABEL.INI").string()), "Arrabel");

  fs::create_directories(ArrabelRoot() / "drives" / "c" / "Import");
  WriteFixture("unused", "");
  std::ofstream(ArrabelRoot() / "drives" / "c" / "Import" / "Control.ini") << "[Plates]\nCount=12\n";
  EXPECT_EQ(GetPrivateProfileInt("Plates", "Count", 0, "c:\\IMPORT\\control.INI"), 12);
  // The file is created when needed, but not the folder it belongs in.
  EXPECT_FALSE(WritePrivateProfileString("Plates", "Count", "1", "/no/such/folder/x.ini"));
}

TEST(Profiles, WritesThatWouldReadBackAsSomethingElseAreRefused) {
  fs::path path = WriteFixture("refused.ini", kSettings);
  const std::string file = path.string();
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"Logon", "Server", "line1\n[Evil]\nAdmin=1"},
      {"Logon", "Server", "line1\r[Evil]"},
      {"Logon", "Server\n[Evil]\nAdmin", "1"},
      {"Logon\n[Evil]", "Admin", "1"},
      {"Logon]\n[Evil", nullptr, nullptr},
      {"Evil]x", "Admin", "1"},
      {"Logon", "Admin=1\nx", "1"},
      {"Logon", "Admin=1", "1"},
      {"Logon", " [Evil]", "1"},
      {"Logon", "Server\n", nullptr},
  };
  // Names and values go into the file as plain lines, so a line break would add lines of its own.
  // A key with an equals sign would split in the wrong place: Admin=1 with value 1 would be stored
  // as Admin=1=1 and read back as Admin with 1=1. Deletes are held to the same rule.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "|" + (c.key ? c.key : "(null)"));
    EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, file));
    // A refusal must leave every byte as it was, not just report failure.
    EXPECT_EQ(ReadAll(path), kSettings);
  }
  char buf[256];
  std::uint32_t n = GetPrivateProfileString(nullptr, nullptr, "", buf, sizeof buf, file);
  EXPECT_EQ(std::string(buf, n), std::string("Logon\0UserPreferences\0logon\0", 28));

  // What may be written reads back as written.
  const char* kept[] = {"a;b", "x]y", "[not a section]", "key=value", "50%"};
  // Brackets, semicolons and equals signs do no harm in a value, since it starts after the first
  // equals sign of its line.
  for (const char* value : kept) {
    ASSERT_TRUE(WritePrivateProfileString("Logon", "Kept", value, file)) << value;
    EXPECT_EQ(GetPrivateProfileString("Logon", "Kept", "", file), value);
  }
}
