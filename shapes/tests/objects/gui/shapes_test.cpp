// The shapes as they draw, compared by pixels on an image, and the line's
// placement of its points.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPixmap>

#include "shapes/Shapery.h"
#include "shapes/tests/support/ShapesTesting.h"
#include "testing/TestingUi.h"

namespace shapery {
namespace {

using testing::Px;
using testing::Render;

// Draws single shapes onto a grey image and compares chosen pixels, or whole stretches of a row,
// with the expected colours. Row reads a stretch of the image and Runs spells out the expected
// one, so that the two can be compared as vectors. The fixture swaps the application's palette
// around each test, since bevels take their colours from it. The line tests also check points,
// origin, scales and frame without drawing, and two tests lay out many shapes on one sheet and
// save it as a screenshot.
constexpr unsigned kCanvas = 0x808080;
constexpr unsigned kBlack = 0x000000;
constexpr unsigned kWhite = 0xFFFFFF;
constexpr unsigned kRed = 0xFF0000;  // 0x0000FF as the shapes write it

class Shapes : public ::testing::Test {
 protected:
  void SetUp() override {
    // The system colours of the bevels, fixed for the test.
    QPalette p = QApplication::palette();
    // The expected values of the bevel test are these four colours, so a change here has to be
    // made there too.
    p.setColor(QPalette::Light, QColor(0xFF, 0xFF, 0xFF));
    p.setColor(QPalette::Button, QColor(0xC0, 0xC0, 0xC0));
    p.setColor(QPalette::Dark, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::ButtonText, QColor(0, 0, 0));
    // Saved before the new palette is set, so that TearDown can give later tests the original one.
    saved_ = QApplication::palette();
    QApplication::setPalette(p);
  }
  void TearDown() override { QApplication::setPalette(saved_); }
  QPalette saved_;
};

// The colours met along row y from x = 0 to x = last.
std::vector<unsigned> Row(const QImage& image, int y, int last) {
  // Both ends count: last = 20 gives 21 entries.
  std::vector<unsigned> row;
  for (int x = 0; x <= last; ++x) row.push_back(Px(image, x, y));
  return row;
}

// Expands pairs of count and colour into single pixels. The counts have to add up to last + 1 of
// the Row they are compared with, or the vectors differ in length.
std::vector<unsigned> Runs(std::initializer_list<std::pair<int, unsigned>> runs) {
  std::vector<unsigned> row;
  for (auto [n, c] : runs) row.insert(row.end(), static_cast<std::size_t>(n), c);
  return row;
}

TEST_F(Shapes, RectangleOutlineStaysInsideTheFrame) {
  struct Case {
    int width;
    std::vector<unsigned> row;  // row 10, x 0 to 20
  };
  // The right edge depends on whether the width is odd. Width 4 fills the frame up to pixel 19 (4
  // + 12 + 4), while widths 3 and 1 end at pixel 18 (3 + 13 + 3 and 1 + 17 + 1), leaving two
  // canvas pixels in the row instead of one.
  const Case cases[] = {
      {4, Runs({{4, kBlack}, {12, kWhite}, {4, kBlack}, {1, kCanvas}})},
      {3, Runs({{3, kBlack}, {13, kWhite}, {3, kBlack}, {2, kCanvas}})},
      {1, Runs({{1, kBlack}, {17, kWhite}, {1, kBlack}, {2, kCanvas}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    // The arguments after the frame are fill, pen colour, pen width, pen style and raster
    // operation.
    CCVisRect rect(CRect{0, 0, 20, 20}, kColourWhite, 0, c.width, 0, 13);
    QImage image = Render(rect, 24, 24);
    EXPECT_EQ(Row(image, 10, 20), c.row);
    // The columns are drawn as the rows.
    QImage turned = image.transformed(QTransform().rotate(90)).mirrored(true, false);
    EXPECT_EQ(Row(turned, 10, 20), c.row);
  }
  CCVisRect plain;
  QImage image = Render(plain, 110, 110);
  EXPECT_EQ(Px(image, 5, 50), kBlack);
  EXPECT_EQ(Px(image, 50, 5), kBlack);
  EXPECT_EQ(Px(image, 50, 50), kWhite);
  EXPECT_EQ(Px(image, 98, 50), kBlack);
  EXPECT_EQ(Px(image, 4, 50), kCanvas);
}

TEST_F(Shapes, SpecialColourCodes) {
  struct Case {
    std::uint32_t fill;
    std::uint32_t pen;
    unsigned inside;
    unsigned outline;
  };
  // Shapes write colours with red in the lowest byte, so pen 0x0000FF is read back as red and fill
  // 0xFF0000 as blue. Among the pen codes, 0x6000000 gives white, while 0x2000000, 0x3000000 and
  // 0x7000000 give black. A kColourNull fill leaves the canvas showing.
  const Case cases[] = {
      {kColourNull, 0x0000FF, kCanvas, kRed},     {kColourBlack, 0x6000000, kBlack, kWhite},
      {kColourLightGrey, 0x2000000, 0xC0C0C0, kBlack}, {kColourGrey, 0x7000000, 0x808080, kBlack},
      {kColourDarkGrey, 0x3000000, 0x404040, kBlack},  {kColourWhite, 0x00FF00, kWhite, 0x00FF00},
      {kColourBlackToo, 0, kBlack, kBlack},       {0xFF0000, 0, 0x0000FF, kBlack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fill);
    CCVisRect rect(CRect{0, 0, 20, 20}, c.fill, c.pen, 1, 0, 13);
    QImage image = Render(rect, 24, 24);
    EXPECT_EQ(Px(image, 10, 10), c.inside);
    EXPECT_EQ(Px(image, 0, 10), c.outline);
  }
}

TEST_F(Shapes, NoOutlineFillsSolidIgnoringTheRasterOperation) {
  // Operation 6 would turn the canvas to 0x7F7F7F, as the table in RasterOperations shows; without
  // an outline the plain red has to come out instead. The fill ends at pixel 18, where a one-pixel
  // outline would end too.
  CCVisRect red(CRect{0, 0, 20, 20}, 0x0000FF, kColourNull, 1, 0, 6);
  QImage image = Render(red, 24, 24);
  EXPECT_EQ(Px(image, 0, 0), kRed);
  EXPECT_EQ(Px(image, 18, 18), kRed);
  EXPECT_EQ(Px(image, 19, 19), kCanvas);
  // A special fill is taken as it stands, not as a stock brush.
  CCVisRect white(CRect{0, 0, 20, 20}, kColourWhite, kColourNull, 1, 0, 13);
  EXPECT_EQ(Px(Render(white, 24, 24), 10, 10), kBlack);
}

TEST_F(Shapes, RasterOperations) {
  struct Case {
    int rop;
    unsigned inside;  // a red fill over the 0x808080 canvas
  };
  // Worked per channel with red FF 00 00 over 80 80 80: 13 takes the fill, 6 inverts the canvas
  // (80 becomes 7F), 7 combines both by exclusive or (FF with 80 gives 7F, 00 with 80 gives 80),
  // 11 leaves the canvas, and 1 and 16 give black and white whatever the inputs.
  const Case cases[] = {{13, kRed}, {6, 0x7F7F7F}, {7, 0x7F8080}, {11, kCanvas}, {1, 0x000000}, {16, kWhite}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rop);
    CCVisRect rect(CRect{0, 0, 20, 20}, 0x0000FF, 0, 1, 0, c.rop);
    EXPECT_EQ(Px(Render(rect, 24, 24), 10, 10), c.inside);
  }
}

TEST_F(Shapes, BackgroundFillsTheRepaintedArea) {
  CCVisRectBack back;
  QImage image = testing::Canvas(30, 30);
  QPainter painter(&image);
  // The rectangle passed in is what gets filled, with its right and bottom edges excluded: pixel 9
  // is white, pixel 10 still canvas.
  back.Draw(painter, CRect{2, 2, 10, 10}, 0);
  painter.end();
  EXPECT_EQ(Px(image, 2, 2), kWhite);
  EXPECT_EQ(Px(image, 9, 9), kWhite);
  EXPECT_EQ(Px(image, 10, 10), kCanvas);
  EXPECT_EQ(Px(image, 1, 1), kCanvas);

  // A fill of 0 is the colour black, not a missing fill.
  CCVisRect black(CRect{0, 0, 20, 20}, 0, 0, 1, 0, 13);
  EXPECT_EQ(Px(Render(black, 24, 24), 10, 10), kBlack);

  CCVisRectBack everywhere(0x0000FF);
  // This frame spans the whole int range, so right - left would overflow an int. Drawing has to
  // work from the repainted area.
  EXPECT_EQ(everywhere.Frame(), (CRect{INT_MIN, INT_MIN, INT_MAX, INT_MAX}));
  QImage all = testing::Canvas(10, 10);
  QPainter p2(&all);
  everywhere.Draw(p2, CRect{0, 0, 10, 10}, 0);
  p2.end();
  EXPECT_EQ(Px(all, 9, 9), kRed);
}

TEST_F(Shapes, HighlightBorderComesBeforeTheRectangle) {
  CCVisRect rect(CRect{10, 10, 30, 30}, kColourWhite, 0, 1, 0, 13);
  rect.SetState(VOS_HIGHLIGHTABLE, 1);
  rect.SetState(VOS_HIGHLIGHTED, 1);
  QImage image = Render(rect, 40, 40);
  // The border lies outside the frame, two pixels deep: black at 8, yellow at 9, then the
  // rectangle's own outline at 10. On the right, yellow starts at 30, the first pixel past the
  // frame.
  EXPECT_EQ(Px(image, 7, 20), kCanvas);
  EXPECT_EQ(Px(image, 8, 20), kBlack);
  EXPECT_EQ(Px(image, 9, 20), 0xFFFF00u);
  EXPECT_EQ(Px(image, 10, 20), kBlack);
  EXPECT_EQ(Px(image, 20, 20), kWhite);
  EXPECT_EQ(Px(image, 30, 20), 0xFFFF00u);
  EXPECT_EQ(Px(image, 31, 20), kBlack);
}

TEST_F(Shapes, MenuFrameTakesTheManagersMargin) {
  struct Case {
    const char* name;
    int margin;  // -1: no manager
    std::vector<unsigned> row;  // row 30, x 0 to 20
  };
  // The red band is as wide as the margin. It is 10 pixels without a manager, and the white pixel
  // that follows moves with it: x = 14 without a manager, x = 3 with margin 3. Each row adds up to
  // 21 pixels.
  const Case cases[] = {
      {"no manager", -1, Runs({{10, kRed}, {4, kCanvas}, {1, kWhite}, {6, kCanvas}})},
      {"margin 1", 1, Runs({{1, kRed}, {20, kCanvas}})},
      {"new manager", 3, Runs({{3, kRed}, {1, kWhite}, {17, kCanvas}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCVisMgr mgr;
    CCVisOwner owner;
    CCVisRectMenuFr frame(0x0000FF, CRect{0, 0, 60, 60});
    if (c.margin >= 0) {
      // Margin 3 is what a new manager already has, so that case skips grid_set and tests the
      // default.
      if (c.margin != 3) mgr.grid_set(-1, -1, c.margin, -1);
      CCVis::Connect(&owner, &mgr, &frame, 2);
    }
    EXPECT_EQ(Row(Render(frame, 64, 64), 30, 20), c.row);
    // frame is a local object, so it leaves the lists before it is destroyed at the end of the
    // pass.
    CCVis::Disconnect(&frame, 1);
  }
}

TEST_F(Shapes, BevelsRaisedAndSunken) {
  struct Case {
    bool raised;
    unsigned left, right, inLeft, inRight;
  };
  // Raised puts light on the left and button text black on the right, with the dark colour inside
  // the right edge and the face colour reaching the left inner column. Sunken swaps the outer pair
  // and has the dark and button colours inside.
  const Case cases[] = {{false, kBlack, kWhite, 0x808080, 0xC0C0C0}, {true, kWhite, kBlack, 0x0000FF, 0x808080}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raised);
    CCVisRectBevel bevel(0xFF0000, CRect{0, 0, 20, 20});
    bevel.SetState(VOS_RAISED, c.raised ? 1 : 0);
    QImage image = Render(bevel, 24, 24);
    EXPECT_EQ(Px(image, 0, 10), c.left);
    EXPECT_EQ(Px(image, 19, 10), c.right);
    EXPECT_EQ(Px(image, 1, 10), c.inLeft);
    EXPECT_EQ(Px(image, 18, 10), c.inRight);
    EXPECT_EQ(Px(image, 10, 10), 0x0000FFu);
    // The bevel uses the full frame up to pixel 19, unlike a one-pixel outline, which stops at 18.
    EXPECT_EQ(Px(image, 20, 10), kCanvas);
  }
}

TEST_F(Shapes, EllipseAndItsRegion) {
  CCVisEllipse ellipse(CRect{0, 0, 40, 30}, kColourWhite, 0, 1, 0, 13);
  QImage image = Render(ellipse, 44, 34);
  EXPECT_EQ(Px(image, 20, 15), kWhite);
  EXPECT_EQ(Px(image, 0, 0), kCanvas);
  EXPECT_EQ(Px(image, 38, 28), kCanvas);
  bool outline = false;
  // Any of the first four columns will do, so the test does not depend on how the curve is rounded
  // to pixels.
  for (int x = 0; x < 4; ++x) outline = outline || Px(image, x, 14) == kBlack;
  EXPECT_TRUE(outline);
  EXPECT_TRUE(ellipse.Region().contains(QPoint(20, 15)));
  // Point (1, 1) is inside the frame but outside the curve: the region follows the ellipse, not
  // its box.
  EXPECT_FALSE(ellipse.Region().contains(QPoint(1, 1)));

  CCVisEllipse hollow(CRect{0, 0, 40, 30}, kColourWhite, kColourNull, 1, 0, 13);
  QImage noOutline = Render(hollow, 44, 34);
  for (int x = 0; x < 4; ++x) EXPECT_NE(Px(noOutline, x, 14), kBlack);
}

TEST_F(Shapes, TextBackground) {
  CCVisText clear("Wm", CRect{0, 0, 60, 30}, kColourNull, DT_LEFT, 0);
  CCVisText white("Wm", CRect{0, 0, 60, 30}, 0x00FFFFFF, DT_LEFT, 0);
  QImage a = Render(clear, 64, 34);
  QImage b = Render(white, 64, 34);
  EXPECT_EQ(Px(a, 0, 0), kCanvas);
  EXPECT_EQ(Px(b, 0, 0), kWhite);
  // The background covers the text's cells, not the frame: (50, 25) is inside the frame and still
  // canvas.
  EXPECT_EQ(Px(b, 50, 25), kCanvas);  // beyond the text's cells
  int dark = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) dark += qGray(b.pixel(x, y)) < 100 ? 1 : 0;
  // Glyph shapes depend on the installed font, so the test asks just for some dark pixels near the
  // start of the text.
  EXPECT_GT(dark, 0);
}

TEST_F(Shapes, BareSegmentDrawsOnlyWhenOn) {
  // The two values sit on either side of the limit: 5 draws nothing, 6 draws.
  for (VALUE v : {5, 6}) {
    CCLine segment;
    CPoint a{1, 5}, b{15, 5};
    segment.Set(&a, &b);
    segment.value = v;
    QImage image = testing::Canvas(20, 10);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    segment.Draw(painter);
    painter.end();
    EXPECT_EQ(Px(image, 8, 5), v > 5 ? kBlack : kCanvas);
  }
}

TEST_F(Shapes, LineStretchesItsPointsToTheFrame) {
  CCVisLine line(CRect{0, 0, 5, 5}, 0, 0, 1, 0, 13);
  line.Add({0, 0});
  line.Add({10, 0});
  line.Add({10, 10});
  // The scale is the frame's size less one, divided by the extent of the points: (21 - 1) / 10 = 2
  // across and (11 - 1) / 10 = 1 down.
  line.SetFrame(CRect{100, 100, 121, 111}, 1);
  EXPECT_EQ(line.HScale(), 2.0f);
  EXPECT_EQ(line.VScale(), 1.0f);
  EXPECT_EQ(line.Origin(), (CPoint{100, 100}));
  // The same size again only moves the origin.
  line.SetFrame(CRect{110, 100, 131, 111}, 1);
  EXPECT_EQ(line.Origin(), (CPoint{110, 100}));
  EXPECT_EQ(line.HScale(), 2.0f);

  // Without points, or without an extent on an axis, the scale stays.
  CCVisLine empty;
  empty.SetFrame(CRect{0, 0, 50, 50}, 1);
  EXPECT_EQ(empty.HScale(), 1.0f);
  CCVisLine flat(CRect{0, 0, 5, 5}, 0, 0, 1, 0, 13);
  flat.Add({0, 0});
  flat.Add({10, 0});
  // The points have no height, so the vertical scale stays 1 although the frame is 40 high; the
  // frame still takes the size asked for.
  flat.SetFrame(CRect{0, 0, 21, 40}, 1);
  EXPECT_EQ(flat.HScale(), 2.0f);
  EXPECT_EQ(flat.VScale(), 1.0f);
  EXPECT_EQ(flat.Frame(), (CRect{0, 0, 21, 40}));

  CCVisLine placed(CRect{0, 0, 5, 5}, 0, 0, 1, 0, 13);
  placed.Add({3, 4});
  placed.Add({3, 10});
  placed.SetScales(2.5f, 1.0f);
  placed.SetOrigin({100, 50});
  // Each coordinate is scaled, cut to a whole number and added to the origin: 3 * 2.5 = 7.5
  // becomes 7, giving 107, and 4 * 1 + 50 gives 54.
  EXPECT_EQ(placed.Placed({3, 4}), (CPoint{107, 54}));
  QImage image = testing::Canvas(120, 70);
  QPainter painter(&image);
  EXPECT_EQ(placed.Draw(painter, placed.Frame(), 0), 1);
  painter.end();
  EXPECT_EQ(Px(image, 107, 54), kBlack);
  EXPECT_EQ(Px(image, 107, 57), kBlack);
  EXPECT_EQ(Px(image, 106, 54), kCanvas);
  // The points as stored must not show up; the line appears at its placed position alone.
  EXPECT_EQ(Px(image, 3, 4), kCanvas);
}

TEST_F(Shapes, LineIsSolidWhateverItsPenStyle) {
  // A horizontal, a vertical and a diagonal segment of a one-pixel line, in
  // every pen style: each pixel along them is in the pen colour.
  for (int style = 0; style <= 4; ++style) {
    SCOPED_TRACE(style);
    CCVisLine line(CRect{0, 0, 5, 5}, 0, 0xFF, 1, style, 13);
    line.Add({2, 2});
    line.Add({60, 2});
    line.Add({60, 40});
    line.Add({22, 2});
    QImage image = testing::Canvas(70, 50);
    QPainter painter(&image);
    EXPECT_EQ(line.Draw(painter, line.Frame(), 0), 1);
    painter.end();
    // The straight runs pixel by pixel; the diagonal one pixel in every
    // column it crosses.
    int gaps = 0;
    for (int x = 2; x < 60; ++x) gaps += Px(image, x, 2) == kRed ? 0 : 1;
    for (int y = 3; y < 40; ++y) gaps += Px(image, 60, y) == kRed ? 0 : 1;
    // The diagonal from (60, 40) to (22, 2) passes column x at row x - 20, so columns 23 to 59
    // meet it in rows 3 to 39. The search starts at row 3 because the horizontal segment in row 2
    // would otherwise count as a hit in every column.
    for (int x = 23; x < 60; ++x) {
      bool crossed = false;
      for (int y = 3; y < 40; ++y) crossed = crossed || Px(image, x, y) == kRed;
      gaps += crossed ? 0 : 1;
    }
    EXPECT_EQ(gaps, 0);
  }
}

TEST_F(Shapes, LineOffsetMovesPointsWhileMoveToMovesOnlyTheFrame) {
  CCVisLine line(CRect{0, 0, 11, 11}, 0, 0, 1, 0, 13);
  line.Add({0, 0});
  line.Add({10, 10});
  line.SetOrigin({1, 1});
  // This Offset rewrites the stored points, (10, 10) becoming (15, 15), and shifts the frame, but
  // leaves the origin alone.
  line.Offset(5, 5);
  EXPECT_EQ(line.Points()[1], (CPoint{15, 15}));
  EXPECT_EQ(line.Origin(), (CPoint{1, 1}));
  EXPECT_EQ(line.Frame(), (CRect{5, 5, 16, 16}));

  CPoint target{50, 50};
  line.MoveTo(&target, 0);
  // The frame keeps its size of 11 and lands one pixel before the target on both axes.
  EXPECT_EQ(line.Frame(), (CRect{49, 49, 60, 60}));
  EXPECT_EQ(line.MouseRect(), line.Frame());
  EXPECT_EQ(line.Points()[1], (CPoint{15, 15}));
  CPoint d{1, 2};
  // The cast selects the base class's Offset, which takes a point. It moves the frame by (1, 2)
  // and, unlike the line's own Offset with two numbers, leaves the points where they are.
  static_cast<CCVisObj&>(line).Offset(&d, 0);
  EXPECT_EQ(line.Frame(), (CRect{50, 51, 61, 62}));
  EXPECT_EQ(line.Points()[1], (CPoint{15, 15}));
}

TEST_F(Shapes, LineZeroCopyAndFrame) {
  CCVisLine src(CRect{0, 0, 5, 5}, 0, 0, 3, 0, 13);
  src.Add({0, 0});
  src.Add({10, 0});
  CCVisLine dst;
  dst.Add({7, 7});
  dst.Copy(&src);
  // Copy appends: the point already in dst stays first and the two from src follow. The pen width
  // is taken over, and the region is filled without a call to calc_frame.
  ASSERT_EQ(dst.Points().size(), 3u);
  EXPECT_EQ(dst.Points()[0], (CPoint{7, 7}));
  EXPECT_EQ(dst.Points()[2], (CPoint{10, 0}));
  EXPECT_EQ(dst.PenWidth(), 3);
  EXPECT_FALSE(dst.Region().isEmpty());

  src.calc_frame();
  const CRect f = src.Frame();
  // A pen 3 wide reaches one pixel to each side of the points, so the frame has to span at least
  // -1 to 12 across, the right edge being excluded (10 + 1 + 1). The checks are bounds rather than
  // exact values, so a roomier frame passes too.
  EXPECT_LE(f.left, -1);
  EXPECT_GE(f.right, 12);
  EXPECT_LE(f.top, -1);
  EXPECT_GE(f.bottom, 2);
  EXPECT_TRUE(src.Region().contains(QPoint(5, 0)));
  EXPECT_FALSE(src.Region().contains(QPoint(5, 4)));

  // Scales and origin are moved off their defaults first, so that the checks below can tell a
  // reset from values that never changed.
  src.SetScales(3.0f, 4.0f);
  src.SetOrigin({9, 9});
  src.SetZero();
  EXPECT_TRUE(src.Points().empty());
  EXPECT_EQ(src.Origin(), (CPoint{0, 0}));
  EXPECT_EQ(src.HScale(), 1.0f);
  EXPECT_EQ(src.VScale(), 1.0f);
}

// Pen styles 1 to 4 draw their patterns along the top edge of a one-pixel
// outline from the top left corner on; the gaps keep the canvas. A wider
// pen draws solid, as the system's does.
TEST_F(Shapes, StyledPensDrawTheirPatterns) {
  // The 48 pixels hold whole repeats of each pattern: styles 1, 3 and 4 repeat every 24 pixels,
  // style 2 every 6.
  const struct {
    int style;
    std::vector<unsigned> row;  // row 0, x 0 to 47
  } cases[] = {
      {1, Runs({{18, kBlack}, {6, kCanvas}, {18, kBlack}, {6, kCanvas}})},
      {2, Runs({{3, kBlack}, {3, kCanvas}, {3, kBlack}, {3, kCanvas}, {3, kBlack}, {3, kCanvas}, {3, kBlack},
                {3, kCanvas}, {3, kBlack}, {3, kCanvas}, {3, kBlack}, {3, kCanvas}, {3, kBlack}, {3, kCanvas},
                {3, kBlack}, {3, kCanvas}})},
      {3, Runs({{9, kBlack}, {6, kCanvas}, {3, kBlack}, {6, kCanvas}, {9, kBlack}, {6, kCanvas}, {3, kBlack},
                {6, kCanvas}})},
      {4, Runs({{9, kBlack}, {3, kCanvas}, {3, kBlack}, {3, kCanvas}, {3, kBlack}, {3, kCanvas}, {9, kBlack},
                {3, kCanvas}, {3, kBlack}, {3, kCanvas}, {3, kBlack}, {3, kCanvas}})},
  };
  QImage sheet = testing::Canvas(240, 140, 0xFFE0E0E0);
  QPainter painter(&sheet);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    CCVisRect rect(CRect{0, 0, 60, 30}, kColourNull, 0, 1, c.style, 13);
    QImage image = Render(rect, 64, 34);
    EXPECT_EQ(Row(image, 0, 47), c.row);
    EXPECT_EQ(Px(image, 30, 15), kCanvas);  // hollow
    // A wider pen of the style is solid; an ellipse is styled too.
    CCVisRect wide(CRect{0, 0, 60, 30}, kColourNull, 0, 2, c.style, 13);
    EXPECT_EQ(Row(Render(wide, 64, 34), 0, 47), Runs({{48, kBlack}}));
    // Each style gets its own column on the sheet, 50 wide with a gap of 5: style 1 starts at x =
    // 10, style 4 at x = 175.
    CCVisRect onSheet(CRect{10 + 55 * (c.style - 1), 10, 60 + 55 * (c.style - 1), 60}, kColourWhite, 0, 1, c.style,
                      13);
    CCVisEllipse ellipse(CRect{10 + 55 * (c.style - 1), 70, 60 + 55 * (c.style - 1), 120}, kColourNull, 0xFF, 1,
                         c.style, 13);
    onSheet.Draw(painter, onSheet.Frame(), 0);
    ellipse.Draw(painter, ellipse.Frame(), 0);
    auto redPixels = [](const QImage& image) {
      int n = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += Px(image, x, y) == kRed ? 1 : 0;
      return n;
    };
    CCVisEllipse styled(CRect{0, 0, 50, 50}, kColourNull, 0xFF, 1, c.style, 13);
    CCVisEllipse solid(CRect{0, 0, 50, 50}, kColourNull, 0xFF, 1, 0, 13);
    const int dotted = redPixels(Render(styled, 54, 54)), whole = redPixels(Render(solid, 54, 54));
    EXPECT_GT(dotted, 0);
    // The densest pattern, style 1, has 18 of 24 pixels on, or 75 percent. The limit of 90 percent
    // leaves room for rounding along the curve while still telling a styled outline from a solid
    // one.
    EXPECT_LT(dotted, whole * 9 / 10);
  }
  painter.end();
  int gaps = 0;
  // The outline's top edge: 49 pixels (the frame less the pen's width), 18 on and 6 off.
  for (int x = 10; x < 59; ++x) gaps += Px(sheet, x, 10) == 0xE0E0E0 ? 1 : 0;
  // The 49 pixels are two repeats of 24 and one more lit pixel, so 2 * 6 gaps. They are counted in
  // the sheet's grey, which means the rectangle's white fill must not show through the gaps of its
  // outline.
  EXPECT_EQ(gaps, 12);
  QLabel label;
  label.setPixmap(QPixmap::fromImage(sheet));
  label.resize(sheet.size());
  EXPECT_TRUE(std::filesystem::exists(arrabel::testing::SaveScreenshot(label, "shapery_styled_pens")));
}

TEST_F(Shapes, ScreenshotOfEveryShapeKind) {
  QImage image = testing::Canvas(420, 120, 0xFFE0E0E0);
  QPainter painter(&image);
  painter.setPen(Qt::black);
  CCVisRect rect(CRect{10, 10, 60, 60}, 0x00FFFF, 0xFF0000, 3, 0, 13);
  CCVisRect highlighted(CRect{70, 10, 120, 60}, kColourWhite, 0, 1, 0, 13);
  highlighted.SetState(VOS_HIGHLIGHTABLE, 1);
  highlighted.SetState(VOS_HIGHLIGHTED, 1);
  CCVisRectBevel bevel(kColourLightGrey, CRect{130, 10, 180, 60});
  CCVisRectMenuFr menu(0x008000, CRect{190, 10, 250, 70});
  CCVisEllipse ellipse(CRect{260, 10, 320, 60}, 0x00FF00, 0, 2, 0, 13);
  CCVisText text("Shapery", CRect{330, 10, 410, 40}, 0x00FFFFFF, DT_CENTER, 1);
  CCVisLine line(CRect{10, 70, 11, 71}, 0, 0xFF, 2, 0, 13);
  line.SetOrigin({10, 70});
  line.Add({0, 0});
  line.Add({20, 30});
  line.Add({40, 0});
  // Stretches the 40 by 30 extent of the points over the 100 by 40 frame, with scales of 99 / 40
  // and 39 / 30. This has to come after the points are added, since without them the scale would
  // stay at 1.
  line.SetFrame(CRect{10, 75, 110, 115}, 1);
  CCVisPoligon polygon;
  polygon.Add({0, 0});
  polygon.Add({30, 10});
  polygon.Add({10, 30});
  // The first vertex is given again to close the outline.
  polygon.Add({0, 0});
  polygon.SetOrigin({130, 75});
  CCVisObj plain;
  plain.setInitialFrame({330, 60, 400, 110});
  CCVisRect selectedRect(CRect{260, 75, 310, 110}, kColourWhite, 0, 1, 0, 13);
  selectedRect.SetState(VOS_SELECTED, 1);
  std::vector<CCVisObj*> all{&rect, &highlighted, &bevel, &menu, &ellipse, &text, &line, &polygon, &plain,
                             &selectedRect};
  for (CCVisObj* o : all) o->Draw(painter, o->Frame(), 0);
  // The object has no manager, so its handles are on no list and are drawn by hand, after the
  // shapes so that they lie on top. The step of 2 matters: the odd slots are null.
  for (int i = 0; i < 8; i += 2) selectedRect.Selection()->Handle(i)->Draw(painter, {}, 0);
  painter.end();
  // The handle covers 257 to 263 by 72 to 78. Without it, this pixel would show the rectangle's
  // own black outline, 0x000000.
  EXPECT_EQ(Px(image, 260, 75), 0x040000u);  // a handle's corner
  QLabel label;
  label.setPixmap(QPixmap::fromImage(image));
  label.resize(image.size());
  auto file = arrabel::testing::SaveScreenshot(label, "shapery_shape_kinds");
  EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace shapery
