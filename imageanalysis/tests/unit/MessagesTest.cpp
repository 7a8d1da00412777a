// Log channels and the message routines, attended and unattended.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "imageanalysis/duroviv/Messages.h"
#include "imageanalysis/duroviv/Services.h"
#include "platform/core/Paths.h"
#include "testing/Testing.h"

namespace duroviv {
namespace {

using arrabel::testing::BoxScript;

// The run modes are process-wide, so each test leaves them at their defaults; otherwise the
// unattended mode set by one test would silence the boxes of the next.
class Messages : public ::testing::Test {
 protected:
  void TearDown() override { Modes() = RunModes(); }
};

TEST_F(Messages, NumberedLinesShareOneCounterAcrossChannels) {
  // The counter belongs to the class, not to a channel, and earlier lines in the process may have
  // moved it, so the numbers below need a fixed start.
  LogChannel::SetNextLineNumber(0);
  LogChannel a("a"), b("b");
  a.SetTarget(LogChannel::Memory);
  b.SetTarget(LogChannel::Memory);
  a.Add("first").EndLine();
  b.Add("second").EndLine();
  a.Add(7).EndLine();
  b.Add(1.5f).EndLine();
  ASSERT_EQ(a.Lines().size(), 2u);
  ASSERT_EQ(b.Lines().size(), 2u);
  // The number and its colon stand outside the padding: "first" has 5 characters and gets 27
  // spaces to make 32, whatever the length of the prefix.
  EXPECT_EQ(a.Lines()[0], "0: " + std::string("first") + std::string(27, ' '));
  EXPECT_EQ(b.Lines()[0], "1: second" + std::string(26, ' '));
  EXPECT_EQ(a.Lines()[1], "2: 7" + std::string(31, ' '));
  EXPECT_EQ(b.Lines()[1], "3: 1.5" + std::string(29, ' '));
  EXPECT_EQ(LogChannel::NextLineNumber(), 4u);
}

TEST_F(Messages, LinesArePaddedToThirtyTwo) {
  // Padding fills short lines up to 32 characters but never cuts: 10 characters get 22 spaces, 40
  // stay 40, and an empty line becomes 32 spaces.
  const struct {
    std::string pending;
    std::string written;
  } cases[] = {
      {"abcdefghij", "abcdefghij" + std::string(22, ' ')},
      {std::string(40, 'x'), std::string(40, 'x')},
      {"", std::string(32, ' ')},
  };
  for (const auto& c : cases) {
    LogChannel log("pad");
    log.SetTarget(LogChannel::Memory);
    log.SetNumbered(false);
    log.Add(c.pending).EndLine();
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], c.written);
  }
}

TEST_F(Messages, AppendedValuesKeepTheirFormats) {
  // A float is written bare while a double is right-aligned in nine characters, so 3.0 becomes
  // eight spaces and a 3. A null string is written as two quote marks instead of being read.
  const struct {
    std::function<void(LogChannel&)> add;
    std::string text;
  } cases[] = {
      {[](LogChannel& l) { l.Add(-12); }, "-12"},
      {[](LogChannel& l) { l.Add(0.25f); }, "0.25"},
      {[](LogChannel& l) { l.Add(3.0); }, "        3"},
      {[](LogChannel& l) { l.Add("%d/%d", 3, 4); }, "3/4"},
      {[](LogChannel& l) { l.Add(static_cast<const char*>(nullptr)); }, "\"\""},
  };
  for (const auto& c : cases) {
    LogChannel log("v");
    // The line is not ended, so the text is still pending and carries neither number nor padding.
    c.add(log);
    EXPECT_EQ(log.Pending(), c.text);
  }
  LogChannel log("long");
  // Pending text has an upper limit: of 3000 characters, 2047 are kept and the rest is dropped
  // without an error.
  log.Add(std::string(3000, 'y'));
  EXPECT_EQ(log.Pending().size(), 2047u);
}

TEST_F(Messages, AFileBeginsWithAnEmptyLineAndEndsWithout) {
  const auto path = platform::UniqueTempFile("log", ".txt").string();
  {
    // The inner block makes the channel go before the file is read back, since its end is what
    // writes the pending "two".
    LogChannel log("file");
    log.SetFilePath(path);
    ASSERT_TRUE(log.SetTarget(LogChannel::File, "w"));
    log.SetNumbered(false);
    log.Add("one").EndLine();
    log.Add("two");  // a pending line is ended when the channel goes
  }
  // Binary mode keeps the line breaks as they were written, so the comparison sees the exact
  // bytes.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  // The line break is written before a line, not after it, which explains the empty first line and
  // the missing final break. Each word of three letters gets 29 spaces.
  EXPECT_EQ(s.str(), "\none" + std::string(29, ' ') + "\ntwo" + std::string(29, ' '));
}

TEST_F(Messages, UnattendedShowsNothingAndAnswersNo) {
  Modes().unattended = true;
  BoxScript script;  // any box would fail the test
  // Zero is also what AskYesNo returns for No, so a caller that retries on Yes stops by itself
  // when nobody attends.
  EXPECT_EQ(ShowMessage("Could not read file '%s'.", "x"), 0);
  EXPECT_EQ(AskYesNo("Try again?"), 0);
  EXPECT_TRUE(script.Shown().empty());
}

TEST_F(Messages, AttendedBoxesAreShownAndAnswered) {
  BoxScript script;
  // The answers are given in the order listed, and an expected text need only be part of the one
  // shown: "warn" matches "warn 1".
  script.Expect("Try again?", platform::IDYES).Expect("Try again?", platform::IDNO).Expect("warn", platform::IDOK);
  EXPECT_EQ(AskYesNo("Try again?"), 1);
  EXPECT_EQ(AskYesNo("Try again?"), 0);
  // ShowMessage returns 0 here too, though the box was answered with OK, so its result does not
  // tell whether a box appeared.
  EXPECT_EQ(ShowMessage("warn %d", 1), 0);
  const auto shown = script.Shown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].caption, "Image Analysis");
  // The style holds button and icon bits together; each mask picks out one group before the
  // comparison.
  EXPECT_EQ(shown[0].style & platform::MB_TYPEMASK, platform::MB_YESNO);
  EXPECT_EQ(shown[0].style & platform::MB_ICONMASK, platform::MB_ICONQUESTION);
  EXPECT_EQ(shown[2].style & platform::MB_ICONMASK, platform::MB_ICONEXCLAMATION);
}

TEST_F(Messages, LongTextsAreCutTo255) {
  BoxScript script;
  script.Expect("aaaa");
  ShowMessage("%s", std::string(300, 'a').c_str());
  ASSERT_EQ(script.Shown().size(), 1u);
  EXPECT_EQ(script.Shown()[0].text.size(), 255u);
}

TEST_F(Messages, CommandLineErrorTexts) {
  // Code 2 quotes the argument in its text, code 8 has a text that ignores it, and code 9 has no
  // text at all.
  EXPECT_EQ(CommandLineErrorText(2, "-Foo"), "Invalid command line option '-Foo'.\n\nExiting Image Analysis.");
  EXPECT_EQ(CommandLineErrorText(8, "ignored"),
            "Missing required matching quote on the command line.\n\nExiting Image Analysis.");
  EXPECT_EQ(CommandLineErrorText(9, "x"), "");
}

TEST_F(Messages, CommandLineErrorEndsTheProcessEvenUnattended) {
  Modes().unattended = true;
  // The statement runs in a child process, so its exit does not end the test run. The exit code is
  // 255 for both error numbers, even 0.
  EXPECT_EXIT(CommandLineError(5, "slide"), ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT(CommandLineError(0, "slide"), ::testing::ExitedWithCode(255), "");
}

}  // namespace
}  // namespace duroviv
