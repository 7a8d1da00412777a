// Object types: the type selectors of the object dialogs and the Object
// Types dialog in which users add, rename, annotate and delete types.

#include <QTableView>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "common/Shared.h"
#include "dialogmanager/Hostrel.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/admin/Admin.h"
#include "dialogs/panelry/core/Core.h"

namespace panelry {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;
using platform::ui::LPARAM;
using platform::ui::LRESULT;
using platform::ui::WPARAM;

constexpr int kObjectTypesHelp = 69;
// Paired with the id NULL in the first row that FillTypeCombo adds, so an object without a type
// also has a row to select.
constexpr const char* kToBeAssigned = "<To be Assigned>";
// Stands in for the name when a negative type id has no row in the query results.
constexpr const char* kMissingType = "<Missing Type>";

constexpr int kGroupBox = 1100;

// Template 198.
const DialogTemplate kObjectTypesTemplate{
    "Object Types",
    0,
    0,
    {{IDC_STATIC, ControlKind::Label, "Object"},
     {IDC_TYPES_OBJECT, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBCombo"},
     {IDC_TYPES_CAPTION, ControlKind::Label, ""},
     {IDC_TYPES_GRID, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBGrid"},
     {IDC_TYPES_NEW, ControlKind::PushButton, "&New Type..."},
     {IDC_TYPES_DELETE, ControlKind::PushButton, "&Delete Type"},
     {kGroupBox, ControlKind::GroupBox, "Object Type Information"},
     {IDC_STATIC, ControlKind::Label, "Object Type Name", 0, kGroupBox},
     {IDC_TYPES_NAME, ControlKind::Edit, "", 0, kGroupBox},
     {IDC_STATIC, ControlKind::Label, "Object Type Notes", 0, kGroupBox},
     {IDC_TYPES_NOTES, ControlKind::MultiLineEdit, "", platform::ui::WantReturn, kGroupBox},
     {platform::IDCANCEL, ControlKind::PushButton, "&Close"},
     {IDC_TYPES_APPLY, ControlKind::PushButton, "&Apply"}}};

// strtol skips leading blanks, stops at the first character that cannot belong to the number and
// gives 0 when there is no number. So "-3" becomes -3, while "NULL" and an empty id become 0,
// which the tests for a user type (id above 0) reject.
long IdOf(const std::string& text) {
  return std::strtol(text.c_str(), nullptr, 10);
}

std::string Trimmed(std::string text) {
  shared::Trim(text);
  return text;
}

// The objects that use a type, for the types editable here.
struct TypeUsers {
  const char* table;
  const char* column;
  int dependentKind;  // the Delete Object dialog's kind code
};

// Kinds 2 and 4 share a table and differ only in the columns QueryObjectTypes selects. A kind
// without a type table, such as 5, gives nullptr, which must be tested before the result is put
// into SQL.
const char* TypeTableOf(int kind) {
  switch (kind) {
    case 1:
      return "tblPlateType";
    case 2:
    case 4:
      return "tblBatchType";
    case 3:
      return "tblProbeType";
    case 6:
      return "tblKivDesignType";
    default:
      return nullptr;
  }
}

// The rows of the Object combo.
struct TypeKind {
  // Serves as the combo's row text and as the key by which OnInitDialog selects the first row.
  const char* text;
  int code;
  const char* table;
  // Handed to CreateTypeRecord together with the table when a type is added.
  const char* counter;
  const char* caption;
  TypeUsers users;
};

// The order matters: OnInitDialog adds the combo rows in this order, and kindRow_, taken from the
// chosen combo row, indexes this array directly. The first entry is the kind shown when the dialog
// opens.
const TypeKind kKinds[] = {
    {"KIV Type", 2, "tblBatchType", "NumBatchTypes", "Existing KIV Types", {"tblBatch", "BatchTypeID", 6}},
    {"Plate Type", 1, "tblPlateType", "NumPlateTypes", "Existing Plate Types", {"tblPlate", "PlateTypeID", 1}},
    {"Probe Type", 3, "tblProbeType", "NumProbeTypes", "Existing Probe Types", {"tblProbe", "ProbeTypeID", 9}},
    {"KIV Design Type",
     6,
     "tblKivDesignType",
     "NumKivDesignTypes",
     "Existing KIV Design Types",
     {"tblKivDesign", "KivDesignTypeID", 11}},
};
// There is no range check here, so row must be 0 to 3. OnObjectChosen tests the combo row before
// it becomes kindRow_.
const TypeKind& KindAt(int row) {
  return kKinds[row];
}

}  // namespace

// Fills the cache with the types of one kind, in the column order that FillTypeCombo and
// SelectTypeInCombo rely on: id in 0, name in 1. An unknown kind returns 0 without touching the
// cache, so its earlier rows remain.
int QueryObjectTypes(int kind, hostrel::CDBQueryResults& cache) {
  const char* table = TypeTableOf(kind);
  if (!table) return 0;
  // Only kind 4 also gets DesignID, as column 3. A caller that passes withDesign to FillTypeCombo
  // needs a cache opened this way.
  const std::string sql = kind == 4 ? std::string("SELECT NumericID, Name, Description, DesignID FROM &1.") + table
                                    : std::string("SELECT NumericID, Name, Description FROM &1.") + table;
  return cache.Open(Config().database, sql);
}

// Appends rows and does not clear the combo first. Redraw is off while the rows go in and must be
// turned on again at the end.
void FillTypeCombo(hostrel::CDBQueryResults& cache, hostrel::CSSDBCombo* combo, bool withDesign) {
  if (!combo) return;
  combo->SetRedraw(false);
  hostrel::SSAddItem(combo, (std::string("NULL\t") + kToBeAssigned).c_str(), -1);
  for (int row = 0; row < cache.NumRows(); ++row) {
    // Built-in types (0 and below) are never offered.
    if (IdOf(cache.Get(row, 0)) <= 0) continue;
    // Tabs separate the combo's columns. With a design the double tab leaves the third column
    // empty, so type 5 named A with design 8 becomes 5, A, an empty cell and 8.
    std::string text = cache.Get(row, 0) + "\t" + cache.Get(row, 1);
    if (withDesign) text += "\t\t" + cache.Get(row, 3);
    hostrel::SSAddItem(combo, text.c_str(), -1);
  }
  combo->SetRedraw(true);
}

// typeId is also an output: a blank id is rewritten to "NULL", the id of the row FillTypeCombo
// puts first, and this happens even when there is no combo. The cache must hold the query the
// combo was filled from, because negative ids are in the cache but not among the combo's rows.
void SelectTypeInCombo(std::string& typeId, hostrel::CDBQueryResults& cache, hostrel::CSSDBCombo* combo) {
  if (Trimmed(typeId).empty()) typeId = "NULL";
  if (!combo) return;
  if (typeId != "NULL" && IdOf(typeId) < 0) {
    // A built-in type is shown by name; the selector's rows stay as they are.
    const long row = cache.Find(Trimmed(typeId), 0, 0, false, true);
    // The text set next matches no row of the list, so validation against the list has to be off
    // before it is set.
    combo->SetListAutoValidate(false);
    combo->SetText(row >= 0 ? cache.Get(static_cast<int>(row), 1) : kMissingType);
    return;
  }
  hostrel::SelectComboItem(combo, Trimmed(typeId), 0);
}

// --- The Object Types dialog ---

CObjectTypesDlg::CObjectTypesDlg(QWidget* parent)
    : CBaseDlg(kObjectTypesTemplate, parent), cache_(std::make_unique<hostrel::CDBQueryResults>()) {
  OnCommand(IDC_TYPES_NEW, [this] { OnNewType(); });
  OnCommand(IDC_TYPES_DELETE, [this] { OnDeleteType(); });
  OnCommand(IDC_TYPES_APPLY, [this] { Apply(); });
  // Both edits report a change for typed text and for text set by the program. showing_ is above
  // zero while ShowValues fills them, so only typing turns Apply on.
  for (int edit : {IDC_TYPES_NAME, IDC_TYPES_NOTES})
    OnChange(edit, [this] {
      if (!showing_) SetModified(1);
    });
  SetHelpContext(kObjectTypesHelp, &HelpFile);
}

CObjectTypesDlg::~CObjectTypesDlg() {
  // The grid reads the cache until it is gone.
  if (hostrel::CSSDBGrid* grid = Grid()) grid->disconnect();
  // LoadList may have started a query that is still running on the cache. The cache is a member
  // and is freed right after this body, so the query must have ended by then.
  cache_->Cancel();
  cache_->WaitForDoneEvent();
}

hostrel::CSSDBGrid* CObjectTypesDlg::Grid() const {
  return ItemAs<hostrel::CSSDBGrid>(IDC_TYPES_GRID);
}

hostrel::CSSDBCombo* CObjectTypesDlg::ObjectCombo() const {
  return ItemAs<hostrel::CSSDBCombo>(IDC_TYPES_OBJECT);
}

// Builds the combo and the grid before anything is loaded, because LoadList and SelectCurrentType
// work on the grid's columns and its link to the cache.
bool CObjectTypesDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  if (hostrel::CSSDBCombo* combo = ObjectCombo()) {
    combo->SetDataMode(hostrel::CSSDBCombo::AddItemMode);
    combo->GetColumns().Add(0).SetCaption("Object");
    for (const TypeKind& kind : kKinds) hostrel::SSAddItem(combo, kind.text, -1);
    hostrel::SelectComboItem(combo, kKinds[0].text, 0);
    QObject::connect(combo->Table(), &QTableView::clicked, this, [this] { OnObjectChosen(); });
  }
  // The caption is as wide as its longest text, so that the controls beside
  // it keep their places when another kind is chosen.
  if (QWidget* caption = Item(IDC_TYPES_CAPTION)) {
    int width = 0;
    for (const TypeKind& kind : kKinds)
      width = std::max(width, caption->fontMetrics().horizontalAdvance(QString::fromUtf8(kind.caption)));
    caption->setMinimumWidth(width);
  }
  // Agrees with the combo, where the first entry was just selected.
  kindRow_ = 0;
  if (hostrel::CSSDBGrid* grid = Grid()) {
    hostrel::AddColumn(grid, "NumericID", 0, -1, -1);
    hostrel::AddColumn(grid, "Name", 1, -1, -1);
    for (int column = 0; column < 2; ++column) hostrel::LockGridColumn(grid, column, 1);
    grid->Table()->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->SetDataMode(hostrel::CSSDBGrid::UnboundMode);
    // Unbound mode keeps no rows in the grid itself; it takes them from cache_, so cache row
    // numbers and grid row numbers are the same throughout this dialog.
    hostrel::ConnectUnboundControl(*grid, *cache_);
    QObject::connect(grid->Table(), &QTableView::clicked, this, [this] { OnGridClick(); });
  }
  LoadList();
  SelectCurrentType();
  SetModified(0);
  title_ = Title();
  return true;
}

// The flag and the Apply button change together here, so the button shows whether OfferToApply
// will ask.
void CObjectTypesDlg::SetModified(int modified) {
  modified_ = modified != 0;
  EnableItem(IDC_TYPES_APPLY, modified_);
}

// Completes what LoadList began: the grid got the rows present at that time, and this brings its
// row count up to date. Results of another query are ignored.
void CObjectTypesDlg::OnQueryDone(hostrel::CDBQueryResults* results) {
  if (results == cache_.get()) cache_->UpdateControlRows();
}

// Starts the query for the kind in kindRow_, so that must be set first. It neither selects a row
// nor changes currentId_, which lets SelectCurrentType look for the same type in the new list.
void CObjectTypesDlg::LoadList() {
  SetItemText(IDC_TYPES_CAPTION, KindAt(kindRow_).caption);
  hostrel::CSSDBGrid* grid = Grid();
  hostrel::ClearSelected(grid);
  // The column order is a contract: the id is read from column 0 of cache_ and the name from
  // column 1, and UpdateUnboundRow is given its text in the same order.
  cache_->ASyncOpen(Config().database,
                    std::string("Select NumericID, Name FROM &1.") + KindAt(kindRow_).table + " ORDER BY Name", grid,
                    this);
  // The rows present now; the rest follow when the query is done.
  if (grid) grid->SetRows(cache_->NumRows());
}

// Looks for currentId_ in the loaded rows and falls back to the first row. If "7" was deleted, the
// search gives a negative row, row becomes 0 and currentId_ takes the id found there. With no rows
// everything is cleared and currentRow_ is -1, which keeps Apply away from the grid.
void CObjectTypesDlg::SelectCurrentType() {
  hostrel::CSSDBGrid* grid = Grid();
  if (grid && cache_->NumRows() > 0) {
    long row = hostrel::UnboundFindItem(grid, *cache_, currentId_, 0);
    if (row < 0) row = 0;
    hostrel::ClearSelected(grid);
    hostrel::SetGridRow(grid, static_cast<int>(row));
    hostrel::SelectCurrentGridRow(grid, 1);
    currentId_ = Trimmed(cache_->Get(static_cast<int>(row), 0));
    ReadType(currentId_);
    SetControlStates(IdOf(currentId_));
    currentRow_ = row;
  } else {
    name_.clear();
    notes_.clear();
    currentRow_ = -1;
    currentId_.clear();
    SetControlStates(0);
  }
  ShowValues();
  SetModified(0);
}

// Reads the name and the notes from the database, since the list query carries no description. A
// type that no longer exists counts as success and leaves both texts empty.
bool CObjectTypesDlg::ReadType(const std::string& id) {
  shared::CDatabase db;
  std::string failure;
  if (db.OpenEx(Config().connect)) {
    shared::CRecordset rs(&db);
    const std::string sql = shared::FormatSQL(
        std::string("SELECT Name, Description FROM &1.") + KindAt(kindRow_).table + " WHERE NumericID = " + id,
        Config().database);
    if (rs.Open(shared::CRecordset::forwardOnly, sql, shared::CRecordset::readOnly)) {
      name_.clear();
      notes_.clear();
      if (!rs.IsEOF()) {
        rs.GetFieldValue(short{0}, name_);
        rs.GetFieldValue(short{1}, notes_);
        shared::Trim(name_);
        shared::Trim(notes_);
      }
      return true;
    }
    // The text is copied out because rs goes out of scope before the warning is shown.
    failure = rs.LastException().m_strError;
  } else {
    failure = db.LastException().m_strError;
  }
  db.Close();
  shared::Warning("Error: " + failure, title_.c_str());
  return false;
}

void CObjectTypesDlg::ShowValues() {
  // A counter rather than a flag, so nested calls would not end the suppression early.
  ++showing_;
  SetItemText(IDC_TYPES_NAME, name_);
  SetItemText(IDC_TYPES_NOTES, notes_);
  --showing_;
}

// An id of 0, used when the list is empty, and the negative built-in ids turn off delete and both
// edits. New stays available so that an empty list can get its first type.
void CObjectTypesDlg::SetControlStates(long id) {
  const bool user = id > 0;
  EnableItem(IDC_TYPES_NEW, true);
  EnableItem(IDC_TYPES_DELETE, user);
  EnableItem(IDC_TYPES_NAME, user);
  EnableItem(IDC_TYPES_NOTES, user);
}

// Must run before currentId_, currentRow_ or kindRow_ changes, because Apply uses them to find the
// record and the table. Answering no drops the edits by clearing the flag.
void CObjectTypesDlg::OfferToApply() {
  if (modified_) {
    const std::string question = std::string("Would you like to apply changes to ") + KindAt(kindRow_).caption + ": " +
                                 Trimmed(ItemText(IDC_TYPES_NAME)) + "?";
    if (shared::YesNo(question, title_.c_str()) == platform::IDYES) Apply();
  }
  SetModified(0);
}

void CObjectTypesDlg::Apply() {
  name_ = ItemText(IDC_TYPES_NAME);
  notes_ = ItemText(IDC_TYPES_NOTES);
  // Built-in types are never written, whatever the edits hold.
  if (IdOf(currentId_) > 0) {
    // PreProcess works on copies made for the quoted SQL literals. name_ and notes_ keep the text
    // as typed, and name_ goes into the grid row below.
    std::string name = name_, notes = notes_;
    shared::PreProcess(name);
    shared::PreProcess(notes);
    shared::CDatabase db;
    // A failed connection and a failed update both leave done false and share the error path
    // below.
    bool done = db.OpenEx(Config().connect);
    if (done)
      done = db.ExecuteSQL(shared::FormatSQL(std::string("UPDATE &1.") + KindAt(kindRow_).table + " SET Name = '" +
                                                 name + "', Description = '" + notes + "', Tag = " + "1" +
                                                 " WHERE NumericID = " + currentId_,
                                             Config().database));
    if (!done) {
      const std::string failure = db.LastException().m_strError;
      db.Close();
      // The edits stay unsaved: Apply stays on and leaving still asks.
      shared::Warning("Error: " + failure, title_.c_str());
      return;
    }
    db.Close();
    shared::Trim(name_);
    shared::Trim(notes_);
    // The row is rewritten in place without a new query, so a renamed type keeps its position
    // until LoadList sorts the list again.
    if (hostrel::CSSDBGrid* grid = Grid(); grid && currentRow_ >= 0)
      hostrel::UpdateUnboundRow(*grid, cache_.get(), currentId_ + "\t" + name_, static_cast<int>(currentRow_));
  }
  SetModified(0);
}

// The edits still belong to the previous row when the click arrives, so they are offered for
// saving before the new id is taken over.
void CObjectTypesDlg::OnGridClick() {
  OfferToApply();
  hostrel::CSSDBGrid* grid = Grid();
  const long row = hostrel::GetGridRow(grid);
  // A click that leaves no valid row selected keeps the current type and its texts.
  if (row < 0 || row >= cache_->NumRows()) return;
  currentId_ = Trimmed(cache_->Get(static_cast<int>(row), 0));
  ReadType(currentId_);
  ShowValues();
  SetControlStates(IdOf(currentId_));
  currentRow_ = row;
}

void CObjectTypesDlg::OnObjectChosen() {
  OfferToApply();
  const long row = hostrel::GetComboRow(ObjectCombo());
  // An invalid combo row leaves the previous kind in force, and the next line puts its text back
  // into the combo.
  if (row >= 0 && row < static_cast<long>(std::size(kKinds))) kindRow_ = static_cast<int>(row);
  if (hostrel::CSSDBCombo* combo = ObjectCombo()) combo->SetText(KindAt(kindRow_).text);
  LoadList();
  // The previous kind's type is looked for first; the controls follow the
  // type that ends up selected.
  SelectCurrentType();
}

void CObjectTypesDlg::OnNewType() {
  OfferToApply();
  CNamePromptDlg prompt("", 6, this);
  if (prompt.DoModal() != platform::IDOK) return;
  const std::string name = prompt.GetName();
  const long id = CreateTypeRecord(Config().database, KindAt(kindRow_).counter, KindAt(kindRow_).table, name, nullptr);
  // 0 means that no record was created, so the list and the selected type stay as they were.
  if (id == 0) return;
  notes_.clear();
  name_ = name;
  // Set before the list is reloaded, so that SelectCurrentType searches for the new type rather
  // than the one selected before.
  currentId_ = std::to_string(id);
  ShowValues();
  LoadList();
  SelectCurrentType();
}

// The list is reloaded whether or not DeleteType removed the type. A type still in use is found
// again by its id; after a deletion the first row is selected.
void CObjectTypesDlg::OnDeleteType() {
  const std::string question = std::string("Are you sure you want to delete ") + KindAt(kindRow_).caption + ": " +
                               Trimmed(ItemText(IDC_TYPES_NAME)) + "?";
  if (shared::YesNo(question, title_.c_str()) != platform::IDYES) return;
  hostrel::CSSDBGrid* grid = Grid();
  const long row = hostrel::GetGridRow(grid);
  if (row < 0 || row >= cache_->NumRows()) return;
  DeleteType(Trimmed(cache_->Get(static_cast<int>(row), 0)));
  LoadList();
  SelectCurrentType();
}

void CObjectTypesDlg::DeleteType(const std::string& id) {
  // Only user types are deleted; the id comes from the list.
  if (IdOf(id) <= 0) return;
  // The kind decides where to look for users: for plate type 5 the query reads tblPlate where
  // PlateTypeID = 5.
  const TypeUsers& users = KindAt(kindRow_).users;
  hostrel::CDBQueryResults dependents;
  const std::string usersSql =
      std::string("SELECT NumericID, Barcode FROM &1.") + users.table + " " + "WHERE " + users.column + " = " + id;
  // Without knowing the objects that use the type it is not deleted.
  if (!dependents.Open(Config().database, usersSql)) {
    shared::Warning("Unable to delete object.", title_.c_str());
    return;
  }
  // The objects are listed with the request to reassign them, and the type stays. Deleting it
  // would leave their type column pointing to a missing record.
  if (dependents.NumRows() > 0) {
    CDeleteObjectDlg list(&dependents,
                          "This Type is used by the following objects.\nThese objects need to be reassigned before "
                          "deleting the type.",
                          "Object Type", users.dependentKind, false, nullptr, false);
    list.DoModal();
    return;
  }
  shared::CDatabase db;
  // The delete runs only if the connection opened; a failure of either step gives the one warning
  // below.
  const bool done =
      db.OpenEx(Config().connect) &&
      db.ExecuteSQL(shared::FormatSQL(
          std::string("Delete FROM &1.") + KindAt(kindRow_).table + " WHERE NumericID = " + id, Config().database));
  db.Close();
  if (!done) shared::Warning("Unable to delete object.", title_.c_str());
}

// Ends with IDOK even though it handles cancelling: applied changes are already in the database,
// so there is nothing to take back.
void CObjectTypesDlg::OnCancel() {
  OfferToApply();
  EndDialog(platform::IDOK);
}

}  // namespace panelry
