// The small modal choices of the gene side: the gene cluster export's
// normalization and the default web link of a gene group's members.
#include <QTableView>
#include <string>

#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/core/RecordHelpers.h"
#include "dialogs/panelry/genes/GeneDialogs.h"
#include "dialogs/panelry/samples/Samples.h"
#include "platform/ui/DataExchange.h"

namespace panelry {
namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;
using records::Trimmed;

// Ties the three radio buttons to their box in the template; it has to stay distinct from the ids
// of the other controls there.
constexpr int kNormalizationGroup = 1100;
constexpr int kWebLinkHelp = 39;

// Template 214.
const DialogTemplate kClusterExportTemplate{
    "Gene Cluster Expression Export",
    0,
    0,
    {{kNormalizationGroup, ControlKind::GroupBox, "Data Normalization"},
     {IDC_CLUSTER_LOG, ControlKind::RadioButton, "Log Transform", platform::ui::Group, kNormalizationGroup},
     {IDC_CLUSTER_LINEAR, ControlKind::RadioButton, "Linear Transform", 0, kNormalizationGroup},
     {IDC_CLUSTER_UNCHANGED, ControlKind::RadioButton, "Unchanged", 0, kNormalizationGroup},
     {platform::IDOK, ControlKind::DefaultButton, "OK"},
     {platform::IDCANCEL, ControlKind::PushButton, "Cancel"}}};

// Template 174.
const DialogTemplate kWebLinkTemplate{
    "Gene Group Web Link",
    0,
    0,
    {{IDC_STATIC, ControlKind::Label, "Select a Default Web Link for genes in this group."},
     {IDC_STATIC, ControlKind::Label, "Link"},
     {IDC_GGWEBLINK_LINK, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBCombo"},
     {IDC_STATIC, ControlKind::Label, "URL"},
     {IDC_GGWEBLINK_URL, ControlKind::ReadOnlyEdit, ""},
     {platform::IDOK, ControlKind::DefaultButton, "OK"},
     {platform::IDCANCEL, ControlKind::PushButton, "Cancel"}}};

}  // namespace

CGeneClusterExportDlg::CGeneClusterExportDlg(QWidget* parent) : Dialog(kClusterExportTemplate, parent) {}

// The value is the position within the radio group that starts at IDC_CLUSTER_LOG, so Linear,
// second in the template, gives 1 and Unchanged gives 2. Reordering the template's buttons would
// change what the caller reads from Normalization().
void CGeneClusterExportDlg::DoDataExchange(platform::ui::DataExchange& dx) {
  dx.Radio(IDC_CLUSTER_LOG, normalization_);
}

CGeneGroupWebLinkDlg::CGeneGroupWebLinkDlg(QWidget* parent) : Dialog(kWebLinkTemplate, parent) {
  SetHelpContext(kWebLinkHelp, &HelpFile);
}

// Null when the control is not there, which both callers check before use.
hostrel::CSSDBCombo* CGeneGroupWebLinkDlg::Combo() const {
  return ItemAs<hostrel::CSSDBCombo>(IDC_GGWEBLINK_LINK);
}

// Answers true even when the database cannot be reached: the dialog then opens with an empty list,
// LinkId() stays empty and the group's command writes nothing.
bool CGeneGroupWebLinkDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  hostrel::CSSDBCombo* combo = Combo();
  if (!combo) return true;
  // The column order here is the one OnSelectLink reads by number: 0 for the id and 3 for the URL.
  // Counted from 0, "Column 2" is the Link column.
  SetUpRowCombo(combo, {"ID", "Type", "Link", "URL"}, "Column 2");
  QObject::connect(combo->Table(), &QTableView::clicked, this, [this] { OnSelectLink(); });
  shared::CDatabase db;
  db.SetQueryTimeout(300);
  if (!db.OpenEx(Config().connect)) {
    shared::Error("Database Error: " + db.LastException().m_strError);
    return true;
  }
  shared::CRecordset rs(&db);
  // The statement's tab before the equals sign is as the system always sent it.
  const std::string sql = shared::FormatSQL(
      "SELECT ExternalDB.NumericID, ExternalDB.Name, ExtDBLinkTypes.Name, URLString, ExtDBLinkTypes.NumericID FROM "
      "&1.tblExternalDB ExternalDB, &1.tblExtDBLinkTypes ExtDBLinkTypes WHERE ExternalDB.LinkTypeID\t= "
      "ExtDBLinkTypes.NumericID ORDER BY ExtDBLinkTypes.NumericID, ExternalDB.Name",
      "KIVConfig");
  // Redrawing is off while the list is emptied and refilled, and must be turned on again below on
  // the failure path as well, which is why a failed query does not return early.
  combo->SetRedraw(false);
  while (combo->GetRows() > 0) combo->RemoveItem(0);
  if (rs.Open(shared::CRecordset::forwardOnly, sql, shared::CRecordset::readOnly)) {
    for (; !rs.IsEOF(); rs.MoveNext()) {
      // The query gives the name before the type, but the combo wants the type first: id 5, name
      // A, type B, URL C becomes the row 5, B, A, C. Tabs part the columns.
      std::string id, name, type, url;
      rs.GetFieldValue(short{0}, id);
      rs.GetFieldValue(short{1}, name);
      rs.GetFieldValue(short{2}, type);
      rs.GetFieldValue(short{3}, url);
      hostrel::SSAddItem(combo,
                         (Trimmed(id) + "\t" + Trimmed(type) + "\t" + Trimmed(name) + "\t" + Trimmed(url)).c_str(), -1);
    }
  }
  // Checked after the loop so that it covers a failed open and an error met while reading; rows
  // read before the error stay in the list.
  if (rs.LastException().IsSet()) shared::Error("Database Error: " + rs.LastException().m_strError);
  combo->SetRedraw(true);
  db.Close();
  if (combo->GetRows() > 0) {
    hostrel::SetComboRow(combo, 0);
    // The click signal does not stand for a row set from code, so the choice is taken over by
    // hand; OK without a click then returns the first link.
    OnSelectLink();
  }
  return true;
}

void CGeneGroupWebLinkDlg::OnSelectLink() {
  hostrel::CSSDBCombo* combo = Combo();
  // With no row chosen, the last link and its URL stay as they were.
  if (!combo || hostrel::GetComboRow(combo) < 0) return;
  linkId_ = Trimmed(hostrel::GetComboText(combo, 0));
  SetItemText(IDC_GGWEBLINK_URL, hostrel::GetComboText(combo, 3));
}

}  // namespace panelry
