#pragma once
// Host frames: the child windows of the main window's MDI area in which the
// modeless dialogs of the libraries live.
//
// Frames are numbered from 1; a freed number is given to the next new frame.
// A frame is created hidden; a child window set into it is placed at its
// number's cascade position (each number one step lower and further right),
// and the frame is sized so that its client area holds the child exactly.
// While a frame hosts a child, the user's close of the frame only asks the
// child to close (WM_CLOSE, posted); the child then destroys the frame. A
// resizable frame posts WM_SIZE with its new client size to its child.
// Destroying a frame destroys the child's window (for a Dialog: DestroyWindow,
// so that its PostNcDestroy runs).

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <string>
#include <vector>

#include "platform/ui/WindowMessages.h"

class QMdiArea;
class QMdiSubWindow;

namespace platform::ui {

enum : long { FRAME_RESIZABLE = 1 };

class HostFrames : public QObject {
  Q_OBJECT

 public:
  explicit HostFrames(QMdiArea* area, QObject* parent = nullptr);
  ~HostFrames() override;

  // The host operations. NewFrame returns the new frame's number (above 0)
  // and writes its window into *frameWindow; flags FRAME_RESIZABLE asks for
  // a frame the user can size.
  long NewFrame(QWidget** frameWindow, long flags);
  // Closes and unloads the frame; 0.
  long DestroyFrame(long frameId);
  // Sets the child into the frame and places the frame; 0.
  long SetChild(long frameId, QWidget* child);
  // Gives the frame image imageIndex (from 1) of the image list; an index
  // outside the list leaves the icon unchanged. Always 1.
  long SetIcon(long frameId, long imageIndex);

  void SetImageList(std::vector<QIcon> images);
  bool SetIcon(long frameId, const QIcon& icon);
  bool SetCaption(long frameId, const std::string& caption);
  std::string Caption(long frameId) const;

  QMdiSubWindow* Frame(long frameId) const;
  QWidget* Child(long frameId) const;
  // The frame that is, or hosts, the window; 0 when none.
  long FrameIdOf(QWidget* window) const;
  std::vector<long> FrameIds() const;
  long ActiveFrameId() const;
  // Sends a message to the frame's child (the refresh and find requests
  // travel this way); 0 when the frame hosts no child.
  LRESULT SendToChild(long frameId, unsigned message, WPARAM wParam = 0, LPARAM lParam = 0);

  // Pixels between the cascade positions of two consecutive frame numbers.
  void SetCascadeStep(int pixels) { step_ = pixels; }
  QPoint CascadePosition(long frameId) const;
  // The Window menu's cascade of every frame.
  void CascadeFrames();
  // Unloads every frame without asking the children (the main window closes).
  void DestroyAllFrames();

  QMdiArea* Area() const { return area_; }

  // Shows the frame restored from minimised or maximised, on top of the
  // others, without moving or sizing it.
  static void RestoreFrame(QWidget* frame);
  // Sizes the frame so that its client area holds the child exactly, without
  // moving it; then shows both and gives the child the focus.
  static void FitFrameToChild(QWidget* child, QWidget* frame);
  // Makes room for a frame that is larger than its area: the area's window
  // grows (within the screen's available area, maximised when even that is
  // too small) and the frame moves back so that it lies whole inside the
  // area where it can; what still does not fit is reached by the area's
  // scroll bars.
  static void KeepInArea(QWidget* frame);

 signals:
  void FrameDestroyed(long frameId);

 private:
  struct Slot {
    QPointer<QMdiSubWindow> frame;
    QPointer<QWidget> child;
    bool inUse = false;
    bool resizable = false;
  };
  Slot* SlotOf(long frameId);
  const Slot* SlotOf(long frameId) const;
  void Unload(long frameId);

  QMdiArea* area_;
  std::vector<Slot> slots_;  // slot k holds frame number k + 1
  std::vector<QIcon> images_;
  int step_ = 20;  // 300 twips at 96 dots per inch
};

// The host operations as plain functions over the installed host, in the
// form the libraries receive them.
using NewFrameProc = long (*)(QWidget** frameWindow, long flags);
using DestroyFrameProc = long (*)(long frameId);
using SetChildProc = long (*)(long frameId, QWidget* child);
using SetIconProc = long (*)(long frameId, long imageIndex);

void InstallHostFrames(HostFrames* host);
HostFrames* InstalledHostFrames();
long HostNewFrame(QWidget** frameWindow, long flags);
long HostDestroyFrame(long frameId);
long HostSetChild(long frameId, QWidget* child);
long HostSetIcon(long frameId, long imageIndex);

}  // namespace platform::ui
