// zentar -op wait against a real faxsvc: the wait for the jobs of a send run,
// counted events, ping-pong between the two modems, its error stops, and a
// service that goes away. The test listens to the same events as zentar, so
// it knows every line that zentar prints for them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "event_lines.h"
#include "fax_event_recorder.h"
#include "faxsvc_process.h"
#include "platform/fake/fake_environment.h"
#include "platform/fax_interfaces/faxcomex.h"
#include "platform/fax_proxies/fax_class_installation.h"
#include "platform/fax_proxies/fax_server_proxy.h"
#include "platform/fax_proxies/remote_value.h"
#include "process_runner.h"
#include "reports/report_value_format.h"
#include "running_process.h"
#include "service_wait_test.h"
#include "zentar_output.h"

namespace {

// Each test compares zentar's whole output with lines built from the events that the test's own
// sink recorded between a mark and the last event that counts. The mark must be taken before the
// events are set off, or the expected text could lack its first lines.
class WaitCommandE2eTest : public CServiceWaitTest {
 protected:
  // A ping-pong run that ends at the first fax it receives, one from
  // strTSID: its result, and the events it printed lines for (from *pnFrom
  // to the fax's removal at *pnLast).
  ProcessResult RunUntilTheFirstReception(const std::vector<std::string>& args, const std::string& strTSID,
                                          size_t* pnFrom, size_t* pnLast) {
    std::unique_ptr<CRunningProcess> pWait = StartWait(args);
    *pnFrom = Mark();
    Control({"call", "--to", "102", "--tsid", strTSID, "--file", BuiltBinary("sample.tif")});
    // zentar is a separate process and may exit before the test's own sink has the last event, so
    // the removal is waited for here as well.
    ProcessResult result = pWait->Finish();
    *pnLast = WaitForEvent(
        *pnFrom, [](const CEventRecord& event) { return event.dispid == DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBREMOVED; });
    return result;
  }

  // Submits sample.tif to one number over the test's own connection, so the job comes from no
  // zentar run, and returns its id as UTF-8.
  std::string SubmitTo(const wchar_t* szNumber) {
    IFaxDocumentPtr sipDocument;
    EXPECT_EQ(S_OK, sipDocument.CreateInstance(L"FaxComEx.FaxDocument"));
    sipDocument->PutBody(RemoteWideFromUtf8(BuiltBinary("sample.tif")).c_str());
    sipDocument->GetRecipients()->Add(szNumber);
    _variant_t vIds = sipDocument->ConnectedSubmit(m_sipServer);
    // One recipient was added, so its job id is element 0. SafeArrayGetElement hands out a copy of
    // the BSTR, which is why it is freed below.
    LONG lIndex = 0;
    BSTR bstrId = nullptr;
    EXPECT_EQ(S_OK, SafeArrayGetElement(vIds.parray, &lIndex, &bstrId));
    // A null BSTR stands for an empty string, so it becomes an empty id here.
    std::string strId = RemoteUtf8FromWide(bstrId != nullptr ? bstrId : L"");
    SysFreeString(bstrId);
    return strId;
  }
};

// The text that the send run printed is handed to the wait, whose output must open with one JobID
// line for each job in it, before the heading.
TEST_F(WaitCommandE2eTest, WaitForTheJobsOfASendRunEndsWhenTheyLeaveTheOutbox) {
  // No device sends until the wait listens, so it sees the jobs go.
  Control({"device", "set", "101", "--send", "off"});
  Control({"device", "set", "102", "--send", "off"});
  ProcessResult send = RunZentar({"-op", "send", "-times", "2", "-file", BuiltBinary("sample.tif"), "-number", "555"});
  ASSERT_EQ(0, send.nExitCode) << send.strStdout;
  std::vector<std::string> ids;
  // Captures only the first form of the id; the second is worked out from it with HexOf when the
  // expected text is built.
  const std::regex jobLine("   Job id: ([0-9a-f]+) or ");
  for (std::sregex_iterator it(send.strStdout.begin(), send.strStdout.end(), jobLine), end; it != end; ++it)
    ids.push_back((*it)[1]);
  // A fatal check, because the predicate below reads removed[0] and removed[1].
  ASSERT_EQ(2u, ids.size()) << send.strStdout;

  const std::vector<std::string> args = {"-op", "wait", "-cin"};
  std::unique_ptr<CRunningProcess> pWait = StartWait(args, send.strStdout);
  const size_t nFrom = Mark();
  // Only modem 101 sends again, so both jobs leave through it, one after the other.
  Control({"device", "set", "101", "--send", "on"});
  ProcessResult result = pWait->Finish();
  EXPECT_EQ(0, result.nExitCode);

  // The flags outlive a single call of the predicate, so the two removals may come in either order
  // and with other events in between.
  std::vector<bool> removed(ids.size(), false);
  const size_t nLast = WaitForEvent(nFrom, [&](const CEventRecord& event) {
    for (size_t i = 0; i < ids.size(); ++i)
      if (event.dispid == DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBREMOVED && RemoteUtf8FromWide(event.strJobId) == ids[i])
        removed[i] = true;
    return removed[0] && removed[1];
  });
  std::string strBody;
  for (const std::string& strId : ids) strBody += "  JobID: " + strId + " or " + HexOf(strId) + "\n";
  ExpectWholeRun(args, strBody + kWaitHeading + LinesOf(nFrom, nLast), result);
}

// The count of -times covers both named events together: one fax between the modems gives one
// outgoing and one incoming removal, which makes 2.
TEST_F(WaitCommandE2eTest, CountedRemovalsOfEachQueueEndTheWait) {
  const std::vector<std::string> args = {"-op", "wait", "-event", "incomingJobRemoved", "-event",
                                         "outgoingJobRemoved", "-times", "2"};
  std::unique_ptr<CRunningProcess> pWait = StartWait(args);
  const size_t nFrom = Mark();
  const std::string strId = SubmitTo(L"102");  // modem 1 to modem 2: one job in each queue
  ProcessResult result = pWait->Finish();
  EXPECT_EQ(0, result.nExitCode);
  int nRemovals = 0;
  bool bOutgoing = false, bIncoming = false;
  const size_t nLast = WaitForEvent(nFrom, [&](const CEventRecord& event) {
    // Counts and flags in one expression: after the increment the count is at least 1, so the flag
    // becomes true. The predicate keeps state, so the total is right only if it sees each event
    // once.
    if (event.dispid == DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBREMOVED) bOutgoing = ++nRemovals > 0;
    if (event.dispid == DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBREMOVED) bIncoming = ++nRemovals > 0;
    return nRemovals == 2;
  });
  // A total of 2 could also be two removals from the same queue, so both flags are checked.
  EXPECT_TRUE(bOutgoing && bIncoming) << "one of each";
  EXPECT_TRUE(m_pSink->Saw(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBREMOVED, RemoteWideFromUtf8(strId)));
  ExpectWholeRun(args, kWaitHeading + LinesOf(nFrom, nLast), result);
}

// The opening call carries TSID 101, so the first pong goes to 101 and arrives there from 102. The
// pong of that one goes to 102 and arrives from 101, which is the third reception and the last.
TEST_F(WaitCommandE2eTest, PingPongBetweenTheTwoModems) {
  const std::vector<std::string> args = {"-op", "wait", "-times", "3"};
  std::unique_ptr<CRunningProcess> pWait = StartWait(args);
  const size_t nFrom = Mark();
  // A fax from modem 1's number starts the game on modem 2.
  Control({"call", "--to", "102", "--tsid", "101", "--file", BuiltBinary("sample.tif")});
  ProcessResult result = pWait->Finish();
  EXPECT_EQ(0, result.nExitCode);

  // The range must end at the third incoming removal, because the loop below reads one entry of
  // kTSIDs for each removal and there are three.
  const size_t nLast = WaitForEvent(nFrom, [](const CEventRecord& event) {
    return event.dispid == DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBREMOVED;
  }, 20000, 3);
  // Each received fax goes back to the other modem's number.
  const char* kTSIDs[] = {"101", "102", "101"};
  std::string strBody = kWaitHeading;
  int nPong = 0;
  std::string strPongJob;
  for (size_t i = nFrom; i <= nLast; ++i) {
    const CEventRecord& event = m_pSink->Events()[i];
    strBody += EventLines(event);
    // strPongJob is empty until PongLines fills it, so jobs are compared only after a pong, and
    // clearing it makes each pong answer for one added job.
    if (event.dispid == DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBADDED && !strPongJob.empty()) {
      EXPECT_EQ(strPongJob, RemoteUtf8FromWide(event.strJobId)) << "the pong's job is the next one added";
      strPongJob.clear();
    }
    if (event.dispid != DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBREMOVED) continue;
    // The pong's lines follow those of the removal that sets it off. Pongs count from 1 and kTSIDs
    // from 0: the second reception is pong 2, to kTSIDs[1], which is 102.
    strBody += PongLines(result.strStdout, nPong + 1, kTSIDs[nPong], m_strTemp, &strPongJob);
    ++nPong;
  }
  strBody += "Stop ping pong after 3 times.\n";
  ExpectWholeRun(args, strBody, result);
  EXPECT_TRUE(std::filesystem::is_empty(m_strTemp)) << "a temporary copy was left";
}

// An empty TSID leaves no number to send the fax back to, so the run has to fail at its first
// reception.
TEST_F(WaitCommandE2eTest, ReceivedFaxWithoutTsidStopsThePingPong) {
  const std::vector<std::string> args = {"-op", "wait"};
  size_t nFrom = 0, nLast = 0;
  ProcessResult result = RunUntilTheFirstReception(args, "", &nFrom, &nLast);
  EXPECT_EQ(1, result.nExitCode);
  ExpectWholeRun(args,
                 kWaitHeading + LinesOf(nFrom, nLast) + "ERROR: TSID of the incoming fax is empty. Stop pingpong 1\n",
                 result);
  EXPECT_TRUE(std::filesystem::is_empty(m_strTemp));
}

// The unknown name does not stop the run at its start: a fax is received and the reply line
// printed, and only then does configuring the device fail. The two cases reach that point with a
// pong and without one.
TEST_F(WaitCommandE2eTest, DeviceNameThatNamesNoDeviceEndsThePingPongAndChangesNoDevice) {
  auto devices = [&] {
    ProcessResult status = m_service.Control({"status"});
    EXPECT_EQ(0, status.nExitCode) << status.strStderr;
    // Keeps the part before the Outbox section, since queue contents may change as faxes pass. If
    // there is no such section, find gives npos and the whole text is kept.
    return status.strStdout.substr(0, status.strStdout.find("Outbox ("));
  };
  const std::string strDevices = devices();
  // Some device must be sending at the start, or equal texts later would not show that sending was
  // left on.
  ASSERT_NE(std::string::npos, strDevices.find("send on")) << strDevices;
  struct Case {
    const char* szName;
    std::vector<std::string> args;
    const char* szReply;  // the reply's first line; null: the pong line
  } cases[] = {
      {"pong", {"-op", "wait", "-device", "No Such Modem"}, nullptr},
      {"no pong", {"-op", "wait", "-device", "No Such Modem", "-TSID", "101"}, "No pong of the received fax. TSID: 101\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    size_t nFrom = 0, nLast = 0;
    ProcessResult result = RunUntilTheFirstReception(c.args, "101", &nFrom, &nLast);
    EXPECT_EQ(1, result.nExitCode);
    std::string strReply = c.szReply != nullptr ? c.szReply : "";
    if (c.szReply == nullptr) {
      std::smatch match;
      // The temporary file's name differs from run to run, so it is read from the output and the
      // expected line is rebuilt around it. The pattern still pins its directory and form.
      const std::regex pong("Pong 1 of \"(" + m_strTemp + "/Fax[0-9A-F]{1,4}\\.tmp)\" to 101\n");
      EXPECT_TRUE(std::regex_search(result.strStdout, match, pong)) << result.strStdout;
      strReply = "Pong 1 of \"" + match[1].str() + "\" to 101\n";
    }
    ExpectWholeRun(c.args,
                   kWaitHeading + LinesOf(nFrom, nLast) + strReply +
                       "\n ERROR: Configure the \"No Such Modem\" fax device failed!\n",
                   result);
    EXPECT_EQ(strDevices, devices()) << "every device answers and sends as before";
    EXPECT_TRUE(std::filesystem::is_empty(m_strTemp));
  }
}

// The caller's TSID is the number whose line was set to fail, so the fax arrives but the pong sent
// back to it cannot get through.
TEST_F(WaitCommandE2eTest, PongThatCannotGoThroughStopsThePingPong) {
  Control({"line", "555", "fail", "10", "No such number"});
  const std::vector<std::string> args = {"-op", "wait", "-times", "2"};
  std::unique_ptr<CRunningProcess> pWait = StartWait(args);
  const size_t nFrom = Mark();
  Control({"call", "--to", "102", "--tsid", "555", "--file", BuiltBinary("sample.tif")});
  ProcessResult result = pWait->Finish();
  EXPECT_EQ(1, result.nExitCode);
  // The failed call shows as an outgoing job changed to retrying, and that is the last event whose
  // lines are expected before the error.
  const size_t nLast = WaitForEvent(nFrom, [](const CEventRecord& event) {
    return event.dispid == DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBCHANGED && event.lStatus == fjsRETRYING;
  });
  std::string strBody = kWaitHeading;
  std::string strPongJob;
  for (size_t i = nFrom; i <= nLast; ++i) {
    strBody += EventLines(m_pSink->Events()[i]);
    if (m_pSink->Events()[i].dispid == DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBREMOVED)
      strBody += PongLines(result.strStdout, 1, "555", m_strTemp, &strPongJob);
  }
  ExpectWholeRun(args, strBody + "ERROR: Send fax failed. Stop ping pong after 2 times.\n", result);
}

TEST_F(WaitCommandE2eTest, ServiceThatStopsEndsTheWaitAtOnce) {
  const std::vector<std::string> args = {"-op", "wait"};
  std::unique_ptr<CRunningProcess> pWait = StartWait(args);
  m_service.Stop();
  // The clock starts once Stop has returned, so it times only how zentar reacts and not the
  // shutdown itself.
  const auto start = std::chrono::steady_clock::now();
  ProcessResult result = pWait->Finish();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(1, result.nExitCode);
  EXPECT_LT(elapsed, std::chrono::seconds(1)) << "not the 60-second time-out";
  ExpectWholeRun(args,
                 kWaitHeading +
                     "\n ERROR: _com_error. HRESULT message is: \"The RPC server is unavailable.\" (0x800706ba)The "
                     "connection to the fax service was lost: the fax service closed the connection\n",
                 result);
}

}  // namespace
