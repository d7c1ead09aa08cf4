// zentar's device and retry operations against a real faxsvc: the saved
// configuration of -op query -devices -retries, changes by -op conf and
// -op outboxConf that the service keeps over a restart, devices named by
// their names, and a device in a call that keeps its settings.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "com_error_capture.h"
#include "fax_event_recorder.h"
#include "faxsvc_process.h"
#include "platform/fake/fake_environment.h"
#include "platform/faxcomex/faxcomex.h"
#include "platform/faxproxy/fax_class_installation.h"
#include "process_runner.h"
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

TEST_F(DeviceConfigurationE2eTest, DeviceInACallKeepsItsSettings) {
  // A call that rings on a manually answering device until the test ends
  // keeps the sending modem busy.
  Control({"device", "set", "102", "--receive-mode", "manual"});
  Control({"timing", "--no-answer", "600000"});
  // The client objects of this process need the variable themselves; RunZentar hands it to zentar
  // alone.
  CScopedEnvironment environment("ZENTAR_FAX_SERVICE", m_service.SocketPath().c_str());
  CoInitialize(nullptr);
  ASSERT_EQ(S_OK, FaxComExRegisterClasses());
  {
    // The inner block releases the server and the sink before the classes are unregistered and COM
    // is shut down.
    CRecordingSink* pSink = new CRecordingSink;
    // Passing false takes the reference over without adding one. Declared before sipServer, it is
    // released after it, and pSink stays valid for as long as it lives.
    IUnknownPtr sipSinkReference(pSink->GetUnknown(), false);  // the reference new gave
    IFaxServerPtr sipServer = ListenToServerEvents(pSink->GetUnknown(), fsetOUT_QUEUE);
    ASSERT_NE(nullptr, sipServer);

    ProcessResult send = RunZentar({"-op", "send", "-file", BuiltBinary("sample.tif"), "-number", "102"});
    ASSERT_EQ(0, send.nExitCode) << send.strStdout;
    // A submitted job need not have a device yet; the dialing status shows that its call has
    // begun.
    ASSERT_TRUE(WaitUntil([&] {
      for (const CEventRecord& record : pSink->Events())
        if (record.bHasStatus && record.lExtendedStatusCode == fjesDIALING) return true;
      return false;
    })) << m_service.Log();
    // Position 1 is the first device. Checking that it is sending ties the refusal below to the
    // call.
    IFaxDevicePtr sipSender = sipServer->GetDevices()->GetItem(_variant_t(1));
    ASSERT_EQ(VARIANT_TRUE, sipSender->GetSendingNow());

    // zentar waits for such a device's job before it changes it (the busy
    // device test shows that); a change that does not wait is refused by the
    // service itself, as the platform's is.
    sipSender->PutReceiveMode(fdrmNO_ANSWER);
    // Setting the property changes only the client's object. The service hears of it in Save, so
    // Save alone is expected to raise the error.
    _com_error error = Raised([&] { sipSender->Save(); });
    EXPECT_EQ(static_cast<HRESULT>(0x80070964), error.Error());
    EXPECT_EQ(std::wstring(L"Virtual Fax Modem 1 is in a call and keeps its settings until the call ends"),
              static_cast<const wchar_t*>(error.Description()));
    // The text is compared only up to the line of modem 2, whose state is not at issue here.
    // "answer auto" shows that the refused change left no trace in the service.
    std::string strDevices = ServiceDevicesAndOutbox();
    EXPECT_EQ(
        "Devices:\n"
        "  1. Virtual Fax Modem 1 (ID 65537), line 101, TSID \"101\", CSID \"101\", answer auto after 2 rings, send "
        "on, sending\n",
        strDevices.substr(0, strDevices.find("  2. ")));
  }
  FaxComExUnregisterClasses();
  CoUninitialize();
}

}  // namespace
