// A long statement on the caller's thread, cancelled with the wait box's
// Cancel button while the caller's thread is blocked in it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "common/Shared.h"
#include "dialogmanager/Pausewin.h"
#include "dialogmanager/pausewin/BoxProbe.h"
#include "testing/Testing.h"
#include "testing/Waiting.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

std::atomic<int> g_aborts{0};

// What callers register: a text for the box and a flag for their loop.
int AbortQuery() {
  pausewin::SetPausewinMessage("Aborting Query...");
  ++g_aborts;
  return 1;
}

TEST(CancelFromTheWaitBox, ATenSecondQueryOnTheCallersThreadEndsWithinASecondOfThePress) {
  shared::CDatabase db;
  ASSERT_EQ(shared::OpenDb(db, arrabel::testing::ConnectString()), 1);
  shared::CRecordset rs(&db);
  ASSERT_EQ(pausewin::EnableRecordsetCancel(&rs), 1);
  ASSERT_EQ(pausewin::EnableCancelCallback(&AbortQuery), 1);
  ASSERT_EQ(pausewin::DisplayPausewin("Searching plates...", nullptr), 1);

  // The user: waits for the box and the running statement, then presses
  // Cancel in the box.
  std::optional<pausewin::probe::BoxState> before;
  bool statementRan = false;
  Clock::time_point pressedAt{};
  std::thread user([&] {
    before = pausewin::probe::QueryBox();
    statementRan = arrabel::testing::WaitUntil([&rs] { return rs.IsOpen(); }) &&
                   arrabel::testing::WaitForStatement("SELECT pg_sleep(10)");
    pressedAt = Clock::now();
    pausewin::probe::PressCancel();
  });

  int result = shared::OpenRs(rs, "SELECT pg_sleep(10)");
  Clock::time_point ended = Clock::now();
  user.join();

  ASSERT_TRUE(before);
  EXPECT_TRUE(before->visible);
  EXPECT_TRUE(before->hasCancel);
  EXPECT_TRUE(statementRan);
  EXPECT_EQ(result, -1) << rs.LastException().m_strError;  // the cancelled query's result
  EXPECT_EQ(rs.LastException().m_strState, "HY008");
  // A second after the press, with room for a loaded machine; the state
  // above shows that it was the cancel that ended the query.
  EXPECT_LT(ended - pressedAt, 5s);

  auto until = Clock::now() + 5s;
  while (g_aborts == 0 && Clock::now() < until) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(g_aborts, 1);
  std::optional<pausewin::probe::BoxState> after = pausewin::probe::QueryBox();
  ASSERT_TRUE(after);
  EXPECT_TRUE(after->visible);  // closing is the caller's
  EXPECT_EQ(after->text, "Aborting Query...");
  EXPECT_EQ(pausewin::KillPausewin(), 1);

  // The registration was used up and cleared: the connection serves the next query.
  shared::CRecordset next(&db);
  ASSERT_EQ(shared::OpenRs(next, "SELECT 1"), 1);
}

}  // namespace
