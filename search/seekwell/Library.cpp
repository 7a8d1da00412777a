// The library object and the help topics of the searches.

#include <QDesktopServices>
#include <QUrl>
#include <filesystem>

#include "common/Ledgerin.h"
#include "platform/core/Paths.h"
#include "search/Seekwell.h"
#include "search/seekwell/SearchFrame.h"

namespace seekwell {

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

HelpViewer SetHelpViewer(HelpViewer viewer) {
  HelpViewer previous = g_viewer;
  g_viewer = viewer ? viewer : &OpenTopicPage;
  return previous;
}

void ShowHelpTopic(int topic) {
  RunExport(0, [topic] {
    g_viewer(TheApp().HelpFile(), topic);
    return 0;
  });
}

}  // namespace seekwell
