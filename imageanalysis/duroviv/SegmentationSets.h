#pragma once
// The three segmentation sets: "Dravel" (intensity cuts of each element's
// own pixels after the standard localisation) and the two FILL sets,
// "histogram" (a fixed percentile of each box) and "Wenro" (the minimum
// entropy threshold), which re-centre every box on its spot and mask it.

#include <memory>
#include <vector>

#include "imageanalysis/duroviv/Segmentation.h"

namespace duroviv {

std::unique_ptr<SegmentationAlgorithm> MakeDravelSet();
std::unique_ptr<SegmentationAlgorithm> MakeHistogramSet();
std::unique_ptr<SegmentationAlgorithm> MakeWenroSet();

// A threshold object of a FILL set: binarises its source view into its
// destination view (1 foreground, 2 removed by the opening, 0 elsewhere).
class ThresholdObject {
 public:
  virtual ~ThresholdObject() = default;
  // False when the view cannot be thresholded (nothing written).
  virtual bool Binarise() = 0;
  FrameRegion source, destination;
};

// The histogram object's level: the first level from the smallest value up
// (below the largest) where the count reaches past 40 % of the pixels, else
// the midpoint of the smallest and largest value.
int HistogramLevel(const FrameRegion& view);
// The level of minimum entropy over the logarithm tables A and B
// (indexed by pixel counts, so the view holds at most their length - 1).
int MinVarianceThreshold(const FrameRegion& view, const std::vector<double>& a, const std::vector<double>& b);
// Destination = 1 above level, else 0; then each pixel the 21-pixel opening
// removes becomes 2.
void BinariseAndMarkOpening(const FrameRegion& source, const FrameRegion& destination, int level);
// The offset from the destination view's centre to the centre of its kept
// regions (40 < area < 400); (0, 0) when there is none.
void FindRegionOffset(const FrameRegion& destination, int& dx, int& dy);

// The FILL steps, exposed for the tests.
void ImageForSegmentation(SegmentationAlgorithm& set);
void SegmentationFILL(SegmentationAlgorithm& set, ThresholdObject& threshold);
int RecentreElement(SegmentationAlgorithm& set, ThresholdObject& threshold, double cx, double cy, int w, int h, int i);
void FillElementMask(Image16& destination, Image16& source, ElementBox& box);
void InsertStandardDiscs(ElementBoxList& list);

// The second pipeline's per-element cuts; always 1.
int AnalyzeElementThresholds(std::vector<ElementMeasurement>& elements, double x, double y, double px, double py,
                             int element, ElementBoxList& list);

}  // namespace duroviv
