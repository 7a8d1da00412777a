// Library dialogs hosted in the main window's frames through the host
// operations that the dialog library receives at configuration.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <tuple>
#include <vector>

#include "dialogmanager/Hostrel.h"
#include "dialogs/Panelry.h"
#include "mainprogram/Hosting.h"
#include "mainprogram/Session.h"
#include "platform/core/Registry.h"
#include "platform/ui/DialogTemplate.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

using namespace platform::ui;
using arrabel::testing::BoxScript;
using arrabel::testing::PumpUntil;

namespace {

const DialogTemplate kSlidesTemplate{"Slides", 0, 0, {{1001, ControlKind::Label, "Slide Barcode:"}}};

// A modeless library dialog in the manner of the libraries: a frame from
// the host, registered in its dialog-manager slot, closing by giving both up.
class SlideDialog : public hostrel::CBaseDlg {
 public:
  // The frame number is copied to a local first, and after the delete request for the slot only
  // that local is used, so no member of this object is read once the dialog may be gone.
  explicit SlideDialog(int slot) : CBaseDlg(kSlidesTemplate), slot_(slot) {
    OnMessage(WM_CLOSE, [this](WPARAM, LPARAM) -> LRESULT {
      long frame = frame_;
      hostrel::CtrlDlg(hostrel::CtrlDeleteDialog, slot_, "");
      hostrel::DestroyMDIFrame(frame);
      return 0;
    });
  }
  // The frame must exist before Create, because the dialog window is made inside it, and Create
  // must succeed before the dialog is named as the frame's child and registered. A frame number of
  // zero or less means that no frame was given.
  bool Open(long flags = 0) {
    QWidget* frameWindow = nullptr;
    frame_ = hostrel::NewMDIFrame(&frameWindow, flags);
    if (frame_ <= 0 || !Create(frameWindow)) return false;
    hostrel::SetMDIChild(frame_, this);
    hostrel::SetMDIIcon(frame_, 1);
    hostrel::RegisterDlg(slot_, this, frameWindow);
    hostrel::SetDialogSize(this, frameWindow);
    frameWindow_ = frameWindow;
    return true;
  }
  QWidget* FrameWindow() const { return frameWindow_; }
  // Counts the call and yields 1 through the comma operator. The host's update request by slot
  // hands this 1 back, which a test below checks.
  int Update() override { return ++updates, 1; }
  void LocalFind() override { ++finds; }
  long Frame() const { return frame_; }
  int updates = 0;
  int finds = 0;

 private:
  int slot_;
  long frame_ = 0;
  QWidget* frameWindow_ = nullptr;
};

// Each test gets its own main window and a fresh configuration of the dialog library, whose frame
// requests go to that window through the four callbacks.
class Hosting : public ::testing::Test {
 protected:
  void SetUp() override {
    // With a current database the main window's first activation asks nothing.
    tessaly::SetCurrentDatabase(5, "Cust01", "05", "/data/cust01");
    window_ = std::make_unique<tessaly::MainWindow>();
    window_->resize(900, 700);
    window_->show();
    auto& cb = tessaly::Callbacks();
    // The window is passed as the host and the callbacks as the way to reach its frames. The
    // result must be 1, as a fatal failure here keeps the test body from running.
    ASSERT_EQ(ConfigureDialogs("Cust01", "05", "/data/cust01", "LabDB", 3, 7, window_.get(), &cb.newFrame,
                               &cb.destroyFrame, &cb.setChild, &cb.setIcon),
              1);
  }
  // The dialogs are killed and pending events run while the window still exists, because their
  // frames live inside it. Only then is the window released.
  void TearDown() override {
    hostrel::KillOpenDlgs();
    QApplication::processEvents();
    window_.reset();
  }
  std::unique_ptr<tessaly::MainWindow> window_;
};

}  // namespace

// A key the frame receives while it holds the focus itself reaches the
// dialog as WM_KEYDOWN and WM_KEYUP with the key code, and a character as
// WM_CHAR with its code and a repeat count of one.
TEST_F(Hosting, KeysOfTheFocusedFrameReachTheDialogAsMessages) {
  auto* dialog = new SlideDialog(hostrel::SlidesSlot);
  std::vector<std::tuple<unsigned, WPARAM, LPARAM>> received;
  // The handlers are installed before Open so that they are in place when the first key arrives.
  // Each one keeps its own copy of the message number.
  for (unsigned message : {WM_KEYDOWN, WM_KEYUP, WM_CHAR})
    dialog->OnMessage(message, [&received, message](WPARAM w, LPARAM l) -> LRESULT {
      received.emplace_back(message, w, l);
      return 0;
    });
  ASSERT_TRUE(dialog->Open());
  auto* frame = qobject_cast<QMdiSubWindow*>(dialog->FrameWindow());
  ASSERT_NE(frame, nullptr);
  QApplication::processEvents();
  struct Case {
    Qt::Key key;
    std::vector<std::tuple<unsigned, WPARAM, LPARAM>> messages;
  };
  // The expected order is key down, character, key up. Key_A is clicked without Shift, so the code
  // is 0x41 but the character is 'a'. F5 produces no text and therefore no WM_CHAR, while Return
  // gives '\r'.
  const Case cases[] = {
      {Qt::Key_A, {{WM_KEYDOWN, 0x41, 0}, {WM_CHAR, 'a', 1}, {WM_KEYUP, 0x41, 0}}},
      {Qt::Key_F5, {{WM_KEYDOWN, 0x74, 0}, {WM_KEYUP, 0x74, 0}}},
      {Qt::Key_Return, {{WM_KEYDOWN, 0x0D, 0}, {WM_CHAR, '\r', 1}, {WM_KEYUP, 0x0D, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // The frame itself has to hold the focus, not the dialog within it, or the clicks below would
    // test another path.
    frame->activateWindow();
    frame->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), frame);
    received.clear();
    QTest::keyClick(frame, c.key);
    EXPECT_EQ(received, c.messages);
  }
  // A key a control of the dialog leaves unhandled is not sent a second time.
  dialog->setFocus(Qt::OtherFocusReason);
  received.clear();
  QTest::keyClick(dialog, Qt::Key_F5);
  EXPECT_TRUE(received.empty());
}

TEST_F(Hosting, ConfigurationKeepsTheElevenArguments) {
  const panelry::Configuration& c = panelry::Config();
  EXPECT_TRUE(c.configured);
  EXPECT_EQ(c.database, "Cust01");
  EXPECT_EQ(c.customerId, "05");
  EXPECT_EQ(c.rootDir, "/data/cust01");
  EXPECT_EQ(c.dataSource, "LabDB");
  EXPECT_EQ(c.companyId, 3);
  EXPECT_EQ(c.userId, 7);
  // The window was passed in, but what is kept is its MDI area.
  EXPECT_EQ(c.mdiClient, static_cast<QWidget*>(window_->Area()));
  EXPECT_EQ(c.scanDir, "/data/cust01\\SCAN\\");
  // A search that may match only at position 0 is a test for a prefix, so what follows "PWD=" is
  // left uncompared.
  EXPECT_EQ(c.connect.rfind("DSN=LabDB;UID=" + c.user + ";PWD=", 0), 0u);
  EXPECT_EQ(GetOpenDlgCount(), 0);
}

TEST_F(Hosting, ScanFolderFollowsTheConfiguredScanPath) {
  platform::HKEY key;
  platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Brontel\\Arrabel\\Setup", 0,
                           platform::KEY_ALL_ACCESS, &key);
  // The variable in the stored path is expanded, then database name and scan folder are appended:
  // "%DATA%\" becomes "E:\Lab\", and with "Cust01" the result is "E:\Lab\Cust01\SCAN\".
  setenv("DATA", "E:\\Lab", 1);
  platform::RegSetStringValue(key, "ScanPath", "%DATA%\\");
  auto& cb = tessaly::Callbacks();
  ConfigureDialogs("Cust01", "05", "/data/cust01", "LabDB", 3, 7, window_.get(), &cb.newFrame, &cb.destroyFrame,
                   &cb.setChild, &cb.setIcon);
  EXPECT_EQ(panelry::Config().scanDir, "E:\\Lab\\Cust01\\SCAN\\");
  // An empty path counts as none, so the folder falls back to the one under the root directory.
  platform::RegSetStringValue(key, "ScanPath", "");
  ConfigureDialogs("Cust01", "05", "/data/cust01", "LabDB", 3, 7, window_.get(), &cb.newFrame, &cb.destroyFrame,
                   &cb.setChild, &cb.setIcon);
  EXPECT_EQ(panelry::Config().scanDir, "/data/cust01\\SCAN\\");
  // The value goes again because other tests in this file expect the folder under the root
  // directory.
  platform::RegDeleteValue(key, "ScanPath");
}

TEST_F(Hosting, DialogsAreFramedCascadedRefreshedFoundAndClosed) {
  auto* slides = new SlideDialog(hostrel::SlidesSlot);
  auto* plates = new SlideDialog(hostrel::PlatesSlot);
  auto* genes = new SlideDialog(hostrel::GenesSlot);
  ASSERT_TRUE(slides->Open());
  ASSERT_TRUE(plates->Open(FRAME_RESIZABLE));
  ASSERT_TRUE(genes->Open());
  EXPECT_EQ(GetOpenDlgCount(), 3);
  HostFrames& frames = window_->Frames();
  ASSERT_EQ(frames.FrameIds(), (std::vector<long>{1, 2, 3}));
  EXPECT_EQ(frames.Frame(1)->pos(), frames.CascadePosition(1));
  // Equal steps from frame 1 to 2 and from 2 to 3 show a regular cascade, and the next check rules
  // out a step of zero.
  EXPECT_EQ(frames.Frame(3)->pos() - frames.Frame(2)->pos(), frames.Frame(2)->pos() - frames.Frame(1)->pos());
  EXPECT_NE(frames.Frame(2)->pos(), frames.Frame(1)->pos());

  // These two operations address a dialog by its frame number, whereas CtrlDlg below addresses it
  // by its slot. The counters show that only the dialog meant was reached.
  tessaly::UpdateFrame(plates->Frame());
  tessaly::LocalFindFrame(plates->Frame());
  tessaly::LocalFindFrame(plates->Frame());
  EXPECT_EQ(plates->updates, 1);
  EXPECT_EQ(plates->finds, 2);
  EXPECT_EQ(slides->updates + slides->finds, 0);
  EXPECT_EQ(hostrel::CtrlDlg(hostrel::CtrlUpdate, hostrel::SlidesSlot, ""), 1);
  EXPECT_EQ(slides->updates, 1);

  // The user's close box only asks the dialog, which gives the frame back.
  frames.Frame(2)->close();
  // Closing takes effect through the event loop, so the test pumps events until the slot is free.
  ASSERT_TRUE(PumpUntil([&] { return !hostrel::IsDlgActive(hostrel::PlatesSlot); }));
  QApplication::processEvents();
  EXPECT_EQ(frames.FrameIds(), (std::vector<long>{1, 3}));
  auto* samples = new SlideDialog(hostrel::SamplesSlot);
  ASSERT_TRUE(samples->Open());
  EXPECT_EQ(samples->Frame(), 2);  // the freed number is reused
  // The position follows the frame number, not the order of opening: this dialog was opened fourth
  // but takes the place of number 2.
  EXPECT_EQ(frames.Frame(2)->pos(), frames.CascadePosition(2));

  frames.CascadeFrames();
  EXPECT_EQ(KillOpenDialogs(), 1);
  ASSERT_TRUE(PumpUntil([] { return GetOpenDlgCount() == 0; }));
  QApplication::processEvents();
  EXPECT_TRUE(frames.FrameIds().empty());
}

TEST(HostOperations, CombineWordsAndIgnoreUnknownFrames) {
  // The first argument fills the low word and the second the high word: 480 * 65536 + 640 =
  // 31457920.
  EXPECT_EQ(tessaly::MakeLong(640, 480), 480L * 65536 + 640);
  EXPECT_EQ(tessaly::SetIcon(99, 0), 1);
  EXPECT_EQ(tessaly::DestroyFrame(99), 0);
}
