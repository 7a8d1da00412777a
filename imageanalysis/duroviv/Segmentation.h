#pragma once
// The alternative segmentation sets: algorithm objects that cut the slide
// into element boxes from the grids, segment each box into the shared
// segmentation image, and measure and store every element.

#include <memory>
#include <string>
#include <vector>

#include "imageanalysis/duroviv/Elements.h"
#include "imageanalysis/duroviv/Frames.h"
#include "imageanalysis/duroviv/Image16.h"

namespace duroviv {

// The segmentation image the sets share: the recordings' size.
Image16& SegmentationImage();

struct BoxAverages {
  std::int32_t area = 0, dcircle = 0, perim = 0, xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  std::int32_t cgravx = 0, cgravy = 0, graym = 0, graysd = 0, graymax = 0, graymin = 0;
  double fcircle = 0;
};

struct ElementBoxList {
  Image16* image = nullptr;        // the mask the boxes refer to
  std::unique_ptr<Image16> owned;  // a loaded list's own mask
  std::vector<ElementBox> boxes;
  BoxAverages averages;
  std::string baseName, name;

  void Clear();
  // 0 for an empty list.
  int AverageBoxes();
};

class SegmentationAlgorithm {
 public:
  explicit SegmentationAlgorithm(std::string name) : name_(std::move(name)) {}
  virtual ~SegmentationAlgorithm() = default;
  virtual void PrepareImage() {}
  virtual void ReleaseImage() { prepared.FreePixels(); }
  virtual int Segment() { return 1; }
  const std::string& Name() const { return name_; }

  ElementBoxList list;
  Image16 prepared;
  int preparationMode = 0;
  std::string baseName;

 private:
  std::string name_;
};

// The three sets, built on first use: 1 "Dravel", 2 "histogram", 3 "Wenro".
SegmentationAlgorithm& SegmentationSet(int number);
// For the tests: puts another algorithm in a set's place and hands back the
// one it held.
std::unique_ptr<SegmentationAlgorithm> ReplaceSegmentationSet(int number, std::unique_ptr<SegmentationAlgorithm> set);
// The set of the last run (null before one).
SegmentationAlgorithm* CurrentSegmentation();

// A region view of an image, clipped to it.
FrameRegion ViewAtRect(Image16& image, int left, int top, int width, int height);
FrameRegion ViewAtCentre(Image16& image, double x, double y, double width, double height);

// The boxes of every grid position; the count appended.
int BN_SegmentSetGridboxes(ElementBoxList& list);
int AnalyzeElm_f1(int element);
// 1 stored (or stand-alone) and the .dat written; 0 otherwise.
int SignalAnalysis();
// 0 ran; 1 a set number other than 1..3 or no recordings.
int RunSegmentationSet(int number);
// Stores the number as "SegmentationSet" and runs it: 1 ran, 0 could not run.
int RunNumberedSegmentationSet(int number);

}  // namespace duroviv
