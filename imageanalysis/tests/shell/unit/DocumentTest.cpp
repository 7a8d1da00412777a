// The document's pane rendering in the four display modes, the element
// pitch, the resampled thumbnails, and the small numeric and list routines.
#include <gtest/gtest.h>
#include <tcl.h>

#include <cstring>

#include "../../run/RunFixture.h"
#include "../PlainResampling.h"
#include "imageanalysis/duroviv/Document.h"
#include "imageanalysis/duroviv/Scans.h"
#include "imageanalysis/duroviv/Services.h"
#include "imageanalysis/duroviv/Utilities.h"

namespace duroviv {
namespace {

using namespace runtest;

// Numbers the pixels row by row and wraps at top + 1, so the values run from 0 to top. ASSERT_TRUE
// needs a void function and, when it fails, leaves only this helper: the calling test goes on.
void Ramp(Image16& image, int w, int h, int top) {
  ASSERT_TRUE(image.Allocate(w, h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.At(x, y) = static_cast<std::uint16_t>((x + y * w) % (top + 1));
  // An image smaller than top + 1 pixels would not reach top by counting. At 37 by 29 the count
  // ends at 1072, so for a top of 65535 this pixel alone supplies the maximum that the linear
  // modes scale by.
  image.At(w - 1, h - 1) = static_cast<std::uint16_t>(top);
}

TEST(PaneRendering, FourModesGiveClassesOrShiftedValues) {
  Image16 image;
  struct Case {
    int mode, top;
    int colours;
    // Gives the palette index expected for a pixel value.
    std::function<int(int)> index;
  };
  // The linear shift follows the image's maximum: 255 needs none, 256 needs one bit (256 >> 1 is
  // 128) and 65535 needs eight (giving 255). The log modes class the value itself, so their tops
  // of 65535 and 3000 use the same 16 classes.
  const Case cases[] = {
      {kLinearGrey, 255, 256, [](int v) { return v; }},
      {kLinearColour, 256, 256, [](int v) { return v >> 1; }},
      {kLinearGrey, 65535, 256, [](int v) { return v >> 8; }},
      {kLog2Grey, 65535, 16, [](int v) { return Log2Class(static_cast<std::uint16_t>(v)); }},
      {kLog2Colour, 3000, 16, [](int v) { return Log2Class(static_cast<std::uint16_t>(v)); }},
  };
  for (const Case& c : cases) {
    Ramp(image, 37, 29, c.top);
    const QImage bitmap = RenderImage(image, c.mode);
    ASSERT_EQ(bitmap.format(), QImage::Format_Indexed8);
    ASSERT_EQ(bitmap.width(), 37);
    EXPECT_EQ(bitmap.colorCount(), c.colours);
    // Mismatches are counted and checked once, so a broken mode gives one message rather than up
    // to 1073.
    int wrong = 0;
    for (int y = 0; y < 29; ++y)
      for (int x = 0; x < 37; ++x) wrong += bitmap.pixelIndex(x, y) != c.index(image.At(x, y));
    EXPECT_EQ(wrong, 0) << std::hex << c.mode << std::dec << " top " << c.top;
  }
  const QList<QRgb> grey16 = ModeColours(kLog2Grey);
  EXPECT_EQ(qRed(grey16[2]), 18);
  EXPECT_EQ(qRed(grey16[15]), 255);
  const QList<QRgb> colour = ModeColours(kLinearColour);
  EXPECT_EQ(colour[64], qRgb(0, 113, 150));
  EXPECT_EQ(colour[128], qRgb(202, 179, 5));
  EXPECT_EQ(colour[192], qRgb(244, 73, 0));
  EXPECT_EQ(colour[255], qRgb(255, 255, 255));
  Image16 empty;
  EXPECT_TRUE(RenderImage(empty, kLinearGrey).isNull());
  EXPECT_FALSE(SelectDisplayMode(0x9000));
}

TEST(PaneRendering, PanesAndGeometry) {
  SlideDocument& doc = Document();
  // The document and the display mode are shared state reached by reference. Both are reset first,
  // because the check for a mode chosen by the first rendering holds only if none was set before.
  doc = SlideDocument();
  DisplayMode() = 0;
  Image16& c1 = Channel1Image();
  Ramp(c1, 20, 10, 255);
  Image16& c2 = Channel2Image();
  Ramp(c2, 20, 10, 255);
  EXPECT_EQ(EnsurePaneBitmaps(), 1) << "no image in pane 0";
  ShowChannels(&c1, &c2);
  EXPECT_EQ(EnsurePaneBitmaps(), 0);
  EXPECT_EQ(DisplayMode(), kLog2Colour) << "the first rendering chooses a mode";
  doc.zoomPercent = 200;
  int w, h;
  GetDisplaySize(w, h);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 20);
  Geometry& g = doc.grid.geometry;
  g.NumAryHorz = g.NumAryVert = 1;
  g.NumElmHorz = 10, g.NumElmVert = 4;
  // The first four numbers are left, top, right and bottom. Without a border, 10 elements across
  // span 9 gaps, and 99 / 9 gives 11. A border adds one position at each end: 12 positions, 11
  // gaps and a pitch of 9. Downwards, 4 elements become 6 positions with 5 gaps of 6, so the last
  // lies at 30.
  const GridBox box{0, 0, 99, 30, 0, 0};
  double dx, dy;
  std::vector<double> xs, ys;
  g.Border = 0;
  GetElementPitch(box, dx, dy);
  EXPECT_DOUBLE_EQ(dx, 11);
  GetElementPositions(box, xs, ys);
  EXPECT_EQ(xs.size(), 10u);
  g.Border = 1;
  GetElementPitch(box, dx, dy);
  EXPECT_DOUBLE_EQ(dx, 9);
  GetElementPositions(box, xs, ys);
  EXPECT_EQ(xs.size(), 12u);
  EXPECT_DOUBLE_EQ(ys[5], 30);
  // One element across has no pitch without a border: nothing to divide by.
  g.Border = 0;
  g.NumElmHorz = 1;
  GetElementPitch(box, dx, dy);
  EXPECT_EQ(dx, 0);
  // The vertical pitch is zero as well, although four elements down have gaps of their own: one
  // direction without a pitch voids both.
  EXPECT_EQ(dy, 0);
  // With false only the counts are judged, and one element across passes. With true the boxes must
  // be there too and lie within the limit.
  EXPECT_EQ(CheckGeometry(false), 1);
  EXPECT_EQ(CheckGeometry(true), 0) << "no boxes";
  doc.grid.grids.push_back({0, 0, 16385, 10, 0, 0});
  EXPECT_EQ(CheckGeometry(true), 0) << "a box beyond 16384";
  DeleteContents();
  EXPECT_EQ(doc.zoomPercent, 100);
  EXPECT_TRUE(doc.grid.grids.empty());
  EXPECT_EQ(doc.paneImage[0], nullptr);
  ClearRecordings();
}

TEST(PaneRendering, ResamplingMatchesItsDefinition) {
  Image16 source, target;
  Ramp(source, 300, 170, 60000);
  // Replaces the ramp by values that jump 977 per column and wrap at 60000, so that a wrong source
  // column or weight shows in the result. Ramp serves here only to allocate.
  for (int y = 0; y < 170; ++y)
    for (int x = 0; x < 300; ++x) source.At(x, y) = static_cast<std::uint16_t>((x * 977 + y * 131) % 60000);
  struct Size {
    int w, h;
  };
  // The sizes shrink by a whole factor across (300 to 100) and by broken ones, enlarge, and keep
  // the size. One target serves them all, so each call has to refit it.
  for (const Size s : {Size{100, 57}, Size{64, 30}, Size{450, 200}, Size{300, 170}}) {
    ASSERT_TRUE(ResampleImage(source, target, s.w, s.h, true));
    int wrong = 0;
    for (int j = 0; j < s.h; ++j)
      for (int i = 0; i < s.w; ++i) wrong += target.At(i, j) != (s.w == 300 ? source.At(i, j) : PlainResampledPixel(source, s.w, s.h, i, j));
    EXPECT_EQ(wrong, 0) << s.w << " x " << s.h;
  }
  EXPECT_FALSE(ResampleImage(source, target, 0, 10, true));
}

TEST(PaneRendering, ReportThumbnailsArePrivateFilesOf1024Columns) {
  SlideDocument& doc = Document();
  doc = SlideDocument();
  // 2048 columns halve to 1024, and the 300 rows follow in proportion to 150.
  Ramp(Channel1Image(), 2048, 300, 4000);
  Ramp(Channel2Image(), 2048, 300, 4000);
  ShowChannels(&Channel1Image(), &Channel2Image());
  WriteUserValue("QC", "DO", "0");
  MakeReportThumbnails();
  EXPECT_TRUE(doc.thumbnailFile[0].empty()) << "no QC, no thumbnails";
  WriteUserValue("QC", "DO", "1");
  MakeReportThumbnails();
  for (int c = 0; c < 2; ++c) {
    ASSERT_FALSE(doc.thumbnailFile[c].empty());
    EXPECT_TRUE(fs::exists(doc.thumbnailFile[c]));
    // rfind with position 0 can match only at the start, so this tests the prefix: "~duroviv1" for
    // the first channel, "~duroviv2" for the second. The rest of the name is left open.
    EXPECT_EQ(fs::path(doc.thumbnailFile[c]).filename().string().rfind("~duroviv" + std::to_string(c + 1), 0), 0u);
    EXPECT_EQ(doc.thumbnailWidth[c], 1024);
    EXPECT_EQ(doc.thumbnailHeight[c], 150);
  }
  EXPECT_NE(doc.thumbnailFile[0], doc.thumbnailFile[1]);
  const std::string first = doc.thumbnailFile[0];
  // A second call must keep the existing file. A new name here would leave the first file behind,
  // since the document holds one name per channel.
  MakeReportThumbnails();
  EXPECT_EQ(doc.thumbnailFile[0], first) << "made once";
  DeleteReportThumbnails();
  EXPECT_FALSE(fs::exists(first));
  ClearRecordings();
  // The document outlives the test, so it is put back to its initial state for whichever test runs
  // next.
  doc = SlideDocument();
}

TEST(Utilities, RoundingComparisonsAndPatternFill) {
  // 0.125 is exact in binary, a true tie: it must go up to 0.13, where rounding half to even would
  // give 0.12.
  EXPECT_DOUBLE_EQ(RoundToDigits(0.125, 2), 0.13);
  EXPECT_DOUBLE_EQ(RoundToDigits(2.345, 2), 2.35);
  EXPECT_DOUBLE_EQ(RoundToDigits(1.0, 0), 1);
  int ints[] = {5, -2, 9, 0};
  std::qsort(ints, 4, sizeof(int), CompareInts);
  EXPECT_EQ(ints[0], -2);
  EXPECT_EQ(ints[3], 9);
  double reals[] = {0.5, -1.5, 0.25};
  std::qsort(reals, 3, sizeof(double), CompareDoubles);
  EXPECT_EQ(reals[0], -1.5);
  // Ten bytes are filled, three whole copies and one more "a". The eleventh stays zero from the
  // initialiser and ends the string for the comparison. A null target or an empty pattern returns
  // 0.
  char buffer[11] = {};
  EXPECT_EQ(FillPattern(buffer, "abc", 10, 3), 1);
  EXPECT_STREQ(buffer, "abcabcabca");
  EXPECT_EQ(FillPattern(nullptr, "abc", 10, 3), 0);
  EXPECT_EQ(FillPattern(buffer, "abc", 10, 0), 0);
}

// Tcl_SplitList is the yardstick: both must agree on which lists are malformed, on the number of
// elements and, where comparable, on their text.
TEST(Utilities, ListCursorSplitsAsTheInterpreterDoes) {
  Tcl_Interp* interp = Tcl_CreateInterp();
  const char* lists[] = {"a b c", "  {x y} z\t", "{a {b c}} \"q r\" d", "", "   ", "one", "{}", "a\\ b c",
                         "{unclosed", "\"open", "{a}b", "x {y}z"};
  for (const char* list : lists) {
    int count = 0;
    const char** parts = nullptr;
    const int tcl = Tcl_SplitList(interp, list, &count, &parts);
    ListCursor cursor(list, static_cast<int>(std::strlen(list)));
    std::vector<std::string> mine;
    ListCursor::Element e;
    // The assignment inside the condition keeps the element that ended the loop, so e.kind
    // afterwards tells a clean end from a malformed list.
    while ((e = cursor.NextElement()).kind == ListCursor::kPlain || e.kind == ListCursor::kBraced)
      mine.emplace_back(e.start, e.length);
    // On an error Tcl hands out no array, so this path skips both the comparison and the Tcl_Free.
    if (tcl != TCL_OK) {
      EXPECT_EQ(e.kind, ListCursor::kMalformed) << list;
      continue;
    }
    EXPECT_EQ(e.kind, ListCursor::kEnd) << list;
    ASSERT_EQ(mine.size(), static_cast<std::size_t>(count)) << list;
    if (std::strchr(list, '\\') == nullptr) {
      for (int i = 0; i < count; ++i) EXPECT_EQ(mine[i], parts[i]) << list;
    }
    EXPECT_EQ(cursor.Count(), static_cast<int>(count));
    // The end is reported once. Reading on after kEnd gives kMalformed, so a caller must stop at
    // the first kind that is not an element.
    EXPECT_EQ(cursor.NextElement().kind, ListCursor::kMalformed) << "passed the end";
    Tcl_Free(reinterpret_cast<char*>(parts));
  }
  ListCursor braced("{a b} c", 7);
  EXPECT_EQ(braced.NextElement().kind, ListCursor::kBraced);
  EXPECT_EQ(braced.NextElement().kind, ListCursor::kPlain);
  // ResetCursor does not rewind to the start: the next read yields kMalformed, not the braced
  // element again.
  braced.ResetCursor();
  EXPECT_EQ(braced.NextElement().kind, ListCursor::kMalformed);
  Tcl_DeleteInterp(interp);
}

}  // namespace
}  // namespace duroviv
