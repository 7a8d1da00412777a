// Automatic gridding on synthetic slides of known lattices.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "GriddedSlide.h"
#include "imageanalysis/duroviv/Autogrid.h"
#include "imageanalysis/duroviv/Scans.h"
#include "testing/Testing.h"

namespace duroviv {
namespace {

std::vector<GridBox> Load(const synthetic::Layout& l) {
  return synthetic::LoadForGridding(l);
}

synthetic::Layout Slide() {
  return synthetic::GriddingSlide();
}

TEST(Autogrid, KnownLatticesGridWithinOnePixel) {
  struct Case {
    const char* name;
    synthetic::Layout layout;
  };
  synthetic::Layout wide = Slide();
  wide.width = 1000, wide.arraysAcross = 3, wide.pitch = 20, wide.radius = 6, wide.elementsAcross = 9;
  wide.arrayPitchX = 280, wide.arrayPitchY = 240, wide.elementsDown = 7, wide.height = 700;
  synthetic::Layout noisy = Slide();
  noisy.noise = 200, noisy.seed = 99, noisy.signal2 = 1500;
  synthetic::Layout shifted = Slide();
  shifted.originX = 173, shifted.originY = 141;
  const Case cases[] = {{"2 x 2 at 16", Slide()}, {"3 x 2 at 20", wide}, {"noisy", noisy}, {"shifted", shifted}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto expected = Load(c.layout);
    EXPECT_EQ(Autogrid(), 0);
    synthetic::ExpectBoxesNear(Document().grid.grids, expected);
  }
}

TEST(Autogrid, FailingLayoutsAndTheirCodes) {
  struct Case {
    const char* name;
    synthetic::Layout layout;
    int arDistanceX, arDistanceY;  // nominal geometry, 0: as printed
    int code;
    bool gridded;
  };
  synthetic::Layout blank = Slide();
  blank.signal1 = blank.signal2 = 0;
  const Case cases[] = {
      {"no spots: no corner", blank, 0, 0, 1, false},
      {"predicted subarray row beyond the image", Slide(), 0, 600, 7, false},
      {"search rectangle beyond the image", Slide(), 0, 420, 8, false},
      {"displaced pen", Slide(), 220, 0, 2, true},
      {"subarrays overlapping their neighbours", Slide(), 120, 0, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(c.layout);
    Geometry& g = Document().grid.geometry;
    if (c.arDistanceX) g.arDistanceX = c.arDistanceX;
    if (c.arDistanceY) g.arDistanceY = c.arDistanceY;
    EXPECT_EQ(Autogrid(), c.code);
    EXPECT_EQ(Document().grid.grids.size(), c.gridded ? 4u : 0u);
  }
  // A grid list that holds boxes is emptied and the code passed in comes back.
  Load(Slide());
  Document().grid.grids.resize(4);
  int code = 3;
  EXPECT_EQ(AutogridFromPoint(140, 120, code), 3);
  EXPECT_TRUE(Document().grid.grids.empty());
  EXPECT_EQ(AutogridFromPoint(140, 120, code), 0);
  EXPECT_EQ(Document().grid.grids.size(), 4u);
  // Strips that would leave the recordings are refused with a code of their own.
  struct Start {
    int x, y;
    bool byColumns;
    int result;
  };
  const Start starts[] = {{680, 100, true, -1},
                          {100, 600, true, -1},
                          {-1, 100, false, -1},
                          {100, 100, false, 126}};  // the first row reaching into the spots
  for (const Start& s : starts)
    EXPECT_EQ(FindElementLineStart(s.x, s.y, 128, 9, s.byColumns), s.result) << s.x << "," << s.y;
}

TEST(Autogrid, IntensityMixesAtOneThousand) {
  struct Case {
    int ch1, ch2, i1, i2;
  };
  const Case cases[] = {
      {1000, 500, 500, 500}, {1001, 500, 1001, 500}, {500, 1001, 500, 1001}, {2000, 3000, 2000, 3000}, {10, 20, 0, 0}};
  for (const Case& c : cases) {
    Channel1Image().Allocate(1, 1);
    Channel2Image().Allocate(1, 1);
    Channel1Image().At(0, 0) = static_cast<std::uint16_t>(c.ch1);
    Channel2Image().At(0, 0) = static_cast<std::uint16_t>(c.ch2);
    EXPECT_EQ(GridIntensity1(0, 0), c.i1) << c.ch1 << " " << c.ch2;
    EXPECT_EQ(GridIntensity2(0, 0), c.i2) << c.ch1 << " " << c.ch2;
  }
}

TEST(Autogrid, OneDimensionalFilters) {
  struct Case {
    int filter;  // 0 median, 1 min, 2 max
    int half;
    std::vector<double> in, out;
  };
  const Case cases[] = {
      {0, 1, {5, 1, 9, 2, 8}, {5, 5, 2, 8, 8}},
      {0, 2, {3, 3, 100, 3, 3, 3}, {3, 3, 3, 3, 3, 3}},
      {1, 1, {4, 2, 6}, {4, 2, 6}},              // a window of one
      {1, 2, {4, 2, 6, 1, 7}, {2, 2, 1, 1, 1}},  // padded with the samples at 2 and 3
      {2, 2, {4, 2, 6, 1, 7}, {6, 6, 6, 7, 7}},
      {1, -3, {4, 2, 6}, {4, 2, 6}},
  };
  for (const Case& c : cases) {
    auto v = c.in;
    const int n = static_cast<int>(v.size());
    if (c.filter == 0) MedianFilter1D(v.data(), n, c.half);
    if (c.filter == 1) MinFilter1D(v.data(), n, c.half);
    if (c.filter == 2) MaxFilter1D(v.data(), n, c.half);
    EXPECT_EQ(v, c.out) << c.filter << " " << c.half;
  }
}

TEST(Autogrid, MessagesAndGridChanges) {
  EXPECT_EQ(AutogridMessage(0), "Autogrid successful");
  EXPECT_EQ(AutogridMessage(8),
            "Possible gridding error on one or more subarrays. Check grid parameters. Error code 8.");
  EXPECT_EQ(AutogridMessage(100), "Autogrid unknown error.");
  std::vector<GridBox> a(5), b(5);
  EXPECT_EQ(GridListChanged(a, b), 0);
  b[4].left = 3;  // beyond the first four
  EXPECT_EQ(GridListChanged(a, b), 0);
  b[3].bottom = 1;
  EXPECT_EQ(GridListChanged(a, b), 1);
  EXPECT_EQ(GridListChanged({}, b), 0);
}

TEST(Autogrid, GriddingLog) {
  struct Case {
    std::string root, folder;
  };
  const Case cases[] = {{"\\\\lab7\\slides\\2026\\", "\\\\lab7/Arrabel/Automation/Duroviv"},
                        {"//lab7/slides/", "//lab7/Arrabel/Automation/Duroviv"},
                        {"/data/slides/", "/data/slides/Arrabel/Automation/Duroviv"}};
  for (const Case& c : cases) EXPECT_EQ(GriddingLogFolder(c.root), c.folder) << c.root;

  const auto root = std::filesystem::temp_directory_path() / ("gridlog-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root);
  ASSERT_TRUE(LogGridding(true, root.string() + "/", "Arrabel", "K100"));
  ASSERT_TRUE(LogGridding(false, root.string() + "/", "Arrabel", "K100"));
  std::ifstream in(root / "Arrabel" / "Automation" / "Duroviv" / "gridding.log");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            "\nAutogrid failed.\tArrabel\tK100   \nManually re-gridded.\tArrabel\tK100");  // lines of at least 32
  // A root below a file cannot take the log folder.
  std::ofstream(root / "file") << "x";
  {
    arrabel::testing::BoxScript boxes;
    boxes.Expect("Can not save grid into the duroviv.log");
    EXPECT_FALSE(LogGridding(true, (root / "file").string() + "/", "Arrabel", "K100"));
  }
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace duroviv
