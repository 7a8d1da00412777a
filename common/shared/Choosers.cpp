// The file and folder choosers of the dialogs.

#include "common/Shared.h"
#include "common/shared/Text.h"
#include "platform/core/FileDialog.h"

namespace shared {

// Asks for a file or folder through the platform's dialog and returns 1 with the path set, or 0. A
// cancelled file choice leaves the caller's path as it was, so the name offered at the start
// survives.
int BrowseForFile(const std::string& defaultExtension, const std::string& filter, const std::string& title,
                  std::string& path) {
  platform::FileDialogRequest request;
  request.kind = platform::FileDialogKind::Open;
  request.title = title;
  request.filter = filter;
  request.defaultExtension = defaultExtension;
  request.fileName = path;
  request.flags =
      platform::OFN_FILEMUSTEXIST | platform::OFN_HIDEREADONLY | platform::OFN_READONLY | platform::OFN_SHOWHELP;
  std::string chosen;
  if (!platform::ShowFileDialog(request, &chosen)) return 0;
  TrimWhite(chosen);
  path = chosen;
  return 1;
}

int BrowseForDirectory(const std::string& title, std::string& path) {
  platform::FileDialogRequest request;
  request.kind = platform::FileDialogKind::Folder;
  request.title = title;
  std::string chosen;
  // An empty choice counts as a cancel, and either one empties the caller's path, unlike the file
  // chooser.
  if (!platform::ShowFileDialog(request, &chosen) || chosen.empty()) {
    path.clear();
    return 0;
  }
  path = chosen;
  return 1;
}

}  // namespace shared
