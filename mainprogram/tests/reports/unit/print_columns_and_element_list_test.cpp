// The element printout's column table and its width spreading, the element
// list's row buffer and values, and the report number formats, without a
// database: the list reads from a source that counts its fetches.
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>

#include "mainprogram/DataAccess.h"
#include "mainprogram/ElementList.h"
#include "mainprogram/ElementPrintout.h"
#include "mainprogram/PrintColumns.h"
#include "mainprogram/ReportFormat.h"
#include "testing/Testing.h"

namespace tessaly {
namespace {

// Pins the table that the other column tests rely on. The position in the table, not the ID, is
// what a setting's characters refer to: position 10 holds ID 11 and position 11 holds ID 10.
// DataID is no key either, as positions 3 and 5 share 11.
TEST(PrintColumns, TheFourteenColumnsInTheOrderOfTheSetting) {
  BuildPrintColumns();
  const auto& c = PrintColumns();
  ASSERT_EQ(c.size(), 14u);
  const struct {
    int id, dataId;
    long format;
    float width;
  } expected[] = {{0, 8, 138, 1.2f},    {1, 9, 137, 0.5f},    {2, 10, 138, 1.2f}, {3, 11, 138, 0.3f},
                  {4, 12, 138, 0.75f},  {5, 11, 138, 0.3f},   {6, 13, 138, 1.2f}, {7, 22, 138, 0.65f},
                  {8, 15, 137, 0.625f}, {9, 16, 137, 0.625f}, {11, 18, 84, 0.7f}, {10, 19, 84, 0.5f},
                  {13, 20, 84, 0.7f},   {12, 21, 84, 0.5f}};
  for (size_t i = 0; i < c.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(c[i].ID, expected[i].id);
    EXPECT_EQ(c[i].DataID, expected[i].dataId);
    EXPECT_EQ(c[i].FieldFormat, expected[i].format);
    EXPECT_FLOAT_EQ(c[i].FieldWidth, expected[i].width);
    // The printed width is FieldWidth times Factor, so a freshly built table prints at its plain
    // widths.
    EXPECT_FLOAT_EQ(c[i].Factor, 1);
    EXPECT_EQ(c[i].status, 1);  // nothing stored: every column printed
  }
}

TEST(PrintColumns, TheDisplaysSettingDecidesColumnByColumn) {
  BuildPrintColumns();
  // Joins the statuses in table order, which gives the same form as the setting and lets the two
  // be compared directly.
  auto statuses = [] {
    std::string s;
    for (const auto& c : PrintColumns()) s += std::to_string(c.status);
    return s;
  };
  ApplyColumnStatuses("10000000000000");
  EXPECT_EQ(statuses(), "10000000000000");
  // A shorter text and a character that is no digit leave those columns.
  ApplyColumnStatuses("01x1");
  // The 0 and the first 1 set columns 0 and 1, the x leaves column 2 at its earlier 0, the last 1
  // sets column 3, and the ten columns beyond the text keep their 0.
  EXPECT_EQ(statuses(), "01010000000000");
  ApplyColumnStatuses("");
  EXPECT_EQ(statuses(), "01010000000000");
}

TEST(PrintColumns, SpareWidthGoesToTheNameColumnsOnAPageWithFewColumns) {
  BuildPrintColumns();
  // Gene, ratio, both probe names, slide id and probe 1 value: 5.375 inches.
  ApplyColumnStatuses("11100011100000");
  SpreadSpareWidth(false);
  const auto& c = PrintColumns();
  // 7.35 - 5.375 leaves 1.975 inches. The gene column takes four sixths, about 1.317, for a factor
  // near 2.10; the two probe names take one sixth each, about 0.329, for a factor near 1.27.
  const float spare = 7.35f - (1.2f + 0.5f + 1.2f + 1.2f + 0.65f + 0.625f);
  EXPECT_NEAR(c[0].Factor, (1.2f + 4 * spare / 6) / 1.2f, 1e-5);
  EXPECT_NEAR(c[2].Factor, (1.2f + spare / 6) / 1.2f, 1e-5);
  EXPECT_NEAR(c[6].Factor, (1.2f + spare / 6) / 1.2f, 1e-5);
  float total = 0;
  for (const auto& col : c)
    if (col.status == 1) total += col.FieldWidth * col.Factor;
  // The printed columns together fill the limit exactly, so the shares add up to the whole spare
  // width.
  EXPECT_NEAR(total, 7.35f, 1e-4);

  // Without the probe 2 name the gene column takes four fifths; on a wide
  // page the limit is 9.85 inches; fourteen wide columns change nothing.
  ApplyColumnStatuses("11100000000000");
  SpreadSpareWidth(true);
  // The three columns take 2.9 inches and leave 6.95; four fifths of that is 5.56, which makes the
  // factor about 5.63. It is worked out from FieldWidth, not on top of the factor of the call
  // before.
  EXPECT_NEAR(c[0].Factor, (1.2f + 4 * (9.85f - 2.9f) / 5) / 1.2f, 1e-5);
  EXPECT_FLOAT_EQ(c[6].Factor, 1);
  // The fourteen widths add up to 9.75 inches, over the 7.35 limit and just 0.1 under the 9.85
  // one. Neither call below may touch the gene factor, so it keeps this value.
  const float gene = c[0].Factor;
  ApplyColumnStatuses("11111111111111");
  SpreadSpareWidth(true);
  SpreadSpareWidth(false);
  EXPECT_FLOAT_EQ(c[0].Factor, gene);
}

// Rows 1 to n with their location as the only value; counts fetches.
class CountingSource : public ElementRowSource {
 public:
  explicit CountingSource(std::vector<ElementRow> rows) : rows_(std::move(rows)) {}
  // Rewinds to the first row and notes the statement even when it then throws; the fetch count
  // runs on.
  void Open(const std::string& sql) override {
    sql_ = sql;
    next_ = 0;
    if (failOpen) throw ArrabelError(-2, "no such table");
  }
  bool Fetch(ElementRow& row) override {
    // Counted before the end is checked, so the attempt that finds no row counts too. In that case
    // the caller's row is left untouched.
    ++fetches;
    if (next_ >= rows_.size()) return false;
    row = rows_[next_++];
    return true;
  }
  void Close() override { ++closes; }
  int fetches = 0, closes = 0;
  bool failOpen = false;
  std::string sql_;

 private:
  std::vector<ElementRow> rows_;
  size_t next_ = 0;
};

std::vector<ElementRow> Numbered(int n) {
  std::vector<ElementRow> rows(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) rows[static_cast<size_t>(i)].location = i + 1;
  return rows;
}

TEST(ElementList, TheBookmarkReplaysAPageWithoutReadingAgain) {
  auto source = std::make_unique<CountingSource>(Numbered(12));
  // Taken before the source is moved into the list, which owns it from then on; the pointer is
  // good as long as the list lives.
  CountingSource* s = source.get();
  clsElementList list(std::move(source));
  list.SetFromSQL("FROM x WHERE y");
  list.OpenRecordSet();
  // Searching backwards from position 0 can match at the very start and nowhere else, so this
  // tests how the statement begins.
  EXPECT_EQ(s->sql_.rfind("SELECT Kiv.NumericID, Kiv.Barcode, Element.Location, ", 0), 0u);
  EXPECT_NE(s->sql_.find("Gene.Name, Element.Type FROM x WHERE y"), std::string::npos);
  // Opening has already read row 1, so four moves reach row 5 with five fetches.
  for (int i = 0; i < 4; ++i) list.MoveNext();
  ASSERT_EQ(list.ElementLocation(), 5);
  // The bookmark is the row's place in the buffer. Taking it makes row 5 the first buffered row
  // and drops the rows before it.
  EXPECT_EQ(list.Bookmark(), "0");
  EXPECT_EQ(list.BufferedRows(), 1u);
  EXPECT_EQ(list.ElementLocation(), 5);
  // Location and total fetches expected after each step. Rows 6 to 8 are fetched once and
  // buffered; back at row 5, they come again with the count still at 8, and row 9 needs the ninth
  // fetch.
  const struct {
    const char* step;
    int location, fetches;
  } replay[] = {{"first walk", 6, 6}, {"", 7, 7}, {"", 8, 8}, {"back", 5, 8},
                {"replay", 6, 8},     {"", 7, 8}, {"", 8, 8}, {"past it", 9, 9}};
  bool back = false;
  for (const auto& r : replay) {
    SCOPED_TRACE(r.location);
    // The text "back" is the one that steers the loop; the others are labels.
    if (std::string(r.step) == "back") {
      list.SetBookmark("0");
      back = true;
    } else {
      list.MoveNext();
    }
    EXPECT_EQ(list.ElementLocation(), r.location);
    EXPECT_EQ(s->fetches, r.fetches);
  }
  EXPECT_TRUE(back);
  EXPECT_FALSE(list.IsEOF());
  list.CloseRecordSet();
  EXPECT_EQ(s->closes, 1);
  EXPECT_FALSE(list.IsOpen());
}

TEST(ElementList, TheEndOfTheRowsAndAnEmptyQuery) {
  auto source = std::make_unique<CountingSource>(Numbered(2));
  clsElementList list(std::move(source));
  list.OpenRecordSet();
  list.MoveNext();
  EXPECT_FALSE(list.IsEOF());
  list.MoveNext();  // fetches nothing: the last row stays current
  EXPECT_TRUE(list.IsEOF());
  EXPECT_EQ(list.ElementLocation(), 2);
  try {
    list.MoveNext();
    // Reached if the third move does not throw; the end must be met once before a further move is
    // an error.
    FAIL() << "no error past the end";
  } catch (const ArrabelError& e) {
    EXPECT_EQ(e.Number(), -42);
    EXPECT_EQ(e.Description(), "Element List Move Next error:  You cannot move past the end of the recordset.");
  }

  clsElementList empty(std::make_unique<CountingSource>(Numbered(0)));
  empty.OpenRecordSet();  // no box
  EXPECT_TRUE(empty.IsEOF());
  EXPECT_TRUE(empty.IsOpen());

  auto failing = std::make_unique<CountingSource>(Numbered(3));
  // Has to be set while the test still holds the source, before the move.
  failing->failOpen = true;
  clsElementList broken(std::move(failing));
  arrabel::testing::BoxScript boxes;
  // The error of Open ends in a message box, not in an exception. The list then counts as open and
  // at its end, so a loop up to IsEOF has nothing to do.
  boxes.Expect("Element List error opening recordset: no such table");
  broken.OpenRecordSet();
  EXPECT_TRUE(broken.IsEOF());
  EXPECT_TRUE(broken.IsOpen());
}

TEST(ElementList, ValuesOfTheCurrentElement) {
  ElementRow r;
  r.slideNumericId = "6801";
  r.slideBarcode = "K6801";
  r.location = 17;
  // Ratios are stored in tenths: 1234 is 123.4 and is cut to 100, and -5 below reads as -0.5. The
  // background figure 25 becomes 2.5 in the same way, and a coverage of 140 is cut to 100.
  r.diffExp = 1234;
  r.calibDiffExp = -5;
  r.p1Signal = 812;
  r.p1STB = 25;
  r.p1Coverage = 140;
  r.p2Signal = 4000;
  r.p2STB = 0;
  r.p2Coverage = 60;
  // Without a gene the name is built from the plate position, plate 12, row B, column 7 giving
  // "0012:B07"; the gene name in the row is not used.
  r.geneId = std::nullopt;
  r.plateId = 12;
  r.plateRow = "B";
  r.plateCol = 7;
  r.geneName = "ignored";
  ElementRow gene = r;
  gene.geneId = 5;
  gene.geneName = "Actin";
  // -200.0 after scaling, cut to -100 at the lower end.
  gene.diffExp = -2000;
  gene.calibDiffExp = std::nullopt;
  // Missing values are not treated alike: the adjusted ratio stays without a value, this one reads
  // as 0, and a missing probe 1 signal throws.
  gene.p1STB = std::nullopt;
  gene.p1Signal = std::nullopt;
  clsElementList list(std::make_unique<CountingSource>(std::vector<ElementRow>{r, gene}));
  list.OpenRecordSet();
  EXPECT_DOUBLE_EQ(*list.DiffExp(), 100);  // 123.4 limited
  EXPECT_DOUBLE_EQ(*list.AdjustedDiffExp(), -0.5);
  EXPECT_EQ(list.GeneName(), "0012:B07");
  EXPECT_EQ(list.KIVNID(), 6801);
  EXPECT_EQ(list.KIVID(), "K6801");
  EXPECT_FLOAT_EQ(list.Probe1STB(), 2.5f);
  EXPECT_FLOAT_EQ(list.Probe2STB(), 0);
  EXPECT_EQ(list.Probe1Coverage(), 100);
  EXPECT_EQ(list.Probe2Coverage(), 60);
  EXPECT_FALSE(list.AdjustedProbe2Value().has_value());
  EXPECT_FLOAT_EQ(*list.Probe2Value(), 4000);
  list.MoveNext();
  EXPECT_EQ(list.GeneName(), "Actin");
  EXPECT_DOUBLE_EQ(*list.DiffExp(), -100);
  EXPECT_FALSE(list.AdjustedDiffExp().has_value());
  EXPECT_FLOAT_EQ(list.Probe1STB(), 0);
  EXPECT_THROW(list.Probe1Value(), std::runtime_error);
}

TEST(ReportFormat, ThePatternsOfThePrintouts) {
  const struct {
    double value;
    const char* pattern;
    const char* text;
  } cases[] = {
      {12.34, "+##.0;-##.0;?", "+12.3"},
      {-0.5, "+##.0;-##.0;?", "-.5"},
      {0, "+##.0;-##.0;?", "?"},
      {100, "+##.0;-##.0;?", "+100.0"},
      {0.25, "+##.0;-##.0;?", "+.3"},
      {812.5, "####0", "813"},
      {0, "####0", "0"},
      {123456, "####0", "123456"},
      {-3.5, "####0", "-4"},
      {2.5, "##0.0", "2.5"},
      {0, "##0.0", "0.0"},
      {0.04, "##0.0", "0.0"},
      {99.5, "##0", "100"},
      {7, "##0", "7"},
  };
  // The three parts between semicolons serve positive, negative and zero values. A "#" prints no
  // padding, so -0.5 gives "-.5", while a "0" forces a digit. Halves go away from zero, 812.5 to
  // 813 and -3.5 to -4, and a number longer than its pattern is printed whole.
  for (const auto& c : cases) EXPECT_EQ(FormatNumber(c.value, c.pattern), c.text) << c.value << " " << c.pattern;
  // Today on the machine's clock as "mm/dd/yyyy", read by the C library
  // around the call; the day may turn between the readings.
  const auto machineToday = [] {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%m/%d/%Y", &local);
    return std::string(text);
  };
  const std::string before = machineToday();
  const std::string today = FormatToday();
  const std::string after = machineToday();
  EXPECT_TRUE(today == before || today == after) << today << " outside " << before << " .. " << after;
}

}  // namespace
}  // namespace tessaly
