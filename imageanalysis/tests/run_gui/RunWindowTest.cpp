// An attended stand-alone run in this process, with its progress window
// and the boxes a user would see.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QToolBar>

#include "../pipeline/GriddedSlide.h"
#include "../run/RunFixture.h"
#include "imageanalysis/duroviv/Analysis.h"
#include "imageanalysis/duroviv/Document.h"
#include "imageanalysis/duroviv/Frame.h"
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

// A synthetic slide of layout l in the document, gridded, in a folder of
// its own with an analysis folder; the run's plain segmentation.
fs::path GriddedSlide(const synthetic::Layout& l, const std::string& folder, const std::string& name) {
  synthetic::Make(l, Channel1Image(), Channel2Image());
  SlideDocument& doc = Document();
  const fs::path root = Folder(folder);
  fs::create_directories(root / "Analysis");
  doc.rootFolder = root.string() + "/";
  doc.slideName = name;
  doc.batchName = "";
  synthetic::SetNominalGrid(l, doc.grid);
  SynthesiseLayout();
  WriteUserValue("bn", "SegmentationSet", "-1");
  return root;
}

TEST(AttendedRun, StagesEndDoneAndTheResultFilesExist) {
  Modes() = RunModes();
  Modes().standAlone = true;
  synthetic::Layout l;
  l.radius = 5;
  const fs::path root = GriddedSlide(l, "attended", "A1");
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

// A developer's analysis started with the frame's Analyse button: the run
// bar only moves on, each row runs while its stage works, and afterwards
// both panes show the channels as the analysis left them.
TEST(AttendedRun, TheAnalyseButtonRunsEveryStageUnderItsRowAndShowsTheCorrectedChannels) {
  Modes() = RunModes();
  Modes().standAlone = true;
  Modes().developer = true;
  Settings().ShowResult = 1;
  Settings().PerformAnalysis = true;
  Switches().BackgroundSubtraction = 1;
  synthetic::Layout l;
  l.radius = 5;
  GriddedSlide(l, "attended-button", "A2");
  SlideDocument& doc = Document();
  doc.recordingsLoaded = true;
  doc.fromCommandLine = true;
  Analysis().analysed = false;

  auto* frame = new QelFrame();
  frame->resize(900, 600);
  frame->show();
  ShowChannels(&Channel1Image(), &Channel2Image());
  QApplication::processEvents();
  ASSERT_TRUE(frame->CommandEnabled(kCmdAnalyse));

  // Each move of the run bar, with the states of the database and the
  // element images rows at that moment.
  struct Sample {
    int position, database, images;
  };
  std::vector<Sample> samples;
  ProgressDialog& p = ProgressDialog::Instance();
  QPointer<QProgressBar> watched;
  QTimer watch;
  watch.setInterval(0);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!p.Window()) return;
    auto* bar = p.Window()->ItemAs<QProgressBar>(kRunBar);
    if (!bar || bar == watched) return;
    watched = bar;
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int v) {
      samples.push_back({v, p.StateOf(kStagePictures[kDatabaseRow]), p.StateOf(kStagePictures[kElementImagesRow])});
    });
  });
  watch.start();

  QWidget* button = frame->ToolBar()->widgetForAction(frame->Action(kCmdAnalyse));
  ASSERT_NE(button, nullptr);
  t::BoxScript boxes;
  boxes.Expect("No Plates");  // a synthesised layout has no plates for the well statistics
  EXPECT_TRUE(t::ClickOn(*button));
  watch.stop();
  QApplication::processEvents();

  EXPECT_TRUE(Analysis().analysed);
  ASSERT_FALSE(samples.empty());
  int decreases = 0, databaseRunning = 0, imagesRunning = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const Sample& s = samples[i];
    if (i && s.position < samples[i - 1].position) ++decreases;
    if (s.position >= 100 * kDatabaseRow && s.position < 100 * kElementImagesRow)
      databaseRunning += s.database == kRunning ? 1 : 0;
    if (s.position >= 100 * kElementImagesRow && s.position <= 100 * kStatisticsRow)
      imagesRunning += s.images == kRunning ? 1 : 0;
  }
  EXPECT_EQ(decreases, 0);
  EXPECT_GT(databaseRunning, 0) << "the database row runs while the elements are updated";
  EXPECT_GT(imagesRunning, 0) << "the element images row runs while the parsed file is written";
  ASSERT_TRUE(p.Window());
  EXPECT_EQ(p.StateOf(kStagePictures[kElementImagesRow]), kDone);
  EXPECT_EQ(p.StateOf(kStagePictures[kDatabaseRow]), kFailed) << "no database update when stand-alone";
  EXPECT_FALSE(p.Window()->ItemText(kStageTimes[kElementImagesRow]).empty());

  // The panes as the views draw them now.
  EXPECT_EQ(EnsurePaneBitmaps(), 0);
  EXPECT_EQ(doc.paneImage[1], &Channel2Image()) << "the result picture gives way to the channel";
  EXPECT_EQ(doc.paneBitmap[0], RenderImage(Channel1Image(), DisplayMode()));
  EXPECT_EQ(doc.paneBitmap[1], RenderImage(Channel2Image(), DisplayMode()));

  p.CloseProgress();
  delete frame;
  QApplication::processEvents();
  Settings() = AnalysisSettings();
  Switches() = AlgorithmSwitches();
  Analysis().analysed = false;
  doc.fromCommandLine = false;
  Modes() = RunModes();
}

}  // namespace
}  // namespace duroviv
