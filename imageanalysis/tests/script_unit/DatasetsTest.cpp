// The dataset experiments, the grid shift and the image commands.
#include <algorithm>

#include "imageanalysis/duroviv/Datasets.h"
#include "imageanalysis/duroviv/Document.h"
#include "imageanalysis/duroviv/Scans.h"
#include "imageanalysis/duroviv/SegmentationSets.h"
#include "imageanalysis/tests/script_unit/ScriptFixture.h"

namespace duroviv::script_test {
namespace {

// Fixture with a known set of elements in segmentation set 2, which the dataset commands reach as
// slot 0; slots 1 and 2 are filled by loading saved files.
class Datasets : public Script {
 protected:
  void SetUp() override {
    Script::SetUp();
    // A 40 x 30 map with three found elements and one missing.
    Image16& map = SegmentationImage();
    ASSERT_TRUE(map.Allocate(40, 30));
    // The tests count map pixels equal to 1, so the background has to be zero before the elements
    // are drawn.
    std::fill(map.Pixels(), map.Pixels() + map.PixelCount(), 0);
    ElementBoxList& list = SegmentationSet(2).list;
    list.Clear();
    // The list's name becomes part of the file name: saving under "run" writes run_histogram.bin.
    list.name = "histogram";
    // The boxes start at x = 2, 14 and 26 and are 8 pixels wide. In each, the middle 4 x 4 pixels
    // are set, which gives the 16 recorded as area; for the first box these are x 4 to 7 and y 6
    // to 9.
    for (int k = 0; k < 3; ++k) {
      ElementBox b;
      b.left = 2 + 12 * k, b.top = 4, b.width = 8, b.height = 8;
      b.area = 16, b.graym = 100 + k, b.xmin = b.left, b.xmax = b.left + 7, b.ymin = 4, b.ymax = 11;
      for (int y = 6; y < 10; ++y)
        for (int x = b.left + 2; x < b.left + 6; ++x) map.At(x, y) = 1;
      list.boxes.push_back(b);
    }
  }
  // The slots and the segmentation set are shared by the whole program, so what a test loaded must
  // go before the next one starts.
  void TearDown() override {
    ClearDataset(1);
    ClearDataset(2);
    SegmentationSet(2).list.Clear();
    SegmentationImage().FreePixels();
    Script::TearDown();
  }
};

// The report for two datasets that agree in every measure. The commands put a heading in front of
// it, so it is kept here without one.
const char* const kZeroDifferences =
    "Dif_XorAreaProcent= 0Dif_AreaProcent= 0Dif_DcircleProcent= 0Dif_centerX= 0Dif_centerY= 0Dif_CgravX= "
    "0Dif_CgravY= 0Dif_GrayMean= 0";

TEST_F(Datasets, SavedDatasetTestsEqualToItself) {
  ASSERT_EQ(Eval("dataset.save run"), TCL_OK);
  ASSERT_TRUE(fs::exists(folder_ / "run_histogram.bin"));
  // The load takes the name without its .bin ending.
  ASSERT_EQ(Eval("dataset.load 1 run_histogram"), TCL_OK);
  ASSERT_EQ(Eval("dataset.test 0 1"), TCL_OK);
  EXPECT_EQ(Result(), std::string("Integral difference:") + kZeroDifferences);
  ASSERT_EQ(Eval("dataset.compare 0 1 cmp"), TCL_OK);
  // The compare command answers with a Tcl list, so its heading, which contains a blank, comes
  // back in braces; the test command answers with the plain text.
  EXPECT_EQ(Result(), std::string("{Integral difference:} ") + kZeroDifferences);
  EXPECT_TRUE(fs::exists(folder_ / "cmp_histogram_histogram.dif"));
  ASSERT_EQ(Eval("dataset.comparerange 0 1 range 101 200"), TCL_OK);
  EXPECT_EQ(Result(), std::string("Integral difference:") + kZeroDifferences);

  // One element pixel flipped in the live map.
  SegmentationImage().At(5, 7) = 0;
  // Pixel (5, 7) lies inside the first element. The copy loaded in slot 1 still has it set, so the
  // two differ; the command fails but still gives the report as its result.
  EXPECT_EQ(Eval("dataset.test 0 1"), TCL_ERROR);
  EXPECT_NE(Result().find("Dif_XorAreaProcent= "), std::string::npos);
  EXPECT_EQ(Result().find(kZeroDifferences), std::string::npos);
  // A bit other than the lowest one does not count.
  SegmentationImage().At(5, 7) = 3;
  // 3 has its lowest bit set, like the 1 in the saved copy, so the datasets count as equal again.
  EXPECT_EQ(Eval("dataset.test 0 1"), TCL_OK);
}

TEST_F(Datasets, UnknownSlotsAndClearing) {
  EXPECT_EQ(Eval("dataset.load 3 nothing"), TCL_ERROR);
  EXPECT_EQ(Eval("dataset.test 0 5"), TCL_ERROR);
  EXPECT_EQ(Eval("dataset.fillzerro 7"), TCL_ERROR);
  EXPECT_EQ(Eval("dataset.clear 0"), TCL_ERROR);
  // The refused clear must leave the live element list whole.
  EXPECT_EQ(SegmentationSet(2).list.boxes.size(), 3u);
  // An empty A never tests equal.
  EXPECT_EQ(Eval("dataset.test 2 0"), TCL_ERROR);
  ASSERT_EQ(Eval("dataset.save one"), TCL_OK);
  ASSERT_EQ(Eval("dataset.load 2 one_histogram"), TCL_OK);
  EXPECT_EQ(SelectDataset(2)->boxes.size(), 3u);
  ASSERT_EQ(Eval("dataset.clear 2"), TCL_OK);
  EXPECT_TRUE(SelectDataset(2)->boxes.empty());
  // Clearing takes the map away as well as the boxes, so code that uses a slot's image has to
  // expect a null pointer.
  EXPECT_EQ(SelectDataset(2)->image, nullptr);
}

TEST_F(Datasets, LoadIntoSlotZeroLeavesTheSegmentationImage) {
  ASSERT_EQ(Eval("dataset.save small"), TCL_OK);
  // The live map is now of another size than the file.
  Image16& map = SegmentationImage();
  // Another size and the value 7 throughout make it visible if the load writes into the live map:
  // either its width or its pixels would change.
  ASSERT_TRUE(map.Allocate(64, 64));
  std::fill(map.Pixels(), map.Pixels() + map.PixelCount(), 7);
  ASSERT_EQ(Eval("dataset.load 0 small_histogram"), TCL_OK);
  const ElementBoxList& list = SegmentationSet(2).list;
  // The loaded list refers to a map of its own, 40 pixels wide as in the file, while the
  // segmentation image keeps its 64.
  ASSERT_NE(list.image, &map);
  EXPECT_EQ(list.image->Width(), 40);
  EXPECT_EQ(list.image->At(5, 7), 1);
  EXPECT_EQ(map.Width(), 64);
  EXPECT_TRUE(std::all_of(map.Pixels(), map.Pixels() + map.PixelCount(), [](std::uint16_t v) { return v == 7; }));
  // Naming slot 0 again points it at the segmentation image.
  EXPECT_EQ(SelectDataset(0)->image, &map);
}

TEST_F(Datasets, FillDrawsADiscForAMissingElement) {
  ElementBoxList& list = SegmentationSet(2).list;
  ElementBox missing;
  // This box lies below the rows of the found elements, so none of their pixels fall inside it and
  // the ones counted there later are new.
  missing.left = 20, missing.top = 16, missing.width = 10, missing.height = 10;
  list.boxes.push_back(missing);
  // Shifts from the found neighbours: x from i - 2 (two across), y from the
  // record before; nothing found after counts 0.
  list.boxes[1].shiftx = 4, list.boxes[2].shifty = 6;
  // The first record is no neighbour used for the fill. Its large shifts would show in the result
  // if the wrong record were read.
  list.boxes[0].shiftx = list.boxes[0].shifty = 100;
  // With two elements across, the missing record 3 has record 1 above it (3 - 2) and record 2
  // before it.
  Document().grid.geometry.NumElmHorz = 2;
  const auto before = std::count(SegmentationImage().Pixels(),
                                 SegmentationImage().Pixels() + SegmentationImage().PixelCount(), 1);
  ASSERT_EQ(Eval("dataset.fillzerro 0"), TCL_OK);
  const Image16& map = SegmentationImage();
  // Radius trunc(sqrt(50 x 0.3)) = 3 around the box's middle.
  int added = 0, minX = 99, maxX = -1;
  for (int y = 16; y < 26; ++y)
    for (int x = 20; x < 30; ++x)
      if (map.At(x, y) == 1) ++added, minX = std::min(minX, x), maxX = std::max(maxX, x);
  // The total grew by just the pixels counted inside the box, so nothing was drawn outside it.
  EXPECT_EQ(std::count(map.Pixels(), map.Pixels() + map.PixelCount(), 1), before + added);
  EXPECT_GT(added, 20);
  EXPECT_LT(added, 40);
  // A disc of radius 3 reaches from 3 left of its centre to 3 right of it, a span of 6. Its area
  // is about 28 pixels, hence the loose limits of 20 and 40 above.
  EXPECT_EQ(maxX - minX, 6);
  // The missing side counts as 0 in the mean: (4 + 0) / 2 = 2 across and (6 + 0) / 2 = 3 down.
  EXPECT_EQ(list.boxes[3].shiftx, 2);
  EXPECT_EQ(list.boxes[3].shifty, 3);
  Document().grid.geometry = Geometry();
}

TEST_F(Datasets, GridShift) {
  GridRecord& grid = Document().grid;
  grid.Clear();
  // The geometry has one subarray while two grids are listed; the move without a selection below
  // depends on this difference.
  grid.geometry.NumAryHorz = grid.geometry.NumAryVert = 1;
  grid.geometry.NumElmHorz = grid.geometry.NumElmVert = 4;
  grid.grids = {{10, 10, 40, 40, 0, 0}, {50, 10, 80, 40, 0, 0}};
  grid.selected = 1;
  ASSERT_EQ(Eval("grid.shift 3 -2"), TCL_OK);
  EXPECT_EQ(grid.grids[0].left, 10);
  // The selected grid alone moves: its left edge goes from 50 to 53 and its bottom from 40 to 38.
  EXPECT_EQ(grid.grids[1].left, 53);
  EXPECT_EQ(grid.grids[1].bottom, 38);
  // Without a selection the subarrays of the geometry move (one here).
  grid.selected = -1;
  ASSERT_EQ(Eval("grid.shift 1 1"), TCL_OK);
  EXPECT_EQ(grid.grids[0].left, 11);
  EXPECT_EQ(grid.grids[0].top, 11);
  EXPECT_EQ(grid.grids[1].left, 53);
  // An invalid geometry moves nothing.
  grid.geometry.NumElmHorz = 300;
  // The command still answers TCL_OK here, so the unchanged position is the sign that nothing
  // moved.
  ASSERT_EQ(Eval("grid.shift 5 5"), TCL_OK);
  EXPECT_EQ(grid.grids[0].left, 11);
  grid.Clear();
  grid.geometry = Geometry();
}

// Fixture with two small channels, a ramp and a flat one, and the scratch images that the image
// commands draw into.
class Images : public Script {
 protected:
  void SetUp() override {
    Script::SetUp();
    Image16& c1 = Channel1Image();
    Image16& c2 = Channel2Image();
    ASSERT_TRUE(c1.Allocate(8, 4));
    ASSERT_TRUE(c2.Allocate(8, 4));
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) c1.At(x, y) = static_cast<std::uint16_t>(10 * x + y), c2.At(x, y) = 500;
    AuxImage().Detach();
    ASSERT_TRUE(WorkImage().AllocateDouble(8, 4));
    // The auxiliary image is a view of the second half of the double work image, starting after
    // its first 4 rows, and has no pixels of its own.
    AuxImage().Attach(WorkImage().Row(4), 8, 4);
    BindImageFrames();
  }
  void TearDown() override {
    // Detached first because it points into the work image, whose pixels are freed next. The
    // frames are bound again at the end, once the images have let their pixels go.
    AuxImage().Detach();
    WorkImage().FreePixels();
    Channel1Image().FreePixels();
    Channel2Image().FreePixels();
    SegmentationImage().FreePixels();
    BindImageFrames();
    Script::TearDown();
  }
};

TEST_F(Images, BinaryMapInScratchB) {
  Image16& map = SegmentationImage();
  ASSERT_TRUE(map.Allocate(8, 4));
  std::fill(map.Pixels(), map.Pixels() + map.PixelCount(), 0);
  // One pixel of each map value: 0 is drawn as 0, 1 as 1024 and 2 as 256.
  map.At(1, 0) = 1, map.At(2, 0) = 2;
  ASSERT_EQ(Eval("image.binary"), TCL_OK);
  EXPECT_EQ(AuxImage().At(0, 0), 0);
  EXPECT_EQ(AuxImage().At(1, 0), 1024);
  EXPECT_EQ(AuxImage().At(2, 0), 256);
  EXPECT_EQ(Document().paneImage[0], &AuxImage());
  ASSERT_EQ(Eval("image.source"), TCL_OK);
  EXPECT_EQ(Document().paneImage[0], &Channel1Image());
  EXPECT_EQ(Document().paneImage[1], &Channel2Image());
  EXPECT_EQ(Eval("copycmp"), TCL_OK);
}

TEST_F(Images, ResizeKeepsOrHalves) {
  ASSERT_EQ(Eval("image.resize 8 4 1"), TCL_OK);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(Channel1Image().At(x, 2), 10 * x + 2);
  // Half the width with smoothing: pairs of pixels averaged.
  ASSERT_EQ(Eval("image.resize 4 4 1"), TCL_OK);
  ASSERT_EQ(Channel1Image().Width(), 4);
  ASSERT_EQ(Channel2Image().Width(), 4);
  // With the height unchanged, pixel x is the mean of source pixels 2x and 2x + 1 in the same row.
  // For x = 1 in row 1 that is (21 + 31) / 2 = 26.
  for (int x = 0; x < 4; ++x) EXPECT_EQ(Channel1Image().At(x, 1), (20 * x + 1 + 20 * x + 10 + 1) / 2) << x;
  EXPECT_EQ(Channel2Image().At(3, 3), 500);
  EXPECT_EQ(Frames().channel1.region.width, 4);
  // Nothing left of the recordings is refused.
  EXPECT_EQ(Eval("image.resize 0 4 1"), TCL_ERROR);
  // The refused resize leaves the channels at the size of the last good one.
  EXPECT_EQ(Channel1Image().Width(), 4);
}

TEST(Resampling, FixedPointSteps) {
  Image16 image;
  ASSERT_TRUE(image.Allocate(4, 1));
  const std::uint16_t row[4] = {0, 100, 200, 300};
  std::copy(row, row + 4, image.Pixels());
  FrameRegion r;
  r.width = 4, r.height = 1, r.pixels = image.Pixels(), r.stride = 4;
  std::vector<std::uint16_t> out;
  // Doubling with smoothing steps halfway between neighbours.
  ResampleRegion(r, 8, 1, true, out);
  // The step is 4 / 8 = 0.5 source pixels. The last position, 3.5, has no right neighbour to blend
  // with, so 300 is repeated.
  EXPECT_EQ(out, (std::vector<std::uint16_t>{0, 50, 100, 150, 200, 250, 300, 300}));
  ResampleRegion(r, 8, 1, false, out);
  // Without smoothing the position is cut to a whole pixel, so each source value appears twice.
  EXPECT_EQ(out, (std::vector<std::uint16_t>{0, 0, 100, 100, 200, 200, 300, 300}));
  ResampleRegion(r, 2, 1, true, out);
  // Reducing by half averages pairs: (0 + 100) / 2 = 50 and (200 + 300) / 2 = 250.
  EXPECT_EQ(out, (std::vector<std::uint16_t>{50, 250}));
}

}  // namespace
}  // namespace duroviv::script_test
