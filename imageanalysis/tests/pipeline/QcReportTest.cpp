// Threshold checks, whole-slide QC figures, the QC text report and the
// element dump file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "imageanalysis/duroviv/QcReport.h"

namespace duroviv {
namespace {

// A file that cannot be opened gives an empty string, so a caller sees a failed comparison and not
// an error.
std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A last line without a line break still counts, while a closing line break adds no empty line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) out.push_back(line);
  return out;
}

// Each test that declares one starts with the directory in place and deletes it with its contents
// on leaving, even through a failed ASSERT.
struct TempDir {
  std::filesystem::path path = std::filesystem::temp_directory_path() / ("qc-" + std::to_string(::getpid()));
  TempDir() { std::filesystem::create_directories(path); }
  ~TempDir() { std::filesystem::remove_all(path); }
};

TEST(Qc, RoundToPrecOnSinglePrecision) {
  struct Case {
    float value;
    int prec;
    float expected;
  };
  // Halves go upwards, not away from zero: 2.25 becomes 2.3 but -2.25 becomes -2.2. 2.35f is
  // stored slightly below 2.35 and so gives 2.3. A negative precision rounds left of the point,
  // 1234.5 to 1230.
  const Case cases[] = {{2.25f, 1, 2.3f},   {2.24f, 1, 2.2f}, {2.35f, 1, 2.3f},   {2.5f, 0, 3.0f},
                        {-2.25f, 1, -2.2f}, {7.0f, 2, 7.0f},  {0.125f, 2, 0.13f}, {1234.5f, -1, 1230.0f}};
  for (const Case& c : cases) EXPECT_EQ(RoundToPrec(c.value, c.prec), c.expected) << c.value << " " << c.prec;
}

TEST(Qc, ThresholdDirections) {
  struct Case {
    int direction;
    float lo, hi, value;
    int passed;
  };
  // The value is rounded to one decimal before it is compared. Direction 0 passes strictly below
  // the high limit, 1 strictly above the low one, so 2.06 passes as 2.1, and 2 between both limits
  // inclusive, so 3.06 fails as 3.1. An unknown direction fails.
  const Case cases[] = {
      {0, 0, 5, 4.9f, 1}, {0, 0, 5, 5.0f, 0},  {0, 0, 5, 4.96f, 0},  // 4.96 rounds to 5.0
      {1, 2, 0, 2.0f, 0}, {1, 2, 0, 2.06f, 1}, {2, 2, 3, 2.0f, 1},
      {2, 2, 3, 3.0f, 1}, {2, 2, 3, 3.06f, 0}, {7, 0, 9, 1.0f, 0},
  };
  for (const Case& c : cases) {
    QcThresholdList list;
    list.entries.push_back({"Cy3 Ave Bg", "Cy3 background", c.lo, c.hi, 0, c.direction, 1, 1});
    // The name is given in different case on purpose, as the lookup ignores case.
    EXPECT_TRUE(CheckQcThreshold(list, "cy3 ave BG", c.value));
    EXPECT_EQ(list.entries[0].Passed, c.passed) << c.direction << " " << c.value;
    EXPECT_EQ(list.PassedCount() + list.FailedCount(), 1);
  }
  QcThresholdList list;
  // A name that is not in the list is reported by false.
  EXPECT_FALSE(CheckQcThreshold(list, "Cy5 Frag6", 1));
  list.entries.push_back({"Cy3 Ave TNA", "", 0, 0, 0, 1, 1, 0});
  SetQcLowThreshold(list, "CY3 AVE TNA", 4.5f);
  EXPECT_EQ(list.entries[0].LoThresh, 4.5f);
}

// Sums are four times the mean over a count of 4, so dividing them gives the mean back exactly.
// Both channels share one background. Signal to background is passed in tenths, so 26 stands for
// 2.6.
ElementMeasurement Measured(int mean1, int mean2, int bg, int stb1, int cov1, int stb2, int cov2) {
  ElementMeasurement e;
  e.fgSum1 = mean1 * 4, e.fgCount1 = 4, e.fgSum2 = mean2 * 4, e.fgCount2 = 4;
  e.savedBg1 = e.savedBg2 = bg;
  e.savedMean1 = mean1, e.savedMean2 = mean2;
  e.stb1 = stb1, e.coverage1 = cov1, e.stb2 = stb2, e.coverage2 = cov2;
  return e;
}

TEST(Qc, WholeSlideFiguresAndStrictPassTests) {
  std::vector<ElementMeasurement> elements;
  elements.push_back(Measured(1000, 500, 100, 26, 41, 26, 41));  // passes both
  elements.push_back(Measured(300, 200, 100, 25, 90, 90, 40));   // exactly 2.5 and exactly 40 %: neither
  elements.push_back(Measured(200, 400, 100, 30, 50, 10, 50));   // channel 1 only
  elements.push_back(Measured(9000, 9000, 0, 99, 99, 99, 99));
  elements.back().layoutStatus = 3;  // not counted
  QcInputs in;
  in.elements = &elements;
  in.calibrationCoefficient = 1.25f;
  const QcFigures f = WholeSlideFigures(in);
  // (1000 + 300 + 200) / 3 is 500. Channel 2 has 1100 / 3 = 366.67, and the fraction is cut off.
  EXPECT_EQ(f.P1AveFg, 500);
  EXPECT_EQ(f.P2AveFg, 366);
  EXPECT_EQ(f.P1AveBg, 100);
  EXPECT_FLOAT_EQ(f.P1StoB, 1500.0f / 300);
  // Elements one and three pass in channel 1. The second misses because 25 is not above the limit;
  // in channel 2 its coverage of 40 is not above the limit either, and the third has too low a
  // ratio there.
  EXPECT_EQ(f.ElmsPass1, 2);
  EXPECT_EQ(f.ElmsPass2, 1);
  EXPECT_EQ(f.ElmsPass1and2, 1);
  EXPECT_EQ(f.BalCoeff, 1.25f);

  // Without measured elements everything is 0.
  std::vector<ElementMeasurement> none(1);
  // Status 2 leaves the element out as status 3 does, so the counts that the means divide by are
  // zero.
  none[0].layoutStatus = 2;
  in.elements = &none;
  const QcFigures z = WholeSlideFigures(in);
  EXPECT_EQ(z.P1AveFg, 0);
  EXPECT_EQ(z.P1StoB, 0);
  EXPECT_EQ(z.ElmsPass1and2, 0);

  // Ranges: the means of the smallest and largest twentieth above the background.
  std::vector<ElementMeasurement> many;
  // Means run from 100 to 4000 in steps of 100. The mean equal to the limit of 200 is left out
  // too, so 300 is the smallest that counts.
  for (int i = 1; i <= 40; ++i) many.push_back(Measured(i * 100, 50, 10, 0, 0, 0, 0));
  in.elements = &many;
  in.backgroundMean1 = 150, in.backgroundSd1 = 50;  // only means above 200 count
  const QcFigures r = WholeSlideFigures(in);
  EXPECT_EQ(r.P1RangeMin, 300);  // 38 values above: k = 1
  EXPECT_EQ(r.P1RangeMax, 4000);
}

TEST(Qc, TextReportHas23LinesAndTheCounterGoesOn) {
  TempDir dir;
  QcFigures f;
  f.P1AveFg = 1234, f.P2StoB = 2.5f, f.P2DynRangeLog = 3.25, f.ElmsPass1and2 = 77;
  // The line counter belongs to the class, not to one file: the first report uses 100 to 122 and
  // the second goes on at 123.
  LogChannel::SetNextLineNumber(100);
  ASSERT_TRUE(WriteQcTextReport((dir.path / "a.txt").string(), "/data/", "K1", "B1", f));
  ASSERT_TRUE(WriteQcTextReport((dir.path / "b.txt").string(), "/data/", "K1", "B1", f));
  const auto a = Lines(ReadAll(dir.path / "a.txt")), b = Lines(ReadAll(dir.path / "b.txt"));
  ASSERT_EQ(a.size(), 24u);  // the empty first line, then 23
  EXPECT_EQ(a[0], "");
  EXPECT_EQ(a[1], "100: /data/\tKIV:K1\tBatch:B1          ");
  struct Case {
    int line;
    std::string text;
  };
  const Case cases[] = {{2, "101: 1234\tTotal ave signal Cy3"},
                        {11, "110: 2.5\tSignal to Background Cy5"},
                        {19, "118:      3.25\tLogarithmic Dynamic range Cy5"},
                        {23, "122: 77\tPassed elements in both channels"}};
  // Only the beginning is compared, so whatever follows the expected text on a line does not
  // matter.
  for (const Case& c : cases) EXPECT_EQ(a[c.line].substr(0, c.text.size()), c.text) << c.line;
  EXPECT_EQ(b[1].substr(0, 4), "123:");
  // The line break comes before each line and not after it, which explains both the empty first
  // line and the missing break at the end.
  EXPECT_NE(ReadAll(dir.path / "a.txt").back(), '\n');
  // The report does not create a missing folder; it returns false.
  EXPECT_FALSE(WriteQcTextReport((dir.path / "no" / "c.txt").string(), "", "", "", f));
}

TEST(Qc, ElementDumpRoundTrip) {
  TempDir dir;
  std::vector<ElementMeasurement> elements(3);
  for (int i = 0; i < 3; ++i) {
    ElementMeasurement& e = elements[i];
    e.subarray = i, e.row = 2 * i, e.column = 3, e.label = 40 + i, e.fgCount1 = 12, e.fgSum1 = 5000 + i;
    e.fgVar1 = 1.0 / 3 + i, e.bg1 = 90, e.coverCount1 = 11, e.upper1 = 600, e.fgCount2 = 13, e.fgSum2 = -7;
    e.fgVar2 = 12345.678901234, e.bg2 = 80, e.coverCount2 = 10, e.upper2 = 500, e.fgMean1 = 416, e.fgMean2 = 300;
    e.fgMean1Real = 416.25, e.fgMean2Real = 1e-9, e.balanced1 = 2.5e7, e.balanced2 = -3;
    e.type = 2, e.standardElement = 1, e.stb1 = 55, e.stb2 = 44, e.coverage1 = 91, e.coverage2 = 88;
    e.calibratedSignal2 = 321, e.diffExpr = -12, e.calibDiffExpr = 14, e.position = i + 1, e.plateIndex = 2;
    std::snprintf(e.plateId, sizeof e.plateId, "PL%05d", i);
    // Element indices run 3, 2, 1 against positions 1, 2, 3, so a table in plain record order
    // would not pass the check below.
    e.sample = 7, e.plateRow = 1, e.plateColumn = 5, e.elementIndex = 3 - i, e.layoutStatus = i == 2 ? 3 : 0;
    e.savedMean1 = 9, e.savedMean2 = 8, e.savedBg1 = 7, e.savedBg2 = 6;  // not saved
  }
  const std::string path = (dir.path / "K1.adump.txt").string();
  {
    LogChannel channel("A");
    // Line numbers would put a prefix such as "100: " in front of the values that the reader has
    // to parse.
    channel.SetNumbered(false);
    channel.SetFilePath(path);
    ASSERT_TRUE(channel.SetTarget(LogChannel::File, "w"));
    WriteElementDump(channel, elements);
  }
  std::vector<ElementMeasurement> back;
  std::vector<std::int32_t> positions;
  ASSERT_EQ(ReadElementDump(path, back, positions), 0);
  ASSERT_EQ(back.size(), 3u);
  // The dump leaves these four fields out, so the originals are cleared to match the zeros in the
  // records read back.
  for (auto& e : elements) e.savedMean1 = e.savedMean2 = 0, e.savedBg1 = e.savedBg2 = 0;
  for (int i = 0; i < 3; ++i) {
    // Compares the fields ahead of fgVar1 byte by byte. The length is counted from the start of
    // the record, so this relies on subarray being its first field.
    EXPECT_EQ(std::memcmp(&back[i].subarray, &elements[i].subarray, offsetof(ElementMeasurement, fgVar1)), 0) << i;
    // Real numbers pass through decimal text, so they are compared with a relative tolerance
    // instead of bit by bit.
    EXPECT_NEAR(back[i].fgVar1, elements[i].fgVar1, std::fabs(elements[i].fgVar1) * 1e-11);                 // 12 digits
    EXPECT_NEAR(back[i].fgVar2, elements[i].fgVar2, std::fabs(elements[i].fgVar2) * 1e-11);                 // 12 digits
    EXPECT_NEAR(back[i].balanced1, elements[i].balanced1, std::fabs(elements[i].balanced1) * 1e-11);        // 12 digits
    EXPECT_NEAR(back[i].fgMean2Real, elements[i].fgMean2Real, std::fabs(elements[i].fgMean2Real) * 1e-11);  // 12 digits
    EXPECT_EQ(back[i].savedMean1, 0);
    EXPECT_EQ(back[i].savedBg2, 0);
    EXPECT_EQ(back[i].diffExpr, -12);
    EXPECT_STREQ(back[i].plateId, elements[i].plateId);
    EXPECT_EQ(back[i].elementIndex, elements[i].elementIndex);
    EXPECT_EQ(back[i].layoutStatus, elements[i].layoutStatus);
  }
  // Entry 0 is 2, one less than the element index 3 at position 1.
  EXPECT_EQ(positions, (std::vector<std::int32_t>{2, 1, 0}));

  // Faulty files: what was read before the fault stays.
  const std::string text = ReadAll(path);
  const auto lines = Lines(text);
  struct Case {
    const char* name;
    std::string content;
    std::size_t kept;
    int result;
  };
  std::string cut = lines[2];
  cut = cut.substr(0, cut.rfind('\t'));  // 39 values
  std::string farPosition = lines[3];
  farPosition.replace(farPosition.find("\t3\t2\tPL00002"), 12, "\t9\t2\tPL00002");  // position 9 of 3 records
  std::string longId = lines[2];
  longId.replace(longId.find("PL00001"), 7, "PLATE-ID-TOO-LONG-9");
  // The first two faults lie in the line itself, so its record is dropped. The bad position leaves
  // all three records in place and still returns 1.
  const Case cases[] = {
      {"39 values", lines[0] + "\n" + lines[1] + "\n" + cut + "\n" + lines[3], 1, 1},
      {"overlong plate id", lines[0] + "\n" + lines[1] + "\n" + longId, 1, 1},
      {"position beyond the records", lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n" + farPosition, 3, 1},
      {"whole", text, 3, 0},
  };
  for (const Case& c : cases) {
    // The unnamed stream is destroyed at the end of this statement, so the file is written out and
    // closed before it is read. Opening it again replaces the previous case's content.
    std::ofstream((dir.path / "bad.adump.txt").string()) << c.content;
    EXPECT_EQ(ReadElementDump((dir.path / "bad.adump.txt").string(), back, positions), c.result) << c.name;
    EXPECT_EQ(back.size(), c.kept) << c.name;
  }
  // The three records are left from the case "whole", which therefore has to stay last in the
  // table.
  EXPECT_EQ(ReadElementDump((dir.path / "missing.adump.txt").string(), back, positions), 1);
  EXPECT_EQ(back.size(), 3u);  // nothing changed
}

}  // namespace
}  // namespace duroviv
