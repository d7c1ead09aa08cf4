/*
 * Drives CFaxServiceClientWaitEvents against a fake fax service and a simulated clock, checking
 * exit codes, printed lines, elapsed time and the caller's lists. Events are posted before
 * WaitForEvents, or from clock callbacks that run while it is pumping messages. The cases cover
 * the time-out, job-ID mode, ID matching, a lost service, connecting and disconnecting, and the
 * nested wait for a busy device.
 */
#include "events/fax_service_client_wait_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com_error_capture.h"
#include "server_connection/com_error_report.h"
#include "wait_events_fixture.h"

namespace {

class WaitForEventsTest : public CWaitEventsTest {};

// No event is posted, so the timer message is what ends the loop: the time-out branch prints its
// line, disconnects and posts quit code 1.
TEST_F(WaitForEventsTest, SixtySecondsWithoutAMessageEndTheWaitWithOne) {
  EventKindList eventKinds = {EventOutgoingJobRemoved};
  CFaxServiceClientWaitEvents wait(nullptr, &eventKinds, 1, nullptr, nullptr);
  EXPECT_EQ(1, wait.WaitForEvents());
  EXPECT_EQ(kTimeoutValue + kTimeout, Output());
  EXPECT_EQ(100u + 60000u, Elapsed());
  EXPECT_EQ(0, m_fake.AdvisedSinks()) << "the time-out disconnects the events";
}

// The gaps are 59 seconds each, just under the limit. The timer restarts at 59000 and 118000, so
// the wait ends at 178000; a timer set only once would have fired at 60000.
TEST_F(WaitForEventsTest, EveryMessageStartsTheTimeOutAgain) {
  EventKindList eventKinds;
  CFaxServiceClientWaitEvents wait(nullptr, &eventKinds, 1, nullptr, nullptr);
  m_clock.After(59000, [&] { Post(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBADDED, L"a1"); });
  m_clock.After(118000, [&] { PostOutgoingChanged(L"a1", fjsINPROGRESS, fjesDIALING); });
  EXPECT_EQ(1, wait.WaitForEvents());
  EXPECT_EQ(kTimeoutValue + "Outgoing job a1 was added\n" +
                Changed("Outgoing", "a1", "in progress", "The device is dialing a fax number.", 0) + kTimeout,
            Output());
  EXPECT_EQ(100u + 118000u + 60000u, Elapsed());
}

// A count of 1 does not end this wait at the first removal: with a job list, the emptying of the
// list decides.
TEST_F(WaitForEventsTest, JobIdModeEndsWhenTheLastListedJobIsRemoved) {
  JobIdList jobIds = {L"a1", L"b2"};
  EventKindList eventKinds;
  CFaxServiceClientWaitEvents wait(&jobIds, &eventKinds, 1, nullptr, nullptr);
  PostOutgoingRemoved(L"c3");  // not waited for
  PostOutgoingRemoved(L"a1");
  // By now the two removals posted earlier have been handled, so the caller's own list shows the
  // change while the wait is still running.
  m_clock.After(30000, [&] {
    EXPECT_EQ(JobIdList{L"b2"}, jobIds) << "the first removal keeps the wait going";
    PostOutgoingRemoved(L"b2");
    // Queued behind the removal that ends the wait. StopWaiting has disconnected the events by
    // then, so d4 must not appear in the output.
    PostOutgoingRemoved(L"d4");
  });
  EXPECT_EQ(0, wait.WaitForEvents());
  EXPECT_EQ(kTimeoutValue + Removed("Outgoing", "c3") + Removed("Outgoing", "a1") + Removed("Outgoing", "b2"),
            Output());
  EXPECT_TRUE(jobIds.empty());
  EXPECT_EQ(0, m_fake.AdvisedSinks());
}

// The Inbox message has a TSID that a ping-pong would answer. With a job list the removal is only
// reported: nothing is submitted and the archive is not even opened.
TEST_F(WaitForEventsTest, JobIdModeAnswersNoFaxThatArrives) {
  CFakeIncomingMessageData& message = m_fake.AddInboxMessage(L"m1");
  message.TSID = L"12";
  JobIdList jobIds = {L"a1"};
  EventKindList eventKinds;
  CFaxServiceClientWaitEvents wait(&jobIds, &eventKinds, 1, nullptr, nullptr);
  PostIncomingRemoved(L"m1");
  PostOutgoingRemoved(L"a1");
  EXPECT_EQ(0, wait.WaitForEvents());
  EXPECT_EQ(kTimeoutValue + Removed("Incoming", "m1") + Removed("Outgoing", "a1"), Output());
  EXPECT_EQ(0, m_fake.Submissions());
  EXPECT_EQ(0, m_fake.CountCalls("IFaxFolders.get_IncomingArchive"));
}

TEST_F(WaitForEventsTest, DecimalIdStandsForTheServicesHexadecimalOne) {
  JobIdList jobIds = {L"144619370331950832"};
  EventKindList eventKinds;
  CFaxServiceClientWaitEvents wait(&jobIds, &eventKinds, 1, nullptr, nullptr);
  PostOutgoingRemoved(L"201ca8d1446cef0");
  EXPECT_EQ(0, wait.WaitForEvents());
  EXPECT_EQ(kTimeoutValue + Removed("Outgoing", "201ca8d1446cef0"), Output());
}

// The decimal reading is padded to nine digits, which is why 255 matches "0000000ff" and not "ff".
// "12a4" is read as 1204, hexadecimal 4b4. Capital hexadecimal digits fail because the text
// comparison is case-sensitive, and a null ID counts as empty text.
TEST_F(WaitForEventsTest, JobIdMatchesTheTextOrItsDecimalReading) {
  struct Case {
    const wchar_t* szListed;
    const wchar_t* szJobId;
    bool bMatches;
  } cases[] = {
      {L"201ca8d1446cef0", L"201ca8d1446cef0", true},
      {L"144619370331950832", L"201ca8d1446cef0", true},
      {L"255", L"0000000ff", true},
      {L"255", L"ff", false},
      {L"12a4", L"0000004b4", true},  // a letter counts as a 0 digit
      {L"201CA8D1446CEF0", L"201ca8d1446cef0", false},
      {L"", L"000000000", true},
      {L"a1", nullptr, false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.bMatches, JobIdMatches(c.szListed, c.szJobId)) << c.szListed;
}

// A listed status takes a job off the list just as a removal does. The count of 7 has no effect:
// two matching changes empty the list and end the wait.
TEST_F(WaitForEventsTest, JobIdModeTakesAJobOffForTheStatusOfAListedKind) {
  JobIdList jobIds = {L"a1", L"b2"};
  EventKindList eventKinds = {EventOutgoingJobRetrying, EventOutgoingJobRetriesExceeded};
  CFaxServiceClientWaitEvents wait(&jobIds, &eventKinds, 7, nullptr, nullptr);
  PostOutgoingChanged(L"a1", fjsRETRYING, fjesBUSY);
  PostOutgoingChanged(L"b2", fjsRETRYING | fjsPAUSED, fjesBUSY);  // not exactly retrying
  m_clock.After(1000, [&] {
    // The combined status of b2 was printed but did not take the job off, since the status has to
    // equal fjsRETRYING exactly.
    EXPECT_EQ(JobIdList{L"b2"}, jobIds);
    PostOutgoingChanged(L"b2", fjsRETRIES_EXCEEDED, fjesBUSY);
  });
  EXPECT_EQ(0, wait.WaitForEvents());
  EXPECT_EQ(kTimeoutValue + Changed("Outgoing", "a1", "retrying", "The device encountered a busy signal.", 0) +
                Changed("Outgoing", "b2", "paused, retrying", "The device encountered a busy signal.", 0) +
                Changed("Outgoing", "b2", "retries exceeded", "The device encountered a busy signal.", 0),
            Output());
}

// The failure comes from retrieving messages, not from a handler, so WaitForEvents throws a
// _com_error carrying the service's description instead of returning a code.
TEST_F(WaitForEventsTest, ServiceThatGoesAwayEndsTheWaitWithItsComError) {
  EventKindList eventKinds;
  CFaxServiceClientWaitEvents wait(nullptr, &eventKinds, 1, nullptr, nullptr);
  Post(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBADDED, L"a1");
  m_clock.After(5000, [&] { m_fake.BreakConnections(RPC_S_SERVER_UNAVAILABLE_HR, L"The fax service went away."); });
  _com_error error = Raised([&] { wait.WaitForEvents(); });
  EXPECT_EQ(
      L"_com_error. HRESULT message is: \"The RPC server is unavailable.\" (0x800706ba)The fax service went away.",
      TopLevelComErrorReport(error));
  EXPECT_EQ(kTimeoutValue + "Outgoing job a1 was added\n", Output()) << "the event that came first still counts";
  // The wait ends at the break itself, without running on to the time-out.
  EXPECT_EQ(100u + 5000u, Elapsed());
}

// The inner block makes the destructor run before the second count. StopWaiting has already
// disconnected the events, so the destructor's own disconnect must add no Unadvise call.
TEST_F(WaitForEventsTest, StoppedWaitDoesNotUnadviseAgainWhenDestroyed) {
  {
    JobIdList jobIds = {L"a1"};
    EventKindList eventKinds;
    CFaxServiceClientWaitEvents wait(&jobIds, &eventKinds, 1, nullptr, nullptr);
    PostOutgoingRemoved(L"a1");
    EXPECT_EQ(0, wait.WaitForEvents());
    EXPECT_EQ(1, m_fake.CountCalls("IConnectionPoint.Unadvise"));
  }
  EXPECT_EQ(1, m_fake.CountCalls("IConnectionPoint.Unadvise"));
  EXPECT_EQ(0, m_fake.ConnectedServers());
}

// The client connects before the events do, so the throwing constructor has to give that
// connection back. No output is expected because the first line is printed by WaitForEvents, which
// is never reached.
TEST_F(WaitForEventsTest, ConstructionFailsWhenTheEventsCannotBeConnected) {
  m_fake.Fail("IFaxServer.ListenToServerEvents", E_ACCESSDENIED);
  EventKindList eventKinds;
  EXPECT_EQ(E_ACCESSDENIED, ErrorOf([&] { CFaxServiceClientWaitEvents wait(nullptr, &eventKinds, 1, nullptr, nullptr); }));
  EXPECT_EQ(0, m_fake.ConnectedServers()) << "both connections ended";
  EXPECT_EQ("", Output());
}

// In progress and added are not among the kinds the nested wait looks for, so they are printed and
// the wait goes on. The change to retrying ends it, and the removal of b2 queued behind it goes
// unreported.
TEST_F(WaitForEventsTest, BusyDeviceWaitEndsAtTheFirstStoppedJobAndAnswersTrue) {
  CFaxServiceClient client(OutputNone);
  // Events reach the wait's own connection once it listens.
  m_clock.After(1000, [&] {
    PostOutgoingChanged(L"a1", fjsINPROGRESS, fjesTRANSMITTING, 2);
    Post(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBADDED, L"b2");
    PostOutgoingChanged(L"a1", fjsRETRYING, fjesNO_ANSWER, 2);
    PostOutgoingRemoved(L"b2");
  });
  EXPECT_TRUE(client.OnFaxDeviceBusy());
  EXPECT_EQ("Waiting, when job will be stopped...\n" + kTimeoutValue +
                Changed("Outgoing", "a1", "in progress", "The device is sending a fax.", 2) +
                "Outgoing job b2 was added\n" +
                Changed("Outgoing", "a1", "retrying", "The receiving device did not answer the call.", 2),
            Output());
  EXPECT_EQ(3, m_fake.ServersCreated()) << "the client's, and the wait's client and event connections";

  // Its time-out still lets the change go on.
  m_console.str("");
  // No event is posted this time. The exit code of the nested wait is dropped, so a time-out gives
  // the same true answer as a stopped job.
  EXPECT_TRUE(client.OnFaxDeviceBusy());
  EXPECT_EQ("Waiting, when job will be stopped...\n" + kTimeoutValue + kTimeout, Output());

  SetFaxDeviceBusyWait(nullptr);
  m_console.str("");
  EXPECT_FALSE(client.OnFaxDeviceBusy()) << "without the event wait there is nothing to wait with";
  EXPECT_EQ("", Output());
}

}  // namespace
