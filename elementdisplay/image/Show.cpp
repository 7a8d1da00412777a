// Opening the element display, or making the open one run the pending query.

#include "dialogmanager/Hostrel.h"
#include "elementdisplay/Image.h"
#include "elementdisplay/image/DisplayWindow.h"
#include "elementdisplay/image/Library.h"
#include "platform/core/WaitCursor.h"

namespace image {

// Returns 1 when the display is open and 0 when it could not be brought up. The argument is
// ignored.
int ShowElementDisplay(std::int32_t) {
  return Guard(0, [] {
    platform::WaitCursor wait;
    if (hostrel::IsDlgActive(hostrel::ElementDisplaySlot)) {
      // The frame is restored only if the update reports success, but the result is 1 either way.
      if (hostrel::CtrlDlg(hostrel::CtrlUpdate, hostrel::ElementDisplaySlot, ""))
        hostrel::CtrlDlg(hostrel::CtrlRestoreFrame, hostrel::ElementDisplaySlot, "");
      return 1;
    }
    QWidget* frameWindow = nullptr;
    const long frameId = hostrel::NewMDIFrame(&frameWindow, platform::ui::FRAME_RESIZABLE);
    if (!frameWindow) {
      if (frameId > 0) hostrel::DestroyMDIFrame(frameId);
      return 0;
    }
    auto* window = new CElementDisplayDlg(frameWindow, frameId);
    if (!hostrel::RegisterDlg(hostrel::ElementDisplaySlot, window, frameWindow)) {
      // Destroying the frame is tried first; the window is destroyed directly only if that fails
      // and it still exists.
      if (!hostrel::DestroyMDIFrame(frameId) && window->IsWindow()) window->DestroyWindow();
      return 0;
    }
    hostrel::SetMDIIcon(frameId, 5);
    if (!window->FirstShow()) {
      // By now the window is registered, so it is closed through its message queue, not destroyed
      // here.
      platform::ui::PostMessage(window, platform::ui::WM_CLOSE);
      return 0;
    }
    hostrel::SetDialogSize(window, frameWindow);
    return 1;
  });
}

}  // namespace image
