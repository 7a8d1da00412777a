// The genes dialog (slot 0). All writes of the gene go through the gene
// record; the gene source and the web link are written by their own
// commands. The gene list loads on a worker, and the look-up of a gene that
// has not arrived yet waits for it with events served.
#include <QAbstractItemModel>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <chrono>
#include <functional>
#include <string>

#include "common/GlobalConnectionUse.h"
#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dataimport/Gathrin.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/BarcodeSelector.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/core/GridOutput.h"
#include "dialogs/panelry/core/Launching.h"
#include "dialogs/panelry/core/OpenCalls.h"
#include "dialogs/panelry/core/RecordHelpers.h"
#include "dialogs/panelry/genes/GeneDialogs.h"
#include "dialogs/panelry/genes/Genes.h"
#include "platform/core/WaitCursor.h"
#include "search/Seekwell.h"

namespace panelry {
namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;
using records::Trimmed;

// Shows one gene at a time: a list box picks it, one grid holds its fields, a second shows its
// source, and a few commands write to the database. Picking, typing, finding or importing leads to
// an id in geneId_ and a row in listRow_, from which LoadGene refills the controls. Edits set
// modified_, and ClosePrompt offers to save them through Apply before the commands that call it
// move on. The loading_ counter is above zero while code fills the controls, so that their change
// signals are not taken for edits; each increment needs its decrement on every way out.
constexpr const char* kCaption = "Genes";
constexpr int kGenesHelp = 5;
// Index of the Value cell in the field grid, whose columns are added in OnInitDialog as Type,
// Column, Field, Value, Max; a change of that order must be matched here.
constexpr int kValueColumn = 3;
// The source grid has the shorter layout Column, Field, Value, so its values sit one column
// further left than in the field grid.
constexpr int kSourceValueColumn = 2;

// One row of the field grid. The code picks the table the column is read from in LoadGeneFields
// and travels with the value to the gene record in Apply; code 2 also marks the rows that take Yes
// or No.
struct GeneColumn {
  const char* code;
  const char* column;
  const char* caption;
  const char* maxLength;
};
// Every column of a gene in the grid's row order: the values are loaded
// positionally, table by table (codes 0, 4, 3, then 1 and 2), and the clone
// id and clone source are rows 0 and 1.
constexpr GeneColumn kGeneColumns[] = {
    {"0", "CloneID", "Clone ID", "20"},
    {"0", "CloneSrcID", "Clone Source", "50"},
    {"0", "AccessionNum", "Accession Number", "40"},
    {"0", "Description", "Description", "255"},
    {"0", "AlternateName", "Alternate Name", "200"},
    {"0", "QuorvaneCloneID", "Quorvane Clone ID", "10"},
    {"0", "Locus", "Locus", "100"},
    {"0", "KeyWords", "Key Words", "200"},
    {"0", "GeneFamilies", "Gene Families", "100"},
    {"0", "DataSource", "Data Source", "40"},
    {"0", "ReferenceID", "Reference ID", "80"},
    {"0", "Comments", "Notes", "255"},
    {"4", "HitID", "Quorvane Hit ID (5')", "10"},
    {"4", "MatchType", "Match Type (5')", "1"},
    {"4", "EValue", "E Value (5')", "255"},
    {"4", "ExternalID", "Sequence ID (5')", "40"},
    {"4", "Name", "Description (5')", "255"},
    {"3", "HitID", "Quorvane Hit ID (3')", "10"},
    {"3", "MatchType", "Match Type (3')", "1"},
    {"3", "EValue", "E Value (3')", "255"},
    {"3", "ExternalID", "Sequence ID (3')", "40"},
    {"3", "Name", "Description (3')", "255"},
    {"1", "Exons", "Exons", "255"},
    {"1", "Introns", "Introns", "255"},
    {"1", "StartSite", "Start Site", "100"},
    {"1", "Phenotypes", "Phenotypes", "255"},
    {"2", "IsPutative", "Is Putative", "3"},
    {"1", "PutativeID", "Putative ID", "40"},
    {"1", "GeneEvidence", "Gene Evidence", "255"},
    {"2", "IsPseudo", "Is Pseudo", "3"},
};
// Must equal the number of entries above: 12 of code 0, 5 of code 4, 5 of code 3 and 8 of codes 1
// and 2 make 30. The load and save loops run to this count.
constexpr int kGeneRows = 30;
// Position of CloneSrcID in the table above. Its cell shows a name while cloneSourceId_ holds the
// id, so loading, choosing and saving treat this row apart.
constexpr int kCloneSourceRow = 1;

// The source grid leaves the name out: the Gene Source box shows it.
constexpr int kSourceRows = kGeneSourceFieldCount - 1;

// Template 142.
const DialogTemplate kGenesTemplate{
    "",
    0,
    0,
    {{IDC_STATIC, ControlKind::Label, "Gene"},
     {IDC_GENES_GENE, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBCombo"},
     {IDC_GENES_FIND, ControlKind::PushButton, "&Find..."},
     {IDC_GENES_DELETE, ControlKind::PushButton, "&Delete"},
     {IDC_GENES_NEW, ControlKind::PushButton, "&New"},
     {IDC_STATIC, ControlKind::Label, "Name"},
     {IDC_GENES_NAME, ControlKind::Edit, ""},
     {IDC_STATIC, ControlKind::Label, "Gene Source"},
     {IDC_GENES_SOURCE, ControlKind::ReadOnlyEdit, ""},
     {IDC_GENES_SOURCE_BROWSE, ControlKind::PushButton, "..."},
     {IDC_GENES_FIELDS, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBGrid"},
     {IDC_GENES_SOURCE_FIELDS, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBGrid"},
     {IDC_STATIC, ControlKind::Label, "Default Link"},
     {IDC_GENES_DEFAULT_LINK, ControlKind::ReadOnlyEdit, ""},
     {IDC_STATIC, ControlKind::Label, "Web Link"},
     {IDC_GENES_WEBLINK, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBCombo"},
     {IDC_GENES_SET_LINK, ControlKind::PushButton, "&Set Default Link"},
     {IDC_GENES_BROWSE_WEB, ControlKind::PushButton, "Browse &Web..."},
     {IDC_GENES_IMPORT, ControlKind::PushButton, "&Import Genes"},
     {IDC_GENES_GROUPS, ControlKind::PushButton, "Gene &Groups"},
     {IDC_GENES_HIERARCHY, ControlKind::PushButton, "&Hierarchy"},
     {IDC_GENES_SEQUENCE, ControlKind::PushButton, "S&equence"},
     {IDC_GENES_APPLY, ControlKind::PushButton, "&Apply"},
     {IDC_GENES_CLOSE, ControlKind::PushButton, "&Close"}}};

// Enter in the gene box, or the focus leaving it for anything but its own
// list, ends the typing of a gene's name.
class TypedTextWatcher : public QObject {
 public:
  // The edit is the parent, so the watcher lives exactly as long as the box it filters and nobody
  // has to keep a pointer to it.
  TypedTextWatcher(QWidget* edit, std::function<void()> done) : QObject(edit), done_(std::move(done)) {
    edit->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      // Enter is swallowed once handled, so it does not travel on to the edit. Leaving the box is
      // only observed, and the event still reaches the edit.
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        done_();
        return true;
      }
    } else if (event->type() == QEvent::FocusOut &&
               static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
      // This can run right after an Enter for the same text. FindTypedGene bears that, since it
      // returns early when the text already matches the gene shown.
      done_();
    }
    return false;
  }

 private:
  std::function<void()> done_;
};

// Guards the uses of an id: an empty or malformed geneId_ counts as no gene, and LoadGene then
// leaves the dialog blank.
bool IsGene(const std::string& id) {
  return records::IsIdNumber(id, false);
}

// The queries name their tables with &1, which FormatSQL fills with the configured database. Text
// that skips this step would reach the server with the mark still in it.
std::string Sql(const std::string& text) {
  return shared::FormatSQL(text, Config().database);
}

}  // namespace

// The two result sets are made before Create, because the controls are connected to them during
// initialisation, and the commands are bound before the window exists.
CGenesDlg::CGenesDlg(const std::string& geneId, QWidget* frameWindow, long frameId)
    : CBaseDlg(kGenesTemplate, frameWindow),
      frameId_(frameId),
      genes_(std::make_unique<hostrel::CDBQueryResults>()),
      links_(std::make_unique<hostrel::CDBQueryResults>()),
      geneId_(Trimmed(geneId)) {
  OnCommand(IDC_GENES_APPLY, [this] { Apply(); });
  OnCommand(IDC_GENES_NEW, [this] { New(); });
  OnCommand(IDC_GENES_DELETE, [this] { Delete(); });
  OnCommand(IDC_GENES_SET_LINK, [this] { SetDefaultLink(); });
  OnCommand(IDC_GENES_BROWSE_WEB, [this] { BrowseWeb(); });
  OnCommand(IDC_GENES_SOURCE_BROWSE, [this] { GeneSource(); });
  OnCommand(IDC_GENES_SEQUENCE, [this] { Sequence(); });
  OnCommand(IDC_GENES_CLOSE, [this] { Close(); });
  OnCommand(IDC_GENES_GROUPS, [] { LaunchGeneGroupsDialog(""); });
  OnCommand(IDC_GENES_HIERARCHY, [] {
    std::string first, second;
    if (!open_calls::CallWithNode("hierarchy", "HierarchyDialog", 0, 0, &first, &second, nullptr))
      shared::Info("The hierarchies (module hierarchy) are not installed.", kCaption);
  });
  OnCommand(IDC_GENES_FIND, [this] {
    if (!ClosePrompt()) return;
    // An id of 0 means no gene was picked, and the present one stays. ClosePrompt has run by then,
    // so unsaved edits are already applied or given up.
    const long id = seekwell::GeneSearchDialog(this, nullptr, nullptr);
    if (id != 0) {
      geneId_ = std::to_string(id);
      Update();
    }
  });
  OnCommand(IDC_GENES_IMPORT, [this] {
    if (!ClosePrompt()) return;
    gathrin::DBInfo info = LibraryDbInfo();
    if (gathrin::CreateGeneImportWizard(&info) != 0) {
      // The list is queried again before Update, since Update looks the gene up in that list and
      // clears the dialog when it does not find it.
      RequeryGenes();
      Update();
    }
  });
  OnChange(IDC_GENES_NAME, [this] {
    // SetItemText during a load may also raise this change, and loading_ tells it apart from
    // typing by the user.
    if (!loading_) SetModified(1);
  });
  SetHelpContext(kGenesHelp, &HelpFile);
  Create(frameWindow);
  hostrel::SetMDIChild(frameId_, this);
  if (frameWindow) frameWindow->setWindowTitle(QString::fromUtf8(kCaption));
}

CGenesDlg::~CGenesDlg() {
  genes_->Reset();
  links_->Reset();
}

hostrel::CSSDBCombo* CGenesDlg::Combo(int id) const {
  return ItemAs<hostrel::CSSDBCombo>(id);
}
hostrel::CSSDBGrid* CGenesDlg::FieldGrid() const {
  return ItemAs<hostrel::CSSDBGrid>(IDC_GENES_FIELDS);
}
hostrel::CSSDBGrid* CGenesDlg::SourceGrid() const {
  return ItemAs<hostrel::CSSDBGrid>(IDC_GENES_SOURCE_FIELDS);
}

bool CGenesDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  platform::WaitCursor wait;
  // Held until the grids are built and the list query has started; filling them row by row would
  // otherwise look like edits.
  ++loading_;
  modified_ = 0;
  // Zero means the match type rows are not known yet; LoadGeneFields finds them. Row 0 is the
  // clone id, so the tests below add "&& row" to keep it from being taken for a match type row.
  match3Row_ = match5Row_ = 0;
  if (hostrel::CSSDBCombo* gene = Combo(IDC_GENES_GENE)) {
    SetUpRowCombo(gene, {"ID", "Name", "Accession Number"}, "Column 1");
    gene->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
    hostrel::ConnectUnboundControl(*gene, *genes_);
    QObject::connect(gene->Table(), &QTableView::clicked, this,
                     [this](const QModelIndex& index) { SelectGene(index.row()); });
    new TypedTextWatcher(gene->Edit(), [this] { FindTypedGene(); });
  }
  if (hostrel::CSSDBCombo* link = Combo(IDC_GENES_WEBLINK)) {
    SetUpRowCombo(link, {"ID", "Type", "Link", "Type ID"}, "Column 2");
    link->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
    hostrel::ConnectUnboundControl(*link, *links_);
    QObject::connect(link->Table(), &QTableView::clicked, this, [this] {
      // Picking a link only remembers its id from column 0. Nothing is written until
      // SetDefaultLink runs, and BrowseWeb uses the same remembered id.
      if (!loading_) chosenLinkId_ = Trimmed(hostrel::GetComboText(Combo(IDC_GENES_WEBLINK), 0));
    });
  }
  // The clone sources, kept for the look-ups both ways.
  {
    shared::CDatabase db;
    if (db.OpenEx(Config().connect)) {
      shared::CRecordset rs(&db);
      // Names and ids go into two parallel vectors, so index i in one belongs to index i in the
      // other. The drop-down is filled in the same order, which lets a chosen item index both.
      if (rs.Open(shared::CRecordset::forwardOnly, Sql("Select Name, NumericID from &1.tblCloneSource"),
                  shared::CRecordset::readOnly))
        for (; !rs.IsEOF(); rs.MoveNext()) {
          std::string name, id;
          rs.GetFieldValue(short{0}, name);
          rs.GetFieldValue(short{1}, id);
          cloneNames_.push_back(Trimmed(name));
          cloneIds_.push_back(Trimmed(id));
        }
      if (rs.LastException().IsSet()) shared::Error("Retrieving Clone Source::" + rs.LastException().m_strError);
      db.Close();
    }
  }
  if (hostrel::CSSDBGrid* grid = FieldGrid()) {
    for (const char* caption : {"Type", "Column", "Field", "Value", "Max"})
      hostrel::AddColumn(grid, caption, 1, -1, -1);
    // Type, Column and Max are hidden and only carry data, leaving Field and Value in view. The
    // next line locks all but Value against typing.
    for (int column : {0, 1, 4}) hostrel::ShowGridColumn(grid, column, 0);
    for (int column : {0, 1, 2, 4}) hostrel::LockGridColumn(grid, column, 1);
    // The doubled tab leaves the Value cell empty. The first row, for example, is added as 0,
    // CloneID, Clone ID, nothing, 20.
    for (const GeneColumn& c : kGeneColumns)
      hostrel::SSAddItem(grid,
                         (std::string(c.code) + "\t" + c.column + "\t" + c.caption + "\t\t" + c.maxLength).c_str(), -1);
    // A list row's cell takes the chosen text before the choice is known:
    // the choice itself sets the flag when it changes the code.
    QObject::connect(grid->Table()->model(), &QAbstractItemModel::dataChanged, this,
                     [this](const QModelIndex& from, const QModelIndex& to) {
                       // Filling the grid by code raises this signal for each cell, and only
                       // changes made with loading_ at zero count as edits.
                       if (loading_) return;
                       // The early return needs a change confined to one row that covers the Value
                       // column and lies on a list row. A change over several rows goes on to set
                       // the flag.
                       const int row = from.row();
                       if (row == to.row() && from.column() <= kValueColumn && to.column() >= kValueColumn &&
                           (row == kCloneSourceRow || (row == match3Row_ && row) || (row == match5Row_ && row)))
                         return;
                       SetModified(1);
                     });
    // The clone source and the match types are chosen from their lists, never typed.
    auto makeList = [this](const std::vector<std::pair<std::string, std::string>>& items) {
      auto* list = new hostrel::CSSDBDropDown(this);
      list->hide();
      list->SetDataMode(hostrel::CSSDataWidget::AddItemMode);
      hostrel::RemoveAllColumns(list);
      hostrel::AddColumn(list, "Name", 1, -1, -1);
      hostrel::AddColumn(list, "ID", 1, -1, -1);
      for (const auto& [name, id] : items) hostrel::SSAddItem(list, (name + "\t" + id).c_str(), -1);
      return list;
    };
    std::vector<std::pair<std::string, std::string>> sources, matches;
    for (std::size_t i = 0; i < cloneNames_.size(); ++i) sources.emplace_back(cloneNames_[i], cloneIds_[i]);
    // The codes are added in the order 0, 1, 2, so an item's position equals its code.
    // ChooseDropDown stores the position as the code and depends on this.
    for (int code : {0, 1, 2}) matches.emplace_back(MatchTypeName(code), std::to_string(code));
    cloneList_ = makeList(sources);
    match3List_ = makeList(matches);
    match5List_ = makeList(matches);
    for (hostrel::CSSDBDropDown* list : {cloneList_, match3List_, match5List_})
      QObject::connect(list, &hostrel::CSSDBDropDown::Click, this, [this, list] {
        // The two match type lists have the same contents, so the row is told from which list was
        // clicked. The rows are read at click time, as they are still 0 when the lists are
        // connected.
        const int row = list == cloneList_ ? kCloneSourceRow : list == match3List_ ? match3Row_ : match5Row_;
        ChooseDropDown(row, static_cast<int>(list->AddItemRowIndex(list->GetBookmark())));
      });
    // The Value column has one drop-down and one lock for the whole grid, so both are set anew
    // whenever the current cell moves. On row 1 the clone list is attached and typing locked; on
    // the next row the list is removed and typing allowed again, if the gene may be edited.
    QObject::connect(grid, &hostrel::CSSDataWidget::CurrentCellChange, this, [this, grid] {
      if (loading_) return;
      const int row = static_cast<int>(hostrel::GetGridRow(grid));
      // The same three conditions as in EnableRules: a valid gene, write access, and a tag that is
      // not a user object id. A change to one place needs the other.
      const bool editable = IsGene(geneId_) && !readOnly_ && !IsUserObjectId(tag_);
      hostrel::CSSDBDropDown* list = nullptr;
      if (editable && row == kCloneSourceRow) list = cloneList_;
      if (editable && row == match3Row_ && row) list = match3List_;
      if (editable && row == match5Row_ && row) list = match5List_;
      const bool listRow = row == kCloneSourceRow || (row == match3Row_ && row) || (row == match5Row_ && row);
      hostrel::SetColumnDropDown(grid, kValueColumn, list);
      hostrel::LockGridColumn(grid, kValueColumn, listRow || !editable ? 1 : 0);
    });
  }
  if (hostrel::CSSDBGrid* grid = SourceGrid()) {
    for (const char* caption : {"Column", "Field", "Value"}) hostrel::AddColumn(grid, caption, 1, -1, -1);
    hostrel::ShowGridColumn(grid, 0, 0);
    for (int column : {0, 1}) hostrel::LockGridColumn(grid, column, 1);
    // Starts at 1 because field 0 is the name. Grid row 0 therefore holds field 1, an offset that
    // LoadSourceFields follows by selecting from field 1 as well.
    for (int row = 1; row <= kSourceRows; ++row)
      hostrel::SSAddItem(
          grid, (std::string(kGeneSourceFields[row].column) + "\t" + kGeneSourceFields[row].caption + "\t").c_str(),
          -1);
  }
  for (const auto& field : {std::pair{IDC_GENES_FIELDS, false}, std::pair{IDC_GENES_SOURCE_FIELDS, true}}) {
    // A plain copy for the lambda: clang before 16 cannot capture a structured binding.
    const bool source = field.second;
    if (hostrel::CSSDBGrid* grid = ItemAs<hostrel::CSSDBGrid>(field.first)) {
      grid->Table()->setContextMenuPolicy(Qt::CustomContextMenu);
      QObject::connect(grid->Table(), &QTableView::customContextMenuRequested, this,
                       [this, grid, source](const QPoint& at) {
                         // The menu is built anew for each click and lives on the stack, which
                         // works because exec returns only after the menu has closed.
                         QMenu menu;
                         BuildGridMenu(menu, source);
                         menu.exec(grid->Table()->viewport()->mapToGlobal(at));
                       });
    }
  }
  // The four selected columns match the combo's ID, Type, Link and Type ID. ShowDefaultLink relies
  // on the id being column 0 and the link's name column 2.
  links_->Open("KIVConfig",
               "SELECT ExternalDB.NumericID, ExtDBLinkTypes.Name, ExternalDB.Name, ExtDBLinkTypes.NumericID FROM "
               "&1.tblExternalDB ExternalDB, &1.tblExtDBLinkTypes ExtDBLinkTypes WHERE ExternalDB.LinkTypeID = "
               "ExtDBLinkTypes.NumericID ORDER BY ExtDBLinkTypes.NumericID, ExternalDB.Name");
  if (Combo(IDC_GENES_WEBLINK)) Combo(IDC_GENES_WEBLINK)->SetRows(links_->NumRows());
  {
    // The block limits the use of the global connection to the privilege checks, so it is given up
    // before the gene list is requested.
    ledgerin::GlobalConnectionUse global;
    const long user = Config().userId;
    // Any answer other than 1 counts as no write access, so a failed check leaves the dialog
    // read-only.
    readOnly_ = ledgerin::VerifyPrivilege(user, "Write Access") != 1;
    mayImport_ = ledgerin::VerifyPrivilege(user, "Import Genes") == 1;
    mayCreate_ = ledgerin::VerifyPrivilege(user, "Create Genes") == 1;
  }
  // New and Import depend on the user's rights and not on the gene shown, so they are set once
  // here and EnableRules leaves them alone.
  EnableItem(IDC_GENES_NEW, !readOnly_ && mayCreate_);
  EnableItem(IDC_GENES_IMPORT, mayImport_);
  RequeryGenes();
  // Lowered before the first Update, which raises the counter itself where it fills controls. From
  // here on, edits by the user count.
  --loading_;
  Update();
  return true;
}

void CGenesDlg::RequeryGenes() {
  // Cleared before the query starts, so a look-up made meanwhile knows that a missing row may
  // still arrive. OnQueryDone sets it again.
  listDone_ = false;
  genes_->ASyncOpen(Config().database, "SELECT NumericID, Name, AccessionNum FROM &1.tblGene ORDER BY Name",
                    Combo(IDC_GENES_GENE), this);
  if (Combo(IDC_GENES_GENE)) Combo(IDC_GENES_GENE)->SetRows(genes_->NumRows());
}

void CGenesDlg::OnQueryDone(hostrel::CDBQueryResults* results) {
  // Only the gene list's end matters here; taking another result set's end for it would make a
  // look-up give up while genes are still arriving.
  if (results != genes_.get()) return;
  listDone_ = true;
  genes_->UpdateControlRows();
}

// Gives the row in the gene list, a negative number when the value is not there, or
// kLookupAbandoned. Events are served during the wait, so callers must expect the dialog to have
// changed; waits_ is also what PostNcDestroy consults before deleting the dialog.
long CGenesDlg::FindListRow(const std::string& value, int column) {
  return FindArrivingListRow(*genes_, listDone_, Combo(IDC_GENES_GENE), column, value, waits_);
}

// Brings the whole dialog in line with geneId_: finds its row, shows it in the selector and loads
// the gene. An id that is not in the list is cleared, which leaves a blank dialog.
int CGenesDlg::Update() {
  hostrel::CSSDBCombo* combo = Combo(IDC_GENES_GENE);
  // The id goes through a number and back, so that it is sought in plain form; 007 would be looked
  // up as 7.
  const long row = IsGene(geneId_) ? FindListRow(std::to_string(std::strtol(geneId_.c_str(), nullptr, 10))) : -1;
  // Giving up the wait is not the same as finding nothing: the dialog is left as it stands and
  // geneId_ is kept.
  if (row == kLookupAbandoned) return 1;
  if (row < 0) {
    geneId_.clear();
    barcode_selector::ShowText(combo, "", loading_);
  } else if (combo) {
    geneId_ = Trimmed(genes_->Get(static_cast<int>(row), 0));
    ShowInSelector(row, Trimmed(genes_->Get(static_cast<int>(row), 1)));
  }
  // Set before LoadGene, which uses the listed name in this row to tell a gene deleted elsewhere
  // from one that was never there.
  listRow_ = row;
  LoadGene(false);
  if (combo) combo->setFocus();
  return 1;
}

// The selector shows the gene's name as typed, nothing marked: a name is
// looked up by typing, not replaced by the next scan.
void CGenesDlg::ShowInSelector(long row, const std::string& name) {
  hostrel::CSSDBCombo* selector = Combo(IDC_GENES_GENE);
  if (!selector) return;
  // The row is selected first and the text written afterwards, so the name passed in is what
  // remains in the box.
  if (row >= 0) barcode_selector::SelectRow(*selector, row, *genes_, loading_);
  barcode_selector::ShowText(selector, name, loading_);
}

void CGenesDlg::ClearGrid(hostrel::CSSDBGrid* grid, int column) {
  if (!grid) return;
  // Emptying cells raises the same change signal as typing; the counter keeps a clear from
  // enabling Apply. Callers may already hold loading_, as it nests.
  ++loading_;
  grid->SetRedraw(false);
  for (long row = 0; row < grid->GetRows(); ++row) grid->SetCellText(row, column, "");
  hostrel::SetGridRow(grid, 0);
  grid->SetRedraw(true);
  --loading_;
}

std::string CGenesDlg::CloneSourceName(const std::string& id) const {
  if (id.empty()) return {};
  // Ids are compared as numbers, so a difference in leading zeros does not matter. An id that is
  // not among the sources gives an empty name.
  for (std::size_t i = 0; i < cloneIds_.size(); ++i)
    if (std::strtol(cloneIds_[i].c_str(), nullptr, 10) == std::strtol(id.c_str(), nullptr, 10)) return cloneNames_[i];
  return {};
}

// The way back from the shown name to the id. With two sources of the same name the first one read
// wins.
std::string CGenesDlg::CloneSourceID(const std::string& name) const {
  for (std::size_t i = 0; i < cloneNames_.size(); ++i)
    if (shared::_StringCompare(cloneNames_[i], name, false)) return cloneIds_[i];
  return {};
}

// Reads the gene's fields with one query per group of codes and puts each value in its grid row. A
// query without a row is not an error: its cells are set empty, as for a gene with no sequence
// hits.
void CGenesDlg::LoadGeneFields(shared::CDatabase& db) {
  hostrel::CSSDBGrid* grid = FieldGrid();
  if (!grid) return;
  const std::string id = std::to_string(std::strtol(geneId_.c_str(), nullptr, 10));
  struct TableQuery {
    const char* codes;
    std::string from;
    std::vector<int> rows;
  };
  // Codes 4 and 3 read the same table and differ in Type, 1 for the 5' hit and 0 for the 3' hit.
  // The last entry lists two codes, so rows of code 1 and code 2 share one query.
  TableQuery parts[] = {{"0", " FROM &1.tblGene WHERE NumericID = " + id, {}},
                        {"4", " FROM &1.tblSequenceHit WHERE GeneID = " + id + " AND Type = 1", {}},
                        {"3", " FROM &1.tblSequenceHit WHERE GeneID = " + id + " AND Type = 0", {}},
                        {"12", " FROM &1.tblGeneAdvInfo WHERE GeneID = " + id, {}}};
  for (int row = 0; row < kGeneRows; ++row) {
    const std::string code = kGeneColumns[row].code;
    // Each part collects its grid rows in table order. IsPutative, code 2, lies between Phenotypes
    // and PutativeID of code 1, and joins them in the part "12" at that place.
    for (TableQuery& part : parts)
      if (std::string(part.codes).find(code) != std::string::npos) part.rows.push_back(row);
    // Finds the match type rows from the table instead of fixed numbers; with the present order
    // they are 13 for 5' and 18 for 3'.
    if (std::string(kGeneColumns[row].column) == "MatchType") (code == "3" ? match3Row_ : match5Row_) = row;
  }
  ++loading_;
  grid->SetRedraw(false);
  // Undoes the redraw and counter changes made above before clearing, so an early return leaves
  // neither behind. The whole column is emptied, including values that earlier queries had filled.
  auto fail = [&](const std::string& text) {
    grid->SetRedraw(true);
    --loading_;
    ClearGrid(grid, kValueColumn);
    if (!text.empty()) shared::Error("Database Error: " + text);
  };
  for (const TableQuery& part : parts) {
    std::string columns;
    // Builds the select list in the order of part.rows, so result column i belongs to grid row
    // part.rows[i] in the loop below.
    for (int row : part.rows) columns += std::string(columns.empty() ? "" : ", ") + kGeneColumns[row].column;
    shared::CRecordset rs(&db);
    if (!rs.Open(shared::CRecordset::forwardOnly, Sql("SELECT " + columns + part.from), shared::CRecordset::readOnly))
      return fail(rs.LastException().m_strError);
    const bool found = !rs.IsEOF();
    for (std::size_t i = 0; i < part.rows.size(); ++i) {
      const int row = part.rows[i];
      std::string value;
      if (found) rs.GetFieldValue(static_cast<short>(i), value);
      value = Trimmed(value);
      const std::string column = kGeneColumns[row].column;
      if (row == kCloneSourceRow) {
        // The id is kept before the cell's value is replaced by its name, since Apply stores the
        // id and the cell alone no longer tells it.
        cloneSourceId_ = value;
        value = CloneSourceName(value);
      } else if (column == "MatchType") {
        int& code = row == match3Row_ ? match3_ : match5_;
        // Starts as -1, meaning no match type is set, and Apply sends that as an empty value.
        code = -1;
        if (!value.empty()) {
          const bool number = records::IsIdNumber(value, true) || value.find_first_not_of("0123456789") == 0;
          const long n = number ? std::strtol(value.c_str(), nullptr, 10) : 0;
          // Codes 0 to 2 have names. A stored 2 sets the code to 2 and shows MatchTypeName(2); a
          // number outside the range leaves the code at -1 and the stored text in the cell.
          if (n >= 0 && n <= 2) {
            code = static_cast<int>(n);
            value = MatchTypeName(code);
          }
        }
      } else if (column == "EValue" && !value.empty()) {
        std::string shown;
        // Only a value that can be formatted is replaced; otherwise the cell shows the text as
        // stored.
        if (FormatEValue(value, shown)) value = shown;
      }
      grid->SetCellText(row, kValueColumn, value);
    }
  }
  hostrel::SetGridRow(grid, 0);
  grid->SetRedraw(true);
  --loading_;
}

void CGenesDlg::LoadSourceFields(const std::string& sourceId) {
  hostrel::CSSDBGrid* grid = SourceGrid();
  // Cleared before the checks, so an empty source id or a failed connection leaves an empty grid
  // and not the previous gene's source.
  ClearGrid(grid, kSourceValueColumn);
  if (!grid || !IsGene(sourceId)) return;
  std::string columns;
  for (int row = 1; row <= kSourceRows; ++row)
    columns += std::string(columns.empty() ? "" : ", ") + kGeneSourceFields[row].column;
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) return;
  shared::CRecordset rs(&db);
  ++loading_;
  if (rs.Open(shared::CRecordset::forwardOnly,
              Sql("SELECT " + columns + " FROM &1.tblGeneSource WHERE NumericID = " +
                  std::to_string(std::strtol(sourceId.c_str(), nullptr, 10))),
              shared::CRecordset::readOnly) &&
      !rs.IsEOF()) {
    // Result column and grid row are the same number, because both the select list and the grid
    // begin at field 1.
    for (short row = 0; row < kSourceRows; ++row) {
      std::string value;
      rs.GetFieldValue(row, value);
      grid->SetCellText(row, kSourceValueColumn, Trimmed(value));
    }
  }
  --loading_;
  if (rs.LastException().IsSet()) {
    ClearGrid(grid, kSourceValueColumn);
    shared::Error("Database Error: " + rs.LastException().m_strError);
  }
  db.Close();
}

// Empties the state and controls, then reads the gene, its fields, its source and its time stamp.
// Clearing first means that a read which fails leaves blanks and no values of the gene shown
// before. With skipSource the source stays at <None>.
void CGenesDlg::LoadGene(bool skipSource) {
  ++loading_;
  name_.clear();
  defaultLinkId_.clear();
  tag_.clear();
  match3_ = match5_ = -1;
  cloneSourceId_.clear();
  --loading_;
  ClearGrid(FieldGrid(), kValueColumn);
  ClearGrid(SourceGrid(), kSourceValueColumn);
  sourceId_.clear();
  sourceName_ = "<None>";
  bool nameRead = false;
  if (IsGene(geneId_)) {
    const std::string id = std::to_string(std::strtol(geneId_.c_str(), nullptr, 10));
    shared::CDatabase db;
    if (db.OpenEx(Config().connect)) {
      shared::CRecordset rs(&db);
      if (rs.Open(shared::CRecordset::forwardOnly,
                  Sql("SELECT Name, DefaultLinkID, Tag FROM &1.tblGene WHERE NumericID = " + id),
                  shared::CRecordset::readOnly) &&
          !rs.IsEOF()) {
        rs.GetFieldValue(short{0}, name_);
        rs.GetFieldValue(short{1}, defaultLinkId_);
        rs.GetFieldValue(short{2}, tag_);
        name_ = Trimmed(name_);
        defaultLinkId_ = Trimmed(defaultLinkId_);
        tag_ = Trimmed(tag_);
        nameRead = !name_.empty();
      }
      if (rs.LastException().IsSet()) shared::Error("Error:GetGeneInfo()\n" + rs.LastException().m_strError);
      rs.Close();
      // Remembers the gene's state as of this load. Delete compares it with the current stamp to
      // notice changes by others, and Apply hands it to the gene record.
      ledgerin::GetTimestamp(Config().database, "tblGeneStats", id, stamp_);
      LoadGeneFields(db);
      if (!skipSource) {
        shared::CRecordset source(&db);
        if (source.Open(shared::CRecordset::forwardOnly,
                        Sql("SELECT Gene.SourceID, GeneSource.Name FROM &1.tblGene Gene, &1.tblGeneSource GeneSource "
                            "WHERE Gene.SourceID = GeneSource.NumericID AND Gene.NumericID = " +
                            id),
                        shared::CRecordset::readOnly) &&
            !source.IsEOF()) {
          source.GetFieldValue(short{0}, sourceId_);
          source.GetFieldValue(short{1}, sourceName_);
          sourceId_ = Trimmed(sourceId_);
          sourceName_ = Trimmed(sourceName_);
        }
      }
      db.Close();
      // Runs after db is closed, as LoadSourceFields opens a connection of its own.
      if (!sourceId_.empty()) LoadSourceFields(sourceId_);
    }
  }
  ++loading_;
  SetItemText(IDC_GENES_NAME, name_);
  SetItemText(IDC_GENES_SOURCE, sourceName_);
  --loading_;
  ShowDefaultLink();
  // A gene listed with a name whose row has gone was deleted by someone else.
  if (IsGene(geneId_) && !nameRead && listRow_ >= 0 && !Trimmed(genes_->Get(static_cast<int>(listRow_), 1)).empty() &&
      !deletedShown_) {
    // The refresh calls LoadGene again, directly and through Update. The flag keeps a nested load
    // from showing the message and starting the refresh a second time.
    deletedShown_ = true;
    DeletedGeneRefresh();
    deletedShown_ = false;
    // The nested load has already set the buttons and the modified flag for the blank dialog, so
    // the rest is skipped.
    return;
  }
  EnableRules();
  // Comes last: filling the controls is not an edit, and a freshly loaded gene must start with
  // Apply disabled.
  SetModified(0);
}

void CGenesDlg::DeletedGeneRefresh() {
  shared::Info("This gene has been deleted from the database.  The list of genes will be refreshed.", kCaption);
  // Id and row are dropped before LoadGene, so that it blanks the dialog without querying the
  // vanished gene or reporting it again. The new list is requested only after that.
  geneId_.clear();
  listRow_ = -1;
  LoadGene(false);
  RequeryGenes();
  Update();
}

void CGenesDlg::ShowDefaultLink() {
  hostrel::CSSDBCombo* combo = Combo(IDC_GENES_WEBLINK);
  // A default link that is not among the loaded links is shown the same way as none at all.
  const long row = defaultLinkId_.empty() ? -1 : links_->Find(defaultLinkId_, 0, 0, false, true);
  ++loading_;
  if (row < 0) {
    SetItemText(IDC_GENES_DEFAULT_LINK, "<No Default Link>");
  } else {
    SetItemText(IDC_GENES_DEFAULT_LINK, Trimmed(links_->Get(static_cast<int>(row), 2)));
    // The default also becomes the chosen link, so Browse Web works at once without a pick from
    // the list. Without a default, the earlier choice stays.
    chosenLinkId_ = defaultLinkId_;
    if (combo) hostrel::SelectUnboundComboItem(combo, static_cast<int>(row), *links_);
  }
  --loading_;
}

// Derives what may be used from three facts: a gene is shown, the user may write, and the gene's
// tag is not a user object id. A locked gene can still have its links browsed, but not its name,
// fields or default link changed.
void CGenesDlg::EnableRules() {
  const bool gene = IsGene(geneId_);
  const bool editable = gene && !readOnly_;
  const bool locked = IsUserObjectId(tag_);
  EnableItem(IDC_GENES_FIND, true);
  EnableItem(IDC_GENES_GROUPS, true);
  EnableItem(IDC_GENES_SEQUENCE, gene);
  for (int id : {IDC_GENES_FIELDS, IDC_GENES_SOURCE_FIELDS}) EnableItem(id, gene);
  SetItemReadOnly(IDC_GENES_NAME, !editable || locked);
  // Sets the lock for the column as a whole; moving to another cell refines it for the rows that
  // take a list.
  if (hostrel::CSSDBGrid* grid = FieldGrid()) hostrel::LockGridColumn(grid, kValueColumn, editable && !locked ? 0 : 1);
  if (hostrel::CSSDBGrid* grid = SourceGrid()) hostrel::LockGridColumn(grid, kSourceValueColumn, 1);
  EnableItem(IDC_GENES_WEBLINK, editable);
  EnableItem(IDC_GENES_BROWSE_WEB, editable);
  EnableItem(IDC_GENES_SET_LINK, editable && !locked);
  // Beyond being editable, the gene must have an id above zero to be deleted, so genes with id 0
  // or a negative id are kept.
  EnableItem(IDC_GENES_DELETE, editable && !locked && std::strtol(geneId_.c_str(), nullptr, 10) > 0);
  SetModified(modified_);
}

void CGenesDlg::SetModified(int modified) {
  // A read-only user never gets a modified flag, and so neither an enabled Apply nor a question
  // about saving.
  modified_ = readOnly_ ? 0 : modified;
  EnableItem(IDC_GENES_APPLY, modified_ == 1);
}

// Returns whether the caller may go on. Without edits, or when the user declines to save, it is
// true; after Yes it is the result of Apply, so a save that fails keeps the user on the gene with
// the edits in place.
bool CGenesDlg::ClosePrompt() {
  if (!modified_) return true;
  // The frame is restored first, so the user can see the gene the question is about.
  hostrel::CtrlDlg(hostrel::CtrlRestoreFrame, hostrel::GenesSlot, "");
  if (shared::YesNo("Would you like to apply changes to\nGene: " + ItemText(IDC_GENES_NAME) + "?", kCaption) ==
      platform::IDYES)
    return Apply();
  SetModified(0);
  return true;
}

void CGenesDlg::SelectGene(int row) {
  if (loading_ || row < 0 || row >= genes_->NumRows()) return;
  hostrel::CSSDBCombo* combo = Combo(IDC_GENES_GENE);
  if (modified_) {
    // The click has already moved the selector to the new row. It is put back to the gene still
    // shown, so the two agree while the question is open and if the save fails.
    if (combo && listRow_ >= 0) barcode_selector::SelectRow(*combo, listRow_, *genes_, loading_);
    if (!ClosePrompt()) return;
  }
  ShowInSelector(row, Trimmed(genes_->Get(row, 1)));
  geneId_ = Trimmed(genes_->Get(row, 0));
  // Id and row change together before the load, since LoadGene reads the gene by the one and
  // checks its listed name by the other.
  listRow_ = row;
  LoadGene(false);
}

void CGenesDlg::FindTypedGene() {
  hostrel::CSSDBCombo* combo = Combo(IDC_GENES_GENE);
  if (loading_ || !combo) return;
  const std::string shown = listRow_ >= 0 ? Trimmed(genes_->Get(static_cast<int>(listRow_), 1)) : "";
  const std::string typed = Trimmed(combo->GetText());
  // An emptied box or an unchanged name is no request for another gene; the name is written back
  // and no search runs.
  if (typed.empty() || shared::_StringCompare(typed, shown, false)) {
    ++loading_;
    combo->SetText(shown);
    --loading_;
    return;
  }
  // Column 1 is the name. Until the list has fully arrived this can wait, with events served.
  const long row = FindListRow(typed, 1);
  if (row == kLookupAbandoned) return;
  if (row < 0) {
    // The shown gene stays, named as it is, so nothing acts on a gene not shown.
    ++loading_;
    // The text is restored before the warning appears. The box takes the focus and so may trigger
    // this method again, which then finds the shown name and returns at once.
    combo->SetText(shown);
    --loading_;
    shared::Warning("Requested Gene not found.", kCaption);
    return;
  }
  SelectGene(static_cast<int>(row));
}

void CGenesDlg::ChooseDropDown(int fieldRow, int item) {
  if (fieldRow == kCloneSourceRow) {
    if (item < 0 || item >= static_cast<int>(cloneIds_.size())) return;
    // Picking the source already set does not count as an edit. The comparison is by id, so moving
    // between two sources of the same name does.
    if (cloneIds_[item] != cloneSourceId_) {
      cloneSourceId_ = cloneIds_[item];
      SetModified(1);
    }
    // The name is written under loading_, because the flag has been decided by the comparison
    // above and not by the cell's change.
    ++loading_;
    FieldGrid()->SetCellText(fieldRow, kValueColumn, cloneNames_[item]);
    --loading_;
    return;
  }
  // Item and code are the same number here, as the list was filled in the order 0, 1, 2. Choosing
  // the first item when the code is -1 is thus a change to 0.
  int& code = fieldRow == match3Row_ ? match3_ : match5_;
  if (code != item) {
    code = item;
    SetModified(1);
  }
  ++loading_;
  FieldGrid()->SetCellText(fieldRow, kValueColumn, MatchTypeName(item));
  --loading_;
}

// Gathers the name, source, time stamp and all grid rows into a gene record and saves it in one
// call. True means the caller may go on, false that the user must stay on this gene.
bool CGenesDlg::Apply() {
  if (!IsGene(geneId_)) return false;
  platform::WaitCursor wait;
  const std::string id = std::to_string(std::strtol(geneId_.c_str(), nullptr, 10));
  if (ledgerin::ObjectExists("tblGene", id, "NumericID", Config().database.c_str()) != 1) {
    DeletedGeneRefresh();
    // Nothing is left to save, and the dialog has been refreshed. True lets a command that came
    // through ClosePrompt continue.
    return true;
  }
  hostrel::CSSDBGrid* grid = FieldGrid();
  if (!grid) return false;
  if (QWidget* editor = QApplication::focusWidget()) editor->clearFocus();  // the pending cell edit is committed
  CGeneData gene;
  gene.SetNumericID(geneId_);
  gene.SetName(ItemText(IDC_GENES_NAME));
  std::string sourceId = sourceId_, sourceName = sourceName_;
  // <None> is only the display text for no source and must not reach the record as a name, so both
  // fields are sent empty.
  if (shared::_StringCompare(sourceName, "<None>", false)) sourceId.clear(), sourceName.clear();
  gene.SetSourceID(sourceId);
  gene.SetSourceName(sourceName);
  gene.SetTimestamp(stamp_);
  gene.SetCloneID(Trimmed(grid->CellText(0, kValueColumn)));
  const std::string cloneName = Trimmed(grid->CellText(kCloneSourceRow, kValueColumn));
  gene.SetCloneSourceName(cloneName);
  gene.SetCloneSrcID(CloneSourceID(cloneName));
  std::string accession;
  for (int row = 0; row < kGeneRows; ++row) {
    const GeneColumn& c = kGeneColumns[row];
    std::string value = Trimmed(grid->CellText(row, kValueColumn));
    const std::string column = c.column;
    int invalid = 0;
    if (row == kCloneSourceRow) {
      // The stored value is the id; the cell holds only the name shown for it.
      value = cloneSourceId_;
    } else if (column == "AccessionNum") {
      accession = value;
    } else if (column == "EValue") {
      std::string stored;
      if (FormatEValue(value, stored))
        value = stored;
      else
        invalid = 1;
    } else if (row == match3Row_ || row == match5Row_) {
      const int code = row == match3Row_ ? match3_ : match5_;
      // The code is stored, not the name in the cell: the item chosen as 1 is saved as 1, and -1
      // becomes an empty value.
      value = code < 0 ? "" : std::to_string(code);
    } else if (std::string(c.code) == "2" && !value.empty()) {
      std::string yesNo;
      // Applies to IsPutative and IsPseudo, which may also stay empty. Other text stops the save
      // with the cursor on the offending cell; nothing has been written yet, as the record is sent
      // only after the loop.
      if (!YesNoValue(value, yesNo)) {
        shared::Warning(std::string("Please specify either Yes or No \n for the category '") + c.caption + "'",
                        kCaption);
        hostrel::SetGridRow(grid, row);
        grid->SetCol(kValueColumn);
        grid->setFocus();
        return false;
      }
      value = yesNo;
    }
    gene.AddField(c.code, c.column, value, c.caption, c.maxLength, invalid);
  }
  const int result = gene.UpdateGene_Db();
  if (result == -202) {
    // Loads the gene again from the database, so the edits on screen are replaced, and returns
    // false to hold back the command that asked for the save.
    Update();
    return false;
  }
  if (result != 1) return false;
  // The save has changed the stamp. Without reading it again, Delete would take the user's own
  // save for a change by someone else.
  ledgerin::GetTimestamp(Config().database, "tblGeneStats", id, stamp_);
  name_ = gene.GetName();
  if (listRow_ >= 0) {
    // The loaded list is corrected in place, columns 1 and 2 being name and accession number. The
    // row keeps its position until the next query sorts the list by name again.
    genes_->Set(static_cast<int>(listRow_), 1, name_);
    genes_->Set(static_cast<int>(listRow_), 2, accession);
    barcode_selector::ShowText(Combo(IDC_GENES_GENE), name_, loading_);
  }
  SetModified(0);
  setFocus();
  return true;
}

void CGenesDlg::New() {
  if (!ClosePrompt()) return;
  CGeneData record;
  const long id = LaunchNewGeneDialog(record, nullptr);
  if (id == 0) return;
  geneId_ = record.GetNumericID();
  if (hostrel::CSSDBCombo* combo = Combo(IDC_GENES_GENE)) {
    // The list may still be arriving on its worker, so the new row is added only once the loading
    // is done and the row number can be relied on.
    genes_->WaitForDoneEvent();
    listRow_ = hostrel::InsertUnboundRow(*combo, genes_.get(),
                                         geneId_ + "\t" + record.GetName() + "\t" + record.GetAccessionNum(), -1, 0);
    ShowInSelector(listRow_, record.GetName());
  }
  // The row is already in the list and selected, so the gene is loaded directly, without the
  // look-up that Update would make.
  LoadGene(true);
  ClearGrid(SourceGrid(), kSourceValueColumn);
}

void CGenesDlg::Delete() {
  if (!IsGene(geneId_)) return;
  ledgerin::CTimestamp now;
  ledgerin::GetTimestamp(Config().database, "tblGeneStats", geneId_, now);
  // A different stamp means the gene was saved since it was loaded here, and the question says so.
  // Declining then reloads the gene to show the newer state, while declining the plain question
  // changes nothing.
  if (!shared::_StringCompare(now.updatedTime, stamp_.updatedTime, false)) {
    if (shared::YesNo("This gene has been modified in the database. Are you sure you would like to delete it?",
                      kCaption) != platform::IDYES) {
      Update();
      return;
    }
  } else if (shared::YesNo("Are you sure you would like to delete the current gene from the database? ", kCaption) !=
             platform::IDYES) {
    return;
  }
  platform::WaitCursor wait;
  // The list is touched only after the database has confirmed the deletion, so a failure leaves
  // the gene shown and listed.
  if (DeleteGene(geneId_) != 1) return;
  hostrel::CSSDBCombo* combo = Combo(IDC_GENES_GENE);
  long next = -1;
  if (combo && listRow_ >= 0) {
    QVariant bookmark(static_cast<int>(listRow_));
    next = hostrel::DeleteUnboundRow(*combo, genes_.get(), bookmark);
  }
  // The row given back by the removal is shown next. If there is none, as after deleting the last
  // remaining gene, the empty id makes Update blank the dialog.
  geneId_ = next >= 0 && next < genes_->NumRows() ? Trimmed(genes_->Get(static_cast<int>(next), 0)) : "";
  Update();
}

void CGenesDlg::SetDefaultLink() {
  if (!IsGene(chosenLinkId_)) {
    shared::Warning("Please select a link to set.", kCaption);
    return;
  }
  // Choosing the present default again writes nothing. The empty test is needed because strtol
  // turns an empty text into 0, which would equal a chosen link with id 0.
  if (std::strtol(chosenLinkId_.c_str(), nullptr, 10) == std::strtol(defaultLinkId_.c_str(), nullptr, 10) &&
      !defaultLinkId_.empty())
    return;
  shared::CDatabase db;
  const std::string sql =
      "UPDATE &1.tblGene SET DefaultLinkID = " + std::to_string(std::strtol(chosenLinkId_.c_str(), nullptr, 10)) +
      " where numericid = " + std::to_string(std::strtol(geneId_.c_str(), nullptr, 10));
  if (!db.OpenEx(Config().connect) || !db.ExecuteSQL(Sql(sql))) {
    // The error text is taken before Close, while the connection still holds the failure. The
    // default shown does not change.
    shared::Error("Database Error: " + db.LastException().m_strError);
    db.Close();
    return;
  }
  db.Close();
  // This write stands on its own: the modified flag is not set and Apply is not needed for it.
  defaultLinkId_ = chosenLinkId_;
  ShowDefaultLink();
}

void CGenesDlg::BrowseWeb() {
  if (!ClosePrompt()) return;
  if (!IsGene(chosenLinkId_)) {
    shared::Error("Please select a link to display.", kCaption);
    return;
  }
  // A starting value that the look-up of the gene's link receives by pointer and can replace. The
  // browser is opened only when that look-up has been made; if either call cannot be made, the
  // message below is shown.
  std::string url = "http://www.ncbi.nlm.nih.gov/";
  if (!open_calls::CallWebLinkUrl("Image", "GetWebLinkURL", std::strtol(geneId_.c_str(), nullptr, 10),
                                  std::strtol(chosenLinkId_.c_str(), nullptr, 10), &url) ||
      !open_calls::CallWithText("Image", "BrowseWeb", url))
    shared::Info("The element display (module Image) is not installed.", kCaption);
}

void CGenesDlg::GeneSource() {
  // The source dialog gives back the id to show. With no gene loaded only this id is kept and the
  // controls stay as they are.
  sourceId_ = LaunchGeneSourceDialog(geneId_, sourceId_, nullptr);
  if (!IsGene(geneId_)) return;
  // Stays in the box if the source was removed or the database cannot be opened.
  sourceName_ = "<None>";
  if (!sourceId_.empty()) {
    shared::CDatabase db;
    if (db.OpenEx(Config().connect)) {
      std::string name;
      QueryScalarString(db,
                        Sql("SELECT Name FROM &1.tblGeneSource WHERE NumericID = " +
                            std::to_string(std::strtol(sourceId_.c_str(), nullptr, 10))),
                        name);
      sourceName_ = Trimmed(name);
      db.Close();
    }
  }
  ++loading_;
  SetItemText(IDC_GENES_SOURCE, sourceName_);
  --loading_;
  LoadSourceFields(sourceId_);
}

void CGenesDlg::Sequence() {
  CCloneSequencesDlg sequences(nullptr);
  // Passes the name as it stands in the box, which may include an edit not yet applied.
  sequences.SetGene(geneId_, ItemText(IDC_GENES_NAME));
  sequences.DoModal();
}

void CGenesDlg::BuildGridMenu(QMenu& menu, bool sourceGrid) {
  GridOutputEntries entries;
  entries.grid = sourceGrid ? SourceGrid() : FieldGrid();
  entries.printText = sourceGrid ? "Print Source Information..." : "Print Gene Information...";
  entries.exportText = sourceGrid ? "Export Source Information..." : "Export Gene Information...";
  // A function and not a finished text, so the gene's name is read from the box when the header is
  // asked for.
  entries.header = [this, sourceGrid] {
    return std::string(sourceGrid ? "Source Information for " : "Gene Information for ") + ItemText(IDC_GENES_NAME);
  };
  AddGridOutputEntries(menu, entries);
}

// Moves the dialog to a gene chosen from outside. A request for the gene already shown does
// nothing, and an empty request does not blank a gene on display. Pending edits are offered for
// saving before the move.
void CGenesDlg::ResetSelector(const std::string& selection) {
  const std::string wanted = Trimmed(selection);
  if (wanted == geneId_) return;
  if (IsGene(geneId_) && wanted.empty()) return;
  if (!ClosePrompt()) return;
  geneId_ = wanted;
  Update();
}

void CGenesDlg::Close() {
  if (!ClosePrompt()) return;
  // Stops the list query only once closing is certain; had the prompt kept the dialog open, the
  // list would still be needed.
  genes_->Cancel();
  // The dialog normally goes with its frame; it destroys its own window only when there was no
  // frame to destroy.
  if (!hostrel::DestroyMDIFrame(frameId_)) DestroyWindow();
}

void CGenesDlg::PostNcDestroy() {
  // A look-up may still be waiting further down the call stack, and deleting the dialog then would
  // leave it running on a dead object. The deletion is put off and this method is called again
  // later.
  if (PutOffDeletion(waits_, [this] { PostNcDestroy(); })) return;
  // When the slot still holds this dialog, the deletion goes through the slot's control; otherwise
  // the base class finishes it.
  if (hostrel::GetDlg(hostrel::GenesSlot) == this)
    hostrel::CtrlDlg(hostrel::CtrlDeleteDialog, hostrel::GenesSlot, "");
  else
    CBaseDlg::PostNcDestroy();
}

}  // namespace panelry
