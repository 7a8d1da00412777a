// Duroviv, the image-analysis program. The start-up reads the command line
// and runs the analysis or the interactive shell; the script shell is a Tcl
// interpreter.
#include <tcl.h>

#include <QApplication>

#include "imageanalysis/duroviv/Messages.h"
#include "imageanalysis/duroviv/Services.h"
#include "platform/core/Paths.h"

int main(int argc, char** argv) {
  platform::ProvideRuntimeDirectory();
  QApplication app(argc, argv);
  Tcl_Interp* interp = Tcl_CreateInterp();
  // "-Mode 1": another program runs the analysis and nobody answers boxes.
  for (int i = 1; i + 1 < argc; ++i)
    if (QString(argv[i]).compare("-Mode", Qt::CaseInsensitive) == 0 && QString(argv[i + 1]) == "1")
      duroviv::Modes().unattended = true;
  Tcl_DeleteInterp(interp);
  return 0;
}
