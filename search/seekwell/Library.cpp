// The library object and the help topics of the searches.

#include "common/Ledgerin.h"
#include "platform/ui/Help.h"
#include "search/Seekwell.h"
#include "search/seekwell/SearchFrame.h"

namespace seekwell {

CSeekwellApp::CSeekwellApp() {
  // The data-widget controls of the dialogs come with the dialog manager.
  hostrel::AddHOSTRELDynLinkLib();
}

const std::string& CSeekwellApp::HelpFile() {
  // Read when help is first asked for: the look-up reports a missing
  // installation directory in a box, which no search should show on opening.
  if (!helpFileKnown_) {
    helpFileKnown_ = true;
    std::string directory;
    if (ledgerin::GetArrabelDirectory(directory)) helpFile_ = directory + "\\Arrabel.hlp";
  }
  return helpFile_;
}

CSeekwellApp& TheApp() {
  static CSeekwellApp app;
  return app;
}

std::string HelpFile() {
  return RunExport(std::string(), [] { return TheApp().HelpFile(); });
}

void ShowHelpTopic(int topic) {
  RunExport(0, [topic] {
    platform::ui::ShowHelpTopic(TheApp().HelpFile(), topic);
    return 0;
  });
}

}  // namespace seekwell
