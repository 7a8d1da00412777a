/*
 * Runs the SQL behind the dialogs' lists: it compares batch layouts, creates group records, counts
 * slides, fills plate lists and deletes selected rows. The markers &1 and &2 in the statements
 * stand for the databases named along with them. Some functions open a connection of their own
 * with the configured connect string, while the Query functions at the end work on one the caller
 * has already opened. Exceptions stop at the public functions, which then return 0 or false, or
 * simply return where there is no result. Recordsets are closed before the connection they read
 * from, which is why some readers sit in a block of their own.
 */
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "platform/core/Paths.h"
#include "platform/core/WaitCursor.h"

namespace panelry {

namespace {

constexpr int kQueryTimeout = 300;

// A connection of the library's own, with the library's query time-out; no
// message when it does not open.
bool OpenLibraryDb(shared::CDatabase& db) {
  db.SetQueryTimeout(kQueryTimeout);
  return db.OpenEx(Config().connect);
}

// Ids reach the statements as decimal numbers only.
bool IsIdText(std::string text) {
  return shared::IsNumber(text, 1) == 1;
}

// Takes a copy because Trim changes its argument in place.
std::string Trimmed(std::string text) {
  shared::Trim(text);
  return text;
}

// A list of (optionally qualified) column names, each optionally followed by
// ASC or DESC.
bool IsOrderList(const std::string& order) {
  // "Name desc, Barcode" is cut at the comma: "Name desc" splits into the column "Name" and the
  // direction "DESC", then "Barcode" stands alone, and as no comma follows it the answer is true.
  size_t start = 0;
  while (true) {
    const size_t comma = order.find(',', start);
    std::string item = Trimmed(order.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    const size_t blank = item.find_first_of(" \t");
    if (blank != std::string::npos) {
      std::string direction = Trimmed(item.substr(blank));
      // toupper is undefined for negative values, so a char above 127 has to pass through unsigned
      // char.
      for (char& c : direction) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (direction != "ASC" && direction != "DESC") return false;
      item = item.substr(0, blank);
    }
    if (!shared::IsSqlIdentifier(item, true)) return false;
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

std::string IdSet(const std::vector<long>& ids) {
  std::vector<std::string> texts;
  texts.reserve(ids.size());
  for (long id : ids) texts.push_back(std::to_string(id));
  return shared::ArrayToSQLSet(texts);
}

// The name of a batch type up to its first point.
std::string TypePrefix(std::string name) {
  // "Std.A" gives "Std"; a name without a point is returned whole.
  shared::Trim(name);
  const size_t point = name.find('.');
  return point == std::string::npos ? name : name.substr(0, point);
}

// Rows of a read-only query; Read reports a database error while reading
// with the "Database Error: " box.
class Reader {
 public:
  // Check IsOpen before reading: a query that fails to open leaves no rows to ask for. The
  // destructor closes the recordset, so a Reader must go out of scope before its connection is
  // closed.
  Reader(shared::CDatabase& db, const std::string& sql) : rs_(&db) { open_ = shared::OpenRs(rs_, sql) == 1; }
  ~Reader() { shared::CloseRs(rs_); }
  bool IsOpen() const { return open_; }
  bool AtEnd() const { return rs_.IsEOF(); }
  // False after a database error (already shown).
  bool Text(short column, std::string& value) {
    if (rs_.GetFieldValue(column, value)) return true;
    return Fail();
  }
  bool Next() {
    // MoveNext also returns false at the end of the rows, so only a set exception counts as a
    // failure. True therefore does not promise another row; callers test AtEnd.
    if (rs_.MoveNext() || !rs_.LastException().IsSet()) return true;
    return Fail();
  }

 private:
  bool Fail() {
    shared::Error("Database Error: " + rs_.LastException().m_strError);
    return false;
  }
  shared::CRecordset rs_;
  bool open_ = false;
};

// Gives 1 when the batches of the slides hold matching plates at each position or, failing that,
// when their type names share a prefix. Differing plate counts and database errors give 0.
int CompareLayouts(shared::CDatabase& db, const std::string& databases, const long* slideIds, int count) {
  std::vector<long> slides(slideIds, slideIds + count);
  // Declared outside the block because the type query at the end needs the batch ids after the
  // block's readers have closed.
  std::vector<long> batches;
  {
    Reader counts(db, shared::FormatSQL("SELECT batchid, count( PlateId ) FROM &1.tblBatchDTLS WHERE BatchId in ( "
                                        "SELECT BatchId FROM &1.tblKiv WHERE NumericId IN " +
                                            IdSet(slides) + ") GROUP BY BatchId ORDER BY BatchId ",
                                        databases));
    if (!counts.IsOpen() || counts.AtEnd()) return 0;
    std::string first;
    while (!counts.AtEnd()) {
      std::string batch, plates;
      if (!counts.Text(0, batch) || !counts.Text(1, plates)) return 0;
      if (batches.empty()) first = plates;
      // Counts are compared as numbers with that of the first batch: 4 and 4 go on, 4 and 3 end
      // with 0.
      if (std::atol(plates.c_str()) != std::atol(first.c_str())) return 0;
      batches.push_back(std::atol(batch.c_str()));
      if (!counts.Next()) return 0;
    }
    // Slides of a single batch share their layout by definition, so the plates need not be read.
    if (batches.size() == 1) return 1;
    const size_t positions = static_cast<size_t>(std::atol(first.c_str()));

    // One row of plates per batch, one column per plate position. Rows come
    // in plate order within each batch, as the layout is compared position
    // by position.
    struct Plate {
      long id = 0;
      bool control = false;  // Class 1
    };
    // One width fits each row, since the loop above has established that the batches have equal
    // counts.
    std::vector<std::vector<Plate>> table(batches.size(), std::vector<Plate>(positions));
    Reader plates(db,
                  shared::FormatSQL("SELECT BatchId, PlateId, Class FROM &1.tblBatchDtls, &1.tblPlate WHERE PlateID = "
                                    "NumericID AND BatchId in " +
                                        IdSet(batches) + " ORDER BY BatchId, PlateIndex",
                                    databases));
    if (!plates.IsOpen()) return 0;
    size_t batch = 0, position = 0;
    // The bounds stop the filling once the table is full, and the test of positions keeps an empty
    // row from being indexed. With two positions, result rows 1 and 2 fill batch 0, rows 3 and 4
    // batch 1.
    while (!plates.AtEnd() && batch < batches.size() && positions > 0) {
      std::string plate, plateClass;
      if (!plates.Text(1, plate) || !plates.Text(2, plateClass)) return 0;
      table[batch][position] = {std::atol(plate.c_str()), std::atol(plateClass.c_str()) == 1};
      if (++position == positions) {
        position = 0;
        ++batch;
      }
      if (!plates.Next()) return 0;
    }
    bool same = true;
    for (size_t p = 0; p < positions && same; ++p)
      for (size_t b = 1; b < batches.size() && same; ++b) {
        const Plate& a = table[0][p];
        const Plate& other = table[b][p];
        // Two controls match whatever their ids: plates 7 and 9 agree if both are of class 1, but
        // not if only one is. Comparing each batch with the first is enough.
        same = a.id == other.id || (a.control && other.control);
      }
    if (same) return 1;
  }

  // Reached only when the plates differ. Types "Std.A" and "Std.B" still count as the same layout,
  // "Std.A" and "Alt.A" do not.
  Reader types(db, shared::FormatSQL("SELECT DISTINCT BatchType.Name FROM &1.tblBatch Batch, &1.tblBatchType BatchType "
                                     "WHERE BatchTypeID = BatchType.NumericID AND Batch.NumericID in " +
                                         IdSet(batches) + " ORDER BY BatchType.Name",
                                     databases));
  if (!types.IsOpen()) return 0;
  if (types.AtEnd()) return 1;
  std::string name;
  if (!types.Text(0, name)) return 0;
  const std::string prefix = TypePrefix(name);
  // An empty prefix says nothing about the type, so it is not accepted as a match.
  if (prefix.empty()) return 0;
  if (!types.Next()) return 0;
  while (!types.AtEnd()) {
    if (!types.Text(0, name)) return 0;
    if (TypePrefix(name) != prefix) return 0;
    if (!types.Next()) return 0;
  }
  return 1;
}

}  // namespace

// Takes the next id, inserts the record and writes its timestamp in one transaction, so a failed
// step leaves no record without a stamp. Returns the new id, or 0 on failure.
long CreateGroupRecord(const std::string& insertStatement, const std::string& statsTable, const std::string& counter) {
  try {
    const std::string& databases = Config().database;
    shared::CDatabase db;
    if (!OpenLibraryDb(db)) return 0;
    // Each failure after opening leaves through here, so the rollback comes before the close.
    auto fail = [&db] {
      db.Rollback();
      db.Close();
      return 0L;
    };
    if (!db.BeginTrans()) return fail();
    const long id = ledgerin::GetNextIndex(db.hdbc(), counter, 1, databases);
    // An id of 0 counts as a failure, which keeps 0 free as this function's own failure result.
    if (id == 0) return fail();
    // Only the placeholder is replaced: the names in the statement may hold '%'.
    std::string statement = insertStatement;
    // Only the first "%d" is filled in: with id 12, "VALUES (%d, '50%')" becomes "VALUES (12,
    // '50%')". A statement without the placeholder runs unchanged.
    const size_t placeholder = statement.find("%d");
    if (placeholder != std::string::npos) statement.replace(placeholder, 2, std::to_string(id));
    if (!db.ExecuteSQL(shared::FormatSQL(statement, databases))) return fail();
    ledgerin::CTimestamp stamp;
    if (!ledgerin::InsertTimestamp(db.hdbc(), databases, statsTable, std::to_string(id), 1, stamp)) return fail();
    if (!db.CommitTrans()) return fail();
    db.Close();
    return id;
  } catch (...) {
    return 0;
  }
}

int VerifySameBatchLayout(const long* slideIds, int count) {
  try {
    if (!slideIds || count <= 0) return 0;
    shared::CDatabase db;
    if (!OpenLibraryDb(db)) return 0;
    // The readers live inside CompareLayouts, so they have closed by the time the connection is.
    const int answer = CompareLayouts(db, Config().database, slideIds, count);
    db.Close();
    return answer;
  } catch (...) {
    return 0;
  }
}

// Returns the number of plates found. A bad id and a failed query give 0 as well, so the caller
// cannot tell them from an empty batch.
int QueryBatchPlates(hostrel::CDBQueryResults& results, const std::string& batchId) {
  try {
    const std::string batch = Trimmed(batchId);
    // The id goes into the statement without quotes, so it has to be a plain number.
    if (batch.empty() || !IsIdText(batch)) return 0;
    std::string customerId;
    ledgerin::GetCustomerID(customerId);
    const std::string sql =
        "select PLATE.NumericID, PLATE.Barcode, PLATE.Name, PlateProdInfo.UsageCount FROM &1.tblPlate PLATE JOIN "
        "&1.tblBatchDtls BatchDtls ON PLATE.NumericID = BatchDtls.PlateID LEFT OUTER JOIN &2.tblPlateProdInfo "
        "PlateProdInfo ON PlateProdInfo.NumericID = PLATE.NumericID WHERE BatchDtls.BatchID = " +
        batch + " AND PlateProdInfo.CustomerID = " + shared::TickDelimString(customerId) + " ORDER BY PlateIndex";
    // The list supplies the markers in order: &1 is the configured database, &2 is KIVProduction.
    if (!results.Open(Config().database + ",KIVProduction", sql)) return 0;
    return results.NumRows();
  } catch (...) {
    return 0;
  }
}

int FillBatchPlateGrid(hostrel::CSSDBGrid& grid, const std::string& batchId) {
  try {
    // Emptied before the query, so a failure leaves an empty grid instead of the previous batch's
    // plates.
    grid.SetRows(0);
    hostrel::CDBQueryResults plates;
    const int rows = QueryBatchPlates(plates, batchId);
    for (int row = 0; row < rows; ++row) {
      // Tabs separate the grid's columns: id, barcode and name. The usage count, column 3 of the
      // result, is not shown here.
      const std::string text = plates.Get(row, 0) + "\t" + plates.Get(row, 1) + "\t" + plates.Get(row, 2);
      hostrel::SSAddItem(&grid, text.c_str(), -1);
    }
    plates.RemoveAll();
    return rows;
  } catch (...) {
    return 0;
  }
}

void QueryPlateList(const std::string& databases, hostrel::CDBQueryResults& results, QWidget* window,
                    const std::string& orderBy) {
  try {
    // The order is put into the statement as it stands, so it must be one.
    if (!IsOrderList(orderBy)) return;
    // The cast gives null when the window is not a CBaseDlg.
    results.ASyncOpen(databases, "SELECT NumericID, Barcode, Name from &1.tblPlate ORDER BY " + orderBy, window,
                      dynamic_cast<hostrel::CBaseDlg*>(window));
  } catch (...) {
  }
}

bool PlateListFileExists(const std::string& plateListName) {
  try {
    // With root "R" and list "P1" this is R\FAB\P1.plt, which ResolvePath turns into a path for
    // the platform.
    const std::string path = Config().rootDir + "\\FAB\\" + plateListName + ".plt";
    std::error_code error;
    // The overload with an error code gives false for a missing path instead of throwing. A
    // directory of that name does not count either.
    return std::filesystem::is_regular_file(platform::ResolvePath(path), error);
  } catch (...) {
    return false;
  }
}

int GetBatchKivCount(const std::string& batchId) {
  try {
    const std::string batch = Trimmed(batchId);
    // A batch id of 0 is answered without opening a connection.
    if (!IsIdText(batch) || std::atol(batch.c_str()) == 0) return 0;
    shared::CDatabase db;
    db.SetQueryTimeout(kQueryTimeout);
    // Opened here and not through OpenLibraryDb, which stays silent, because this function shows
    // the reason when the connection fails.
    if (!db.OpenEx(Config().connect)) {
      shared::Error("Failed to establish database connection: " + db.LastException().m_strError);
      return 0;
    }
    int count = 0;
    {
      Reader slides(db,
                    shared::FormatSQL("SELECT Count(*) FROM &1.tblKiv WHERE BatchID = " + batch, Config().database));
      if (slides.IsOpen()) {
        std::string value;
        // If the read fails, Text has already shown the error and count stays 0.
        if (!slides.AtEnd() && slides.Text(0, value)) count = std::atoi(Trimmed(value).c_str());
      }
    }
    db.Close();
    return count;
  } catch (...) {
    return 0;
  }
}

// Returns 1 only when each selected row was deleted; 0 also covers an empty selection. The table
// name goes into the statement as it stands, and idColumn must be the grid column that holds that
// table's NumericID. The grid keeps its rows, so the caller has to reload it.
int DeleteSelectedRows(hostrel::CSSDBGrid& grid, int idColumn, const std::string& table, const std::string& databases) {
  try {
    std::vector<int> rows;
    if (hostrel::GetSelGridItems(grid, rows) <= 0) return 0;
    platform::WaitCursor wait;
    shared::CDatabase db;
    if (!OpenLibraryDb(db)) return 0;
    for (int row : rows) {
      const std::string id = Trimmed(hostrel::GetColText(&grid, row, idColumn));
      // Rows deleted before a failure stay deleted, as there is no transaction.
      if (!IsIdText(id) ||
          !db.ExecuteSQL(shared::FormatSQL("DELETE FROM &1." + table + " WHERE NumericID = " + id, databases))) {
        // Closed before the message box, so the connection is not held open while the box waits
        // for the user.
        db.Close();
        shared::Error("Error occured while deleting records", "Delete Rows");
        return 0;
      }
    }
    db.Close();
    return 1;
  } catch (...) {
    return 0;
  }
}

// False means a read error or an exception. A query that does not open or finds no row gives true
// with out empty, so callers that care must test out as well.
bool QueryScalarString(shared::CDatabase& db, const std::string& sql, std::string& out) {
  try {
    out.clear();
    shared::CRecordset rs(&db);
    bool ok = true;
    if (shared::OpenRs(rs, sql) == 1 && !rs.IsEOF()) ok = rs.GetFieldValue(short{0}, out);
    shared::CloseRs(rs);
    return ok;
  } catch (...) {
    return false;
  }
}

// Reads the first row only, one text per column in the order of the select list. dateColumns holds
// zero-based positions, so {2} formats the third column as a date.
bool QueryFirstRowTexts(shared::CDatabase& db, const std::string& sql, std::vector<std::string>& out,
                        std::initializer_list<short> dateColumns) {
  try {
    out.clear();
    shared::CRecordset rs(&db);
    bool ok = true;
    if (shared::OpenRs(rs, sql) == 1 && !rs.IsEOF()) {
      for (short i = 0; ok && i < rs.GetODBCFieldCount(); ++i) {
        std::string text;
        if (std::find(dateColumns.begin(), dateColumns.end(), i) != dateColumns.end()) {
          // Date columns are read as a variant so that DBVDateToString decides their text, not the
          // database driver.
          shared::CDBVariant value;
          ok = rs.GetFieldValue(i, value);
          text = shared::DBVDateToString(value);
        } else {
          ok = rs.GetFieldValue(i, text);
        }
        out.push_back(text);
      }
    }
    shared::CloseRs(rs);
    // The column that failed has been added by now, so the list is emptied: callers get the whole
    // row or nothing.
    if (!ok) out.clear();
    return ok;
  } catch (...) {
    return false;
  }
}

// Unlike QueryScalarString this does not clear out first, so without a row the caller's earlier
// value remains although the result is true.
bool QueryScalarVariant(shared::CDatabase& db, const std::string& sql, shared::CDBVariant& out) {
  try {
    shared::CRecordset rs(&db);
    bool ok = true;
    if (shared::OpenRs(rs, sql) == 1 && !rs.IsEOF()) ok = rs.GetFieldValue(short{0}, out);
    shared::CloseRs(rs);
    return ok;
  } catch (...) {
    return false;
  }
}

// Collects the first column of each row in the order of the query. As above, a query that does not
// open gives true and an empty list.
bool QueryStringColumn(shared::CDatabase& db, const std::string& sql, std::vector<std::string>& out) {
  try {
    out.clear();
    shared::CRecordset rs(&db);
    bool ok = true;
    if (shared::OpenRs(rs, sql) == 1) {
      while (!rs.IsEOF()) {
        std::string value;
        if (!rs.GetFieldValue(short{0}, value)) {
          ok = false;
          break;
        }
        out.push_back(value);
        // False without an exception is just the end of the rows, which the loop condition then
        // sees.
        if (!rs.MoveNext() && rs.LastException().IsSet()) {
          ok = false;
          break;
        }
      }
    }
    shared::CloseRs(rs);
    // A list cut short by an error could pass for a complete one, so it is dropped.
    if (!ok) out.clear();
    return ok;
  } catch (...) {
    return false;
  }
}

}  // namespace panelry
