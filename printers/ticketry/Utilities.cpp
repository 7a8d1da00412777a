/*
 * Carries a ticket's workbook from template file to the user's screen. OpenTemplate loads it into
 * a link that exists once per thread, the caller and PlaceBarcodePicture change it there, and
 * ShowWorkbook saves it under a new name and starts the spreadsheet program. The later steps
 * return false when no workbook has been opened on the same thread.
 */
#include "printers/ticketry/Utilities.h"

#include <zint.h>

#include <QDateTime>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "launch/Launch.h"
#include "platform/core/Paths.h"
#include "platform/core/Process.h"
#include "printers/Ticketry.h"

namespace ticketry {

namespace {

// Lets a unique_ptr free the symbol on the early returns of BarcodeGif too.
struct SymbolFree {
  void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

}  // namespace

WorkbookLink& ThreadWorkbookLink() {
  thread_local WorkbookLink link;
  return link;
}

void ReleaseWorkbookLink() {
  WorkbookLink& link = ThreadWorkbookLink();
  link.workbook.reset();
  link.templatePath.clear();
}

bool OpenTemplate(const std::string& path, std::string* error) {
  if (path.empty()) return false;
  WorkbookLink& link = ThreadWorkbookLink();
  std::string why;
  auto workbook = Workbook::Open(platform::ResolvePath(path).string(), &why);
  if (!workbook) {
    if (error) *error = why;
    return false;
  }
  // The link changes after a successful open, so a template that cannot be read leaves the former
  // workbook in it.
  link.workbook = std::move(workbook);
  link.templatePath = path;
  return true;
}

std::string TemplateUnavailable(const char* message, const std::string& path) {
  return std::string(message) + "\nTemplate file: " + platform::ResolvePath(path).string();
}

bool BarcodeGif(const std::string& barcode, std::vector<unsigned char>* gif, std::string* error) {
  // Code 128: the laboratory's barcodes are short texts of letters and
  // digits, which it encodes densely, and every scanner reads it.
  std::unique_ptr<zint_symbol, SymbolFree> symbol(ZBarcode_Create());
  if (!symbol) {
    if (error) *error = "no barcode generator";
    return false;
  }
  std::filesystem::path file;
  try {
    file = platform::UniqueTempFile("barcode", ".gif");
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
  // zint takes the output path in a fixed array inside the symbol. A path as long as the array is
  // refused too, since the ending null needs a place.
  if (file.string().size() >= sizeof symbol->outfile) {
    if (error) *error = "the temporary folder's path is too long";
    std::filesystem::remove(file);
    return false;
  }
  symbol->symbology = BARCODE_CODE128;
  symbol->input_mode = UNICODE_MODE;
  symbol->height = 50;
  symbol->scale = 2;
  std::strncpy(symbol->outfile, file.c_str(), sizeof symbol->outfile - 1);
  int rc = ZBarcode_Encode_and_Print(symbol.get(), reinterpret_cast<const unsigned char*>(barcode.data()),
                                     static_cast<int>(barcode.size()), 0);
  // zint's warnings are numbered below ZINT_ERROR and still come with a picture, so they count as
  // success.
  bool ok = rc < ZINT_ERROR;
  if (ok) {
    std::ifstream in(file, std::ios::binary);
    gif->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ok = !gif->empty();
    if (!ok && error) *error = "the barcode picture was not written";
  } else if (error) {
    *error = symbol->errtxt;
  }
  std::error_code ec;
  std::filesystem::remove(file, ec);  // the picture is embedded in the workbook
  return ok;
}

bool PlaceBarcodePicture(const std::string& barcode, std::string* error) {
  WorkbookLink& link = ThreadWorkbookLink();
  if (!link.workbook) return false;
  std::vector<unsigned char> gif;
  if (!BarcodeGif(barcode, &gif, error)) return false;
  return link.workbook->PlacePicture(kBarcodePictureName, gif, "gif", kBarcodeLeft, kBarcodeTop, kBarcodeWidth,
                                     kBarcodeHeight, error);
}

bool ShowWorkbook(std::string* message) {
  WorkbookLink& link = ThreadWorkbookLink();
  if (!link.workbook) return false;
  std::filesystem::path folder = platform::PrivateRootFolder(kWorkbookFolder);
  std::string stem = std::filesystem::path(platform::ResolvePath(link.templatePath)).stem().string();
  // A template named hyb.xlsx gives a file whose name begins with "hyb-" and ends in ".xlsx". An
  // empty folder stays an empty path, which the next test turns into a message.
  std::filesystem::path file = folder.empty() ? folder : platform::UniqueFileIn(folder, stem + "-", ".xlsx");
  std::string why = "no private folder for workbooks";
  if (file.empty() || !link.workbook->Save(file.string(), &why)) {
    // A failed save must not leave a partial or empty file among the user's workbooks.
    if (!file.empty()) std::filesystem::remove(file);
    *message = "Unable to save the filled workbook: " + why;
    return false;
  }
  if (ExecuteApplication("EXCEL.EXE", platform::JoinCommandLine({file.string()}).c_str(), 1) == 0) {
    *message = "Unable to open " + file.string() + " in the spreadsheet program.";
    return false;
  }
  return true;
}

double NowAsDayNumber() {
  const QDateTime now = QDateTime::currentDateTime();
  // Day 0 of the spreadsheet's count for dates from March 1900 on. 1 January 2026 is day 46023,
  // and the time is added as a fraction of 86400000 milliseconds, so noon gives 46023.5.
  const QDate epoch(1899, 12, 30);
  const double day = static_cast<double>(epoch.daysTo(now.date()));
  return day + now.time().msecsSinceStartOfDay() / 86400000.0;
}

}  // namespace ticketry
