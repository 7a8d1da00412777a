// The query-result cache's rows: typed cells, rendering, editing, look-ups,
// find and sort. Cells never move: the row order alone changes.

#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <numeric>

#include "dialogmanager/hostrel/QueryState.h"

namespace hostrel {

namespace {

using shared::COleDateTime;
using Lock = std::lock_guard<std::recursive_mutex>;

// Floats share the cell's 32-bit integer slot as raw bits. Copying the bytes keeps the exact
// pattern, where a numeric cast would round and a pointer cast would break the aliasing rules.
float FloatOf(std::int32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
std::int32_t BitsOf(float f) {
  std::int32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// The cast to unsigned char matters: toupper is undefined for negative values, which bytes above
// 127 become where char is signed.
std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool SameDay(const COleDateTime& a, const COleDateTime& b) {
  return a.GetYear() == b.GetYear() && a.GetMonth() == b.GetMonth() && a.GetDay() == b.GetDay();
}

// Day number in the Gregorian calendar, with 1970-01-01 as 0. January and February count as months
// of the year before, so a leap day comes last and needs no special case. For 1970-01-01, y
// becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 gives 0.
long DaysFromCivil(long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Subtracting 3 from the unsigned month relies on wraparound, which yields the right small
  // number: March becomes 0, and February 11.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long>(doe) - 719468;
}

}  // namespace

// Days since 1899-12-30 with the time as a fraction, so 1900-01-01 12:00 gives 2.5. The scale
// stays linear below zero as well: 1899-12-29 18:00 gives -0.25, which keeps earlier moments below
// later ones when KeyOf uses this for sorting.
double DateSerial(const COleDateTime& dt) {
  static const long kEpoch = DaysFromCivil(1899, 12, 30);
  long days = DaysFromCivil(dt.GetYear(), static_cast<unsigned>(dt.GetMonth()), static_cast<unsigned>(dt.GetDay()));
  double seconds = dt.GetHour() * 3600.0 + dt.GetMinute() * 60.0 + dt.GetSecond();
  return static_cast<double>(days - kEpoch) + seconds / 86400.0;
}

COleDateTime DateOf(const SQL_TIMESTAMP_STRUCT& raw) {
  return COleDateTime(raw.year, raw.month, raw.day, raw.hour, raw.minute, raw.second);
}

// The braces zero the whole structure, so the fraction field, which COleDateTime is not asked for
// here, is 0 rather than garbage.
SQL_TIMESTAMP_STRUCT RawDateOf(const COleDateTime& dt) {
  SQL_TIMESTAMP_STRUCT raw{};
  raw.year = static_cast<SQLSMALLINT>(dt.GetYear());
  raw.month = static_cast<SQLUSMALLINT>(dt.GetMonth());
  raw.day = static_cast<SQLUSMALLINT>(dt.GetDay());
  raw.hour = static_cast<SQLUSMALLINT>(dt.GetHour());
  raw.minute = static_cast<SQLUSMALLINT>(dt.GetMinute());
  raw.second = static_cast<SQLUSMALLINT>(dt.GetSecond());
  return raw;
}

bool KeepsDate(const SQL_TIMESTAMP_STRUCT& raw) {
  // Years before 100 are the driver's zero dates; the rest must exist.
  if (raw.year < 100) return false;
  COleDateTime dt;
  // SetDateTime reports 0 for a valid date, so a day such as February 30 is refused here.
  return dt.SetDateTime(raw.year, raw.month, raw.day, raw.hour, raw.minute, raw.second) == 0;
}

bool ParseDateText(const std::string& text, COleDateTime& out) {
  // A date, a date with a time, or a time alone (which falls on the zero date).
  std::string normal = text;
  if (!shared::IsDateTime(normal)) {
    // Built again from the original text, so nothing the first check may have done to the string
    // carries over. The text 14:30 is tried as 12/30/1899 14:30, the day DateSerial counts as 0.
    normal = "12/30/1899 " + text;
    if (!shared::IsDateTime(normal)) return false;
  }
  int mo = 0, d = 0, y = 0, h = 0, mi = 0, s = 0;
  // All six numbers must be read, month first; anything shorter is refused. The caller's date is
  // written only after SetDateTime has accepted the values, so a failure leaves it unchanged.
  if (std::sscanf(normal.c_str(), "%d/%d/%d %d:%d:%d", &mo, &d, &y, &h, &mi, &s) != 6) return false;
  COleDateTime dt;
  if (dt.SetDateTime(y, mo, d, h, mi, s) != 0) return false;
  out = dt;
  return true;
}

// ---------------------------------------------------------------------------
// State

namespace {

// The rows of a large result are a few blocks of megabytes, freed when the
// cache closes. Left to its defaults, the allocator hands the freed top of
// the main thread's heap back to the system every time, and the next query
// on that thread faults every page in again (a fifth of the time of reading
// 100,000 rows); heap kept up to 64 MB is reused instead.
void KeepFreedRowBlocks() {
  static std::once_flag once;
  // The settings apply to the whole process, so they are made once however many caches are
  // created.
  std::call_once(once, [] {
    // Blocks under this size come from the heap instead of their own mapping. A mapped block goes
    // back to the system as soon as it is freed, and the trim threshold below would have no effect
    // on it.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
  });
}

}  // namespace

CDBQueryResults::State::State()
    : firstBatch(platform::Event::Create("", true, false)), done(platform::Event::Create("", true, true)) {
  KeepFreedRowBlocks();
}

// Empties the cells together with the text and date pools, because cells hold positions in those
// pools and neither makes sense without the other. The column vectors themselves stay, so the
// column count and kinds survive. Clearing alone would keep the capacity, hence the shrinking.
void CDBQueryResults::State::ClearRows() {
  Lock lock(data);
  for (auto& c : columns) {
    c.clear();
    c.shrink_to_fit();
  }
  texts.Clear();
  dates.clear();
  dates.shrink_to_fit();
  changed.clear();
  changed.shrink_to_fit();
  order.clear();
  order.shrink_to_fit();
  numRows = 0;
}

void CDBQueryResults::State::ClearRowsAndColumns() {
  Lock lock(data);
  // ClearRows takes the same lock again, which works only because the mutex is recursive. Look-up
  // entries are not touched by either function.
  ClearRows();
  columns.clear();
  kinds.clear();
  numCols = 0;
}

// ---------------------------------------------------------------------------
// Helpers over the state (the data lock held by the caller)

namespace {

using State = CDBQueryResults::State;

// Rows are positions in the order vector, not physical rows, so deleted rows do not count.
bool RowOk(const State& s, int row) {
  return row >= 0 && row < static_cast<int>(s.order.size());
}
bool CellOk(const State& s, int row, int column) {
  return RowOk(s, row) && column >= 0 && column < static_cast<int>(s.columns.size());
}
// Turns a row position into a physical row through the order: with order {2, 0, 1}, row 0 reads
// element 2 of the column. Nothing is checked, so call CellOk first. The reference does not
// outlive AppendPhysicalRow, which may move the column's storage.
Cell& CellAt(State& s, int row, int column) {
  return s.columns[static_cast<std::size_t>(column)][static_cast<std::size_t>(s.order[static_cast<std::size_t>(row)])];
}

// The range test must come before the index, since there are flags only for the first
// kLookupColumns columns.
bool LookupApplies(const State& s, int column) {
  return s.lookupsEnabled && column >= 0 && column < kLookupColumns && s.lookupActive[static_cast<std::size_t>(column)];
}

// The look-up text of a code; null when the code has no entry.
const std::string* LookupText(const State& s, int column, std::int32_t code) {
  const auto& map = s.lookups[static_cast<std::size_t>(column)];
  auto it = map.find(code);
  return it == map.end() ? nullptr : &it->second;
}

std::string Render(const State& s, int column, const Cell& c) {
  // Large enough for any finite float: the greatest has 39 digits before the point, which with
  // sign, point and two decimals makes 43 characters.
  char buf[64];
  // The cell's own kind decides, not the column's, so a NULL cell in a column of any kind falls to
  // the default and renders empty.
  switch (c.kind) {
    case ColInteger:
      if (LookupApplies(s, column)) {
        const std::string* t = LookupText(s, column, c.value);
        // A code without an entry shows as empty text, not as its number.
        return t ? *t : std::string();
      }
      return std::to_string(c.value);
    case ColFloat:
      // The sign is always written: 3.5 becomes +3.50.
      std::snprintf(buf, sizeof buf, "%+.2f", static_cast<double>(FloatOf(c.value)));
      return buf;
    case ColText:
      return std::string(s.texts.At(c.value));
    case ColDateTime:
      return DateOf(s.dates[static_cast<std::size_t>(c.value)])
          .Format(s.dateTimeMode == 0 ? "%m/%d/%Y" : "%m/%d/%Y %I:%M:%S %p");
    default:
      return {};
  }
}

// Unlike Render, this ignores look-ups and the date-time mode: integers come out as codes, and
// dates always carry their time.
std::string RenderForRow(const State& s, const Cell& c) {
  switch (c.kind) {
    case ColInteger:
      return std::to_string(c.value);
    case ColFloat:
      return shared::dtos(FloatOf(c.value), 2);
    case ColText:
      return std::string(s.texts.At(c.value));
    case ColDateTime:
      return DateOf(s.dates[static_cast<std::size_t>(c.value)]).Format("%m/%d/%Y %I:%M:%S %p");
    default:
      return {};
  }
}

// Converts text by the column's kind, appending to a pool where needed.
Cell Convert(State& s, int column, const std::string& text) {
  Cell c;
  // The column's kind decides here, so the result is either a cell of that kind or NULL. The
  // caller must have checked the column.
  const std::uint8_t kind = s.kinds[static_cast<std::size_t>(column)];
  switch (kind) {
    case ColInteger:
      if (LookupApplies(s, column)) {
        // An entry's text names the code; a text no entry has gives NULL.
        for (const auto& [code, name] : s.lookups[static_cast<std::size_t>(column)]) {
          // Matching is exact, including case. If several codes share a text, the first one met in
          // the map's own order wins.
          if (name == text) return Cell{ColInteger, code};
        }
        return Cell{};
      }
      // Text that does not start with a number becomes 0, not NULL, and trailing characters are
      // ignored: 12abc gives 12. The float case behaves the same way.
      return Cell{ColInteger, static_cast<std::int32_t>(std::atol(text.c_str()))};
    case ColFloat:
      return Cell{ColFloat, BitsOf(static_cast<float>(std::atof(text.c_str())))};
    case ColDateTime: {
      COleDateTime dt;
      if (!ParseDateText(text, dt)) return Cell{};
      // The pools only grow: overwriting a cell leaves its former entry behind until ClearRows, so
      // positions held by other cells stay valid.
      s.dates.push_back(RawDateOf(dt));
      return Cell{ColDateTime, static_cast<std::int32_t>(s.dates.size() - 1)};
    }
    default:
      return Cell{ColText, s.texts.Add(text)};
  }
}

// The fields of row text, one per column: the last field fills the rest.
std::vector<std::string> SplitRow(const std::string& text, std::size_t columns) {
  std::vector<std::string> fields;
  fields.reserve(columns);
  std::size_t pos = 0;
  bool rest = false;
  std::string last;
  // Yields exactly one field per column. With four columns, a and b separated by a tab give a, b,
  // b, b; with two columns, a third field is dropped.
  for (std::size_t k = 0; k < columns; ++k) {
    if (rest) {
      fields.push_back(last);
      continue;
    }
    std::size_t tab = text.find('\t', pos);
    if (tab == std::string::npos) {
      last = text.substr(std::min(pos, text.size()));
      rest = true;
      fields.push_back(last);
    } else {
      fields.push_back(text.substr(pos, tab - pos));
      pos = tab + 1;
    }
  }
  return fields;
}

// A key by which rows compare: numbers and dates as numbers, texts upper-cased.
struct Key {
  // Only one member is filled for a given column; the text flag passed to Compare must name the
  // same one.
  double number = 0;
  std::string text;
};

// Must agree with KeyOf called with lookupTexts set, or Sort would compare members that were never
// filled.
bool KeyIsText(const State& s, int column) {
  return LookupApplies(s, column) || s.kinds[static_cast<std::size_t>(column)] == ColText;
}

// NULL cells: integers -1 (their stored value), floats below every number,
// texts empty, date-times the zero date.
Key KeyOf(const State& s, int column, const Cell& c, bool lookupTexts) {
  Key k;
  const std::uint8_t kind = s.kinds[static_cast<std::size_t>(column)];
  if (lookupTexts && LookupApplies(s, column)) {
    const std::string* t = c.kind == ColInteger ? LookupText(s, column, c.value) : nullptr;
    // NULL cells and codes without an entry share the empty key, so they sort together ahead of
    // the entries that have text.
    k.text = t ? Upper(*t) : std::string();
    return k;
  }
  switch (kind) {
    case ColInteger:
      k.number = c.value;
      break;
    case ColFloat:
      k.number = c.kind == CellNull ? -std::numeric_limits<double>::infinity() : FloatOf(c.value);
      break;
    case ColDateTime:
      // The NULL test also guards the pool, since a NULL cell holds no position in it. With 0.0 as
      // their key, NULLs sort above dates before 1899-12-30.
      k.number = c.kind == CellNull ? 0.0 : DateSerial(DateOf(s.dates[static_cast<std::size_t>(c.value)]));
      break;
    default:
      k.text = c.kind == CellNull ? std::string() : Upper(s.texts.At(c.value));
      break;
  }
  return k;
}

int Compare(const Key& a, const Key& b, bool text) {
  if (text) return a.text < b.text ? -1 : (b.text < a.text ? 1 : 0);
  return a.number < b.number ? -1 : (b.number < a.number ? 1 : 0);
}

// Needs a cell for each column and a position from 0 to the order's size. Every column and the
// changed flags grow by one, so their lengths stay equal. With order {2, 0, 1} and position 1, the
// new physical row 3 gives {2, 3, 0, 1}.
void AppendPhysicalRow(State& s, const std::vector<Cell>& cells, int position) {
  // The changed flags number all physical rows, deleted ones included; the order's size would name
  // a slot already in use after a deletion.
  const int phys = static_cast<int>(s.changed.size());
  for (std::size_t k = 0; k < s.columns.size(); ++k) s.columns[k].push_back(cells[k]);
  s.changed.push_back(0);
  s.order.insert(s.order.begin() + position, phys);
  s.numRows = static_cast<int>(s.order.size());
}

}  // namespace

// ---------------------------------------------------------------------------
// Columns and rows

CDBQueryResults::CDBQueryResults() : d_(std::make_unique<State>()) {
  GlobalConnection(d_->dataSource, d_->user, d_->password);
}

CDBQueryResults::~CDBQueryResults() {
  // Must run in the body, while the state still exists; d_ is released only afterwards.
  d_->Close(*this);
}

// Any earlier query is closed and its rows and columns dropped first. All columns start as text,
// and a negative count gives none.
long CDBQueryResults::Init(int columns) {
  Reset();
  Lock lock(d_->data);
  const int n = std::max(columns, 0);
  d_->columns.assign(static_cast<std::size_t>(n), {});
  d_->kinds.assign(static_cast<std::size_t>(n), ColText);
  d_->numCols = n;
  return 1;
}

int CDBQueryResults::SetColType(int column, int kind) {
  // The kind is fixed once rows exist, because stored values are read according to it: a float's
  // bits would otherwise be taken for a pool position.
  if (d_->numRows > 0 || column < 0 || column >= d_->numCols || kind < ColInteger || kind > ColDateTime) return 0;
  Lock lock(d_->data);
  d_->kinds[static_cast<std::size_t>(column)] = static_cast<std::uint8_t>(kind);
  return 1;
}

int CDBQueryResults::GetColType(int column) const {
  Lock lock(d_->data);
  if (column < 0 || column >= static_cast<int>(d_->kinds.size())) return 0;
  return d_->kinds[static_cast<std::size_t>(column)];
}

int CDBQueryResults::NumCols() const {
  return d_->numCols;
}

int CDBQueryResults::NumRows() const {
  return d_->numRows;
}

std::string CDBQueryResults::Get(int row, int column) {
  Lock lock(d_->data);
  if (!CellOk(*d_, row, column)) return {};
  return Render(*d_, column, CellAt(*d_, row, column));
}

std::vector<std::string> CDBQueryResults::GetColumn(int column) {
  // One lock covers the whole column, so the row order cannot change between two cells.
  Lock lock(d_->data);
  std::vector<std::string> cells(static_cast<std::size_t>(std::max(0, NumRows())));
  for (int r = 0; r < static_cast<int>(cells.size()); ++r)
    if (CellOk(*d_, r, column)) cells[static_cast<std::size_t>(r)] = Render(*d_, column, CellAt(*d_, r, column));
  return cells;
}

std::string CDBQueryResults::GetRow(int row) {
  Lock lock(d_->data);
  if (!RowOk(*d_, row)) return {};
  std::string out;
  for (int c = 0; c < static_cast<int>(d_->columns.size()); ++c) {
    if (c) out += '\t';
    out += RenderForRow(*d_, CellAt(*d_, row, c));
  }
  return out;
}

// Returns the stored value without conversion: a look-up column gives its code, not its text. A
// NULL cell gives 0 rather than its stored -1.
int CDBQueryResults::GetInt(int row, int column) {
  Lock lock(d_->data);
  if (!CellOk(*d_, row, column)) return 0;
  const Cell& c = CellAt(*d_, row, column);
  return c.kind == CellNull ? 0 : c.value;
}

// Reinterprets the stored bits and does not convert, so an integer cell does not come back as its
// number.
float CDBQueryResults::GetFloat(int row, int column) {
  Lock lock(d_->data);
  if (!CellOk(*d_, row, column)) return 0.0f;
  const Cell& c = CellAt(*d_, row, column);
  return c.kind == CellNull ? 0.0f : FloatOf(c.value);
}

std::string CDBQueryResults::GetCString(int row, int column) {
  Lock lock(d_->data);
  if (!CellOk(*d_, row, column)) return {};
  const Cell& c = CellAt(*d_, row, column);
  if (c.kind == CellNull || !d_->texts.Has(c.value)) return {};
  return std::string(d_->texts.At(c.value));
}

COleDateTime CDBQueryResults::GetDateTime(int row, int column) {
  Lock lock(d_->data);
  if (!CellOk(*d_, row, column)) return COleDateTime();
  const Cell& c = CellAt(*d_, row, column);
  if (c.kind == CellNull || c.value < 0 || static_cast<std::size_t>(c.value) >= d_->dates.size()) return COleDateTime();
  return DateOf(d_->dates[static_cast<std::size_t>(c.value)]);
}

int CDBQueryResults::Set(int row, int column, const std::string& text) {
  Lock lock(d_->data);
  if (!CellOk(*d_, row, column)) return 0;
  // Text that cannot be converted, such as an invalid date, stores NULL; the call still returns 1
  // and marks the row as changed.
  Cell c = Convert(*d_, column, text);
  CellAt(*d_, row, column) = c;
  d_->changed[static_cast<std::size_t>(d_->order[static_cast<std::size_t>(row)])] = 1;
  return 1;
}

int CDBQueryResults::Clear(int row, int column) {
  Lock lock(d_->data);
  if (!CellOk(*d_, row, column)) return 0;
  CellAt(*d_, row, column) = Cell{};
  d_->changed[static_cast<std::size_t>(d_->order[static_cast<std::size_t>(row)])] = 1;
  return 1;
}

// Fields are separated by tabs, and each is converted as in Set. Every column is overwritten: when
// the text has too few fields, the last one is repeated.
int CDBQueryResults::UpdateRow(const std::string& text, int row) {
  Lock lock(d_->data);
  if (!RowOk(*d_, row)) {
    shared::Error("CDBQueryResults::UpdateRow::Attempt to access invalid Row");
    return 0;
  }
  std::vector<std::string> fields = SplitRow(text, d_->columns.size());
  for (int c = 0; c < static_cast<int>(fields.size()); ++c) {
    Cell cell = Convert(*d_, c, fields[static_cast<std::size_t>(c)]);
    CellAt(*d_, row, c) = cell;
  }
  d_->changed[static_cast<std::size_t>(d_->order[static_cast<std::size_t>(row)])] = 1;
  return 1;
}

long CDBQueryResults::InsertRow(int position) {
  Lock lock(d_->data);
  const int rows = static_cast<int>(d_->order.size());
  // A position beyond the rows (or below -1) appends.
  if (position < 0 || position > rows) position = rows;
  // Default cells are NULL, and the new row starts out unchanged until Set, Clear or UpdateRow
  // touches it.
  AppendPhysicalRow(*d_, std::vector<Cell>(d_->columns.size()), position);
  return position;
}

long CDBQueryResults::InsertRow(const std::string& text, int keyColumn, int flag) {
  Lock lock(d_->data);
  State& s = *d_;
  std::vector<std::string> fields = SplitRow(text, s.columns.size());
  std::vector<Cell> cells(s.columns.size());
  for (int c = 0; c < static_cast<int>(fields.size()); ++c)
    cells[static_cast<std::size_t>(c)] = Convert(s, c, fields[static_cast<std::size_t>(c)]);

  const int rows = static_cast<int>(s.order.size());
  int position;
  // Without a usable key column, a nonzero flag puts the row first and zero puts it last.
  if (keyColumn < 0 || keyColumn >= static_cast<int>(s.columns.size())) {
    // A key column the cache does not have places the row as a negative one does.
    position = flag ? 0 : rows;
  } else {
    // Look-up columns compare their codes here, not their texts.
    const bool text = s.kinds[static_cast<std::size_t>(keyColumn)] == ColText;
    const Key key = KeyOf(s, keyColumn, cells[static_cast<std::size_t>(keyColumn)], false);
    position = 0;
    // Expects rows already sorted by the key, ascending for a nonzero flag and descending for
    // zero. Scanning from the end puts the new row after its equals: 20 inserted into 10, 20, 20,
    // 30 stops at row 2 and lands at position 3. If no row qualifies, it goes first.
    for (int r = rows - 1; r >= 0; --r) {
      int cmp = Compare(KeyOf(s, keyColumn, CellAt(s, r, keyColumn), false), key, text);
      if (flag ? cmp <= 0 : cmp >= 0) {
        position = r + 1;
        break;
      }
    }
  }
  AppendPhysicalRow(s, cells, position);
  return position;
}

void CDBQueryResults::DeleteRow(int row) {
  Lock lock(d_->data);
  if (!RowOk(*d_, row)) {
    shared::Error("CDBQueryResults::DeleteRow::Attempt to access invalid Row");
    return;
  }
  // Only the entry in the order goes. The cells stay where they are, so the physical rows named by
  // the remaining entries keep their numbers.
  d_->order.erase(d_->order.begin() + row);
  d_->numRows = static_cast<int>(d_->order.size());
}

int CDBQueryResults::Swap(int rowA, int rowB) {
  Lock lock(d_->data);
  if (!RowOk(*d_, rowA) || !RowOk(*d_, rowB)) return 0;
  // Changed flags belong to physical rows, so they travel with the rows without being swapped.
  std::swap(d_->order[static_cast<std::size_t>(rowA)], d_->order[static_cast<std::size_t>(rowB)]);
  return 1;
}

int CDBQueryResults::IsDirty(int row) {
  Lock lock(d_->data);
  if (!RowOk(*d_, row)) return 0;
  return d_->changed[static_cast<std::size_t>(d_->order[static_cast<std::size_t>(row)])] ? 1 : 0;
}

void CDBQueryResults::ResetDirty(int row) {
  Lock lock(d_->data);
  // Row -1 clears the flags of all rows, and any other invalid row is ignored.
  if (row == -1) {
    std::fill(d_->changed.begin(), d_->changed.end(), 0);
  } else if (RowOk(*d_, row)) {
    d_->changed[static_cast<std::size_t>(d_->order[static_cast<std::size_t>(row)])] = 0;
  }
}

// Keeps the columns and their kinds, so new rows can follow at once; Reset drops the columns as
// well.
void CDBQueryResults::RemoveAll() {
  d_->Close(*this);
  d_->ClearRows();
}

void CDBQueryResults::Reset() {
  d_->Close(*this);
  d_->ClearRowsAndColumns();
}

void CDBQueryResults::SetDateTimeMode(int mode) {
  Lock lock(d_->data);
  // Stored cells are unaffected; the mode is consulted on each rendering by Get and GetColumn.
  d_->dateTimeMode = mode;
}

void CDBQueryResults::SetQueryDataPtr(void* data) {
  d_->userData = data;
}

void* CDBQueryResults::GetQueryDataPtr() const {
  return d_->userData;
}

// ---------------------------------------------------------------------------
// Look-ups, find and sort

long CDBQueryResults::SetLookup(int column, long code, const std::string& text) {
  if (column < 0 || column >= kLookupColumns) return 0;
  // An existing text for the code is replaced. Adding even one entry also turns look-ups on for
  // the whole cache, undoing an earlier EnableLookups(false).
  d_->lookups[static_cast<std::size_t>(column)][static_cast<std::int32_t>(code)] = text;
  d_->lookupActive[static_cast<std::size_t>(column)] = 1;
  d_->lookupsEnabled = true;
  return 1;
}

long CDBQueryResults::SetLookup(int column, const char* sql) {
  // Building a std::string selects the other overload instead of calling this one again, and null
  // must not reach its constructor.
  return SetLookup(column, std::string(sql ? sql : ""));
}

void CDBQueryResults::EnableLookups(bool enable) {
  // Entries and per-column flags are kept, so enabling again restores the look-ups as they were.
  d_->lookupsEnabled = enable;
}

long CDBQueryResults::Find(const std::string& value, int column, int startRow, bool partial, bool forward) {
  if (value.empty()) return -1;
  // A forward search waits so that it sees the complete result, while a backward one uses the rows
  // present now. The wait comes before the lock, as holding it meanwhile would shut out anyone who
  // needs the rows.
  if (forward) WaitForDoneEvent();
  Lock lock(d_->data);
  State& s = *d_;
  if (column < 0 || column >= static_cast<int>(s.columns.size())) return -1;
  const int rows = static_cast<int>(s.order.size());
  if (forward ? startRow >= rows : startRow < 0) return -1;
  // A forward search from before the first row starts at it; a backward one
  // from beyond the last row starts at the last.
  if (forward && startRow < 0) startRow = 0;
  if (!forward && startRow >= rows) startRow = rows - 1;

  const std::uint8_t kind = s.kinds[static_cast<std::size_t>(column)];
  const bool lookup = LookupApplies(s, column);
  const std::int32_t wantInt = static_cast<std::int32_t>(std::atol(value.c_str()));
  const float wantFloat = static_cast<float>(std::atof(value.c_str()));
  COleDateTime wantDate;
  // Text that is no date can match nothing in a date column, so the search ends here. With a
  // look-up in force the value is compared as text instead.
  if (!lookup && kind == ColDateTime && !ParseDateText(value, wantDate)) return -1;

  auto matches = [&](const Cell& c) {
    if (lookup) {
      const std::string* t = c.kind == ColInteger ? LookupText(s, column, c.value) : nullptr;
      return t && shared::_StringCompare(*t, value, partial);
    }
    switch (kind) {
      case ColInteger:
        return c.value == wantInt;
      case ColFloat:
        return c.kind != CellNull && FloatOf(c.value) == wantFloat;
      case ColDateTime:
        // The time of day is ignored: searching for a date finds a cell at any hour of that day.
        // The NULL test keeps an invalid position away from the pool.
        return c.kind != CellNull && SameDay(DateOf(s.dates[static_cast<std::size_t>(c.value)]), wantDate);
      default:
        return c.kind != CellNull && shared::_StringCompare(s.texts.At(c.value), value, partial);
    }
  };
  const int step = forward ? 1 : -1;
  // An empty cache falls straight through: forward starts at 0 with no rows, and backward was
  // clamped to -1.
  for (int r = startRow; r >= 0 && r < rows; r += step)
    if (matches(CellAt(s, r, column))) return r;
  return -1;
}

long CDBQueryResults::Sort(int column, bool ascending) {
  WaitForDoneEvent();
  Lock lock(d_->data);
  State& s = *d_;
  const std::size_t rows = s.order.size();
  // With at most one row there is nothing to order, so this succeeds even for an invalid column.
  if (rows <= 1) return 1;
  if (column < 0 || column >= static_cast<int>(s.columns.size())) return 0;

  const bool text = KeyIsText(s, column);
  // Keys are built once per row, since upper-casing or date arithmetic in each comparison would be
  // repeated many times.
  struct Entry {
    Key key;
    int phys;
  };
  std::vector<Entry> entries;
  entries.reserve(rows);
  for (int phys : s.order)
    entries.push_back(
        {KeyOf(s, column, s.columns[static_cast<std::size_t>(column)][static_cast<std::size_t>(phys)], true), phys});
  // Equal keys keep the order in which the rows entered the cache, which is
  // the order of their physical rows; descending is the exact reverse.
  std::sort(entries.begin(), entries.end(), [text](const Entry& a, const Entry& b) {
    int cmp = Compare(a.key, b.key, text);
    // The physical row makes every comparison decisive, so std::sort, which is not stable, still
    // gives one fixed result. Keys 5, 3, 5 in physical rows 0, 1, 2 give 1, 0, 2 ascending and 2,
    // 0, 1 descending.
    return cmp != 0 ? cmp < 0 : a.phys < b.phys;
  });
  if (!ascending) std::reverse(entries.begin(), entries.end());
  for (std::size_t k = 0; k < rows; ++k) s.order[k] = entries[k].phys;
  return 1;
}

}  // namespace hostrel
