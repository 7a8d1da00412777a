// The KIV information dialog and the element information dialog with its
// developer view, shown for real under the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QLabel>
#include <QTimer>
#include <sstream>

#include "../pipeline/SyntheticSlide.h"
#include "../run/MachineSettings.h"
#include "../run/RunFixture.h"
#include "imageanalysis/duroviv/Analysis.h"
#include "imageanalysis/duroviv/InfoDialogs.h"
#include "imageanalysis/duroviv/Localise.h"
#include "imageanalysis/duroviv/PixelValues.h"
#include "imageanalysis/duroviv/RunDriver.h"
#include "imageanalysis/duroviv/Scans.h"
#include "imageanalysis/duroviv/Segmentation.h"
#include "imageanalysis/duroviv/Services.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace duroviv {
namespace {

namespace t = arrabel::testing;
using namespace runtest;

// Runs the dialog modally; act runs once it is shown.
int Modal(platform::ui::Dialog& d, const std::function<void()>& act) {
  // The zero timer is queued before DoModal starts its event loop, so act runs inside that loop
  // with the dialog already up. With d as its context the timer dies with the dialog. act has to
  // end the dialog itself, as the tests do by clicking OK, or DoModal does not return.
  QTimer::singleShot(0, &d, act);
  return d.DoModal();
}

// Resets the process-wide state the dialog reads and writes, so that one test's OK does not colour
// the next. DefaultLayout(), the QUEUE user setting and Shell().manualGridding are not reset here
// and carry over.
class KivInfo : public testing::Test {
 protected:
  void SetUp() override {
    Modes() = RunModes();
    // Without recordings the dialog edits DefaultLayout(); a test that wants it to edit the
    // document's geometry sets this to true.
    Document().recordingsLoaded = false;
    Document().grid.geometry = Geometry();
    Switches() = AlgorithmSwitches();
    RunConfig() = RunConfiguration();
    MachineSetting("ImageServerGroup", "");
  }
};

TEST_F(KivInfo, WithoutRecordingsShowsAndChangesTheDefaultLayout) {
  DefaultLayout().NumAryHorz = 2, DefaultLayout().NumAryVert = 3;
  DefaultLayout().NumElmHorz = 10, DefaultLayout().NumElmVert = 11;
  WriteUserSetting("QUEUE", "1");
  KivInfoDialog d;
  EXPECT_EQ(Modal(d,
                  [&] {
                    EXPECT_EQ(d.ItemText(kAryHorz), "2");
                    EXPECT_EQ(d.ItemText(kElmVert), "11");
                    EXPECT_FALSE(d.IsItemShown(kQueue)) << "no remote group";
                    EXPECT_TRUE(d.IsItemShown(kManualGridding));
                    // The check is hidden but still loaded from the user setting. OK stores it all
                    // the same, so a wrong state here would overwrite QUEUE.
                    EXPECT_EQ(d.IsItemChecked(kQueue), 1);
                    t::SaveScreenshot(d, "duroviv-kiv-information");
                    // The field still holds 10 from the default layout and is emptied first, so
                    // that the typed 12 is the whole content.
                    t::ClearByKeys(d, kElmHorz);
                    t::TypeInto(d, kElmHorz, "12");
                    t::ClickOn(d, platform::IDOK);
                  }),
            platform::IDOK);
  EXPECT_EQ(DefaultLayout().NumElmHorz, 12);
  EXPECT_EQ(Document().grid.geometry.NumElmHorz, 0) << "the document is not changed";
  EXPECT_EQ(ReadUserSetting("QUEUE", "x"), "1") << "written from the unchanged check";
}

TEST_F(KivInfo, ElementCountAbove250IsRefusedAndTheDialogStaysOpen) {
  Document().recordingsLoaded = true;
  // g refers to the document's own geometry, so the checks after the dialog closes read what OK
  // wrote there.
  Geometry& g = Document().grid.geometry;
  g.NumAryHorz = g.NumAryVert = 2, g.NumElmHorz = g.NumElmVert = 12, g.Border = 1;
  KivInfoDialog d;
  t::BoxScript boxes;
  // The box comes up inside the click on OK, while the dialog is still modal, so the expectation
  // has to be in place before Modal starts.
  boxes.Expect("between 0 and 250");
  bool stayed = false;
  EXPECT_EQ(Modal(d,
                  [&] {
                    t::ClearByKeys(d, kElmVert);
                    t::TypeInto(d, kElmVert, "300");
                    // Clicked once, before the OK that is refused with 300, and not touched again.
                    // The last check of this test therefore shows that the refusal did not undo
                    // it.
                    t::ClickOn(d, kManualGridding);
                    t::ClickOn(d, platform::IDOK);
                    // Sampled between the refused and the accepted OK; once DoModal has returned,
                    // the dialog is closed and visibility would say nothing.
                    stayed = d.isVisible();
                    t::ClearByKeys(d, kElmVert);
                    t::TypeInto(d, kElmVert, "20");
                    t::ClickOn(d, platform::IDOK);
                  }),
            platform::IDOK);
  EXPECT_TRUE(stayed);
  EXPECT_EQ(g.NumElmVert, 20);
  EXPECT_EQ(g.Border, 1) << "the border is not changed";
  EXPECT_TRUE(Shell().manualGridding) << "kept although the first OK was refused";
}

TEST_F(KivInfo, DualChannelDetrendingAndTheCommandLinePreset) {
  // With a group configured the queue check is shown and can be clicked, unlike in the first test.
  MachineSetting("ImageServerGroup", "imaging");
  RunConfig().alg = 1;  // "D"
  KivInfoDialog d;
  Modal(d, [&] {
    EXPECT_TRUE(d.IsItemShown(kQueue));
    t::ClickOn(d, kDualDetrending);
    t::ClickOn(d, kQueue);
    t::ClickOn(d, platform::IDOK);
  });
  EXPECT_EQ(Switches().FitBalancing, 1);
  EXPECT_EQ(Switches().ElementBalancing, 0);
  EXPECT_EQ(ReadUserSetting("QUEUE", "x"), "0");
  // A second dialog has to find the detrending choice in Switches(), where the first one's OK left
  // it. Taking the check off again brings the preset chosen by RunConfig().alg back into force.
  KivInfoDialog again;
  Modal(again, [&] {
    EXPECT_EQ(again.IsItemChecked(kDualDetrending), 1) << "switch 6 is on";
    t::ClickOn(again, kDualDetrending);
    t::ClickOn(again, platform::IDOK);
  });
  // Preset "D": switches 1, 3, 4 on, 2, 5, 7 off; 6 stays as it was.
  const AlgorithmSwitches& s = Switches();
  EXPECT_EQ(s.BackgroundSubtraction, 1);
  EXPECT_EQ(s.WriteBalancedDat, 1);
  EXPECT_EQ(s.QuadrantMedianNormalisation, 1);
  EXPECT_EQ(s.ElementBalancing, 0);
  EXPECT_EQ(s.LogBalancing, 0);
  EXPECT_EQ(s.FixedStandardArea, 0);
}

// Builds a slide with one array of 4 x 3 elements, not yet analysed and with the developer view
// locked. Rows and columns in the dialog count the border ring, so element (r, c) from zero is
// shown at row r + 1, column c + 1 and is record r * 4 + c.
class ElementInfo : public testing::Test {
 protected:
  void SetUp() override {
    Modes() = RunModes();
    synthetic::Layout l;
    l.arraysAcross = l.arraysDown = 1;
    l.elementsAcross = 4, l.elementsDown = 3;
    synthetic::Make(l, Channel1Image(), Channel2Image());
    ASSERT_TRUE(SizeWorkImage());
    // Label 0 everywhere, so a test sees only the labels it sets itself. The length comes from
    // Channel1Image(), which is why the slide is made and the work image sized first.
    std::fill_n(LabelImage(), Channel1Image().PixelCount(), 0);
    SlideDocument& doc = Document();
    doc.grid.geometry = Geometry();
    Geometry& g = doc.grid.geometry;
    // Border 1 adds a position on each side: 4 + 2 = 6 across and 3 + 2 = 5 down. The grid
    // rectangle then spans 5 * 16 = 80 pixels from x 44 to 124 and 4 * 16 = 64 from y 34 to 98,
    // which puts the first element's centre at (60, 50).
    g.NumAryHorz = g.NumAryVert = 1, g.NumElmHorz = 4, g.NumElmVert = 3, g.Border = 1;
    // The ring around the 4 x 3 elements: 6 x 5 positions, pitch 16.
    doc.grid.grids = {{44, 34, 124, 98}};
    doc.recordingsLoaded = true;
    doc.rootFolder = Folder("element-dialog").string() + "/";
    doc.slideName = "K150";
    // Needs the finished geometry, so it follows the grid set-up; the tests then find 4 * 3 = 12
    // records in Analysis().elements.
    SynthesiseLayout();
    Analysis().analysed = false;
    MachineSetting("ElementViewCodeHash", "");
    WriteUserSetting("SHOW_DLGELVAL", "00000");
  }
  // The element dialog is modeless and outlives the test body unless it was closed there. Left
  // open, it would be reused by the next test's OpenElementInformation.
  void TearDown() override {
    if (ElementInfoDialog* d = OpenElementDialog()) d->DestroyWindow();
    QApplication::processEvents();
  }
};

TEST_F(ElementInfo, BeforeTheAnalysisEveryValueIsNotAvailableButThePicturesShow) {
  ElementInfoDialog* d = OpenElementInformation(0, 1, 1);
  ASSERT_TRUE(d);
  d->show();
  for (int id : {kSignal1, kSignalCount1, kBackground1, kBackgroundCount1, kPlane1, kSignal2, kRatio})
    EXPECT_EQ(d->ItemText(id), "n/a") << id;
  // The picture is drawn from the slide's pixels and not from analysis results, so it has to be
  // there already.
  auto* picture = d->ItemAs<QLabel>(kPicture1);
  ASSERT_TRUE(picture);
  EXPECT_FALSE(picture->pixmap().isNull());
  EXPECT_EQ(d->Title(), "Element Information");
  EXPECT_FALSE(d->PixelValues()) << "no developer view with the setting 00000";
  t::SaveScreenshot(*d, "duroviv-element-information");
}

TEST_F(ElementInfo, AnalysedValuesAndSteppingWithinTheRing) {
  auto& e = Analysis().elements;
  // The records are indexed directly below, so a wrong count must stop the test here.
  ASSERT_EQ(e.size(), 12u);
  // Row 1, column 2 counted with the ring is record (0, 1).
  e[1].fgSum1 = 6000, e[1].fgCount1 = 3, e[1].bg1 = 120, e[1].fgSum2 = 1000, e[1].fgCount2 = 1, e[1].bg2 = 99;
  Analysis().analysed = true;
  // The column comes before the row in this call: array 0, column 2, row 1.
  ElementInfoDialog* d = OpenElementInformation(0, 2, 1);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->ItemText(kSignal1), "2000");
  EXPECT_EQ(d->ItemText(kSignalCount1), "3");
  EXPECT_EQ(d->ItemText(kBackground1), "120");
  EXPECT_EQ(d->ItemText(kBackgroundCount1), "-");
  // Mean signals are 6000 / 3 = 2000 and 1000 / 1 = 1000, hence 2.0. Taking the backgrounds off
  // first would give 1880 / 901, shown as 2.1.
  EXPECT_EQ(d->ItemText(kRatio), "2.0");
  EXPECT_EQ(d->ItemText(kBackground2), "99");
  struct Move {
    int button, row, column;
    bool moved;
  };
  // Each entry starts where the one before ended, beginning at row 1, column 2, so their order
  // matters. Steps stop at rows 1 to 3 and columns 1 to 4; the ring positions around them are not
  // entered.
  const Move moves[] = {{kUp, 1, 2, false},   {kDown, 2, 2, true},  {kDown, 3, 2, true},  {kDown, 3, 2, false},
                        {kLeft, 3, 1, true},  {kLeft, 3, 1, false}, {kRight, 3, 2, true}, {kRight, 3, 3, true},
                        {kRight, 3, 4, true}, {kRight, 3, 4, false}};
  for (const Move& m : moves) {
    t::ClickOn(*d, m.button);
    EXPECT_EQ(d->row, m.row) << m.button;
    EXPECT_EQ(d->column, m.column) << m.button;
  }
  t::PressKey(*d, Qt::Key_Up);
  EXPECT_EQ(d->row, 2) << "the arrow keys step too";
  EXPECT_EQ(d->ItemText(kRow), "2");
  // A second double-click moves the open dialog.
  EXPECT_EQ(OpenElementInformation(0, 1, 1), d);
  // Record 0 was given no sums, and after an analysis that reads as 0 and not as n/a.
  EXPECT_EQ(d->ItemText(kSignal1), "0");
  t::PressKey(*d, Qt::Key_Escape);
  // The dialog goes away through the event loop, so events are pumped until none is registered. d
  // must not be used after this.
  EXPECT_TRUE(t::PumpUntil([] { return OpenElementDialog() == nullptr; }));
}

TEST_F(ElementInfo, DeveloperViewOpensOnlyWithTheCodeWhoseHashIsConfigured) {
  const std::string code = "71358";
  // The machine setting holds the SHA-256 digest in hex, while the user setting holds the code as
  // typed.
  const std::string hash =
      QCryptographicHash::hash(QByteArray::fromStdString(code), QCryptographicHash::Sha256).toHex().toStdString();
  struct Case {
    std::string stored, typed;
    bool open;
  };
  // The matching pair has to stay last: the loop leaves its settings in place, and they unlock the
  // view for the dialog opened below.
  const Case cases[] = {{"", code, false}, {hash, "00000", false}, {hash, "62483", false}, {hash, code, true}};
  for (const Case& c : cases) {
    MachineSetting("ElementViewCodeHash", c.stored);
    WriteUserSetting("SHOW_DLGELVAL", c.typed);
    EXPECT_EQ(DeveloperViewUnlocked(), c.open) << c.typed;
  }
  // Element (0, 0) carries label 7 on its pixels.
  Analysis().elements[0].label = 7;
  // Only rows 42 to 45 of this 7 x 7 patch fall into the window shown, which starts at y 42.
  for (int y = 39; y <= 45; ++y)
    for (int x = 60; x <= 66; ++x) LabelImage()[y * Channel1Image().Width() + x] = 7;
  ElementInfoDialog* d = OpenElementInformation(0, 1, 1);
  ASSERT_TRUE(d);
  PixelValuesDialog* p = d->PixelValues();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Title(), "Pixel Values");
  EXPECT_FALSE(p->Second());
  ASSERT_GT(p->GetCount(kPixelList), 2);
  EXPECT_EQ(p->GetString(kPixelList, 0).substr(0, 4), "\t52\t") << "column titles from the window's left edge";
  // The window is x 52..67, y 42..57; another element's pixel at (61, 43).
  LabelImage()[43 * Channel1Image().Width() + 61] = 9;
  auto cells = [&](int line) {
    std::vector<std::string> out;
    std::stringstream in(p->GetString(kPixelList, line));
    for (std::string c; std::getline(in, c, '\t');) out.push_back(c);
    return out;
  };
  const std::string value = std::to_string(Channel1Image().At(60, 42));
  EXPECT_EQ(cells(1)[9], value) << "no mark without the switches";
  t::ClickOn(*p, kWithMask);
  EXPECT_EQ(cells(1)[1], "-") << "label 0";
  EXPECT_EQ(cells(1)[9], value) << "the element's own label";
  EXPECT_EQ(cells(2)[10], std::to_string(Channel1Image().At(61, 43))) << "another label without \"with Label\"";
  t::ClickOn(*p, kWithLabel);
  EXPECT_EQ(cells(2)[10], "=") << "another element's label";
  t::ClickOn(*p, kImage2);
  EXPECT_EQ(cells(1)[9], std::to_string(Channel2Image().At(60, 42)));
  EXPECT_EQ(p->GetCount(kVariableList), 12);
  EXPECT_EQ(p->GetString(kVariableList, 4).substr(0, 7), "nThrLo\t");
  t::SaveScreenshot(*p, "duroviv-pixel-values");
  const std::string file = PixelValuesDialog::ElementsFile();
  // Accumulate appends to this file, so blocks left from an earlier run would raise the header
  // count.
  fs::remove(file);
  t::ClickOn(*p, kAccumulate);
  t::ClickOn(*p, kAccumulate);
  const auto lines = CrLfLines(file);
  int headers = 0;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind("// kiv:K150 channel:", 0) == 0) {
      ++headers;
      EXPECT_EQ(lines[i - 1], "") << "every block begins with an empty line";
    }
  EXPECT_EQ(headers, 4) << "two pairs of blocks";
  EXPECT_EQ(lines[1], "// kiv:K150 channel:1 subarray:0 row:1 column:1 width:16 height:16");
  MachineSetting("ElementViewCodeHash", "");
}

TEST_F(ElementInfo, NewSegmentationOpensTheSecondPixelValuesDialog) {
  const std::string code = "24680";
  MachineSetting(
      "ElementViewCodeHash",
      QCryptographicHash::hash(QByteArray::fromStdString(code), QCryptographicHash::Sha256).toHex().toStdString());
  WriteUserSetting("SHOW_DLGELVAL", code);
  // This user value makes the element dialog open the second form of the pixel values dialog.
  WriteUserValue("bn", "NewSegmentation", "1");
  Modes().unattended = true;
  ASSERT_EQ(RunSegmentationSet(2), 0) << "a set with measured boxes";
  ASSERT_TRUE(SizeWorkImage());
  ElementInfoDialog* d = OpenElementInformation(0, 2, 2);
  ASSERT_TRUE(d);
  PixelValuesDialog* p = d->PixelValues();
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->Second());
  EXPECT_FALSE(p->IsItemShown(kVariableList));
  EXPECT_TRUE(p->IsItemShown(kWithMaskF));
  EXPECT_TRUE(p->IsItemShown(kCentred));
  EXPECT_TRUE(p->Item(kImageF));
  t::ClickOn(*p, kImageF);
  EXPECT_EQ(PixelSwitches().selection, 4);
  t::SaveScreenshot(*p, "duroviv-pixel-values-f");
  // The selection is shared by the pixel values dialogs and outlives this one, and SetUp does not
  // reset it.
  PixelSwitches().selection = 0;
  // SetUp does not touch this value either; left at 1, it would give later tests the second
  // dialog.
  WriteUserValue("bn", "NewSegmentation", "0");
  MachineSetting("ElementViewCodeHash", "");
}

}  // namespace
}  // namespace duroviv
