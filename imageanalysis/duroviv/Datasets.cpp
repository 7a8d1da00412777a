/*
 * Maps the slot numbers 0 to 2 to element box lists and runs the saving, loading, comparing and
 * filling on them. Slot 0 is looked up anew at each call, so it follows whichever segmentation set
 * is current, while slots 1 and 2 are static lists that last between calls. The difference texts
 * are read from the shared result of the last comparison, so a comparison has to run first for
 * them to mean anything.
 */
#include "imageanalysis/duroviv/Datasets.h"

#include <cstdio>

#include "imageanalysis/duroviv/BoxDumps.h"
#include "imageanalysis/duroviv/Document.h"
#include "imageanalysis/duroviv/Scans.h"
#include "imageanalysis/duroviv/SegmentationSets.h"
#include "platform/core/WaitCursor.h"

namespace duroviv {

namespace {

// The slot must be 1 or 2, as it indexes the array directly; the callers check it.
ElementBoxList& Stored(int slot) {
  static ElementBoxList lists[2];
  return lists[slot - 1];
}

// The set named by slot 0: the one run last, set 2 before any run.
SegmentationAlgorithm& CurrentSet() {
  SegmentationAlgorithm* set = CurrentSegmentation();
  return set ? *set : SegmentationSet(2);
}

}  // namespace

ElementBoxList* SelectDataset(int slot) {
  if (slot == 0) {
    ElementBoxList& list = CurrentSet().list;
    list.owned.reset();
    list.image = &SegmentationImage();
    // The list's name becomes part of the file names, so an unnamed list takes the name of its
    // set.
    if (list.name.empty()) list.name = CurrentSet().Name();
    return &list;
  }
  if (slot == 1 || slot == 2) return &Stored(slot);
  return nullptr;
}

int SaveDataset(const std::string& name) {
  platform::WaitCursor wait;
  return SaveBoxList(name, *SelectDataset(0));
}

int LoadDataset(int slot, const std::string& name) {
  platform::WaitCursor wait;
  ElementBoxList* list = SelectDataset(slot);
  if (!list) return 0;
  // A loaded mask is the dataset's own: slot 0 lets go of the segmentation
  // image rather than write a file of another size into it.
  list->owned.reset();
  // With no image set, LoadBoxList allocates a mask of the file's size instead of refusing a
  // different one. It is cleared together with owned, since it may point into the mask just freed.
  list->image = nullptr;
  return LoadBoxList(*list, name);
}

int CompareDatasets(int a, int b, const std::string& prefix, int low, int high) {
  platform::WaitCursor wait;
  ElementBoxList* first = SelectDataset(a);
  ElementBoxList* second = SelectDataset(b);
  if (!first || !second) return 0;
  return CompareBoxLists(*first, *second, prefix, low, high);
}

int TestDatasets(int a, int b) {
  platform::WaitCursor wait;
  ElementBoxList* first = SelectDataset(a);
  ElementBoxList* second = SelectDataset(b);
  if (!first || !second) return 0;
  const int same = CompareBoxLists(*first, *second);
  // The comparison also yields 1 when there was nothing to compare, so an empty first list is
  // turned into 0 here.
  return same && !first->boxes.empty() ? 1 : 0;
}

int ClearDataset(int slot) {
  platform::WaitCursor wait;
  if (slot != 1 && slot != 2) return 0;
  ElementBoxList& list = Stored(slot);
  list.Clear();
  // The pointer must not outlive the mask it pointed to, and a null image lets the next load take
  // any size.
  list.image = nullptr;
  list.baseName.clear();
  list.name.clear();
  return 1;
}

int FillMissingElements(int slot) {
  platform::WaitCursor wait;
  ElementBoxList* list = SelectDataset(slot);
  if (!list) return 0;
  InsertStandardDiscs(*list);
  return 1;
}

// Opposite edges move by the same amount, so a box keeps its size. The result is 1 even when no
// box was moved.
int ShiftGrid(double dx, double dy) {
  GridRecord& grid = Document().grid;
  auto shift = [&](GridBox& box) {
    box.left += dx, box.right += dx;
    box.top += dy, box.bottom += dy;
  };
  if (grid.selected >= 0 && grid.selected < static_cast<int>(grid.grids.size())) {
    shift(grid.grids[grid.selected]);
  } else if (CheckGeometry(false)) {
    // Without a selection only the first boxes, up to the subarray count, are moved; further boxes
    // in the list stay where they are.
    const std::size_t n = static_cast<std::size_t>(grid.geometry.Subarrays());
    for (std::size_t i = 0; i < n && i < grid.grids.size(); ++i) shift(grid.grids[i]);
  }
  RefreshPanes();
  return 1;
}

// The indices are those of Measures in the box comparison. The texts follow each other without a
// separator, and the Procent values are fractions, 0.05 for five in a hundred.
std::string DifferenceTexts() {
  const ListComparison& c = Comparison();
  const struct {
    const char* name;
    double value;
  } values[8] = {{"Dif_XorAreaProcent", c.procRow[0]}, {"Dif_AreaProcent", c.procRow[1]},
                 {"Dif_DcircleProcent", c.procRow[2]}, {"Dif_centerX", c.avrRow[8]},
                 {"Dif_centerY", c.avrRow[9]},         {"Dif_CgravX", c.avrRow[10]},
                 {"Dif_CgravY", c.avrRow[11]},         {"Dif_GrayMean", c.avrRow[12]}};
  std::string out;
  for (const auto& v : values) {
    char text[128];
    std::snprintf(text, sizeof text, "%s= %g", v.name, v.value);
    out += text;
  }
  return out;
}

}  // namespace duroviv
