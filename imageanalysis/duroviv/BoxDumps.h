#pragma once
// Diagnostic dumps of the segmentation sets' box lists: a list's mask image
// (.bin) and boxes (.qlt) saved and loaded back, and two lists compared box
// by box into a difference file (.dif).

#include <string>
#include <vector>

#include "imageanalysis/duroviv/Segmentation.h"

namespace duroviv {

struct DifferenceRecord {
  long number = 0;
  long inFirst = 0, inSecond = 0;  // the box has a region in that list
  // First list minus second list, in the file's column order (the centre
  // differences as absolute values).
  double values[13] = {};
};

struct ListComparison {
  std::vector<DifferenceRecord> records;
  long regionsFirst = 0, regionsSecond = 0;
  double intRow[13] = {}, avrRow[13] = {}, procRow[13] = {};
  int compared = 0;
};
ListComparison& Comparison();

// "<prefix>_<list name>.bin" and ".qlt" (prefix "." = the list's base
// name); 1 when both were written, 0 for an empty list or a file error.
int SaveBoxList(const std::string& name, ElementBoxList& list);
// "<name>.bin" and "<name>.qlt"; 1 when both were read. A mask whose size
// differs from the list's image is refused.
int LoadBoxList(ElementBoxList& list, const std::string& name);
// Compares the boxes whose grey means lie within lo..hi (all when both are
// 0) and writes "<prefix>_<first>_<second>.dif"; 1 when no compared box
// differs in a mask pixel and the file was written.
int CompareBoxLists(ElementBoxList& first, ElementBoxList& second, const std::string& name, int lo, int hi);
// The same comparison of every box without a file.
int CompareBoxLists(ElementBoxList& first, ElementBoxList& second);

// One "%u\t%u" line per entry of a with b's entry at the same index;
// nothing is written (or said) when the file cannot be made.
void WritePairList(const std::vector<unsigned>& a, const std::vector<unsigned>& b, const std::string& path);

}  // namespace duroviv
