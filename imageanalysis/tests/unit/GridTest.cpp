// Grid order, the grid file and the arrayer's layout file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "imageanalysis/duroviv/Grid.h"
#include "imageanalysis/duroviv/Services.h"
#include "platform/core/Paths.h"
#include "platform/core/Profile.h"
#include "testing/Testing.h"

namespace duroviv {
namespace {

using arrabel::testing::BoxScript;

std::string Write(const std::string& name, const std::string& text) {
  // The suffix is taken from the first dot on, so the name must contain one: without it substr
  // would throw. The stream is a temporary that closes at the end of its statement, so the file is
  // complete when the path is returned.
  const auto path = platform::UniqueTempFile(name, name.substr(name.find('.'))).string();
  std::ofstream(path) << text;
  return path;
}

GridBox Box(double l, double t, double r, double b) {
  return {l, t, r, b, 0, 0};
}

// Sixteen arrays of 10 by 10 elements without a border, so a matching record has 16 boxes.
Geometry FourByFour() {
  Geometry g;
  g.NumAryHorz = g.NumAryVert = 4;
  g.NumElmHorz = g.NumElmVert = 10;
  g.Border = 0;
  return g;
}

TEST(GridOrder, RowsBySufficientOverlap) {
  const struct {
    GridBox first, second;  // in the input order
    // The left edge tells which box came first, as the two differ in it. The cases place the limit
    // for sharing a row between 40 and 60 percent of the smaller height, and the last two give one
    // pair in both orders to show that the input order has no effect.
    double firstLeftAfterSort;
  } cases[] = {
      // y 100..200 and 140..260: overlap 60 of the smaller height 100: one row, by left.
      {Box(500, 100, 600, 200), Box(10, 140, 110, 260), 10},
      // y 100..200 and 160..260: overlap 40: the one on top first, whatever the left.
      {Box(500, 100, 600, 200), Box(10, 160, 110, 260), 500},
      {Box(10, 160, 110, 260), Box(500, 100, 600, 200), 500},
  };
  for (const auto& c : cases) {
    std::vector<GridBox> g = {c.first, c.second};
    SortGrids(g);
    EXPECT_EQ(g[0].left, c.firstLeftAfterSort);
  }
}

TEST(GridOrder, AGridOfSixteenShuffledComesBackRowByRow) {
  std::vector<GridBox> g;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      g.push_back(Box(100 + 300 * c, 100 + 300 * r + (c % 2) * 20, 300 + 300 * c, 300 + 300 * r));
  // A fixed permutation, so that a failure repeats.
  std::vector<GridBox> shuffled = {g[5],  g[15], g[0], g[9], g[3],  g[12], g[7],  g[1],
                                   g[10], g[14], g[2], g[8], g[11], g[4],  g[13], g[6]};
  SortGrids(shuffled);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(shuffled[i].left, g[i].left) << i;
    EXPECT_EQ(shuffled[i].top, g[i].top) << i;
  }
}

TEST(GridFile, RoundTripLeavesStaleKeysUnread) {
  GridRecord rec;
  rec.geometry = FourByFour();
  // The counts must be set before this call, because the default spacing depends on them.
  SetDefaultGeometry(rec.geometry, 0);
  // A file that held 20 grids before.
  const std::string path = Write("slide.grd", "");
  for (int k = 1; k <= 20; ++k)
    platform::WritePrivateProfileString("Parameters", ("Grid" + std::to_string(k)).c_str(), "1.0 1.0 2.0 2.0", path);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) rec.grids.push_back(Box(10.25 + 100 * c, 20 + 100 * r, 90 + 100 * c, 95.5 + 100 * r));
  // Reversed, so that finding the top left box under Grid1 proves the boxes are put in grid order
  // on the way to the file.
  std::reverse(rec.grids.begin(), rec.grids.end());
  ASSERT_TRUE(SaveGrids(path, rec));
  // Saving 16 grids leaves the old keys 17 to 20 in the file. Loading must therefore go by the
  // stored count, or it would return 20 boxes.
  EXPECT_EQ(platform::GetPrivateProfileString("Parameters", "Grid17", "", path), "1.0 1.0 2.0 2.0");
  // Coordinates are written with one decimal. 10.25 is an exact tie and comes out as 10.2, so a
  // round trip may move an edge by up to 0.05.
  EXPECT_EQ(platform::GetPrivateProfileString("Parameters", "Grid1", "", path), "10.2 20.0 90.0 95.5");
  GridRecord back;
  ASSERT_TRUE(LoadGrids(path, back));
  ASSERT_EQ(back.grids.size(), 16u);
  EXPECT_EQ(back.geometry.NumAryHorz, 4);
  EXPECT_EQ(back.geometry.elDistance, rec.geometry.elDistance);
  // Index 5 is row 1, column 1: 10.25 + 100 is written as 110.2, and the top is 20 + 100.
  EXPECT_EQ(back.grids[5].left, 110.2);
  EXPECT_EQ(back.grids[5].top, 120.0);
}

TEST(GridFile, SavingTheWrongNumberWritesNothing) {
  GridRecord rec;
  rec.geometry = FourByFour();
  // One box short of the 4 by 4 that the geometry demands.
  rec.grids.resize(15);
  const std::string path = platform::UniqueTempFile("none", ".grd").string();
  // Clears away a file that may already stand under this name, so that its existence afterwards
  // can only come from SaveGrids.
  std::filesystem::remove(path);
  EXPECT_FALSE(SaveGrids(path, rec));
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(GridFile, LinesOutOfRangeOrShortAreSkipped) {
  // Grid1 reaches 16384 and is out, while 16383.9 in Grid2 is still in, even with no height. Grid3
  // is absent, Grid4 has three numbers and Grid5 is negative. The two boxes left close up, so
  // Grid6 lands at index 1. Fewer boxes than the 2 by 2 arrays do not make loading fail.
  const std::string path = Write("ranges.grd",
                                 "[Parameters]\nNumAryHorz=2\nNumAryVert=2\nNumElmHorz=5\nNumElmVert=5\nBorder=0\n"
                                 "NumGrids=6\nGrid1=10.0 20.0 16384.0 300.0\nGrid2=0.0 0.0 16383.9 0.0\n"
                                 "Grid4=1 2 3\nGrid5=-1 2 3 4\nGrid6=5 6 7 8\n");
  GridRecord rec;
  ASSERT_TRUE(LoadGrids(path, rec));
  ASSERT_EQ(rec.grids.size(), 2u);
  EXPECT_EQ(rec.grids[0].right, 16383.9);
  EXPECT_EQ(rec.grids[1].left, 5);
  EXPECT_EQ(rec.geometry.NumAryHorz, 2) << "an invalid geometry takes the file's counts";
}

// The count of a file is only the highest number read: a count of two
// thousand million costs no more than the lines the file holds.
TEST(GridFile, AHugeCountReadsOnlyTheLinesThere) {
  // The boxes come back by number, not by place in the file: Grid2 is written first but follows
  // grid1. Grid1999999999 lies within the count and is kept, Grid2000000001 lies past it and is
  // dropped, and the later Grid1 loses to the earlier one.
  const std::string path = Write("huge.grd",
                                 "[Parameters]\nNumAryHorz=2\nNumAryVert=2\nNumElmHorz=5\nNumElmVert=5\nBorder=0\n"
                                 "NumGrids=2000000000\nGrid2=5 6 7 8\ngrid1=1 2 3 4\nGrid1999999999=9 9 9 9\n"
                                 "Grid2000000001=4 4 4 4\nGrid1=3 3 3 3\n");
  GridRecord rec;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(LoadGrids(path, rec));
  // Reading up to the count would take minutes; the bound leaves room for a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  ASSERT_EQ(rec.grids.size(), 3u);
  EXPECT_EQ(rec.grids[0].left, 1) << "the first of a repeated key, in any case";
  EXPECT_EQ(rec.grids[1].left, 5);
  EXPECT_EQ(rec.grids[2].left, 9);
}

TEST(GridFile, RefusedFiles) {
  const std::string base =
      "[Parameters]\nNumAryVert=2\nNumElmHorz=10\nNumElmVert=10\nBorder=0\nNumGrids=0\n"
      "elDistance=21\n";
  // The first case has elDistance=21 in its text and still leaves 13: a missing count stops the
  // reading before the spacing is taken. A file that merely disagrees with the slide gets further,
  // so its spacing has already replaced the old one when it is refused. The last two files hold no
  // spacing.
  const struct {
    std::string text;
    std::string message;  // empty: refused silently
    bool keepsSpacing;    // elDistance 21 taken before the comparison
  } cases[] = {
      {base, "", false},  // NumAryHorz missing
      {base + "NumAryHorz=4\n", "Arrabel info\t:\t4x4\n\nGrid file\t\t:\t4x2", true},
      {"[Parameters]\nNumAryHorz=4\nNumAryVert=4\nNumElmHorz=10\nNumElmVert=12\nBorder=0\nNumGrids=0\n",
       "Arrabel info\t:\t10x10\n\nGrid file\t\t:\t10x12", false},
      {"[Parameters]\nNumAryHorz=4\nNumAryVert=4\nNumElmHorz=10\nNumElmVert=10\nBorder=1\nNumGrids=0\n",
       "The status of the control border in grid file 'refused' differs from the KIV info.", false},
  };
  for (const auto& c : cases) {
    // A fixed name instead of a unique one, because the border message quotes it.
    const std::string path = (platform::TempDirectory() / "refused.grd").string();
    std::ofstream(path) << c.text;
    GridRecord rec;
    rec.geometry = FourByFour();
    rec.geometry.elDistance = 13;
    rec.grids.push_back(Box(1, 1, 2, 2));
    BoxScript script;
    if (!c.message.empty()) script.Expect(c.message);
    EXPECT_FALSE(LoadGrids(path, rec)) << c.text;
    EXPECT_EQ(rec.geometry.elDistance, c.keepsSpacing ? 21 : 13);
    // A silent refusal keeps the box already in the record, while a refusal with a message leaves
    // the record without any.
    EXPECT_EQ(rec.grids.size(), c.message.empty() ? 1u : 0u);
    if (!c.message.empty()) {
      ASSERT_EQ(script.Shown().size(), 1u);
      EXPECT_NE(script.Shown()[0].text.find(c.message), std::string::npos) << script.Shown()[0].text;
    }
  }
}

TEST(GridFile, WithoutAGeometryOnlyCountsAGeometryHoldsAreTaken) {
  // The first case sits on the limits: 100 arrays and 250 elements to a side, border 1. The others
  // each break one of them, by 101, 0, 251, -1 or a border of 2. With 2147483647 arrays, a check
  // on the product alone would overflow, so each count has to be judged by itself.
  const struct {
    const char* counts;
    bool taken;
  } cases[] = {
      {"NumAryHorz=100\nNumAryVert=1\nNumElmHorz=250\nNumElmVert=1\nBorder=1\n", true},
      {"NumAryHorz=101\nNumAryVert=1\nNumElmHorz=10\nNumElmVert=10\nBorder=0\n", false},
      {"NumAryHorz=2\nNumAryVert=2147483647\nNumElmHorz=10\nNumElmVert=10\nBorder=0\n", false},
      {"NumAryHorz=0\nNumAryVert=2\nNumElmHorz=10\nNumElmVert=10\nBorder=0\n", false},
      {"NumAryHorz=2\nNumAryVert=2\nNumElmHorz=251\nNumElmVert=10\nBorder=0\n", false},
      {"NumAryHorz=2\nNumAryVert=2\nNumElmHorz=10\nNumElmVert=-1\nBorder=0\n", false},
      {"NumAryHorz=2\nNumAryVert=2\nNumElmHorz=10\nNumElmVert=10\nBorder=2\n", false},
  };
  for (const auto& c : cases) {
    const std::string path = (platform::TempDirectory() / "nogeometry.grd").string();
    std::ofstream(path) << "[Parameters]\n" << c.counts << "NumGrids=1\nGrid1=1 2 3 4\n";
    GridRecord rec;
    // A zero count marks the geometry as not set, so there is nothing to compare the file with and
    // its counts are taken if they are in range. After a refusal the zero must still be there.
    rec.geometry.NumAryHorz = 0;  // no slide geometry yet
    EXPECT_EQ(LoadGrids(path, rec), c.taken) << c.counts;
    // Only the first case is accepted, so 100 is the one count that can arrive here.
    EXPECT_EQ(rec.geometry.NumAryHorz, c.taken ? 100 : 0) << c.counts;
    EXPECT_EQ(rec.grids.size(), c.taken ? 1u : 0u) << c.counts;
  }
}

TEST(LayoutFile, TipCountsAndCounts) {
  // Columns give the horizontal counts and rows the vertical ones, and a Border of 5 is stored as
  // 1. Without NumberOfTips the call succeeds but leaves the counts at 1 by 1. Section and key
  // names match in any case. An absent RowsOfArrays is stored as 0 and accepted, whereas a
  // ColsOfArrays written as 0 is refused.
  const struct {
    std::string text;
    int result;
    int horz, vert, elmH, elmV, border;
    bool message;
  } cases[] = {
      {"[Parameters]\nNumberOfTips=8\nColsOfArrays=4\n", 0, 1, 1, 0, 0, 0, true},
      {"[Parameters]\nNumberOfTips=16\nColsOfArrays=4\nRowsOfArrays=4\nRowsPerSubarray=20\nColsPerSubarray=22\n"
       "Border=5\n",
       1, 4, 4, 22, 20, 1, false},
      {"[Parameters]\nColsOfArrays=4\nRowsOfArrays=4\n", 1, 1, 1, 0, 0, 0, false},
      {"[parameters]\nnumberoftips=4\ncolsofarrays=2\n", 1, 2, 0, 0, 0, 0, false},
      // Counts below one or past a geometry's hundred to a side: refused,
      // the geometry left as it was.
      {"[Parameters]\nNumberOfTips=4\nColsOfArrays=4\nRowsOfArrays=1000000000\n", 0, 1, 1, 0, 0, 0, true},
      {"[Parameters]\nNumberOfTips=4\nColsOfArrays=0\nRowsOfArrays=4\n", 0, 1, 1, 0, 0, 0, true},
      {"[Parameters]\nNumberOfTips=4\nColsOfArrays=-3\nRowsOfArrays=4\n", 0, 1, 1, 0, 0, 0, true},
      {"[Parameters]\nNumberOfTips=4\nColsOfArrays=101\nRowsOfArrays=4\n", 0, 1, 1, 0, 0, 0, true},
      {"[Parameters]\nNumberOfTips=4\nColsOfArrays=100\nRowsOfArrays=100\n", 1, 100, 100, 0, 0, 0, false},
  };
  for (const auto& c : cases) {
    const std::string path = Write("layout.pix", c.text);
    Geometry g;
    g.NumAryHorz = g.NumAryVert = 1;
    BoxScript script;
    // Both kinds of refusal show a box. Eight tips is the only tip number refused here, so its
    // presence in the text decides which message is due.
    if (c.message)
      script.Expect(c.text.find("NumberOfTips=8") != std::string::npos
                        ? "Number of tips used for arraying [8] can only be be 1, 4, 16, 24 or 32."
                        : "Number of arrays in a row or column [");
    EXPECT_EQ(ReadArrayLayout(path, g), c.result) << c.text;
    EXPECT_EQ((std::vector<int>{g.NumAryHorz, g.NumAryVert, g.NumElmHorz, g.NumElmVert, g.Border}),
              (std::vector<int>{c.horz, c.vert, c.elmH, c.elmV, c.border}))
        << c.text;
  }
  Geometry g;
  // A missing file returns 0 like a refused one, but no message is scripted for it.
  EXPECT_EQ(ReadArrayLayout((platform::TempDirectory() / "missing.pix").string(), g), 0);
}

TEST(LayoutFile, ValuesAreCutTo79Characters) {
  const std::string path = Write("long.pix", "[Parameters]\nX=" + std::string(100, '7') + "\n");
  // Room for 79 characters and the closing zero. The return value is the length stored, so the 100
  // digits give 79 and an absent key gives 0.
  char buffer[80];
  EXPECT_EQ(ReadParameter("X", buffer, path), 79);
  EXPECT_EQ(ReadParameter("Y", buffer, path), 0);
}

TEST(Geometry, DefaultsBySubarrayCounts) {
  // With 4 and 2 rows of arrays the pitch of 19 becomes the element distance, and the array
  // distance doubles from 450 to 900. With 6 rows the same pitch is passed over, and the values
  // equal those of 12 by 4 without a pitch.
  const struct {
    int vert, horz, pitch;
    std::vector<int> expect;  // elDistance, elSize, variation, arDistance
  } cases[] = {
      {12, 8, 0, {16, 13, 16, 225}}, {12, 4, 0, {13, 10, 9, 225}}, {4, 4, 19, {19, 13, 18, 450}},
      {2, 4, 19, {19, 13, 17, 900}}, {6, 4, 19, {13, 10, 9, 225}},
  };
  for (const auto& c : cases) {
    Geometry g;
    g.NumAryVert = c.vert;
    g.NumAryHorz = c.horz;
    SetDefaultGeometry(g, c.pitch);
    EXPECT_EQ((std::vector<int>{g.elDistance, g.elSize, g.penLocationVariation, g.arDistanceX}), c.expect);
    EXPECT_EQ(g.arDistanceY, g.arDistanceX);
    // The comb periods are the element distance, then one more and one less, in that order: 16, 17
    // and 15 in the first case.
    EXPECT_EQ((std::vector<int>{g.combPeriods[0], g.combPeriods[1], g.combPeriods[2]}),
              (std::vector<int>{c.expect[0], c.expect[0] + 1, c.expect[0] - 1}));
  }
}

}  // namespace
}  // namespace duroviv
