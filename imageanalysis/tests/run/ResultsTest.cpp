// The result files against hand-written expected lines: exact columns,
// CR LF, the left-out layout lines, the well statistics' plate sections,
// the bitmap's headers, palette and nibbles, and .dat read back.
#include <gtest/gtest.h>

#include <cstring>

#include "RunFixture.h"
#include "analysislib/Spotline.h"
#include "imageanalysis/duroviv/Analysis.h"
#include "imageanalysis/duroviv/ParFile.h"
#include "imageanalysis/duroviv/Results.h"
#include "imageanalysis/duroviv/RunDriver.h"
#include "imageanalysis/duroviv/Scans.h"
#include "imageanalysis/duroviv/Services.h"

namespace duroviv {
namespace {

using namespace runtest;

// Subarray, row and column count from 0 here and are printed from 1; plate row and column already
// count from 1. Of the statuses used below, 0 gives an output line, while 2 and 3 are left out. A
// plate id too long for its buffer is cut and still ends in a zero.
ElementMeasurement Element(int s, int r, int c, const char* plate, int plateRow, int plateColumn, int status) {
  ElementMeasurement e;
  e.subarray = s, e.row = r, e.column = c;
  std::snprintf(e.plateId, sizeof e.plateId, "%s", plate);
  e.plateRow = plateRow, e.plateColumn = plateColumn;
  e.layoutStatus = status;
  e.plateIndex = 1;
  return e;
}

class ResultFiles : public testing::Test {
 protected:
  void SetUp() override {
    Modes() = RunModes();
    Modes().unattended = true;
    dir_ = Folder("results");
    // The stored switches outlive a test, and one test below sets them to 0, so they are set back
    // to 1 each time.
    WriteUserValue("DATFILE", "DO", "1");
    WriteUserValue("WSTFILE", "DO", "1");
    // The standard area is the divisor of the coverage column: with 50, a count of 1 gives 1 * 100
    // / 50 = 2. It is set for each test because the .wst test replaces the whole geometry.
    Document().grid.geometry.standardArea = 50;
  }
  fs::path dir_;
};

TEST_F(ResultFiles, DatLinesHaveExactColumnsAndLeaveOutShortAndEmptyLines) {
  auto& v = Analysis().elements;
  v.clear();
  ElementMeasurement a = Element(0, 0, 0, "PA", 3, 7, 0);
  // The ratio is (200 / 1) / (100 / 1) = 2.0. The SdFg columns hold the root of the variance, so
  // fgVar1 = 16 prints as 4.0, and plate row 3, column 7 is well 31.
  a.fgSum1 = 200, a.fgCount1 = 1, a.fgSum2 = 100, a.fgCount2 = 1;
  a.bg1 = 10, a.fgMean1 = 200, a.fgVar1 = 16, a.bg2 = 20, a.fgMean2 = 100, a.fgVar2 = 0;
  v.push_back(a);
  ElementMeasurement b = Element(1, 2, 3, "", 1, 1, 0);
  // A zero count in channel 1 must give the ratio 0.0 rather than a division by zero, although
  // channel 2 has a signal. The missing plate id prints as "-".
  b.fgCount1 = 0, b.fgSum2 = 5000, b.fgCount2 = 50;
  b.bg2 = 5, b.fgMean2 = 100, b.fgVar2 = 25;
  v.push_back(b);
  ElementMeasurement c = Element(0, 0, 1, "PA", 1, 2, 0);
  c.fgSum1 = 100, c.fgCount1 = 1, c.fgSum2 = 400, c.fgCount2 = 1, c.fgMean1 = 100, c.fgMean2 = 400;
  v.push_back(c);
  // These two have the statuses 2 and 3 and get no line, so the file holds the title, the "#" line
  // and three elements.
  v.push_back(Element(0, 0, 2, "PA", 1, 3, 2));
  v.push_back(Element(0, 0, 3, "PA", 1, 4, 3));
  ASSERT_EQ(SaveDat((dir_ / "k.dat").string(), false), 1u);
  const auto lines = CrLfLines(dir_ / "k.dat");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0],
            "Array  Row  Col   PlateId Well   Ratio    AveBg1    AveFg1     SdFg1    AveBg2    AveFg2     SdFg2     "
            "CntFg     Coverage");
  EXPECT_EQ(lines[1], "#");
  EXPECT_EQ(
      lines[2],
      "    1    1    1        PA   31     2.0        10       200       4.0        20       100       0.0         "
      "1         2");
  EXPECT_EQ(
      lines[3],
      "    2    3    4     -        1     0.0         0         0       0.0         5       100       5.0         "
      "0         0");
  // Characters 30 to 37 are the ratio column. Element c has 100 against 400, which is written as
  // -4.0, not 0.25.
  EXPECT_EQ(lines[4].substr(30, 8), "    -4.0");
}

TEST_F(ResultFiles, DatSwitchedOffWritesNothingAndSucceeds) {
  WriteUserValue("DATFILE", "DO", "0");
  Analysis().elements.assign(3, ElementMeasurement());
  // A file that is switched off counts as success, so the return value alone doesn't tell that a
  // file exists.
  EXPECT_EQ(SaveDat((dir_ / "off.dat").string(), false), 1u);
  EXPECT_FALSE(fs::exists(dir_ / "off.dat"));
  WriteUserValue("WSTFILE", "DO", "0");
  EXPECT_EQ(SaveWst((dir_ / "off.wst").string()), 1);
  EXPECT_FALSE(fs::exists(dir_ / "off.wst"));
}

TEST_F(ResultFiles, ExpressionRatioAndWellNumber) {
  struct Case {
    int s1, n1, s2, n2;
    double ratio;
  };
  // The larger mean is divided by the smaller, with a minus sign when channel 1 is not the larger,
  // so equal means give -1.0. A count of 0 in either channel gives 0.0. The last case, 4.5 / 3 =
  // 1.5, needs the fraction that integer division would lose.
  const Case cases[] = {{0, 0, 2500, 50, 0.0}, {200, 1, 100, 1, 2.0}, {100, 1, 400, 1, -4.0},
                        {300, 2, 0, 0, 0.0},   {50, 1, 50, 1, -1.0},  {9, 2, 3, 1, 1.5}};
  for (const Case& c : cases) {
    ElementMeasurement e;
    e.fgSum1 = c.s1, e.fgCount1 = c.n1, e.fgSum2 = c.s2, e.fgCount2 = c.n2;
    EXPECT_DOUBLE_EQ(ExpressionRatio(e), c.ratio) << c.s1 << "/" << c.n1 << " " << c.s2 << "/" << c.n2;
  }
  // Wells run along the rows of a plate of 8 x 12: (3 - 1) * 12 + 7 = 31, and the last one is 7 *
  // 12 + 12 = 96.
  EXPECT_EQ(WellNumber(3, 7), 31);
  EXPECT_EQ(WellNumber(1, 1), 1);
  EXPECT_EQ(WellNumber(8, 12), 96);
}

TEST_F(ResultFiles, WstSkipsPlatesWithEmptyPositionsAndFillsWells) {
  // Four plates of one row each; plate 2 holds a position without a sample.
  std::vector<PixLine> layout;
  for (int p = 1; p <= 4; ++p)
    for (int c = 1; c <= 3; ++c) layout.push_back({p, "P" + std::to_string(p), 'C', c});
  // Index 4 is the second position of plate 2. Its lack of a sample must drop the plate's whole
  // section, not just one well.
  layout[4].plateId = "";
  WritePix(dir_ / "b.pix", layout);
  SlideDocument& doc = Document();
  doc.slideName = "K9";
  doc.batchName = "";
  doc.grid.geometry = Geometry();
  doc.grid.geometry.NumAryHorz = 2, doc.grid.geometry.NumAryVert = 1;
  doc.grid.geometry.NumElmHorz = 3, doc.grid.geometry.NumElmVert = 2;
  // The last two numbers of a grid are its backgrounds for the two channels, printed below as
  // 1:111 and 1:222.
  doc.grid.grids = {{10, 10, 50, 30, 111, 222}, {60, 10, 100, 30, 7, 8}};
  ASSERT_EQ(LoadSlideLayout((dir_ / "b.pix").string()), 1);
  ASSERT_EQ(spotline::GetNPlates(), 4);
  auto& v = Analysis().elements;
  // Two subarrays of 2 x 3 elements make 12 positions, one for each layout line.
  ASSERT_EQ(v.size(), 12u);
  EXPECT_EQ(v[4].layoutStatus, 3);
  // Plate 1, well C2: background 40/50, signals 1234 and 617 (ratio 2.0).
  v[1].bg1 = 40, v[1].bg2 = 50, v[1].fgSum1 = 2468, v[1].fgCount1 = 2, v[1].fgSum2 = 617, v[1].fgCount2 = 1;
  ASSERT_EQ(SaveWst((dir_ / "k.wst").string()), 1);
  const auto lines = CrLfLines(dir_ / "k.wst");
  ASSERT_GE(lines.size(), 10u);
  EXPECT_EQ(lines[0], "Kiv        : K9");
  EXPECT_EQ(lines[1], "Batch      : n/a");
  EXPECT_EQ(lines[2], "Subarrays  : 2 (1x2)");
  EXPECT_EQ(lines[3], "Elements   : 12 (2x3)");
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[5], "Average Subarray Background");
  EXPECT_EQ(lines[6], "  Probe1      Probe2");
  EXPECT_EQ(lines[7], "  1:111       1:222");
  EXPECT_EQ(lines[8], "  2:7         2:8");
  std::vector<std::string> plates;
  for (const auto& l : lines)
    if (l.rfind("Plate ", 0) == 0) plates.push_back(l);
  EXPECT_EQ(plates, (std::vector<std::string>{"Plate 1", "Plate 3", "Plate 4"}));
  // Each plate: 3 banner lines, 2 leading empty lines, 5 x (empty, title, 8 rows).
  EXPECT_EQ(lines.size(), 9u + 3 * (2 + 3 + 5 * 10));
  // Gives the index of the line that starts the wanted table, counting its occurrences from 0.
  // Index 0, which holds the "Kiv" line, stands for not found.
  const auto find = [&](const std::string& title, int plateSection) {
    int seen = -1;
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].rfind(title, 0) == 0 && ++seen == plateSection) return i;
    return std::size_t{0};
  };
  const std::size_t bg1 = find("-- CY3 Background", 0), ratio = find("-- Differential Expression", 0);
  ASSERT_GT(bg1, 0u);
  // The table's rows A to H follow its title, so row C is three lines down, and column 2 is the
  // second field of eight characters.
  EXPECT_EQ(lines[bg1 + 3],
            "       0      40       0       0       0       0       0       0       0       0       0       0");
  // The signal is the sum over the count, 2468 / 2 = 1234. The CY5 table has 617 / 1, which makes
  // the ratio exactly 2.0.
  EXPECT_EQ(lines[find("-- CY3 Signal", 0) + 3].substr(8, 8), "    1234");
  EXPECT_EQ(lines[find("-- CY5 Signal", 0) + 3].substr(8, 8), "     617");
  EXPECT_EQ(lines[ratio + 3].substr(0, 16), "     0.0     2.0");
  EXPECT_EQ(lines[ratio + 1],
            "     0.0     0.0     0.0     0.0     0.0     0.0     0.0     0.0     0.0     0.0     0.0     0.0");
}

TEST_F(ResultFiles, BalancedDatStandAloneHasNoPlateBarcodes) {
  // In this mode the plate id "PA" must come out as "-", while the well number is still written.
  // SetUp clears the mode again for the next test.
  Modes().standAlone = true;
  auto& v = Analysis().elements;
  v.clear();
  ElementMeasurement a = Element(0, 1, 2, "PA", 2, 5, 0);
  // Five fields fill the columns from Oligo to Balanced in this order: fgMean1, fgMean2, type,
  // balanced2 and fgMean2Real. One decimal is kept: 2999.94 becomes 2999.9, and 3001.25, an exact
  // tie, goes to the even digit as 3001.2.
  a.fgMean1 = 4096, a.fgMean2 = 3000, a.type = 1, a.balanced2 = 2999.94, a.fgMean2Real = 3001.25;
  v.push_back(a);
  v.push_back(Element(0, 1, 3, "PA", 2, 6, 2));
  ASSERT_EQ(SaveBalancedDat((dir_ / "k.s.dat").string()), 1);
  const auto lines = CrLfLines(dir_ / "k.s.dat");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Array  Row   Col   PlateId  Well   Oligo    Signal   Valid    Normal    Balanced");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "    1    2    3     -       17      4096      3000    1    2999.9    3001.2");
}

TEST_F(ResultFiles, DatReadsBackIntoTheElements) {
  auto& v = Analysis().elements;
  v.clear();
  for (int i = 0; i < 4; ++i) {
    // Element 1 has no plate id, so its line carries "-" in that column and must still be read
    // with the other columns in place.
    ElementMeasurement e = Element(i / 2, i % 2, i, i == 1 ? "" : "PX", 1, i + 1, 0);
    e.fgSum1 = 1000 * (i + 1), e.fgCount1 = 10 + i, e.fgMean1 = e.fgSum1 / e.fgCount1;
    e.fgSum2 = 500, e.fgCount2 = 5, e.fgMean2 = 100, e.bg1 = 7 + i, e.bg2 = 3;
    v.push_back(e);
  }
  // LoadDat refills the same shared vector, so the expected values have to be copied before it
  // runs.
  const std::vector<ElementMeasurement> written = v;
  ASSERT_EQ(SaveDat((dir_ / "r.dat").string(), false), 1u);
  // LoadDat reports success as 0 and failure as 1, the reverse of the save functions.
  EXPECT_EQ(LoadDat((dir_ / "missing.dat").string()), 1);
  ASSERT_EQ(LoadDat((dir_ / "r.dat").string()), 0);
  ASSERT_EQ(v.size(), written.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    EXPECT_EQ(v[i].subarray, written[i].subarray);
    EXPECT_EQ(v[i].row, written[i].row);
    EXPECT_EQ(v[i].column, written[i].column);
    EXPECT_EQ(v[i].fgCount1, written[i].fgCount1);
    EXPECT_EQ(v[i].fgMean1, written[i].fgMean1);
    // The file holds the mean without decimals, so fgMean1Real comes back as that whole number.
    EXPECT_DOUBLE_EQ(v[i].fgMean1Real, written[i].fgMean1);
    EXPECT_EQ(v[i].bg1, written[i].bg1);
    EXPECT_EQ(v[i].fgMean2, 100);
    // Coverage is worked out in integers from the count and the standard area: 11 * 100 / 50 = 22
    // for element 1.
    EXPECT_EQ(v[i].coverage1, written[i].fgCount1 * 100 / 50);
    EXPECT_EQ(v[i].fgSum1, 0) << "not in the file";
  }
}

struct BmpCase {
  int width, height;
  std::size_t bandBytes = 4u << 20;
  // Every grey level once, row by row, rather than scattered levels.
  bool everyLevel = false;
};

class Bitmap : public testing::TestWithParam<BmpCase> {};

TEST_P(Bitmap, HeadersPaletteAndNibblesBottomRowFirst) {
  const BmpCase c = GetParam();
  Image16 image;
  ASSERT_TRUE(image.Allocate(c.width, c.height));
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x)
      image.At(x, y) = static_cast<std::uint16_t>(c.everyLevel ? y * c.width + x : (x * 7919 + y * 104729) * 37);
  const fs::path p = Folder("bmp") / "i.bm1";
  ASSERT_EQ(WriteBmp(image, p.string(), c.bandBytes), 1);
  const std::string b = Bytes(p);
  // Rows are padded to whole groups of four bytes, two pixels to a byte. A width of 5 needs 3
  // bytes and takes 4; a width of 17 needs 9 and takes 12.
  const std::size_t rowBytes = static_cast<std::size_t>((c.width + 7) / 8) * 4;
  // The pixels start after 14 bytes of file header, 40 of image header and 16 palette entries of 4
  // bytes: 118.
  ASSERT_EQ(b.size(), 118 + rowBytes * c.height);
  // Copying the bytes allows reads at offsets such as 2 and 10, which are not aligned for a 32-bit
  // value.
  auto u32 = [&](int at) {
    std::uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
  };
  auto u16 = [&](int at) {
    std::uint16_t v;
    std::memcpy(&v, b.data() + at, 2);
    return v;
  };
  EXPECT_EQ(b.substr(0, 2), "BM");
  EXPECT_EQ(u32(2), b.size());
  EXPECT_EQ(u32(6), 0u);
  EXPECT_EQ(u32(10), 118u);
  EXPECT_EQ(u32(14), 40u);
  EXPECT_EQ(u32(18), static_cast<std::uint32_t>(c.width));
  EXPECT_EQ(u32(22), static_cast<std::uint32_t>(c.height));
  EXPECT_EQ(u16(26), 1);
  EXPECT_EQ(u16(28), 4);
  EXPECT_EQ(u32(30), 0u);
  EXPECT_EQ(u32(34), rowBytes * c.height);
  EXPECT_EQ(u32(38), 0u);
  EXPECT_EQ(u32(42), 0u);
  EXPECT_EQ(u32(46), 16u);
  EXPECT_EQ(u32(50), 0u);
  EXPECT_EQ(std::memcmp(b.data() + 54, spotline::GetLutPseudo(), 64), 0);
  // Every pixel, one at a time, at its nibble.
  for (int y = 0; y < c.height; ++y) {
    // The bottom row is stored first, so in an image of height 3 the row y = 0 lies at stored row
    // 2.
    const std::size_t row = 118 + rowBytes * (c.height - 1 - y);
    for (int x = 0; x < c.width; ++x) {
      const auto byte = static_cast<std::uint8_t>(b[row + x / 2]);
      // The left pixel of a pair is in the high half of the byte, the right one in the low half.
      const int nibble = x % 2 ? byte & 15 : byte >> 4;
      ASSERT_EQ(nibble, LogCode(image.At(x, y))) << x << "," << y;
    }
    // An odd width leaves the low half of the row's last used byte without a pixel; it has to be
    // 0.
    if (c.width % 2) {
      EXPECT_EQ(static_cast<std::uint8_t>(b[row + c.width / 2]) & 15, 0);
    }
    for (std::size_t k = (c.width + 1) / 2; k < rowBytes; ++k) EXPECT_EQ(b[row + k], 0) << "filler";
  }
}

// 256 x 256 pixels hold each of the 65536 levels exactly once; 95 x 700 go through them with an
// odd width. The last case has 1504 * 3000 = 4,512,000 bytes of rows, more than four times its 1
// MiB of bandBytes.
INSTANTIATE_TEST_SUITE_P(Sizes, Bitmap,
                         testing::Values(BmpCase{5, 3}, BmpCase{1, 1}, BmpCase{8, 2}, BmpCase{17, 9}, BmpCase{600, 40},
                                         BmpCase{256, 256, 4u << 20, true}, BmpCase{95, 700, 4u << 20, true},
                                         // Rows of several bands, each written while the next is built.
                                         BmpCase{3001, 3000, 1u << 20}));

TEST(BitmapRefused, UnusableImagesAndUnwritablePaths) {
  Modes().unattended = true;
  Image16 empty;
  EXPECT_EQ(WriteBmp(empty, (Folder("bmp2") / "e.bm1").string()), 1) << "a 0 x 0 image is usable";
  Image16 image;
  image.Allocate(4, 4);
  EXPECT_EQ(WriteBmp(image, "/nonexistent-folder/x.bm1"), 0);
}

}  // namespace
}  // namespace duroviv
