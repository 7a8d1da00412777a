#pragma once
// The windowed services of a program, installed once at start.

class QWidget;

namespace platform::ui {

// Called by every windowed program (and the GUI test main) once the
// QApplication exists: numbers are read and written with the "C" numeric
// locale (Qt switches the C library to the user's locale at start), and the
// message boxes, file choosers, wait cursor and the message pump of
// message-pumping waits become the Qt ones.
void InitializeGui();

// The parts of InitializeGui, for programs that install some services themselves.
void InstallQtEventPump();
// Every top-level window is kept inside the available area of its screen
// when it shows: larger than that area it shrinks to it, and it moves back
// inside (dialogs sized for a large screen stay usable on a small one).
void InstallScreenFit();
void FitWindowToScreen(QWidget* window);
void InstallQtFileDialogs();
void InstallQtWaitCursor();
// Palette pictures drawn into widgets (platform/core/WindowPainting.h).
void InstallQtWindowPainting();

// While a modal window (a dialog, message box or chooser) is up, the arrow
// replaces the wait cursor, as it did on the original platform.
class ModalCursor {
 public:
  ModalCursor();
  ~ModalCursor();
  ModalCursor(const ModalCursor&) = delete;
  ModalCursor& operator=(const ModalCursor&) = delete;
};

}  // namespace platform::ui
