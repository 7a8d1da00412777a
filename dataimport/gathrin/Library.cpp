// The library object: the help file of the import dialogs, and the Replace
// Options dialog that fixes an import's replace policy.

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "dataimport/Gathrin.h"
#include "dataimport/gathrin/TextFile.h"
#include "launch/Launch.h"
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

// Below the data root, not the client folder: "ClientPath" names where the
// programs are installed (a checkout's build/bin), which is no place for a
// user's logs and may not be writable.
std::string ImportDirectory() {
  return (platform::ArrabelRoot() / "data" / "Import").string();
}

int ShowImportFile(const char* application, const std::string& path) {
  const std::filesystem::path file = platform::ResolvePath(path);
  const std::string argument = " \"" + file.string() + "\"";
  if (ExecuteApplication(application, argument.c_str(), 1)) return 1;
  platform::AppPath viewer;
  platform::LookUpAppPath(application, &viewer);
  if (viewer.registered || !QApplication::instance()) return 0;
  // No viewer is set on this machine: the text is shown here, rather than
  // the user being told that a Windows program cannot be started.
  std::ifstream in(file, std::ios::binary);
  if (!in) return 0;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  QDialog window;
  window.setObjectName("importFileViewer");
  window.setWindowTitle(QString::fromStdString(file.filename().string()));
  auto* layout = new QVBoxLayout(&window);
  auto* shown = new QPlainTextEdit(&window);
  shown->setObjectName("importFileText");
  shown->setReadOnly(true);
  shown->setLineWrapMode(QPlainTextEdit::NoWrap);
  shown->setPlainText(QString::fromUtf8(text.data(), static_cast<int>(text.size())).replace("\r\n", "\n"));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &window);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &window, &QDialog::reject);
  layout->addWidget(shown);
  layout->addWidget(buttons);
  window.resize(720, 480);
  window.exec();
  return 1;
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
