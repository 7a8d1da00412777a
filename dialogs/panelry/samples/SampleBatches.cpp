// The sample batch dialog (slot 28): a batch is a barcoded list of samples
// (tblProbeBatch and its detail rows). Its contents are rewritten as a
// whole on Apply, under the batch's change stamp, in one transaction.
#include <QAction>
#include <QMenu>
#include <QTableView>
#include <cstdio>
#include <string>

#include "common/GlobalConnectionUse.h"
#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/core/GridOutput.h"
#include "dialogs/panelry/core/Launching.h"
#include "dialogs/panelry/core/RecordHelpers.h"
#include "dialogs/panelry/samples/Samples.h"
#include "platform/core/WaitCursor.h"
#include "search/Seekwell.h"

namespace panelry {
namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;
using records::Trimmed;

// Edits one sample batch at a time: a selector picks the batch, and samples move between a list of
// all samples and the members of the batch. SelectBatch sets the id, barcode, name and change
// stamp together, starts the member query and clears the modified mark. Adding, removing and
// renaming stay in the window until Apply writes them through UpdateBatch. Creating, switching and
// closing go through SaveQuestion first, and loading_ keeps the dialog's own updates of its fields
// from counting as edits.
constexpr const char* kTitle = "Sample Batch";
// Holds the change stamp of each batch: CreateNew inserts it, SelectBatch reads it, UpdateBatch
// checks it and Delete compares it.
constexpr const char* kStats = "tblProbeBatchStats";
constexpr int kBatchHelp = 20;
constexpr int kIdentGroup = 1200;
constexpr int kContentsGroup = 1201;
// The id must stay the first column, since UpdateBatch and the grid menus read it from column 0.
// Both grids are queried with this same list, so a row copied from one fits the other.
constexpr const char* kSampleColumns = "NumericID, Barcode, Name, FluorescentLabel, TissueSource, GenerationDate";

// Template 260 (which gives the dialog no window text of its own).
const DialogTemplate kBatchTemplate{
    "",
    0,
    0,
    {{kIdentGroup, ControlKind::GroupBox, "Sample Batch Identification"},
     {IDC_STATIC, ControlKind::Label, "Sample Batch", 0, kIdentGroup},
     {IDC_BATCH_BATCH, ControlKind::Custom, "", 0, kIdentGroup, {}, "SSDataWidgets.SSDBCombo"},
     {IDC_STATIC, ControlKind::Label, "Batch Name", 0, kIdentGroup},
     {IDC_BATCH_NAME, ControlKind::Edit, "", 0, kIdentGroup},
     {IDC_BATCH_NEW, ControlKind::PushButton, "&New", 0, kIdentGroup},
     {IDC_BATCH_COPY, ControlKind::PushButton, "Co&py", 0, kIdentGroup},
     {IDC_BATCH_DELETE, ControlKind::PushButton, "&Delete", 0, kIdentGroup},
     {kContentsGroup, ControlKind::GroupBox, "Sample Batch Contents"},
     {IDC_BATCH_AVAILABLE, ControlKind::Custom, "", 0, kContentsGroup, {}, "SSDataWidgets.SSDBGrid"},
     {IDC_BATCH_ADD, ControlKind::PushButton, "&Add >>", 0, kContentsGroup},
     {IDC_BATCH_REMOVE, ControlKind::PushButton, "<< &Remove", 0, kContentsGroup},
     {IDC_BATCH_MEMBERS, ControlKind::Custom, "", 0, kContentsGroup, {}, "SSDataWidgets.SSDBGrid"},
     {IDC_STATIC, ControlKind::Label, "Sample Count", 0, kContentsGroup},
     {IDC_BATCH_COUNT, ControlKind::ReadOnlyEdit, "", 0, kContentsGroup},
     {IDC_BATCH_SAMPLE_BARCODE, ControlKind::Edit, "", 0, kContentsGroup},
     {IDC_BATCH_FIND_SAMPLE, ControlKind::PushButton, "Find Sample...", 0, kContentsGroup},
     {IDC_BATCH_FIND, ControlKind::PushButton, "&Find...", 0, kContentsGroup},
     {IDC_BATCH_APPLY, ControlKind::PushButton, "&Apply"},
     {IDC_BATCH_CLOSE, ControlKind::PushButton, "&Close"}}};

}  // namespace

// The wanted id and the handlers are in place before Create makes the window, because OnInitDialog
// ends by selecting batchId_. An id that gives 0 opens the dialog with no batch.
CProbeGroups::CProbeGroups(const std::string& batchId, QWidget* frameWindow, long frameId)
    : CBaseDlg(kBatchTemplate, frameWindow),
      frameId_(frameId),
      batches_(std::make_unique<hostrel::CDBQueryResults>()),
      samples_(std::make_unique<hostrel::CDBQueryResults>()),
      members_(std::make_unique<hostrel::CDBQueryResults>()),
      batchId_(LeadingId(Trimmed(batchId))) {
  OnCommand(IDC_BATCH_APPLY, [this] { Apply(); });
  OnCommand(IDC_BATCH_NEW, [this] { New(); });
  OnCommand(IDC_BATCH_COPY, [this] { Copy(); });
  OnCommand(IDC_BATCH_DELETE, [this] { Delete(); });
  OnCommand(IDC_BATCH_ADD, [this] { Add(); });
  OnCommand(IDC_BATCH_REMOVE, [this] { Remove(); });
  OnCommand(IDC_BATCH_FIND, [this] { Find(true); });
  OnCommand(IDC_BATCH_FIND_SAMPLE, [this] { Find(false); });
  OnCommand(IDC_BATCH_CLOSE, [this] { Close(); });
  OnChange(IDC_BATCH_NAME, [this] {
    // loading_ is above zero while the dialog fills the field itself, so only the user's typing
    // marks the batch as modified.
    if (!loading_) SetModified(1);
  });
  OnChange(IDC_BATCH_SAMPLE_BARCODE, [this] {
    if (!loading_) CheckSampleBarcode();
  });
  SetHelpContext(kBatchHelp, &HelpFile);
  Create(frameWindow);
  hostrel::SetMDIChild(frameId_, this);
  if (frameWindow) frameWindow->setWindowTitle(QString::fromUtf8(kTitle));
}

// The destructor's body runs before the base class is destroyed, so the results are reset ahead of
// the teardown of the dialog they were connected to.
CProbeGroups::~CProbeGroups() {
  batches_->Reset();
  samples_->Reset();
  members_->Reset();
}

hostrel::CSSDBCombo* CProbeGroups::Selector() const {
  return ItemAs<hostrel::CSSDBCombo>(IDC_BATCH_BATCH);
}

hostrel::CSSDBGrid* CProbeGroups::Grid(int id) const {
  return ItemAs<hostrel::CSSDBGrid>(id);
}

// The order matters: the selector and the grids are connected to their results before a query
// fills them, and mayWrite_ is known before SelectBatch, whose last steps enable the buttons by
// it.
bool CProbeGroups::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  platform::WaitCursor wait;
  ++loading_;
  if (hostrel::CSSDBCombo* selector = Selector()) {
    for (const char* caption : {"ID", "Barcode", "Name"}) {
      hostrel::CSSColumn column = selector->GetColumns().Add(selector->GetColumns().GetCount());
      column.SetCaption(caption);
    }
    selector->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
    selector->SetListAutoValidate(false);
    selector->SetDataFieldList("Column 1");
    hostrel::ConnectUnboundControl(*selector, *batches_);
    QObject::connect(selector->Table(), &QTableView::clicked, this, [this] { ChangeBatch(); });
  }
  SetUpSampleGrid(Grid(IDC_BATCH_AVAILABLE), *samples_);
  SetUpSampleGrid(Grid(IDC_BATCH_MEMBERS), *members_);
  for (int id : {IDC_BATCH_AVAILABLE, IDC_BATCH_MEMBERS})
    if (hostrel::CSSDBGrid* grid = Grid(id))
      QObject::connect(grid->Table(), &QTableView::doubleClicked, this, [this, id] {
        // The Add and Remove buttons are disabled without write access or a batch, but a
        // double-click reaches the grid all the same, so the condition is tested again here.
        if (!mayWrite_ || batchId_ == 0) return;
        if (id == IDC_BATCH_AVAILABLE)
          Add();
        else
          Remove();
      });
  for (int id : {IDC_BATCH_AVAILABLE, IDC_BATCH_MEMBERS})
    ConnectGridMenu(Grid(id), this, [this, id](QMenu& menu) { BuildGridMenu(menu, id == IDC_BATCH_MEMBERS); });
  LimitText(IDC_BATCH_NAME, 25);
  {
    // The inner block gives up the global connection as soon as the privilege has been read.
    ledgerin::GlobalConnectionUse global;
    mayWrite_ = ledgerin::VerifyPrivilege(Config().userId, "Write Access") == 1;
  }
  LoadBatchList();
  // The list of all samples is queried once, here, and not again when the batch changes. The call
  // does not wait for the rows; OnQueryDone shows them when the query ends.
  samples_->ASyncOpen(Config().database,
                      std::string("select ") + kSampleColumns + " from &1.tblProbe ORDER BY NumericID",
                      Grid(IDC_BATCH_AVAILABLE), this);
  caption_ = Title();
  --loading_;
  SelectBatch(batchId_);
  return true;
}

void CProbeGroups::BuildGridMenu(QMenu& menu, bool members) {
  hostrel::CSSDBGrid* grid = Grid(members ? IDC_BATCH_MEMBERS : IDC_BATCH_AVAILABLE);
  hostrel::CDBQueryResults* cache = members ? members_.get() : samples_.get();
  const long first = hostrel::GetFirstSelectedRow(grid);
  // A row counts as chosen only when it lies within the rows read so far and has an id; an empty
  // grid or a blank row leaves the entry disabled.
  const bool chosen =
      first >= 0 && first < cache->NumRows() && !Trimmed(cache->Get(static_cast<int>(first), 0)).empty();
  QAction* view = menu.addAction(QStringLiteral("View Sample Information..."));
  view->setEnabled(chosen);
  QObject::connect(view, &QAction::triggered, this, [grid, cache] {
    // The selection is looked up again when the entry is picked, since a list that is still
    // arriving may have changed after the menu was built.
    const long row = hostrel::GetFirstSelectedRow(grid);
    if (row >= 0 && row < cache->NumRows()) LaunchProbesDialog(Trimmed(cache->Get(static_cast<int>(row), 0)));
  });
  GridOutputEntries entries;
  entries.grid = grid;
  if (members) entries.printText = "Print Sample Batch...";
  entries.exportText = members ? "Export Sample Batch..." : "Export Available Samples...";
  entries.header = [this] { return "Sample Batch " + barcode_ + " " + name_; };
  // Every row of the list is printed or written, also those still arriving.
  entries.beforeOutput = [cache, grid] {
    platform::WaitCursor wait;
    cache->WaitForDoneEvent();
    if (grid) grid->SetRows(cache->NumRows());
  };
  AddGridOutputEntries(menu, entries);
}

// The selector is unbound and takes its rows from batches_, so after each query it has to be told
// the new row count and made to bind again.
void CProbeGroups::LoadBatchList() {
  batches_->Open(Config().database, "SELECT NumericID, Barcode, Name from &1.tblProbeBatch ORDER BY NumericID");
  if (Selector()) {
    Selector()->SetRows(batches_->NumRows());
    Selector()->ReBind();
  }
}

// Makes the batch with this id current, or empties the dialog when the id is 0 or not in batches_.
// Pending edits are dropped without a question, so a caller that wants them kept has to run
// SaveQuestion first.
void CProbeGroups::SelectBatch(long id) {
  ++loading_;
  const long row = id != 0 ? batches_->Find(std::to_string(id), 0, 0, false, true) : -1;
  hostrel::CSSDBCombo* selector = Selector();
  if (row < 0) {
    // The id 0 stands for "no batch" throughout the dialog. Barcode, name, stamp and members are
    // cleared with it, so that nothing of the previous batch can be saved or shown under it.
    batchId_ = 0;
    barcode_.clear();
    name_.clear();
    stamp_ = ledgerin::CTimestamp();
    if (selector) selector->SetText("");
    members_->RemoveAll();
    if (Grid(IDC_BATCH_MEMBERS)) Grid(IDC_BATCH_MEMBERS)->SetRows(0);
  } else {
    if (selector) hostrel::SelectUnboundComboItem(selector, static_cast<int>(row), *batches_);
    batchId_ = LeadingId(batches_->Get(static_cast<int>(row), 0));
    // Barcode and name are read from the table again, because the row in batches_ is only as fresh
    // as the last LoadBatchList.
    shared::CDatabase db;
    if (db.OpenEx(Config().connect)) {
      shared::CRecordset rs(&db);
      if (rs.Open(shared::CRecordset::forwardOnly,
                  shared::FormatSQL(
                      "SELECT Barcode, Name FROM &1.tblProbeBatch WHERE NumericID = " + std::to_string(batchId_),
                      Config().database),
                  shared::CRecordset::readOnly)) {
        std::string barcode, name;
        // When the row has gone since the list was read, both texts stay empty.
        if (!rs.IsEOF()) {
          rs.GetFieldValue(short{0}, barcode);
          rs.GetFieldValue(short{1}, name);
        }
        barcode_ = Trimmed(barcode);
        name_ = Trimmed(name);
      } else {
        shared::Error("Database Error: " + rs.LastException().m_strError);
      }
    } else {
      shared::Error("Database Error: " + db.LastException().m_strError);
    }
    // This is the stamp the edits are measured against: UpdateBatch hands it to the stamp check,
    // and Delete compares it with the stored one to notice a change made elsewhere.
    ledgerin::GetTimestamp(Config().database, kStats, std::to_string(batchId_), stamp_);
    LoadMembers();
  }
  SetItemText(IDC_BATCH_NAME, name_);
  --loading_;
  SetControlStates();
  // Comes last, so that the batch starts out unmodified with Apply disabled. The count it shows
  // may be short while the members are still arriving; OnQueryDone puts in the final one.
  SetModified(0);
}

// Starts the query and does not wait for it. Code that needs the rows at once has to call
// WaitForDoneEvent on members_, as CreateNew does.
void CProbeGroups::LoadMembers() {
  members_->ASyncOpen(Config().database,
                      std::string("select ") + kSampleColumns +
                          " from &1.tblProbe Probe, &1.tblProbeBatchDtls ProbeBatchDtls where "
                          "ProbeBatchDtls.ProbeBatchID = " +
                          std::to_string(batchId_) + " and Probe.NumericID = ProbeBatchDtls.ProbeID ORDER BY NumericID",
                      Grid(IDC_BATCH_MEMBERS), this);
}

// "Find Sample..." is not in the list of switched buttons because it works without a batch. Apply
// follows the modified mark alone.
void CProbeGroups::SetControlStates() {
  const bool current = mayWrite_ && batchId_ != 0;
  EnableItem(IDC_BATCH_NEW, mayWrite_);
  for (int id : {IDC_BATCH_ADD, IDC_BATCH_REMOVE, IDC_BATCH_DELETE, IDC_BATCH_FIND, IDC_BATCH_COPY})
    EnableItem(id, current);
  SetItemReadOnly(IDC_BATCH_NAME, !current);
  EnableItem(IDC_BATCH_APPLY, modified_ != 0);
}

// The count is refreshed along with the mark, so Add and Remove need no other call after they
// change the members.
void CProbeGroups::SetModified(int modified) {
  modified_ = modified;
  SetItemText(IDC_BATCH_COUNT, std::to_string(members_->NumRows()));
  EnableItem(IDC_BATCH_APPLY, modified_ != 0);
}

void CProbeGroups::OnQueryDone(hostrel::CDBQueryResults* results) {
  // The unbound grid shows the samples once they are in; only the members give the count.
  if (results == samples_.get()) samples_->UpdateControlRows();
  // Both background queries end here, and the list of all samples must not overwrite the sample
  // count of the batch.
  if (results != members_.get()) return;
  members_->UpdateControlRows();
  SetItemText(IDC_BATCH_COUNT, std::to_string(members_->NumRows()));
}

// Returns 0 only when the user wanted to save and Apply did not succeed; the caller must then
// stop, or the unsaved edits would be lost. In the other cases it returns 1 and the caller goes
// on.
int CProbeGroups::SaveQuestion(const char* word) {
  if (ConfirmGroupSave(barcode_, modified_, hostrel::SampleBatchSlot, word) == 1) return Apply();
  return 1;
}

// Returns 1 when the batch was saved and also when it turned out to be deleted, since nothing is
// left to save then. It returns 0 when the edits are still pending.
int CProbeGroups::Apply() {
  if (ledgerin::ObjectExists("tblProbeBatch", std::to_string(batchId_), "NumericID", Config().database.c_str()) != 1) {
    shared::Info("This sample batch has been deleted from the database.  The list of sample batch will be refreshed.",
                 caption_.c_str());
    LoadBatchList();
    // With the deleted batch gone from the fresh list, the look-up finds no row and SelectBatch
    // empties the dialog.
    SelectBatch(batchId_);
    return 1;
  }
  name_ = Trimmed(ItemText(IDC_BATCH_NAME));
  // A batch that was not saved keeps its edits and stays modified.
  if (!UpdateBatch()) return 0;
  SetModified(0);
  return 1;
}

// Stamp, contents and name are written in one transaction. Both stamp_ and the selector's row
// change only after the commit, so a failed save leaves them describing the stored batch as it was
// read.
bool CProbeGroups::UpdateBatch() {
  if (name_.empty()) {
    shared::Error("Sample Batch name was not specified. ", caption_.c_str());
    return false;
  }
  if (batchId_ == 0) return false;
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) return false;
  const std::string id = std::to_string(batchId_);
  auto driverFail = [&db] {
    // The text is copied first, because Rollback and Close work on the same connection and could
    // replace its last error.
    const std::string text = db.LastException().m_strError;
    db.Rollback();
    db.Close();
    shared::Error("Database Error: " + text);
    return false;
  };
  if (!db.BeginTrans()) return driverFail();
  ledgerin::CTimestamp fresh;
  // The stamp is checked before a detail row is touched, so that a batch changed by someone else
  // is not overwritten by this member list.
  if (records::CheckUpdateStamp(db, Config().database, kStats, id, stamp_, fresh,
                                "Sample Batch Update failed: Database access error updating timestamp.",
                                caption_.c_str()) != 1)
    return false;
  auto run = [&db](const std::string& sql) { return db.ExecuteSQL(shared::FormatSQL(sql, Config().database)); };
  // The detail rows are deleted and written anew, so single adds and removes need no tracking.
  // With members 12 and 15 in batch 7, this is one delete for 7 and then the inserts (7, 12) and
  // (7, 15).
  if (!run("delete from &1.tblProbeBatchDtls where ProbeBatchID = " + id)) return driverFail();
  for (int row = 0; row < members_->NumRows(); ++row)
    if (!run("insert into &1.tblProbeBatchDtls (ProbeBatchID, ProbeID) values ( " + id + ", " +
             std::to_string(LeadingId(Trimmed(members_->Get(row, 0)))) + ")"))
      return driverFail();
  // PreProcess changes its argument to fit an SQL literal, so it gets a copy; name_ stays as typed
  // for the selector and the print header.
  std::string name = name_;
  shared::PreProcess(name);
  if (!run("update &1.tblProbeBatch set Name = '" + name + "' where NumericID = " + id)) return driverFail();
  if (!db.CommitTrans()) return driverFail();
  // Without the new stamp, the next Apply would compare the old one with the stamp just written
  // and take this user's own save for a change made elsewhere.
  stamp_ = fresh;
  db.Close();
  const long row = batches_->Find(id, 0, 0, false, true);
  if (row >= 0 && Selector())
    hostrel::UpdateUnboundRow(*Selector(), batches_.get(), id + "\t" + barcode_ + "\t" + name_, static_cast<int>(row));
  return true;
}

// The index, the batch row and its stamp row are made on one connection in one transaction, so a
// failure leaves no batch without a stamp. On failure, reason holds the text for New to show, and
// the dialog still has the batch it had before.
bool CProbeGroups::CreateNew(std::string& reason) {
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) {
    reason = "Database Exception in CProbeGroups::CreateNew : " + db.LastException().m_strError;
    return false;
  }
  // The callers build the text, with the last error in it, before this runs, so the rollback and
  // the close cannot change what is reported.
  auto fail = [&db, &reason](const std::string& why) {
    reason = why;
    db.Rollback();
    db.Close();
    return false;
  };
  if (!db.BeginTrans()) return fail("Database Exception in CProbeGroups::CreateNew : " + db.LastException().m_strError);
  const long id = ledgerin::GetNextIndex(db.hdbc(), "NumProbeBatches", 1, Config().database);
  if (id == 0) return fail("Could not get a new Sample Batch Index from the MaxValues table.");
  const std::string barcode = Common::BuildBarcode(Config().customerId, id, "B");
  if (!db.ExecuteSQL(shared::FormatSQL("insert into &1.tblProbeBatch (NumericID, Barcode, Tag) values (" +
                                           std::to_string(id) + ", " + shared::TickDelimString(barcode) + ", " + "0" +
                                           ")",
                                       Config().database)))
    return fail("Database Exception in CProbeGroups::CreateNew : " + db.LastException().m_strError);
  ledgerin::CTimestamp stamp;
  if (ledgerin::InsertTimestamp(db.hdbc(), Config().database, kStats, std::to_string(id), 1, stamp) != 1)
    return fail("Failed to Insert a timestamp into the Stats table");
  if (!db.CommitTrans())
    return fail("Database Exception in CProbeGroups::CreateNew : " + db.LastException().m_strError);
  db.Close();
  // From here on the batch is stored, and what follows only makes it current in the window.
  // loading_ keeps the emptied name field from marking it as modified.
  ++loading_;
  // The text after the last tab is the name, which is still empty: the insert above stores only
  // id, barcode and tag.
  if (Selector())
    hostrel::InsertUnboundRow(*Selector(), batches_.get(), std::to_string(id) + "\t" + barcode + "\t", -1, 0);
  const long row = batches_->Find(std::to_string(id), 0, 0, false, true);
  if (row >= 0 && Selector()) hostrel::SelectUnboundComboItem(Selector(), static_cast<int>(row), *batches_);
  batchId_ = id;
  barcode_ = barcode;
  name_.clear();
  stamp_ = stamp;
  ledgerin::GetTimestamp(Config().database, kStats, std::to_string(id), stamp_);
  // The empty contents come from the batch's query, so that rows added to
  // them have the query's columns.
  LoadMembers();
  // The wait makes sure that the query has ended, with its columns known, before the user can add
  // the first sample.
  members_->WaitForDoneEvent();
  members_->UpdateControlRows();
  SetItemText(IDC_BATCH_NAME, "");
  if (Selector()) {
    Selector()->SetSelStart(0);
    Selector()->SetSelLength(8);
  }
  --loading_;
  SetModified(0);
  SetControlStates();
  setFocus();
  return true;
}

void CProbeGroups::New() {
  if (SaveQuestion("Sample Batch") == 0) return;
  std::string reason;
  if (!CreateNew(reason)) shared::Error("Unable to create Sample Batch.\n" + reason, kTitle);
}

void CProbeGroups::Copy() {
  // The new batch starts empty: the copy step after New copies nothing.
  New();
}

// The stored stamp is read first, to choose between the plain question and the warning that the
// batch was changed elsewhere. After No to the warning the batch is still reloaded, which drops
// the edits made here.
void CProbeGroups::Delete() {
  if (batchId_ == 0) return;
  const std::string id = std::to_string(batchId_);
  ledgerin::CTimestamp now;
  ledgerin::GetTimestamp(Config().database, kStats, id, now);
  std::string question;
  const bool changedElsewhere = !shared::_StringCompare(now.updatedTime, stamp_.updatedTime, false);
  if (changedElsewhere) {
    // snprintf never writes past the buffer: a longer question would be cut at 255 characters.
    char text[256];
    std::snprintf(text, sizeof text,
                  "Sample Batch %s has been modified in the database. Are you sure you would like to delete it?",
                  barcode_.c_str());
    question = text;
  } else {
    question = "Are you sure you want to delete\nSample Batch " + barcode_ + "?";
  }
  const bool yes = shared::YesNo(question, caption_.c_str()) == platform::IDYES;
  // No to the plain question leaves the dialog and the user's edits as they are.
  if (!yes && !changedElsewhere) return;
  if (yes)
    DeleteGroup(shared::FormatSQL("DELETE FROM &1.tblProbeBatchDtls WHERE ProbeBatchID = " + id, Config().database),
                shared::FormatSQL("DELETE FROM &1.tblProbeBatch WHERE NumericID = " + id, Config().database), kStats,
                id);
  // The list is read again, so that a deleted batch leaves it and one changed
  // elsewhere shows its stored state.
  modified_ = 0;
  LoadBatchList();
  // After a successful delete the id is no longer in the list and the dialog is emptied; otherwise
  // the same batch comes back with its stored name, members and stamp.
  SelectBatch(batchId_);
}

void CProbeGroups::Add() {
  if (batchId_ == 0) {
    shared::Warning("You must create a sample batch before adding sample.", caption_.c_str());
    return;
  }
  // The list may have grown since the grid last counted its rows.
  if (hostrel::CSSDBGrid* available = Grid(IDC_BATCH_AVAILABLE)) available->SetRows(samples_->NumRows());
  // A result other than 1 leaves the modified mark as it was, so an attempt that copies nothing
  // does not enable Apply.
  if (hostrel::CopyGridItems(Grid(IDC_BATCH_AVAILABLE), Grid(IDC_BATCH_MEMBERS), 0, members_.get(), kTitle) == 1)
    SetModified(1);
}

void CProbeGroups::Remove() {
  if (hostrel::RemoveGridItems(Grid(IDC_BATCH_MEMBERS), members_.get()) == 1) SetModified(1);
}

// Serves both search buttons: "Find..." needs a current batch, while "Find Sample..." passes false
// and opens the search without one.
void CProbeGroups::Find(bool needsBatch) {
  if (needsBatch && batchId_ == 0) {
    shared::Warning("You must first create a new sample batch.", kTitle);
    return;
  }
  seekwell::ProbeSearchDialog(this, Grid(IDC_BATCH_MEMBERS), members_.get());
  SetItemText(IDC_BATCH_COUNT, std::to_string(members_->NumRows()));
}

// Runs at each change of the field, so a text under 8 characters is taken as unfinished and
// ignored. The look-up is made at exactly 8, and a ninth character only puts the focus back on the
// field.
void CProbeGroups::CheckSampleBarcode() {
  const std::string text = Trimmed(ItemText(IDC_BATCH_SAMPLE_BARCODE));
  if (text.size() > 8) {
    FocusItem(IDC_BATCH_SAMPLE_BARCODE);
    return;
  }
  if (text.size() != 8) return;
  // The record serves only to learn whether the barcode exists; nothing is taken from it, and it
  // ends with this call.
  CProbeData probe("", "", "", "");
  if (probe.LoadProbe_Db(text) == 0) {
    shared::Warning("Requested Sample not found.", "Samples");
    FocusItem(IDC_BATCH_SAMPLE_BARCODE);
  }
}

void CProbeGroups::ChangeBatch() {
  hostrel::CSSDBCombo* selector = Selector();
  if (!selector || loading_) return;
  const long chosen = hostrel::GetComboRow(selector);
  if (chosen < 0 || chosen >= batches_->NumRows()) return;
  // The id is taken now, because the selector may be moved back to the current batch below and its
  // row would then no longer be the chosen one.
  const long id = LeadingId(batches_->Get(static_cast<int>(chosen), 0));
  // A click on the batch already shown ends here, so it neither asks about the edits nor reloads
  // over them.
  if (id == batchId_) return;
  // The selector goes back to the batch being edited before the question is put. If the save is
  // then refused, it still names the batch whose contents are on screen.
  if (modified_) {
    ++loading_;
    const long current = batches_->Find(std::to_string(batchId_), 0, 0, false, true);
    if (current >= 0) hostrel::SelectUnboundComboItem(selector, static_cast<int>(current), *batches_);
    --loading_;
    if (SaveQuestion("Sample") == 0) return;
  }
  SelectBatch(id);
}

void CProbeGroups::ResetSelector(const std::string& selection) {
  if (Trimmed(selection).empty() || batchId_ == 0) return;
  if (SaveQuestion("Sample") == 0) return;
  SelectBatch(LeadingId(Trimmed(selection)));
}

// A refused save keeps the window open. The lists are emptied before the window goes, and when no
// frame could be destroyed for this id the dialog destroys its own window.
void CProbeGroups::Close() {
  if (SaveQuestion("Sample Batch") == 0) return;
  samples_->RemoveAll();
  members_->RemoveAll();
  if (!hostrel::DestroyMDIFrame(frameId_)) DestroyWindow();
}

// While the slot still refers to this dialog, the deletion is left to the slot's own command, so
// that the slot is dealt with too. Otherwise the base class finishes it.
void CProbeGroups::PostNcDestroy() {
  if (hostrel::GetDlg(hostrel::SampleBatchSlot) == this)
    hostrel::CtrlDlg(hostrel::CtrlDeleteDialog, hostrel::SampleBatchSlot, "");
  else
    CBaseDlg::PostNcDestroy();
}

}  // namespace panelry
