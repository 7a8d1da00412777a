// The main frame and its two views on a generated slide: zoom, gridding
// by hand and with the keys, the measuring rectangle, the element window,
// the developer word, the preferences sheet and the rotation dialog.
#include <gtest/gtest.h>
#include <tcl.h>
#include <unistd.h>

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStyleOptionSlider>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>

#include "../../pipeline/GriddedSlide.h"
#include "../../run/MachineSettings.h"
#include "../../run/Recordings.h"
#include "../../run/RunFixture.h"
#include "imageanalysis/duroviv/Analysis.h"
#include "imageanalysis/duroviv/Document.h"
#include "imageanalysis/duroviv/Frame.h"
#include "imageanalysis/duroviv/Grid.h"
#include "imageanalysis/duroviv/InfoDialogs.h"
#include "imageanalysis/duroviv/Preferences.h"
#include "imageanalysis/duroviv/Scans.h"
#include "imageanalysis/duroviv/ScriptCommands.h"
#include "imageanalysis/duroviv/Services.h"
#include "imageanalysis/duroviv/View.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace duroviv {
namespace {

namespace t = arrabel::testing;
using namespace runtest;

// Drives a real main frame on a generated two-channel slide through simulated clicks, keys and
// scripted message boxes, then checks the process-wide state that those actions change. The
// fixture puts the recordings and a nominal grid in place, builds and shows the frame, and takes
// its first pane as the view; the helpers turn image points into points of that view and scroll
// when a press needs it. Document, modes, gridding state and settings outlive a test, so SetUp
// resets much of it and single tests put back the rest. The last two tests need no frame: they
// feed the developer word directly and work the shared preferences sheet.
class GriddingView : public testing::Test {
 protected:
  // The recordings and the grid exist before the frame is built, and the frame is shown and its
  // events are run before the view is measured. The mouse helpers depend on this order, because
  // ToClient maps image points with the geometry found here.
  void SetUp() override {
    Modes() = RunModes();
    Gridding() = GriddingState();
    Shell().manualGridding = false;
    Analysis().analysed = false;
    DeleteContents();
    layout_ = synthetic::GriddingSlide();
    synthetic::Make(layout_, Channel1Image(), Channel2Image());
    SlideDocument& doc = Document();
    doc.recordingsLoaded = true;
    doc.fromCommandLine = false;  // a test may have applied a command line before
    doc.slideName = "G1";
    synthetic::SetNominalGrid(layout_, doc.grid);
    doc.grid.geometry.Border = 0;
    frame_ = new QelFrame();
    frame_->resize(1500, 760);
    frame_->show();
    ShowChannels(&Channel1Image(), &Channel2Image());
    QApplication::processEvents();
    view_ = frame_->PaneView(0);
    view_->UpdateGeometry();
  }
  // The frame goes first, so that its views no longer exist when the images they show are cleared.
  // The modes are put back last, since they are shared by every test in the process.
  void TearDown() override {
    delete frame_;
    QApplication::processEvents();
    DeleteContents();
    ClearRecordings();
    Modes() = RunModes();
  }
  // Scrolls the view, as a user does with a click into a scroll bar's groove
  // beyond its handle, until the image point shows.
  void ScrollTo(QPointF image) {
    // Each step scrolls one page along one axis, horizontally until x is in view and then
    // vertically. The bound of 50 steps ends the loop if the point never arrives.
    for (int step = 0; step < 50; ++step) {
      QApplication::processEvents();  // the view lays out its scroll bars
      // Worked out anew in each step, because every scroll shifts where the image point lies in
      // the viewport.
      const QPoint at = view_->ToClient(image.x(), image.y()).toPoint();
      const QRect shown = view_->viewport()->rect();
      const bool horizontal = at.x() < shown.left() || at.x() > shown.right();
      if (!horizontal && at.y() >= shown.top() && at.y() <= shown.bottom()) return;
      QScrollBar* bar = horizontal ? view_->horizontalScrollBar() : view_->verticalScrollBar();
      const bool forward = horizontal ? at.x() > shown.right() : at.y() > shown.bottom();
      // The option is filled by hand because the scroll bar's own initStyleOption is protected.
      // The style needs range, value and page step to tell where the handle lies, and so where the
      // groove on either side of it begins.
      QStyleOptionSlider o;
      o.initFrom(bar);
      o.subControls = QStyle::SC_All;
      o.orientation = bar->orientation();
      if (o.orientation == Qt::Horizontal) o.state |= QStyle::State_Horizontal;
      o.minimum = bar->minimum();
      o.maximum = bar->maximum();
      o.sliderPosition = o.sliderValue = bar->value();
      o.singleStep = bar->singleStep();
      o.pageStep = bar->pageStep();
      // The add-page part is the groove after the handle and the sub-page part the groove before
      // it. The part is empty once the handle stands at that end, which the next check reports
      // instead of clicking nowhere.
      const QRect groove = bar->style()->subControlRect(
          QStyle::CC_ScrollBar, &o, forward ? QStyle::SC_ScrollBarAddPage : QStyle::SC_ScrollBarSubPage, bar);
      ASSERT_FALSE(groove.isEmpty()) << "the view scrolls no further";
      ASSERT_TRUE(t::ClickAt(*bar, groove.center()));
    }
    FAIL() << "the point does not come into view";
  }
  // The mouse in a view at a point of the image: a press (the view scrolled
  // to it first), a move with the pressed button held, a release or a
  // double click.
  void Mouse(QEvent::Type type, QPointF image, Qt::MouseButton button = Qt::LeftButton,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget& viewport = *view_->viewport();
    // Moves and releases do not scroll: a scroll in the middle of a drag would shift the image
    // under the held button. The end of a drag must therefore be visible once its start has been
    // scrolled into view.
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) ScrollTo(image);
    // Taken after the scrolling above, which changes the mapping from image to viewport.
    const QPoint at = view_->ToClient(image.x(), image.y()).toPoint();
    switch (type) {
      case QEvent::MouseButtonPress:
        EXPECT_TRUE(t::MousePress(viewport, at, button, modifiers));
        break;
      case QEvent::MouseMove:
        // The button argument is not passed on for a move, so the Qt::NoButton that callers give
        // has no effect here.
        EXPECT_TRUE(t::MouseMove(viewport, at, modifiers));
        break;
      case QEvent::MouseButtonRelease:
        EXPECT_TRUE(t::MouseRelease(viewport, at, button, modifiers));
        break;
      default:
        EXPECT_TRUE(t::DoubleClickAt(viewport, at, modifiers));
    }
  }
  // A key pressed in the view; Ctrl alone is held down until LetGoCtrl.
  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const std::string& text = {}) {
    // Ctrl arms the placing of grids only while it is down, so it has its own path that leaves it
    // held for the mouse events that follow.
    if (key == Qt::Key_Control) {
      EXPECT_TRUE(t::HoldKey(*view_, key, modifiers));
    } else {
      EXPECT_TRUE(t::PressKey(*view_, key, text, modifiers));
    }
  }
  // Letting go disarms placement; a test that presses Ctrl through Key or DragBox ends the hold
  // with this call.
  void LetGoCtrl() { EXPECT_TRUE(t::LetGoKey(*view_, Qt::Key_Control)); }
  void Type(const std::string& text) {
    // Qt's code for a letter key is that of the upper-case letter, while the text keeps the case
    // typed: "u" goes out as key U with the text "u". A sign such as "+" has no upper case and
    // keeps its own code, which is that of the plus key.
    for (char c : text) Key(QChar(c).toUpper().unicode(), Qt::NoModifier, std::string(1, c));
  }
  // A click on the frame's tool bar button of a command.
  bool ClickToolButton(int command) {
    // widgetForAction gives null for an action that the tool bar does not carry. The null is
    // reported with the command's number and then turned into false, so the caller's ASSERT_TRUE
    // stops the test there.
    QWidget* button = frame_->ToolBar()->widgetForAction(frame_->Action(command));
    EXPECT_NE(button, nullptr) << command;
    return button && t::ClickOn(*button);
  }
  // A key chord of the frame's, pressed while it is the active window.
  bool Chord(int key, Qt::KeyboardModifiers modifiers) { return t::PressKey(*frame_, key, "", modifiers); }
  // Holds Ctrl down, drags from a to b with the left button and lets the
  // button go; Ctrl stays held.
  void DragBox(QPointF a, QPointF b) {
    // The hold comes first because the press starts a new box only while placement is armed. Ctrl
    // stays down afterwards so that a test can look at the state before calling LetGoCtrl.
    Key(Qt::Key_Control, Qt::ControlModifier);
    Mouse(QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::ControlModifier);
    Mouse(QEvent::MouseMove, b, Qt::NoButton, Qt::ControlModifier);
    Mouse(QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::ControlModifier);
  }
  synthetic::Layout layout_;
  QelFrame* frame_ = nullptr;
  QelView* view_ = nullptr;
};

TEST_F(GriddingView, ZoomStepsInAndOut) {
  struct Case {
    int zoom, in, out;
  };
  // A zoom between two steps goes to the next step in the direction asked, not to the nearest one:
  // 110 goes in to 125 and out to 100, 999 goes in to 1000 and out to 800. At the ends, 10 and
  // 1000, the zoom stays where it is.
  const Case cases[] = {{100, 125, 80}, {110, 125, 100}, {1000, 1000, 800},
                        {10, 16, 10},   {12, 16, 10},    {999, 1000, 800}};
  for (const Case& c : cases) {
    EXPECT_EQ(ZoomIn(c.zoom), c.in) << c.zoom;
    EXPECT_EQ(ZoomOut(c.zoom), c.out) << c.zoom;
  }
}

TEST_F(GriddingView, FrameWithAGridOnASyntheticScan) {
  EXPECT_EQ(frame_->Splitter()->count(), 2);
  EXPECT_FALSE(Document().paneBitmap[0].isNull()) << "drawn";
  EXPECT_TRUE(frame_->CommandEnabled(kCmdAutogrid));
  EXPECT_FALSE(frame_->CommandEnabled(kCmdAnalyse)) << "not started with a command line";
  EXPECT_FALSE(frame_->CommandEnabled(kCmdReload)) << "not analysed";
  const QImage shot = view_->grab().toImage();
  const QPointF corner = view_->ToClient(Document().grid.grids[0].left, Document().grid.grids[0].top);
  int boxPixels = 0;
  // Counts the pixels of exactly the grid colour in a square of 25 by 25 around the box's corner;
  // each comparison adds 0 or 1. The square leaves room for rounding of the corner to whole pixels
  // and for a small offset between the grabbed view and its viewport.
  for (int dx = -12; dx <= 12; ++dx)
    for (int dy = -12; dy <= 12; ++dy)
      boxPixels += shot.pixelColor(int(corner.x()) + dx, int(corner.y()) + dy) == QColor(0, 192, 192);
  EXPECT_GT(boxPixels, 0) << "the grid lines are drawn";
  // The whole 2 x 2 grid in view.
  Document().zoomPercent = 50;
  // The zoom was assigned directly in the document rather than through a zoom key, so the geometry
  // and the panes are brought up to date by hand.
  view_->UpdateGeometry();
  RefreshPanes();
  QApplication::processEvents();
  t::SaveScreenshot(*frame_, "duroviv-frame-grid");
  // Back to 100 so that the keys walk known steps: plus gives 125, then two minuses give 100 and
  // 80.
  Document().zoomPercent = 100;
  Key(Qt::Key_Plus, Qt::NoModifier, "+");
  EXPECT_EQ(Document().zoomPercent, 125);
  EXPECT_EQ(frame_->StatusText(2), "125%");
  Key(Qt::Key_Minus, Qt::NoModifier, "-");
  Key(Qt::Key_Minus, Qt::NoModifier, "-");
  EXPECT_EQ(Document().zoomPercent, 80);
  // The display toggles and the remote switch. The toggles have no button,
  // menu item or key in this frame (its menu holds only Exit): only code
  // gives them.
  frame_->Command(kCmdLog2Linear);
  EXPECT_EQ(DisplayMode(), kLinearColour);
  // The two commands switch separate halves of the mode, log or linear and colour or grey, so the
  // linear scale chosen just before survives the change to grey.
  frame_->Command(kCmdFalseGrey);
  EXPECT_EQ(DisplayMode(), kLinearGrey);
  {
    t::BoxScript boxes;
    // The boxes are expected in this order, one for each press: the first turns the server off and
    // the second turns it on again, which leaves the process-wide switch as the test found it.
    boxes.Expect("Remote Server is off").Expect("Remote Server is on");
    EXPECT_TRUE(Chord(Qt::Key_M, Qt::ControlModifier));
    EXPECT_TRUE(Chord(Qt::Key_M, Qt::ControlModifier));
  }
  EXPECT_TRUE(RemoteSwitch());
}

TEST_F(GriddingView, HandDrawnBoxesAreCheckedForSizeAndOverlap) {
  // The nominal grid is taken away so that the size and overlap checks meet only the boxes drawn
  // here.
  Document().grid.grids.clear();
  Shell().manualGridding = true;
  {
    t::BoxScript boxes;
    boxes.Expect("The new grid is too small");
    // The box is 119 - 100 = 19 pixels wide and 40 high, so the width alone makes it too small.
    // The box below that runs from 100 to 120 is 20 wide and is accepted.
    DragBox({100, 100}, {119, 140});
  }
  EXPECT_TRUE(Document().grid.grids.empty());
  LetGoCtrl();
  EXPECT_FALSE(Gridding().placementArmed);
  Key(Qt::Key_Control, Qt::ControlModifier);
  EXPECT_TRUE(Gridding().placementArmed);
  Mouse(QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::ControlModifier);
  Mouse(QEvent::MouseMove, {130, 150}, Qt::NoButton, Qt::ControlModifier);
  // This point lies left of and above the press at (100, 100) and is ignored, so the right edge
  // keeps the 130 of the move before.
  Mouse(QEvent::MouseMove, {90, 90}, Qt::NoButton, Qt::ControlModifier);
  EXPECT_EQ(Gridding().newBox.right, 130) << "up and left of the press do not move the band";
  // The band may still shrink as long as the pointer stays right of and below the press: the right
  // edge comes back from 130 to 120, the smallest width allowed.
  Mouse(QEvent::MouseMove, {120, 140}, Qt::NoButton, Qt::ControlModifier);
  Mouse(QEvent::MouseButtonRelease, {120, 140}, Qt::LeftButton, Qt::ControlModifier);
  LetGoCtrl();
  ASSERT_EQ(Document().grid.grids.size(), 1u) << "20 pixels wide";
  // A new box is selected at once, and its index counts from 0.
  EXPECT_EQ(Document().grid.selected, 0);
  // Edge to edge is allowed; one pixel into the box is not.
  EXPECT_EQ(AddDraggedBox({120, 100, 160, 140, 0, 0}), 1);
  {
    t::BoxScript boxes;
    boxes.Expect("overlaps with an exiting grid");
    // The box just added reaches to (160, 140), so a corner at (159, 139) lies one pixel inside
    // it. A refusal gives -1 in place of the new box's index.
    EXPECT_EQ(AddDraggedBox({159, 139, 200, 180, 0, 0}), -1);
  }
  // Without manual gridding the information box explains the way.
  Shell().manualGridding = false;
  {
    t::BoxScript boxes;
    boxes.Expect("Semi-automatic gridding is the recommended method");
    DragBox({300, 300}, {360, 360});
  }
  EXPECT_EQ(Document().grid.grids.size(), 2u);
  // Ctrl is still down here, so it is the refused drag itself that ended the placement, not the
  // release of the key.
  EXPECT_FALSE(Gridding().placementArmed);
  LetGoCtrl();
}

TEST_F(GriddingView, ArrowsMoveAndResizeTheSelectedBoxAndDeleteRemovesIt) {
  Shell().manualGridding = true;
  // At 200 percent one screen pixel is half an image pixel. The expected steps follow from that:
  // 2.5 for Shift with an arrow is five screen pixels, and 0.5 for Ctrl with an arrow is one.
  Document().zoomPercent = 200;
  view_->UpdateGeometry();
  // A reference into the document's vector, so that it shows what the keys change. It must not be
  // used after the Delete that removes this element.
  GridBox& box = Document().grid.grids[1];
  const GridBox before = box;
  // The press alone selects the box under it; the arrow and Delete keys below act on the selected
  // box.
  Mouse(QEvent::MouseButtonPress, {(box.left + box.right) / 2, (box.top + box.bottom) / 2}, Qt::LeftButton);
  ASSERT_EQ(Document().grid.selected, 1);
  Key(Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_DOUBLE_EQ(box.left, before.left + 2.5);
  EXPECT_DOUBLE_EQ(box.right, before.right + 2.5);
  Key(Qt::Key_Down, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(box.top, before.top) << "Ctrl resizes";
  EXPECT_DOUBLE_EQ(box.bottom, before.bottom + 0.5);
  {
    t::BoxScript boxes;
    // The same question is answered first with No, which must leave all four boxes, and then with
    // Yes, which leaves three.
    boxes.Expect("Are you sure you want to remove the grid?", platform::IDNO)
        .Expect("Are you sure you want to remove the grid?", platform::IDYES);
    Key(Qt::Key_Delete);
    EXPECT_EQ(Document().grid.grids.size(), 4u);
    Key(Qt::Key_Delete);
  }
  EXPECT_EQ(Document().grid.grids.size(), 3u);
  EXPECT_EQ(Document().grid.selected, 1) << "later boxes move up";
}

TEST_F(GriddingView, ShiftDragMeasuresAndSavesTheBoxAverages) {
  const fs::path file = Folder("box-average") / "avg.txt";
  double cy3, cy5;
  // The expected averages come from the same function that the program offers, so this test checks
  // the dragging, the question and the file, not the arithmetic of the averages.
  ASSERT_TRUE(BoxAverages(150, 130, 153, 131, cy3, cy5));
  char question[160];
  std::snprintf(question, sizeof question, "Average Cy3 : %.0f\nAverage Cy5 : %.0f", cy3, cy5);
  {
    // Both scripts are set up before the mouse events, because the question and the file chooser
    // open while the release is still being handled and need their answers ready.
    t::BoxScript boxes;
    t::ChooserScript choosers;
    boxes.Expect(question, platform::IDYES);
    choosers.Expect("Save", file.string());
    Mouse(QEvent::MouseButtonPress, {150, 130}, Qt::LeftButton, Qt::ShiftModifier);
    Mouse(QEvent::MouseMove, {153, 131}, Qt::NoButton, Qt::ShiftModifier);
    Mouse(QEvent::MouseButtonRelease, {153, 131}, Qt::LeftButton, Qt::ShiftModifier);
  }
  const std::string text = Bytes(file);
  char head[200];
  std::snprintf(
      head, sizeof head,
      "Box coordinates : (150,130) - (153,131)\nCY3 average     : %.0f\nCY5 average     : %.0f\n\nCY3 Values\n", cy3,
      cy5);
  EXPECT_EQ(text.substr(0, std::strlen(head)), head);
  char firstRow[64];
  // Both corners belong to the box: columns 150 to 153 give four values in the first row, each
  // padded to six characters.
  std::snprintf(firstRow, sizeof firstRow, "%6d%6d%6d%6d\n", Channel1Image().At(150, 130), Channel1Image().At(151, 130),
                Channel1Image().At(152, 130), Channel1Image().At(153, 130));
  EXPECT_EQ(text.substr(std::strlen(head), std::strlen(firstRow)), firstRow);
  EXPECT_NE(text.find("\nCY5 Values\n"), std::string::npos);
}

TEST_F(GriddingView, DoubleClickOpensTheElementWindowAndCtrlRightClickFitsABox) {
  const GridBox box = Document().grid.grids[0];
  double dx, dy;
  GetElementPitch(box, dx, dy);
  // The box's edges run through the centres of its outer elements, so element (2, 3) lies two
  // pitches right of and three below the corner. The point is one pixel off that centre on both
  // axes, and the nearest element is still found.
  Mouse(QEvent::MouseButtonDblClick, {box.left + 2 * dx + 1, box.top + 3 * dy - 1}, Qt::LeftButton);
  ElementInfoDialog* d = OpenElementDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Title(), "Element Information");
  // Subarray, column and row all count from 0.
  EXPECT_EQ(d->subarray, 0);
  EXPECT_EQ(d->column, 2);
  EXPECT_EQ(d->row, 3);
  d->DestroyWindow();
  QApplication::processEvents();
  // Semi-automatic placement needs no manual gridding: a click near the
  // corner of a subarray fits its box.
  const std::vector<GridBox> expected = synthetic::LoadForGridding(layout_);
  const GridBox& want = expected[3];
  // A right click with Ctrl held.
  const QPointF corner(want.left - layout_.pitch / 2, want.top - layout_.pitch / 2);
  Key(Qt::Key_Control, Qt::ControlModifier);
  Mouse(QEvent::MouseButtonPress, corner, Qt::RightButton, Qt::ControlModifier);
  Mouse(QEvent::MouseButtonRelease, corner, Qt::RightButton, Qt::ControlModifier);
  LetGoCtrl();
  ASSERT_EQ(Document().grid.grids.size(), 1u);
  // The fit works on the recorded pixels, so it may differ from the generated position by up to
  // one pixel.
  EXPECT_NEAR(Document().grid.grids[0].left, want.left, 1);
  EXPECT_NEAR(Document().grid.grids[0].bottom, want.bottom, 1);
  EXPECT_EQ(Document().grid.selected, 0);
}

// The element window's pictures are the element's box of what the panes
// show, in each of the display modes the frame's two commands choose.
TEST_F(GriddingView, TheElementWindowShowsTheElementAsThePanesDrawIt) {
  const GridBox box = Document().grid.grids[0];
  double pa, pd;
  GetElementPitch(box, pa, pd);
  const int column = 2, row = 3;
  // The element's cell is centred on its grid point, half a pitch to each side; the origin is cut
  // to whole pixels and the size is rounded. With a pitch of 13 and a left edge at 100, column 2
  // starts at 13 * 1.5 + 100 = 119.5, cut to 119, and is 13 wide.
  const QRect element(static_cast<int>(pa * (column - 0.5) + box.left), static_cast<int>(pd * (row - 0.5) + box.top),
                      static_cast<int>(pa + 0.5), static_cast<int>(pd + 0.5));
  struct Case {
    int command;  // 0: as the frame starts
    int mode;
  };
  // The order matters, because each command toggles the mode that the case before it left behind:
  // log colour, linear colour, linear grey, log grey.
  const Case cases[] = {
      {0, kLog2Colour}, {kCmdLog2Linear, kLinearColour}, {kCmdFalseGrey, kLinearGrey}, {kCmdLog2Linear, kLog2Grey}};
  // Another test may have left another mode chosen; it is given back.
  const int before = DisplayMode();
  // The chain of toggles needs this fixed start, and the panes are then shown again in it.
  SelectDisplayMode(kLog2Colour);
  ShowChannels(&Channel1Image(), &Channel2Image());
  std::vector<QImage> pictures;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    if (c.command) frame_->Command(c.command);  // no control carries the display toggles
    QApplication::processEvents();
    ASSERT_EQ(DisplayMode(), c.mode);
    Mouse(QEvent::MouseButtonDblClick, {box.left + column * pa + 1, box.top + row * pd - 1}, Qt::LeftButton);
    ElementInfoDialog* d = OpenElementDialog();
    ASSERT_NE(d, nullptr);
    QApplication::processEvents();
    for (const auto& [id, channel] : {std::pair{kPicture1, &Channel1Image()}, std::pair{kPicture2, &Channel2Image()}}) {
      auto* label = d->ItemAs<QLabel>(id);
      ASSERT_NE(label, nullptr);
      // Both pictures are brought to one pixel format, because QImage's comparison would call
      // images of different formats unequal.
      const QImage shown = label->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
      // The whole channel is rendered, cut to the element and then enlarged to the label's size.
      // scaled() without further arguments takes the nearest pixel and ignores the aspect ratio,
      // so no blended colours arise and the comparison can be exact.
      const QImage drawn =
          RenderImage(*channel, c.mode).copy(element).convertToFormat(QImage::Format_RGB32).scaled(shown.size());
      EXPECT_EQ(shown, drawn) << id;
      if (id == kPicture1) pictures.push_back(shown);
    }
    d->DestroyWindow();
    QApplication::processEvents();
  }
  // Each mode gives the element other colours.
  for (std::size_t i = 1; i < pictures.size(); ++i) EXPECT_NE(pictures[i], pictures[i - 1]) << i;
  DisplayMode() = before;
}

// Other recordings opened by a stand-alone user start a new slide: the
// analysed slide's measurements, its analysed mark and its report
// pictures are gone, and the new slide can be gridded and analysed.
TEST_F(GriddingView, OpeningOtherRecordingsStartsANewSlide) {
  // A folder of lower-case name: the slide's root is taken in lower case.
  const fs::path root = fs::temp_directory_path() / ("duroviv-open-recordings-" + std::to_string(::getpid()));
  // Clears what a run that broke off may have left under the same process number.
  fs::remove_all(root);
  fs::create_directories(root / "scan");
  fs::create_directories(root / "Analysis");
  WriteOwn(root / "scan" / "G3.1", Channel1Image());
  WriteOwn(root / "scan" / "G3.2", Channel2Image());
  ASSERT_TRUE(duroviv::SaveGrids((root / "Analysis" / "G3.grd").string(), Document().grid));
  Modes().standAlone = true;
  SlideDocument& doc = Document();
  doc.fromCommandLine = true;
  // The slide before, analysed and reported.
  Analysis().elements.resize(std::max<std::size_t>(Analysis().elements.size(), 4));
  // A marker value that the test looks for again after the new slide is opened; none of the
  // elements may still carry it.
  for (ElementMeasurement& e : Analysis().elements) e.fgMean1 = 12345;
  Analysis().analysed = true;
  WriteUserValue("QC", "DO", "1");
  MakeReportThumbnails();
  // A copy of the name, because the document forgets it when the new slide opens while the file's
  // removal has yet to be checked.
  const std::string thumbnail = doc.thumbnailFile[0];
  ASSERT_TRUE(fs::exists(thumbnail));
  frame_->UpdateCommands();
  EXPECT_FALSE(frame_->CommandEnabled(kCmdAutogrid));
  {
    t::ChooserScript choosers;
    // The command asks for a file again after the first recording, and the cancel ends the asking;
    // the two choosers counted below are these.
    choosers.Expect("Open", (root / "scan" / "G3.1").string()).ExpectCancel("Open");
    EXPECT_TRUE(Chord(Qt::Key_O, Qt::ControlModifier));
    EXPECT_EQ(choosers.Shown().size(), 2u);
  }
  EXPECT_EQ(doc.slideName, "G3");
  EXPECT_FALSE(Analysis().analysed);
  EXPECT_EQ(std::count_if(Analysis().elements.begin(), Analysis().elements.end(),
                          [](const ElementMeasurement& e) { return e.fgMean1 == 12345; }),
            0);
  EXPECT_TRUE(doc.thumbnailFile[0].empty());
  EXPECT_FALSE(fs::exists(thumbnail));
  EXPECT_TRUE(frame_->CommandEnabled(kCmdAutogrid));
  EXPECT_TRUE(frame_->CommandEnabled(kCmdAnalyse));
  doc.fromCommandLine = false;
  fs::remove_all(root);
}

TEST_F(GriddingView, TheWordTypedIntoAViewSwitchesDeveloperMode) {
  // Only the hexadecimal hash goes into the setting, never the word itself.
  const QByteArray hash = QCryptographicHash::hash("Lumen", QCryptographicHash::Sha256).toHex();
  MachineSetting("DeveloperWordHash", hash.toStdString());
  // The plus zooms from 100 to 125 in the middle of the word, yet the letters before and after it
  // still join up.
  Type("Lu+men");
  EXPECT_TRUE(Modes().developer) << "a zoom key between the letters zooms and is no letter of the word";
  EXPECT_EQ(Document().zoomPercent, 125);
  // The word is a toggle: typing it a second time switches the mode off again.
  Type("Lumen");
  EXPECT_FALSE(Modes().developer);
  MachineSetting("DeveloperWordHash", "");
}

TEST_F(GriddingView, RotationDialogTurnsBothRecordings) {
  // The timer is started before the click, because the dialog runs its own event loop and the
  // click does not return until it is closed. The function runs inside that loop and presses the
  // dialog's buttons.
  QTimer::singleShot(50, [] {
    auto* dialog = qobject_cast<platform::ui::Dialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Title(), "Operations");
    t::SaveScreenshot(*dialog, "duroviv-rotation-dialog");
    EXPECT_TRUE(t::ClickOn(*dialog, 1402));
    EXPECT_TRUE(t::ClickOn(*dialog, platform::IDOK));
  });
  ASSERT_TRUE(ClickToolButton(kCmdRotation));
  // After a quarter turn width and height have changed places; one is checked on each channel, so
  // a turn of only one recording would show.
  EXPECT_EQ(Channel1Image().Width(), layout_.height);
  EXPECT_EQ(Channel2Image().Height(), layout_.width);
}

// The action on Ctrl+L asks for a grid file and loads its grids, where an autogrid could
// place them.
TEST_F(GriddingView, CtrlLLoadsTheGridsOfAFile) {
  const fs::path folder = Folder("duroviv-load-grids");
  const std::string file = (folder / "G1.grd").string();
  ASSERT_TRUE(duroviv::SaveGrids(file, Document().grid));
  const std::vector<GridBox> saved = Document().grid.grids;
  // The boxes are dropped after a copy was kept, so those found later can only have come from the
  // file.
  Document().grid.grids.clear();
  RefreshPanes();
  QAction* load = frame_->Action(kCmdLoadGrids);
  ASSERT_NE(load, nullptr);
  EXPECT_EQ(load->shortcut(), QKeySequence("Ctrl+L"));
  // The action's enabled state is refreshed by UpdateCommands, whereas CommandEnabled, used
  // further down, answers from the current state without it.
  frame_->UpdateCommands();
  EXPECT_TRUE(load->isEnabled());
  {
    t::ChooserScript choosers;
    choosers.Expect("Load grids", file);
    EXPECT_TRUE(Chord(Qt::Key_L, Qt::ControlModifier));
    ASSERT_EQ(choosers.Shown().size(), 1u);
    EXPECT_EQ(choosers.Shown()[0].request.defaultExtension, ".grd");
  }
  // Stops the test if boxes are missing, since the next line reads the fourth one by index.
  ASSERT_EQ(Document().grid.grids.size(), saved.size());
  EXPECT_DOUBLE_EQ(Document().grid.grids[3].right, saved[3].right);
  Document().zoomPercent = 50;
  view_->UpdateGeometry();
  RefreshPanes();
  QApplication::processEvents();
  t::SaveScreenshot(*frame_, "duroviv-frame-loaded-grids");
  // Not once the slide is analysed, nor in a run opened for viewing only.
  Analysis().analysed = true;
  EXPECT_FALSE(frame_->CommandEnabled(kCmdLoadGrids));
  Analysis().analysed = false;
  Document().viewOnly = true;
  EXPECT_FALSE(frame_->CommandEnabled(kCmdLoadGrids));
  Document().viewOnly = false;
}

// The image commands work on recordings just loaded, rotated or reloaded:
// the frames they read follow every new buffer (the sanitized build sees
// any read of a freed one).
TEST_F(GriddingView, ImageCommandsAfterALoadARotationAndAReload) {
  const fs::path root = Folder("duroviv-reload");
  fs::create_directories(root / "scan");
  WriteOwn(root / "scan" / "G2.1", Channel1Image());
  WriteOwn(root / "scan" / "G2.2", Channel2Image());
  // The layout file carries the name of the batch, B1, set below; the load is expected to return
  // 0, and it needs this file for that.
  WritePix(root / "Fab" / "B1.pix", PlateLayout(16));
  RunConfiguration& c = RunConfig();
  // The run configuration is shared by the whole process; this copy is put back at the end of the
  // test.
  const RunConfiguration saved = c;
  c.rootDir = root.string() + "/", c.scanDir = (root / "scan").string() + "/", c.kiv = "G2", c.batch = "B1";
  // The fields are filled in directly instead of by parsing a line, so the mark that a
  // configuration has been read is set by hand.
  c.parsed = true;
  Tcl_Interp* interp = ScriptInterpreter();
  RegisterScriptCommands(interp);
  const fs::path here = fs::current_path();
  // The script below saves h.txt under a relative name, so the working folder is moved to the
  // test's own folder and moved back at the end.
  fs::current_path(root);
  // Runs the same four scripts after each change of the buffers. The resize leaves the first
  // channel 300 wide and 280 high, which the rotation check relies on.
  auto commands = [&](const char* after) {
    for (const char* script :
         {"copycmp", "pixelset.loghistogram.save 3 h.txt", "image.resize 300 280 1", "image.binary"})
      EXPECT_EQ(Tcl_EvalEx(interp, script, -1, 0), TCL_OK) << after << ": " << script;
    EXPECT_EQ(Channel1Image().Width(), 300) << after;
  };
  // Frames over the recordings as an earlier run left them.
  BindImageFrames();
  ASSERT_EQ(ApplyRunConfiguration(), 0);
  commands("a load");
  QTimer::singleShot(50, [] {
    auto* dialog = qobject_cast<platform::ui::Dialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(t::ClickOn(*dialog, 1402));
    EXPECT_TRUE(t::ClickOn(*dialog, platform::IDOK));
  });
  ASSERT_TRUE(ClickToolButton(kCmdRotation));
  // The scripts left the image 300 by 280, so a quarter turn makes it 280 wide.
  EXPECT_EQ(Channel1Image().Width(), 280);
  commands("a rotation");
  // Reload is offered only for an analysed slide, so the mark is set and the tool bar refreshed
  // before the click.
  Analysis().analysed = true;
  frame_->UpdateCommands();
  ASSERT_TRUE(ClickToolButton(kCmdReload));
  // The width of the file on disk and not the 300 of the resize: the recording has been read anew.
  EXPECT_EQ(Channel1Image().Width(), layout_.width);
  commands("a reload");
  fs::current_path(here);
  c = saved;
}

TEST(DeveloperMode, TheStoredWordsHashTogglesIt) {
  const std::string word = "Qorvalt";
  const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(word), QCryptographicHash::Sha256).toHex();
  Modes() = RunModes();
  Gridding() = GriddingState();
  auto type = [](const std::string& s) {
    for (char c : s) FeedDeveloperWord(c);
  };
  MachineSetting("DeveloperWordHash", "");
  type(word);
  EXPECT_FALSE(Modes().developer) << "nothing unlocks without a stored hash";
  // Stored in capitals here and in small letters in the view's test: the comparison ignores the
  // case of the hash.
  MachineSetting("DeveloperWordHash", hash.toUpper().toStdString());
  type(word);
  EXPECT_TRUE(Modes().developer);
  type("Qorxalt");
  EXPECT_TRUE(Modes().developer) << "a wrong letter";
  // Stray letters in front do not spoil the word. The mode was on, so the complete word now
  // switches it off.
  type("xx" + word);
  EXPECT_FALSE(Modes().developer) << "typed again after the wrong letter";
  MachineSetting("DeveloperWordHash", "");
  Modes() = RunModes();
}

TEST(Preferences, PagesStoreWhenLeftAndCancelDropsThePageShown) {
  Settings() = AnalysisSettings();
  PreferencesSheet& sheet = Preferences();
  sheet.Prepare();
  sheet.show();
  QApplication::processEvents();
  EXPECT_EQ(sheet.CurrentPage(), 0) << "opens on Preprocessing";
  struct Spin {
    int page, id, low, high;
  };
  // Each spin box is driven past both ends and must stop at its limit: the radius given 100000
  // stays at 30, and given -5 it stays at 1.
  for (const Spin s : {Spin{0, kRadiusSpin, 1, 30}, Spin{1, kMinSizeSpin, 10, 500}, Spin{1, kMaxSizeSpin, 50, 500},
                       Spin{2, kFractionFromSpin, 10, 100}, Spin{2, kFractionToSpin, 10, 100},
                       Spin{2, kStandardDefaultSpin, 10, 100}}) {
    PreferencePage& page = sheet.Page(s.page);
    page.SetPos(s.id, 100000);
    EXPECT_EQ(page.GetPos(s.id), s.high) << s.id;
    page.SetPos(s.id, -5);
    EXPECT_EQ(page.GetPos(s.id), s.low) << s.id;
  }
  // Fills the pages from the settings again. Without it the limits set above would be stored as
  // the pages are left, and the smallest element size would be 10 instead of the 50 expected
  // below.
  sheet.Prepare();
  // The pages' tabs and the sheet's buttons, as a user reaches them.
  const auto page = [&sheet](int i) { EXPECT_TRUE(t::ClickTab(*sheet.findChild<QTabWidget*>(), i)) << i; };
  const auto press = [&sheet](QDialogButtonBox::StandardButton b) {
    EXPECT_TRUE(t::ClickOn(*sheet.findChild<QDialogButtonBox*>()->button(b)));
  };
  for (int i = 0; i < 4; ++i) {
    page(i);
    QApplication::processEvents();
    t::SaveScreenshot(sheet, "duroviv-preferences-" + sheet.Page(i).Title());
  }
  page(0);
  EXPECT_TRUE(t::TypeOver(sheet.Page(0), kRadius, "12"));
  EXPECT_TRUE(t::ClickToCheck(sheet.Page(0), kMedianFilter, false));
  // Changing to another page is what stores the page being left, so the radius and the filter can
  // be checked before any button is pressed.
  page(1);
  EXPECT_EQ(Settings().LevelingRadius, 12) << "stored when left";
  EXPECT_FALSE(Settings().MedianFilter);
  EXPECT_TRUE(t::TypeOver(sheet.Page(1), kMinSize, "77"));
  press(QDialogButtonBox::Cancel);
  EXPECT_EQ(Settings().MinElementSize, 50) << "the page shown is dropped";
  sheet.Prepare();
  sheet.show();
  page(3);
  EXPECT_TRUE(t::ClickToCheck(sheet.Page(3), kLog2Gray));
  EXPECT_FALSE(sheet.Page(3).IsItemChecked(kLog2Color));
  // OK stores the page still shown, which no change of page has stored yet.
  press(QDialogButtonBox::Ok);
  EXPECT_EQ(Settings().ColourMode, 2);
  // The sheet writes into the shared settings, so the defaults are put back for later tests.
  Settings() = AnalysisSettings();
}

}  // namespace
}  // namespace duroviv
