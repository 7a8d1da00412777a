#pragma once
// Row- and region-wise access to pixel buffers, the frame operations and
// the scan-line region filler with its blob measures.

#include <cstdint>
#include <vector>

#include "imageanalysis/duroviv/Elements.h"
#include "imageanalysis/duroviv/Image16.h"

namespace duroviv {

struct FrameRegion {
  int x = 0, y = 0, width = 0, height = 0;
  std::uint16_t* pixels = nullptr;  // the buffer's origin
  int stride = 0;                   // pixels per row
  std::uint16_t* const* rowPointers = nullptr;

  std::uint16_t* Row(int r) const { return pixels + static_cast<std::ptrdiff_t>(y + r) * stride + x; }
};

class ImageFrame {
 public:
  ImageFrame() = default;
  ImageFrame(const ImageFrame&) = delete;
  ImageFrame& operator=(const ImageFrame&) = delete;
  ~ImageFrame() { Release(); }

  // Owns rows x columns pixels (zeroed); no pixels when the allocation fails.
  bool Allocate(int rows, int columns);
  // Views an image of the pool without owning it.
  void Bind(Image16& image);
  void Release();
  void SetRegion(int x, int y, int width, int height);
  void BuildRowTable();

  int typeCode = 6;
  std::uint16_t* pixels = nullptr;
  int rows = 0, columns = 0, pixelCount = 0;
  int ownsPixels = 0;
  FrameRegion region;
  std::vector<std::uint16_t*> rowTable;

 private:
  std::vector<std::uint16_t> storage_;
};

// The one-pixel border of the region, and every pixel of it.
void FillRegionBorder(const FrameRegion& r, std::uint16_t value);
void FillRegion(const FrameRegion& r, std::uint16_t value);

struct LogHistogram {
  double min = 0, max = 0;
  int bins = 0;
  std::vector<int> counts;  // bins + 1
};
void AddLogHistogram(const FrameRegion& r, LogHistogram& h);
// Pixels whose natural logarithm lies in lo..hi; 0 never counts.
int CountLogRange(const FrameRegion& r, double lo, double hi);

// 0 rotated; 1 the angle is not 90, 270, -90 or -270; 2 the frame owns no
// pixels or its region is not the whole frame.
int RotateFrame(ImageFrame& f, int angle);

// Scan-line fill with an explicit span stack, measuring what it fills.
class RegionFiller {
 public:
  // Intensities come from the larger of the two channels at the same place.
  void SetChannels(const Image16* channel1, const Image16* channel2) {
    channel1_ = channel1;
    channel2_ = channel2;
    placed_ = false;
  }
  // For a region that lies in a copy of part of the recordings: the
  // recordings' place of the region's top-left pixel.
  void SetChannelPlace(int x, int y) {
    channelX_ = x;
    channelY_ = y;
    placed_ = true;
  }
  void SetRecord(BlobMeasures* record) { record_ = record; }

  // Mode 1 fills pixels equal to boundary; mode 0 pixels differing from
  // boundary and fill. The seed is always written. Returns the pixels filled.
  int FillRegionFrom(const FrameRegion& r, int seedX, int seedY, std::uint16_t boundary, std::uint16_t fill,
                     bool diagonal, int mode);
  // The measures of the last fill.
  BlobMeasures Measures() const;

  // Labels (labelling true: labels from 2) or marks (255, then 1) the
  // regions of r; keeps those with minArea < area < maxArea when
  // keepInside, the others when not. Kept regions are measured into the
  // record. Returns the regions kept.
  int LabelRegions(const FrameRegion& r, int minArea, int maxArea, bool keepInside, bool labelling, bool singleValue);

 private:
  struct Span {
    int xl, xr, y, pl, pr, dir;
  };
  void MarkedToOne(const FrameRegion& r);
  int MarkInBands(const FrameRegion& r, int minArea, int maxArea, bool keepInside, BlobMeasures* record);
  void Start(const FrameRegion& r);
  void Measure(const FrameRegion& r, int xl, int xr, int y);
  void Ends(int xl, int xr, int pl, int pr);
  int Extend(const FrameRegion& r, int x, int y, int& xl, int& xr);
  bool Qualifies(std::uint16_t p) const { return mode_ == 1 ? p == boundary_ : (p != boundary_ && p != fill_); }

  const Image16* channel1_ = nullptr;
  const Image16* channel2_ = nullptr;
  BlobMeasures* record_ = nullptr;
  std::uint16_t boundary_ = 0, fill_ = 0;
  int mode_ = 1;
  std::int64_t count_ = 0;
  std::int16_t h_ = 0, v_ = 0, d_ = 0;
  int xmin_ = 0, xmax_ = 0, ymin_ = 0, ymax_ = 0;
  std::int64_t sumX_ = 0, sumY_ = 0;
  double sumI_ = 0, sumI2_ = 0;
  int iMax_ = 0, iMin_ = 0;
  int originX_ = 0, originY_ = 0;
  int channelX_ = 0, channelY_ = 0;
  bool placed_ = false;
  std::vector<Span> stack_;
};

}  // namespace duroviv
