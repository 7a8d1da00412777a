// Duroviv, the image-analysis program. The start-up reads the command line
// and runs the analysis or the interactive shell; the script shell is a Tcl
// interpreter.
#include <QApplication>
#include <clocale>

#include "imageanalysis/duroviv/QcPdf.h"
#include "imageanalysis/duroviv/ScriptCommands.h"
#include "imageanalysis/duroviv/Services.h"
#include "imageanalysis/duroviv/Startup.h"
#include "platform/core/Paths.h"
#include "platform/ui/UiServices.h"

int main(int argc, char** argv) {
  platform::ProvideRuntimeDirectory();
  // "-Mode 1": another program runs the analysis and nobody answers boxes,
  // not even about an error earlier on the command line.
  for (int i = 1; i + 1 < argc; ++i)
    if (QString(argv[i]).compare("-Mode", Qt::CaseInsensitive) == 0 && QString(argv[i + 1]) == "1")
      duroviv::Modes().unattended = true;
  QApplication app(argc, argv);
  // The boxes, file choosers and wait cursor of an interactive run are the
  // windowed ones; without them the program's messages went to stderr,
  // where the user at its window never saw them.
  platform::ui::InitializeGui();
  // The result files are written with "C" numbers whatever the desktop's locale.
  std::setlocale(LC_NUMERIC, "C");
  duroviv::Later().printQcReport = duroviv::PrintQcReport;
  duroviv::ScriptInterpreter();
  if (duroviv::ArgumentsHoldQuote(argc, argv)) duroviv::RefuseCommandLine(8, "");
  const std::string line = duroviv::JoinArguments(argc, argv);
  int code = 0;
  if (duroviv::InitInstance(line)) {
    QApplication::exec();
    code = duroviv::ExitInstance();
  }
  duroviv::DeleteScriptInterpreter();
  return code;
}
