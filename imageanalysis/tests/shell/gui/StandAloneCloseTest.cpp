// A stand-alone start ("$") that the user ends by closing the window, with
// no analysis run: the program ends with status 0, not as a failure.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "imageanalysis/duroviv/Frame.h"
#include "imageanalysis/duroviv/Services.h"
#include "imageanalysis/duroviv/Startup.h"

namespace duroviv {
namespace {

TEST(StandAlone, AUsersCloseWithoutAnAnalysisEndsWithStatusZero) {
  Modes() = RunModes();
  ASSERT_TRUE(InitInstance("$"));
  ASSERT_NE(MainFrame(), nullptr);
  EXPECT_TRUE(Modes().standAlone);
  QTimer::singleShot(0, [] { MainFrame()->close(); });
  QApplication::exec();
  EXPECT_EQ(ExitInstance(), 0);
}

}  // namespace
}  // namespace duroviv
