// The slide status dialog: Active, QC review, expression approval, QC note
// and the export choice, and the export-status cascade that marks the slide
// and everything it was made from as exported or not.
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/core/Launching.h"
#include "dialogs/panelry/core/RecordHelpers.h"
#include "dialogs/panelry/samples/Samples.h"
#include "dialogs/panelry/slides/Slides.h"
#include "platform/core/WaitCursor.h"

namespace panelry {
namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;
using records::Trimmed;

constexpr const char* kCaption = "KIV Status";
constexpr const char* kExportCaption = "KIV Export";
constexpr const char* kStatistics = "KIVStat";
constexpr int kHelpContext = 22;
// This value is stored unchanged in tblKIV.Tag, but RunKivExportCascade turns it into 0 for
// tblKivStat.exported and sets GradeAgain to 1 for it. The combo rows in OnInitDialog spell the
// same code as the text "-10", so the two must change together.
constexpr int kToBeReviewed = -10;

// Template 171.
const DialogTemplate kKivStatusTemplate{
    kCaption,
    0,
    0,
    {{IDC_STATIC, ControlKind::Label, "KIV"},
     {IDC_KIVSTATUS_BARCODE, ControlKind::ReadOnlyEdit, ""},
     {IDC_STATIC, ControlKind::Label, "Production State"},
     {IDC_KIVSTATUS_SHIPSTATE, ControlKind::ReadOnlyEdit, ""},
     {IDC_STATIC, ControlKind::Label, "Classification"},
     {IDC_KIVSTATUS_CLASS, ControlKind::ReadOnlyEdit, ""},
     {IDC_STATIC, ControlKind::Label, "Export Status"},
     {IDC_KIVSTATUS_TAG, ControlKind::ReadOnlyEdit, ""},
     {IDC_KIVSTATUS_ACTIVE, ControlKind::CheckBox, "Active KIV"},
     {IDC_STATIC, ControlKind::Label, "QC Review"},
     {IDC_KIVSTATUS_QCREVIEW, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBCombo"},
     {IDC_STATIC, ControlKind::Label, "Export  Validation"},
     {IDC_KIVSTATUS_EXPORT, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBCombo"},
     {IDC_STATIC, ControlKind::Label, "QC Review Notes"},
     {IDC_KIVSTATUS_NOTE, ControlKind::MultiLineEdit, ""},
     {IDC_KIVSTATUS_APPROVAL_LABEL, ControlKind::Label, "Expression Approval"},
     {IDC_KIVSTATUS_APPROVAL, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBCombo"},
     {platform::IDOK, ControlKind::PushButton, "&Apply"},
     {platform::IDCANCEL, ControlKind::PushButton, "&Close"}}};

// Goes through strtol, so blank or non-numeric text gives 0 and "12 x" gives 12. A caller for
// which blank and 0 mean different things has to test for blank first, as Apply does with the
// review's export value.
int Number(const std::string& text) {
  return static_cast<int>(std::strtol(Trimmed(text).c_str(), nullptr, 10));
}

// Any state outside 5 to 8 reads "Unknown", including the 0 that LoadKiv starts from and keeps
// when the slide has no row.
const char* ShipStateText(int state) {
  switch (state) {
    case 5:
      return "Fabricated";
    case 6:
      return "Hybridized";
    case 7:
      return "Scanned";
    case 8:
      return "Analyzed";
    default:
      return "Unknown";
  }
}

const char* ClassText(int value) {
  switch (value) {
    case 0:
      return "General";
    case 1:
      return "Physically Sold";
    case 2:
      return "Information Sold";
    default:
      return "Unknown";
  }
}

// Covers more codes than the export combo offers. The combo holds -10, 0 and 1, while 2, 3 and 4
// can only be displayed, and LoadKiv locks the export fields for them.
const char* TagText(int tag) {
  switch (tag) {
    case 0:
      return "Not Exported";
    case 1:
      return "Candidate";
    case 2:
      return "In Progress";
    case 3:
      return "Confirmed";
    case 4:
      return "Failed";
    // Both negative codes share one text, and LoadKiv likewise selects the -10 row of the export
    // combo for either of them.
    case -10:
    case -1:
      return "To Be Reviewed";
    default:
      return "Invalid";
  }
}

// The progress window stays live while the cascade waits between steps.
void PausePumping(int milliseconds) {
  // Each pass hands control to the event loop, so clicks and repaints are handled while the caller
  // is still in the middle of its work. Code that calls this must expect other handlers of the
  // program to run before it returns.
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, milliseconds);
}

// The pattern must contain exactly one %s and no other percent sign, since the id is the only
// argument. Text beyond 1023 characters would be cut off without an error, so a longer cascade
// statement needs a larger buffer.
std::string Format(const char* pattern, const std::string& id) {
  char text[1024];
  std::snprintf(text, sizeof text, pattern, id.c_str());
  return text;
}

// One table of the cascade. Both statements are Format patterns that take the slide's id, and only
// one of the two runs in a given cascade. Neither touches a row whose Tag is 2 or more, so probes,
// batches, types, designs and plates that are further along keep their state.
struct CascadeStep {
  const char* message;  // shown before the statement
  const char* set;      // marks rows whose Tag is 0 or NULL
  // Resets rows whose Tag is 1 unless something still exported needs them.
  // NOT EXISTS rather than NOT IN: one slide without a batch (or a batch
  // without a type, a type without a design) must not stop every reset.
  const char* clear;
};

// In this order: the batch-type test reads the batch marks just written, the
// design test the type marks, the plate test the batch marks.
const CascadeStep kCascade[] = {
    {"Updating Probe Status",
     "UPDATE tblProbe SET Tag = 1 WHERE tblProbe.NumericId IN (SELECT tblProbe.NumericId FROM tblProbe, tblKiv WHERE "
     "tblKiv.NumericID = %s AND (Probe1ID = tblProbe.NumericID OR Probe2ID = tblProbe.NumericID)) AND (tblProbe.tag = "
     "0 OR tblProbe.tag IS NULL)",
     "UPDATE tblProbe SET Tag = 0 WHERE  tblProbe.Tag = 1 AND tblProbe.NumericID IN (SELECT tblProbe.NumericId FROM "
     "tblProbe, tblKiv WHERE tblKiv.NumericID = %s AND (Probe1ID = tblProbe.NumericID OR Probe2ID = "
     "tblProbe.NumericID)) AND NOT EXISTS (SELECT 1 FROM tblKiv Exported WHERE Exported.Tag > 0 AND "
     "(Exported.Probe1ID = tblProbe.NumericID OR Exported.Probe2ID = tblProbe.NumericID))"},
    {"Updating Batch Status",
     "UPDATE tblBatch SET Tag = 1 WHERE tblBatch.NumericId = (SELECT BatchId from tblKIV WHERE tblKIV.NumericId = "
     "%s)AND (tblBatch.tag = 0 OR tblBatch.tag IS NULL)",
     "UPDATE tblBatch SET Tag = 0 WHERE tblBatch.Tag = 1 AND tblBatch.NumericID = (SELECT BatchId from tblKIV WHERE "
     "tblKIV.NumericID = %s)AND NOT EXISTS (SELECT 1 FROM tblKIV Exported WHERE Exported.BatchID = "
     "tblBatch.NumericID AND Exported.Tag > 0)"},
    {"Updating BatchType Status",
     "UPDATE tblBatchType SET Tag = 1 WHERE  (Tag = 0 or Tag IS NULL) AND    NumericId= (SELECT BatchTypeID FROM "
     "tblBatch, tblKiv WHERE tblBatch.NumericId = tblKiv.BatchID AND tblKIV.NumericId = %s) ",
     "UPDATE tblBatchType SET Tag = 0 FROM tblBatchType, tblBatch, tblKiv WHERE tblBatchType.NumericId = "
     "tblBatch.BatchTypeId AND tblBatch.NumericId = tblKiv.BatchID AND tblBatchType.Tag = 1 AND tblKIV.NumericId = %s "
     "AND NOT EXISTS (SELECT 1 FROM tblBatch Exported WHERE Exported.BatchTypeID = tblBatchType.NumericID AND "
     "Exported.Tag > 0)"},
    {"Updating KivDesign Status",
     "UPDATE tblKivDesign SET Tag = 1 WHERE  (Tag = 0 or Tag IS NULL)  AND    NumericId= (SELECT tblBatchType.DesignID "
     "FROM tblBatchType, tblBatch, tblKiv WHERE tblBatchType.NumericId = tblBatch.BatchTypeId AND tblBatch.NumericId "
     "= tblKiv.BatchID AND tblKIV.NumericId = %s) ",
     "UPDATE tblKivDesign SET Tag = 0 FROM tblKivDesign, tblBatchType, tblBatch, tblKiv WHERE tblKivDesign.NumericId "
     "= tblBatchType.DesignId AND tblBatchType.NumericId = tblBatch.BatchTypeId AND tblBatch.NumericId = "
     "tblKiv.BatchID AND tblKivDesign.Tag = 1 AND tblKIV.NumericId = %s AND NOT EXISTS (SELECT 1 FROM tblBatchType "
     "Exported WHERE Exported.DesignID = tblKivDesign.NumericID AND Exported.Tag > 0)"},
    {"Updating Plate Status",
     "UPDATE tblPlate SET TAG = 1 WHERE tblPlate.NumericId IN (SELECT PlateId FROM tblBatchDtls, tblKIV WHERE "
     "tblKIV.NumericId = %s AND tblKIV.BatchId = tblBatchDtls.BatchId ) AND (tblPlate.Tag = 0 OR tblPlate.Tag IS "
     "NULL)",
     "UPDATE tblPlate SET TAG = 0 WHERE tblPlate.Tag = 1 AND tblPlate.NumericId IN (SELECT PlateId FROM tblBatchDtls, "
     "tblKIV WHERE tblKIV.NumericId = %s AND tblKIV.BatchId = tblBatchDtls.BatchId )AND NOT EXISTS (SELECT 1 FROM "
     "tblBatchDtls Used, tblBatch Exported WHERE Exported.NumericID = Used.BatchID AND Used.PlateID = "
     "tblPlate.NumericID AND Exported.Tag > 0)"},
};

}  // namespace

// Writes the slide's Tag, the marks on everything it was made from, and its statistics row in one
// transaction. Returns 1 only after the commit and 0 for every refusal or failure. A null active
// leaves the Active column alone; otherwise the new value joins the same transaction.
int RunKivExportCascade(const std::string& slideId, int exportValue, int qcReviewId, int approvalId,
                        const std::string& note, const int* active) {
  // The statements below use SQL Server forms such as UPDATE with FROM, GetDate() and "use", so
  // the function stops before it opens a connection when the server is Oracle.
  if (shared::gbOracle != 0) {
    shared::Error(
        "Your Arrabel Server is running on Oracle.\nThis function is not currently available on Oracle "
        "installations.\n");
    return 0;
  }
  // The text is reduced to a number and printed again, so what gets pasted into the SQL below is a
  // plain integer whatever the caller passed.
  const std::string id = std::to_string(LeadingId(Trimmed(slideId)));
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) return 0;
  // The cascade's statements name no owner: the customer's database is made current.
  if (!db.ExecuteSQL("use " + Config().database)) {
    const std::string text = db.LastException().m_strError;
    db.Close();
    shared::Error("Failed to establish database connection: " + text);
    return 0;
  }
  platform::WaitCursor wait;
  CProgressDlg progress(8, nullptr);
  std::string statement;
  // Remembers the latest statement before executing it, so that the failure message at the end can
  // show the SQL that was being run.
  auto run = [&](const std::string& sql) {
    statement = sql;
    return db.ExecuteSQL(sql);
  };
  // From here on ok guards every write. The first failure makes the later steps fall through to
  // the single rollback block below, so no step needs a cleanup of its own.
  bool ok = db.BeginTrans();
  progress.SetCaption("KIV Update");
  progress.SetMessage("Updating KIV Export Status");
  progress.Advance(1);
  if (ok && active) ok = run("UPDATE tblKIV SET Active = " + std::to_string(*active) + " WHERE NumericID = " + id);
  char text[256];
  // This has to run before the cascade. The reset statements keep a mark while some slide, batch
  // or type still has Tag above 0, and the probe and batch tests read tblKIV itself. With the old
  // Tag of 1 still in place, this slide would count as a user of its own probes and batch, and
  // they would never be reset.
  std::snprintf(text, sizeof text, "UPDATE tblKIV SET Tag = %d WHERE NumericID = %s", exportValue, id.c_str());
  ok = ok && run(text);
  // Folds the negative review value into "not exported". An exportValue of 1 gives 1 and runs the
  // set statements; 0 and -10 both give 0 and run the clear statements.
  const int marked = exportValue < 0 ? 0 : exportValue;
  for (size_t i = 0; ok && i < std::size(kCascade); ++i) {
    progress.SetMessage(kCascade[i].message);
    ok = run(Format(marked != 0 ? kCascade[i].set : kCascade[i].clear, id));
    PausePumping(50);
    // Announces the coming step together with the progress advance. After the fifth entry i + 1
    // equals the array size, so the text switches to the statistics update that follows the loop
    // instead of reading past the end.
    progress.SetMessage(i + 1 < std::size(kCascade) ? kCascade[i + 1].message : "Updating KIV Status");
    progress.Advance(1);
  }
  if (ok) {
    std::string customer;
    ledgerin::GetCustomerID(customer);
    // A review or approval id of 0 is stored as null, and the dialog reads a blank back as 0, so
    // "none chosen" survives the round trip. Being an UPDATE, this creates no row for a slide that
    // has none; OnInitDialog disables the fields in that case.
    const std::string sql = shared::FormatSQL(
        "UPDATE &1.tblKivStat SET exported = " + std::to_string(marked) +
            " , QCReviewID = " + (qcReviewId == 0 ? std::string("null") : std::to_string(qcReviewId)) +
            ", ExpressionApprovalID = " + (approvalId == 0 ? std::string("null") : std::to_string(approvalId)) +
            ", GradedBy = " + std::to_string(ledgerin::GetCurrentUserId()) + ", GradedOn = GetDate(), GradeAgain = " +
            (exportValue == kToBeReviewed ? "1" : "0") + ", QCNote = " + shared::TickDelimString(note) +
            " WHERE KIVID = " + id + " and CustomerID = " + shared::TickDelimString(customer),
        kStatistics);
    // The commit counts as part of the work: if it fails, control goes to the same rollback and
    // message as a failed statement.
    ok = run(sql) && db.CommitTrans();
  }
  if (!ok) {
    // The error text is copied before Rollback and Close, so the message does not depend on what
    // those calls do to the connection's last exception.
    const std::string error = db.LastException().m_strError;
    db.Rollback();
    progress.Close();
    db.Close();
    shared::Error("Error updating export status\n\n " + error + "\n" + statement);
    return 0;
  }
  PausePumping(50);
  progress.SetMessage("Export Status Update Complete");
  progress.Advance(1);
  PausePumping(100);
  progress.Close();
  db.Close();
  return 1;
}

// Entry point for callers that have no Active value to write: the null pointer leaves that column
// as it is.
int UpdateKivExportStatus(const std::string& slideId, int exportValue, int qcReviewId, int approvalId,
                          const std::string& note) {
  return RunKivExportCascade(slideId, exportValue, qcReviewId, approvalId, note, nullptr);
}

// The slide id is normalised to number text once here, so the dialog's queries can append slideId_
// without quoting, and "0" stands for no slide.
CKivStatusDlg::CKivStatusDlg(const std::string& slideId, QWidget* parent)
    : Dialog(kKivStatusTemplate, parent), slideId_(std::to_string(LeadingId(Trimmed(slideId)))) {
  OnCommand(IDC_KIVSTATUS_ACTIVE, [this] { Touched(); });
  OnChange(IDC_KIVSTATUS_NOTE, [this] { Touched(); });
  SetHelpContext(kHelpContext, &HelpFile);
}

hostrel::CSSDBCombo* CKivStatusDlg::Combo(int id) const {
  return ItemAs<hostrel::CSSDBCombo>(id);
}

// Keeps the flag and the Apply button in step: the button is enabled exactly when there is
// something to save, and OnCancel asks its question on the same flag.
void CKivStatusDlg::SetModified(bool modified) {
  modified_ = modified;
  EnableItem(platform::IDOK, modified);
}

// Filling the controls from code can raise the same notifications as typing. While loading_ is
// above zero they do not count as edits.
void CKivStatusDlg::Touched() {
  if (!loading_) SetModified(true);
}

// Returns blank when no row is selected. Column 0 holds the code and column 1 the visible text;
// column 2 exists only in the QC review combo and holds the export value that goes with that
// review.
std::string CKivStatusDlg::Chosen(int comboId, int column) const {
  hostrel::CSSDBCombo* combo = Combo(comboId);
  if (!combo || hostrel::GetComboRow(combo) < 0) return "";
  return Trimmed(hostrel::GetComboText(combo, column));
}

// Selects the row whose first column equals code, without marking the dialog as modified. loading_
// is a counter because this also runs inside OnInitDialog, where it goes from 1 to 2 and back to
// 1; a plain flag would end the outer loading phase too early.
void CKivStatusDlg::Select(int comboId, const std::string& code) {
  ++loading_;
  hostrel::SelectComboItem(Combo(comboId), code, 0);
  --loading_;
}

bool CKivStatusDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  platform::WaitCursor wait;
  // Stays raised until every control is filled. Each return from this method has to lower it
  // again, or later edits by the user would be ignored and Apply would stay disabled.
  ++loading_;
  caption_ = Title();
  SetUpRowCombo(Combo(IDC_KIVSTATUS_QCREVIEW), {"StatusID", "QC Review", "Export"}, "Column 1");
  SetUpRowCombo(Combo(IDC_KIVSTATUS_EXPORT), {"StatusID", "KIV Validation"}, "Column 1");
  SetUpRowCombo(Combo(IDC_KIVSTATUS_APPROVAL), {"ExpressionApprovalID", "Description"}, "Column 1");
  for (int id : {IDC_KIVSTATUS_QCREVIEW, IDC_KIVSTATUS_EXPORT, IDC_KIVSTATUS_APPROVAL})
    if (hostrel::CSSDBCombo* combo = Combo(id))
      QObject::connect(combo, &hostrel::CSSDataWidget::RowColChange, this, [this, id, combo] {
        if (loading_) return;
        // The box shows the row the user picked: the combo's own display
        // does not follow the list here.
        combo->SetText(Chosen(id, 1));
        // Only the review choice drives other combos. The rows it picks go through Select, which
        // raises loading_, so their own handlers return at once instead of reacting in turn.
        if (id == IDC_KIVSTATUS_QCREVIEW) ChooseQcReview();
        SetModified(true);
      });
  EnableItem(IDC_KIVSTATUS_NOTE, true);
  std::string customer;
  ledgerin::GetCustomerID(customer);
  // Decides whether the approval list is loaded and shown, whether a review choice also picks an
  // approval, and whether Apply passes the approval on or sends 0.
  customer05_ = customer == "05";
  for (const char* item : {"-10\tTo Be Reviewed", "1\tExport Candidate", "0\tDo Not Export"})
    hostrel::SSAddItem(Combo(IDC_KIVSTATUS_EXPORT), item, -1);

  shared::CDatabase db;
  if (shared::OpenDb(db, Config().connect) != 1) {
    --loading_;
    SetModified(false);
    return true;
  }
  // This row is not read from the table. Its code 0 is what a blank QCReviewID maps to further
  // down, so a slide without a review still finds a row to select.
  hostrel::SSAddItem(Combo(IDC_KIVSTATUS_QCREVIEW), "0\tFor Review\t-10", -1);
  {
    shared::CRecordset rs(&db);
    if (shared::OpenRs(
            rs, shared::FormatSQL(std::string("SELECT NumericID, State, Export FROM &1.tblQCReview WHERE ") +
                                      (shared::gbOracle != 0 ? "NVL" : "IsNull") + "(Type,0)=0ORDER BY NumericID ",
                                  kStatistics)) == 1) {
      while (!rs.IsEOF()) {
        std::string code, state, exported;
        rs.GetFieldValue(short{0}, code);
        rs.GetFieldValue(short{1}, state);
        rs.GetFieldValue(short{2}, exported);
        // A review without an export value counts as "to be reviewed". Left blank, it would be
        // read by Number as 0, which means "Do Not Export".
        if (Trimmed(exported).empty()) exported = "-10";
        hostrel::SSAddItem(Combo(IDC_KIVSTATUS_QCREVIEW),
                           (Trimmed(code) + "\t" + Trimmed(state) + "\t" + Trimmed(exported)).c_str(), -1);
        // Leaves the loop when the cursor cannot advance, since IsEOF might otherwise never become
        // true and the same row would be added again and again.
        if (!rs.MoveNext()) break;
      }
    } else {
      shared::Error("Database Error: " + rs.LastException().m_strError, kCaption);
    }
    shared::CloseRs(rs);
  }
  if (customer05_) {
    shared::CRecordset rs(&db);
    if (shared::OpenRs(rs, shared::FormatSQL("SELECT ExpressionApprovalID, Description FROM &1.tblExpressionApproval ",
                                             kStatistics)) == 1) {
      while (!rs.IsEOF()) {
        std::string code, description;
        rs.GetFieldValue(short{0}, code);
        rs.GetFieldValue(short{1}, description);
        hostrel::SSAddItem(Combo(IDC_KIVSTATUS_APPROVAL), (Trimmed(code) + "\t" + Trimmed(description)).c_str(), -1);
        if (!rs.MoveNext()) break;
      }
    } else {
      shared::Error("Database Error: " + rs.LastException().m_strError, kCaption);
    }
    shared::CloseRs(rs);
  } else {
    ShowItem(IDC_KIVSTATUS_APPROVAL, false);
    ShowItem(IDC_KIVSTATUS_APPROVAL_LABEL, false);
  }
  if (Number(slideId_) != 0) {
    shared::CRecordset rs(&db);
    const bool open =
        shared::OpenRs(rs, shared::FormatSQL("SELECT QCReviewID, ExpressionApprovalID, QCNote FROM &1.tblKivStat WHERE "
                                             "KivID = " +
                                                 slideId_ + " AND CustomerID = " + shared::TickDelimString(customer),
                                             kStatistics)) == 1;
    if (open && !rs.IsEOF()) {
      std::string review, approval, note;
      rs.GetFieldValue(short{0}, review);
      rs.GetFieldValue(short{1}, approval);
      rs.GetFieldValue(short{2}, note);
      review = Trimmed(review);
      approval = Trimmed(approval);
      Select(IDC_KIVSTATUS_QCREVIEW, review.empty() ? "0" : review);
      Select(IDC_KIVSTATUS_APPROVAL, approval.empty() ? "-10" : approval);
      // The kept values are the stored state that Apply compares the controls with to see whether
      // the export data changed. A blank review or approval is kept as 0, the same number Apply
      // uses for no selection.
      keptReview_ = Number(review);
      keptApproval_ = Number(approval);
      keptNote_ = Trimmed(note);
      SetItemText(IDC_KIVSTATUS_NOTE, keptNote_);
    } else {
      if (!open) shared::Error("Database Error: " + rs.LastException().m_strError, kCaption);
      // Set both when the query fails and when the slide has no row for this customer. In either
      // case there is nothing the cascade's statistics update could change, so the fields below
      // are disabled.
      noStatistics_ = true;
    }
    shared::CloseRs(rs);
  } else {
    noStatistics_ = true;
  }
  if (noStatistics_)
    for (int id : {IDC_KIVSTATUS_ACTIVE, IDC_KIVSTATUS_EXPORT, IDC_KIVSTATUS_QCREVIEW, IDC_KIVSTATUS_APPROVAL,
                   IDC_KIVSTATUS_NOTE})
      EnableItem(id, false);
  db.Close();
  // Runs after the export list has been filled, because it selects a row there from the slide's
  // Tag. It opens its own connection, and it only ever disables controls, so the fields switched
  // off above stay off.
  LoadKiv();
  --loading_;
  SetModified(false);
  return true;
}

// Shows the slide's stored state, at start-up and again after each successful Apply. If the
// database cannot be opened or queried, it returns with the kept values and the controls as they
// were.
void CKivStatusDlg::LoadKiv() {
  ++loading_;
  int shipState = 0, kivClass = 0, active = 0, tag = 0;
  std::string barcode;
  if (Number(slideId_) != 0) {
    shared::CDatabase db;
    if (!db.OpenEx(Config().connect)) {
      --loading_;
      return;
    }
    shared::CRecordset rs(&db);
    if (shared::OpenRs(rs, shared::FormatSQL("SELECT Barcode, ShipState, Class, Active, Tag FROM &1.tblKIV WHERE "
                                             "NumericID = " +
                                                 slideId_,
                                             Config().database)) != 1) {
      shared::Error("Database Error: " + rs.LastException().m_strError, kCaption);
      db.Close();
      --loading_;
      return;
    }
    // Without a row the defaults remain: the barcode is blank, the state reads "Unknown", the
    // class "General" and the tag "Not Exported".
    if (!rs.IsEOF()) {
      std::string values[5];
      for (short i = 0; i < 5; ++i) rs.GetFieldValue(i, values[i]);
      barcode = Trimmed(values[0]);
      shipState = Number(values[1]);
      kivClass = Number(values[2]);
      active = Number(values[3]);
      tag = Number(values[4]);
    }
    shared::CloseRs(rs);
    db.Close();
  }
  keptActive_ = active;
  keptTag_ = tag;
  SetItemText(IDC_KIVSTATUS_BARCODE, barcode);
  SetItemText(IDC_KIVSTATUS_SHIPSTATE, ShipStateText(shipState));
  SetItemText(IDC_KIVSTATUS_CLASS, ClassText(kivClass));
  SetItemText(IDC_KIVSTATUS_TAG, TagText(tag));
  CheckItem(IDC_KIVSTATUS_ACTIVE, active != 0 ? 1 : 0);
  // Below 2 the choice is still open. Tags 0 and 1 select their own row and any other value
  // selects -10, so a stored -1 shows as "To Be Reviewed". If the code is not found, the first row
  // is taken.
  if (tag < 2) {
    const std::string code = tag == 0 || tag == 1 ? std::to_string(tag) : std::to_string(kToBeReviewed);
    if (hostrel::SelectComboItem(Combo(IDC_KIVSTATUS_EXPORT), code, 0) < 0)
      hostrel::SetComboRow(Combo(IDC_KIVSTATUS_EXPORT), 0);
  } else {
    for (int id : {IDC_KIVSTATUS_EXPORT, IDC_KIVSTATUS_QCREVIEW, IDC_KIVSTATUS_APPROVAL, IDC_KIVSTATUS_NOTE})
      EnableItem(id, false);
    // The list has no row for an exported slide, so the text is written straight into the box.
    // Apply ignores the export selection for such slides because keptTag_ is 2 or more.
    if (hostrel::CSSDBCombo* exportCombo = Combo(IDC_KIVSTATUS_EXPORT)) exportCombo->SetText("Exported");
  }
  --loading_;
}

// Proposes the export value that belongs to the chosen review; the user may still change it, and
// Apply then asks for confirmation. A review whose third column is 1 selects "Export Candidate", 0
// selects "Do Not Export", and anything else falls back to -10.
void CKivStatusDlg::ChooseQcReview() {
  EnableItem(IDC_KIVSTATUS_EXPORT, true);
  const int exported = Number(Chosen(IDC_KIVSTATUS_QCREVIEW, 2));
  Select(IDC_KIVSTATUS_EXPORT, exported == 0 || exported == 1 ? std::to_string(exported) : "-10");
  if (customer05_) {
    const int review = Number(Chosen(IDC_KIVSTATUS_QCREVIEW, 0));
    // Review 0 maps to approval -10, review 1 to approval 1, and every other review to approval 2.
    Select(IDC_KIVSTATUS_APPROVAL, review == 0 ? "-10" : review == 1 ? "1" : "2");
  }
}

// Used when Active is the only change. It names the database in the statement instead of switching
// to it, and it has no Oracle check, so Active can be changed where the cascade is refused.
int CKivStatusDlg::UpdateActive(int active) {
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) return 0;
  const bool ok = db.ExecuteSQL(shared::FormatSQL(
      "UPDATE &1.tblKIV SET Active = " + std::to_string(active) + " WHERE NumericID = " + slideId_, Config().database));
  if (!ok) shared::Error("Database Error: " + db.LastException().m_strError, kCaption);
  db.Close();
  return ok ? 1 : 0;
}

// Returns 1 when the changes are stored or there was nothing to store, and 0 when the choice was
// refused or the write failed. OnCancel relies on the 0 to keep the dialog open.
int CKivStatusDlg::Apply() {
  platform::WaitCursor wait;
  const std::string reviewExportText = Chosen(IDC_KIVSTATUS_QCREVIEW, 2);
  // No selected review has to mean "to be reviewed". Number alone would give 0 and make it look
  // like a decision not to export.
  const int reviewExport = reviewExportText.empty() ? kToBeReviewed : Number(reviewExportText);
  const int review = Number(Chosen(IDC_KIVSTATUS_QCREVIEW, 0));
  const std::string reviewName = Chosen(IDC_KIVSTATUS_QCREVIEW, 1);
  const std::string approvalText = Chosen(IDC_KIVSTATUS_APPROVAL, 0);
  const int approval = approvalText.empty() ? 0 : Number(approvalText);
  const int chosenExport = Number(Chosen(IDC_KIVSTATUS_EXPORT, 0));
  // An exported slide (Tag 2 or more) offers only Active: the export checks
  // would refuse it for a choice the user cannot make.
  const bool exportable = keptTag_ < 2;
  // While the review is still open the export choice must be -10 as well. "For Review" together
  // with "Export Candidate" compares -10 with 1 and is refused.
  if (exportable && reviewExport == kToBeReviewed && chosenExport != kToBeReviewed) {
    shared::Info("Please select QC Review Status before Exporting", kExportCaption);
    return 0;
  }
  // A finished review may be overridden, but only after a Yes. For example, a review with export
  // value 1 and a choice of 0 asks, while 1 and 1 passes without a question.
  if (exportable && reviewExport != kToBeReviewed && reviewExport != chosenExport &&
      shared::YesNo("The default Export Status for '" + reviewName +
                        "'\ndoes not match your Export selection.\nAre you sure you want to override?",
                    kExportCaption) != platform::IDYES)
    return 0;
  const std::string note = ItemText(IDC_KIVSTATUS_NOTE);
  const int active = IsItemChecked(IDC_KIVSTATUS_ACTIVE) == 1 ? 1 : 0;
  // The cascade handles events during its pauses, so a click on Close could otherwise end the
  // dialog in the middle of the update. The button is enabled again before the result is examined,
  // so a failed write does not leave it disabled.
  EnableItem(platform::IDCANCEL, false);
  const bool activeChanged = active != keptActive_;
  // The cascade runs only when one of the four export values differs from what was loaded.
  // Toggling Active alone takes the short path, which leaves the marks, GradedBy and GradedOn
  // untouched.
  const bool cascade = exportable && (chosenExport != keptTag_ || review != keptReview_ || approval != keptApproval_ ||
                                      note != keptNote_);
  bool ok = true;
  if (cascade) {
    // A changed Active goes into the cascade's transaction: both or neither.
    ok = RunKivExportCascade(slideId_, chosenExport, review, customer05_ ? approval : 0, note,
                             activeChanged ? &active : nullptr) == 1;
  } else if (activeChanged) {
    ok = UpdateActive(active) == 1;
  }
  EnableItem(platform::IDCANCEL, true);
  // A failed write keeps the dialog open on what the user chose.
  if (!ok) return 0;
  // The kept values move only after a successful write, and before LoadKiv, so they match the
  // database even if the reload below fails.
  if (activeChanged) keptActive_ = active;
  if (cascade) {
    keptTag_ = chosenExport;
    keptReview_ = review;
    keptApproval_ = approval;
    keptNote_ = note;
  }
  LoadKiv();
  SetModified(false);
  return 1;
}

// Does not end the dialog: the button is labelled Apply, and the user leaves through Close.
void CKivStatusDlg::OnOK() {
  Apply();
}

void CKivStatusDlg::OnCancel() {
  // The tests run from left to right, so Apply is called only after a Yes. A No, or a successful
  // Apply, goes on to close; a Yes followed by a refused or failed Apply returns and keeps the
  // user's entries on screen.
  if (modified_ &&
      shared::YesNo("Changes have been made.\nWould you like to apply your changes?", caption_.c_str()) ==
          platform::IDYES &&
      Apply() == 0)
    return;
  EndDialog(platform::IDCANCEL);
}

void LaunchKivStatusDialog(const std::string& slideId) {
  LaunchModal<CKivStatusDlg>(slideId, nullptr);
}

}  // namespace panelry
