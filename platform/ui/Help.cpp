/*
 * Sends each request for a help topic through one process-wide function pointer, which starts out
 * as the opener of local HTML pages. A viewer installed beforehand is called with the same file
 * and topic instead.
 */
#include "platform/ui/Help.h"

#include <QDesktopServices>
#include <QUrl>
#include <atomic>
#include <filesystem>

#include "platform/core/MessageBox.h"
#include "platform/core/Paths.h"

namespace platform::ui {
namespace {

void OpenTopicPage(const std::string& helpFile, int topic) {
  std::string base = helpFile;
  // At least one character must precede the suffix: "a.hlp" becomes "a", while a bare ".hlp" is
  // kept.
  if (base.size() > 4 && base.compare(base.size() - 4, 4, ".hlp") == 0) base.resize(base.size() - 4);
  const std::filesystem::path page =
      platform::MapPath(base) / (topic == kHelpContents ? std::string("index.html") : std::to_string(topic) + ".html");
  // With an error code passed, exists does not throw when the query fails; it returns false, and
  // the page counts as missing.
  std::error_code ec;
  // A press of Help always answers: the page, or why there is none.
  if (helpFile.empty() || !std::filesystem::exists(page, ec)) {
    platform::MessageBox(kNoHelpText, "Arrabel Help", platform::MB_OK | platform::MB_ICONINFORMATION);
  } else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(page.string())))) {
    platform::MessageBox("The help page " + page.string() + " could not be opened.", "Arrabel Help",
                         platform::MB_OK | platform::MB_ICONWARNING);
  }
}

std::atomic<HelpViewer> g_viewer{&OpenTopicPage};

}  // namespace

HelpViewer SetHelpViewer(HelpViewer viewer) {
  // One atomic swap installs the new viewer and yields the old one, so a caller can put it back
  // later.
  return g_viewer.exchange(viewer ? viewer : &OpenTopicPage);
}

void ShowHelpTopic(const std::string& helpFile, int topic) {
  g_viewer.load()(helpFile, topic);
}

}  // namespace platform::ui
