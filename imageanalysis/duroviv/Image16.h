#pragma once
// The 16-bit grey image of the analysis and its neighbourhood filters.
//
// Every filter gives exactly what a plain per-pixel definition gives (the
// tests compare them on small random images); the speed comes from how the
// work is arranged: comparison networks instead of sorting, horizontal runs
// reused across the rows of a structuring element, cache-sized strips and
// row bands spread over threads.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace duroviv {

inline constexpr int kMaxImageSide = 16384;

class Image16 {
 public:
  Image16() = default;
  Image16(const Image16&) = delete;
  Image16& operator=(const Image16&) = delete;
  ~Image16();

  int Width() const { return width_; }
  int Height() const { return height_; }
  std::uint16_t* Pixels() { return pixels_; }
  const std::uint16_t* Pixels() const { return pixels_; }
  std::uint16_t* Row(int y) { return pixels_ + static_cast<std::size_t>(y) * width_; }
  const std::uint16_t* Row(int y) const { return pixels_ + static_cast<std::size_t>(y) * width_; }
  std::uint16_t& At(int x, int y) { return Row(y)[x]; }
  std::uint16_t At(int x, int y) const { return Row(y)[x]; }
  std::size_t PixelCount() const { return static_cast<std::size_t>(width_) * height_; }
  bool OwnsPixels() const { return owns_; }

  // Allocates width x height pixels (contents undefined); a size of 0 or a
  // failed allocation leaves a 0 x 0 image. False when no pixels result.
  bool Allocate(int width, int height);
  // A width x height image over a buffer twice as high: the work image,
  // whose second half holds the auxiliary image and which later takes one
  // 32-bit label per pixel.
  bool AllocateDouble(int width, int height);
  void FreePixels();
  // Sizes within 0..16384 and pixels present unless the image is empty.
  int IsValid() const;
  static int BothValid(const Image16& a, const Image16& b) { return a.IsValid() && b.IsValid(); }
  bool SameSize(const Image16& other) const { return width_ == other.width_ && height_ == other.height_; }
  // Copies other's pixels when it is valid and of the same size.
  void CopyFrom(const Image16& other);
  // Each pixel becomes max(0, pixel - other's pixel), for an other of the same size.
  void SubtractClip(const Image16& other);
  // 0 for an invalid image or a size outside 0..16384; 1 when sized (the
  // bytes stay where they were, not re-laid out); 0 with 0 x 0 when memory runs out.
  int Resize(int width, int height);
  // 1 when pixels exist already, 0 after allocating them, 2 when memory runs out.
  int EnsurePixels();
  // Makes the image a view of someone else's pixels (owns nothing).
  void Attach(std::uint16_t* pixels, int width, int height);
  void Detach();
  // Keeps the top rows only (the taller recording of a pair is cut).
  void CutHeight(int height);

  // This image (which must own no pixels) becomes left beside right: the
  // widths add up, the height is the larger one, and rows that one side
  // lacks hold pixels whose two bytes both equal fill's low byte. 0 done,
  // 1 nothing joined (the target owns pixels, or memory runs out).
  int Merge_Horizontally(const Image16& left, const Image16& right, int fill = 0);

 private:
  bool AllocateRows(int width, int height, int buffers);

  int width_ = 0;
  int height_ = 0;
  std::uint16_t* pixels_ = nullptr;
  bool owns_ = false;
};

// 3 x 3 median over the neighbourhood clipped to the image; an even count
// gives the two middle values' sum shifted right by one. target != source.
int Median3x3(const Image16& source, Image16& target);

// Grey erosion (operation 0, minimum) or dilation (1, maximum) with a disc
// (shape 0) or square (shape 1) of odd diameter; runs only where they lie
// inside the image. 0 for an even diameter (nothing changes) or when memory
// runs out; 1 done. target may be source.
int GreyMorphology(const Image16& source, Image16& target, int diameter, int operation, int shape);

// The row widths of the disc of a diameter (midpoint circle), one per row.
std::vector<int> DiscRowWidths(int diameter);

// A pixel below every neighbour becomes the smallest neighbour, one above
// every neighbour the largest; anything else stays. target != source.
int SpikeFilter(const Image16& source, Image16& target);

// Grey erosion and dilation over the 21-pixel disc (5 x 5 without its
// corners), clipped to the image. target may be source.
int Erode5x5(const Image16& source, Image16& target);
int Dilate5x5(const Image16& source, Image16& target);

// The 16-level logarithmic class of a pixel value (15: saturated).
int Log2Class(std::uint16_t value);

// The integer Gaussian kernel of a sigma: its taps (2n - 1, symmetric)
// and the scale Q that made them. Empty for a sigma whose last weight
// underflows.
struct GaussKernel {
  std::vector<std::uint16_t> taps;
  double scale = 0;
};
GaussKernel MakeGaussKernel(double sigma);

// Separable integer Gaussian smoothing; edges divide by the taps that fall
// inside. 1 done, 0 for images of different sizes, invalid ones or an
// unusable sigma (destination unchanged). Source and destination may be one.
// rowsDone, when given, is called on the calling thread with counts of rows
// finished that add up to the height.
int GaussianSmooth(const Image16& source, Image16& destination, double sigma,
                   const std::function<void(int)>& rowsDone = {});

// Runs body(y0, y1) over row bands of a height, spread over the filter
// threads; bands hold at least minRows rows.
void ForRowBands(int height, int minRows, const std::function<void(int, int)>& body);

// How many threads the filters spread over (at least 1).
int FilterThreads();
// For measurements: limits the filters to n threads (0: all processors).
void SetFilterThreads(int n);

}  // namespace duroviv
