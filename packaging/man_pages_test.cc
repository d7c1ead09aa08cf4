// The manual pages against what their programs print: every option and
// keyword of zentar's usage screen, every command, action and option of
// faxsvc's help. The build runs the same check; these tests also show that
// the check fails when a name is missing, and what the build rendered.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "help_names.h"
#include "process_runner.h"

namespace {

std::string Source(const std::string& strPath) { return ReadFileBytes(std::string(ZENTAR_SOURCE_DIR) + "/" + strPath); }

std::string UsageScreen() { return Source("tests/golden/usage_screen.txt"); }

// Asks the built program itself, so the tests follow its current help. The exit code is checked
// with EXPECT, which records a failure but still returns the text to the caller.
std::string FaxsvcHelp() {
  ProcessResult result = RunProcess({BuiltBinary("faxsvc"), "--help"}, "/");
  EXPECT_EQ(0, result.nExitCode);
  return result.strStdout;
}

// Puts a blank before each name, so {"-op", "test"} gives " -op test" and an empty list gives "".
// The tests compare against "" to say that nothing is missing, and a failure then prints the
// missing names.
std::string Joined(const std::vector<std::string>& names) {
  std::string strText;
  for (const std::string& strName : names) strText += " " + strName;
  return strText;
}

bool Contains(const std::vector<std::string>& names, const std::string& strName) {
  return std::find(names.begin(), names.end(), strName) != names.end();
}

// Checks a sample of names first: if ZentarPageNames read too little from the screen, the page
// would have little to mention and the last expectation could pass without proving anything.
TEST(ManPagesTest, ZentarsPageNamesEveryOptionAndKeywordOfTheUsageScreen) {
  std::vector<std::string> names = ZentarPageNames(UsageScreen());
  for (const char* szName : {"-?", "/help", "-op", "-cin", "-receiveMode", "-sendNotEnabled", "-os", "outboxConf",
                             "restore_configuration", "test", "delete_list", "outgoingJobRetriesExceeded", "manualAnswer"})
    EXPECT_TRUE(Contains(names, szName)) << szName << " is not read from the usage screen:" << Joined(names);
  EXPECT_EQ("", Joined(UnmentionedNames(Source("packaging/man/zentar.1.scd"), names)));
}

TEST(ManPagesTest, FaxsvcsPageNamesEveryCommandActionAndOptionOfItsHelp) {
  std::string strHelp = FaxsvcHelp();
  std::vector<std::string> names = FaxsvcPageNames(strHelp);
  // Two-word entries such as "device add" must come back as one name, because Contains compares
  // whole strings.
  for (const char* szName : {"run", "status", "device add", "device remove", "line clear", "drop-after", "call",
                             "answer", "timing", "fault clear", "reset", "stop", "--state", "--receive-mode",
                             "--caller-id", "--null", "--false"})
    EXPECT_TRUE(Contains(names, szName)) << szName << " is not read from faxsvc --help:" << Joined(names);
  EXPECT_EQ("", Joined(UnmentionedNames(Source("packaging/man/faxsvc.1.scd"), names)));
}

TEST(ManPagesTest, EveryCommandOfTheHelpIsOneFaxsvcTakes) {
  // A command faxsvc knows tries to reach the service; one it does not know is refused at once.
  CTempDir dir;
  // Nothing listens at none.sock in the fresh directory, so a command that gets as far as
  // connecting has to fail there.
  for (const CCommandSynopsis& synopsis : FaxsvcSynopses(FaxsvcHelp())) {
    // Only the first word is passed on: "device add" and "device remove" both run "device". For a
    // one-word command find gives npos and substr keeps the whole text.
    std::string strWord = synopsis.strCommand.substr(0, synopsis.strCommand.find(' '));
    if (strWord.empty() || strWord == "run") continue;
    ProcessResult result = RunProcess({BuiltBinary("faxsvc"), "--socket", dir.File("none.sock"), strWord}, dir.Path());
    // compare tells a difference (1) from a comparison that could not be made (2).
    EXPECT_EQ(strWord == "compare" ? 2 : 1, result.nExitCode) << strWord;
    EXPECT_EQ(std::string::npos, result.strStderr.find("unknown command")) << strWord << ": " << result.strStderr;
    // The absence of "unknown command" alone would also fit a program that failed earlier for
    // another reason; this message shows that the word was accepted and a connection tried.
    EXPECT_NE(std::string::npos, result.strStderr.find("cannot connect")) << strWord << ": " << result.strStderr;
  }
}

TEST(ManPagesTest, TheBuildsCheckFailsOnAPageThatMissesAName) {
  CTempDir dir;
  std::string strPage = Source("packaging/man/zentar.1.scd");
  std::string strUsagePath = std::string(ZENTAR_SOURCE_DIR) + "/tests/golden/usage_screen.txt";
  // The unchanged page has to pass first, so that the failure below can be put down to the names
  // taken out.
  WriteFileBytes(dir.File("complete.scd"), strPage);
  ProcessResult complete = RunProcess({BuiltBinary("check_man_page"), "zentar", dir.File("complete.scd"), strUsagePath}, dir.Path());
  EXPECT_EQ(0, complete.nExitCode) << complete.strStderr;

  // regex_replace changes every occurrence, as one remaining mention would be enough for the page
  // to count as complete.
  WriteFileBytes(dir.File("short.scd"), std::regex_replace(strPage, std::regex("-receiveMode|outboxConf"), "X"));
  ProcessResult missing = RunProcess({BuiltBinary("check_man_page"), "zentar", dir.File("short.scd"), strUsagePath}, dir.Path());
  EXPECT_EQ(1, missing.nExitCode);
  // The whole of stderr is compared, so reporting a further name, or the same names in another
  // order, fails the test too.
  EXPECT_EQ(dir.File("short.scd") + " does not mention what zentar prints: -receiveMode outboxConf\n", missing.strStderr);

  std::string strFaxsvcPage = Source("packaging/man/faxsvc.1.scd");
  WriteFileBytes(dir.File("faxsvc.scd"), std::regex_replace(strFaxsvcPage, std::regex("--caller-id"), "X"));
  // The last argument differs by program: the text file with the usage screen for zentar, the
  // built binary for faxsvc.
  ProcessResult faxsvc = RunProcess({BuiltBinary("check_man_page"), "faxsvc", dir.File("faxsvc.scd"), BuiltBinary("faxsvc")}, dir.Path());
  EXPECT_EQ(1, faxsvc.nExitCode);
  EXPECT_EQ(dir.File("faxsvc.scd") + " does not mention what faxsvc prints: --caller-id\n", faxsvc.strStderr);
}

TEST(ManPagesTest, TheBuildRendersBothPagesWithTheInstallationsPaths) {
  for (const std::string strPage : {"zentar", "faxsvc"}) {
    std::string strGz = std::string(ZENTAR_PACKAGING_BINARY_DIR) + "/man/" + strPage + ".1.gz";
    ProcessResult roff = RunProcess({ZENTAR_GZIP, "-dc", strGz}, "/");
    // ASSERT leaves the test at once, since the searches below mean nothing without the
    // decompressed text.
    ASSERT_EQ(0, roff.nExitCode) << strGz << ": " << roff.strStderr;
    // The line feed in front makes the macro count only at the beginning of a line, where roff
    // recognises it.
    EXPECT_NE(std::string::npos, roff.strStdout.find("\n.TH \"" + strPage + "\" \"1\" ")) << strPage;
    EXPECT_NE(std::string::npos, roff.strStdout.find("\n.SH SEE ALSO\n")) << strPage;
    // A SIP URI has an @ of its own; a path left unconfigured is @ZENTAR_...@.
    EXPECT_EQ(std::string::npos, roff.strStdout.find("@ZENTAR_")) << strPage << " has a path left unconfigured";
  }
  ProcessResult zentar = RunProcess({ZENTAR_GZIP, "-dc", std::string(ZENTAR_PACKAGING_BINARY_DIR) + "/man/zentar.1.gz"}, "/");
  // The rendered page has the roff escape \& , which prints nothing, after the dot of
  // "sample.tif", so the expected path must carry it as well.
  EXPECT_NE(std::string::npos, zentar.strStdout.find(std::string(ZENTAR_INSTALL_FULL_DATADIR) + "/zentar/sample.\\&tif"));
}

}  // namespace
