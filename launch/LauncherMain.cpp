// The launcher program: windowless apart from its message boxes.
#include <QApplication>

#include "launch/Launcher.h"
#include "platform/core/Paths.h"
#include "platform/ui/UiServices.h"

int main(int argc, char** argv) {
  platform::ProvideRuntimeDirectory();
  QApplication app(argc, argv);
  platform::ui::InitializeGui();
  return launch::RunLauncher();
}
