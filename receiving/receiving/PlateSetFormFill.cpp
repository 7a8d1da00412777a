// The plate set form's filling and review commands: inventory retrieval and
// generation, pooling and de-pooling, plate set files, plate review by radio
// button or key, labels, and the plate list's print and export. The grid's
// rows go to the operations as positions and come back the same way. While
// a loop serves window events, a close only raises the cancel flag; the
// form closes once the loop has stopped.

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTableView>
#include <QTimer>
#include <algorithm>

#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/GridOutput.h"
#include "processing/Processing.h"
#include "receiving/receiving/Connections.h"
#include "receiving/receiving/Hybridization.h"
#include "receiving/receiving/PlateSetWindows.h"
#include "receiving/receiving/PlsImport.h"
#include "receiving/receiving/Pooling.h"

namespace receiving {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;

constexpr const char* kTitle = "Plate Set Management";
// Column numbers of the grid's data: kColumns is the cell count of one row, numbered 0 to 20, and
// must match both the reads in Positions and the cell list in StorePositions.
constexpr int kDesignShortColumn = 3, kColumns = 21;

// Template 155.
const DialogTemplate kDePoolTemplate{"De-Pool Plate Set Request",
                                     0,
                                     0,
                                     {{IDC_STATIC, ControlKind::Label, "Plate Set"},
                                      {IDC_DEPOOL_SET, ControlKind::ReadOnlyEdit},
                                      {IDC_STATIC, ControlKind::Label, "Number of De-Pool Plate Sets"},
                                      {IDC_DEPOOL_COUNT, ControlKind::Edit, "", platform::ui::EditNumber},
                                      {platform::IDOK, ControlKind::PushButton, "OK"},
                                      {platform::IDCANCEL, ControlKind::PushButton, "Cancel"}}};

std::string Str(int value) {
  return std::to_string(value);
}

// Serves the review keys typed on the plate grid.
class GridKeys : public QObject {
 public:
  GridKeys(QObject* parent, std::function<void(char)> key) : QObject(parent), key_(std::move(key)) {}
  // Returning true consumes the key, so the table's own keyboard search doesn't also react to it.
  // Arrow keys, Enter and Ctrl combinations carry no printable character and go on to the table.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const QString text = static_cast<QKeyEvent*>(event)->text();
    if (text.size() != 1 || !text[0].isPrint()) return false;
    // toLatin1 gives 0 for a character outside Latin-1. GridKey is still called then, and the
    // review still moves on.
    key_(static_cast<char>(text[0].toLatin1()));
    return true;
  }

 private:
  std::function<void(char)> key_;
};

// Keeps a right button press on the plate grid from selecting the row under
// it, so that the form's menu judges the selection as the user left it (none
// selected: no menu) and selects the row under the point itself.
class RightPressKeepsSelection : public QObject {
 public:
  using QObject::QObject;
  // Swallowing the press doesn't suppress the menu: the context menu request is an event of its
  // own type, which this filter lets through. The double click is caught too, since Qt sends it in
  // place of the second press.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick) return false;
    return static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
  }
};

// A loop that serves window events holds the form open while it runs; a
// close asked for meanwhile follows once the last loop has ended.
class BusyForm {
 public:
  // The count belongs to the form and is held by reference, so guards can nest: with two alive,
  // the first to end takes it from 2 to 1 and does nothing more, and the second takes it to 0 and
  // runs afterClose_.
  BusyForm(int& busy, std::function<void()> afterClose) : busy_(busy), afterClose_(std::move(afterClose)) { ++busy_; }
  ~BusyForm() {
    if (--busy_ == 0) afterClose_();
  }
  // A copy would lower the count a second time without having raised it.
  BusyForm(const BusyForm&) = delete;
  BusyForm& operator=(const BusyForm&) = delete;

 private:
  int& busy_;
  std::function<void()> afterClose_;
};

}  // namespace

CDePoolRequestDlg::CDePoolRequestDlg(const std::string& setBarcode, QWidget* parent)
    : Dialog(kDePoolTemplate, parent), barcode_(setBarcode) {}

// The barcode is only shown, so it is set once here and takes no part in DoDataExchange, which
// carries just the count.
bool CDePoolRequestDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  SetItemText(IDC_DEPOOL_SET, barcode_);
  return true;
}

void CDePoolRequestDlg::DoDataExchange(platform::ui::DataExchange& dx) {
  dx.Text(IDC_DEPOOL_COUNT, count_);
}

// Ties the grid and the command ids to their handlers. The double click and the form's menu go
// through Command with the same ids, so each action has a single handler whichever way it is
// reached.
void CPlateSetDlg::WireFilling() {
  if (hostrel::CSSDBGrid* grid = Grid()) {
    QObject::connect(grid->Table(), &QTableView::clicked, this, [this] { ShowCurrentPlate(); });
    // Keys arrive at the table, which holds the focus, while mouse presses arrive at its viewport.
    // That is why the two filters are installed on different objects. Both are children of the
    // form and end with it.
    grid->Table()->installEventFilter(new GridKeys(this, [this](char key) { GridKey(key); }));
    grid->Table()->viewport()->installEventFilter(new RightPressKeepsSelection(this));
    QObject::connect(grid->Table(), &QTableView::doubleClicked, this, [this] { Command(ID_PLATESET_VIEWPLATE); });
  }
  OnCommand(ID_PLATESET_VIEWPLATE, [this] { ViewPlate(false); });
  OnCommand(ID_PLATESET_VIEWPROCESSING, [this] { ViewPlate(true); });
  OnCommand(IDC_PLATESET_CONTROL, [this] { Retrieve(true); });
  OnCommand(IDC_PLATESET_GENERATE, [this] { GenerateCommand(); });
  OnCommand(IDC_PLATESET_MANUAL, [this] { ImportCommand(true); });
  OnCommand(IDC_PLATESET_IMPORT, [this] { ImportCommand(false); });
  OnCommand(IDC_PLATESET_PARENTS, [this] { ParentsCommand(); });
  OnCommand(IDC_PLATESET_DEPOOL, [this] { DePoolCommand(); });
  const std::pair<int, int> radios[] = {{IDC_PLATESET_PASSED, kPlatePassed},
                                        {IDC_PLATESET_FAILED, kPlateFailed},
                                        {IDC_PLATESET_REVIEW, kPlatePending},
                                        {IDC_PLATESET_DEPRECIATED, kPlateDepreciated}};
  // The init capture is needed because C++17 doesn't let a lambda capture a structured binding by
  // its plain name.
  for (const auto& [id, code] : radios) OnCommand(id, [this, code = code] { ReviewQuality(code); });
  OnCommand(IDC_PLATESET_LABELS, [this] {
    // Takes the name as typed, so the labels carry it even before it is saved.
    record_.name = ItemText(IDC_PLATESET_NAME);
    PrintPlateLabels(kTitle, record_, Positions(), SelectedRows(), record_.designPlateCount);
  });
  OnCommand(IDC_PLATESET_LABEL, [this] { PrintPlateSetLabel(kTitle, record_); });
  OnCommand(ID_PLATESET_PRINT, [this] { PrintPlateList(); });
  OnCommand(ID_PLATESET_EXPORT, [this] { ExportPlateList(); });
}

// Fills the menu for a point in the form's own coordinates and returns false when no menu should
// open. The selection is judged first, as it was before the click; a click on a grid row then
// moves the selection to that row, and the entries are enabled for the new one.
bool CPlateSetDlg::BuildFormMenu(QMenu& menu, const QPoint& at) {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return false;
  if (rows.size() > 1) {
    shared::Error("You can obtain information, about only one plate at a time", kTitle);
    return false;
  }
  // Menu 193.
  QAction* print = menu.addAction("&Print...", this, [this] { Command(ID_PLATESET_PRINT); });
  QAction* exportFile = menu.addAction("&Export To File...", this, [this] { Command(ID_PLATESET_EXPORT); });
  QAction* view = menu.addAction("&View Plate Info...", this, [this] { Command(ID_PLATESET_VIEWPLATE); });
  QAction* processing =
      menu.addAction("View Plate &Processing...", this, [this] { Command(ID_PLATESET_VIEWPROCESSING); });
  hostrel::CSSDBGrid* grid = Grid();
  // Away from the grid the menu keeps its first captions with all four entries enabled.
  if (!grid || !grid->isVisible() || !grid->rect().contains(grid->mapFrom(this, at))) return true;
  QTableView* table = grid->Table();
  // rowAt expects viewport coordinates and gives -1 below the last row; the earlier selection then
  // stays.
  const int row = table->rowAt(table->viewport()->mapFrom(this, at).y());
  if (row >= 0) {
    // The current index moves along with the selection, because ShowCurrentPlate goes by the
    // current index and not by the selected rows.
    table->clearSelection();
    table->setCurrentIndex(table->model()->index(row, 0));
    table->selectRow(row);
    ShowCurrentPlate();
  }
  print->setText("Print Plate Set Information...");
  exportFile->setText("Export Plate Set Information...");
  view->setText("View Plate Info...");
  processing->setText("View Plate &Processing...");
  // Read again, since the click may have moved the selection.
  const std::vector<int> selected = SelectedRows();
  // Column 10 holds the plate id. A position with id 0 has no plate to view, though the list can
  // still be printed or exported from it.
  const bool plate = selected.size() == 1 && plates_->GetInt(selected[0], 10) != 0;
  print->setEnabled(!selected.empty());
  exportFile->setEnabled(!selected.empty());
  view->setEnabled(plate);
  processing->setEnabled(plate);
  return true;
}

void CPlateSetDlg::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  if (BuildFormMenu(menu, event->pos())) menu.exec(event->globalPos());
}

void CPlateSetDlg::SetPlateListPrintFile(const std::string& pdfPath) {
  if (hostrel::CSSDBGrid* grid = Grid()) grid->SetPrintOutputFile(pdfPath);
}

// Gathers what the filling operations need from the form. It holds copies of the record's values
// as they are now, so a context built before a change to record_ doesn't follow it.
FillContext CPlateSetDlg::Context() {
  FillContext c;
  c.customerId = customerId_;
  c.customerDatabase = customerDatabase_;
  c.title = kTitle;
  c.setId = record_.id;
  c.setType = record_.type;
  c.designId = record_.designId;
  c.designPlateCount = record_.designPlateCount;
  c.designPlateType = record_.designPlateTypeId;
  // Find gives a negative row when the design isn't listed; the short name then keeps its default.
  const long row = designs_->Find(Str(record_.designId), 0, 0, false, true);
  if (row >= 0) c.designShortName = designs_->GetCString(static_cast<int>(row), kDesignShortColumn);
  c.validateWells = record_.designStatus == 1;  // "Active Verified"
  // Reads the flag anew at each call, so a close asked for during a loop is seen by that loop. The
  // lambda holds the form's pointer, so the context must not outlive the form.
  c.cancelled = [this] { return cancel_; };
  c.window = this;
  return c;
}

// Copies the list into positions, one per row in row order: positions[r] is row r, which is also
// the row number SelectedRows gives. Column 16 isn't read.
PlatePositions CPlateSetDlg::Positions() {
  PlatePositions positions;
  for (int r = 0; r < plates_->NumRows(); ++r) {
    PlatePosition p;
    p.index = plates_->GetInt(r, 0);
    p.lotNo = plates_->GetCString(r, 1);
    p.shipBarcode = plates_->GetCString(r, 2);
    p.barcode = plates_->GetCString(r, 3);
    p.quality = plates_->Get(r, 4);
    p.name = plates_->GetCString(r, 5);
    p.wells = plates_->GetInt(r, 6);
    p.plateType = plates_->GetInt(r, 7);
    p.recvDate = plates_->Get(r, 8);
    p.recvState = plates_->GetInt(r, 9);
    p.plateId = plates_->GetInt(r, 10);
    p.plateClass = plates_->GetInt(r, 11);
    p.usage = plates_->Get(r, 12);
    p.retrieved = plates_->Get(r, 13);
    p.pcrQc = plates_->GetCString(r, 14);
    p.rtaQc = plates_->GetCString(r, 15);
    p.stateName = plates_->GetCString(r, 17);
    p.stateCode = plates_->GetInt(r, 18);
    p.reference = plates_->GetCString(r, 19);
    p.stateGroup = plates_->GetInt(r, 20);
    positions.push_back(p);
  }
  return positions;
}

// Writes positions back by row number, so the list must not have been reordered or reloaded since
// Positions was called.
void CPlateSetDlg::StorePositions(const PlatePositions& positions) {
  const PlatePositions shown = Positions();
  // Stops at the shorter of the two: surplus positions are dropped and surplus rows stay as they
  // are.
  for (int r = 0; r < plates_->NumRows() && r < static_cast<int>(positions.size()); ++r) {
    const PlatePosition& p = positions[static_cast<size_t>(r)];
    // Only changed rows are written, so that a save writes only their qualities.
    if (p == shown[static_cast<size_t>(r)]) continue;
    // The order is the column order that Positions reads. Cell 16 has no field in a position, so a
    // rewritten row gets it empty.
    const std::string cells[kColumns] = {Str(p.index),
                                         p.lotNo,
                                         p.shipBarcode,
                                         p.barcode,
                                         p.quality,
                                         p.name,
                                         Str(p.wells),
                                         Str(p.plateType),
                                         p.recvDate,
                                         Str(p.recvState),
                                         Str(p.plateId),
                                         Str(p.plateClass),
                                         p.usage,
                                         p.retrieved,
                                         p.pcrQc,
                                         p.rtaQc,
                                         "",
                                         p.stateName,
                                         Str(p.stateCode),
                                         p.reference,
                                         Str(p.stateGroup)};
    std::string text;
    // Puts a tab before each cell but the first: 21 cells give 20 tabs, and empty cells keep their
    // place.
    for (int c = 0; c < kColumns; ++c) text += (c ? "\t" : "") + cells[c];
    plates_->UpdateRow(text, r);
  }
  if (hostrel::CSSDBGrid* grid = Grid()) grid->Refresh();
}

std::vector<int> CPlateSetDlg::SelectedRows() const {
  std::vector<int> rows;
  hostrel::CSSDBGrid* grid = Grid();
  if (!grid || !grid->Table()->selectionModel()) return rows;
  for (const QModelIndex& index : grid->Table()->selectionModel()->selectedRows()) rows.push_back(index.row());
  // Qt doesn't promise the order of selectedRows, so the rows are sorted to run down the list.
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The result is 1 whatever came of the retrieval, even when Retrieve returned at once because the
// form was busy.
int CPlateSetDlg::RetrieveStandardPlates() {
  Retrieve(false);
  return 1;
}

// Fills the positions from inventory, with controls or standard plates, and leaves them in the
// grid; storing them as plates of the set is left to the Generate command. Nothing happens while
// another loop runs or when the design has no plates.
void CPlateSetDlg::Retrieve(bool controls) {
  if (busy_ > 0 || record_.designPlateCount <= 0) return;
  // Declared before the work so that each way out lowers the count and lets a waiting close
  // through.
  BusyForm busy(busy_, [this] { CloseIfAsked(); });
  for (int id : {IDC_PLATESET_STANDARD, IDC_PLATESET_CONTROL, IDC_PLATESET_MANUAL, IDC_PLATESET_IMPORT})
    EnableItem(id, false);
  PlatePositions positions = Positions();
  bool found = false;
  const RetrieveResult result = RetrievePlates(Context(), controls, positions, found);
  // Runs for a stopped retrieval too, so whatever was filled until then shows in the grid.
  StorePositions(positions);
  if (found) platesChanged_ = true;
  UpdateControls();
  // Comes after UpdateControls, which could otherwise set the button back. A stopped retrieval
  // doesn't enable it here, even if some plates were found.
  if (found && result != RetrieveResult::kStopped) EnableItem(IDC_PLATESET_GENERATE, true);
}

// Returns 0 when no positions have changed, 1 on success and -1 on failure with the reason in
// error. The caller owns the transaction: this method neither commits nor rolls back, and both
// callers test for -1.
int CPlateSetDlg::GeneratePlatesForSet(shared::CDatabase& db, std::string& error) {
  if (!platesChanged_) return 0;
  // For quality 2, for instance, a pooled set gives forSet false while a de-pooled one gives true.
  // kSetValidatedNoControls gives false for both. The quality is read here, before a successful
  // run changes it below.
  const int q = record_.quality, t = record_.type;
  const bool forSet =
      q != kSetValidatedNoControls && (t == kDePooledPlateSet || (t == kPooledPlateSet && q != kSetFailed && q != 2));
  record_.name = ItemText(IDC_PLATESET_NAME);
  record_.notes = ItemText(IDC_PLATESET_NOTES);
  PlatePositions positions = Positions();
  int count = 0;
  const int result = GeneratePlates(db, Context(), record_.name, record_.notes, record_.type, record_.id, forSet,
                                    positions, count, error);
  if (result != 1) return -1;
  // With a count of 0 the call still succeeds, but the record, the status and platesChanged_ stay
  // as they were.
  if (count > 0) {
    recordModified_ = true;
    record_.quality = kSetIncomplete;
    SetItemText(IDC_PLATESET_STATUS, panelry::PlateSetQualityNames[kSetIncomplete]);
    UpdatePlatesetCombo();
    UpdateControls();
    platesChanged_ = false;
    StorePositions(positions);
  }
  return 1;
}

// Runs the generation on a connection of its own, in one transaction, and reports failures itself.
// A result of 0 from GeneratePlatesForSet also counts as success and commits an empty transaction.
bool CPlateSetDlg::GenerateInTransaction() {
  // As the first local it is destroyed last, so the connection is already gone when a waiting
  // close is scheduled.
  BusyForm busy(busy_, [this] { CloseIfAsked(); });
  shared::CDatabase db;
  if (!OpenOwnConnection(db)) {
    shared::Warning("ERROR: Unable to Open Database using ConnectString '" + ShownConnectString() + "' ", kTitle);
    return false;
  }
  db.BeginTrans();
  std::string error;
  if (GeneratePlatesForSet(db, error) == -1) {
    db.Rollback();
    shared::Warning(error, kTitle);
    return false;
  }
  if (!db.CommitTrans()) {
    db.Rollback();
    shared::Warning("ERROR: " + db.LastException().m_strError, kTitle);
    return false;
  }
  return true;
}

void CPlateSetDlg::GenerateCommand() {
  if (busy_ > 0) return;
  for (int id :
       {IDC_PLATESET_GENERATE, IDC_PLATESET_STANDARD, IDC_PLATESET_CONTROL, IDC_PLATESET_MANUAL, IDC_PLATESET_IMPORT})
    EnableItem(id, false);
  // On failure only Generate is enabled again here, so the user can retry with the positions still
  // in the grid.
  if (!GenerateInTransaction()) EnableItem(IDC_PLATESET_GENERATE, true);
}

void CPlateSetDlg::CloseIfAsked() {
  // The zero timer puts the close off until control is back in the event loop. GenerateCommand,
  // for one, still touches the form after its guard has ended. With the form as context object,
  // the timer does nothing if the form is gone by then.
  if (closeRequested_) QTimer::singleShot(0, this, [this] { CloseForm(); });
}

// Loads plate ids or quality values from a file, as loadPlates says. The positions here are a
// working copy that never goes to StorePositions: after success and failure alike the grid is
// filled again by LoadPlates.
void CPlateSetDlg::ImportCommand(bool loadPlates) {
  if (busy_ > 0) return;
  const char* question = loadPlates
                             ? "You are about to manually load PlateID's for this Plate Set. Are you sure?"
                             : "You are about to manually load Quality Values for Prodn Plates for this Plate Set. "
                               "Are you sure?";
  if (shared::YesNo(question, kTitle) == platform::IDNO) return;
  BusyForm busy(busy_, [this] { CloseIfAsked(); });
  record_.name = ItemText(IDC_PLATESET_NAME);
  record_.notes = ItemText(IDC_PLATESET_NOTES);
  PlatePositions positions = Positions();
  PlsImportOutcome outcome;
  // A failed import may still have changed the record. The flag is raised then but never lowered,
  // so earlier unsaved changes stay marked.
  if (!ImportPlateSetFile(Context(), record_, loadPlates, positions, outcome)) {
    if (outcome.recordModified) recordModified_ = true;
    LoadPlates();
    ShowCurrentPlate();
    return;
  }
  LoadPlates();
  plates_->ResetDirty(-1);
  SetItemText(IDC_PLATESET_STATUS, panelry::PlateSetQualityNames[record_.quality]);
  UpdatePlatesetCombo();
  // After a successful import nothing counts as unsaved any more, so both flags fall together.
  recordModified_ = qualitiesModified_ = false;
  UpdateControls();
  ShowCurrentPlate();
}

// Builds a pooled or de-pooled set's plates from the parent sets chosen in the designer, then
// stores the plates and the parent relations in one transaction, so neither is kept without the
// other.
void CPlateSetDlg::ParentsCommand() {
  if (busy_ > 0 || (record_.type != kPooledPlateSet && record_.type != kDePooledPlateSet) || sets_->NumRows() == 0)
    return;
  CPooledPlateSetDesignerDlg designer(record_.id, record_.barcode, record_.designId, record_.quality > kSetOpen, this);
  if (designer.DoModal() != platform::IDOK || designer.ParentIds().empty()) return;
  BusyForm busy(busy_, [this] { CloseIfAsked(); });
  PlatePositions positions = Positions();
  if (BuildPooledPlates(Context(), designer.ParentIds(), positions)) {
    StorePositions(positions);
    // Without this GeneratePlatesForSet would return 0 at once and only the relations would be
    // stored.
    platesChanged_ = true;
    shared::CDatabase db;
    if (!OpenOwnConnection(db)) {
      shared::Warning("ERROR: Unable to Open Database using ConnectString '" + ShownConnectString() + "' ", kTitle);
    } else {
      db.BeginTrans();
      std::string error;
      if (GeneratePlatesForSet(db, error) == -1) {
        db.Rollback();
        shared::Warning(error, kTitle);
      } else if (!SaveParentRelations(db, customerId_, record_.id, designer.ParentIds(), error) || !db.CommitTrans()) {
        db.Rollback();
        // An empty error text points to the commit, whose reason is in the connection's last
        // exception.
        shared::Warning(error.empty() ? "ERROR: " + db.LastException().m_strError : error, kTitle);
      } else {
        SavePlateSet(true);
      }
    }
  }
  // Reached after success and failure alike, so the form is loaded afresh instead of keeping
  // positions from a build that wasn't stored.
  LoadSetList();
  LoadPlateSet();
}

// Splits the set into the requested number of new sets. Cancelling, a count of 0 or less, or a
// failed operation leaves the form on the present set.
void CPlateSetDlg::DePoolCommand() {
  if (busy_ > 0) return;
  CDePoolRequestDlg request(record_.barcode, this);
  if (request.DoModal() != platform::IDOK || request.Count() <= 0) return;
  BusyForm busy(busy_, [this] { CloseIfAsked(); });
  int last = 0;
  FillContext context = Context();
  if (!DePoolPlateSets(context, record_.barcode, request.Count(), Positions(), last)) return;
  LoadSetList();
  // The operation hands back a set id in last; making it the record's id before LoadPlateSet moves
  // the form to that set.
  record_.id = last;
  LoadPlateSet();
}

// Brings the barcode field and the quality buttons in line with the grid's current row. Without a
// grid or a current row the row is -1, and ShowPlate decides what is shown.
void CPlateSetDlg::ShowCurrentPlate() {
  hostrel::CSSDBGrid* grid = Grid();
  const int row = grid ? grid->Table()->currentIndex().row() : -1;
  // The plate on show is the one the quality keys and buttons act on.
  if (grid && row >= 0)
    grid->Table()->selectionModel()->select(grid->Table()->currentIndex(),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
  shown_ = ShowPlate(Positions(), row, record_.designPlateCount);
  const bool plate = shown_.quality >= 0 || !shown_.barcode.empty();
  for (int id : {IDC_PLATESET_PASSED, IDC_PLATESET_FAILED, IDC_PLATESET_REVIEW, IDC_PLATESET_DEPRECIATED})
    EnableItem(id, plate);
  SetItemText(IDC_PLATESET_PLATEBARCODE, shown_.barcode);
  // A quality matching none of the four gives 0, which is no button's id, so the loop below clears
  // them all.
  const int checked = shown_.quality == kPlatePending       ? IDC_PLATESET_REVIEW
                      : shown_.quality == kPlateFailed      ? IDC_PLATESET_FAILED
                      : shown_.quality == kPlatePassed      ? IDC_PLATESET_PASSED
                      : shown_.quality == kPlateDepreciated ? IDC_PLATESET_DEPRECIATED
                                                            : 0;
  for (int id : {IDC_PLATESET_PASSED, IDC_PLATESET_FAILED, IDC_PLATESET_REVIEW, IDC_PLATESET_DEPRECIATED})
    CheckItem(id, id == checked ? 1 : 0);
}

// Sets the quality of the one selected plate. The change goes to the grid and enables Apply; it
// isn't saved here.
void CPlateSetDlg::ReviewQuality(int code) {
  const std::vector<int> rows = SelectedRows();
  if (rows.size() == 1) {
    PlatePositions positions = Positions();
    FillContext context = Context();
    if (SetPlateQuality(context, record_, positions, rows[0], code, shown_)) {
      qualitiesModified_ = true;
      EnableItem(IDC_PLATESET_APPLY, true);
      StorePositions(positions);
    }
  }
  // Runs even when nothing was set, so a button the user pressed goes back to the plate's actual
  // quality.
  ShowCurrentPlate();
}

// Sets the quality the key stands for, if any, on the selected plate and then moves on. A key
// without a quality, or a position without a barcode, changes nothing but still advances.
void CPlateSetDlg::GridKey(char key) {
  const std::vector<int> rows = SelectedRows();
  if (rows.size() > 1) {
    shared::Error(
        "You can modify the Quality of only one plate at a time. Clicking on Apply will update similar "
        "plates automatically.",
        kTitle);
    return;
  }
  if (rows.empty()) return;
  const PlatePositions positions = Positions();
  if (rows[0] < static_cast<int>(positions.size()) && !positions[static_cast<size_t>(rows[0])].barcode.empty() &&
      QualityOfKey(key) != -1)
    ReviewQuality(QualityOfKey(key));
  // Every key moves the review on to the next plate, which becomes the one
  // selected, so that a set is reviewed key after key; past the last visible
  // row the grid turns a page, the row left last on show becoming the first.
  hostrel::CSSDBGrid* grid = Grid();
  if (!grid) return;
  QTableView* table = grid->Table();
  // The current index is read before the selection is cleared; clearing leaves the index itself in
  // place.
  const int current = table->currentIndex().row();
  const int rowCount = table->model()->rowCount();
  table->clearSelection();
  // rowAt gives -1 when no row lies at the top edge, hence the floor of 0.
  const int first = std::max(0, table->rowAt(0));
  int lastVisible = first;
  // Counts a row as visible only when its bottom edge fits in the viewport, so a row cut off at
  // the bottom already belongs to the next page.
  while (lastVisible + 1 < rowCount &&
         table->rowViewportPosition(lastVisible + 1) + table->rowHeight(lastVisible + 1) <= table->viewport()->height())
    ++lastVisible;
  int next = -1;
  // With rows 0 to 9 visible, current row 3 leads to row 4 without a page turn.
  if (current >= 0 && current != lastVisible) {
    next = current + 1 < rowCount ? current + 1 : -1;
  } else if (current >= 0 && current + 1 < rowCount) {
    // With rows 0 to 9 visible and row 9 current, row 9 goes to the top and both terms give 10. In
    // a list of 15 rows the page stops with row 5 at the top; the terms are then 10 and 6, and row
    // 10 is still next.
    table->scrollTo(table->model()->index(lastVisible, 0), QAbstractItemView::PositionAtTop);
    // The review never steps back, even where the end of the list stops the page short.
    next = std::max(current + 1, table->rowAt(0) + 1);
  }
  // On the last row next stays -1: the current index doesn't move, and ShowCurrentPlate selects
  // that row again.
  if (next >= 0 && next < rowCount) table->setCurrentIndex(table->model()->index(next, 0));
  ShowCurrentPlate();
}

// Opens the plate's information or its processing for the single selected row. A position with
// plate id 0 opens nothing.
void CPlateSetDlg::ViewPlate(bool processing) {
  const std::vector<int> rows = SelectedRows();
  if (rows.size() > 1) {
    shared::Error(processing ? "You can View the Plate Processing Information of only one plate at a time."
                             : "You can View the Plate Information of only one plate at a time.",
                  kTitle);
    return;
  }
  if (rows.empty()) return;
  const int plateId = plates_->GetInt(rows[0], 10);
  if (plateId == 0) return;
  if (!processing) {
    PlatesDialog(Str(plateId).c_str(), nullptr);
    return;
  }
  processing::ProcessingDialog(1, plateId);
  // The processing may have moved the plate on: the grid shows it anew.
  LoadPlates();
}

void CPlateSetDlg::PrintPlateList() {
  panelry::PrintGrid(Grid(), "Plate Set properties for  (" + record_.barcode + ")");
}

void CPlateSetDlg::ExportPlateList() {
  panelry::ExportGrid(Grid(), record_.barcode);
}

}  // namespace receiving
