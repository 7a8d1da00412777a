#pragma once
// The files exchanged with the arrayer program: the order file ".plt" and
// the queue file ".Q" that ask it to print a batch, and the position file
// ".pix" that says which plate well each printed element came from. The
// arrayer is a Windows program, so every file written for it ends its lines
// in CR LF; the readers take CR LF and LF alike.
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/Ledgerin.h"

namespace panelry {

// Line end of every file written for the arrayer.
inline constexpr const char* kArrayerLineEnd = "\r\n";

// The time a position file is stamped with; the system clock unless a test
// gives another.
using PositionFileClock = std::function<std::chrono::system_clock::time_point()>;

// --- The order of a batch ---

// What the batches dialog knows of the batch to order. The plates are read
// from the stored batch, never from the dialog's grid.
struct ArrayerOrderRequest {
  long batchId = 0;
  std::string barcode;
  std::string designBarcode, designName;  // empty without a design
  int designTips = 0;
  std::string batchTypeName;
  std::string caption;
  ledgerin::CTimestamp* timestamp = nullptr;  // renewed once the order is placed
  PositionFileClock clock;                    // for the position file of 24 tips
};

// Writes the order and queue files (and for 24 tips the position file) of
// the stored batch, marks its plate set active and renews its change stamp;
// reports by message boxes. False when no order file could be completed.
bool WriteArrayerOrder(ArrayerOrderRequest& request);

// The order file's and queue file's paths of a batch barcode, as the system
// writes them (Windows form, mapped where they are opened).
std::string OrderFilePath(const std::string& barcode);
std::string QueueFilePath(const std::string& barcode);
std::string PositionFilePath(const std::string& fileName);

// The plate set's barcode and name (trimmed; empty when there is no such
// set of the customer); false after a database error.
bool ReadPlateSetNames(long plateSetId, std::string& barcode, std::string& name);

// --- Position files ---

// Writes the position file of a 24-tip batch: 768 element lines per plate
// of plateBarcodes (the batch's plates in print order). 1 written (after
// saying so), 0 when the file cannot be opened (after saying so).
int WritePositionFile(int tipCols, int tipRows, int arraysOrdered, int rowsPerSubarray, int colsPerSubarray,
                      int printsPerWell, const std::string& path, const std::vector<std::string>& plateBarcodes,
                      const PositionFileClock& clock = {});

// The arraying layout a position (or order) file gives in its
// "[Parameters]" section; tip rows and columns follow from the tip count.
struct PositionLayout {
  std::string tips, tipRows, tipCols, rowsOfArrays, colsOfArrays, rowsPerSubarray, colsPerSubarray;
};
PositionLayout ReadPositionParameters(const std::string& path);

// The element lines of a position file: the count of lines after the first
// "#" line that hold six tokens, and the plate id of each plate index (the
// first seen for an index). A line with a token over 259 characters is not
// an element; its line number is kept in skippedLines (and logged).
struct PositionElements {
  bool opened = false;
  int count = 0;
  std::vector<std::pair<int, std::string>> plates;  // by plate index, ascending
  std::vector<int> skippedLines;
};
PositionElements ScanPositionFile(const std::string& path);

// The element count of the position file once its plates equal the batch's
// plates (in number and one by one, letter case aside); 0 after a message
// (captioned caption) on any failure.
int ReadPositionFile(const std::string& path, long batchId, const std::string& batchBarcode,
                     const std::string& caption);

}  // namespace panelry
