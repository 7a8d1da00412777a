// The rules by which the catalogue's tables store the rows of a file.

#include "importexport/porticle/Catalogue.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>

#include "common/SharedText.h"
#include "importexport/porticle/CatalogueTables.h"
#include "importexport/porticle/Common.h"
#include "importexport/porticle/Logs.h"
#include "importexport/porticle/State.h"
#include "platform/core/Odbc.h"

namespace porticle {
namespace {

namespace odbc = platform::odbc;

// Keeps the order of the spec, so an index found by column() is also the index of the field in a
// row.
std::vector<Column> ColumnsOf(const TableSpec& spec) {
  std::vector<Column> columns;
  columns.reserve(spec.columns.size());
  for (const CatalogueColumn& c : spec.columns) columns.push_back({c.type, c.size});
  return columns;
}

std::string Number(std::int64_t v) {
  return std::to_string(v);
}

std::string Quoted(const std::string& text) {
  return shared::PreProcess(text.c_str());
}

// A production table uses its first select whatever the key code, filled with the id and the
// customer. Any other table uses the select listed under the code. An unlisted code gives an empty
// text, which existenceCheck takes as nothing to look up.
std::string SelectOf(const TableSpec& spec, int code, std::int32_t id, const std::string& customerId) {
  for (const auto& [key, text] : spec.selects) {
    if (spec.production) return FormatStatement(text, {Number(id), Quoted(customerId)});
    if (key == code) return FormatStatement(text, {Number(id)});
  }
  return {};
}

// Evaluated while the table is being constructed, so the current database has to be set before a
// table is made.
std::string DatabaseOf(const TableSpec& spec) {
  return spec.production ? kProductionDatabase : Module().currentDatabaseName;
}

// Removes the padding of fixed-width text, both spaces and zero bytes, from the right end only.
// Leading spaces stay, and a text of nothing but padding becomes empty.
std::string RightTrimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

}  // namespace

// Replaces %d, %ld and %s in turn with texts that are already formatted; the letter does not
// convert or check anything. "Id = %ld " with "7" becomes "Id = 7 ". Any other percent sign is
// copied as it stands. Arguments go in unchanged, so names have to pass through Quoted first.
std::string FormatStatement(const char* text, const std::vector<std::string>& arguments) {
  std::string out;
  std::size_t next = 0;
  for (const char* p = text; *p; ++p) {
    if (*p == '%' && (p[1] == 'd' || p[1] == 's' || (p[1] == 'l' && p[2] == 'd'))) {
      // A placeholder without an argument is dropped from the text, and arguments left over are
      // ignored.
      if (next < arguments.size()) out += arguments[next];
      ++next;
      // Steps over the letters of the placeholder; the loop's own increment accounts for the
      // remaining character.
      p += p[1] == 'l' ? 2 : 1;
      continue;
    }
    out += *p;
  }
  return out;
}

// --- CatalogueTable ---

CatalogueTable::CatalogueTable(const TableSpec& spec, std::int32_t id, int keyCode, const std::string& customerId,
                               bool fromStore)
    : DbTable(spec.tag, ColumnsOf(spec), SelectOf(spec, keyCode, id, customerId), spec.insert, DatabaseOf(spec),
              fromStore),
      spec_(spec),
      id_(id) {
  customerId_ = customerId;
  // A spec may have no delete statement, and a null pointer must not be assigned to a string.
  if (spec.deleteSql) deleteSql_ = spec.deleteSql;
}

bool CatalogueTable::bindParameters(SQLHSTMT statement, DbRow* row) {
  return bindColumns(statement, row, spec_.bindFailure);
}

// The case of letters is ignored because callers and specs spell the same column differently, such
// as NumericID, NumericId and Numericid. An unknown name gives -1, which intValue, textValue and
// setInt treat as a field that is not there.
int CatalogueTable::column(const char* name) const {
  for (std::size_t i = 0; i < spec_.columns.size(); ++i)
    if (strcasecmp(spec_.columns[i].name, name) == 0) return static_cast<int>(i);
  return -1;
}

// Reads an integer of whatever width the column has. A missing row or column, a NULL, a column
// that is not an integer and a field shorter than its type all give no value, so callers need only
// one test.
std::optional<std::int32_t> CatalogueTable::intValue(int r, int c) const {
  DbRow* row = const_cast<CatalogueTable*>(this)->row(r);
  FieldDataBase* f = row && c >= 0 ? row->field(c) : nullptr;
  if (!f || f->isNull()) return std::nullopt;
  const ColumnType type = spec_.columns[static_cast<std::size_t>(c)].type;
  // A WideInt16 field carries its value in the first two bytes, however wide the field is.
  const int width = type == ColumnType::WideInt16 ? 2 : ValueWidth(type);
  if (width == 0 || f->length() < width) return std::nullopt;
  switch (width) {
    case 4: {
      std::int32_t v;
      std::memcpy(&v, f->data(), 4);
      return v;
    }
    case 2: {
      std::int16_t v;
      std::memcpy(&v, f->data(), 2);
      return v;
    }
    default:
      // One-byte columns are read as unsigned, so the byte 0xFF is 255 and not -1.
      return static_cast<std::uint8_t>(f->data()[0]);
  }
}

// Takes the text by its stored length, since it need not end in a zero byte, and drops the padding
// on the right. NULL gives no value, whereas a field of padding alone gives an empty text.
std::optional<std::string> CatalogueTable::textValue(int r, int c) const {
  DbRow* row = const_cast<CatalogueTable*>(this)->row(r);
  FieldDataBase* f = row && c >= 0 ? row->field(c) : nullptr;
  if (!f || f->isNull()) return std::nullopt;
  return RightTrimmed(std::string(f->data(), static_cast<std::size_t>(f->length())));
}

// Writes the value at the column's own width and does nothing when the row, the column or an
// integer type is missing. A NULL field becomes a real value, so callers that want to keep NULLs
// test with intValue first.
void CatalogueTable::setInt(int r, int c, std::int32_t value) {
  DbRow* row = this->row(r);
  FieldDataBase* f = row && c >= 0 ? row->field(c) : nullptr;
  if (!f) return;
  const ColumnType type = spec_.columns[static_cast<std::size_t>(c)].type;
  if (type == ColumnType::WideInt16) {
    // The low-order half is what is bound; the whole keeps the file's width.
    if (f->length() != 4) f->resize(4);
    // Only the low 16 bits are kept: 70000 would be stored as 4464.
    const auto v = static_cast<std::int16_t>(value);
    std::memcpy(f->data(), &v, 2);
    return;
  }
  const int width = ValueWidth(type);
  if (width == 0) return;
  // A NULL field has no room for the value, so it is given the column's width before the bytes are
  // copied in.
  if (f->length() != width) {
    f->resize(width);
  }
  if (width == 4) {
    std::memcpy(f->data(), &value, 4);
  } else if (width == 2) {
    const auto v = static_cast<std::int16_t>(value);
    std::memcpy(f->data(), &v, 2);
  } else {
    f->data()[0] = static_cast<char>(value);
  }
}

// The sign of an id tells where a record comes from: the store's record 7 is kept at a site as -7,
// apart from the site's own positive ids, and negating again on the way back restores 7. NULLs
// stay NULL, and a name that is not in the spec changes nothing. Since a second call undoes the
// first, it must run once per import.
void CatalogueTable::negate(const char* name) {
  const int c = column(name);
  for (int r = 0; r < rowCount(); ++r)
    // The one value without a negative stays as it is rather than overflow.
    if (auto v = intValue(r, c); v && *v != std::numeric_limits<std::int32_t>::min()) setInt(r, c, -*v);
}

// Rows whose tag is NULL keep it unless always is set, in which case they get the value too.
void CatalogueTable::setTag(std::int32_t value, bool always) {
  const int c = column("Tag");
  for (int r = 0; r < rowCount(); ++r) {
    if (!always && !intValue(r, c)) continue;
    setInt(r, c, value);
  }
}

// The code is exactly two characters: "012" is cut to "01" and "1" is padded to "1 ".
void CatalogueTable::setCustomerId() {
  const int c = column("CustomerId");
  std::string code = customerId_.substr(0, 2);
  code.resize(2, ' ');
  for (int r = 0; r < rowCount(); ++r) {
    FieldDataBase* f = row(r)->field(c);
    if (!f) continue;
    // A shorter field, including a NULL, is grown to make room. A longer one keeps its length and
    // only its first two bytes change.
    if (f->length() < 2) f->resize(2);
    std::memcpy(f->data(), code.data(), 2);
  }
}

// In ODBC a delete or update that touches no row returns SQL_NO_DATA, which counts as success only
// when noDataOk is set. The error is logged before the statement is closed, because the next call
// on the handle replaces its diagnostics.
bool CatalogueTable::execute(const std::string& text, bool noDataOk) {
  SQLHSTMT s = statement();
  const SQLRETURN rc = odbc::ExecDirect(s, text);
  if (!odbc::Succeeded(rc) && !(noDataOk && rc == SQL_NO_DATA)) {
    ErrorLog::AddSqlError(s);
    SQLFreeStmt(s, SQL_CLOSE);
    return false;
  }
  SQLFreeStmt(s, SQL_CLOSE);
  return true;
}

// Answers whether a query has a row: 1 for yes, 0 for none, -1 for an error, which is also logged.
// Only the first row is fetched, and the cursor is closed on every path so that the shared
// statement can be used again.
int CatalogueTable::fetchOnce(const std::string& text) {
  SQLHSTMT s = statement();
  if (!odbc::Succeeded(odbc::ExecDirect(s, text))) {
    ErrorLog::AddSqlError(s);
    SQLFreeStmt(s, SQL_CLOSE);
    return -1;
  }
  const SQLRETURN rc = SQLFetch(s);
  int result = 1;
  if (rc == SQL_NO_DATA) {
    result = 0;
  } else if (!odbc::Succeeded(rc)) {
    ErrorLog::AddSqlError(s);
    result = -1;
  }
  SQLFreeStmt(s, SQL_CLOSE);
  return result;
}

// Gives -2 when the table's select finds a row, 0 when it finds none or there is no select, and -1
// on an error. The select was fixed when the table was constructed, so ids changed by negate do
// not alter what it looks for.
int CatalogueTable::existenceCheck() {
  if (selectSql().empty()) return 0;
  const int found = fetchOnce(selectSql());
  return found < 0 ? -1 : found == 1 ? -2 : 0;
}

// Runs the delete once for each row that has an id and passes over rows without one. It stops at
// the first failure, and the deletes already made are left for the surrounding transaction to keep
// or undo.
bool CatalogueTable::deleteEach(const char* text, const char* name) {
  const int c = column(name);
  for (int r = 0; r < rowCount(); ++r) {
    const auto v = intValue(r, c);
    if (!v) continue;
    if (!execute(FormatStatement(text, {Number(*v)}))) return false;
  }
  return true;
}

bool CatalogueTable::republish() const {
  return Module().republish != 0;
}

// Groups already present by id are dropped; a new group whose name is taken
// gets the duplicate prefix. -2 when none is left.
static int KeepNewGroups(CatalogueTable& t, const char* idCheck, const char* nameCheck, int limit,
                         const std::function<int(const std::string&)>& fetchOnce,
                         const std::function<void(int)>& remove) {
  // The positions are fixed, so a table passed in here must have its id as the first column and
  // its name as the second.
  const int idColumn = 0, nameColumn = 1;
  // The row number advances only when a row is kept, because a removal moves the next row into the
  // same place.
  for (int r = 0; r < t.rowCount();) {
    const auto id = t.intValue(r, idColumn);
    const int present = fetchOnce(FormatStatement(idCheck, {Number(id.value_or(0))}));
    if (present < 0) return -1;
    if (present == 1) {
      remove(r);
      continue;
    }
    const int named = fetchOnce(FormatStatement(nameCheck, {Quoted(t.textValue(r, nameColumn).value_or(""))}));
    if (named < 0) return -1;
    if (named == 1) prefixDuplicateName(t.row(r), nameColumn, limit);
    ++r;
  }
  return t.rowCount() == 0 ? -2 : 0;
}

// --- Arrays, batches and production tracking ---

DbTableKIV::DbTableKIV(std::int32_t id, int code, bool fromStore)
    : CatalogueTable(specs::Kiv(), id, code, "", fromStore) {}

// Handles three cases. Rows returning to the store get their original ids back and replace what is
// stored, without an existence check. Rows from the store get negated ids, and rows from another
// site keep theirs and are tagged -1; both of these then go through the existence check.
int DbTableKIV::preInsert(GeneResolutionObject*) {
  if (returningToStore()) {
    for (const char* name : {"NumericID", "BatchID", "Probe1ID", "Probe2ID"}) negate(name);
    const int calib = column("CalibGeneGroupID");
    for (int r = 0; r < rowCount(); ++r) {
      const auto group = intValue(r, calib);
      if (group && *group > 0) {
        // A site's own calibration group would point the store at a group it lacks.
        ErrorLog::AddFormat("KIV %s cannot be sold to KIVStore.", getBarcode(r).value_or("").c_str());
        return -1;
      }
      // A negative group came from the store and gets its own number back, so -5 becomes 5. NULL
      // and 0 stay as they are.
      if (group && *group < 0) setInt(r, calib, -*group);
    }
    setTag(-10);
    // The deletes need the restored ids, so they follow negate. They also follow the calibration
    // check on all rows, so a table that is refused has deleted nothing.
    if (!deleteEach(spec_.deleteSql, "NumericID")) return -1;
    return 0;
  }
  if (fromStore()) {
    for (const char* name : {"NumericID", "BatchID", "Probe1ID", "Probe2ID", "CalibGeneGroupID"}) negate(name);
    // Class 1 becomes 0 for rows from the store; other classes and NULL are kept.
    const int c = column("Class");
    for (int r = 0; r < rowCount(); ++r)
      if (intValue(r, c) == 1) setInt(r, c, 0);
  } else {
    setTag(-1);
  }
  return existenceCheck();
}

bool DbTableKIV::postFetch(SQLHDBC) {
  return true;
}

// A row that does not exist, or has no id, gives 0.
std::int32_t DbTableKIV::getId(int r) const {
  return intValue(r, column("NumericID")).value_or(0);
}

std::optional<std::string> DbTableKIV::getBarcode(int r) const {
  return textValue(r, column("Barcode"));
}

DbTableElement::DbTableElement(std::int32_t id, int code, bool fromStore)
    : CatalogueTable(specs::Element(), id, code, "", fromStore) {}

int DbTableElement::preInsert(GeneResolutionObject*) {
  if (fromStore()) {
    negate("KivID");
    negate("PlateID");
  } else if (returningToStore()) {
    negate("KivID");
    negate("PlateID");
    // A single delete, by the array id of the first row, serves the whole table, where deleteEach
    // would send one statement for every element. It uses the id after negate, which is the
    // store's own. An empty table has no first row and deletes nothing.
    const auto array = intValue(0, column("KivID"));
    if (array && !execute(FormatStatement(spec_.deleteSql, {Number(*array)}))) return -1;
  }
  return existenceCheck();
}

DbTableKivGroup::DbTableKivGroup(std::int32_t id, int code, bool fromStore)
    : CatalogueTable(specs::KivGroup(), id, code, "", fromStore) {}

// The ids are negated before the comparison, so that a group from the store is looked up under the
// id it has at this site.
int DbTableKivGroup::preInsert(GeneResolutionObject*) {
  if (fromStore()) negate("NumericId");
  const int kept = KeepNewGroups(
      *this,
      "SELECT tblKIVGroup.NumericId, tblKivGroup.Name, tblKivGroup.Experiment, tblKivGroup.Notes, tblKivGroup.Tag "
      "FROM tblKivGroup WHERE tblKivGroup.NumericId = %ld ",
      "SELECT tblKIVGroup.NumericId, tblKivGroup.Name, tblKivGroup.Experiment, tblKivGroup.Notes, tblKivGroup.Tag "
      "FROM tblKivGroup WHERE tblKivGroup.Name = '%s' ",
      25, [this](const std::string& s) { return fetchOnce(s); }, [this](int r) { removeRow(r); });
  if (kept != 0) return kept;
  // The rows have already been sorted out one by one, so a row found by the select is no reason to
  // stop here. Only an error counts.
  return fetchOnce(selectSql()) < 0 ? -1 : 0;
}

DbTableKivGroupDtls::DbTableKivGroupDtls(std::int32_t id, int code, bool fromStore)
    : CatalogueTable(specs::KivGroupDtls(), id, code, "", fromStore) {}

int DbTableKivGroupDtls::preInsert(GeneResolutionObject*) {
  if (fromStore()) {
    negate("KivGroupID");
    negate("KIVId");
  }
  return existenceCheck();
}

DbTableBatch::DbTableBatch(std::int32_t id, int code, bool fromStore)
    : CatalogueTable(specs::Batch(), id, code, "", fromStore) {}

std::int32_t DbTableBatch::getId(int r) const {
  return intValue(r, column("NumericID")).value_or(0);
}

std::optional<std::string> DbTableBatch::getBarcode(int r) const {
  return textValue(r, column("Barcode"));
}

// Looks up each batch by id and updates those already present with the file's values, keeping the
// tag they have in the database up to the cap in updateExisting. The ids are negated first, so the
// lookup uses the ids of this site.
int DbTableBatch::preInsert(GeneResolutionObject*) {
  if (fromStore()) {
    negate("NumericID");
    negate("BatchTypeId");
  } else if (siteImport()) {
    setTag(-1);
  }
  SQLHSTMT s = statement();
  for (int r = 0; r < rowCount(); ++r) {
    const std::string check = FormatStatement("SELECT Tag FROM tblBatch WHERE NumericId=%d", {Number(getId(r))});
    if (!odbc::Succeeded(odbc::ExecDirect(s, check))) {
      ErrorLog::AddSqlError(s);
      SQLFreeStmt(s, SQL_CLOSE);
      return -1;
    }
    const SQLRETURN rc = SQLFetch(s);
    if (rc == SQL_NO_DATA) {
      SQLFreeStmt(s, SQL_CLOSE);
      return 0;
    }
    SQLSMALLINT tag = 0;
    SQLLEN indicator = 0;
    if (!odbc::Succeeded(rc) || !odbc::Succeeded(SQLGetData(s, 1, SQL_C_SSHORT, &tag, sizeof tag, &indicator))) {
      ErrorLog::AddSqlError(s);
      SQLFreeStmt(s, SQL_CLOSE);
      return -1;
    }
    // The cursor has to be closed here, because updateExisting prepares its update on the same
    // statement handle.
    SQLFreeStmt(s, SQL_CLOSE);
    if (!updateExisting(r, indicator == SQL_NULL_DATA ? std::nullopt : std::optional<std::int32_t>(tag))) return -1;
  }
  // Reached only when no row is left to insert, since each batch was found and updated.
  return -2;
}

// The existing batch takes the file's values as bound parameters: a missing
// date stays NULL and the time of day is kept.
bool DbTableBatch::updateExisting(int r, std::optional<std::int32_t> existingTag) {
  // One parameter of the update. It owns a copy of its bytes, because ODBC reads bound addresses
  // only when the statement is executed.
  struct Value {
    ColumnType type;
    std::uint32_t size;
    std::string bytes;
    bool null;
  };
  DbRow* row = this->row(r);
  auto field = [&](const char* name) { return row->field(column(name)); };
  // The length must match the column's width exactly; anything else is bound as NULL and never as
  // part of a number.
  auto number = [&](const char* name) {
    const int c = column(name);
    FieldDataBase* f = row->field(c);
    const ColumnType type = spec_.columns[static_cast<std::size_t>(c)].type;
    const bool fits = f && !f->isNull() && f->length() == ValueWidth(type);
    return Value{type, 0, fits ? std::string(f->data(), static_cast<std::size_t>(f->length())) : std::string(), !fits};
  };
  // With trimBoth, white space goes from both ends and an empty result becomes NULL. Without it,
  // as for Barcode, only the right end is trimmed and an empty text stays an empty text.
  auto text = [&](const char* name, bool trimBoth) {
    const int c = column(name);
    FieldDataBase* f = row->field(c);
    if (!f || f->isNull()) return Value{ColumnType::Text, spec_.columns[static_cast<std::size_t>(c)].size, {}, true};
    std::string t(f->data(), static_cast<std::size_t>(f->length()));
    if (trimBoth) {
      shared::TrimWhite(t);
    } else {
      t = RightTrimmed(t);
    }
    // Name and Notes: an empty text is stored as NULL.
    return Value{ColumnType::Text, spec_.columns[static_cast<std::size_t>(c)].size, t, trimBoth && t.empty()};
  };
  // A date is used only when the field has the size of the ODBC timestamp structure and its year,
  // month and day are all above zero. Otherwise the column is set to NULL, so a zeroed structure
  // never reaches the server as a date.
  auto date = [&](const char* name) {
    FieldDataBase* f = field(name);
    SQL_TIMESTAMP_STRUCT ts{};
    const bool present = f && !f->isNull() && f->length() == static_cast<std::int32_t>(sizeof ts);
    if (present) std::memcpy(&ts, f->data(), sizeof ts);
    const bool valid = present && ts.month > 0 && ts.day > 0 && ts.year > 0;
    return Value{ColumnType::Timestamp, 0,
                 valid ? std::string(reinterpret_cast<const char*>(&ts), sizeof ts) : std::string(), !valid};
  };
  std::optional<std::int32_t> tag;
  // The tag comes from the stored batch, not from the file, and is capped at 1: 5 becomes 1, -3
  // stays -3, and NULL stays NULL.
  if (existingTag) tag = *existingTag <= 1 ? *existingTag : 1;
  const auto tag16 = static_cast<std::int16_t>(tag.value_or(0));
  const std::int32_t id = getId(r);
  // The order is that of the markers in the UPDATE below. The last value is the id in its WHERE
  // clause.
  std::vector<Value> values = {
      text("Barcode", false),
      text("Name", true),
      number("NumKIVS"),
      date("OrderDate"),
      date("ReadyDate"),
      text("Notes", true),
      Value{ColumnType::Int16, 0, std::string(reinterpret_cast<const char*>(&tag16), 2), !tag},
      number("BatchTypeId"),
      number("NumElements"),
      Value{ColumnType::Int32, 0, std::string(reinterpret_cast<const char*>(&id), 4), false},
  };
  SQLHSTMT s = statement();
  SQLFreeStmt(s, SQL_CLOSE);
  // The error is logged before the parameters are reset, since the reset would clear it. The reset
  // itself is needed because the bindings point into this function's local values.
  auto fail = [&] {
    ErrorLog::AddSqlError(s);
    SQLFreeStmt(s, SQL_RESET_PARAMS);
    return false;
  };
  if (!odbc::Succeeded(odbc::Prepare(s,
                                     "UPDATE tblBatch SET Barcode=?,Name=?,NumKivs=?,OrderDate=?,ReadyDate=?,Notes=?,"
                                     "Tag=?,BatchTypeId=?,NumElements=? WHERE NumericId=?")))
    return fail();
  // Sized in full before binding, because growing the vector later would move entries whose
  // addresses are already bound.
  std::vector<SQLLEN> indicators(values.size());
  // Gives empty and NULL values a real address to bind.
  static char empty[1] = {0};
  for (std::size_t i = 0; i < values.size(); ++i) {
    Value& v = values[i];
    indicators[i] = v.null ? SQL_NULL_DATA : static_cast<SQLLEN>(v.bytes.size());
    // A text parameter is declared at least one character wide, even when the column's size is 0.
    // A timestamp with three decimals takes 23 characters: 19 for the date and time, one for the
    // point and three for the fraction.
    const SQLULEN size = IsText(v.type) ? std::max<SQLULEN>(v.size, 1) : v.type == ColumnType::Timestamp ? 23 : 0;
    char* data = v.bytes.empty() ? empty : v.bytes.data();
    if (!odbc::Succeeded(SQLBindParameter(s, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, BindCType(v.type),
                                          BindSqlType(v.type), size, v.type == ColumnType::Timestamp ? 3 : 0, data,
                                          static_cast<SQLLEN>(v.bytes.size()), &indicators[i])))
      return fail();
  }
  const SQLRETURN rc = SQLExecute(s);
  // An update that matches no row returns SQL_NO_DATA, which is accepted here.
  if (!odbc::Succeeded(rc) && rc != SQL_NO_DATA) return fail();
  SQLFreeStmt(s, SQL_CLOSE);
  // The bindings are dropped before the local buffers go out of scope, as the handle outlives this
  // call.
  SQLFreeStmt(s, SQL_RESET_PARAMS);
  return true;
}

DbTableBatchDtls::DbTableBatchDtls(std::int32_t id, int code, bool fromStore)
    : CatalogueTable(specs::BatchDtls(), id, code, "", fromStore) {}

int DbTableBatchDtls::preInsert(GeneResolutionObject*) {
  if (fromStore()) {
    negate("BatchID");
    negate("PlateID");
  }
  return existenceCheck();
}

DbTableBatchType::DbTableBatchType(std::int32_t id, int code, bool fromStore)
    : CatalogueTable(specs::BatchType(), id, code, "", fromStore) {}

// A batch type is replaced by the file's version: stored rows with the same ids are deleted before
// the check. Negating comes first so that the delete hits the ids used at this site. Rows from the
// store are tagged 1 even where the tag was NULL.
int DbTableBatchType::preInsert(GeneResolutionObject*) {
  if (fromStore()) {
    negate("NumericId");
    negate("DesignID");
    setTag(1, true);
  }
  if (!deleteEach(spec_.deleteSql, "NumericId")) return -1;
  return existenceCheck();
}

// The key code is given as 0 because SelectOf does not compare codes for a production table. The
// flag replacesReturning decides whether rows returning to the store replace the stored ones.
ProductionTable::ProductionTable(const TableSpec& spec, std::int32_t id, const std::string& customerId,
                                 bool fromStore, bool replacesReturning)
    : CatalogueTable(spec, id, 0, customerId, fromStore), replacesReturning_(replacesReturning) {}

// The customer code goes into the rows in every case, since production rows are told apart by id
// and customer together. Replaced rows end with 0 and no check; all others go through
// existenceCheck.
int ProductionTable::preInsert(GeneResolutionObject*) {
  setCustomerId();
  const bool returning = replacesReturning_ && returningToStore();
  if (fromStore() || returning) negate("NumericId");
  if (returning) {
    const int id = column("NumericId");
    for (int r = 0; r < rowCount(); ++r) {
      // Uses the id after negate, and the code cut to two characters as in the rows. The delete is
      // limited to this customer because others may use the same id.
      const std::string text = FormatStatement(specs::ProductionDelete(spec_),
                                               {Number(intValue(r, id).value_or(0)), Quoted(customerId_.substr(0, 2))});
      if (!execute(text)) return -1;
    }
    return 0;
  }
  return existenceCheck();
}

// The last argument is false for the batch and plate tables and true for the KIV and probe tables,
// so only the latter replace stored rows on their return to the store.
DbTableBatchProcessing::DbTableBatchProcessing(std::int32_t id, const std::string& customerId, bool fromStore)
    : ProductionTable(specs::BatchProcessing(), id, customerId, fromStore, false) {}
DbTableBatchProdInfo::DbTableBatchProdInfo(std::int32_t id, const std::string& customerId, bool fromStore)
    : ProductionTable(specs::BatchProdInfo(), id, customerId, fromStore, false) {}
DbTablePlateProcessing::DbTablePlateProcessing(std::int32_t id, const std::string& customerId, bool fromStore)
    : ProductionTable(specs::PlateProcessing(), id, customerId, fromStore, false) {}
DbTablePlateProdInfo::DbTablePlateProdInfo(std::int32_t id, const std::string& customerId, bool fromStore)
    : ProductionTable(specs::PlateProdInfo(), id, customerId, fromStore, false) {}
DbTableKIVProcessing::DbTableKIVProcessing(std::int32_t id, const std::string& customerId, bool fromStore)
    : ProductionTable(specs::KivProcessing(), id, customerId, fromStore, true) {}
DbTableKIVProdInfo::DbTableKIVProdInfo(std::int32_t id, const std::string& customerId, bool fromStore)
    : ProductionTable(specs::KivProdInfo(), id, customerId, fromStore, true) {}
DbTableProbeProcessing::DbTableProbeProcessing(std::int32_t id, const std::string& customerId, bool fromStore)
    : ProductionTable(specs::ProbeProcessing(), id, customerId, fromStore, true) {}
DbTableProbeProdInfo::DbTableProbeProdInfo(std::int32_t id, const std::string& customerId, bool fromStore)
    : ProductionTable(specs::ProbeProdInfo(), id, customerId, fromStore, true) {}

// A row number out of range gives false and changes nothing. A NULL id is overwritten like any
// other.
bool DbTableProbeProcessing::setId(int r, std::int32_t id) {
  if (r < 0 || r >= rowCount()) return false;
  setInt(r, column("NumericId"), id);
  return true;
}

bool DbTableProbeProdInfo::setId(int r, std::int32_t id) {
  if (r < 0 || r >= rowCount()) return false;
  setInt(r, column("NumericId"), id);
  return true;
}

bool DbTableProbeProdInfo::setBarcode(int r, const std::string& text) {
  if (r < 0 || r >= rowCount()) return false;
  FieldDataBase* f = row(r)->field(column("Barcode"));
  if (!f) return false;
  // The ten bytes hold the text and zeros; the value bound is the text alone,
  // since zero bytes cannot stand in a text column.
  const std::string copied = text.substr(0, Utf8Prefix(text, 10));
  f->assign(copied.data(), static_cast<std::int32_t>(copied.size()));
  return true;
}

// --- Plates, probes and genes ---

DbTablePlate::DbTablePlate(std::int32_t id, int code, bool fromStore)
    : CatalogueTable(specs::Plate(), id, code, "", fromStore) {}

// When republishing, stored plates with the file's ids are deleted before the check. This comes
// after negate, so that for plates from the store the delete uses their negated ids.
int DbTablePlate::preInsert(GeneResolutionObject*) {
  if (fromStore()) {
    negate("NumericID");
    negate("PlateTypeId");
    setTag(1, true);
  } else if (siteImport()) {
    setTag(-1);
  }
  if (republish() && !deleteEach(spec_.deleteSql, "NumericID")) return -1;
  return existenceCheck();
}

std::int32_t DbTablePlate::getId(int r) const {
  return intValue(r, column("NumericID")).value_or(0);
}

std::optional<std::string> DbTablePlate::getBarcode(int r) const {
  return textValue(r, column("Barcode"));
}

DbTableWell::DbTableWell(std::int32_t id, int code, bool fromStore)
    : CatalogueTable(specs::Well(), id, code, "", fromStore) {
  // The delete is filled in once with the id given here, replacing the unfilled text that the base
  // constructor stored. It therefore covers the whole plate and does not depend on the rows.
  deleteSql_ = FormatStatement(specs::Well().deleteSql, {Number(id)});
}

int DbTableWell::preInsert(GeneResolutionObject* context) {
  if (fromStore()) {
    negate("PlateID");
    negate("GeneID");
  }
  // Genes are resolved before the stored wells are deleted, so a failure at this point leaves them
  // in place. Without a context this step is left out.
  if (context && !context->ReplaceExisting(this)) {
    ErrorLog::Add("Error resolving Well data with Gene data during Well Table Resolution");
    return -1;
  }
  if (!execute(deleteSql_)) return -1;
  return existenceCheck();
}

// When genes are not included, the GeneID is turned into NULL before binding. A length of -1 is
// what marks a field as NULL. The row itself is changed, so its gene id is gone afterwards.
bool DbTableWell::bindParameters(SQLHSTMT statement, DbRow* row) {
  if (!genesIncluded_)
    if (FieldDataBase* gene = row->field(column("GeneID"))) gene->resize(-1);
  return CatalogueTable::bindParameters(statement, row);
}

DbTableWellValid::DbTableWellValid(std::int32_t id, int code, bool fromStore)
    : CatalogueTable(specs::WellValid(), id, code, "", fromStore) {
  deleteSql_ = FormatStatement(specs::WellValid().deleteSql, {Number(id)});
}

int DbTableWellValid::preInsert(GeneResolutionObject*) {
  if (fromStore()) negate("PlateID");
  if (!execute(deleteSql_)) return -1;
  return existenceCheck();
}

// A code other than those of probes and designs picks the plate spec, so the lookup is only made
// with one of the three known codes. The code itself is passed on unchanged, and it still decides
// which select is used.
DbTableObType::DbTableObType(std::int32_t id, int code, bool fromStore)
    : CatalogueTable(*specs::ObType(code == kProbeCode || code == kDesignCode ? code : kPlateCode), id, code, "",
                     fromStore) {}

int DbTableObType::preInsert(GeneResolutionObject*) {
  if (fromStore()) {
    negate("NumericId");
    setTag(1, true);
  }
  if (!deleteEach(spec_.deleteSql, "NumericId")) return -1;
  return existenceCheck();
}

// The customer id is needed by renumber, which builds the new barcode from it.
DbTableProbe::DbTableProbe(std::int32_t id, int code, const std::string& customerId, bool fromStore)
    : CatalogueTable(specs::Probe(), id, code, customerId, fromStore) {}

std::int32_t DbTableProbe::getId(int r) const {
  return intValue(r, column("Numericid")).value_or(0);
}

std::optional<std::string> DbTableProbe::getBarcode(int r) const {
  return textValue(r, column("Barcode"));
}

// Prepares one probe for its return to the store. A negative id is the store's own: it is restored
// and the stored row is deleted to make way. A positive id is the site's own, so the probe gets a
// newly reserved id and barcode. A probe without an id is left at that.
int DbTableProbe::renumber(int r) {
  const int type = column("ProbeTypeId");
  // A positive type belongs to the site and means nothing to the store, so it becomes NULL. A type
  // from the store gets its number back: -4 becomes 4.
  if (const auto t = intValue(r, type)) {
    if (*t > 0)
      row(r)->field(type)->resize(-1);
    else
      setInt(r, type, -*t);
  }
  const int tag = column("Tag");
  if (intValue(r, tag)) setInt(r, tag, 0);
  const int idColumn = column("Numericid");
  const auto id = intValue(r, idColumn);
  if (!id) return 0;
  if (*id < 0) {
    setInt(r, idColumn, -*id);
    return execute(FormatStatement(spec_.deleteSql, {Number(-*id)})) ? 0 : -1;
  }
  // A sample that never came from the store becomes one of its own.
  const std::int32_t newId = reserveIds(statement(), "NumProbes", 1);
  // An id of 0 means that none could be reserved.
  if (newId == 0) {
    ErrorLog::AddFormat("Error: no new id could be reserved for probe %s", getBarcode(r).value_or("").c_str());
    return -1;
  }
  // The barcode is built before the row's id, barcode or notes change, so a failure here leaves
  // those three as they were.
  const std::string barcode = Common::BuildBarcode(customerId_, newId, "3");
  if (barcode.empty()) return -1;
  // The old barcode has to be read before it is overwritten, because it goes into the notes and
  // the message log.
  const std::string old = getBarcode(r).value_or("");
  setInt(r, idColumn, newId);
  FieldDataBase* code = row(r)->field(column("Barcode"));
  code->assign(barcode.data(), static_cast<std::int32_t>(barcode.size()));
  FieldDataBase* notes = row(r)->field(column("Notes"));
  // The old barcode goes in front of the existing notes: "two" becomes "(P0000011) two". Being
  // first, it survives the cut to 200 bytes, which takes from the end of the notes.
  std::string text = "(" + old + ") ";
  if (notes && !notes->isNull()) text.append(notes->data(), static_cast<std::size_t>(notes->length()));
  text.resize(Utf8Prefix(text, 200));
  if (notes) notes->assign(text.data(), static_cast<std::int32_t>(text.size()));
  MessageLog::Add("Old Probe Barcode: %s\tNew Probe Barcode: %s", old.c_str(), barcode.c_str());
  return 0;
}

// On the return to the store each probe is settled by renumber alone, and the first failure stops
// the table. The existence check is made only for the other imports.
int DbTableProbe::preInsert(GeneResolutionObject*) {
  if (returningToStore()) {
    for (int r = 0; r < rowCount(); ++r)
      if (renumber(r) != 0) return -1;
    return 0;
  }
  if (fromStore()) {
    negate("Numericid");
    negate("ProbeTypeId");
  } else {
    setTag(-1);
  }
  return existenceCheck();
}

DbTableGene::DbTableGene(std::int32_t id, int code, bool fromStore)
    : CatalogueTable(specs::Gene(), id, code, "", fromStore) {}

// A gene from the store also has its source ids negated, so that they still match the source rows,
// which DbTableSource negates in the same way. Outside a republish nothing is deleted and only the
// check decides.
int DbTableGene::preInsert(GeneResolutionObject*) {
  if (fromStore()) {
    for (const char* name : {"NumericID", "SourceId", "CloneSrcId"}) negate(name);
    setTag(1, true);
  }
  if (republish() && !deleteEach(spec_.deleteSql, "NumericID")) return -1;
  return existenceCheck();
}

std::int32_t DbTableGene::getId(int r) const {
  return intValue(r, column("NumericID")).value_or(0);
}

DbTableGeneAdvInfo::DbTableGeneAdvInfo(std::int32_t id, int code, bool fromStore)
    : CatalogueTable(specs::GeneAdvInfo(), id, code, "", fromStore) {}

int DbTableGeneAdvInfo::preInsert(GeneResolutionObject*) {
  if (fromStore()) {
    negate("GeneID");
    setTag(1, true);
  }
  if (republish() && !deleteEach(spec_.deleteSql, "GeneID")) return -1;
  return existenceCheck();
}

DbTableSource::DbTableSource(std::int32_t id, int code, bool fromStore)
    : CatalogueTable(specs::Source(), id, code, "", fromStore) {}

// Only a republish looks at names. Without one, the table is just checked by id.
int DbTableSource::preInsert(GeneResolutionObject*) {
  if (fromStore()) {
    negate("NumericId");
    setTag(1, true);
  }
  const int id = column("NumericId"), name = column("Name");
  if (republish()) {
    for (int r = 0; r < rowCount(); ++r) {
      // The old row with this id is deleted before the name is looked up. Otherwise a source that
      // kept its name would be found as its own duplicate and be renamed.
      if (!execute(FormatStatement(spec_.deleteSql, {Number(intValue(r, id).value_or(0))}))) return -1;
      const int named = fetchOnce(FormatStatement("SELECT Name FROM tblGeneSource where Name = '%s'",
                                                  {Quoted(textValue(r, name).value_or(""))}));
      if (named < 0) return -1;
      if (named == 1) prefixDuplicateName(row(r), name, 50);
    }
  }
  // Only the first row's id is checked, as it stands after negate, and not the select fixed at
  // construction. An empty table or a NULL id is looked up as 0.
  const int present = fetchOnce(
      FormatStatement("SELECT tblGeneSource.NumericId, tblGeneSource.Name FROM tblGeneSource WHERE NumericId = %d",
                      {Number(intValue(0, id).value_or(0))}));
  return present < 0 ? -1 : present == 1 ? -2 : 0;
}

DbTableGeneGroup::DbTableGeneGroup(std::int32_t id, int code, bool fromStore)
    : CatalogueTable(specs::GeneGroup(), id, code, "", fromStore) {}

// Works as for KIV groups: groups whose id is present are dropped, taken names are marked, and -2
// comes back when no group is left.
int DbTableGeneGroup::preInsert(GeneResolutionObject*) {
  if (fromStore()) {
    negate("NumericID");
    setTag(1, true);
  }
  const int kept = KeepNewGroups(
      *this,
      "SELECT tblGeneGroup.NumericID, tblGeneGroup.Name, tblGeneGroup.Tag FROM tblGeneGroup WHERE NumericId = %ld ",
      "SELECT Name FROM tblGeneGroup  where  Name = '%s'", 25, [this](const std::string& s) { return fetchOnce(s); },
      [this](int r) { removeRow(r); });
  if (kept != 0) return kept;
  return fetchOnce(selectSql()) < 0 ? -1 : 0;
}

std::int32_t DbTableGeneGroup::getId(int r) const {
  return intValue(r, column("NumericID")).value_or(0);
}

DbTableGeneGroupDtls::DbTableGeneGroupDtls(std::int32_t id, int code, bool fromStore)
    : CatalogueTable(specs::GeneGroupDtls(), id, code, "", fromStore) {}

// Each pair of group and gene is looked up by itself, so a group that exists already can still
// gain the genes it lacks. Pairs already stored are removed from the table before the insert.
int DbTableGeneGroupDtls::preInsert(GeneResolutionObject*) {
  if (fromStore()) {
    negate("GeneGroupID");
    negate("GeneID");
    setTag(1, true);
  }
  const int group = column("GeneGroupID"), gene = column("GeneID");
  // Removing a row moves the next one into its place, so the row number advances only past rows
  // that are kept.
  for (int r = 0; r < rowCount();) {
    const int present = fetchOnce(FormatStatement(
        "SELECT tblGeneGroupDtls.GeneGroupID, tblGeneGroupDtls.GeneID, tblGeneGroupDtls.Tag FROM tblGeneGroupDtls "
        "WHERE GeneGroupId = %d AND GeneID = %d ",
        {Number(intValue(r, group).value_or(0)), Number(intValue(r, gene).value_or(0))}));
    if (present < 0) return -1;
    if (present == 1) {
      removeRow(r);
      continue;
    }
    ++r;
  }
  if (rowCount() == 0) return -2;
  // A row found here is expected when the group already has other genes, so only an error is
  // passed on.
  return fetchOnce(selectSql()) < 0 ? -1 : 0;
}

DbTableSeqHit::DbTableSeqHit(std::int32_t id, int code, bool fromStore)
    : CatalogueTable(specs::SeqHit(), id, code, "", fromStore) {}

// In a republish the stored hits of every gene in the file are deleted before the check, under the
// gene ids as they stand after negate.
int DbTableSeqHit::preInsert(GeneResolutionObject*) {
  if (fromStore()) {
    negate("GeneId");
    setTag(1, true);
  }
  if (republish() && !deleteEach(spec_.deleteSql, "GeneId")) return -1;
  return existenceCheck();
}

// --- Array designs ---

DesignTable::DesignTable(const TableSpec& spec, std::int32_t id, int code, bool fromStore,
                         std::vector<const char*> negated, const char* deleteKey)
    : CatalogueTable(spec, id, code, "", fromStore), negated_(std::move(negated)), deleteKey_(deleteKey) {}

// One rule serves all the design tables, which differ in the columns they negate and in the key of
// their delete. Rows with a NULL tag keep it here, even when they come from the store. The delete
// follows negate because it has to use the ids of this site.
int DesignTable::preInsert(GeneResolutionObject*) {
  if (fromStore()) {
    for (const char* name : negated_) negate(name);
    setTag(1);
  } else if (siteImport()) {
    setTag(-1);
  }
  if (republish() && !deleteEach(spec_.deleteSql, deleteKey_)) return -1;
  return existenceCheck();
}

DbTableKivDesign::DbTableKivDesign(std::int32_t id, int code, bool fromStore)
    : DesignTable(specs::KivDesign(), id, code, fromStore, {"NumericID", "kivdesignTypeID", "PlateTypeID"},
                  "NumericID") {}

std::int32_t DbTableKivDesign::getId(int r) const {
  return intValue(r, column("NumericID")).value_or(0);
}

std::optional<std::string> DbTableKivDesign::getBarcode(int r) const {
  return textValue(r, column("BarCode"));
}

// The details and elements of a design are deleted by the design they belong to, not by an id of
// their own, so a republish replaces them as a whole.
DbTableKivDesignDtls::DbTableKivDesignDtls(std::int32_t id, int code, bool fromStore)
    : DesignTable(specs::KivDesignDtls(), id, code, fromStore, {"DesignID", "GDPlateID"}, "DesignID") {}
DbTableKivDesignElements::DbTableKivDesignElements(std::int32_t id, int code, bool fromStore)
    : DesignTable(specs::KivDesignElements(), id, code, fromStore, {"DesignID", "GDPlateID"}, "DesignID") {}
DbTableKivDesignPlates::DbTableKivDesignPlates(std::int32_t id, int code, bool fromStore)
    : DesignTable(specs::KivDesignPlates(), id, code, fromStore, {"NumericID", "PlateSrcID"}, "NumericID") {}
DbTableKivDesignPlateSource::DbTableKivDesignPlateSource(std::int32_t id, int code, bool fromStore)
    : DesignTable(specs::KivDesignPlateSource(), id, code, fromStore, {"NumericID"}, "NumericID") {}
// Wells are deleted by their plate. The ids of plate and gene are both negated, to keep pointing
// at rows negated in their own tables.
DbTableKivDesignWell::DbTableKivDesignWell(std::int32_t id, int code, bool fromStore)
    : DesignTable(specs::KivDesignWell(), id, code, fromStore, {"GDPlateID", "GeneID"}, "GDPlateID") {}

std::vector<const TableSpec*> CatalogueSpecs() {
  using namespace specs;
  // ObType appears three times because plates, probes and designs each have a spec of their own
  // under that name. A new table has to be added here by hand to be part of the list.
  return {&Kiv(),           &Element(),           &KivGroup(),          &KivGroupDtls(),    &Batch(),
          &BatchDtls(),     &BatchType(),         &BatchProcessing(),   &BatchProdInfo(),   &PlateProcessing(),
          &PlateProdInfo(), &KivProcessing(),     &KivProdInfo(),       &ProbeProcessing(), &ProbeProdInfo(),
          &Plate(),         &Well(),              &WellValid(),         ObType(kPlateCode), ObType(kProbeCode),
          ObType(kDesignCode), &Probe(),          &Gene(),              &GeneAdvInfo(),     &Source(),
          &GeneGroup(),     &GeneGroupDtls(),     &KivDesign(),         &KivDesignDtls(),   &KivDesignElements(),
          &KivDesignPlates(), &KivDesignPlateSource(), &KivDesignWell(), &SeqHit()};
}

}  // namespace porticle
