// Readerprep: the client installation's offer to install the PDF reader.

#include <QApplication>

#include "ReaderPrompt.h"
#include "platform/core/Paths.h"
#include "platform/ui/UiServices.h"

int main(int argc, char** argv) {
  platform::ProvideRuntimeDirectory();
  QApplication app(argc, argv);
  platform::ui::InitializeGui();
  readerprep::RunReaderPrompt();
  return 0;
}
