/*
 * Checks the stored preferences, the registry values, the message boxes with their history, and
 * the token, byte, file and number helpers of the main program. The preference tests run on a
 * fixture that gives each its own folder, and they read and write the settings file directly as
 * well as through the functions under test. Where a box is due, a BoxScript is told its text, and
 * the answer if one matters, before the call that shows it. The message history, the token walk
 * and the last yes/no answer outlive a call, so the order of the calls is part of what these tests
 * check.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "mainprogram/Messages.h"
#include "mainprogram/Preferences.h"
#include "mainprogram/Utilities.h"
#include "platform/core/Paths.h"
#include "platform/core/Profile.h"
#include "testing/Testing.h"

using namespace tessaly;
using arrabel::testing::BoxScript;
using platform::automation::Variant;

namespace {

// Starts a test with an empty folder as the settings folder, so that the settings file does not
// exist until something is written.
class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    // The counter is static because the framework makes a new fixture object for each test; a
    // plain member would start at 0 every time and hand all tests the same folder.
    dir_ = platform::TempDirectory() / ("prog-" + std::to_string(n_++));
    std::filesystem::create_directories(dir_);
    InitPreferences(dir_);
  }
  // Puts raw text into the settings file without going through SetPreference, so a test can store
  // texts that a preference would not be written as, such as "abc" for a number.
  void Write(const char* section, const char* key, const std::string& value) {
    platform::WritePrivateProfileString(section, key, value.c_str(), SettingsFilePath());
  }
  static inline int n_ = 0;
  std::filesystem::path dir_;
};

}  // namespace

TEST_F(Settings, NoFileReadsEveryDefaultAndTheFirstWriteCreatesIt) {
  EXPECT_EQ(SettingsFilePath(), (dir_ / "Arrabel.ini").string());
  EXPECT_EQ(GetPreference(kPrefServer).ToString(), "Arrabel");
  EXPECT_EQ(GetPreference(kPrefPlateReportPictureSize), Variant(0.19f));
  EXPECT_EQ(GetPreference(kPrefSTBThreshold), Variant(2.5f));
  EXPECT_EQ(GetPreference(kPrefAreaThreshold), Variant(std::int16_t{40}));
  EXPECT_EQ(GetPreference(kPrefBrowser).ToString(), "System Default Browser");
  EXPECT_EQ(GetPreference(kPrefDebugMode), Variant(false));
  // These two indexes have no default to give: the result is an empty variant.
  EXPECT_TRUE(GetPreference(3).IsEmpty());
  EXPECT_TRUE(GetPreference(22).IsEmpty());
  // Checked after the reads and before the first write, since reading a default must not create
  // the file.
  EXPECT_FALSE(std::filesystem::exists(SettingsFilePath()));

  SetPreference(Variant("KIVServer"), kPrefServer);
  SetPreference(Variant(true), kPrefDebugMode);
  SetPreference(Variant(std::int16_t{75}), kPrefAreaThreshold);
  // Read from the file itself, so a value merely held in memory would not pass. The Boolean below
  // is stored as the word True.
  EXPECT_EQ(platform::GetPrivateProfileString("Logon", "Server", "", SettingsFilePath()), "KIVServer");
  EXPECT_EQ(platform::GetPrivateProfileString("AdminPreferences", "DebugMode", "", SettingsFilePath()), "True");
  EXPECT_EQ(GetPreference(kPrefServer).ToString(), "KIVServer");
  EXPECT_EQ(GetPreference(kPrefDebugMode), Variant(true));
  EXPECT_EQ(GetPreference(kPrefAreaThreshold), Variant(std::int16_t{75}));
}

TEST_F(Settings, StoredValuesReadByTheRulesOfTheirRow) {
  struct Case {
    int index;
    const char* section;
    const char* key;
    std::string stored;
    Variant expected;
  };
  // Unreadable and out-of-range numbers differ: "abc" reads as 0, while 40000, above the 16-bit
  // limit of 32767, and -3 both give the default 40. An empty threshold gives its default 2.5. A
  // text of 512 characters is returned whole, one of 513 as an empty text.
  const Case cases[] = {
      {kPrefAreaThreshold, "UserPreferences", "AreaThreshold", "abc", Variant(std::int16_t{0})},
      {kPrefAreaThreshold, "UserPreferences", "AreaThreshold", "40000", Variant(std::int16_t{40})},
      {kPrefAreaThreshold, "UserPreferences", "AreaThreshold", "-3", Variant(std::int16_t{40})},
      {kPrefDebugMode, "AdminPreferences", "DebugMode", "FALSE", Variant(false)},
      {kPrefDebugMode, "AdminPreferences", "DebugMode", "False", Variant(false)},
      {kPrefDebugMode, "AdminPreferences", "DebugMode", "True", Variant(true)},
      {kPrefDebugMode, "AdminPreferences", "DebugMode", "maybe", Variant(false)},
      {kPrefSTBThreshold, "UserPreferences", "STBThreshold", "", Variant(2.5f)},
      {kPrefSTBThreshold, "UserPreferences", "STBThreshold", "3.75", Variant(3.75f)},
      {kPrefUser, "Logon", "User", std::string(513, 'u'), Variant("")},
      {kPrefUser, "Logon", "User", std::string(512, 'u'), Variant(std::string(512, 'u'))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + std::string("=") + c.stored.substr(0, 20));
    // Cases of the same key overwrite one another, so each read has to see the text just written
    // and not the value of the case before.
    Write(c.section, c.key, c.stored);
    EXPECT_EQ(GetPreference(c.index), c.expected);
  }
}

TEST_F(Settings, ATooLongTextIsRefusedAndTheOldValueKept) {
  SetPreference(Variant("jdoe"), kPrefUser);
  BoxScript boxes;
  boxes.Expect("The value supplied for the preference: User is too long.  Preferences are limited to 512 characters.");
  SetPreference(Variant(std::string(513, 'x')), kPrefUser);
  EXPECT_EQ(GetPreference(kPrefUser).ToString(), "jdoe");
  EXPECT_EQ(boxes.Shown().at(0).caption, "Arrabel");
}

TEST(Registry, DataModeReadsTheDefaultAndIsNotCreatedByAWrite) {
  const std::string key = "Software\\Brontel\\Arrabel\\Setup";
  // Removes a key left by an earlier run; the first read must meet a missing key to return the
  // default passed in, and the write after it must fail.
  platform::RegDeleteTree(platform::HKEY_LOCAL_MACHINE, key);
  EXPECT_EQ(GetRegistryValue(platform::HKEY_LOCAL_MACHINE, key, "DataMode", kRegNumber, Variant(1)), Variant(1));
  EXPECT_FALSE(SetRegistryValue(platform::HKEY_LOCAL_MACHINE, key, "DataMode", kRegNumber, Variant(2)));
  platform::HKEY k;
  platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, key, 0, platform::KEY_ALL_ACCESS, &k);
  EXPECT_TRUE(SetRegistryValue(platform::HKEY_LOCAL_MACHINE, key, "DataMode", kRegNumber, Variant(2)));
  EXPECT_EQ(GetRegistryValue(platform::HKEY_LOCAL_MACHINE, key, "DataMode", kRegNumber, Variant(1)), Variant(2));
  EXPECT_TRUE(SetRegistryValue(platform::HKEY_LOCAL_MACHINE, key, "Brand", kRegText, Variant("KIV")));
  EXPECT_EQ(GetRegistryValue(platform::HKEY_LOCAL_MACHINE, key, "Brand", kRegText, Variant("")).ToString(), "KIV");
}

// The history holds five texts. A to E fill it and F takes E's place; A is still there and stays
// silent, E is shown again and replaces F, so F is shown once more.
TEST(MessageHistory, SuppressionShowsATextOnceAndTheFifthPlaceTakesTheLatest) {
  InitMessages();
  SetMessageSuppression(true);
  {
    BoxScript boxes;
    for (const char* t : {"A", "A", "B", "C", "D", "E", "F", "A", "E", "F"}) {
      // A is expected just while no box has been shown; a repeat that did appear would be a box
      // the script does not know.
      if (std::string(t) != "A" || boxes.Shown().empty()) boxes.Expect(t);
      ShowMessage(t);
    }
    // A shown once; B to F; then E again (F had replaced it) and F again.
    std::vector<std::string> shown;
    for (const auto& b : boxes.Shown()) shown.push_back(b.text);
    EXPECT_EQ(shown, (std::vector<std::string>{"A", "B", "C", "D", "E", "F", "E", "F"}));
  }
  // Switching suppression off and on again forgets the history, so A is shown a second time.
  SetMessageSuppression(false);
  SetMessageSuppression(true);
  {
    BoxScript boxes;
    boxes.Expect("A");
    ShowMessage("A");
  }
  SetMessageSuppression(false);
}

TEST(MessageHistory, OptionWordsChooseIconAndSuppression) {
  InitMessages();
  BoxScript boxes;
  boxes.Expect("Error displaying message: Illegal message option.").Expect("Q").Expect("Q").Expect("R");
  // An option that is no number shows the error in place of the message. Q does not enter the
  // history, which is why the next call still shows it.
  ShowMessage("Q", Variant("x"));
  ShowMessage("Q", Variant(1));
  ShowMessage("Q", Variant(1));  // in the history now: not shown
  ShowMessage("Q", Variant(2));  // bit 1 clear: shown with the warning icon
  ShowMessage("R");
  auto shown = boxes.Shown();
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].style & platform::MB_ICONMASK, 0u);
  EXPECT_EQ(shown[1].style & platform::MB_ICONMASK, 0u);
  EXPECT_EQ(shown[2].style & platform::MB_ICONMASK, unsigned{platform::MB_ICONWARNING});
  EXPECT_EQ(shown[3].caption, "Arrabel");
}

TEST(Utilities, TokensUpToEachDelimiter) {
  // A start of 1 begins a new walk; a call without a start goes on behind the last delimiter. The
  // final token runs to the end of the text, and the call after it finds nothing.
  GetNextToken("7;4", ";", 1);
  EXPECT_TRUE(TokenFound());
  EXPECT_EQ(GetToken(), "7");
  GetNextToken("7;4", ";");
  EXPECT_EQ(GetToken(), "4");
  GetNextToken("7;4", ";");
  EXPECT_FALSE(TokenFound());
  GetNextToken("a,,b", ",,", 1);
  EXPECT_EQ(GetToken(), "a");
  GetNextToken("a;;b", ";", 1);
  GetNextToken("a;;b", ";");
  // Two delimiters in a row enclose an empty token that counts as found, so the end of a walk
  // shows in the flag and not in an empty token.
  EXPECT_TRUE(TokenFound());
  EXPECT_EQ(GetToken(), "");
  GetNextToken("a;b", ";;;", 1);
  EXPECT_FALSE(TokenFound());
}

// The found flag as a Boolean variant follows each call of a walk.
TEST(Utilities, TheFoundFlagAsAVariantFollowsEachToken) {
  struct Step {
    const char* source;
    const char* delimiter;
    std::optional<int> start;
    bool found;
  };
  // The second and third steps have no start and depend on the position the step before them left.
  // The last step finds "c" although the text holds no delimiter.
  const Step walk[] = {{"a||b", "||", 1, true}, {"a||b", "||", {}, true}, {"a||b", "||", {}, false},
                       {"x", ";;;", 1, false},  {"", ";", 1, false},      {"c", ";", 1, true}};
  for (const Step& step : walk) {
    GetNextToken(step.source, step.delimiter, step.start);
    const Variant flag = GetTokenFound();
    EXPECT_EQ(flag.Type(), platform::automation::VT_BOOL) << step.source;
    // A true Boolean variant is -1 as an integer, not 1.
    EXPECT_EQ(flag.ToInt32(), step.found ? -1 : 0) << step.source;
  }
}

// Characters' codes up to the count and the array's size, 0 past the text;
// elements beyond the count stay as they were.
TEST(Utilities, StringToBytesFillsUpToTheCountAndTheArray) {
  struct Case {
    const char* text;
    std::int16_t count;
    std::vector<std::uint8_t> before, after;
  };
  // The 9s mark elements that must stay untouched. With count 4 and three elements the filling
  // stops at the third, which gets 0 because the text has ended.
  const Case cases[] = {
      {"AB", 4, {9, 9, 9}, {65, 66, 0}}, {"ABCD", 2, {9, 9, 9, 9}, {65, 66, 9, 9}},
      {"", 2, {9, 9, 9}, {0, 0, 9}},     {"AB", 0, {9, 9}, {9, 9}},
      {"AB", -1, {9, 9}, {9, 9}},        {"AB", 3, {}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = c.before;
    StringToBytes(c.text, c.count, bytes);
    EXPECT_EQ(bytes, c.after) << c.text << " " << c.count;
  }
}

// Not found is False without a word; any other failure of the file system
// is False with its description shown.
TEST(Utilities, FileExistsReportsFailuresOtherThanNotFound) {
  const std::filesystem::path folder = platform::TempDirectory() / "exists-check";
  std::filesystem::create_directories(folder);
  {
    BoxScript boxes;
    EXPECT_FALSE(FileExists((folder / "missing.txt").string()));
    EXPECT_TRUE(boxes.Shown().empty());
  }
  BoxScript boxes;
  boxes.Expect("Error checking for file existence: File name too long");
  // A name of 300 characters is over the usual limit of 255 for one path component, so the file
  // system reports an error other than not found.
  EXPECT_FALSE(FileExists((folder / std::string(300, 'n')).string()));
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text.rfind("Error checking for file existence: ", 0), 0u);
}

TEST(Utilities, TrimsAndChecksNumbers) {
  // The length 15 is given because a plain literal would end at the null character. The text is
  // cut there first and its spaces trimmed afterwards.
  EXPECT_EQ(TrimNullString(std::string("  KIV  \0garbage", 15)), "KIV");
  EXPECT_EQ(TrimNullString(""), "");
  // 32767 is the largest 16-bit integer, so 32768 passes just as a long. 1e60 is beyond the range
  // of a single, about 3.4e38.
  EXPECT_TRUE(IsIntegerNumber(Variant("32767")));
  EXPECT_FALSE(IsIntegerNumber(Variant("32768")));
  EXPECT_TRUE(IsLongNumber(Variant("32768")));
  EXPECT_FALSE(IsLongNumber(Variant("x")));
  EXPECT_TRUE(IsSingleNumber(Variant("0.19")));
  EXPECT_FALSE(IsSingleNumber(Variant("1e60")));
  // A folder counts as existing too.
  EXPECT_TRUE(FileExists(platform::TempDirectory().string()));
  EXPECT_FALSE(FileExists("/no/such/thing"));
  BoxScript boxes;
  // The answers are used up in this order, and AnswerWasYes reports the latest one.
  boxes.Expect("Delete?", platform::IDYES).Expect("Delete?", platform::IDNO);
  AskYesNo("Delete?");
  EXPECT_TRUE(AnswerWasYes());
  AskYesNo("Delete?");
  EXPECT_FALSE(AnswerWasYes());
}
