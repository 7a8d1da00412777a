// The texts of scanning and analysis that need no database: the PMT check,
// the analyser's command line and argument list, the algorithm code check
// and the reading of an analysis list.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "dialogs/panelry/scanning/ImageAnalysis.h"
#include "dialogs/panelry/scanning/Scanner.h"
#include "platform/core/Process.h"

namespace {

using panelry::AnalysisListEntry;
using panelry::AnalysisRequest;

// The number is read from the start of the text, so "250v" counts as 250 and " 600" as 600. The
// table expects "0" to get the same answer as "volts" or an empty text, while "-300" is read as a
// number and fails on the range. Both limits, 200 and 1000, are accepted.
TEST(PmtValue, TextsAreJudgedByTheNumberTheyStartWith) {
  const struct {
    const char* text;
    bool ok;
    const char* suffix;
  } cases[] = {
      {"0", false, " must be a number"},
      {"volts", false, " must be a number"},
      {"", false, " must be a number"},
      {"199", false, " must be between 200 and 1000"},
      {"1001", false, " must be between 200 and 1000"},
      {"1200", false, " must be between 200 and 1000"},
      {"-300", false, " must be between 200 and 1000"},
      {"200", true, " is okay."},
      {"1000", true, " is okay."},
      {"250v", true, " is okay."},
      {" 600", true, " is okay."},
  };
  // The suffix starts empty for each case, so a message left from an earlier case cannot satisfy
  // the comparison. It is compared on success too, because accepted values must also set their
  // text.
  for (const auto& c : cases) {
    std::string suffix;
    EXPECT_EQ(panelry::ValidatePMTValue(c.text, suffix), c.ok) << c.text;
    EXPECT_EQ(suffix, c.suffix) << c.text;
  }
}

// The base request behind kCommonText and CommonArgs: a value changed here must be changed in
// both. Fields not set here keep their defaults, and the expected "-Oracle 0" relies on that.
AnalysisRequest Request() {
  AnalysisRequest r;
  r.program = "/opt/arrabel/bin/Duroviv";
  r.rootDir = "D:\\Data";
  // The closing backslash matters: the splitting test below depends on it standing right before a
  // quote in the command text.
  r.scanDir = "D:\\Data\\Cust01\\SCAN\\";
  r.barcode = "05K03121";
  r.batchBarcode = "05B03101";
  r.dataSource = "Arrabel";
  r.database = "Cust01";
  r.slideId = "3121";
  r.elementsAcross = 20;
  r.elementsDown = 18;
  r.arraysAcross = 2;
  r.arraysDown = 12;
  r.stbThreshold = 3;
  r.areaThreshold = 40;
  return r;
}

// The quotes around the two folders and the slide id belong to the text alone, as do the two
// blanks after the program. The STB threshold of 3 is written with two decimals, as 3.00.
const char* const kCommonText =
    R"(/opt/arrabel/bin/Duroviv  -RootDir "D:\Data" -ScanDir "D:\Data\Cust01\SCAN\" -Kiv 05K03121 -Batch 05B03101)"
    R"( -DataSource Arrabel -Database Cust01 -KIVID "3121" -ElmHorz 20 -ElmVert 18 -AryHorz 2 -AryVert 12)"
    R"( -STB 3.00 -Coverage 40 -Oracle 0)";

std::vector<std::string> CommonArgs() {
  return {"/opt/arrabel/bin/Duroviv",
          "-RootDir",
          "D:\\Data",
          "-ScanDir",
          "D:\\Data\\Cust01\\SCAN\\",
          "-Kiv",
          "05K03121",
          "-Batch",
          "05B03101",
          "-DataSource",
          "Arrabel",
          "-Database",
          "Cust01",
          "-KIVID",
          "3121",
          "-ElmHorz",
          "20",
          "-ElmVert",
          "18",
          "-AryHorz",
          "2",
          "-AryVert",
          "12",
          "-STB",
          "3.00",
          "-Coverage",
          "40",
          "-Oracle",
          "0"};
}

TEST(AnalysisCommand, TextAndArgumentsCarryTheSamePiecesInTheirOrder) {
  const struct {
    const char* name;
    void (*change)(AnalysisRequest&);
    // What the change adds after the common part. Null marks a case that alters the common part
    // itself, so there is no tail to compare.
    const char* tail;
    std::vector<std::string> tailArgs;
  } cases[] = {
      {"plain", [](AnalysisRequest&) {}, "", {}},
      {"analyse mode", [](AnalysisRequest& r) { r.analyseMode = true; }, " -Mode 1", {"-Mode", "1"}},
      {"view with a code",
       [](AnalysisRequest& r) {
         r.view = true;
         r.algorithm = "G";
       },
       " -View . -Alg G",
       {"-View", ".", "-Alg", "G"}},
      {"remote",
       [](AnalysisRequest& r) {
         r.analyseMode = true;
         // The blanks in the name stay unquoted in the text, yet the argument list must hold the
         // name as one piece.
         r.remote = "Imaging group 2";
       },
       " -Mode 1 -Remote Imaging group 2",
       {"-Mode", "1", "-Remote", "Imaging group 2"}},
      {"oracle and thresholds",
       [](AnalysisRequest& r) {
         r.oracle = 1;
         // Rounded to two decimals, 2.456 becomes 2.46 in the text.
         r.stbThreshold = 2.456;
       },
       nullptr,
       {}},
  };
  for (const auto& c : cases) {
    AnalysisRequest r = Request();
    c.change(r);
    const panelry::AnalysisCommand command = panelry::BuildAnalysisCommand(r);
    // The loop must leave here on a null tail, since adding a null pointer to a std::string below
    // is undefined. Only the changed stretch of the text is checked for such a case, not its
    // arguments.
    if (!c.tail) {
      EXPECT_NE(command.text.find(" -STB 2.46 -Coverage 40 -Oracle 1"), std::string::npos) << command.text;
      continue;
    }
    EXPECT_EQ(command.text, std::string(kCommonText) + c.tail) << c.name;
    std::vector<std::string> args = CommonArgs();
    args.insert(args.end(), c.tailArgs.begin(), c.tailArgs.end());
    EXPECT_EQ(command.argv, args) << c.name;
  }
}

TEST(AnalysisCommand, SplittingTheTextAgainWouldNotGiveTheArguments) {
  // The scan folder's backslash before its closing quote reads as an escape.
  const panelry::AnalysisCommand command = panelry::BuildAnalysisCommand(Request());
  EXPECT_NE(platform::SplitCommandLine(command.text), command.argv);
}

// Either case passes, but nothing is trimmed: "D " fails for its blank, just as digits, quotes and
// further options do.
TEST(AlgorithmCode, OnlyOneOrTwoLettersPass) {
  const struct {
    const char* code;
    bool ok;
  } cases[] = {{"D", true},  {"g", true},   {"GX", true},           {"", false},    {"ABC", false},       {"D1", false},
               {"1", false}, {"D ", false}, {"D -REMOTE X", false}, {"\"D", false}, {"D;rm -rf /", false}};
  for (const auto& c : cases) EXPECT_EQ(panelry::IsValidAlgorithmCode(c.code), c.ok) << c.code;
}

// Nine lines give seven entries: the empty line and the seven-character "05K0312" are dropped, and
// "05K0312499" is cut to its first eight characters. "export" in either case sets mark 1 and
// leaves the code at D. Other text after the tab becomes the code in capitals, and with none the
// code is D.
TEST(AnalysisList, EachLineGivesABarcodeWithItsMarkAndCode) {
  std::istringstream in(
      "05K03121\n"
      "05K03122\texport\r\n"
      "  05K03123\tg  \n"
      "05K0312\n"
      "05K0312499\n"
      "\n"
      "05K03125\tEXPORT\n"
      "05K03126\tD -Remote X\n"
      "05K03127\t\n");
  const std::vector<AnalysisListEntry> entries = panelry::ParseAnalysisList(in);
  const struct {
    const char* barcode;
    unsigned short mark;
    // The code is not checked while reading: "D -Remote X" comes through whole in capitals, a text
    // that IsValidAlgorithmCode refuses in the test above.
    const char* code;
  } expected[] = {{"05K03121", 255, "D"}, {"05K03122", 1, "D"}, {"05K03123", 255, "G"},
                  {"05K03124", 255, "D"}, {"05K03125", 1, "D"}, {"05K03126", 255, "D -REMOTE X"},
                  {"05K03127", 255, "D"}};
  // A wrong count ends the test here, which keeps the loop from indexing past the end of expected.
  ASSERT_EQ(entries.size(), std::size(expected));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].barcode, expected[i].barcode) << i;
    EXPECT_EQ(entries[i].exportMark, expected[i].mark) << i;
    EXPECT_EQ(entries[i].algorithm, expected[i].code) << i;
  }
}

}  // namespace
