/*
 * Shows an element's pixel window as a tab-separated table in which "-" and "=" replace the values
 * that the mask and label rules exclude. SetElement takes over the element's frames and refreshes,
 * and the radio buttons and check boxes change a switch and refresh as well, so RefreshPixelValues
 * is where the lists are rebuilt, with Cell deciding each pixel's text. The selection and most
 * switches live in one object shared by the dialogs, while mask3 and aboveZero belong to one
 * dialog. Accumulate bypasses the marks and appends raw channel values to a text file.
 */
#include "imageanalysis/duroviv/PixelValues.h"

#include <cstdio>

#include "imageanalysis/duroviv/Analysis.h"
#include "imageanalysis/duroviv/Results.h"
#include "imageanalysis/duroviv/Scans.h"
#include "imageanalysis/duroviv/Services.h"

namespace duroviv {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::DialogUnits;

// One template serves both variants. With second set, the pixel list widens to 408 units and ends
// at 414, the right edge the variable list (312 + 102) has otherwise.
DialogTemplate PixelTemplate(bool second) {
  DialogTemplate t{"Pixel Values", 420, 240, {}};
  const bool shownF = ReadUserValue("bn", "NewSegmentation", "0") != "0";
  t.controls.emplace_back(kPixelList, ControlKind::ListBox, "", 0, 0, DialogUnits{6, 6, second ? 408 : 300, 170});
  // Hidden rather than left out, since RefreshPixelValues fills this list in both variants.
  t.controls.emplace_back(kVariableList, ControlKind::ListBox, "", second ? platform::ui::Hidden : 0u, 0,
                          DialogUnits{312, 6, 102, 170});
  t.controls.emplace_back(kImage1, ControlKind::RadioButton, "Image 1", platform::ui::Group, 0,
                          DialogUnits{6, 182, 60, 10});
  t.controls.emplace_back(kImage2, ControlKind::RadioButton, "Image 2", 0, 0, DialogUnits{6, 194, 60, 10});
  t.controls.emplace_back(kImageA, ControlKind::RadioButton, "Image A (Mask)", 0, 0, DialogUnits{70, 182, 90, 10});
  t.controls.emplace_back(kImageB, ControlKind::RadioButton, "Image B (Mask Background)", 0, 0,
                          DialogUnits{70, 194, 110, 10});
  if (second) t.controls.emplace_back(kImageF, ControlKind::RadioButton, "Image F", 0, 0, DialogUnits{70, 206, 90, 10});
  t.controls.emplace_back(kWithMask, ControlKind::CheckBox, "with Mask", platform::ui::Group, 0,
                          DialogUnits{190, 182, 60, 10});
  t.controls.emplace_back(kWithLabel, ControlKind::CheckBox, "with Label", 0, 0, DialogUnits{190, 194, 60, 10});
  t.controls.emplace_back(kMask3, ControlKind::CheckBox, "Mask 3", 0, 0, DialogUnits{260, 182, 50, 10});
  t.controls.emplace_back(kAboveZero, ControlKind::CheckBox, ">0", 0, 0, DialogUnits{260, 194, 50, 10});
  if (second) {
    const unsigned hidden = shownF ? 0u : platform::ui::Hidden;
    t.controls.emplace_back(kWithMaskF, ControlKind::CheckBox, "with MaskF", hidden, 0, DialogUnits{190, 206, 60, 10});
    t.controls.emplace_back(kCentred, ControlKind::CheckBox, "Centred", hidden, 0, DialogUnits{260, 206, 50, 10});
  }
  t.controls.emplace_back(kAccumulate, ControlKind::PushButton, "Accumulate in the file", 0, 0,
                          DialogUnits{320, 182, 94, 14});
  return t;
}

// Reads 0 outside the frame or when it has no pixels, so Cell can probe the mask frames at the
// selected frame's coordinates even where their sizes differ.
std::uint16_t At(const FrameRegion& f, int x, int y) {
  if (!f.pixels || x < 0 || y < 0 || x >= f.width || y >= f.height) return 0;
  return f.Row(y)[x];
}

}  // namespace

// The static lives until the process ends, which keeps the references held by the dialogs'
// handlers valid.
PixelValuesSwitches& PixelSwitches() {
  static PixelValuesSwitches s;
  return s;
}

PixelValuesDialog::PixelValuesDialog(bool second) : Dialog(PixelTemplate(second)), second_(second) {
  const std::pair<int, int> radios[] = {{kImage1, 0}, {kImage2, 1}, {kImageA, 2}, {kImageB, 3}, {kImageF, 4}};
  for (const auto& radio : radios) {
    // A plain copy for the lambda: clang before 16 cannot capture a structured binding.
    const int value = radio.second;
    // The first variant's template has no Image F button, so there is nothing to bind.
    if (radio.first == kImageF && !second_) continue;
    OnCommand(radio.first, [this, value] {
      PixelSwitches().selection = value;
      RefreshPixelValues();
    });
  }
  // The handler keeps a reference to the flag, so the flag must outlive it: pass only the static
  // switches or members of this dialog.
  auto toggle = [this](int id, bool& flag) {
    OnCommand(id, [this, id, &flag] {
      flag = IsItemChecked(id) != 0;
      RefreshPixelValues();
    });
  };
  PixelValuesSwitches& s = PixelSwitches();
  // The same check box ids drive separate flags in the two variants, so ticking "with Mask" in one
  // leaves the other's setting alone.
  toggle(kWithMask, second_ ? s.withMaskF2 : s.withMask);
  toggle(kWithLabel, second_ ? s.withLabelF : s.withLabel);
  toggle(kMask3, mask3);
  toggle(kAboveZero, aboveZero);
  if (second_) {
    toggle(kWithMaskF, s.withMaskF);
    toggle(kCentred, s.centred);
  }
  OnCommand(kAccumulate, [this] { Accumulate(ElementsFile()); });
}

// Copying the frames copies the label pointer, not the labels, so that array must stay alive as
// long as the dialog can refresh. An elementLabel of -1 turns the "=" comparison off.
void PixelValuesDialog::SetElement(int recordIndex, int subarray, int column, int row, const PixelFrames& frames,
                                   int elementLabel) {
  record_ = recordIndex, subarray_ = subarray, column_ = column, row_ = row;
  frames_ = frames;
  label_ = elementLabel;
  const int ids[5] = {kImage1, kImage2, kImageA, kImageB, kImageF};
  // The shared selection is clamped on reading and not written back: a 4 left by the second
  // variant acts as 3 (Image B) here and is still 4 there.
  const int selection = std::clamp(PixelSwitches().selection, 0, second_ ? 4 : 3);
  CheckRadioButton(kImage1, second_ ? kImageF : kImageB, ids[selection]);
  RefreshPixelValues();
}

std::string PixelValuesDialog::Cell(int x, int y) const {
  const PixelValuesSwitches& s = PixelSwitches();
  const int selection = std::clamp(s.selection, 0, second_ ? 4 : 3);
  const std::uint16_t value = At(frames_.frames[selection], x, y);
  const std::string text = std::to_string(value);
  const int lx = x, ly = y;
  const bool haveLabel = frames_.labels && lx < frames_.labelWidth && ly < frames_.labelHeight;
  // The window starts at (labelX, labelY) in a larger array. With an origin of (100, 50) and a
  // stride of 1000, pixel (3, 2) reads index 52 x 1000 + 103 = 52103. Beyond the label window the
  // pixel counts as unlabelled.
  const std::int32_t label =
      haveLabel
          ? frames_.labels[static_cast<std::size_t>(frames_.labelY + ly) * frames_.labelStride + frames_.labelX + lx]
          : 0;
  const std::uint16_t a = At(frames_.frames[2], x, y), f = At(frames_.frames[4], x, y);
  // With the mask on and label_ 7, label 0 gives "-", label 9 gives "=" if withLabel is set, and
  // label 7 gives the value. The mask3 rule is reached only with the mask off.
  auto firstRules = [&](bool withMask, bool withLabel) -> std::string {
    if (withMask) {
      if (label == 0) return "-";
      if (withLabel && label_ != -1 && label != label_) return "=";
      return text;
    }
    // aboveZero picks the side that is hidden: with it set a mask value of 5 gives "-", without it
    // a mask value of 0 does.
    if (mask3) return (aboveZero ? a != 0 : a == 0) ? "-" : text;
    return text;
  };
  if (!second_) return firstRules(s.withMask, s.withLabel);
  // On Image F every nonzero value is inside the mask; on the other images only odd values are, so
  // an f of 2 is inside on one and outside on the others.
  const bool inMask = selection == 4 ? f != 0 : (f & 1) != 0;
  const bool inLabel = label != 0;
  // With both masks on, only pixels where they disagree are printed: f = 1 with label 0 passes, f
  // = 1 with label 7 gives "-".
  if (s.withMaskF && s.withMaskF2) {
    if (inMask == inLabel) return "-";
    if (s.withLabelF && label_ != -1 && label_ != (((f != 0) ? 1 : 0) ^ (label != 0 ? 1 : 0))) return "=";
    return text;
  }
  // With the F mask alone, the value of f itself is the label compared with label_.
  if (s.withMaskF) {
    if (!inMask) return "-";
    if (s.withLabelF && label_ != -1 && f != label_) return "=";
    return text;
  }
  return firstRules(s.withMaskF2, s.withLabelF);
}

void PixelValuesDialog::RefreshPixelValues() {
  ResetContent(kPixelList);
  ResetContent(kVariableList);
  const int selection = std::clamp(PixelSwitches().selection, 0, second_ ? 4 : 3);
  const FrameRegion& f = frames_.frames[selection];
  std::string header;
  // The leading tab leaves an empty field above the row numbers, which keeps the headings over
  // their columns.
  for (int i = 0; i < f.width; ++i) header += "\t" + std::to_string(f.x + i);
  AddString(kPixelList, header);
  for (int y = 0; y < f.height; ++y) {
    std::string line = std::to_string(y + 1);
    for (int x = 0; x < f.width; ++x) line += "\t" + Cell(x, y);
    AddString(kPixelList, line);
  }
  // The element's own channel records only; the image selections beyond
  // the channels have no record of their own.
  if (selection > 1 || record_ < 0) return;
  const ChannelDiagnostics& d = DiagnosticOf(record_).channel[selection];
  // The longest name here has 15 characters, so name, tab and number fit; snprintf would cut a
  // longer line rather than overrun the buffer.
  char b[64];
  auto real = [&](const char* name, double v) {
    std::snprintf(b, sizeof b, "%s\t%.10g", name, v);
    AddString(kVariableList, b);
  };
  auto whole = [&](const char* name, int v) {
    std::snprintf(b, sizeof b, "%s\t%d", name, v);
    AddString(kVariableList, b);
  };
  real("dMean", d.dMean);
  real("dStDev", d.dStDev);
  whole("nBg", d.nBg);
  whole("nThrBg", d.nThrBg);
  whole("nThrLo", d.nThrLo);
  whole("nThrHi", d.nThrHi);
  whole("nThrBgCorrected", d.nThrBgCorrected);
  whole("nThrLoCorrected", d.nThrLoCorrected);
  whole("nThrHiCorrected", d.nThrHiCorrected);
  real("BgMean", d.BgMean);
  real("mean", d.mean);
  real("sigma", d.sigma);
}

// The name is joined without a separator, so rootFolder has to end in one for the file to land
// inside that folder.
std::string PixelValuesDialog::ElementsFile() {
  return Document().rootFolder + "elements.txt";
}

// Opening in append mode keeps earlier elements, and each call adds one block per channel.
bool PixelValuesDialog::Accumulate(const std::string& path) {
  TextWriter out;
  if (!out.Open(path, "ab")) return false;
  for (int c = 0; c < 2; ++c) {
    const FrameRegion& f = frames_.frames[c];
    out.Printf("\n// kiv:%s channel:%d subarray:%u row:%u column:%u width:%u height:%u\n", Document().slideName.c_str(),
               c + 1, static_cast<unsigned>(subarray_), static_cast<unsigned>(row_), static_cast<unsigned>(column_),
               static_cast<unsigned>(f.width), static_cast<unsigned>(f.height));
    for (int y = 0; y < f.height; ++y) {
      // A tab follows every value, the last one included, so a reader splitting on tabs finds an
      // empty field at the end of each row.
      for (int x = 0; x < f.width; ++x) out.Printf("%u\t", static_cast<unsigned>(f.Row(y)[x]));
      out.Printf("\n");
    }
  }
  return out.Close();
}

}  // namespace duroviv
