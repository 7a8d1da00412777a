// An element picture drawn into a window: scaled to fit, centred, on black.

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <cstring>
#include <vector>

#include "analysislib/Spotline.h"

namespace {

TEST(ScaleDibToWindow, TenBySevenFillsTheWidthOfASquareWindowCentredOnBlack) {
  // A 10 x 7 element DIB whose picture row r holds code r + 8 (none of them black).
  std::vector<std::uint8_t> dib(1148, 0);
  spotline::BITMAPINFOHEADER header;
  header.biWidth = 10;
  header.biHeight = 7;
  header.biClrUsed = header.biClrImportant = 256;
  std::memcpy(dib.data(), &header, sizeof header);
  std::memcpy(dib.data() + 40, spotline::GetLutPseudo(), 64);
  for (int r = 0; r < 7; ++r) std::memset(dib.data() + 1064 + 12 * (6 - r), r + 8, 10);

  QWidget window;
  window.resize(300, 300);
  window.show();
  ASSERT_EQ(spotline::ScaleDIBToWindow(dib.data(), &window), 1);
  const QImage shot = window.grab().toImage();
  auto colour = [](int code) {
    return QColor::fromRgb(spotline::GetRGBColor(1, code) & 0xFF, (spotline::GetRGBColor(1, code) >> 8) & 0xFF,
                           spotline::GetRGBColor(1, code) >> 16)
               .rgb() &
           0xFFFFFF;
  };
  auto at = [&](int x, int y) { return shot.pixel(x, y) & 0xFFFFFF; };
  // 300 x 210 at (0, 45): black above and below, each picture row 30 pixels high.
  EXPECT_EQ(at(150, 44), 0u);
  EXPECT_EQ(at(150, 255), 0u);
  for (int r = 0; r < 7; ++r) {
    EXPECT_EQ(at(0, 45 + 30 * r), colour(r + 8)) << r;
    EXPECT_EQ(at(299, 45 + 30 * r + 29), colour(r + 8)) << r;
  }
  EXPECT_EQ(spotline::ScaleDIBToWindow(dib.data(), nullptr), 0);
}

}  // namespace
