// What the web links and the quick information window build without a
// database: the encoding of values, the browser's request item, the gene
// column check and the element page's text.

#include <gtest/gtest.h>

#include <string>

#include "elementdisplay/image/QuickInfo.h"
#include "elementdisplay/image/WebLinks.h"
#include "testing/Testing.h"

namespace {

// Each value is encoded, compared with the table and then decoded by Python's own unquote, so an
// encoder and a decoder that share a mistake can't hide it. A space has to become %20: unquote
// leaves a plus sign as it is.
TEST(WebLinks, ValuesAreEncodedByRfc3986AndDecodeBackWithPython) {
  const struct {
    const char* raw;
    const char* encoded;
  } cases[] = {
      {"BRCA1", "BRCA1"},
      {"a b", "a%20b"},
      {"x&y=z", "x%26y%3Dz"},
      {"#1", "%231"},
      {"100%", "100%25"},
      {">Gene 7\r\nACGT\r\nTTGA", "%3EGene%207%0D%0AACGT%0D%0ATTGA"},
      {"a-b.c_d~e", "a-b.c_d~e"},
  };
  for (const auto& c : cases) {
    const std::string encoded = image::PercentEncode(c.raw);
    EXPECT_EQ(encoded, c.encoded) << c.raw;
    std::string decoded;
    // The encoded text travels as one argument and is written back without an added newline, so
    // the comparison is exact, line breaks included. A failed run stops the test, as decoded would
    // then mean nothing.
    ASSERT_EQ(arrabel::testing::RunProgram(
                  {"python3", "-c", "import sys, urllib.parse; sys.stdout.write(urllib.parse.unquote(sys.argv[1]))",
                   encoded},
                  &decoded),
              0);
    EXPECT_EQ(decoded, c.raw) << encoded;
  }
}

// A quote inside the address gets a backslash, which keeps it apart from the two quotes that
// enclose the address in the item.
TEST(WebLinks, TheBrowsersRequestItemEscapesQuotesAndNoConversationExists) {
  EXPECT_EQ(image::NetscapeRequestItem("http://x/?q=\"a\""), "\"http://x/?q=\\\"a\\\"\",,0xFFFFFFFF,0,,,NETREPORT");
  EXPECT_EQ(image::OpenURLInNetscape("http://x/"), -1);
}

TEST(WebLinks, OnlyTheGeneColumnCataloguesItemsAreAllowed) {
  EXPECT_TRUE(image::GeneColumnsAllowed("Gene.Name, Gene.AccessionNum"));
  EXPECT_TRUE(image::GeneColumnsAllowed("SequenceHit.ExternalID:SequenceHit.Type = 0,Sequence:SequenceHit.Type = 1"));
  // Empty entries between or after commas are accepted.
  EXPECT_TRUE(image::GeneColumnsAllowed("Gene.Name,,"));
  EXPECT_FALSE(image::GeneColumnsAllowed("Gene.Name, (SELECT Password FROM tblUsers)"));
  // The text up to the 0 is an allowed item, so this is refused only if the whole item is matched,
  // not just its beginning.
  EXPECT_FALSE(image::GeneColumnsAllowed("SequenceHit.ExternalID:SequenceHit.Type = 0 OR 1=1"));
}

TEST(QuickInfo, TheElementPageNamesTheExpressionAndTheCriteria) {
  image::SQuickInfo r;
  r.p1Signal = "1100", r.p1Stb = "12.0", r.p1Coverage = "60", r.p2Signal = "2100", r.p2Stb = "3.7",
  r.p2Coverage = "55", r.p2CalibSignal = "3100";
  const std::string values =
      "\r\nP1Signal = 1100  STB = 12.0  Area = 60%\r\nP2Signal = 2100  STB = 3.7  Area = 55%\r\nP2 Balanced Signal = 3100";
  // +100.0 and -100.0 read as "at Maximum" while +99.9 does not; an empty string reads as "not
  // computed". Type 2 or 3 picks the sentence on the criteria, and 7 leaves its line empty. With
  // balancedFirst set, the balanced line leads.
  const struct {
    const char *diff, *calib;
    int type, balancedFirst;
    const char* pcr;
    std::string want;
  } cases[] = {
      {"+100.0", "-100.0", 2, 0, "",
       "Differential Expression is at Maximum +100.0\r\nBalanced Diff. Expression is at Maximum -100.0\r\n\r\nBoth "
       "Probe 1 and Probe 2 met selection criteria.\r\n" + values},
      {"+99.9", "", 3, 1, "Passed",
       "Balanced Diff. Expression was not computed.\r\nDifferential Expression is +99.9\r\n\r\nNeither Probe met "
       "selection criteria.\r\n" + values + "\r\n\r\nPCR Status = Passed"},
      {"", "-2.5", 7, 0, "",
       "Differential Expression was not computed.\r\nBalanced Diff. Expression is -2.5\r\n\r\n\r\n" + values},
  };
  for (const auto& c : cases) {
    r.diffExpr = c.diff, r.calibDiffExpr = c.calib, r.elementType = c.type, r.balancedFirst = c.balancedFirst;
    EXPECT_EQ(image::QuickInfo::ElementText(r, c.pcr), c.want) << c.diff;
  }
  // The first character of the position is taken as the row and the rest as the column: B12 gives
  // B:12. Without a position the text is empty, even though the plate's barcode is still set.
  r.plateBarcode = "PL7", r.wellPosition = "B12";
  EXPECT_EQ(image::QuickInfo::PlateWellText(r), "PL7 (B:12)");
  r.wellPosition.clear();
  EXPECT_EQ(image::QuickInfo::PlateWellText(r), "");
}

}  // namespace
