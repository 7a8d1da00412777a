// The arrayer's order, queue and position files. The order file is built
// from the stored batch (its plates as tblBatchDtls holds them), so that the
// position file the arrayer writes back passes the plate check of the array
// creation. Numbers reach SQL as integers, texts through the quoting helper.
#include "dialogs/panelry/ArrayerFiles.h"

#include <strings.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iomanip>
#include <locale>
#include <map>
#include <memory>
#include <sstream>

#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/Batches.h"
#include "dialogs/panelry/RecordHelpers.h"
#include "platform/core/Paths.h"
#include "platform/core/Profile.h"

namespace panelry {
namespace {

using records::Trimmed;

constexpr const char* kMdCaption = "MD Arrayer";
constexpr const char* kIncomplete =
    "The order information is incomplete.\nPlease verify the KIV Order and Arrayer Parameters.";
// Longest piece of a position file taken as one line, and longest token.
constexpr int kPieceSize = 1023;
constexpr std::size_t kMaxToken = 259;

// Formats in two passes: the first snprintf, with no buffer, returns the length needed and the
// second writes into a string of that size. A format error gives a negative length and so an empty
// string. Arguments go through C varargs, so a std::string has to be passed as c_str().
template <typename... Args>
std::string Fmt(const char* format, Args... args) {
  const int size = std::snprintf(nullptr, 0, format, args...);
  std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  // The size is one more than out.size() because snprintf also writes a terminating zero, which
  // falls on the string's own terminator.
  std::snprintf(out.data(), out.size() + 1, format, args...);
  return out;
}

// Blank or non-numeric text gives 0, and anything after the leading digits is ignored, so " 12 x"
// gives 12. WriteArrayerOrder relies on the 0 to recognise a missing order value.
long Number(const std::string& text) {
  return std::strtol(Trimmed(text).c_str(), nullptr, 10);
}

// Ignores the result of fclose. A writer that has to know whether the last buffered bytes reached
// the disk must release the pointer and close it itself, as WritePositionFile does.
struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Gives a null File when the file cannot be opened. The callers use binary modes, so the bytes
// WriteLines produces, line ends included, reach the file unchanged.
File OpenFile(const std::string& path, const char* mode) {
  return File(std::fopen(platform::ResolvePath(path).c_str(), mode));
}

// Writes text with each "\n" as the arrayer's line end; false when a write failed.
bool WriteLines(std::FILE* f, const std::string& text) {
  std::string out;
  // The extra sixteenth is room for line ends longer than one character; if it is too little the
  // string simply grows.
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n')
      out += kArrayerLineEnd;
    else
      out += c;
  }
  return std::fwrite(out.data(), 1, out.size(), f) == out.size();
}

// The batch's stored plate barcodes in print order; false on a database error.
bool StoredPlateBarcodes(shared::CDatabase& db, long batchId, std::vector<std::string>& barcodes) {
  std::vector<std::string> column;
  const bool read = QueryStringColumn(
      db,
      shared::FormatSQL("SELECT Plate.Barcode FROM &1.tblPlate plate, &1.tblBatchDtls batchdetails WHERE "
                        "batchdetails.BatchID = " +
                            std::to_string(batchId) + " AND plate.NumericID = batchdetails.PlateID " +
                            "ORDER BY batchdetails.PlateIndex",
                        Config().database),
      column);
  // The position in this vector is what later counts as the plate's number: entry 0 is plate 1 in
  // the order file, in the position file and in the comparison of ReadPositionFile. The ORDER BY
  // above must therefore stay.
  barcodes.clear();
  for (const std::string& b : column) barcodes.push_back(Trimmed(b));
  return read;
}

// The values stay text so that the order file repeats them as they were read; they pass through
// Number only where they are tested or calculated with. A plateSet of 0 means that the batch has
// no plate set.
struct OrderAttributes {
  std::string tipRows, tipCols, rowsOfArrays, colsOfArrays, rowsPerSubarray, colsPerSubarray, printsPerWell, numKivs,
      rowSpacing, colSpacing, tips;
  long plateSet = 0;
};

OrderAttributes ReadOrderAttributes(long batchId) {
  OrderAttributes a;
  records::GlobalConnectionUse global;
  auto read = [batchId](const char* name) {
    // The value starts empty, so an attribute the call leaves unset reads as empty text. For the
    // counts an order cannot do without, Number makes that 0 and WriteArrayerOrder refuses the
    // order.
    std::string value;
    ledgerin::GetAttributeValue(batchId, Config().customerId, 4, 13, name, value);
    return Trimmed(value);
  };
  a.tipRows = read("Tip Rows");
  a.tipCols = read("Tip Cols");
  a.rowsOfArrays = read("Rows of Arrays");
  a.colsOfArrays = read("Cols of Arrays");
  a.rowsPerSubarray = read("Rows Per Subarray");
  a.colsPerSubarray = read("Cols Per Subarray");
  a.printsPerWell = read("Prints Per Well");
  a.numKivs = read("Num KIVs Ordered");
  a.plateSet = Number(read("Plate Set"));
  a.rowSpacing = read("Row Print Spacing Microns");
  a.colSpacing = read("Col Print Spacing Microns");
  // The tip count is derived from the two dimensions, so both must have been read before this
  // call.
  MultiplyDimensions(a.tipRows, a.tipCols, a.tips);
  return a;
}

// The plate set's barcode and name; false after a database error.
bool ReadPlateSetNames(long plateSetId, std::string& barcode, std::string& name) {
  barcode.clear();
  name.clear();
  // No plate set is not an error: the names stay empty and the order file shows empty values for
  // them.
  if (plateSetId == 0) return true;
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) return false;
  std::string row;
  // Barcode and name come back as one text joined by a tab, so that a single scalar query serves
  // both. The coalesce matters: in SQL a NULL name would make the whole joined text NULL and lose
  // the barcode too.
  const bool read = QueryScalarString(db,
                                      shared::FormatSQL("SELECT Barcode || chr(9) || coalesce(Name, '') from "
                                                        "&1.tblPlateSet PlateSet WHERE CustomerID = " +
                                                            shared::TickDelimString(Config().customerId) +
                                                            " AND NumericID = " + std::to_string(plateSetId) + " ",
                                                        kProductionDatabase),
                                      row);
  if (!read) shared::Error("Database Error: " + db.LastException().m_strError);
  db.Close();
  // The split is at the first tab, so a later tab would stay in the name. Text without a tab, such
  // as a row still empty, leaves both names empty.
  const std::size_t tab = row.find('\t');
  if (tab != std::string::npos) {
    barcode = Trimmed(row.substr(0, tab));
    name = Trimmed(row.substr(tab + 1));
  }
  return read;
}

// The plate set's plates (index, barcode) in plate order; false after a message.
bool PlateSetPlates(long plateSetId, std::vector<std::pair<int, std::string>>& plates) {
  plates.clear();
  // Without a plate set the list is empty and the call succeeds, so a 16-tip design still gets its
  // order file, with no plates in the set's part.
  if (plateSetId == 0) return true;
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) {
    shared::Error("Database Error: " + db.LastException().m_strError);
    return false;
  }
  shared::CRecordset rs(&db);
  const std::string sql = shared::FormatSQL(
      "SELECT PlateSetPlates.PlateIndex, PlateSetPlates.Barcode FROM &1.tblPlateSetPlates PlateSetPlates WHERE "
      "PlateSetPlates.CustomerID = " +
          shared::TickDelimString(Config().customerId) +
          " AND PlateSetPlates.PlateSetID = " + std::to_string(plateSetId) + " ORDER BY PlateSetPlates.PlateIndex ASC",
      kProductionDatabase);
  if (!rs.Open(shared::CRecordset::forwardOnly, sql, shared::CRecordset::readOnly)) {
    shared::Error("Database Error: " + rs.LastException().m_strError);
    db.Close();
    return false;
  }
  while (!rs.IsEOF()) {
    std::string index, barcode;
    rs.GetFieldValue(short{0}, index);
    rs.GetFieldValue(short{1}, barcode);
    plates.emplace_back(static_cast<int>(Number(index)), Trimmed(barcode));
    // A false MoveNext can mean the end of the rows or a failed fetch; the stored exception tells
    // them apart. After a failure the list may hold just some of the plates, so the caller must
    // not use it when the result is false.
    if (!rs.MoveNext()) {
      if (rs.LastException().IsSet()) {
        shared::Error("Database Error: " + rs.LastException().m_strError);
        rs.Close();
        db.Close();
        return false;
      }
      break;
    }
  }
  rs.Close();
  db.Close();
  return true;
}

// Lists the stored plates under their position from 1. With quadrants, a column follows that
// assigns four plates in a row to one larger plate, as a number and a letter from A to D.
std::string GridLines(const std::vector<std::string>& grid, int printsPerWell, bool quadrants) {
  std::string out;
  for (std::size_t i = 0; i < grid.size(); ++i) {
    // The indent test needs its own case for one print per well, as k % 1 is 0 and would never
    // equal 1. With two prints per well, plates 1, 3 and 5 stand as first prints and 2, 4 and 6
    // are indented under them.
    const int k = static_cast<int>(i) + 1;
    // Repeated prints of a plate stand indented under its first print.
    const bool first = printsPerWell < 2 || (k % printsPerWell) == 1;
    out += Fmt(first ? "%10d%19s" : "%10d%28s", k, grid[i].c_str());
    // For i = 5, the sixth plate, this prints 2B: 5 / 4 + 1 = 2 and 'A' + 5 % 4 = 'B'.
    if (quadrants) out += Fmt("\t%9d%c", static_cast<int>(i / 4 + 1), static_cast<char>('A' + i % 4));
    out += "\n";
  }
  return out;
}

// The place in the batch of plate-set plate p when a 16-tip design prints
// with another tip count: plates 3 and 4 are left out and plate 2 goes last.
int VirtualPlace(int p, int gridRows) {
  if (p == 1) return 1;
  if (p == 2) return gridRows;
  if (p == 3 || p == 4) return 0;
  // Plates 5 and up move into the gap behind plate 1. With 6 stored plates the set has 8: plate 1
  // stays at 1, plates 5 to 8 take 2 to 5 and plate 2 takes 6, so places 1 to 6 are each used
  // once. The 0 of plates 3 and 4 marks them as left out.
  return p - 3;
}

// Unlike GridLines, this prints the plate index stored in the database, not the position in the
// list. gridRows matters only with order set, when VirtualPlace needs the number of stored plates
// to place plate 2 last.
std::string PlateSetLines(const std::vector<std::pair<int, std::string>>& plates, int printsPerWell, bool order,
                          int gridRows) {
  std::string out;
  for (const auto& [p, barcode] : plates) {
    const bool repeated = printsPerWell > 1 && p % printsPerWell != 1;
    out += Fmt(repeated ? "%10d%28s" : "%10d%19s", p, barcode.c_str());
    if (order) out += Fmt("\t%9d", VirtualPlace(p, gridRows));
    out += "\n";
  }
  return out;
}

}  // namespace

// The same text is used to open the file and is written into the order and queue files as
// PlateFile. It keeps its backslashes; OpenFile resolves it for the local file system.
std::string OrderFilePath(const std::string& barcode) {
  return Config().rootDir + "\\FAB\\" + barcode + ".plt";
}

std::string QueueFilePath(const std::string& barcode) {
  return ledgerin::GetPathToServer() + "\\Arrabel\\Automation\\Arrayer\\ReadyToArray\\" + barcode + ".Q";
}

std::string PositionFilePath(const std::string& fileName) {
  return Config().rootDir + "\\FAB\\" + fileName;
}

// Works in a fixed order: attributes and stored plates are read, the order file is written, then
// the queue file, and after that the plate set, the timestamp and, for 24 tips, the position file
// are dealt with. Returns false if it stops before the order file is complete and true from then
// on, even if a later step fails. On success of the timestamp update, the caller's stamp is
// replaced through r.
bool WriteArrayerOrder(ArrayerOrderRequest& r) {
  const char* caption = r.caption.c_str();
  const OrderAttributes a = ReadOrderAttributes(r.batchId);
  const int tips = static_cast<int>(Number(a.tips));
  const int printsPerWell = static_cast<int>(Number(a.printsPerWell));
  // Number gives 0 for blank text as well as for a stored 0, so one comparison catches both.
  // Nothing has been written yet when this refuses the order.
  if (Number(a.numKivs) == 0 || Number(a.rowsPerSubarray) == 0 || Number(a.colsPerSubarray) == 0 || tips == 0 ||
      Number(a.rowsOfArrays) == 0 || Number(a.colsOfArrays) == 0 || printsPerWell == 0) {
    shared::Warning(kIncomplete, caption);
    return false;
  }
  std::vector<std::string> grid;
  {
    shared::CDatabase db;
    if (!db.OpenEx(Config().connect)) {
      shared::Error("Unable to Open a Connection to the db!", caption);
      return false;
    }
    const bool read = StoredPlateBarcodes(db, r.batchId, grid);
    // The error text is taken while the connection is still open, before Close.
    if (!read) shared::Error("Database Error: " + db.LastException().m_strError, caption);
    db.Close();
    if (!read) return false;
  }
  const int rows = static_cast<int>(grid.size());
  const bool sixteenTipDesign = r.designTips == 16;
  // A 16-tip design has two cases. Printed with 16 tips, four stored plates count as the quadrants
  // of one larger plate; with another tip count, the stored plates are printed as they are and the
  // set's plates are mapped onto them by VirtualPlace.
  const bool compressed = sixteenTipDesign && tips == 16;
  const bool virtualMapping = sixteenTipDesign && tips != 16;
  // Rounds up, so a last group of fewer than four still counts as a plate: 10 stored plates give
  // (10 + 3) / 4 = 3, the same number GridLines prints beside the tenth.
  const int plates = compressed ? (rows + 3) / 4 : rows;
  // The two extra are the set's plates 3 and 4, which VirtualPlace leaves out: 6 stored plates
  // belong to a set of 8.
  const int plates96 = virtualMapping ? rows + 2 : rows;

  std::string setBarcode, setName;
  // A failure here does not stop the order; PlateSet and PlateSetName are then written empty.
  ReadPlateSetNames(a.plateSet, setBarcode, setName);

  const std::string path = OrderFilePath(r.barcode);
  std::string head =
      Fmt("Plate information file for batch: %s\t%s\n", r.barcode.c_str(), ledgerin::GetCurDate().c_str());
  head += "----------------------------\n\n";
  // The lines are written in the order of this array. VirtualMapping is 1 for both cases of a
  // 16-tip design, so it does not tell them apart; NumberOfTips and PlateFormat do.
  const std::pair<const char*, std::string> parameters[] = {
      {"PlateFile", path},
      {"NumKivs", a.numKivs},
      {"NumPlates", std::to_string(plates)},
      {"Num96Plates", std::to_string(plates96)},
      {"NumberOfTips", a.tips},
      {"RowsOfTips", a.tipRows},
      {"ColsOfTips", a.tipCols},
      {"ColsofArrays", a.colsOfArrays},
      {"RowsofArrays", a.rowsOfArrays},
      {"ColsPerSubarray", a.colsPerSubarray},
      {"RowsPerSubarray", a.rowsPerSubarray},
      {"NumPrintsPerWell", a.printsPerWell},
      {"VirtualMapping", sixteenTipDesign ? "1" : "0"},
      {"KivDesign", r.designBarcode},
      {"KivDesignName", r.designName},
      {"BatchType", r.batchTypeName},
      {"Batch", r.barcode},
      {"PlateSet", setBarcode},
      {"PlateSetName", setName},
      {"PlateFormat", a.tips == "16" ? "384" : "96"},
      {"RowPrintSpacingMicrons", a.rowSpacing},
      {"ColPrintSpacingMicrons", a.colSpacing},
  };
  head += "[Parameters]\n";
  for (const auto& [key, value] : parameters) head += std::string(key) + "=" + value + "\n";
  head +=
      Fmt("\nThis file contains %d plate identification numbers to be used in conjunction\nwith data file generation "
          "for a given print session.\n\nNote that this header must be followed by a single pound symbol and the "
          "listing\nmust be as shown (a single index value in each row followed by the\ncorresponding plate number)."
          "\n\n\n",
          plates);
  head += Fmt("%12s%18s\n", "Index", "Plate Number");
  head += "#\n";

  {
    // This mode discards an earlier order file of the same batch. The block closes the file before
    // the listing is appended through a second handle.
    File file = OpenFile(path, "wb");
    if (!file || !WriteLines(file.get(), head)) {
      shared::Error("Cannot open PLT File: " + path, caption);
      return false;
    }
  }
  std::string listing;
  const std::string second = Fmt("\n%12s%18s%16s\n", "Index", "Plate Number", "Plate Order") + "#96Design\n";
  if (sixteenTipDesign) {
    std::vector<std::pair<int, std::string>> setPlates;
    // A failed listing leaves the order file as far as it came, without a queue file.
    if (!PlateSetPlates(a.plateSet, setPlates)) return false;
    // Both cases list two sets of plates, but in opposite order. The plates that are printed come
    // first, followed under #96Design by the others with the column that ties them to the first:
    // quadrants for 16 tips, places in the batch otherwise.
    if (compressed)
      listing = PlateSetLines(setPlates, printsPerWell, false, rows) + second + GridLines(grid, printsPerWell, true);
    else
      listing = GridLines(grid, printsPerWell, false) + second + PlateSetLines(setPlates, printsPerWell, true, rows);
  } else {
    listing = GridLines(grid, printsPerWell, false);
  }
  {
    File file = OpenFile(path, "ab");
    if (!file || !WriteLines(file.get(), listing)) {
      shared::Error("Cannot open PLT File: " + path, caption);
      return false;
    }
  }
  // The queue file comes after the finished order file because it points to it; written earlier,
  // it could name a file that is missing or lacks its listing.
  const std::string queue = QueueFilePath(r.barcode);
  {
    File file = OpenFile(queue, "wb");
    if (!file || !WriteLines(file.get(), "[Parameters]\nPlateFile=" + path + "\n")) {
      shared::Error("Cannot open Arrayer Q File: " + queue, caption);
      // The order file is complete, hence true, but the plate set, the timestamp and the position
      // file are left untouched.
      return true;
    }
  }
  shared::Info("Order successfully issued for Plate Group: " + r.barcode, caption);

  shared::CDatabase db;
  if (db.OpenEx(Config().connect)) {
    bool failed = false;
    if (a.plateSet != 0) {
      // Plate sets are keyed by customer: another customer's set of the same id stays as it is.
      if (!db.ExecuteSQL(shared::FormatSQL(
              "Update &1.tblPlateSet set Quality = 5 WHERE NumericID = " + std::to_string(a.plateSet) +
                  " AND CustomerID = " + shared::TickDelimString(Config().customerId),
              kProductionDatabase))) {
        shared::Error("Failed to establish database connection: " + db.LastException().m_strError, caption);
        failed = true;
      }
    }
    // The timestamp moves only if the plate set was updated or there was none to update. The
    // caller's stamp is replaced only on kStampOk, so otherwise it keeps the one it had.
    if (!failed && r.timestamp) {
      ledgerin::CTimestamp fresh;
      if (ledgerin::UpdateTimestamp(db.hdbc(), Config().database, "tblBatchStats", std::to_string(r.batchId),
                                    *r.timestamp, fresh, 1) == ledgerin::kStampOk)
        *r.timestamp = fresh;
    }
    db.Close();
  }
  if (tips == 24) {
    const std::string pix = PositionFilePath(r.barcode + ".pix");
    // Tip columns go before tip rows here, the reverse of the order in OrderAttributes. All these
    // arguments are int, so a swap would compile. A failure adds a message but does not change the
    // result of the order.
    if (WritePositionFile(static_cast<int>(Number(a.tipCols)), static_cast<int>(Number(a.tipRows)),
                          static_cast<int>(Number(a.numKivs)), static_cast<int>(Number(a.rowsPerSubarray)),
                          static_cast<int>(Number(a.colsPerSubarray)), printsPerWell, pix, grid, r.clock) != 1)
      shared::Error(Fmt("Unable to write MD Pix data file\n%s!", pix.c_str()), kMdCaption);
  }
  return true;
}

// Writes 768 lines for each plate: 384 wells, each visited in two passes. Returns 1 on success and
// 0 on failure, with a message in both cases.
int WritePositionFile(int tipCols, int tipRows, int arraysOrdered, int rowsPerSubarray, int colsPerSubarray,
                      int printsPerWell, const std::string& path, const std::vector<std::string>& plateBarcodes,
                      const PositionFileClock& clock) {
  File file = OpenFile(path, "wb");
  if (!file) {
    shared::Error(Fmt("Could not open file %s for output.", path.c_str()), kMdCaption);
    return 0;
  }
  // An empty clock means the system time; a caller that needs a fixed time stamp passes its own.
  const std::time_t when = std::chrono::system_clock::to_time_t(clock ? clock() : std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&when, &local);
  std::ostringstream stamp;
  // The classic locale keeps the day and month names English whatever the global locale is.
  stamp.imbue(std::locale::classic());
  stamp << std::put_time(&local, "%A, %B %d, %Y, %H:%M:%S");

  std::string text = "File: " + path + "     " + stamp.str() + "\n\n";
  text += "[Parameters]\n";
  text += Fmt("NumberOfTips=%d\n", tipCols * tipRows);
  text += Fmt("NumKIVs=%d\n", arraysOrdered);
  text += "ColsOfKIVs=9\nRowsOfKIVs=4\n";
  text += Fmt("ColsofArrays=%d\n", tipCols);
  text += Fmt("RowsofArrays=%d\n", tipRows);
  text += Fmt("ColsPerSubarray=%d\n", colsPerSubarray);
  text += Fmt("RowsPerSubarray=%d\n", rowsPerSubarray);
  text += "ColPrintSpacingMicrons=100\nRowPrintSpacingMicrons=100\n";
  text += Fmt("NumPrintsPerWell=%d\n", printsPerWell);
  text += "Version=2.5\n\n";
  text += "Pixel\tPlate Index\tPlate ID\tSample\tPlate Row\tPlate Col\n";
  // The # at the end of this line is what ScanPositionFile looks for as the start of the listing.
  // Each element line below begins with its line break, so the # stays last on its own line.
  text += "-----\t-----------\t--------\t------\t---------\t--------- #";
  // An element line takes 62 characters with its line break while the barcode fits its 15 columns,
  // so 64 avoids regrowing the string.
  text.reserve(text.size() + plateBarcodes.size() * 768 * 64);
  // Pixels are numbered in print order, not plate by plate. The first 32 are columns 1 and 13 of
  // plate 1, rows A to P, then the same columns of plate 2 and so on; all plates are gone through
  // twice before columns 2 and 14 begin.
  int pixel = 0;
  char line[128];
  for (int k = 0; k < 12; ++k)
    for (int pass = 0; pass < 2; ++pass)
      for (std::size_t p = 0; p < plateBarcodes.size(); ++p)
        for (int c : {k + 1, k + 13})
          for (int r = 1; r <= 16; ++r) {
            // The sample number counts wells along the rows of 24 columns: B13 is 13 + 24 * 1 = 37
            // and P24 is 24 + 24 * 15 = 384. The six fields, separated by blanks, are the ones
            // ScanPositionFile splits the line into.
            const int n = std::snprintf(line, sizeof line, "\n%5d%6d%15s%8d%12c%15d", ++pixel, static_cast<int>(p + 1),
                                        plateBarcodes[p].c_str(), c + 24 * (r - 1), static_cast<char>('A' + r - 1), c);
            text.append(line, static_cast<std::size_t>(n > 0 ? n : 0));
          }
  const bool written = WriteLines(file.get(), text);
  // Written data may still sit in the stream's buffer, so a full disk can show first at the close.
  // release() takes the pointer out of the File, which would otherwise close it a second time.
  const bool closed = std::fclose(file.release()) == 0;
  if (!written || !closed) {
    shared::Error(Fmt("Could not open file %s for output.", path.c_str()), kMdCaption);
    return 0;
  }
  shared::Info(Fmt("MD Pix data file %s written successfully.", path.c_str()), kMdCaption);
  return 1;
}

PositionLayout ReadPositionParameters(const std::string& path) {
  // A key that is not in the file gives the empty default, so its field in the layout is empty
  // text.
  auto read = [&path](const char* key) {
    char buffer[259] = {};
    platform::GetPrivateProfileString("Parameters", key, "", buffer, sizeof buffer, path);
    return std::string(buffer);
  };
  PositionLayout layout;
  layout.tips = read("NumberOfTips");
  layout.rowsOfArrays = read("RowsofArrays");
  layout.colsOfArrays = read("ColsofArrays");
  layout.rowsPerSubarray = read("RowsPerSubarray");
  layout.colsPerSubarray = read("ColsPerSubarray");
  // The file's tip count is split into rows and columns here, so it must have been read first.
  GetTipLayoutStrings(layout.tips, layout.tipRows, layout.tipCols);
  return layout;
}

// A result with opened false means the file could not be opened; opened with a count of 0 means
// that it held no element lines. The two get different messages in ReadPositionFile.
PositionElements ScanPositionFile(const std::string& path) {
  PositionElements result;
  File file = OpenFile(path, "rb");
  if (!file) return result;
  result.opened = true;
  // The map sorts the plates by index and holds one barcode for each, which is the form
  // ReadPositionFile compares with the batch.
  std::map<int, std::string> plates;
  char piece[kPieceSize];
  bool listing = false;
  int lineNumber = 0;
  // fgets returns at most 1022 characters, so a longer line arrives in several pieces. Only a
  // piece that starts a line raises lineNumber, which keeps the reported numbers right.
  bool lineStart = true;
  while (std::fgets(piece, sizeof piece, file.get())) {
    // A piece that does not end its line is followed by the rest of that line.
    const std::size_t length = std::strlen(piece);
    if (lineStart) ++lineNumber;
    lineStart = length > 0 && piece[length - 1] == '\n';
    if (!listing) {
      // The piece with the # is itself skipped; elements are read from the next one on.
      listing = std::strchr(piece, '#') != nullptr;
      continue;
    }
    const char* tokens[6];
    std::size_t sizes[6];
    int found = 0;
    bool tooLong = false;
    const char* p = piece;
    // Tokens are pointers into the piece with their lengths, not copies. Fields after the sixth
    // are ignored.
    while (*p && found < 6) {
      while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
      if (!*p) break;
      const char* start = p;
      while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') ++p;
      sizes[found] = static_cast<std::size_t>(p - start);
      tokens[found++] = start;
      if (sizes[found - 1] > kMaxToken) tooLong = true;
    }
    // Blank lines and lines with fewer than six fields are passed over without a report, unlike
    // those with an overlong field.
    if (found < 6) continue;
    if (tooLong) {
      result.skippedLines.push_back(lineNumber);
      std::fprintf(stderr, "%s: line %d skipped, a field is longer than %zu characters\n", path.c_str(), lineNumber,
                   kMaxToken);
      continue;
    }
    ++result.count;
    const long pixel = std::atol(tokens[0]), index = std::atol(tokens[1]), sample = std::atol(tokens[3]),
               column = std::atol(tokens[5]);
    // The upper bound keeps the cast to int from changing the value where long is wider than int.
    // On the many lines of one plate, try_emplace keeps the barcode of the first and ignores the
    // later ones.
    if (pixel > 0 && index > 0 && sample > 0 && column > 0 && index <= 0x7fffffff)
      plates.try_emplace(static_cast<int>(index), tokens[2], sizes[2]);
  }
  result.plates.assign(plates.begin(), plates.end());
  return result;
}

// Returns the number of elements, or 0 after a message. As a file without elements is refused too,
// a positive result means that the plates agreed with the stored batch.
int ReadPositionFile(const std::string& path, long batchId, const std::string& batchBarcode,
                     const std::string& caption) {
  const PositionElements elements = ScanPositionFile(path);
  if (!elements.opened) {
    shared::Error("Cannot open PIX file.  " + path, caption.c_str());
    return 0;
  }
  if (elements.count == 0) {
    shared::Error("There are no valid elements in the PIX file " + path, caption.c_str());
    return 0;
  }
  std::vector<std::string> batchPlates;
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) {
    shared::Error("Unable to Open a Connection to the db!", caption.c_str());
    return 0;
  }
  const bool read = StoredPlateBarcodes(db, batchId, batchPlates);
  if (!read) shared::Error("Database Error: " + db.LastException().m_strError, caption.c_str());
  db.Close();
  if (!read) return 0;
  // The counts are compared first, which also keeps the index within both lists. Each plate must
  // then carry the number of its place: a file with plates 1 and 3 fails against a batch of two
  // plates although the counts agree. Barcodes are compared without regard to case.
  bool same = elements.plates.size() == batchPlates.size();
  for (std::size_t i = 0; same && i < batchPlates.size(); ++i)
    same = elements.plates[i].first == static_cast<int>(i + 1) &&
           strcasecmp(elements.plates[i].second.c_str(), batchPlates[i].c_str()) == 0;
  if (!same) {
    shared::Error("The plates in the PIX file " + path + "\nare not consistent with the plates in batch " +
                      batchBarcode + ".\nPlease review the batch information.",
                  caption.c_str());
    return 0;
  }
  return elements.count;
}

}  // namespace panelry
