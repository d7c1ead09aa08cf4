// zentar's device and retry operations against a real faxsvc: the saved
// configuration of -op query -devices -retries, changes by -op conf and
// -op outboxConf that the service keeps over a restart, devices named by
// their names, a device in a call that takes a change when the call ends,
// also during a burst of queued faxes, and a sending modem that is removed.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "com_error_capture.h"
#include "fax_event_recorder.h"
#include "faxsvc_process.h"
#include "platform/fake/fake_environment.h"
#include "platform/fax_interfaces/faxcomex.h"
#include "platform/fax_proxies/fax_class_installation.h"
#include "process_runner.h"
#include "queued_burst.h"
#include "zentar_output.h"

namespace {

const char kAutoAnswer[] = "    Receive mode: the device will automatically answer the call.\n";
const char kManualAnswer[] = "    Receive mode: the device will answer the call only if made to do so manually.\n";
const char kNoAnswer[] = "    Receive mode: the device will not answer the call.\n";
const char kSendEnabled[] = "    Send mode   : the fax device is enabled for sending faxes.\n";
const char kSendNotEnabled[] = "    Send mode   : the fax device is not enabled to send faxes.\n";

class DeviceConfigurationE2eTest : public ::testing::Test {
 protected:
  // Each test has its own fixture and so its own service; the changes of one test do not reach the
  // next.
  void SetUp() override { ASSERT_TRUE(m_service.Start()) << m_service.StartError(); }

  // Runs zentar on a transcript that exists (no banner); checks that the
  // transcript holds what the console showed.
  ProcessResult RunZentar(const std::vector<std::string>& args) {
    WriteFileBytes(m_work.File("cmd_window.txt"), "");
    std::vector<std::string> argv = {BuiltBinary("zentar")};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessResult result = RunProcess(argv, m_work.Path(), "",
                                      {"ZENTAR_FAX_SERVICE=" + m_service.SocketPath(), "ZENTAR_SIMULATED_WINDOWS="});
    EXPECT_EQ(TranscriptBytesOf(result.strStdout), ReadFileBytes(m_work.File("cmd_window.txt")));
    return result;
  }
  // A run that must succeed with exactly strOutput between the echo and the closing line.
  void ExpectRun(const std::vector<std::string>& args, const std::string& strOutput) {
    ProcessResult result = RunZentar(args);
    EXPECT_EQ(CommandLineEcho(BuiltBinary("zentar"), args) + strOutput + kZentarClosing, result.strStdout);
    EXPECT_EQ(0, result.nExitCode);
  }
  // A run that must fail after strOutput with the error line of strError.
  void ExpectFailure(const std::vector<std::string>& args, const std::string& strOutput, const std::string& strError) {
    ProcessResult result = RunZentar(args);
    // An empty line sets off the error, and the closing line still follows. For conf on device "4"
    // that gives the heading, an empty line, the line with ERROR: Configure the "4" fax device
    // failed! and the closing line.
    EXPECT_EQ(CommandLineEcho(BuiltBinary("zentar"), args) + strOutput + "\n ERROR: " + strError + "\n" +
                  kZentarClosing,
              result.strStdout);
    EXPECT_EQ(1, result.nExitCode);
  }

  // The devices and the Outbox line of `faxsvc status`.
  std::string ServiceDevicesAndOutbox() {
    ProcessResult status = m_service.Control({"status"});
    EXPECT_EQ(0, status.nExitCode) << status.strStderr;
    // The end is the first line break after "Outbox (". If that label is missing, the inner find
    // gives npos, the search from there gives npos too, and the whole output is returned.
    size_t nEnd = status.strStdout.find("\n", status.strStdout.find("Outbox ("));
    return nEnd == std::string::npos ? status.strStdout : status.strStdout.substr(0, nEnd + 1);
  }
  void Control(const std::vector<std::string>& args) {
    ProcessResult result = m_service.Control(args);
    ASSERT_EQ(0, result.nExitCode) << result.strStderr;
  }

  CFaxsvcProcess m_service;
  CTempDir m_work;
};

TEST_F(DeviceConfigurationE2eTest, SavedConfigurationShowsTheChangesAlsoAfterARestart) {
  const std::vector<std::string> query = {"-op", "query", "-devices", "-retries"};
  // The defaults are checked first, so that each value changed below is known to differ from what
  // the service started with, such as 3 retries before 5.
  ExpectRun(query,
            std::string("\nQuery data for all installed fax devices:\n") +
                "  Fax device: Virtual Fax Modem 1\n" + kAutoAnswer + kSendEnabled + "    TSID        : 101\n" +
                "  Fax device: Virtual Fax Modem 2\n" + kAutoAnswer + kSendEnabled + "    TSID        : 102\n" +
                "Outbox folder (outgoing queue) configuration:\n  Retries: 3\n");

  ExpectRun({"-op", "conf", "-device", "Virtual Fax Modem 2", "-receiveMode", "manualAnswer", "-sendNotEnabled",
             "-TSID", "4711"},
            std::string("\nConfigure a fax device:\n") + "  Fax device: 2 \"Virtual Fax Modem 2\"\n" + kManualAnswer +
                kSendNotEnabled + "    TSID        : 4711\n");
  // This reply has no blank after "Retries:", while the query prints one; both texts are compared
  // exactly.
  ExpectRun({"-op", "outboxConf", "-retries", "5"}, "\nOutbox folder (outgoing queue) configuration:\n  Retries:5\n");

  const std::string strChanged = std::string("\nQuery data for all installed fax devices:\n") +
                                 "  Fax device: Virtual Fax Modem 1\n" + kAutoAnswer + kSendEnabled +
                                 "    TSID        : 101\n" + "  Fax device: Virtual Fax Modem 2\n" + kManualAnswer +
                                 kSendNotEnabled + "    TSID        : 4711\n" +
                                 "Outbox folder (outgoing queue) configuration:\n  Retries: 5\n";
  // The service's own view, so the change is not just what zentar reports. CSID 102, the 2 rings,
  // the 10 minutes and modem 1 stand as before: a change touches only what the options name.
  const std::string strServiceChanged =
      "Devices:\n"
      "  1. Virtual Fax Modem 1 (ID 65537), line 101, TSID \"101\", CSID \"101\", answer auto after 2 rings, send on, "
      "idle\n"
      "  2. Virtual Fax Modem 2 (ID 65538), line 102, TSID \"4711\", CSID \"102\", answer manual after 2 rings, send "
      "off, idle\n"
      "Outbox (retries 5, retry delay 10 minutes): 0 jobs\n";
  ExpectRun(query, strChanged);
  EXPECT_EQ(strServiceChanged, ServiceDevicesAndOutbox());

  // The same process object is started again, so the second run finds the state that the first one
  // saved. Both views must then match the texts from before the stop.
  ASSERT_EQ(0, m_service.Stop());
  ASSERT_TRUE(m_service.Start()) << m_service.StartError();
  ExpectRun(query, strChanged);
  EXPECT_EQ(strServiceChanged, ServiceDevicesAndOutbox());
}

TEST_F(DeviceConfigurationE2eTest, AddedModemIsListedAndConfiguredByName) {
  // The new modem takes the next position and ID, 3 and 65539, and its line number as TSID and
  // CSID, as the status below shows.
  Control({"device", "add", "--name", "Fax Lab Modem", "--line", "103"});
  ExpectRun({"-op", "query", "-devicesList"},
            "\nList of all installed fax devices:\n1. Virtual Fax Modem 1\n2. Virtual Fax Modem 2\n3. Fax Lab Modem\n");

  // No -TSID is given, so no TSID line is expected and the service keeps 103.
  ExpectRun({"-op", "conf", "-device", "Fax Lab Modem", "-receiveMode", "noAnswer", "-sendEnabled"},
            std::string("\nConfigure a fax device:\n") + "  Fax device: 3 \"Fax Lab Modem\"\n" + kNoAnswer +
                kSendEnabled);
  EXPECT_EQ(
      "Devices:\n"
      "  1. Virtual Fax Modem 1 (ID 65537), line 101, TSID \"101\", CSID \"101\", answer auto after 2 rings, send on, "
      "idle\n"
      "  2. Virtual Fax Modem 2 (ID 65538), line 102, TSID \"102\", CSID \"102\", answer auto after 2 rings, send on, "
      "idle\n"
      "  3. Fax Lab Modem (ID 65539), line 103, TSID \"103\", CSID \"103\", answer no after 2 rings, send on, idle\n"
      "Outbox (retries 3, retry delay 10 minutes): 0 jobs\n",
      ServiceDevicesAndOutbox());

  // The heading repeats the argument as typed, while the result names the device found; the name
  // and the position 3 therefore lead to the same last line.
  ExpectRun({"-op", "test", "-device", "Fax Lab Modem"},
            "\nTest for fax device: Fax Lab Modem\n The fax device \"Fax Lab Modem\" was detected.\n");
  ExpectRun({"-op", "test", "-device", "3"},
            "\nTest for fax device: 3\n The fax device \"Fax Lab Modem\" was detected.\n");
  // "Fax Lab" is only the beginning of "Fax Lab Modem"; a name has to match as a whole.
  ExpectFailure({"-op", "test", "-device", "Fax Lab"}, "\nTest for fax device: Fax Lab\n",
                "The fax device Fax Lab was not detected.");
  ExpectFailure({"-op", "conf", "-device", "Fax Lab"}, "\nConfigure a fax device:\n",
                "Configure the \"Fax Lab\" fax device failed!");
  // With three devices, position 4 is the first one past the end.
  ExpectFailure({"-op", "conf", "-device", "4"}, "\nConfigure a fax device:\n",
                "Configure the \"4\" fax device failed!");
}

TEST_F(DeviceConfigurationE2eTest, DeviceInACallTakesAClientsChangeWhenTheCallEnds) {
  // A call that rings on a manually answering device until it is answered
  // keeps the sending modem busy.
  Control({"device", "set", "102", "--receive-mode", "manual"});
  Control({"timing", "--no-answer", "600000"});
  COutboxListener outbox(m_service);
  ASSERT_TRUE(outbox.IsListening());
  ProcessResult send = RunZentar({"-op", "send", "-file", BuiltBinary("sample.tif"), "-number", "102"});
  ASSERT_EQ(0, send.nExitCode) << send.strStdout;
  ASSERT_TRUE(WaitUntil([&] {
    for (const CEventRecord& record : outbox.Events())
      if (record.bHasStatus && record.lExtendedStatusCode == fjesDIALING) return true;
    return false;
  })) << m_service.Log();
  const std::string strModem2 =
      "  2. Virtual Fax Modem 2 (ID 65538), line 102, TSID \"102\", CSID \"102\", answer manual after 2 rings, send on, ";
  // Dialing is told, ringing is not: the callee rings a moment later.
  ASSERT_TRUE(WaitUntil([&] { return ServiceDevicesAndOutbox().find(strModem2 + "ringing\n") != std::string::npos; }))
      << m_service.Log();
  IFaxDevicePtr sipSender = outbox.Server()->GetDevices()->GetItem(_variant_t(1));
  ASSERT_EQ(VARIANT_TRUE, sipSender->GetSendingNow());

  // Saved and read back at once; the call goes on as it began.
  sipSender->PutReceiveMode(fdrmNO_ANSWER);
  sipSender->PutTSID(L"4711");
  EXPECT_EQ(S_OK, ErrorOf([&] { sipSender->Save(); }));
  IFaxDevicePtr sipRead = outbox.Server()->GetDevices()->GetItem(_variant_t(1));
  EXPECT_EQ(fdrmNO_ANSWER, sipRead->GetReceiveMode());
  EXPECT_EQ(std::wstring(L"4711"), static_cast<const wchar_t*>(sipRead->GetTSID()));
  EXPECT_EQ(VARIANT_TRUE, sipRead->GetSendingNow());
  EXPECT_EQ(
      "Devices:\n"
      "  1. Virtual Fax Modem 1 (ID 65537), line 101, TSID \"101\", CSID \"101\", answer auto after 2 rings, send on, "
      "sending\n"
      "     saved for the end of the call: TSID \"4711\", CSID \"101\", answer no after 2 rings, send on\n" +
          strModem2 + "ringing\n" + "Outbox (retries 3, retry delay 10 minutes): 1 job\n",
      ServiceDevicesAndOutbox());

  Control({"answer", "102"});
  ASSERT_TRUE(outbox.WaitForRemovals(1)) << m_service.Log();
  EXPECT_EQ(
      "Devices:\n"
      "  1. Virtual Fax Modem 1 (ID 65537), line 101, TSID \"4711\", CSID \"101\", answer no after 2 rings, send on, "
      "idle\n" +
          strModem2 + "idle\n" + "Outbox (retries 3, retry delay 10 minutes): 0 jobs\n",
      ServiceDevicesAndOutbox());
}

TEST_F(DeviceConfigurationE2eTest, RemovingTheSendingModemSendsItsFaxFromAnother) {
  // A third modem that rings until it is answered: modem 1 calls it first.
  Control({"device", "add", "--name", "Fax Lab Modem", "--line", "103", "--receive-mode", "manual", "--send", "off"});
  Control({"timing", "--no-answer", "600000"});
  COutboxListener outbox(m_service);
  ASSERT_TRUE(outbox.IsListening());
  ProcessResult send = RunZentar({"-op", "send", "-file", BuiltBinary("sample.tif"), "-number", "103"});
  ASSERT_EQ(0, send.nExitCode) << send.strStdout;
  // The calls once one rings (nothing is told when a call starts to ring).
  auto ringingCalls = [&] {
    std::string strCalls;
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         std::chrono::steady_clock::now() < deadline;) {
      std::string strStatus = m_service.Control({"status"}).strStdout;
      size_t nFrom = strStatus.find("Calls: ");
      strCalls = strStatus.substr(nFrom, strStatus.find("Line rules:") - nFrom);
      if (strCalls.find(", ringing\n") != std::string::npos) break;
    }
    return strCalls;
  };
  auto statuses = [&] {
    std::vector<std::pair<LONG, LONG>> seen;
    for (const CEventRecord& record : outbox.Events())
      if (record.bHasStatus) seen.emplace_back(record.lStatus, record.lExtendedStatusCode);
    return seen;
  };
  ASSERT_TRUE(WaitUntil([&] { return !statuses().empty(); })) << m_service.Log();
  EXPECT_EQ("Calls: 1\n  call 1: Virtual Fax Modem 1 -> 103, ringing\n", ringingCalls());

  Control({"device", "remove", "101"});
  // Back in the queue without a try used, then out again from modem 2.
  ASSERT_TRUE(WaitUntil([&] { return statuses().size() >= 3; })) << m_service.Log();
  using CStatuses = std::vector<std::pair<LONG, LONG>>;
  const CStatuses seen = statuses();
  EXPECT_EQ((CStatuses{{fjsINPROGRESS, fjesDIALING}, {fjsPENDING, fjesNONE}, {fjsINPROGRESS, fjesDIALING}}),
            CStatuses(seen.begin(), seen.begin() + 3));
  EXPECT_EQ("Calls: 1\n  call 2: Virtual Fax Modem 2 -> 103, ringing\n", ringingCalls());
  Control({"answer", "103"});
  ASSERT_TRUE(outbox.WaitForRemovals(1)) << m_service.Log();
  ExpectRun({"-op", "query", "-devicesList"}, "\nList of all installed fax devices:\n1. Virtual Fax Modem 2\n2. Fax Lab Modem\n");
  EXPECT_NE(std::string::npos, m_service.Control({"status"}).strStdout.find("\nSent Items: 1 message\n"));
}

TEST_F(DeviceConfigurationE2eTest, ConfDuringABurstOfQueuedFaxesChangesTheDevice) {
  std::string strError;
  ASSERT_TRUE(WriteShortFax(m_work.File("short.tif"), strError)) << strError;
  COutboxListener outbox(m_service);
  ASSERT_TRUE(outbox.IsListening());
  ProcessResult send = RunZentar({"-op", "send", "-times", "100", "-file", m_work.File("short.tif"), "-number", "555"});
  ASSERT_EQ(0, send.nExitCode) << send.strStdout;

  const std::vector<std::string> conf = {"-op", "conf", "-device", "1", "-receiveMode", "manualAnswer",
                                         "-sendNotEnabled", "-TSID", "999"};
  ProcessResult result = RunZentar(conf);
  EXPECT_EQ(0, result.nExitCode);
  std::string strRest;
  int nWaits = 0;
  ASSERT_TRUE(WithoutBusyWaits(result.strStdout, strRest, nWaits, strError)) << strError << "\n" << result.strStdout;
  EXPECT_EQ(CommandLineEcho(BuiltBinary("zentar"), conf) + "\nConfigure a fax device:\n" +
                "  Fax device: 1 \"Virtual Fax Modem 1\"\n" + kManualAnswer + kSendNotEnabled +
                "    TSID        : 999\n" + kZentarClosing,
            strRest);
  EXPECT_EQ(1, nWaits) << "the device was in a call:\n" << result.strStdout;

  // Modem 2 sends what is left.
  ASSERT_TRUE(outbox.WaitForRemovals(100)) << ServiceDevicesAndOutbox();
  EXPECT_EQ(
      "Devices:\n"
      "  1. Virtual Fax Modem 1 (ID 65537), line 101, TSID \"999\", CSID \"101\", answer manual after 2 rings, send "
      "off, idle\n"
      "  2. Virtual Fax Modem 2 (ID 65538), line 102, TSID \"102\", CSID \"102\", answer auto after 2 rings, send on, "
      "idle\n"
      "Outbox (retries 3, retry delay 10 minutes): 0 jobs\n",
      ServiceDevicesAndOutbox());
  EXPECT_NE(std::string::npos, m_service.Control({"status"}).strStdout.find("\nSent Items: 100 messages\n"));
}

}  // namespace
