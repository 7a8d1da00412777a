/*
 * Checks events shared between handles, threads and processes, and one unnamed event. Each test
 * creates its own event, so the only state that could pass between tests is the event pump, which
 * the last test installs and takes away again. Where a set has to arrive during a wait, it comes
 * from a second thread or a helper process, since the waiting call blocks its own thread.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/core/Event.h"
#include "platform/core/EventPump.h"
#include "platform/tests/unit/TestPrograms.h"
#include "testing/Testing.h"

using namespace platform;
using arrabel::testing::RunProgram;

namespace {

// The process id keeps two runs at the same time from meeting in one named event.
std::string UniqueName(const std::string& base) {
  return base + "." + std::to_string(getpid());
}

}  // namespace

TEST(NamedEvents, ManualResetEventStaysSetUntilReset) {
  std::string name = UniqueName("RvuvWmucijsm\\Cancel");
  Event first = Event::Create(name, true, false);
  ASSERT_TRUE(first);
  EXPECT_FALSE(first.AlreadyExisted());
  EXPECT_FALSE(first.IsSet());
  EXPECT_EQ(first.Wait(0), WAIT_TIMEOUT);

  // The second party opens it as it is; its own arguments do not count.
  Event second = Event::Create(name, true, true);
  ASSERT_TRUE(second);
  EXPECT_TRUE(second.AlreadyExisted());
  EXPECT_FALSE(second.IsSet());

  // Both handles stand for one event: a set through second shows through first. Neither wait
  // clears it, so the INFINITE wait returns at once instead of hanging.
  ASSERT_TRUE(second.Set());
  EXPECT_TRUE(first.IsSet());
  EXPECT_EQ(first.Wait(0), WAIT_OBJECT_0);
  EXPECT_EQ(first.Wait(INFINITE), WAIT_OBJECT_0);
  ASSERT_TRUE(first.Reset());
  EXPECT_FALSE(second.IsSet());

  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(second.Wait(80), WAIT_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(80));
}

TEST(NamedEvents, AutomaticEventWakesOneWaitAndClears) {
  // Automatic reset, but set from the start: the first Wait(0) takes the signal and the second
  // finds it gone.
  Event e = Event::Create(UniqueName("auto"), false, true);
  ASSERT_TRUE(e);
  EXPECT_EQ(e.Wait(0), WAIT_OBJECT_0);
  EXPECT_EQ(e.Wait(0), WAIT_TIMEOUT);
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    e.Set();
  });
  EXPECT_EQ(e.Wait(5000), WAIT_OBJECT_0);
  setter.join();
  EXPECT_FALSE(e.IsSet());
}

TEST(NamedEvents, AnEventEndsWithItsLastHolder) {
  std::string name = UniqueName("MSDEEvent");
  EXPECT_FALSE(Event::Open(name));
  {
    Event e = Event::Create(name, true, false);
    e.Set();
    Event opened = Event::Open(name);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened.IsSet());
  }
  // Both handles ended with the block, so the name is free again and the next Create starts a new
  // event.
  EXPECT_FALSE(Event::Open(name));
  Event again = Event::Create(name, true, false);
  EXPECT_FALSE(again.AlreadyExisted());
  EXPECT_FALSE(again.IsSet());  // a set event does not outlive its holders
}

TEST(NamedEvents, AnotherProcessWaitsForTheSetAndTimesOut) {
  std::string name = UniqueName("setup-done");
  Event e = Event::Create(name, true, false);
  ASSERT_TRUE(e);
  std::string output;
  int waited = -1;
  // RunProgram blocks until the helper ends, so it runs on its own thread; waited and output are
  // read only after join.
  std::thread child([&] { waited = RunProgram({HelperProgram(), "event-wait", name, "10000"}, &output); });
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  ASSERT_TRUE(e.Set());
  child.join();
  EXPECT_EQ(waited, 0) << output;

  // The helper exits with 0 when its wait sees the set and with 1 when the wait times out.
  e.Reset();
  EXPECT_EQ(RunProgram({HelperProgram(), "event-wait", name, "100"}), 1);
}

TEST(NamedEvents, ASetByAnotherProcessWakesThisOneEvenWhenItDies) {
  for (bool crash : {false, true}) {
    std::string name = UniqueName(crash ? "crash" : "plain");
    Event e = Event::Create(name, true, false);
    ASSERT_TRUE(e);
    std::thread child([&] {
      std::vector<std::string> argv = {HelperProgram(), "event-set", name};
      if (crash) argv.push_back("crash");
      RunProgram(argv);
    });
    EXPECT_EQ(e.Wait(10000), WAIT_OBJECT_0) << "crash " << crash;
    child.join();
    // The child's handle went with it; this one still holds the event.
    EXPECT_TRUE(Event::Open(name).IsSet());
  }
}

TEST(NamedEvents, PumpingWaitProcessesEventsUntilSet) {
  std::atomic<int> pumped{0};
  SetEventPump(
      [&](int ms) {
        ++pumped;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      },
      [] { return true; });
  Event logon = Event::Create("", true, false);  // unnamed, as the logon's
  ASSERT_TRUE(logon);
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    logon.Set();
  });
  EXPECT_EQ(logon.WaitPumping(INFINITE), WAIT_OBJECT_0);
  setter.join();
  EXPECT_EQ(logon.WaitPumping(0), WAIT_OBJECT_0);
  logon.Reset();
  EXPECT_EQ(logon.WaitPumping(30), WAIT_TIMEOUT);
  // The pump holds a reference to the local counter, so it has to go before the test returns.
  SetEventPump(nullptr, nullptr);
  // The pump sleeps for the whole time it is given, so three or more calls in about 90 ms of
  // waiting show that WaitPumping waits in short slices.
  EXPECT_GT(pumped.load(), 2);
}
