#pragma once
// What the element display printout and the plate report share: the
// element display's services they call (bound by name, so that the main
// program does not link the element display), the par file of a slide, the
// page-full flag that the engine's notify event sets, and the installation
// of both printouts behind the element display's host callback and the
// print entries.
#include <cstdint>
#include <string>
#include <vector>

#include "mainprogram/PrintItems.h"

namespace tessaly {

namespace image_calls {
// Each answers false (0) while the element display is not there.
bool Available();
long GetTableMask();
bool OptimizeQueryBStr(long mask, char* from, char* where);
bool PrintingFieldsStatus(char* buffer);
bool GetPlateReportInfo(std::int32_t* slideId, char* slideBarcode, std::int32_t* probe1Id, std::int32_t* probe2Id,
                        char* probe1Barcode, char* probe2Barcode, char* probe1Name, char* probe2Name,
                        char* dateComplete, char* description);
}  // namespace image_calls

// The slide's .par file: the barcode and ".par" in the current customer
// database's analysis folder; true.
bool GetParFileName(const std::string& slideBarcode, std::string& path);

// One row of a report described as print items, with its groups.
struct ReportTable {
  std::vector<PrintItem> items;
  PrintItemGroups groups;
};
// An item at the current width scale.
PrintItem ReportItem(float width, float inset, int format, int kind, const std::string& text);
// Prints a group of the table; while a page is only laid out (drawing
// false), only the group's line feed moves the position.
void EmitReportGroup(const ReportTable& table, int group, int lineFeed, bool drawing);

// Set by print routine 2 when the engine finds the body full; each report
// clears it at the start of a page.
bool& ReportPageFull();

// Installs the print routines, the report bodies of the print entries and
// the element display's host callback codes 5, 6, 8 and 10 (done when the
// main window loads).
void InstallReportPrintouts();

}  // namespace tessaly
