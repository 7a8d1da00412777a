// How the searches build their statements and fill their choice lists.

#include <QString>
#include <QTableView>
#include <cstdlib>

#include "common/Ledgerin.h"
#include "platform/core/WaitCursor.h"
#include "search/seekwell/SearchFrame.h"

namespace seekwell {

namespace {

// Takes a copy because Trim works in place and callers pass text they want to keep.
std::string TrimmedCopy(std::string text) {
  shared::Trim(text);
  return text;
}

using shared::TrimRight;

bool SameNoCase(const std::string& a, const std::string& b) {
  return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// Trailing line ends are removed from the driver's message so that the box doesn't end in blank
// lines.
void ShowDatabaseError(const shared::CDBException& e) {
  std::string message = e.m_strError;
  while (!message.empty() && message.back() == '\n') message.pop_back();
  shared::Error("Database Error: " + message);
}

}  // namespace

// --- Statements ---

void SearchStatement::Add(const std::string& condition) {
  // The first condition opens the WHERE clause and later ones continue it, so callers pass bare
  // conditions. One that contains OR has to bring its own brackets.
  text_ += where_ ? " AND " : " WHERE ";
  text_ += condition;
  where_ = true;
}

// Makes text literal inside a quoted LIKE pattern. A quote is doubled, and wildcards and the
// escape character itself get a "!" in front: 50%_o'x becomes 50!%!_o''x. The pattern needs the
// kLikeEscape clause after it, as both callers here add.
std::string LikeText(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\'') {
      out += "''";
      continue;
    }
    if (c == '!' || c == '%' || c == '_' || c == '[') out += '!';
    out += c;
  }
  return out;
}

std::string TypedSearchText(const std::string& typed) {
  return QString::fromStdString(TrimmedCopy(typed)).toUpper().toStdString();
}

// Folds the column but not the text, so the text must arrive in upper case, as TypedSearchText
// returns it. Column Kiv.Name and text AB give UPPER(Kiv.Name) LIKE '%AB%' plus the escape clause.
std::string ContainsCondition(const std::string& column, const std::string& text) {
  return "UPPER(" + column + ") LIKE '%" + LikeText(text) + "%'" + kLikeEscape;
}

// Case counts here. A caller that wants it ignored folds both column and prefix, as
// ProjectNodeIdsSql does on request. An empty prefix leaves just "%".
std::string BeginsWithCondition(const std::string& column, const std::string& prefix) {
  return column + " like '" + LikeText(prefix) + "%'" + kLikeEscape;
}

// The date must come without a time, since one is added here. "Before" ends at the day's first
// moment and "after" starts past dayEnd, so neither includes the day itself. dayEnd is appended
// directly and has to bring its own leading space.
std::string DateCondition(const std::string& column, const std::string& date, int relation, const char* dayEnd) {
  switch (relation) {
    case DateBefore:
      return column + " <'" + date + " 12:00:00 AM'";
    case DateOn:
      return column + " between '" + date + " 12:00:00 AM' and '" + date + dayEnd + "'";
    default:
      return column + " >'" + date + dayEnd + "'";
  }
}

// Trims the text in place and, if it is a date, cuts it at the first blank: " 3/4/2020 10:15 "
// becomes "3/4/2020". An invalid text is left trimmed but otherwise as typed.
DateCheck CheckSearchDate(std::string& text) {
  shared::Trim(text);
  if (text.empty()) return DateCheck::Empty;
  std::string date = text;
  if (!shared::IsDate(date)) return DateCheck::Invalid;
  auto blank = date.find(' ');
  if (blank != std::string::npos) date.erase(blank);
  text = date;
  return DateCheck::Valid;
}

// Empty or non-numeric text gives 0, the same value as the "all" rows carry.
int IdOf(const std::string& text) {
  return std::atoi(text.c_str());
}

// Joins the first column of the rows into a list for an IN clause, skipping blank values: 4, blank
// and 7 with a comma as separator give "4,7". True with an empty list means that nothing was
// found; false means that the read failed.
bool CollectIds(const std::string& connect, const std::string& sql, std::string& list, const std::string& separator) {
  list.clear();
  shared::CDatabase db;
  if (!shared::OpenDb(db, connect)) return false;
  shared::CRecordset rs(&db);
  bool ok = shared::OpenRs(rs, sql) == 1;
  while (ok && !rs.IsEOF()) {
    std::string value;
    if (!rs.GetFieldValue(static_cast<short>(0), value)) {
      ok = false;
      ShowDatabaseError(rs.LastException());
      break;
    }
    value = TrimmedCopy(value);
    if (!value.empty()) {
      if (!list.empty()) list += separator;
      list += value;
    }
    // A false result alone may just be the end of the rows; a set exception tells a real failure
    // from it.
    if (!rs.MoveNext() && rs.LastException().IsSet()) {
      ok = false;
      ShowDatabaseError(rs.LastException());
    }
  }
  // A partly read list is dropped, so a caller that tests just for an empty list never searches
  // with some of the ids.
  if (!ok) list.clear();
  shared::CloseRs(rs);
  shared::CloseDb(db);
  return ok;
}

// --- Choice lists ---

std::string AllTreesRow() {
  return std::string("0\t") + kAllTrees;
}

std::string AllNodesRow() {
  // Four cells to fit the node combo's columns: id 0, a blank label, the shown text and a blank
  // full label.
  return std::string("0\t \t") + kAllNodes + "\t ";
}

// True for an empty cell as well as "0", because the lists filled by FillComboRows leave the id of
// their "all" row empty.
bool IsAllChoice(const std::string& id) {
  return IdOf(TrimmedCopy(id)) == 0;
}

// Replaces the columns there were. Each new one goes in at the current count, so the order given
// is the column numbering that the callers use.
void SetColumns(CSSDataWidget& control, std::initializer_list<std::pair<const char*, bool>> columns) {
  control.GetColumns().RemoveAll();
  for (const auto& [caption, visible] : columns) {
    hostrel::CSSColumn column = control.GetColumns().Add(control.GetCols());
    column.SetCaption(caption);
    column.SetVisible(visible);
  }
}

bool FillComboRows(shared::CDatabase& db, CSSDBCombo* combo, const std::string& allRow, const std::string& sql) {
  if (!combo) return false;
  shared::CRecordset rs(&db);
  // Returns before the old rows are removed, so a query that can't be opened leaves the list as it
  // was.
  if (shared::OpenRs(rs, sql) != 1) return false;
  combo->SetRedraw(false);
  while (combo->GetRows() > 0) combo->RemoveItem(combo->GetRows() - 1);
  hostrel::SSAddItem(combo, allRow.c_str(), -1);
  bool ok = true;
  const short columns = rs.GetODBCFieldCount();
  while (!rs.IsEOF()) {
    std::string row;
    for (short c = 0; c < columns && ok; ++c) {
      std::string value;
      if (!rs.GetFieldValue(c, value)) {
        ok = false;
        break;
      }
      if (c > 0) row += '\t';
      row += TrimmedCopy(value);
    }
    if (!ok) break;
    hostrel::SSAddItem(combo, row.c_str(), -1);
    if (!rs.MoveNext() && rs.LastException().IsSet()) ok = false;
  }
  // Has to come before CloseRs, as the error is read from the recordset. Rows added before the
  // failure stay in the list.
  if (!ok) ShowDatabaseError(rs.LastException());
  combo->SetRedraw(true);
  shared::CloseRs(rs);
  hostrel::SelectComboItem(combo, "", 0);
  return ok;
}

void ShowChosenRow(CSSDBCombo* combo) {
  if (!combo) return;
  // The combo is the context object, so the connection ends with it.
  QObject::connect(combo->Table(), &QTableView::clicked, combo, [combo] {
    combo->SetText(combo->CellText(hostrel::GetComboRow(combo), hostrel::ComboDisplayColumn(*combo)));
  });
}

void MakeUnboundCombo(CSSDBCombo* combo, CDBQueryResults& cache, int displayColumn) {
  if (!combo) return;
  ShowChosenRow(combo);
  combo->SetDataMode(CSSDataWidget::UnboundMode);
  combo->setEnabled(true);
  combo->SetListAutoValidate(false);
  combo->SetDataFieldList("Column " + std::to_string(displayColumn));
  hostrel::ConnectUnboundControl(*combo, cache);
}

void FillUnboundList(CDBQueryResults& cache, CSSDBCombo* combo, const std::string& databases, const std::string& sql,
                     const std::string& allRow) {
  if (!combo) return;
  cache.ASyncOpen(databases, sql, combo, nullptr);
  // The lists are short; the "all" row goes in once every row is.
  cache.WaitForDoneEvent();
  // A query that brought no columns leaves the cache without a shape; the combo's column count
  // gives it one, so that the "all" row has cells to go into.
  if (cache.NumCols() == 0) cache.Init(combo->GetCols());
  hostrel::InsertUnboundRow(*combo, &cache, allRow, -1, 1);
  hostrel::SelectUnboundComboItem(combo, 0, cache);
}

// --- Groups and trees offered ---

std::string OfferedGroupsCondition(int userId, bool everyGroupForUserOne) {
  if (everyGroupForUserOne && userId == 1) return {};
  // The OR stands without brackets, so this has to remain the whole WHERE clause of the statement
  // it is put into.
  return " WHERE OwnerID = " + shared::itos(userId) + " OR Shared = 1";
}

std::string ProjectTreesSql(int userId) {
  // The inner join limits the list to trees for which the user has a privilege row.
  return "SELECT NumericId, Name FROM &1.tblObjectTree ObjectTree, &1.tblProjectPrivilege ProjectPrivilege "
         "WHERE ObjectTree.NumericID = ProjectPrivilege.TreeID AND UserID = " +
         shared::itos(userId) + " ORDER BY Name ";
}

std::string ProjectNodesSql(int treeId, const char* nodeTable) {
  return std::string("SELECT NumericID, NodeLabel, Description, FullNodeLabel FROM ") + nodeTable +
         " WHERE TreeID = " + shared::itos(treeId) + " ORDER BY Description";
}

std::string ProjectNodeIdsSql(int treeId, const std::string& fullLabel, bool upperCase, const char* nodeTable) {
  // The "all nodes" row passes a single blank as its label. Trimmed, it becomes an empty prefix
  // and matches the labels of the whole tree.
  std::string label = TrimRight(fullLabel);
  std::string sql =
      std::string("SELECT NumericId from ") + nodeTable + " WHERE TreeID = " + shared::itos(treeId) + " AND ";
  if (upperCase)
    return sql + BeginsWithCondition("UPPER(FullNodeLabel)", QString::fromStdString(label).toUpper().toStdString());
  return sql + BeginsWithCondition("FullNodeLabel", label);
}

// --- Batch barcodes ---

void BatchBarcodeTyped(platform::ui::Dialog& dialog, CSSDBCombo* combo, int searchButton, const char* allText,
                       const char* caption) {
  constexpr int kBarcodeLength = 8;
  if (!combo) return;
  std::string text = TrimRight(combo->GetText());
  // The "all" text is no barcode and is left alone, with the button as it was.
  if (SameNoCase(text, allText)) return;
  // Disabled first and enabled again at the end, so the early return for a short text leaves it
  // disabled.
  dialog.EnableItem(searchButton, false);
  const std::string current = TrimRight(hostrel::GetComboText(combo, 1));
  const auto n = static_cast<int>(text.size());
  if (n < kBarcodeLength) return;
  if (n == kBarcodeLength) {
    // A full barcode is looked up just when it differs from the current row's, which avoids a
    // second search of the list for the same text.
    if (!SameNoCase(text, current)) {
      long row;
      {
        // The inner block ends the wait cursor before a warning can come up.
        platform::WaitCursor wait;
        row = hostrel::SSFindItem(combo, text, 1);
      }
      if (row < 0) {
        shared::Warning("Requested Plate Group not found.", caption);
        combo->SetText(current);
      } else {
        combo->SetListAutoValidate(false);
        // The row is set before the text, so that the current row's barcode and the shown text
        // agree.
        hostrel::SetComboRow(combo, static_cast<int>(row));
        combo->SetText(text);
        combo->SetSelStart(0);
        combo->SetSelLength(kBarcodeLength);
      }
    }
  } else {
    // More than eight characters can't be a barcode, so the text goes back to the current row's
    // and is selected, ready to be typed over.
    combo->SetText(current);
    combo->SetSelStart(0);
    combo->SetSelLength(kBarcodeLength);
  }
  dialog.EnableItem(searchButton, true);
}

}  // namespace seekwell
