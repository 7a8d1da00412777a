// The Well Verification dialog: where a well is and how it was verified,
// and for a well validated by a self-match the stored 3' or 5' sequence of
// its gene. It only reads.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/core/RecordHelpers.h"
#include "dialogs/panelry/plates/Plates.h"
#include "platform/core/WaitCursor.h"

namespace panelry {
namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;

constexpr int kWellVerificationHelp = 61;
// The group ids serve as the last field of the child controls in the template, which places those
// controls inside the matching box.
constexpr int kWellGroup = 1100;
constexpr int kSequenceGroup = 1101;

// Template 203.
const DialogTemplate kWellVerificationTemplate{
    "Well Verification",
    0,
    0,
    {{kWellGroup, ControlKind::GroupBox, "Well Information"},
     {IDC_STATIC, ControlKind::Label, "Plate/Well Location", 0, kWellGroup},
     {IDC_WELLVERIFY_LOCATION, ControlKind::ReadOnlyEdit, "", 0, kWellGroup},
     {IDC_STATIC, ControlKind::Label, "Verification Status", 0, kWellGroup},
     {IDC_WELLVERIFY_STATUS, ControlKind::ReadOnlyEdit, "", 0, kWellGroup},
     {kSequenceGroup, ControlKind::GroupBox, "Sequence"},
     {IDC_STATIC, ControlKind::Label, "Direction", 0, kSequenceGroup},
     {IDC_WELLVERIFY_DIRECTION, ControlKind::DropDownList, "", 0, kSequenceGroup},
     {IDC_STATIC, ControlKind::Label, "Length", 0, kSequenceGroup},
     {IDC_WELLVERIFY_LENGTH, ControlKind::ReadOnlyEdit, "", 0, kSequenceGroup},
     {IDC_WELLVERIFY_PVALUE, ControlKind::ReadOnlyEdit, "", platform::ui::Hidden, kSequenceGroup},
     {IDC_WELLVERIFY_SEQUENCE, ControlKind::MultiLineEdit, "", platform::ui::ReadOnly, kSequenceGroup},
     {platform::IDCANCEL, ControlKind::PushButton, "&Close"}}};

}  // namespace

CWellVerificationDlg::CWellVerificationDlg(QWidget* parent) : Dialog(kWellVerificationTemplate, parent) {
  OnChange(IDC_WELLVERIFY_DIRECTION, [this] { OnDirectionChanged(); });
  SetHelpContext(kWellVerificationHelp, &HelpFile);
}

// Only stores the values and touches no control. They reach the controls when OnInitDialog calls
// ShowWell, so this has to be called before the dialog is opened.
void CWellVerificationDlg::SetWell(const std::string& plateId, const std::string& barcode, const std::string& wellId,
                                   const std::string& row, const std::string& column, const std::string& statusName,
                                   int statusCode) {
  plateId_ = plateId;
  barcode_ = barcode;
  wellId_ = wellId;
  row_ = row;
  column_ = column;
  statusName_ = statusName;
  statusCode_ = statusCode;
}

bool CWellVerificationDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  platform::WaitCursor wait;
  // The order of the two entries matters: the row number, 0 for 3' and 1 for 5', becomes
  // direction_ and goes into the statement of LoadSequence as the hit type.
  AddString(IDC_WELLVERIFY_DIRECTION, "3'");
  AddString(IDC_WELLVERIFY_DIRECTION, "5'");
  direction_ = 0;
  SetCurSel(IDC_WELLVERIFY_DIRECTION, 0);
  // This comes last because for status code 2 it runs LoadSequence, which reads direction_ and
  // fills the controls.
  ShowWell();
  return true;
}

void CWellVerificationDlg::ShowWell() {
  // Barcode "P100", row "B" and column "7" are shown as "P100 / B7".
  SetItemText(IDC_WELLVERIFY_LOCATION, barcode_ + " / " + row_ + column_);
  SetItemText(IDC_WELLVERIFY_STATUS, statusName_);
  // Status code 2 is the one case with a sequence to load. For other codes the direction list is
  // locked, so that no choice there can start a look-up.
  if (statusCode_ == 2) {
    LoadSequence();
    EnableItem(IDC_WELLVERIFY_DIRECTION, true);
  } else {
    EnableItem(IDC_WELLVERIFY_DIRECTION, false);
    SetItemText(IDC_WELLVERIFY_SEQUENCE, "");
    SetItemText(IDC_WELLVERIFY_LENGTH, "");
  }
}

// Works in two steps: the first statement finds the sequence id for the gene of the well in the
// chosen direction, the second collects the text pieces of that sequence.
void CWellVerificationDlg::LoadSequence() {
  // Everything is emptied before the first check, so that an early return leaves blank boxes and
  // not the data of the direction shown before.
  SetItemText(IDC_WELLVERIFY_PVALUE, "");
  SetItemText(IDC_WELLVERIFY_LENGTH, "");
  SetItemText(IDC_WELLVERIFY_SEQUENCE, "");
  sequenceId_.clear();
  // The ids go into the statement unquoted.
  if (!records::IsIdNumber(plateId_, true) || !records::IsIdNumber(wellId_, true)) return;
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) {
    shared::Error("Failed to establish database connection: " + db.LastException().m_strError);
    return;
  }
  db.SetQueryTimeout(300);
  std::string pValue;
  {
    // The inner block ends this recordset before the second one is opened on the same connection.
    shared::CRecordset rs(&db);
    // The well gives the gene, the gene gives the hits, and the hit of the wanted type gives the
    // sequence through NumericID. &1 stands for KIVSequence and &2 for the configured database.
    const std::string sql = shared::FormatSQL(
        "SELECT SequenceID, PValue FROM &1.tblSequence AS seq, &2.tblSequenceHit as tblSequenceHit, &2.tblWell as "
        "tblWell WHERE tblSequenceHit.Type = " +
            std::to_string(direction_) +
            " AND tblWell.GeneID = tblSequenceHit.GeneID AND tblSequenceHit.SequenceID = seq.NumericID AND "
            "tblWell.PlateID = " +
            records::Trimmed(plateId_) + " AND tblWell.WellID = " + records::Trimmed(wellId_),
        std::string("KIVSequence,") + Config().database);
    if (!rs.Open(shared::CRecordset::forwardOnly, sql, shared::CRecordset::readOnly)) {
      shared::Error("Database Error: " + rs.LastException().m_strError);
      return;
    }
    // Only the first row is used. Without a row sequenceId_ stays empty and the method ends at the
    // check below.
    if (!rs.IsEOF()) {
      rs.GetFieldValue(short{0}, sequenceId_);
      rs.GetFieldValue(short{1}, pValue);
      sequenceId_ = records::Trimmed(sequenceId_);
      pValue = records::Trimmed(pValue);
    }
  }
  // An empty value leaves the box blank instead of showing 0.00; "0.5" becomes "0.50".
  if (!pValue.empty()) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", std::strtod(pValue.c_str(), nullptr));
    SetItemText(IDC_WELLVERIFY_PVALUE, text);
  }
  // The id read from the database also goes into the next statement unquoted, so it passes the
  // same check as the ids of the well.
  if (sequenceId_.empty() || !records::IsIdNumber(sequenceId_, true)) return;
  shared::CRecordset rs(&db);
  // The text is stored in pieces, and StringIndex gives the order in which they must be joined.
  const std::string sql = shared::FormatSQL(
      "SELECT SequenceID, StringIndex, StringText FROM &1.tblSeqString WHERE "
      "SequenceID = " +
          sequenceId_ + " ORDER BY StringIndex",
      "KIVSequence");
  if (!rs.Open(shared::CRecordset::forwardOnly, sql, shared::CRecordset::readOnly)) {
    shared::Error("Database Error: " + rs.LastException().m_strError);
    return;
  }
  std::string text;
  for (; !rs.IsEOF(); rs.MoveNext()) {
    std::string piece;
    rs.GetFieldValue(short{2}, piece);
    text += piece;
  }
  // An error during the loop is looked for before anything is shown, so a partly read sequence is
  // dropped.
  if (rs.LastException().IsSet()) {
    shared::Error("Database Error: " + rs.LastException().m_strError);
    return;
  }
  // Blanks stay in the shown text but do not count: "ACGT ACG" has length 7.
  std::size_t length = 0;
  for (char c : text)
    if (c != ' ') ++length;
  SetItemText(IDC_WELLVERIFY_LENGTH, std::to_string(length));
  SetItemText(IDC_WELLVERIFY_SEQUENCE, text);
}

void CWellVerificationDlg::OnDirectionChanged() {
  direction_ = GetCurSel(IDC_WELLVERIFY_DIRECTION);
  // A negative row means that nothing is selected; it is treated as 3', since direction_ goes into
  // the statement.
  if (direction_ < 0) direction_ = 0;
  if (statusCode_ == 2)
    LoadSequence();
  else
    EnableItem(IDC_WELLVERIFY_DIRECTION, false);
}

}  // namespace panelry
