// The real zentar binary: usage screen, grammar errors, exit codes, the
// transcript file and the start banner, compared as whole outputs.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "process_runner.h"
#include "zentar_output.h"

namespace {

// Reads the golden file from the source tree at run time, so the expectation follows an edit to
// that file without a rebuild.
std::string UsageScreen() {
  return ReadFileBytes(std::string(ZENTAR_SOURCE_DIR) + "/tests/golden/usage_screen.txt");
}

// Each test gets its own temporary directory, which is zentar's current directory and holds both
// the transcript and the socket name. Run launches m_strZentar and Echo builds the expected
// command line from the same field, so a test that swaps the binary must do so before calling
// either.
class FrontDoorTest : public ::testing::Test {
 protected:
  // Runs zentar in the temporary directory; by default with a transcript that
  // already exists, so that no banner is printed.
  ProcessResult Run(const std::vector<std::string>& args, bool bExistingTranscript = true,
                    const std::string& strStdin = "", const std::vector<std::string>& env = {}) {
    // Empties the transcript on each such call, so runs in a loop do not see each other's text.
    // With false the path is left alone, which the tests need that put a link or a directory there
    // or that run twice to see the file grow.
    if (bExistingTranscript) WriteFileBytes(Transcript(), "");
    std::vector<std::string> argv = {m_strZentar};
    argv.insert(argv.end(), args.begin(), args.end());
    // A private socket, so that no run reaches or starts the user's fax service.
    std::vector<std::string> environment = {"ZENTAR_SIMULATED_WINDOWS=",
                                            "ZENTAR_FAX_SERVICE=" + m_dir.File("faxsvc.sock")};
    // The caller's entries come after the defaults. A test that simulates a Windows version sets
    // ZENTAR_SIMULATED_WINDOWS a second time and relies on the later entry taking effect.
    environment.insert(environment.end(), env.begin(), env.end());
    return RunProcess(argv, m_dir.Path(), strStdin, environment);
  }

  const std::string& Zentar() const { return m_strZentar; }
  std::string Transcript() const { return m_dir.File("cmd_window.txt"); }

  std::string Echo(const std::vector<std::string>& args) const { return CommandLineEcho(Zentar(), args); }

  CTempDir m_dir;
  // Not const, because two tests point it at a copy inside m_dir to control which faxsvc, if any,
  // lies beside the program.
  std::string m_strZentar = BuiltBinary("zentar");
};

TEST_F(FrontDoorTest, NoArgumentsPrintsUsageAndExitsMinusOne) {
  // No transcript exists beforehand, yet neither a banner nor an echo is expected: a bare run
  // prints just the usage screen and the closing line.
  ProcessResult result = Run({}, /*bExistingTranscript=*/false);
  std::string strExpected = UsageScreen() + kZentarClosing;
  EXPECT_EQ(strExpected, result.strStdout);
  // The program's -1 arrives as 255, since the parent sees the low eight bits of the exit status.
  EXPECT_EQ(255, result.nExitCode);
  EXPECT_EQ(TranscriptBytesOf(strExpected), ReadFileBytes(Transcript()));
  EXPECT_EQ("", result.strStderr);
}

// Checks the golden file itself and runs no program. The other usage tests compare against this
// file, so blanks or tabs lost from it in an editor should show up here first.
TEST_F(FrontDoorTest, UsageScreenHas240LinesWithItsTabs) {
  std::string strUsage = UsageScreen();
  EXPECT_EQ(240, std::count(strUsage.begin(), strUsage.end(), '\n'));
  EXPECT_NE(std::string::npos, strUsage.find("\n \tzentar.exe -op query -devices -retries>FaxServerConfiguration.txt\n"));
  EXPECT_NE(std::string::npos, strUsage.find("\n\t\tinfinite pingpong.\n"));
}

// Help wins although a complete operation name comes before it. Unlike the bare run, this one
// echoes its command line and exits with 0.
TEST_F(FrontDoorTest, HelpAfterAnOperationPrintsUsageAndRunsNothing) {
  for (const char* szHelp : {"-?", "-help", "/?", "/help"}) {
    std::vector<std::string> args = {"-op", "send", szHelp};
    ProcessResult result = Run(args);
    EXPECT_EQ(Echo(args) + UsageScreen() + kZentarClosing, result.strStdout) << szHelp;
    EXPECT_EQ(0, result.nExitCode) << szHelp;
  }
}

TEST_F(FrontDoorTest, HelpTranscriptIsUtf16WithCrLf) {
  std::vector<std::string> args = {"-help"};
  Run(args);
  EXPECT_EQ(TranscriptBytesOf(Echo(args) + UsageScreen() + kZentarClosing), ReadFileBytes(Transcript()));
}

TEST_F(FrontDoorTest, GrammarErrors) {
  struct Case {
    std::vector<std::string> args;
    // The text between "ERROR: " and the line's end; the loop adds the rest.
    std::string strError;
  };
  // The number in "is not exists" is the index of the missing value, with the program name at 0:
  // in "-op query -queue" the last option is 3, so 4 is reported. Values are case-sensitive, hence
  // the errors for Send and Inbox. An unknown argument is reported with the one after it, or with
  // a trailing blank when it is the last. The final three rows parse without an error but name no
  // operation.
  const Case cases[] = {
      {{"-op"}, "The 2 command line argument is not exists."},
      {{"-op", "query", "-queue"}, "The 4 command line argument is not exists."},
      {{"-times"}, "The 2 command line argument is not exists."},
      {{"-op", "send", "-TSID"}, "The 4 command line argument is not exists."},
      {{"-os"}, "The 2 command line argument is not exists."},
      {{"-op", "Send"}, "Unknown option: Send"},
      {{"-priority", "urgent"}, "Unknown option: urgent"},
      {{"-queue", "Inbox"}, "Unknown queue: Inbox"},
      {{"-output", "list"}, "Unknown output: list"},
      {{"-event", "jobAdded"}, "Unknown event: jobAdded"},
      {{"-receiveMode", "auto"},
       "Unknown receive mode: auto. The noAnswer or autoAnswer or manualAnswer receive mode available only."},
      {{"-os", "Windows8"}, "Unknown OS: Windows8"},
      {{"-bogus", "-?"}, "Unknown argument: -bogus -?"},
      {{"-op", "query", "-bogus"}, "Unknown argument: -bogus "},
      {{"-queue", "inbox"}, "Define a option please"},
      {{"-retries", "-devices"}, "Define a option please"},
      {{"-sendEnabled", "-sendNotEnabled", "-devices", "-devicesList"}, "Define a option please"},
  };
  for (const Case& c : cases) {
    ProcessResult result = Run(c.args);
    // The echo is expected in full even when the arguments are wrong, so it has to be printed
    // independently of the parse result.
    EXPECT_EQ(Echo(c.args) + "\n ERROR: " + c.strError + "\n" + kZentarClosing, result.strStdout);
    EXPECT_EQ(1, result.nExitCode) << c.strError;
  }
}

TEST_F(FrontDoorTest, OsCheckRunsInsteadOfOperations) {
  // A plain Linux host is no Windows: kind 11, "Unknown OS".
  std::vector<std::string> args = {"-op", "query", "-os", "WindowsXP"};
  // Run sets ZENTAR_SIMULATED_WINDOWS to nothing by default, which is what makes this the plain
  // host.
  ProcessResult result = Run(args);
  EXPECT_EQ(Echo(args) + "Incorrect OS: Unknown OS\n" + kZentarClosing, result.strStdout);
  EXPECT_EQ(1, result.nExitCode);

  // Version 5.1 is Windows XP, so the same arguments now match. The output has no query heading
  // either: a passed check ends the run with 0 and still does not carry out -op query.
  ProcessResult onXp = Run(args, true, "", {"ZENTAR_SIMULATED_WINDOWS=5.1.2600.2.3.0.1"});
  EXPECT_EQ(Echo(args) + kZentarClosing, onXp.strStdout);
  EXPECT_EQ(0, onXp.nExitCode);
}

// The version check comes before the argument count is acted on: a bare run would otherwise exit
// with 255 and show the usage screen, while here the code is 1 and there is no echo.
TEST_F(FrontDoorTest, RefusedSystemEndsBeforeTheUsageScreen) {
  // Windows 7 workstation is refused, even with no arguments at all.
  ProcessResult result = Run({}, true, "", {"ZENTAR_SIMULATED_WINDOWS=6.1.7601.2.1.0.1"});
  EXPECT_EQ(std::string("\n ERROR: OS Version does not support this feature.\n\n") + kZentarClosing, result.strStdout);
  EXPECT_EQ(1, result.nExitCode);
}

TEST_F(FrontDoorTest, ServiceOperationWithoutAFaxServiceToStartReportsTheRpcError) {
  // A copy of zentar beside a faxsvc it may not run cannot start the service
  // on demand (and does not go on to an installed one).
  m_strZentar = m_dir.File("zentar");
  std::filesystem::copy_file(BuiltBinary("zentar"), m_strZentar);
  WriteFileBytes(m_dir.File("faxsvc"), "");
  // Without an execute bit the start fails with "Permission denied", for root as well. The
  // explicit mode keeps the result independent of the umask.
  ASSERT_EQ(0, chmod(m_dir.File("faxsvc").c_str(), 0644));
  std::vector<std::string> args = {"-op", "query", "-queue", "inbox"};
  ProcessResult result = Run(args);
  // The queue heading comes before the error, as the service is not needed until the query itself
  // begins. The system's reason is quoted after the path that was tried, and no second place is
  // named because a faxsvc was found beside the program.
  EXPECT_EQ(Echo(args) + "\nCheck a queue:\n" +
                "\n ERROR: _com_error. HRESULT message is: \"The RPC server is unavailable.\" (0x800706ba)The fax "
                "service cannot be reached: the fax service is not running and cannot be started: " +
                m_dir.File("faxsvc") + ": Permission denied\n" + kZentarClosing,
            result.strStdout);
  EXPECT_EQ(1, result.nExitCode);
}

TEST_F(FrontDoorTest, WithoutAFaxServiceBesideItOrInstalledBothPlacesAreNamed) {
  const std::string strInstalled = std::string(ZENTAR_INSTALL_BINDIR) + "/faxsvc";
  // Tests for existence, not for permission to run: the expected text says "No such file or
  // directory" for the installed path, so a file there of whatever mode would spoil the
  // comparison.
  if (access(strInstalled.c_str(), F_OK) == 0)
    GTEST_SKIP() << strInstalled << " is installed on this machine, so a copy of zentar would start it";
  m_strZentar = m_dir.File("zentar");
  std::filesystem::copy_file(BuiltBinary("zentar"), m_strZentar);
  std::vector<std::string> args = {"-op", "query", "-queue", "inbox"};
  ProcessResult result = Run(args);
  // No faxsvc was written into m_dir, so the first place fails and the search goes on to the
  // install directory. The message names both in that order, each with its own reason.
  EXPECT_EQ(Echo(args) + "\nCheck a queue:\n" +
                "\n ERROR: _com_error. HRESULT message is: \"The RPC server is unavailable.\" (0x800706ba)The fax "
                "service cannot be reached: the fax service is not running and cannot be started: " +
                m_dir.File("faxsvc") + ": No such file or directory, nor " + strInstalled +
                ": No such file or directory\n" + kZentarClosing,
            result.strStdout);
  EXPECT_EQ(1, result.nExitCode);
}

// /dev/full accepts an open and fails writes with "no space left", which separates a failing write
// from the failing open tested next.
TEST_F(FrontDoorTest, TranscriptThatCannotBeWrittenEndsTheRunWithAnErrorNotACrash) {
  // The echo stops at its first blank, whose file write fails; the error
  // line and the closing line, outside the protected region, show whole.
  ASSERT_EQ(0, symlink("/dev/full", Transcript().c_str()));
  // Must pass false, or Run would first try to write through the link itself.
  ProcessResult result = Run({"-op", "query"}, /*bExistingTranscript=*/false);
  EXPECT_EQ(" \n ERROR: Unhandled exception!!!\n_tmain\n\n" + kZentarClosing, result.strStdout);
  EXPECT_EQ(1, result.nExitCode);
}

TEST_F(FrontDoorTest, TranscriptThatCannotBeOpenedIsReportedAndTheRunGoesOn) {
  // A directory under the transcript's name cannot be opened for writing, whatever the user's
  // rights.
  ASSERT_EQ(0, mkdir(Transcript().c_str(), 0700));
  std::vector<std::string> args = {"-queue", "inbox"};
  ProcessResult result = Run(args, /*bExistingTranscript=*/false);
  EXPECT_EQ("Open cmd_window.txt file failed!\n", result.strStderr);
  EXPECT_EQ(Echo(args) + "\n ERROR: Define a option please\n" + kZentarClosing, result.strStdout);
  // The 1 belongs to the missing operation, not to the transcript: the same arguments give 1 in
  // GrammarErrors too.
  EXPECT_EQ(1, result.nExitCode);
}

TEST_F(FrontDoorTest, NewTranscriptStartsWithTheBannerAndLaterRunsAppend) {
  std::vector<std::string> args = {"-op", "query", "-os", "WindowsServer2003"};
  ProcessResult first = Run(args, /*bExistingTranscript=*/false);
  // Date, time, build stamp and program path vary, so the banner is matched by pattern. Its lines
  // end partly in LF and partly in CR LF, and the pattern keeps that difference.
  const std::regex banner(
      " Test date: \\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}\n"
      " Tarnwick Fax Service Client\\. Version 0, 0, 0, 518\\.\r\n"
      "Release Win32 [A-Z][a-z]+day, [A-Z][a-z]+ \\d{2}, \\d{4} \\d{2}:\\d{2}\\.\\d{2}\r\n"
      "/[^\n]*/zentar\n"
      "\r\n: Unknown OS\r\nversion 0\\.0 \\(Build 0\\) Win32\n\n");
  std::string strRest = Echo(args) + "Incorrect OS: Unknown OS\n" + kZentarClosing;
  // Has to stop the test on failure, because the unsigned subtraction below would wrap if the
  // output were shorter than its expected tail.
  ASSERT_GT(first.strStdout.size(), strRest.size());
  std::string strBanner = first.strStdout.substr(0, first.strStdout.size() - strRest.size());
  EXPECT_TRUE(std::regex_match(strBanner, banner)) << strBanner;
  EXPECT_EQ(strRest, first.strStdout.substr(strBanner.size()));
  // The file is compared with what this run really printed, since its time stamp cannot be known
  // beforehand.
  EXPECT_EQ(TranscriptBytesOf(first.strStdout), ReadFileBytes(Transcript()));

  // Passing false again leaves the first run's file in place, so this run finds a transcript,
  // prints no banner and appends. The last check would fail if the file were truncated.
  ProcessResult second = Run(args, /*bExistingTranscript=*/false);
  EXPECT_EQ(strRest, second.strStdout);
  EXPECT_EQ(TranscriptBytesOf(first.strStdout + second.strStdout), ReadFileBytes(Transcript()));
}

}  // namespace
