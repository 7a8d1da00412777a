// The query builder's saved queries: one tblSQL row per query and one
// tblSqlStmts row per criteria row. Queries are listed to their owners in the
// private view (user 1 sees every query) and to everybody in the public view,
// which is read-only. A save of a query and its rows is one transaction, so a
// refused or failed save leaves the stored query as it was.
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/querybuilder/ElementQuery.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/querybuilder/DialogHelpers.h"
#include "platform/core/WaitCursor.h"

namespace panelry {
namespace {

using namespace query_dialog;

constexpr const char* kSaveChanges = "Do you want to save the changes?";
constexpr const char* kNameExists = "This query name already exists in the database. Please use another name.";
// Shown by WriteStatements for a row after the first whose connector cell is empty; it stops the
// save.
constexpr const char* kMissingConnector =
    "Please specify either AND or OR for criteria.\n(Click on the cell to modify).";

void AccessError() {
  shared::Error("Unable to access database: " + Config().database, kQueryBuilderCaption);
}

// Puts the configured database name in place of &1, so statements in this file name their tables
// as &1.tblSQL and the like.
std::string Sql(const std::string& text) {
  return shared::FormatSQL(text, Config().database);
}

// Runs a statement after the session option the saves set first.
bool Execute(shared::CDatabase& db, const std::string& sql) {
  ledgerin::SetSessionOption(db.hdbc(), 0, nullptr);
  // A failure is reported only through the result; the callers decide on the message and the
  // rollback.
  return db.ExecuteSQL(Sql(sql));
}

// Trimmed, so that ids and flags can be compared as plain texts and joined into tab-separated
// rows.
std::string FieldText(shared::CRecordset& rs, short column) {
  std::string text;
  rs.GetFieldValue(column, text);
  return Trimmed(text);
}

}  // namespace

// Reads the chosen row of the query list. The columns are 0 id, 1 name, 2 date, 3 shared and 4 sub
// type, the order in which FillQueryList selects and SetupQueryControls declares them.
std::string CAnalysisDlg::QueryListText(int column) {
  return Trimmed(hostrel::GetComboText(Combo(IDC_ANALYSIS_QUERY), column));
}

// Refills the query list for the current type and view. The result counts stored queries only, not
// the "<New Query>" row, and -1 means that the list was left as it was.
int CAnalysisDlg::FillQueryList() {
  platform::WaitCursor wait;
  hostrel::CSSDBCombo* combo = Combo(IDC_ANALYSIS_QUERY);
  if (!combo) return -1;
  shared::CDatabase db;
  if (!shared::OpenDb(db, Config().connect)) return -1;
  const bool series = criteria_.queryType == kKivSeriesQuery;
  std::string sql = Sql(std::string("SELECT SqlID, Name, ChangeDate, Shared, Subtype FROM &1.tblSQL WHERE Type = ") +
                        (series ? "1" : "0"));
  // The private list of user 7 for Kiv Series queries, for example, ends in "WHERE Type = 1 AND
  // OwnerID = 7 ORDER BY Name".
  if (publicView_)
    sql += " AND Shared = 1";
  else if (userId_ != "1")
    sql += " AND OwnerID = " + userId_;
  sql += " ORDER BY Name";
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly, sql, shared::CRecordset::readOnly)) {
    db.Close();
    return -1;
  }
  // Cleared only after the record set has opened, so a failed read keeps the old list.
  combo->SetRows(0);
  // The private view starts with "<New Query>" under the id "-1". Code that falls back to row 0
  // therefore lands on the new query there.
  if (!publicView_)
    hostrel::SSAddItem(combo, (std::string("-1\t") + kNewQueryName + "\t" + ledgerin::GetCurDate() + "\t0\t0").c_str(),
                       -1);
  int count = 0;
  for (; !rs.IsEOF(); rs.MoveNext()) {
    shared::CDBVariant date;
    rs.GetFieldValue(short{2}, date);
    const std::string row = FieldText(rs, 0) + "\t" + FieldText(rs, 1) + "\t" + shared::DBVDateToString(date) + "\t" +
                            FieldText(rs, 3) + "\t" + FieldText(rs, 4);
    hostrel::SSAddItem(combo, row.c_str(), -1);
    ++count;
  }
  rs.Close();
  db.Close();
  // The placeholder carries the id "-1" too, so choosing it loads no statements and the buttons
  // treat it as no saved query.
  if (publicView_ && count == 0)
    hostrel::SSAddItem(combo,
                       (std::string("-1\tNo public queries (of type ") + (series ? "Kiv Series" : "General") +
                        ") available\t\t0")
                           .c_str(),
                       -1);
  return count;
}

// Refills the list, chooses the query with the given id and takes the dialog's state from that
// row. An empty or unknown id chooses row 0. Callers that have just saved pass load as false,
// because the grid already holds the rows; after a delete or a change of view it must be true.
void CAnalysisDlg::RefreshQueryList(const std::string& id, bool load) {
  if (FillQueryList() == -1) return;
  hostrel::CSSDBCombo* combo = Combo(IDC_ANALYSIS_QUERY);
  long row = id.empty() ? -1 : hostrel::SSFindItem(combo, id, 0);
  // The hit is compared with the id once more, so that only an exact match is accepted.
  if (row < 0 || combo->CellText(row, 0) != id) row = 0;
  SelectRow(combo, static_cast<int>(row), 1);
  queryId_ = QueryListText(0);
  SetItemText(IDC_ANALYSIS_DATE, QueryListText(2));
  share_ = QueryListText(3) == "1" ? 1 : 0;
  applyAcross_ = QueryListText(4) == "1" ? 1 : 0;
  CheckItem(IDC_ANALYSIS_SHARE, share_);
  CheckItem(IDC_ANALYSIS_ACROSS, applyAcross_);
  if (load) LoadStatements(queryId_);
}

// By the time this runs the combo already shows the new choice, while queryId_, the grid and the
// check boxes still belong to the old query.
void CAnalysisDlg::OnQueryClicked() {
  hostrel::CSSDBCombo* combo = Combo(IDC_ANALYSIS_QUERY);
  if (!combo) return;
  const std::string chosen = Trimmed(combo->CellText(hostrel::GetComboRow(combo), 0));
  if (chosen == queryId_) return;
  const auto select = [this, combo](const std::string& id) {
    const long row = hostrel::SSFindItem(combo, id, 0);
    SelectRow(combo, static_cast<int>(row < 0 ? 0 : row), 1);
  };
  // The old query is shown again before the question, so that it is what the user sees while
  // deciding, and what stays chosen if the save fails or is cancelled.
  select(queryId_);
  if (!AskToSave()) return;
  // Looked up by id and not by row, since a save in AskToSave refills the list and may add a query
  // to it.
  select(chosen);
  queryId_ = QueryListText(0);
  SetItemText(IDC_ANALYSIS_DATE, QueryListText(2));
  share_ = QueryListText(3) == "1" ? 1 : 0;
  applyAcross_ = QueryListText(4) == "1" ? 1 : 0;
  CheckItem(IDC_ANALYSIS_SHARE, share_);
  CheckItem(IDC_ANALYSIS_ACROSS, applyAcross_);
  LoadStatements(queryId_);
  UpdateQueryButtons(true);
}

// Replaces the grid's rows with the stored ones of a query. The grid is emptied first, so the id
// "-1" or a failed read leaves it empty.
void CAnalysisDlg::LoadStatements(const std::string& id) {
  hostrel::CSSDBGrid* grid = Grid();
  if (!grid) return;
  ++filling_;
  grid->SetRows(0);
  --filling_;
  // "-1" needs its own test because IsWholeNumber accepts a leading minus. The other test keeps
  // anything but digits out of the statement below.
  if (id == "-1" || !IsWholeNumber(id)) return;
  platform::WaitCursor wait;
  shared::CDatabase db;
  if (!shared::OpenDb(db, Config().connect)) return;
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly,
               Sql("SELECT Connector, CriteriaName, Operator, Value, LeftBracketCount, RightBracketCount FROM "
                   "&1.tblSqlStmts WHERE SqlID = " +
                   id + " ORDER BY StmtIndex ASC"),
               shared::CRecordset::readOnly))
    return;
  // All rows are read before any is added: the bracket check needs the number of rows, and the
  // connection can be closed before the grid is filled.
  std::vector<std::array<std::string, 6>> stored;
  for (; !rs.IsEOF(); rs.MoveNext()) {
    std::array<std::string, 6> cells;
    for (short c = 0; c < 6; ++c) cells[static_cast<std::size_t>(c)] = FieldText(rs, c);
    stored.push_back(std::move(cells));
  }
  rs.Close();
  db.Close();
  // A count that is no small whole number is no count the builder wrote.
  const auto count = [](const std::string& text) {
    // An empty field counts as 0 and "12" as 12, while "1234" or "x" gives -1, which lies outside
    // the range of a valid bracket count.
    const std::string t = Trimmed(text);
    if (t.empty()) return 0;
    return t.size() <= 3 && IsWholeNumber(t) ? std::atoi(t.c_str()) : -1;
  };
  grid->SetRedraw(false);
  int stale = 0, firstStale = -1;
  const int rows = static_cast<int>(stored.size());
  for (int row = 0; row < rows; ++row) {
    // The names follow the column order of the SELECT above; a change to one needs the same change
    // to the other.
    const auto& [connector, name, op, value, left, right] = stored[static_cast<std::size_t>(row)];
    // Every cell is checked as a typed one is: a row that the builder would
    // not have written is shown as stale, without the cells that are wrong.
    const int l = count(left), r = count(right);
    const bool wellFormed = CElementCriteria::IsWellFormedStoredRow(connector, row == 0, name, op, l, r, rows);
    // The stored value goes in twice, as the shown text and as the key, because WriteStatements
    // keeps one value for both kinds of row. A nonzero result counts the row as stale. Badly
    // formed rows are still added, so the query keeps its number of rows and the user can see
    // which ones to replace.
    if (AddCriteriaRow(CElementCriteria::IsStoredConnector(connector, row == 0) ? connector : "", name, op,
                       wellFormed ? value : kStaleValue, CElementCriteria::IsStoredBracketCount(l, rows) ? l : 0,
                       CElementCriteria::IsStoredBracketCount(r, rows) ? r : 0, value, wellFormed ? 1 : 2)) {
      if (firstStale < 0) firstStale = row;
      ++stale;
    }
  }
  grid->SetRedraw(true);
  if (grid->GetRows() > 0) hostrel::SetGridRow(grid, 0);
  // Told only after drawing is on again, so the highlighted row is visible behind the message.
  if (stale) ShowStaleValues(stale, firstStale);
}

// Only the first stale row is selected, even when the message gives a higher count.
void CAnalysisDlg::ShowStaleValues(int count, int firstRow) {
  SelectOnly(firstRow);
  shared::Error(count == 1 ? std::string("The highlighted statement has a value that no longer exists in the database.")
                           : std::to_string(count) +
                                 " statements in this query have values that no longer exist in the database.",
                kQueryBuilderCaption);
}

// Returns 1 when the caller may go on: nothing was changed, the user declined, or the save
// succeeded. After a "no" modified_ is still set; callers clear it through
// UpdateQueryButtons(true) once the other query is in place.
int CAnalysisDlg::AskToSave() {
  if (!modified_) return 1;
  // Brings the dialog's frame back first, so the question does not appear for a window the user
  // cannot see.
  hostrel::CtrlDlg(hostrel::CtrlRestoreFrame, hostrel::ElementQuerySlot, "");
  if (shared::YesNo(kSaveChanges, kQueryBuilderCaption) != platform::IDYES) return 1;
  return SaveQuery();
}

// A query that was never stored goes through the name prompt, and cancelling that counts as a
// failed save. A stored one is updated in place and the list refreshed without reloading the grid.
int CAnalysisDlg::SaveQuery() {
  CommitPendingEdit();
  if (queryId_ == "-1") return SaveNewQuery(1);
  if (!UpdateQuery()) return 0;
  RefreshQueryList(queryId_, false);
  UpdateQueryButtons(true);
  return 1;
}

// Stores a query under a new name and makes it the current one. With withStatements set it takes
// the grid's rows; without, it creates an empty query and clears the grid.
int CAnalysisDlg::SaveNewQuery(int withStatements) {
  platform::WaitCursor wait;
  std::string name;
  // Asked before the connection is opened, so no transaction stays open while the user types.
  if (!PromptQueryName(name, 1)) return 0;
  shared::CDatabase db;
  if (!shared::OpenDb(db, Config().connect)) return 0;
  // The flag tell is false where the failing step is not to be followed by the general access
  // message, as with WriteStatements, which has already shown its own.
  const auto fail = [&db](bool tell) {
    db.Rollback();
    db.Close();
    if (tell) AccessError();
    return 0;
  };
  if (!db.BeginTrans()) return fail(true);
  const long id = ledgerin::GetNextIndex(db.hdbc(), "NumSQLs", 1, Config().database);
  if (id == 0) return fail(false);
  const std::string sqlId = std::to_string(id);
  // Changes name in place for use inside the quotes; from here on it is SQL text and not the name
  // as entered.
  shared::PreProcess(name);
  // A new query starts unshared whatever the Share box says, while the apply-across setting is
  // carried over.
  if (!Execute(db, "INSERT INTO &1.tblSQL(SqlID, Name, ChangeDate, OwnerID, Shared, Type, SubType) VALUES(" + sqlId +
                       ", '" + name + "', '" + ledgerin::GetCurDate() + "', " + userId_ + ", 0, " +
                       (criteria_.queryType == kKivSeriesQuery ? "1" : "0") + ", " + (applyAcross_ ? "1" : "0") + ")"))
    return fail(true);
  if (withStatements && !WriteStatements(sqlId, db)) return fail(false);
  if (!db.CommitTrans()) return fail(true);
  db.Close();
  // Done only after the commit, so a failed save leaves the user's rows in the grid; queryId_
  // changes after it for the same reason.
  if (!withStatements) {
    ++filling_;
    if (Grid()) Grid()->SetRows(0);
    --filling_;
  }
  queryId_ = sqlId;
  RefreshQueryList(sqlId, false);
  UpdateQueryButtons(true);
  return 1;
}

// Updates the date, the two flags and the rows of the current query; its name, owner and type
// stay. The rows are deleted and written again in the same transaction, so a refusal halfway
// brings the old ones back.
int CAnalysisDlg::UpdateQuery() {
  platform::WaitCursor wait;
  shared::CDatabase db;
  if (!shared::OpenDb(db, Config().connect)) return 0;
  const auto fail = [&db](bool tell) {
    db.Rollback();
    db.Close();
    if (tell) AccessError();
    return 0;
  };
  if (!db.BeginTrans()) return fail(true);
  if (!Execute(db, "UPDATE &1.tblSQL SET ChangeDate = '" + ledgerin::GetCurDate() + "' , Shared = " +
                       (share_ ? "1" : "0") + ", SubType = " + (applyAcross_ ? "1" : "0") + " WHERE SqlID = " + queryId_))
    return fail(true);
  if (!WriteStatements(queryId_, db)) return fail(false);
  if (!db.CommitTrans()) return fail(true);
  db.Close();
  return 1;
}

// Replaces all stored rows of the query by those in the grid. On 0 the message has already been
// shown, but some rows may be deleted or written, so the caller must roll back.
int CAnalysisDlg::WriteStatements(const std::string& id, shared::CDatabase& db) {
  hostrel::CSSDBGrid* grid = Grid();
  if (!grid) return 0;
  if (!Execute(db, "DELETE FROM &1.tblSqlStmts WHERE SqlID = " + id)) {
    AccessError();
    return 0;
  }
  for (int row = 0; row < grid->GetRows(); ++row) {
    std::string cells[7];
    for (int c = 0; c < 7; ++c) cells[c] = Trimmed(grid->CellText(row, c));
    // The first row's connector cell is empty in the grid, so the held connector is stored in its
    // place. It may itself be empty; later rows must have one.
    std::string connector = row == 0 ? Trimmed(criteria_.heldConnector) : cells[kConnectorCol];
    if (row > 0 && connector.empty()) {
      shared::Error(kMissingConnector, kQueryBuilderCaption);
      SelectOnly(row);
      return 0;
    }
    const std::string& key = cells[kKeyCol];
    // Numbers and annotations are stored as shown, everything else by its key. A row with the key
    // "Float" and the value "1.5" stores "1.5", while a gene group with the key "12" stores "12"
    // and not its name.
    const std::string& value = IsNumericKind(key) || IsAnnotationKind(key) ? cells[kValueCol] : key;
    // StmtIndex is the grid row, and LoadStatements sorts by it to restore the order. Brackets are
    // stored as counts, so "((" becomes 2.
    const std::string sql =
        "INSERT INTO &1.tblSqlStmts ( SqlID, StmtIndex, LeftBracketCount, RightBracketCount, Connector, "
        "CriteriaName, Operator, Value ) VALUES(" +
        id + "," + std::to_string(row) + "," + std::to_string(cells[kLeftCol].size()) + "," +
        std::to_string(cells[kRightCol].size()) + "," + shared::TickDelimString(connector) + "," +
        shared::TickDelimString(cells[kNameCol]) + "," + shared::TickDelimString(cells[kOperatorCol]) + "," +
        shared::TickDelimString(value) + ")";
    if (!Execute(db, sql)) {
      AccessError();
      return 0;
    }
  }
  return 1;
}

// Asks until the user cancels, which gives 0, or enters a name that no query is found under. On
// success name holds the trimmed entry.
int CAnalysisDlg::PromptQueryName(std::string& name, int mode) {
  for (;;) {
    CNamePromptDlg prompt(name, mode, this);
    if (prompt.DoModal() != platform::IDOK) return 0;
    const std::string entered = Trimmed(prompt.GetName());
    // An entry equal to the name offered, apart from case, is asked for again without a message.
    // On a rename that is the unchanged name.
    if (SameNoCase(entered, name)) continue;
    name = entered;
    // The search covers the names of all owners and both types, not just the queries listed.
    if (QueryIdForName("SELECT SqlID FROM &1.tblSQL WHERE Name = '" + shared::PreProcess(name.c_str()) + "'") == 0)
      return 1;
    shared::Error(kNameExists, kQueryBuilderCaption);
  }
}

// Runs a statement that selects an id, with &1 for the database, and returns the first row's
// value. The result is 0 when no row matches and also when the connection or the query fails.
long CAnalysisDlg::QueryIdForName(const std::string& sql) {
  shared::CDatabase db;
  if (!shared::OpenDb(db, Config().connect)) return 0;
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly, Sql(sql), shared::CRecordset::readOnly)) return 0;
  const long id = rs.IsEOF() ? 0 : std::atol(FieldText(rs, 0).c_str());
  rs.Close();
  return id;
}

// Delete, Rename and Copy need a stored query, so they are off for the id "-1". Pass false to keep
// unsaved changes marked, as OnRename does.
void CAnalysisDlg::UpdateQueryButtons(bool clearModified) {
  if (clearModified) EnableSave(false);
  const bool saved = queryId_ != "-1";
  EnableDelete(saved);
  EnableRename(saved);
  EnableCopy(saved);
  // New is enabled here whatever the view or the user's rights, so OnViewChanged and
  // SetupQueryControls must switch their buttons off after calling this.
  EnableNew(true);
}

void CAnalysisDlg::OnNew() {
  platform::WaitCursor wait;
  // An unsaved query is stored under a name together with its rows. From a stored one the changes
  // are offered for saving first, because SaveNewQuery(0) then empties the grid.
  if (queryId_ == "-1")
    SaveNewQuery(1);
  else if (AskToSave() == 1)
    SaveNewQuery(0);
}

void CAnalysisDlg::OnCopy() {
  if (queryId_ == "-1") {
    shared::Error("Please select a valid query to copy.", kQueryBuilderCaption);
    return;
  }
  // Copies what the grid shows, including changes not yet saved; the stored query it came from is
  // left alone.
  SaveNewQuery(1);
}

void CAnalysisDlg::OnRename() {
  if (queryId_ == "-1") {
    shared::Error("Please select a valid query to rename.", kQueryBuilderCaption);
    return;
  }
  platform::WaitCursor wait;
  std::string name = QueryListText(1);
  if (!PromptQueryName(name, 2)) return;
  shared::CDatabase db;
  if (!shared::OpenDb(db, Config().connect)) return;
  shared::PreProcess(name);
  if (!Execute(db, "UPDATE &1.tblSQL SET Name = '" + name + "', ChangeDate = '" + ledgerin::GetCurDate() +
                       "' WHERE SqlID = " + queryId_)) {
    db.Close();
    AccessError();
    return;
  }
  db.Close();
  RefreshQueryList(queryId_, false);
  // Only the name and date were stored, so changed rows still count as unsaved and Save keeps its
  // state.
  UpdateQueryButtons(false);
}

void CAnalysisDlg::OnDelete() {
  if (queryId_ == "-1") {
    shared::Error("Please select a query to delete.", kQueryBuilderCaption);
    return;
  }
  if (shared::YesNo("Are you sure you want to delete this query?", kQueryBuilderCaption) != platform::IDYES) return;
  platform::WaitCursor wait;
  shared::CDatabase db;
  if (!shared::OpenDb(db, Config().connect)) return;
  // The chain stops at the first step that fails, and whatever was deleted until then is rolled
  // back.
  if (!db.BeginTrans() || !Execute(db, "DELETE FROM &1.tblSqlStmts WHERE SqlID = " + queryId_) ||
      !Execute(db, "DELETE FROM &1.tblSQL WHERE SqlID = " + queryId_) || !db.CommitTrans()) {
    db.Rollback();
    db.Close();
    AccessError();
    return;
  }
  db.Close();
  hostrel::CSSDBCombo* combo = Combo(IDC_ANALYSIS_QUERY);
  const long row = hostrel::GetComboRow(combo);
  // Read before the refresh rebuilds the list. The query above the deleted one becomes current;
  // without one, the empty id makes RefreshQueryList take row 0. The load then replaces the
  // deleted query's rows in the grid.
  const std::string before = row > 0 ? Trimmed(combo->CellText(row - 1, 0)) : "";
  RefreshQueryList(before, true);
  UpdateQueryButtons(true);
}

void CAnalysisDlg::OnShareClicked() {
  // Only noted here; UpdateQuery writes it, so sharing takes effect with the next save.
  share_ = IsItemChecked(IDC_ANALYSIS_SHARE) ? 1 : 0;
  MarkModified();
}

void CAnalysisDlg::OnApplyAcrossSeriesClicked() {
  applyAcross_ = IsItemChecked(IDC_ANALYSIS_ACROSS) ? 1 : 0;
  MarkModified();
}

void CAnalysisDlg::OnViewChanged() {
  hostrel::CSSDBCombo* view = Combo(IDC_ANALYSIS_VIEWKIND);
  if (!view) return;
  const long chosen = hostrel::GetComboRow(view);
  // The public view is read-only, so only leaving the private one asks about changes. If the save
  // fails, the combo goes back to row 0, the private view.
  if (!publicView_ && !AskToSave()) {
    SelectRow(view, 0, 0);
    return;
  }
  if ((chosen == 1) == publicView_) return;
  // Must be set before the refresh, because FillQueryList picks its filter by it.
  publicView_ = chosen == 1;
  RefreshQueryList("", true);
  UpdateQueryButtons(true);
  FillCategoryList();
  EnableItem(IDC_ANALYSIS_SHARE, !publicView_);
  // Copy is not among these: it writes a new query and does not touch the public one.
  if (publicView_)
    for (int id : {IDC_ANALYSIS_NEW, IDC_ANALYSIS_SAVE, IDC_ANALYSIS_DELETE, IDC_ANALYSIS_RENAME}) EnableItem(id, false);
  else
    EnableNew(true);
}

void CAnalysisDlg::OnTypeChanged() {
  hostrel::CSSDBCombo* type = Combo(IDC_ANALYSIS_TYPE);
  if (!type) return;
  // The combo's rows match the type constants, 0 General and 1 Kiv Series, which is why queryType
  // can serve as a row number when the choice is taken back.
  const int chosen = hostrel::GetComboRow(type) != 0 ? kKivSeriesQuery : kGeneralQuery;
  if (chosen == criteria_.queryType) return;
  if (publicView_ || AskToSave() == 1)
    SetQueryType(chosen);
  else
    SelectRow(type, criteria_.queryType, 0);
}

void CAnalysisDlg::ApplyQueryType() {
  criteria_.queryType = hostrel::GetComboRow(Combo(IDC_ANALYSIS_TYPE)) > 0 ? kKivSeriesQuery : kGeneralQuery;
  // The general frame holds the entry controls of both types, so only the
  // series frame and its check come and go.
  const bool series = criteria_.queryType == kKivSeriesQuery;
  ShowItem(IDC_ANALYSIS_SERIESFRAME, series);
  ShowItem(IDC_ANALYSIS_ACROSS, series);
}

// Sets up the combos once: columns first, then fixed entries and first choices, then the handlers,
// and last the lists that depend on type and view.
void CAnalysisDlg::SetupQueryControls() {
  SetColumns(Combo(IDC_ANALYSIS_TYPE), {{"Type", true}}, 0);
  SetColumns(Combo(IDC_ANALYSIS_VIEWKIND), {{"View", true}}, 0);
  SetColumns(Combo(IDC_ANALYSIS_QUERY),
             {{"ID", false}, {"Name", true}, {"Date", true}, {"Shared", true}, {"Sub Type", true}}, 1);
  SetColumns(Combo(IDC_ANALYSIS_CONNECTOR), {{"Bool", true}}, 0);
  SetColumns(Combo(IDC_ANALYSIS_CRITERIA), {{"Criteria Num", false}, {"Criteria", true}}, 1);
  SetColumns(Combo(IDC_ANALYSIS_PROPERTY), {{"PropertyNum", false}, {"Property", true}}, 1);
  SetColumns(Combo(IDC_ANALYSIS_OPERATOR), {{"Operator", true}}, 0);
  SetColumns(Combo(IDC_ANALYSIS_VALUE), {{"Value", true}, {"ID", false}, {"FullID", false}}, 0);
  SetColumns(Combo(IDC_ANALYSIS_SORT), {{"Sort", true}}, 0);
  // The order matters: "and" must be row 1 for the default below and for UpdateConnectorEntry.
  for (const char* connector : {"or", "and"}) hostrel::SSAddItem(Combo(IDC_ANALYSIS_CONNECTOR), connector, -1);
  SelectRow(Combo(IDC_ANALYSIS_CONNECTOR), 1, 0);
  for (const char* view : {"Private Queries", "Public Queries"})
    hostrel::SSAddItem(Combo(IDC_ANALYSIS_VIEWKIND), view, -1);
  SelectRow(Combo(IDC_ANALYSIS_VIEWKIND), 0, 0);
  publicView_ = false;
  for (const char* type : {"General", "Kiv Series"}) hostrel::SSAddItem(Combo(IDC_ANALYSIS_TYPE), type, -1);
  SelectRow(Combo(IDC_ANALYSIS_TYPE), 0, 0);
  const auto onClick = [this](int id, void (CAnalysisDlg::*handler)()) {
    if (hostrel::CSSDBCombo* combo = Combo(id))
      QObject::connect(combo->Table(), &QTableView::clicked, this, [this, handler] { (this->*handler)(); });
  };
  onClick(IDC_ANALYSIS_TYPE, &CAnalysisDlg::OnTypeChanged);
  onClick(IDC_ANALYSIS_VIEWKIND, &CAnalysisDlg::OnViewChanged);
  onClick(IDC_ANALYSIS_QUERY, &CAnalysisDlg::OnQueryClicked);
  onClick(IDC_ANALYSIS_CRITERIA, &CAnalysisDlg::OnCategoryChanged);
  onClick(IDC_ANALYSIS_PROPERTY, &CAnalysisDlg::OnPropertyChanged);
  onClick(IDC_ANALYSIS_VALUE, &CAnalysisDlg::OnValueListClick);
  if (hostrel::CSSDBCombo* value = Combo(IDC_ANALYSIS_VALUE)) {
    value->SetListAutoValidate(false);
    QObject::connect(value, &hostrel::CSSDBCombo::TextChanged, this, [this] { OnValueTextChanged(); });
  }
  if (auto* up = ItemAs<QPushButton>(IDC_ANALYSIS_UP)) up->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
  if (auto* down = ItemAs<QPushButton>(IDC_ANALYSIS_DOWN)) down->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
  // The type must be known before the refresh, which lists only queries of that type.
  ApplyQueryType();
  RefreshQueryList("", false);
  UpdateQueryButtons(true);
  FillCategoryList();
  FillSortList();
  // Comes last, since UpdateQueryButtons above has just enabled New.
  if (noWriteAccess_)
    for (int id : {IDC_ANALYSIS_NEW, IDC_ANALYSIS_SAVE, IDC_ANALYSIS_COPY, IDC_ANALYSIS_DELETE, IDC_ANALYSIS_RENAME})
      EnableItem(id, false);
}

}  // namespace panelry
