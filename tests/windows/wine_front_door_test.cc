// zentar.exe under Wine against this build's zentar: the usage screen, the
// grammar errors, the banner and the OS check give the same bytes on standard
// output and in cmd_window.txt. Wine plays Windows XP x64 (5.2, build 3790,
// Service Pack 2), the Linux build is told the same version, and both name
// their own program in the command line echo. Standard output on Windows is
// in text mode, so each line feed reaches it as CR LF.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "process_runner.h"
#include "wine_prefix.h"
#include "zentar_output.h"

namespace {

// What Wine's Windows XP x64 answers, for the Linux build: a 64-bit system,
// on which GetSystemWow64DirectoryW succeeds for 32-bit and 64-bit programs alike.
const char kSameWindows[] = "ZENTAR_SIMULATED_WINDOWS=5.2.3790.2.2.0.1.wow64";

std::string ReplaceAll(std::string str, const std::string& strFrom, const std::string& strTo) {
  for (size_t n = str.find(strFrom); n != std::string::npos; n = str.find(strFrom, n + strTo.size()))
    str.replace(n, strFrom.size(), strTo);
  return str;
}

std::string WithCrLf(const std::string& str) { return ReplaceAll(str, "\n", "\r\n"); }

// The UTF-16LE form of an ASCII text, as the transcript holds it.
std::string Utf16Of(const std::string& str) {
  std::string strUnits;
  for (char ch : str) strUnits += {ch, '\0'};
  return strUnits;
}

struct Outputs {
  ProcessResult result;
  std::string strTranscript;
};

class WineFrontDoorTest : public ::testing::TestWithParam<WindowsBuild> {
 protected:
  void SetUp() override {
    std::string strWhy = WhyWindowsBuildCannotRun(GetParam());
    if (!strWhy.empty()) GTEST_SKIP() << GetParam().strName << ": " << strWhy;
    std::string strFailure = CWinePrefix::Prepare();
    ASSERT_EQ("", strFailure) << "preparing the Wine prefix";
    CWinePrefix::StartServer();
  }

  // bExistingTranscript: an empty cmd_window.txt is there, so no banner is printed.
  Outputs RunLinux(const std::vector<std::string>& args, bool bExistingTranscript) {
    if (bExistingTranscript) WriteFileBytes(m_linuxDir.File("cmd_window.txt"), "");
    std::vector<std::string> argv = {m_strLinuxZentar};
    argv.insert(argv.end(), args.begin(), args.end());
    Outputs outputs;
    outputs.result = RunProcess(argv, m_linuxDir.Path(), "",
                                {kSameWindows, "ZENTAR_FAX_SERVICE=" + m_linuxDir.File("faxsvc.sock")});
    outputs.strTranscript = ReadFileBytes(m_linuxDir.File("cmd_window.txt"));
    std::remove(m_linuxDir.File("cmd_window.txt").c_str());
    return outputs;
  }

  Outputs RunWindows(const std::vector<std::string>& args, bool bExistingTranscript) {
    if (bExistingTranscript) WriteFileBytes(m_windowsDir.File("cmd_window.txt"), "");
    Outputs outputs;
    outputs.result = CWinePrefix::Run(GetParam().strExe, args, m_windowsDir.Path());
    outputs.strTranscript = ReadFileBytes(m_windowsDir.File("cmd_window.txt"));
    std::remove(m_windowsDir.File("cmd_window.txt").c_str());
    return outputs;
  }

  // The Linux run's outputs with its program path replaced by the Windows one.
  std::string AsWindowsStdout(const Outputs& linux) const {
    return WithCrLf(ReplaceAll(linux.result.strStdout, m_strLinuxZentar, WindowsProgram()));
  }
  std::string AsWindowsTranscript(const Outputs& linux) const {
    return ReplaceAll(linux.strTranscript, Utf16Of(m_strLinuxZentar), Utf16Of(WindowsProgram()));
  }
  std::string WindowsProgram() const { return WindowsPathOf(GetParam().strExe); }

  void ExpectSameRun(const std::vector<std::string>& args, bool bExistingTranscript) {
    Outputs linux = RunLinux(args, bExistingTranscript);
    Outputs windows = RunWindows(args, bExistingTranscript);
    std::string strArgs;
    for (const std::string& arg : args) strArgs += " " + arg;
    EXPECT_EQ(AsWindowsStdout(linux), windows.result.strStdout) << strArgs;
    EXPECT_EQ(AsWindowsTranscript(linux), windows.strTranscript) << strArgs;
    EXPECT_EQ(linux.result.nExitCode, windows.result.nExitCode) << strArgs;
    EXPECT_EQ("", windows.result.strStderr) << strArgs;
  }

  CTempDir m_linuxDir;
  CTempDir m_windowsDir;
  std::string m_strLinuxZentar = BuiltBinary("zentar");
};

TEST_P(WineFrontDoorTest, UsageScreen) {
  ExpectSameRun({}, /*bExistingTranscript=*/false);
  ExpectSameRun({"-?"}, true);
  ExpectSameRun({"-op", "send", "/help"}, true);
}

TEST_P(WineFrontDoorTest, GrammarErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {"-op"},
      {"-op", "query", "-queue"},
      {"-times"},
      {"-op", "send", "-TSID"},
      {"-os"},
      {"-op", "Send"},
      {"-priority", "urgent"},
      {"-queue", "Inbox"},
      {"-output", "list"},
      {"-event", "jobAdded"},
      {"-receiveMode", "auto"},
      {"-os", "Windows8"},
      {"-bogus", "-?"},
      {"-op", "query", "-bogus"},
      {"-queue", "inbox"},
      {"-retries", "-devices"},
  };
  for (const std::vector<std::string>& args : cases) ExpectSameRun(args, true);
}

TEST_P(WineFrontDoorTest, OsCheck) {
  ExpectSameRun({"-op", "query", "-os", "WindowsServer2003"}, true);
  ExpectSameRun({"-os", "WindowsXP", "WindowsVista"}, true);
}

// The banner's varying parts, each checked for its form and then set aside:
// the test date (its time separator follows the system's locale on
// Windows), the build date and the program path.
std::string WithoutVaryingBannerParts(const std::string& strStdout, const std::string& strProgram,
                                      const std::string& strLineEnd) {
  const std::regex banner(" Test date: \\d{4}-\\d{2}-\\d{2} \\d{2}(\\D+)\\d{2}\\1\\d{2}\\.\\d{3}" + strLineEnd +
                          "( Tarnwick Fax Service Client\\. Version 0, 0, 0, 518\\.\r" + strLineEnd +
                          ")Release Win32 [A-Z][a-z]+day, [A-Z][a-z]+ \\d{2}, \\d{4} \\d{2}:\\d{2}\\.\\d{2}\r" +
                          strLineEnd + "([^\n]*)" + strLineEnd + "([^]*)");
  std::smatch match;
  if (!std::regex_match(strStdout, match, banner)) return "no banner in: " + strStdout;
  if (match[3].str() != strProgram) return "the banner names " + match[3].str();
  return " Test date: <date and time>" + strLineEnd + match[2].str() + "Release Win32 <build date>\r" + strLineEnd +
         "<program>" + strLineEnd + match[4].str();
}

std::string AsciiOfUtf16(const std::string& strUnits) {
  std::string str;
  for (size_t i = 0; i + 1 < strUnits.size(); i += 2) str += strUnits[i + 1] == '\0' ? strUnits[i] : '?';
  return str;
}

TEST_P(WineFrontDoorTest, BannerOfANewTranscript) {
  const std::vector<std::string> args = {"-op", "query", "-os", "WindowsServer2003"};
  Outputs linux = RunLinux(args, /*bExistingTranscript=*/false);
  Outputs windows = RunWindows(args, false);
  const std::string strLinux = ReplaceAll(linux.result.strStdout, m_strLinuxZentar, WindowsProgram());
  EXPECT_EQ(WithCrLf(WithoutVaryingBannerParts(strLinux, WindowsProgram(), "\n")),
            WithoutVaryingBannerParts(windows.result.strStdout, WindowsProgram(), "\r\n"));
  // The transcript holds each line feed as CR LF, like the Windows console.
  const std::string strLinuxTranscript = AsciiOfUtf16(AsWindowsTranscript(linux));
  EXPECT_EQ(WithoutVaryingBannerParts(strLinuxTranscript, WindowsProgram(), "\r\n"),
            WithoutVaryingBannerParts(AsciiOfUtf16(windows.strTranscript), WindowsProgram(), "\r\n"));
  EXPECT_EQ(0, windows.result.nExitCode);
  EXPECT_NE(std::string::npos, windows.result.strStdout.find("version 5.2 (Build 3790) x64\r\r\nService Pack 2.0\r\n"));
}

TEST_P(WineFrontDoorTest, SendWithoutAFaxServiceNamesTheClassString) {
  const std::vector<std::string> args = {"-op", "send", "-file", "fax.tif", "-number", "102"};
  Outputs windows = RunWindows(args, true);
  const std::string strExpected =
      CommandLineEcho(WindowsProgram(), args) +
      "\n\n Submit a fax to Fax Service:\n  File        : fax.tif\n  Phone number: 102\n\n"
      "\n ERROR: CFaxServerInterfaceExt::ConnectFaxServer(). m_sipFaxServer.CreateInstance(FaxComEx.FaxServer) "
      "failed! hr = 0x800401f3. Invalid class string. Probably the Fax Service is not installed on your system.\n" +
      kZentarClosing;
  EXPECT_EQ(WithCrLf(strExpected), windows.result.strStdout);
  EXPECT_EQ(TranscriptBytesOf(strExpected), windows.strTranscript);
  EXPECT_EQ(1, windows.result.nExitCode);
}

INSTANTIATE_TEST_SUITE_P(Builds, WineFrontDoorTest, ::testing::ValuesIn(ConfiguredWindowsBuilds()),
                         [](const ::testing::TestParamInfo<WindowsBuild>& info) { return info.param.strName; });

// The prefix's wine server outlives the runs by a few seconds; the tests leave nothing behind.
class WineEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { CWinePrefix::Shutdown(); }
};
const ::testing::Environment* const g_pWineEnvironment = ::testing::AddGlobalTestEnvironment(new WineEnvironment);

}  // namespace
