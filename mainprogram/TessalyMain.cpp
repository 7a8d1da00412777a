// The main program Tessaly: an automation server for the launcher, or a
// program started by hand with the command line "auto".
#include <QApplication>
#include <QTimer>
#include <filesystem>

#include "common/Ledgerin.h"
#include "common/LedgerinUi.h"
#include "mainprogram/Messages.h"
#include "mainprogram/Startup.h"
#include "platform/core/CrashLog.h"
#include "platform/core/Paths.h"
#include "platform/ui/PleaseWaitWindow.h"
#include "platform/ui/UiServices.h"

namespace {

bool AnyWindowShown() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible()) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // A crash leaves a line in the log folder with what was running.
  platform::InstallCrashLog("Tessaly");
  platform::ProvideRuntimeDirectory();
  QApplication app(argc, argv);
  platform::ui::InitializeGui();
  // The database layer has no windows of its own; it shows its please-wait
  // window through this.
  ledgerin::SetPleaseWaitFactory(&platform::ui::ShowPleaseWaitWindow);
  // The stamp questions and the customer-database operations ask through
  // these dialogs.
  ledgerinui::InstallStampDialogs();
  ledgerinui::InstallCustomerDatabaseDialogs();
  app.setQuitOnLastWindowClosed(false);
  std::unique_ptr<platform::automation::LocalServer> server;
  try {
    auto exe = std::filesystem::read_symlink("/proc/self/exe");
    tessaly::InitializeProgram(exe.parent_path().string() + "/", platform::ArrabelRoot().string());
    switch (tessaly::DecideStartMode(argc, argv)) {
      case tessaly::StartMode::Automation:
        server = tessaly::StartAutomationServer();
        if (!server) return 1;
        break;
      case tessaly::StartMode::Auto:
        tessaly::LogonSequence();
        break;
      case tessaly::StartMode::Component:
        delete tessaly::GetLogonForm();
        tessaly::ShowMessage("This is a component of the Arrabel application.");
        return 0;
    }
  } catch (...) {
    tessaly::ShowMessage("Internal Arrabel Error. Exiting Arrabel");
    return 1;
  }
  // The program lives while one of its windows is shown, a logon is on its
  // way from one window to the next, or a client holds one of its objects.
  QTimer alive;
  QObject::connect(&alive, &QTimer::timeout, [&] {
    if (AnyWindowShown() || tessaly::LogonInProgress()) return;
    if (server && !server->Idle()) return;
    app.quit();
  });
  alive.start(500);
  int code = app.exec();
  server.reset();
  return code;
}
