#pragma once
// The plate report: for one slide, every plate of its batch as an 8 x 12
// grid of the two element pictures of each well, cut out of the slide's
// .par file, under a header naming the slide, its dates, description and
// probes, and above a footer with the pictures' colour scale, the product
// title, the date and the page.
#include <cstdint>
#include <string>

namespace tessaly {

// What the plate report window was opened with (kept from host callback
// code 6 until the next), and what the printout prints.
struct PlateReportRecord {
  int layout = 0;  // 0 plate pairs, else well pairs
  std::string slideBarcode;
  std::int32_t slideId = 0;
  std::string completionDate;
  std::string probe1Barcode, probe1Name, probe1Label = "CY3";
  std::string probe2Barcode, probe2Name, probe2Label = "CY5";
  std::string description;
};

PlateReportRecord& StoredPlateReport();
int PlateReportFalseColor();

// Host callback codes 6, 8 and 10.
std::int32_t LoadPlateReportInfo();
std::int32_t SetFalseColor(std::int32_t checkState);
std::int32_t OnPrintPlateReport(std::int32_t checkState);

// The printout, behind the print entry's dialog and status window.
void PrintPlateReport(const PlateReportRecord* record);
int GetColorLevelCount();
// The largest picture size that keeps the right grid of the plate-pair
// layout from overlapping the left one.
inline constexpr float kMaxWellPictureSize = 0.25f + 0.5f / 12;

void InstallPlateReport();

}  // namespace tessaly
