// The cut-off, the labelling and the blob table against plain per-pixel
// definitions, and localisation on a synthetic slide.
#include <gtest/gtest.h>

#include "EarlierSettings.h"

#include <cmath>
#include <map>
#include <queue>
#include <random>
#include <set>

#include "SyntheticSlide.h"
#include "imageanalysis/duroviv/Localise.h"
#include "imageanalysis/duroviv/Neighbours.h"
#include "imageanalysis/duroviv/Scans.h"
#include "imageanalysis/duroviv/Services.h"
#include "testing/Testing.h"

namespace duroviv {
namespace {

// The cut-off level computed pixel by pixel.
int ReferenceCutoff(const Image16& im) {
  const std::size_t n = im.PixelCount();
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += im.Pixels()[i];
  const double m = sum / n;
  double bs = 0;
  std::size_t bc = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (im.Pixels()[i] < 2 * m) {
      bs += im.Pixels()[i];
      ++bc;
    }
  const double b = bc ? bs / bc : 0;
  double q = 0;
  std::size_t qc = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (im.Pixels()[i] < b) {
      q += (im.Pixels()[i] - b) * (im.Pixels()[i] - b);
      ++qc;
    }
  return static_cast<int>(b + 3 * (qc ? std::sqrt(q / qc) : 0));
}

// Flood-fill labelling numbered by each region's first pixel in row-major order.
std::vector<std::int32_t> ReferenceLabels(const Image16& im, int connectivity, int& count) {
  const int w = im.Width(), h = im.Height();
  std::vector<std::int32_t> out(im.PixelCount(), 0);
  count = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (!im.At(x, y) || out[y * w + x]) continue;
      out[y * w + x] = ++count;
      std::queue<std::pair<int, int>> q;
      q.push({x, y});
      while (!q.empty()) {
        auto [cx, cy] = q.front();
        q.pop();
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            if (!dx && !dy) continue;
            if (connectivity == 4 && dx && dy) continue;
            const int nx = cx + dx, ny = cy + dy;
            if (nx < 0 || ny < 0 || nx >= w || ny >= h || !im.At(nx, ny) || out[ny * w + nx]) continue;
            out[ny * w + nx] = count;
            q.push({nx, ny});
          }
      }
    }
  return out;
}

void RandomSparse(Image16& im, int w, int h, unsigned seed, double density) {
  im.Allocate(w, h);
  std::mt19937 rng(seed);
  std::bernoulli_distribution on(density);
  std::uniform_int_distribution<int> v(1, 65535);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) im.At(x, y) = on(rng) ? static_cast<std::uint16_t>(v(rng)) : 0;
}

std::vector<std::int32_t> Label(const Image16& im, int connectivity, int& count) {
  BitImage bits;
  PackBits(im, bits);
  std::vector<std::int32_t> labels(im.PixelCount(), -7);
  count = LabelComponents(bits, labels.data(), connectivity);
  return labels;
}

TEST(Localise, CutoffLabelsAndBlobsMatchThePerPixelDefinitions) {
  struct Case {
    int w, h;
    double density;
    int connectivity;
    unsigned seed;
  };
  const Case cases[] = {
      {1, 1, 1.0, 4, 1},    {31, 7, 0.5, 4, 2},   {32, 9, 0.6, 4, 3},   {33, 11, 0.55, 8, 4},
      {64, 40, 0.45, 4, 5}, {97, 53, 0.6, 8, 6},  {130, 70, 0.3, 4, 7}, {200, 3, 0.9, 8, 8},
      {5, 120, 0.7, 4, 9},  {96, 96, 1.0, 4, 10}, {96, 96, 0.0, 8, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " density " << c.density << " conn " << c.connectivity);
    Image16 im;
    RandomSparse(im, c.w, c.h, c.seed, c.density);
    EXPECT_EQ(AutoCutoffLevel(im), ReferenceCutoff(im));

    Image16 cut;
    cut.Allocate(c.w, c.h);
    const int level = 30000;
    ASSERT_EQ(ApplyCutoff(im, cut, level), 1);
    for (std::size_t i = 0; i < im.PixelCount(); ++i)
      ASSERT_EQ(cut.Pixels()[i], im.Pixels()[i] < level ? 0 : im.Pixels()[i]);

    int expectedCount = 0, count = 0;
    const auto expected = ReferenceLabels(im, c.connectivity, expectedCount);
    const auto labels = Label(im, c.connectivity, count);
    EXPECT_EQ(count, expectedCount);
    EXPECT_EQ(labels, expected);

    std::vector<ElementBlob> blobs;
    AccumulateBlobs(labels.data(), c.w, c.h, count, blobs);
    ASSERT_EQ(blobs.size(), static_cast<std::size_t>(count) + 1);
    std::vector<ElementBlob> ref(count + 1);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        if (const int l = expected[y * c.w + x]; l != 0) {
          ref[l].x += x, ref[l].y += y, ++ref[l].area;
          ref[l].minX = std::min(ref[l].minX, x), ref[l].maxX = std::max(ref[l].maxX, x);
          ref[l].minY = std::min(ref[l].minY, y), ref[l].maxY = std::max(ref[l].maxY, y);
        }
    for (int l = 1; l <= count; ++l) {
      EXPECT_EQ(blobs[l].label, l);
      EXPECT_EQ(blobs[l].area, ref[l].area);
      EXPECT_EQ(blobs[l].x, ref[l].x);
      EXPECT_EQ(blobs[l].y, ref[l].y);
      EXPECT_EQ(blobs[l].minX, ref[l].minX);
      EXPECT_EQ(blobs[l].maxX, ref[l].maxX);
      EXPECT_EQ(blobs[l].minY, ref[l].minY);
      EXPECT_EQ(blobs[l].maxY, ref[l].maxY);
    }
  }
}

TEST(Localise, PackedBitsAreThePixelsFirstInTheHighBit) {
  // One BitImage for every size, so that each packing meets the words of a
  // larger one before it, all bits set.
  BitImage bits;
  bits.width = bits.height = 300;
  bits.wordsPerRow = 10;
  bits.words.assign(3000, ~0u);
  const int sizes[][2] = {{95, 9}, {64, 3}, {33, 5}, {32, 4}, {31, 2}, {1, 1}, {0, 0}};
  unsigned seed = 20;
  for (const auto& [w, h] : sizes) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    Image16 im;
    RandomSparse(im, w, h, ++seed, 0.5);
    // The values that differ from zero only in their top or bottom bit.
    if (w * h >= 2) im.At(w - 1, 0) = 0x8000, im.At(0, h - 1) = 1;
    PackBits(im, bits);
    ASSERT_EQ(bits.wordsPerRow, (w + 31) / 32);
    ASSERT_EQ(bits.words.size(), static_cast<std::size_t>(bits.wordsPerRow) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < bits.wordsPerRow * 32; ++x)
        ASSERT_EQ(bits.Row(y)[x / 32] >> (31 - x % 32) & 1, x < w && im.At(x, y) != 0) << x << "," << y;
  }
}

TEST(Localise, CutoffOfFlatAndEmptyImages) {
  struct Case {
    int value, expected;
  };
  // No pixel lies below the mean of a flat image: the spread counts as 0.
  const Case cases[] = {{0, 0}, {1, 1}, {500, 500}, {65535, 65535}};
  for (const Case& c : cases) {
    Image16 im;
    im.Allocate(17, 9);
    std::fill(im.Pixels(), im.Pixels() + im.PixelCount(), static_cast<std::uint16_t>(c.value));
    EXPECT_EQ(AutoCutoffLevel(im), c.expected) << c.value;
  }
  Image16 none;
  EXPECT_EQ(AutoCutoffLevel(none), 0);
  Image16 a, b;
  a.Allocate(4, 4);
  b.Allocate(5, 4);
  EXPECT_EQ(ApplyCutoff(a, b, 1), 0);
  EXPECT_EQ(ApplyCutoff(none, a, 1), 0);
}

// Square blobs of the given areas (as 1-pixel-high bars) in one image.
std::vector<ElementBlob> BlobsOfAreas(const std::vector<int>& areas) {
  const int w = 2000;
  Image16 im;
  im.Allocate(w, static_cast<int>(areas.size()) * 2);
  std::fill(im.Pixels(), im.Pixels() + im.PixelCount(), 0);
  for (std::size_t i = 0; i < areas.size(); ++i)
    for (int x = 0; x < areas[i]; ++x) im.At(x, static_cast<int>(i) * 2) = 1;
  int count = 0;
  const auto labels = Label(im, 4, count);
  std::vector<ElementBlob> blobs;
  AccumulateBlobs(labels.data(), im.Width(), im.Height(), count, blobs);
  return blobs;
}

TEST(Localise, SizeLimitsAreAcceptedThemselves) {
  struct Case {
    int area;
    bool rejected;
  };
  const int minSize = 10, maxSize = 400;
  const Case cases[] = {{9, true}, {10, false}, {11, false}, {399, false}, {400, false}, {401, true}, {1, true}};
  std::vector<int> areas;
  for (const Case& c : cases) areas.push_back(c.area);
  auto blobs = BlobsOfAreas(areas);
  FinishBlobs(blobs, minSize, maxSize);
  ASSERT_EQ(blobs.size(), std::size(cases) + 1);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(blobs[i + 1].rejected != 0, cases[i].rejected) << cases[i].area;
    if (!cases[i].rejected) {
      EXPECT_DOUBLE_EQ(blobs[i + 1].x, (cases[i].area - 1) / 2.0);
    }
  }
}

TEST(Localise, StandardAreaIsTheUpperMedian) {
  struct Case {
    std::vector<int> areas;
    int standard, accepted;
  };
  const Case cases[] = {
      {{40, 10, 30, 20}, 30, 4}, {{10, 20, 30}, 20, 3}, {{25}, 25, 1}, {{5, 3}, 0, 0},  // both below the limit
      {{12, 5, 14}, 14, 2},
  };
  for (const Case& c : cases) {
    auto blobs = BlobsOfAreas(c.areas);
    FinishBlobs(blobs, 10, 1000);
    IntRunningStats stats;
    int accepted = -1;
    EXPECT_EQ(StandardArea(blobs, stats, accepted), c.standard);
    EXPECT_EQ(accepted, c.accepted);
    EXPECT_EQ(stats.Count, c.accepted);
  }
}

TEST(Localise, DiagonalNeighboursStaySeparate) {
  struct Case {
    int connectivity, labels;
  };
  // A chequer of 4 x 4: eight pixels touching only at corners.
  Image16 im;
  im.Allocate(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) im.At(x, y) = (x + y) % 2 ? 0 : 9;
  const Case cases[] = {{4, 8}, {8, 1}, {6, 0}};
  for (const Case& c : cases) {
    int count = -1;
    Label(im, c.connectivity, count);
    EXPECT_EQ(count, c.labels) << c.connectivity;
  }
}

TEST(Localise, LocationIndexCells) {
  struct Case {
    double span;
    int cells;
  };
  // Centroids spanning span pixels on both axes.
  const Case cases[] = {{100, 1}, {198, 1}, {199, 2}, {1000, 10}, {4999, 50}, {20000, 50}};
  for (const Case& c : cases) {
    std::vector<ElementBlob> blobs(4);
    blobs[1].x = 10, blobs[1].y = 20;
    blobs[2].x = 10 + c.span, blobs[2].y = 20 + c.span;
    blobs[3].x = 10 + c.span / 2, blobs[3].y = 20 + c.span / 3;
    blobs[3].rejected = 0;
    BlobLocationIndex& index = LocationIndex();
    index.Build(blobs);
    EXPECT_EQ(index.cellsPerAxis, c.cells) << c.span;
    int stored = 0;
    for (int i = 0; i < kIndexCells; ++i)
      for (int j = 0; j < kIndexCells; ++j) stored += static_cast<int>(index.cells[i][j].size());
    EXPECT_EQ(stored, 3);
    EXPECT_EQ(index.cells[0][0].front(), 1);
    const auto& last = index.cells[c.cells - 1][c.cells - 1];
    EXPECT_NE(std::find(last.begin(), last.end(), 2), last.end());
  }
}

TEST(Localise, BlobsBeyondSixteenBitsStayOutOfTheIndex) {
  // Blob numbers are held in 16 bits: 70,000 accepted blobs index 65,535.
  std::vector<ElementBlob> blobs(70001);
  for (std::size_t j = 1; j < blobs.size(); ++j) {
    blobs[j].x = static_cast<double>(j % 300) * 10;
    blobs[j].y = static_cast<double>(j / 300) * 10;
  }
  BlobLocationIndex& index = LocationIndex();
  index.Build(blobs);
  std::size_t stored = 0;
  std::uint16_t largest = 0;
  for (auto& column : index.cells)
    for (auto& cell : column) {
      stored += cell.size();
      for (auto b : cell) largest = std::max(largest, b);
    }
  EXPECT_EQ(stored, 65535u);
  EXPECT_EQ(largest, 65535);
  EXPECT_EQ(index.leftOut, 70000 - 65535);
  EXPECT_EQ(index.cellsPerAxis, 23);  // min(2991, 2331) x 0.01
}

TEST(Localise, SyntheticSlideGivesOneBlobPerSpot) {
  struct Case {
    synthetic::Layout layout;
    bool backgroundLeveling;
  };
  synthetic::Layout noisy;
  noisy.noise = 120;
  synthetic::Layout wide;
  wide.width = 900, wide.arraysAcross = 4, wide.arrayPitchX = 200, wide.elementsAcross = 8, wide.pitch = 20;
  wide.radius = 5;
  const Case cases[] = {{synthetic::Layout(), false}, {noisy, false}, {wide, true}};
  for (const Case& c : cases) {
    Image16 ch1, ch2;
    const auto spots = synthetic::Make(c.layout, ch1, ch2);
    const int w = ch1.Width(), h = ch1.Height();
    AuxImage().Detach();
    ASSERT_TRUE(WorkImage().AllocateDouble(w, h));
    AuxImage().Attach(WorkImage().Row(h), w, h);
    for (std::size_t i = 0; i < ch1.PixelCount(); ++i)
      AuxImage().Pixels()[i] = std::max(ch1.Pixels()[i], ch2.Pixels()[i]);
    AnalysisSettings& s = Settings();
    s = EarlierSettings();
    s.BackgroundLeveling = c.backgroundLeveling;
    s.LevelingRadius = 8;
    s.MinElementSize = 10;
    s.MaxElementSize = 200;
    EXPECT_EQ(Preprocess(), 1);
    ASSERT_EQ(Localise(0), 1);
    EXPECT_EQ(Blobs().acceptedBlobs, static_cast<int>(spots.size()));
    // Every spot centre finds its blob, whose centroid lies on it.
    for (const auto& spot : spots) {
      const int l = BlobAt(spot.x, spot.y);
      ASSERT_GT(l, 0) << spot.x << "," << spot.y;
      EXPECT_NEAR(Blobs().blobs[l].x, spot.x, 0.5);
      EXPECT_NEAR(Blobs().blobs[l].y, spot.y, 0.5);
      EXPECT_EQ(BlobAt(spot.x + c.layout.pitch / 2.0, spot.y), 0);
    }
    EXPECT_GT(Blobs().standardArea, 0);
    EXPECT_EQ(Document().grid.geometry.standardArea, Blobs().standardArea);
    // Every spot has lattice neighbours: none is filtered out, and the
    // measured spacing is the lattice's pitch.
    FilterIsolatedBlobs();
    int accepted = 0;
    for (std::size_t j = 1; j < Blobs().blobs.size(); ++j) accepted += !Blobs().blobs[j].rejected;
    EXPECT_EQ(accepted, static_cast<int>(spots.size()));
    EXPECT_NEAR(Document().grid.geometry.measuredDistanceX, c.layout.pitch, 0.05);
    EXPECT_NEAR(Document().grid.geometry.measuredDistanceY, c.layout.pitch, 0.05);
  }
  AuxImage().Detach();
  WorkImage().FreePixels();
}

// The preprocessing shows the auxiliary image under "Open 34" and "A-=B" in
// step mode, with background leveling and without.
TEST(Localise, PreprocessingShowsTheAuxiliaryImageWithAndWithoutLeveling) {
  const int w = 40, h = 30;
  AuxImage().Detach();
  ASSERT_TRUE(WorkImage().AllocateDouble(w, h));
  AuxImage().Attach(WorkImage().Row(h), w, h);
  Settings() = EarlierSettings();
  std::vector<std::vector<std::uint16_t>> shown;
  View().showChannel2 = [&](const Image16& image) {
    shown.emplace_back(image.Pixels(), image.Pixels() + image.PixelCount());
  };
  Modes().developer = Modes().stepMode = true;
  for (bool leveling : {false, true}) {
    SCOPED_TRACE(leveling ? "leveling" : "no leveling");
    Settings().BackgroundLeveling = leveling;
    Settings().LevelingRadius = 2;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) AuxImage().At(x, y) = static_cast<std::uint16_t>(100 + 7 * x + 3 * y + (x * y) % 11);
    shown.clear();
    arrabel::testing::BoxScript boxes;
    boxes.Expect("Median3x3 on ").Expect("Open 34 on ").Expect("A-=B on ");
    ASSERT_EQ(Preprocess(), 1);
    ASSERT_EQ(shown.size(), 3u);
    const std::vector<std::uint16_t> aux(AuxImage().Pixels(), AuxImage().Pixels() + AuxImage().PixelCount());
    EXPECT_EQ(shown[1], aux) << "Open 34";
    EXPECT_EQ(shown[2], aux) << "A-=B";
  }
  Modes().developer = Modes().stepMode = false;
  View().showChannel2 = nullptr;
  AuxImage().Detach();
  WorkImage().FreePixels();
}

TEST(Localise, StepModeShowsEveryLabelInAGreyOfItsOwn) {
  synthetic::Layout l;
  Image16 ch1, ch2;
  synthetic::Make(l, ch1, ch2);
  const int w = ch1.Width(), h = ch1.Height();
  AuxImage().Detach();
  ASSERT_TRUE(WorkImage().AllocateDouble(w, h));
  AuxImage().Attach(WorkImage().Row(h), w, h);
  Settings() = EarlierSettings();
  struct Shown {
    int width, height;
    std::vector<std::uint16_t> pixels;
  };
  std::vector<Shown> shown;
  View().showChannel2 = [&](const Image16& image) {
    shown.push_back({image.Width(), image.Height(), {image.Pixels(), image.Pixels() + image.PixelCount()}});
  };
  struct Case {
    bool developer, stepMode;
    bool masksShown;
  };
  const Case cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.developer) + std::to_string(c.stepMode));
    for (std::size_t i = 0; i < ch1.PixelCount(); ++i)
      WorkImage().Pixels()[i] = std::max(ch1.Pixels()[i], ch2.Pixels()[i]);
    Modes().developer = c.developer, Modes().stepMode = c.stepMode;
    shown.clear();
    arrabel::testing::BoxScript boxes;
    if (c.masksShown) {
      boxes.Expect("Localize. Threashold. on Work");
      boxes.Expect("element masks after segmentation on Temp");
    }
    ASSERT_EQ(Localise(0), 1);
    ASSERT_EQ(shown.size(), c.masksShown ? 2u : 0u);
    if (!c.masksShown) continue;
    for (const auto& b : boxes.Shown()) EXPECT_EQ(b.caption, "Continue?");
    // One grey per label, the background black.
    const Shown& masks = shown.back();
    ASSERT_EQ(masks.width, w);
    ASSERT_EQ(masks.height, h);
    const std::int32_t* labels = LabelImage();
    std::map<int, int> greyOf;
    std::set<int> greys;
    for (int i = 0; i < w * h; ++i) {
      if (labels[i] == 0) {
        ASSERT_EQ(masks.pixels[i], 0) << i;
        continue;
      }
      ASSERT_GT(masks.pixels[i], 0) << i;
      const auto [at, fresh] = greyOf.emplace(labels[i], masks.pixels[i]);
      if (!fresh) {
        ASSERT_EQ(at->second, masks.pixels[i]) << i;
      }
      greys.insert(masks.pixels[i]);
    }
    EXPECT_EQ(static_cast<int>(greyOf.size()), static_cast<int>(Blobs().blobs.size()) - 1);
    EXPECT_GT(greys.size(), greyOf.size() / 2);  // random levels, not one for all
  }
  // No room for the picture: the message instead of the pause.
  {
    Modes().developer = Modes().stepMode = true;
    arrabel::testing::BoxScript boxes;
    boxes.Expect("Cannot allocate memory for temporary image\nUnable to show the segmentation results.");
    ShowLabelMasks(LabelImage(), kMaxImageSide + 1, 1, 1);
  }
  Modes().developer = Modes().stepMode = false;
  View().showChannel2 = nullptr;
  AuxImage().Detach();
  WorkImage().FreePixels();
}

}  // namespace
}  // namespace duroviv
