#include "mainprogram/Hosting.h"

#include <QMdiArea>

#include "platform/ui/WindowMessages.h"

namespace tessaly {

MainWindow::MainWindow() : area_(new QMdiArea(this)), frames_(new platform::ui::HostFrames(area_, this)) {
  setCentralWidget(area_);
  platform::ui::InstallHostFrames(frames_);
}

MainWindow::~MainWindow() {
  frames_->DestroyAllFrames();
  if (platform::ui::InstalledHostFrames() == frames_) platform::ui::InstallHostFrames(nullptr);
}

long NewFrame(QWidget** frameWindow, long flags) {
  return platform::ui::HostNewFrame(frameWindow, flags);
}

long DestroyFrame(long frameId) {
  platform::ui::HostDestroyFrame(frameId);
  return 0;
}

long SetChild(long frameId, QWidget* child) {
  platform::ui::HostSetChild(frameId, child);
  return 0;
}

long SetIcon(long frameId, long imageIndex) {
  platform::ui::HostSetIcon(frameId, imageIndex);
  return 1;
}

HostCallbacks& Callbacks() {
  static HostCallbacks callbacks;
  return callbacks;
}

void UpdateFrame(long frameId) {
  if (auto* host = platform::ui::InstalledHostFrames()) host->SendToChild(frameId, platform::ui::WM_USER + 31);
}

void LocalFindFrame(long frameId) {
  if (auto* host = platform::ui::InstalledHostFrames()) host->SendToChild(frameId, platform::ui::WM_USER + 32);
}

long MakeLong(int low, int high) {
  return static_cast<long>(static_cast<std::uint32_t>(high & 0xFFFF) << 16 | static_cast<std::uint32_t>(low & 0xFFFF));
}

}  // namespace tessaly
