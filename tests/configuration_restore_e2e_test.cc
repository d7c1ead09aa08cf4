// zentar -op restore_configuration against a real faxsvc: a configuration
// saved with -op query -devices -retries, changed, and restored from the
// saved text puts every device and the retry count back as they were, also
// while the devices work through a queue of faxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "faxsvc_process.h"
#include "process_runner.h"
#include "queued_burst.h"
#include "zentar_output.h"

namespace {

// These lines are matched byte for byte inside whole outputs, so the indentation and the padding
// before each colon count. The same wording is what a restore reads back from its standard input.
const char kAutoAnswer[] = "    Receive mode: the device will automatically answer the call.\n";
const char kManualAnswer[] = "    Receive mode: the device will answer the call only if made to do so manually.\n";
const char kSendEnabled[] = "    Send mode   : the fax device is enabled for sending faxes.\n";
const char kSendNotEnabled[] = "    Send mode   : the fax device is not enabled to send faxes.\n";

// Googletest builds this fixture anew for each test, so each one gets its own service and work
// directory, and settings changed in one test don't reach the next.
class ConfigurationRestoreE2eTest : public ::testing::Test {
 protected:
  // A failed assertion here is fatal, so googletest skips the test body and no test runs against a
  // service that did not start.
  void SetUp() override { ASSERT_TRUE(m_service.Start()) << m_service.StartError(); }

  // Runs zentar on a transcript that exists (no banner) with strInput as its
  // standard input; the transcript must hold what the console showed.
  ProcessResult RunZentar(const std::vector<std::string>& args, const std::string& strInput = "") {
    // Written before each run, because a test calls this several times in one directory and the
    // comparison below concerns the output of a single run.
    WriteFileBytes(m_work.File("cmd_window.txt"), "");
    std::vector<std::string> argv = {BuiltBinary("zentar")};
    argv.insert(argv.end(), args.begin(), args.end());
    // The work directory is the child's current directory, which is how the transcript is found
    // without being named in the arguments. The socket path ties the run to this fixture's own
    // service.
    ProcessResult result = RunProcess(argv, m_work.Path(), strInput,
                                      {"ZENTAR_FAX_SERVICE=" + m_service.SocketPath(), "ZENTAR_SIMULATED_WINDOWS="});
    EXPECT_EQ(TranscriptBytesOf(result.strStdout), ReadFileBytes(m_work.File("cmd_window.txt")));
    // EXPECT and not ASSERT: googletest's fatal assertions need a function returning void. A
    // failed run is therefore reported, and the test goes on with whatever was printed.
    EXPECT_EQ(0, result.nExitCode) << result.strStdout;
    return result;
  }
  // What a run prints between its command-line echo and its closing line.
  static std::string Framed(const std::vector<std::string>& args, const std::string& strOutput) {
    // The echo is rebuilt from args, so callers must pass the same vector that they gave to
    // RunZentar.
    return CommandLineEcho(BuiltBinary("zentar"), args) + strOutput + kZentarClosing;
  }
  // The devices and the Outbox line of `faxsvc status`.
  std::string ServiceDevicesAndOutbox() {
    ProcessResult status = m_service.Control({"status"});
    EXPECT_EQ(0, status.nExitCode) << status.strStderr;
    // The cut falls just after the Outbox line, so later lines such as the Sent Items count, which
    // grows as faxes go out, don't disturb a comparison. If no Outbox line is found, the inner
    // search gives npos, the outer one does too, and the whole text is returned.
    size_t nEnd = status.strStdout.find("\n", status.strStdout.find("Outbox ("));
    return nEnd == std::string::npos ? status.strStdout : status.strStdout.substr(0, nEnd + 1);
  }

  CFaxsvcProcess m_service;
  CTempDir m_work;
};

TEST_F(ConfigurationRestoreE2eTest, RestoreFromTheSavedQueryPutsBothModemsAndTheRetriesBack) {
  // Two modems that differ, so that a block going to the wrong modem shows.
  RunZentar({"-op", "conf", "-device", "Virtual Fax Modem 2", "-receiveMode", "manualAnswer", "-sendNotEnabled",
             "-TSID", "4711"});
  RunZentar({"-op", "outboxConf", "-retries", "5"});
  const std::vector<std::string> query = {"-op", "query", "-devices", "-retries"};
  // The saved text is the complete output, command-line echo and closing line included, so the
  // restore has to find the settings among lines that are not settings.
  const std::string strSaved = RunZentar(query).strStdout;
  ASSERT_EQ(Framed(query, std::string("\nQuery data for all installed fax devices:\n") +
                              "  Fax device: Virtual Fax Modem 1\n" + kAutoAnswer + kSendEnabled +
                              "    TSID        : 101\n" + "  Fax device: Virtual Fax Modem 2\n" + kManualAnswer +
                              kSendNotEnabled + "    TSID        : 4711\n" +
                              "Outbox folder (outgoing queue) configuration:\n  Retries: 5\n"),
            strSaved);
  // A second record, taken from the service itself, so that the check doesn't rest only on what
  // zentar prints about its own work.
  const std::string strServiceSaved = ServiceDevicesAndOutbox();
  WriteFileBytes(m_work.File("saved.txt"), strSaved);

  // Each value moves away from the saved one, so a setting the restore skips will show: modem 1
  // goes from auto, sending on, 101 to no answer, off, 999; modem 2 from manual, off, 4711 to
  // auto, on, 888; the retries from 5 to 0.
  RunZentar({"-op", "conf", "-device", "1", "-receiveMode", "noAnswer", "-sendNotEnabled", "-TSID", "999"});
  RunZentar({"-op", "conf", "-device", "Virtual Fax Modem 2", "-receiveMode", "autoAnswer", "-sendEnabled",
             "-TSID", "888"});
  RunZentar({"-op", "outboxConf", "-retries", "0"});
  // Without this check, changes that had no effect would let the comparisons after the restore
  // pass for nothing.
  ASSERT_NE(strSaved, RunZentar(query).strStdout);

  const std::vector<std::string> restore = {"-op", "restore_configuration"};
  // The order is part of the expectation: all devices are disabled first, then the blocks are
  // applied as saved, then the retries. The restore prints "Retries:5" without the space that the
  // query puts there.
  EXPECT_EQ(Framed(restore, std::string("\nRestore the fax server configuration:\n") +
                                "\n  Disable all fax devices.\n\n" + "  Fax device: Virtual Fax Modem 1\n" +
                                kAutoAnswer + kSendEnabled + "    TSID        : 101\n" +
                                "  Fax device: Virtual Fax Modem 2\n" + kManualAnswer + kSendNotEnabled +
                                "    TSID        : 4711\n" + "  Retries:5\n"),
            RunZentar(restore, ReadFileBytes(m_work.File("saved.txt"))).strStdout);

  EXPECT_EQ(strSaved, RunZentar(query).strStdout);
  EXPECT_EQ(strServiceSaved, ServiceDevicesAndOutbox());
  // The settings are the service's own, kept over a restart.
  ASSERT_EQ(0, m_service.Stop());
  ASSERT_TRUE(m_service.Start()) << m_service.StartError();
  EXPECT_EQ(strSaved, RunZentar(query).strStdout);
}

// Both modems keep sending enabled in the saved and in the changed settings, so either can be in a
// call when the restore reaches it.
TEST_F(ConfigurationRestoreE2eTest, RestoreDuringABurstOfQueuedFaxesPutsTheSavedSettingsBack) {
  RunZentar({"-op", "conf", "-device", "Virtual Fax Modem 2", "-receiveMode", "manualAnswer", "-sendEnabled",
             "-TSID", "4711"});
  RunZentar({"-op", "outboxConf", "-retries", "5"});
  const std::vector<std::string> query = {"-op", "query", "-devices", "-retries"};
  const std::string strSaved = RunZentar(query).strStdout;
  const std::string strServiceSaved = ServiceDevicesAndOutbox();
  RunZentar({"-op", "conf", "-device", "1", "-receiveMode", "noAnswer", "-sendEnabled", "-TSID", "999"});
  RunZentar({"-op", "conf", "-device", "Virtual Fax Modem 2", "-receiveMode", "autoAnswer", "-sendEnabled",
             "-TSID", "888"});
  RunZentar({"-op", "outboxConf", "-retries", "2"});

  std::string strError;
  ASSERT_TRUE(WriteShortFax(m_work.File("short.tif"), strError)) << strError;
  // Listening begins before the send, so that jobs which finish early still count towards the 100
  // removals awaited at the end.
  COutboxListener outbox(m_service);
  ASSERT_TRUE(outbox.IsListening());
  const std::string strSent =
      RunZentar({"-op", "send", "-times", "100", "-file", m_work.File("short.tif"), "-number", "555"}).strStdout;
  size_t nJobs = 0;
  // Each search starts one character past the last hit, so no hit is counted twice; one job id
  // line per fax gives 100.
  for (size_t nAt = strSent.find("   Job id: "); nAt != std::string::npos; nAt = strSent.find("   Job id: ", nAt + 1))
    ++nJobs;
  ASSERT_EQ(100u, nJobs) << strSent;

  // Which device the restore found busy, and which jobs it waited for, is
  // the line's doing; the rest of what it printed is the saved text's.
  const std::vector<std::string> restore = {"-op", "restore_configuration"};
  const std::string strRestored = RunZentar(restore, strSaved).strStdout;
  std::string strRest;
  int nWaits = 0;
  // What is left in strRest must equal the output of a restore that met no busy device, while
  // nWaits tells how many waits were taken out.
  ASSERT_TRUE(WithoutBusyWaits(strRestored, strRest, nWaits, strError)) << strError << "\n" << strRestored;
  EXPECT_EQ(Framed(restore, std::string("\nRestore the fax server configuration:\n") +
                                "\n  Disable all fax devices.\n\n" + "  Fax device: Virtual Fax Modem 1\n" +
                                kAutoAnswer + kSendEnabled + "    TSID        : 101\n" +
                                "  Fax device: Virtual Fax Modem 2\n" + kManualAnswer + kSendEnabled +
                                "    TSID        : 4711\n" + "  Retries:5\n"),
            strRest);
  // At least one wait is required; otherwise the run would have shown nothing about restoring a
  // device in use.
  EXPECT_LE(1, nWaits) << "the restore met no device in a call:\n" << strRestored;

  // The status text includes the number of queued jobs and whether each device is idle, and it was
  // saved before the send. It can match again only once the queue is empty.
  ASSERT_TRUE(outbox.WaitForRemovals(100)) << ServiceDevicesAndOutbox();
  EXPECT_EQ(strSaved, RunZentar(query).strStdout);
  EXPECT_EQ(strServiceSaved, ServiceDevicesAndOutbox());
  EXPECT_NE(std::string::npos, m_service.Control({"status"}).strStdout.find("\nSent Items: 100 messages\n"));
}

// Disabling doesn't depend on finding a device block. Both modems end with answer no and send off,
// while their TSIDs and the 3 retries stay as they were, and no retries line is printed.
TEST_F(ConfigurationRestoreE2eTest, SavedTextWithoutDevicesLeavesEveryModemDisabled) {
  const std::vector<std::string> restore = {"-op", "restore_configuration"};
  EXPECT_EQ(Framed(restore, "\nRestore the fax server configuration:\n\n  Disable all fax devices.\n\n"),
            RunZentar(restore, "nothing saved here\n").strStdout);
  EXPECT_EQ(
      "Devices:\n"
      "  1. Virtual Fax Modem 1 (ID 65537), line 101, TSID \"101\", CSID \"101\", answer no after 2 rings, send off, "
      "idle\n"
      "  2. Virtual Fax Modem 2 (ID 65538), line 102, TSID \"102\", CSID \"102\", answer no after 2 rings, send off, "
      "idle\n"
      "Outbox (retries 3, retry delay 10 minutes): 0 jobs\n",
      ServiceDevicesAndOutbox());
}

// A conf run prints the device as number and quoted name, unlike a query, which prints the bare
// name. The restore has to accept this form as well.
TEST_F(ConfigurationRestoreE2eTest, SavedEchoOfAConfChangeRestoresThatDevice) {
  const std::vector<std::string> conf = {"-op", "conf", "-device", "2", "-receiveMode", "manualAnswer",
                                         "-sendEnabled", "-TSID", "CF"};
  const std::string strSaved = RunZentar(conf).strStdout;
  ASSERT_EQ(Framed(conf, std::string("\nConfigure a fax device:\n") + "  Fax device: 2 \"Virtual Fax Modem 2\"\n" +
                             kManualAnswer + kSendEnabled + "    TSID        : CF\n"),
            strSaved);
  // Disabling leaves a TSID in place, so without a reset the CF from the conf run could pass the
  // last check even if the restore had not set it.
  ASSERT_EQ(0, m_service.Control({"reset"}).nExitCode);

  const std::vector<std::string> restore = {"-op", "restore_configuration"};
  EXPECT_EQ(Framed(restore, std::string("\nRestore the fax server configuration:\n") +
                                "\n  Disable all fax devices.\n\n" + "  Fax device: 2 \"Virtual Fax Modem 2\"\n" +
                                kManualAnswer + kSendEnabled + "    TSID        : CF\n"),
            RunZentar(restore, strSaved).strStdout);
  // Only device 2 was in the saved text, so modem 1 stays as the disabling step left it. Modem 2
  // gets manual, send on and CF from its block.
  EXPECT_EQ(
      "Devices:\n"
      "  1. Virtual Fax Modem 1 (ID 65537), line 101, TSID \"101\", CSID \"101\", answer no after 2 rings, send off, "
      "idle\n"
      "  2. Virtual Fax Modem 2 (ID 65538), line 102, TSID \"CF\", CSID \"102\", answer manual after 2 rings, send on, "
      "idle\n"
      "Outbox (retries 3, retry delay 10 minutes): 0 jobs\n",
      ServiceDevicesAndOutbox());
}

// The order of the blocks decides the result. The first one (auto, on, 101) matches no name and
// reaches both devices; the second (manual, off, 4711) then overwrites modem 2 alone, leaving Lab
// Modem with the first.
TEST_F(ConfigurationRestoreE2eTest, DeviceRenamedSinceTheSaveGetsTheBlockOfItsOldName) {
  RunZentar({"-op", "conf", "-device", "2", "-receiveMode", "manualAnswer", "-sendNotEnabled", "-TSID", "4711"});
  const std::vector<std::string> query = {"-op", "query", "-devices", "-retries"};
  const std::string strSaved = RunZentar(query).strStdout;
  // Modem 1 comes back under another name, after modem 2.
  ASSERT_EQ(0, m_service.Control({"device", "remove", "101"}).nExitCode);
  // The new modem starts with no answer, send off and TSID 9, all different from the old name's
  // block, so each value found later must have come from the restore.
  ASSERT_EQ(0, m_service.Control({"device", "add", "--name", "Lab Modem", "--line", "101", "--receive-mode", "no",
                                  "--send", "off", "--tsid", "9"})
                   .nExitCode);

  RunZentar({"-op", "restore_configuration"}, strSaved);
  // The old name's block goes to every device, the next block to modem 2.
  const std::string strStatus = ServiceDevicesAndOutbox();
  // With 101 removed, modem 2 has moved up to position 1, so its block reaches it by name and not
  // by its former place in the list.
  EXPECT_NE(std::string::npos,
            strStatus.find("  1. Virtual Fax Modem 2 (ID 65538), line 102, TSID \"4711\", CSID \"102\", answer manual "
                           "after 2 rings, send off, idle\n"))
      << strStatus;
  EXPECT_NE(std::string::npos,
            strStatus.find("Lab Modem (ID 65539), line 101, TSID \"101\", CSID \"101\", answer auto after 2 rings, send on, "
                           "idle\n"))
      << strStatus;
}

// The name is 25 characters plus 125, 150 in all, and must come through the saved text whole. A
// shortened name would match no device, and its block would then reach the other modems too, as in
// the test before.
TEST_F(ConfigurationRestoreE2eTest, DeviceWithANameLongerThanALineGetsItsSettingsBack) {
  const std::string strName = "Modem of the third floor " + std::string(125, 'x');
  ASSERT_EQ(150u, strName.size());
  ASSERT_EQ(0, m_service.Control({"device", "add", "--name", strName, "--line", "103", "--receive-mode", "manual",
                                  "--send", "off", "--tsid", "150"})
                   .nExitCode);
  const std::vector<std::string> query = {"-op", "query", "-devices", "-retries"};
  const std::string strSaved = RunZentar(query).strStdout;
  const std::string strServiceSaved = ServiceDevicesAndOutbox();
  ASSERT_EQ(0, m_service.Control({"device", "set", "103", "--receive-mode", "auto", "--send", "on", "--tsid", "1"})
                   .nExitCode);
  // Modem 1 is changed as well, to show that the long-named block doesn't keep the other devices
  // from getting theirs.
  ASSERT_EQ(0, m_service.Control({"device", "set", "101", "--receive-mode", "no", "--send", "off"}).nExitCode);

  RunZentar({"-op", "restore_configuration"}, strSaved);
  EXPECT_EQ(strServiceSaved, ServiceDevicesAndOutbox());
  EXPECT_EQ(strSaved, RunZentar(query).strStdout);
}

}  // namespace
