#pragma once
// The steps of the batch processing form that reach outside the library (the
// batch files, the arrayer program, the dialog library's slide-creation and
// label dialogs, the label printer and the order-status object), and the
// small text helpers the library's dialogs share. Private to the library;
// its dialogs and the tests use them.

#include <string>
#include <vector>

class QWidget;

namespace processing {

// The text without white space at its end.
std::string TrimRight(std::string text);
// The text in capitals.
std::string Upper(std::string text);

// Batch state codes of the form.
enum BatchState : int {
  kBatchOrdered = 13,
  kBatchArrayed = 14,
  kBatchGraded = 18,
  kBatchAttributes = 19,
  kBatchApproved = 20,
  kBatchValidated = 21,
  kBatchLabelled = 22,
  kBatchSlidesCreated = 26,
};

// The registry key of the arrayer program (machine hive).
inline constexpr const char* kArrayerKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\KIVprint.exe\\";

// The batch's file of a step in the customer data path's "\Fab\" folder:
// 13 the plate group file (".plt"), 14 the arrayer output file (".pix");
// empty for another code.
std::string BatchFilePath(int code, const std::string& barcode);
// Whether that file exists (names compared without regard to case).
bool BatchFileExists(int code, const std::string& barcode);

// The arrayer's program and arguments.
std::vector<std::string> ArrayerArguments(const std::string& program, const std::string& dataPath,
                                          const std::string& barcode);
// Runs the arraying job of the batch; true when the arrayer output file
// exists afterwards (or already did).
bool RunArrayingJob(const std::string& barcode);

// The batch's slide count; -1 when the count failed.
long BatchSlideCount(int batchId, const std::string& databaseName);
// Runs the dialog library's slide creation for the batch; the slide count
// afterwards.
long CreateBatchSlides(int batchId, const std::string& databaseName, QWidget* window);

// The batch's slide barcodes in slide order; false after a database failure.
bool ReadSlideBarcodes(int batchId, const std::string& databaseName, std::vector<std::string>& barcodes);
// Runs the dialog library's label dialog for the barcodes; its result (1:
// printed), 0 when it could not run or the user declined.
int PrintSlideLabels(const std::vector<std::string>& barcodes, const std::string& databaseName,
                     const std::string& designShortName);

// Prints the batch's own barcode label on the barcode label printer.
void PrintBatchBarcodeLabel(const std::string& barcode, const std::string& batchTypeName);

// What the order-status object receives after a validation.
struct BatchReviewUpdate {
  std::string databaseName;
  std::string customerId;
  int employee = 0;
  std::string connect;
  int batchId = 0;
  int reviewId = 0;
  std::string barcode;
  std::string notes;
};
// Sends the review to the order-status object; always 1.
int SendBatchReview(const BatchReviewUpdate& update);

}  // namespace processing
