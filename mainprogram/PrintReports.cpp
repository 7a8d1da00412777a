/*
 * Gives the two printouts their shared helpers and reaches the element display through functions
 * looked up by name at run time. Each wrapper binds its function afresh and turns a missing module
 * or export into false or 0, so callers need no check of their own. The table helpers pass on to
 * the print items and keep layout and drawing in step.
 */
#include "mainprogram/PrintReports.h"

#include "mainprogram/ElementPrintout.h"
#include "mainprogram/PlateReport.h"
#include "mainprogram/PrintCallbacks.h"
#include "mainprogram/PrintEngine.h"
#include "mainprogram/Session.h"
#include "platform/core/Exports.h"

namespace tessaly {
namespace image_calls {
namespace {

template <class F>
F* Bind(const char* name) {
  // Null covers both a missing module and a missing name. The lookup cannot check F, so it has to
  // match the exported signature exactly.
  platform::HMODULE image = platform::LoadLibrary("Image");
  return image ? platform::GetProcAddressAs<F>(image, name) : nullptr;
}

}  // namespace

bool Available() {
  return platform::LoadLibrary("Image") != nullptr;
}

long GetTableMask() {
  auto* f = Bind<long()>("GetTableMask");
  return f ? f() : 0;
}

bool OptimizeQueryBStr(long mask, char* from, char* where) {
  auto* f = Bind<void(long, char*, char*)>("OptimizeQueryBStr");
  if (!f) return false;
  f(mask, from, where);
  // True says only that the call was made; the function itself returns nothing.
  return true;
}

bool PrintingFieldsStatus(char* buffer) {
  auto* f = Bind<std::int32_t(char*)>("PrintingFieldsStatus");
  return f && f(buffer) != 0;
}

bool GetPlateReportInfo(std::int32_t* slideId, char* slideBarcode, std::int32_t* probe1Id, std::int32_t* probe2Id,
                        char* probe1Barcode, char* probe2Barcode, char* probe1Name, char* probe2Name,
                        char* dateComplete, char* description) {
  auto* f =
      Bind<std::int32_t(std::int32_t*, char*, std::int32_t*, std::int32_t*, char*, char*, char*, char*, char*, char*)>(
          "GetPlateReportInfo");
  return f && f(slideId, slideBarcode, probe1Id, probe2Id, probe1Barcode, probe2Barcode, probe1Name, probe2Name,
                dateComplete, description) != 0;
}

}  // namespace image_calls

PrintItem ReportItem(float width, float inset, int format, int kind, const std::string& text) {
  PrintItem item;
  SetPrintItem(width, inset, format, kind, text, item);
  return item;
}

void EmitReportGroup(const ReportTable& t, int group, int lineFeed, bool drawing) {
  if (drawing) {
    PrintItemGroup(t.items, t.groups, group, lineFeed);
    return;
  }
  // Applies the same group check as PrintItemGroup, so a group out of range moves the position in
  // neither pass.
  if (group >= 0 && group < t.groups.count) PrintItemLineFeed(lineFeed);
}

bool GetParFileName(const std::string& slideBarcode, std::string& path) {
  // No separator is added, so the directory has to end with one. Whether the file exists is not
  // checked.
  path = GetAnalysisDirectory() + slideBarcode + ".par";
  return true;
}

bool& ReportPageFull() {
  static bool full = false;
  return full;
}

void InstallReportPrintouts() {
  InstallElementPrintout();
  InstallPlateReport();
}

}  // namespace tessaly
