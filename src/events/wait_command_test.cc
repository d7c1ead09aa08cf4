/*
 * Runs the whole wait flow on the fixture's fake server and clock, then compares the complete
 * output text and the return value. The events that count are posted from a clock callback, so
 * they arrive while the wait is already running.
 */
#include "events/wait_command.h"

#include <gtest/gtest.h>

#include "wait_events_fixture.h"

namespace {

class WaitCommandTest : public CWaitEventsTest {};

TEST_F(WaitCommandTest, HeadingThenTheWaitForTheCommandLinesJobs) {
  ProgramOptions options;
  options.ids = {L"a1", L"b2"};
  options.times = 9;
  // This early event must leave no trace: the expected output names b2 once, from the callback.
  PostOutgoingRemoved(L"b2");
  // The flow's objects exist only once it runs: post from inside the wait.
  m_clock.After(1000, [&] {
    PostOutgoingRemoved(L"b2");
    PostOutgoingRemoved(L"a1");
  });
  EXPECT_EQ(0, RunWaitOperation(options));
  EXPECT_EQ("\nWaiting for the Fax Server events:\n" + kTimeoutValue + Removed("Outgoing", "b2") +
                Removed("Outgoing", "a1"),
            Output());
  EXPECT_EQ((JobIdList{L"a1", L"b2"}), options.ids) << "the command line's list stays as it was";
  // No server connection may outlive the wait.
  EXPECT_EQ(0, m_fake.ConnectedServers());
}

TEST_F(WaitCommandTest, CountTsidAndDeviceComeFromTheCommandLine) {
  ProgramOptions options;
  options.events = {EventOutgoingJobCompleted};
  options.times = 2;
  options.tsid = L"12";
  options.device = L"1";
  m_clock.After(1000, [&] {
    PostOutgoingChanged(L"o1", fjsCOMPLETED);
    PostOutgoingChanged(L"o2", fjsCOMPLETED);
  });
  // The ping-pong stop gives 1, where the finished job list above gives 0.
  EXPECT_EQ(1, RunWaitOperation(options));
  EXPECT_EQ("\nWaiting for the Fax Server events:\n" + kTimeoutValue +
                Changed("Outgoing", "o1", "completed", "No extended status value.", 0) +
                Changed("Outgoing", "o2", "completed", "No extended status value.", 0) +
                "Stop ping pong after 1 times.\n",
            Output());
}

}  // namespace
