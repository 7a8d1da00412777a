// The clone sources dialogs. The list is read once; renames, creations and
// deletions edit the grid's cache in step with the table.
#include <QTableView>
#include <string>

#include "common/GlobalConnectionUse.h"
#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/core/Launching.h"
#include "dialogs/panelry/core/RecordHelpers.h"
#include "dialogs/panelry/genes/GeneDialogs.h"
#include "platform/core/WaitCursor.h"

namespace panelry {
namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;
using records::Trimmed;

// Lets the user rename, create and delete clone sources, one current row at a time. LoadRow makes
// a row current and remembers its name, and Apply writes the name field back when it differs.
// Choosing another row, New and closing first go through OfferToSave, which can stop them. Each
// change is made in the database first and in sources_ and the grid after it succeeded, because
// the checks for unique names read sources_. A loading_ above zero marks text set by the program,
// which must not count as an edit.
constexpr int kCloneSourcesHelp = 70;
constexpr int kCloneSourceKind = 10;

// Template 206.
const DialogTemplate kCloneSourcesTemplate{
    "Clone Sources",
    0,
    0,
    {{IDC_CLONESRC_NEW, ControlKind::PushButton, "&New"},
     {IDC_CLONESRC_DELETE, ControlKind::PushButton, "&Delete"},
     {IDC_STATIC, ControlKind::Label, "Source Name"},
     {IDC_CLONESRC_NAME, ControlKind::Edit, ""},
     {IDC_STATIC, ControlKind::Label, "Clone Sources"},
     {IDC_CLONESRC_GRID, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBGrid"},
     {IDC_CLONESRC_APPLY, ControlKind::PushButton, "&Apply"},
     {platform::IDCANCEL, ControlKind::PushButton, "&Close"}}};

// Template 207.
const DialogTemplate kNewCloneSourceTemplate{"Create New Clone Source",
                                             0,
                                             0,
                                             {{IDC_STATIC, ControlKind::Label, "Source Name"},
                                              {IDC_NEWCLONESRC_NAME, ControlKind::Edit, ""},
                                              {platform::IDOK, ControlKind::DefaultButton, "&OK"},
                                              {platform::IDCANCEL, ControlKind::PushButton, "&Cancel"}}};

}  // namespace

CNewCloneSourceDlg::CNewCloneSourceDlg(std::vector<std::string> names, QWidget* parent)
    : Dialog(kNewCloneSourceTemplate, parent), names_(std::move(names)) {}

// The base OnOK, which ends the dialog, is reached once the name is neither empty nor in names_;
// until then the prompt stays open with the focus on the field.
void CNewCloneSourceDlg::OnOK() {
  const std::string name = Trimmed(ItemText(IDC_NEWCLONESRC_NAME));
  const std::string caption = Title();
  if (name.empty()) {
    shared::Warning("Name was not specified.", caption.c_str());
    FocusItem(IDC_NEWCLONESRC_NAME);
    return;
  }
  for (const std::string& existing : names_)
    if (shared::_StringCompare(Trimmed(existing), name, false)) {
      shared::Warning("A Clone Source with the same name already exists in database", caption.c_str());
      SetItemText(IDC_NEWCLONESRC_NAME, "");
      FocusItem(IDC_NEWCLONESRC_NAME);
      return;
    }
  // Stored before the base call so that New can fetch it once DoModal returns.
  name_ = name;
  Dialog::OnOK();
}

CCloneSourcesDlg::CCloneSourcesDlg(QWidget* parent)
    : CBaseDlg(kCloneSourcesTemplate, parent), sources_(std::make_unique<hostrel::CDBQueryResults>()) {
  OnCommand(IDC_CLONESRC_NEW, [this] { New(); });
  OnCommand(IDC_CLONESRC_DELETE, [this] { Delete(); });
  OnCommand(IDC_CLONESRC_APPLY, [this] { Apply(); });
  OnChange(IDC_CLONESRC_NAME, [this] {
    // LoadRow and OfferToSave set the field's text themselves with loading_ raised; without this
    // test that would mark the row as edited.
    if (!loading_) SetModifiedFlag(true);
  });
  SetHelpContext(kCloneSourcesHelp, &HelpFile);
}

CCloneSourcesDlg::~CCloneSourcesDlg() {
  sources_->Reset();
}

hostrel::CSSDBGrid* CCloneSourcesDlg::Grid() const {
  return ItemAs<hostrel::CSSDBGrid>(IDC_CLONESRC_GRID);
}

bool CCloneSourcesDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  ++loading_;
  SetTitle(caption_);
  hostrel::CSSDBGrid* grid = Grid();
  if (grid) {
    hostrel::AddColumn(grid, "ID", 0, -1, -1);
    hostrel::AddColumn(grid, "Name", 1, -1, -1);
    hostrel::LockGridColumn(grid, 0, 1);
    hostrel::LockGridColumn(grid, 1, 1);
    grid->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
    hostrel::ConnectUnboundControl(*grid, *sources_);
    QObject::connect(grid->Table(), &QTableView::clicked, this,
                     [this](const QModelIndex& index) { SelectRow(index.row()); });
  }
  {
    ledgerin::GlobalConnectionUse global;
    // The block gives up the shared connection as soon as the privilege is known; a result other
    // than 1 leaves the dialog read-only.
    readOnly_ = ledgerin::VerifyPrivilege(Config().userId, "Write Access") != 1;
  }
  SetModifiedFlag(false);
  // The list is read once and then kept in step with every change.
  sources_->ASyncOpen(Config().database, "SELECT NumericID, Name FROM &1.tblCloneSource ORDER BY Name", grid);
  // The wait makes the background query finish here, since the row count and the first LoadRow
  // below need the complete result.
  sources_->WaitForDoneEvent();
  sources_->UpdateControlRows();
  if (grid) grid->SetRows(sources_->NumRows());
  --loading_;
  LoadRow(sources_->NumRows() > 0 ? 0 : -1);
  // New does not depend on a current row, so SetButtonStates leaves it out and it is switched off
  // once here.
  if (readOnly_) EnableItem(IDC_CLONESRC_NEW, false);
  return true;
}

// With write access, id 12 may be edited by any user, id -3 by user 1 alone. The row test comes
// first because an empty id would parse as 0 and pass.
bool CCloneSourcesDlg::IsEditable() const {
  if (readOnly_ || currentRow_ < 0) return false;
  // Built-in sources belong to the site's administrator, user 1.
  return std::strtol(currentId_.c_str(), nullptr, 10) >= 0 || Config().userId == 1;
}

void CCloneSourcesDlg::SetButtonStates() {
  const bool editable = IsEditable();
  EnableItem(IDC_CLONESRC_DELETE, editable);
  SetItemReadOnly(IDC_CLONESRC_NAME, !editable);
  EnableItem(IDC_CLONESRC_APPLY, editable && modified_);
}

void CCloneSourcesDlg::SetModifiedFlag(bool modified) {
  modified_ = modified;
  EnableItem(IDC_CLONESRC_APPLY, modified && IsEditable());
}

// A row outside the cache, such as -1 for an empty list, clears the fields and becomes -1, which
// makes IsEditable false.
void CCloneSourcesDlg::LoadRow(int row) {
  ++loading_;
  currentRow_ = row;
  if (row >= 0 && row < sources_->NumRows()) {
    currentId_ = Trimmed(sources_->Get(row, 0));
    name_ = Trimmed(sources_->Get(row, 1));
    if (hostrel::CSSDBGrid* grid = Grid()) {
      hostrel::SetGridRow(grid, row);
      hostrel::ClearSelected(grid);
      hostrel::SelectCurrentGridRow(grid, 1);
    }
  } else {
    currentRow_ = -1;
    currentId_.clear();
    name_.clear();
  }
  // Kept as the text to compare with in Apply and to put back in OfferToSave.
  loadedName_ = name_;
  SetItemText(IDC_CLONESRC_NAME, name_);
  --loading_;
  // Cleared after the text is set and before the buttons are worked out, as SetButtonStates reads
  // modified_.
  SetModifiedFlag(false);
  SetButtonStates();
}

// Returns 1 when the caller may go on and 0 when it must stay. A Yes whose Apply fails gives 0, so
// the rejected text is still there to correct; a No puts the loaded name back.
int CCloneSourcesDlg::OfferToSave() {
  if (!modified_) return 1;
  if (shared::YesNo("Would you like to save the changes?", caption_.c_str()) == platform::IDYES) return Apply() ? 1 : 0;
  ++loading_;
  SetItemText(IDC_CLONESRC_NAME, loadedName_);
  --loading_;
  SetModifiedFlag(false);
  return 1;
}

void CCloneSourcesDlg::SelectRow(int row) {
  if (loading_ || row == currentRow_) return;
  if (OfferToSave() == 0) {
    // The row change is cancelled: the edited row stays current.
    if (hostrel::CSSDBGrid* grid = Grid()) hostrel::SetGridRow(grid, currentRow_);
    return;
  }
  LoadRow(row);
}

bool CCloneSourcesDlg::Apply() {
  if (!modified_) return true;
  if (currentId_.empty() || std::strtol(currentId_.c_str(), nullptr, 10) == 0) return true;
  const std::string text = Trimmed(ItemText(IDC_CLONESRC_NAME));
  // Must come before the search for duplicates, which also visits the current row and would find
  // the unchanged name there.
  if (shared::_StringCompare(text, loadedName_, false)) {
    SetModifiedFlag(false);
    loadedName_ = ItemText(IDC_CLONESRC_NAME);
    return true;
  }
  if (text.empty()) {
    shared::Warning("Please enter a valid clone source name.", caption_.c_str());
    FocusItem(IDC_CLONESRC_NAME);
    return false;
  }
  for (int row = 0; row < sources_->NumRows(); ++row)
    if (shared::_StringCompare(Trimmed(sources_->Get(row, 1)), text, false)) {
      shared::Warning("Clone source names must be unique.", caption_.c_str());
      FocusItem(IDC_CLONESRC_NAME);
      return false;
    }
  shared::CDatabase db;
  // PreProcess works on a copy, so that the SQL form of the name does not end up in the grid or in
  // name_.
  std::string quoted = text;
  shared::PreProcess(quoted);
  const std::string sql = "UPDATE &1.tblCloneSource SET Name = '" + quoted +
                          "' WHERE NumericID = " + std::to_string(std::strtol(currentId_.c_str(), nullptr, 10));
  if (!db.OpenEx(Config().connect) || !db.ExecuteSQL(shared::FormatSQL(sql, Config().database))) {
    shared::Error("Error: " + db.LastException().m_strError, caption_.c_str());
    db.Close();
    FocusItem(IDC_CLONESRC_NAME);
    return false;
  }
  db.Close();
  SetModifiedFlag(false);
  // The row text is the id and the name parted by a tab, in the grid's column order, for instance
  // 12, tab, Liver.
  if (hostrel::CSSDBGrid* grid = Grid())
    hostrel::UpdateUnboundRow(*grid, sources_.get(), currentId_ + "\t" + text, currentRow_);
  name_ = text;
  loadedName_ = ItemText(IDC_CLONESRC_NAME);
  return true;
}

void CCloneSourcesDlg::Delete() {
  if (currentRow_ < 0) return;
  const long id = std::strtol(currentId_.c_str(), nullptr, 10);
  if (id < 0 && Config().userId != 1) {
    shared::Warning("This clone source is read-only and may not be deleted.", caption_.c_str());
    return;
  }
  // Genes refer to a source by CloneSrcID, so one in use is kept and the genes are listed instead.
  hostrel::CDBQueryResults genes;
  genes.Open(Config().database,
             "SELECT distinct NumericID, Name FROM &1.tblGene  WHERE CloneSrcID = " + std::to_string(id));
  if (genes.NumRows() > 0) {
    CDeleteObjectDlg list(&genes,
                          "This clone source is located in the following genes. You may not remove the clone source.",
                          "Clone Source", kCloneSourceKind, false, this);
    list.DoModal();
    return;
  }
  if (shared::YesNo("Are you sure you would like to delete the current clone source from the database? ",
                    caption_.c_str()) != platform::IDYES)
    return;
  shared::CDatabase db;
  if (!shared::OpenDb(db, Config().connect)) return;
  if (!db.ExecuteSQL(shared::FormatSQL("DELETE FROM &1.tblCloneSource WHERE NumericID = " + std::to_string(id),
                                       Config().database))) {
    shared::Error("Failed to establish database connection: " + db.LastException().m_strError, caption_.c_str());
    db.Close();
    return;
  }
  db.Close();
  hostrel::CSSDBGrid* grid = Grid();
  long next = -1;
  if (grid) {
    hostrel::SetGridRow(grid, currentRow_);
    QVariant bookmark(currentRow_);
    next = hostrel::DeleteUnboundRow(*grid, sources_.get(), bookmark);
  }
  // Shows the row that the removal returned, else row 0, else no row: a result of -1 with three
  // rows left loads row 0, with none left it loads -1.
  LoadRow(next >= 0 ? static_cast<int>(next) : (sources_->NumRows() > 0 ? 0 : -1));
}

void CCloneSourcesDlg::New() {
  // Asked first because LoadRow for the new row would overwrite an unsaved name.
  if (OfferToSave() == 0) return;
  std::vector<std::string> names;
  for (int row = 0; row < sources_->NumRows(); ++row) names.push_back(Trimmed(sources_->Get(row, 1)));
  CNewCloneSourceDlg prompt(names, this);
  if (prompt.DoModal() != platform::IDOK) return;
  const long id = InsertCloneSource(prompt.GetName());
  if (id == 0) {
    // No row is shown for a source that was not stored.
    shared::Error("Database error while creating the clone source.", caption_.c_str());
    return;
  }
  hostrel::CSSDBGrid* grid = Grid();
  long row = -1;
  if (grid) row = hostrel::InsertUnboundRow(*grid, sources_.get(), std::to_string(id) + "\t" + prompt.GetName(), -1, 0);
  // When the insert gives no row number the last row is taken, for example row 4 when there are 5
  // rows; an empty cache gives -1 and clears the fields.
  LoadRow(row >= 0 ? static_cast<int>(row) : sources_->NumRows() - 1);
}

void CCloneSourcesDlg::OnCancel() {
  if (OfferToSave() == 0) return;
  EndDialog(platform::IDCANCEL);
}

}  // namespace panelry
