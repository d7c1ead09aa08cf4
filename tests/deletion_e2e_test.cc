// zentar -op delete against a real faxsvc: IDs that a send run printed, fed
// back through -cin; all four folders emptied, a job on the line hung up, and
// the service's state directory keeping no image of a deleted fax; a refusal
// half-way through a folder that leaves every fax wholly there or wholly gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "fax_event_recorder.h"
#include "faxsvc_process.h"
#include "platform/fake/fake_environment.h"
#include "platform/fax_interfaces/faxcomex.h"
#include "platform/fax_proxies/fax_class_installation.h"
#include "process_runner.h"
#include "reports/report_value_format.h"
#include "zentar_output.h"

namespace {

// Cuts each character down to a char, which loses nothing for the ASCII IDs it is given.
std::string Narrow(const std::wstring& strWide) { return std::string(strWide.begin(), strWide.end()); }

// Converts a copy, so the caller's ID stays as it was whatever DecimalIdToHex does with its
// argument. Expected texts built from this check where zentar prints the second form, not whether
// the conversion itself is right.
std::string HexFormOf(const std::wstring& strId) {
  std::wstring strHex = strId;
  return Narrow(DecimalIdToHex(strHex));
}

class DeletionE2eTest : public ::testing::Test {
 protected:
  // The order matters: the service must run and the variable must name its socket before
  // ListenToServerEvents connects, and the classes must be registered before a server object can
  // be created. A failed ASSERT ends SetUp, and gtest then skips the test body.
  void SetUp() override {
    ASSERT_TRUE(m_service.Start()) << m_service.StartError();
    m_pEnvironment = std::make_unique<CScopedEnvironment>("ZENTAR_FAX_SERVICE", m_service.SocketPath().c_str());
    CoInitialize(nullptr);
    ASSERT_EQ(S_OK, FaxComExRegisterClasses());
    // A server that hears every queue event before zentar runs.
    m_pSink = new CRecordingSink;
    m_sipSink.Attach(m_pSink->GetUnknown());  // the reference new gave
    m_sipServer = ListenToServerEvents(m_pSink->GetUnknown());
    ASSERT_NE(nullptr, m_sipServer);
  }
  // The fixture's members are destroyed only after TearDown, so both COM pointers are cleared
  // here, before COM is shut down. m_pSink must not be used after this.
  void TearDown() override {
    m_sipServer = nullptr;
    m_sipSink = nullptr;
    FaxComExUnregisterClasses();
    CoUninitialize();
  }

  // Runs zentar on a transcript that exists (no banner) with strInput as its
  // standard input; the transcript must hold what the console showed.
  ProcessResult RunZentar(const std::vector<std::string>& args, const std::string& strInput = "") {
    // Emptying the file before each run also lets the check below compare the whole transcript
    // with the output of this run alone.
    WriteFileBytes(m_work.File("cmd_window.txt"), "");
    std::vector<std::string> argv = {BuiltBinary("zentar")};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessResult result = RunProcess(argv, m_work.Path(), strInput,
                                      {"ZENTAR_FAX_SERVICE=" + m_service.SocketPath(), "ZENTAR_SIMULATED_WINDOWS="});
    EXPECT_EQ(TranscriptBytesOf(result.strStdout), ReadFileBytes(m_work.File("cmd_window.txt")));
    return result;
  }
  static std::string Framed(const std::vector<std::string>& args, const std::string& strOutput) {
    return CommandLineEcho(BuiltBinary("zentar"), args) + strOutput + kZentarClosing;
  }
  // Sends the sample to strNumber; the IDs of its "   Job id: " lines.
  std::vector<std::wstring> Send(const std::string& strNumber, int nTimes = 1) {
    // zentar can exit before the fax is sent; a test that needs the fax in Sent Items waits for
    // the job's removal from the Outbox.
    ProcessResult result = RunZentar(
        {"-op", "send", "-times", std::to_string(nTimes), "-file", BuiltBinary("sample.tif"), "-number", strNumber});
    EXPECT_EQ(0, result.nExitCode) << result.strStdout;
    m_strLastSend = result.strStdout;
    std::vector<std::wstring> ids;
    const std::regex jobLine("   Job id: ([0-9a-f]+) or ");
    for (std::sregex_iterator it(result.strStdout.begin(), result.strStdout.end(), jobLine), end; it != end; ++it)
      ids.emplace_back((*it)[1].first, (*it)[1].second);
    EXPECT_EQ(static_cast<size_t>(nTimes), ids.size()) << result.strStdout;
    return ids;
  }
  bool WaitForEvent(DISPID dispid, const std::wstring& strId) {
    return WaitUntil([&] { return m_pSink->Saw(dispid, strId); });
  }
  // The ID of the first job that an event of this kind names and that is not in known.
  std::wstring NewJobOf(DISPID dispid, const std::set<std::wstring>& known) {
    std::wstring strId;
    // Each poll goes through the recorded events from the start, so the result is the first match
    // in recording order. If the wait runs out, the test is marked failed but goes on with an
    // empty ID.
    EXPECT_TRUE(WaitUntil([&] {
      for (const CEventRecord& record : m_pSink->Events()) {
        if (record.dispid == dispid && !known.count(record.strJobId)) {
          strId = record.strJobId;
          return true;
        }
      }
      return false;
    })) << m_service.Log();
    return strId;
  }
  std::set<std::wstring> JobsSeen(DISPID dispid) {
    std::set<std::wstring> ids;
    for (const CEventRecord& record : m_pSink->Events())
      if (record.dispid == dispid) ids.insert(record.strJobId);
    return ids;
  }
  std::vector<LONG> StatusesOf(const std::wstring& strId) {
    std::vector<LONG> statuses;
    for (const CEventRecord& record : m_pSink->Events())
      if (record.strJobId == strId && record.bHasStatus) statuses.push_back(record.lStatus);
    return statuses;
  }
  // A failed ASSERT leaves only this helper; the calling test goes on.
  void Control(const std::vector<std::string>& args) {
    ProcessResult result = m_service.Control(args);
    ASSERT_EQ(0, result.nExitCode) << result.strStderr;
  }
  // `faxsvc status` from the devices to the calls.
  std::string ServiceFolders() {
    ProcessResult status = m_service.Control({"status"});
    EXPECT_EQ(0, status.nExitCode) << status.strStderr;
    // If the label is missing, find gives npos and the whole output is returned, so a comparison
    // fails with the full text in view.
    return status.strStdout.substr(0, status.strStdout.find("Line rules:"));
  }
  // The files of the service's image directory.
  std::set<std::string> Images() {
    // A set, so that the order of the directory does not matter. The iterator throws if the
    // directory is missing, so it must exist even when the last fax is gone.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_service.StateDirectory() + "/images"))
      names.insert(entry.path().filename().string());
    return names;
  }

  CFaxsvcProcess m_service;
  CTempDir m_work;
  std::unique_ptr<CScopedEnvironment> m_pEnvironment;
  // Does not own the sink: m_sipSink holds the reference that keeps it alive.
  CRecordingSink* m_pSink = nullptr;
  IUnknownPtr m_sipSink;
  IFaxServerPtr m_sipServer;
  // The complete console output of the latest Send, not just its IDs, so that -cin has to find the
  // IDs among other lines.
  std::string m_strLastSend;
};

const char kIdleModems[] =
    "Devices:\n"
    "  1. Virtual Fax Modem 1 (ID 65537), line 101, TSID \"101\", CSID \"101\", answer auto after 2 rings, send on, "
    "idle\n"
    "  2. Virtual Fax Modem 2 (ID 65538), line 102, TSID \"102\", CSID \"102\", answer auto after 2 rings, send on, "
    "idle\n";
const char kEmptyFolders[] =
    "Outbox (retries 3, retry delay 10 minutes): 0 jobs\n"
    "Incoming: 0 jobs\n"
    "Sent Items: 0 messages\n"
    "Inbox: 0 messages\n"
    "Calls: 0\n";

TEST_F(DeletionE2eTest, IdsOfASendRunReadThroughCinAreDeletedFromSentItems) {
  std::vector<std::wstring> ids = Send("555", 2);
  for (const std::wstring& strId : ids)
    ASSERT_TRUE(WaitForEvent(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBREMOVED, strId)) << m_service.Log();
  ASSERT_EQ(1u, Images().size()) << "the jobs of one send share its image";

  const std::vector<std::string> args = {"-op", "delete", "-cin"};
  std::string strEcho, strDeleted;
  for (const std::wstring& strId : ids) {
    strEcho += "  JobID: " + Narrow(strId) + " or " + HexFormOf(strId) + "\n";
    strDeleted += "  Deleting Outgoing Archive " + Narrow(strId) + " or " + HexFormOf(strId) + ":\n" +
                  "    Outgoing message Id: " + Narrow(strId) + " was deleted\n";
  }
  ProcessResult result = RunZentar(args, m_strLastSend);
  EXPECT_EQ(Framed(args, strEcho + "\nDeleting faxes:\n" + strDeleted), result.strStdout);
  EXPECT_EQ(0, result.nExitCode);
  EXPECT_EQ(kIdleModems + std::string(kEmptyFolders), ServiceFolders());
  EXPECT_TRUE(Images().empty());

  // Gone from every folder now: each ID gets the headings of the four tries.
  std::string strTried;
  for (const std::wstring& strId : ids) {
    std::string strBoth = Narrow(strId) + " or " + HexFormOf(strId);
    strTried += "  Deleting Outgoing Archive " + strBoth + ":\n  Deleting Outgoing Queue " + strBoth +
                ":\n  Deleting Incoming Queue " + Narrow(strId) + ":\n  Deleting Incoming Archive " + Narrow(strId) +
                ":\n";
  }
  result = RunZentar(args, m_strLastSend);
  EXPECT_EQ(Framed(args, strEcho + "\nDeleting faxes:\n" + strTried), result.strStdout);
  EXPECT_EQ(0, result.nExitCode);
}

TEST_F(DeletionE2eTest, WithoutOptionsAllFourFoldersAreEmptiedAndTheCallsHungUp) {
  // Sent Items and the Inbox: a fax from modem 1 to modem 2.
  std::wstring strSent = Send("102").at(0);
  // No reception came before this one, so the known set is empty. The Inbox message keeps the ID
  // of its incoming job, which the expected output below relies on.
  std::wstring strInbox = NewJobOf(DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBREMOVED, {});
  ASSERT_TRUE(WaitForEvent(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBREMOVED, strSent)) << m_service.Log();
  // The Incoming queue and the Outbox: two calls that take seconds at five
  // times real time, still on their first page when the deletion comes.
  Control({"timing", "--pace", "5"});
  Control({"call", "--to", "101", "--tsid", "12", "--file", BuiltBinary("sample.tif")});
  // The events of the first reception are still in the record; naming strInbox as known skips
  // them.
  std::wstring strIncoming = NewJobOf(DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBADDED, {strInbox});
  std::wstring strOutbox = Send("555").at(0);
  // Without this wait the deletion could reach the job before its call exists, and there would be
  // nothing to hang up.
  ASSERT_TRUE(WaitUntil([&] {
    for (const CEventRecord& record : m_pSink->Events())
      if (record.strJobId == strOutbox && record.bHasStatus && record.lExtendedStatusCode == fjesTRANSMITTING)
        return true;
    return false;
  })) << m_service.Log();
  std::string strBefore = ServiceFolders();
  EXPECT_NE(std::string::npos, strBefore.find("Calls: 2\n")) << strBefore;
  std::set<std::string> images = Images();
  std::string strImages;
  for (const std::string& strName : images) strImages += " " + strName;
  EXPECT_EQ(5u, images.size()) << "two archived images, the Outbox job's and the receptions of both calls:"
                               << strImages;

  const std::vector<std::string> args = {"-op", "delete"};
  ProcessResult result = RunZentar(args);
  // Without -queue the folders come in the order Outbox, Sent Items, Incoming, Inbox. Without IDs
  // each heading has a blank before its colon.
  EXPECT_EQ(Framed(args, "\nDeleting faxes:\n"
                         "  Deleting Outgoing Queue :\n"
                         "    Outgoing job Id: " +
                             Narrow(strOutbox) +
                             " was deleted\n"
                             "  Deleting Outgoing Archive :\n"
                             "    Outgoing message Id: " +
                             Narrow(strSent) +
                             " was deleted\n"
                             "  Deleting Incoming Queue :\n"
                             "    Incoming job Id: " +
                             Narrow(strIncoming) +
                             " was deleted\n"
                             "  Deleting Incoming Archive :\n"
                             "    Incoming message Id: " +
                             Narrow(strInbox) + " was deleted\n"),
            result.strStdout);
  EXPECT_EQ(0, result.nExitCode);

  // The exit of zentar does not prove that the calls have ended. The removal events do, so
  // statuses, folders and images are read after them.
  ASSERT_TRUE(WaitForEvent(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBREMOVED, strOutbox));
  ASSERT_TRUE(WaitForEvent(DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBREMOVED, strIncoming));
  std::vector<LONG> statuses = StatusesOf(strOutbox);
  // Guards the end() - 2 below, which would point before the start of a shorter list.
  ASSERT_GE(statuses.size(), 2u);
  EXPECT_EQ((std::vector<LONG>{fjsCANCELING, fjsCANCELED}), std::vector<LONG>(statuses.end() - 2, statuses.end()));
  EXPECT_EQ(kIdleModems + std::string(kEmptyFolders), ServiceFolders());
  EXPECT_TRUE(Images().empty());

  // The restart shows that the deletions also reached what the service keeps on disk, not just its
  // memory.
  ASSERT_EQ(0, m_service.Stop());
  ASSERT_TRUE(m_service.Start()) << m_service.StartError();
  EXPECT_EQ(kIdleModems + std::string(kEmptyFolders), ServiceFolders());
  EXPECT_TRUE(Images().empty());
}

TEST_F(DeletionE2eTest, RefusalHalfWayLeavesEveryFaxWhollyThereOrWhollyGone) {
  std::vector<std::wstring> sent = Send("555", 3);
  for (const std::wstring& strId : sent)
    ASSERT_TRUE(WaitForEvent(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBREMOVED, strId)) << m_service.Log();
  const std::set<std::string> shared = Images();
  ASSERT_EQ(1u, shared.size()) << "the jobs of one send share its image";
  // Sent Items are walked in the order of their IDs.
  Control({"fault", "OutgoingMessage.Delete", "--id", Narrow(sent[1]), "--false"});

  const std::vector<std::string> args = {"-op", "delete", "-queue", "sent", "-queue", "outbox"};
  ProcessResult result = RunZentar(args);
  EXPECT_EQ(Framed(args, "\nDeleting faxes:\n  Deleting Outgoing Archive :\n    Outgoing message Id: " +
                             Narrow(sent[0]) + " was deleted\n\n ERROR: Delete the outbound fax message ID: " +
                             Narrow(sent[1]) + " failed!\n"),
            result.strStdout);
  EXPECT_EQ(1, result.nExitCode);
  std::string strFolders = ServiceFolders();
  EXPECT_NE(std::string::npos, strFolders.find("Sent Items: 2 messages\n")) << strFolders;
  EXPECT_EQ(shared, Images()) << "the messages left still name it";
  IFaxOutgoingArchivePtr sipSentItems = m_sipServer->GetFolders()->GetOutgoingArchive();
  for (size_t i = 1; i < sent.size(); ++i)
    EXPECT_EQ(sent[i], static_cast<const wchar_t*>(sipSentItems->GetMessage(sent[i].c_str())->GetId()));

  Control({"fault", "clear"});
  const std::vector<std::string> again = {"-op", "delete", "-queue", "sent"};
  result = RunZentar(again);
  EXPECT_EQ(Framed(again, "\nDeleting faxes:\n  Deleting Outgoing Archive :\n    Outgoing message Id: " +
                              Narrow(sent[1]) + " was deleted\n    Outgoing message Id: " + Narrow(sent[2]) +
                              " was deleted\n"),
            result.strStdout);
  EXPECT_TRUE(Images().empty());
}

TEST_F(DeletionE2eTest, FaultOnTheMessageIdEndsTheDeletionOfAnArchiveWithItsError) {
  // Modem 1 sends to modem 2: the fax is in Sent Items and in the Inbox.
  std::vector<std::wstring> sent = Send("102");
  ASSERT_EQ(1u, sent.size());
  ASSERT_TRUE(WaitForEvent(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBREMOVED, sent[0])) << m_service.Log();
  NewJobOf(DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBREMOVED, {});
  struct Case {
    const char* szQueue;
    const char* szRule;
    const char* szLines;
  } cases[] = {
      {"sent", "OutgoingMessage.Id",
       "  Deleting Outgoing Archive :\n\n ERROR: CFaxServiceClient::DeleteOutgoingArchive(Message Id = ).\r\n"},
      {"inbox", "IncomingMessage.Id",
       "  Deleting Incoming Archive :\n\n ERROR: CFaxServiceClient::DeleteIncomingArchive(Message Id = ).\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szQueue);
    Control({"fault", c.szRule, "--fail", "0x80004005", "--description", "boom"});
    const std::vector<std::string> args = {"-op", "delete", "-queue", c.szQueue};
    ProcessResult result = RunZentar(args);
    EXPECT_EQ(Framed(args, std::string("\nDeleting faxes:\n") + c.szLines +
                               "HRESULT message is: \"Unspecified error\" (0x80004005)boom\n"),
              result.strStdout);
    EXPECT_EQ(1, result.nExitCode);
  }
  std::string strFolders = ServiceFolders();
  EXPECT_NE(std::string::npos, strFolders.find("Sent Items: 1 message\nInbox: 1 message\n")) << strFolders;
}

}  // namespace
