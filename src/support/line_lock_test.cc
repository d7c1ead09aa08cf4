/*
 * Lets two locks on two handles of one file compete as two runs would. A fake tick clock stands in
 * for real waiting, so the tests can state exactly how many milliseconds a Hold took.
 */
#include "support/line_lock.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fake/fake_tick_clock.h"
#include "process_runner.h"

namespace {

class LineLockTest : public ::testing::Test {
 protected:
  HANDLE Open() {
    std::wstring strWide(m_strPath.begin(), m_strPath.end());
    return CreateFileW(strWide.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  void TearDown() override {
    CloseHandle(m_hFirst);
    CloseHandle(m_hSecond);
  }

  // The order of these members matters: the path needs the directory, and both handles need the
  // path.
  CFakeTickClock m_clock;
  CTempDir m_dir;
  std::string m_strPath = m_dir.File("cmd_window.txt");
  HANDLE m_hFirst = Open();
  HANDLE m_hSecond = Open();
};

TEST_F(LineLockTest, SecondHolderWaitsUntilTheFirstLetsGo) {
  CLineLock first, second;
  first.Hold(m_hFirst);
  ASSERT_TRUE(first.IsHeld());
  // Runs while second polls inside Hold, once 30 ms of fake time have passed.
  m_clock.After(30, [&] { first.Release(m_hFirst); });
  second.Hold(m_hSecond);
  EXPECT_TRUE(second.IsHeld());
  EXPECT_FALSE(second.IsGivenUp());
  EXPECT_EQ(30u, m_clock.WaitedMs());
  second.Release(m_hSecond);
  EXPECT_FALSE(second.IsHeld());
  first.Hold(m_hFirst);
  EXPECT_TRUE(first.IsHeld());
  EXPECT_EQ(30u, m_clock.WaitedMs());
}

TEST_F(LineLockTest, WaitThatRunsOutGivesUpHoldingForTheRestOfTheRun) {
  CLineLock first, second;
  first.Hold(m_hFirst);
  // first never lets go, so this polls in steps of 1 ms until kWaitMs is reached.
  second.Hold(m_hSecond);
  EXPECT_FALSE(second.IsHeld());
  EXPECT_TRUE(second.IsGivenUp());
  EXPECT_EQ(CLineLock::kWaitMs, m_clock.WaitedMs());
  // Even once the line is free again: one stalled run costs one wait.
  first.Release(m_hFirst);
  second.Hold(m_hSecond);
  EXPECT_FALSE(second.IsHeld());
  EXPECT_EQ(CLineLock::kWaitMs, m_clock.WaitedMs());
}

TEST_F(LineLockTest, ClosedHandleLetsTheLineGo) {
  CLineLock first, second;
  first.Hold(m_hFirst);
  CloseHandle(m_hFirst);
  // Keeps TearDown from closing the same handle twice.
  m_hFirst = INVALID_HANDLE_VALUE;
  second.Hold(m_hSecond);
  EXPECT_TRUE(second.IsHeld());
  EXPECT_EQ(0u, m_clock.WaitedMs());
}

}  // namespace
