// The New Plates dialog: a batch of empty plates of one size, type and
// received state per press, created by CreateNewPlates. Control plates need
// a reference id whose inventory part is of the chosen type.
#include <QTableView>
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

constexpr const char* kInfoCaption = "New Plate Info";
constexpr int kNewPlatesHelp = 11;
constexpr int kWellsGroup = 1200;

// Template 176.
const DialogTemplate kNewPlatesTemplate{
    "New Plates",
    0,
    0,
    {{IDC_STATIC, ControlKind::Label, "Number of New Plates"},
     {IDC_NEWPLATES_COUNT, ControlKind::Edit, "", platform::ui::EditNumber},
     {kWellsGroup, ControlKind::GroupBox, "Number of Wells"},
     {IDC_NEWPLATES_96, ControlKind::RadioButton, "96", platform::ui::Group, kWellsGroup},
     {IDC_NEWPLATES_384, ControlKind::RadioButton, "384", 0, kWellsGroup},
     {IDC_NEWPLATES_CONTROL, ControlKind::CheckBox, "Control Plate", platform::ui::Disabled},
     {IDC_STATIC, ControlKind::Label, "Plate Type"},
     {IDC_NEWPLATES_TYPE, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBCombo"},
     {IDC_STATIC, ControlKind::Label, "Received State"},
     {IDC_NEWPLATES_STATE, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBCombo"},
     {IDC_STATIC, ControlKind::Label, "Reference ID"},
     {IDC_NEWPLATES_REFERENCE, ControlKind::Edit, ""},
     {platform::IDOK, ControlKind::PushButton, "", platform::ui::Hidden | platform::ui::Disabled},
     {IDC_NEWPLATES_CREATE, ControlKind::PushButton, "Create &Plates"},
     {IDC_NEWPLATES_CLOSE, ControlKind::PushButton, "&Close"}}};

// Two columns (id hidden, name shown) fed by the cache.
void SetUpCombo(hostrel::CSSDBCombo* combo, hostrel::CDBQueryResults& cache) {
  // The cache must already be open, because its row count is read at the end. Column 0 keeps the
  // id that OnCreate reads back, although the user sees only the name in column 1.
  if (!combo) return;
  for (int c = 0; c < 2; ++c) combo->GetColumns().Add(static_cast<short>(c));
  combo->GetColumns().Item(0).SetVisible(false);
  combo->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
  combo->SetDataFieldList("Column 1");
  combo->SetListAutoValidate(false);
  hostrel::ConnectUnboundControl(*combo, cache);
  combo->SetRows(cache.NumRows());
}

}  // namespace

CNewPlatesDlg::CNewPlatesDlg(QWidget* parent)
    : Dialog(kNewPlatesTemplate, parent),
      types_(std::make_unique<hostrel::CDBQueryResults>()),
      states_(std::make_unique<hostrel::CDBQueryResults>()) {
  OnCommand(IDC_NEWPLATES_CREATE, [this] { OnCreate(); });
  OnCommand(IDC_NEWPLATES_CLOSE, [this] { EndDialog(platform::IDCANCEL); });
  SetHelpContext(kNewPlatesHelp, &HelpFile);
}

CNewPlatesDlg::~CNewPlatesDlg() = default;

// A count other than -1 set before the dialog opens is final for the user, since OnInitDialog then
// disables the field.
void CNewPlatesDlg::SetNumPlates(int count) {
  numPlates_ = count;
}

// Any size other than 384 selects the 96 button. A non-zero size also locks both buttons, while 0
// preselects 96 and leaves the choice open.
void CNewPlatesDlg::SetPlateSize(int size) {
  sizeChoice_ = size == 384 ? 1 : 0;
  if (size != 0) sizeLocked_ = true;
}

hostrel::CSSDBCombo* CNewPlatesDlg::Combo(int id) const {
  return ItemAs<hostrel::CSSDBCombo>(id);
}

bool CNewPlatesDlg::OnInitDialog() {
  platform::WaitCursor wait;
  types_->Open(Config().database, "SELECT NumericID, Name FROM &1.tblPlateType WHERE NumericID > 0 ORDER BY Name ASC");
  states_->Open("KIVProduction", std::string("SELECT StateID, Name FROM &1.tblStates WHERE type = ") + "1" +
                                     " ORDER by DisplayOrder ASC");
  SetUpCombo(Combo(IDC_NEWPLATES_TYPE), *types_);
  SetUpCombo(Combo(IDC_NEWPLATES_STATE), *states_);
  if (hostrel::CSSDBCombo* type = Combo(IDC_NEWPLATES_TYPE))
    QObject::connect(type->Table(), &QTableView::clicked, this, [this] { OnTypeChosen(); });
  if (hostrel::CSSDBCombo* state = Combo(IDC_NEWPLATES_STATE))
    QObject::connect(state->Table(), &QTableView::clicked, this, [this] { OnStateChosen(); });
  // -1 means that no count was given: the user may edit the field, starting from 1, which is
  // within the range DoDataExchange accepts.
  if (numPlates_ == -1) {
    numPlates_ = 1;
    EnableItem(IDC_NEWPLATES_COUNT, true);
  } else {
    EnableItem(IDC_NEWPLATES_COUNT, false);
  }
  Dialog::OnInitDialog();
  if (sizeLocked_) {
    EnableItem(IDC_NEWPLATES_96, false);
    EnableItem(IDC_NEWPLATES_384, false);
  }
  // The first state is preselected when there is one. Its bit is set by hand, because
  // OnStateChosen is tied to a mouse click in the list.
  if (states_->NumRows() > 0) {
    hostrel::SelectUnboundComboItem(Combo(IDC_NEWPLATES_STATE), 0, *states_);
    selection_ |= 2;
  }
  FocusItem(IDC_NEWPLATES_TYPE);
  // A preselected state alone is not enough, so the button waits for a plate type.
  EnableItem(IDC_NEWPLATES_CREATE, false);
  return true;
}

// Each limit follows the transfer of the value it checks. The radio value is the button's index in
// its group, 0 for 96 and 1 for 384, matching SetPlateSize.
void CNewPlatesDlg::DoDataExchange(platform::ui::DataExchange& dx) {
  dx.Text(IDC_NEWPLATES_COUNT, numPlates_);
  dx.MinMax(numPlates_, 1, 99);
  dx.Radio(IDC_NEWPLATES_96, sizeChoice_);
  dx.Check(IDC_NEWPLATES_CONTROL, plateClass_);
  dx.Text(IDC_NEWPLATES_REFERENCE, referenceId_);
  dx.MaxChars(referenceId_, 20);
}

// Bit 1 of selection_ stands for a chosen type and bit 2 for a chosen state. With the state
// preselected the value is 2, and picking a type makes it 3, which enables the button.
void CNewPlatesDlg::EnableCreate() {
  EnableItem(IDC_NEWPLATES_CREATE, (selection_ & 3) == 3);
}

// The control plate box is disabled in the template, so it follows the name of the chosen type. An
// empty list changes nothing.
void CNewPlatesDlg::OnTypeChosen() {
  hostrel::CSSDBCombo* type = Combo(IDC_NEWPLATES_TYPE);
  if (!type || type->GetRows() == 0) return;
  const std::string name = hostrel::GetComboText(type, 1);
  selection_ |= 1;
  EnableCreate();
  plateClass_ = IsControlPlateName(name) ? 1 : 0;
  CheckItem(IDC_NEWPLATES_CONTROL, plateClass_);
}

void CNewPlatesDlg::OnStateChosen() {
  selection_ |= 2;
  EnableCreate();
}

// Looks up referenceId_ in the inventory and requires the description, the third text returned, to
// contain the type name. The search is case-sensitive and accepts the name at any place: "Type A"
// matches "Box of Type A" but not "type a". OnCreate must have read and trimmed referenceId_
// before this call.
bool CNewPlatesDlg::LotNoMatches(const std::string& typeName) {
  std::string found[3];
  GetMaterialManager(referenceId_.c_str(), nullptr, found);
  const std::string& description = found[2];
  if (description.empty()) {
    shared::Error("LotNo Doesn't Exist in Inventory.");
    return false;
  }
  if (description.find(typeName) == std::string::npos) {
    shared::Error("Plate Type Name Doesn't Match Inventory's Name: '" + description + "' ");
    return false;
  }
  return true;
}

void CNewPlatesDlg::OnCreate() {
  // This brings the controls into the members and applies the limits; nothing below may use the
  // members before it succeeds.
  if (!UpdateData(true)) return;
  referenceId_ = records::Trimmed(referenceId_);
  hostrel::CSSDBCombo* type = Combo(IDC_NEWPLATES_TYPE);
  hostrel::CSSDBCombo* state = Combo(IDC_NEWPLATES_STATE);
  // The id comes from the hidden column 0. A missing control, an empty list or a text without a
  // number all give 0, which the checks below treat as no selection.
  const int typeId = type && type->GetRows() > 0 ? std::atoi(hostrel::GetComboText(type, 0).c_str()) : 0;
  const int stateId = state && state->GetRows() > 0 ? std::atoi(hostrel::GetComboText(state, 0).c_str()) : 0;
  if (typeId == 0) {
    shared::Info("Please select Plate Type", kInfoCaption);
    return;
  }
  if (stateId == 0) {
    shared::Info("Please select Received State", kInfoCaption);
    return;
  }
  if (IsItemChecked(IDC_NEWPLATES_CONTROL) == 1) {
    if (referenceId_.empty()) {
      shared::Info("Please select a Valid ReferenceID/LotNo", kInfoCaption);
      return;
    }
    if (!LotNoMatches(records::Trimmed(hostrel::GetComboText(type, 1)))) return;
  }
  wells_ = GetCheckedRadioButton(IDC_NEWPLATES_96, IDC_NEWPLATES_384) == IDC_NEWPLATES_384 ? 384 : 96;
  // The dialog stays open after this, so a further press creates another batch and replaces
  // result_.
  result_ = CreateNewPlates(lastId_, lastBarcode_, numPlates_, wells_, typeId, plateClass_, stateId, referenceId_, "");
}

}  // namespace panelry
