// The main window's Navigator item: one window in slot 25 with frame icon 9;
// a second call restores it; a closed window frees its slot and the next
// one reads the session again.

#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "NavigatorFixture.h"
#include "dialogmanager/Hostrel.h"
#include "mainprogram/MainWindow.h"
#include "mainprogram/Session.h"
#include "platform/core/Exports.h"
#include "testing/TestingUi.h"

using namespace navtest;
using arrabel::testing::PumpUntil;

namespace {

TEST_F(NavigatorTest, TheMainWindowsItemOpensTheOneWindowAndRestoresIt) {
  tessaly::SetCurrentDatabase(4901, "Cust01", "01", "/data/cust01");
  tessaly::MainWindow window;
  window.resize(1000, 700);
  window.show();
  // The host operations as the post-logon configuration installs them.
  hostrel::NewFrameProc n = platform::ui::HostNewFrame;
  hostrel::DestroyFrameProc d = platform::ui::HostDestroyFrame;
  hostrel::SetChildProc c = platform::ui::HostSetChild;
  hostrel::SetIconProc i = platform::ui::HostSetIcon;
  ASSERT_EQ(hostrel::InitDialogManager(&n, &d, &c, &i), 1);

  ASSERT_TRUE(arrabel::testing::ClickMenu(window, {"Tools", "mnuToolsNavigator"}));
  ASSERT_EQ(hostrel::IsDlgActive(hostrel::NavigatorSlot), 1);
  auto* first = dynamic_cast<navigator::CNavigatorDlg*>(hostrel::GetDlg(hostrel::NavigatorSlot));
  ASSERT_NE(first, nullptr);
  platform::ui::HostFrames& frames = window.Frames();
  ASSERT_EQ(frames.FrameIds().size(), 1u);
  const long frameId = frames.FrameIds()[0];
  EXPECT_EQ(first->FrameId(), frameId);
  EXPECT_EQ(frames.Child(frameId), first);
  EXPECT_EQ(frames.Frame(frameId)->windowTitle().toStdString(), "Navigator");
  EXPECT_TRUE(frames.Frame(frameId)->isVisible());

  // Opened again through the list bar: the same window, restored.
  frames.Frame(frameId)->showMinimized();
  window.ListItemClicked("Navigator");
  EXPECT_EQ(hostrel::GetDlg(hostrel::NavigatorSlot), first);
  EXPECT_EQ(frames.FrameIds().size(), 1u);
  EXPECT_FALSE(frames.Frame(frameId)->isMinimized());
  EXPECT_EQ(navigator::NavigatorDialog(&window), 1);
  EXPECT_EQ(frames.FrameIds().size(), 1u);

  // Closing frees the slot; the next window reads the session anew.
  platform::ui::PostMessage(first, platform::ui::WM_CLOSE);
  ASSERT_TRUE(PumpUntil([] { return hostrel::IsDlgActive(hostrel::NavigatorSlot) == 0; }));
  EXPECT_TRUE(frames.FrameIds().empty());
  ConfigureSession("Q'", 7);
  ASSERT_TRUE(arrabel::testing::ClickMenu(window, {"Tools", "mnuToolsNavigator"}));
  auto* second = dynamic_cast<navigator::CNavigatorDlg*>(hostrel::GetDlg(hostrel::NavigatorSlot));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(navigator::Connection().customerId, "Q'");
  hostrel::KillOpenDlgs();
  PumpUntil([] { return hostrel::IsDlgActive(hostrel::NavigatorSlot) == 0; });
  EXPECT_EQ(hostrel::IsDlgActive(hostrel::NavigatorSlot), 0);
  tessaly::ClearCurrentDatabase();
}

// The library's DllCanUnloadNow, found by name in the export table as a
// set-up program would: 0 (S_OK) while no navigator window lives, 1 while one does.
TEST_F(NavigatorTest, CanUnloadNowFollowsTheLiveWindows) {
  platform::HMODULE module = platform::GetModuleHandle("Navigator");
  ASSERT_NE(module, nullptr);
  auto* canUnloadNow = platform::GetProcAddressAs<std::int32_t()>(module, "DllCanUnloadNow");
  ASSERT_NE(canUnloadNow, nullptr);
  // A window closed before this test goes with its deferred deletion.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(canUnloadNow(), 0);
  Open();
  EXPECT_EQ(canUnloadNow(), 1);
  Close();
  EXPECT_EQ(canUnloadNow(), 0);
}

}  // namespace
