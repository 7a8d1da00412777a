// The file and folder choosers.

#include <gtest/gtest.h>

#include "common/Shared.h"
#include "testing/Testing.h"

using namespace shared;
using arrabel::testing::ChooserScript;

// Drives BrowseForFile and BrowseForDirectory with scripted answers, and checks the request they
// make and what they leave in the path.
TEST(Choosers, FileChooserAsksForAnExistingFileAndTrimsTheAnswer) {
  ChooserScript choosers;
  choosers.Expect("Open Plate File", " /data/plates/p1.pls ").ExpectCancel("Open Plate File");
  // The path is both input and output: it goes in as the initial file name and is replaced by the
  // trimmed answer.
  std::string path = "*.pls";
  EXPECT_EQ(BrowseForFile("pls", "Plate Files (*.pls)|*.pls||", "Open Plate File", path), 1);
  EXPECT_EQ(path, "/data/plates/p1.pls");
  // A cancel returns 0 and keeps the earlier choice.
  EXPECT_EQ(BrowseForFile("pls", "Plate Files (*.pls)|*.pls||", "Open Plate File", path), 0);
  EXPECT_EQ(path, "/data/plates/p1.pls");
  auto shown = choosers.Shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].request.kind, platform::FileDialogKind::Open);
  EXPECT_EQ(shown[0].request.fileName, "*.pls");
  EXPECT_EQ(shown[0].request.defaultExtension, "pls");
  EXPECT_EQ(shown[0].request.flags,
            platform::OFN_FILEMUSTEXIST | platform::OFN_HIDEREADONLY | platform::OFN_READONLY | platform::OFN_SHOWHELP);
}

TEST(Choosers, FolderChooserEmptiesThePathOnCancel) {
  ChooserScript choosers;
  choosers.Expect("Export folder", "/data/out").ExpectCancel("Export folder");
  std::string path;
  EXPECT_NE(BrowseForDirectory("Export folder", path), 0);
  EXPECT_EQ(path, "/data/out");
  EXPECT_EQ(BrowseForDirectory("Export folder", path), 0);
  // Unlike the file chooser, a cancelled folder chooser discards the earlier path, so a caller
  // that wants it back must keep a copy.
  EXPECT_EQ(path, "");
  EXPECT_EQ(choosers.Shown()[0].request.kind, platform::FileDialogKind::Folder);
}
