#pragma once
// The main program's side of hosting the libraries' modeless dialogs: the
// four host operations handed to the dialog library after logon, each
// through a variable that holds its address, over the main window's frames.
#include "mainprogram/MainWindow.h"
#include "platform/ui/HostFrames.h"

namespace tessaly {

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

// A frame slot for a window of the main program itself (the utilities
// window): AddFrameForm takes a slot and marks it in use; PlaceFrame puts the
// window in it at the slot's cascade position. The window gives the slot
// back through DestroyFrame, which also unloads it.
long AddFrameForm(QWidget* form);
void PlaceFrame(long slot, QWidget* form);

// The low word and the high word as one 32-bit value.
long MakeLong(int low, int high);

}  // namespace tessaly
