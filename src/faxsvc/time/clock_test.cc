/*
 * Drives the timer queue with a manual clock, so deadlines and order can be checked exactly
 * without waiting. Callbacks record what ran and when. The tests cover both ways of running
 * timers: moving time forward, and RunDueTimers with time standing still.
 */
#include "faxsvc/time/clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace faxsvc {
namespace {

TEST(ClockTest, TimersRunAtTheirDeadlinesInOrder) {
  CManualClock clock(1000);
  std::vector<std::string> ran;
  clock.Schedule(30, [&] { ran.push_back("30 at " + std::to_string(clock.NowMs())); });
  clock.Schedule(10, [&] { ran.push_back("10 at " + std::to_string(clock.NowMs())); });
  // Same deadline: the order they were set in.
  clock.Schedule(10, [&] {
    ran.push_back("10b at " + std::to_string(clock.NowMs()));
    clock.Schedule(5, [&] { ran.push_back("nested at " + std::to_string(clock.NowMs())); });
  });
  CClock::TimerId nCancelled = clock.Schedule(20, [&] { ran.push_back("cancelled"); });
  clock.Cancel(nCancelled);
  clock.Cancel(nCancelled);
  EXPECT_EQ(10, clock.MsUntilNextTimer());
  // The target is 1029: both timers at 1010 run, then the nested one at 1010 + 5 = 1015, and the
  // one at 1030 stays waiting with 1 ms left.
  clock.Advance(29);
  EXPECT_EQ((std::vector<std::string>{"10 at 1010", "10b at 1010", "nested at 1015"}), ran);
  EXPECT_EQ(1029, clock.NowMs());
  EXPECT_EQ(1, clock.MsUntilNextTimer());
  clock.Advance(1);
  EXPECT_EQ("30 at 1030", ran.back());
  EXPECT_EQ(-1, clock.MsUntilNextTimer());
}

TEST(ClockTest, AdvanceUntilStopsWhenTheConditionHolds) {
  CManualClock clock(0);
  int nCount = 0;
  // The lambda schedules itself through this variable, so the variable must outlive the clock's
  // use of it.
  std::function<void()> tick = [&] {
    ++nCount;
    clock.Schedule(100, tick);
  };
  clock.Schedule(100, tick);
  EXPECT_TRUE(clock.AdvanceUntil([&] { return nCount == 3; }));
  EXPECT_EQ(300, clock.NowMs());
  // The limit is 300 + 1000 = 1300, so ten more ticks run, at 400 to 1300, which makes 13.
  EXPECT_FALSE(clock.AdvanceUntil([&] { return nCount == 100; }, 1000));
  EXPECT_EQ(13, nCount);
}

TEST(ClockTest, ADueTimerRunsWithRunDueTimers) {
  CManualClock clock(0);
  bool bRan = false;
  clock.Schedule(0, [&] { bRan = true; });
  EXPECT_EQ(0, clock.MsUntilNextTimer());
  clock.RunDueTimers();
  EXPECT_TRUE(bRan);
  EXPECT_EQ(0u, clock.PendingTimers());
}

TEST(ClockTest, ATimerThatSetsItselfAgainAtOnceWaitsForTheNextTurn) {
  CManualClock clock(0);
  int nTicks = 0;
  bool bOther = false;
  std::function<void()> tick = [&] {
    ++nTicks;
    clock.Schedule(0, tick);
  };
  clock.Schedule(0, tick);
  clock.Schedule(0, [&] { bOther = true; });
  clock.RunDueTimers();
  // The second tick is already due but was set during the turn, so it waits.
  EXPECT_EQ(1, nTicks);
  EXPECT_TRUE(bOther) << "a timer set before the turn still runs in it";
  EXPECT_EQ(0, clock.MsUntilNextTimer());
  clock.RunDueTimers();
  EXPECT_EQ(2, nTicks);
}

}  // namespace
}  // namespace faxsvc
