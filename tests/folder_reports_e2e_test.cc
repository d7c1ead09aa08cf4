// The folder reports and the status table of zentar against a real faxsvc:
// faxes held in the Outbox, sent, received and being received on the
// virtual line, each reported with the values the service keeps, and a
// fault injected into the service showing through a report.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fax_event_recorder.h"
#include "faxsvc_process.h"
#include "platform/fake/fake_environment.h"
#include "platform/fax_interfaces/faxcomex.h"
#include "platform/fax_proxies/fax_class_installation.h"
#include "support/ansi_text.h"
#include "process_runner.h"
#include "reports/report_value_format.h"
#include "zentar_output.h"

namespace {

// Text read through the proxies comes as BSTRs, while zentar's output is captured as bytes; values
// are narrowed with this before the two are compared.
std::string Narrow(const _bstr_t& bstrText) { return WideToAnsi(static_cast<const wchar_t*>(bstrText)); }

// The sender block of a fax zentar sent: it clears every sender field.
const char kEmptySenderBlock[] =
    "\n   Sender:"
    "\n      Billing Code   : "
    "\n      City           : "
    "\n      Company        : "
    "\n      Country        : "
    "\n      Department     : "
    "\n      Email          : "
    "\n      Fax Number     : "
    "\n      Home Phone     : "
    "\n      Name           : "
    "\n      TSID           : "
    "\n      Office Phone   : "
    "\n      Office Location: "
    "\n      State          : "
    "\n      Street Address : "
    "\n      Title          : "
    "\n      Zip Code       : ";

// Fixture for the report tests. A test sets up the virtual line with Control, makes a fax with
// Send or a `call` command, waits in WaitForEvent until the service has brought it to the wanted
// state, then runs zentar as a child process. The expected text is fixed except for what differs
// per run, such as IDs and dates, which is read from the same service through m_sipServer.
// GoogleTest builds a new fixture per test, so each one has its own service, work directory and
// event record.
class FolderReportsE2eTest : public ::testing::Test {
 protected:
  // A failed ASSERT here skips the test body, but TearDown still runs, so it has to cope with a
  // setup that stopped halfway.
  void SetUp() override {
    ASSERT_TRUE(m_service.Start()) << m_service.StartError();
    // This points the proxies inside the test process at the private service; the zentar child
    // gets the same socket path through the environment list in RunZentar.
    m_pEnvironment = std::make_unique<CScopedEnvironment>("ZENTAR_FAX_SERVICE", m_service.SocketPath().c_str());
    CoInitialize(nullptr);
    ASSERT_EQ(S_OK, FaxComExRegisterClasses());
    // A server of the test's own hears the queue events and reads the values
    // the reports must show.
    m_pSink = new CRecordingSink;
    // The false means no AddRef: the smart pointer takes over the reference it is handed. m_pSink
    // stays a plain pointer beside it and must not be used once m_sipSink is released.
    m_sipSink = IUnknownPtr(m_pSink->GetUnknown(), false);
    m_sipServer = ListenToServerEvents(m_sipSink);
    ASSERT_NE(nullptr, m_sipServer);
  }

  // The order matters: the connection ends before the sink it reports to is let go, and both COM
  // pointers are released before the classes are unregistered and COM is shut down. Left to the
  // fixture's destructor, those releases would come after CoUninitialize.
  void TearDown() override {
    // Null when SetUp failed before the connection was made.
    if (m_sipServer) m_sipServer->Disconnect();
    m_sipServer = nullptr;
    m_sipSink = nullptr;
    FaxComExUnregisterClasses();
    CoUninitialize();
  }

  /// Runs zentar in the work directory on a fresh transcript; its transcript
  /// must hold exactly what it printed.
  ProcessResult RunZentar(const std::vector<std::string>& args) {
    // Emptied before each run, so that the comparison below covers this run alone even when a test
    // runs zentar several times.
    WriteFileBytes(m_work.File("cmd_window.txt"), "");
    std::vector<std::string> argv = {BuiltBinary("zentar")};
    argv.insert(argv.end(), args.begin(), args.end());
    // The child works in m_work, where the transcript is then read. LC_ALL=C matches m_locale, so
    // dates in the report and dates from Date() have the same form.
    ProcessResult result = RunProcess(
        argv, m_work.Path(), "", {"ZENTAR_FAX_SERVICE=" + m_service.SocketPath(), "ZENTAR_SIMULATED_WINDOWS=", "LC_ALL=C"});
    // An EXPECT, since GoogleTest's ASSERT macros cannot be used in a function that returns a
    // value; the caller gets the result even when the transcript differs.
    EXPECT_EQ(TranscriptBytesOf(result.strStdout), ReadFileBytes(m_work.File("cmd_window.txt")));
    return result;
  }

  /// What a successful run prints around strOutput.
  static std::string Whole(const std::vector<std::string>& args, const std::string& strOutput) {
    // The tests compare a run's entire output instead of searching it for fragments, so an extra,
    // missing or reordered line fails them too.
    return CommandLineEcho(BuiltBinary("zentar"), args) + strOutput + kZentarClosing;
  }

  /// Sends the sample image to strNumber; the job's ID.
  std::wstring Send(const std::string& strNumber, const std::vector<std::string>& extraArgs = {}) {
    // The sample is the file whose size SampleSize returns and whose three pages the reports are
    // expected to show.
    std::vector<std::string> args = {"-op", "send", "-file", BuiltBinary("sample.tif"), "-number", strNumber};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    ProcessResult result = RunZentar(args);
    EXPECT_EQ(0, result.nExitCode) << result.strStdout;
    size_t nStart = result.strStdout.find("   Job id: ");
    if (nStart == std::string::npos) {
      ADD_FAILURE() << "no job ID in " << result.strStdout;
      // WaitForEvent takes an empty ID to mean any job, so after this failure a later wait may
      // settle on another fax; the test has already been marked as failed.
      return L"";
    }
    // 11 is the length of "   Job id: ". With "   Job id: 2a or" at position 0, nStart becomes 11,
    // the next space is at 13, and substr(11, 2) gives "2a". Were there no space after the ID, the
    // count would be huge and substr would stop at the end of the text.
    nStart += 11;
    std::string strId = result.strStdout.substr(nStart, result.strStdout.find(' ', nStart) - nStart);
    // Widens character by character, which is right for ASCII text such as these IDs.
    return std::wstring(strId.begin(), strId.end());
  }

  // For commands that must succeed. GoogleTest's ASSERT returns from this helper, not from the
  // test that called it.
  void Control(const std::vector<std::string>& args) {
    ProcessResult result = m_service.Control(args);
    ASSERT_EQ(0, result.nExitCode) << result.strStdout << result.strStderr;
  }

  /// Waits until an event of that kind (and status, for change events) came for strId.
  bool WaitForEvent(DISPID dispid, std::wstring* pstrId, std::function<bool(const CEventRecord&)> fits = {}) {
    // Each poll goes through the recorded events again from the start, so an event that arrived
    // before the call counts as well. That is why a test can first let zentar finish and wait
    // afterwards without missing a quick job.
    return WaitUntil([&] {
      for (const CEventRecord& record : m_pSink->Events()) {
        // *pstrId is both input and output. An empty one matches the first suitable event of
        // whatever job and is then filled with its ID: that is how a reception, whose ID the
        // service chooses, becomes known. A filled one limits the match to that job.
        if (record.dispid != dispid || (!pstrId->empty() && record.strJobId != *pstrId)) continue;
        // An empty std::function tests false, so callers that leave out the condition accept an
        // event on its kind and ID alone.
        if (fits && !fits(record)) continue;
        *pstrId = record.strJobId;
        return true;
      }
      return false;
    });
  }

  /// A date as the reports print it (the C locale, as zentar runs here).
  std::string Date(DATE date) const { return WideToAnsi(ReportDateText(date)); }

  // Outgoing faxes are expected to report exactly the byte size of the submitted file. It is
  // measured here, so replacing the sample needs no change to this value, though the page counts
  // in the tests are fixed at 3.
  static std::string SampleSize() {
    return std::to_string(std::filesystem::file_size(BuiltBinary("sample.tif")));
  }

  // Declared first and so destroyed last: the members that refer to the service go before it does.
  CFaxsvcProcess m_service;
  CTempDir m_work;
  // In force from the fixture's construction, before SetUp starts anything.
  CScopedEnvironment m_locale{"LC_ALL", "C"};
  // Built in SetUp instead of here, because its value is the running service's socket path.
  std::unique_ptr<CScopedEnvironment> m_pEnvironment;
  // Not an owner: m_sipSink holds the reference that keeps the sink alive.
  CRecordingSink* m_pSink = nullptr;
  IUnknownPtr m_sipSink;
  IFaxServerPtr m_sipServer;
};

// A fax that has used up its retries stays in the Outbox at rest, so its report can be compared
// without racing the service.
TEST_F(FolderReportsE2eTest, JobHeldInTheOutboxByABusyLine) {
  IFaxOutgoingQueuePtr sipOutbox = m_sipServer->GetFolders()->GetOutgoingQueue();
  // With no retries, the first busy signal already ends in fjsRETRIES_EXCEEDED; otherwise the job
  // would go on to wait for another attempt. Save is what hands the changed property to the
  // service.
  sipOutbox->PutRetries(0);
  sipOutbox->Save();
  // The line has to be busy before the fax is submitted, as dialing may begin at once.
  Control({"line", "102", "busy"});
  std::wstring strId = Send("102", {"-priority", "high"});
  ASSERT_TRUE(WaitForEvent(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBCHANGED, &strId,
                           [](const CEventRecord& r) { return r.lStatus == fjsRETRIES_EXCEEDED; }))
      << m_service.Log();

  // A second view of the same job, through the test's own connection, supplies the submission ID
  // and the times, which cannot be written down beforehand.
  IFaxOutgoingJobPtr sipJob = sipOutbox->GetJob(strId.c_str());
  std::string strNarrowId(strId.begin(), strId.end());
  std::vector<std::string> args = {"-op", "query", "-queue", "outbox", "-id", strNarrowId};
  ProcessResult result = RunZentar(args);
  // The extended status is that of the last attempt. No machine answered, so CSID is empty and the
  // current page is 0, while TSID is already the sending modem's 101. Unlike the dialing job in
  // the next test, this one also offers a restart.
  EXPECT_EQ(Whole(args, "\nCheck a queue:\n"
                        "\n   Folder: Outbox"
                        "\n   Job ID: " + strNarrowId +
                        "\n   Recipient:"
                        "\n      Number: 102"
                        "\n      Name  : "
                        "\n   Status         : retries exceeded"
                        "\n   Extended status: The device encountered a busy signal."
                        "\n   Document Name  : "
                        "\n   Pages          : 3"
                        "\n   Size           : " + SampleSize() +
                        "\n   Submission Id  : " + Narrow(sipJob->GetSubmissionId()) +
                        "\n   Subject        : "
                        "\n   Original Scheduled Time: " + Date(sipJob->GetOriginalScheduledTime()) +
                        "\n   Submission Time        : " + Date(sipJob->GetSubmissionTime()) +
                        "\n   Receip Type    : Do not send a delivery report."
                        "\n   Priority       : The fax will be sent with a high priority."
                        "\n   Current Page   : 0"
                        "\n   Device Id      : 65537"
                        "\n   Available Operations: "
                        "\n      the job's Tagged Image File Format (TIFF) image can be retrieved"
                        "\n      the job can be restarted"
                        "\n      the job can be deleted"
                        "\n      the job's recipient information can be retrieved"
                        "\n      the job's sender information can be retrieved"
                        "\n   Retries        : 0"
                        "\n   Scheduled Time    : " + Date(sipJob->GetScheduledTime()) +
                        "\n   CSID: "
                        "\n   TSID: 101"
                        "\n   Group Broadcast Receipts: false" +
                        kEmptySenderBlock + "\n\n"),
            result.strStdout);
  // The fax failed but the query about it succeeded, and the exit code tells of the query.
  EXPECT_EQ(0, result.nExitCode);
}

// One query is run twice, on either side of the answer, to show the fax leaving one folder and
// appearing in the other under the same ID.
TEST_F(FolderReportsE2eTest, SameFaxInTheOutboxWhileItRingsThenInSentItems) {
  // Modem 2 answers only when told and the caller never gives up: the job
  // stays in the Outbox, dialing, until the test answers.
  Control({"device", "set", "102", "--receive-mode", "manual"});
  Control({"timing", "--dial", "0", "--no-answer", "600000"});
  std::wstring strId = Send("102");
  ASSERT_TRUE(WaitForEvent(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBCHANGED, &strId,
                           [](const CEventRecord& r) { return r.lExtendedStatusCode == fjesDIALING; }))
      << m_service.Log();
  std::string strNarrowId(strId.begin(), strId.end());
  IFaxOutgoingJobPtr sipJob = m_sipServer->GetFolders()->GetOutgoingQueue()->GetJob(strId.c_str());
  // Submission ID and time are kept from the Outbox job and used again for the Sent Items report,
  // which checks that both survive the move between folders.
  std::string strSubmissionId = Narrow(sipJob->GetSubmissionId());
  std::string strSubmitted = Date(sipJob->GetSubmissionTime());

  // Both folders are asked for, but the fax is in one of them at a time; the other adds nothing to
  // the output, not even a heading.
  std::vector<std::string> args = {"-op", "query", "-queue", "outbox", "-queue", "sent", "-id", strNarrowId};
  ProcessResult result = RunZentar(args);
  // While the job is dialing it can be deleted but not restarted, so the list of operations is one
  // line shorter than for the failed fax above.
  EXPECT_EQ(Whole(args, "\nCheck a queue:\n"
                        "\n   Folder: Outbox"
                        "\n   Job ID: " + strNarrowId +
                        "\n   Recipient:"
                        "\n      Number: 102"
                        "\n      Name  : "
                        "\n   Status         : in progress"
                        "\n   Extended status: The device is dialing a fax number."
                        "\n   Document Name  : "
                        "\n   Pages          : 3"
                        "\n   Size           : " + SampleSize() +
                        "\n   Submission Id  : " + strSubmissionId +
                        "\n   Subject        : "
                        "\n   Original Scheduled Time: " + Date(sipJob->GetOriginalScheduledTime()) +
                        "\n   Submission Time        : " + strSubmitted +
                        "\n   Receip Type    : Do not send a delivery report."
                        "\n   Priority       : The fax will be sent with a normal priority."
                        "\n   Current Page   : 0"
                        "\n   Device Id      : 65537"
                        "\n   Available Operations: "
                        "\n      the job's Tagged Image File Format (TIFF) image can be retrieved"
                        "\n      the job can be deleted"
                        "\n      the job's recipient information can be retrieved"
                        "\n      the job's sender information can be retrieved"
                        "\n   Retries        : 0"
                        "\n   Scheduled Time    : " + Date(sipJob->GetScheduledTime()) +
                        "\n   CSID: "
                        "\n   TSID: 101"
                        "\n   Group Broadcast Receipts: false" +
                        kEmptySenderBlock + "\n\n"),
            result.strStdout);

  // Lets modem 2 pick up, which ends the ringing that has held the job in the Outbox.
  Control({"answer", "102"});
  // The job's removal from the queue is the sign that the message can be fetched from the archive;
  // asking sooner could find it in neither the expected folder nor the expected state.
  ASSERT_TRUE(WaitForEvent(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBREMOVED, &strId)) << m_service.Log();
  IFaxOutgoingMessagePtr sipMessage = m_sipServer->GetFolders()->GetOutgoingArchive()->GetMessage(strId.c_str());
  result = RunZentar(args);
  // CSID is now 102, since the receiving modem has identified itself. The device is given by name
  // here, where the Outbox report gave its number.
  EXPECT_EQ(Whole(args, "\nCheck a queue:\n"
                        "\n   Folder    : Sent Items"
                        "\n   Message ID: " + strNarrowId +
                        "\n   Recipient:"
                        "\n      Number: 102"
                        "\n      Name  : "
                        "\n   Submission Id     : " + strSubmissionId +
                        "\n   Subject           : "
                        "\n   Document Name     : "
                        "\n   Retries           : 0"
                        "\n   Pages             : 3"
                        "\n   Size              : " + SampleSize() +
                        "\n   Original Scheduled Time: " + Date(sipMessage->GetOriginalScheduledTime()) +
                        "\n   Submission Time        : " + strSubmitted +
                        "\n   Priority          : The fax will be sent with a normal priority."
                        "\n   Device Name       : Virtual Fax Modem 1"
                        "\n   Transmission Start: " + Date(sipMessage->GetTransmissionStart()) +
                        "\n   Transmission End  : " + Date(sipMessage->GetTransmissionEnd()) +
                        "\n   CSID: 102"
                        "\n   TSID: 101" +
                        kEmptySenderBlock + "\n\n"),
            result.strStdout);
  EXPECT_EQ(0, result.nExitCode);
}

// Shows that a failing read of one property costs the report that one value and nothing else.
TEST_F(FolderReportsE2eTest, SentFaxFromSentItemsAndThroughAFaultOfTheService) {
  std::wstring strId = Send("102");
  ASSERT_TRUE(WaitForEvent(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBREMOVED, &strId)) << m_service.Log();
  IFaxOutgoingMessagePtr sipMessage = m_sipServer->GetFolders()->GetOutgoingArchive()->GetMessage(strId.c_str());
  std::string strNarrowId(strId.begin(), strId.end());
  // Builds the expected report around one variable field. The other values are read from the
  // service at each call, but TransmissionEnd is passed in: reading it here would run into the
  // fault rule set up below.
  auto Report = [&](const std::string& strTransmissionEnd) {
    return "\nCheck a queue:\n"
           "\n   Folder    : Sent Items"
           "\n   Message ID: " + strNarrowId +
           "\n   Recipient:"
           "\n      Number: 102"
           "\n      Name  : "
           "\n   Submission Id     : " + Narrow(sipMessage->GetSubmissionId()) +
           "\n   Subject           : "
           "\n   Document Name     : "
           "\n   Retries           : 0"
           "\n   Pages             : 3"
           "\n   Size              : " + SampleSize() +
           "\n   Original Scheduled Time: " + Date(sipMessage->GetOriginalScheduledTime()) +
           "\n   Submission Time        : " + Date(sipMessage->GetSubmissionTime()) +
           "\n   Priority          : The fax will be sent with a normal priority."
           "\n   Device Name       : Virtual Fax Modem 1"
           "\n   Transmission Start: " + Date(sipMessage->GetTransmissionStart()) +
           "\n   Transmission End  : " + strTransmissionEnd +
           "\n   CSID: 102"
           "\n   TSID: 101" +
           kEmptySenderBlock + "\n\n";
  };
  // Read before the fault exists. A rule serves a single call, so a read by the test after that
  // point could use it up before zentar got to it.
  std::string strEnd = Date(sipMessage->GetTransmissionEnd());
  // The Outbox no longer holds the fax: that part of the query prints nothing.
  std::vector<std::string> args = {"-op", "query", "-queue", "outbox", "-queue", "sent", "-id", strNarrowId};
  ProcessResult result = RunZentar(args);
  EXPECT_EQ(Whole(args, Report(strEnd)), result.strStdout);
  EXPECT_EQ(0, result.nExitCode);

  // 0x80070057 is E_INVALIDARG, whose system message "The parameter is incorrect." is expected in
  // place of the date.
  Control({"fault", "TransmissionEnd", "--fail", "0x80070057"});
  result = RunZentar(args);
  // The lines after the failed one, CSID onwards, are still expected, and the run still ends with
  // exit code 0.
  EXPECT_EQ(Whole(args, Report("The parameter is incorrect.")), result.strStdout);
  EXPECT_EQ(0, result.nExitCode);
}

// Covers both forms of the Inbox query: details of one message with -id, and the list without it.
TEST_F(FolderReportsE2eTest, FaxReceivedFromARemoteTsidInTheInbox) {
  // The call plays a remote machine, so the TSID and caller ID given here must come back in the
  // report, while CSID is that of the answering modem, 102.
  Control({"call", "--to", "102", "--tsid", "555", "--caller-id", "0301234567", "--file", BuiltBinary("sample.tif")});
  std::wstring strId;
  // strId is still empty, so the first reception to finish supplies it. Leaving the Incoming queue
  // means the message can now be read from the archive.
  ASSERT_TRUE(WaitForEvent(DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBREMOVED, &strId)) << m_service.Log();
  IFaxIncomingMessagePtr sipMessage = m_sipServer->GetFolders()->GetIncomingArchive()->GetMessage(strId.c_str());
  std::string strNarrowId(strId.begin(), strId.end());

  std::vector<std::string> args = {"-op", "query", "-queue", "inbox", "-id", strNarrowId};
  ProcessResult result = RunZentar(args);
  // The size is the one the service states for the received image, not SampleSize(), because the
  // received file need not match the submitted one byte for byte.
  EXPECT_EQ(Whole(args, "\nCheck a queue:\n"
                        "\n"
                        "Details about inbox FaxID " + strNarrowId + ":\n"
                        "   Pages              : 3\n"
                        "   Size               : " + std::to_string(sipMessage->GetSize()) + "\n"
                        "   Device Name        : Virtual Fax Modem 2\n"
                        "   Retries            : 0\n"
                        "   Transmission Start : " + Date(sipMessage->GetTransmissionStart()) + "\n"
                        "   Transmission End   : " + Date(sipMessage->GetTransmissionEnd()) + "\n"
                        "   CSID               : 102\n"
                        "   TSID               : 555\n"
                        "   Caller Id          : 0301234567\n"
                        "   Routing information: Inbox of Virtual Fax Modem 2\n"
                        "\n"),
            result.strStdout);
  EXPECT_EQ(0, result.nExitCode);

  // Without an ID the same queue gives a list with one line per message, here just the one
  // received above.
  args = {"-op", "query", "-queue", "inbox"};
  result = RunZentar(args);
  EXPECT_EQ(Whole(args, "\nCheck a queue:\n"
                        "\nCheck to see that the receive-end of the call worked fine as well by querying the inbox:\n"
                        "FaxID:           Status\n"
                        "--------------------------\n" +
                        strNarrowId + ": completed\n"
                        "--------------------------\n"),
            result.strStdout);
}

// An ID read that yields null leaves a gap in the list, whereas one that fails ends the run. The
// ID used for comparison comes from the event, so the test itself never reads the property the
// rules are set on.
TEST_F(FolderReportsE2eTest, InboxListingThroughAFaultOnTheMessageId) {
  Control({"call", "--to", "102", "--tsid", "555", "--file", BuiltBinary("sample.tif")});
  std::wstring strId;
  ASSERT_TRUE(WaitForEvent(DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBREMOVED, &strId)) << m_service.Log();
  const std::vector<std::string> args = {"-op", "query", "-queue", "inbox"};
  const std::string strHeading =
      "\nCheck a queue:\n"
      "\nCheck to see that the receive-end of the call worked fine as well by querying the inbox:\n"
      "FaxID:           Status\n"
      "--------------------------\n";

  // The service answers the ID read as the rule says, like any other read.
  Control({"fault", "IncomingMessage.Id", "--null"});
  ProcessResult result = RunZentar(args);
  // The null ID prints as nothing, which leaves the bare ": completed".
  EXPECT_EQ(Whole(args, strHeading + ": completed\n--------------------------\n"), result.strStdout);
  EXPECT_EQ(0, result.nExitCode);

  Control({"fault", "IncomingMessage.Id", "--fail", "0x80004005", "--description", "boom"});
  result = RunZentar(args);
  // The heading is already out when the read fails, so the error follows it directly and the
  // closing dashes are missing. The rule's description "boom" comes straight after the code, with
  // no separator.
  EXPECT_EQ(CommandLineEcho(BuiltBinary("zentar"), args) + strHeading +
                "\n ERROR: _com_error. HRESULT message is: \"Unspecified error\" (0x80004005)boom\n" + kZentarClosing,
            result.strStdout);
  // Here the error ends the query, unlike the failing TransmissionEnd above, which was printed in
  // place and left the exit code at 0.
  EXPECT_EQ(1, result.nExitCode);

  // The rules were for one call each.
  result = RunZentar(args);
  EXPECT_EQ(Whole(args, strHeading + std::string(strId.begin(), strId.end()) + ": completed\n--------------------------\n"),
            result.strStdout);
}

// Looks at a fax that is still arriving, first in the list of incoming jobs and then by its ID.
TEST_F(FolderReportsE2eTest, IncomingQueueDuringASlowReception) {
  // At five times real time the fax takes seconds: the reports below run while page 1 is on the line.
  Control({"timing", "--pace", "5"});
  Control({"call", "--to", "102", "--tsid", "555", "--file", BuiltBinary("sample.tif")});
  std::wstring strId;
  // Both conditions are needed: the reports below expect the receiving status and also page 1 as
  // the current page.
  ASSERT_TRUE(WaitForEvent(DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBCHANGED, &strId, [](const CEventRecord& r) {
    return r.lExtendedStatusCode == fjesRECEIVING && r.lCurrentPage == 1;
  })) << m_service.Log();
  std::string strNarrowId(strId.begin(), strId.end());

  std::vector<std::string> args = {"-op", "query", "-queue", "inbox", "-output", "incoming_list"};
  ProcessResult result = RunZentar(args);
  // With incoming_list the Inbox query lists the jobs being received, each with its status and
  // extended status on one line.
  EXPECT_EQ(Whole(args, "\nCheck a queue:\n" + strNarrowId + ": in progress. The device is receiving a fax.\n"),
            result.strStdout);

  // Not in the Inbox yet, so the Incoming queue reports it.
  IFaxIncomingJobPtr sipJob = m_sipServer->GetFolders()->GetIncomingQueue()->GetJob(strId.c_str());
  args = {"-op", "query", "-queue", "inbox", "-id", strNarrowId};
  result = RunZentar(args);
  // Nothing is counted in the size while the first page is still coming in, and there is no
  // transmission end to show. The caller ID is empty because this call was placed without one.
  EXPECT_EQ(Whole(args, "\nCheck a queue:\n"
                        "\n"
                        "Details about incoming Job ID " + strNarrowId + ":\n"
                        "   Size: 0\n"
                        "   Current page: 1\n"
                        "   Device Id: 65538\n"
                        "   Status         : in progress\n"
                        "   Extended status: The device is receiving a fax.\n"
                        "   Available Operations: \n"
                        "      the job can be deleted\n"
                        "   Retries: 0\n"
                        "   Transmission Start: " + Date(sipJob->GetTransmissionStart()) + "\n"
                        "   CSID: 102\n"
                        "   TSID: 555\n"
                        "   Caller Id: \n"
                        "   Routing information: Inbox of Virtual Fax Modem 2\n"
                        "   Job type: The job is an incoming job (being received through a modem).\n"
                        "\n"),
            result.strStdout);
}

// One fax that succeeds and one that fails, in a single table with its totals.
TEST_F(FolderReportsE2eTest, StatusTableOfASentAndAFailedFax) {
  IFaxOutgoingQueuePtr sipOutbox = m_sipServer->GetFolders()->GetOutgoingQueue();
  // As in the busy-line test, a single unanswered call is then enough to make the second fax fail
  // for good.
  sipOutbox->PutRetries(0);
  sipOutbox->Save();
  Control({"line", "555", "no-answer"});
  // Modem 2 only receives: were it to dial 555 while the first fax is still
  // dialing, line 102 would be busy for it.
  Control({"device", "set", "102", "--send", "off"});
  std::wstring strSent = Send("102");
  std::wstring strFailed = Send("555");
  // The two waits may stand in either order, whichever fax finishes first, because the sink keeps
  // the events it has recorded.
  ASSERT_TRUE(WaitForEvent(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBREMOVED, &strSent)) << m_service.Log();
  ASSERT_TRUE(WaitForEvent(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBCHANGED, &strFailed,
                           [](const CEventRecord& r) { return r.lStatus == fjsRETRIES_EXCEEDED; }))
      << m_service.Log();
  std::string strSentId(strSent.begin(), strSent.end());
  std::string strFailedId(strFailed.begin(), strFailed.end());

  // The sent fax's ID is given first, yet the failed one is expected at the top: rows follow the
  // folders, Outbox before Sent Items, and not the order of the IDs.
  std::vector<std::string> args = {"-op", "status", "-queue", "outbox", "-queue", "sent",
                                    "-id", strSentId, "-id", strFailedId};
  ProcessResult result = RunZentar(args);
  EXPECT_EQ(Whole(args, "\nSent faxes status:\n"
                        "FaxID:           Status\n"
                        "--------------------------\n" +
                        strFailedId + ": The receiving device did not answer the call.\n" +
                        strSentId + ": The call was completed.\n"
                        "--------------------------\n"
                        "number of successes: 1\n"
                        "number of failures : 1\n"),
            result.strStdout);
  // A fax counted among the failures does not make the status query itself fail.
  EXPECT_EQ(0, result.nExitCode);
}

}  // namespace
