/*
 * Turns the slide's 16-bit images into the 8-bit bitmaps that the two panes draw, and supplies
 * grid geometry and report thumbnails from the same shared document. A pane holds a borrowed image
 * pointer and a bitmap made from it: ShowInPane swaps the pointer and drops the bitmap, and
 * EnsurePaneBitmaps or RenderPane builds it again in the current display mode. Repaints go through
 * the View hooks, so nothing here needs a window. ResampleImage scales the recordings for the
 * thumbnails, whose file names stay in the document until DeleteReportThumbnails.
 */
#include "imageanalysis/duroviv/Document.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

#include "analysislib/Spotline.h"
#include "imageanalysis/duroviv/Analysis.h"
#include "imageanalysis/duroviv/Localise.h"
#include "imageanalysis/duroviv/Results.h"
#include "imageanalysis/duroviv/Scans.h"
#include "imageanalysis/duroviv/Services.h"
#include "platform/core/Paths.h"

namespace duroviv {

namespace {

// The log2 class of every 16-bit value.
const std::array<std::uint8_t, 65536>& ClassTable() {
  // Built on the first call and kept for the life of the program; the language makes this first
  // initialisation safe across threads.
  static const std::array<std::uint8_t, 65536> table = [] {
    std::array<std::uint8_t, 65536> t{};
    for (int v = 0; v < 65536; ++v) t[v] = static_cast<std::uint8_t>(Log2Class(static_cast<std::uint16_t>(v)));
    return t;
  }();
  return table;
}

// Integer mix of two colours, exact at i = 0 and truncated toward zero elsewhere. From (0, 0, 0)
// to (0, 113, 150) with i = 32 of 64 it gives (0, 56, 75). span must not be 0.
QRgb Between(QRgb a, QRgb b, int i, int span) {
  auto mix = [&](int ca, int cb) { return ca + (cb - ca) * i / span; };
  return qRgb(mix(qRed(a), qRed(b)), mix(qGreen(a), qGreen(b)), mix(qBlue(a), qBlue(b)));
}

// Prefers the hook for a single pane, falls back to the one that repaints everything, and does
// nothing when neither is set.
void RepaintPane(int pane) {
  if (View().refreshPane)
    View().refreshPane(pane);
  else if (View().refresh)
    View().refresh();
}

}  // namespace

// The one shared mode, handed out by reference. Write it through SelectDisplayMode, which keeps
// other values out.
int& DisplayMode() {
  static int mode = 0;
  return mode;
}

// Flipping bit 0x4000 or 0x2000 of a valid mode gives another valid one, for example 0x8000 ^
// 0x4000 = 0xC000, so the menu toggles pass this test.
bool SelectDisplayMode(int mode) {
  if (mode != kLog2Colour && mode != kLog2Grey && mode != kLinearColour && mode != kLinearGrey) return false;
  DisplayMode() = mode;
  return true;
}

QList<QRgb> ModeColours(int mode) {
  QList<QRgb> colours;
  switch (mode) {
    case kLog2Colour: {
      const auto* lut = spotline::GetLutPseudo();
      for (int i = 0; i < 16; ++i) colours.push_back(qRgb(lut[i].rgbRed, lut[i].rgbGreen, lut[i].rgbBlue));
      break;
    }
    case kLog2Grey: {
      static const int greys[16] = {0, 0, 18, 37, 55, 73, 91, 110, 128, 146, 165, 183, 201, 219, 238, 255};
      for (int g : greys) colours.push_back(qRgb(g, g, g));
      break;
    }
    // The four stretches give entries 0 to 254, each leaving out its own end colour because the
    // next stretch starts with it. The last row is therefore added by hand as entry 255.
    case kLinearColour: {
      // A smooth course through the table's fixed rows.
      const int at[5] = {0, 64, 128, 192, 255};
      const QRgb rows[5] = {qRgb(0, 0, 0), qRgb(0, 113, 150), qRgb(202, 179, 5), qRgb(244, 73, 0),
                            qRgb(255, 255, 255)};
      for (int k = 0; k < 4; ++k)
        for (int i = at[k]; i < at[k + 1]; ++i) colours.push_back(Between(rows[k], rows[k + 1], i - at[k], at[k + 1] - at[k]));
      colours.push_back(rows[4]);
      break;
    }
    case kLinearGrey:
      for (int i = 0; i < 256; ++i) colours.push_back(qRgb(i, i, i));
      break;
    // An unknown mode yields an empty table.
    default:
      break;
  }
  return colours;
}

int CheckGeometry(bool requireGrids) {
  const GridRecord& r = Document().grid;
  if (!r.geometry.IsValid()) return 0;
  if (requireGrids && (r.grids.empty() || static_cast<int>(r.grids.size()) < r.geometry.Subarrays())) return 0;
  // The test is written as a negated range so that NaN fails too: every comparison with NaN is
  // false. Without requireGrids an empty list passes.
  for (const GridBox& b : r.grids)
    for (double v : {b.left, b.top, b.right, b.bottom})
      if (!(v >= 0 && v <= kMaxImageSide)) return 0;
  return 1;
}

// The box edges run through the centres of the outermost positions, so n positions span n - 1
// intervals. Ten elements across with a border make 12 positions and 11 intervals: a box 110 wide
// has a pitch of 10. Without the border there are 9 intervals.
void GetElementPitch(const GridBox& box, double& dx, double& dy) {
  dx = dy = 0;
  const Geometry& g = Document().grid.geometry;
  if (!g.IsValid()) return;
  const int across = g.Border ? g.NumElmHorz + 1 : g.NumElmHorz - 1;
  const int down = g.Border ? g.NumElmVert + 1 : g.NumElmVert - 1;
  if (across <= 0 || down <= 0) return;
  dx = (box.right - box.left) / across;
  dy = (box.bottom - box.top) / down;
}

void GetElementPositions(const GridBox& box, std::vector<double>& xs, std::vector<double>& ys) {
  xs.clear();
  ys.clear();
  double dx, dy;
  GetElementPitch(box, dx, dy);
  // Both lists stay empty when there is no pitch, which includes a box without width or height.
  if (dx == 0 || dy == 0) return;
  const Geometry& g = Document().grid.geometry;
  for (int i = 0; i < g.NumElmHorz + 2 * g.Border; ++i) xs.push_back(box.left + i * dx);
  for (int j = 0; j < g.NumElmVert + 2 * g.Border; ++j) ys.push_back(box.top + j * dy);
}

// The size is that of the image shown in pane 0, while channel 1 only decides whether there is a
// size at all. The division truncates: 1001 columns at 50 percent give 500.
void GetDisplaySize(int& width, int& height) {
  width = height = 0;
  const SlideDocument& doc = Document();
  const Image16* image = doc.paneImage[0];
  if (!image || !Channel1Image().IsValid() || Channel1Image().PixelCount() == 0) return;
  width = image->Width() * doc.zoomPercent / 100;
  height = image->Height() * doc.zoomPercent / 100;
}

QImage RenderImage(const Image16& image, int mode) {
  QImage bitmap;
  RenderImage(image, mode, bitmap);
  return bitmap;
}

bool RenderImage(const Image16& image, int mode, QImage& bitmap) {
  if (!image.IsValid() || image.PixelCount() == 0) {
    bitmap = QImage();
    return false;
  }
  const int w = image.Width(), h = image.Height();
  // A bitmap of the size already is drawn again in place.
  if (bitmap.width() != w || bitmap.height() != h || bitmap.format() != QImage::Format_Indexed8)
    bitmap = QImage(w, h, QImage::Format_Indexed8);
  // An allocation that fails leaves a null image, which has no bits to write to.
  if (bitmap.isNull()) return false;
  // Set on every call, since a bitmap drawn again in place may still carry the colours of another
  // mode.
  bitmap.setColorTable(ModeColours(mode));
  if (mode & 0x4000) {
    // The largest value decides the shift, found band by band.
    std::vector<std::uint16_t> bandMax(static_cast<std::size_t>(h), 0);
    // Each row has its own slot in bandMax, so the bands never write to the same element.
    ForRowBands(h, 64, [&](int y0, int y1) {
      const int width = w;
      for (int y = y0; y < y1; ++y) {
        const std::uint16_t* row = image.Row(y);
        std::uint16_t m = 0;
        for (int x = 0; x < width; ++x) m = std::max(m, row[x]);
        bandMax[y] = m;
      }
    });
    // The pixel count tested above is not 0, so there is at least one row to look at. A largest
    // value of 1000 gives shift 2 (1000 >> 2 = 250), 40000 gives 8 (156), and anything up to 255
    // gives 0.
    const int largest = *std::max_element(bandMax.begin(), bandMax.end());
    int shift = 0;
    while ((largest >> shift) >= 256) ++shift;
    // Locals, not captures: the byte stores could otherwise alias them and
    // keep the loop from being vectorised.
    std::uint8_t* const bits = bitmap.bits();
    // Scan lines of a QImage are padded to 32 bits, so rows must be stepped by the stride: a width
    // of 1001 has a stride of 1004.
    const qsizetype stride = bitmap.bytesPerLine();
    ForRowBands(h, 64, [&image, bits, stride, w, shift](int y0, int y1) {
      for (int y = y0; y < y1; ++y) {
        const std::uint16_t* __restrict row = image.Row(y);
        std::uint8_t* __restrict out = bits + y * stride;
        for (int x = 0; x < w; ++x) out[x] = static_cast<std::uint8_t>(row[x] >> shift);
      }
    });
  } else {
    // The table has an entry for every 16-bit value, so no pixel can index past its end.
    const std::uint8_t* const table = ClassTable().data();
    // bits() detaches a QImage that shares its data, so it is called once here, before the bands
    // write through the pointer.
    std::uint8_t* const bits = bitmap.bits();
    const qsizetype stride = bitmap.bytesPerLine();
    ForRowBands(h, 64, [&image, bits, stride, w, table](int y0, int y1) {
      for (int y = y0; y < y1; ++y) {
        const std::uint16_t* __restrict row = image.Row(y);
        std::uint8_t* __restrict out = bits + y * stride;
        for (int x = 0; x < w; ++x) out[x] = table[row[x]];
      }
    });
  }
  return true;
}

// Draws the bitmap anew even when one exists. The pane index is not checked and must be 0 or 1.
int RenderPane(int pane) {
  SlideDocument& doc = Document();
  if (DisplayMode() == 0) SelectDisplayMode(kLog2Colour);
  const Image16* image = doc.paneImage[pane];
  if (!image) {
    doc.paneBitmap[pane] = QImage();
    return 0;
  }
  return RenderImage(*image, DisplayMode(), doc.paneBitmap[pane]) ? 1 : 0;
}

// Both images are checked before either is rendered. A bitmap that exists is taken as current, so
// code that changes the pixels or the mode must release or render it itself.
int EnsurePaneBitmaps() {
  SlideDocument& doc = Document();
  for (int pane = 0; pane < 2; ++pane)
    if (!doc.paneImage[pane] || !doc.paneImage[pane]->IsValid()) return pane + 1;
  for (int pane = 0; pane < 2; ++pane)
    if (doc.paneBitmap[pane].isNull() && !RenderPane(pane)) return pane + 3;
  return 0;
}

void ReleasePaneBitmap(int pane) {
  Document().paneBitmap[pane] = QImage();
}

void RefreshPane(int pane) {
  RepaintPane(pane);
}

void RefreshPanes() {
  RepaintPane(0);
  RepaintPane(1);
}

// Only the pointer is stored, so the image must outlive its stay in the pane. The old bitmap goes
// first; otherwise EnsurePaneBitmaps would find it and keep the previous picture.
void ShowInPane(int pane, const Image16* image) {
  ReleasePaneBitmap(pane);
  Document().paneImage[pane] = image;
  RefreshPane(pane);
}

void ShowChannels(const Image16* image1, const Image16* image2) {
  ShowInPane(0, image1);
  ShowInPane(1, image2);
}

// Both panes are emptied before the first repaint, so no repaint meets a half-reset pair.
void ResetPanes() {
  SlideDocument& doc = Document();
  for (int pane = 0; pane < 2; ++pane) {
    ReleasePaneBitmap(pane);
    doc.paneImage[pane] = nullptr;
  }
  RefreshPanes();
}

void ClearGrids() {
  SlideDocument& doc = Document();
  doc.grid.grids.clear();
  doc.grid.selected = -1;
  if (!doc.paneBitmap[0].isNull() || !doc.paneBitmap[1].isNull()) RefreshPanes();
}

void DeleteContents() {
  SlideDocument& doc = Document();
  for (int pane = 0; pane < 2; ++pane) {
    // Only the pointers are dropped here; the images themselves are not freed.
    doc.paneImage[pane] = nullptr;
    doc.paneBitmap[pane] = QImage();
    doc.paneOffsetX[pane] = doc.paneOffsetY[pane] = 0;
  }
  doc.zoomPercent = 100;
  Analysis().analysed = false;
  Analysis().elements.clear();
  Blobs().blobs.clear();
  // The report pictures are the recordings' too: kept, the next QC report
  // would show the slide as it was before a reload or a rotation.
  DeleteReportThumbnails();
  // Comes after the thumbnails are deleted, because their file names are read from the document.
  doc.Clear();
  // The bitmaps are already null at this point, so this empties the grid list without a repaint.
  ClearGrids();
}

// Positions are kept in 1/1024 of a source pixel. When shrinking, the source is cut into boxes of
// kx by ky pixels whose means are interpolated; when enlarging, the boxes are single pixels.
// Without smooth, the first pixel of the box is taken. The target is left alone when the arguments
// are refused.
bool ResampleImage(const Image16& source, Image16& target, int W, int H, bool smooth) {
  const int w = source.Width(), h = source.Height();
  if (W <= 0 || H <= 0 || !source.IsValid() || w == 0 || h == 0) return false;
  // A target of the size already keeps its pixels.
  if (!(target.Width() == W && target.Height() == H && target.OwnsPixels()) && !target.Allocate(W, H)) return false;
  if (W == w && H == h) {
    target.CopyFrom(source);
    return true;
  }
  // With w = 4000 and W = 1024 the step sx is 4000, or 3.9 pixels, and kx is 3. Column 1 lies at a
  // = 4000: the base is 3 * ((4000 / 1024) / 3) = 3, and frac is (4000 / 3) % 1024 = 309, so it
  // sits 309/1024 of a box past pixel 3.
  const long long sx = static_cast<long long>(w) * 1024 / W, sy = static_cast<long long>(h) * 1024 / H;
  const int kx = sx >= 1024 ? static_cast<int>(sx / 1024) : 1;
  const int ky = sy >= 1024 ? static_cast<int>(sy / 1024) : 1;
  std::vector<int> base(W), frac(W);
  for (int i = 0; i < W; ++i) {
    const long long a = i * sx;
    base[i] = std::min(static_cast<int>(kx * ((a / 1024) / kx)), w - 1);
    frac[i] = static_cast<int>((a / kx) % 1024);
  }
  // The horizontal pass of one source row (columns beyond the last read as
  // the last).
  auto across = [&](const std::uint16_t* row, int* out) {
    auto boxMean = [&](int from) {
      long long sum = 0;
      if (from + kx <= w)
        for (int k = 0; k < kx; ++k) sum += row[from + k];
      else
        for (int k = 0; k < kx; ++k) sum += row[std::min(from + k, w - 1)];
      return static_cast<int>(sum / kx);
    };
    for (int i = 0; i < W; ++i) {
      const int bx = base[i];
      if (!smooth) {
        out[i] = row[bx];
        continue;
      }
      const int a = kx == 1 ? row[bx] : boxMean(bx);
      if (frac[i] == 0) {
        out[i] = a;
        continue;
      }
      const int b = kx == 1 ? row[std::min(bx + 1, w - 1)] : boxMean(bx + kx);
      // Even the largest difference, 65535 * 1023, fits an int. With a = 100, b = 200 and frac 309
      // the result is 100 + (30900 >> 10) = 130.
      out[i] = a + (((b - a) * frac[i]) >> 10);
    }
  };
  // Each band writes only its own target rows and has its own row cache; base and frac are only
  // read.
  ForRowBands(H, 8, [&](int j0, int j1) {
    // The rows of the horizontal pass this band needs, each made once.
    std::vector<int> rows;
    std::vector<int> made;
    // Returns a finished row from the cache or makes it. A full cache is emptied as a whole, so an
    // earlier pointer may lose its contents at the next call.
    auto rowOf = [&](int r) -> const int* {
      for (std::size_t k = 0; k < made.size(); ++k)
        if (made[k] == r) return rows.data() + k * W;
      if (made.size() >= static_cast<std::size_t>(2 * ky + 2)) {
        made.clear();
        rows.clear();
      }
      made.push_back(r);
      rows.resize(made.size() * W);
      across(source.Row(r), rows.data() + (made.size() - 1) * W);
      return rows.data() + (made.size() - 1) * W;
    };
    std::vector<long long> sumA(W), sumB(W);
    // Room for a full cache is reserved up front, so that growing it does not move the rows
    // already handed out.
    rows.reserve(static_cast<std::size_t>(2 * ky + 2) * W);
    for (int j = j0; j < j1; ++j) {
      const long long b = j * sy;
      const int by = std::min(static_cast<int>(ky * ((b / 1024) / ky)), h - 1);
      const int fy = static_cast<int>((b / ky) % 1024);
      std::uint16_t* out = target.Row(j);
      // A row beyond the last is read as the last row of the first box.
      const int last = std::min(by + ky - 1, h - 1);
      auto clampRow = [&](int r) { return r < h ? r : last; };
      if (!smooth || ky == 1) {
        const int* ra = rowOf(by);
        if (!smooth || fy == 0) {
          for (int i = 0; i < W; ++i) out[i] = static_cast<std::uint16_t>(ra[i]);
          continue;
        }
        const int* rb = rowOf(clampRow(by + 1));
        // Fetched again because making rb may have emptied the cache. This second call cannot
        // displace rb: if the cache was just emptied, rb is its only row.
        ra = rowOf(by);
        for (int i = 0; i < W; ++i) out[i] = static_cast<std::uint16_t>(ra[i] + (((rb[i] - ra[i]) * fy) >> 10));
        continue;
      }
      std::fill(sumA.begin(), sumA.end(), 0);
      for (int k = 0; k < ky; ++k) {
        const int* r = rowOf(clampRow(by + k));
        for (int i = 0; i < W; ++i) sumA[i] += r[i];
      }
      if (fy == 0) {
        for (int i = 0; i < W; ++i) out[i] = static_cast<std::uint16_t>(sumA[i] / ky);
        continue;
      }
      std::fill(sumB.begin(), sumB.end(), 0);
      for (int k = 0; k < ky; ++k) {
        const int* r = rowOf(clampRow(by + ky - 1 + k));
        for (int i = 0; i < W; ++i) sumB[i] += r[i];
      }
      for (int i = 0; i < W; ++i) {
        const int a = static_cast<int>(sumA[i] / ky), bb = static_cast<int>(sumB[i] / ky);
        out[i] = static_cast<std::uint16_t>(a + (((bb - a) * fy) >> 10));
      }
    }
  });
  return true;
}

void MakeReportThumbnails() {
  if (ReadUserValue("QC", "DO", "1") == "0") return;
  SlideDocument& doc = Document();
  const Image16* channels[2] = {&Channel1Image(), &Channel2Image()};
  for (int c = 0; c < 2; ++c) {
    // A name already set means the file was made earlier. The pane only decides whether a channel
    // gets a thumbnail; the pixels come from the channel's recording.
    if (!doc.paneImage[c] || !doc.thumbnailFile[c].empty()) continue;
    const Image16& recording = *channels[c];
    if (!recording.IsValid() || recording.PixelCount() == 0) continue;
    const int width = 1024;
    // Keeps the proportions: 2000 x 6000 becomes 1024 x 3072. The lower limit of 1 serves very
    // flat images, whose height would round down to 0.
    const int height = std::max(1, static_cast<int>(static_cast<long long>(recording.Height()) * width / recording.Width()));
    Image16 thumbnail;
    if (!ResampleImage(recording, thumbnail, width, height, true)) continue;
    // A private file of a unique name: another user's link in the shared
    // temporary folder cannot redirect the write.
    const std::filesystem::path file = platform::UniqueTempFile("~duroviv" + std::to_string(c + 1), ".bmp");
    if (file.empty()) continue;
    if (!WriteBmp(thumbnail, file.string())) {
      // The error code overload keeps a failed removal from throwing.
      std::error_code ec;
      std::filesystem::remove(file, ec);
      continue;
    }
    // The name is stored only after a successful write, so a channel that failed is tried again at
    // the next call.
    doc.thumbnailFile[c] = file.string();
    doc.thumbnailWidth[c] = width;
    doc.thumbnailHeight[c] = height;
  }
}

void DeleteReportThumbnails() {
  SlideDocument& doc = Document();
  for (int c = 0; c < 2; ++c) {
    if (doc.thumbnailFile[c].empty()) continue;
    std::error_code ec;
    std::filesystem::remove(doc.thumbnailFile[c], ec);
    // Cleared whatever the removal reported, so that MakeReportThumbnails can make a new file.
    doc.thumbnailFile[c].clear();
  }
}

}  // namespace duroviv
