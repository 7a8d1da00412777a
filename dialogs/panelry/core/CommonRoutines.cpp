/*
 * Gathers the helpers that the object dialogs share: readings of numeric text, plate and tip
 * arithmetic, the batch list query, and the database work behind groups, types and clone sources.
 * The functions keep no state between calls; what they share is Config() and the small helpers at
 * the top. Functions that write open their own connection and run one transaction on it, so a
 * failure part way is rolled back and nothing half done remains. Failure comes back as 0, false or
 * kStateOrderUnknown, sometimes after a message to the user.
 */
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogmanager/Hostrel.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "platform/core/MessageBox.h"

namespace panelry {
namespace {

// strtol's reading: leading digits count, anything else reads as 0.
long DecimalValue(const std::string& text) {
  // A leading sign is read too, so "-4" gives -4, and "16 tips" gives 16.
  return std::strtol(text.c_str(), nullptr, 10);
}

// The smallest r with r * r >= n, without the rounding of a floating root.
int CeilingSquareRoot(long n) {
  // Counting up from 0 makes zero and negative n return 0; 10 gives 4, since 3 * 3 is still below
  // it.
  long r = 0;
  while (r * r < n) ++r;
  return static_cast<int>(r);
}

// The driver's text of the connection's last failure.
std::string DriverText(const shared::CDatabase& db) {
  return db.LastException().m_strError;
}

}  // namespace

// In each table entry rows times columns equals the tip count. A count that is not listed, or text
// that reads as 0, clears both strings and returns 0, so no earlier layout stays behind in them.
int GetTipLayoutStrings(const std::string& tips, std::string& tipRows, std::string& tipCols) {
  struct Layout {
    long tips;
    const char* rows;
    const char* cols;
  };
  static constexpr Layout kLayouts[] = {{1, "1", "1"}, {4, "2", "2"}, {16, "4", "4"}, {24, "12", "2"}, {32, "8", "4"}};
  const long count = DecimalValue(tips);
  for (const Layout& layout : kLayouts) {
    if (layout.tips == count) {
      tipRows = layout.rows;
      tipCols = layout.cols;
      return 1;
    }
  }
  tipRows.clear();
  tipCols.clear();
  return 0;
}

int MultiplyDimensions(const std::string& first, const std::string& second, std::string& product) {
  const long value = DecimalValue(first) * DecimalValue(second);
  // A zero product stands for a missing dimension: "12" and "2" give "24", while "" and "2" give
  // an empty product and 0.
  if (value == 0) {
    product.clear();
    return 0;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%ld", value);
  product = text;
  return 1;
}

// Lays the spots out as a grid as near to square as possible. With 2 plates of 384 wells and 16
// tips there are 768 / 16 = 48 spots; the root rounds up to 7 rows, and (48 + 6) / 7 gives 7
// columns, enough for all 48.
bool ComputeSubarrayDimensions(const int* plates, const int* tips, const int* wellsPerPlate, int* rows, int* cols) {
  if (!plates || !tips || !wellsPerPlate || !rows || !cols) return false;
  if (*plates == 0) {
    shared::Warning("Currently, Number of Available Plates is 0");
    *rows = 0;
    *cols = 0;
    return false;
  }
  // Has to come before the division below. Unlike the case of no plates, rows and cols keep the
  // caller's values here.
  if (*tips == 0) {
    shared::Warning("NumTips should never be 0");
    return false;
  }
  // 24 tips get a fixed shape, one row for each plate and 32 columns, whatever the number of
  // wells.
  if (*tips == 24) {
    *rows = *plates;
    *cols = 32;
    return true;
  }
  // The division drops a remainder, so fewer wells than tips gives 0 spots and ends in the false
  // return below.
  const long spots = static_cast<long>(*plates) * *wellsPerPlate / *tips;
  // A negative count (no real layout gives one) is no layout either.
  *rows = spots > 0 ? CeilingSquareRoot(spots) : 0;
  if (*rows == 0) {
    *cols = 0;
    return false;
  }
  *cols = static_cast<int>((spots + *rows - 1) / *rows);
  return true;
}

// The outer join keeps batches whose type has no row; their type columns come back null. Both
// forms start with the same four columns, so code reading these by position works with either, and
// the design form only appends to them.
void QueryBatchList(hostrel::CDBQueryResults* results, QWidget* window, bool onlyRealBatches, bool withDesign) {
  if (!results) return;
  const std::string filter = onlyRealBatches ? " AND Batch.NumericID > 0" : "";
  std::string sql;
  if (withDesign) {
    sql = std::string(
              "select Batch.NumericID, Batch.Barcode, BatchType.Name, Batch.Name, BatchType.DesignID, "
              "BatchType.NumericID, BatchType.Name ") +
          " FROM &1.tblBatchType BatchType, &1.tblBatch Batch " +
          " WHERE BatchType.NumericID (+)= Batch.BatchTypeId  " + filter + " ORDER BY Batch.NumericID DESC";
  } else {
    sql = std::string("select Batch.NumericID, Batch.Barcode, BatchType.Name, Batch.Name ") +
          " FROM &1.tblBatch Batch, &1.tblBatchType BatchType " +
          " WHERE BatchType.NumericID (+)= Batch.BatchTypeId  " + filter + " ORDER BY Batch.NumericID DESC";
  }
  // The statement goes out with &1 still in it and the database name beside it, whereas the
  // inserts below pass through FormatSQL first.
  results->ASyncOpen(Config().database, sql, window, nullptr);
}

// Removes the detail rows, the timestamp and then the header in one transaction, so a group goes
// completely or not at all. Both statements are executed just as given, so the caller has to fill
// in the database name and id.
int DeleteGroup(const std::string& detailSql, const std::string& headerSql, const std::string& statsTable,
                const std::string& groupId) {
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) {
    if (db.LastException().IsSet()) shared::Error("Failed to establish database connection: " + DriverText(db));
    return 0;
  }
  auto failed = [&db] {
    // The text is copied first, so the message tells of the failed statement whatever Rollback and
    // Close do to the last exception.
    const std::string text = DriverText(db);
    db.Rollback();
    db.Close();
    shared::Error("Failed to delete group. " + text);
    return 0;
  };
  if (!db.BeginTrans() || !db.ExecuteSQL(detailSql)) return failed();
  // Working on the same connection handle puts this deletion under the transaction begun above.
  if (!ledgerin::DeleteTimestamp(db.hdbc(), Config().database, statsTable, groupId, "NumericID")) {
    db.Rollback();
    db.Close();
    shared::Warning("Failed to delete group.  DeleteGroup::DeleteTimestamp");
    return 0;
  }
  if (!db.ExecuteSQL(headerSql) || !db.CommitTrans()) return failed();
  db.Close();
  return 1;
}

// Returns 1 only when the user answers yes; an unmodified group and a refusal both give 0. Nothing
// is saved here, that is left to the caller. A slot of -1 means there is no frame to restore.
int ConfirmGroupSave(const std::string& groupName, int modified, int slot, const std::string& groupKind) {
  if (!modified) return 0;
  // The user sees which group is meant before answering.
  if (slot != -1) hostrel::CtrlDlg(hostrel::CtrlRestoreFrame, slot, "");
  const std::string question =
      groupKind + " Group \"" + groupName + "\" has changed.\nDo you want to save these changes?";
  const std::string caption = groupKind + " Group Update";
  return shared::YesNo(question, caption.c_str()) == platform::IDYES ? 1 : 0;
}

long CreateTypeRecord(const std::string& databases, const std::string& counter, const std::string& table,
                      const std::string& typeName, const int* designId) {
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) return 0;
  if (!db.BeginTrans()) {
    shared::Warning("Error: " + DriverText(db));
    db.Close();
    return 0;
  }
  // The id is drawn on the connection that writes the row, inside its transaction; 0 means none
  // was obtained.
  const long id = ledgerin::GetNextIndex(db.hdbc(), counter, 1, databases);
  if (id == 0) {
    db.Rollback();
    db.Close();
    shared::Error("Database error while creating Type." + typeName);
    return 0;
  }
  std::string name = typeName;
  shared::PreProcess(name);
  std::string sql;
  // The table name is compared exactly and must come without a prefix, as "&1." is added here.
  // Only batch types have a design; a null pointer or a design of 0 is stored as NULL.
  if (table == "tblBatchType") {
    const std::string design = designId && *designId != 0 ? std::to_string(*designId) : "NULL";
    sql = "INSERT INTO &1." + table + " (NumericID, Name, DesignId, Tag ) VALUES ( " + std::to_string(id) + " , '" +
          name + "', " + design + ", 0)";
  } else {
    sql =
        "INSERT INTO &1." + table + " (NumericID, Name, Tag) VALUES ( " + std::to_string(id) + " , '" + name + "', 1)";
  }
  if (!db.ExecuteSQL(shared::FormatSQL(sql, Config().database)) || !db.CommitTrans()) {
    const std::string text = DriverText(db);
    db.Rollback();
    db.Close();
    shared::Warning("Error: " + text);
    return 0;
  }
  db.Close();
  return id;
}

// Returns the new row's id, or 0 on failure. Only a failed connection shows a message; after later
// failures the caller has just the 0 to go by.
long InsertCloneSource(const std::string& name) {
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) {
    if (db.LastException().IsSet()) shared::Error("Failed to establish database connection: " + DriverText(db));
    return 0;
  }
  db.SetQueryTimeout(300);
  if (!db.BeginTrans()) {
    db.Close();
    return 0;
  }
  const long id = ledgerin::GetNextIndex(db.hdbc(), "NumCloneSources", 1, Config().database);
  // Without an id no row is written: a row with id 0 would collide with the
  // next failure's.
  if (id == 0) {
    db.Rollback();
    db.Close();
    return 0;
  }
  // No quotes are written around the name here, since TickDelimString supplies them.
  const std::string sql = "INSERT INTO &1.tblCloneSource (NumericID, Name) VALUES(" + std::to_string(id) + ", " +
                          shared::TickDelimString(name) + ")";
  if (!db.ExecuteSQL(shared::FormatSQL(sql, Config().database)) || !db.CommitTrans()) {
    db.Rollback();
    db.Close();
    return 0;
  }
  db.Close();
  return id;
}

// Returns the first state's display order minus the second's: orders 20 and 50 give -30, so a
// negative result means the first state comes earlier. Callers have to test for kStateOrderUnknown
// before reading the sign.
int CompareStateOrder(const std::string& connect, int firstState, int secondState) {
  shared::CDatabase db;
  if (!db.OpenEx(connect)) return kStateOrderUnknown;
  char sql[256];
  std::snprintf(sql, sizeof sql,
                "Select S1.DisplayOrder, S2.DisplayOrder from &1.tblStates S1, &1.tblStates S2 WHERE S1.StateID = %i "
                "AND S2.StateID = %i",
                firstState, secondState);
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly, shared::FormatSQL(sql, "KIVProduction"),
               shared::CRecordset::readOnly)) {
    shared::Error("Database Error: " + rs.LastException().m_strError);
    db.Close();
    return kStateOrderUnknown;
  }
  int result = kStateOrderUnknown;
  // The join yields a row only if both states exist; otherwise the result stays unknown, without a
  // message.
  if (!rs.IsEOF()) {
    std::string first, second;
    if (rs.GetFieldValue(short{0}, first) && rs.GetFieldValue(short{1}, second)) {
      result = std::atoi(first.c_str()) - std::atoi(second.c_str());
    } else {
      shared::Error("Database Error: " + rs.LastException().m_strError);
    }
  }
  rs.Close();
  db.Close();
  return result;
}

bool IsUserObjectId(const std::string& numericId) {
  std::string customerId;
  ledgerin::GetCustomerID(customerId);
  // Text without a number reads as 0 and is no user object at any site. Id 1 is built in at site
  // "05" but a user's object elsewhere.
  const long id = DecimalValue(numericId);
  // Site "05" keeps one more built-in record than the others.
  return customerId == "05" ? id > 1 : id > 0;
}

std::string IdListToSQLSet(const int* ids, int count) {
  std::vector<std::string> texts;
  // A null list or a count of 0 or less passes an empty vector on.
  for (int i = 0; ids && i < count; ++i) texts.push_back(std::to_string(ids[i]));
  return shared::ArrayToSQLSet(texts);
}

int CountStringPlaceholders(const std::string& text) {
  int count = 0;
  // Comparing i + 1 with the size, not i with size - 1, keeps the unsigned arithmetic from
  // wrapping on empty text.
  for (std::size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == '%' && text[i + 1] == 's') ++count;
  return count;
}

// The last index is a position in the trimmed copy, not in the text as passed, and is -1 when the
// character does not occur. lastIndex may be null.
int CountCharOccurrences(const std::string& text, char c, int* lastIndex) {
  if (lastIndex) *lastIndex = -1;
  std::string trimmed = text;
  shared::Trim(trimmed);
  int count = 0;
  for (std::size_t i = 0; i < trimmed.size(); ++i) {
    if (trimmed[i] != c) continue;
    ++count;
    if (lastIndex) *lastIndex = static_cast<int>(i);
  }
  return count;
}

bool IsControlPlateName(const std::string& name) {
  std::string lower = name;
  // The cast to unsigned char matters: tolower is undefined for negative values, which accented
  // characters can have.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return lower.find("control plate") != std::string::npos;
}

}  // namespace panelry
