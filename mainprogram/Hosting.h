#pragma once
// The main program's side of hosting the libraries' modeless dialogs: the
// four host operations handed to the dialog library after logon, each
// through a variable that holds its address, over the main window's frames.
#include <QMainWindow>

#include "platform/ui/HostFrames.h"

class QMdiArea;

namespace tessaly {

// The main window's multiple-document area and its frames; the rest of the
// main window (menus, list bar, branding) grows around it.
class MainWindow : public QMainWindow {
 public:
  MainWindow();
  ~MainWindow() override;
  QMdiArea* Area() const { return area_; }
  platform::ui::HostFrames& Frames() { return *frames_; }

 private:
  QMdiArea* area_;
  platform::ui::HostFrames* frames_;
};

long NewFrame(QWidget** frameWindow, long flags);
long DestroyFrame(long frameId);
long SetChild(long frameId, QWidget* child);
long SetIcon(long frameId, long imageIndex);

// The variables whose addresses ConfigureDialogs receives.
struct HostCallbacks {
  platform::ui::NewFrameProc newFrame = &NewFrame;
  platform::ui::DestroyFrameProc destroyFrame = &DestroyFrame;
  platform::ui::SetChildProc setChild = &SetChild;
  platform::ui::SetIconProc setIcon = &SetIcon;
};
HostCallbacks& Callbacks();

// The View menu's refresh and find of a frame: WM_USER+31 and WM_USER+32
// sent to its dialog; the reply is discarded.
void UpdateFrame(long frameId);
void LocalFindFrame(long frameId);

// The low word and the high word as one 32-bit value.
long MakeLong(int low, int high);

}  // namespace tessaly
