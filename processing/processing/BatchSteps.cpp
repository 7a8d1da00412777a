// The batch form's steps outside the library: batch files, the arrayer, the
// dialog library's slide and label dialogs, the label printer and the
// order-status object.

#include "processing/processing/BatchSteps.h"

#include <QWidget>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "launch/Launch.h"
#include "platform/core/Automation.h"
#include "platform/core/Exports.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Paths.h"
#include "platform/core/Process.h"
#include "platform/core/Registry.h"
#include "processing/Processing.h"
#include "processing/processing/Editors.h"

namespace processing {

namespace au = platform::automation;
using editors::DriverText;

namespace {

// Looked up by name for each dialog call, so a machine without the library loses only the slide
// and label dialogs, not the rest of the form's steps.
constexpr const char* kDialogLibrary = "Panelry.dll";

// The trailing backslash is part of the result, so callers append a bare file name.
std::string FabFolder() {
  std::string path;
  ledgerin::GetCustDataPath(path);
  return path + "\\Fab\\";
}

// F is the entry's function type and is not checked against the library, so it must match the
// exported signature. Null means that either the library or the entry is absent, and callers must
// test for it before calling. The module is not freed here, as that could leave the returned
// pointer dangling.
template <class F>
F* DialogLibraryEntry(const char* name) {
  platform::HMODULE module = platform::LoadLibrary(kDialogLibrary);
  return module ? platform::GetProcAddressAs<F>(module, name) : nullptr;
}

}  // namespace

// The cast to unsigned char matters: isspace is undefined for negative values, which plain char
// can hold for bytes above 127. Text made up only of blanks comes back empty.
std::string TrimRight(std::string text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Only the ordered and arrayed states have a batch file; any other code gives an empty path, which
// BatchFileExists reads as no file. For barcode B12 the ordered state gives B12.plt and the
// arrayed state B12.pix, both in the Fab folder.
std::string BatchFilePath(int code, const std::string& barcode) {
  if (code == kBatchOrdered) return FabFolder() + barcode + ".plt";
  if (code == kBatchArrayed) return FabFolder() + barcode + ".pix";
  return {};
}

bool BatchFileExists(int code, const std::string& barcode) {
  const std::string path = BatchFilePath(code, barcode);
  if (path.empty()) return false;
  // The stored path has Windows form, so it is mapped to the host first and then matched without
  // regard to case. A directory of the same name does not count as the file.
  const auto found = platform::FindPathNoCase(platform::MapPath(path));
  return found && std::filesystem::is_regular_file(*found);
}

// The folder passed here must stay the one FabFolder builds, since RunArrayingJob looks there for
// the arrayer's result.
std::vector<std::string> ArrayerArguments(const std::string& program, const std::string& dataPath,
                                          const std::string& barcode) {
  return {program, "-Path", dataPath + "\\Fab\\", "-BatchID", barcode};
}

// Success is judged by the .pix file alone. If it is already there the arrayer is not started;
// otherwise the program named in the registry is run and the file is looked for again. A missing
// key or an empty value gives false without a message.
bool RunArrayingJob(const std::string& barcode) {
  if (BatchFileExists(kBatchArrayed, barcode)) {
    shared::Info("Arraying completed manually.");
    return true;
  }
  platform::HKEY key;
  if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, kArrayerKey, 0, platform::KEY_READ, &key) !=
      platform::ERROR_SUCCESS)
    return false;
  char program[300] = {};
  // Goes in as the buffer's capacity and comes back as the number of bytes stored.
  std::uint32_t size = sizeof(program);
  std::uint32_t type = 0;
  const long read = platform::RegQueryValueEx(key, nullptr, &type, program, &size);
  // Closed before the result is tested, so the early return below does not leak the key.
  platform::RegCloseKey(key);
  if (read != platform::ERROR_SUCCESS || size == 0) return false;
  // A registry string need not end in a null, so the length is bounded by the buffer.
  std::string path(program, strnlen(program, sizeof(program)));
  std::string dataPath;
  ledgerin::GetCustDataPath(dataPath);
  // Joined so that the launcher's split gives back exactly these arguments,
  // blanks in the program's or the data path's name included.
  const std::string commandLine = platform::JoinCommandLine(ArrayerArguments(path, dataPath, barcode));
  LaunchProgram(commandLine.c_str(), 1, 0, "");
  // Checked as soon as LaunchProgram returns, so a file written later than that is reported as not
  // arrayed.
  return BatchFileExists(kBatchArrayed, barcode);
}

// Returns -1 when the count could not be read, which callers must keep apart from 0, a batch
// without slides.
long BatchSlideCount(int batchId, const std::string& databaseName) {
  std::string connect;
  ledgerin::GetConnectString(connect);
  shared::CDatabase db;
  if (!db.OpenEx(connect)) return -1;
  shared::CRecordset rs(&db);
  const std::string sql =
      shared::FormatSQL("SELECT count(*) FROM &1.tblKIV WHERE BatchID = " + std::to_string(batchId), databaseName);
  std::string count;
  if (!rs.Open(shared::CRecordset::forwardOnly, sql) || rs.IsEOF() || !rs.GetFieldValue(short{0}, count)) return -1;
  return std::atol(count.c_str());
}

// The dialog's own result is not used: the slides are counted in the database afterwards. Without
// the library the count is simply that of the slides already there, and -1 still means the count
// failed.
long CreateBatchSlides(int batchId, const std::string& databaseName, QWidget* window) {
  if (auto* create = DialogLibraryEntry<ProcessKivDialogProc>("ProcessKivDialog"))
    create(std::to_string(batchId).c_str(), window);
  return BatchSlideCount(batchId, databaseName);
}

// Appends to barcodes without clearing it, in NumericID order. On false the list may hold the rows
// read before the error, so it should not be used as a complete set.
bool ReadSlideBarcodes(int batchId, const std::string& databaseName, std::vector<std::string>& barcodes) {
  std::string connect;
  ledgerin::GetConnectString(connect);
  shared::CDatabase db;
  if (!db.OpenEx(connect)) return false;
  shared::CRecordset rs(&db);
  const std::string sql = shared::FormatSQL(
      "SELECT Barcode FROM &1.tblKIV WHERE BatchID = " + std::to_string(batchId) + " ORDER BY NumericID", databaseName);
  if (!rs.Open(shared::CRecordset::forwardOnly, sql)) {
    shared::Error("Database Error: " + DriverText(rs.LastException()));
    return false;
  }
  while (!rs.IsEOF()) {
    std::string barcode;
    if (!rs.GetFieldValue(short{0}, barcode)) {
      shared::Error("Database Error: " + DriverText(rs.LastException()));
      return false;
    }
    barcodes.push_back(TrimRight(barcode));
    // MoveNext may return false merely for reaching the end; only a recorded exception makes it an
    // error. The loop itself ends on IsEOF.
    if (!rs.MoveNext() && rs.LastException().IsSet()) {
      shared::Error("Database Error: " + DriverText(rs.LastException()));
      return false;
    }
  }
  return true;
}

// Returns 0 when the library is missing or the user declines, otherwise whatever the dialog
// returns.
int PrintSlideLabels(const std::vector<std::string>& barcodes, const std::string& databaseName,
                     const std::string& designShortName) {
  auto* print = DialogLibraryEntry<PrintLabelsDialogProc>("PrintLabelsDialog");
  if (!print) return 0;
  // The comparison ignores case, so "KivStore" also takes the branch below. Other databases pass
  // their own name to the dialog and are not asked about the design name.
  if (Upper(databaseName) != "KIVSTORE") return print(databaseName.c_str(), "KIV", &barcodes);
  // The question appears only for an empty design name; answering yes goes on with the empty name.
  if (designShortName.empty() &&
      platform::MessageBox("A KIV Design name was not assigned to this product.\n\nDo you still want to print labels?",
                           "Print Warning", platform::MB_YESNO | platform::MB_ICONWARNING) != platform::IDYES)
    return 0;
  return print(designShortName.c_str(), "Quorvane", &barcodes);
}

void PrintBatchBarcodeLabel(const std::string& barcode, const std::string& batchTypeName) {
  au::ComPtr<au::IDispatch> printer;
  if (au::FAILED(au::CreateObject("Brontel.Labelwright", &printer)) || !printer) {
    platform::MessageBox("Trouble creating Barcode Printer object.", "Arrabel Warning",
                         platform::MB_OK | platform::MB_ICONWARNING);
    return;
  }
  std::vector<au::Variant> none;
  au::Variant ready;
  // A failed call and an answer of not ready are treated alike, and nothing is queued in either
  // case.
  if (au::FAILED(au::Invoke(printer.Get(), "isPrinterReady", au::DISPATCH_METHOD, none, &ready)) || !ready.ToBool()) {
    platform::MessageBox("Unable to communicate with the Barcode Printer", "Arrabel Warning",
                         platform::MB_OK | platform::MB_ICONERROR);
    return;
  }
  std::vector<au::Variant> label{au::Variant(barcode), au::Variant(batchTypeName), au::Variant("Batch"),
                                 au::Variant(std::int16_t{1})};
  au::Invoke(printer.Get(), "AddBarcode", au::DISPATCH_METHOD, label, nullptr);
  // Set before PrintLabels, which takes no arguments and works from the label and settings already
  // given to the object.
  au::PutProperty(printer.Get(), "PrintSideComment", au::Variant(false));
  au::Invoke(printer.Get(), "PrintLabels", au::DISPATCH_METHOD, none, nullptr);
}

// The update travels as properties, and the closing method call takes no arguments, so each
// property has to be set before it.
int SendBatchReview(const BatchReviewUpdate& update) {
  au::CoInitialize();
  au::ComPtr<au::IDispatch> status;
  if (au::FAILED(au::CreateObject("Marrowen.KivStatus.1", &status)) || !status) {
    au::CoUninitialize();
    shared::Error("Error");
    return 1;
  }
  au::PutProperty(status.Get(), "Database", au::Variant(update.databaseName));
  au::PutProperty(status.Get(), "CustomerId", au::Variant(update.customerId));
  // Employee and BatchReviewId are passed as 16-bit integers, so their values must not exceed
  // 32767; BatchID has 32 bits.
  au::PutProperty(status.Get(), "Employee", au::Variant(static_cast<std::int16_t>(update.employee)));
  au::PutProperty(status.Get(), "Connection", au::Variant(update.connect));
  au::PutProperty(status.Get(), "BatchID", au::Variant(static_cast<std::int32_t>(update.batchId)));
  au::PutProperty(status.Get(), "BatchReviewId", au::Variant(static_cast<std::int16_t>(update.reviewId)));
  au::PutProperty(status.Get(), "BatchBarcode", au::Variant(update.barcode));
  au::PutProperty(status.Get(), "BatchQcNote", au::Variant(update.notes));
  std::vector<au::Variant> none;
  au::Invoke(status.Get(), "SetBatchQualityValues", au::DISPATCH_METHOD, none, nullptr);
  // Released by hand because the pointer's destructor would run only at the return, after
  // CoUninitialize has closed COM.
  status.Reset();
  au::CoUninitialize();
  return 1;
}

}  // namespace processing
