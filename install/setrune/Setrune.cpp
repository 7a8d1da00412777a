// Setrune: runs the desktop engine's set-up for the server installation,
// which starts it with the installation folder as its command line, and
// leaves the outcome in "MSDEInstalled" for the installation to read. It
// always ends with 0.

#include <string>

#include "dialogmanager/Pausewin.h"
#include "install/chain/Chain.h"
#include "platform/core/Registry.h"

namespace {

void DeleteOutcome() {
  platform::HKEY key;
  if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, installchain::kServerSetupKey, 0, platform::KEY_ALL_ACCESS,
                             &key) != platform::ERROR_SUCCESS)
    return;
  platform::RegDeleteValue(key, "MSDEInstalled");
  platform::RegCloseKey(key);
}

// Opened, never created: nothing is written when the installation made no key.
void WriteValue(const char* name, const std::string& value) {
  platform::HKEY key;
  if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, installchain::kServerSetupKey, 0, platform::KEY_WRITE,
                             &key) != platform::ERROR_SUCCESS)
    return;
  platform::RegSetStringValue(key, name, value);
  platform::RegCloseKey(key);
}

}  // namespace

int main(int argc, char** argv) {
  // The folder may hold blanks and arrive as several arguments.
  std::string folder;
  for (int i = 1; i < argc; ++i) folder += (i > 1 ? " " : "") + std::string(argv[i]);
  if (folder.empty()) return 0;

  DeleteOutcome();
  const std::string support = folder + "\\Support\\";
  platform::Event event = installchain::OpenCompletionEvent();
  pausewin::DisplayPausewin("Installing the SQL Server 2000 Desktop Engine.", nullptr);
  pausewin::DisableRecordsetCancel();

  platform::Process setup = installchain::StartSetup(
      support + "Setup.exe", {"/i", support + "QuorvaneMSDE.msi", "/settings", support + "Setup.ini", "/qn"});
  if (setup) setup.WaitPumping();
  if (setup && installchain::IsInstallerRunning()) {
    // The installer still works on the package; its end sets the event. A
    // set-up that never gets there counts as failed.
    if (!installchain::WaitForCompletion(event)) WriteValue("MSDEInstalled", "3");
  } else {
    event.Set();
  }

  pausewin::KillPausewin();
  event.Close();
  WriteValue("DataPath", folder);
  return 0;
}
