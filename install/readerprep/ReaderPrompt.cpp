// The reader prompt. The installer is started by its full path in the set-up
// folder and nowhere else: without a set-up folder nothing is started.

#include "ReaderPrompt.h"

#include <QIcon>
#include <filesystem>

#include "platform/core/MessageBox.h"
#include "platform/core/Paths.h"
#include "platform/core/Process.h"
#include "platform/core/Registry.h"
#include "platform/ui/Pictures.h"

namespace readerprep {

namespace ui = platform::ui;
using K = ui::ControlKind;

namespace {

// Asks whether to install the PDF reader and, on Yes, starts its installer from the client's
// set-up folder. Initialisation reads that folder from the registry into setupFolder_, which OnOK
// later turns into the program's path, so the folder is fixed before a button can be pressed. An
// empty setupFolder_ stands for every way the lookup can fail.
const ui::DialogTemplate kReaderTemplate{
    "Arrabel Report Viewer Install",
    264,
    79,
    {
        {ui::IDC_STATIC,
         K::Label,
         "Arrabel uses the Adobe Portable Document Format (PDF) for viewing Arrabel Quality Control Reports.  Adobe "
         "Acrobat Reader is required to view these reports.\n\nWould you like to install the Acrobat Reader now?",
         0,
         0,
         {10, 9, 232, 42}},
        {platform::IDOK, K::DefaultButton, "&Yes", 0, 0, {76, 58, 50, 14}},
        {platform::IDCANCEL, K::PushButton, "&No", 0, 0, {132, 58, 50, 14}},
    }};

}  // namespace

CReaderprepDlg::CReaderprepDlg(QWidget* parent) : Dialog(kReaderTemplate, parent) {}

bool CReaderprepDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  // The program's icon, as large and small icon.
  QIcon icon;
  for (int size : {32, 16}) icon.addPixmap(ui::DrawPicture(QSize(size, size), QColor(0x9A, 0x2A, 0x1F), "R"));
  setWindowIcon(icon);
  setupFolder_.clear();
  platform::HKEY key;
  if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Brontel\\Arrabel\\Setup", 0, platform::KEY_READ,
                             &key) == platform::ERROR_SUCCESS) {
    std::string value;
    // A value of 1024 characters or more is treated like a missing one and leaves the folder
    // empty.
    if (platform::RegQueryStringValue(key, "SetupPath", &value) == platform::ERROR_SUCCESS && value.size() < 1024)
      setupFolder_ = value;
    platform::RegCloseKey(key);
  }
  return true;
}

void CReaderprepDlg::OnOK() {
  bool started = false;
  // Without this test an empty folder would give "\AcrobatReader.exe", a path at the root.
  if (!setupFolder_.empty()) {
    const std::filesystem::path program = platform::ResolvePath(setupFolder_ + "\\" + "AcrobatReader.exe");
    // With the error code, a file that cannot be examined counts as not regular instead of
    // throwing.
    std::error_code ec;
    if (program.is_absolute() && std::filesystem::is_regular_file(program, ec) && platform::SafeToRun(program))
      started = platform::Process::Start({program.string()}).IsValid();
  }
  // One message covers each failure: no folder, no acceptable file, or a process that did not
  // start.
  if (!started)
    platform::MessageBox("Arrabel Report Viewer Install failed to launch Adobe Acrobat Reader.",
                         "Arrabel Report Viewer Install", platform::MB_OK);
  // The dialog ends with IDOK even after a failed start, so the end code tells which button was
  // pressed, not whether the installer runs.
  EndDialog(platform::IDOK);
}

int RunReaderPrompt(QWidget* parent) {
  CReaderprepDlg dialog(parent);
  return dialog.DoModal();
}

}  // namespace readerprep
