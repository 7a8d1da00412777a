// The attribute grid: an object's typed attribute values of one state and
// group, with their defaults (F3), templates (F5), choice lists, checks and
// storage.

#include <QAbstractItemDelegate>
#include <QMetaObject>
#include <QTableView>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "platform/core/Exports.h"
#include "platform/core/sqlserver/SingleSelect.h"
#include "processing/Processing.h"
#include "processing/processing/AttributeGrid.h"
#include "processing/processing/SqlValues.h"

namespace processing {

namespace {

using hostrel::CSSDBDropDown;
using hostrel::CSSDBGrid;

constexpr const char* kProduction = "KIVProduction";
constexpr const char* kCaption = "Processing";

std::string Trimmed(std::string text) {
  return shared::Trim(text);
}

std::string Upper(std::string text) {
  // The character is taken as unsigned because toupper is undefined for negative values other than
  // EOF, which a plain char above 127 may be.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

std::string Cell(CSSDBGrid& grid, long row, int column) {
  return hostrel::GetColText(&grid, static_cast<int>(row), column);
}

// An empty or non-numeric cell reads as 0, so a missing flag counts as off and a row without an id
// is not taken for an attribute.
int IntCell(CSSDBGrid& grid, long row, int column) {
  return std::atoi(Cell(grid, row, column).c_str());
}

// Cells are set one by one: a Data text (a query, say) may hold a tab.
void AddGridRow(CSSDBGrid& grid, const std::vector<std::string>& cells) {
  // The empty item is appended, so the last row is the new one. Cells for which no text is given
  // stay empty.
  grid.AddItem("");
  const long row = grid.GetRows() - 1;
  for (size_t column = 0; column < cells.size(); ++column)
    grid.SetCellText(row, static_cast<int>(column), cells[column]);
}

void RemoveAllRows(CSSDBGrid& grid) {
  while (grid.GetRows() > 0) grid.RemoveItem(grid.GetRows() - 1);
}

void RemoveAllRows(CSSDBDropDown& dropDown) {
  while (dropDown.GetRows() > 0) dropDown.RemoveItem(dropDown.GetRows() - 1);
}

// The cursor to the next row (it stays on the last one), in the value column.
void MoveToNextValue(CSSDBGrid& grid) {
  grid.SetCol(kAttributeValueColumn);
  grid.MoveRecords(1);
}

// The refused cell, selected for the user to correct.
void SelectValueCell(CSSDBGrid& grid, long row) {
  grid.SetCol(kAttributeValueColumn);
  // The row is set through the grid's bookmark, the cell through the table's current index; the
  // editor then opens on that same cell.
  grid.SetBookmark(QVariant(static_cast<qint32>(row)));
  QTableView* table = grid.Table();
  const QModelIndex cell = table->model()->index(static_cast<int>(row), kAttributeValueColumn);
  table->setCurrentIndex(cell);
  // The editor opens with its whole text selected.
  table->edit(cell);
  grid.setFocus();
}

// The query gives the name first and the id second, the two columns that FillFromQuery accepts.
// This lets the Received State row work like an ordinary SQL attribute.
std::string ReceivedStateQuery(int kind) {
  return shared::FormatSQL(
      "SELECT Name, StateID FROM &1.tblStates WHERE Type=" + std::to_string(kind) + " ORDER BY DisplayOrder",
      kProduction);
}

// Items of a List or Jump Data: split at commas, each trimmed; a piece that
// begins with a comma ends the split and is taken whole.
std::vector<std::string> ListItems(const std::string& data) {
  // "Red, Blue,,Green" gives "Red", "Blue" and ",Green": after "Blue" the rest begins with a
  // comma, so it is taken whole. In this way the last item may itself contain commas.
  std::vector<std::string> items;
  std::string rest = data;
  for (;;) {
    const auto comma = rest.find(',');
    if (comma == std::string::npos) {
      // Data without a comma is one item, and empty Data gives one empty item, so the result has
      // at least one entry.
      items.push_back(Trimmed(rest));
      break;
    }
    items.push_back(Trimmed(rest.substr(0, comma)));
    rest.erase(0, comma + 1);
    if (!rest.empty() && rest[0] == ',') {
      items.push_back(Trimmed(rest));
      break;
    }
  }
  return items;
}

// How long a stored query may run, in milliseconds.
int g_storedQueryTimeoutMs = 10000;

// Runs an SQL attribute's query. The query is stored data that every user's
// grid runs: it is taken only when it is one reading SELECT, and runs in a
// read-only transaction under a statement time-out, with literals read as
// the check read them. The settings are the transaction's own, so that no
// pooled connection keeps them.
int FillFromQuery(const std::string& query, CSSDBDropDown& dropDown) {
  // The editor makes the same check when it saves. It is repeated here because the text comes from
  // the database, whatever put it there.
  if (const std::string refusal = platform::sqlserver::StoredSelectRefusal(query); !refusal.empty()) {
    shared::Error("PopulateDropDown::The query is refused: " + refusal + ".");
    return 0;
  }
  std::string connect;
  ledgerin::GetConnectString(connect);
  shared::CDatabase db;
  if (!shared::OpenDb(db, connect)) return 0;
  // The driver's limit is in whole seconds, rounded up with one added: 10000 ms gives 10 + 1 = 11,
  // and 1 ms gives 2. It thus lies above the server's statement time-out, which is meant to strike
  // first.
  db.SetQueryTimeout((g_storedQueryTimeoutMs + 999) / 1000 + 1);
  std::string error;
  int result = 1;
  shared::CRecordset rs(&db);
  // The transaction must be open before the settings, since SET LOCAL lasts only for the current
  // transaction. The chain stops at the first failure, and the stored query is then not run at
  // all.
  if (!db.BeginTrans() || !db.ExecuteSQL("SET LOCAL transaction_read_only = on") ||
      !db.ExecuteSQL("SET LOCAL statement_timeout = " + std::to_string(g_storedQueryTimeoutMs)) ||
      !db.ExecuteSQL("SET LOCAL standard_conforming_strings = on")) {
    error = db.LastException().m_strError;
  } else if (shared::OpenRs(rs, query) != 1) {
    error = rs.LastException().m_strError;
  } else {
    const short columns = rs.GetODBCFieldCount();
    // The drop-down has two columns, a value and an id. A query of another width adds no items and
    // gives 0 without a message.
    if (columns < 1 || columns > 2) {
      result = 0;
    } else {
      while (!rs.IsEOF()) {
        std::string first, second;
        if (!rs.GetFieldValue(static_cast<short>(0), first) ||
            (columns == 2 && !rs.GetFieldValue(static_cast<short>(1), second))) {
          error = rs.LastException().m_strError;
          break;
        }
        // With one column the second part stays empty: "Red" becomes "Red\t".
        const std::string item = Trimmed(first) + "\t" + Trimmed(second);
        hostrel::SSAddItem(&dropDown, item.c_str(), -1);
        // A false MoveNext alone may just be the end of the rows; only an error set on the
        // recordset makes it a failure.
        if (!rs.MoveNext() && rs.LastException().IsSet()) {
          error = rs.LastException().m_strError;
          break;
        }
      }
    }
  }
  // The recordset is closed before its transaction ends. The rollback is made after success as
  // well: there is nothing to keep, and it also ends the SET LOCAL settings before the connection
  // is closed.
  shared::CloseRs(rs);
  db.Rollback();
  shared::CloseDb(db);
  if (!error.empty()) {
    shared::Error("PopulateDropDown::" + error);
    return 0;
  }
  return result;
}

// The values the grid stores: each attribute row's id with its trimmed
// value, a barcode in capitals.
std::vector<std::pair<int, std::string>> StoredValues(CSSDBGrid& grid) {
  std::vector<std::pair<int, std::string>> values;
  for (long row = 0; row < grid.GetRows(); ++row) {
    const int id = IntCell(grid, row, kAttributeIdColumn);
    // This leaves out the Received State row, whose id is -1: it shows a property of the object,
    // not a stored attribute value.
    if (id <= 0) continue;
    std::string value = Trimmed(Cell(grid, row, kAttributeValueColumn));
    // IsValidBarcode checks the capitals, so the capitals are what is stored.
    if (IntCell(grid, row, kAttributeTypeColumn) == kBarcodeAttribute) value = Upper(value);
    values.emplace_back(id, value);
  }
  return values;
}

std::string ValueCondition(const SProcessingObject& object) {
  // The text starts with a space and WHERE, so it is appended directly to a table name or a SET
  // clause, and callers narrow it further with AND.
  return " WHERE NumericID = " + std::to_string(object.NumericID) +
         " AND CustomerID = " + QuotedText(object.CustomerID);
}

std::string ValueTable(const SProcessingObject& object) {
  return GetTypeTable(object.Type) + "Processing";
}

// The attribute named by its id as decimal text, or by its name within the
// state: 1 with its id, 0 when the state has no such name, -1 with the
// driver's text in error.
int FindAttributeId(shared::CDatabase& db, int stateId, const std::string& attribute, long& id, std::string& error) {
  // "17" is taken as the id 17 without a query. "Colour" reads as 0 and is looked up by name
  // within the state.
  id = std::atol(attribute.c_str());
  if (id != 0) return 1;
  shared::CRecordset rs(&db);
  if (shared::OpenRs(rs, shared::FormatSQL("SELECT AttributeID FROM &1.tblAttributes WHERE StateID = " +
                                               std::to_string(stateId) + " AND Name = " + QuotedText(attribute),
                                           kProduction)) != 1) {
    error = rs.LastException().m_strError;
    return -1;
  }
  int found = 0;
  // Without a matching row the result is 0 and error stays untouched, which lets callers tell a
  // missing name from a failed query.
  if (!rs.IsEOF()) {
    std::string text;
    if (!rs.GetFieldValue(static_cast<short>(0), text)) {
      error = rs.LastException().m_strError;
      return -1;
    }
    id = std::atol(text.c_str());
    found = 1;
  }
  shared::CloseRs(rs);
  return found;
}

}  // namespace

// --- Library-internal operations ---

void SetStoredQueryTimeout(int milliseconds) {
  // The smallest value is 1 because PostgreSQL takes a statement_timeout of 0 as no limit at all.
  g_storedQueryTimeoutMs = milliseconds > 0 ? milliseconds : 1;
}

void CommitGridEdit(CSSDBGrid& grid) {
  // The open editor of a cell is a child of the table's viewport.
  QTableView* table = grid.Table();
  // Closed editors are hidden until they are deleted.
  const auto editors = table->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (QWidget* editor : editors) {
    if (editor->isHidden()) continue;
    // Both are protected slots of the item view, so they are invoked by name. The direct
    // connection makes them run before this function returns, and callers can read the committed
    // cell at once.
    QMetaObject::invokeMethod(table, "commitData", Qt::DirectConnection, Q_ARG(QWidget*, editor));
    QMetaObject::invokeMethod(table, "closeEditor", Qt::DirectConnection, Q_ARG(QWidget*, editor),
                              Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
  }
}

bool IsValidBarcode(const std::string& barcode, const std::string& prefix) {
  const std::string code = Upper(barcode);
  std::string start = prefix;
  shared::Trim(start);
  // The length is tested first, since the next line reads position 10. A barcode is ten characters
  // followed by one check character computed from them.
  if (code.size() != 11) return false;
  if (code[10] != shared::ComputeChecksumChar(std::string_view(code).substr(0, 10))) return false;
  // An empty prefix accepts any barcode that passes the checksum. Otherwise a prefix of three
  // characters, for example, is compared with the first three of the code.
  return start.empty() ||
         shared::_StringCompare(std::string_view(code).substr(0, std::min(start.size(), code.size())), start, false);
}

int PopulateDropDown(CSSDBGrid& grid, CSSDBDropDown& dropDown) {
  dropDown.SetRedraw(false);
  // The one drop-down serves all rows of the grid, so the choices of the previous row are removed
  // first.
  RemoveAllRows(dropDown);
  while (dropDown.GetCols() < 2) hostrel::AddColumn(&dropDown, "", dropDown.GetCols() == 0 ? 1 : 0, -1, -1);
  const long row = hostrel::GetGridRow(&grid);
  const std::string data = Cell(grid, row, kAttributeDataColumn);
  int result = 1;
  // The row's type decides how its Data is read: as a query or as a comma list. The other types
  // leave the list empty and still count as success.
  switch (IntCell(grid, row, kAttributeTypeColumn)) {
    case kSqlAttribute:
      result = FillFromQuery(data, dropDown);
      break;
    case kListAttribute:
    case kJumpAttribute:
      for (const std::string& item : ListItems(data)) hostrel::SSAddItem(&dropDown, item.c_str(), -1);
      break;
    default:
      break;
  }
  dropDown.SetRedraw(true);
  return result;
}

// --- Exports ---

void InitAttributeGrid(CSSDBGrid& grid, CSSDBDropDown& dropDown) {
  grid.SetDataMode(hostrel::CSSDataWidget::AddItemMode);
  RemoveAllRows(grid);
  hostrel::RemoveAllColumns(&grid);
  static const char* const kCaptions[] = {"AttributeID", "Attribute", "Value",   "DataType",
                                          "Data",        "Required",  "ReadOnly"};
  // The position of a caption must agree with the kAttribute column constants. Only Attribute and
  // Value are visible; the hidden columns carry what checking and storing need, so that neither
  // has to read the definitions again.
  for (int column = 0; column < 7; ++column)
    hostrel::AddColumn(&grid, kCaptions[column],
                       column == kAttributeNameColumn || column == kAttributeValueColumn ? 1 : 0, -1, -1);
  hostrel::LockGridColumn(&grid, kAttributeNameColumn, 1);
  dropDown.SetDataMode(hostrel::CSSDataWidget::AddItemMode);
  RemoveAllRows(dropDown);
  hostrel::RemoveAllColumns(&dropDown);
  hostrel::AddColumn(&dropDown, "Value", 1, -1, -1);
  hostrel::AddColumn(&dropDown, "ID", 0, -1, -1);
}

int GetAttributeList(const char* connect, SProcessingObject& object, int stateId, CSSDBGrid& grid, int groupId,
                     int groupTab) {
  grid.SetRedraw(false);
  RemoveAllRows(grid);
  // The Received State row appears on the first group tab of the object's first state, for plates
  // and samples only. Its id of -1 lets GetAttributes recognise it and keeps StoredValues from
  // storing it; its type and query give it a drop-down of states.
  if (groupTab == 0 && stateId == object.FirstState && (object.Type == kPlate || object.Type == kSample))
    AddGridRow(grid, {"-1", "Received State", object.GetStateName(object.RecState), std::to_string(kSqlAttribute),
                      ReceivedStateQuery(object.Type), "0", "0"});
  // Attributes without a group have a null GroupID, which "=" would never match, so group 0 is
  // asked for with "is null".
  const std::string group = groupId != 0 ? "= " + std::to_string(groupId) : std::string("is null");
  // The limit of 1000 is the counterpart of the editor's Store, which numbers shown attributes
  // from 1 and hidden ones from 1000. Rows without an order are left out too.
  const std::string sql = shared::FormatSQL(
      "SELECT AttributeID, Name, DataType, Data, Required, ReadOnly FROM &1.tblAttributes Where StateID = " +
          std::to_string(stateId) + " AND GroupID " + group +
          " AND DisplayOrder < 1000 AND DisplayOrder IS NOT NULL ORDER by DisplayOrder",
      kProduction);
  shared::CDatabase db;
  if (!shared::OpenDb(db, connect ? connect : "")) {
    // Drawing was switched off at the top, so each way out has to switch it on again.
    grid.SetRedraw(true);
    return 0;
  }
  shared::CRecordset rs(&db);
  std::string error;
  if (shared::OpenRs(rs, sql) != 1) {
    error = rs.LastException().m_strError;
  } else {
    while (!rs.IsEOF()) {
      std::string id, name, type, data, required, readOnly;
      if (!rs.GetFieldValue(static_cast<short>(0), id) || !rs.GetFieldValue(static_cast<short>(1), name) ||
          !rs.GetFieldValue(static_cast<short>(2), type) || !rs.GetFieldValue(static_cast<short>(3), data) ||
          !rs.GetFieldValue(static_cast<short>(4), required) || !rs.GetFieldValue(static_cast<short>(5), readOnly)) {
        error = rs.LastException().m_strError;
        break;
      }
      // The value is left empty here; GetAttributes fills it in a second step, by the id in the
      // first column.
      AddGridRow(grid,
                 {Trimmed(id), Trimmed(name), "", Trimmed(type), Trimmed(data), Trimmed(required), Trimmed(readOnly)});
      if (!rs.MoveNext() && rs.LastException().IsSet()) {
        error = rs.LastException().m_strError;
        break;
      }
    }
  }
  shared::CloseRs(rs);
  shared::CloseDb(db);
  grid.SetRedraw(true);
  if (!error.empty()) {
    shared::Error("GetAttributeList::" + error);
    return 0;
  }
  return 1;
}

int GetAttributes(const char*, SProcessingObject& object, int stateId, CSSDBGrid& grid, int focus) {
  ledgerin::OpenConnection();
  for (long row = 0; row < grid.GetRows(); ++row) {
    // The list must have been loaded by GetAttributeList, since the ids in the grid decide what is
    // read. A positive id gets its stored value, -1 the name of the received state, and other rows
    // are left as they are.
    const int id = IntCell(grid, row, kAttributeIdColumn);
    if (id > 0) {
      std::string value;
      ledgerin::GetAttributeValue(object.NumericID, object.CustomerID, object.Type, stateId, std::to_string(id), value);
      grid.SetCellText(row, kAttributeValueColumn, value);
    } else if (id == -1) {
      grid.SetCellText(row, kAttributeValueColumn, object.GetStateName(object.RecState));
    }
  }
  ledgerin::CloseConnection();
  if (grid.GetRows() > 0) grid.SetBookmark(QVariant(static_cast<qint32>(0)));
  grid.Refresh();
  if (focus) {
    grid.SetCol(kAttributeValueColumn);
    grid.setFocus();
  }
  return 1;
}

int CheckAttributes(CSSDBGrid& grid, int& stateId, bool& drop) {
  // A value still in an open editor would otherwise be checked in its old form.
  CommitGridEdit(grid);
  grid.SetRedraw(false);
  // drop is reset here, while stateId keeps the caller's value unless a Jump value names a state.
  drop = false;
  for (long row = 0; row < grid.GetRows(); ++row) {
    const std::string name = Cell(grid, row, kAttributeNameColumn);
    const std::string value = Trimmed(Cell(grid, row, kAttributeValueColumn));
    const int type = IntCell(grid, row, kAttributeTypeColumn);
    const std::string data = Trimmed(Cell(grid, row, kAttributeDataColumn));
    const int required = IntCell(grid, row, kAttributeRequiredColumn);
    std::string refusal;
    if (value.empty()) {
      // An empty value is refused only when the attribute is required; the type checks below see
      // just filled cells.
      if (required != 0) refusal = "Please enter valid data.\n" + name + " is required.";
    } else {
      // The checks work on a copy, so the cell keeps the text as the user typed it whatever they
      // do to their argument.
      std::string check = value;
      switch (type) {
        case kNumberAttribute:
          if (!shared::IsFloat(check, 1)) refusal = "Please enter a numeric value\nfor " + name;
          break;
        case kDateAttribute:
          if (!shared::IsDate(check)) refusal = "Please enter a valid date for\n" + name + " (DD/MM/YYYY) ";
          break;
        case kDateTimeAttribute:
          if (!shared::TimeIn(check) || !shared::IsDateTime(check))
            refusal = "Please enter a valid date for \n" + name + " (DD/MM/YYYY HH:MM) or\n (DD/MM/YYYY HH:MM:SS).";
          break;
        case kBarcodeAttribute:
          if (!IsValidBarcode(Upper(value), data)) refusal = "Please enter a valid barcode\nfor " + name;
          break;
        case kJumpAttribute:
          // The target state follows the first "@": "Next@5" sets stateId to 5. "Remove@12@DROP"
          // sets 12 and also drop, found in any case because the text is compared in capitals. A
          // Jump value without "@" changes neither.
          if (const auto at = value.find('@'); at != std::string::npos) {
            stateId = std::atoi(value.c_str() + at + 1);
            if (Upper(value.substr(at)).find("@DROP") != std::string::npos) drop = true;
          }
          break;
        default:
          break;
      }
    }
    if (!refusal.empty()) {
      // The first refusal ends the check, so the user gets one message and the cursor in the cell
      // that it speaks of.
      shared::Warning(refusal, kCaption);
      SelectValueCell(grid, row);
      grid.SetRedraw(true);
      return 0;
    }
  }
  grid.SetRedraw(true);
  return 1;
}

int ReadAttributeValue(shared::CDatabase& db, const SProcessingObject& object, int stateId,
                       const std::string& attribute, std::string& value, std::string& error) {
  value.clear();
  long id = 0;
  const int found = FindAttributeId(db, stateId, attribute, id, error);
  // A name that the state does not have is no error: the result is 1 with an empty value. Only a
  // failed query gives 0 and fills error.
  if (found <= 0) return found == 0 ? 1 : 0;
  shared::CRecordset rs(&db);
  if (shared::OpenRs(rs, shared::FormatSQL("SELECT Value FROM &1." + ValueTable(object) + ValueCondition(object) +
                                               " AND AttributeID = " + std::to_string(id),
                                           kProduction)) != 1) {
    error = rs.LastException().m_strError;
    return 0;
  }
  // An object without a stored row for this attribute also gives 1 with an empty value.
  if (!rs.IsEOF() && !rs.GetFieldValue(static_cast<short>(0), value)) {
    error = rs.LastException().m_strError;
    value.clear();
    return 0;
  }
  shared::CloseRs(rs);
  return 1;
}

long WriteAttributeValue(shared::CDatabase& db, const SProcessingObject& object, int stateId,
                         const std::string& attribute, const std::string& value, std::string& error) {
  long id = 0;
  const int found = FindAttributeId(db, stateId, attribute, id, error);
  // Unlike reading, writing needs the attribute to exist, so an unknown name becomes an error with
  // its own text. A failed query already carries the driver's text.
  if (found == 0) error = "The state " + std::to_string(stateId) + " has no attribute " + attribute + ".";
  if (found <= 0) return 0;
  const std::string table = "&1." + ValueTable(object);
  // The update is tried first; when it touches no row, the value does not exist yet and is
  // inserted below. LastRowCount speaks of the latest statement, so nothing may be executed
  // between the two.
  if (!db.ExecuteSQL(shared::FormatSQL("UPDATE " + table + " SET Value = " + QuotedText(value) +
                                           ValueCondition(object) + " AND AttributeID = " + std::to_string(id),
                                       kProduction))) {
    error = db.LastException().m_strError;
    return 0;
  }
  if (db.LastRowCount() == 0 && !db.ExecuteSQL(shared::FormatSQL(
                                    "INSERT INTO " + table + " (NumericID, CustomerID, AttributeID, Value) VALUES (" +
                                        std::to_string(object.NumericID) + ", " + QuotedText(object.CustomerID) + ", " +
                                        std::to_string(id) + ", " + QuotedText(value) + ")",
                                    kProduction))) {
    error = db.LastException().m_strError;
    return 0;
  }
  return id;
}

int StoreAttributes(shared::CDatabase& db, const SProcessingObject& object, int stateOnView, bool drop, CSSDBGrid& grid,
                    std::string& error) {
  if (drop) {
    // Only the values of attributes that belong to the state on view are deleted; those the object
    // has in other states remain. The values in the grid are not written in this case.
    if (db.ExecuteSQL(shared::FormatSQL("DELETE FROM &1." + ValueTable(object) + ValueCondition(object) +
                                            " AND AttributeID IN (SELECT AttributeID FROM &1.tblAttributes WHERE "
                                            "StateID = " +
                                            std::to_string(stateOnView) + ")",
                                        kProduction)))
      return 1;
    error = db.LastException().m_strError;
    return 0;
  }
  // The first failure ends the loop. This function neither commits nor rolls back, so undoing the
  // values already written is up to the owner of db.
  for (const auto& [id, value] : StoredValues(grid))
    if (WriteAttributeValue(db, object, stateOnView, std::to_string(id), value, error) == 0) return 0;
  return 1;
}

int UpdateAttributes(SProcessingObject& object, int& stateId, CSSDBGrid& grid) {
  // A drop takes the values of the state the grid shows, as it came in.
  const int stateOnView = stateId;
  bool drop = false;
  if (!CheckAttributes(grid, stateId, drop)) return 0;
  grid.SetRedraw(false);
  const long rows = grid.GetRows();
  if (drop) {
    ledgerin::OpenConnection();
    const int deleted = ledgerin::DeleteAttributeValues(object.NumericID, object.CustomerID, object.Type, stateOnView);
    ledgerin::CloseConnection();
    // The cells are emptied only after the deletion has reported success, so that the grid does
    // not show values as gone that are still stored.
    if (deleted)
      for (long row = 0; row < rows; ++row) grid.SetCellText(row, kAttributeValueColumn, "");
    grid.SetRedraw(true);
    return 1;
  }

  ledgerin::OpenConnection();
  for (const auto& [id, value] : StoredValues(grid)) {
    // The value is addressed by the id as text, as in GetAttributes, and a result of 0 is a
    // failure. That way out has to close the connection and restore drawing as well, because both
    // are normally done after the loop.
    if (ledgerin::SetAttributeValue(object.NumericID, object.CustomerID, object.Type, object.CurState,
                                    std::to_string(id), value) == 0) {
      ledgerin::CloseConnection();
      grid.SetRedraw(true);
      return 0;
    }
  }
  ledgerin::CloseConnection();
  grid.SetRedraw(true);
  return 1;
}

long ProcessKeyPress(CSSDBGrid& grid, int virtualKey, SKeyInfo& keyInfo) {
  const long row = hostrel::GetGridRow(&grid);
  if (virtualKey == kKeyF5) {
    // Template is indexed by grid row. A row that has no template gives -1, and neither the cell
    // nor the cursor changes.
    if (row < 0 || row >= static_cast<long>(keyInfo.Template.size())) return -1;
    grid.SetCellText(row, kAttributeValueColumn, keyInfo.Template[row]);
    MoveToNextValue(grid);
    return 1;
  }
  if (virtualKey != kKeyF3 || row < 0) return -1;
  // An empty type is turned away before atoi, which would read it as 0, a valid type code.
  const std::string typeText = Cell(grid, row, kAttributeTypeColumn);
  if (typeText.empty()) return -1;
  const int type = std::atoi(typeText.c_str());
  switch (type) {
    case kTextAttribute:
    case kNumberAttribute: {
      const std::string data = Trimmed(Cell(grid, row, kAttributeDataColumn));
      // Data holds the default of a Text or Number attribute. Without one the key does nothing,
      // and a value already typed stays.
      if (data.empty()) return -1;
      grid.SetCellText(row, kAttributeValueColumn, data);
      break;
    }
    case kDateAttribute:
    case kDateTimeAttribute: {
      std::string now = type == kDateAttribute ? ledgerin::GetCurDate() : ledgerin::GetCurDateTime();
      shared::IsDate(now);
      // The text put into the cell is also left in keyInfo, so the caller can use the same moment
      // without asking for the time again.
      keyInfo.CurDate = now;
      grid.SetCellText(row, kAttributeValueColumn, now);
      break;
    }
    case kUserNameAttribute:
      grid.SetCellText(row, kAttributeValueColumn, keyInfo.UserName);
      break;
    // A barcode has no default, so the cursor stays where it is. The list types fall through to
    // the default case instead: their value is unchanged, but the cursor moves on.
    case kBarcodeAttribute:
      return -1;
    case kComputeAttribute:
      EvaluateComputeRow(grid, row);
      break;
    default:
      break;
  }
  MoveToNextValue(grid);
  // The attribute's type tells the caller which default was applied; -1 is kept for a key that had
  // no effect.
  return type;
}

long ProcessRowChange(CSSDBGrid& grid, CSSDBDropDown& dropDown, long lastRow) {
  const int column = grid.GetCol();
  if (column < 0) return -1;
  // The cursor is always sent back to the value column. The -1 returned here matches no row, so if
  // the caller passes it in as lastRow next time, the row is set up afresh.
  if (column != kAttributeValueColumn) {
    grid.SetCol(kAttributeValueColumn);
    CommitGridEdit(grid);
    return -1;
  }
  const long row = hostrel::GetGridRow(&grid);
  // The same row needs no new setup; this also spares running a stored query again. The caller is
  // expected to keep the returned row and pass it in next time.
  if (row == lastRow) return lastRow;
  grid.SetRedraw(false);
  const int type = IntCell(grid, row, kAttributeTypeColumn);
  // A list's value is chosen from it, never typed.
  const bool list = type == kListAttribute || type == kSqlAttribute || type == kJumpAttribute;
  // The list is filled for the current row before it is attached to the column.
  if (list) PopulateDropDown(grid, dropDown);
  // The drop-down and the lock belong to the whole column, so both are set for each newly entered
  // row. Without the null pointer, a Text row entered after a List row would keep the list and the
  // lock of the row before it.
  hostrel::SetColumnDropDown(&grid, kAttributeValueColumn, list ? &dropDown : nullptr);
  hostrel::LockGridColumn(&grid, kAttributeValueColumn, list ? 1 : 0);
  grid.SetCol(kAttributeValueColumn);
  grid.SetRedraw(true);
  CommitGridEdit(grid);
  return row;
}

namespace {

// The dialog library's slide processing page binds the grid operations.
const platform::ExportRegistration kExports[] = {
    {"processing", "GetAttributeList", platform::Guarded<&GetAttributeList>, 2},
    {"processing", "GetAttributes", platform::Guarded<&GetAttributes>, 3},
    {"processing", "ProcessKeyPress", platform::Guarded<&ProcessKeyPress>, 8},
    {"processing", "ProcessRowChange", platform::Guarded<&ProcessRowChange>, 9},
    {"processing", "UpdateAttributes", platform::Guarded<&UpdateAttributes>, 10},
};

}  // namespace

}  // namespace processing
