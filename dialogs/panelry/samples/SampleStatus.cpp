// The sample status dialog: the export status kept in the sample's Tag
// (written only through a hidden check box, and only for codes 0 and 1) and
// the deadline of the sample's production-tracking row.
#include <string>

#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/core/Launching.h"
#include "dialogs/panelry/core/RecordHelpers.h"
#include "dialogs/panelry/samples/Samples.h"
#include "platform/core/WaitCursor.h"

namespace panelry {
namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;
using records::Trimmed;

constexpr const char* kCaption = "Probe Status";
constexpr int kStatusHelp = 16;

// Template 175.
const DialogTemplate kProbeStatusTemplate{
    kCaption,
    0,
    0,
    {{IDC_STATIC, ControlKind::Label, "Probe"},
     {IDC_PROBESTATUS_PROBE, ControlKind::ReadOnlyEdit, ""},
     {IDC_STATIC, ControlKind::Label, "Export Status"},
     {IDC_PROBESTATUS_EXPORT, ControlKind::ReadOnlyEdit, ""},
     {IDC_PROBESTATUS_CANDIDATE, ControlKind::CheckBox, "Candidate for Export (invisible)", platform::ui::Hidden},
     {IDC_STATIC, ControlKind::Label, "Deadline Date"},
     {IDC_PROBESTATUS_DEADLINE, ControlKind::Edit, ""},
     {platform::IDOK, ControlKind::PushButton, "&Apply"},
     {platform::IDCANCEL, ControlKind::PushButton, "&Close"}}};

}  // namespace

// Fills record_ with the type, id, customer and database that the deadline calls in OnInitDialog
// and OnOK rely on. Both edit handlers ignore changes while loading_ is above zero, so filling the
// controls from code does not count as a user edit.
CProbeStatusDlg::CProbeStatusDlg(const std::string& sampleId, QWidget* parent)
    : Dialog(kProbeStatusTemplate, parent), sampleId_(Trimmed(sampleId)) {
  record_.Type = processing::kSample;
  record_.NumericID = LeadingId(sampleId_);
  record_.CustomerID = Config().customerId;
  record_.DatabaseName = Config().database;
  OnCommand(IDC_PROBESTATUS_CANDIDATE, [this] {
    if (!loading_) SetModifiedFlag(true);
  });
  OnChange(IDC_PROBESTATUS_DEADLINE, [this] {
    if (!loading_) SetModifiedFlag(true);
  });
  SetHelpContext(kStatusHelp, &HelpFile);
}

// Keeps the flag and the Apply button in step: Apply can be pressed only while there is something
// to save.
void CProbeStatusDlg::SetModifiedFlag(bool modified) {
  modified_ = modified;
  EnableItem(platform::IDOK, modified);
}

bool CProbeStatusDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  caption_ = Title();
  // loading_ is a counter, not a flag, because LoadProbeStatus raises and lowers it too. The count
  // is 2 inside that call and back to 1 after it, so the deadline set below is still treated as
  // loading.
  ++loading_;
  LoadProbeStatus();
  if (processing::GetObjectInfo(Config().connect.c_str(), record_) == 1 && !record_.Deadline.empty()) {
    SetItemText(IDC_PROBESTATUS_DEADLINE, record_.Deadline);
  } else {
    // With no tracking row or no deadline the edit holds this text and is disabled; OnOK tests the
    // enabled state so that the text is never sent as a date.
    SetItemText(IDC_PROBESTATUS_DEADLINE, "Deadline is not set");
    EnableItem(IDC_PROBESTATUS_DEADLINE, false);
  }
  --loading_;
  SetModifiedFlag(false);
  return true;
}

// Reads the Tag and the count of blocking tblKIV rows, and fills the controls only when both reads
// succeed. Every return path must lower loading_ again, or later edits would no longer enable
// Apply.
void CProbeStatusDlg::LoadProbeStatus() {
  ++loading_;
  const int id = LeadingId(sampleId_);
  if (id == 0) {
    barcode_.clear();
    code_ = 0;
    SetItemText(IDC_PROBESTATUS_PROBE, "");
    SetItemText(IDC_PROBESTATUS_EXPORT, ProbeExportStatusName(0));
    --loading_;
    return;
  }
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) {
    shared::Error("Database Error: " + db.LastException().m_strError, kCaption);
    --loading_;
    return;
  }
  db.SetQueryTimeout(300);
  std::string barcode, tag, slides;
  bool read = false;
  {
    // The inner block destroys the recordset before the count runs on the same connection and
    // before the connection is closed.
    shared::CRecordset rs(&db);
    read = rs.Open(shared::CRecordset::forwardOnly,
                   shared::FormatSQL("Select Barcode, Tag FROM &1.tblProbe WHERE NumericID = " + std::to_string(id),
                                     Config().database),
                   shared::CRecordset::readOnly);
    if (read && !rs.IsEOF()) {
      rs.GetFieldValue(short{0}, barcode);
      rs.GetFieldValue(short{1}, tag);
    }
    if (!read) shared::Error("Database Error: " + rs.LastException().m_strError, kCaption);
  }
  const std::string ids = std::to_string(id);
  if (read && !QueryScalarString(db,
                                 shared::FormatSQL("SELECT count(*) from &1.tblKIV WHERE (Probe1ID = " + ids +
                                                       " OR Probe2ID = " + ids + ") AND tag > 0",
                                                   Config().database),
                                 slides)) {
    shared::Error("Database Error: " + db.LastException().m_strError, kCaption);
    // Skips the block below, so the members keep their earlier values after a failed count.
    read = false;
  }
  db.Close();
  if (read) {
    // One tblKIV row with a tag above 0 that names the sample in either column is enough to lock
    // the check box.
    if (Trimmed(slides) != "0") EnableItem(IDC_PROBESTATUS_CANDIDATE, false);
    barcode_ = Trimmed(barcode);
    // An empty Tag, or no row for the id, gives 0.
    code_ = static_cast<int>(std::strtol(Trimmed(tag).c_str(), nullptr, 10));
    candidate_ = code_;
    // Codes from 2 up cannot be expressed by a check box, so it is locked and shown unchecked.
    if (code_ > 1) EnableItem(IDC_PROBESTATUS_CANDIDATE, false);
    SetItemText(IDC_PROBESTATUS_PROBE, barcode_);
    SetItemText(IDC_PROBESTATUS_EXPORT, ProbeExportStatusName(code_));
    CheckItem(IDC_PROBESTATUS_CANDIDATE, candidate_ == 1 ? 1 : 0);
  }
  --loading_;
}

int CProbeStatusDlg::UpdateProbeExportStatus(const std::string& sampleId, int code) {
  platform::WaitCursor wait;
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) return 0;
  db.SetQueryTimeout(300);
  // The chain stops at the first failing step, so the commit is reached only after the update
  // succeeded.
  const bool done = db.BeginTrans() &&
                    db.ExecuteSQL(shared::FormatSQL("UPDATE &1.tblProbe SET Tag = " + std::to_string(code) +
                                                        " WHERE NumericId = " + std::to_string(LeadingId(sampleId)),
                                                    Config().database)) &&
                    db.CommitTrans();
  if (!done) {
    // Copied before Rollback and Close use the connection again.
    const std::string text = db.LastException().m_strError;
    db.Rollback();
    db.Close();
    shared::Error("Error updating export status\n\n " + text, kCaption);
    return 0;
  }
  db.Close();
  return 1;
}

// Saves the export status first, then the deadline, and leaves the dialog open; only OnCancel ends
// it.
void CProbeStatusDlg::OnOK() {
  candidate_ = IsItemChecked(IDC_PROBESTATUS_CANDIDATE) == 1 ? 1 : 0;
  // With code_ 0 and the box checked, candidate_ is 1 and gets written. With code_ 3 the unchecked
  // box gives 0, but 3 is not below 2, so the Tag stays.
  if (code_ < 2 && candidate_ != code_) {
    code_ = candidate_;
    if (UpdateProbeExportStatus(sampleId_, candidate_) == 0) return;
  }
  {
    platform::WaitCursor wait;
    const std::string previous = record_.Deadline;
    const std::string typed = Trimmed(ItemText(IDC_PROBESTATUS_DEADLINE));
    bool written = false;
    if (!typed.empty() && IsItemEnabled(IDC_PROBESTATUS_DEADLINE)) {
      record_.Deadline = typed;
      written = processing::UpdateObjectInfo(Config().connect.c_str(), record_) == 1;
    }
    // An emptied edit also lands here, since written stays false: it gets the same warning and the
    // previous deadline back. A disabled edit takes neither branch.
    if (!written && IsItemEnabled(IDC_PROBESTATUS_DEADLINE)) {
      shared::Warning("Date must be in MM/DD/YYYY format", kCaption);
      record_.Deadline = previous;
      ++loading_;
      SetItemText(IDC_PROBESTATUS_DEADLINE, previous);
      --loading_;
    } else if (written) {
      LoadProbeStatus();
    }
  }
  SetModifiedFlag(false);
}

void CProbeStatusDlg::OnCancel() {
  if (modified_ &&
      shared::YesNo("Changes have been made.\nWould you like to apply your changes?", kCaption) == platform::IDYES)
    OnOK();
  EndDialog(platform::IDCANCEL);
}

void LaunchProbeStatusDialog(const std::string& sampleId) {
  LaunchModal<CProbeStatusDlg>(sampleId, nullptr);
}

}  // namespace panelry
