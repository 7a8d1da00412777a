// The arrayer's order, queue and position files. The order file is built
// from the stored batch (its plates as tblBatchDtls holds them), so that the
// position file the arrayer writes back passes the plate check of the array
// creation. Numbers reach SQL as integers, texts through the quoting helper.
#include "dialogs/panelry/arrays/ArrayerFiles.h"

#include <strings.h>
#include <algorithm>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <future>
#include <iomanip>
#include <locale>
#include <map>
#include <memory>
#include <sstream>

#include "common/GlobalConnectionUse.h"
#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/batches/Batches.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/core/RecordHelpers.h"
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

// The first snprintf measures, the second prints into a string of that size. The arguments reach
// printf as they are, so a std::string must be passed as c_str() and the types must fit the
// conversions. A format error gives an empty string.
template <typename... Args>
std::string Fmt(const char* format, Args... args) {
  const int size = std::snprintf(nullptr, 0, format, args...);
  std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  std::snprintf(out.data(), out.size() + 1, format, args...);
  return out;
}

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The callers build their paths with backslashes; ResolvePath gives the form this machine opens.
// The modes passed in this file are binary, so the C library does not change the line ends that
// WriteLines puts in.
File OpenFile(const std::string& path, const char* mode) {
  return File(std::fopen(platform::ResolvePath(path).c_str(), mode));
}

// A file's path as a message shows it: in the machine's own form, the one
// the file was opened by.
std::string ShownPath(const std::string& path) {
  return platform::ResolvePath(path).string();
}

// Writes text with each "\n" as the arrayer's line end; false when a write failed.
bool WriteLines(std::FILE* f, const std::string& text) {
  std::string out;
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
  // The order by PlateIndex carries meaning: a barcode's place in the vector plus 1 is its plate
  // index. GridLines prints it that way and ReadPositionFile compares against it.
  std::vector<std::string> column;
  const bool read = QueryStringColumn(
      db,
      shared::FormatSQL("SELECT Plate.Barcode FROM &1.tblPlate plate, &1.tblBatchDtls batchdetails WHERE "
                        "batchdetails.BatchID = " +
                            std::to_string(batchId) + " AND plate.NumericID = batchdetails.PlateID " +
                            "ORDER BY batchdetails.PlateIndex",
                        Config().database),
      column);
  barcodes.clear();
  for (const std::string& b : column) barcodes.push_back(Trimmed(b));
  return read;
}

// The values stay texts because most go into the order file just as they were stored; Number turns
// them into integers where they are counted with.
struct OrderAttributes {
  std::string tipRows, tipCols, rowsOfArrays, colsOfArrays, rowsPerSubarray, colsPerSubarray, printsPerWell, numKivs,
      rowSpacing, colSpacing, tips;
  long plateSet = 0;
};

OrderAttributes ReadOrderAttributes(long batchId) {
  OrderAttributes a;
  ledgerin::GlobalConnectionUse global;
  auto read = [batchId](const char* name) { return BatchAttribute(batchId, 13, name); };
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
  // The tip count is not an attribute of its own but the product of tip rows and tip columns.
  MultiplyDimensions(a.tipRows, a.tipCols, a.tips);
  return a;
}

// The plate set's plates (index, barcode) in plate order; false after a message.
bool PlateSetPlates(long plateSetId, std::vector<std::pair<int, std::string>>& plates) {
  plates.clear();
  // Id 0 means the batch has no plate set: an empty list, not an error.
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
    // False from MoveNext can mean the end of the rows or a failed fetch, and the exception tells
    // which. Without this test a listing cut short by an error would pass as complete.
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

constexpr std::size_t kBlock = 64;

// Bit i of blanks tells whether character i of the 64 from p is a blank
// (a line end counts), of newlines whether it ends the line.
void BlockMasks(const char* p, std::uint64_t& blanks, std::uint64_t& newlines) {
#if defined(__SSE2__)
  // Reads all 64 characters from p, so the caller must make sure that many are there.
  const __m128i space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'), cr = _mm_set1_epi8('\r'),
                lf = _mm_set1_epi8('\n');
  blanks = newlines = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const __m128i line = _mm_cmpeq_epi8(v, lf);
    const __m128i blank = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, tab)),
                                       _mm_or_si128(_mm_cmpeq_epi8(v, cr), line));
    // The comparison leaves FF or 00 in each byte, and movemask gathers the top bits into 16 bits,
    // which go to place 16 * k. If the 64 characters begin with "A B" and a line end, bits 1 and 3
    // of blanks are set and bit 3 of newlines.
    blanks |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(blank))) << (16 * k);
    newlines |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(line))) << (16 * k);
  }
#else
  // Gives the same bits one character at a time. The set of blanks must stay the same here, in the
  // branch above and in IsBlank, or lines would be cut differently from one path to another.
  blanks = newlines = 0;
  for (std::size_t i = 0; i < kBlock; ++i) {
    const char c = p[i];
    if (c == '\n') newlines |= std::uint64_t{1} << i;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') blanks |= std::uint64_t{1} << i;
  }
#endif
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Word-at-a-time scans of the fixed-width element lines, which are mostly
// runs of blanks between short tokens (x86 and ARM are little-endian here).
constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
// Eight spaces in one word.
constexpr std::uint64_t kSpaces = 0x2020202020202020ULL;

std::uint64_t Load(const char* p) {
  std::uint64_t word;
  // memcpy because p can be any address; reading through a cast pointer would break the alignment
  // and aliasing rules.
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The first character at or after p that is not a blank.
const char* SkipBlanks(const char* p, const char* stop) {
  while (stop - p >= 8) {
    // The XOR turns spaces into zero bytes, so the lowest set bit lies in the first character that
    // is not a space. With two spaces and then a tab it is bit 16, and 16 / 8 moves p on by 2. The
    // loop below then passes tabs and carriage returns, but stops at a line end so that no token
    // is taken from the next line.
    const std::uint64_t other = Load(p) ^ kSpaces;
    if (other == 0) {
      p += 8;
      continue;
    }
    p += __builtin_ctzll(other) / 8;
    break;
  }
  while (p < stop && *p != '\n' && IsBlank(*p)) ++p;
  return p;
}

// The first blank at or after p (or stop).
const char* SkipToken(const char* p, const char* stop) {
  while (stop - p >= 8) {
    // Subtracting 0x21 sets the high bit of bytes below it, and ~word rules out bytes that had
    // that bit before. A borrow can mark a wrong byte only above a true one, so the lowest mark is
    // exact. For "ABC" and five spaces it is bit 31, and 31 / 8 gives 3. A control character that
    // is not a blank also stops here, and the loop below goes on past it.
    const std::uint64_t word = Load(p);
    // The bytes below 0x21: every blank is one of them.
    const std::uint64_t low = (word - kOnes * 0x21) & ~word & kHighs;
    if (low == 0) {
      p += 8;
      continue;
    }
    p += __builtin_ctzll(low) / 8;
    break;
  }
  while (p < stop && !IsBlank(*p)) ++p;
  return p;
}

// The number the token starts with (a sign, then digits), as atol reads it;
// 0 without digits, and capped beyond the id range.
long LeadingNumber(const char* token, std::size_t size) {
  // "-12x" gives -12, while "+" and "A1" give 0.
  std::size_t i = 0;
  bool negative = false;
  if (i < size && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  long value = 0;
  for (; i < size && token[i] >= '0' && token[i] <= '9'; ++i)
    if (value < 0x7fffffffL) value = value * 10 + (token[i] - '0');
  // For "2147483648" the value passes the limit with the last digit and is set to 2147483647. The
  // cap lets ScanPositionFile cast an index to int.
  if (value > 0x7fffffffL) value = 0x7fffffffL;
  return negative ? -value : value;
}

std::string GridLines(const std::vector<std::string>& grid, int printsPerWell, bool quadrants) {
  std::string out;
  for (std::size_t i = 0; i < grid.size(); ++i) {
    const int k = static_cast<int>(i) + 1;
    // Repeated prints of a plate stand indented under its first print.
    const bool first = printsPerWell < 2 || (k % printsPerWell) == 1;
    out += Fmt(first ? "%10d%19s" : "%10d%28s", k, grid[i].c_str());
    // Four consecutive plates share one number and take the letters A to D: the fourth line gets 1
    // and D, the fifth 2 and A.
    if (quadrants) out += Fmt("\t%9d%c", static_cast<int>(i / 4 + 1), static_cast<char>('A' + i % 4));
    out += "\n";
  }
  return out;
}

// The place in the batch of plate-set plate p when a 16-tip design prints
// with another tip count: plates 3 and 4 are left out and plate 2 goes last.
int VirtualPlace(int p, int gridRows) {
  // With 12 plates in the set and 10 in the batch, plate 1 keeps place 1, plates 5 to 12 take 2 to
  // 9 and plate 2 takes 10, so each place is filled once. 0 marks a plate that is left out.
  if (p == 1) return 1;
  if (p == 2) return gridRows;
  if (p == 3 || p == 4) return 0;
  return p - 3;
}

std::string PlateSetLines(const std::vector<std::pair<int, std::string>>& plates, int printsPerWell, bool order,
                          int gridRows) {
  // Differs from GridLines in that the printed number, and with it the indent, comes from the
  // stored PlateIndex and not from the place in the list.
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

bool ReadPlateSetNames(long plateSetId, std::string& barcode, std::string& name) {
  barcode.clear();
  name.clear();
  if (plateSetId == 0) return true;
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) return false;
  // The customer id is the configured one; quoted as every text value is.
  const std::string sql = "SELECT Barcode, Name from &1.tblPlateSet PlateSet WHERE CustomerID = " +
                          shared::TickDelimString(Config().customerId) +
                          " AND NumericID = " + std::to_string(plateSetId) + " ";
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly, shared::FormatSQL(sql, kProductionDatabase))) {
    shared::Error("Database Error: " + rs.LastException().m_strError);
    return false;
  }
  // A set that is not found gives empty names and still true; false stands for a database failure.
  if (!rs.IsEOF()) {
    rs.GetFieldValue(short{0}, barcode);
    rs.GetFieldValue(short{1}, name);
    barcode = Trimmed(barcode);
    name = Trimmed(name);
  }
  return true;
}

// The backslash form is kept because WriteArrayerOrder also writes this path into the files as the
// PlateFile value; OpenFile resolves it when opening.
std::string OrderFilePath(const std::string& barcode) {
  return Config().rootDir + "\\FAB\\" + barcode + ".plt";
}

std::string QueueFilePath(const std::string& barcode) {
  return ledgerin::GetPathToServer() + "\\Arrabel\\Automation\\Arrayer\\ReadyToArray\\" + barcode + ".Q";
}

std::string PositionFilePath(const std::string& fileName) {
  return Config().rootDir + "\\FAB\\" + fileName;
}

// Writes the order file in two steps, header and listing, then the queue file that points to it,
// and after that updates the plate set and the batch's timestamp. False means that the order file
// was not completed and no queue file was written.
bool WriteArrayerOrder(ArrayerOrderRequest& r) {
  const char* caption = r.caption.c_str();
  const OrderAttributes a = ReadOrderAttributes(r.batchId);
  const int tips = static_cast<int>(Number(a.tips));
  const int printsPerWell = static_cast<int>(Number(a.printsPerWell));
  // A count that reads as 0 stops the order before any file is touched.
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
    if (!read) shared::Error("Database Error: " + db.LastException().m_strError, caption);
    db.Close();
    if (!read) return false;
  }
  const int rows = static_cast<int>(grid.size());
  const bool sixteenTipDesign = r.designTips == 16;
  // For a 16-tip design the tip count of the batch decides. With 16 tips, four batch plates are
  // counted as one, rounded up, so 10 rows give 3 plates. With another tip count the rows stay as
  // they are and Num96Plates is 2 higher, for the two set plates that VirtualPlace leaves out.
  const bool compressed = sixteenTipDesign && tips == 16;
  const bool virtualMapping = sixteenTipDesign && tips != 16;
  const int plates = compressed ? (rows + 3) / 4 : rows;
  const int plates96 = virtualMapping ? rows + 2 : rows;

  std::string setBarcode, setName;
  ReadPlateSetNames(a.plateSet, setBarcode, setName);

  const std::string path = OrderFilePath(r.barcode);
  std::string head =
      Fmt("Plate information file for batch: %s\t%s\n", r.barcode.c_str(), ledgerin::GetCurDate().c_str());
  head += "----------------------------\n\n";
  // The VirtualMapping key is 1 for any 16-tip design, even with 16 tips, so it does not follow
  // the virtualMapping variable above.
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
  // The pound sign has to end the header; as the text above it says, the listing starts right
  // after it.
  head += "#\n";

  {
    File file = OpenFile(path, "wb");
    if (!file || !WriteLines(file.get(), head)) {
      shared::Error("Cannot open PLT File: " + ShownPath(path), caption);
      return false;
    }
  }
  std::string listing;
  const std::string second = Fmt("\n%12s%18s%16s\n", "Index", "Plate Number", "Plate Order") + "#96Design\n";
  // A 16-tip design gets two listings, with "#96Design" between them. With 16 tips the plate set
  // comes first and the batch plates follow with number and letter; with other tip counts the
  // batch plates come first and the set follows with its places.
  if (sixteenTipDesign) {
    std::vector<std::pair<int, std::string>> setPlates;
    // A failed listing leaves the order file as far as it came, without a queue file.
    if (!PlateSetPlates(a.plateSet, setPlates)) return false;
    if (compressed)
      listing = PlateSetLines(setPlates, printsPerWell, false, rows) + second + GridLines(grid, printsPerWell, true);
    else
      listing = GridLines(grid, printsPerWell, false) + second + PlateSetLines(setPlates, printsPerWell, true, rows);
  } else {
    listing = GridLines(grid, printsPerWell, false);
  }
  {
    // Appends to the header written above; mode "wb" would wipe it.
    File file = OpenFile(path, "ab");
    if (!file || !WriteLines(file.get(), listing)) {
      shared::Error("Cannot open PLT File: " + ShownPath(path), caption);
      return false;
    }
  }
  // The queue file names the order file, so it is written once that one is complete.
  const std::string queue = QueueFilePath(r.barcode);
  {
    File file = OpenFile(queue, "wb");
    if (!file || !WriteLines(file.get(), "[Parameters]\nPlateFile=" + path + "\n")) {
      shared::Error("Cannot open Arrayer Q File: " + ShownPath(queue), caption);
      // The order file stands by now, so the call ends with true after the message, but the
      // updates below are not made.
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
    // The timestamp is optional. The caller's copy is replaced only when the update succeeded, so
    // that it goes on matching the stored batch.
    if (!failed && r.timestamp) {
      ledgerin::CTimestamp fresh;
      if (ledgerin::UpdateTimestamp(db.hdbc(), Config().database, "tblBatchStats", std::to_string(r.batchId),
                                    *r.timestamp, fresh, 1) == ledgerin::kStampOk)
        *r.timestamp = fresh;
    }
    db.Close();
  }
  // Batches with 24 tips also get a position file. A failure there is reported but does not change
  // the result of the order.
  if (tips == 24) {
    const std::string pix = PositionFilePath(r.barcode + ".pix");
    if (WritePositionFile(static_cast<int>(Number(a.tipCols)), static_cast<int>(Number(a.tipRows)),
                          static_cast<int>(Number(a.numKivs)), static_cast<int>(Number(a.rowsPerSubarray)),
                          static_cast<int>(Number(a.colsPerSubarray)), printsPerWell, pix, grid, r.clock) != 1)
      shared::Error(Fmt("Unable to write MD Pix data file\n%s!", pix.c_str()), kMdCaption);
  }
  return true;
}

// Returns 1 when the file was written and closed without error, otherwise 0 after a message. The
// columns come before the rows for the tips, but after them for the subarrays; all are plain ints,
// so the compiler would not notice a swap.
int WritePositionFile(int tipCols, int tipRows, int arraysOrdered, int rowsPerSubarray, int colsPerSubarray,
                      int printsPerWell, const std::string& path, const std::vector<std::string>& plateBarcodes,
                      const PositionFileClock& clock) {
  File file = OpenFile(path, "wb");
  if (!file) {
    shared::Error(Fmt("Could not open file %s for output.", path.c_str()), kMdCaption);
    return 0;
  }
  // Without a clock the system time is used; a clock passed in makes the stamp predictable.
  const std::time_t when = std::chrono::system_clock::to_time_t(clock ? clock() : std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&when, &local);
  std::ostringstream stamp;
  // The classic locale keeps day and month names in English, whatever the program's locale is.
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
  // No line end follows the "#", because each element line below starts with its own.
  // ScanPositionFile takes this sign as the start of the listing.
  text += "-----\t-----------\t--------\t------\t---------\t--------- #";
  // Each plate gives 768 lines, its 384 wells in two passes, and a line takes 62 characters as
  // long as its fields keep to their widths.
  text.reserve(text.size() + plateBarcodes.size() * 768 * 64);
  // k runs over 12 column pairs, 1 and 13 up to 12 and 24, and within a column the rows run from A
  // to P. Each pair is gone through twice over all plates before the next one starts. The sample
  // number counts along the rows of 24: row B, column 13 is 13 + 24 = 37, and row P, column 24 is
  // 384. The pixel number runs on through the whole file.
  int pixel = 0;
  char line[128];
  for (int k = 0; k < 12; ++k)
    for (int pass = 0; pass < 2; ++pass)
      for (std::size_t p = 0; p < plateBarcodes.size(); ++p)
        for (int c : {k + 1, k + 13})
          for (int r = 1; r <= 16; ++r) {
            const int n = std::snprintf(line, sizeof line, "\n%5d%6d%15s%8d%12c%15d", ++pixel, static_cast<int>(p + 1),
                                        plateBarcodes[p].c_str(), c + 24 * (r - 1), static_cast<char>('A' + r - 1), c);
            text.append(line, static_cast<std::size_t>(n > 0 ? n : 0));
          }
  const bool written = WriteLines(file.get(), text);
  // stdio may hold text back until the close, so a full disk can show up only here. release()
  // hands the file over, so that the unique_ptr does not close it again.
  const bool closed = std::fclose(file.release()) == 0;
  if (!written || !closed) {
    shared::Error(Fmt("Could not open file %s for output.", path.c_str()), kMdCaption);
    return 0;
  }
  shared::Info(Fmt("MD Pix data file %s written successfully.", path.c_str()), kMdCaption);
  return 1;
}

PositionLayout ReadPositionParameters(const std::string& path) {
  auto read = [&path](const char* key) {
    // A key that is missing from the file gives an empty text, the default passed here.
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
  // The file gives the tip count alone; tip rows and columns are derived from it.
  GetTipLayoutStrings(layout.tips, layout.tipRows, layout.tipCols);
  return layout;
}

// Goes through the text piece by piece, skips all up to the line with "#", and cuts what follows
// into six fields: pixel, plate index, plate id, sample, row and column. opened tells a file that
// could not be read at all from one without elements.
PositionElements ScanPositionFile(const std::string& path) {
  PositionElements result;
  File file = OpenFile(path, "rb");
  if (!file) return result;
  result.opened = true;
  // The whole file at once: position files of many thousand lines are read
  // as fast as their bytes come, and the pieces are cut here.
  std::string data;
  {
    std::error_code ignored;
    const auto bytes = std::filesystem::file_size(platform::ResolvePath(path), ignored);
    data.resize(ignored ? 0 : static_cast<std::size_t>(bytes));
    // The second resize cuts the text to what was really read, in case the file became shorter.
    data.resize(std::fread(data.data(), 1, data.size(), file.get()));
    // A file that grew meanwhile (or whose size is unknown) is read to its end.
    char chunk[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) data.append(chunk, got);
  }
  const std::size_t size = data.size();
  // Zeros after the end, so that a line is looked at in whole blocks.
  data.append(kBlock, '\0');
  std::map<int, std::string> plates;
  long lastIndex = 0;
  bool listing = false, lineStart = true;
  int lineNumber = 0;
  // Taken after the last append, which may move the text. The token pointers below lead into the
  // same memory, so data must not change during the loop.
  const char* const text = data.data();
  std::size_t at = 0;
  while (at < size) {
    // A piece is at most kPieceSize - 1 characters of one line, its line end included.
    const char* p = text + at;
    // A longer line is cut into several pieces, each read on its own. lineStart lets lineNumber
    // rise at real line starts only, so the reported numbers match the file.
    const char* const limit = text + std::min(size, at + kPieceSize - 1);
    if (lineStart) ++lineNumber;
    const char* tokens[6];
    std::size_t sizes[6];
    int found = 0;
    bool tooLong = false;
    std::uint64_t blanks = 0, newlines = 0;
    // BlockMasks is called inside the condition, after the test that 64 characters are left. The
    // short path is taken if one of them is a line end; longer lines, and those too near the end
    // of the piece, go through the character scans below.
    if (listing && limit - p >= static_cast<std::ptrdiff_t>(kBlock) && (BlockMasks(p, blanks, newlines), newlines)) {
      // The whole line lies in one block: its tokens are the runs of non-blanks.
      const int length = __builtin_ctzll(newlines);
      // Keeps the non-blanks before the line end. For "12 AB" the length is 5 and bits 0, 1, 3 and
      // 4 remain. The first run starts at 0 and is 2 long, it is cleared, and the next starts at
      // 3, again 2 long.
      std::uint64_t rest = ~blanks & ((std::uint64_t{1} << length) - 1);
      while (found < 6 && rest) {
        const int first = __builtin_ctzll(rest);
        const std::uint64_t shifted = ~(rest >> first);
        // Counting zeros in 0 is undefined, hence the test.
        const int run = shifted ? __builtin_ctzll(shifted) : 64 - first;
        tokens[found] = p + first;
        sizes[found++] = static_cast<std::size_t>(run);
        // A shift by 64 would be undefined, so a run that reaches the end of the word clears rest
        // directly.
        rest = first + run >= 64 ? 0 : rest & (~std::uint64_t{0} << (first + run));
      }
      // Leaves p on the line end, where the search below finds it at once.
      p += length;
    } else if (listing) {
      while (found < 6) {
        p = SkipBlanks(p, limit);
        if (p == limit || *p == '\n') break;
        const char* first = p;
        p = SkipToken(p, limit);
        sizes[found] = static_cast<std::size_t>(p - first);
        tooLong = tooLong || sizes[found] > kMaxToken;
        tokens[found++] = first;
      }
    }
    // Searching from p is enough, as neither scan above moves past a line end. Anything after the
    // sixth field is ignored.
    const void* newline = std::memchr(p, '\n', static_cast<std::size_t>(limit - p));
    const std::size_t end = newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - text) + 1
                                    : static_cast<std::size_t>(limit - text);
    // Set after the piece was looked at, so the line with the "#" is not itself taken as an
    // element. Once on, it stays on for the rest of the file.
    if (!listing) listing = std::memchr(text + at, '#', end - at) != nullptr;
    at = end;
    lineStart = newline != nullptr;
    // Blank lines, header lines and lines with fewer than six fields drop out here without a note.
    if (found < 6) continue;
    if (tooLong) {
      result.skippedLines.push_back(lineNumber);
      std::fprintf(stderr, "%s: line %d skipped, a field is longer than %zu characters\n", path.c_str(), lineNumber,
                   kMaxToken);
      continue;
    }
    // Counts each line with six fields of allowed length, even if its numbers fail the test below
    // and add no plate.
    ++result.count;
    // Neighbouring lines mostly belong to one plate; WritePositionFile writes them in runs of 32.
    // Comparing with lastIndex spares those lines the other number checks and the map.
    const long index = LeadingNumber(tokens[1], sizes[1]);
    if (index == lastIndex) continue;  // the first plate id of an index wins
    if (LeadingNumber(tokens[0], sizes[0]) > 0 && index > 0 && LeadingNumber(tokens[3], sizes[3]) > 0 &&
        LeadingNumber(tokens[5], sizes[5]) > 0) {
      // Plates come round again later in the file; try_emplace then keeps the id that was found
      // first.
      plates.try_emplace(static_cast<int>(index), tokens[2], sizes[2]);
      lastIndex = index;
    }
  }
  // The map is sorted by index, so the list comes out in ascending order, as ReadPositionFile
  // needs it.
  result.plates.assign(plates.begin(), plates.end());
  return result;
}

// Returns the number of elements, or 0 after a message. The plates named in the file must be those
// stored for the batch.
int ReadPositionFile(const std::string& path, long batchId, const std::string& batchBarcode,
                     const std::string& caption) {
  // The batch's plates are read on a connection of their own while the file
  // is scanned: for a long file the two take about as long.
  struct Stored {
    bool connected = false, read = false;
    std::string error;
    std::vector<std::string> plates;
  };
  const std::string connect = Config().connect;
  // The task shows no message for its own connection or query failure but hands it back in Stored;
  // the messages appear below, on the calling thread.
  std::future<Stored> pending = std::async(std::launch::async, [connect, batchId] {
    Stored stored;
    shared::CDatabase db;
    stored.connected = db.OpenEx(connect);
    if (!stored.connected) return stored;
    stored.read = StoredPlateBarcodes(db, batchId, stored.plates);
    if (!stored.read) stored.error = db.LastException().m_strError;
    db.Close();
    return stored;
  });
  const PositionElements elements = ScanPositionFile(path);
  // Waits for the database task even if the file could not be opened. File errors are then
  // reported ahead of database errors.
  const Stored stored = pending.get();
  if (!elements.opened) {
    shared::Error("Cannot open PIX file.  " + path, caption.c_str());
    return 0;
  }
  if (elements.count == 0) {
    shared::Error("There are no valid elements in the PIX file " + path, caption.c_str());
    return 0;
  }
  if (!stored.connected) {
    shared::Error("Unable to Open a Connection to the db!", caption.c_str());
    return 0;
  }
  if (!stored.read) {
    shared::Error("Database Error: " + stored.error, caption.c_str());
    return 0;
  }
  const std::vector<std::string>& batchPlates = stored.plates;
  // Both lists must have the same length, the indexes must run from 1 without a gap, and the
  // barcodes must agree apart from upper and lower case. A file with plates 1, 2 and 4 fails
  // against a batch of three, since the third index is 4 and not 3.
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
