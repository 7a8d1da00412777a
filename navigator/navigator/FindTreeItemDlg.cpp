/*
 * Asks for a label to look for in the tree and hands it back through text and wholeWord when the
 * dialog ends with IDOK. OnTextChanged drops leading blanks during typing and enables the find
 * button while some text is left; OnOK drops trailing blanks before closing.
 */
#include "navigator/navigator/FindTreeItemDlg.h"

#include "navigator/navigator/FindText.h"

namespace navigator {
namespace {

using platform::ui::ControlKind;
using platform::ui::DialogUnits;

const platform::ui::DialogTemplate kFindTreeItemTemplate{
    "Find Tree Item",
    186,
    46,
    {
        {platform::ui::IDC_STATIC, ControlKind::Label, "Fi&nd Item", 0, 0, DialogUnits{8, 8, 32, 9}},
        {IDC_FIND_TEXT, ControlKind::Edit, "", 0, 0, DialogUnits{41, 7, 80, 12}},
        {IDC_FIND_WHOLE_WORD, ControlKind::CheckBox, "Match &whole word", 0, 0, DialogUnits{8, 24, 77, 11}},
        {platform::IDOK, ControlKind::DefaultButton, "&Find", platform::ui::Disabled, 0, DialogUnits{129, 7, 50, 14}},
        {platform::IDCANCEL, ControlKind::PushButton, "Cancel", 0, 0, DialogUnits{129, 24, 50, 14}},
    }};

}  // namespace

CFindTreeItemDlg::CFindTreeItemDlg(QWidget* parent) : Dialog(kFindTreeItemTemplate, parent) {
  OnChange(IDC_FIND_TEXT, [this] { OnTextChanged(); });
}

bool CFindTreeItemDlg::OnInitDialog() {
  const bool result = Dialog::OnInitDialog();
  // A caller may set text beforehand; the button then starts enabled.
  EnableItem(platform::IDOK, !text.empty());
  return result;
}

void CFindTreeItemDlg::DoDataExchange(platform::ui::DataExchange& dx) {
  dx.Text(IDC_FIND_TEXT, text);
  dx.Check(IDC_FIND_WHOLE_WORD, wholeWord);
}

void CFindTreeItemDlg::OnTextChanged() {
  // Writing the trimmed text back reports another change.
  if (editing_) return;
  editing_ = true;
  UpdateData(true);
  const std::string typed = text;
  // Three blanks typed alone leave an empty text, so the button stays disabled.
  TrimLeadingBlanks(text);
  EnableItem(platform::IDOK, !text.empty());
  if (text != typed) UpdateData(false);
  editing_ = false;
}

void CFindTreeItemDlg::OnOK() {
  // A failed exchange keeps the dialog open.
  if (!UpdateData(true)) return;
  TrimTrailingBlanks(text);
  EndDialog(platform::IDOK);
}

}  // namespace navigator
