// The channel-balancing commands and the layouts of their dumps.
#include <cstdio>

#include "imageanalysis/duroviv/Analysis.h"
#include "imageanalysis/duroviv/Balance.h"
#include "imageanalysis/duroviv/QcReport.h"
#include "imageanalysis/duroviv/Scans.h"
#include "imageanalysis/tests/script_unit/ScriptFixture.h"

namespace duroviv::script_test {
namespace {

// Puts a small slide into the shared document and the two channel images, since the commands take
// no data from the script itself. TearDown empties them again before the base fixture restores the
// folder.
class VerlanDumps : public Script {
 protected:
  void SetUp() override {
    Script::SetUp();
    Balancing().Clear();
    GridRecord& grid = Document().grid;
    grid.Clear();
    grid.geometry.NumAryHorz = grid.geometry.NumAryVert = 2;
    grid.geometry.NumElmHorz = grid.geometry.NumElmVert = 3;
    // Four subarrays, each a 20 pixel square, 40 pixels apart in both directions. The farthest
    // corner is at 70, so each lies inside the 90 x 90 images.
    grid.grids = {{10, 10, 30, 30, 0, 0}, {50, 10, 70, 30, 0, 0}, {10, 50, 30, 70, 0, 0}, {50, 50, 70, 70, 0, 0}};
    Image16& c1 = Channel1Image();
    Image16& c2 = Channel2Image();
    ASSERT_TRUE(c1.Allocate(90, 90));
    ASSERT_TRUE(c2.Allocate(90, 90));
    // Neither channel is flat: the first runs from 20 to 910 and the second from 700 to 8621, both
    // within 16 bits.
    for (int y = 0; y < 90; ++y)
      for (int x = 0; x < 90; ++x)
        c1.At(x, y) = static_cast<std::uint16_t>(20 + 7 * x + 3 * y), c2.At(x, y) = static_cast<std::uint16_t>(700 + x * y);
    BindImageFrames();
    Document().slideName = "K9";
  }
  void TearDown() override {
    Balancing().Clear();
    Document().grid.Clear();
    Document().grid.geometry = Geometry();
    Document().slideName.clear();
    Channel1Image().FreePixels();
    Channel2Image().FreePixels();
    BindImageFrames();
    Script::TearDown();
  }
  // Each row gets values that show its index in a dump: row 1 has coefficients 0.25, shifts 1 and
  // -1, and gradmax 11. The second and third lists are the same in all rows and come out as the
  // thresholds and the significance.
  static void FillTable() {
    BalanceFits& t = Balancing();
    t.Clear();
    for (int k = 0; k < 5; ++k) {
      BalanceFit f;
      f.coefficients.assign(10, 0.25f * k);
      f.second.assign(10, 1.5f);
      f.third.assign(10, 3.0f);
      f.shiftmax = k, f.shiftmin = -k, f.gradmax = 10 + k, f.gradmin = 2;
      t.fits.push_back(f);
    }
    t.subarrays = 4;
  }
  // The file written when the script gives "." for a name. It lies outside the test's own folder,
  // so TearDown does not remove it.
  static fs::path FixedDumpFile() { return platform::MapPath("c:\\temp\\VerlanCoeff.txt"); }
};

TEST_F(VerlanDumps, SpecificCoefficientsSevenLinesPerRun) {
  // The dump appends, so lines left by an earlier run would spoil the count of 14 below.
  fs::remove(FixedDumpFile());
  ASSERT_EQ(Eval("verlan.speccoeff.dump ."), TCL_OK);
  ASSERT_EQ(Eval("verlan.speccoeff.dump ."), TCL_OK);
  const auto lines = Lines(FixedDumpFile());
  ASSERT_EQ(lines.size(), 14u);
  for (int run = 0; run < 2; ++run) {
    EXPECT_NE(lines[7 * run].find("- Cy3, Range: 5 - 500"), std::string::npos) << lines[7 * run];
    EXPECT_NE(lines[7 * run + 2].find("- Cy3, Range: 600 - 65535"), std::string::npos);
    EXPECT_EQ(lines[7 * run + 3], "");
    EXPECT_NE(lines[7 * run + 4].find("- Cy5, Range: 5 - 500"), std::string::npos);
    EXPECT_NE(lines[7 * run + 6].find("- Cy5, Range: 600 - 65535"), std::string::npos);
  }
  EXPECT_NE(lines[1].find(",  n = "), std::string::npos);
  // Four fixed and five exponent fields before the count.
  EXPECT_EQ(std::count(lines[0].begin(), lines[0].end(), '\t'), 10);

  // Fewer than four subarrays, or one element across: refused, nothing written.
  Document().grid.grids.pop_back();
  // With the fourth grid gone only three subarrays are left, and the refusal has to come before
  // the file is created.
  EXPECT_EQ(Eval("verlan.speccoeff.dump named.txt"), TCL_ERROR);
  EXPECT_FALSE(fs::exists(folder_ / "named.txt"));
}

TEST_F(VerlanDumps, RetiredDumpFormats) {
  // Before balancing the file is made but stays empty.
  ASSERT_EQ(Eval("verlan.coefficients.dump.retired before.txt h"), TCL_OK);
  EXPECT_TRUE(fs::exists(folder_ / "before.txt"));
  EXPECT_TRUE(Lines(folder_ / "before.txt").empty());
  FillTable();
  ASSERT_EQ(Eval("verlan.coefficients.dump.retired one.txt ."), TCL_OK);
  const auto one = Lines(folder_ / "one.txt");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].rfind("K9\t0.000\t0.000\t0.000\t0.000\t+0.00e+00\t", 0), 0u) << one[0];
  // One tab follows the barcode, then one follows each of the nine values in five rows of three
  // tables: 1 + 135 = 136. The rows hold ten values, of which nine are written.
  EXPECT_EQ(std::count(one[0].begin(), one[0].end(), '\t'), 1 + 3 * 5 * 9);
  ASSERT_EQ(Eval("verlan.coefficients.dump.retired block.txt h"), TCL_OK);
  const auto block = Lines(folder_ / "block.txt");
  // The barcode line, then three titled blocks of five lines.
  ASSERT_EQ(block.size(), 19u);
  EXPECT_EQ(block[0], "Barcode K9");
  EXPECT_EQ(block[1], "Balancing Coefficients");
  EXPECT_EQ(block[3], "0.250\t0.250\t0.250\t0.250\t+2.50e-01\t+2.50e-01\t+2.50e-01\t+2.50e-01\t+2.50e-01\t- FgCy5");
  EXPECT_EQ(block[7], "Thresholds");
  EXPECT_EQ(block[13], "Significance");
  EXPECT_EQ(block[18], "3\t3\t3\t3\t3\t3\t3\t3\t3\t- FgCy3-FgCy5");
}

TEST_F(VerlanDumps, CoefficientRangesInTheResult) {
  ASSERT_EQ(Eval("verlan.coefficients.dump . ."), TCL_OK);
  // SetUp cleared the table, so only the heading comes back, and the command still succeeds.
  EXPECT_EQ(Result(), "shiftmax \t shiftmin \t gradmax \t gradmin\r\n");
  FillTable();
  ASSERT_EQ(Eval("verlan.coefficients.dump . ."), TCL_OK);
  const std::string r = Result();
  // Row k reads k, -k, 10 + k and 2, with a space before the line end.
  EXPECT_NE(r.find("\r\n0\t0\t10\t2 \r\n1\t-1\t11\t2 \r\n"), std::string::npos) << r;
  EXPECT_NE(r.find("4\t-4\t14\t2 \r\n"), std::string::npos);
}

TEST_F(VerlanDumps, BalancingFillsTheTable) {
  // The balancing works on the records that the load brings in.
  std::vector<ElementMeasurement> measured;
  for (int s = 0; s < 4; ++s)
    for (int i = 0; i < 9; ++i) {
      ElementMeasurement e;
      // Subarray, row and column count from 0, position and elementIndex from 1: s = 3 and i = 8
      // give row 2, column 2 and position 36.
      e.subarray = s, e.row = i / 3, e.column = i % 3, e.position = e.elementIndex = s * 9 + i + 1;
      std::snprintf(e.plateId, sizeof e.plateId, "P%d", s + 1);
      e.fgMean1 = 1000 + 50 * s + i, e.fgMean2 = 900 + 30 * i, e.bg1 = 100 + i, e.bg2 = 90 + s;
      measured.push_back(e);
    }
  {
    // The inner block ends the channel's life before the load below reads the same file.
    LogChannel channel("A");
    channel.SetNumbered(false);
    channel.SetFilePath((folder_ / "K9.adump.txt").string());
    ASSERT_TRUE(channel.SetTarget(LogChannel::File, "w"));
    WriteElementDump(channel, measured);
  }
  ASSERT_EQ(Eval("analysis.data.load K9"), TCL_OK);
  std::vector<ElementMeasurement>& elements = Analysis().elements;
  ASSERT_EQ(elements.size(), 36u);
  ASSERT_EQ(Eval("verlan.balance2 0"), TCL_OK);
  EXPECT_EQ(Balancing().subarrays, 4);
  ASSERT_EQ(Balancing().fits.size(), 5u);
  // Applied (flag set): the levels are rewritten as detrended values.
  ASSERT_EQ(Eval("verlan.balance"), TCL_OK);
  EXPECT_GT(elements[0].fgMean1Real, 0);
  // The records are shared, and neither TearDown empties them.
  elements.clear();
}

}  // namespace
}  // namespace duroviv::script_test
