// The Plate Status dialog (production quality and notes of a plate in the
// production database) and the two small prompts of the array design
// dialog: which files to export, and which batch wells to annotate.
#include <QTableView>
#include <memory>
#include <string>

#include "common/GlobalConnectionUse.h"
#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/core/Launching.h"
#include "dialogs/panelry/core/RecordHelpers.h"
#include "dialogs/panelry/designs/Designs.h"
#include "platform/core/WaitCursor.h"

namespace panelry {
namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;
using records::Trimmed;

constexpr const char* kCaption = "Plate Status";
// Goes to FormatSQL as the argument for the &1 mark, and to CDBQueryResults::Open as its first
// argument, where the query is handed over with &1 still in it.
constexpr const char* kProduction = "KIVProduction";

// Template 256.
const DialogTemplate kPlateStatusTemplate{
    kCaption,
    0,
    0,
    {{IDC_STATIC, ControlKind::Label, "Quality"},
     {IDC_PLATESTATUS_QUALITY, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBCombo"},
     {IDC_STATIC, ControlKind::Label, "Notes"},
     {IDC_PLATESTATUS_NOTES, ControlKind::MultiLineEdit, ""},
     {platform::IDCANCEL, ControlKind::PushButton, "&Close"},
     {platform::IDOK, ControlKind::DefaultButton, "&Apply"}}};

// The three radio buttons name this id as their group, which ties them to the box.
constexpr int kFilesGroup = 1010;

// Template 235.
const DialogTemplate kWhichDataFileTemplate{
    "Which Data File Do you want?",
    0,
    0,
    {{kFilesGroup, ControlKind::GroupBox, "Kiv Design Data Files"},
     {IDC_WHICHFILE_GENES, ControlKind::RadioButton, "Gene Data", 0, kFilesGroup},
     {IDC_WHICHFILE_PLATES, ControlKind::RadioButton, "Plate Data", 0, kFilesGroup},
     {IDC_WHICHFILE_BOTH, ControlKind::RadioButton, "Both Files", 0, kFilesGroup},
     {platform::IDOK, ControlKind::PushButton, "OK"},
     {platform::IDCANCEL, ControlKind::PushButton, "Cancel"}}};

// Template 259.
const DialogTemplate kUpdateBatchesTemplate{
    "Update Batches ",
    0,
    0,
    {{IDC_UPDATEBATCHES_ALL, ControlKind::RadioButton, "All Batches"},
     {IDC_UPDATEBATCHES_NONANNOTATED, ControlKind::RadioButton, "Only Non-Annotated Plates"},
     {platform::IDOK, ControlKind::PushButton, "OK"},
     {platform::IDCANCEL, ControlKind::PushButton, "Cancel"}}};

std::string Production(const std::string& sql) {
  return shared::FormatSQL(sql, kProduction);
}

}  // namespace

CPlateStatusDlg::CPlateStatusDlg(const std::string& plateId, QWidget* parent)
    : Dialog(kPlateStatusTemplate, parent),
      // The id is written into the statements only as a decimal number.
      plateId_(std::to_string(LeadingId(Trimmed(plateId)))) {
  // The handler is in place before OnInitDialog runs, so it must tell the loading of the notes
  // from typing; loading_ is above 0 only while LoadStatus runs.
  OnChange(IDC_PLATESTATUS_NOTES, [this] {
    if (!loading_) SetModified(1);
  });
}

hostrel::CSSDBCombo* CPlateStatusDlg::Quality() const {
  return ItemAs<hostrel::CSSDBCombo>(IDC_PLATESTATUS_QUALITY);
}

// Keeps Apply in step with the flag: the button is enabled only while there are unsaved changes.
void CPlateStatusDlg::SetModified(int modified) {
  modified_ = modified != 0;
  EnableItem(platform::IDOK, modified_);
}

bool CPlateStatusDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  {
    // Lives only for this block, so it is gone before LoadStatus opens its own connection.
    ledgerin::GlobalConnectionUse global;
    const long user = Config().userId;
    // Either privilege is enough to edit: a user with "Create Plates" but without "Write Access"
    // gets readOnly_ false.
    readOnly_ =
        ledgerin::VerifyPrivilege(user, "Write Access") != 1 && ledgerin::VerifyPrivilege(user, "Create Plates") != 1;
  }
  // Delimited once here, so the statements below insert it as it stands. It must be set before
  // LoadStatus runs.
  customer_ = shared::TickDelimString(Config().customerId);
  EnableItem(platform::IDOK, false);
  if (hostrel::CSSDBCombo* quality = Quality()) {
    // Each column is added at the current count, so NumericID becomes column 0 and Quality column
    // 1, the order of the tab-separated rows that LoadStatus adds.
    for (const char* caption : {"NumericID", "Quality"}) {
      hostrel::CSSColumn column = quality->GetColumns().Add(quality->GetColumns().GetCount());
      column.SetCaption(caption);
    }
    quality->SetDataMode(hostrel::CSSDataWidget::AddItemMode);
    quality->SetListAutoValidate(false);
    quality->SetDataFieldList("Column 1");
    // A click on a row counts as a change even if that row was already selected.
    QObject::connect(quality->Table(), &QTableView::clicked, this, [this] {
      if (!loading_) SetModified(1);
    });
  }
  // LoadStatus has already shown its message when it returns 0. The close is queued so that
  // initialisation returns before the dialog ends.
  if (!LoadStatus()) {
    QMetaObject::invokeMethod(
        this, [this] { EndDialog(platform::IDCANCEL); }, Qt::QueuedConnection);
    return true;
  }
  EnableItem(IDC_PLATESTATUS_QUALITY, !readOnly_);
  EnableItem(IDC_PLATESTATUS_NOTES, !readOnly_);
  return true;
}

// Returns 1 once both fields are filled and 0 after an error message. The quality list is filled
// first because the plate's stored value is then looked up in it.
int CPlateStatusDlg::LoadStatus() {
  ++loading_;
  // Lowers the count on every return path. Without it an early return would leave loading_ above 0
  // and later edits would go unnoticed.
  struct Loading {
    int& count;
    ~Loading() { --count; }
  } loading{loading_};
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) {
    shared::Error("Database Query Failed", kCaption);
    return 0;
  }
  db.SetQueryTimeout(300);
  hostrel::CSSDBCombo* quality = Quality();
  {
    // The block ends this recordset before the next one opens on the same connection.
    shared::CRecordset rs(&db);
    if (!rs.Open(shared::CRecordset::forwardOnly,
                 Production("SELECT Quality, Name FROM &1.tblQuality WHERE ObjectTypeID = 1 ORDER BY Quality"),
                 shared::CRecordset::readOnly)) {
      shared::Error("Database Query Failed", kCaption);
      return 0;
    }
    int row = 0;
    while (!rs.IsEOF()) {
      std::string number, name;
      rs.GetFieldValue(short{0}, number);
      rs.GetFieldValue(short{1}, name);
      // A row such as "2", tab, "Good" puts 2 in column 0 and Good in column 1.
      if (quality) hostrel::SSAddItem(quality, (Trimmed(number) + "\t" + Trimmed(name)).c_str(), row++);
      // A failed move also ends the loop, so the same row cannot be added over and over.
      if (!rs.MoveNext()) break;
    }
  }
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly,
               Production("SELECT PlateProdInfo.Quality, PlateProdInfo.Notes FROM &1.tblPlateProdInfo PlateProdInfo "
                          "WHERE PlateProdInfo.NumericID =  " +
                          plateId_ + " AND PlateProdInfo.CustomerID = " + customer_),
               shared::CRecordset::readOnly)) {
    shared::Error("Database Query Failed", kCaption);
    return 0;
  }
  // A missing row counts as a failure, because SaveStatus only updates and never inserts.
  if (rs.IsEOF()) {
    shared::Error("Plate not found in Production Database", kCaption);
    return 0;
  }
  std::string stored, notes;
  rs.GetFieldValue(short{0}, stored);
  rs.GetFieldValue(short{1}, notes);
  stored = Trimmed(stored);
  // A stored value that the list lacks is shown as "0". With entries 0 to 3, a stored 7 selects 0,
  // while the database keeps 7 until changes are applied.
  if (quality && hostrel::SSFindItem(quality, stored, 0) < 0) stored = "0";
  if (quality) hostrel::SelectComboItem(quality, stored, 0);
  SetItemText(IDC_PLATESTATUS_NOTES, notes);
  return 1;
}

// Returns 0 only when the connection or the update fails. A refusal because of plate sets returns
// 1 with nothing written and modified_ still set.
int CPlateStatusDlg::SaveStatus() {
  platform::WaitCursor wait;
  const std::string notes = ItemText(IDC_PLATESTATUS_NOTES);
  // Reads column 0, the number, not the name the user sees.
  const int quality = LeadingId(Trimmed(Quality() ? hostrel::GetComboText(Quality(), 0) : std::string()));
  {
    auto sets = std::make_unique<hostrel::CDBQueryResults>();
    const std::string query =
        "SELECT DISTINCT PS.NumericID, PS.Barcode FROM &1.tblPlateSet PS WHERE PS.CustomerID = " + customer_ +
        " AND PS.NumericID IN (SELECT PSP.PlateSetID FROM &1.tblPlateSetPlates PSP  WHERE PSP.PlateID =  " + plateId_ +
        " AND PSP.CustomerID = " + customer_ + ")";
    if (sets->Open(kProduction, query) && sets->NumRows() > 0) {
      // The dialog gets a plain pointer to the results; sets keeps ownership and outlives the
      // modal call.
      CDeleteObjectDlg refusal(sets.get(),
                               "The following Plate Sets contain the Plate that you have chosen to modify.  No "
                               "modifications are allowed for this Plate because it is a member of a Plate Set.",
                               "Plate", 12, false, this, true);
      refusal.DoModal();
      return 1;
    }
  }
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) return 0;
  if (!db.ExecuteSQL(Production("UPDATE &1.tblPlateProdInfo SET Quality = " + std::to_string(quality) +
                                ",Notes = " + shared::TickDelimString(notes) + " WHERE NumericID =  " + plateId_ +
                                " AND CustomerID = " + customer_ + " "))) {
    // The message is copied before Close, since it is shown only after the connection is closed.
    const std::string text = db.LastException().m_strError;
    db.Close();
    shared::Error(text, kCaption);
    return 0;
  }
  db.Close();
  SetModified(0);
  return 1;
}

// Stays open only if the user answers Yes and the save returns 0, so the edits can be tried again.
// No, a successful save or a plate set refusal closes the dialog.
void CPlateStatusDlg::OnCancel() {
  if (modified_ &&
      shared::YesNo("Changes have been made.\nWould you like to apply your changes?", kCaption) == platform::IDYES &&
      SaveStatus() == 0)
    return;
  EndDialog(platform::IDCANCEL);
}

CWhichDataFileDlg::CWhichDataFileDlg(QWidget* parent) : Dialog(kWhichDataFileTemplate, parent) {
  OnCommand(IDC_WHICHFILE_GENES, [this] { Choose(0); });
  OnCommand(IDC_WHICHFILE_PLATES, [this] { Choose(1); });
  OnCommand(IDC_WHICHFILE_BOTH, [this] { Choose(2); });
}

bool CWhichDataFileDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  // Gene Data is preselected, so OK without a click yields choice 0.
  Choose(0);
  return true;
}

void CWhichDataFileDlg::Choose(int choice) {
  choice_ = choice;
  // The ids must be consecutive in the order genes, plates, both: choice 2 checks
  // IDC_WHICHFILE_GENES + 2, which has to be IDC_WHICHFILE_BOTH.
  CheckRadioButton(IDC_WHICHFILE_GENES, IDC_WHICHFILE_BOTH, IDC_WHICHFILE_GENES + choice);
}

CUpdateBatchesDlg::CUpdateBatchesDlg(QWidget* parent) : Dialog(kUpdateBatchesTemplate, parent) {
  OnCommand(IDC_UPDATEBATCHES_ALL, [this] {
    all_ = true;
    Show();
  });
  OnCommand(IDC_UPDATEBATCHES_NONANNOTATED, [this] {
    all_ = false;
    Show();
  });
}

bool CUpdateBatchesDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  Show();
  return true;
}

// Derives the checked button from all_ alone, so the handlers set the flag first and then call
// this.
void CUpdateBatchesDlg::Show() {
  CheckRadioButton(IDC_UPDATEBATCHES_ALL, IDC_UPDATEBATCHES_NONANNOTATED,
                   all_ ? IDC_UPDATEBATCHES_ALL : IDC_UPDATEBATCHES_NONANNOTATED);
}

}  // namespace panelry

// Returns 0 without a dialog for the id "0", otherwise 1 after the launch, whatever the user did
// there. A null id is treated as an empty string.
extern "C" int CreatePlateStatusDialog(const char* plateId) {
  const std::string id = plateId ? plateId : "";
  if (id == "0") return 0;
  panelry::LaunchModal<panelry::CPlateStatusDlg>(id, nullptr);
  return 1;
}
