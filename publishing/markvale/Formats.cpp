// The formats list "XML\MarkvaleFormats.xml" and the dialog in which the user
// picks a format, its description, the publishing method and the destination.

#include <libxml/tree.h>

#include <QWidget>

#include "platform/core/MessageBox.h"
#include "platform/ui/Dialog.h"
#include "publishing/markvale/Run.h"

namespace markvale {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::DialogUnits;
using platform::ui::IDC_STATIC;

// The two radio button ids are passed as the first and last of a range, so they must keep this
// order with no other radio button's id between them.
enum : int {
  IDC_FORMAT_DESCRIPTION = 1001,
  IDC_FORMATS = 1002,
  IDC_DESCRIPTION = 1003,
  IDC_FORMAT_FILE = 1004,
  IDC_IMMEDIATE = 1007,
  IDC_QUEUED = 1008,
  IDC_DESTINATION = 1011,
  IDC_DETAILS = 3,
};

// Laid out at full width: the controls from x = 204 on form the details column, the others end at
// 191. The template is built on the first call and shared afterwards, so the returned reference
// stays valid.
const DialogTemplate& FormatDialogTemplate() {
  using platform::ui::Group;
  using platform::ui::Sunken;
  static const DialogTemplate t{
      "Select Markvale Output Format",
      394,
      175,
      {
          {IDC_STATIC, ControlKind::Label, "Select desired output format:", 0, 0, DialogUnits{7, 7, 184, 8}},
          {IDC_FORMATS, ControlKind::ComboBox, "", 0, 0, DialogUnits{7, 18, 184, 69}},
          {IDC_STATIC, ControlKind::Label, "Enter export description:", 0, 0, DialogUnits{7, 41, 185, 8}},
          {IDC_DESCRIPTION, ControlKind::Edit, "", 0, 0, DialogUnits{7, 54, 184, 12}},
          {IDC_STATIC, ControlKind::GroupBox, "Publishing method", 0, 0, DialogUnits{7, 79, 184, 67}},
          {IDC_IMMEDIATE, ControlKind::RadioButton, "Immediate", Group, 0, DialogUnits{31, 92, 82, 10}},
          {IDC_QUEUED, ControlKind::RadioButton, "Queued", 0, 0, DialogUnits{117, 92, 66, 10}},
          {IDC_STATIC, ControlKind::Label, "Destination directory:", 0, 0, DialogUnits{14, 108, 167, 8}},
          {IDC_DESTINATION, ControlKind::Edit, "", 0, 0, DialogUnits{14, 121, 170, 12}},
          {platform::IDOK, ControlKind::DefaultButton, "OK", 0, 0, DialogUnits{7, 155, 50, 14}},
          {platform::IDCANCEL, ControlKind::PushButton, "Cancel", 0, 0, DialogUnits{74, 155, 50, 14}},
          {IDC_DETAILS, ControlKind::PushButton, "Details >>", 0, 0, DialogUnits{141, 155, 50, 14}},
          {IDC_STATIC, ControlKind::Label, "Format Description:", 0, 0, DialogUnits{204, 7, 184, 8}},
          {IDC_FORMAT_DESCRIPTION, ControlKind::Label, "Output format description", Sunken, 0,
           DialogUnits{204, 18, 184, 48}},
          {IDC_STATIC, ControlKind::Label, "Format Control File:", 0, 0, DialogUnits{204, 71, 184, 8}},
          // Left-aligned: a label's text is centred vertically already.
          {IDC_FORMAT_FILE, ControlKind::Label, "Format control file", Sunken, 0, DialogUnits{204, 82, 184, 13}},
      }};
  return t;
}

// The public fields are the results and are filled only by OnOK. The private destination_ is the
// directory proposed at the start, not the one the user settles on.
class FormatDialog : public platform::ui::Dialog {
 public:
  explicit FormatDialog(std::string destination)
      : Dialog(FormatDialogTemplate()), destination_(std::move(destination)) {
    OnCommand(IDC_DETAILS, [this] { ToggleDetails(); });
    OnChange(IDC_FORMATS, [this] { ShowSelected(); });
  }

  std::string format, formatFile, description, destination;
  int method = 0;

 protected:
  // The list is filled in the order of formats_, because ShowSelected and OnOK use the selected
  // position directly as an index into that vector. A sorted list would pair names with the wrong
  // files.
  bool OnInitDialog() override {
    CMarkvale::ReadOutputFormats(formats_);
    for (const _formatSpec& f : formats_) AddString(IDC_FORMATS, f.format);
    if (!formats_.empty()) SetCurSel(IDC_FORMATS, 0);
    ShowSelected();
    SetItemText(IDC_DESTINATION, destination_);
    SetItemText(IDC_DESCRIPTION, "");
    CheckRadioButton(IDC_IMMEDIATE, IDC_QUEUED, IDC_IMMEDIATE);
    // The template starts with the details column visible, so the flag has to say so before the
    // toggle; the toggle then folds the column away and the dialog opens narrow.
    detailsShown_ = true;
    ToggleDetails();
    return true;
  }

  // Copies the choices out before the dialog ends. With no formats to select, format and
  // formatFile stay empty and the dialog still ends with IDOK.
  void OnOK() override {
    const int selected = GetCurSel(IDC_FORMATS);
    if (selected >= 0 && selected < static_cast<int>(formats_.size())) {
      format = formats_[static_cast<std::size_t>(selected)].format;
      formatFile = formats_[static_cast<std::size_t>(selected)].filename;
    }
    description = ItemText(IDC_DESCRIPTION);
    // 1 means queued; anything else, even no checked button, counts as immediate.
    method = GetCheckedRadioButton(IDC_IMMEDIATE, IDC_QUEUED) == IDC_QUEUED ? 1 : 0;
    destination = ItemText(IDC_DESTINATION);
    EndDialog(platform::IDOK);
  }

 private:
  void ShowSelected() {
    const int selected = GetCurSel(IDC_FORMATS);
    // With nothing selected, as with an empty list, both labels keep the text they had.
    if (selected < 0 || selected >= static_cast<int>(formats_.size())) return;
    SetItemText(IDC_FORMAT_DESCRIPTION, formats_[static_cast<std::size_t>(selected)].description);
    SetItemText(IDC_FORMAT_FILE, formats_[static_cast<std::size_t>(selected)].filename);
  }

  // The details column comes and goes by the width of the file name's field.
  void ToggleDetails() {
    // The same step is taken off and put back, so the field's width must not follow the dialog's,
    // or the dialog would drift in size with each pair of clicks.
    const int step = Item(IDC_FORMAT_FILE)->width() + 12;
    if (detailsShown_) {
      resize(width() - step, height());
      SetItemText(IDC_DETAILS, "Details >>");
    } else {
      resize(width() + step, height());
      SetItemText(IDC_DETAILS, "Hide <<");
    }
    detailsShown_ = !detailsShown_;
  }

  std::string destination_;
  std::vector<_formatSpec> formats_;
  bool detailsShown_ = true;
};

}  // namespace

// Appends to the caller's vector without clearing it. Returns 0 only when the file cannot be
// loaded; a root element of another name gives 1 and no entries, so a 1 does not promise any
// formats.
int CMarkvale::ReadOutputFormats(std::vector<_formatSpec>& formats) {
  std::string message;
  // The base path is joined without a separator, so it must end in one. The parser's reason in
  // message is not passed on.
  XmlDoc doc = LoadDocument(m_sBaseFilePath + "XML\\MarkvaleFormats.xml", message);
  if (!doc) return 0;
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  if (!root || xmlStrcmp(root->name, reinterpret_cast<const xmlChar*>("MarkvaleOutputFormats")) != 0) return 1;
  for (const xmlNode* child = root->children; child; child = child->next) {
    // Comments between the formats give no entry.
    if (child->type != XML_ELEMENT_NODE) continue;
    formats.push_back({Attribute(child, "format"), Attribute(child, "filename"), Attribute(child, "description")});
  }
  return 1;
}

// Reads the list anew on each call and takes the first entry whose name matches exactly, including
// case. On 0, file is left as it was, whether the list failed to load or the name is unknown.
int CMarkvale::GetFormatFile(const std::string& format, std::string& file) {
  std::vector<_formatSpec> formats;
  ReadOutputFormats(formats);
  for (const _formatSpec& f : formats) {
    if (f.format == format) {
      file = f.filename;
      return 1;
    }
  }
  return 0;
}

// destination goes in as the proposal and comes out as the choice. After a cancel, format and
// formatFile are empty, while description, method and destination keep the caller's values.
int CMarkvale::UserOptionDialog(std::string& format, std::string& formatFile, std::string& description, int& method,
                                std::string& destination) {
  format.clear();
  formatFile.clear();
  FormatDialog dialog(destination);
  if (dialog.DoModal() != platform::IDOK) return 0;
  format = dialog.format;
  formatFile = dialog.formatFile;
  description = dialog.description;
  method = dialog.method;
  destination = dialog.destination;
  return 1;
}

}  // namespace markvale
