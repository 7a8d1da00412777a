// The box list dumps: a saved list loads back box for box and pixel for
// pixel, compares with itself as equal, and a changed list gives its
// differences in the .dif file.
#include <gtest/gtest.h>

#include "RunFixture.h"
#include "imageanalysis/duroviv/BoxDumps.h"
#include "imageanalysis/duroviv/Services.h"

namespace duroviv {
namespace {

using namespace runtest;

// A list of n boxes over a mask with a square region in each box.
void MakeList(ElementBoxList& list, Image16& mask, int n) {
  // Each box gets a strip of 40 x 30 pixels, so n = 3 gives the 120 x 30 mask whose size the .bin
  // header shows. The list keeps the mask's address, so the mask has to live as long as the list.
  mask.Allocate(40 * n, 30);
  std::fill(mask.Pixels(), mask.Pixels() + mask.PixelCount(), 0);
  list.Clear();
  list.image = &mask;
  list.baseName = "base";
  list.name = "first";
  for (int i = 0; i < n; ++i) {
    ElementBox b;
    b.left = 40 * i + 2, b.top = 3, b.width = 30, b.height = 24;
    b.shiftx = i - 1, b.shifty = -i;
    b.Bg1 = 100 + i, b.Bg2 = 200 + i, b.ElSize = 81, b.Th1 = 7, b.Th2 = 8;
    // The stored area is 64 + i, while each square drawn below has 8 x 8 = 64 pixels. From box 1
    // on, the area field therefore can't be mistaken for a count of the mask.
    b.area = 64 + i, b.dcircle = 9, b.fcircle = 0.7853 + i * 0.01, b.perim = 32;
    b.xmin = b.left + 5, b.xmax = b.left + 12, b.ymin = 6, b.ymax = 13;
    b.cgravx = b.left + 8, b.cgravy = 9, b.graym = 1000 * (i + 1), b.graysd = 30, b.graymax = 4000, b.graymin = 90;
    list.boxes.push_back(b);
    for (int y = 6; y <= 13; ++y)
      for (int x = b.left + 5; x <= b.left + 12; ++x) mask.At(x, y) = i % 2 ? 1 : 3;
  }
  mask.At(0, 0) = 0xABCD;  // a value whose bytes tell the order apart
}

class Dumps : public testing::Test {
 protected:
  // Modes() is shared by the tests of the program, so it is reset before one flag is set. Folder
  // empties the directory first, so a file left by an earlier run can't satisfy a check.
  void SetUp() override {
    Modes() = RunModes();
    Modes().unattended = true;
    dir_ = Folder("dumps");
  }
  fs::path dir_;
};

TEST_F(Dumps, SavedListLoadsBackAndEqualsItself) {
  ElementBoxList list;
  Image16 mask;
  MakeList(list, mask, 3);
  const std::string prefix = (dir_ / "run").string();
  ASSERT_EQ(SaveBoxList(prefix, list), 1);
  const auto qlt = CrLfLines(dir_ / "run_first.qlt");
  ASSERT_EQ(qlt.size(), 2u + 3u + 1u);
  EXPECT_EQ(qlt[0], "COUNT:3");
  // The line has 26 fields, with each maximum ahead of its minimum (xmax 14, then xmin 7). The
  // fcircle of 0.7853 is written as the whole number 78, its hundredths cut off.
  EXPECT_EQ(qlt[2],
            "0\t2\t3\t30\t24\t-1\t0\t100\t200\t81\t7\t8\t64\t9\t78\t32\t14\t7\t13\t6\t10\t9\t1000\t30\t4000\t90");
  // The average line keeps 0 in the columns from the position to the thresholds and averages the
  // rest: area (64 + 65 + 66) / 3 = 65, xmax (14 + 54 + 94) / 3 = 54.
  EXPECT_EQ(qlt[5], "avr\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t65\t9\t79\t32\t54\t47\t13\t6\t50\t9\t2000\t30\t4000\t90");
  // The .bin header lines end in CR LF; the pixels follow untranslated.
  const std::string bin = Bytes(dir_ / "run_first.bin");
  // The height of 30 stands before the width of 120, so a reader has to take them in that order.
  const std::string head = "base\r\nfirst\r\n30\r\n120\r\n";
  ASSERT_EQ(bin.substr(0, head.size()), head);
  EXPECT_EQ(bin.size(), head.size() + 2 * mask.PixelCount());
  // 0xABCD is stored low byte first, so CD comes before AB.
  EXPECT_EQ(static_cast<unsigned char>(bin[head.size()]), 0xCD);
  EXPECT_EQ(static_cast<unsigned char>(bin[head.size() + 1]), 0xAB);

  ElementBoxList loaded;
  ASSERT_EQ(LoadBoxList(loaded, (dir_ / "run_first").string()), 1);
  EXPECT_EQ(loaded.baseName, "base");
  EXPECT_EQ(loaded.name, "first");
  ASSERT_EQ(loaded.boxes.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const ElementBox &a = list.boxes[i], &b = loaded.boxes[i];
    EXPECT_EQ(b.width, a.width);
    EXPECT_EQ(b.height, a.height);
    EXPECT_EQ(b.shiftx, a.shiftx);
    EXPECT_EQ(b.Th2, a.Th2);
    EXPECT_EQ(b.graymin, a.graymin);
    // 0.7853 is saved as 78 and loads as 0.78, so a comparison with the unsaved value would fail.
    EXPECT_DOUBLE_EQ(b.fcircle, static_cast<long>(a.fcircle * 100) * 0.01) << "two decimals";
  }
  ASSERT_TRUE(loaded.image);
  EXPECT_TRUE(std::equal(mask.Pixels(), mask.Pixels() + mask.PixelCount(), loaded.image->Pixels()));

  // The loaded list against a second load of the same files.
  ElementBoxList again;
  // Both lists now come from the file, so both carry an fcircle already cut to two decimals.
  ASSERT_EQ(LoadBoxList(again, (dir_ / "run_first").string()), 1);
  // The .dif path is made of the prefix and the two list names, so the new name gives
  // cmp_first_again.dif.
  again.name = "again";
  ASSERT_EQ(CompareBoxLists(loaded, again, (dir_ / "cmp").string(), 0, 0), 1);
  const auto dif = CrLfLines(dir_ / "cmp_first_again.dif");
  ASSERT_EQ(dif.size(), 1u + 3u + 6u);
  EXPECT_EQ(
      dif[0],
      "number\t  index   \txorarea   \tarea      \tdcircle   \tfcircle   \txmax      \txmin      \tymax      \tymin  "
      "    \tcenterx   \tcentery   \tCgravx    \tCgravy    \tGraym     ");
  EXPECT_EQ(dif[1],
            "0\t   1,   1\t         0\t         0\t         0\t         0\t         0\t         0\t         0"
            "\t         0\t         0\t         0\t         0\t         0\t         0");
  EXPECT_EQ(dif[5].substr(0, 14), "int\t   3,   3\t");
  // With no differences, the digits of this line are zeros and the 3 of its index column. Another
  // digit would show a difference.
  EXPECT_EQ(dif[5].find_first_not_of("int\t 3,0"), std::string::npos) << dif[5];
}

TEST_F(Dumps, ChangedListGivesItsDifferences) {
  ElementBoxList a, b;
  Image16 ma, mb;
  MakeList(a, ma, 2);
  MakeList(b, mb, 2);
  b.name = "second";
  // Box 1 of the second list: 8 fewer mask pixels and a larger area.
  for (int x = 40 + 2 + 5; x <= 40 + 2 + 12; ++x) mb.At(x, 13) = 0;
  // The area field goes from 65 to 75 without touching the mask, so it shows in the area column
  // and leaves xorarea at the 8 cleared pixels.
  b.boxes[1].area += 10;
  const std::string name = (dir_ / "chg").string();
  EXPECT_EQ(CompareBoxLists(a, b, name, 0, 0), 0);
  const ListComparison& c = Comparison();
  ASSERT_EQ(c.records.size(), 2u);
  EXPECT_EQ(c.records[0].values[0], 0);
  EXPECT_EQ(c.records[1].values[0], 8) << "xorarea";
  EXPECT_EQ(c.records[1].values[1], -10) << "area, first minus second";
  // intRow adds the records up, 0 + 8 = 8, and avrRow divides that by the 2 records.
  EXPECT_DOUBLE_EQ(c.intRow[0], 8);
  EXPECT_DOUBLE_EQ(c.avrRow[0], 4);
  const auto dif = CrLfLines(dir_ / "chg_first_second.dif");
  EXPECT_EQ(dif[2].substr(0, 33), "1\t   1,   1\t         8\t       -10");
  // A filter on the grey means compares box 1 only (graym 2000).
  EXPECT_EQ(CompareBoxLists(a, b, name, 1500, 2500), 0);
  EXPECT_EQ(Comparison().records.size(), 1u);
  // The range 500 to 1500 takes in box 0 with its graym of 1000 and leaves out the changed box 1
  // with 2000, so the lists count as equal.
  EXPECT_EQ(CompareBoxLists(a, b, name, 500, 1500), 1) << "box 0 is the same";
}

TEST_F(Dumps, RefusedFilesAndSizes) {
  ElementBoxList list;
  Image16 mask;
  MakeList(list, mask, 2);
  ElementBoxList empty;
  EXPECT_EQ(SaveBoxList((dir_ / "e").string(), empty), 0);
  // An empty list name still leaves the underscore in the path, hence e_.qlt.
  EXPECT_FALSE(fs::exists(dir_ / "e_.qlt"));
  EXPECT_EQ(LoadBoxList(empty, (dir_ / "missing").string()), 0);
  list.baseName = (dir_ / "own").string();
  // A prefix of "." makes the list's baseName stand in for it, so the files start with own_first.
  ASSERT_EQ(SaveBoxList(".", list), 1) << "the list's own base name";
  EXPECT_TRUE(fs::exists(dir_ / "own_first.bin"));
  // A list whose image has another size refuses the mask.
  ElementBoxList other;
  Image16 small;
  small.Allocate(10, 10);
  other.image = &small;
  EXPECT_EQ(LoadBoxList(other, (dir_ / "own_first").string()), 0);
  // The saved mask is 80 x 30 and this image 10 x 10. The refusal must also leave the list without
  // boxes, not half filled.
  EXPECT_TRUE(other.boxes.empty());
  EXPECT_EQ(SaveBoxList("/nonexistent-folder/x", list), 0);
}

TEST_F(Dumps, PairList) {
  WritePairList({1, 2, 30}, {4, 5, 6}, (dir_ / "pairs.txt").string());
  EXPECT_EQ(CrLfLines(dir_ / "pairs.txt"), (std::vector<std::string>{"1\t4", "2\t5", "30\t6"}));
  // The call returns nothing to check; it must come back normally when the file can't be opened.
  WritePairList({1}, {2}, "/nonexistent-folder/p.txt");
}

}  // namespace
}  // namespace duroviv
