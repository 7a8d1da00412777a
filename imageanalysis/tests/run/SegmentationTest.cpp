// The segmentation sets' building blocks: the boxes from the grids, the two
// thresholds, the region-size filter of the masks, the grey image of each
// preparation mode, and the FILL sets on a generated slide.
#include <gtest/gtest.h>

#include <sstream>

#include "../pipeline/EarlierSettings.h"

#include "../pipeline/GriddedSlide.h"
#include "RunFixture.h"
#include "imageanalysis/duroviv/Analysis.h"
#include "imageanalysis/duroviv/BoxDumps.h"
#include "imageanalysis/duroviv/RunDriver.h"
#include "imageanalysis/duroviv/Scans.h"
#include "imageanalysis/duroviv/Segmentation.h"
#include "imageanalysis/duroviv/SegmentationSets.h"
#include "imageanalysis/duroviv/Services.h"

namespace duroviv {
namespace {

using namespace runtest;

// The view covers the full image and borrows its pixels, so the image must outlive it and not be
// allocated anew meanwhile.
FrameRegion Whole(Image16& i) {
  return {0, 0, i.Width(), i.Height(), i.Pixels(), i.Width(), nullptr};
}

void Geometry1(int across, int down, int border, std::vector<GridBox> grids) {
  SlideDocument& doc = Document();
  doc.grid.geometry = Geometry();
  Geometry& g = doc.grid.geometry;
  // The number of arrays is read before the vector is moved into the document below; after the
  // move it would no longer be reliable. The arrays lie side by side in one row.
  g.NumAryHorz = static_cast<int>(grids.size()), g.NumAryVert = 1;
  g.NumElmHorz = across, g.NumElmVert = down, g.Border = border;
  doc.grid.grids = std::move(grids);
}

TEST(GridBoxes, BorderSkipsTheControlRingAndBoxesStayInsideTheImage) {
  // 4 x 4 elements with a border: 6 positions each way, pitch 10.
  Geometry1(4, 4, 1, {{10, 10, 60, 60}});
  ElementBoxList list;
  ASSERT_EQ(BN_SegmentSetGridboxes(list), 16);
  for (int j = 0; j < 4; ++j)
    for (int k = 0; k < 4; ++k) {
      const ElementBox& b = list.boxes[j * 4 + k];
      // The grid's 50 pixels over 5 steps give the pitch of 10. The border takes position 0, hence
      // k + 1, and the centre lies one pixel further. For k = 0, cx = 21, so left is 16 and the
      // width is 25 - 16 = 9.
      const double cx = 10 + (k + 1) * 10 + 1, cy = 10 + (j + 1) * 10 + 1;
      EXPECT_EQ(b.left, static_cast<int>(cx - 5));
      EXPECT_EQ(b.top, static_cast<int>(cy - 5));
      EXPECT_EQ(b.width, static_cast<int>(cx + 5 - 0.5) - b.left);
      EXPECT_EQ(b.height, static_cast<int>(cy + 5 - 0.5) - b.top);
    }
  Geometry1(3, 2, 0, {{0, 0, 20, 8}});
  ASSERT_EQ(BN_SegmentSetGridboxes(list), 6);
  // The first centre is at 1 and half the pitch is 5, so the left edge would be at -4 and is cut
  // to 0. The right edge stays where it was, which leaves a width of 5.
  EXPECT_EQ(list.boxes[0].left, 0);
  EXPECT_EQ(list.boxes[0].top, 0);
  EXPECT_EQ(list.boxes[0].width, static_cast<int>(1 + 5 - 0.5));
}

// A w x h image of value lo with n pixels of value hi at the start.
void TwoLevels(Image16& i, int w, int h, int n, int lo, int hi) {
  i.Allocate(w, h);
  // The high pixels fill the rows from the top left, so n = 0 gives a flat image.
  for (int k = 0; k < w * h; ++k) i.Pixels()[k] = static_cast<std::uint16_t>(k < n ? hi : lo);
}

TEST(Thresholds, HistogramPercentileAndMinimumEntropy) {
  struct Case {
    int n, lo, hi, histogram, entropy;
  };
  // The tables hold log(i) and i * log(i) for counts up to 400, well above the 100 pixels used
  // here. Entry 0 stays 0 because the logarithm of 0 is not finite.
  std::vector<double> a(401, 0), b(401, 0);
  for (int i = 1; i <= 400; ++i) a[i] = std::log(i), b[i] = i * std::log(i);
  const Case cases[] = {
      {40, 100, 1000, 100, 101},  // 60 % at 100: past 40 % there
      {70, 100, 1000, 550, 101},  // 30 % below 1000 never passes 40 %: the midpoint
      {0, 500, 500, 500, 500},    // flat
  };
  for (const Case& c : cases) {
    Image16 i;
    TwoLevels(i, 10, 10, c.n, c.lo, c.hi);
    // In the second case 30 pixels are at 100 and 70 at 1000, so the level is (100 + 1000) / 2 =
    // 550. The other threshold comes out just above the low level, at 101.
    EXPECT_EQ(HistogramLevel(Whole(i)), c.histogram) << c.n;
    EXPECT_EQ(MinVarianceThreshold(Whole(i), a, b), c.entropy) << c.n;
  }
}

TEST(Thresholds, FlatBoxGivesAnEmptyMaskAndNoOffset) {
  Image16 src, dst;
  TwoLevels(src, 20, 20, 0, 700, 700);
  dst.Allocate(20, 20);
  // The threshold of a flat box is its own value, 700. A pixel equal to the threshold doesn't
  // belong to a region, so the mask stays empty.
  BinariseAndMarkOpening(Whole(src), Whole(dst), HistogramLevel(Whole(src)));
  EXPECT_EQ(std::count(dst.Pixels(), dst.Pixels() + dst.PixelCount(), 0), 400);
  // The offsets start at 7, so the test sees that an empty mask sets them to 0 rather than leaving
  // them alone.
  int dx = 7, dy = 7;
  FindRegionOffset(Whole(dst), dx, dy);
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, 0);
}

TEST(Thresholds, OffsetPointsFromTheViewCentreToTheRegion) {
  Image16 d;
  d.Allocate(30, 30);
  std::fill(d.Pixels(), d.Pixels() + d.PixelCount(), 0);
  for (int y = 14; y < 22; ++y)
    for (int x = 16; x < 24; ++x) d.At(x, y) = 1;  // 64 pixels, centre (19, 17)
  int dx, dy;
  FindRegionOffset(Whole(d), dx, dy);
  // The offset is the view's centre less the region's, so a region to the right gives a negative
  // dx. Columns 16 to 23 have their middle at 19 in whole numbers: 15 - 19 = -4, and likewise 15 -
  // 17 = -2.
  EXPECT_EQ(dx, 15 - 19);
  EXPECT_EQ(dy, 15 - 17);
}

TEST(ElementMask, RegionsOfExactly40Or400PixelsAreRejected) {
  struct Case {
    int w, h;  // the region
    bool kept;
  };
  // Two areas sit exactly on a limit, 8 x 5 = 40 and 20 x 20 = 400. The other two lie one pixel
  // inside, at 41 and 19 * 21 = 399.
  for (const Case c : {Case{8, 5, false}, Case{41, 1, true}, Case{20, 20, false}, Case{19, 21, true}}) {
    Image16 s, d;
    s.Allocate(50, 50);
    d.Allocate(50, 50);
    std::fill(s.Pixels(), s.Pixels() + s.PixelCount(), 0);
    // Filling the destination with 9 makes a pixel that was never written stand out from the
    // results 0, 1 and 2.
    std::fill(d.Pixels(), d.Pixels() + d.PixelCount(), 9);
    for (int y = 2; y < 2 + c.h; ++y)
      for (int x = 2; x < 2 + c.w; ++x) s.At(x, y) = 1;
    s.At(45, 45) = 2;  // removed by an opening: stays marked
    ElementBox box;
    box.left = 0, box.top = 0, box.width = 48, box.height = 48;
    FillElementMask(d, s, box);
    // A rejected region isn't erased but marked with 2, and the box's area then stays 0.
    EXPECT_EQ(d.At(3, 2), c.kept ? 1 : 2) << c.w << "x" << c.h;
    EXPECT_EQ(d.At(45, 45), 2);
    // A region starts at x = 2, so it reaches column 40 when it is wider than 38 pixels. Among the
    // cases that is the strip of 41; for the others the pixel is background.
    EXPECT_EQ(d.At(40, 2), c.w > 38 ? (c.kept ? 1 : 2) : 0);
    EXPECT_EQ(box.area, c.kept ? c.w * c.h : 0);
  }
}

void LoadSlide(const synthetic::Layout& l) {
  // The settings are replaced as a whole first; changes a test makes to them have to come after
  // this call.
  Settings() = EarlierSettings();
  // The sets select preset 0, whose stored background subtraction these
  // tests have off.
  WriteUserSetting("BG_SUBTRACT", "0");
  Modes() = RunModes();
  Modes().unattended = true;
  Modes().standAlone = true;
  synthetic::Make(l, Channel1Image(), Channel2Image());
  // A failed assertion leaves this function but not the test that called it.
  ASSERT_TRUE(SizeWorkImage());
  SlideDocument& doc = Document();
  // Folder empties the root, so result files and subfolders of an earlier call are gone and a test
  // has to make the Analysis folder again.
  doc.rootFolder = Folder("segroot").string() + "/";
  doc.slideName = "S1";
  synthetic::SetNominalGrid(l, Document().grid);
  SynthesiseLayout();
}

TEST(PreparationModes, OneChannelOrTheBrighterOne) {
  synthetic::Layout l;
  LoadSlide(l);
  SegmentationAlgorithm& set = SegmentationSet(2);
  Image16& seg = SegmentationImage();
  seg.Allocate(l.width, l.height);
  // "0" and the unknown value "x" both take the brighter channel at each pixel, so an unreadable
  // mode ends up at that default.
  for (const char* mode : {"1", "2", "0", "x"}) {
    WriteUserValue("bn", "ImageForSegmentation", mode);
    ImageForSegmentation(set);
    const Image16& want = std::string(mode) == "1" ? Channel1Image() : Channel2Image();
    for (int y = 0; y < l.height; y += 7)
      for (int x = 0; x < l.width; x += 5) {
        const int expect = std::string(mode) == "1" || std::string(mode) == "2"
                               ? want.At(x, y)
                               : std::max(Channel1Image().At(x, y), Channel2Image().At(x, y));
        ASSERT_EQ(seg.At(x, y), expect) << mode;
      }
    EXPECT_EQ(set.prepared.Width(), l.width);
    // The preparation also has to give the set's prepared image the slide's size and leave it all
    // zero.
    EXPECT_EQ(std::count(set.prepared.Pixels(), set.prepared.Pixels() + set.prepared.PixelCount(), 0),
              static_cast<long>(set.prepared.PixelCount()));
  }
  // The stored mode outlives the test, so it is put back for the tests that follow.
  WriteUserValue("bn", "ImageForSegmentation", "0");
}

TEST(FillSets, EverySpotBecomesAnElementMask) {
  synthetic::Layout l;
  l.radius = 5;
  for (int number : {2, 3}) {
    SCOPED_TRACE(number);
    LoadSlide(l);
    WriteUserValue("bn", "SegmentationFILL", "1");
    ASSERT_EQ(RunSegmentationSet(number), 0);
    SegmentationAlgorithm& set = SegmentationSet(number);
    ASSERT_EQ(CurrentSegmentation(), &set);
    ASSERT_EQ(set.list.boxes.size(), 120u);
    const Image16& seg = SegmentationImage();
    int found = 0;
    std::string missed;
    for (const auto& s : synthetic::Centres(l)) {
      // A centre counts as found when it is 1; a 2 there is a region that was marked as removed.
      // The values of missed centres go into the message.
      found += seg.At(s.x, s.y) == 1;
      if (seg.At(s.x, s.y) != 1)
        missed += " (" + std::to_string(s.x) + "," + std::to_string(s.y) + ")=" + std::to_string(seg.At(s.x, s.y));
    }
    // The entropy threshold of a noisy box can cut a spot's core apart, so a
    // few spots of the "Wenro" set are left marked as removed.
    if (number == 2) {
      EXPECT_EQ(found, 120) << missed;
    } else {
      EXPECT_GE(found, 110) << missed;
    }
    EXPECT_EQ(seg.At(5, 5), 0) << "background";
    for (const ElementBox& b : set.list.boxes) {
      EXPECT_GT(b.area, 40);
      // These two sets leave Bg1 at 0, while set 1 stores a local background there, as tested
      // further below.
      EXPECT_EQ(b.Bg1, 0);
    }
  }
  // A set number that RunSegmentationSet refuses with 1 still returns 0 from the numbered call,
  // and the stored SegmentationSet then reads 4.
  EXPECT_EQ(RunSegmentationSet(4), 1);
  EXPECT_EQ(RunNumberedSegmentationSet(4), 0);
  EXPECT_EQ(ReadUserValue("bn", "SegmentationSet", "-1"), "4");
  // The shared recording stays without pixels after this test, so a later test has to make its own
  // before a run.
  Channel1Image().FreePixels();
  EXPECT_EQ(RunSegmentationSet(2), 1) << "no recordings";
}

TEST(FillSets, WithoutTheSecondFilterEmptyBoxesGetNoDisc) {
  synthetic::Layout l;
  l.radius = 5;
  // With no signal, a mask pixel of 1 at a centre can come from an inserted disc but not from a
  // spot.
  l.signal1 = l.signal2 = 0;  // no spots at all
  for (const char* fill : {"0", "1"}) {
    LoadSlide(l);
    WriteUserValue("bn", "SegmentationFILL", fill);
    ASSERT_EQ(RunSegmentationSet(2), 0);
    const Image16& seg = SegmentationImage();
    int ones = 0;
    for (const auto& s : synthetic::Centres(l)) ones += seg.At(s.x, s.y) == 1;
    // Filling puts a disc into each of the 120 empty boxes; with "0" the boxes stay empty.
    EXPECT_EQ(ones, std::string(fill) == "1" ? 120 : 0) << "standard discs with SegmentationFILL " << fill;
  }
  WriteUserValue("bn", "SegmentationFILL", "1");
}

// A box cut by the image's edge has an odd width: its middle is an integer
// half, so the disc of radius 2 reaches two whole pixels to the left.
TEST(FillSets, StandardDiscOfACutBoxMeasuresFromIntegerHalves) {
  Image16 mask;
  ASSERT_TRUE(mask.Allocate(20, 20));
  std::fill_n(mask.Pixels(), mask.PixelCount(), std::uint16_t{0});
  ElementBoxList list;
  list.image = &mask;
  ElementBox b;
  b.width = b.height = 7;
  list.boxes = {b};
  InsertStandardDiscs(list);
  // The middle is 7 / 2 = 3, so column 1 is exactly 2 away and inside. Measured from 3.5, it would
  // be outside the disc.
  EXPECT_EQ(mask.At(1, 3), 1);
  EXPECT_EQ(mask.At(3, 1), 1);
  EXPECT_EQ(mask.At(3, 3), 1);
  EXPECT_EQ(mask.At(0, 3), 0);
  // This pixel is 1 column and 2 rows from the middle: 1 + 4 = 5 exceeds the squared radius of 4.
  EXPECT_EQ(mask.At(2, 1), 0);
}

TEST(FillSets, WenroRefusesViewsBeyondItsTables) {
  synthetic::Layout l;
  // A pitch of 26 makes boxes of about 25 x 25 = 625 pixels, beyond the 400 that the set accepts.
  l.pitch = 26, l.radius = 6, l.arrayPitchX = 200, l.arrayPitchY = 170, l.width = 460, l.height = 380;
  LoadSlide(l);
  // The old log is removed so that the message found below must come from this run. The run itself
  // still returns 0, so the log is where the refusal shows.
  fs::remove(RunLogPath());
  ASSERT_EQ(RunSegmentationSet(3), 0);
  EXPECT_NE(Bytes(RunLogPath()).find("larger than 400 pixels"), std::string::npos);
}

TEST(SecondPipeline, MeasuresEveryElementFromItsOwnCutsAndWritesTheDat) {
  synthetic::Layout l;
  l.radius = 5;
  LoadSlide(l);
  // LoadSlide resets the settings, so both flags have to be set after it.
  Settings().HaloRemoval = Settings().SpeckleRemoval = true;
  WriteUserValue("DATFILE", "DO", "1");
  fs::create_directories(fs::path(Document().rootFolder) / "Analysis");
  ASSERT_EQ(RunSegmentationSet(1), 0);
  SegmentationAlgorithm& set = SegmentationSet(1);
  EXPECT_EQ(set.Name(), "Dravel");
  ASSERT_EQ(set.list.boxes.size(), 120u);
  const auto centres = synthetic::Centres(l);
  // Elements, boxes and generated centres run in the same order, so one index k serves all three.
  for (std::size_t k = 0; k < 120; ++k) {
    const ElementMeasurement& e = Analysis().elements[k];
    const ElementBox& b = set.list.boxes[k];
    ASSERT_GT(e.fgCount1, 40) << k;
    ASSERT_GT(e.fgMean1, l.signal1) << k;
    ASSERT_GT(e.fgMean2, l.signal2) << k;
    ASSERT_LT(e.fgMean2, l.signal2 + l.noise + 1) << k;
    // The mask holds the spot less its brightest tenth (the speckle cut).
    int ones = 0, disc = 0;
    for (int dy = -l.radius; dy <= l.radius; ++dy)
      for (int dx = -l.radius; dx <= l.radius; ++dx)
        if (dx * dx + dy * dy <= l.radius * l.radius) {
          ++disc;
          ones += SegmentationImage().At(centres[k].x + dx, centres[k].y + dy) == 1;
        }
    // A disc of radius 5 has 81 pixels and 81 * 8 / 10 = 64, so at least 65 must be left after the
    // cut.
    ASSERT_GT(ones, disc * 8 / 10) << k;
    ASSERT_EQ(e.fgCount1, ones) << "the measured pixels are the mask's";
    ASSERT_GT(b.Bg1, l.background - 1) << "the local background";
    ASSERT_LT(b.Bg1, l.background + l.noise + 1);
    ASSERT_EQ(b.ElSize, Document().grid.geometry.standardArea);
    ASSERT_GT(b.Th1, b.Bg1);
  }
  EXPECT_TRUE(Analysis().analysed);
  // The file has the title, the "#" line and one line for each of the 120 elements.
  EXPECT_EQ(CrLfLines(fs::path(Document().rootFolder) / "Analysis" / "S1.dat").size(), 2u + 120u);
  // Fewer layout records than boxes: nothing is measured or written.
  fs::remove(fs::path(Document().rootFolder) / "Analysis" / "S1.dat");
  LoadSlide(l);
  // The list is shortened after LoadSlide, which sets up the layout again. The 120 boxes then meet
  // 100 records; the run still returns 0 and reports the mismatch in the log.
  Analysis().elements.resize(100);
  fs::remove(RunLogPath());
  ASSERT_EQ(RunSegmentationSet(1), 0);
  EXPECT_FALSE(fs::exists(fs::path(Document().rootFolder) / "Analysis" / "S1.dat"));
  EXPECT_NE(Bytes(RunLogPath()).find("do not match"), std::string::npos);
  EXPECT_EQ(Analysis().elements[0].fgCount1, 0);
}

// Recordings of 320 x 240 with a dark top-left corner and a bright spot of
// 8 x 8 pixels at (200, 150) whose grey values vary from pixel to pixel;
// the mask marks the spot.
constexpr int kSpotX = 200, kSpotY = 150, kSpot = 8;
int Grey1(int x, int y) {
  // Over the spot this runs from 3000 to 3336 and the second channel from 3100 to 3193. The second
  // is brighter in the left column and the first in the right one, so the expected values need
  // both channels.
  return 3000 + 37 * (x - kSpotX) + 11 * (y - kSpotY);
}
int Grey2(int x, int y) {
  return 3100 + 5 * (x - kSpotX) + 29 * ((y - kSpotY) % 3);
}

void SpotRecordings() {
  for (Image16* c : {&Channel1Image(), &Channel2Image()}) {
    ASSERT_TRUE(c->Allocate(320, 240));
    std::fill_n(c->Pixels(), c->PixelCount(), std::uint16_t{500});
    // The value 7 gives away a measurement that takes box coordinates as image coordinates: it
    // would read this corner instead of the spot.
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) c->At(x, y) = 7;  // the dark corner
  }
  for (int y = kSpotY; y < kSpotY + kSpot; ++y)
    for (int x = kSpotX; x < kSpotX + kSpot; ++x) {
      Channel1Image().At(x, y) = static_cast<std::uint16_t>(Grey1(x, y));
      Channel2Image().At(x, y) = static_cast<std::uint16_t>(Grey2(x, y));
    }
}

struct GreyMeasures {
  int mean, max, min;
};
// Worked out from the recordings' pixels under the spot.
GreyMeasures SpotGrey() {
  long sum = 0;
  // The two extremes start at opposite ends of the 16-bit range, so the first pixel replaces both.
  int hi = 0, lo = 65535;
  for (int y = kSpotY; y < kSpotY + kSpot; ++y)
    for (int x = kSpotX; x < kSpotX + kSpot; ++x) {
      const int v = std::max(Grey1(x, y), Grey2(x, y));
      sum += v, hi = std::max(hi, v), lo = std::min(lo, v);
    }
  // The mean is cut to a whole number, as graym is expected to be.
  return {static_cast<int>(sum / (kSpot * kSpot)), hi, lo};
}

// The box line of a .qlt dump (CR LF lines), split at its tabs.
std::vector<std::string> QltBoxLine(const fs::path& p, std::size_t box) {
  const std::vector<std::string> lines = CrLfLines(p);
  // Two lines come before the first box and the average line follows the last, so the index must
  // be below the number of boxes. A file that is too short gives no fields, which fails the
  // caller's check of the count.
  if (lines.size() < box + 3) return {};
  std::vector<std::string> fields;
  std::istringstream f(lines[box + 2]);
  for (std::string v; std::getline(f, v, '\t');) fields.push_back(v);
  return fields;
}

void ExpectSpotGrey(ElementBoxList& list, const std::string& name) {
  const GreyMeasures want = SpotGrey();
  // The darkest spot pixel must be far above the corner's 7 and the ground's 500, or a wrong place
  // could pass unnoticed.
  ASSERT_GT(want.min, 1000);
  const ElementBox& b = list.boxes[0];
  EXPECT_EQ(b.area, kSpot * kSpot);
  EXPECT_EQ(b.graym, want.mean);
  EXPECT_EQ(b.graymax, want.max);
  EXPECT_EQ(b.graymin, want.min);
  const fs::path dir = Folder("greydump");
  const std::string prefix = (dir / name).string();
  ASSERT_EQ(SaveBoxList(prefix, list), 1);
  const auto fields = QltBoxLine(prefix + "_" + list.name + ".qlt", 0);
  ASSERT_EQ(fields.size(), 26u);
  // The values are checked a second time in the written line, where graym, graymax and graymin are
  // the fields 22, 24 and 25, counted from 0.
  EXPECT_EQ(fields[22], std::to_string(want.mean)) << "graym";
  EXPECT_EQ(fields[24], std::to_string(want.max)) << "graymax";
  EXPECT_EQ(fields[25], std::to_string(want.min)) << "graymin";
}

TEST(GreyMeasures, ABoxAwayFromTheOriginMeasuresTheRecordingsUnderIt) {
  Settings() = EarlierSettings();
  Modes() = RunModes();
  Modes().unattended = true;
  Modes().standAlone = true;
  SpotRecordings();
  // Without grids the run has no boxes to make; the single box is put in by hand afterwards.
  Document().grid.grids.clear();
  ASSERT_EQ(RunSegmentationSet(2), 0);  // makes set 2 current
  SegmentationAlgorithm& set = SegmentationSet(2);
  ASSERT_EQ(CurrentSegmentation(), &set);
  Image16& mask = SegmentationImage();
  // The mask is drawn after the run, which works on this same image and could overwrite it.
  std::fill_n(mask.Pixels(), mask.PixelCount(), std::uint16_t{0});
  for (int y = kSpotY; y < kSpotY + kSpot; ++y)
    for (int x = kSpotX; x < kSpotX + kSpot; ++x) mask.At(x, y) = 1;
  ElementBox box;
  box.left = kSpotX - 5, box.top = kSpotY - 4, box.width = 18, box.height = 17;
  set.list.image = &mask;
  // The box spans x 195 to 212 and y 146 to 162, so the spot lies inside with a margin on each
  // side. The run's own list is replaced, since AnalyzeElm_f1 takes its box from the current set
  // by index.
  set.list.boxes = {box};
  Analysis().elements.assign(1, ElementMeasurement{});
  ASSERT_EQ(AnalyzeElm_f1(0), 1);
  ExpectSpotGrey(set.list, "element");
}

TEST(GreyMeasures, AFillMaskMeasuresTheRecordingsUnderTheShiftedBox) {
  SpotRecordings();
  Image16 source, destination;
  ASSERT_TRUE(source.Allocate(320, 240));
  ASSERT_TRUE(destination.Allocate(320, 240));
  std::fill_n(source.Pixels(), source.PixelCount(), std::uint16_t{0});
  std::fill_n(destination.Pixels(), destination.PixelCount(), std::uint16_t{0});
  // The region has 64 pixels, between the limits of 40 and 400, so the size filter keeps it whole.
  for (int y = kSpotY; y < kSpotY + kSpot; ++y)
    for (int x = kSpotX; x < kSpotX + kSpot; ++x) source.At(x, y) = 1;
  ElementBoxList list;
  list.image = &destination;
  list.name = "fill";
  ElementBox box;
  // The box sits 6 left and 3 above the spot's box; the shift finds it.
  box.left = kSpotX - 10, box.top = kSpotY - 7, box.width = 18, box.height = 17;
  // Moved by its shift, the box spans x 196 to 213 and y 146 to 162, so the spot at 200 to 207 and
  // 150 to 157 is wholly inside.
  box.shiftx = 6, box.shifty = 3;
  list.boxes = {box};
  // The list's own element is passed, not the local box, because the measures are written into it
  // and checked there.
  FillElementMask(destination, source, list.boxes[0]);
  ExpectSpotGrey(list, "fill");
}

}  // namespace
}  // namespace duroviv
