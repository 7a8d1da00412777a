// The modeless batches (Plate Groups) dialog of slot 4.
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "common/GlobalConnectionUse.h"
#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/admin/Admin.h"
#include "dialogs/panelry/arrays/ArrayerFiles.h"
#include "dialogs/panelry/batches/BatchLabels.h"
#include "dialogs/panelry/batches/BatchLayout.h"
#include "dialogs/panelry/batches/Batches.h"
#include "dialogs/panelry/core/ButtonLabels.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/core/GridOutput.h"
#include "dialogs/panelry/core/Launching.h"
#include "dialogs/panelry/core/RecordHelpers.h"
#include "platform/core/WaitCursor.h"
#include "search/Seekwell.h"

namespace panelry {
namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;
using records::Trimmed;

constexpr const char* kFrameTitle = "Plate Groups";
// Id of the group box. The fabrication controls in the template repeat it as their last value, so
// the box and its members must keep the same number.
constexpr int kFabGroup = 1190;
constexpr int kHelpContext = 26;

// Template 150.
const DialogTemplate kBatchesTemplate{
    "",
    0,
    0,
    {{IDC_STATIC, ControlKind::Label, "Plate Group"},
     {IDC_BATCHES_LIST, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBCombo"},
     {IDC_BATCHES_DELETE, ControlKind::PushButton, "&Delete"},
     {IDC_BATCHES_NEW, ControlKind::PushButton, "&New"},
     {IDC_BATCHES_COPY, ControlKind::PushButton, "C&opy"},
     {IDC_BATCHES_FIND, ControlKind::PushButton, "&Find Plates"},
     {IDC_STATIC, ControlKind::Label, "Kiv Design"},
     {IDC_BATCHES_DESIGN, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBCombo"},
     {IDC_STATIC, ControlKind::Label, "Kiv Type"},
     {IDC_BATCHES_TYPE, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBCombo"},
     {IDC_STATIC, ControlKind::Label, "Name"},
     {IDC_BATCHES_NAME, ControlKind::Edit, ""},
     {IDC_STATIC, ControlKind::Label, "Plate Count"},
     {IDC_BATCHES_COUNT, ControlKind::ReadOnlyEdit, ""},
     {IDC_STATIC, ControlKind::Label, "Available Plates"},
     {IDC_BATCHES_AVAILABLE, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBGrid"},
     {IDC_BATCHES_ADD, ControlKind::PushButton, "&Add >>"},
     {IDC_BATCHES_REMOVE, ControlKind::PushButton, "<< &Remove"},
     {IDC_BATCHES_UP, ControlKind::PushButton, ""},
     {IDC_BATCHES_DOWN, ControlKind::PushButton, ""},
     {IDC_STATIC, ControlKind::Label, "Plates in this Group"},
     {IDC_BATCHES_PLATES, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBGrid"},
     {kFabGroup, ControlKind::GroupBox, "KIV Fabrication Information"},
     {IDC_BATCHES_ORDER, ControlKind::PushButton, "&Order KIVs", 0, kFabGroup},
     {IDC_BATCHES_ARRAYER, ControlKind::PushButton, "Arrayer &Settings", 0, kFabGroup},
     {IDC_BATCHES_GENERATE, ControlKind::PushButton, "&Generate Order", 0, kFabGroup},
     {IDC_STATIC, ControlKind::Label, "Order Status", 0, kFabGroup},
     {IDC_BATCHES_ORDERSTATUS, ControlKind::ReadOnlyEdit, "", 0, kFabGroup},
     {IDC_STATIC, ControlKind::Label, "Fab Status", 0, kFabGroup},
     {IDC_BATCHES_FABSTATUS, ControlKind::ReadOnlyEdit, "", 0, kFabGroup},
     {IDC_BATCHES_TICKET, ControlKind::PushButton, "Ticket...", 0, kFabGroup},
     {IDC_BATCHES_BARCODE, ControlKind::PushButton, "Barcode", 0, kFabGroup},
     {IDC_STATIC, ControlKind::Label, "Plate Group Production Notes", 0, kFabGroup},
     {IDC_BATCHES_NOTES, ControlKind::MultiLineEdit, "", 0, kFabGroup},
     {IDC_BATCHES_CLOSE, ControlKind::DefaultButton, "&Close"},
     {IDC_BATCHES_APPLY, ControlKind::PushButton, "&Apply"}}};

// Returns the attribute as text. An empty result means the batch has no value yet, a case
// ArrayerSettings fills with "1". The scoped object holds the global connection just for this one
// read.
std::string PrintsPerWell(long batchId) {
  ledgerin::GlobalConnectionUse global;
  return BatchAttribute(batchId, 13, "Prints Per Well");
}

}  // namespace

// Builds the dialog in a fixed order: caches, command handlers, window, layout, then the tie to
// the MDI frame. The rest of the class turns on batchId_, the ID text of the batch on show, and
// batch_, its record with the edits made so far. User actions change batch_ or the plate grid and
// call SetModified; ApplyChanges writes both to the database; ShowCurrentBatch reads them back.
// loading_ is a nesting counter: while it is above zero, change handlers ignore what the code
// itself puts into the controls.
CPlateGroups::CPlateGroups(const std::string& selection, QWidget* frameWindow, long frameId)
    : CBaseDlg(kBatchesTemplate, frameWindow),
      frameId_(frameId),
      batchId_(Trimmed(selection)),
      batches_(std::make_unique<hostrel::CDBQueryResults>()),
      designs_(std::make_unique<hostrel::CDBQueryResults>()),
      available_(std::make_unique<hostrel::CDBQueryResults>()),
      types_(std::make_unique<hostrel::CDBQueryResults>()) {
  // A selection without a nonzero leading number counts as no batch. Empty batchId_ is the mark
  // for that state throughout the class.
  if (LeadingId(batchId_) == 0) batchId_.clear();
  OnCommand(IDC_BATCHES_NEW, [this] { New(); });
  OnCommand(IDC_BATCHES_COPY, [this] { Copy(); });
  OnCommand(IDC_BATCHES_DELETE, [this] { Delete(); });
  OnCommand(IDC_BATCHES_APPLY, [this] { Apply(); });
  OnCommand(IDC_BATCHES_CLOSE, [this] { Close(); });
  OnCommand(IDC_BATCHES_ADD, [this] { AddPlates(); });
  OnCommand(IDC_BATCHES_REMOVE, [this] { RemovePlates(); });
  // Moving a row changes nothing but the grid. The new order reaches batch_ when ReadGridPlates
  // runs as part of a save, which is why the change has to be flagged here.
  OnCommand(IDC_BATCHES_UP, [this] {
    hostrel::MoveGridItems(Grid(IDC_BATCHES_PLATES), 1);
    SetModified(1);
  });
  OnCommand(IDC_BATCHES_DOWN, [this] {
    hostrel::MoveGridItems(Grid(IDC_BATCHES_PLATES), 0);
    SetModified(1);
  });
  OnCommand(IDC_BATCHES_ARRAYER, [this] { ArrayerSettings(); });
  OnCommand(IDC_BATCHES_ORDER, [this] { OrderKivs(); });
  SetHelpContext(kHelpContext, &HelpFile);
  OnCommand(IDC_BATCHES_GENERATE, [this] { WriteArrayerOrderFile(); });
  OnCommand(IDC_BATCHES_BARCODE, [this] { PrintLabel(); });
  OnCommand(IDC_BATCHES_TICKET, [this] { PrintTicket(); });
  OnCommand(IDC_BATCHES_FIND, [this] {
    if (batch_.Barcode.empty()) {
      shared::Warning("You must first create a new Plate Group.", caption_.c_str());
      return;
    }
    // The search appends the chosen plates to the batch's grid.
    seekwell::PlateSearchDialog(this, Grid(IDC_BATCHES_PLATES), nullptr, true);
  });
  // LoadBatch fills these two fields as well. Without the loading_ test, showing a batch would at
  // once mark it as edited.
  for (int id : {IDC_BATCHES_NAME, IDC_BATCHES_NOTES})
    OnChange(id, [this] {
      if (!loading_) SetModified(1);
    });
  // The layout calls below work on the controls, so they have to come after Create.
  Create(frameWindow);
  batch_layout::ShareRow({Item(IDC_BATCHES_DESIGN), Item(IDC_BATCHES_TYPE)});
  batch_layout::ShareRow({Item(IDC_BATCHES_NAME), Item(IDC_BATCHES_COUNT)});
  batch_layout::ShareRow({Item(IDC_BATCHES_ORDERSTATUS), Item(IDC_BATCHES_FABSTATUS)});
  batch_layout::SideBySide(Item(IDC_BATCHES_AVAILABLE), Item(IDC_BATCHES_PLATES));
  if (QWidget* notes = Item(IDC_BATCHES_NOTES)) notes->setMaximumHeight(notes->fontMetrics().lineSpacing() * 4);
  // The grids give way down to about six rows: the window must fit a
  // 1024 x 768 screen.
  for (int id : {IDC_BATCHES_AVAILABLE, IDC_BATCHES_PLATES})
    if (QWidget* grid = Item(id)) {
      grid->setMinimumHeight(grid->fontMetrics().lineSpacing() * 9);
      grid->setSizePolicy(grid->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    }
  batch_layout::FitToLayout(*this);
  // Its frame keeps the size it opens at.
  resize(width(), minimumHeight());
  // The id is captured by value because the menu is built long after the loop variable has gone.
  for (int id : {IDC_BATCHES_AVAILABLE, IDC_BATCHES_PLATES})
    ConnectGridMenu(Grid(id), this, [this, id](QMenu& menu) { BuildGridMenu(menu, id == IDC_BATCHES_PLATES); });
  hostrel::SetMDIChild(frameId_, this);
  if (frameWindow) frameWindow->setWindowTitle(QString::fromUtf8(kFrameTitle));
}

// Rows may still be arriving when the dialog goes away. Each of these caches is cancelled and then
// waited for, so that no fetch is still filling a cache when the unique_ptr members free it.
CPlateGroups::~CPlateGroups() {
  for (auto* cache : {batches_.get(), designs_.get(), available_.get()}) {
    cache->Cancel();
    cache->WaitForDoneEvent();
  }
}

// Fills the context menu for either grid. The IDs of the chosen rows are read now and copied into
// the handler, so a later change of selection doesn't alter what the entry opens. The header and
// the proposed name are read from batch_ when the output runs.
void CPlateGroups::BuildGridMenu(QMenu& menu, bool batchPlates) {
  hostrel::CSSDBGrid* grid = Grid(batchPlates ? IDC_BATCHES_PLATES : IDC_BATCHES_AVAILABLE);
  // The batch's plates are the grid's own rows; the available ones come from their list.
  hostrel::CDBQueryResults* cache = batchPlates ? nullptr : available_.get();
  const std::string ids = grid ? hostrel::GetSelGridRowsValue(grid, 0, cache) : std::string();
  QAction* view = menu.addAction(QStringLiteral("View Plate Information..."));
  QObject::connect(view, &QAction::triggered, this, [ids] { LaunchPlatesDialog(ids); });
  GridOutputEntries entries;
  entries.grid = grid;
  if (batchPlates) entries.printText = "Print Plate Group...";
  entries.exportText = batchPlates ? "Export Plate Group..." : "Export Available Plates...";
  entries.header = [this] { return "Plate Group " + batch_.Barcode; };
  entries.proposedName = [this] { return batch_.Barcode; };
  // The available plates arrive in the background. Output waits for the last row and then tells
  // the grid the full count, or a print or export could stop at the rows fetched so far. The
  // batch's own grid has no cache and needs no wait.
  entries.beforeOutput = [cache, grid] {
    if (!cache || !grid) return;
    platform::WaitCursor wait;
    cache->WaitForDoneEvent();
    grid->SetRows(cache->NumRows());
  };
  AddGridOutputEntries(menu, entries);
  // Every entry wants a chosen row with a plate.
  const bool chosen = !Trimmed(ids).empty();
  for (QAction* action : menu.actions()) action->setEnabled(chosen);
}

// The result may be null, so code that dereferences it tests it first. The same goes for Grid.
hostrel::CSSDBCombo* CPlateGroups::Combo(int id) const {
  return ItemAs<hostrel::CSSDBCombo>(id);
}
hostrel::CSSDBGrid* CPlateGroups::Grid(int id) const {
  return ItemAs<hostrel::CSSDBGrid>(id);
}

// Besides setting the flag and the Apply button, this recounts the plates from the grid. Code that
// adds, removes or replaces plate rows therefore calls it afterwards, with 0 after a load and 1
// after an edit.
void CPlateGroups::SetModified(int modified) {
  modified_ = modified != 0;
  if (hostrel::CSSDBGrid* plates = Grid(IDC_BATCHES_PLATES)) {
    ++loading_;
    SetItemText(IDC_BATCHES_COUNT, std::to_string(plates->GetRows()));
    --loading_;
  }
  EnableItem(IDC_BATCHES_APPLY, modified_);
}

// Sets up the lists, reads the user's rights, fills the types and then shows the batch.
// ShowCurrentBatch comes after the other steps because it looks up designs and types in the lists
// and reads writeAccess_ to enable the controls.
bool CPlateGroups::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  platform::WaitCursor wait;
  ++loading_;
  auto columns = [](hostrel::CSSDataWidget* w, std::initializer_list<const char*> captions) {
    for (const char* caption : captions) w->GetColumns().Add(w->GetColumns().GetCount()).SetCaption(caption);
  };
  auto unboundCombo = [&](int id, hostrel::CDBQueryResults& cache, std::initializer_list<const char*> captions) {
    hostrel::CSSDBCombo* combo = Combo(id);
    if (!combo) return combo;
    columns(combo, captions);
    combo->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
    combo->SetListAutoValidate(false);
    // Columns count from zero: column 1 is the barcode the user sees, while column 0 holds the ID
    // that lookups use.
    combo->SetDataFieldList("Column 1");
    hostrel::ConnectUnboundControl(*combo, cache);
    return combo;
  };
  // A typed or scanned barcode chooses its row of the list as a click does
  // (the batch list leaves the barcode of the batch shown alone).
  auto chooseScanned = [this](hostrel::CSSDBCombo* combo, hostrel::CDBQueryResults* rows, bool skipUnchanged,
                              void (CPlateGroups::*choose)(int)) {
    QObject::connect(combo, &hostrel::CSSDBCombo::TextChanged, this, [this, combo, rows, skipUnchanged, choose] {
      if (loading_) return;
      // Matching the scan may rewrite the combo's text, which would raise TextChanged again; the
      // counter stops that second pass. It must be lowered before the choose method is called,
      // since ChooseBatch and ChooseDesign return at once while loading_ is above zero.
      ++loading_;
      const bool found = hostrel::ProcessSScomboScanBarcode(*combo, caption_.c_str(), skipUnchanged, rows, nullptr);
      --loading_;
      if (found) (this->*choose)(static_cast<int>(hostrel::GetComboRow(combo)));
    });
  };
  if (hostrel::CSSDBCombo* design = unboundCombo(IDC_BATCHES_DESIGN, *designs_, {"ID", "Barcode", "Name", "NumTips"})) {
    designs_->Open(Config().database,
                   "SELECT NumericID, Barcode, Name, NumTips from &1.tblKivDesign  ORDER BY NumericID DESC");
    // Gives ID 0 a row of its own, so a batch without a design is found like any other. For
    // DesignID 0, LoadBatch looks up "0", selects this row and reads 0 tips from column 3.
    designs_->InsertRow("0\t<User Defined>\t<User Defined>\t0\t", 0, 1);
    design->SetRows(designs_->NumRows());
    QObject::connect(design->Table(), &QTableView::clicked, this,
                     [this, design] { ChooseDesign(static_cast<int>(hostrel::GetComboRow(design))); });
    chooseScanned(design, designs_.get(), false, &CPlateGroups::ChooseDesign);
  }
  if (hostrel::CSSDBCombo* list = Combo(IDC_BATCHES_LIST)) {
    batch_layout::SetUpBatchList(*list, *batches_,
                                 {"ID", "Plate Group ID", "Type", "Name", "DesignID", "BatchTypeID", "BatchTypeName"},
                                 this, [this](int row) { ChooseBatch(row); });
    chooseScanned(list, batches_.get(), true, &CPlateGroups::ChooseBatch);
  }
  if (hostrel::CSSDBCombo* type = Combo(IDC_BATCHES_TYPE)) {
    columns(type, {"BatchTypeID", "Name", "Description", "DesignID"});
    // This combo holds its own rows instead of reading a cache, so ChooseType takes the ID, name
    // and design from its cells.
    type->SetDataMode(hostrel::CSSDataWidget::AddItemMode);
    type->SetDataFieldList("Column 1");
    QObject::connect(type->Table(), &QTableView::clicked, this,
                     [this, type] { ChooseType(static_cast<int>(hostrel::GetComboRow(type))); });
  }
  if (hostrel::CSSDBGrid* available = Grid(IDC_BATCHES_AVAILABLE)) {
    columns(available, {"ID", "Barcode", "Name"});
    available->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
    hostrel::ConnectUnboundControl(*available, *available_);
  }
  if (hostrel::CSSDBGrid* plates = Grid(IDC_BATCHES_PLATES)) {
    columns(plates, {"ID", "Barcode", "Name", "UsageCount"});
    plates->SetDataMode(hostrel::CSSDataWidget::AddItemMode);
    // A chosen plate may move up or down while the batch is the user's to edit.
    QObject::connect(plates->Table(), &QTableView::clicked, this, [this] {
      const std::string count = Trimmed(ItemText(IDC_BATCHES_COUNT));
      // Up and Down wake on a click in the grid and stay off otherwise: UpdateControlStates and
      // RemovePlates switch them off again. The two lines below add the last condition, that the
      // batch has no design.
      if (!writeAccess_ || arrays_ > 0 || count.empty() || count == "0" || manyPrints_ || locked_ || tagged_) return;
      EnableItem(IDC_BATCHES_UP, batch_.DesignID == 0);
      EnableItem(IDC_BATCHES_DOWN, batch_.DesignID == 0);
    });
    QObject::connect(plates->Table(), &QTableView::doubleClicked, this, [this] {
      if (batch_.DesignID == 0 && !locked_ && !tagged_ && !manyPrints_) RemovePlates();
    });
  }
  if (hostrel::CSSDBGrid* available = Grid(IDC_BATCHES_AVAILABLE)) {
    QObject::connect(available->Table(), &QTableView::doubleClicked, this, [this] {
      if (batch_.DesignID == 0 && !locked_ && !tagged_ && !manyPrints_) AddPlates();
    });
  }
  {
    // Must run before ShowCurrentBatch, as UpdateControlStates derives locked_ from writeAccess_.
    // The block ends the use of the global connection before the list queries start.
    ledgerin::GlobalConnectionUse global;
    writeAccess_ = ledgerin::VerifyPrivilege(Config().userId, "Write Access") == 1;
  }
  EnableItem(IDC_BATCHES_APPLY, false);
  SetMoveIcons();
  QueryPlateList(Config().database, *available_, Grid(IDC_BATCHES_AVAILABLE), "NumericID");
  // The rest of the list re-binds the grid as it arrives.
  if (Grid(IDC_BATCHES_AVAILABLE)) Grid(IDC_BATCHES_AVAILABLE)->SetRows(available_->NumRows());
  // LoadBatch refills the types just for a batch with a design; other batches select their type
  // from the list filled here.
  FillTypes();
  --loading_;
  RequeryBatches();
  ShowCurrentBatch();
  // Without the object the dialog opens all the same, after saying so; its
  // "Ticket..." says so again when pressed (see PrintTicket).
  jobTicket_ = CreateJobTicketObject();
  if (!jobTicket_) shared::Warning("Unable to create Job Ticket object.", "Job Ticket");
  caption_ = windowTitle().toStdString();
  return true;
}

// Runs again for design batches and after the arrayer settings, so the combo is emptied before it
// is refilled.
void CPlateGroups::FillTypes() {
  QueryObjectTypes(4, *types_);
  if (hostrel::CSSDBCombo* type = Combo(IDC_BATCHES_TYPE)) {
    type->SetRows(0);
    FillTypeCombo(*types_, type, true);
  }
}

// Row numbers taken before this call no longer hold afterwards. Callers follow it with
// ShowCurrentBatch, which finds the batch again by its ID.
void CPlateGroups::RequeryBatches() {
  batches_->RemoveAll();
  QueryBatchList(batches_.get(), Combo(IDC_BATCHES_LIST), true, true);
  if (Combo(IDC_BATCHES_LIST)) Combo(IDC_BATCHES_LIST)->SetRows(batches_->NumRows());
}

// The list may still be arriving while the row is looked for, so the combo is given the new row
// count afterwards. A negative result means the batch isn't in the list.
long CPlateGroups::FindBatchRow(const std::string& id) {
  const long row = FindArrivingRow(*batches_, id);
  if (Combo(IDC_BATCHES_LIST)) Combo(IDC_BATCHES_LIST)->SetRows(batches_->NumRows());
  return row;
}

// Brings the whole dialog in line with batchId_ and drops unsaved edits. If the ID is empty or no
// longer in the list, the dialog goes to its empty state; Delete and ReportBatchDeleted rely on
// this and leave the old ID in place for it to clear.
void CPlateGroups::ShowCurrentBatch() {
  ++loading_;
  hostrel::CSSDBCombo* list = Combo(IDC_BATCHES_LIST);
  const long row = batchId_.empty() ? -1 : FindBatchRow(batchId_);
  if (row < 0) {
    if (list) list->SetText("");
    batchId_.clear();
    batch_ = CBatchRecord{};
    if (Grid(IDC_BATCHES_PLATES)) Grid(IDC_BATCHES_PLATES)->SetRows(0);
    tag_.clear();
  } else {
    if (list) hostrel::SelectUnboundComboItem(list, static_cast<int>(row), *batches_);
    // From here on batchId_ is the list's own ID text, whatever form the caller's selection had.
    batchId_ = Trimmed(batches_->Get(static_cast<int>(row), 0));
    LoadBatch();
  }
  UpdateControlStates();
  --loading_;
  // Comes last because the plate count is taken from the rows just loaded, or from the emptied
  // grid.
  SetModified(0);
}

// Fills batch_ from the database, then the controls from batch_. ShowCurrentBatch raises loading_
// around the call, so the field changes made here don't count as edits.
void CPlateGroups::LoadBatch() {
  const long id = Number(batchId_);
  if (!batch_.Load(id)) return;
  {
    shared::CDatabase db;
    if (db.OpenEx(Config().connect)) {
      std::vector<std::string> row;
      QueryFirstRowTexts(
          db,
          shared::FormatSQL("SELECT Name, Tag, BatchTypeID from &1.tblBatch where NumericID = " + std::to_string(id),
                            Config().database),
          row);
      // Nothing changes when the row is gone.
      if (row.size() == 3) {
        batch_.Name = Trimmed(row[0]);
        tag_ = row[1];
        // A missing type is held as the word NULL, not as an empty string. UpdateControlStates,
        // ChooseType and PrintLabel test for that word or set it.
        batch_.BatchTypeID = Trimmed(row[2]).empty() ? "NULL" : Trimmed(row[2]);
      }
      db.Close();
    }
  }
  hostrel::CSSDBCombo* design = Combo(IDC_BATCHES_DESIGN);
  const long designRow = designs_->Find(std::to_string(batch_.DesignID), 0, 0, false, true);
  if (design && designRow >= 0) {
    hostrel::SelectUnboundComboItem(design, static_cast<int>(designRow), *designs_);
    batch_.DesignTips = static_cast<int>(Number(designs_->Get(static_cast<int>(designRow), 3)));
  }
  if (Grid(IDC_BATCHES_PLATES)) {
    Grid(IDC_BATCHES_PLATES)->SetRows(0);
    FillBatchPlateGrid(*Grid(IDC_BATCHES_PLATES), batchId_);
  }
  // The refill empties the type combo, so it has to come before the type is selected below.
  if (batch_.DesignID != 0) FillTypes();
  std::string type = batch_.BatchTypeID;
  SelectTypeInCombo(type, *types_, Combo(IDC_BATCHES_TYPE));
  SetItemText(IDC_BATCHES_NAME, batch_.Name);
  SetItemText(IDC_BATCHES_NOTES, batch_.ProdNotes);
}

// Works out arrays_, manyPrints_, locked_ and tagged_ and sets the controls from them. The grids'
// click handlers read the same fields later, so this must run again whenever the batch, its design
// or its order changes.
void CPlateGroups::UpdateControlStates() {
  ++loading_;
  const bool shown = !batchId_.empty();
  if (shown) {
    arrays_ = GetBatchKivCount(batchId_);
    const bool orderFile = PlateListFileExists(batch_.Barcode);
    manyPrints_ = Number(PrintsPerWell(batch_.BatchID)) > 1;
    // The two states can differ. With an order file but no arrays yet, the dialog shows "Order
    // Placed" beside "Fabrication Pending"; with one array or more, the order counts as placed
    // even without the file.
    SetItemText(IDC_BATCHES_ORDERSTATUS, arrays_ > 0 || orderFile ? "Order Placed" : "Order Pending");
    SetItemText(IDC_BATCHES_FABSTATUS, arrays_ > 0 ? "Fabrication Complete" : "Fabrication Pending");
  } else {
    arrays_ = 0;
    manyPrints_ = false;
    SetItemText(IDC_BATCHES_ORDERSTATUS, "");
    SetItemText(IDC_BATCHES_FABSTATUS, "");
  }
  EnableItem(IDC_BATCHES_NEW, writeAccess_);
  EnableItem(IDC_BATCHES_UP, false);
  EnableItem(IDC_BATCHES_DOWN, false);
  // Locked means no write access, arrays already made, or no batch on show. With write access and
  // a batch shown, 0 arrays gives false and 1 array gives true.
  locked_ = !(writeAccess_ && arrays_ == 0 && shown);
  // A batch taken by a tagged export stays as it is.
  tagged_ = shown && IsUserObjectId(tag_);
  const bool design = batch_.DesignID != 0;
  const bool typed = Trimmed(batch_.BatchTypeID) != "NULL" && !Trimmed(batch_.BatchTypeID).empty();
  const bool editable = !locked_ && !tagged_;
  SetItemReadOnly(IDC_BATCHES_NAME, !editable);
  SetItemReadOnly(IDC_BATCHES_NOTES, !editable);
  EnableItem(IDC_BATCHES_DELETE, editable);
  EnableItem(IDC_BATCHES_ADD, editable && !manyPrints_ && !design);
  EnableItem(IDC_BATCHES_REMOVE, editable && !manyPrints_ && !design);
  EnableItem(IDC_BATCHES_FIND, editable && !design);
  // Type and design exclude each other: a batch with a design can't choose a type, and the next
  // line closes the design list once a type is set. With neither set, both lists are open to an
  // editable batch.
  EnableItem(IDC_BATCHES_TYPE, editable && Config().customerId != "02" && !design);
  EnableItem(IDC_BATCHES_DESIGN, editable && !typed);
  // A copy writes a new batch, so it needs the same right as New.
  EnableItem(IDC_BATCHES_COPY, writeAccess_ && !design);
  // A design batch can be ordered with an empty grid because its plates come from a plate set. A
  // typed batch needs at least one plate row, and a batch with neither type nor design can't be
  // ordered.
  const bool production =
      editable && (design || (typed && Grid(IDC_BATCHES_PLATES) && Grid(IDC_BATCHES_PLATES)->GetRows() > 0));
  EnableItem(IDC_BATCHES_ORDER, production);
  EnableItem(IDC_BATCHES_ARRAYER, production);
  EnableItem(IDC_BATCHES_GENERATE, production);
  EnableItem(IDC_BATCHES_TICKET, shown);
  EnableItem(IDC_BATCHES_BARCODE, shown);
  --loading_;
}

void CPlateGroups::SetMoveIcons() {
  // Icons 132 and 134 of the template: the platform's up and down arrows.
  const struct {
    int id;
    QStyle::StandardPixmap icon;
    const char* tip;
  } buttons[] = {{IDC_BATCHES_UP, QStyle::SP_ArrowUp, "Move Up"},
                 {IDC_BATCHES_DOWN, QStyle::SP_ArrowDown, "Move Down"}};
  for (const auto& b : buttons)
    if (auto* button = ItemAs<QPushButton>(b.id)) {
      button->setIcon(QApplication::style()->standardIcon(b.icon));
      button->setToolTip(QString::fromUtf8(b.tip));
    }
  PutLabelsBesideButtons(*this, {{IDC_BATCHES_ORDER, "Set Number of KIVs to Fabricate"},
                                 {IDC_BATCHES_ARRAYER, "Configure Arrayer Parameters"},
                                 {IDC_BATCHES_GENERATE, "Place Fabrication Request"}});
}

// Rebuilds the list from column 0 in row order, so the order on screen becomes the order that is
// saved.
void CPlateGroups::ReadGridPlates() {
  batch_.PlateIDs.clear();
  if (hostrel::CSSDBGrid* plates = Grid(IDC_BATCHES_PLATES))
    for (long r = 0; r < plates->GetRows(); ++r) batch_.PlateIDs.push_back(Trimmed(plates->CellText(r, 0)));
}

// Text is trimmed first and cut afterwards, so leading blanks don't use up the length: a name of
// 30 characters keeps its first 25. Type and design aren't read here because ChooseType and
// ChooseDesign have already put them into batch_.
void CPlateGroups::ReadControls() {
  batch_.Name = Trimmed(ItemText(IDC_BATCHES_NAME)).substr(0, 25);
  batch_.ProdNotes = Trimmed(ItemText(IDC_BATCHES_NOTES)).substr(0, 255);
  ReadGridPlates();
}

// Returns false in one case: the user chose to save and the write failed. Callers then stop and
// leave the edits on screen. With any answer other than 1 nothing is written, the modified flag is
// cleared and the caller goes on.
bool CPlateGroups::ConfirmSave() {
  if (ConfirmGroupSave(batch_.Barcode, modified_ ? 1 : 0, hostrel::PlateGroupsSlot, "Plate") == 1 &&
      ApplyChanges() == 0)
    return false;
  SetModified(0);
  return true;
}

// Returns 0 only when the write failed. A result of 1 doesn't prove that the edits were stored: it
// is also returned when the batch had been deleted or had to be reloaded, and in both cases the
// dialog has already been refreshed. Callers that need a batch afterwards must look at batchId_
// again.
int CPlateGroups::ApplyChanges() {
  platform::WaitCursor wait;
  if (ledgerin::ObjectExists("tblBatch", batchId_, "NumericID") != 1) {
    ReportBatchDeleted();
    return 1;
  }
  ReadControls();
  const int result = batch_.ControlsToDatabase(caption_);
  if (result == kBatchFailed) return 0;
  if (result == kBatchReload) {
    RequeryBatches();
    ShowCurrentBatch();
    return 1;
  }
  SetItemText(IDC_BATCHES_ORDERSTATUS, "Order Pending");
  SetModified(0);
  return 1;
}

void CPlateGroups::ReportBatchDeleted() {
  shared::Info(
      "This Plate Group has been deleted from the database.  The list of Plate Groups will be "
      "refreshed.",
      "Arrabel");
  RequeryBatches();
  ShowCurrentBatch();
}

void CPlateGroups::Apply() {
  if (ApplyChanges() == 0) return;
  // The slides and plate list dialogs are told to update, as they may show data of the batch just
  // written.
  hostrel::CtrlDlg(hostrel::CtrlUpdate, hostrel::SlidesSlot, "");
  hostrel::CtrlDlg(hostrel::CtrlUpdate, hostrel::PlateListSlot, "");
  // An edited batch needs its order generated again.
  std::error_code ignored;
  // Removed before ShowCurrentBatch, which derives the order status from whether the file exists.
  // The error_code overload keeps a missing file, the usual case for a batch not yet ordered, from
  // throwing.
  std::filesystem::remove(std::filesystem::path(Config().rootDir) / "FAB" / (batch_.Barcode + ".plt"), ignored);
  ShowCurrentBatch();
}

void CPlateGroups::New() {
  if (!ConfirmSave()) return;
  std::string barcode, error;
  CBatchRecord fresh;
  // A nonzero result means success. On failure batchId_ isn't touched, so the batch shown before
  // comes back after the refresh.
  if (fresh.CreateNewBatch(barcode, error) != 0) {
    batchId_ = std::to_string(fresh.BatchID);
    shared::Info("Batch : " + barcode + " was sucessfully created.", caption_.c_str());
  } else {
    shared::Info("Batch creation failed : " + error, caption_.c_str());
  }
  RequeryBatches();
  ShowCurrentBatch();
}

// Creates a new batch, writes the contents of the controls to it and then copies the arraying
// attributes. batchId_ moves to the copy once its contents are written, so if an earlier step
// fails the source stays on show.
void CPlateGroups::Copy() {
  // Without a batch there is nothing to copy.
  if (batchId_.empty()) return;
  if (!ConfirmSave()) return;
  // Both values are kept because they must name the source to the end: ShowCurrentBatch loads the
  // copy into batch_ before the last message is built.
  const long sourceId = batch_.BatchID;
  const std::string barcode = batch_.Barcode;
  std::string typeName = hostrel::GetComboText(Combo(IDC_BATCHES_TYPE), 1);
  if (shared::OkCancel("Do you want to make a copy of:\n\nPlate Group: " + barcode + "\nKIV Type: " + typeName,
                       "Copy Plate Group") != platform::IDOK)
    return;
  // Brings the grid's plates, the name and the notes into batch_, so the record duplicated on the
  // next line carries what is on screen.
  ReadControls();
  CBatchRecord copy = batch_;
  std::string newBarcode, error;
  if (copy.CreateNewBatch(newBarcode, error) == 0) {
    shared::Error(
        "A copy of Batch : " + barcode + " could not be created.\nContact your Arrabel administrator. : " + error,
        caption_.c_str());
    return;
  }
  if (copy.CopyControlsToDatabase(caption_) != kBatchWritten) return;
  CBatchRecord::CopyArrayingAttributes(sourceId, copy.BatchID);
  batchId_ = std::to_string(copy.BatchID);
  RequeryBatches();
  ShowCurrentBatch();
  shared::Info("A copy of Batch : " + barcode + " was sucessfully created.\nThe new Batch is: " + newBarcode,
               caption_.c_str());
}

void CPlateGroups::Delete() {
  if (batchId_.empty()) return;
  ledgerin::CTimestamp fresh;
  // The stamp stored now is compared with the one loaded with the batch. A difference means
  // somebody changed the batch in the meantime; this alters the question but doesn't prevent the
  // deletion.
  ledgerin::GetTimestamp(Config().database, "tblBatchStats", batchId_, fresh);
  const std::string question = fresh != batch_.Timestamp
                                   ? "Plate Group " + batch_.Barcode +
                                         " has been modified in the database. Are you sure you would like to delete it?"
                                   : "Are you sure you want to delete\nPlate Group " + batch_.Barcode + "?";
  if (shared::YesNo(question, caption_.c_str()) != platform::IDYES) return;
  if (!CBatchRecord::DeleteIfNoArrays(batch_.BatchID, caption_)) return;
  RequeryBatches();
  ShowCurrentBatch();
}

void CPlateGroups::AddPlates() {
  if (batchId_.empty()) {
    shared::Warning("You must create a Plate Group before adding plates.", caption_.c_str());
    return;
  }
  if (hostrel::CopyGridItems(Grid(IDC_BATCHES_AVAILABLE), Grid(IDC_BATCHES_PLATES), 1, nullptr, caption_.c_str()))
    SetModified(1);
}

void CPlateGroups::RemovePlates() {
  if (hostrel::RemoveGridItems(Grid(IDC_BATCHES_PLATES), nullptr)) {
    SetModified(1);
    // The row that was chosen has gone, so the move buttons wait for the next click in the grid.
    EnableItem(IDC_BATCHES_UP, false);
    EnableItem(IDC_BATCHES_DOWN, false);
  }
}

// Switches to another batch after offering to save the current one. Rows out of range, calls made
// while loading and the batch already on show are ignored.
void CPlateGroups::ChooseBatch(int row) {
  if (loading_ || row < 0 || row >= batches_->NumRows()) return;
  // The ID is taken before anything else because the save below may query the list anew, after
  // which this row number could point to another batch.
  const std::string id = Trimmed(batches_->Get(row, 0));
  if (Number(id) == Number(batchId_)) return;
  if (ledgerin::ObjectExists("tblBatch", id, "NumericID") != 1) {
    ReportBatchDeleted();
    return;
  }
  if (modified_) {
    // The list shows the edited batch while the question is up.
    const long shownRow = FindBatchRow(batchId_);
    ++loading_;
    if (shownRow >= 0 && Combo(IDC_BATCHES_LIST))
      hostrel::SelectUnboundComboItem(Combo(IDC_BATCHES_LIST), static_cast<int>(shownRow), *batches_);
    --loading_;
    // If the save fails, the list already shows the edited batch again, so list and controls still
    // agree.
    if (!ConfirmSave()) return;
  }
  batchId_ = id;
  ShowCurrentBatch();
}

// A type without a design is simply taken over. For a type tied to a design the user decides: Yes
// switches the batch to that design, No sets it to user defined. Both answers end with no type.
// For example, a type with DesignID 7 leaves the batch either on design 7 or on design 0, with
// BatchTypeID "NULL" in both cases.
void CPlateGroups::ChooseType(int row) {
  hostrel::CSSDBCombo* type = Combo(IDC_BATCHES_TYPE);
  if (loading_ || !type || row < 0) return;
  SetModified(1);
  const std::string id = Trimmed(type->CellText(row, 0));
  batch_.BatchTypeID = id.empty() ? "NULL" : id;
  const long designId = Number(type->CellText(row, 3));
  if (designId == 0) return;
  const std::string question = "KivType " + Trimmed(type->CellText(row, 1)) +
                               " is associated with a Design in the database. Do you want to use the Plate Set "
                               "Method to create this PlateGroup ?";
  if (shared::YesNo(question, caption_.c_str()) == platform::IDYES) {
    const long designRow = designs_->Find(std::to_string(designId), 0, 0, false, true);
    // ChooseDesign does nothing while loading_ is raised, so it is called outside the guarded
    // parts. It also puts back the type stored in the list, which is why the type is cleared after
    // it.
    if (designId != batch_.DesignID && designRow >= 0) ChooseDesign(static_cast<int>(designRow));
  } else {
    batch_.DesignID = 0;
    const long userDefined = designs_->Find("0", 0, 0, false, true);
    ++loading_;
    if (userDefined >= 0 && Combo(IDC_BATCHES_DESIGN))
      hostrel::SelectUnboundComboItem(Combo(IDC_BATCHES_DESIGN), static_cast<int>(userDefined), *designs_);
    --loading_;
  }
  // A type that belongs to a design never stays the batch's type.
  batch_.BatchTypeID = "NULL";
  std::string none = "NULL";
  ++loading_;
  SelectTypeInCombo(none, *types_, type);
  --loading_;
  UpdateControlStates();
}

// Takes over the design and its tip count, empties the plate grid and puts the type back to the
// one in the batch list. Choosing the design already set does nothing, so its plates are kept.
void CPlateGroups::ChooseDesign(int row) {
  if (loading_ || row < 0 || row >= designs_->NumRows()) return;
  const long id = Number(designs_->Get(row, 0));
  if (id == batch_.DesignID) return;
  ++loading_;
  if (Combo(IDC_BATCHES_DESIGN)) hostrel::SelectUnboundComboItem(Combo(IDC_BATCHES_DESIGN), row, *designs_);
  batch_.DesignID = id;
  batch_.DesignTips = static_cast<int>(Number(designs_->Get(row, 3)));
  const long shown = FindBatchRow(batchId_);
  // Column 5 of the batch list is BatchTypeID. Without a batch row the text stays empty and
  // becomes "NULL" on the next line.
  std::string type = shown >= 0 ? Trimmed(batches_->Get(static_cast<int>(shown), 5)) : "";
  batch_.BatchTypeID = type.empty() ? "NULL" : type;
  SelectTypeInCombo(type, *types_, Combo(IDC_BATCHES_TYPE));
  // A design batch takes its plates from a plate set.
  if (Grid(IDC_BATCHES_PLATES)) Grid(IDC_BATCHES_PLATES)->SetRows(0);
  --loading_;
  // Called after the grid is emptied, so the plate count on screen drops to 0.
  SetModified(1);
  UpdateControlStates();
}

void CPlateGroups::SpreadPlateRows(int from, int to) {
  // The namespace is needed: inside the class the plain name finds this member, which takes no
  // grid.
  if (Grid(IDC_BATCHES_PLATES)) panelry::SpreadPlateRows(*Grid(IDC_BATCHES_PLATES), from, to);
  SetModified(1);
}

// Opens the arrayer settings and, if they changed the prints per well, lays the plate rows out
// anew and saves them at once. Going from 1 to 2 calls SpreadPlateRows(1, 2) and then
// ApplyChanges. The stored batch is shown first because the spreading works on the rows in the
// grid.
void CPlateGroups::ArrayerSettings() {
  if (!ConfirmSave()) return;
  std::string before = PrintsPerWell(batch_.BatchID);
  // A batch without the attribute gets "1" stored, so the comparison after the dialog starts from
  // a real value.
  if (before.empty()) {
    ledgerin::GlobalConnectionUse global;
    ledgerin::SetAttributeValue(batch_.BatchID, Config().customerId, 4, 13, "Prints Per Well", "1");
    before = "1";
  }
  LaunchArrayerParametersDialog(batchId_.c_str(), 0, nullptr);
  const std::string after = PrintsPerWell(batch_.BatchID);
  RequeryBatches();
  FillTypes();
  ShowCurrentBatch();
  if (Number(before) != Number(after)) {
    SpreadPlateRows(static_cast<int>(Number(before)), static_cast<int>(Number(after)));
    if (ApplyChanges() == 1) UpdateControlStates();
  }
}

void CPlateGroups::OrderKivs() {
  // The order dialog receives just the batch ID, so edits still on screen have to be offered for
  // saving first.
  if (!ConfirmSave()) return;
  LaunchOrderKivsDialog(batchId_.c_str(), nullptr);
}

void CPlateGroups::WriteArrayerOrderFile() {
  if (batchId_.empty()) return;
  // The order is written from the stored batch, so a refused save stops it.
  if (modified_ && ApplyChanges() == 0) return;
  // Tested again because ApplyChanges also returns 1 when it finds the batch deleted, and batchId_
  // is empty after that.
  if (batchId_.empty()) return;
  ArrayerOrderRequest request;
  request.batchId = batch_.BatchID;
  request.barcode = batch_.Barcode;
  // Design 0 is skipped although it has a row in the list; otherwise the placeholder "<User
  // Defined>" would go into the order as barcode and name.
  if (batch_.DesignID != 0) {
    const long row = designs_->Find(std::to_string(batch_.DesignID), 0, 0, false, true);
    if (row >= 0) {
      request.designBarcode = Trimmed(designs_->Get(static_cast<int>(row), 1));
      request.designName = Trimmed(designs_->Get(static_cast<int>(row), 2));
    }
  }
  request.designTips = batch_.DesignTips;
  request.batchTypeName = Trimmed(hostrel::GetComboText(Combo(IDC_BATCHES_TYPE), 1));
  request.caption = caption_;
  request.timestamp = &batch_.Timestamp;
  WriteArrayerOrder(request);
  // The order file may exist now, so the order status is worked out again.
  UpdateControlStates();
}

void CPlateGroups::PrintLabel() {
  if (batchId_.empty()) return;
  std::string type = Trimmed(hostrel::GetComboText(Combo(IDC_BATCHES_TYPE), 1));
  // A batch without a type has an empty text or the word NULL in the combo; both print as "<To be
  // Assigned>".
  PrintBatchLabel(batch_.Barcode, type.empty() || type == "NULL" ? "<To be Assigned>" : type);
}

void CPlateGroups::PrintTicket() {
  if (batchId_.empty()) return;
  if (!jobTicket_) {
    shared::Warning("Unable to create Job Ticket object.", "Job Ticket");
    return;
  }
  JobTicketBatch batch;
  batch.batchId = batch_.BatchID;
  batch.barcode = batch_.Barcode;
  const long row = designs_->Find(std::to_string(batch_.DesignID), 0, 0, false, true);
  // Unlike the order file, the ticket does name design 0, through its row in the list. The
  // fallback gives the same name and 0 tips when a design isn't found.
  batch.designName = row >= 0 ? Trimmed(designs_->Get(static_cast<int>(row), 2)) : "<User Defined>";
  batch.designTips = row >= 0 ? static_cast<int>(Number(designs_->Get(static_cast<int>(row), 3))) : 0;
  // Counts the rows on screen, so plates added but not yet saved are included.
  batch.plateCount = Grid(IDC_BATCHES_PLATES) ? static_cast<int>(Grid(IDC_BATCHES_PLATES)->GetRows()) : 0;
  batch.caption = caption_;
  PrintJobTicket(*jobTicket_.Get(), batch);
}

void CPlateGroups::Close() {
  // A failed save keeps the dialog open, so the edits aren't lost.
  if (!ConfirmSave()) return;
  batches_->RemoveAll();
  jobTicket_.Reset();
  // Destroying the frame takes the dialog with it; without a frame the dialog has to destroy its
  // own window.
  if (!hostrel::DestroyMDIFrame(frameId_)) DestroyWindow();
}

void CPlateGroups::PostNcDestroy() {
  // A dialog still registered in its slot is deleted through the slot, any other through the base
  // class. Just one of the two may run, and nothing may use the object afterwards.
  if (hostrel::GetDlg(hostrel::PlateGroupsSlot) == this)
    hostrel::CtrlDlg(hostrel::CtrlDeleteDialog, hostrel::PlateGroupsSlot, "");
  else
    CBaseDlg::PostNcDestroy();
}

}  // namespace panelry
