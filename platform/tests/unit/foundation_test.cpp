/*
 * Covers the root and temporary folders, message boxes and the quoting of ODBC connect values. The
 * message box tests need no user: the answer comes from a script, or from the default button when
 * no service is set. Environment variables and the box service are shared by the whole process, so
 * tests that change ARRABEL_ROOT or the service put the earlier value back.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "platform/core/MessageBox.h"
#include "platform/core/Odbc.h"
#include "platform/core/Paths.h"
#include "testing/Testing.h"

namespace fs = std::filesystem;
using namespace platform;

TEST(Paths, RootFollowsTheEnvironmentAndIsCreated) {
  fs::path want = TempDirectory() / "rootprobe";
  const char* old = std::getenv("ARRABEL_ROOT");
  // Copied, because the pointer from getenv may not survive the setenv below.
  std::string saved = old ? old : "";
  setenv("ARRABEL_ROOT", want.c_str(), 1);
  EXPECT_EQ(ArrabelRoot(), want);
  EXPECT_TRUE(fs::is_directory(want));
  // Without ARRABEL_ROOT the root becomes the arrabel folder below XDG_DATA_HOME.
  unsetenv("ARRABEL_ROOT");
  setenv("XDG_DATA_HOME", (TempDirectory() / "xdg").c_str(), 1);
  EXPECT_EQ(ArrabelRoot(), TempDirectory() / "xdg" / "arrabel");
  setenv("ARRABEL_ROOT", saved.c_str(), 1);
}

TEST(Paths, TemporaryFilesArePrivateAndUnique) {
  struct stat st{};
  ASSERT_EQ(stat(TempDirectory().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  fs::path a = UniqueTempFile("label", ".txt");
  fs::path b = UniqueTempFile("label", ".txt");
  EXPECT_NE(a, b);
  // The file is created along with its name, which keeps a second call from handing out the same
  // one.
  EXPECT_TRUE(fs::exists(a));
  EXPECT_EQ(a.extension(), ".txt");
  EXPECT_EQ(a.parent_path(), TempDirectory());
}

TEST(MessageBoxes, DefaultButtonFollowsStyle) {
  struct Case {
    unsigned style;
    int answer;
  } cases[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
      {MB_RETRYCANCEL, IDRETRY},
  };
  // MB_DEFBUTTONn picks the nth button of the set, the first if absent: the third of yes, no,
  // cancel gives IDCANCEL. Icon bits do not matter.
  for (const Case& c : cases) EXPECT_EQ(DefaultButton(c.style), c.answer) << "style " << c.style;
}

TEST(MessageBoxes, ResponderAnswersScriptedBoxesInOrder) {
  arrabel::testing::BoxScript boxes;
  boxes.Expect("Delete plate", IDNO).Expect("saved", IDOK);
  EXPECT_EQ(MessageBox("Delete plate 12?", "Plates", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBox("Plate saved.", "Plates"), IDOK);
  ASSERT_EQ(boxes.Shown().size(), 2u);
  EXPECT_EQ(boxes.Shown()[0].caption, "Plates");
  EXPECT_EQ(boxes.Shown()[0].style, static_cast<unsigned>(MB_YESNO));
}

TEST(MessageBoxes, FallbackWritesToStandardErrorAndAnswersDefault) {
  auto previous = SetMessageBoxService(nullptr);
  testing::internal::CaptureStderr();
  int answer = MessageBox("No display here.", "Arrabel", MB_YESNO | MB_DEFBUTTON2);
  std::string err = testing::internal::GetCapturedStderr();
  // Put back before the checks, so later tests find their service again.
  SetMessageBoxService(previous);
  EXPECT_EQ(answer, IDNO);
  EXPECT_NE(err.find("No display here."), std::string::npos);
}

TEST(ConnectStrings, ValuesThatWouldAddAttributesAreBraceQuoted) {
  EXPECT_EQ(odbc::QuoteConnectValue("plain"), "plain");
  EXPECT_EQ(odbc::QuoteConnectValue("pa;ss"), "{pa;ss}");
  // A semicolon would end the value and start a PWD attribute. Braces prevent that, and a closing
  // brace inside is doubled, so y} ends in three braces.
  EXPECT_EQ(odbc::QuoteConnectValue("x;PWD=y}"), "{x;PWD=y}}}");
}
