// The import's result files as a reader sees them while the import runs.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "dataimport/gathrin/TextFile.h"
#include "dataimport/tests/unit/Fixture.h"

using gathrin_test::FixtureFolder;
using gathrin_test::ReadBytes;

namespace {

TEST(TextWriter, HeldLinesReachTheFileOnFlushAndCloseAndNoneIsLost) {
  const std::string path = (FixtureFolder() / "held.log").string();
  gathrin::TextWriter writer;
  ASSERT_TRUE(writer.Create(path, nullptr));
  // A clock at zero, as the steady clock is on a machine just booted.
  std::chrono::steady_clock::time_point now{};
  writer.SetClock([&now] { return now; });
  writer.SetFlushInterval(std::chrono::hours(1));
  // The first line is flushed at once; the next ones wait for the interval.
  ASSERT_TRUE(writer.Write("one\n", nullptr));
  EXPECT_EQ(ReadBytes(path), "one\r\n");
  now += std::chrono::minutes(59);
  ASSERT_TRUE(writer.Write("two\n", nullptr));
  EXPECT_EQ(ReadBytes(path), "one\r\n");
  ASSERT_TRUE(writer.Flush(nullptr));
  EXPECT_EQ(ReadBytes(path), "one\r\ntwo\r\n");
  ASSERT_TRUE(writer.Write("three\n", nullptr));
  EXPECT_EQ(ReadBytes(path), "one\r\ntwo\r\n");
  // An interval after the last flush the next write flushes by itself.
  now += std::chrono::hours(1);
  ASSERT_TRUE(writer.Write("four\n", nullptr));
  EXPECT_EQ(ReadBytes(path), "one\r\ntwo\r\nthree\r\nfour\r\n");
  ASSERT_TRUE(writer.Write("five\n", nullptr));
  writer.Close();
  EXPECT_EQ(ReadBytes(path), "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\n");
  EXPECT_FALSE(writer.Flush(nullptr));
}

}  // namespace
