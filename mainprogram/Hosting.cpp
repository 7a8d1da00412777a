/*
 * Forwards the dialog library's frame requests to the platform's host layer and gives the main
 * program's own windows the same service. UpdateFrame and LocalFindFrame instead send a message
 * through the installed host frames, and do nothing while none are installed.
 */
#include "mainprogram/Hosting.h"

#include "platform/ui/WindowMessages.h"

namespace tessaly {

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

// One object for the whole run, so the addresses of its members stay valid after they are handed
// out.
HostCallbacks& Callbacks() {
  static HostCallbacks callbacks;
  return callbacks;
}

long AddFrameForm(QWidget* form) {
  if (!form) return 0;
  QWidget* frame = nullptr;
  return NewFrame(&frame, 0);
}

void PlaceFrame(long slot, QWidget* form) {
  SetChild(slot, form);
}

void UpdateFrame(long frameId) {
  if (auto* host = platform::ui::InstalledHostFrames()) host->SendToChild(frameId, platform::ui::WM_USER + 31);
}

void LocalFindFrame(long frameId) {
  if (auto* host = platform::ui::InstalledHostFrames()) host->SendToChild(frameId, platform::ui::WM_USER + 32);
}

// Masking keeps a negative low word out of the high one: MakeLong(-1, 1) gives 0x0001FFFF.
long MakeLong(int low, int high) {
  return static_cast<long>(static_cast<std::uint32_t>(high & 0xFFFF) << 16 | static_cast<std::uint32_t>(low & 0xFFFF));
}

}  // namespace tessaly
