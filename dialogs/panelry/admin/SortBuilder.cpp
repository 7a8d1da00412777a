// The Sort Builder: named sort orders of element lists, each an ordered list
// of element-query fields with a direction, owned by a user and optionally
// shared. The element display reads them back as ORDER BY lists.

#include <QAbstractItemModel>
#include <QApplication>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogmanager/Hostrel.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/admin/Admin.h"
#include "dialogs/panelry/core/Core.h"
#include "platform/core/WaitCursor.h"

namespace panelry {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;
using platform::ui::LPARAM;
using platform::ui::LRESULT;
using platform::ui::WPARAM;

// Replaces &1 in the SQL of this dialog through FormatSQL.
constexpr const char* kConfigDb = "KIVConfig";
constexpr int kSortBuilderHelp = 71;
// Zero-based column of the Selected grid that holds ASC or DESC. It must match the order in which
// OnInitDialog adds the columns.
constexpr int kDirectionColumn = 2;
constexpr long kDropDownStyle = 3;
constexpr const char* kSaveQuestion = "The information was modified. Would you like to save the changes?";

// Template 199.
const DialogTemplate kSortBuilderTemplate{
    "Sort Builder",
    0,
    0,
    {{IDC_STATIC, ControlKind::Label, "Sort Order"},
     {IDC_SORT_LIST, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBCombo"},
     {IDC_SORT_DELETE, ControlKind::PushButton, "&Delete"},
     {IDC_SORT_NEW, ControlKind::PushButton, "&New"},
     {IDC_STATIC, ControlKind::Label, "Sort Type"},
     {IDC_SORT_TYPE, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBCombo"},
     {IDC_SORT_SHARED, ControlKind::CheckBox, "Share with Public"},
     {IDC_STATIC, ControlKind::Label, "Available Fields"},
     {IDC_SORT_AVAILABLE, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBGrid"},
     {IDC_SORT_ADD, ControlKind::PushButton, "&Add >>"},
     {IDC_SORT_REMOVE, ControlKind::PushButton, "<< &Remove"},
     {IDC_STATIC, ControlKind::Label, "Selected Fields"},
     {IDC_SORT_SELECTED, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBGrid"},
     {IDC_SORT_UP, ControlKind::PushButton, ""},
     {IDC_SORT_DOWN, ControlKind::PushButton, ""},
     {IDC_SORT_CLOSE, ControlKind::PushButton, "&Close"},
     {IDC_SORT_APPLY, ControlKind::PushButton, "&Apply"}}};

// Text without a number gives 0, so an empty id and a missing sort order look the same to the
// tests for 0 in LoadFields and Save.
long IdOf(const std::string& text) {
  return std::strtol(text.c_str(), nullptr, 10);
}

std::string Trimmed(std::string text) {
  shared::Trim(text);
  return text;
}

// Gives a complete SQL literal: the text goes through PreProcess first and the surrounding quotes
// are added afterwards, so that they are not processed themselves.
std::string Quoted(std::string text) {
  shared::PreProcess(text);
  return "'" + text + "'";
}

}  // namespace

// Built once, at the first call, and shared by reference. Each entry holds the display name, the
// expression stored as FieldName and whether the field needs a KIV Series sort. OnSortTypeChosen
// recognises fields by display name, so changing one here also breaks the match with descriptions
// already stored.
const std::vector<SortFieldEntry>& SortFieldCatalogue() {
  static const std::vector<SortFieldEntry> catalogue = {
      {"Differential Expression", "Element.CalibDiffExpr", false},
      {"Gene Name", "Gene.Name", false},
      {"Probe1 Name", "Probe1.Name", false},
      {"Probe2 Name", "Probe2.Name", false},
      {"KIV", "Kiv.NumericID", false},
      {"Element Location on KIV", "Element.Location", false},
      {"P1 Signal", "Element.P1Signal", false},
      {"P2 Signal", "Element.P2CalibSignal", false},
      {"P1 Signal to Background", "P1STB", false},
      {"P2 Signal to Background", "P2STB", false},
      {"P1 Element Area", "P1Coverage", false},
      {"P2 Element Area", "P2Coverage", false},
      {"Plate", "Element.PlateID", false},
      {"Time/SeqOrder", "KivGroupDtls.Time", true},
      {"Abs Differential Expression", "ABS(Element.CalibDiffExpr)", false},
      {"Well Location", "Element.WellId", false},
      {"Plate Index", "Element.PlateIndex", false},
  };
  return catalogue;
}

// Connects the buttons to the edit state. Changes go into current_ and the Selected grid and reach
// the database through Save; New and Delete write to it directly.
CSortBuilderDlg::CSortBuilderDlg(QWidget* parent) : CBaseDlg(kSortBuilderTemplate, parent) {
  OnCommand(IDC_SORT_NEW, [this] { OnNew(); });
  OnCommand(IDC_SORT_DELETE, [this] { OnDelete(); });
  OnCommand(IDC_SORT_APPLY, [this] { Save(); });
  OnCommand(IDC_SORT_CLOSE, [this] { OnClose(); });
  OnCommand(IDC_SORT_ADD, [this] { OnAdd(); });
  OnCommand(IDC_SORT_REMOVE, [this] {
    // Removing with nothing selected is not a change, so the helper's result decides whether Apply
    // is turned on.
    if (hostrel::RemoveGridItems(Grid(IDC_SORT_SELECTED), nullptr)) SetModified(1);
  });
  OnCommand(IDC_SORT_UP, [this] {
    // filling_ keeps the grid's dataChanged signal from being taken for a direction picked by the
    // user. The move is marked as a change explicitly afterwards.
    ++filling_;
    hostrel::MoveGridItems(Grid(IDC_SORT_SELECTED), 1);
    --filling_;
    SetModified(1);
  });
  OnCommand(IDC_SORT_DOWN, [this] {
    ++filling_;
    hostrel::MoveGridItems(Grid(IDC_SORT_SELECTED), 0);
    --filling_;
    SetModified(1);
  });
  OnCommand(IDC_SORT_SHARED, [this] {
    // Save writes current_.shared and does not ask the check box, so the value has to be kept in
    // step here.
    current_.shared = IsItemChecked(IDC_SORT_SHARED) ? "1" : "0";
    SetModified(1);
  });
  SetHelpContext(kSortBuilderHelp, &HelpFile);
}

hostrel::CSSDBCombo* CSortBuilderDlg::Combo(int id) const {
  return ItemAs<hostrel::CSSDBCombo>(id);
}

hostrel::CSSDBGrid* CSortBuilderDlg::Grid(int id) const {
  return ItemAs<hostrel::CSSDBGrid>(id);
}

bool CSortBuilderDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  // The connection string and the user id must be known before Reload, since LoadList connects
  // with the first and filters by the second.
  ledgerin::GetConnectString(connect_);
  userId_ = ledgerin::GetCurrentUserId();
  SetModified(0);
  platform::WaitCursor wait;
  if (hostrel::CSSDBCombo* list = Combo(IDC_SORT_LIST)) {
    // The five columns follow the select list in LoadList: id, name, shared, owner, series. Only
    // the name is visible; Reload reads the others from the hidden cells.
    for (int c = 0; c < 5; ++c) list->GetColumns().Add(static_cast<short>(c)).SetVisible(c == 1);
    list->SetDataFieldList("Column 1");
    QObject::connect(list->Table(), &QTableView::clicked, this, [this] { OnSortOrderChosen(); });
  }
  if (hostrel::CSSDBCombo* type = Combo(IDC_SORT_TYPE)) {
    for (int c = 0; c < 2; ++c) type->GetColumns().Add(static_cast<short>(c)).SetVisible(c == 1);
    type->SetDataFieldList("Column 1");
    // The hidden codes 0 and 1 are the values stored in Series and compared with current_.series.
    hostrel::SSAddItem(type, "0\tGeneral", -1);
    hostrel::SSAddItem(type, "1\tKIV Series", -1);
    QObject::connect(type->Table(), &QTableView::clicked, this, [this] { OnSortTypeChosen(); });
  }
  for (int id : {IDC_SORT_AVAILABLE, IDC_SORT_SELECTED}) {
    hostrel::CSSDBGrid* grid = Grid(id);
    if (!grid) continue;
    hostrel::AddColumn(grid, "Field Name", 0, -1, -1);
    hostrel::AddColumn(grid, "Field Description", 1, 200, -1);
    // The third column shows the placeholder ASC/DESC in the Available grid and the real direction
    // in the Selected grid.
    hostrel::AddColumn(grid, id == IDC_SORT_AVAILABLE ? "Default Sort Order" : "ASC/DESC", 1, -1, -1);
    for (int c = 0; c < 3; ++c) hostrel::LockGridColumn(grid, c, 1);
  }
  if (hostrel::CSSDBGrid* selected = Grid(IDC_SORT_SELECTED)) {
    hostrel::AddColumnComboItem(selected, kDirectionColumn, "ASC");
    hostrel::AddColumnComboItem(selected, kDirectionColumn, "DESC");
    // A direction the user picks; the code's own changes come as row moves.
    QObject::connect(selected->Table()->model(), &QAbstractItemModel::dataChanged, this, [this] {
      if (!filling_) SetModified(1);
    });
  }
  Reload();
  UpdateControlStates();
  // The template leaves the captions of these two buttons empty, so the arrows are their only
  // label.
  if (auto* up = ItemAs<QPushButton>(IDC_SORT_UP)) up->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
  if (auto* down = ItemAs<QPushButton>(IDC_SORT_DOWN)) down->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
  title_ = Title();
  return true;
}

void CSortBuilderDlg::SetModified(int modified) {
  modified_ = modified != 0;
  EnableItem(IDC_SORT_APPLY, modified_);
}

// User 1 may edit every owner's sort orders; others only their own. Ids of 0 and below are
// read-only for everybody: with user 12, order 5 owned by 12 is editable, while order -2 is not,
// even for user 1.
bool CSortBuilderDlg::IsEditable() const {
  return (userId_ == 1 || IdOf(current_.owner) == userId_) && !current_.owner.empty() && IdOf(current_.id) > 0;
}

// Fills the list with what the user may see: everything for user 1, otherwise the user's own
// orders, the shared ones and those with negative ids. Success returns from inside the loop's
// block, so the code after it handles only failures.
void CSortBuilderDlg::LoadList() {
  hostrel::CSSDBCombo* list = Combo(IDC_SORT_LIST);
  if (!list) return;
  list->SetRows(0);
  const std::string sql =
      userId_ == 1 ? "select NumericID, Name, Shared, OwnerID, Series from &1.tblSortOrder ORDER BY Name"
                   : "select NumericID, Name, Shared, OwnerID, Series  from &1.tblSortOrder  where OwnerID = " +
                         std::to_string(userId_) + " or NumericID < 0 or " + " Shared = 1 ORDER BY Name";
  shared::CDatabase db;
  db.SetQueryTimeout(300);
  std::string failure;
  if (!db.OpenEx(connect_)) {
    failure = db.LastException().m_strError;
  } else {
    shared::CRecordset rs(&db);
    if (!rs.Open(shared::CRecordset::forwardOnly, shared::FormatSQL(sql, kConfigDb), shared::CRecordset::readOnly)) {
      failure = rs.LastException().m_strError;
    } else {
      for (; !rs.IsEOF(); rs.MoveNext()) {
        std::string row;
        for (short c = 0; c < 5; ++c) {
          std::string value;
          rs.GetFieldValue(c, value);
          // A tab goes before every value but the first, so an empty value still takes up its
          // column and the later ones do not shift.
          row += (c ? "\t" : "") + Trimmed(value);
        }
        hostrel::SSAddItem(list, row.c_str(), -1);
      }
      return;
    }
  }
  list->SetRows(0);
  shared::Warning("Database Error: " + failure, title_.c_str());
}

// Rebuilds the list, selects current_.id in it and takes the other values of current_ from the
// selected row. Unsaved changes to the type or the sharing are lost, so callers must offer to save
// first.
void CSortBuilderDlg::Reload() {
  hostrel::CSSDBCombo* list = Combo(IDC_SORT_LIST);
  if (!list) return;
  list->SetText("");
  LoadList();
  if (list->GetRows() > 0) {
    // The row returned here is the source of all the fields below, including the id, so current_
    // describes the order the list really shows.
    const long row = hostrel::SelectComboItem(list, current_.id, 0);
    current_.series = list->CellText(row, 4);
    hostrel::SelectComboItem(Combo(IDC_SORT_TYPE), current_.series, 0);
    current_.id = list->CellText(row, 0);
    current_.name = list->CellText(row, 1);
    current_.shared = list->CellText(row, 2);
    current_.owner = list->CellText(row, 3);
    LoadFields();
    UpdateControlStates();
  } else {
    // With no sort orders left, the empty id makes IsEditable false, and UpdateControlStates then
    // turns off everything it governs except New.
    current_ = SortOrder{};
    ++filling_;
    if (hostrel::CSSDBGrid* selected = Grid(IDC_SORT_SELECTED)) selected->SetRows(0);
    --filling_;
    UpdateControlStates();
  }
  for (std::string* text : {&current_.id, &current_.name, &current_.shared, &current_.owner, &current_.series})
    shared::Trim(*text);
  FillAvailable();
}

void CSortBuilderDlg::LoadFields() {
  hostrel::CSSDBGrid* selected = Grid(IDC_SORT_SELECTED);
  if (!selected || IdOf(current_.id) == 0) return;
  // The rows added below are stored data, not edits. The counter goes down again on every path,
  // since failures are collected in a string instead of returning early.
  ++filling_;
  selected->SetRows(0);
  shared::CDatabase db;
  db.SetQueryTimeout(300);
  std::string failure;
  if (!db.OpenEx(connect_)) {
    failure = db.LastException().m_strError;
  } else {
    shared::CRecordset rs(&db);
    // The fields in their stored order.
    const std::string sql = shared::FormatSQL(
        "SELECT FieldName, FieldDesc, SortOrder FROM &1.tblSortOrderDtls WHERE SortOrderID = " + current_.id +
            " ORDER BY SeqOrder",
        kConfigDb);
    if (!rs.Open(shared::CRecordset::forwardOnly, sql, shared::CRecordset::readOnly)) {
      failure = rs.LastException().m_strError;
    } else {
      for (; !rs.IsEOF(); rs.MoveNext()) {
        std::string name, description, direction;
        rs.GetFieldValue(short{0}, name);
        rs.GetFieldValue(short{1}, description);
        rs.GetFieldValue(short{2}, direction);
        hostrel::SSAddItem(selected, (name + "\t" + description + "\t" + direction).c_str(), -1);
      }
    }
  }
  --filling_;
  if (!failure.empty()) shared::Warning("Database Error: " + failure, title_.c_str());
}

// Lists the 16 general fields first and adds the series field after them only for a KIV Series
// sort. It must run again whenever current_.series changes.
void CSortBuilderDlg::FillAvailable() {
  hostrel::CSSDBGrid* available = Grid(IDC_SORT_AVAILABLE);
  if (!available) return;
  available->SetRows(0);
  for (bool seriesPass : {false, true}) {
    if (seriesPass && current_.series != "1") break;
    for (const SortFieldEntry& entry : SortFieldCatalogue())
      if (entry.seriesOnly == seriesPass)
        hostrel::SSAddItem(available, (std::string(entry.expression) + "\t" + entry.displayName + "\tASC/DESC").c_str(),
                           -1);
  }
}

// Follows current_, so it has to be called after current_ changes. The direction column is
// unlocked along with the buttons, as it is a second way to edit the order.
void CSortBuilderDlg::UpdateControlStates() {
  CheckItem(IDC_SORT_SHARED, current_.shared == "1" ? 1 : 0);
  EnableItem(IDC_SORT_NEW, true);
  const bool editable = IsEditable();
  for (int id :
       {IDC_SORT_DELETE, IDC_SORT_SHARED, IDC_SORT_ADD, IDC_SORT_REMOVE, IDC_SORT_UP, IDC_SORT_DOWN, IDC_SORT_TYPE})
    EnableItem(id, editable);
  if (hostrel::CSSDBGrid* selected = Grid(IDC_SORT_SELECTED)) {
    // Only an editable sort order lets the user pick directions.
    hostrel::SetColumnStyle(selected, kDirectionColumn, editable ? kDropDownStyle : 0);
    hostrel::LockGridColumn(selected, kDirectionColumn, editable ? 0 : 1);
  }
}

// Replaces the stored fields as a whole: the old rows are deleted and the grid's rows inserted in
// one transaction. It returns false when nothing was saved, and callers use that to stay where
// they are.
bool CSortBuilderDlg::Save() {
  if (IdOf(current_.id) == 0) return false;
  hostrel::CSSDBGrid* selected = Grid(IDC_SORT_SELECTED);
  if (!selected || selected->GetRows() == 0) {
    shared::Warning("You cannot save empty sort order\nPlease add available fields or delete\nthis sort order",
                    title_.c_str());
    return false;
  }
  // A pending direction edit is committed when the grid takes the focus back.
  QTableView* table = selected->Table();
  if (QWidget* focus = QApplication::focusWidget(); focus && focus != table && table->isAncestorOf(focus))
    table->setFocus();

  shared::CDatabase db;
  // Returning false lets every failing step end with one statement. The rollback restores the
  // deleted field rows, so a failed save leaves the stored sort order as it was.
  auto fail = [&](const std::string& text) {
    db.Rollback();
    db.Close();
    shared::Warning("Failed to execute the query: " + text, title_.c_str());
    return false;
  };
  if (!db.OpenEx(connect_)) return fail(db.LastException().m_strError);
  db.SetQueryTimeout(300);
  if (!db.BeginTrans()) return fail(db.LastException().m_strError);
  // An empty value would leave a gap in the unquoted SQL, so it becomes 0. The local name does not
  // disturb the calls below: before :: only namespaces, types and templates are looked up.
  const std::string shared = current_.shared.empty() ? "0" : current_.shared;
  const std::string series = current_.series.empty() ? "0" : current_.series;
  if (!db.ExecuteSQL(shared::FormatSQL("update &1.tblSortOrder  set Shared = " + shared + ", " + " Series = " + series +
                                           " where NumericID = " + current_.id,
                                       kConfigDb)) ||
      !db.ExecuteSQL(
          shared::FormatSQL("delete from &1.tblSortOrderDtls where SortOrderID = " + current_.id + "  ", kConfigDb)))
    return fail(db.LastException().m_strError);
  // The grid order becomes SeqOrder, counted from 1: row 0 is stored as 1 and row 1 as 2.
  // LoadFields sorts by it to restore the same order.
  for (long r = 0; r < selected->GetRows(); ++r) {
    const int row = static_cast<int>(r);
    std::string direction = Trimmed(hostrel::GetColText(selected, row, kDirectionColumn));
    // A field whose direction was never chosen sorts ascending, which is
    // what the element query's ORDER BY can take.
    if (direction == "ASC/DESC") {
      direction = "ASC";
      // Writing the cell raises dataChanged, which must not count as an edit by the user.
      ++filling_;
      hostrel::SetCellText(selected, "ASC", row, kDirectionColumn);
      --filling_;
    }
    const std::string sql =
        "insert into &1.tblSortOrderDtls (SortOrderID, SeqOrder, FieldName, FieldDesc, SortOrder) " +
        std::string("values (") + current_.id + ", " + std::to_string(r + 1) + ", " +
        Quoted(hostrel::GetColText(selected, row, 0)) + ", " + Quoted(hostrel::GetColText(selected, row, 1)) + ", " +
        Quoted(direction) + ")  ";
    if (!db.ExecuteSQL(shared::FormatSQL(sql, kConfigDb))) return fail(db.LastException().m_strError);
  }
  if (!db.CommitTrans()) return fail(db.LastException().m_strError);
  db.Close();
  // Remembered until the dialog closes, where OnClose shows its notice.
  changesMade_ = true;
  SetModified(0);
  return true;
}

void CSortBuilderDlg::OnNew() {
  // Answering yes and failing to save stops here, so the edits are kept. Answering no goes on, and
  // Reload later replaces them once the new order exists.
  if (modified_ && shared::YesNo(kSaveQuestion, title_.c_str()) == platform::IDYES && !Save()) return;
  CNamePromptDlg prompt("", 7, this);
  if (prompt.DoModal() != platform::IDOK) return;
  const std::string name = prompt.GetName();
  // Compared with column 1, the names currently loaded in the list, before anything is written.
  if (hostrel::SSFindItem(Combo(IDC_SORT_LIST), name, 1) >= 0) {
    shared::Warning("The Sort Order was not created. The Name must be unique.", title_.c_str());
    return;
  }
  shared::CDatabase db;
  auto fail = [&](const std::string& text) {
    db.Rollback();
    db.Close();
    shared::Warning("Failed to execute the query: " + text, title_.c_str());
  };
  if (!db.OpenEx(connect_)) return fail(db.LastException().m_strError);
  db.SetQueryTimeout(300);
  if (!db.BeginTrans()) return fail(db.LastException().m_strError);
  // The id is drawn on this connection, inside the transaction. 0 means failure, and it could not
  // serve as an id anyway, since Save and LoadFields treat it as no sort order.
  const long id = ledgerin::GetNextIndex(db.hdbc(), "NumSortOrders", 1, kConfigDb);
  if (id == 0) {
    db.Rollback();
    db.Close();
    shared::Warning("Database error while creating Sort Order.", title_.c_str());
    return;
  }
  // The processed copy is for the SQL text only; current_ receives the name as typed.
  std::string cleaned = name;
  shared::PreProcess(cleaned);
  if (!db.ExecuteSQL(shared::FormatSQL("insert into &1.tblSortOrder (NumericID, Name, Shared, OwnerID, Series)  "
                                       "values ( " +
                                           std::to_string(id) + ", '" + cleaned + "', " + "0" + ", " +
                                           std::to_string(userId_) + ", " + "0" + ")",
                                       kConfigDb)) ||
      !db.CommitTrans())
    return fail(db.LastException().m_strError);
  db.Close();
  // Makes the new order the one Reload selects. It is private, of the general type and has no
  // fields yet, so Save refuses it until one is added.
  current_ = SortOrder{std::to_string(id), name, "0", std::to_string(userId_), "0"};
  Reload();
  SetModified(0);
  changesMade_ = true;
}

void CSortBuilderDlg::OnDelete() {
  if (userId_ != 1 && IdOf(current_.owner) != userId_) {
    shared::Warning("Sort Orders not owned by the current customer cannot be removed.", title_.c_str());
    return;
  }
  if (current_.id.empty()) return;
  if (shared::YesNo("Are you sure you want to delete Sort Order: " + current_.name + "?", title_.c_str()) !=
      platform::IDYES)
    return;
  shared::CDatabase db;
  // The chain stops at the first failing step. The field rows go before the order they belong to,
  // and the commit makes both deletions take effect together.
  const bool done =
      db.OpenEx(connect_) && db.BeginTrans() &&
      db.ExecuteSQL(
          shared::FormatSQL("delete from &1.tblSortOrderDtls where SortOrderID = " + current_.id, kConfigDb)) &&
      db.ExecuteSQL(shared::FormatSQL(" delete from &1.tblSortOrder where NumericID = " + current_.id, kConfigDb)) &&
      db.CommitTrans();
  if (!done) {
    // Taken before the rollback and the close, so that the message shows the error of the step
    // that failed.
    const std::string text = db.LastException().m_strError;
    db.Rollback();
    db.Close();
    shared::Warning("Failed to execute Delete Sort Order query: " + text, title_.c_str());
    return;
  }
  db.Close();
  ++filling_;
  if (hostrel::CSSDBGrid* selected = Grid(IDC_SORT_SELECTED)) selected->SetRows(0);
  --filling_;
  SetModified(0);
  // Cleared before Reload, which would otherwise look for the deleted id.
  current_ = SortOrder{};
  Reload();
}

void CSortBuilderDlg::OnSortOrderChosen() {
  hostrel::CSSDBCombo* list = Combo(IDC_SORT_LIST);
  const long row = hostrel::GetComboRow(list);
  if (row < 0) return;
  // Copied as text because a save may come between and Reload empties the list and fills it again,
  // after which the row number could mean another order.
  const std::string chosen = list->CellText(row, 0);
  if (chosen == current_.id && !modified_) return;
  // If the save fails, the combo is set back to the order still being edited. Answering no
  // discards the edits, as Reload reads the stored state again.
  if (modified_ && shared::YesNo(kSaveQuestion, title_.c_str()) == platform::IDYES && !Save()) {
    hostrel::SelectComboItem(list, current_.id, 0);
    return;
  }
  current_.id = chosen;
  Reload();
  SetModified(0);
}

void CSortBuilderDlg::OnSortTypeChosen() {
  hostrel::CSSDBCombo* type = Combo(IDC_SORT_TYPE);
  const std::string code = type->CellText(hostrel::GetComboRow(type), 0);
  if (code == current_.series) return;
  // Only the change to General can conflict, since a KIV Series sort accepts every catalogue
  // field. If Time/SeqOrder is among the selected fields, the change is refused and the combo
  // returns to the old type.
  if (code == "0") {
    hostrel::CSSDBGrid* selected = Grid(IDC_SORT_SELECTED);
    for (long r = 0; selected && r < selected->GetRows(); ++r) {
      const std::string description = hostrel::GetColText(selected, static_cast<int>(r), 1);
      for (const SortFieldEntry& entry : SortFieldCatalogue())
        if (entry.seriesOnly && description == entry.displayName) {
          shared::Warning(
              "Selected Fields grid contains " + description + " that cannot be used for " + "Non-Series Sorts",
              title_.c_str());
          hostrel::SelectComboItem(type, current_.series, 0);
          return;
        }
    }
  }
  // Set before FillAvailable, which decides by it whether the series field is offered.
  current_.series = code;
  SetModified(1);
  FillAvailable();
}

void CSortBuilderDlg::OnAdd() {
  if (current_.id.empty()) {
    shared::Warning("You must create a Sort Order before adding Fields.", title_.c_str());
    return;
  }
  ++filling_;
  // Added rows bring the placeholder ASC/DESC along as their direction. It stays until the user
  // picks one or Save turns it into ASC.
  const int added =
      hostrel::CopyGridItems(Grid(IDC_SORT_AVAILABLE), Grid(IDC_SORT_SELECTED), 0, nullptr, title_.c_str());
  --filling_;
  if (added) SetModified(1);
}

void CSortBuilderDlg::OnClose() {
  // A requested save that fails keeps the dialog open with the edits in place.
  if (modified_ && shared::YesNo(kSaveQuestion, title_.c_str()) == platform::IDYES && !Save()) return;
  if (changesMade_)
    shared::Warning("Changes to Sort Order may not be\nreflected until your next Arrabel session.", title_.c_str());
  EndDialog(platform::IDCANCEL);
}

}  // namespace panelry
