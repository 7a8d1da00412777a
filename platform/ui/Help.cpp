#include "platform/ui/Help.h"

#include <QDesktopServices>
#include <QUrl>
#include <atomic>
#include <filesystem>

#include "platform/core/Paths.h"

namespace platform::ui {
namespace {

void OpenTopicPage(const std::string& helpFile, int topic) {
  if (helpFile.empty()) return;
  std::string base = helpFile;
  if (base.size() > 4 && base.compare(base.size() - 4, 4, ".hlp") == 0) base.resize(base.size() - 4);
  const std::filesystem::path page = platform::MapPath(base) / (std::to_string(topic) + ".html");
  std::error_code ec;
  if (std::filesystem::exists(page, ec))
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(page.string())));
}

std::atomic<HelpViewer> g_viewer{&OpenTopicPage};

}  // namespace

HelpViewer SetHelpViewer(HelpViewer viewer) {
  return g_viewer.exchange(viewer ? viewer : &OpenTopicPage);
}

void ShowHelpTopic(const std::string& helpFile, int topic) {
  g_viewer.load()(helpFile, topic);
}

}  // namespace platform::ui
