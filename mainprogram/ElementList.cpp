/*
 * Runs a query for elements and serves its rows one at a time. OpenRecordSet joins the fixed
 * column list to the caller's FROM text, which must be set beforehand, and reads the first row
 * through a row source. MoveNext walks the buffered rows before it fetches another, and the
 * property methods read whichever row is current. Bookmark trims the buffer to the current row, so
 * that SetBookmark can later replay from it.
 */
#include "mainprogram/ElementList.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "mainprogram/DataAccess.h"
#include "mainprogram/Messages.h"

namespace tessaly {
namespace {

// The order is tied to the field numbers 1 to 22 in DatabaseRowSource::Fetch; a column added or
// moved here must be changed there too.
constexpr const char* kColumns =
    "Kiv.NumericID, Kiv.Barcode, Element.Location, Element.DiffExpr, Element.CalibDiffExpr, Element.P1Signal, "
    "P1STB, P1Coverage, Element.P2CalibSignal, Element.P2Signal, P2STB, P2Coverage, Probe1.Barcode, Probe1.Name, "
    "Probe2.Barcode, Probe2.Name, Well.GeneID, PlateRow, PlateCol, Well.PlateID, Gene.Name, Element.Type";

std::optional<double> AsDouble(std::optional<long> v) {
  if (!v) return std::nullopt;
  return static_cast<double>(*v);
}

void Tenth(std::optional<double>& v) {
  if (v) *v /= 10;
}

template <class T>
T NotNull(const std::optional<T>& v) {
  if (!v) throw std::runtime_error("Invalid use of Null");
  return *v;
}

// Null passes through; numbers are held within -100 to 100, so 250 reads as 100.
std::optional<double> Limited(std::optional<double> v) {
  if (!v) return v;
  return std::clamp(*v, -100.0, 100.0);
}

std::optional<float> AsSingle(std::optional<long> v) {
  if (!v) return std::nullopt;
  return static_cast<float>(*v);
}

float StbOrZero(std::optional<double> v) {
  return v ? static_cast<float>(*v) : 0.0f;
}

class DatabaseRowSource : public ElementRowSource {
 public:
  void Open(const std::string& sql) override {
    OpenDatabase();
    // Set between connecting and querying, so that Close still drops the connection when the query
    // fails.
    opened_ = true;
    RunQuery(sql);
  }
  bool Fetch(ElementRow& r) override {
    if (!FetchNextRecord()) return false;
    r.slideNumericId = GetStringField(1);
    r.slideBarcode = GetStringField(2);
    r.location = GetLongField(3);
    r.diffExp = AsDouble(GetLongField(4));
    r.calibDiffExp = AsDouble(GetLongField(5));
    r.p1Signal = GetLongField(6);
    r.p1STB = AsDouble(GetLongField(7));
    r.p1Coverage = GetLongField(8);
    r.p2CalibSignal = GetLongField(9);
    r.p2Signal = GetLongField(10);
    r.p2STB = AsDouble(GetLongField(11));
    r.p2Coverage = GetLongField(12);
    r.probe1Barcode = GetStringField(13);
    r.probe1Name = GetStringField(14);
    r.probe2Barcode = GetStringField(15);
    r.probe2Name = GetStringField(16);
    r.geneId = GetLongField(17);
    r.plateRow = GetStringField(18);
    r.plateCol = GetLongField(19);
    r.plateId = GetLongField(20);
    r.geneName = GetStringField(21);
    r.type = GetLongField(22);
    return true;
  }
  // The flag is cleared first, which makes a second call, such as the destructor's, do nothing.
  // Two separate try blocks let the database close even if closing the query throws.
  void Close() override {
    if (!opened_) return;
    opened_ = false;
    try {
      if (GetStatementHandle()) CloseQuery();
    } catch (...) {
    }
    try {
      if (IsDatabaseOpen()) CloseDatabase();
    } catch (...) {
    }
  }
  ~DatabaseRowSource() override { Close(); }

 private:
  bool opened_ = false;
};

}  // namespace

std::unique_ptr<ElementRowSource> MakeDatabaseRowSource() {
  return std::make_unique<DatabaseRowSource>();
}

// Divides once, before the row is buffered, so replayed rows are not divided again: a fetched 25
// becomes 2.5. Nulls stay null.
bool clsElementList::FetchRow(ElementRow& row) {
  if (!source_->Fetch(row)) return false;
  Tenth(row.diffExp);
  Tenth(row.calibDiffExp);
  Tenth(row.p1STB);
  Tenth(row.p2STB);
  return true;
}

clsElementList::clsElementList(std::unique_ptr<ElementRowSource> source) : source_(std::move(source)) {}

clsElementList::~clsElementList() {
  if (open_) CloseRecordSet();
  rows_.clear();
}

std::string clsElementList::SelectText() {
  return std::string("SELECT ") + kColumns + " ";
}

void clsElementList::OpenRecordSet() {
  rows_.clear();
  current_ = 0;
  firstRow_ = true;
  // Assumed until a row arrives, so a failed open leaves an empty list at its end.
  eof_ = true;
  try {
    source_->Open(SelectText() + fromSQL_);
    ElementRow row;
    eof_ = !FetchRow(row);
    if (!eof_) {
      rows_.push_back(std::move(row));
      firstRow_ = false;
    }
  } catch (const std::exception& e) {
    ShowMessage(std::string("Element List error opening recordset: ") + e.what());
  }
  // Set after a failure too, so that the destructor still closes the source.
  open_ = true;
}

void clsElementList::CloseRecordSet() {
  source_->Close();
  open_ = false;
}

void clsElementList::MoveNext() {
  if (current_ + 1 < rows_.size()) {
    ++current_;
    return;
  }
  if (eof_)
    throw ArrabelError(
        -42, std::string("Element List Move Next error: ") + " You cannot move past the end" + " of the recordset.");
  ElementRow row;
  // When no row comes, the last row stays current and IsEOF turns true; the next call then raises
  // the error.
  eof_ = !FetchRow(row);
  if (!eof_) {
    rows_.push_back(std::move(row));
    current_ = rows_.size() - 1;
  }
}

// With the fourth of four buffered rows current, that row moves to slot 0 and the others are
// dropped. This keeps the buffer small over a long query.
std::string clsElementList::Bookmark() {
  if (current_ > 0 && current_ < rows_.size()) rows_[0] = std::move(rows_[current_]);
  if (rows_.size() > 1) rows_.resize(1);
  current_ = 0;
  return "0";
}

void clsElementList::SetBookmark(const std::string& position) {
  current_ = static_cast<std::size_t>(std::stoul(position));
  // Lets a loop on IsEOF run over the buffered rows again. After them MoveNext asks the source
  // once more, even if it had already reported its end.
  eof_ = false;
}

// The reference holds until MoveNext, Bookmark or OpenRecordSet changes the buffer.
const ElementRow& clsElementList::Current() const {
  if (current_ >= rows_.size()) throw std::runtime_error("No current record");
  return rows_[current_];
}

std::optional<double> clsElementList::DiffExp() const {
  return Limited(Current().diffExp);
}

std::optional<double> clsElementList::AdjustedDiffExp() const {
  return Limited(Current().calibDiffExp);
}

// An element without a gene is named by its place: plate 12, row C, column 5 gives 0012:C05, with
// 0 standing in for a null plate or column.
std::string clsElementList::GeneName() const {
  const ElementRow& r = Current();
  if (r.geneId) return r.geneName;
  char place[64];
  std::snprintf(place, sizeof place, "%04ld:%s%02ld", r.plateId.value_or(0), r.plateRow.c_str(),
                r.plateCol.value_or(0));
  return place;
}

std::string clsElementList::Probe1Name() const {
  return Current().probe1Name;
}

std::string clsElementList::Probe2Name() const {
  return Current().probe2Name;
}

long clsElementList::ElementLocation() const {
  return NotNull(Current().location);
}

// Text that does not start with a number, such as an empty field, makes stol throw.
long clsElementList::KIVNID() const {
  return std::stol(Current().slideNumericId);
}

std::string clsElementList::KIVID() const {
  return Current().slideBarcode;
}

float clsElementList::Probe1Value() const {
  return static_cast<float>(NotNull(Current().p1Signal));
}

std::optional<float> clsElementList::Probe2Value() const {
  return AsSingle(Current().p2Signal);
}

std::optional<float> clsElementList::AdjustedProbe2Value() const {
  return AsSingle(Current().p2CalibSignal);
}

float clsElementList::Probe1STB() const {
  return StbOrZero(Current().p1STB);
}

float clsElementList::Probe2STB() const {
  return StbOrZero(Current().p2STB);
}

// Capped at 100 from above; there is no lower limit, and null throws.
long clsElementList::Probe1Coverage() const {
  return std::min(NotNull(Current().p1Coverage), 100L);
}

long clsElementList::Probe2Coverage() const {
  return std::min(NotNull(Current().p2Coverage), 100L);
}

}  // namespace tessaly
