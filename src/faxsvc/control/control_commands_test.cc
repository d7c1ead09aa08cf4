/*
 * Drives the control commands the way a client's words reach the service, by passing them to
 * RunControlCommand on a live CFaxService and checking the printed text, the refusal text and the
 * state left behind. Each fixture test gets its own store in a temporary directory and a clock
 * moved by hand. Most tests go through Run or Refused, which send no file. Commands that write
 * into a file call RunControlCommand directly with a memory file or something unsuitable. Commands
 * within a test build on each other, so their order matters. HRESULT parsing is tested without a
 * service.
 */
#include "faxsvc/control/control_commands.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "faxsvc/service/fax_service.h"
#include "faxsvc/control/file_bytes.h"
#include "faxsvc/images/sample_tiff.h"
#include "faxsvc/control/status_json.h"
#include "process_runner.h"

namespace faxsvc {
namespace {

// Holds one started service per test. Tests look into it through m_pService to confirm that a
// command changed the service and not just the text it printed.
class ControlCommandsTest : public ::testing::Test {
 protected:
  // The store has to be open before the service is built on it and started. A failed ASSERT here
  // ends SetUp, and gtest then skips the test body, so no test runs against a null m_pService.
  void SetUp() override {
    ASSERT_TRUE(m_store.Open(m_strDir)) << m_store.Error();
    m_pService = std::make_unique<CFaxService>(m_store, m_clock, CServiceTiming());
    std::string strError;
    ASSERT_TRUE(m_pService->Start(strError)) << strError;
  }
  // The service goes first because it was built on m_store. Leaving it to the member destructors
  // would close the store while the service still exists.
  void TearDown() override {
    m_pService.reset();
    m_store.Close();
  }
  // Expects success, but a failure is not fatal: the test goes on with whatever output there is.
  // The empty CValue means that a command needing a file cannot succeed through here.
  std::string Run(const std::vector<std::string>& words) {
    std::string strOutput;
    CResult result = RunControlCommand(*m_pService, words, CValue(), strOutput);
    EXPECT_TRUE(result.Succeeded()) << result.strDescription;
    return strOutput;
  }
  // The counterpart of Run: expects a failure and returns its description, so that callers can
  // compare the exact wording. words must not be empty, since words[0] labels the failure message.
  std::string Refused(const std::vector<std::string>& words) {
    std::string strOutput;
    CResult result = RunControlCommand(*m_pService, words, CValue(), strOutput);
    EXPECT_FALSE(result.Succeeded()) << words[0];
    return result.strDescription;
  }

  // Must stay above m_strDir, whose initializer calls m_dir.Path(): members are initialized in the
  // order of their declaration.
  CTempDir m_dir;
  const std::string m_strDir = m_dir.Path();
  CManualClock m_clock;
  CFaxStore m_store;
  std::unique_ptr<CFaxService> m_pService;
};

TEST_F(ControlCommandsTest, LineRulesAreSetAndCleared) {
  EXPECT_EQ("line 555: busy\n", Run({"line", "555", "busy"}));
  EXPECT_EQ("line 556: drop-after 2 csid=REMOTE\n", Run({"line", "556", "drop-after", "2", "--csid", "REMOTE"}));
  // The code is given in hexadecimal and echoed in decimal: 0x01000001 is 16777216 + 1. The reason
  // is a single word despite its space, and is printed in quotes.
  EXPECT_EQ("line 557: fail 16777217 \"paper jam\"\n", Run({"line", "557", "fail", "0x01000001", "paper jam"}));
  EXPECT_EQ(3u, m_pService->Line().Rules().size());
  EXPECT_EQ(ELineRule::kDropAfter, m_pService->Line().Rules().at("556").m_eKind);
  EXPECT_EQ("rule for 555 cleared\n", Run({"line", "555", "clear"}));
  EXPECT_EQ("all line rules cleared\n", Run({"line", "clear"}));
  EXPECT_TRUE(m_pService->Line().Rules().empty());
  // Pages count from 1, so 0 is the nearest value outside the range.
  EXPECT_EQ("line NUMBER drop-after PAGE (a page from 1)", Refused({"line", "5", "drop-after", "0"}));
  EXPECT_EQ("unknown line rule \"loud\" (answer, busy, no-answer, drop-after, fail, clear)", Refused({"line", "5", "loud"}));
  EXPECT_EQ("too many words for line busy", Refused({"line", "5", "busy", "now"}));
  // The three refusals above left no rule for 5, so there is nothing to clear, and that is an
  // error, not a silent success.
  EXPECT_EQ("no rule for number 5", Refused({"line", "5", "clear"}));
}

TEST_F(ControlCommandsTest, BenchSyncsCountsTheSyncsOfAStoredChange) {
  // Checks for the final newline without calling back() on an empty string. stoull then stops at
  // that newline, and would throw if no number came first.
  auto count = [this] {
    std::string strCount = Run({"bench-syncs"});
    EXPECT_EQ('\n', strCount.empty() ? '\0' : strCount.back()) << strCount;
    return std::stoull(strCount);
  };
  // Set-up may have synced already, so later counts are compared with this one and not with zero.
  uint64_t nBefore = count();
  // Reading changes nothing, so it syncs nothing.
  Run({"status"});
  EXPECT_EQ(nBefore, count());
  // A device is stored with a sync of the log, counted.
  Run({"device", "add", "--name", "Modem 3", "--line", "103"});
  EXPECT_LT(nBefore, count());
  EXPECT_EQ("bench-syncs takes no arguments", Refused({"bench-syncs", "now"}));
}

TEST_F(ControlCommandsTest, DevicesAreAddedChangedAndRemoved) {
  EXPECT_EQ("added device Modem 3 (ID 65539) on line 103\n",
            Run({"device", "add", "--name", "Modem 3", "--line", "103", "--receive-mode", "manual", "--send", "off"}));
  const CFaxDevice& added = m_pService->Devices().All().back();
  EXPECT_EQ("103", added.m_strTSID) << "TSID and CSID default to the line";
  EXPECT_EQ("103", added.m_strCSID);
  EXPECT_EQ(kReceiveManual, added.m_nReceiveMode);
  EXPECT_FALSE(added.m_bSendEnabled);
  // Only the options given need be named, and 0 rings is accepted.
  EXPECT_EQ("saved device Modem 3\n", Run({"device", "set", "Modem 3", "--tsid", "T3", "--rings", "0"}));
  EXPECT_EQ("T3", m_pService->Devices().All().back().m_strTSID);
  // A device can be named by its name, its line or its ID: the commands around here use "Modem 3",
  // 101 and 65538 in turn.
  EXPECT_EQ("removed device Virtual Fax Modem 1\n", Run({"device", "remove", "101"}));
  EXPECT_EQ("saved device Virtual Fax Modem 2\n", Run({"device", "set", "65538", "--send", "no"}));
  EXPECT_EQ("no device has the ID, line or name \"101\"", Refused({"device", "remove", "101"}));
  EXPECT_EQ("bad receive mode \"sometimes\" (no, auto, manual)", Refused({"device", "set", "102", "--receive-mode", "sometimes"}));
  // The option --line is known to "device add" but not to "device set", so this command cannot
  // move a device to another line.
  EXPECT_EQ("unknown device option --line", Refused({"device", "set", "102", "--line", "104"}));
  EXPECT_EQ("option --tsid needs a value", Refused({"device", "set", "102", "--tsid"}));
  // The protocol carries 20 characters; a longer station ID is refused, not cut.
  EXPECT_EQ("A TSID or CSID has at most 20 characters",
            Refused({"device", "set", "102", "--csid", "+49 30 1234 5678 9012"}));
  // One digit fewer than the refused ID: 20 characters with the plus sign and spaces, against 21.
  EXPECT_EQ("saved device Virtual Fax Modem 2\n", Run({"device", "set", "102", "--csid", "+49 30 1234 5678 901"}));
  EXPECT_EQ("Line 102 has a device already", Refused({"device", "add", "--name", "X", "--line", "102"}));
}

TEST_F(ControlCommandsTest, FaultsTimingAnswerAndOtherCommands) {
  // A count of 2 is reported as "2 more", while the 0 in the next command stands for every call.
  EXPECT_EQ("fault set: GetJob for 1a: fail 0x80041B61 \"gone\", 2 more\n",
            Run({"fault", "GetJob", "--id", "1a", "--count", "2", "--fail", "0x80041B61", "--description", "gone"}));
  EXPECT_EQ("fault set: OutgoingJob.Cancel (write): S_FALSE, every call\n",
            Run({"fault", "OutgoingJob.Cancel", "--false", "--put", "--count", "0"}));
  EXPECT_EQ(2u, m_pService->Faults().Rules().size());
  // An HRESULT signals failure by its top bit, which 1 lacks, so it is a success code and cannot
  // be used with --fail.
  EXPECT_EQ("bad --fail \"1\" (a failure HRESULT such as 0x80041B61)", Refused({"fault", "X", "--fail", "1"}));
  EXPECT_EQ("--description goes with --fail", Refused({"fault", "X", "--null", "--description", "d"}));
  // Two outcomes for one fault contradict each other, and the answer is the command's synopsis.
  // Only its start is compared, so the rest of the help can change freely.
  std::string strUsage = Refused({"fault", "X", "--null", "--false"});
  EXPECT_EQ(0u, strUsage.find("fault MEMBER"));
  EXPECT_EQ("all faults cleared\n", Run({"fault", "clear"}));
  EXPECT_TRUE(m_pService->Faults().Rules().empty());

  // Both spellings, "--dial 5" and "pace=20", work in one command. The reply lists every timing,
  // including those left as they were.
  EXPECT_EQ("timing: dial=5 ring=1000 pace=20 route=1000 no-answer=20000 minute=60000\n",
            Run({"timing", "--dial", "5", "pace=20"}));
  EXPECT_EQ(20, m_pService->Timing().m_nPace);
  EXPECT_EQ("unknown timing \"page\" (dial, ring, pace, route, no-answer, minute)", Refused({"timing", "--page", "3"}));
  // The upper limit is one day: 24 * 60 * 60 * 1000 = 86400000 milliseconds.
  EXPECT_EQ("bad dial time \"-3\" (milliseconds from 0 to 86400000)", Refused({"timing", "dial=-3"}));
  EXPECT_EQ("bad pace \"10001\" (a multiple of real time from 1 to 10000, or 0: as fast as the machine allows)",
            Refused({"timing", "--pace", "10001"}));

  // Without a device the command looks for a ringing call on any of them; with one, the refusal is
  // about that device alone.
  EXPECT_EQ("no call rings on a device", Refused({"answer"}));
  EXPECT_EQ("No call rings on the device", Refused({"answer", "102"}));
  EXPECT_EQ("call needs the image to send (--file)", Refused({"call", "--to", "102", "--tsid", "1"}));
  EXPECT_EQ("unknown command \"fly\"", Refused({"fly"}));
  EXPECT_EQ("this service cannot be stopped from a client", Refused({"stop"}));
  EXPECT_NE(std::string::npos, Run({"status"}).find("Line rules: none\n"));
}

TEST_F(ControlCommandsTest, TheServiceRunsWhatTheTableGivesItAndTheWordsEachCommandTakes) {
  const struct {
    std::vector<std::string> words;
    const char* szRefusal;
  } kCases[] = {
      // faxsvc runs these alone, with what the service hands over.
      {{"log"}, "unknown command \"log\""},
      {{"compare", "1", "sample.tif"}, "unknown command \"compare\""},
      {{"reset", "now"}, "reset takes no arguments"},
      {{"stop", "now"}, "stop takes no arguments"},
  };
  // The table does hold log and compare, but with a null pfnRun, so the service answers as it
  // would for a name it has never heard of.
  for (const auto& test : kCases) EXPECT_EQ(test.szRefusal, Refused(test.words)) << test.words[0];
  m_pService->Line().SetRule("555", CLineRule());
  EXPECT_EQ(1u, m_pService->Line().Rules().size()) << "a refused reset changes nothing";
  EXPECT_EQ("reset to a new service's state\n", Run({"reset"}));
  EXPECT_TRUE(m_pService->Line().Rules().empty());
  // Walks the whole table, so a newly added command is checked here without a test of its own.
  for (const CControlCommand& command : ControlCommands()) {
    EXPECT_TRUE(command.pfnRun != nullptr || command.pfnClient != nullptr) << command.szName << " is run by nobody";
    // Its help begins with its synopsis.
    const std::string strHelp = command.szHelp;
    // The search starts at 2 to step over the indent: for help beginning "  line NUMBER" it stops
    // at index 6 and leaves "  line". A newline ends the name of a command without arguments.
    EXPECT_EQ(std::string("  ") + command.szName, strHelp.substr(0, strHelp.find_first_of(" \n", 2))) << strHelp;
    // Comparing addresses shows that the lookup returns the table's own entry. It also catches a
    // duplicate name, as one lookup cannot return both entries.
    EXPECT_EQ(&command, FindControlCommand(command.szName));
  }
}

TEST_F(ControlCommandsTest, WhatDoesNotFitAReplyGoesIntoAFileTheClientPasses) {
  std::string strSample = m_strDir + "/sample.tif", strError;
  ASSERT_TRUE(WriteSampleTiff(strSample, 2, false, strError)) << strError;
  // The job stays in the Outbox: the manual clock never lets it dial.
  CSubmission submission;
  submission.m_recipients.emplace_back("555", "");
  std::vector<std::string> ids;
  ASSERT_TRUE(m_pService->Outbox().Submit(submission, CValue::Fd(CUniqueFd(open(strSample.c_str(), O_RDONLY | O_CLOEXEC))), ids)
                  .Succeeded());
  ASSERT_EQ(1u, ids.size());
  // Runs a command that writes into the file, then reads the content back through the same
  // descriptor. The text output must stay empty, because the result is in the file.
  auto Into = [&](const std::vector<std::string>& words, const CValue& file, std::string& strData) {
    std::string strOutput;
    CResult result = RunControlCommand(*m_pService, words, file, strOutput);
    EXPECT_TRUE(result.Succeeded()) << result.strDescription;
    EXPECT_EQ("", strOutput);
    EXPECT_TRUE(ReadFileContent(file.AsFd(), strData, strError)) << strError;
  };
  std::string strData;
  // Used for both commands below on purpose: a status that overwrote the image without cutting the
  // file to length could leave the end of a longer image behind the JSON.
  CValue file = CValue::Fd(CreateMemoryFile("test", strError));
  Into({"image", ids[0]}, file, strData);
  EXPECT_EQ(ReadFileBytes(strSample), strData) << "the stored image of an Outbox job, as it is";
  Into({"status", "--json"}, file, strData);
  std::string strJson;
  ASSERT_TRUE(StatusJson(*m_pService, strJson, strError)) << strError;
  EXPECT_EQ(strJson, strData) << "the JSON replaces the image the file held";

  // A pipe is a valid, writable descriptor but not a regular file, so it shows that the kind of
  // file is checked and not just that a descriptor came. The CUniqueFd objects own both ends.
  int pipeFds[2];
  ASSERT_EQ(0, pipe2(pipeFds, O_CLOEXEC));
  CUniqueFd pipeRead(pipeFds[0]);
  CValue pipe = CValue::Fd(CUniqueFd(pipeFds[1]));
  std::string strOutput;
  // No value, the pipe, and a path in a string, which is refused because the service does not open
  // paths that clients name.
  for (const CValue& notAFile : {CValue(), pipe, CValue::String("/tmp/out.json")}) {
    CResult result = RunControlCommand(*m_pService, {"status", "--json"}, notAFile, strOutput);
    EXPECT_EQ("status --json writes into a regular file the client passes", result.strDescription);
    result = RunControlCommand(*m_pService, {"image", ids[0]}, notAFile, strOutput);
    EXPECT_EQ("image writes into a regular file the client passes", result.strDescription);
  }
  // 123 is a well-formed ID that nothing has, which gives kHrNotFound. The "zz" below cannot be
  // read as an ID, so it gets the synopsis instead.
  CResult result = RunControlCommand(*m_pService, {"image", "123"}, file, strOutput);
  EXPECT_EQ(kHrNotFound, result.hr);
  EXPECT_EQ("no folder holds a job or message with the ID 123", result.strDescription);
  EXPECT_EQ("image ID (a job or message ID)", Refused({"image", "zz"}));
  EXPECT_EQ("status [--json]", Refused({"status", "--xml"}));
}

TEST(ControlParseTest, Hresults) {
  // The signed and unsigned decimal forms must give the same bits: -2147024809 + 4294967296 =
  // 2147942487, which is 0x80070057. Among the refused texts, 0x100000000 is one more than 32 bits
  // can hold, and "0x" has no digits.
  const struct {
    const char* szText;
    bool bValid;
    int32_t hr;
  } kCases[] = {
      {"0x80041B61", true, static_cast<int32_t>(0x80041B61u)}, {"0X1", true, 1},
      {"-2147024809", true, static_cast<int32_t>(0x80070057u)}, {"2147942487", true, static_cast<int32_t>(0x80070057u)},
      {"0", true, 0}, {"0x", false, 0}, {"0x100000000", false, 0}, {"12ab", false, 0}, {"", false, 0},
  };
  for (const auto& test : kCases) {
    int32_t hr = 0;
    EXPECT_EQ(test.bValid, ParseHresult(test.szText, hr)) << test.szText;
    // The value is compared only after a successful parse, so what hr holds after a refusal is not
    // fixed by this test.
    if (test.bValid) {
      EXPECT_EQ(test.hr, hr) << test.szText;
    }
  }
}

}  // namespace
}  // namespace faxsvc
