// The print engine's numbers on a fake 600 dpi letter device with an
// eighth of an inch of unprintable border, the callback texts, the item
// groups, the element graphic's picture tables and its packed bitmap.
#include <gtest/gtest.h>

#include <QPainter>

#include "mainprogram/ElementGraphic.h"
#include "mainprogram/PrintCallbacks.h"
#include "mainprogram/PrintEngine.h"
#include "mainprogram/PrintItems.h"
#include "mainprogram/tests/printing/FakePrintDC.h"
#include "testing/Testing.h"

namespace tessaly {
namespace {

using arrabel::testing::BoxScript;

class PrintEngineNumbers : public FakeDeviceTest {};

TEST(PrintEngineRounding, HalvesGoToEvenAndHalfTruncates) {
  const struct {
    float value;
    int rounded;
  } cases[] = {{0.5f, 0}, {1.5f, 2}, {2.5f, 2}, {3.5f, 4}, {-0.5f, 0}, {-1.5f, -2}, {2.4999f, 2}, {412.5f, 412}};
  for (const auto& c : cases) EXPECT_EQ(RoundPixels(c.value), c.rounded) << c.value;
  EXPECT_EQ(Half(7), 3);
  EXPECT_EQ(Half(-7), -3);
}

TEST_F(PrintEngineNumbers, MarginsLoseThePhysicalOffsetsAndStayOnThePrintableArea) {
  SetPageMargins(0.5f, 0.5f, 0.25f, 0.25f);
  PrintPosition p = GetPrintPosition();
  EXPECT_EQ(p.topMargin, 300 - 75);
  EXPECT_EQ(p.bottomLimit, 6600 - 75 - 300);
  EXPECT_EQ(p.leftMargin, 150 - 75);
  EXPECT_EQ(p.rightLimit, 5100 - 75 - 150);
  EXPECT_FLOAT_EQ(GetPrintableWidth(), 8.0f);
  // Margins inside the unprintable border clip to the printable area.
  SetPageMargins(0.1f, 0, 0.1f, 0);
  p = GetPrintPosition();
  EXPECT_EQ(p.topMargin, 0);
  EXPECT_EQ(p.leftMargin, 0);
  EXPECT_EQ(p.bottomLimit, 6450);
  EXPECT_EQ(p.rightLimit, 4950);
}

TEST_F(PrintEngineNumbers, WidthListGivesCellsFromTheIndent) {
  SetPageMargins(0.5f, 0.5f, 0.25f, 0.25f);  // left margin 75
  DefineCells("0.5;1;2", 0.2f, 0);
  EXPECT_EQ(GetPrintPosition().cells, 2);
  for (int cell = 0; cell < 2; ++cell) SetCellFormat(cell, 0, 0, kCellLeft | kCellTop);
  EXPECT_EQ(GetCellRect(0), (PrintRect{375, 225, 975, 345}));
  EXPECT_EQ(GetCellRect(1), (PrintRect{975, 225, 2175, 345}));
  EXPECT_EQ(GetLineHeight(), 120);
  // A list of one value has no cells; beyond the grid lies the whole line.
  DefineCells("0.5", 0.2f, 0);
  EXPECT_EQ(GetPrintPosition().cells, 0);
  EXPECT_EQ(GetCellRect(0), (PrintRect{75, 225, 4950, 225}));
}

TEST_F(PrintEngineNumbers, CellFormatsGiveRectanglesAndTextFormats) {
  SetPageMargins(0.5f, 0.5f, 0.25f, 0.25f);
  DefineCells("0.5;1", 0.2f, 0);  // x 375, width 600, height 120 at y 225
  const struct {
    int flags;
    float hInset, vInset;
    PrintRect rect;
    int format;
  } cases[] = {
      // 0x95 (right, centre, bottom): right wins, the inset at the right.
      {0x95, 0.05f, 0.05f, {375, 225, 945, 315}, DT_RIGHT | DT_SINGLELINE | DT_BOTTOM},
      // Only vertical bits: left, with the inset at the left.
      {0x40, 0.05f, 0.05f, {405, 240, 975, 330}, DT_LEFT | DT_SINGLELINE | DT_VCENTER},
      // Centre: half of an odd inset (31 px) on each side, truncated.
      {0x04 | 0x20, 31 / 600.0f, 0, {390, 225, 960, 345}, DT_CENTER | DT_SINGLELINE | DT_TOP},
      // Left wins over centre; no vertical bit means top.
      {0x06, 0.1f, 0.1f, {435, 285, 975, 345}, DT_LEFT | DT_SINGLELINE | DT_TOP},
      // Insets as large as the cell are dropped.
      {0x01 | 0x80, 1.0f, 0.2f, {375, 225, 975, 345}, DT_RIGHT | DT_SINGLELINE | DT_BOTTOM},
  };
  for (const auto& c : cases) {
    SetCellFormat(0, c.hInset, c.vInset, c.flags);
    EXPECT_EQ(GetCellRect(0), c.rect) << std::hex << c.flags;
    EXPECT_EQ(GetCellTextFormat(0), c.format) << std::hex << c.flags;
  }
  EXPECT_EQ(GetCellTextFormat(1), 0);  // beyond the grid

  BoxScript boxes;
  boxes.Expect("Error setting cell format: Illegal cell index specified.");
  SetCellFormat(1, 0, 0, kCellRight);
  EXPECT_EQ(GetCellTextFormat(0), DT_RIGHT | DT_SINGLELINE | DT_BOTTOM);  // unchanged
}

TEST_F(PrintEngineNumbers, PicturesFitTheirCellKeepingTheirShape) {
  SetPageMargins(0, 0, 0.125f, 0);  // left margin 0
  DefineCells("0;1", 0.5f, 0);      // 600 x 300 at (0, 0)
  const PrintRect cell{0, 0, 600, 300};
  const struct {
    int flags;
    PrintRect picture, placed;
  } cases[] = {
      // Larger: shrunk to the cell's height, placed right on the free axis.
      {kCellRight | kCellTop, {0, 0, 900, 900}, {300, 0, 600, 300}},
      {kCellLeft | kCellTop, {0, 0, 900, 900}, {0, 0, 300, 300}},
      {kCellCentre | kCellMiddle, {0, 0, 900, 900}, {150, 0, 450, 300}},
      // Smaller: grown until the width fills the cell, placed at the bottom.
      {kCellLeft | kCellBottom, {0, 0, 90, 22}, {0, 153, 600, 300}},
      {kCellLeft | kCellTop, {0, 0, 90, 22}, {0, 0, 600, 147}},
  };
  for (const auto& c : cases) {
    SetCellFormat(0, 0, 0, c.flags);
    EXPECT_EQ(FitPictureRect(0, cell, c.picture), c.placed) << std::hex << c.flags;
  }
  // Aligned at its own size, a larger picture is clipped to the cell.
  SetCellFormat(0, 0, 0, kCellCentre | kCellMiddle);
  EXPECT_EQ(AlignPictureRect(0, cell, PrintRect{0, 0, 800, 100}), (PrintRect{0, 100, 600, 200}));
}

TEST_F(PrintEngineNumbers, LineFeedsStopAtTheBottomWithoutAHandler) {
  SetPageMargins(0.5f, 0.5f, 0.25f, 0.25f);
  DefineCells("0;1", 0.5f, 0);  // 300 px a line
  StartPrintJob("numbers");
  StartNewPage();
  int feeds = 0;
  while (GetPrintPosition().y + 600 < GetPrintPosition().bottomLimit && feeds < 100) {
    PrintLineFeed(1);
    ++feeds;
  }
  const int y = GetPrintPosition().y;
  PrintLineFeed(1);
  EXPECT_EQ(GetPrintPosition().y, y);  // no handler of the body-full event: nothing moves
  EXPECT_TRUE(GetPrintPosition().pageStarted);

  // The header starts at the top edge and keeps the body's place.
  SelectPrintRegion(kRegionHeader);
  EXPECT_EQ(GetPrintPosition().y, 0);
  PrintLineFeed(1);
  EXPECT_EQ(GetPrintPosition().y, 0);
  SelectPrintRegion(kRegionFooter);
  EXPECT_EQ(GetPrintPosition().y, 6225);
  PrintLineFeed(1);  // would pass the paper's edge
  EXPECT_EQ(GetPrintPosition().y, 6225);
  PrintLineFeed(0.5f);  // below the bottom margin, on the paper
  EXPECT_EQ(GetPrintPosition().y, 6375);
  SelectPrintRegion(kRegionBody);
  EXPECT_EQ(GetPrintPosition().y, y);
  SelectPrintRegion(7);
  EXPECT_EQ(GetPrintPosition().region, kRegionBody);

  BoxScript boxes;
  boxes.Expect("Error starting a new GDI page: One is already started.");
  StartNewPage();
  EXPECT_EQ(dc_->pages, 1);
  EndCurrentPage();
  EndPrintJob();
  EXPECT_TRUE(PrintJobOK());
}

TEST_F(PrintEngineNumbers, NotifyEventsRegisterAndFireTheFirstHandler) {
  std::vector<std::vector<std::string>> calls;
  auto handler = [&](std::string&) {
    calls.push_back(CallbackArguments());
    return 1;
  };
  SetPrintRoutine(2, handler);
  SetPrintRoutine(4, handler);
  {
    BoxScript boxes;
    boxes.Expect("Error setting a print notify event: Illegal event code.");
    SetPrintNotifyEvent(3, 2);
  }
  SetPrintNotifyEvent(kNotifyBodyFull, 2);
  SetPrintNotifyEvent(kNotifyBodyFull, 4);
  ASSERT_EQ(calls.size(), 2u);  // each handler asked once to answer
  EXPECT_EQ(calls[0], std::vector<std::string>{"4"});
  calls.clear();
  EXPECT_TRUE(FirePrintNotifyEvent(kNotifyBodyFull));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], std::vector<std::string>{"1"});
  EXPECT_FALSE(FirePrintNotifyEvent(kNotifyAccepted));
  SetPrintRoutine(2, nullptr);
  SetPrintRoutine(4, nullptr);
}

TEST(PrintCallbackTexts, RoutineAndArgumentsFromTheText) {
  int routine = 0;
  ParseCallbackSpec("11;1;2", routine);
  EXPECT_EQ(routine, 11);
  EXPECT_EQ(CallbackArguments(), (std::vector<std::string>{"1", "2"}));
  ParseCallbackSpec("8", routine);  // no arguments: the list stays
  EXPECT_EQ(routine, 8);
  EXPECT_EQ(CallbackArguments(), (std::vector<std::string>{"1", "2"}));
  ParseCallbackSpec("2;1", routine);
  EXPECT_EQ(routine, 2);
  EXPECT_EQ(CallbackArguments(), (std::vector<std::string>{"1"}));
  EXPECT_THROW(ParseCallbackSpec("eight;1", routine), std::invalid_argument);
}

TEST(PrintCallbackTexts, NumbersOutsideTheTableAreRefused) {
  for (int number : {14, 0, 23, -1}) {
    BoxScript boxes;
    boxes.Expect("Error calling function by index.  The index " + std::to_string(number) + " is illegal.");
    std::string value = "kept";
    EXPECT_EQ(CallFunctionByIndex(number, value), 0) << number;
    EXPECT_EQ(value, "kept");
  }
  std::string value;
  EXPECT_EQ(CallFunctionByIndex(1, value), 1);
  EXPECT_EQ(CallFunctionByIndex(9, value), 0);  // not installed: no value
  SetPrintRoutine(9, [](std::string& v) {
    v = "2.50";
    return 1;
  });
  EXPECT_EQ(CallFunctionByIndex(9, value), 1);
  EXPECT_EQ(value, "2.50");
  SetPrintRoutine(9, nullptr);
}

TEST_F(PrintEngineNumbers, ItemsGroupByThePrintableWidth) {
  const struct {
    float left, right;  // margins giving the printable width
    std::vector<float> widths;
    std::vector<int> firsts;
  } cases[] = {
      {0.6875f, 0.6875f, {3, 3, 3}, {0, 2}},    // 7.125 inches
      {0.75f, 0.75f, {4, 4, 4}, {0, 1, 2}},     // 7 inches
      {0.75f, 0.75f, {7, 1}, {0, 1}},           // exactly the width: a group of its own
      {0.75f, 0.75f, {3.5f, 3.5f, 1}, {0, 2}},  // adding up to the width: one group
      {0.75f, 0.75f, {8, 1, 1}, {0, 1}},        // wider than the page
      {0.75f, 0.75f, {}, {}},
  };
  for (const auto& c : cases) {
    SetPageMargins(0, 0, c.left, c.right);
    std::vector<PrintItem> items;
    for (float w : c.widths) items.push_back(PrintItem{w, 0, 0, kItemText, "x"});
    PrintItemGroups groups;
    groups.firstItems = {9, 9, 9, 9};
    GroupPrintItems(items, groups);
    ASSERT_EQ(groups.count, static_cast<int>(c.firsts.size())) << c.widths.size();
    for (int g = 0; g < groups.count; ++g) EXPECT_EQ(GetGroupFirstItem(groups, g), c.firsts[static_cast<size_t>(g)]);
    if (groups.count > 0) {
      EXPECT_EQ(GetGroupLastItem(items, groups, groups.count - 1), static_cast<int>(items.size()) - 1);
    }
  }
  EXPECT_FLOAT_EQ(GetPrintableWidth(), 7.0f);
  SetItemWidthScale(0.5f);
  PrintItem item;
  SetPrintItem(3, 0.1f, 0x95, kItemText, "t", item);
  EXPECT_FLOAT_EQ(item.width, 1.5f);
  EXPECT_FLOAT_EQ(item.inset, 0.1f);
  SetItemWidthScale(1);
}

TEST(ElementGraphicPictures, ValuesPickPicturesByDoubling) {
  const struct {
    float value;
    int picture;
  } cases[] = {{1, 1},      {-5, 1},     {1.99f, 1},  {2, 2},      {3, 2},    {4, 3},
               {16383, 14}, {16384, 15}, {32767, 15}, {32768, 16}, {1e9f, 16}};
  for (const auto& c : cases) EXPECT_EQ(GetValueGraphicIndex(c.value), c.picture) << c.value;
}

TEST(ElementGraphicPictures, DifferencesPickBandsWithOuterBoundaries) {
  // DrawDiffExpGraphic passes minus the difference.
  const struct {
    float difference;
    int picture;
  } cases[] = {{1, 9},   {-1, 9},    {0, 9},      {1.5f, 8}, {-1.5f, 10}, {2, 7},     {-2, 11},
               {128, 1}, {-128, 17}, {127.9f, 2}, {64, 2},   {-64, 16},   {63.9f, 3}, {4, 6}};
  for (const auto& c : cases) EXPECT_EQ(GetDiffExpGraphicIndex(-c.difference), c.picture) << c.difference;
}

// Segments of a picture in its middle row: colour runs counted.
int Runs(const QImage& image, QRgb colour) {
  int runs = 0;
  bool in = false;
  const int y = image.height() / 2;
  for (int x = 0; x < image.width(); ++x) {
    const bool now = (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    if (now && !in) ++runs;
    in = now;
  }
  return runs;
}

TEST(ElementGraphicPictures, BarsAndBandsShowTheirSegments) {
  const QRgb lightGreen = qRgb(153, 255, 153), lightRed = qRgb(255, 153, 153), yellow = qRgb(240, 255, 0);
  const QRgb green = qRgb(0, 255, 0), red = qRgb(255, 0, 0);
  const struct { int picture, segments, yellowEnds; } bars[] = {{1, 0, 0}, {2, 1, 0}, {15, 14, 0}, {16, 13, 1}};
  for (const auto& b : bars) {
    EXPECT_EQ(Runs(Probe1Picture(b.picture), lightGreen), b.segments) << b.picture;
    EXPECT_EQ(Runs(Probe2Picture(b.picture), lightRed), b.segments) << b.picture;
    EXPECT_EQ(Runs(Probe1Picture(b.picture), yellow), b.yellowEnds) << b.picture;
  }
  // Channel 1 grows from the right edge, channel 2 from the left; the
  // yellow end is the outermost segment.
  const int y = kBarHeight / 2;
  EXPECT_EQ(Probe1Picture(2).pixel(42, y) & 0xFFFFFF, lightGreen & 0xFFFFFF);
  EXPECT_EQ(Probe2Picture(2).pixel(2, y) & 0xFFFFFF, lightRed & 0xFFFFFF);
  EXPECT_EQ(Probe1Picture(16).pixel(2, y) & 0xFFFFFF, yellow & 0xFFFFFF);
  EXPECT_EQ(Probe2Picture(16).pixel(42, y) & 0xFFFFFF, yellow & 0xFFFFFF);

  const struct {
    int picture, green, red, yellowEnds;
  } bands[] = {{9, 0, 0, 0}, {8, 1, 0, 0}, {2, 7, 0, 0}, {1, 6, 0, 1}, {10, 0, 1, 0}, {16, 0, 7, 0}, {17, 0, 6, 1}};
  for (const auto& b : bands) {
    EXPECT_EQ(Runs(DiffExpPicture(b.picture), green), b.green) << b.picture;
    EXPECT_EQ(Runs(DiffExpPicture(b.picture), red), b.red) << b.picture;
    EXPECT_EQ(Runs(DiffExpPicture(b.picture), yellow), b.yellowEnds) << b.picture;
  }
  // One segment sits beside the divider: green to its left, red to its right.
  EXPECT_EQ(DiffExpPicture(8).pixel(41, 6) & 0xFFFFFF, green & 0xFFFFFF);
  EXPECT_EQ(DiffExpPicture(10).pixel(48, 6) & 0xFFFFFF, red & 0xFFFFFF);
  EXPECT_EQ(DiffExpPicture(1).pixel(5, 6) & 0xFFFFFF, yellow & 0xFFFFFF);
  EXPECT_EQ(DiffExpPicture(17).pixel(84, 6) & 0xFFFFFF, yellow & 0xFFFFFF);
}

TEST(ElementGraphicBitmap, PackedGraphicHasItsHeaderTableAndBottomUpRows) {
  ElementGraphicRecord record{40000, 3, 1.5f, nullptr};
  std::vector<std::uint8_t> dib = {7, 7, 7};
  GetElementGraphicDIB(record, dib);
  ASSERT_EQ(dib.size(), 3089u);
  const DibRect r = GetDIBRect(dib);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 90);
  EXPECT_EQ(r.bottom, 22);
  EXPECT_EQ(GetDIBBitsOffset(dib), 1064);
  EXPECT_EQ(GetDIBLong(dib, 0), 40);
  EXPECT_EQ(GetDIBInteger(dib, 12), 1);
  EXPECT_EQ(GetDIBInteger(dib, 14), 8);
  EXPECT_EQ(GetDIBLong(dib, 16), 0);
  EXPECT_EQ(GetDIBLong(dib, 32), 0);
  EXPECT_EQ(dib[3088], 0);  // the spare byte
  // The table holds the project's palette as blue, green, red, 0.
  const auto& palette = ProjectPalette();
  ASSERT_EQ(palette.size(), 256u);
  for (size_t i = 0; i < 256; ++i) {
    ASSERT_EQ(dib[40 + 4 * i], palette[i] & 0xFF) << i;
    ASSERT_EQ(dib[42 + 4 * i], palette[i] >> 16 & 0xFF) << i;
    ASSERT_EQ(dib[43 + 4 * i], 0) << i;
  }
  // Unpacked it is the graphic drawn: the band on top, the bars below.
  QImage drawn(90, 22, QImage::Format_RGB32);
  drawn.fill(Qt::black);
  {
    QPainter p(&drawn);
    DrawElementGraphic(record, p);
  }
  EXPECT_EQ(ImageFromDIB(dib), drawn);
  // The first stored row is the graphic's bottom row: the bars' light edge.
  EXPECT_EQ(palette[dib[1064 + 10]], 0xFFFFFFu);
  EXPECT_EQ(palette[dib[1064 + 21 * 92 + 10]], 0x404040u);  // the band's frame, stored last
  const std::vector<std::uint8_t> bytes = {0x00, 0x80, 0x00, 0x00};
  EXPECT_EQ(GetDIBLong(bytes, 0), 32768);
  EXPECT_EQ(GetDIBInteger(bytes, 0), -32768);
  EXPECT_EQ(GetDIBLong(bytes, 2), 0);  // beyond the array
}

TEST(ElementGraphicBitmap, UnpackingRefusesBytesThatHoldNoPicture) {
  std::vector<std::uint8_t> dib;
  GetElementGraphicDIB(ElementGraphicRecord{}, dib);
  std::vector<std::uint8_t> shortened(dib.begin(), dib.begin() + 2000);
  EXPECT_TRUE(ImageFromDIB(shortened).isNull());
  std::vector<std::uint8_t> compressed = dib;
  compressed[16] = 1;
  EXPECT_TRUE(ImageFromDIB(compressed).isNull());
  EXPECT_TRUE(ImageFromDIB({}).isNull());
  QImage colours(3, 2, QImage::Format_RGB32);
  colours.fill(qRgb(10, 20, 30));
  colours.setPixel(2, 1, qRgb(200, 100, 50));
  EXPECT_EQ(ImageFromDIB(PackTrueColourDIB(colours)), colours);
}

}  // namespace
}  // namespace tessaly
