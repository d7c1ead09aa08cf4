// The counting table of -op wait -event ... -times N, against the fake.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wait_events_fixture.h"

namespace {

// One event to post. For the added and removed kinds lStatus is ignored, so the table writes 0
// there.
struct CPosted {
  DISPID dispid;
  const wchar_t* szId;
  LONG lStatus;  // change events only
};

// Short names keep each row of the table readable; the two change constants are the ones posted
// with a status.
constexpr DISPID kInAdded = DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBADDED;
constexpr DISPID kInRemoved = DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBREMOVED;
constexpr DISPID kInChanged = DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBCHANGED;
constexpr DISPID kOutAdded = DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBADDED;
constexpr DISPID kOutRemoved = DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBREMOVED;
constexpr DISPID kOutChanged = DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBCHANGED;

// One row: how the wait is set up, what is posted in order, and the exit code and text that must
// come out.
struct CCountingCase {
  const char* szName;
  EventKindList eventKinds;
  // Only the removal and status kinds use the count. The first row passes 5 and still ends after a
  // single addition.
  int nTimes;
  // Null in all rows but one; with L"12" the line about the pong count is expected before the wait
  // ends.
  const wchar_t* szTSID;
  std::vector<CPosted> posted;
  // A 1 does not only mean a time-out: completed, retrying and retries exceeded end with 1 too, as
  // does the removal of a canceled job.
  int nResult;
  /// What follows the time-out value line.
  std::string strOutput;
};

class EventCountingTest : public CWaitEventsTest {
 protected:
  // Fixes the direction to outgoing and the page to 0, the values the outgoing rows share.
  static std::string OutChanged(const char* szId, const char* szStatus, const char* szExtended = "No extended status value.") {
    return Changed("Outgoing", szId, szStatus, szExtended, 0);
  }
};

// Some rows post more events than the wait needs. With two removal kinds and a count of 2, i1
// brings it to 1 and o1 to 0, so i2 must leave no line. A kind listed twice takes 2 down to 0 with
// one event. With outgoingJobChanged and outgoingJobRetrying listed, the same event first stops
// with 0 and then with 1, and 1 is the result.
TEST_F(EventCountingTest, KindsCountAndEndTheWaitAsTheTableSays) {
  const std::string kCompleted = "The call was completed.";
  const CCountingCase cases[] = {
      {"incomingJobAdded ends at once, the count unused",
       {EventIncomingJobAdded}, 5, nullptr,
       {{kInAdded, L"i1", 0}, {kInAdded, L"i2", 0}}, 0,
       "Incoming job i1 was added\n"},
      {"one incoming and one outgoing removal make two",
       {EventIncomingJobRemoved, EventOutgoingJobRemoved}, 2, nullptr,
       {{kOutAdded, L"o1", 0}, {kInRemoved, L"i1", 0}, {kOutRemoved, L"o1", 0}, {kInRemoved, L"i2", 0}}, 0,
       "Outgoing job o1 was added\n" + Removed("Incoming", "i1") + Removed("Outgoing", "o1")},
      {"incomingJobRemoved counts every removal",
       {EventIncomingJobRemoved}, 2, nullptr,
       {{kInRemoved, L"i1", 0}, {kInRemoved, L"i2", 0}}, 0,
       Removed("Incoming", "i1") + Removed("Incoming", "i2")},
      {"incomingJobChanged ends at the first change",
       {EventIncomingJobChanged}, 3, nullptr,
       {{kInChanged, L"i1", fjsINPROGRESS}}, 0,
       Changed("Incoming", "i1", "in progress", "No extended status value.", 0)},
      {"outgoingJobAdded ends at the first addition",
       {EventOutgoingJobAdded}, 3, nullptr,
       {{kInAdded, L"i1", 0}, {kOutAdded, L"o1", 0}}, 0,
       "Incoming job i1 was added\nOutgoing job o1 was added\n"},
      {"outgoingJobChanged ends at the first change",
       {EventOutgoingJobChanged}, 3, nullptr,
       {{kOutChanged, L"o1", fjsPENDING}}, 0,
       OutChanged("o1", "pending")},
      {"outgoingJobCompleted ends with 1",
       {EventOutgoingJobCompleted}, 1, nullptr,
       {{kOutChanged, L"o1", fjsINPROGRESS}, {kOutChanged, L"o1", fjsCOMPLETED}}, 1,
       OutChanged("o1", "in progress") + OutChanged("o1", "completed")},
      {"with a TSID the completion names the pong count",
       {EventOutgoingJobCompleted}, 1, L"12",
       {{kOutChanged, L"o1", fjsCOMPLETED}}, 1,
       OutChanged("o1", "completed") + "Stop ping pong after 1 times.\n"},
      {"outgoingJobRetriesExceeded ends with 1",
       {EventOutgoingJobRetriesExceeded}, 1, nullptr,
       {{kOutChanged, L"o1", fjsRETRYING}, {kOutChanged, L"o1", fjsRETRIES_EXCEEDED}}, 1,
       OutChanged("o1", "retrying") + OutChanged("o1", "retries exceeded")},
      {"a status is compared whole, not by its bits",
       {EventOutgoingJobRetrying}, 1, nullptr,
       {{kOutChanged, L"o1", fjsRETRYING | fjsPAUSED}}, 1,
       OutChanged("o1", "paused, retrying") + kTimeout},
      {"a kind listed twice counts twice",
       {EventOutgoingJobRetrying, EventOutgoingJobRetrying}, 2, nullptr,
       {{kOutChanged, L"o1", fjsRETRYING}}, 1,
       OutChanged("o1", "retrying")},
      {"when one event stops twice, the later exit code stands",
       {EventOutgoingJobChanged, EventOutgoingJobRetrying}, 1, nullptr,
       {{kOutChanged, L"o1", fjsRETRYING}}, 1,
       OutChanged("o1", "retrying")},
      {"-times 0 never reaches 0: the time-out ends the wait",
       {EventOutgoingJobRemoved}, 0, nullptr,
       {{kOutRemoved, L"o1", 0}, {kOutRemoved, L"o2", 0}}, 1,
       Removed("Outgoing", "o1") + Removed("Outgoing", "o2") + kTimeout},
      {"a removal after the user cancelled that job",
       {EventOutgoingJobRemoved}, 1, nullptr,
       {{kOutChanged, L"o1", fjsCANCELED}, {kOutRemoved, L"o1", 0}}, 1,
       OutChanged("o1", "canceled") + Removed("Outgoing", "o1") + "Sending of the fax was canceled by user.\n"},
      {"canceling counts as cancelled",
       {EventOutgoingJobRemoved}, 1, nullptr,
       {{kOutChanged, L"o1", fjsCANCELING}, {kOutRemoved, L"o1", 0}}, 1,
       OutChanged("o1", "canceling") + Removed("Outgoing", "o1") + "Sending of the fax was canceled by user.\n"},
      {"a removal without a change seen before",
       {EventOutgoingJobRemoved}, 1, nullptr,
       {{kOutRemoved, L"o1", 0}}, 0,
       Removed("Outgoing", "o1")},
      {"the cancel of another job does not count",
       {EventOutgoingJobRemoved}, 1, nullptr,
       {{kOutChanged, L"o2", fjsCANCELED}, {kOutRemoved, L"o1", 0}}, 0,
       OutChanged("o2", "canceled") + Removed("Outgoing", "o1")},
      {"the remembered job is whichever changed last, incoming ones too",
       {EventOutgoingJobRemoved}, 1, nullptr,
       {{kOutChanged, L"o1", fjsCANCELED}, {kInChanged, L"i1", fjsINPROGRESS}, {kOutRemoved, L"o1", 0}}, 0,
       OutChanged("o1", "canceled") + Changed("Incoming", "i1", "in progress", "No extended status value.", 0) +
           Removed("Outgoing", "o1")},
  };
  for (const CCountingCase& c : cases) {
    // Names the row in a failure message, as all rows share the same two expectations.
    SCOPED_TRACE(c.szName);
    // Emptied for each row, so that the output compared below holds nothing from the row before.
    m_console.str("");
    // The row is const; the wait gets the address of a copy of its own.
    EventKindList eventKinds = c.eventKinds;
    CFaxServiceClientWaitEvents wait(nullptr, &eventKinds, c.nTimes, c.szTSID, nullptr);
    for (const CPosted& posted : c.posted) {
      // Change events need a job status as third argument, and Invoke refuses them with
      // DISP_E_BADPARAMCOUNT without one; the others carry only the ID.
      if (IsFaxJobChangedEvent(posted.dispid))
        PostChange(posted.dispid, posted.szId, posted.lStatus);
      else
        Post(posted.dispid, posted.szId);
    }
    EXPECT_EQ(c.nResult, wait.WaitForEvents());
    // Compares the whole output, so an extra line from an event after the end fails the row just
    // as a missing one does.
    EXPECT_EQ(kTimeoutValue + c.strOutput, Output());
  }
}

// Follows one change through every printed field: two status bits joined by a comma, the service's
// own extended text, and a page other than 0.
TEST_F(EventCountingTest, ChangeLinesCarryTheServicesOwnTextForCodesWithoutASentence) {
  EventKindList eventKinds = {EventIncomingJobChanged};
  CFaxServiceClientWaitEvents wait(nullptr, &eventKinds, 1, nullptr, nullptr);
  CFakeFaxJobStatusData status;
  status.Status = fjsINPROGRESS | fjsROUTING;
  // For this code the expected line shows the text set below rather than a sentence of the
  // program.
  status.ExtendedStatusCode = 0x2001;
  status.ExtendedStatus = L"Routing to the mail box";
  status.CurrentPage = 3;
  m_fake.PostEvent(kInChanged, L"201ca8d1446cef0", &status);
  EXPECT_EQ(0, wait.WaitForEvents());
  EXPECT_EQ(kTimeoutValue + Changed("Incoming", "201ca8d1446cef0", "in progress, routing", "Routing to the mail box", 3),
            Output());
}

// The status and the extended status are read before the page, so the error strikes after two good
// reads but before anything is printed. Invoke keeps it, disconnects the sink and posts the quit
// message; the wait then raises it to its caller.
TEST_F(EventCountingTest, FailingStatusReadEndsTheWaitWithItsComError) {
  EventKindList eventKinds = {EventOutgoingJobRemoved};
  CFaxServiceClientWaitEvents wait(nullptr, &eventKinds, 1, nullptr, nullptr);
  m_fake.Fail("IFaxJobStatus.get_CurrentPage", E_ACCESSDENIED, L"No page for you.");
  PostChange(kOutChanged, L"o1", fjsINPROGRESS);
  // This removal would end the wait normally with 0 if it were handled, so it shows that the error
  // really cuts the events off.
  PostOutgoingRemoved(L"o1");
  // Starts as S_OK so that the comparison with E_ACCESSDENIED also fails when nothing is caught.
  _com_error error(S_OK);
  try {
    wait.WaitForEvents();
    ADD_FAILURE() << "the wait ended without the error";
  } catch (const _com_error& e) {
    error = e;
  }
  EXPECT_EQ(E_ACCESSDENIED, error.Error());
  // Only the time-out value line remains: neither the failed change nor the removal has printed.
  EXPECT_EQ(kTimeoutValue, Output()) << "the removal after the failed change is not handled";
}

}  // namespace
