#pragma once
// The developer's "Pixel Values" dialogs: the pixel values of the current
// element's window with mask and label marks, the element's diagnostic
// figures, and appending the element's pixel blocks to a text file.

#include <cstdint>
#include <string>

#include "imageanalysis/duroviv/Frames.h"
#include "platform/ui/Dialog.h"

namespace duroviv {

enum PixelValuesControl {
  kPixelList = 1000,
  kVariableList = 1003,
  kImage1 = 1302,
  kImage2 = 1093,
  kImageA = 1303,
  kImageB = 1304,
  kImageF = 1305,
  kWithMask = 1001,
  kWithLabel = 1002,
  kMask3 = 1015,
  kAboveZero = 1016,
  kWithMaskF = 1004,
  kCentred = 1005,
  kAccumulate = 1017,
};

// The six frames the element dialog passes: channel 1, channel 2, the work
// image (mask A), the auxiliary image (mask B), the localisation's label
// image (F), and the work image read as 32-bit labels.
struct PixelFrames {
  FrameRegion frames[5];
  const std::int32_t* labels = nullptr;
  int labelStride = 0;
  int labelX = 0, labelY = 0, labelWidth = 0, labelHeight = 0;
};

// Shared by all the dialogs of the process.
struct PixelValuesSwitches {
  int selection = 0;  // 0 Image 1, 1 Image 2, 2 Image A, 3 Image B, 4 Image F
  bool withMask = false, withLabel = false, withMaskF = false, centred = false;
  bool withMaskF2 = false, withLabelF = false;  // the second class's own "with Mask" and "with Label"
};
PixelValuesSwitches& PixelSwitches();

class PixelValuesDialog : public platform::ui::Dialog {
 public:
  // second: the dialog of the new segmentation (205) with "Image F".
  explicit PixelValuesDialog(bool second);
  void SetElement(int recordIndex, int subarray, int column, int row, const PixelFrames& frames, int elementLabel);
  void RefreshPixelValues();
  // Appends both channels' blocks to the file; false when it cannot be opened.
  bool Accumulate(const std::string& path);
  // The file the button appends to: elements.txt in the run's root folder.
  static std::string ElementsFile();
  bool Second() const { return second_; }
  bool mask3 = false, aboveZero = false;

 private:
  std::string Cell(int x, int y) const;
  bool second_;
  int record_ = 0, subarray_ = 0, column_ = 0, row_ = 0, label_ = -1;
  PixelFrames frames_;
};

}  // namespace duroviv
