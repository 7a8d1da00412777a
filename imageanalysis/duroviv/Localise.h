#pragma once
// Preprocessing of the composite image and the localisation of its bright
// regions (blobs): cut-off, bit packing, connected-component labelling, the
// blob table, the location index and the slide's standard element area.

#include <cstdint>
#include <vector>

#include "imageanalysis/duroviv/Image16.h"
#include "imageanalysis/duroviv/RunningStats.h"

namespace duroviv {

// One blob of the label image; record 0 stands for the background.
struct ElementBlob {
  double x = 0, y = 0;  // coordinate sums while accumulating, then the centroid
  std::int32_t area = 0;
  std::int32_t minX = 1000000, minY = 1000000;
  std::int32_t maxX = -1, maxY = -1;
  std::uint8_t rejected = 0;
  std::int32_t label = 0;
  std::int32_t standard = 0;
};

inline constexpr int kIndexCells = 50;
// Blob numbers are held in 16 bits; blobs numbered above this stay out of
// the index.
inline constexpr int kMaxIndexedBlob = 65535;

struct BlobLocationIndex {
  std::vector<std::uint16_t> cells[kIndexCells][kIndexCells];  // [column][row]
  double minX = 0, minY = 0;
  double cellWidth = 1, cellHeight = 1;
  int cellsPerAxis = 1;
  int leftOut = 0;  // accepted blobs numbered beyond kMaxIndexedBlob

  void Clear();
  // Builds the index over the accepted blobs' centroids.
  void Build(const std::vector<ElementBlob>& blobs);
};
BlobLocationIndex& LocationIndex();

// The slide's blob table and the statistics localisation derives from it.
struct SlideBlobs {
  std::vector<ElementBlob> blobs;
  std::int32_t standardArea = 0;
  std::int32_t standardAreaCopy = 0;
  std::int32_t acceptedBlobs = 0;
  IntRunningStats areaStats;
};
SlideBlobs& Blobs();

// The image's pixels as a bit image: rows of whole 32-bit words, the first
// pixel of a word in its most significant bit.
struct BitImage {
  int width = 0, height = 0, wordsPerRow = 0;
  std::vector<std::uint32_t> words;
  const std::uint32_t* Row(int y) const { return words.data() + static_cast<std::size_t>(y) * wordsPerRow; }
};
// A bit for every nonzero pixel.
void PackBits(const Image16& image, BitImage& bits);

// The grey level b + 3 s of the darker pixels (b: mean below twice the
// image mean, s: their spread below b). An image with no pixel below b
// (flat) gives b.
int AutoCutoffLevel(const Image16& image);
// Pixels below level become 0, the others are copied; 0 when an image is
// invalid or the sizes differ. source may be destination.
int ApplyCutoff(const Image16& source, Image16& destination, int level);
// Labels the set bits' connected regions 1..N in order of their first
// pixel (row-major) into labels (width x height); connectivity 4 or 8.
// Returns N, 0 when there is none or the connectivity is neither.
int LabelComponents(const BitImage& bits, std::int32_t* labels, int connectivity);
// Sizes the table to labels + 1 fresh records and sums every labelled
// pixel into its record.
void AccumulateBlobs(const std::int32_t* labels, int width, int height, int labelCount,
                     std::vector<ElementBlob>& blobs);
// Rejects blobs outside min..max (the limits accepted) and turns the
// others' sums into centroids.
void FinishBlobs(std::vector<ElementBlob>& blobs, int minSize, int maxSize);
// The upper median (index count / 2) of the accepted blobs' areas, fed into
// stats; 0 when no blob is accepted.
int StandardArea(const std::vector<ElementBlob>& blobs, IntRunningStats& stats, int& accepted);

// The noise reduction and background levelling of the composite image
// (the auxiliary image) into the work image; always 1.
int Preprocess();
// Cuts, labels and measures the work image (which then holds the labels);
// 1 when a blob exists. cutoff nonzero is used as the cut-off.
int Localise(int cutoff);
// The developer's view of a label image: every label in a grey level of
// its own (random, seeded from the clock), the background black, shown as
// a step pause.
void ShowLabelMasks(const std::int32_t* labels, int width, int height, int labelCount);
// The label image over the work image's buffer.
std::int32_t* LabelImage();
// The accepted blob at (round(x), round(y)) whose centroid lies within 3
// pixels on both axes; else 0.
int BlobAt(double x, double y);

}  // namespace duroviv
