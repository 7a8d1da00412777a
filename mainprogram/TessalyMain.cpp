// The main program Tessaly: an automation server for the launcher, or a
// program started by hand with the command line "auto".
#include <QApplication>
#include <QTimer>
#include <filesystem>

#include "mainprogram/Messages.h"
#include "common/Ledgerin.h"
#include "common/LedgerinUi.h"
#include "mainprogram/Startup.h"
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
  QApplication app(argc, argv);
  platform::ui::InitializeGui();
  // The database layer has no windows of its own; it shows its please-wait
  // window through this.
  ledgerin::SetPleaseWaitFactory(&platform::ui::ShowPleaseWaitWindow);
  // Dropping and editing a customer database ask through these dialogs.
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
  // The program lives while one of its windows is shown or a client holds
  // one of its objects.
  QTimer alive;
  QObject::connect(&alive, &QTimer::timeout, [&] {
    if (AnyWindowShown()) return;
    if (server && !server->Idle()) return;
    app.quit();
  });
  alive.start(500);
  int code = app.exec();
  server.reset();
  return code;
}
