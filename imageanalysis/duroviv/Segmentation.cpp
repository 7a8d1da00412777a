/*
 * Runs one of three segmentation sets over the slide and measures the elements it finds.
 * RunSegmentationSet makes the set current, sizes and clears the shared mask, cuts the boxes from
 * the grids, and then calls the set's PrepareImage, Segment and ReleaseImage in that order. For
 * set 1 SignalAnalysis follows Segment: it takes a standard area from the boxes, measures them one
 * by one with AnalyzeElm_f1, balances the channels and stores the result. Both measuring functions
 * work on the current set and return 0 when there is none. Box i and element i must describe the
 * same spot.
 */
#include "imageanalysis/duroviv/Segmentation.h"

#include <algorithm>
#include <cmath>

#include "imageanalysis/duroviv/Analysis.h"
#include "imageanalysis/duroviv/Balance.h"
#include "imageanalysis/duroviv/Messages.h"
#include "imageanalysis/duroviv/RunDriver.h"
#include "imageanalysis/duroviv/Scans.h"
#include "imageanalysis/duroviv/SegmentationSets.h"
#include "imageanalysis/duroviv/StatDb.h"
#include "platform/core/WaitCursor.h"

namespace duroviv {

namespace {

// Not owned: it points into a slot of SetSlot, and ReplaceSegmentationSet resets it when that
// slot's algorithm leaves.
SegmentationAlgorithm* current = nullptr;

int Trunc(double v) {
  return static_cast<int>(v);
}

}  // namespace

Image16& SegmentationImage() {
  static Image16 image;
  return image;
}

void ElementBoxList::Clear() {
  owned.reset();
  // A pointer to the owned mask would dangle after the reset above, so just the shared image,
  // which lives as long as the process, may stay.
  if (image != &SegmentationImage()) image = nullptr;
  boxes.clear();
  averages = BoxAverages();
}

int ElementBoxList::AverageBoxes() {
  averages = BoxAverages();
  if (boxes.empty()) return 0;
  std::int64_t s[13] = {};
  double fc = 0;
  for (const ElementBox& b : boxes) {
    // The order of these values must match that of the output pointers below. Sums are 64-bit, and
    // the integer averages drop their fraction: areas 3 and 4 average to 3.
    const std::int32_t v[13] = {b.area,   b.dcircle, b.perim, b.xmin,   b.xmax,    b.ymin,   b.ymax,
                                b.cgravx, b.cgravy,  b.graym, b.graysd, b.graymax, b.graymin};
    for (int i = 0; i < 13; ++i) s[i] += v[i];
    fc += b.fcircle;
  }
  const std::int64_t n = static_cast<std::int64_t>(boxes.size());
  std::int32_t* out[13] = {&averages.area,   &averages.dcircle, &averages.perim,  &averages.xmin,   &averages.xmax,
                           &averages.ymin,   &averages.ymax,    &averages.cgravx, &averages.cgravy, &averages.graym,
                           &averages.graysd, &averages.graymax, &averages.graymin};
  for (int i = 0; i < 13; ++i) *out[i] = static_cast<std::int32_t>(s[i] / n);
  averages.fcircle = fc / static_cast<double>(n);
  return 1;
}

namespace {
std::unique_ptr<SegmentationAlgorithm>& SetSlot(int number) {
  static std::unique_ptr<SegmentationAlgorithm> sets[3] = {MakeDravelSet(), MakeHistogramSet(), MakeWenroSet()};
  // Numbers out of range fall to the nearest set: 0 gives the first, 7 the third.
  return sets[std::clamp(number, 1, 3) - 1];
}
}  // namespace

SegmentationAlgorithm& SegmentationSet(int number) {
  return *SetSlot(number);
}

std::unique_ptr<SegmentationAlgorithm> ReplaceSegmentationSet(int number, std::unique_ptr<SegmentationAlgorithm> set) {
  std::unique_ptr<SegmentationAlgorithm>& slot = SetSlot(number);
  // The caller receives the old algorithm and may destroy it, so it cannot remain current.
  if (current == slot.get()) current = nullptr;
  std::swap(slot, set);
  return set;
}

SegmentationAlgorithm* CurrentSegmentation() {
  return current;
}

namespace {

// The view from (l, t) to (r, b), clipped to the image.
FrameRegion Clipped(Image16& image, int l, int t, int r, int b) {
  l = std::max(l, 0), t = std::max(t, 0);
  r = std::min(r, image.Width() - 1), b = std::min(b, image.Height() - 1);
  FrameRegion v;
  v.x = l, v.y = t;
  // A rectangle wholly outside the image comes out with zero width or height, so loops over the
  // view do nothing.
  v.width = std::max(r - l, 0), v.height = std::max(b - t, 0);
  v.pixels = image.Pixels();
  v.stride = image.Width();
  return v;
}

}  // namespace

FrameRegion ViewAtRect(Image16& image, int left, int top, int width, int height) {
  return Clipped(image, left, top, left + width, top + height);
}

FrameRegion ViewAtCentre(Image16& image, double x, double y, double width, double height) {
  // The half added on the far side rounds it outward for odd sizes: about centre 50, width 10
  // spans 45 to 55, and width 11 spans 44 to 56.
  return Clipped(image, Trunc(x - width / 2), Trunc(y - height / 2), Trunc(x + width / 2 + 0.5),
                 Trunc(y + height / 2 + 0.5));
}

int BN_SegmentSetGridboxes(ElementBoxList& list) {
  list.boxes.clear();
  int count = 0;
  try {
    SlideDocument& doc = Document();
    const Geometry& g = doc.grid.geometry;
    if (!g.IsValid()) return 0;
    for (const GridBox& box : doc.grid.grids) {
      double px, py;
      GridPitch(box, g, px, py);
      std::vector<double> xs, ys;
      GridPositions(box, g, xs, ys);
      // Row by row within each grid; this order gives a box its index. Positions include the
      // border, which is skipped by adding Border. With cx 101 and a pitch of 20, left is 91 and
      // width is 110 - 91 = 19. After an exception the boxes made so far stay in the list.
      for (int j = 0; j < g.NumElmVert; ++j)
        for (int k = 0; k < g.NumElmHorz; ++k) {
          const double cx = xs[k + g.Border] + 1, cy = ys[j + g.Border] + 1;
          ElementBox b;
          b.left = std::max(Trunc(cx - px / 2), 0);
          b.top = std::max(Trunc(cy - py / 2), 0);
          b.width = Trunc(cx + px / 2 - 0.5) - b.left;
          b.height = Trunc(cy + py / 2 - 0.5) - b.top;
          list.boxes.push_back(b);
          ++count;
        }
    }
  } catch (...) {
    ShowMessage("Execution interrupted !!! BN_SegmentSetGridboxes()");
  }
  return count;
}

// Labels a copy of the box's mask, which fills the region measures of the box, then sums both
// recordings under the mask itself. Returns 0 for an index outside the boxes or the elements.
int AnalyzeElm_f1(int i) {
  try {
    SegmentationAlgorithm* set = current;
    if (!set || i < 0 || i >= static_cast<int>(set->list.boxes.size())) return 0;
    auto& elements = Analysis().elements;
    if (i >= static_cast<int>(elements.size())) return 0;
    ElementBox& box = set->list.boxes[i];
    Image16& mask = set->list.image ? *set->list.image : SegmentationImage();
    const FrameRegion v = ViewAtRect(mask, box.left, box.top, box.width, box.height);
    // The region measures of the box's kept region (one-pixel zero frame).
    Image16 work;
    if (!work.Allocate(v.width + 2, v.height + 2)) return 0;
    std::fill(work.Pixels(), work.Pixels() + work.PixelCount(), 0);
    for (int y = 0; y < v.height; ++y) std::copy_n(v.Row(y), v.width, work.Row(y + 1) + 1);
    RegionFiller filler;
    filler.SetChannels(&Channel1Image(), &Channel2Image());
    filler.SetChannelPlace(v.x, v.y);  // the grey values under the box, not at the copy's origin
    filler.SetRecord(&box);
    FrameRegion inner{1, 1, v.width, v.height, work.Pixels(), work.Width(), nullptr};
    filler.LabelRegions(inner, 40, 400, true, false, true);
    work.FreePixels();
    const bool subtract = Switches().BackgroundSubtraction != 0;
    const Image16& c1 = Channel1Image();
    const Image16& c2 = Channel2Image();
    std::int64_t n = 0;
    std::int32_t s1 = 0, s2 = 0;
    std::uint64_t q1 = 0, q2 = 0;
    for (int y = 0; y < v.height; ++y) {
      const std::uint16_t* m = v.Row(y);
      const std::uint16_t* p1 = c1.Row(v.y + y) + v.x;
      const std::uint16_t* p2 = c2.Row(v.y + y) + v.x;
      for (int x = 0; x < v.width; ++x) {
        // Bit 0 marks the element: mask value 1 counts, while 2, which the FILL sets give to
        // rejected pixels, does not.
        if (!(m[x] & 1)) continue;
        int a = p1[x], b = p2[x];
        if (subtract) {
          // A pixel at 65535, the 16-bit ceiling, keeps its value; others stop at zero, so 500
          // over a background of 700 gives 0.
          if (a != 65535) a = std::max(a - box.Bg1, 0);
          if (b != 65535) b = std::max(b - box.Bg2, 0);
        }
        ++n;
        s1 += a, s2 += b;
        q1 += static_cast<std::uint64_t>(a) * a;
        q2 += static_cast<std::uint64_t>(b) * b;
      }
    }
    ElementMeasurement& e = elements[i];
    e.fgCount1 = e.coverCount1 = e.fgCount2 = e.coverCount2 = static_cast<std::int32_t>(n);
    e.fgSum1 = s1, e.fgSum2 = s2;
    e.bg1 = box.Bg1, e.bg2 = box.Bg2;
    // An empty mask counts as measured, with zeros, and never reaches the divisions below.
    if (n == 0) {
      e.fgVar1 = e.fgVar2 = 0;
      e.fgMean1 = e.fgMean2 = 0;
      e.fgMean1Real = e.fgMean2Real = 0;
      return 1;
    }
    const double m1 = static_cast<double>(s1) / n, m2 = static_cast<double>(s2) / n;
    const std::int64_t i1 = s1 / n, i2 = s2 / n;
    e.fgVar1 = static_cast<double>(q1 / n) - m1 * static_cast<double>(i1);
    e.fgVar2 = static_cast<double>(q2 / n) - m2 * m2;
    e.fgMean1 = static_cast<std::int32_t>(i1), e.fgMean2 = static_cast<std::int32_t>(i2);
    e.fgMean1Real = static_cast<double>(i1), e.fgMean2Real = static_cast<double>(i2);
    return 1;
  } catch (...) {
    ShowMessage("Execution interrupted !!! Error in AnalyzeElm_f1()");
    return 0;
  }
}

int SignalAnalysis() {
  try {
    SegmentationAlgorithm* set = current;
    if (!set) return 0;
    SlideDocument& doc = Document();
    SlideAnalysis& a = Analysis();
    auto& boxes = set->list.boxes;
    std::vector<std::int32_t> sizes;
    for (const ElementBox& b : boxes) sizes.push_back(b.ElSize);
    std::sort(sizes.begin(), sizes.end());
    if (sizes.empty()) {
      ShowMessage(
          "No elements were found on this KIV\nThis may be caused by:\n  - absence of all elements\n  - inaccurate "
          "grid "
          "layout\n  - invalid preprocessing parameters\n\nInserting standard elements for all the elements.");
      doc.grid.geometry.standardArea = 0;
    } else {
      // The median, taking the upper of two middle values: sizes 10, 20, 30, 40 give index 2, thus
      // 30.
      doc.grid.geometry.standardArea = sizes[sizes.size() / 2];
      for (std::int32_t v : sizes) doc.grid.geometry.elementSizes.Add(v);
    }
    // Checked before measuring, since boxes and elements are paired by index alone. The standard
    // area has been changed by then.
    if (boxes.size() != a.elements.size()) {
      RunLog("The element boxes do not match the slide layout.");
      return 0;
    }
    for (int i = 0; i < static_cast<int>(boxes.size()); ++i) AnalyzeElm_f1(i);
    a.analysed = true;
    // Balancing comes after the loop so that every element has its fresh means.
    BalanceChannels();
    if (!Modes().standAlone) InsertAlgoritms(Switches());
    return StoreAndWrite(AnalysisBasePath(), false);
  } catch (...) {
    ShowMessage("Execution interrupted !!! Error in SignalAnalysis()");
    return 0;
  }
}

int RunSegmentationSet(int number) {
  if (number < 1 || number > 3) return 1;
  // The set started last is the current one, also when it finds no images.
  SegmentationAlgorithm& set = SegmentationSet(number);
  current = &set;
  Image16& c1 = Channel1Image();
  Image16& c2 = Channel2Image();
  if (!c1.Pixels() || !c2.Pixels() || !c1.IsValid() || !c2.IsValid()) return 1;
  // The shared segmentation image: the recordings' size, cleared.
  Image16& seg = SegmentationImage();
  // An image already of the right size is reused; the fill below clears it either way.
  if (seg.Width() != c1.Width() || seg.Height() != c1.Height() || !seg.Pixels())
    if (!seg.Allocate(c1.Width(), c1.Height())) return 1;
  std::fill(seg.Pixels(), seg.Pixels() + seg.PixelCount(), 0);
  // Scoped, so that an exception out of a set takes the wait cursor away too.
  platform::WaitCursor wait;
  set.list.image = &seg;
  // Boxes must exist before Segment, which walks this list.
  BN_SegmentSetGridboxes(set.list);
  set.PrepareImage();
  set.Segment();
  if (number == 1) SignalAnalysis();
  set.ReleaseImage();
  // What Segment and SignalAnalysis returned is not passed on: 0 says that the set ran, not that
  // it found elements.
  return 0;
}

int RunNumberedSegmentationSet(int number) {
  // Stored before the run, so the choice is kept even when the run cannot start.
  WriteUserValue("bn", "SegmentationSet", std::to_string(number));
  return RunSegmentationSet(number) == 0 ? 1 : 0;
}

}  // namespace duroviv
