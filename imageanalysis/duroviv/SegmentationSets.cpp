/*
 * Implements the three segmentation sets and the thresholding they rest on. The histogram and
 * Wenro sets share SegmentationFILL: each box is binarised and recentred in a few passes, its kept
 * region is written to the mask, and boxes left empty may get a standard disc. The Dravel set
 * instead runs preprocessing and localisation, then turns each element's labels into mask pixels
 * within cuts on both channels. For the FILL sets the shared segmentation image first holds the
 * grey source and later the mask, while the set's prepared image holds the binary views.
 * PrepareImage must therefore run before every Segment.
 */
#include "imageanalysis/duroviv/SegmentationSets.h"

#include <algorithm>
#include <cmath>

#include "imageanalysis/duroviv/Analysis.h"
#include "imageanalysis/duroviv/Localise.h"
#include "imageanalysis/duroviv/Messages.h"
#include "imageanalysis/duroviv/RunDriver.h"
#include "imageanalysis/duroviv/Scans.h"

namespace duroviv {

namespace {

int Trunc(double v) {
  return static_cast<int>(v);
}

int Mode() {
  // Read afresh on each call. 1 selects the first recording, 2 the second; any other number, or
  // text that is no number (atoi gives 0), selects the brighter of the two at each pixel.
  return std::atoi(ReadUserValue("bn", "ImageForSegmentation", "0").c_str());
}

// The working image of a view: its pixels inside a zero frame of `frame` pixels.
bool Framed(const FrameRegion& v, int frame, Image16& out) {
  if (!out.Allocate(v.width + 2 * frame, v.height + 2 * frame)) return false;
  std::fill(out.Pixels(), out.Pixels() + out.PixelCount(), 0);
  for (int y = 0; y < v.height; ++y) std::copy_n(v.Row(y), v.width, out.Row(y + frame) + frame);
  return true;
}

// The grey image a FILL set or the second pipeline segments.
void FillSegmentationSource(Image16& out, int mode) {
  const Image16& c1 = Channel1Image();
  const Image16& c2 = Channel2Image();
  // Clipped to the output and the first recording; the second is read over the same range and must
  // be at least as large.
  const int w = std::min(out.Width(), c1.Width()), h = std::min(out.Height(), c1.Height());
  for (int y = 0; y < h; ++y) {
    const std::uint16_t* a = c1.Row(y);
    const std::uint16_t* b = c2.Row(y);
    std::uint16_t* o = out.Row(y);
    for (int x = 0; x < w; ++x) o[x] = mode == 1 ? a[x] : mode == 2 ? b[x] : std::max(a[x], b[x]);
  }
}

void Clear(Image16& image) {
  if (image.Pixels()) std::fill(image.Pixels(), image.Pixels() + image.PixelCount(), 0);
}

class HistogramThreshold : public ThresholdObject {
 public:
  bool Binarise() override {
    BinariseAndMarkOpening(source, destination, HistogramLevel(source));
    return true;
  }
};

class EntropyThreshold : public ThresholdObject {
 public:
  // Keeps references, not copies: the tables must outlive every Binarise call.
  EntropyThreshold(const std::vector<double>& a, const std::vector<double>& b) : a_(a), b_(b) {}
  bool Binarise() override {
    // The tables are indexed by pixel counts: a larger box is refused.
    if (static_cast<std::size_t>(source.width) * source.height >= a_.size()) {
      // With 401 entries a 20 x 20 view (400 pixels) passes and 21 x 20 (420) is refused. Zeroing
      // the destination keeps an earlier pass from showing through as this one's result.
      for (int y = 0; y < destination.height; ++y) std::fill_n(destination.Row(y), destination.width, 0);
      ++refused;
      return false;
    }
    BinariseAndMarkOpening(source, destination, MinVarianceThreshold(source, a_, b_));
    return true;
  }
  // Counts views, not boxes: RecentreElement binarises three times, so one large box can add
  // three.
  int refused = 0;

 private:
  const std::vector<double>& a_;
  const std::vector<double>& b_;
};

class FillSet : public SegmentationAlgorithm {
 public:
  FillSet(const char* name, std::unique_ptr<ThresholdObject> threshold)
      : SegmentationAlgorithm(name), threshold_(std::move(threshold)) {}
  void PrepareImage() override { ImageForSegmentation(*this); }
  int Segment() override {
    SegmentationFILL(*this, *threshold_);
    return 1;
  }

 protected:
  std::unique_ptr<ThresholdObject> threshold_;
};

class WenroSet : public FillSet {
 public:
  // The base starts with a null threshold because the tables it needs are members of this class
  // and do not exist until the base is built. Entry i holds ln i in a_ and i ln i in b_; entry 0
  // stays 0, which stands for an empty group and avoids the logarithm of zero.
  WenroSet() : FillSet("Wenro", nullptr) {
    a_.assign(401, 0.0);
    b_.assign(401, 0.0);
    for (int i = 1; i <= 400; ++i) {
      a_[i] = std::log(static_cast<double>(i));
      b_[i] = i * std::log(static_cast<double>(i));
    }
    threshold_ = std::make_unique<EntropyThreshold>(a_, b_);
  }
  int Segment() override {
    // The cast relies on the constructor having installed an EntropyThreshold; a different
    // threshold here would break it.
    auto& t = static_cast<EntropyThreshold&>(*threshold_);
    t.refused = 0;
    SegmentationFILL(*this, t);
    if (t.refused)
      RunLog("Wenro: " + std::to_string(t.refused) + " views larger than 400 pixels were left unsegmented.");
    return 1;
  }

 private:
  std::vector<double> a_, b_;
};

int AnalyzeKivThresholded(SegmentationAlgorithm& set);

class DravelSet : public SegmentationAlgorithm {
 public:
  DravelSet() : SegmentationAlgorithm("Dravel") {}
  void PrepareImage() override {
    Image16& seg = SegmentationImage();
    list.image = &seg;
    Clear(seg);
    prepared.FreePixels();
    baseName = AnalysisBasePath();
    list.baseName = baseName;
  }
  int Segment() override {
    try {
      // A negative answer means to go on here; anything else ends the run and becomes its result.
      if (const int queued = RemoteRequest(); queued >= 0) return queued;
      SelectAlgorithmPreset(RunConfig().alg);
      if (!GridsComplete()) return 0;
      SlideDocument& doc = Document();
      SortGrids(doc.grid.grids);
      // Cleared before the work, so a run that stops half way does not leave the last analysis
      // marked as valid.
      Analysis().analysed = false;
      // The start-up sizes the work images only for some recordings.
      if (!SizeWorkImage()) return 0;
      ClampRecording(Channel1Image());
      ClampRecording(Channel2Image());
      preparationMode = Mode();
      // Needs the work image sized first, as the fill covers no more than the output's own area.
      FillSegmentationSource(AuxImage(), preparationMode);
      ShowCompositeToDeveloper();
      if (!Preprocess() || !Localise(0)) return 0;
      if (GridsComplete() && Settings().PerformAnalysis) return AnalyzeKivThresholded(*this);
      // With analysis switched off in the settings, a successful localisation is already the whole
      // result.
      return 1;
    } catch (...) {
      ShowMessage("Execution interrupted !!! Error in Analysis()");
      return 0;
    }
  }
};

int CorrectBgThresholded(SegmentationAlgorithm& set) {
  try {
    SlideAnalysis& a = Analysis();
    GridBackgrounds();
    // The means and spreads go into the shared analysis, where AnalyzeElementThresholds reads them
    // for its thresholds; they must be ready before the walk over the positions.
    BackgroundStats(Channel1Image(), a.mean1, a.spread1);
    BackgroundStats(Channel2Image(), a.mean2, a.spread2);
    ForEachPosition([&](int k, double x, double y, double px, double py) {
      return AnalyzeElementThresholds(a.elements, x, y, px, py, k, set.list) == 1;
    });
    return 1;
  } catch (...) {
    ShowMessage("Execution interrupted !!! Error in CorrectBg()");
    return 0;
  }
}

int AnalyzeKivThresholded(SegmentationAlgorithm& set) {
  try {
    // The mask starts from zero because AnalyzeElementThresholds writes inside the boxes alone;
    // anything between them would otherwise remain from before.
    if (set.list.image) Clear(*set.list.image);
    if (!MatchElements(false)) return 0;
    if (Modes().developer && View().refresh) View().refresh();
    if (!CorrectBgThresholded(set)) return 0;
    Analysis().analysed = true;
    if (View().refresh) View().refresh();
    return 1;
  } catch (...) {
    ShowMessage("Execution interrupted !!! Error in AnalyzeKIV()");
    return 0;
  }
}

}  // namespace

std::unique_ptr<SegmentationAlgorithm> MakeDravelSet() {
  return std::make_unique<DravelSet>();
}
std::unique_ptr<SegmentationAlgorithm> MakeHistogramSet() {
  return std::make_unique<FillSet>("histogram", std::make_unique<HistogramThreshold>());
}
std::unique_ptr<SegmentationAlgorithm> MakeWenroSet() {
  return std::make_unique<WenroSet>();
}

namespace {

// The histogram of a view over all 65536 levels with its count and range.
struct ViewHistogram {
  // One counter for each 16-bit value, so a pixel can index it without a check. An empty view
  // leaves lo above hi and n at 0, which callers test first.
  std::vector<int> counts = std::vector<int>(65536, 0);
  int lo = 65535, hi = 0, n = 0;
  explicit ViewHistogram(const FrameRegion& v) {
    for (int y = 0; y < v.height; ++y)
      for (int x = 0; x < v.width; ++x) {
        const int p = v.Row(y)[x];
        ++counts[p];
        lo = std::min(lo, p), hi = std::max(hi, p);
        ++n;
      }
  }
};

}  // namespace

// Takes the first level at which more than 40 % of the pixels lie at or below it. Of ten pixels,
// three at 5, three at 8 and four at 20, the target is 4: the count is 3 at level 5 and 6 at level
// 8, so the level is 8 and the four at 20 come out as foreground.
int HistogramLevel(const FrameRegion& v) {
  const ViewHistogram hist(v);
  const std::vector<int>& histogram = hist.counts;
  const int lo = hist.lo, hi = hist.hi;
  const std::int64_t n = hist.n;
  if (n == 0) return 0;
  const std::int64_t target = n * 40 / 100;
  std::int64_t cumulative = 0;
  int level = -1;
  for (int t = lo; t < hi; ++t) {
    cumulative += histogram[t];
    if (cumulative > target) {
      level = t;
      break;
    }
  }
  // Reached when the 40 % is passed only at the top level, which the loop leaves out, or already
  // at level 0. The middle of the range serves instead; a flat view gets its own value, so no
  // pixel lies above it.
  if (level <= 0 || level > 65534) level = (lo + hi) / 2;
  return level;
}

// Scores each level by the entropy of two splits: the level against all below it, and the level
// against all above it. The lowest score wins, the first one on a tie. Three pixels at 10 and one
// at 50 score about 0.56 at level 10 and practically 0 at 11, where each side is pure, so the
// result is 11. The pixel count must be a valid index into both tables.
int MinVarianceThreshold(const FrameRegion& v, const std::vector<double>& a, const std::vector<double>& b) {
  const ViewHistogram hist(v);
  const std::vector<int>& histogram = hist.counts;
  const int lo = hist.lo, hi = hist.hi, n = hist.n;
  if (n == 0) return 0;
  if (lo == hi) return lo;
  double best = 1.7e308;
  int result = 0;
  int below = 0, above = n;
  // Both divisors stay at least 1: the lowest level holds a pixel, and above still includes the
  // current level, up to the highest one present.
  for (int t = lo; t <= hi; ++t) {
    const int c = histogram[t];
    const double score = a[below + c] - (b[below] + b[c]) / (below + c) + a[above] - (b[above - c] + b[c]) / above;
    if (score < best) {
      best = score;
      result = t;
    }
    above -= c;
    below += c;
  }
  return result;
}

void BinariseAndMarkOpening(const FrameRegion& s, const FrameRegion& d, int level) {
  const int w = std::min(s.width, d.width), h = std::min(s.height, d.height);
  for (int y = 0; y < h; ++y) {
    const std::uint16_t* src = s.Row(y);
    std::uint16_t* dst = d.Row(y);
    // Strictly above the level, so a pixel equal to it is background.
    for (int x = 0; x < w; ++x) dst[x] = src[x] > level ? 1 : 0;
  }
  FrameRegion inner = d;
  inner.width = w, inner.height = h;
  Image16 framed, opened;
  // The 5 x 5 window reaches two pixels out, hence the frame of 2. If an image cannot be
  // allocated, the plain 0 and 1 result stands, without marks.
  if (!Framed(inner, 2, framed) || !opened.Allocate(framed.Width(), framed.Height())) return;
  Erode5x5(framed, opened);
  Dilate5x5(opened, opened);
  for (int y = 0; y < h; ++y) {
    std::uint16_t* dst = d.Row(y);
    const std::uint16_t* o = opened.Row(y + 2) + 2;
    // Foreground that the opening does not give back, such as thin threads and specks, becomes 2
    // and is thereby set apart from the solid region.
    for (int x = 0; x < w; ++x)
      if (dst[x] != o[x]) dst[x] = 2;
  }
}

// Gives the distance from the centre of the kept region's bounding box to the middle of the view.
// In a view 20 wide, a region from 12 to 16 has its centre at 14, so dx = 10 - 14 = -4. Without a
// region both offsets are 0. The labelling works on a framed copy, so the view stays unchanged.
void FindRegionOffset(const FrameRegion& d, int& dx, int& dy) {
  dx = dy = 0;
  Image16 work;
  if (!Framed(d, 1, work)) return;
  RegionFiller filler;
  FrameRegion inner{1, 1, d.width, d.height, work.Pixels(), work.Width(), nullptr};
  filler.LabelRegions(inner, 40, 400, true, false, true);
  int xmin = 2 * (d.width / 2), ymin = 2 * (d.height / 2), xmax = 0, ymax = 0;
  bool any = false;
  for (int y = 0; y < d.height; ++y)
    for (int x = 0; x < d.width; ++x)
      if (work.At(x + 1, y + 1) == 1) {
        any = true;
        xmin = std::min(xmin, x), xmax = std::max(xmax, x);
        ymin = std::min(ymin, y), ymax = std::max(ymax, y);
      }
  if (!any) return;
  const int cx = xmin + (xmax - xmin) / 2, cy = ymin + (ymax - ymin) / 2;
  if (cx <= 0 || cy <= 0) return;
  dx = d.width / 2 - cx;
  dy = d.height / 2 - cy;
}

void ImageForSegmentation(SegmentationAlgorithm& set) {
  try {
    set.preparationMode = Mode();
    Image16& seg = SegmentationImage();
    set.list.image = &seg;
    Clear(seg);
    set.prepared.FreePixels();
    // If this fails, the image has no pixels and SegmentationFILL returns at its first test.
    if (set.prepared.Allocate(seg.Width(), seg.Height())) Clear(set.prepared);
    FillSegmentationSource(seg, set.preparationMode);
    set.baseName = AnalysisBasePath();
    set.list.baseName = set.baseName;
  } catch (...) {
    ShowMessage("Execution interrupted !!! Error in prepare image for segmentation");
  }
}

int RecentreElement(SegmentationAlgorithm& set, ThresholdObject& t, double cx, double cy, int w, int h, int i) {
  Image16& seg = *set.list.image;
  double ox = 0, oy = 0;
  for (int pass = 0; pass < 3; ++pass) {
    // Subtracting the summed offset moves the view onto the region: an offset of -4 shifts it four
    // pixels right, and the next pass measures what is still missing.
    t.source = ViewAtCentre(seg, cx - ox, cy - oy, w, h);
    t.destination = ViewAtCentre(set.prepared, cx - ox, cy - oy, w, h);
    t.Binarise();
    int dx, dy;
    FindRegionOffset(t.destination, dx, dy);
    ox += dx, oy += dy;
  }
  ElementBox b;
  // The box keeps its place on the grid, and the shift alone records where the element was found:
  // ox = -4 becomes shiftx = 4. A fresh record replaces the old one, so earlier measures are
  // dropped.
  b.left = std::max(Trunc(cx - w / 2.0), 0);
  b.top = std::max(Trunc(cy - h / 2.0), 0);
  b.width = Trunc(cx + w / 2.0 - 0.5) - b.left;
  b.height = Trunc(cy + h / 2.0 - 0.5) - b.top;
  b.shiftx = Trunc(-ox);
  b.shifty = Trunc(-oy);
  set.list.boxes[i] = b;
  return 1;
}

// Reads the source under the shifted box and writes to the unshifted one, which brings a displaced
// element into its grid place. The labelling also fills the box's measures through SetRecord.
void FillElementMask(Image16& destination, Image16& source, ElementBox& box) {
  const FrameRegion d = ViewAtRect(destination, box.left, box.top, box.width, box.height);
  const FrameRegion s = ViewAtRect(source, box.left + box.shiftx, box.top + box.shifty, box.width, box.height);
  Image16 work;
  if (!Framed(s, 1, work)) return;
  RegionFiller filler;
  filler.SetChannels(&Channel1Image(), &Channel2Image());
  filler.SetChannelPlace(s.x, s.y);  // the grey values under the shifted box
  filler.SetRecord(&box);
  FrameRegion inner{1, 1, s.width, s.height, work.Pixels(), work.Width(), nullptr};
  filler.LabelRegions(inner, 40, 400, true, false, true);
  const int w = std::min(d.width, s.width), h = std::min(d.height, s.height);
  for (int y = 0; y < h; ++y) {
    std::uint16_t* dst = d.Row(y);
    const std::uint16_t* src = s.Row(y);
    const std::uint16_t* kept = work.Row(y + 1) + 1;
    // 1 is the kept region, 2 a marked pixel that the labelling rejected, 0 background.
    for (int x = 0; x < w; ++x) dst[x] = kept[x] == 1 ? 1 : (src[x] & 3) ? 2 : 0;
  }
}

void InsertStandardDiscs(ElementBoxList& list) {
  if (!list.image) return;
  Image16& image = *list.image;
  auto& boxes = list.boxes;
  const int n = static_cast<int>(boxes.size());
  // Stepping by a row's length finds neighbours in the same column; the minimum of 1 keeps the
  // search moving.
  const int across = std::max(Document().grid.geometry.NumElmHorz, 1);
  for (int k = 0; k < n; ++k) {
    ElementBox& b = boxes[k];
    if (b.area != 0) continue;
    int cx, cy;
    ElementCentre(b, cx, cy);
    const FrameRegion v = ViewAtCentre(image, cx, cy, b.width, b.height);
    // A width of 20 gives 400 / 2 x 0.3 = 60, whose root 7.7 is cut to a radius of 7.
    const int r = Trunc(std::sqrt((b.width * b.width / 2) * 0.3));
    // The box's middle in integer halves.
    const int vx = v.width / 2, vy = v.height / 2;
    for (int y = 0; y < v.height; ++y)
      for (int x = 0; x < v.width; ++x)
        if ((x - vx) * (x - vx) + (y - vy) * (y - vy) <= r * r) v.Row(y)[x] = 1;
    // Searching back stops at index 1: the first record is never consulted.
    auto nearest = [&](int step, bool forward) -> const ElementBox* {
      for (int j = forward ? k + step : k - step; j > 0 && j < n; j += forward ? step : -step)
        if (boxes[j].area != 0) return &boxes[j];
      return nullptr;
    };
    const ElementBox *up = nearest(across, false), *down = nearest(across, true);
    const int d = up ? up->shiftx : 0, e = down ? down->shiftx : 0;
    // Halfway between the neighbours' shifts: 4 above and 8 below give 4 + 4 / 2 = 6. A missing
    // neighbour counts as 0. Boxes given a disc in this loop still have area 0, so they do not
    // serve as neighbours.
    b.shiftx = d + (e - d) / 2;
    const ElementBox *before = nearest(1, false), *after = nearest(1, true);
    const int p = before ? before->shifty : 0, q = after ? after->shifty : 0;
    b.shifty = p + (q - p) / 2;
  }
}

void SegmentationFILL(SegmentationAlgorithm& set, ThresholdObject& threshold) {
  try {
    if (!set.list.image || !set.prepared.Pixels()) return;
    auto& boxes = set.list.boxes;
    for (int i = 0; i < static_cast<int>(boxes.size()); ++i) {
      int cx, cy;
      ShiftedElementCentre(boxes[i], cx, cy);
      RecentreElement(set, threshold, cx, cy, boxes[i].width, boxes[i].height, i);
    }
    Image16& seg = *set.list.image;
    // Must wait until every box is recentred, because until then this image holds the grey values
    // being thresholded.
    Clear(seg);
    for (ElementBox& b : boxes) FillElementMask(seg, set.prepared, b);
    if (std::atoi(ReadUserValue("bn", "SegmentationFILL", "1").c_str()) != 0) {
      InsertStandardDiscs(set.list);
      // The discs exist as mask pixels without measures; this second fill labels them and records
      // their area. It writes to the other image, as the mask is being read, and the result is
      // copied back.
      for (ElementBox& b : boxes) FillElementMask(set.prepared, seg, b);
      seg.CopyFrom(set.prepared);
    }
    // These sets estimate no background, so a later subtraction takes nothing away.
    for (ElementBox& b : boxes) b.Bg1 = b.Bg2 = 0;
  } catch (...) {
    ShowMessage("Execution interrupted !!! Error in CorrectBg()");
  }
}

// Sets the backgrounds, cuts and thresholds of one element and draws its mask from the label
// image. An index outside either list is passed over with the same return value of 1.
int AnalyzeElementThresholds(std::vector<ElementMeasurement>& elements, double x, double y, double px, double py,
                             int element, ElementBoxList& list) {
  if (element < 0 || element >= static_cast<int>(elements.size()) || element >= static_cast<int>(list.boxes.size()))
    return 1;
  ElementMeasurement& e = elements[element];
  ElementBox& box = list.boxes[element];
  const SlideAnalysis& a = Analysis();
  int local1, local2;
  LocalBackgrounds(x, y, px, py, local1, local2);
  box.Bg1 = local1, box.Bg2 = local2;
  box.ElSize = Document().grid.geometry.standardArea;
  Image16& c1 = Channel1Image();
  Image16& c2 = Channel2Image();
  const int w = c1.Width(), h = c1.Height();
  std::int32_t* labels = LabelImage();
  // The scan region: the box and one more row and column each side of its
  // far edges, clipped to the recording.
  const int x0 = std::max(box.left, 0), y0 = std::max(box.top, 0);
  const int x1 = std::min(box.left + box.width + 2, w), y1 = std::min(box.top + box.height + 2, h);
  std::vector<std::uint16_t> v1, v2;
  for (int yy = y0; yy < y1; ++yy)
    for (int xx = x0; xx < x1; ++xx)
      if (labels[static_cast<std::size_t>(yy) * w + xx] == e.label) {
        // Both channels are collected from the same pixels, in the same order, before any label
        // changes.
        v1.push_back(c1.At(xx, yy));
        v2.push_back(c2.At(xx, yy));
      }
  Cuts k1, k2;
  ElementCuts(v1, v2, local1, local2, element, k1, k2);
  // The blob count is one past the last index of the blob list; a pixel given this label no longer
  // matches the element when the mask is drawn.
  const std::int32_t excluded = static_cast<std::int32_t>(Blobs().blobs.size());
  for (int yy = y0; yy < y1; ++yy)
    for (int xx = x0; xx < x1; ++xx) {
      std::int32_t& l = labels[static_cast<std::size_t>(yy) * w + xx];
      if (l != e.label) continue;
      const int p1 = c1.At(xx, yy), p2 = c2.At(xx, yy);
      // Falling outside the cuts in one channel removes the pixel from both, so the two channels
      // are measured over the same area.
      if (p1 < k1.low || p1 > k1.high || p2 < k2.low || p2 > k2.high) l = excluded;
    }
  if (Switches().BackgroundSubtraction) {
    // Moved to the scale of subtracted values after the raw pixels were tested: 5000 over a
    // background of 300 becomes 4700. A cut at 65535 stays, just as AnalyzeElm_f1 leaves pixels of
    // that value alone.
    if (k1.high < 65535) k1.high -= local1;
    if (k2.high < 65535) k2.high -= local2;
    // Three spreads above the background. Once it is subtracted the mean drops out: spread 40 and
    // mean 200 give 120 here and 320 in the other branch.
    box.Th1 = Trunc(3 * a.spread1);
    box.Th2 = Trunc(3 * a.spread2);
  } else {
    box.Th1 = Trunc(3 * a.spread1 + a.mean1);
    box.Th2 = Trunc(3 * a.spread2 + a.mean2);
  }
  if (list.image) {
    Image16& mask = *list.image;
    // The mask covers the box itself, without the extra margin of the scan, and also stays inside
    // both the recording and the mask image.
    const int mx1 = std::min(box.left + box.width, std::min(w, mask.Width()));
    const int my1 = std::min(box.top + box.height, std::min(h, mask.Height()));
    for (int yy = y0; yy < my1; ++yy)
      for (int xx = x0; xx < mx1; ++xx)
        mask.At(xx, yy) = labels[static_cast<std::size_t>(yy) * w + xx] == e.label ? 1 : 0;
  }
  e.upper1 = k1.high, e.upper2 = k2.high;
  return 1;
}

}  // namespace duroviv
