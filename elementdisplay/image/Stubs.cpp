// The element details' windows not installed in this library: one answer each.

#include "elementdisplay/image/Stubs.h"

#include <string>

#include "common/Shared.h"
#include "elementdisplay/Image.h"
#include "elementdisplay/image/Library.h"

namespace image {

namespace {

// Answers for element detail windows that are not installed. The message functions go through this
// helper, which names the window and shows one information box. PlateReport ignores its arguments
// and returns 1 after its message, while GetPlateReportInfo shows no message and hands back blank
// results.
void NotInstalled(const char* what) { shared::Info(std::string(what) + " is not installed.", "Element Display"); }

}  // namespace

void QuickInfoNotInstalled() { NotInstalled("The quick information window"); }
void ReportNotInstalled() { NotInstalled("The element display reports dialog"); }

int PlateReport(const char*, const char*, const char*, const char*, const char*, const char*, const char*,
                const char*, const char*, const char*, const char*, long) {
  return Guard(1, [] {
    NotInstalled("The plate report");
    return 1;
  });
}

std::int32_t GetPlateReportInfo(std::int32_t* slideId, char* slideBarcode, std::int32_t* probe1Id,
                                std::int32_t* probe2Id, char* probe1Barcode, char* probe2Barcode, char* probe1Name,
                                char* probe2Name, char* dateComplete, char* description) {
  // Nothing is kept while the plate report is not installed.
  for (std::int32_t* n : {slideId, probe1Id, probe2Id})
    if (n) *n = 0;
  // An empty text needs room for its terminator alone; null pointers are skipped, as for the
  // numbers above.
  for (char* t : {slideBarcode, probe1Barcode, probe2Barcode, probe1Name, probe2Name, dateComplete, description})
    if (t) *t = '\0';
  // The answer is 1 although nothing was looked up, so a caller learns that from the zeros and
  // empty texts.
  return 1;
}

}  // namespace image
