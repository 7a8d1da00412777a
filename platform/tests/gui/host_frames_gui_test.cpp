// Host frames in the main window's MDI area, and the window messages that
// reach the dialogs inside them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <atomic>
#include <thread>

#include "platform/core/MessageBox.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/HostFrames.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

using namespace platform;
using namespace platform::ui;
using arrabel::testing::BoxScript;
using arrabel::testing::ClickOn;
using arrabel::testing::PumpUntil;
using arrabel::testing::TypeInto;
using arrabel::testing::TypeOver;

namespace {

using K = ControlKind;

// Puts dialogs and plain widgets into numbered frames of an MDI area and checks how frames,
// children and window messages work together. A frame is made first, then its child is created or
// attached under the frame's number, and fitting makes the frame take the child's size. Messages
// reach a child by being sent, which runs the handler before the call returns, or posted, which
// waits for the GUI thread's event loop; many checks therefore pump the loop until the effect
// shows. Closing a frame by its close box asks the child through WM_CLOSE, while destroying it
// from code does not.
enum { IDC_BARCODE = 1043, IDC_NAME = 1044, IDC_WELLS = 1045, IDC_APPLY = 1031, IDC_CLOSE = 1032 };

const DialogTemplate kPlateTemplate{"Plates",
                                    0,
                                    0,
                                    {
                                        {IDC_STATIC, K::Label, "Plate Barcode:"},
                                        {IDC_BARCODE, K::Edit, "", Uppercase},
                                        {IDC_STATIC, K::Label, "Plate Name:"},
                                        {IDC_NAME, K::Edit},
                                        {IDC_STATIC, K::Label, "Wells:"},
                                        {IDC_WELLS, K::Edit, "", EditNumber},
                                        {IDC_APPLY, K::DefaultButton, "&Apply"},
                                        {IDC_CLOSE, K::PushButton, "&Close"},
                                    }};

// A modeless dialog as the libraries host them: it closes by destroying its
// frame, and may refuse to close while it holds changes.
class PlateDialog : public Dialog {
 public:
  // Needs the number of its frame to close itself later, so the frame has to exist before the
  // dialog is constructed.
  PlateDialog(HostFrames& host, long frameId) : Dialog(kPlateTemplate), host_(host), frameId_(frameId) {
    // Notes the thread it runs on, so a test can show that a message posted by a worker is handled
    // on the GUI thread. The 1 it returns differs from the 0 of an unhandled message.
    OnMessage(WM_USER + 31, [this](WPARAM, LPARAM) -> LRESULT {
      refreshThread = std::this_thread::get_id();
      ++refreshes;
      return 1;
    });
    OnMessage(WM_USER + 32, [this](WPARAM, LPARAM) -> LRESULT {
      ++finds;
      return 1;
    });
    // Counts before it asks, so a request that is then refused is seen as well.
    OnMessage(WM_CLOSE, [this](WPARAM, LPARAM) -> LRESULT {
      ++closeRequests;
      Close();
      return 0;
    });
    OnCommand(IDC_CLOSE, [this] { Close(); });
    OnChange(IDC_NAME, [this] { modified = true; });
    OnCommand(IDC_APPLY, [this] {
      // A failed check leaves the dialog marked as changed, so closing it still asks.
      if (UpdateData(true)) modified = false;
    });
  }
  ~PlateDialog() override { ++*deletions; }

  // An unchanged dialog goes without a question, since the first condition already fails. With
  // changes, Cancel returns early and keeps both frame and dialog.
  void Close() {
    if (modified &&
        MessageBox("Would you like to apply changes to Plate: " + barcode, "Plates", MB_YESNOCANCEL) == IDCANCEL)
      return;
    host_.DestroyFrame(frameId_);
  }

  std::string barcode, name;
  int wells = 96;
  bool modified = false;
  int refreshes = 0, finds = 0, closeRequests = 0;
  std::thread::id refreshThread;
  bool windowGone = false;
  // Points to a counter outside the dialog, so it can be read after the deletion. It must be set
  // before the dialog goes, because the destructor writes through it.
  int* deletions = nullptr;

 protected:
  void DoDataExchange(DataExchange& dx) override {
    dx.Text(IDC_BARCODE, barcode);
    dx.MaxChars(barcode, 8);
    dx.Text(IDC_NAME, name);
    dx.Text(IDC_WELLS, wells);
    dx.MinMax(wells, 96, 384);
  }
  void PostNcDestroy() override {
    // Set before the base class is called, since by the framework's convention PostNcDestroy is
    // the place where a window may delete itself.
    windowGone = true;
    Dialog::PostNcDestroy();
  }

 private:
  // A reference, so the host has to outlive each dialog that it holds.
  HostFrames& host_;
  long frameId_;
};

QIcon Swatch(Qt::GlobalColor colour) {
  QPixmap p(16, 16);
  p.fill(colour);
  return QIcon(p);
}

// The window owns the area once it is the central widget, and the plain pointer just gives access
// to it. The area is declared before the host because the host is constructed from it.
struct MainWindow {
  MainWindow() : area(new QMdiArea), host(area) {
    window.setWindowTitle("Arrabel");
    window.setCentralWidget(area);
    window.resize(720, 520);
    window.show();
    // Icons are numbered from 1, so red is 1, dark green 2 and blue 3.
    host.SetImageList({Swatch(Qt::red), Swatch(Qt::darkGreen), Swatch(Qt::blue)});
  }
  // Destroys the frames while window, area and host are all still alive, as the children's
  // handlers may call the host.
  ~MainWindow() { host.DestroyAllFrames(); }
  QMainWindow window;
  QMdiArea* area;
  HostFrames host;
};

}  // namespace

// Follows one dialog through its whole life: launch, typing, a refused and an accepted apply,
// messages from another thread, a refused close and a final one.
TEST(HostFrames, DialogHostedInAFrameIsDrivenByIdAndAnswersAMessagePostedFromAWorker) {
  MainWindow main;
  int deletions = 0;

  // The library's launch: a frame, the dialog inside it, the child set, icon and size.
  QWidget* frameWindow = nullptr;
  long id = main.host.NewFrame(&frameWindow, 0);
  ASSERT_EQ(id, 1);
  ASSERT_NE(frameWindow, nullptr);
  EXPECT_FALSE(frameWindow->isVisible());  // created hidden
  auto* dlg = new PlateDialog(main.host, id);
  dlg->deletions = &deletions;
  // Becomes null when the dialog is deleted, which makes the deletion visible without touching the
  // dialog.
  QPointer<PlateDialog> alive(dlg);
  ASSERT_TRUE(dlg->Create(frameWindow));
  main.host.SetChild(id, dlg);
  main.host.SetIcon(id, 2);
  main.host.SetCaption(id, "Plates");
  HostFrames::FitFrameToChild(dlg, frameWindow);
  ASSERT_TRUE(PumpUntil([&] { return dlg->isVisible(); }));
  auto* frame = main.host.Frame(id);
  EXPECT_EQ(frame->contentsRect().size(), dlg->size());  // the client area holds the dialog exactly
  EXPECT_EQ(frame->pos(), QPoint(0, 0));
  EXPECT_EQ(main.host.FrameIdOf(dlg), id);

  // Typing and pressing by id; a validation message answered by the responder.
  TypeInto(*dlg, IDC_BARCODE, "p0001");
  EXPECT_EQ(dlg->ItemText(IDC_BARCODE), "P0001");
  TypeInto(*dlg, IDC_NAME, "Liver");
  EXPECT_TRUE(dlg->modified);
  // One below the lower bound of 96, so the apply is refused, the changed mark stays and the focus
  // returns to the wells.
  ASSERT_TRUE(TypeOver(*dlg, IDC_WELLS, "95"));
  {
    BoxScript boxes;
    boxes.Expect("Please enter an integer between 96 and 384.");
    ClickOn(*dlg, IDC_APPLY);
  }
  EXPECT_TRUE(dlg->modified);
  EXPECT_EQ(dlg->FocusedItem(), IDC_WELLS);
  ASSERT_TRUE(TypeOver(*dlg, IDC_WELLS, "384"));
  ClickOn(*dlg, IDC_APPLY);
  EXPECT_FALSE(dlg->modified);
  EXPECT_EQ(dlg->barcode, "P0001");
  EXPECT_EQ(dlg->wells, 384);

  // The refresh request, posted from another thread, runs on the GUI thread.
  std::atomic<bool> posted{false};
  std::thread worker([&] { posted = PostMessage(dlg, WM_USER + 31); });
  // The worker has ended before any event is processed here, so the count is read without a race
  // and must still be 0.
  worker.join();
  EXPECT_TRUE(posted);
  EXPECT_EQ(dlg->refreshes, 0);  // queued, not run by the worker
  ASSERT_TRUE(PumpUntil([&] { return dlg->refreshes == 1; }));
  EXPECT_EQ(dlg->refreshThread, std::this_thread::get_id());
  // The frame's refresh and find commands are sent: they run before the call returns.
  EXPECT_EQ(main.host.SendToChild(id, WM_USER + 31), 1);
  EXPECT_EQ(dlg->refreshes, 2);
  EXPECT_EQ(main.host.SendToChild(id, WM_USER + 32), 1);
  EXPECT_EQ(dlg->finds, 1);

  auto png = arrabel::testing::SaveScreenshot(main.window, "host_frame_dialog");
  EXPECT_TRUE(std::filesystem::exists(png));

  // The close box asks the dialog; one that holds changes may refuse.
  TypeInto(*dlg, IDC_NAME, "s");
  {
    BoxScript boxes;
    boxes.Expect("Would you like to apply changes to Plate: P0001", IDCANCEL);
    frame->close();
    // The close box does not call the dialog directly, so the request is waited for. After Cancel
    // the same frame must still be registered and visible.
    ASSERT_TRUE(PumpUntil([&] { return dlg->closeRequests == 1; }));
  }
  EXPECT_EQ(main.host.Frame(id), frame);
  EXPECT_TRUE(frame->isVisible());
  {
    BoxScript boxes;
    // No passes the early return and destroys the frame, and the dialog goes with it. The wait is
    // needed because the deletion may come in a later turn of the loop.
    boxes.Expect("Would you like to apply changes", IDNO);
    frame->close();
    ASSERT_TRUE(PumpUntil([&] { return alive.isNull(); }));
  }
  EXPECT_EQ(deletions, 1);
  EXPECT_EQ(main.host.Frame(id), nullptr);
  EXPECT_TRUE(main.host.FrameIds().empty());
  // A window that is gone takes no more messages.
  EXPECT_FALSE(PostMessage(dlg, WM_USER + 31));
}

// The position follows from the number, 20 pixels right and down for each step: 1 is at 0, 2 at
// 20, 3 at 40.
TEST(HostFrames, FramesTakeTheLowestFreeNumberAndItsCascadePosition) {
  MainWindow main;
  auto child = [](int w, int h) {
    auto* c = new QWidget;
    c->resize(w, h);
    return c;
  };
  std::vector<long> ids;
  for (int i = 0; i < 3; ++i) {
    QWidget* f = nullptr;
    ids.push_back(main.host.NewFrame(&f, 0));
    main.host.SetChild(ids.back(), child(200, 120));
  }
  EXPECT_EQ(ids, (std::vector<long>{1, 2, 3}));
  EXPECT_EQ(main.host.Frame(2)->pos(), QPoint(20, 20));
  EXPECT_EQ(main.host.Frame(3)->pos(), QPoint(40, 40));
  // With 1 and 3 still in use, the next frame gets 2, not 4, and with it the old place at 20, 20.
  main.host.DestroyFrame(2);
  QWidget* f = nullptr;
  EXPECT_EQ(main.host.NewFrame(&f, 0), 2);
  main.host.SetChild(2, child(200, 120));
  EXPECT_EQ(main.host.Frame(2)->pos(), QPoint(20, 20));

  // Icons: an index outside the image list leaves the icon as it was.
  EXPECT_EQ(main.host.SetIcon(1, 0), 1);
  EXPECT_TRUE(main.host.Frame(1)->windowIcon().isNull());
  EXPECT_EQ(main.host.SetIcon(1, 4), 1);
  EXPECT_TRUE(main.host.Frame(1)->windowIcon().isNull());
  EXPECT_EQ(main.host.SetIcon(1, 3), 1);
  EXPECT_FALSE(main.host.Frame(1)->windowIcon().isNull());
  EXPECT_EQ(main.host.DestroyFrame(99), 0);

  // Restore: from minimised back to normal, on top, where it was.
  for (long id : main.host.FrameIds()) HostFrames::FitFrameToChild(main.host.Child(id), main.host.Frame(id));
  QMdiSubWindow* first = main.host.Frame(1);
  // Read before minimising, because a minimised frame has a place of its own in the area.
  QPoint where = first->pos();
  first->showMinimized();
  ASSERT_TRUE(PumpUntil([&] { return first->isMinimized(); }));
  HostFrames::RestoreFrame(first);
  EXPECT_FALSE(first->isMinimized());
  EXPECT_EQ(first->pos(), where);
  EXPECT_EQ(main.area->activeSubWindow(), first);
  EXPECT_EQ(main.host.ActiveFrameId(), 1);
  main.host.CascadeFrames();
  // Cascading moves the frames but must lose none of them.
  EXPECT_EQ(main.area->subWindowList().size(), 3);
}

TEST(HostFrames, ResizableFramePostsItsClientSizeAndClosingTheMainWindowAsksNoChild) {
  MainWindow main;
  QWidget* frameWindow = nullptr;
  long id = main.host.NewFrame(&frameWindow, FRAME_RESIZABLE);
  auto* child = new QWidget;
  child->resize(300, 200);
  std::vector<LPARAM> sizes;
  int closes = 0;
  SetMessageHandler(child, WM_SIZE, [&](WPARAM w, LPARAM l) -> LRESULT {
    EXPECT_EQ(w, WPARAM(SIZE_RESTORED));
    sizes.push_back(l);
    return 0;
  });
  SetMessageHandler(child, WM_CLOSE, [&](WPARAM, LPARAM) -> LRESULT {
    ++closes;
    return 0;
  });
  main.host.SetChild(id, child);
  HostFrames::FitFrameToChild(child, frameWindow);
  // The condition never holds, so this simply runs the loop for 20 milliseconds. It lets the size
  // messages from the fitting arrive, and they are then cleared so that those recorded afterwards
  // come from the resize.
  PumpUntil([] { return false; }, std::chrono::milliseconds(20));
  sizes.clear();
  frameWindow->resize(frameWindow->size() + QSize(40, 30));
  ASSERT_TRUE(PumpUntil([&] { return !sizes.empty(); }));
  QSize client = main.host.Frame(id)->contentsRect().size();
  // The width is in the low half and the height in the high half: 300 + 40 by 200 + 30 gives 340
  // by 230.
  EXPECT_EQ(sizes.back(), MakeLong(client.width(), client.height()));
  EXPECT_EQ(client, QSize(340, 230));

  // Frames destroyed from code send no WM_CLOSE, so no child can hold up the end of the program
  // with a question.
  main.host.DestroyAllFrames();
  PumpUntil([] { return false; }, std::chrono::milliseconds(20));
  EXPECT_EQ(closes, 0);
  EXPECT_TRUE(main.host.FrameIds().empty());
}

TEST(WindowMessages, SentRunAtOncePostedLaterTimersTickAndAGoneWindowRefuses) {
  QWidget window;
  int handled = 0;
  SetMessageHandler(&window, WM_USER + 100, [&](WPARAM w, LPARAM l) -> LRESULT {
    ++handled;
    return static_cast<LRESULT>(w) + l;
  });
  // The answer 2 + 40 comes straight back, so the handler ran inside the call.
  EXPECT_EQ(SendMessage(&window, WM_USER + 100, 2, 40), 42);
  EXPECT_EQ(SendMessage(&window, WM_USER + 101), 0);  // no handler
  EXPECT_TRUE(PostMessage(&window, WM_USER + 100, 1, 1));
  // The posted message is still in the queue; only the sent one has been handled.
  EXPECT_EQ(handled, 1);
  ASSERT_TRUE(PumpUntil([&] { return handled == 2; }));

  // From a worker a sent message is queued, never waited for.
  LRESULT fromWorker = -1;
  std::thread([&] { fromWorker = SendMessage(&window, WM_USER + 100, 5, 5); }).join();
  // The handler would return 10, but the worker cannot have that result without waiting, so it
  // gets 0 and the message runs later.
  EXPECT_EQ(fromWorker, 0);
  ASSERT_TRUE(PumpUntil([&] { return handled == 3; }));

  int ticks = 0;
  SetMessageHandler(&window, WM_TIMER, [&](WPARAM id, LPARAM) -> LRESULT {
    EXPECT_EQ(id, 7u);
    ++ticks;
    return 0;
  });
  EXPECT_EQ(SetTimer(&window, 7, 5), 7u);
  ASSERT_TRUE(PumpUntil([&] { return ticks >= 3; }));
  EXPECT_TRUE(KillTimer(&window, 7));
  // The second call finds no such timer left and says so.
  EXPECT_FALSE(KillTimer(&window, 7));
  int after = ticks;
  // Six intervals of 5 milliseconds, time enough for a timer still running to tick again.
  PumpUntil([] { return false; }, std::chrono::milliseconds(30));
  EXPECT_EQ(ticks, after);

  // Messages still queued when the window stops taking them are dropped.
  EXPECT_TRUE(PostMessage(&window, WM_USER + 100));
  DetachMessageWindow(&window);
  EXPECT_FALSE(PostMessage(&window, WM_USER + 100));
  PumpUntil([] { return false; }, std::chrono::milliseconds(20));
  // Still 3: the message posted just before the window was detached never reached the handler.
  EXPECT_EQ(handled, 3);
  EXPECT_FALSE(IsMessageWindow(&window));
}

TEST(HostFrames, AFixedFrameTallerThanAWindowThatCannotGrowGivesWayToWhatItHolds) {
  MainWindow main;
  // As a maximized window on a small desktop: it has no more room to give.
  main.window.setFixedSize(main.window.size());
  ASSERT_TRUE(PumpUntil([&] { return main.window.isVisible(); }));
  // The part of the area in which frames are shown, and so the most that a frame can take up.
  const QSize room = main.area->viewport()->size();
  struct Case {
    const char* what;
    int height;     // the child's own height, against the room
    bool givesWay;  // whether its list can shrink to make it fit
  } cases[] = {
      {"one that fits", room.height() / 2, false},
      {"one taller than the room", room.height() + 200, true},
  };
  for (const Case& c : cases) {
    auto* child = new QWidget;
    auto* layout = new QVBoxLayout(child);
    // The list can shrink while the button keeps its height, so a lack of room comes out of the
    // list.
    layout->addWidget(new QListWidget);
    auto* button = new QPushButton("Close");
    layout->addWidget(button);
    child->resize(300, c.height);
    QWidget* frameWindow = nullptr;
    const long id = main.host.NewFrame(&frameWindow, 0);
    main.host.SetChild(id, child);
    HostFrames::FitFrameToChild(child, main.host.Frame(id));
    QApplication::processEvents();
    QMdiSubWindow* frame = main.host.Frame(id);
    EXPECT_TRUE(QRect(QPoint(0, 0), room).contains(frame->geometry()))
        << c.what << ": " << frame->width() << "x" << frame->height() << " in " << room.width() << "x" << room.height();
    // The child keeps its height when it fits and loses some when it does not; with 200 pixels too
    // many, the list has to give them up.
    EXPECT_EQ(child->height() < c.height, c.givesWay) << c.what;
    // The button's rectangle in the frame's coordinates; lying wholly inside the frame means that
    // it has not been pushed out at the bottom.
    const QRect shown(button->mapTo(frame, QPoint(0, 0)), button->size());
    EXPECT_TRUE(frame->rect().contains(shown)) << c.what;
    // A fixed size makes minimum and maximum equal, so a match shows that the window was not
    // enlarged to make room.
    EXPECT_EQ(main.window.size(), main.window.minimumSize()) << c.what;
    main.host.DestroyFrame(id);
    QApplication::processEvents();
  }
}
