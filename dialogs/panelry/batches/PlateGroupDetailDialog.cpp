// The modeless plate group detail dialog of slot 22.
#include <QContextMenuEvent>
#include <QMenu>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/GlobalConnectionUse.h"
#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dataimport/Gathrin.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/batches/BatchLayout.h"
#include "dialogs/panelry/batches/Batches.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/core/Launching.h"
#include "dialogs/panelry/core/RecordHelpers.h"
#include "dialogs/panelry/samples/Samples.h"
#include "platform/core/FileDialog.h"
#include "platform/core/WaitCursor.h"

namespace panelry {
namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;
using records::Trimmed;

// Shows one plate group with its plates in a modeless window, lets a user with write access change
// its name and notes, and exports its layout or plate list. batchId_ names the shown batch,
// batches_ holds the rows of the list, and stamp_ is the timestamp a save is checked against. A
// new batch comes from the list, a typed barcode or ResetSelector; each settles pending edits with
// ConfirmSave and then refills the controls through ShowBatch. In data mode 2 RequeryBatches
// filters on the text in the list, so that text must be set first.
constexpr const char* kCaption = "Plate Group";
constexpr const char* kGalFormat = "GenePix Array List (*.gal)";
constexpr int kHelpContext = 26;
// In data mode 2 BarcodeTyped acts on this length: 7 characters are left alone as unfinished, 8
// can start a search, and 9 are replaced by the shown barcode.
constexpr size_t kBarcodeLength = 8;

// Template 159.
const DialogTemplate kPlateListTemplate{
    "",
    0,
    0,
    {{IDC_STATIC, ControlKind::Label, "Plate Group"},
     {IDC_PLATELIST_LIST, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBCombo"},
     {IDC_STATIC, ControlKind::Label, "KIV Type"},
     {IDC_PLATELIST_TYPE, ControlKind::ReadOnlyEdit, ""},
     {IDC_STATIC, ControlKind::Label, "Plate Group Description"},
     {IDC_PLATELIST_DESCRIPTION, ControlKind::Edit, ""},
     {IDC_STATIC, ControlKind::Label, "Plate Group Notes"},
     {IDC_PLATELIST_NOTES, ControlKind::MultiLineEdit, ""},
     {IDC_STATIC, ControlKind::Label, "Export Array Layout"},
     {IDC_PLATELIST_FORMAT, ControlKind::DropDownList, ""},
     {IDC_PLATELIST_EXPORT, ControlKind::PushButton, "&Export"},
     {IDC_STATIC, ControlKind::Label, "Plates in this Group"},
     {IDC_PLATELIST_GRID, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBGrid"},
     {IDC_PLATELIST_CLOSE, ControlKind::DefaultButton, "&Close"},
     {IDC_PLATELIST_APPLY, ControlKind::PushButton, "&Apply"}}};

// The first row of a statement, each column trimmed (no texts when there is
// no row); false, with the driver's text, when the statement does not open or
// its row cannot be read, so that a failed read is not taken for a missing row.
bool ReadFirstRow(shared::CDatabase& db, const std::string& sql, std::vector<std::string>& texts, std::string& error) {
  texts.clear();
  shared::CRecordset rs(&db);
  bool ok = rs.Open(shared::CRecordset::forwardOnly, sql, shared::CRecordset::readOnly);
  // A statement without rows skips the loop and leaves ok true with no texts, which callers read
  // as a missing row. A column that cannot be read ends the loop with ok false.
  for (short i = 0; ok && !rs.IsEOF() && i < rs.GetODBCFieldCount(); ++i) {
    std::string text;
    ok = rs.GetFieldValue(i, text);
    texts.push_back(Trimmed(text));
  }
  if (ok) return true;
  error = rs.LastException().m_strError;
  // Drops the columns read before the failure, so that a caller never sees half a row.
  texts.clear();
  return false;
}

}  // namespace

// A selection without a leading number gives an empty batchId_, which means "no batch" throughout
// the class. The handlers are attached before Create, so they are in place when the window comes
// up.
CPlateListDlg::CPlateListDlg(const std::string& selection, QWidget* frameWindow, long frameId)
    : CBaseDlg(kPlateListTemplate, frameWindow),
      frameId_(frameId),
      batchId_(LeadingId(Trimmed(selection)) ? std::to_string(LeadingId(Trimmed(selection))) : ""),
      batches_(std::make_unique<hostrel::CDBQueryResults>()) {
  OnCommand(IDC_PLATELIST_APPLY, [this] { Apply(); });
  OnCommand(IDC_PLATELIST_CLOSE, [this] { Close(); });
  OnCommand(IDC_PLATELIST_EXPORT, [this] { ExportLayout(); });
  SetHelpContext(kHelpContext, &HelpFile);
  for (int id : {IDC_PLATELIST_DESCRIPTION, IDC_PLATELIST_NOTES})
    OnChange(id, [this] {
      if (!loading_) SetModified(1);
    });
  Create(frameWindow);
  batch_layout::ShareRow({Item(IDC_PLATELIST_FORMAT), Item(IDC_PLATELIST_EXPORT)});
  if (QWidget* notes = Item(IDC_PLATELIST_NOTES)) notes->setMaximumHeight(notes->fontMetrics().lineSpacing() * 4);
  batch_layout::FitToLayout(*this);
  // Ties the dialog to its frame; Close later uses the same frameId_ to destroy that frame.
  hostrel::SetMDIChild(frameId_, this);
  if (frameWindow) frameWindow->setWindowTitle(QString::fromUtf8(kCaption));
}

CPlateListDlg::~CPlateListDlg() {
  // The query was started with this dialog and its list as arguments, so it must have ended before
  // either goes away. Cancelling first shortens the wait.
  batches_->Cancel();
  batches_->WaitForDoneEvent();
}

hostrel::CSSDBCombo* CPlateListDlg::List() const {
  return ItemAs<hostrel::CSSDBCombo>(IDC_PLATELIST_LIST);
}

void CPlateListDlg::SetModified(int modified) {
  modified_ = modified != 0;
  EnableItem(IDC_PLATELIST_APPLY, modified_);
}

bool CPlateListDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  platform::WaitCursor wait;
  ++loading_;
  if (hostrel::CSSDBCombo* list = List()) {
    // The captions follow the SELECT in RequeryBatches: id, barcode, type name and batch name are
    // columns 0 to 3, and the reads and writes on batches_ rely on those numbers.
    batch_layout::SetUpBatchList(*list, *batches_, {"ID", "Barcode", "Type", "Description"}, this,
                                 [this](int row) { ChooseBatch(row); });
    // Text set by code can raise this signal too, so writes to the list text are wrapped in
    // loading_, which BarcodeTyped tests.
    QObject::connect(list, &hostrel::CSSDBCombo::TextChanged, this, [this] { BarcodeTyped(); });
  }
  if (hostrel::CSSDBGrid* grid = ItemAs<hostrel::CSSDBGrid>(IDC_PLATELIST_GRID)) {
    for (const char* caption : {"ID", "Barcode", "Name", "UsageCount"})
      grid->GetColumns().Add(grid->GetColumns().GetCount()).SetCaption(caption);
    grid->SetDataMode(hostrel::CSSDataWidget::AddItemMode);
  }
  {
    ledgerin::GlobalConnectionUse global;
    writeAccess_ = ledgerin::VerifyPrivilege(Config().userId, "Write Access") == 1;
  }
  AddString(IDC_PLATELIST_FORMAT, kGalFormat);
  SetCurSel(IDC_PLATELIST_FORMAT, 0);
  ReadDataMode();
  // Puts the batch's barcode in the list before RequeryBatches, which builds its filter from that
  // text.
  if (dataMode_ == 2 && List()) List()->SetText(LookupBarcode(Number(batchId_)));
  --loading_;
  RequeryBatches();
  ShowBatch();
  // Comes after ShowBatch, because ShowBatch clears batchId_ when the batch is not found, and
  // there is then nothing to export.
  EnableItem(IDC_PLATELIST_EXPORT, !batchId_.empty());
  SetModified(0);
  return true;
}

// The mode is kept in dataMode_ and read again in ResetSelector, so one pass through the list
// logic works with a single value.
void CPlateListDlg::ReadDataMode() {
  dataMode_ = static_cast<int>(shared::GetDataMode());
}

// Reloads the rows of the list without touching the shown batch; callers follow it with ShowBatch
// or LoadBatch to bring the controls in line.
void CPlateListDlg::RequeryBatches() {
  std::string filter;
  // In data mode 2 the list is narrowed to the barcode in its text box: with AB120034 typed, just
  // the batch with that barcode is read. In other modes the filter stays empty and all batches are
  // listed.
  if (dataMode_ == 2)
    filter = "AND Batch.Barcode = " + shared::TickDelimString(List() ? shared::TrimRight(List()->GetText()) : "");
  batches_->RemoveAll();
  // The (+) marks an outer join, so a batch whose type is missing still appears, with an empty
  // type. The newest ids come first.
  batches_->ASyncOpen(Config().database,
                      "SELECT Batch.NumericID, Batch.Barcode, BatchType.Name, Batch.Name FROM &1.tblBatchType "
                      "BatchType, &1.tblBatch Batch  WHERE BatchType.NumericID (+)= Batch.BatchTypeId   " +
                          filter + "  ORDER BY Batch.NumericID DESC",
                      List(), this);
  // The filtered list holds one batch at most: the barcode logic needs it complete.
  if (dataMode_ == 2) batches_->WaitForDoneEvent();
  // Outside mode 2 rows may still be arriving here; ShowBatch sets the count again after its
  // search.
  if (List()) List()->SetRows(batches_->NumRows());
}

// Runs on each change of the list text. Outside mode 2 the barcode is looked up among the rows
// already read; in mode 2 the database is asked again for exactly that barcode.
void CPlateListDlg::BarcodeTyped() {
  hostrel::CSSDBCombo* list = List();
  if (loading_ || !list) return;
  if (dataMode_ != 2) {
    ++loading_;
    const bool found = hostrel::ProcessSScomboScanBarcode(*list, "Plate Groups", true, batches_.get(),
                                                          "Requested Plate Group not found.");
    --loading_;
    // loading_ is back down at this point, since ChooseBatch returns at once while it is raised.
    if (found) ChooseBatch(static_cast<int>(hostrel::GetComboRow(list)));
    return;
  }
  const std::string text = shared::TrimRight(list->GetText());
  if (text.size() < kBarcodeLength) return;
  if (text.size() > kBarcodeLength || shared::_StringCompare(text, barcode_, false)) {
    if (text.size() > kBarcodeLength) {
      ++loading_;
      // Text past the barcode length is replaced by the shown barcode, with its characters
      // selected so that the next typing or scan overwrites them.
      list->SetText(barcode_);
      list->SetSelStart(0);
      list->SetSelLength(static_cast<long>(kBarcodeLength));
      --loading_;
    }
    return;
  }
  // The shown batch's edits are settled before another batch's id takes its place.
  if (!ConfirmSave()) {
    ++loading_;
    // The edits were not settled, so the typed barcode gives way to the one of the batch still
    // shown.
    list->SetText(barcode_);
    --loading_;
    return;
  }
  ++loading_;
  RequeryBatches();
  // The id is read from the database by barcode; 0 means none was found and becomes the empty
  // batchId_.
  const long id = LookupBatchId(text);
  batchId_ = id != 0 ? std::to_string(id) : "";
  --loading_;
  // Column 1 holds the barcode. When it is not in the new list, the user is told and ShowBatch
  // brings the controls in line with batchId_.
  if (batches_->Find(text, 1, 0, false, true) < 0) {
    shared::Warning("Requested Plate Group not found.", "Plate Groups");
    ShowBatch();
  } else if (!LoadBatch(batchId_)) {
    ShowBatch();
  }
  EnableItem(IDC_PLATELIST_EXPORT, !batchId_.empty());
  setFocus();
}

// Gives an empty text when the connection fails. A failed query is reported to the user first, so
// callers need not show a message.
std::string CPlateListDlg::LookupBarcode(long id) {
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) return "";
  std::string barcode;
  if (!QueryScalarString(db,
                         shared::FormatSQL("SELECT Barcode FROM &1.tblBatch WHERE NumericID = " + std::to_string(id),
                                           Config().database),
                         barcode))
    shared::Error("Database Error: " + db.LastException().m_strError);
  db.Close();
  return Trimmed(barcode);
}

long CPlateListDlg::LookupBatchId(const std::string& barcode) {
  // An empty barcode names no batch, so the database is not asked. 0 is the answer for "not found"
  // here and when the connection fails.
  if (barcode.empty()) return 0;
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) return 0;
  std::string id;
  if (!QueryScalarString(
          db,
          shared::FormatSQL("SELECT NumericID FROM &1.tblBatch WHERE Barcode = " + shared::TickDelimString(barcode),
                            Config().database),
          id))
    shared::Error("Database Error: " + db.LastException().m_strError);
  db.Close();
  return Number(id);
}

// Refills all controls from batchId_. Both branches just set the fields, and the common end writes
// them out, so an unknown batch leaves blank, read-only boxes.
void CPlateListDlg::ShowBatch() {
  ++loading_;
  // The list is read in the background, so the search allows for rows that are still arriving; -1
  // stands for no batch.
  const long row = batchId_.empty() ? -1 : FindArrivingRow(*batches_, batchId_);
  if (List()) List()->SetRows(batches_->NumRows());
  hostrel::CSSDBGrid* grid = ItemAs<hostrel::CSSDBGrid>(IDC_PLATELIST_GRID);
  if (row < 0) {
    batchId_.clear();
    barcode_.clear();
    if (List()) List()->SetText("");
    if (grid) grid->SetRows(0);
    name_.clear();
    notes_.clear();
    typeName_.clear();
  } else {
    if (List()) hostrel::SelectUnboundComboItem(List(), static_cast<int>(row), *batches_);
    batchId_ = Trimmed(batches_->Get(static_cast<int>(row), 0));
    barcode_ = Trimmed(batches_->Get(static_cast<int>(row), 1));
    // If the batch turns out to be deleted, this call clears batchId_ and runs ShowBatch a second
    // time inside this one. The inner call takes the empty branch, so it goes no deeper, and
    // loading_ falls from 2 to 1 rather than to 0.
    LoadBatchDetails(row);
    // The plates are the batch's even when its details could not be read; a
    // batch found deleted has been cleared already.
    if (grid && !batchId_.empty()) FillBatchPlateGrid(*grid, batchId_);
  }
  SetItemText(IDC_PLATELIST_TYPE, typeName_);
  SetItemText(IDC_PLATELIST_DESCRIPTION, name_);
  SetItemText(IDC_PLATELIST_NOTES, notes_);
  // Editing needs both write access and a real batch; with an empty batchId_ there is no record to
  // save to.
  const bool editable = writeAccess_ && Number(batchId_) > 0;
  SetItemReadOnly(IDC_PLATELIST_DESCRIPTION, !editable);
  SetItemReadOnly(IDC_PLATELIST_NOTES, !editable);
  --loading_;
  // The boxes now match the loaded values, so nothing is pending.
  SetModified(0);
}

// Switches to another batch. Every return of false comes before batchId_ is changed, so the batch
// shown until then stays valid for the caller.
bool CPlateListDlg::LoadBatch(const std::string& id) {
  if (id.empty()) return false;
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) return false;
  std::vector<std::string> parts;
  std::string error;
  // The id goes through Number and back to text, so only a number reaches the statement.
  if (!ReadFirstRow(db,
                    shared::FormatSQL("SELECT Batch.NumericID, Batch.Name, Batch.Notes, BatchType.Name  FROM "
                                      "&1.tblBatch Batch, &1.tblBatchType BatchType WHERE  BatchType.NumericID (+)= "
                                      "Batch.BatchTypeID AND Batch.NumericID = " +
                                          std::to_string(Number(id)),
                                      Config().database),
                    parts, error)) {
    db.Close();
    shared::Error("Database Error: " + error);
    return false;
  }
  // The chosen batch's own values and stamp stand even when the details
  // below cannot be read; a batch without a row shows none.
  batchId_ = id;
  // A batch without a row gives no texts; the added empty ones make the reads below valid.
  parts.resize(4);
  name_ = parts[1];
  notes_ = parts[2];
  typeName_ = parts[3];
  // The stamp is taken together with the values. ApplyBatchUpdate compares it later to find out
  // whether somebody else has changed the batch.
  ledgerin::GetTimestamp(Config().database, "tblBatchStats", batchId_, stamp_);
  db.Close();
  // Reads the details once more through LoadBatchDetails. If that read fails, the values set above
  // are the ones shown.
  ShowBatch();
  return true;
}

// Reads the fields and stamp of batchId_ afresh. On a false return the name, notes and type are as
// before, unless the batch was found deleted, in which case they have been cleared.
bool CPlateListDlg::LoadBatchDetails(long listRow) {
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) return false;
  std::vector<std::string> parts;
  std::string error;
  const bool read = ReadFirstRow(
      db,
      shared::FormatSQL("SELECT Batch.NumericID, Batch.Barcode, Batch.Name, Batch.Notes, "
                        "BatchType.Name FROM &1.tblBatch Batch, &1.tblBatchType BatchType WHERE "
                        "Batch.NumericID = " +
                            std::to_string(Number(batchId_)) + " AND BatchType.NumericID (+)= Batch.BatchTypeID ",
                        Config().database),
      parts, error);
  db.Close();
  // A read that failed says so; only a missing row means the batch is gone.
  if (!read) {
    shared::Error("Database Error: " + error);
    return false;
  }
  if (parts.empty()) {
    ReportBatchDeleted();
    return false;
  }
  // Drops the id, which moves barcode, name, notes and type from places 1 to 4 down to 0 to 3.
  parts.erase(parts.begin());
  parts.resize(4);
  barcode_ = parts[0];
  name_ = parts[1];
  notes_ = parts[2];
  typeName_ = parts[3];
  ledgerin::GetTimestamp(Config().database, "tblBatchStats", batchId_, stamp_);
  // The list's row follows a name or type changed since the list was read
  // (by an apply here or in the batches dialog).
  if (listRow >= 0 && listRow < batches_->NumRows()) {
    const int row = static_cast<int>(listRow);
    bool corrected = false;
    if (name_ != Trimmed(batches_->Get(row, 3))) corrected = batches_->Set(row, 3, name_) != 0;
    // Set stands before the || so that it runs even when the name was already corrected; the other
    // way round, a changed type would be skipped.
    if (typeName_ != Trimmed(batches_->Get(row, 2))) corrected = batches_->Set(row, 2, typeName_) != 0 || corrected;
    if (corrected && List()) List()->Refresh();
  }
  return true;
}

void CPlateListDlg::ReportBatchDeleted() {
  shared::Info("This plate group has been deleted from the database.  The list of plate groups will be refreshed.");
  // Rereads the list first, then clears the id so that ShowBatch takes its empty branch. Row
  // numbers taken before this call no longer hold.
  RequeryBatches();
  batchId_.clear();
  ShowBatch();
}

// Writes name and notes if the stamp still matches. The stamp check and the update share one
// transaction on the same connection, and the result tells callers whether they may go on.
int CPlateListDlg::ApplyBatchUpdate() {
  if (Number(batchId_) == 0) return kBatchFailed;
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) {
    shared::Error("Unable to Open a Connection to the db!", kCaption);
    return kBatchFailed;
  }
  if (!db.BeginTrans()) {
    shared::Error("Database Error: " + db.LastException().m_strError, kCaption);
    db.Close();
    return kBatchFailed;
  }
  ledgerin::CTimestamp fresh;
  const int stamp =
      records::CheckUpdateStamp(db, Config().database, "tblBatchStats", batchId_, stamp_, fresh,
                                "Batch Update failed: Database access error updating timestamp.", kCaption);
  // Any result but 1 goes back to the caller as it is, and the batch record is not updated here.
  if (stamp != 1) return stamp;
  const std::string name = Trimmed(ItemText(IDC_PLATELIST_DESCRIPTION));
  const std::string notes = Trimmed(ItemText(IDC_PLATELIST_NOTES));
  // The commit is tried only when the update worked; a failure of either ends in the same
  // rollback.
  if (!db.ExecuteSQL(shared::FormatSQL("UPDATE &1.tblBatch SET Name = " + shared::TickDelimString(name) +
                                           ", Notes = " + shared::TickDelimString(notes) +
                                           " where NumericID = " + std::to_string(Number(batchId_)),
                                       Config().database)) ||
      !db.CommitTrans()) {
    // The text is copied before Rollback and Close, which could replace or drop the last error.
    const std::string text = db.LastException().m_strError;
    db.Rollback();
    db.Close();
    shared::Error("Database Error: " + text, kCaption);
    return kBatchFailed;
  }
  db.Close();
  // Taken over only after the commit. The next apply then compares with this write, while a failed
  // save keeps the old stamp.
  stamp_ = fresh;
  SetModified(0);
  return kBatchWritten;
}

// True means the caller may leave the shown batch: nothing was changed, the user declined, the
// batch is gone, or the save did not fail.
bool CPlateListDlg::ConfirmSave() {
  if (!modified_) return true;
  hostrel::CtrlDlg(hostrel::CtrlRestoreFrame, hostrel::PlateListSlot, "");
  if (shared::YesNo("Would you like to apply changes to Plate Group: " + barcode_ + " ?", kCaption) !=
      platform::IDYES) {
    // Declining gives up the edits, so the same question does not come back on the next step.
    SetModified(0);
    return true;
  }
  if (ledgerin::ObjectExists("tblBatch", batchId_, "NumericID") != 1) {
    ReportBatchDeleted();
    return true;
  }
  // A refused or failed save keeps the user on the edited batch.
  return ApplyBatchUpdate() != kBatchFailed;
}

void CPlateListDlg::Apply() {
  // A deleted batch is reported as such instead of as a failed save, and the list is reread
  // without it.
  if (ledgerin::ObjectExists("tblBatch", batchId_, "NumericID") != 1) {
    ReportBatchDeleted();
    return;
  }
  if (ApplyBatchUpdate() == kBatchFailed) return;
  // Shows the record as it was stored, trimmed, and lets the list row follow a new name. After a
  // failure this is skipped, so the typed text stays in the boxes.
  ShowBatch();
}

int CPlateListDlg::Update() {
  ShowBatch();
  return 1;
}

// Called to point the open window at a selection. A refused save changes nothing; a selection
// without an id keeps the current batch and just rereads it.
void CPlateListDlg::ResetSelector(const std::string& selection) {
  if (!ConfirmSave()) return;
  if (LeadingId(Trimmed(selection)) != 0) batchId_ = std::to_string(LeadingId(Trimmed(selection)));
  ReadDataMode();
  if (dataMode_ == 2 && List()) {
    ++loading_;
    // Must precede RequeryBatches, which takes its mode 2 filter from this text.
    List()->SetText(LookupBarcode(Number(batchId_)));
    --loading_;
  }
  RequeryBatches();
  ShowBatch();
  EnableItem(IDC_PLATELIST_EXPORT, !batchId_.empty());
}

void CPlateListDlg::ChooseBatch(int row) {
  if (loading_ || row < 0 || row >= batches_->NumRows()) return;
  // Copied before ConfirmSave, which may reread the list and so make the row number point
  // elsewhere.
  const std::string id = Trimmed(batches_->Get(row, 0));
  // Choosing the shown batch again neither asks about edits nor reloads over them.
  if (Number(id) == Number(batchId_)) return;
  // A refused save, or a batch that cannot be read, leaves the list on the
  // batch shown.
  if (!ConfirmSave() || !LoadBatch(id)) {
    ++loading_;
    const long shown = batches_->Find(batchId_, 0, 0, false, true);
    // When the shown batch is not in the list, Find gives a negative row and the list is left
    // alone.
    if (shown >= 0 && List()) hostrel::SelectUnboundComboItem(List(), static_cast<int>(shown), *batches_);
    --loading_;
    return;
  }
  EnableItem(IDC_PLATELIST_EXPORT, !batchId_.empty());
}

// Suggests the barcode as file name, then hands the barcode and the chosen path to
// ExportArrayLayout. A result of 1 is success; otherwise its error text is shown. Cancelling the
// chooser ends the export without a message.
void CPlateListDlg::ExportLayout() {
  platform::WaitCursor wait;
  platform::FileDialogRequest request;
  request.kind = platform::FileDialogKind::Save;
  request.title = "Export Format: GenePix Array List v1.0";
  request.filter = "GenePix Array List (*.gal) | *.gal||";
  request.defaultExtension = "*.gal";
  request.fileName = barcode_;
  // The array list is a new file: the chooser must not insist that it exists.
  request.flags = platform::OFN_HIDEREADONLY | platform::OFN_OVERWRITEPROMPT | platform::OFN_NOCHANGEDIR;
  std::string path;
  if (!platform::ShowFileDialog(request, &path)) return;
  gathrin::DBInfo info = LibraryDbInfo();
  std::string error;
  if (gathrin::ExportArrayLayout(&info, gathrin::ARRAY_LAYOUT_FILE, barcode_.c_str(), path.c_str(), error) == 1)
    shared::Info("Data was Successfully Exported to " + path);
  else
    shared::Error("Error Exporting Data to " + path + "\n" + error);
}

void CPlateListDlg::BuildMenu(QMenu& menu) {
  QObject::connect(menu.addAction(QStringLiteral("Print Plate Information...")), &QAction::triggered, this,
                   [this] { PrintPlates(); });
  QObject::connect(menu.addAction(QStringLiteral("Export Plate Information...")), &QAction::triggered, this,
                   [this] { ExportPlates(); });
}

void CPlateListDlg::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  BuildMenu(menu);
  // exec returns after the menu has closed, so the menu can live on the stack while its actions
  // run.
  menu.exec(event->globalPos());
}

void CPlateListDlg::PrintPlates() {
  if (auto* grid = ItemAs<hostrel::CSSDBGrid>(IDC_PLATELIST_GRID))
    grid->PrintData(hostrel::CSSDBGrid::PrintAllRows, false, true);
}

void CPlateListDlg::ExportPlates() {
  auto* grid = ItemAs<hostrel::CSSDBGrid>(IDC_PLATELIST_GRID);
  if (!grid) return;
  char filter[256];
  // The filter pairs a description with a pattern, separated by bars: "Plain Text File [Tab
  // Delimited] (*.txt)" goes with "*.txt". The result has 66 characters, well within the buffer.
  std::snprintf(filter, sizeof filter, "%s (%s)|%s|All Files (*.*)|*.*|", "Plain Text File [Tab Delimited]", "*.txt",
                "*.txt");
  platform::FileDialogRequest request;
  request.kind = platform::FileDialogKind::Save;
  request.filter = filter;
  request.defaultExtension = "txt";
  // Suggests the name last loaded or saved and shown again, not text still being typed in the
  // description box.
  request.fileName = name_;
  request.flags = platform::OFN_OVERWRITEPROMPT | platform::OFN_HIDEREADONLY | platform::OFN_NOCHANGEDIR;
  std::string path;
  if (!platform::ShowFileDialog(request, &path)) return;
  grid->Export(0, 39, path);
}

// Pending edits are settled while the controls still exist, and a refused save keeps the window
// open. The rows are dropped before the frame goes; without a frame to destroy, the dialog
// destroys its own window.
void CPlateListDlg::Close() {
  if (!ConfirmSave()) return;
  batches_->RemoveAll();
  if (!hostrel::DestroyMDIFrame(frameId_)) DestroyWindow();
}

void CPlateListDlg::PostNcDestroy() {
  // A dialog held in the slot is deleted through the slot; any other goes through the base class.
  // Just one of the two may run, or the object would be cleaned up twice.
  const bool registered = hostrel::GetDlg(hostrel::PlateListSlot) == this;
  if (registered) {
    hostrel::CtrlDlg(hostrel::CtrlDeleteDialog, hostrel::PlateListSlot, "");
    // Uses no member of this object, which the call before it may already have deleted.
    hostrel::CtrlDlg(hostrel::CtrlRestoreFocus, hostrel::SlidesSlot, "");
  } else {
    CBaseDlg::PostNcDestroy();
  }
}

}  // namespace panelry
