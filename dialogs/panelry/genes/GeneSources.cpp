// The gene source dialog: the gene sources (the clone libraries' origin)
// edited in a grid, created, deleted and imported, and one of them assigned
// to the gene. Assign and Un-assign write the gene's SourceID alone; the
// genes dialog reloads the source afterwards.
#include <QTableView>
#include <string>

#include "common/GlobalConnectionUse.h"
#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dataimport/Gathrin.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/core/Launching.h"
#include "dialogs/panelry/core/RecordHelpers.h"
#include "dialogs/panelry/genes/GeneDialogs.h"
#include "dialogs/panelry/samples/Samples.h"
#include "platform/core/FileDialog.h"
#include "platform/core/Paths.h"
#include "platform/core/WaitCursor.h"

namespace panelry {
namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;
using records::Trimmed;

constexpr int kGeneSourceHelp = 9;
// Grid column 0 holds the database column name, 1 the caption and 2 the value. ButtonRules unlocks
// or locks this one; the other two are locked once in OnInitDialog.
constexpr int kValueColumn = 2;

// Grid row n stands for kGeneSourceFields[n] in filling, loading and saving alike, and Save takes
// row 0 to be the source name. A change in the order of the field table has to respect that.
constexpr int kSourceRows = kGeneSourceFieldCount;

// Template 169.
const DialogTemplate kGeneSourceTemplate{
    "Gene Source",
    0,
    0,
    {{IDC_STATIC, ControlKind::Label, "Source Name"},
     {IDC_GENESRC_SOURCE, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBCombo"},
     {IDC_GENESRC_SAVE, ControlKind::PushButton, "&Save"},
     {IDC_GENESRC_DELETE, ControlKind::PushButton, "&Delete"},
     {IDC_GENESRC_NEW, ControlKind::PushButton, "&New"},
     {IDC_GENESRC_GRID, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBGrid"},
     {platform::IDCANCEL, ControlKind::PushButton, "&Close"},
     {IDC_GENESRC_ASSIGN, ControlKind::PushButton, "&Assign"},
     {IDC_GENESRC_UNASSIGN, ControlKind::PushButton, "&Un-assign Gene Source"},
     {IDC_GENESRC_IMPORT, ControlKind::PushButton, "&Import Sources"}}};

bool IsNonzeroNumber(const std::string& text) {
  return records::IsIdNumber(text, false);
}

// Text without leading digits, the empty string included, gives 0, so a missing id fails the ">=
// 1" tests in ButtonRules. Ids go into SQL through this and std::to_string, which lets a plain
// integer through and nothing else.
long Number(const std::string& text) {
  return std::strtol(text.c_str(), nullptr, 10);
}

// Runs one statement on a connection of its own; false after the database box.
bool RunStatement(const std::string& sql) {
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect) || !db.ExecuteSQL(shared::FormatSQL(sql, Config().database))) {
    shared::Error("Database Error: " + db.LastException().m_strError);
    db.Close();
    return false;
  }
  db.Close();
  return true;
}

}  // namespace

// The selection starts on the gene's present source. From then on selectedId_ follows the list,
// while assignedId_ changes on Assign, Un-assign or the deletion of that source.
CGeneSourceDlg::CGeneSourceDlg(const std::string& geneId, const std::string& sourceId, QWidget* parent)
    : CBaseDlg(kGeneSourceTemplate, parent),
      geneId_(Trimmed(geneId)),
      assignedId_(Trimmed(sourceId)),
      selectedId_(Trimmed(sourceId)),
      sources_(std::make_unique<hostrel::CDBQueryResults>()) {
  // The gene's tag decides in ButtonRules and OnCancel whether the gene may be changed. Without a
  // usable gene id the tag stays empty and the dialog still serves to edit sources.
  if (IsNonzeroNumber(geneId_)) {
    shared::CDatabase db;
    if (db.OpenEx(Config().connect)) {
      if (!QueryScalarString(
              db,
              shared::FormatSQL("SELECT Tag FROM &1.tblGene WHERE NumericID = " + std::to_string(Number(geneId_)),
                                Config().database),
              geneTag_))
        shared::Error("Database Error: " + db.LastException().m_strError);
      geneTag_ = Trimmed(geneTag_);
      db.Close();
    }
  }
  OnCommand(IDC_GENESRC_SAVE, [this] { Save(); });
  OnCommand(IDC_GENESRC_NEW, [this] { New(); });
  OnCommand(IDC_GENESRC_DELETE, [this] { Delete(); });
  OnCommand(IDC_GENESRC_ASSIGN, [this] { Assign(); });
  OnCommand(IDC_GENESRC_UNASSIGN, [this] { Unassign(); });
  OnCommand(IDC_GENESRC_IMPORT, [this] { Import(); });
  SetHelpContext(kGeneSourceHelp, &HelpFile);
}

CGeneSourceDlg::~CGeneSourceDlg() {
  // Runs however the dialog ends, so the list is also reset when OnCancel was not the way out.
  sources_->Reset();
}

hostrel::CSSDBGrid* CGeneSourceDlg::Grid() const {
  return ItemAs<hostrel::CSSDBGrid>(IDC_GENESRC_GRID);
}

bool CGeneSourceDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  // loading_ is a counter, not a flag, because SelectInList raises it again inside this stretch.
  // While it is above zero, clicks in the list are ignored and grid changes do not count as edits.
  ++loading_;
  auto* combo = ItemAs<hostrel::CSSDBCombo>(IDC_GENESRC_SOURCE);
  if (combo) {
    SetUpRowCombo(combo, {"ID", "Name"}, "Column 1");
    combo->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
    hostrel::ConnectUnboundControl(*combo, *sources_);
    QObject::connect(combo->Table(), &QTableView::clicked, this,
                     [this](const QModelIndex& index) { SelectSource(index.row()); });
  }
  {
    // The block ends the use of the global connection right after the privilege check, before the
    // list is opened.
    ledgerin::GlobalConnectionUse global;
    // Any answer but 1 makes the dialog read-only. This must be known before ButtonRules and
    // SetModified run, as both depend on it.
    readOnly_ = ledgerin::VerifyPrivilege(Config().userId, "Write Access") != 1;
  }
  EnableItem(IDC_GENESRC_NEW, !readOnly_);
  EnableItem(IDC_GENESRC_IMPORT, !readOnly_);
  // List column 0 is the id and column 1 the name; the Find, Get and Set calls below rely on these
  // positions, and Import repeats the same query.
  sources_->ASyncOpen(Config().database, "SELECT NumericID, Name FROM &1.tblGeneSource ORDER BY Name", combo);
  SelectInList(selectedId_);
  if (hostrel::CSSDBGrid* grid = Grid()) {
    for (const char* caption : {"Column", "Field", "Value"}) hostrel::AddColumn(grid, caption, 1, -1, -1);
    hostrel::ShowGridColumn(grid, 0, 0);
    hostrel::LockGridColumn(grid, 0, 1);
    hostrel::LockGridColumn(grid, 1, 1);
    for (const GeneSourceField& field : kGeneSourceFields)
      hostrel::SSAddItem(grid, (std::string(field.column) + "\t" + field.caption + "\t").c_str(), -1);
    // The model also reports the cells that LoadSource writes, so without the loading_ test merely
    // showing a source would enable Save.
    QObject::connect(grid->Table()->model(), &QAbstractItemModel::dataChanged, this, [this] {
      if (!loading_) SetModified(1);
    });
  }
  --loading_;
  // LoadSource comes before ButtonRules because it reads the tag that ButtonRules tests.
  LoadSource(selectedId_);
  ButtonRules();
  title_ = Title();
  return true;
}

void CGeneSourceDlg::SelectInList(const std::string& id) {
  // The look-up waits for the whole list, as the id may be among the last rows.
  sources_->WaitForDoneEvent();
  sources_->UpdateControlRows();
  auto* combo = ItemAs<hostrel::CSSDBCombo>(IDC_GENESRC_SOURCE);
  if (!combo) return;
  combo->SetRows(sources_->NumRows());
  // An empty or unknown id gives a negative row; the combo's selection and selectedId_ then stay
  // as they were.
  const long row = id.empty() ? -1 : sources_->Find(id, 0, 0, false, true);
  ++loading_;
  if (row >= 0) {
    hostrel::SelectUnboundComboItem(combo, static_cast<int>(row), *sources_);
    selectedId_ = Trimmed(sources_->Get(static_cast<int>(row), 0));
  }
  --loading_;
}

// Fills the value column from the database and leaves selectedId_ and the buttons to the caller,
// who follows up with ButtonRules.
void CGeneSourceDlg::LoadSource(const std::string& id) {
  hostrel::CSSDBGrid* grid = Grid();
  if (!grid) return;
  ++loading_;
  // With no source the values are blanked and the old tag is kept. That does no harm, as
  // ButtonRules asks for an id of at least 1 before it looks at the tag.
  if (!IsNonzeroNumber(id)) {
    for (int row = 0; row < kSourceRows; ++row) grid->SetCellText(row, kValueColumn, "");
    --loading_;
    return;
  }
  std::string columns;
  // Each column is added with a leading comma after Tag, so result column 0 is the tag and grid
  // row n comes from result column n + 1: row 0 reads column 1, row 1 column 2.
  for (const GeneSourceField& field : kGeneSourceFields) columns += std::string(", ") + field.column;
  shared::CDatabase db;
  if (db.OpenEx(Config().connect)) {
    shared::CRecordset rs(&db);
    if (rs.Open(shared::CRecordset::forwardOnly,
                shared::FormatSQL(
                    "SELECT Tag" + columns + " FROM &1.tblGeneSource WHERE NumericID = " + std::to_string(Number(id)),
                    Config().database),
                shared::CRecordset::readOnly) &&
        !rs.IsEOF()) {
      grid->SetRedraw(false);
      rs.GetFieldValue(short{0}, sourceTag_);
      sourceTag_ = Trimmed(sourceTag_);
      for (short row = 0; row < kSourceRows; ++row) {
        std::string value;
        rs.GetFieldValue(static_cast<short>(row + 1), value);
        grid->SetCellText(row, kValueColumn, Trimmed(value));
      }
      hostrel::SetGridRow(grid, 0);
      grid->SetRedraw(true);
    }
    if (rs.LastException().IsSet()) shared::Error("Database Error: " + rs.LastException().m_strError);
    db.Close();
  } else {
    shared::Error("Database Error: " + db.LastException().m_strError);
  }
  --loading_;
}

void CGeneSourceDlg::ButtonRules() {
  // A source whose tag passes IsUserObjectId can be viewed and assigned but neither edited nor
  // deleted.
  const bool sourceEditable = !readOnly_ && Number(selectedId_) >= 1 && !IsUserObjectId(sourceTag_);
  EnableItem(IDC_GENESRC_DELETE, sourceEditable);
  if (hostrel::CSSDBGrid* grid = Grid()) hostrel::LockGridColumn(grid, kValueColumn, sourceEditable ? 0 : 1);
  const bool geneEditable = !readOnly_ && !IsUserObjectId(geneTag_);
  // With source 12 assigned and 12 selected, Assign is off; picking 15 turns it on. The comparison
  // is by number, so an empty assignedId_ counts as 0 and differs from a real id.
  EnableItem(IDC_GENESRC_ASSIGN, Number(geneId_) >= 1 && geneEditable && Number(selectedId_) != Number(assignedId_));
  EnableItem(IDC_GENESRC_UNASSIGN, !assignedId_.empty() && geneEditable);
  // Clears the mark of unsaved edits, so this method belongs after a load or a settled SavePrompt,
  // not in the middle of editing.
  SetModified(0);
}

void CGeneSourceDlg::SetModified(int modified) {
  modified_ = !readOnly_ && modified != 0;
  EnableItem(IDC_GENESRC_SAVE, modified_);
}

// True means the caller may go on: nothing was changed, the edits were saved, or the user gave
// them up. False comes from a Yes whose Save failed, and the caller must then leave the selection
// and the grid alone.
bool CGeneSourceDlg::SavePrompt() {
  if (!modified_) return true;
  if (shared::YesNo("Would you like to save the changes?", title_.c_str()) == platform::IDYES && !Save()) return false;
  SetModified(0);
  return true;
}

void CGeneSourceDlg::SelectSource(int row) {
  if (loading_ || row < 0 || row >= sources_->NumRows()) return;
  const std::string picked = Trimmed(sources_->Get(row, 0));
  if (!SavePrompt()) {
    // The save failed, so the list goes back to the source whose edits are still in the grid.
    // SelectInList does not reload the grid, which keeps those edits.
    SelectInList(selectedId_);
    return;
  }
  selectedId_ = picked;
  LoadSource(selectedId_);
  ButtonRules();
}

bool CGeneSourceDlg::Save() {
  hostrel::CSSDBGrid* grid = Grid();
  if (!grid || !IsNonzeroNumber(selectedId_)) return false;
  // FormatSQL sees just this fixed beginning. The typed values are appended afterwards, so an "&1"
  // inside a value is not taken for the database placeholder.
  std::string sql = shared::FormatSQL("UPDATE &1.tblGeneSource SET ", Config().database);
  std::string name;
  for (int row = 0; row < kSourceRows; ++row) {
    const std::string value = Trimmed(grid->CellText(row, kValueColumn));
    if (row == 0) {
      if (value.empty()) {
        shared::Warning("Please enter a unique name for the source.", title_.c_str());
        return false;
      }
      name = value;
    }
    // The column names come from the fixed field table only.
    sql += std::string(row ? ", " : "") + kGeneSourceFields[row].column + "=" + shared::TickDelimString(value);
  }
  sql += " WHERE NumericID = " + std::to_string(Number(selectedId_));
  // The source's own row is left out of the name check, or saving it under an unchanged name would
  // be refused. If it is not in the list, own is negative and each row is compared.
  const long own = sources_->Find(selectedId_, 0, 0, false, true);
  for (int row = 0; row < sources_->NumRows(); ++row)
    if (row != own && shared::_StringCompare(Trimmed(sources_->Get(row, 1)), name, false)) {
      shared::Warning("Another Source already has this name.  Please use a different name.", title_.c_str());
      return false;
    }
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect) || !db.ExecuteSQL(sql)) {
    shared::Error("Database Error: " + db.LastException().m_strError);
    db.Close();
    return false;
  }
  db.Close();
  if (own >= 0) {
    // The list row is changed in place instead of running the query again, so a renamed source
    // keeps its position until the list is next opened.
    sources_->Set(static_cast<int>(own), 1, name);
    if (auto* combo = ItemAs<hostrel::CSSDBCombo>(IDC_GENESRC_SOURCE)) {
      combo->Refresh();
      combo->SetText(name);
    }
  }
  SetModified(0);
  return true;
}

void CGeneSourceDlg::New() {
  if (!SavePrompt()) return;
  CNamePromptDlg prompt("", 3, this);
  if (prompt.DoModal() != platform::IDOK) return;
  const std::string name = Trimmed(prompt.GetName());
  for (int row = 0; row < sources_->NumRows(); ++row)
    if (shared::_StringCompare(Trimmed(sources_->Get(row, 1)), name, false)) {
      shared::Warning("Source name must be unique. Please enter another name.", title_.c_str());
      return;
    }
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) return;
  db.SetQueryTimeout(300);
  // The new number is drawn on the same connection as the insert, inside one transaction. An id of
  // 0 counts as a failure and skips the insert.
  if (!db.BeginTrans()) {
    db.Close();
    return;
  }
  const long id = ledgerin::GetNextIndex(db.hdbc(), "NumSources", 1, Config().database);
  // A creation that fails leaves no row and says nothing, as the system always did.
  if (id == 0 ||
      !db.ExecuteSQL(shared::FormatSQL("INSERT INTO &1.tblGeneSource (NumericID, Name) VALUES(" + std::to_string(id) +
                                           ", " + shared::TickDelimString(name) + ")",
                                       Config().database)) ||
      !db.CommitTrans()) {
    db.Rollback();
    db.Close();
    return;
  }
  db.Close();
  selectedId_ = std::to_string(id);
  if (auto* combo = ItemAs<hostrel::CSSDBCombo>(IDC_GENESRC_SOURCE))
    hostrel::InsertUnboundRow(*combo, sources_.get(), selectedId_ + "\t" + name, -1, 0);
  // Reads the new row back, which blanks the fields not yet filled and replaces the tag of the
  // source shown before.
  LoadSource(selectedId_);
  ButtonRules();
}

// Unlike New and Import, this does not ask about unsaved edits; they are dropped when the next
// source is loaded.
void CGeneSourceDlg::Delete() {
  if (!IsNonzeroNumber(selectedId_)) return;
  const std::string id = std::to_string(Number(selectedId_));
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) {
    shared::Error("Database Error: " + db.LastException().m_strError);
    return;
  }
  std::string count;
  if (!QueryScalarString(
          db, shared::FormatSQL("SELECT count(*) FROM &1.tblGene WHERE SourceID = " + id, Config().database), count)) {
    shared::Error("Database Error: " + db.LastException().m_strError);
    db.Close();
    return;
  }
  db.Close();
  // A source that any gene still refers to is refused before the question is put, so no gene is
  // left with the id of a missing source by this check.
  if (Number(Trimmed(count)) > 0) {
    shared::Warning("This source is being used and cannot be deleted.", title_.c_str());
    return;
  }
  if (shared::YesNo("Are you sure you would like to delete the current Source from the database? ", title_.c_str()) !=
      platform::IDYES)
    return;
  if (!RunStatement("DELETE FROM &1.tblGeneSource WHERE NumericID = " + id)) return;
  const long row = sources_->Find(selectedId_, 0, 0, false, true);
  auto* combo = ItemAs<hostrel::CSSDBCombo>(IDC_GENESRC_SOURCE);
  long now = -1;
  if (row >= 0 && combo) {
    QVariant bookmark(static_cast<int>(row));
    now = hostrel::DeleteUnboundRow(*combo, sources_.get(), bookmark);
  }
  if (Number(assignedId_) == Number(selectedId_)) assignedId_.clear();
  // The row index handed back by the list becomes the new selection. If it is -1 or not below the
  // row count, as after deleting the last remaining source, the selection is empty and LoadSource
  // blanks the grid.
  selectedId_ = now >= 0 && now < sources_->NumRows() ? Trimmed(sources_->Get(static_cast<int>(now), 0)) : "";
  LoadSource(selectedId_);
  ButtonRules();
}

// True also covers the case with nothing to write, when the source is already assigned or there is
// no gene. False means the update failed and its box was shown, which OnCancel uses to stay open.
bool CGeneSourceDlg::Assign() {
  if (shared::_StringCompare(selectedId_, assignedId_, false) || !IsNonzeroNumber(geneId_)) return true;
  if (!RunStatement("UPDATE &1.tblGene SET SourceID = " + std::to_string(Number(selectedId_)) +
                    " WHERE NumericID = " + std::to_string(Number(geneId_))))
    return false;
  assignedId_ = selectedId_;
  // The two buttons are set directly because ButtonRules would also clear the mark of unsaved
  // edits in the grid.
  EnableItem(IDC_GENESRC_UNASSIGN, true);
  EnableItem(IDC_GENESRC_ASSIGN, false);
  return true;
}

void CGeneSourceDlg::Unassign() {
  if (!IsNonzeroNumber(geneId_)) return;
  // NULL, not 0, marks a gene without a source.
  if (!RunStatement("UPDATE &1.tblGene SET SourceID = NULL WHERE NumericID = " + std::to_string(Number(geneId_))))
    return;
  assignedId_.clear();
  EnableItem(IDC_GENESRC_UNASSIGN, false);
  EnableItem(IDC_GENESRC_ASSIGN, true);
}

void CGeneSourceDlg::Import() {
  if (!SavePrompt()) return;
  platform::FileDialogRequest request;
  request.kind = platform::FileDialogKind::Open;
  request.filter = "Source File (*.src)|*.src|All Files (*.*)|*.*|";
  request.defaultExtension = "*.src";
  request.fileName = "*.src";
  request.initialFolder = platform::MapPath(Config().rootDir + "\\Fab\\").string();
  std::string path;
  if (!platform::ShowFileDialog(request, &path) || path.empty()) return;
  gathrin::DBInfo info = LibraryDbInfo();
  gathrin::GathrinSource(&info, path);
  // The list is opened afresh to take in the imported rows; SelectInList then waits for it and
  // finds the earlier selection again, whatever its new row.
  sources_->ASyncOpen(Config().database, "SELECT NumericID, Name FROM &1.tblGeneSource ORDER BY Name",
                      ItemAs<hostrel::CSSDBCombo>(IDC_GENESRC_SOURCE));
  SelectInList(selectedId_);
  LoadSource(selectedId_);
  ButtonRules();
}

void CGeneSourceDlg::OnCancel() {
  platform::WaitCursor wait;
  if (!SavePrompt()) return;
  // Edits are settled first, then a selection that differs from the assigned source is offered to
  // the gene. With 12 assigned and 15 selected, Yes writes 15, No closes with 12 kept, and a
  // failed write keeps the dialog open. The question stands after the tests so that it appears
  // just when assigning is allowed.
  if (!IsUserObjectId(geneTag_) && !shared::_StringCompare(selectedId_, assignedId_, false) &&
      IsNonzeroNumber(selectedId_) && Number(geneId_) > 0 && !readOnly_ &&
      shared::YesNo("Would you like to assign the selected Source to the current Gene?", title_.c_str()) ==
          platform::IDYES &&
      !Assign())
    return;
  sources_->Reset();
  EndDialog(platform::IDCANCEL);
}

// The dialog closes through Cancel in any case, so its result code says nothing; the caller learns
// the outcome from the returned id, which is empty after Un-assign.
std::string LaunchGeneSourceDialog(const std::string& geneId, const std::string& sourceId, QWidget* parent) {
  CGeneSourceDlg dialog(geneId, sourceId, parent);
  dialog.DoModal();
  return dialog.AssignedId();
}

}  // namespace panelry
