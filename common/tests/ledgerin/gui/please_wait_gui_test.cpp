// The please-wait window of long server work, shown through the hook that
// the windowed layer installs.

#include <gtest/gtest.h>

#include <QApplication>

#include "common/Ledgerin.h"
#include "platform/ui/DialogParts.h"
#include "platform/ui/PleaseWaitWindow.h"
#include "testing/TestingUi.h"

namespace {

// Checks that a CPleaseWait object puts up a window through the installed factory, passes its
// texts on to it, and takes it down when it is destroyed. The helper scans the application's
// top-level widgets for a visible window of the right type, so null means that nothing is shown.
// The test keeps one object alive in an inner block and looks again after the block.
platform::ui::PleaseWaitWindow* ShownWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* p = dynamic_cast<platform::ui::PleaseWaitWindow*>(w); p && p->isVisible()) return p;
  return nullptr;
}

TEST(PleaseWait, BorderlessWindowShowsEachTextWhileTheObjectLives) {
  ledgerin::PleaseWaitFactory previous = ledgerin::SetPleaseWaitFactory(&platform::ui::ShowPleaseWaitWindow);
  {
    ledgerin::CPleaseWait wait;
    platform::ui::PleaseWaitWindow* window = ShownWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Text(), "");
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    // The expected size is in dialog units, which depend on the window's font, so it is converted
    // instead of fixed in pixels.
    const platform::ui::DialogBaseUnits units(window->font());
    EXPECT_EQ(window->size(), QSize(units.X(187), units.Y(37)));
    wait.SetText("Creating database Cust02...");
    EXPECT_EQ(window->Text(), "Creating database Cust02...");
    wait.SetText("Loading template");
    EXPECT_EQ(window->Text(), "Loading template");
    arrabel::testing::SaveScreenshot(*window, "please_wait");
  }
  QApplication::processEvents();
  EXPECT_EQ(ShownWindow(), nullptr);
  // The previous factory must be back before the next object is built, or that one would use the
  // window factory too.
  ledgerin::SetPleaseWaitFactory(previous);

  // Without a windowed layer the text is kept and nothing is shown.
  ledgerin::CPleaseWait quiet;
  quiet.SetText("x");
  EXPECT_EQ(quiet.Text(), "x");
  EXPECT_EQ(ShownWindow(), nullptr);
}

}  // namespace
