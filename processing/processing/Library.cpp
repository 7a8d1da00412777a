// The library's help file and topics.

#include "common/Ledgerin.h"
#include "platform/ui/Help.h"
#include "processing/Processing.h"

namespace processing {

std::string HelpFile() {
  // Read when help is first asked for: the look-up reports a missing
  // installation directory in a box, which no dialog should show on opening.
  static bool known = false;
  static std::string file;
  if (!known) {
    known = true;
    std::string directory;
    if (ledgerin::GetArrabelDirectory(directory)) file = directory + "\\Arrabel.hlp";
  }
  return file;
}

void ShowHelpTopic(int topic) {
  platform::ui::ShowHelpTopic(HelpFile(), topic);
}

}  // namespace processing
