/*
 * Holds a query result in memory and serves it to callers through dispatch members or directly.
 * Load copies each row out of an ODBC statement into rows_. The cursor position_ counts visible
 * rows, not stored ones: -1 stands before the first and Visible() after the last, and RowAt turns
 * a position into a row number. A filter fills visible_ with row numbers, and index_ maps the
 * lower-case values of one column to their rows. Code that adds or changes rows must keep index_
 * in step.
 */
#include "platform/core/RecordSet.h"

#include <sqlext.h>

#include <cctype>
#include <cstdlib>
#include <limits>

#include "platform/core/Odbc.h"

namespace platform::automation {

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The key of a value in a column look-up; NULL has a key no text can have.
std::string KeyOf(const Variant& v) {
  if (v.Type() == VT_NULL || v.Type() == VT_EMPTY) return std::string(1, '\0');
  // Empty text has the empty key, which differs from the single zero character of NULL.
  return Lower(v.ToString());
}

void SkipBlanks(const std::string& s, size_t& i) {
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
}

// Types in neither this group nor the real one, such as decimals and dates, are read as text by
// Load.
bool IsIntegerType(SQLSMALLINT t) {
  return t == SQL_INTEGER || t == SQL_SMALLINT || t == SQL_TINYINT || t == SQL_BIGINT || t == SQL_BIT;
}

bool IsRealType(SQLSMALLINT t) {
  return t == SQL_REAL || t == SQL_FLOAT || t == SQL_DOUBLE;
}

}  // namespace

// Fills the dispatch table with closures that capture this, so the table must not be used with
// another object or after this one is gone. The three helpers wrap interface methods by member
// pointer and set the result only on success.
RecordSet::RecordSet(std::vector<std::string> columns) : columns_(std::move(columns)) {
  using I = IRecordSet;
  DispatchTable& t = Members();
  auto getInt = [this](HRESULT (I::*get)(std::int32_t*)) {
    return [this, get](Variant* v) {
      std::int32_t n = 0;
      const HRESULT hr = (this->*get)(&n);
      if (SUCCEEDED(hr)) *v = Variant(n);
      return hr;
    };
  };
  auto getBool = [this](HRESULT (I::*get)(std::int16_t*)) {
    return [this, get](Variant* v) {
      std::int16_t b = 0;
      const HRESULT hr = (this->*get)(&b);
      if (SUCCEEDED(hr)) *v = Variant(b != 0);
      return hr;
    };
  };
  auto call = [this](HRESULT (I::*method)()) {
    return [this, method](std::vector<Variant>&, Variant*) { return (this->*method)(); };
  };
  // Registered as the default member, so a script can read a field by naming the object with a
  // column in parentheses.
  t.Method("Collect", DISPID_VALUE, [this](std::vector<Variant>& args, Variant* result) {
    if (args.size() != 1) return DISP_E_BADPARAMCOUNT;
    return get_Collect(args[0], result);
  });
  t.Property("RecordCount", 1, getInt(&I::get_RecordCount));
  t.Property("EOF", 2, getBool(&I::get_EOF));
  t.Property("BOF", 3, getBool(&I::get_BOF));
  t.Method("MoveFirst", 4, call(&I::MoveFirst));
  t.Method("MoveNext", 5, call(&I::MoveNext));
  t.Method("MovePrevious", 6, call(&I::MovePrevious));
  t.Method("MoveLast", 7, call(&I::MoveLast));
  t.Property(
      "Filter", 8, [this](Variant* v) { return get_Filter(v); }, [this](const Variant& v) { return put_Filter(v); });
  t.Method("AddNew", 9, call(&I::AddNew));
  t.Method("Update", 10, call(&I::Update));
  t.Property("FieldCount", 11, getInt(&I::get_FieldCount));
  t.Method("FieldName", 12, [this](std::vector<Variant>& args, Variant* result) {
    if (args.size() != 1) return DISP_E_BADPARAMCOUNT;
    HRESULT hr = S_OK;
    const std::int32_t index = args[0].ToInt32(&hr);
    if (FAILED(hr)) return hr;
    std::string name;
    hr = get_FieldName(index, &name);
    if (SUCCEEDED(hr)) *result = Variant(name);
    return hr;
  });
}

HRESULT RecordSet::Invoke(DISPID id, std::uint16_t flags, std::vector<Variant>& args, Variant* result) {
  // Assigning to the default member brings two arguments, the column and then the new value. The
  // Collect entry in the table takes just one, so the assignment is caught here before the table
  // is asked.
  if (id == DISPID_VALUE && (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))) {
    if (args.size() != 2) return DISP_E_BADPARAMCOUNT;
    return put_Collect(args[0], args[1]);
  }
  return DispatchObject<IRecordSet>::Invoke(id, flags, args, result);
}

// Expects an executed statement and reads it to the end. The old contents are dropped once the
// column count is known, so a failure after that does not bring them back.
bool RecordSet::Load(SQLHSTMT stmt, std::string* error) {
  auto fail = [&](SQLRETURN rc) {
    if (error) *error = odbc::DescribeDiagnostics(SQL_HANDLE_STMT, stmt);
    (void)rc;
    return false;
  };
  SQLSMALLINT count = 0;
  SQLRETURN rc = SQLNumResultCols(stmt, &count);
  if (!odbc::Succeeded(rc)) return fail(rc);
  columns_.clear();
  rows_.clear();
  // The filter and the index hold row numbers of the old rows and must go with them.
  visible_.clear();
  filtered_ = false;
  criteria_ = Variant();
  indexColumn_ = -1;
  index_.clear();
  std::vector<SQLSMALLINT> types(static_cast<size_t>(count));
  for (SQLSMALLINT c = 0; c < count; ++c) {
    SQLCHAR name[256] = {};
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    // ODBC numbers columns from 1, while types and columns_ count from 0.
    rc = SQLDescribeCol(stmt, static_cast<SQLUSMALLINT>(c + 1), name, sizeof name, &nameLength, &type, &size, &digits,
                        &nullable);
    if (!odbc::Succeeded(rc)) return fail(rc);
    columns_.emplace_back(reinterpret_cast<const char*>(name));
    types[static_cast<size_t>(c)] = type;
  }
  std::string text;
  char buffer[1024];
  for (;;) {
    rc = SQLFetch(stmt);
    if (rc == SQL_NO_DATA) break;
    if (!odbc::Succeeded(rc)) return fail(rc);
    std::vector<Variant> row(static_cast<size_t>(count));
    for (SQLSMALLINT c = 0; c < count; ++c) {
      const SQLUSMALLINT column = static_cast<SQLUSMALLINT>(c + 1);
      const SQLSMALLINT type = types[static_cast<size_t>(c)];
      SQLLEN indicator = 0;
      Variant& cell = row[static_cast<size_t>(c)];
      if (IsIntegerType(type)) {
        // Every integer type is fetched as 64 bits and then stored as 32 bits where it fits:
        // 2147483647 becomes a 32-bit value, 2147483648 a 64-bit one.
        SQLBIGINT n = 0;
        rc = SQLGetData(stmt, column, SQL_C_SBIGINT, &n, sizeof n, &indicator);
        if (!odbc::Succeeded(rc)) return fail(rc);
        // On NULL the driver reports only the indicator, so it is tested before n is used.
        if (indicator == SQL_NULL_DATA) {
          cell = Variant::Null();
        } else if (n >= std::numeric_limits<std::int32_t>::min() && n <= std::numeric_limits<std::int32_t>::max()) {
          cell = Variant(static_cast<std::int32_t>(n));
        } else {
          cell = Variant(static_cast<std::int64_t>(n));
        }
        continue;
      }
      if (IsRealType(type)) {
        double d = 0;
        rc = SQLGetData(stmt, column, SQL_C_DOUBLE, &d, sizeof d, &indicator);
        if (!odbc::Succeeded(rc)) return fail(rc);
        cell = indicator == SQL_NULL_DATA ? Variant::Null() : Variant(d);
        continue;
      }
      // Text of any length, in pieces.
      text.clear();
      bool isNull = false;
      for (;;) {
        rc = SQLGetData(stmt, column, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
        if (rc == SQL_NO_DATA) break;
        if (!odbc::Succeeded(rc)) return fail(rc);
        if (indicator == SQL_NULL_DATA) {
          isNull = true;
          break;
        }
        // The indicator gives the length still left before this call, or SQL_NO_TOTAL when
        // unknown. Each full piece holds 1023 characters, as the driver ends it with a zero. Text
        // of 2500 characters comes as 1023, 1023 and 454, with indicators 2500, 1477 and 454.
        const size_t got = (indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof buffer))
                               ? sizeof buffer - 1
                               : static_cast<size_t>(indicator);
        text.append(buffer, got);
        // SQL_SUCCESS means that the rest fitted. A cut piece reports SQL_SUCCESS_WITH_INFO, and
        // the loop asks for the next.
        if (rc == SQL_SUCCESS) break;
      }
      cell = isNull ? Variant::Null() : Variant(text);
    }
    rows_.push_back(std::move(row));
  }
  // The first row, or the end position at once when there are no rows.
  position_ = 0;
  return true;
}

bool RecordSet::Open(SQLHDBC dbc, const std::string& sql, std::string* error) {
  odbc::Handle stmt = odbc::AllocStatement(dbc);
  if (!stmt) {
    // Without a statement handle the diagnostics can only come from the connection.
    if (error) *error = odbc::DescribeDiagnostics(SQL_HANDLE_DBC, dbc);
    return false;
  }
  const SQLRETURN rc = odbc::ExecDirect(stmt.get(), sql);
  if (!odbc::Succeeded(rc)) {
    if (error) *error = odbc::DescribeDiagnostics(SQL_HANDLE_STMT, stmt.get());
    return false;
  }
  return Load(stmt.get(), error);
}

void RecordSet::AppendRow(std::vector<Variant> values) {
  // A short row is filled up with NULL and a long one cut, so that every column number is valid in
  // each row.
  values.resize(columns_.size(), Variant::Null());
  rows_.push_back(std::move(values));
  const size_t row = rows_.size() - 1;
  // The new row has the highest number, so adding it at the back keeps the list ascending. Unlike
  // AddNew, this changes neither visible_ nor the cursor.
  if (indexColumn_ >= 0) index_[KeyOf(rows_[row][static_cast<size_t>(indexColumn_)])].push_back(row);
}

// Ignores case; of several columns with the same name the first one counts. Gives -1 when there is
// none.
int RecordSet::ColumnIndex(const std::string& name) const {
  const std::string wanted = Lower(name);
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (Lower(columns_[i]) == wanted) return static_cast<int>(i);
  }
  return -1;
}

HRESULT RecordSet::get_RecordCount(std::int32_t* count) {
  if (!count) return E_POINTER;
  *count = static_cast<std::int32_t>(Visible());
  return S_OK;
}

// With no visible row both this and get_BOF report true, whatever the position.
HRESULT RecordSet::get_EOF(std::int16_t* v) {
  if (!v) return E_POINTER;
  *v = (Visible() == 0 || position_ >= static_cast<std::int64_t>(Visible())) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT RecordSet::get_BOF(std::int16_t* v) {
  if (!v) return E_POINTER;
  *v = (Visible() == 0 || position_ < 0) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT RecordSet::MoveFirst() {
  position_ = 0;
  return S_OK;
}

HRESULT RecordSet::MoveLast() {
  // With no rows the position is 0 and not -1, which is the end position of an empty set.
  position_ = Visible() == 0 ? 0 : static_cast<std::int64_t>(Visible()) - 1;
  return S_OK;
}

HRESULT RecordSet::MoveNext() {
  // From the last row one more step to the end position succeeds, and only the next call fails.
  // With three rows, 2 goes to 3 and a call at 3 gives E_FAIL. MovePrevious mirrors this at -1.
  if (position_ >= static_cast<std::int64_t>(Visible())) return E_FAIL;
  ++position_;
  return S_OK;
}

HRESULT RecordSet::MovePrevious() {
  if (position_ < 0) return E_FAIL;
  --position_;
  return S_OK;
}

// Without a filter the result is the number 0, which put_Filter takes as a request to clear; so a
// saved filter can be put back as it was read.
HRESULT RecordSet::get_Filter(Variant* criteria) {
  if (!criteria) return E_POINTER;
  *criteria = filtered_ ? criteria_ : Variant(std::int32_t{0});
  return S_OK;
}

// Reads clauses of the form column, "=" or "<>", value, joined by "and" in any case; there is no
// "or" and no grouping. On false, clauses may already hold the parts read so far, so the caller
// must discard them.
bool RecordSet::ParseCriteria(const std::string& s, std::vector<Clause>& clauses) const {
  size_t i = 0;
  for (;;) {
    SkipBlanks(s, i);
    size_t start = i;
    std::string name;
    // Brackets allow names with blanks or other characters that would end a plain name.
    if (i < s.size() && s[i] == '[') {
      const size_t end = s.find(']', i);
      if (end == std::string::npos) return false;
      name = s.substr(i + 1, end - i - 1);
      i = end + 1;
    } else {
      while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_' || s[i] == '.')) ++i;
      name = s.substr(start, i - start);
    }
    Clause clause;
    clause.column = ColumnIndex(name);
    if (clause.column < 0) return false;
    SkipBlanks(s, i);
    if (s.compare(i, 2, "<>") == 0) {
      clause.equal = false;
      i += 2;
    } else if (i < s.size() && s[i] == '=') {
      ++i;
    } else {
      return false;
    }
    SkipBlanks(s, i);
    if (i < s.size() && s[i] == '\'') {
      std::string value;
      for (++i;; ++i) {
        if (i >= s.size()) return false;
        if (s[i] == '\'') {
          // A doubled quote stands for one: 'it''s' is read as it's. A single quote ends the text,
          // and running out of input first is an error.
          if (i + 1 < s.size() && s[i + 1] == '\'') {
            value += '\'';
            ++i;
            continue;
          }
          ++i;
          break;
        }
        value += s[i];
      }
      // Lowered here because KeyOf and Matches compare lower-case text.
      clause.value = Lower(value);
    } else {
      start = i;
      while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
      const std::string number = s.substr(start, i - start);
      char* end = nullptr;
      clause.number = std::strtod(number.c_str(), &end);
      // The whole word must be a number: for "3x" strtod stops at the "x". The test for empty is
      // needed because end then points at the closing zero as well.
      if (number.empty() || !end || *end != '\0') return false;
      clause.text = false;
    }
    clauses.push_back(clause);
    SkipBlanks(s, i);
    if (i == s.size()) return true;
    // The word must end after "and", so "android" is refused. No blank is needed between a closing
    // quote and "and".
    if (i + 3 <= s.size() && Lower(s.substr(i, 3)) == "and" &&
        (i + 3 == s.size() || std::isspace(static_cast<unsigned char>(s[i + 3])))) {
      i += 3;
      continue;
    }
    return false;
  }
}

// All clauses must hold; the first that fails decides.
bool RecordSet::Matches(size_t row, const std::vector<Clause>& clauses) const {
  for (const Clause& c : clauses) {
    const Variant& v = rows_[row][static_cast<size_t>(c.column)];
    // NULL is neither equal to nor different from a value.
    if (v.Type() == VT_NULL || v.Type() == VT_EMPTY) return false;
    bool same = false;
    if (c.text) {
      same = Lower(v.ToString()) == c.value;
    } else {
      HRESULT hr = S_OK;
      const double d = v.ToDouble(&hr);
      // A value that cannot be converted counts as different, so it fails "=" and passes "<>".
      same = SUCCEEDED(hr) && d == c.number;
    }
    if (same != c.equal) return false;
  }
  return true;
}

// One column is indexed at a time, built when a filter first needs it. The early return is right
// only because AppendRow, AddNew and Reindex keep the index current.
void RecordSet::IndexColumn(int column) {
  if (indexColumn_ == column) return;
  indexColumn_ = column;
  index_.clear();
  for (size_t row = 0; row < rows_.size(); ++row) index_[KeyOf(rows_[row][static_cast<size_t>(column)])].push_back(row);
}

// Call after the cell was changed, with its old value in before: the old key finds the list the
// row must leave, the cell itself gives the new one.
void RecordSet::Reindex(size_t row, int column, const Variant& before) {
  if (column != indexColumn_) return;
  auto old = index_.find(KeyOf(before));
  if (old != index_.end()) {
    auto& rows = old->second;
    for (auto it = rows.begin(); it != rows.end(); ++it) {
      if (*it == row) {
        rows.erase(it);
        break;
      }
    }
  }
  auto& rows = index_[KeyOf(rows_[row][static_cast<size_t>(column)])];
  // Rows stay in their order: a changed row goes to its place.
  auto at = rows.begin();
  while (at != rows.end() && *at < row) ++at;
  // With rows 1, 4 and 9 in the list, row 6 goes before 9. A filter result taken from the index
  // thus has the same order as one from a scan.
  rows.insert(at, row);
}

HRESULT RecordSet::put_Filter(const Variant& criteria) {
  // The tests below compare the plain type, so the VT_BYREF flag is taken off first.
  const Variant value = criteria.Type() & VT_BYREF
                            ? Variant::FromRaw(static_cast<std::uint16_t>(criteria.Type() & ~VT_BYREF), criteria.Raw())
                            : criteria;
  std::string text;
  if (value.Type() == VT_BSTR) text = value.ToString();
  const bool clear = value.Type() == VT_EMPTY || (value.Type() != VT_BSTR && value.ToInt32() == 0) ||
                     text.find_first_not_of(" \t") == std::string::npos;
  if (value.Type() != VT_BSTR && !clear) return E_INVALIDARG;
  if (clear) {
    filtered_ = false;
    visible_.clear();
    criteria_ = Variant();
    position_ = 0;
    return S_OK;
  }
  std::vector<Clause> clauses;
  // Parsed before visible_ is touched, so criteria that cannot be read leave the filter and the
  // cursor as they were.
  if (!ParseCriteria(text, clauses)) return E_INVALIDARG;
  visible_.clear();
  // Only a single "=" on text can use the index, because its keys are texts: the number 3 would
  // miss a cell holding "3.0". All else scans the rows.
  if (clauses.size() == 1 && clauses[0].equal && clauses[0].text) {
    IndexColumn(clauses[0].column);
    auto found = index_.find(clauses[0].value);
    // A copy, so a later change of a cell moves rows in the index but not in the current filter
    // result.
    if (found != index_.end()) visible_ = found->second;
  } else {
    for (size_t row = 0; row < rows_.size(); ++row) {
      if (Matches(row, clauses)) visible_.push_back(row);
    }
  }
  filtered_ = true;
  criteria_ = Variant(text);
  position_ = 0;
  return S_OK;
}

// The row is stored at once, filled with NULL, and becomes the current one for put_Collect to
// fill.
HRESULT RecordSet::AddNew() {
  rows_.emplace_back(columns_.size(), Variant::Null());
  const size_t row = rows_.size() - 1;
  if (indexColumn_ >= 0) index_[KeyOf(rows_[row][static_cast<size_t>(indexColumn_)])].push_back(row);
  // Shown even though it may not meet the criteria; the cursor could not stand on it otherwise.
  if (filtered_) visible_.push_back(row);
  position_ = static_cast<std::int64_t>(Visible()) - 1;
  return S_OK;
}

// Text is always taken as a name, even "1"; other types are converted to a number counted from 0.
// Gives -1 when no column fits.
int RecordSet::ResolveColumn(const Variant& column) const {
  const Variant c = column.Type() & VT_BYREF
                        ? Variant::FromRaw(static_cast<std::uint16_t>(column.Type() & ~VT_BYREF), column.Raw())
                        : column;
  if (c.Type() == VT_BSTR) return ColumnIndex(c.ToString());
  HRESULT hr = S_OK;
  const std::int32_t n = c.ToInt32(&hr);
  if (FAILED(hr) || n < 0 || n >= static_cast<std::int32_t>(columns_.size())) return -1;
  return n;
}

HRESULT RecordSet::get_Collect(const Variant& column, Variant* value) {
  if (!value) return E_POINTER;
  const int c = ResolveColumn(column);
  // The column is checked before the position, so a wrong column gives E_INVALIDARG even at the
  // end of the rows.
  if (c < 0) return E_INVALIDARG;
  if (position_ < 0 || position_ >= static_cast<std::int64_t>(Visible())) return E_FAIL;
  *value = rows_[RowAt(static_cast<size_t>(position_))][static_cast<size_t>(c)];
  return S_OK;
}

HRESULT RecordSet::put_Collect(const Variant& column, const Variant& value) {
  const int c = ResolveColumn(column);
  if (c < 0) return E_INVALIDARG;
  if (position_ < 0 || position_ >= static_cast<std::int64_t>(Visible())) return E_FAIL;
  const size_t row = RowAt(static_cast<size_t>(position_));
  // Copied before the cell is overwritten, since Reindex needs the old value to find the row's old
  // key. A filter is not applied again, so the row stays visible after the change.
  const Variant before = rows_[row][static_cast<size_t>(c)];
  rows_[row][static_cast<size_t>(c)] = value;
  Reindex(row, c, before);
  return S_OK;
}

HRESULT RecordSet::get_FieldCount(std::int32_t* count) {
  if (!count) return E_POINTER;
  *count = static_cast<std::int32_t>(columns_.size());
  return S_OK;
}

HRESULT RecordSet::get_FieldName(std::int32_t index, std::string* name) {
  if (!name) return E_POINTER;
  if (index < 0 || index >= static_cast<std::int32_t>(columns_.size())) return E_INVALIDARG;
  *name = columns_[static_cast<size_t>(index)];
  return S_OK;
}

}  // namespace platform::automation
