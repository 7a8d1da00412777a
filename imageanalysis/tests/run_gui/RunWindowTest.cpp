// An attended stand-alone run in this process, with its progress window
// and the boxes a user would see.
#include <gtest/gtest.h>

#include "../pipeline/GriddedSlide.h"
#include "../run/RunFixture.h"
#include "imageanalysis/duroviv/Analysis.h"
#include "imageanalysis/duroviv/Document.h"
#include "imageanalysis/duroviv/Progress.h"
#include "imageanalysis/duroviv/RunDriver.h"
#include "imageanalysis/duroviv/Scans.h"
#include "imageanalysis/duroviv/Services.h"
#include "platform/ui/Dialog.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace duroviv {
namespace {

namespace t = arrabel::testing;
using namespace runtest;

TEST(AttendedRun, StagesEndDoneAndTheResultFilesExist) {
  Modes() = RunModes();
  Modes().standAlone = true;
  synthetic::Layout l;
  l.radius = 5;
  synthetic::Make(l, Channel1Image(), Channel2Image());
  SlideDocument& doc = Document();
  const fs::path root = Folder("attended");
  fs::create_directories(root / "Analysis");
  doc.rootFolder = root.string() + "/";
  doc.slideName = "A1";
  doc.batchName = "";
  synthetic::SetNominalGrid(l, Document().grid);
  SynthesiseLayout();
  WriteUserValue("bn", "SegmentationSet", "-1");
  t::BoxScript boxes;
  boxes.Expect("No Plates");  // a synthesised layout has no plates for the well statistics
  EXPECT_EQ(StartAnalysis(), 1);
  ProgressDialog& p = ProgressDialog::Instance();
  ASSERT_TRUE(p.Window());
  for (int stage : {0, 1, 2, 4, 5, 6}) EXPECT_EQ(p.StateOf(kStagePictures[stage]), kDone) << stage;
  EXPECT_EQ(p.StateOf(kStagePictures[3]), kFailed) << "no database update when stand-alone";
  EXPECT_TRUE(p.Window()->IsItemEnabled(platform::IDOK)) << "Close is offered";
  t::SaveScreenshot(*p.Window(), "duroviv-run-finished");
  EXPECT_TRUE(Analysis().analysed);
  for (const char* ext : {".dat", ".par", ".grd"})
    EXPECT_TRUE(fs::exists(root / "Analysis" / ("A1" + std::string(ext))));
  EXPECT_EQ(CrLfLines(root / "Analysis" / "A1.dat").size(), 2u + 120u);
  p.CloseProgress();
  // Without the analysis setting the run stops after localisation.
  Settings().PerformAnalysis = false;
  synthetic::Make(l, Channel1Image(), Channel2Image());
  EXPECT_EQ(StartAnalysis(), 0);
  Settings().PerformAnalysis = true;
  p.CloseProgress();
  Modes() = RunModes();
}

// A developer with a "Show Result" choice sees the composite in the second
// view; with None, or outside developer mode, the view keeps its channel.
TEST(AttendedRun, ShowResultPutsTheCompositeIntoTheSecondView) {
  synthetic::Layout l;
  l.radius = 5;
  struct Case {
    bool developer;
    int showResult;
    bool composite;
  };
  const Case cases[] = {{true, 1, true}, {true, 0, false}, {false, 3, false}};
  for (const Case& c : cases) {
    Modes() = RunModes();
    Modes().standAlone = true;
    Modes().developer = c.developer;
    Settings().ShowResult = c.showResult;
    Settings().PerformAnalysis = false;
    synthetic::Make(l, Channel1Image(), Channel2Image());
    synthetic::SetNominalGrid(l, Document().grid);
    SynthesiseLayout();
    ShowChannels(&Channel1Image(), &Channel2Image());
    WriteUserValue("bn", "SegmentationSet", "-1");
    StartAnalysis();
    EXPECT_EQ(Document().paneImage[1] == &AuxImage(), c.composite) << c.developer << " " << c.showResult;
    ProgressDialog::Instance().CloseProgress();
  }
  Settings().ShowResult = 0;
  Settings().PerformAnalysis = true;
  Modes() = RunModes();
}

}  // namespace
}  // namespace duroviv
