// The slide adjustments dialog (slot 13): a slide's balance type and
// coefficient and its two element filters. Apply writes the settings and
// recomputes every element of the slide through the element adjustments;
// while that runs the Close button cancels it.
#include <QPushButton>
#include <QTableView>
#include <string>

#include "analysislib/Elements.h"
#include "common/GlobalConnectionUse.h"
#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/core/Launching.h"
#include "dialogs/panelry/core/RecordHelpers.h"
#include "dialogs/panelry/samples/Samples.h"
#include "dialogs/panelry/slides/Slides.h"
#include "platform/core/WaitCursor.h"
#include "platform/ui/DataExchange.h"

namespace panelry {
namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;
using records::Trimmed;

// Builds the dialog in its constructor, loads one slide's settings into info_ in OnInitDialog and
// uses info_ as the working copy from then on. ChooseBalance changes the balance type there at
// once, while the typed fields reach it through ReadFields when Apply runs. Apply stores info_,
// then retrieves, adjusts and updates the elements in that order. running_ is set around that
// work: ChooseBalance and Apply return early while it is set, and Close offers to cancel instead
// of closing. SetModified and SetFieldStates together decide which controls can be used.
constexpr const char* kCaption = "KIV Adjustments";
constexpr int kAdjustmentsHelp = 29;
constexpr int kBalancingGroup = 1200;
constexpr int kFilteringGroup = 1201;

// Template 173.
const DialogTemplate kAdjustmentsTemplate{
    "",
    0,
    0,
    {{1062, ControlKind::Panel3D, ""},
     {IDC_STATIC, ControlKind::Label, "KIV", 0, 1062},
     {IDC_KIVADJ_BARCODE, ControlKind::ReadOnlyEdit, "", 0, 1062},
     {kBalancingGroup, ControlKind::GroupBox, "KIV Balancing"},
     {IDC_STATIC, ControlKind::Label, "Balance Type", 0, kBalancingGroup},
     {IDC_KIVADJ_BALANCE, ControlKind::Custom, "", 0, kBalancingGroup, {}, "SSDataWidgets.SSDBCombo"},
     {IDC_KIVADJ_VIEW, ControlKind::PushButton, "&View...", 0, kBalancingGroup},
     {IDC_STATIC, ControlKind::Label, "Balance Coefficient", 0, kBalancingGroup},
     {IDC_KIVADJ_COEFFICIENT, ControlKind::Edit, "", 0, kBalancingGroup},
     {IDC_KIVADJ_MATCHINGLABEL, ControlKind::Label, "Matching Elements", 0, kBalancingGroup},
     {IDC_KIVADJ_MATCHING, ControlKind::ReadOnlyEdit, "", 0, kBalancingGroup},
     {kFilteringGroup, ControlKind::GroupBox, "Element Filtering"},
     {IDC_STATIC, ControlKind::Label, "Signal to Background Minimum", 0, kFilteringGroup},
     {IDC_KIVADJ_STB, ControlKind::Edit, "", 0, kFilteringGroup},
     {IDC_STATIC, ControlKind::Label, "Element Area Minimum %", 0, kFilteringGroup},
     {IDC_KIVADJ_AREA, ControlKind::Edit, "", 0, kFilteringGroup},
     {IDC_STATIC, ControlKind::Label, "Secondary STB Multiplier", platform::ui::Hidden, kFilteringGroup},
     {IDC_KIVADJ_MULTIPLIER, ControlKind::Edit, "", platform::ui::Hidden, kFilteringGroup},
     {IDC_KIVADJ_CLOSE, ControlKind::PushButton, "&Close"},
     {IDC_KIVADJ_APPLY, ControlKind::PushButton, "&Apply"}}};

// The balance type is stored as text: "None", "User", "0" for all elements, or the NumericID of a
// gene group. A mode with a nonzero leading id, such as "12", names a group that the View button
// can open.
bool IsGroupMode(const std::string& mode) {
  return LeadingId(Trimmed(mode)) != 0;
}

}  // namespace

CKivAdjustmentsDlg::CKivAdjustmentsDlg(const std::string& slideId, QWidget* frameWindow, long frameId)
    : CBaseDlg(kAdjustmentsTemplate, frameWindow), frameId_(frameId) {
  // OnInitDialog tests this id and loads the slide by it, so it is set before Create.
  info_.NumericID = Trimmed(slideId);
  OnCommand(IDC_KIVADJ_APPLY, [this] { Apply(); });
  OnCommand(IDC_KIVADJ_CLOSE, [this] { Close(); });
  // The mode is read at the click, not when the handler is registered, so the group opened is the
  // one chosen last.
  OnCommand(IDC_KIVADJ_VIEW, [this] { LaunchModeless(hostrel::GeneGroupsSlot, Trimmed(info_.CalibMode)); });
  for (int edit : {IDC_KIVADJ_AREA, IDC_KIVADJ_COEFFICIENT, IDC_KIVADJ_STB, IDC_KIVADJ_MULTIPLIER})
    OnChange(edit, [this] { SetModified(1); });
  SetHelpContext(kAdjustmentsHelp, &HelpFile);
  Create(frameWindow);
  // Close later hands the same frame id to DestroyMDIFrame.
  hostrel::SetMDIChild(frameId_, this);
  SetTitle(kCaption);
  if (frameWindow) frameWindow->setWindowTitle(QString::fromUtf8(kCaption));
}

CKivAdjustmentsDlg::~CKivAdjustmentsDlg() = default;

hostrel::CSSDBCombo* CKivAdjustmentsDlg::Balance() const {
  return ItemAs<hostrel::CSSDBCombo>(IDC_KIVADJ_BALANCE);
}

// Fills the combo first, then loads the slide, because the search for the stored balance type
// needs both the rows and info_.CalibMode. A slide id that is not a number leaves the combo
// without rows, and the search then ends in the warning.
bool CKivAdjustmentsDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  hostrel::CSSDBCombo* balance = Balance();
  if (balance) {
    SetUpRowCombo(balance, {"Code", "Balance Group"}, "Column 1");
    balance->SetDataMode(hostrel::CSSDataWidget::AddItemMode);
    QObject::connect(balance->Table(), &QTableView::clicked, this, [this] { ChooseBalance(); });
  }
  if (balance && records::IsIdNumber(info_.NumericID, false)) {
    // Each row is a code and a name parted by a tab. Column 0 is the code compared with and stored
    // in CalibMode, column 1 the name shown to the user.
    for (const char* row : {"None\t<None>", "User\t<User Specified>", "0\t<All Elements>"})
      hostrel::SSAddItem(balance, row, -1);
    shared::CDatabase db;
    if (shared::OpenDb(db, Config().connect)) {
      shared::CRecordset rs(&db);
      // Offers the groups the current user owns and the shared ones, sorted by name below the
      // three fixed rows.
      const std::string sql =
          shared::FormatSQL("SELECT NumericID, Name FROM &1.tblGeneGroup  WHERE OwnerID = " +
                                std::to_string(ledgerin::GetCurrentUserId()) + " OR Shared = 1 ORDER BY Name ASC",
                            Config().database);
      if (rs.Open(shared::CRecordset::forwardOnly, sql, shared::CRecordset::readOnly)) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
          std::string id, name;
          rs.GetFieldValue(short{0}, id);
          rs.GetFieldValue(short{1}, name);
          hostrel::SSAddItem(balance, (Trimmed(id) + "\t" + Trimmed(name)).c_str(), -1);
        }
      } else if (!rs.LastException().m_strError.empty()) {
        shared::Error("Database Error: " + rs.LastException().m_strError);
      }
      db.Close();
    }
  }
  elements::GetKIVInfo(info_);
  running_ = 0;
  ShowValues();
  long found = -1;
  if (balance)
    for (long row = 0; row < balance->GetRows(); ++row) {
      // GetComboText reads from the current row, so the search has to move that row along. The
      // break leaves the match current, which is why column 1 can be read from it afterwards: mode
      // "None" stops at row 0 and shows "<None>".
      hostrel::SetComboRow(balance, static_cast<int>(row));
      if (shared::_StringCompare(hostrel::GetComboText(balance, 0), info_.CalibMode, false)) {
        found = row;
        break;
      }
    }
  if (found >= 0) {
    balance->SetText(hostrel::GetComboText(balance, 1));
  } else {
    if (balance) balance->SetText("");
    shared::Warning("Error selecting Balance Type. Contact Technical Support.", "Adjustments");
  }
  SetFieldStates();
  // Comes last so that the dialog starts out unmodified, whatever filling the fields has set off
  // in the change handlers.
  SetModified(0);
  return true;
}

void CKivAdjustmentsDlg::ShowValues() {
  SetItemText(IDC_KIVADJ_BARCODE, info_.Barcode);
  SetItemText(IDC_KIVADJ_COEFFICIENT, info_.CalibCoeff);
  SetItemText(IDC_KIVADJ_STB, info_.MinSTB);
  SetItemText(IDC_KIVADJ_AREA, info_.MinCoverage);
  SetItemText(IDC_KIVADJ_MATCHING, info_.CalibCount);
}

// Apply needs both a pending change and no running adjustment. This knows nothing of privileges,
// so where the two are called together SetFieldStates has to follow to disable Apply again for a
// user without them.
void CKivAdjustmentsDlg::SetModified(int modified) {
  modified_ = modified;
  EnableItem(IDC_KIVADJ_APPLY, modified_ == 1 && !running_);
}

void CKivAdjustmentsDlg::SetFieldStates() {
  bool mayValidate = false;
  {
    // The inner block releases the global connection as soon as both privileges have been checked.
    ledgerin::GlobalConnectionUse global;
    const long user = Config().userId;
    mayValidate = ledgerin::VerifyPrivilege(user, "Write Access") == 1 &&
                  ledgerin::VerifyPrivilege(user, "Element Validation") == 1;
  }
  if (mayValidate) {
    const bool user = shared::_StringCompare(Trimmed(info_.CalibMode), "User", false);
    // The coefficient can be typed only in the "User" mode; for the other modes it comes from
    // ComputeBalanceCoeff.
    SetItemReadOnly(IDC_KIVADJ_COEFFICIENT, !user);
    SetItemReadOnly(IDC_KIVADJ_STB, false);
    SetItemReadOnly(IDC_KIVADJ_AREA, false);
    if (user) {
      FocusItem(IDC_KIVADJ_COEFFICIENT);
      SelectText(IDC_KIVADJ_COEFFICIENT);
    }
  } else {
    for (int id : {IDC_KIVADJ_COEFFICIENT, IDC_KIVADJ_STB, IDC_KIVADJ_AREA, IDC_KIVADJ_MATCHING})
      SetItemReadOnly(id, true);
    EnableItem(IDC_KIVADJ_APPLY, false);
  }
  EnableItem(IDC_KIVADJ_VIEW, IsGroupMode(info_.CalibMode));
  ShowItem(IDC_KIVADJ_MATCHINGLABEL, true);
  ShowItem(IDC_KIVADJ_MATCHING, true);
}

void CKivAdjustmentsDlg::ChooseBalance() {
  hostrel::CSSDBCombo* balance = Balance();
  if (!balance || running_) return;
  const std::string code = Trimmed(hostrel::GetComboText(balance, 0));
  // Choosing the current type again must not recompute the coefficient or mark the dialog as
  // modified.
  if (shared::_StringCompare(code, info_.CalibMode, false)) return;
  platform::WaitCursor wait;
  info_.CalibMode = code;
  // Works from the mode just stored in info_ and leaves the coefficient and the count of matching
  // elements there for the two fields.
  elements::ComputeBalanceCoeff(info_);
  SetItemText(IDC_KIVADJ_COEFFICIENT, info_.CalibCoeff);
  SetItemText(IDC_KIVADJ_MATCHING, info_.CalibCount);
  SetModified(1);
  SetFieldStates();
}

// Checks the typed values and copies them to info_ only when they have all passed. On a failed
// check it returns false with info_ unchanged.
bool CKivAdjustmentsDlg::ReadFields() {
  int area = 0;
  {
    platform::ui::DataExchange dx(*this, true);
    dx.PrepareControl(IDC_KIVADJ_AREA);
    dx.Text(IDC_KIVADJ_AREA, area);
    // The area is a percentage read as a whole number: 0 and 100 pass, 101 fails.
    dx.MinMax(area, 0, 100);
    if (dx.Failed()) return false;
  }
  std::string coefficient = Trimmed(ItemText(IDC_KIVADJ_COEFFICIENT));
  std::string stb = Trimmed(ItemText(IDC_KIVADJ_STB));
  std::string areaText = Trimmed(ItemText(IDC_KIVADJ_AREA));
  shared::CDataExchange dx(true, kCaption);
  // "<None>" has no coefficient to check: it is stored empty.
  const bool none = shared::_StringCompare(Trimmed(info_.CalibMode), "None", false) && coefficient.empty();
  // With type "None" an empty coefficient skips the number check, but one that has been typed is
  // still checked.
  if (!none) {
    shared::DDV_TextFloat(dx, coefficient,
                          "Calibration Coefficient is invalid.\nPlease enter a non-negative real number.", 0);
    if (dx.Failed()) return false;
  }
  shared::DDV_TextFloat(dx, stb, "Minimum Signal to Background is invalid.\nPlease enter a non-negative real number.",
                        0);
  if (dx.Failed()) return false;
  shared::DDV_TextNum(dx, areaText, "Minimum Element Area Percentage is invalid.", 1);
  if (dx.Failed()) return false;
  info_.CalibCoeff = coefficient;
  info_.MinSTB = stb;
  info_.MinCoverage = areaText;
  return true;
}

void CKivAdjustmentsDlg::Apply() {
  if (running_) return;
  {
    // The block ends the wait cursor before the long recompute, during which the user must be able
    // to press Cancel.
    platform::WaitCursor wait;
    if (!ReadFields()) return;
    elements::WriteKIVInfo(info_);
  }
  EnableItem(IDC_KIVADJ_APPLY, false);
  SetItemText(IDC_KIVADJ_CLOSE, "&Cancel");
  // The inputs are locked so that the fields keep showing the settings the elements are being
  // computed with.
  for (int id : {IDC_KIVADJ_COEFFICIENT, IDC_KIVADJ_STB, IDC_KIVADJ_AREA}) SetItemReadOnly(id, true);
  EnableItem(IDC_KIVADJ_BALANCE, false);
  // From here the Close button, now labelled Cancel, takes the abort path in Close.
  running_ = 1;
  elements::ElementSet set;
  elements::CreateElementSetFromKIVID(LeadingId(info_.NumericID), set);
  if (elements::RetrieveElements(info_) == 1) {
    elements::AdjustElementSet(set);
    // The slides dialog is told to update only when the elements were written, which a result of 1
    // reports.
    if (elements::UpdateElements(info_, static_cast<elements::WindowHandle>(static_cast<QWidget*>(this))) == 1)
      hostrel::CtrlDlg(hostrel::CtrlUpdate, hostrel::SlidesSlot, "");
  }
  // Cleared before the controls are restored, since SetModified takes running_ into account. This
  // point is reached whether or not the elements could be retrieved and updated.
  running_ = 0;
  SetItemText(IDC_KIVADJ_CLOSE, "&Close");
  SetItemReadOnly(IDC_KIVADJ_STB, false);
  SetItemReadOnly(IDC_KIVADJ_AREA, false);
  EnableItem(IDC_KIVADJ_BALANCE, true);
  SetModified(0);
  EnableItem(IDC_KIVADJ_APPLY, true);
  // Runs last because the lines above unlock fields regardless of privilege and balance type; this
  // sets them by those rules again.
  SetFieldStates();
}

void CKivAdjustmentsDlg::Close() {
  if (running_) {
    hostrel::CtrlDlg(hostrel::CtrlRestoreFrame, hostrel::SlideAdjustmentsSlot, "");
    // A yes only requests the cancel. The dialog stays open in either case, because Apply is still
    // at work and goes on to use its controls.
    if (shared::YesNo("Do you want to abort Adjustments?", kCaption) == platform::IDYES) elements::CancelAdjustments();
    return;
  }
  // Without a host the dialog closes its own window.
  if (!hostrel::DestroyMDIFrame(frameId_)) DestroyWindow();
}

void CKivAdjustmentsDlg::PostNcDestroy() {
  // Tells whether the host holds this very dialog in its slot. If so the host is asked to delete
  // it, otherwise the base class finishes the job; the two paths exclude each other.
  const bool registered = hostrel::GetDlg(hostrel::SlideAdjustmentsSlot) == this;
  hostrel::CtrlDlg(hostrel::CtrlRestoreFocus, hostrel::SlidesSlot, "");
  if (registered)
    hostrel::CtrlDlg(hostrel::CtrlDeleteDialog, hostrel::SlideAdjustmentsSlot, "");
  else
    CBaseDlg::PostNcDestroy();
}

}  // namespace panelry
