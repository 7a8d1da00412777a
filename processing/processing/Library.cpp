// The library's help file and topics.

#include <QDesktopServices>
#include <QUrl>
#include <filesystem>

#include "common/Ledgerin.h"
#include "platform/core/Paths.h"
#include "processing/Processing.h"

namespace processing {

namespace {

void OpenTopicPage(const std::string& helpFile, int topic) {
  if (helpFile.empty()) return;
  std::string base = helpFile;
  if (base.size() > 4 && base.compare(base.size() - 4, 4, ".hlp") == 0) base.resize(base.size() - 4);
  std::filesystem::path page = platform::MapPath(base) / (std::to_string(topic) + ".html");
  std::error_code ec;
  if (std::filesystem::exists(page, ec))
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(page.string())));
}

HelpViewer g_viewer = &OpenTopicPage;

}  // namespace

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

HelpViewer SetHelpViewer(HelpViewer viewer) {
  HelpViewer previous = g_viewer;
  g_viewer = viewer ? viewer : &OpenTopicPage;
  return previous;
}

void ShowHelpTopic(int topic) {
  g_viewer(HelpFile(), topic);
}

}  // namespace processing
