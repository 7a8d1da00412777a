// The library object: the help file of the import dialogs, and the Replace
// Options dialog that fixes an import's replace policy.

#include <QApplication>

#include "dataimport/Gathrin.h"
#include "dataimport/gathrin/TextFile.h"
#include "platform/core/Paths.h"
#include "platform/core/Registry.h"
#include "platform/ui/Help.h"

namespace gathrin {

namespace ui = platform::ui;

namespace {

// The installation's "ClientPath", expanded; empty when it is missing.
std::string ClientDirectory() {
  std::string directory;
  platform::HKEY key;
  if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Brontel\\Arrabel\\Setup", 0, platform::KEY_READ,
                             &key) == platform::ERROR_SUCCESS) {
    std::string value;
    if (platform::RegQueryStringValue(key, "ClientPath", &value) == platform::ERROR_SUCCESS)
      directory = platform::ExpandEnvironmentStrings(value);
    platform::RegCloseKey(key);
  }
  return directory;
}

// The help file, read when the library object is made.
class CGathrinApp {
 public:
  CGathrinApp() : helpFile_(ClientDirectory() + "\\" + "Arrabel.hlp") {}
  const std::string& HelpFile() const { return helpFile_; }

 private:
  std::string helpFile_;
};

CGathrinApp& TheApp() {
  static CGathrinApp app;
  return app;
}

const ui::DialogTemplate kReplaceOptions{
    "Replace Options...",
    0,
    0,
    {{CReplaceOptionsDlg::kQuestion, ui::ControlKind::Label, ""},
     {CReplaceOptionsDlg::kReplaceAll, ui::ControlKind::PushButton, "&Replace All"},
     {CReplaceOptionsDlg::kDoNotReplace, ui::ControlKind::PushButton, "&Do Not Replace"},
     {CReplaceOptionsDlg::kPromptForReplace, ui::ControlKind::PushButton, "&Prompt for Replace"},
     {platform::IDCANCEL, ui::ControlKind::PushButton, "&Cancel"}}};

}  // namespace

std::string ImportDirectory() {
  return ClientDirectory() + "\\Import";
}

std::string HelpFile() {
  return Guarded(std::string(), [] { return TheApp().HelpFile(); });
}

void ShowHelpTopic(int topic) {
  Guarded(0, [topic] {
    platform::ui::ShowHelpTopic(TheApp().HelpFile(), topic);
    return 0;
  });
}

CReplaceOptionsDlg::CReplaceOptionsDlg(std::string question)
    : ui::Dialog(kReplaceOptions, nullptr), question_(std::move(question)) {
  OnCommand(kReplaceAll, [this] { EndDialog(kAnswerReplaceAll); });
  OnCommand(kDoNotReplace, [this] { EndDialog(kAnswerDoNotReplace); });
  OnCommand(kPromptForReplace, [this] { EndDialog(kAnswerPrompt); });
  SetHelpContext(kHelpContext, &HelpFile);
}

bool CReplaceOptionsDlg::OnInitDialog() {
  // The product's icon is the application's, which the main program sets.
  setWindowIcon(QApplication::windowIcon());
  SetItemText(kQuestion, question_);
  return ui::Dialog::OnInitDialog();
}

// The Cancel button, Escape and the close box all answer Cancel.
void CReplaceOptionsDlg::OnCancel() {
  EndDialog(kAnswerCancel);
}

}  // namespace gathrin
