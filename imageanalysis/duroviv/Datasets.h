#pragma once
// The segmentation experiments' datasets: slot 0 is the current
// segmentation set's own element boxes over the binary segmentation image,
// slots 1 and 2 two stored datasets that own the masks they load. They are
// saved, loaded, compared element by element and filled where an element
// was not found; the grid can be shifted under them.

#include <string>

#include "imageanalysis/duroviv/Segmentation.h"

namespace duroviv {

// The dataset of a slot; slot 0 is pointed at the binary segmentation image
// each time it is named. Null for another number.
ElementBoxList* SelectDataset(int slot);
// Dataset 0 into "<name>_<set>.bin" and ".qlt"; 1 when both were written.
int SaveDataset(const std::string& name);
// Reads "<name>.bin" and ".qlt" into the slot; the slot then owns a mask of
// the file's size (the segmentation image itself is never written). 1 read,
// 0 for an unknown slot or a file that cannot be read.
int LoadDataset(int slot, const std::string& name);
// Compares A with B over the pairs whose grey means lie in low..high (0 and
// 0: all) and writes the ".dif" file; 1 when written and no pair differs.
int CompareDatasets(int a, int b, const std::string& prefix, int low, int high);
// The same without a file; 1 when no pair has a mask pixel differing in its
// lowest bit, 0 otherwise, for an unknown slot or an empty A.
int TestDatasets(int a, int b);
// Slots 1 and 2 only: their mask freed and their elements removed; 1, else 0.
int ClearDataset(int slot);
// Discs for the elements that were not found, with shifts from their found
// neighbours; 1, or 0 for an unknown slot.
int FillMissingElements(int slot);
// Moves the selected grid box, or every subarray box of a valid geometry,
// by (dx, dy) and refreshes both panes; 1.
int ShiftGrid(double dx, double dy);

// The eight difference texts of the last comparison, one after another.
std::string DifferenceTexts();

}  // namespace duroviv
