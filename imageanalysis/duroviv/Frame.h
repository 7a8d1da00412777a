#pragma once
// The main window of the image-analysis program: tool bar, status bar and a
// splitter holding the two image views, and the program's commands
// (autogrid, analyse, slide information, reload, rotation, saving grids and
// pane bitmaps, preferences, display toggles, grid overlay and remote
// processing).

#include <QMainWindow>
#include <array>
#include <map>
#include <string>

#include "imageanalysis/duroviv/Image16.h"

class QAction;
class QLabel;
class QSplitter;
class QTimer;
class QToolBar;

namespace duroviv {

class QelView;

enum FrameCommand {
  kCmdAutogrid = 32855,
  kCmdAnalyse = 32782,
  kCmdSlideInfo = 32814,
  kCmdReload = 32845,
  kCmdRotation = 32784,
  kCmdExit = 57665,
  kCmdSaveGrids = 32797,
  kCmdSavePanes = 32795,
  kCmdOpenRecordings = 32801,
  kCmdPreferences = 32806,
  kCmdLog2Linear = 32819,
  kCmdFalseGrey = 32820,
  kCmdGridOverlay = 32857,
  kCmdRemoteSwitch = 32856,
  kCmdLoadGrids = 32799,
  kCmdConsole = 40002,
};

// Turns a recording by 90 (clockwise) or 270 degrees; false for another
// angle or when memory runs out.
bool RotateRecording(Image16& recording, int angle);

class QelFrame : public QMainWindow {
  Q_OBJECT

 public:
  QelFrame();
  ~QelFrame() override;

  // Runs a command as its button, menu item or key would; a disabled one
  // does nothing.
  void Command(int id);
  bool CommandEnabled(int id) const;
  bool CommandChecked(int id) const;
  QAction* Action(int id) const;
  QelView* PaneView(int pane) const { return views_[pane]; }
  QSplitter* Splitter() const { return splitter_; }
  QToolBar* ToolBar() const { return toolBar_; }
  std::string StatusText(int pane) const;
  // Enables the commands by their rules and sets the check marks.
  void UpdateCommands();
  // The rotation dialog (modal): "Rotate left", "Rotate right", "Done".
  void Rotation();

 protected:
  void closeEvent(class QCloseEvent* event) override;
  void changeEvent(class QEvent* event) override;

 private:
  void AddCommand(int id, const char* text, const QKeySequence& key = {});
  void Autogrid();
  void Analyse();
  void SlideInformation();
  void Reload();
  void SaveGrids();
  void SavePanes();
  void OpenRecordings();
  void ShowPreferences();
  void Tick();

  QSplitter* splitter_;
  std::array<QelView*, 2> views_{};
  QToolBar* toolBar_;
  std::array<QLabel*, 6> status_{};
  std::map<int, QAction*> actions_;
  QTimer* timer_;
};

// The one frame (null before the start-up made it).
QelFrame* MainFrame();
// Makes and shows the frame (maximised) and binds the view hooks.
QelFrame* CreateMainFrame();

}  // namespace duroviv
