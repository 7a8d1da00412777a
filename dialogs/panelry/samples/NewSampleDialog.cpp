// The New Sample dialog: "Number of Probes" samples with the same fields,
// each created by the sample record in a transaction of its own, so that a
// failure leaves the samples made before it.
#include <QTableView>
#include <string>

#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/admin/Admin.h"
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

// Shows a modal form for new samples, fills its three lists, and turns the fields into one sample
// record that is written as many times as the count asks. OnInitDialog fills the lists before the
// base class runs and picks their starting rows after it. OnOK takes the edit fields through
// DoDataExchange and the lists through their id column, validates once and then creates in a loop.
// The outcome travels through result_ to LaunchNewSampleDialog, where 0 stands for a cancel or for
// several samples made at once.
constexpr int kNewSampleHelp = 17;
constexpr int kInfoGroup = 1200;

// Template 162.
const DialogTemplate kNewSampleTemplate{
    "New Sample",
    0,
    0,
    {{IDC_STATIC, ControlKind::Label, "Number of Probes"},
     {IDC_NEWSAMPLE_COUNT, ControlKind::Edit, "", platform::ui::EditNumber},
     {kInfoGroup, ControlKind::GroupBox, "New Probe Information"},
     {IDC_STATIC, ControlKind::Label, "Name", 0, kInfoGroup},
     {IDC_NEWSAMPLE_NAME, ControlKind::Edit, "", 0, kInfoGroup},
     {IDC_STATIC, ControlKind::Label, "Label", 0, kInfoGroup},
     {IDC_NEWSAMPLE_LABEL, ControlKind::Custom, "", 0, kInfoGroup, {}, "SSDataWidgets.SSDBCombo"},
     {IDC_STATIC, ControlKind::Label, "Type", 0, kInfoGroup},
     {IDC_NEWSAMPLE_TYPE, ControlKind::Custom, "", 0, kInfoGroup, {}, "SSDataWidgets.SSDBCombo"},
     {IDC_STATIC, ControlKind::Label, "Amplification", 0, kInfoGroup},
     {IDC_NEWSAMPLE_AMPLIFICATION, ControlKind::Custom, "", 0, kInfoGroup, {}, "SSDataWidgets.SSDBCombo"},
     {IDC_STATIC, ControlKind::Label, "Reference ID", 0, kInfoGroup},
     {IDC_NEWSAMPLE_REFERENCE, ControlKind::Edit, "", 0, kInfoGroup},
     {IDC_STATIC, ControlKind::Label, "Notes", 0, kInfoGroup},
     {IDC_NEWSAMPLE_NOTES, ControlKind::MultiLineEdit, "", 0, kInfoGroup},
     {platform::IDOK, ControlKind::PushButton, "&OK"},
     {platform::IDCANCEL, ControlKind::PushButton, "&Cancel"}}};

}  // namespace

CNewSampleDlg::CNewSampleDlg(CProbeData* record, QWidget* parent)
    : Dialog(kNewSampleTemplate, parent),
      record_(record),
      types_(std::make_unique<hostrel::CDBQueryResults>()),
      amplifications_(std::make_unique<hostrel::CDBQueryResults>()),
      labels_(std::make_unique<hostrel::CDBQueryResults>()) {
  SetHelpContext(kNewSampleHelp, &HelpFile);
}

CNewSampleDlg::~CNewSampleDlg() = default;

hostrel::CSSDBCombo* CNewSampleDlg::Combo(int id) const {
  return ItemAs<hostrel::CSSDBCombo>(id);
}

bool CNewSampleDlg::OnInitDialog() {
  platform::WaitCursor wait;
  if (hostrel::CSSDBCombo* label = Combo(IDC_NEWSAMPLE_LABEL)) {
    SetUpRowCombo(label, {"ID", "Name"}, "Column 1");
    // A row is the id, a tab and the name. The leading tab gives "<None>" an empty id, so OnOK
    // passes on an empty label for it, while the row "Cy5\tCy5" gives "Cy5".
    for (const char* row : {"\t<None>", "Cy3\tCy3", "Cy5\tCy5"}) hostrel::SSAddItem(label, row, -1);
  }
  if (hostrel::CSSDBCombo* type = Combo(IDC_NEWSAMPLE_TYPE)) {
    SetUpRowCombo(type, {"ID", "Name"}, "Column 1");
    QueryObjectTypes(3, *types_);
    FillTypeCombo(*types_, type, false);
  }
  if (hostrel::CSSDBCombo* amplification = Combo(IDC_NEWSAMPLE_AMPLIFICATION)) {
    SetUpRowCombo(amplification, {"ID", "Name"}, "Column 1");
    // Added ahead of the query, so that "no amplification" is on offer even when the query fails.
    hostrel::SSAddItem(amplification, "0\t<None>", -1);
    if (amplifications_->Open(Config().database,
                              "SELECT NumericID, Name FROM &1.tblAmplificationType ORDER BY Name ASC"))
      for (int row = 0; row < amplifications_->NumRows(); ++row)
        hostrel::SSAddItem(
            amplification,
            (amplifications_->Get(row, 0) + "\t" + records::Trimmed(amplifications_->Get(row, 1))).c_str(), -1);
  }
  // Set ahead of the base class's OnInitDialog, so that count_ already holds 1 for any exchange
  // with the controls from there on.
  count_ = 1;
  Dialog::OnInitDialog();
  hostrel::SelectComboItem(Combo(IDC_NEWSAMPLE_LABEL), "", 0);
  hostrel::SelectComboItem(Combo(IDC_NEWSAMPLE_AMPLIFICATION), "0", 0);
  // No type has the id 0: the first row, "<To be Assigned>", is shown.
  if (hostrel::SelectComboItem(Combo(IDC_NEWSAMPLE_TYPE), "0", 0) < 0)
    hostrel::SetComboRow(Combo(IDC_NEWSAMPLE_TYPE), 0);
  LimitText(IDC_NEWSAMPLE_NAME, 80);
  return true;
}

void CNewSampleDlg::DoDataExchange(platform::ui::DataExchange& dx) {
  dx.Text(IDC_NEWSAMPLE_COUNT, count_);
  dx.Text(IDC_NEWSAMPLE_NAME, name_);
  // The limit repeats the one LimitText puts on the name field in OnInitDialog; change the two
  // together.
  dx.MaxChars(name_, 80);
  dx.Text(IDC_NEWSAMPLE_REFERENCE, referenceId_);
  dx.Text(IDC_NEWSAMPLE_NOTES, notes_);
}

// Each early return leaves the dialog open with the user's input in place; only a non-zero result
// from the last creation ends it with OK.
void CNewSampleDlg::OnOK() {
  if (!UpdateData(true)) return;
  // Gives the id column of the selected row, or the default when the control is missing or has no
  // row selected. A selected row can still have an empty id, which is why amplification and type
  // are tested for empty once more below.
  auto firstColumn = [this](int id, const std::string& none) {
    hostrel::CSSDBCombo* combo = Combo(id);
    if (!combo || hostrel::GetComboRow(combo) < 0) return none;
    return records::Trimmed(hostrel::GetComboText(combo, 0));
  };
  const std::string ampType = firstColumn(IDC_NEWSAMPLE_AMPLIFICATION, "0");
  const std::string type = firstColumn(IDC_NEWSAMPLE_TYPE, "NULL");
  const std::string label = firstColumn(IDC_NEWSAMPLE_LABEL, "");
  CProbeData fresh("", "", "", "");
  // A record from the caller is filled directly, and before Validate, so it keeps the values
  // entered here even when the user then cancels. Without one, a local record serves for this
  // call.
  CProbeData& record = record_ ? *record_ : fresh;
  record.SetName(name_);
  record.SetNotes(notes_);
  record.SetFluorescentLabel(label);
  record.SetAmpTypeID(ampType.empty() ? "0" : ampType);
  record.SetReferenceID(referenceId_);
  record.SetTag("0");
  record.SetState("9");
  record.SetProbeTypeID(type.empty() ? "NULL" : type);
  if (!record.Validate()) return;
  long last = 0;
  // The fields stay the same from one pass to the next, so a count of 3 makes three samples alike.
  // A count of 0 or less skips the loop, last stays 0 and the dialog stays open.
  for (int i = 0; i < count_; ++i) last = record.CreateProbe_Db();
  if (last == 0) return;
  result_ = last;
  // Several samples have no single id to return: the samples window is sent the last one instead,
  // and the launcher's caller gets 0.
  if (count_ > 1) {
    hostrel::CtrlDlg(hostrel::CtrlResetSelector, hostrel::SamplesSlot, std::to_string(last));
    result_ = 0;
  }
  EndDialog(platform::IDOK);
}

long LaunchNewSampleDialog(CProbeData* record, QWidget* parent) {
  return LaunchModalWith<CNewSampleDlg>(
      [](CNewSampleDlg& dialog, int endCode) { return endCode == platform::IDOK ? dialog.Result() : 0L; }, record,
      parent);
}

}  // namespace panelry
