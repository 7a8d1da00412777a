/*
 * Lets the user choose a column, a value, a direction and whole-word matching, and sends each
 * search request to the parent window. OnInitDialog fills the controls from the branch's columns
 * and last find settings, and OnValueChanged keeps the find button in step with the value. OnOK
 * gathers the input into the public members and sends WM_FIND_NEXT with a pointer to the dialog,
 * so the parent can read the request from those members.
 */
#include "navigator/navigator/FindDlg.h"

#include "navigator/navigator/FindText.h"

#include "navigator/navigator/Branches.h"
#include "platform/ui/WindowMessages.h"

namespace navigator {
namespace {

using platform::ui::ControlKind;
using platform::ui::DialogUnits;

const platform::ui::DialogTemplate kFindTemplate{
    "Find",
    244,
    69,
    {
        {platform::ui::IDC_STATIC, ControlKind::Label, "Property", 0, 0, DialogUnits{14, 8, 27, 8}},
        {IDC_FIND_PROPERTY, ControlKind::DropDownList, "", 0, 0, DialogUnits{53, 4, 119, 63}},
        {platform::ui::IDC_STATIC, ControlKind::Label, "Value", 0, 0, DialogUnits{14, 26, 27, 8}},
        {IDC_FIND_VALUE, ControlKind::Edit, "", 0, 0, DialogUnits{53, 23, 119, 12}},
        {platform::ui::IDC_STATIC, ControlKind::GroupBox, "Direction", 0, 0, DialogUnits{97, 38, 75, 23}},
        {IDC_FIND_UP, ControlKind::RadioButton, "Up", platform::ui::Group, 0, DialogUnits{102, 48, 26, 10}},
        {IDC_FIND_DOWN, ControlKind::RadioButton, "Down", 0, 0, DialogUnits{134, 48, 31, 10}},
        {IDC_FIND_WHOLE, ControlKind::CheckBox, "Match &whole word", platform::ui::Group, 0,
         DialogUnits{14, 47, 77, 11}},
        {platform::IDOK, ControlKind::DefaultButton, "&Find Next", platform::ui::Disabled, 0,
         DialogUnits{184, 4, 50, 14}},
        {platform::IDCANCEL, ControlKind::PushButton, "Cancel", 0, 0, DialogUnits{184, 23, 50, 14}},
    }};

}  // namespace

CFindDlg::CFindDlg(CNavigatorBranch* context, QWidget* parent)
    : Dialog(kFindTemplate, parent), context_(context), parent_(parent) {
  OnChange(IDC_FIND_VALUE, [this] { OnValueChanged(); });
  // The marks of both radio buttons follow from direction through ShowDirection, so the member and
  // the buttons change together.
  OnCommand(IDC_FIND_UP, [this] {
    direction = 0;
    ShowDirection();
  });
  OnCommand(IDC_FIND_DOWN, [this] {
    direction = 1;
    ShowDirection();
  });
}

bool CFindDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  if (!context_) return false;
  ResetContent(IDC_FIND_PROPERTY);
  std::string caption;
  for (const auto& [index, col] : context_->columns) {
    if (!col.visible) continue;
    const int at = AddString(IDC_FIND_PROPERTY, col.caption);
    // Hidden columns are skipped, so the list position is not the column index: with column 1 of 0
    // to 2 hidden, position 1 holds index 2.
    SetItemData(IDC_FIND_PROPERTY, at, index);
  }
  if (context_->findColumn != -1) {
    auto found = context_->columns.find(context_->findColumn);
    if (found != context_->columns.end()) caption = found->second.caption;
    value = context_->findText;
  }
  // Without an earlier column, or when its caption is not in the list, the first entry is
  // selected.
  const int at = caption.empty() ? -1 : FindStringExact(IDC_FIND_PROPERTY, caption);
  SetCurSel(IDC_FIND_PROPERTY, at >= 0 ? at : 0);
  EnableItem(platform::IDOK, !value.empty());
  direction = context_->findDown ? 1 : 0;
  ShowDirection();
  wholeWord = context_->findPartial ? 0 : 1;
  // Moves value and wholeWord into the controls, so both must be set before it.
  UpdateData(false);
  FocusItem(IDC_FIND_PROPERTY);
  SetTitle("Find " + context_->name);
  return true;
}

void CFindDlg::DoDataExchange(platform::ui::DataExchange& dx) {
  dx.Text(IDC_FIND_VALUE, value);
  dx.Check(IDC_FIND_WHOLE, wholeWord);
}

void CFindDlg::ShowDirection() {
  CheckItem(IDC_FIND_UP, direction == 0 ? 1 : 0);
  CheckItem(IDC_FIND_DOWN, direction == 1 ? 1 : 0);
}

void CFindDlg::OnValueChanged() {
  // Writing the trimmed value back reports another change.
  if (editing_) return;
  editing_ = true;
  UpdateData(true);
  const std::string typed = value;
  TrimLeadingBlanks(value);
  EnableItem(platform::IDOK, !value.empty());
  if (value != typed) UpdateData(false);
  editing_ = false;
}

void CFindDlg::OnOK() {
  if (!UpdateData(true)) return;
  // Blanks at the end go only now, as a blank typed between two words stands at the end until the
  // next letter comes.
  TrimTrailingBlanks(value);
  const int selected = GetCurSel(IDC_FIND_PROPERTY);
  // Turns the list position back into the branch's column index; -1 means no column is selected.
  column = selected < 0 ? -1 : static_cast<int>(GetItemData(IDC_FIND_PROPERTY, selected));
  // The base OnOK is not called, which leaves the dialog open for the next search.
  if (parent_) platform::ui::SendMessage(parent_, WM_FIND_NEXT, 0, reinterpret_cast<platform::ui::LPARAM>(this));
}

void CFindDlg::OnCancel() {
  ResetContent(IDC_FIND_PROPERTY);
  Dialog::OnCancel();
}

}  // namespace navigator
