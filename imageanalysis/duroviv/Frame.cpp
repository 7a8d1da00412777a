/*
 * Runs the main window: two image panes side by side, a tool bar, a status bar and the commands
 * behind them. Menu, tool bar and shortcuts all end in Command, which checks CommandEnabled, calls
 * the matching method and then brings the actions up to date. The constructor fills the View
 * hooks, through which other code repaints panes and sets texts without knowing the window, and
 * the destructor empties them. A timer repeats the update five times a second, because the state
 * that enables commands lives in shared objects and can change elsewhere. The shared commandBusy
 * flag keeps commands from overlapping.
 */
#include "imageanalysis/duroviv/Frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <filesystem>
#include <vector>

#include "imageanalysis/duroviv/Analysis.h"
#include "imageanalysis/duroviv/Document.h"
#include "imageanalysis/duroviv/GridCommands.h"
#include "imageanalysis/duroviv/InfoDialogs.h"
#include "imageanalysis/duroviv/Messages.h"
#include "imageanalysis/duroviv/Preferences.h"
#include "imageanalysis/duroviv/Progress.h"
#include "imageanalysis/duroviv/Results.h"
#include "imageanalysis/duroviv/RunDriver.h"
#include "imageanalysis/duroviv/Scans.h"
#include "imageanalysis/duroviv/Services.h"
#include "imageanalysis/duroviv/Startup.h"
#include "imageanalysis/duroviv/View.h"
#include "platform/core/FileDialog.h"
#include "platform/core/MessageBox.h"
#include "platform/core/WaitCursor.h"
#include "platform/ui/Dialog.h"

namespace duroviv {

namespace {

// Set by the constructor and cleared by the destructor; it does not own the window.
QelFrame* frame = nullptr;

bool Channel1Loaded() {
  return Channel1Image().IsValid() && Channel1Image().PixelCount() > 0;
}

enum RotationControl { kRotateLeft = 1401, kRotateRight = 1402 };

// Each press turns both recordings at once, and presses add up. Done only closes the dialog, and
// no way of closing it turns anything back.
class RotationDialog : public platform::ui::Dialog {
 public:
  RotationDialog()
      : Dialog(platform::ui::DialogTemplate{
            "Operations",
            0,
            0,
            {{kRotateLeft, platform::ui::ControlKind::PushButton, "Rotate left"},
             {kRotateRight, platform::ui::ControlKind::PushButton, "Rotate right"},
             {platform::IDOK, platform::ui::ControlKind::DefaultButton, "Done"}}}) {
    OnCommand(kRotateLeft, [] { Turn(270); });
    OnCommand(kRotateRight, [] { Turn(90); });
  }

 private:
  // Angles are clockwise, so a left turn is 270. The order matters: the turn replaces the pixel
  // memory and swaps the sides, so the frames are bound afterwards, and ShowChannels then drops
  // the bitmaps of the old shape before new ones are rendered.
  static void Turn(int angle) {
    {
      platform::WaitCursor wait;
      RotateRecording(Channel1Image(), angle);
      RotateRecording(Channel2Image(), angle);
      BindImageFrames();
    }
    ShowChannels(&Channel1Image(), &Channel2Image());
    RenderPane(0);
    RenderPane(1);
    RefreshPanes();
  }
};

}  // namespace

// Turns clockwise by 90 or 270 degrees and refuses other angles. An empty recording counts as
// success, so a missing second channel is no error.
bool RotateRecording(Image16& recording, int angle) {
  if (angle != 90 && angle != 270) return false;
  if (!recording.IsValid() || recording.PixelCount() == 0) return true;
  const int w = recording.Width(), h = recording.Height();
  std::vector<std::uint16_t> turned(recording.PixelCount());
  // The turned image has h columns and w rows.
  for (int y = 0; y < h; ++y) {
    const std::uint16_t* row = recording.Row(y);
    for (int x = 0; x < w; ++x) {
      // For w = 3 and h = 2 the turned image has 2 columns and 3 rows. The top left pixel goes to
      // index 1, the top right corner, at 90 degrees, and to index (3 - 1) * 2 = 4, the bottom
      // left corner, at 270.
      const std::size_t at = angle == 90 ? static_cast<std::size_t>(x) * h + (h - 1 - y)
                                         : static_cast<std::size_t>(w - 1 - x) * h + y;
      turned[at] = row[x];
    }
  }
  // From here until the copy below, the pixels exist only in turned.
  recording.FreePixels();
  if (!recording.Allocate(h, w)) return false;
  // One straight copy, which relies on the rows lying in memory without gaps.
  std::copy(turned.begin(), turned.end(), recording.Pixels());
  return true;
}

QelFrame* MainFrame() {
  return frame;
}

QelFrame::QelFrame() : splitter_(new QSplitter(Qt::Horizontal, this)), toolBar_(new QToolBar("Tools", this)), timer_(new QTimer(this)) {
  frame = this;
  setWindowTitle("Duroviv");
  for (int pane = 0; pane < 2; ++pane) {
    views_[pane] = new QelView(pane, splitter_);
    // Lets the splitter shrink a pane almost to nothing.
    views_[pane]->setMinimumSize(1, 1);
    splitter_->addWidget(views_[pane]);
  }
  setCentralWidget(splitter_);

  toolBar_->setObjectName("DurovivTools");
  toolBar_->setMovable(false);
  toolBar_->setFloatable(false);
  toolBar_->setIconSize(QSize(41, 46));
  toolBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  addToolBar(Qt::TopToolBarArea, toolBar_);

  // The commands are registered before the lines below use them: looking up an id that has no
  // action yet would give a null pointer.
  AddCommand(kCmdAutogrid, "Autogrid");
  AddCommand(kCmdAnalyse, "Analyze");
  AddCommand(kCmdSlideInfo, "Info");
  AddCommand(kCmdReload, "Reload");
  AddCommand(kCmdRotation, "Rotate");
  AddCommand(kCmdExit, "E&xit");
  AddCommand(kCmdSaveGrids, "Save grids", QKeySequence("Ctrl+G"));
  AddCommand(kCmdLoadGrids, "Load grids", QKeySequence("Ctrl+L"));
  AddCommand(kCmdRemoteSwitch, "Remote processing", QKeySequence("Ctrl+M"));
  AddCommand(kCmdOpenRecordings, "Open recordings", QKeySequence("Ctrl+O"));
  AddCommand(kCmdPreferences, "Preferences", QKeySequence("Ctrl+P"));
  AddCommand(kCmdSavePanes, "Save pane bitmaps", QKeySequence("Ctrl+S"));
  AddCommand(kCmdGridOverlay, "Grid overlay", QKeySequence("Ctrl+V"));
  AddCommand(kCmdLog2Linear, "Log2 display");
  AddCommand(kCmdFalseGrey, "False colour");
  AddCommand(kCmdConsole, "Script console", QKeySequence("Ctrl+Shift+Alt+F1"));
  actions_[kCmdLog2Linear]->setCheckable(true);
  actions_[kCmdFalseGrey]->setCheckable(true);
  actions_[kCmdAnalyse]->setStatusTip("Attempt automatic analysis of the KIV");
  actions_[kCmdSlideInfo]->setStatusTip("Show and/or change the KIV layout information");
  actions_[kCmdReload]->setStatusTip("Revert to the original KIV recordings");
  actions_[kCmdRotation]->setStatusTip("Open a dialog for rotation");
  actions_[kCmdLog2Linear]->setStatusTip("Switch between log2 and linear display mode");
  actions_[kCmdFalseGrey]->setStatusTip("Switch between false and grey color scale");
  const std::pair<int, QStyle::StandardPixmap> buttons[] = {
      {kCmdAutogrid, QStyle::SP_FileDialogDetailedView}, {kCmdAnalyse, QStyle::SP_MediaPlay},
      {kCmdSlideInfo, QStyle::SP_MessageBoxInformation}, {kCmdReload, QStyle::SP_BrowserReload},
      {kCmdRotation, QStyle::SP_ArrowRight},             {kCmdExit, QStyle::SP_DialogCloseButton}};
  for (std::size_t i = 0; i < std::size(buttons); ++i) {
    QAction* a = actions_[buttons[i].first];
    a->setIcon(style()->standardIcon(buttons[i].second));
    toolBar_->addAction(a);
    // Separators stand between buttons, with none after the last.
    if (i + 1 < std::size(buttons)) toolBar_->addSeparator();
  }
  // Exit is the only entry placed in the menu bar.
  menuBar()->addAction(actions_[kCmdExit]);

  // Pane 0 stretches; panes 1 to 4 are 8, 5, 8 and 5 characters wide; the
  // last shows "S" while developer mode is on.
  const int widths[6] = {0, 8, 5, 8, 5, 2};
  // Widths follow the font: with an average of 7 pixels per character, a pane of 8 characters is
  // at least 56 pixels wide.
  const int average = fontMetrics().averageCharWidth();
  for (int i = 0; i < 6; ++i) {
    status_[i] = new QLabel(this);
    if (i == 0) {
      statusBar()->addWidget(status_[i], 1);
    } else {
      status_[i]->setMinimumWidth(widths[i] * average);
      status_[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      statusBar()->addPermanentWidget(status_[i]);
    }
  }
  // The text itself stays. UpdateCommands enables the label in developer mode and greys it
  // otherwise, and the setStatus hook stops at pane 4, so it cannot overwrite it.
  status_[5]->setText("S");

  // These functions capture the window, so they must not outlive it; the destructor replaces them
  // all.
  ViewHooks& hooks = View();
  hooks.refresh = [this] {
    for (QelView* v : views_) v->viewport()->update();
  };
  hooks.refreshPane = [this](int pane) {
    if (pane >= 0 && pane < 2) views_[pane]->viewport()->update();
  };
  hooks.setStatus = [this](int pane, const std::string& text) {
    if (pane >= 0 && pane < 5) status_[pane]->setText(QString::fromStdString(text));
  };
  hooks.setTitle = [this](const std::string& text) { setWindowTitle(QString::fromStdString(text)); };
  hooks.showChannel2 = [](const Image16& image) {
    // Shown at once: the image may not outlive the step.
    SlideDocument& doc = Document();
    doc.paneImage[1] = &image;
    // The bitmap is made while the pane points at the passed image, then the pointer goes back to
    // channel 2. RefreshPane follows rather than ShowInPane, which would throw this bitmap away.
    RenderPane(1);
    doc.paneImage[1] = &Channel2Image();
    RefreshPane(1);
  };

  connect(timer_, &QTimer::timeout, this, &QelFrame::Tick);
  // Every 200 ms, so a blinking mark completes one on and off cycle in 400 ms.
  timer_->start(200);
  // Gives the actions their proper state before the first tick.
  UpdateCommands();
}

// The element dialog goes first, while the hooks and the window pointer are still in place. The
// pointer is cleared only if it still names this window.
QelFrame::~QelFrame() {
  if (ElementInfoDialog* d = OpenElementDialog()) d->DestroyWindow();
  View() = ViewHooks();
  if (frame == this) frame = nullptr;
}

void QelFrame::AddCommand(int id, const char* text, const QKeySequence& key) {
  auto* a = new QAction(QString::fromUtf8(text), this);
  if (!key.isEmpty()) {
    a->setShortcut(key);
    a->setShortcutContext(Qt::ApplicationShortcut);
    // Qt triggers a shortcut only for an action that belongs to a widget, so commands with a key
    // are added to the window itself. The application-wide context makes the key work from the
    // program's other windows too.
    addAction(a);
  }
  // The action carries only its id, so every way of triggering it passes the checks in Command.
  connect(a, &QAction::triggered, this, [this, id] { Command(id); });
  actions_[id] = a;
}

// Null for an id that was never registered.
QAction* QelFrame::Action(int id) const {
  const auto found = actions_.find(id);
  return found == actions_.end() ? nullptr : found->second;
}

std::string QelFrame::StatusText(int pane) const {
  return pane >= 0 && pane < 6 ? status_[pane]->text().toStdString() : std::string();
}

// Once a slide is analysed, Autogrid and Analyze stay off until the analysed flag is reset, which
// Reload does through DeleteContents.
bool QelFrame::CommandEnabled(int id) const {
  const SlideDocument& doc = Document();
  const bool busy = Analysis().busy;
  switch (id) {
    case kCmdAutogrid:
      return Channel1Loaded() && !Analysis().analysed && !busy && !doc.viewOnly;
    case kCmdAnalyse:
      // CheckGeometry(true) demands a valid layout and at least one box per subarray, so a slide
      // without its grids cannot be analysed.
      return Channel1Loaded() && !Analysis().analysed && CheckGeometry(true) && doc.fromCommandLine && !busy &&
             !doc.viewOnly;
    case kCmdLoadGrids:
      // Grids are loaded where the autogrid could place them.
      return AutogridEnabled(Analysis().analysed, busy, doc.viewOnly);
    case kCmdSlideInfo:
    case kCmdRotation:
      return Channel1Loaded() && !busy;
    case kCmdReload:
      return !doc.rootFolder.empty() && !doc.slideName.empty() && Analysis().analysed && !busy && !RunConfig().remote;
    // Commands not listed are never greyed; some of them, such as SavePanes and ShowPreferences,
    // test the mode themselves and return without a word.
    default:
      return true;
  }
}

// A check mark means the bit is clear: 0x8000 checks both commands, 0xE000 neither. Mode 0, before
// the first rendering, checks none.
bool QelFrame::CommandChecked(int id) const {
  if (id == kCmdLog2Linear) return DisplayMode() != 0 && !(DisplayMode() & 0x4000);
  if (id == kCmdFalseGrey) return DisplayMode() != 0 && !(DisplayMode() & 0x2000);
  return false;
}

void QelFrame::UpdateCommands() {
  for (auto& [id, a] : actions_) {
    a->setEnabled(CommandEnabled(id));
    // Qt flips a checkable action when it is clicked, so the mark is set here from the real mode.
    // setChecked does not emit triggered, so this cannot lead back into Command.
    if (a->isCheckable()) a->setChecked(CommandChecked(id));
  }
  status_[5]->setEnabled(Modes().developer);
}

void QelFrame::Command(int id) {
  // Tested again, because the state may have changed since the actions were last updated.
  if (!CommandEnabled(id)) return;
  GriddingState& g = Gridding();
  switch (id) {
    case kCmdAutogrid:
      Autogrid();
      break;
    case kCmdAnalyse:
      Analyse();
      break;
    case kCmdSlideInfo:
      SlideInformation();
      break;
    case kCmdReload:
      Reload();
      break;
    case kCmdRotation:
      Rotation();
      break;
    case kCmdExit:
      if (!g.commandBusy) close();
      break;
    case kCmdSaveGrids:
      SaveGrids();
      break;
    case kCmdSavePanes:
      SavePanes();
      break;
    case kCmdLoadGrids:
      LoadGridsCommand();
      RefreshPanes();
      break;
    case kCmdOpenRecordings:
      OpenRecordings();
      break;
    case kCmdPreferences:
      ShowPreferences();
      break;
    case kCmdLog2Linear:
    case kCmdFalseGrey:
      if (DisplayMode() != 0) {
        // Flips one bit and leaves the other setting alone: log2 colour 0x8000 becomes linear
        // colour 0xC000.
        SelectDisplayMode(DisplayMode() ^ (id == kCmdLog2Linear ? 0x4000 : 0x2000));
        // Showing the channels again drops the bitmaps drawn in the old mode.
        ShowChannels(&Channel1Image(), &Channel2Image());
      }
      break;
    case kCmdGridOverlay:
      g.gridOverlay = !g.gridOverlay;
      RefreshPanes();
      break;
    case kCmdRemoteSwitch:
      RemoteSwitch() = !RemoteSwitch();
      platform::MessageBox(RemoteSwitch() ? "Remote Server is on" : "Remote Server is off",
                           "Toggle local or server processing", platform::MB_OK);
      break;
    case kCmdConsole:
      ToggleScriptConsole();
      break;
    default:
      break;
  }
  // Shows the effect of the command at once instead of at the next tick.
  UpdateCommands();
}

void QelFrame::Autogrid() {
  if (Gridding().commandBusy) return;
  // An open element dialog shows its element again only on result 0, while the panes are repainted
  // in either case.
  if (AutogridCommand() == 0 && OpenElementDialog()) OpenElementDialog()->ShowElement();
  RefreshPanes();
}

void QelFrame::Analyse() {
  GriddingState& g = Gridding();
  if (g.commandBusy) return;
  // While this is set, other commands return early and closeEvent refuses to close. It is reset by
  // hand below, so an early return added in between would have to reset it as well.
  g.commandBusy = true;
  LogManualRegridding();
  int result;
  {
    platform::WaitCursor wait;
    result = StartAnalysis();
  }
  // Result 1 becomes exit code 0, and result 0 becomes -1.
  Program().exitCode = result - 1;
  ProgressDialog::Instance().EnableClose();
  g.commandBusy = false;
  RefreshPanes();
}

void QelFrame::SlideInformation() {
  if (Gridding().commandBusy) return;
  KivInfoDialog& dialog = KivInformation();
  // Set at each opening, since the slide may have changed since the last one.
  dialog.readOnly = Document().viewOnly ? 1 : 0;
  if (dialog.DoModal() != platform::IDCANCEL) RefreshPanes();
}

void QelFrame::Reload() {
  SlideDocument& doc = Document();
  if (Gridding().commandBusy || doc.rootFolder.empty() || doc.slideName.empty()) return;
  {
    platform::WaitCursor wait;
    ProgressDialog::Instance().CloseProgress();
    // The panes let go of their images and bitmaps before the recordings behind them are cleared.
    DeleteContents();
    ResetPanes();
    AuxImage().Detach();
    WorkImage().FreePixels();
    ClearRecordings();
    ApplyRunConfiguration();
    // The work image was freed and is made again only by a load or a run.
    BindImageFrames();
  }
  if (Modes().standAlone) {
    ClearPlacement();
    // With any result other than 1 the slide is marked as analysed. That keeps Autogrid and
    // Analyze off, and meets the condition under which CommandEnabled offers Reload.
    if (ChooseAndOpenRecordings() == 1)
      OpenLayoutFile();
    else
      Analysis().analysed = true;
  }
  RefreshPanes();
}

void QelFrame::Rotation() {
  RotationDialog dialog;
  dialog.DoModal();
}

void QelFrame::SaveGrids() {
  // The qualified name is needed, because the member function of the same name hides the free one.
  const bool saved = duroviv::SaveGrids(AnalysisBasePath() + ".grd", Document().grid);
  ShowMessage(saved ? "Grids were saved successfully" : "Failed to save the grids");
}

void QelFrame::SavePanes() {
  if (!Modes().standAlone && !Modes().developer) return;
  const SlideDocument& doc = Document();
  platform::FileDialogRequest request;
  request.kind = platform::FileDialogKind::Save;
  request.title = "Save As";
  request.filter = "Bitmap|*.bm1;*.bm2|Brontel Scans|*.1;*.2|All files (*.*)|*.*||";
  request.fileName = doc.slideName;
  request.initialFolder = doc.rootFolder + "Scan";
  std::string path;
  if (!platform::ShowFileDialog(request, &path)) return;
  // The name without its extension; a "." in a folder name stays.
  std::filesystem::path chosen(path);
  std::string stem = chosen.filename().string();
  // Cuts at the first dot: "slide.v2.bm1" gives "slide". Whatever extension was chosen, the two
  // files end in .bm1 and .bm2.
  stem = stem.substr(0, stem.find('.'));
  const std::string base = (chosen.parent_path() / stem).string();
  if (!Image16::BothValid(Channel1Image(), Channel2Image())) return;
  // The recordings are written, not the pane bitmaps, so display mode and zoom have no effect on
  // the files.
  const std::pair<const Image16*, std::string> files[2] = {{&Channel1Image(), base + ".bm1"},
                                                           {&Channel2Image(), base + ".bm2"}};
  // Stops at the first failure; a first file already written stays.
  for (const auto& [image, file] : files)
    if (!WriteBmp(*image, file)) {
      ShowMessage("%s: could not write data to file '%s'.", "Bitmap", file.c_str());
      return;
    }
}

void QelFrame::OpenRecordings() {
  ClearPlacement();
  ChooseAndOpenRecordings();
  // Done whatever the choice returned, so the panes show the recordings as they now are.
  ShowChannels(&Channel1Image(), &Channel2Image());
  RefreshPanes();
  if (Modes().standAlone) OpenLayoutFile();
}

void QelFrame::ShowPreferences() {
  if (!Modes().developer) return;
  ClearPlacement();
  Preferences().DoModal();
}

void QelFrame::Tick() {
  // Blinking needs the repaint of both panes, so it runs only while the element dialog is open.
  if (OpenElementDialog()) {
    Gridding().blinkOn = !Gridding().blinkOn;
    RefreshPanes();
  }
  UpdateCommands();
}

// A window close is refused while a command runs, except for the superuser.
void QelFrame::closeEvent(QCloseEvent* event) {
  if (Gridding().commandBusy && !Program().superuser) {
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

void QelFrame::changeEvent(QEvent* event) {
  // The base class handles the event first; only then is a minimised window put back. That happens
  // through a zero timer, after the current event is done, and is dropped if the window is
  // destroyed before then.
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized) && !Program().superuser)
    QTimer::singleShot(0, this, [this] { setWindowState(windowState() & ~Qt::WindowMinimized); });
}

// A second call returns the existing window. The constructor has already stored the pointer that
// MainFrame gives out.
QelFrame* CreateMainFrame() {
  if (frame) return frame;
  auto* f = new QelFrame();
  f->showMaximized();
  return f;
}

}  // namespace duroviv
