// The New Gene dialog: the gene is created by the gene record; the dialog
// stays open with what was typed until the record accepts it.
#include <QTableView>
#include <string>

#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/core/RecordHelpers.h"
#include "dialogs/panelry/genes/GeneDialogs.h"
#include "dialogs/panelry/genes/Genes.h"
#include "dialogs/panelry/samples/Samples.h"

namespace panelry {
namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;
using records::Trimmed;

// Collects the fields of a new gene and hands them to a caller's CGeneData, whose GeneManager()
// result decides whether the dialog may close. LaunchNewGeneDialog runs it modally. OnInitDialog
// copies the record into the controls and fills the clone source list from the database, OnOK
// copies the controls back, and OnCancel may divert into OnOK. The record is held by reference, so
// it must outlive the dialog. The new ID travels through newId_, where 0 means that no gene was
// made.
constexpr int kNewGeneHelp = 7;
constexpr int kInfoGroup = 1100;

// Template 147.
const DialogTemplate kNewGeneTemplate{
    "New Gene",
    0,
    0,
    {{kInfoGroup, ControlKind::GroupBox, "New Gene Information"},
     {IDC_STATIC, ControlKind::Label, "Name", 0, kInfoGroup},
     {IDC_NEWGENE_NAME, ControlKind::Edit, "", 0, kInfoGroup},
     {IDC_STATIC, ControlKind::Label, "Clone\nSource", 0, kInfoGroup},
     {IDC_NEWGENE_CLONESRC, ControlKind::Custom, "", 0, kInfoGroup, {}, "SSDataWidgets.SSDBCombo"},
     {IDC_STATIC, ControlKind::Label, "Clone ID", 0, kInfoGroup},
     {IDC_NEWGENE_CLONEID, ControlKind::Edit, "", 0, kInfoGroup},
     {IDC_STATIC, ControlKind::Label, "Description", 0, kInfoGroup},
     {IDC_NEWGENE_DESCRIPTION, ControlKind::MultiLineEdit, "", 0, kInfoGroup},
     {IDC_STATIC, ControlKind::Label, "Accession\nNumber", 0, kInfoGroup},
     {IDC_NEWGENE_ACCESSION, ControlKind::Edit, "", 0, kInfoGroup},
     {IDC_STATIC, ControlKind::Label, "Notes", 0, kInfoGroup},
     {IDC_NEWGENE_NOTES, ControlKind::MultiLineEdit, "", platform::ui::WantReturn, kInfoGroup},
     {platform::IDCANCEL, ControlKind::PushButton, "&Cancel"},
     {platform::IDOK, ControlKind::DefaultButton, "&OK"}}};

}  // namespace

CNewGeneDlg::CNewGeneDlg(CGeneData& record, QWidget* parent) : Dialog(kNewGeneTemplate, parent), record_(record) {
  for (int edit : {IDC_NEWGENE_ACCESSION, IDC_NEWGENE_DESCRIPTION, IDC_NEWGENE_NAME, IDC_NEWGENE_NOTES})
    OnChange(edit, [this] {
      // While loading_ is above zero the dialog itself is filling the fields. Without this test
      // OnInitDialog would mark the gene as modified, and an untouched dialog would ask about
      // saving on Cancel.
      if (!loading_) modified_ = true;
    });
  SetHelpContext(kNewGeneHelp, &HelpFile);
}

bool CNewGeneDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  ++loading_;
  title_ = Title();
  SetItemText(IDC_NEWGENE_NAME, record_.GetName());
  SetItemText(IDC_NEWGENE_DESCRIPTION, record_.GetDescription());
  SetItemText(IDC_NEWGENE_NOTES, record_.GetComments());
  SetItemText(IDC_NEWGENE_ACCESSION, record_.GetAccessionNum());
  SetItemText(IDC_NEWGENE_CLONEID, "");
  if (auto* combo = ItemAs<hostrel::CSSDBCombo>(IDC_NEWGENE_CLONESRC)) {
    SetUpRowCombo(combo, {"Name", "ID"}, "Column 0", true);
    // Column 1 holds the clone source's ID. It is hidden from the user but stays in the row,
    // because OnOK reads it back from there.
    combo->GetColumns().Item(1).SetVisible(false);
    shared::CDatabase db;
    if (db.OpenEx(Config().connect)) {
      shared::CRecordset rs(&db);
      if (rs.Open(shared::CRecordset::forwardOnly,
                  shared::FormatSQL("Select NumericID, Name from &1.tblCloneSource", Config().database),
                  shared::CRecordset::readOnly))
        for (; !rs.IsEOF(); rs.MoveNext()) {
          std::string id, name;
          rs.GetFieldValue(short{0}, id);
          rs.GetFieldValue(short{1}, name);
          // A tab parts the two columns, in the order set up above: name "Liver" with ID 7 becomes
          // "Liver", tab, "7".
          hostrel::SSAddItem(combo, (Trimmed(name) + "\t" + Trimmed(id)).c_str(), -1);
        }
      // Tested after the loop, so one check reports both a failed Open and an error met while
      // moving through the rows.
      if (rs.LastException().IsSet()) shared::Error("Retrieving Clone Source::" + rs.LastException().m_strError);
      db.Close();
    } else {
      shared::Error("Retrieving Clone Source::" + db.LastException().m_strError);
    }
  }
  --loading_;
  return true;
}

void CNewGeneDlg::OnOK() {
  record_.SetName(ItemText(IDC_NEWGENE_NAME));
  record_.SetAccessionNum(ItemText(IDC_NEWGENE_ACCESSION));
  record_.SetComments(ItemText(IDC_NEWGENE_NOTES));
  record_.SetDescription(ItemText(IDC_NEWGENE_DESCRIPTION));
  auto* combo = ItemAs<hostrel::CSSDBCombo>(IDC_NEWGENE_CLONESRC);
  // Without a combo or a selected row, the ID and the name of the clone source are both set to
  // empty, so the record never keeps one of them from an earlier choice.
  const bool chosen = combo && hostrel::GetComboRow(combo) >= 0;
  record_.SetCloneSrcID(chosen ? Trimmed(hostrel::GetComboText(combo, 1)) : "");
  record_.SetCloneSourceName(chosen ? Trimmed(hostrel::GetComboText(combo, 0)) : "");
  record_.SetSourceID("");
  record_.SetSourceName("");
  record_.SetCloneID(ItemText(IDC_NEWGENE_CLONEID));
  newId_ = record_.GeneManager();
  // A zero ID leaves the dialog open; the record then already holds the typed values, and a
  // further OK writes them again.
  if (newId_ != 0) Dialog::OnOK();
}

void CNewGeneDlg::OnCancel() {
  if (modified_) {
    const int answer = shared::YesNo("Would you like to save your changes?", title_.c_str());
    if (answer == platform::IDYES) {
      OnOK();
      // Returns whether or not OnOK closed the dialog. Falling through would reset newId_ and
      // cancel a gene that had just been created.
      return;
    }
  }
  newId_ = 0;
  Dialog::OnCancel();
}

long LaunchNewGeneDialog(CGeneData& record, QWidget* parent) {
  CNewGeneDlg dialog(record, parent);
  // Any way out other than OK gives 0, so callers can test the result alone.
  return dialog.DoModal() == platform::IDOK ? dialog.NewId() : 0;
}

}  // namespace panelry
