// Ping-pong against the fake: the pong of every received fax, its lines and
// devices, the stops, and the temporary copy of the image.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "cexception_capture.h"
#include "com_error_capture.h"
#include "platform/fake/fake_environment.h"
#include "support/ansi_text.h"
#include "process_runner.h"
#include "reports/report_value_format.h"
#include "reports/status_vocabulary.h"
#include "wait_events_fixture.h"

namespace {

// Plays whole games on three fake devices, with the temporary directory redirected to one that
// belongs to the test, so a leftover image copy can be detected.
class PingPongTest : public CWaitEventsTest {
 protected:
  // Three devices make position 2 the middle one, with a neighbour on each side to show unwanted
  // changes, and position 4 the first one out of range.
  PingPongTest() {
    m_fake.AddDevice(L"Virtual Fax Modem 1");
    m_fake.AddDevice(L"Virtual Fax Modem 2");
    m_fake.AddDevice(L"Virtual Fax Modem 3");
  }

  void TearDown() override {
    CWaitEventsTest::TearDown();
    // The waits are locals of the test bodies and are gone by now, while m_tempDir is a member and
    // still exists.
    EXPECT_TRUE(std::filesystem::is_empty(m_tempDir.Path())) << "a temporary copy was left";
  }

  // A fax that arrived in the Inbox from strTSID.
  void Received(const std::wstring& strId, const std::wstring& strTSID) {
    CFakeIncomingMessageData& message = m_fake.AddInboxMessage(strId);
    message.TSID = strTSID;
    // The image has a null character inside, so the length is given: 14 characters up to and
    // including the last space. Without it the text would stop after "II*".
    message.TiffImage = std::string("II*\0 fax from ", 14) + WideToAnsi(strTSID);
  }

  // The lines of a pong: the file is the body of the pong's document.
  std::string Pong(int nNumber, const std::string& strTSID) {
    // Each call uses up one submitted document through m_nPongsSeen, so a test must call this once
    // per pong, in the order of sending. A missing document gives a text that cannot match instead
    // of reading past the end.
    if (m_fake.Documents().size() < m_nPongsSeen + 1) return "(no pong submitted)";
    const CFakeFaxDocumentData& document = *std::next(m_fake.Documents().begin(), static_cast<long>(m_nPongsSeen++));
    const std::string strFile = WideToAnsi(document.Body);
    // GetTempFileName with a unique number of 0 picks the number itself, so the name can only be
    // checked by its pattern: the prefix Fax, one to four hexadecimal digits and .tmp.
    EXPECT_TRUE(std::regex_match(strFile, std::regex(m_tempDir.Path() + "/Fax[0-9A-F]{1,4}\\.tmp"))) << strFile;
    EXPECT_EQ(1u, document.Recipients.size());
    if (!document.Recipients.empty()) {
      EXPECT_EQ(AnsiToWide(strTSID), document.Recipients[0].FaxNumber);
    }
    EXPECT_EQ(fptNORMAL, document.Priority);
    std::string strLines = "Pong " + std::to_string(nNumber) + " of \"" + strFile + "\" to " + strTSID + "\n";
    for (const std::wstring& strId : document.SubmittedJobIds) {
      // DecimalIdToHex is given a copy because strId is const.
      std::wstring strHex = strId;
      strLines += "   Job id: " + WideToAnsi(strId) + " or " + WideToAnsi(DecimalIdToHex(strHex)) + "\n";
    }
    return strLines;
  }

  // Declared before m_tmpdir, whose initializer needs the path; members are initialized in order
  // of declaration.
  CTempDir m_tempDir;
  CScopedEnvironment m_tmpdir{"TMPDIR", m_tempDir.Path().c_str()};
  size_t m_nPongsSeen = 0;
};

TEST_F(PingPongTest, ReceivedFaxGoesBackToItsTsid) {
  Received(L"m1", L"12");
  std::string strCopied;
  // The image has to be read during the submission: the copy is deleted as soon as ReplyWithPong
  // returns, before WaitForEvents does.
  m_fake.OnCall("IFaxDocument.ConnectedSubmit", [&] {
    strCopied = ReadFileBytes(WideToAnsi(m_fake.Documents().back().Body));
  });
  EventKindList eventKinds;
  CFaxServiceClientWaitEvents wait(nullptr, &eventKinds, 1, nullptr, nullptr);
  PostIncomingRemoved(L"m1");
  EXPECT_EQ(0, wait.WaitForEvents());
  EXPECT_EQ(kTimeoutValue + Removed("Incoming", "m1") + Pong(1, "12") + "Stop ping pong after 1 times.\n", Output());
  EXPECT_EQ(std::string("II*\0 fax from 12", 16), strCopied) << "the pong carries the received image";
  EXPECT_EQ(0, m_fake.CountCalls("IFaxDevice.Save")) << "without -device no device changes";
}

TEST_F(PingPongTest, PongsAreNumberedUntilTheCountIsUsedUp) {
  // The Incoming queue is asked first, then the Inbox.
  CFakeIncomingJobData& job = m_fake.AddIncomingJob(L"j1");
  // The same ID exists in the queue with TSID 13 and in the Inbox with TSID 99. A pong to 13 shows
  // that the queue's answer was used.
  job.TSID = L"13";
  Received(L"j1", L"99");
  Received(L"m2", L"14");
  Received(L"m3", L"15");
  EventKindList eventKinds;
  // The count drops from 3 to 0 at the third pong. The stop line is printed before the pong number
  // is raised, so it says 3 and not 4.
  CFaxServiceClientWaitEvents wait(nullptr, &eventKinds, 3, nullptr, nullptr);
  PostIncomingRemoved(L"j1");
  PostIncomingRemoved(L"m2");
  PostIncomingRemoved(L"m3");
  EXPECT_EQ(0, wait.WaitForEvents());
  std::string strExpected = kTimeoutValue + Removed("Incoming", "j1") + Pong(1, "13");
  strExpected += Removed("Incoming", "m2") + Pong(2, "14");
  strExpected += Removed("Incoming", "m3") + Pong(3, "15") + "Stop ping pong after 3 times.\n";
  EXPECT_EQ(strExpected, Output());
}

// The fax has the wait's own TSID, so ReplyWithPong returns before lowering the count. That is why
// a count of 1 does not end the wait and the time-out does.
TEST_F(PingPongTest, FaxFromTheTsidOfTheCommandLineIsNotAnswered) {
  Received(L"m1", L"12");
  m_fake.Devices().front().SendEnabled = VARIANT_TRUE;
  EventKindList eventKinds;
  CFaxServiceClientWaitEvents wait(nullptr, &eventKinds, 1, L"12", L"2");
  PostIncomingRemoved(L"m1");
  EXPECT_EQ(1, wait.WaitForEvents()) << "the wait goes on until its time-out";
  EXPECT_EQ(kTimeoutValue + Removed("Incoming", "m1") + "No pong of the received fax. TSID: 12\n" + kTimeout, Output());
  EXPECT_EQ(0, m_fake.Submissions());
  std::vector<std::pair<LONG, VARIANT_BOOL>> modes;
  for (const CFakeFaxDeviceData& device : m_fake.Devices()) modes.push_back({device.ReceiveMode, device.SendEnabled});
  // This path configures only the selected device: it is set to answer and loses its send
  // permission, and its neighbours are left alone.
  EXPECT_EQ((std::vector<std::pair<LONG, VARIANT_BOOL>>{
                {fdrmAUTO_ANSWER, VARIANT_TRUE}, {fdrmAUTO_ANSWER, VARIANT_FALSE}, {fdrmAUTO_ANSWER, VARIANT_TRUE}}),
            modes)
      << "device 2 answers and does not send; the others keep their settings";
}

TEST_F(PingPongTest, PongDeviceSendsAloneAndAnswers) {
  Received(L"m1", L"12");
  // Starting from no answer makes the switch to automatic answering visible on device 2.
  for (CFakeFaxDeviceData& device : m_fake.Devices()) device.ReceiveMode = fdrmNO_ANSWER;
  EventKindList eventKinds;
  CFaxServiceClientWaitEvents wait(nullptr, &eventKinds, 1, nullptr, L"2");
  PostIncomingRemoved(L"m1");
  EXPECT_EQ(0, wait.WaitForEvents());
  std::vector<std::pair<LONG, VARIANT_BOOL>> modes;
  for (const CFakeFaxDeviceData& device : m_fake.Devices()) modes.push_back({device.ReceiveMode, device.SendEnabled});
  // Unlike the path without a pong, this one takes the send permission from the other devices, so
  // that the pong can leave only through device 2. Their receive modes stay as they were.
  EXPECT_EQ((std::vector<std::pair<LONG, VARIANT_BOOL>>{
                {fdrmNO_ANSWER, VARIANT_FALSE}, {fdrmAUTO_ANSWER, VARIANT_TRUE}, {fdrmNO_ANSWER, VARIANT_FALSE}}),
            modes);
  EXPECT_EQ(kTimeoutValue + Removed("Incoming", "m1") + Pong(1, "12") + "Stop ping pong after 1 times.\n", Output());
}

// Both branches of ReplyWithPong look the device up before changing any. The last case shows that
// names are compared with their capitals: "virtual fax modem 2" does not select "Virtual Fax Modem
// 2".
TEST_F(PingPongTest, DeviceTextThatSelectsNoDeviceIsAnErrorBeforeAnyDeviceChanges) {
  struct Case {
    const char* szName;
    const wchar_t* szDevice;
    const wchar_t* szTSID;  // the -TSID whose faxes get no pong; null: none
  } cases[] = {
      {"pong, unknown name", L"No Such Modem", nullptr},
      {"no pong, unknown name", L"No Such Modem", L"12"},
      {"pong, position beyond the devices", L"4", nullptr},
      {"no pong, position beyond the devices", L"4", L"12"},
      {"pong, name with other capitals", L"virtual fax modem 2", nullptr},
  };
  Received(L"m1", L"12");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    m_console.str("");
    // The calls of earlier cases are dropped, so the zero counts below speak for this case alone.
    m_fake.Behaviour().ClearCalls();
    EventKindList eventKinds;
    CFaxServiceClientWaitEvents wait(nullptr, &eventKinds, 1, c.szTSID, c.szDevice);
    PostIncomingRemoved(L"m1");
    // The exception is raised inside a handler and reaches the caller through RaiseHandlerError
    // once the loop has ended.
    EXPECT_EQ(L"Configure the \"" + std::wstring(c.szDevice) + L"\" fax device failed!",
              CExceptionMessageOf([&] { wait.WaitForEvents(); }));
    std::string strReply = "No pong of the received fax. TSID: 12\n";
    if (c.szTSID == nullptr) {
      // The pong line names the temporary copy, which is gone by now.
      std::smatch match;
      const std::string strOutput = Output();
      // The Pong helper needs a submitted document and there is none here, since the error comes
      // before the send. The file name is therefore taken from the output itself.
      ASSERT_TRUE(std::regex_search(strOutput, match, std::regex("Pong 1 of \"([^\"]*)\" to 12\n"))) << strOutput;
      strReply = "Pong 1 of \"" + match[1].str() + "\" to 12\n";
    }
    EXPECT_EQ(kTimeoutValue + Removed("Incoming", "m1") + strReply, Output());
    EXPECT_EQ(0, m_fake.CountCalls("IFaxDevice.Save"));
    EXPECT_EQ(0, m_fake.CountCalls("IFaxDevice.put_SendEnabled"));
    EXPECT_EQ(0, m_fake.CountCalls("IFaxDevice.put_ReceiveMode"));
  }
  for (const CFakeFaxDeviceData& device : m_fake.Devices()) {
    EXPECT_EQ(fdrmAUTO_ANSWER, device.ReceiveMode);
    EXPECT_EQ(VARIANT_TRUE, device.SendEnabled) << "every device can still send";
  }
  EXPECT_EQ(0, m_fake.Submissions());
}

// The line printed depends on the last change event: it reports a failed reception only if that
// event was for the same job and its status was canceling, canceled or failed. Otherwise an empty
// TSID is reported, even when the fax was found nowhere.
TEST_F(PingPongTest, FaxWithoutTsidStopsWithAnError) {
  struct Case {
    const char* szName;
    LONG lLastStatus;  // of a change of the received job before its removal; 0: none
    bool bInInbox;
    const char* szLine;
  } cases[] = {
      {"no TSID", 0, true, "ERROR: TSID of the incoming fax is empty. Stop pingpong 1\n"},
      {"found nowhere", 0, false, "ERROR: TSID of the incoming fax is empty. Stop pingpong 1\n"},
      {"reception failed", fjsFAILED, false, "ERROR: Incoming fax failed. Stop pingpong 1\n"},
      {"reception cancelled", fjsCANCELED, false, "ERROR: Incoming fax failed. Stop pingpong 1\n"},
      {"reception canceling", fjsCANCELING, true, "ERROR: Incoming fax failed. Stop pingpong 1\n"},
      {"reception went on", fjsINPROGRESS, false, "ERROR: TSID of the incoming fax is empty. Stop pingpong 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    m_console.str("");
    // The cases share the ID i1, so a message left from an earlier case would be found by a later
    // one.
    m_fake.Inbox().clear();
    if (c.bInInbox) Received(L"i1", L"");
    EventKindList eventKinds;
    CFaxServiceClientWaitEvents wait(nullptr, &eventKinds, 1, nullptr, nullptr);
    std::string strChange;
    if (c.lLastStatus != 0) {
      // Posted before the removal, so that RememberJobState has stored the status by the time
      // ReplyWithPong asks for it.
      PostChange(DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBCHANGED, L"i1", c.lLastStatus);
      strChange = Changed("Incoming", "i1", WideToAnsi(JobStatusToString(c.lLastStatus)).c_str(),
                          "No extended status value.", 0);
    }
    PostIncomingRemoved(L"i1");
    EXPECT_EQ(1, wait.WaitForEvents());
    EXPECT_EQ(kTimeoutValue + strChange + Removed("Incoming", "i1") + c.szLine, Output());
  }
  EXPECT_EQ(0, m_fake.Submissions());
}

// The last two statuses do not end the game, because CheckOutgoingFax compares whole values:
// retrying combined with paused is not retrying. Those rows run into the time-out, which also
// gives 1, so the printed line tells the two endings apart.
TEST_F(PingPongTest, FailedOutgoingFaxEndsTheGame) {
  struct Case {
    LONG lStatus;
    int nResult;
    const char* szLine;
  } cases[] = {
      {fjsRETRYING, 1, "ERROR: Send fax failed. Stop ping pong after 2 times.\n"},
      {fjsRETRIES_EXCEEDED, 1, "ERROR: Send fax failed. Stop ping pong after 2 times.\n"},
      {fjsCANCELED, 1, "ERROR: Send fax failed. Stop ping pong after 2 times.\n"},
      {fjsCOMPLETED, 1, "ERROR: Waiting Fax Server events timeout.\n"},
      {fjsRETRYING | fjsPAUSED, 1, "ERROR: Waiting Fax Server events timeout.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lStatus);
    m_console.str("");
    // Skips the pongs of the earlier cases, whose documents the fake still holds.
    m_nPongsSeen = m_fake.Documents().size();
    m_fake.Inbox().clear();
    Received(L"m1", L"12");
    EventKindList eventKinds;
    // A count of 0 falls to -1 with the first pong and so misses the test for 0, which keeps the
    // game open for the outgoing status. That first pong also raises the number to 2, the one in
    // the expected lines.
    CFaxServiceClientWaitEvents wait(nullptr, &eventKinds, 0, nullptr, nullptr);
    PostIncomingRemoved(L"m1");
    // Any outgoing job counts, not only the pong.
    m_clock.After(1000, [&] { PostOutgoingChanged(L"o9", c.lStatus); });
    EXPECT_EQ(c.nResult, wait.WaitForEvents());
    const std::string strStatus = WideToAnsi(JobStatusToString(c.lStatus));
    EXPECT_EQ(kTimeoutValue + Removed("Incoming", "m1") + Pong(1, "12") +
                  Changed("Outgoing", "o9", strStatus.c_str(), "No extended status value.", 0) + c.szLine,
              Output());
  }
}

// Each block destroys its wait before the next one connects, so a single wait listens at a time.
// TearDown then checks that no failed reply left its copy behind.
TEST_F(PingPongTest, CopyFailuresEndTheWaitAndLeaveNoFile) {
  Received(L"m1", L"12");
  EventKindList eventKinds;
  {
    // S_FALSE is a success code and raises no COM error, so it tests the explicit comparison with
    // S_OK that throws the CException.
    m_fake.ReturnCode("IFaxIncomingMessage.CopyTiff", S_FALSE).Times(1);
    CFaxServiceClientWaitEvents wait(nullptr, &eventKinds, 1, nullptr, nullptr);
    PostIncomingRemoved(L"m1");
    std::wstring strMessage = CExceptionMessageOf([&] { wait.WaitForEvents(); });
    std::wstring strFile;
    // The name of the copy is chosen at run time, so it is read back from the recorded call.
    for (const CFakeFaxCall& call : m_fake.Calls())
      if (call.strMember == "IFaxIncomingMessage.CopyTiff") strFile = call.strArgument;
    EXPECT_EQ(L"FAXCOMEXLib::IFaxIncomingMessage::CopyTiff(\"" + strFile + L"\") failed!", strMessage);
    EXPECT_FALSE(strFile.empty());
  }
  {
    // A failing HRESULT leaves CopyTiff as a COM error, so here the code is checked and not a
    // CException text.
    m_fake.Fail("IFaxIncomingMessage.CopyTiff", E_ACCESSDENIED, L"The image is locked.").Times(1);
    CFaxServiceClientWaitEvents wait(nullptr, &eventKinds, 1, nullptr, nullptr);
    PostIncomingRemoved(L"m1");
    EXPECT_EQ(E_ACCESSDENIED, ErrorOf([&] { wait.WaitForEvents(); }));
  }
  {
    m_fake.Fail("IFaxIncomingArchive.GetMessage", E_ACCESSDENIED, L"Not yours.").Times(1);
    CFaxServiceClientWaitEvents wait(nullptr, &eventKinds, 1, nullptr, nullptr);
    PostIncomingRemoved(L"m1");
    EXPECT_EQ(L"CFaxServiceClient::StatusIncomingArchive(Message Id = m1).\r\nHRESULT message is: \"Access is "
              L"denied.\" (0x80070005)Not yours.",
              CExceptionMessageOf([&] { wait.WaitForEvents(); }));
  }
  {
    // The queue is null for one call only. If the second removal were still played, it would find
    // m1 in the Inbox and send a pong; the zero submissions below show that the first error ended
    // the wait.
    m_fake.ReturnNull("IFaxFolders.get_IncomingQueue").Times(1);
    CFaxServiceClientWaitEvents wait(nullptr, &eventKinds, 1, nullptr, nullptr);
    PostIncomingRemoved(L"m1");
    PostIncomingRemoved(L"m1");
    EXPECT_EQ(L"FAXCOMEXLib::IFaxFolders::GetIncomingQueue() failed!", CExceptionMessageOf([&] { wait.WaitForEvents(); }));
  }
  EXPECT_EQ(0, m_fake.Submissions());
}

// GetTempPath does not check that the directory exists, so the failure shows up in
// GetTempFileName. The copy's file is created before the fax is looked up, which is why no pong
// line is printed.
TEST_F(PingPongTest, TemporaryDirectoryThatCannotHoldTheCopyIsAnError) {
  CScopedEnvironment missing("TMPDIR", (m_tempDir.Path() + "/missing").c_str());
  Received(L"m1", L"12");
  EventKindList eventKinds;
  CFaxServiceClientWaitEvents wait(nullptr, &eventKinds, 1, nullptr, nullptr);
  PostIncomingRemoved(L"m1");
  EXPECT_EQ(L"CFaxServiceClientWaitEvents::OnIncomingJobRemoved(...);  GetTempFileName(...) failed!",
            CExceptionMessageOf([&] { wait.WaitForEvents(); }));
  EXPECT_EQ(kTimeoutValue + Removed("Incoming", "m1"), Output());
}

// Configuring the busy device starts a second wait inside the handler of the first. The quit
// message of the inner wait ends only the inner loop; the outer one has not been stopped and goes
// on to the second pong.
TEST_F(PingPongTest, BusyPongDeviceIsWaitedForWhileTheOuterWaitGoesOn) {
  Received(L"m1", L"12");
  Received(L"m2", L"13");
  // Makes device 3, the one selected for the pongs, busy when the first pong is about to configure
  // it.
  m_fake.Devices().back().SendingNow = VARIANT_TRUE;  // device 3 sends a fax
  EventKindList eventKinds;
  CFaxServiceClientWaitEvents wait(nullptr, &eventKinds, 2, nullptr, L"3");
  PostIncomingRemoved(L"m1");
  // The job on device 3 ends while the nested wait listens: both waits see it.
  m_clock.After(1000, [&] {
    m_fake.Devices().back().SendingNow = VARIANT_FALSE;
    PostOutgoingRemoved(L"o7");
  });
  // Posted after the job on device 3 has ended, so the second pong finds the device free and
  // prints no waiting lines.
  m_clock.After(2000, [&] { PostIncomingRemoved(L"m2"); });
  EXPECT_EQ(0, wait.WaitForEvents());
  std::string strExpected = kTimeoutValue + Removed("Incoming", "m1");
  std::string strFirst = Pong(1, "12");
  // The pong line is printed before the device is configured and the job ID only after the send,
  // so the lines of the nested wait belong between them. The removal of o7 appears twice because
  // the inner loop also dispatches the event to the outer wait's handler.
  const size_t nJobLine = strFirst.find("   Job id: ");
  strExpected += strFirst.substr(0, nJobLine) + "Waiting, when job will be stopped...\n" + kTimeoutValue +
                 Removed("Outgoing", "o7") + Removed("Outgoing", "o7") + strFirst.substr(nJobLine);
  strExpected += Removed("Incoming", "m2") + Pong(2, "13") + "Stop ping pong after 2 times.\n";
  EXPECT_EQ(strExpected, Output());
  EXPECT_EQ(fdrmAUTO_ANSWER, m_fake.Devices().back().ReceiveMode);
  EXPECT_EQ(VARIANT_TRUE, m_fake.Devices().back().SendEnabled) << "the busy device was changed after the wait";
}

// A ringing device counts as busy too. With no wait installed the configuration throws, and since
// it comes before SendTestFax no pong is submitted.
TEST_F(PingPongTest, BusyDeviceWithoutTheEventWaitIsNotChanged) {
  SetFaxDeviceBusyWait(nullptr);
  Received(L"m1", L"12");
  m_fake.Devices().back().RingingNow = VARIANT_TRUE;
  EventKindList eventKinds;
  CFaxServiceClientWaitEvents wait(nullptr, &eventKinds, 1, nullptr, L"3");
  PostIncomingRemoved(L"m1");
  EXPECT_EQ(L"Can not disable \"Virtual Fax Modem 3\" fax device because it busy now.",
            CExceptionMessageOf([&] { wait.WaitForEvents(); }));
  EXPECT_EQ(0, m_fake.Submissions());
}

}  // namespace
