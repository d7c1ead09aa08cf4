// zentar as a well-mannered Linux program, run as test scripts run it: a
// reader that stops early, closed standard descriptors, file names in no
// locale's character set, a long current directory, a body or a transcript
// that is no regular file, a transcript that cannot be written. Each case
// compares whole outputs and the bytes of cmd_window.txt.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "faxsvc_process.h"
#include "process_runner.h"
#include "reports/report_value_format.h"
#include "zentar_output.h"

namespace {

const std::string kNotRegularBodyError =
    "\n ERROR: _com_error. HRESULT message is: \"The data is invalid.\" (0x8007000d)The body is not a regular "
    "file\n";

std::string UsageScreen() {
  return ReadFileBytes(std::string(ZENTAR_SOURCE_DIR) + "/tests/golden/usage_screen.txt");
}

std::string SendHeading(const std::string& strFile, const std::string& strNumber) {
  return "\n\n Submit a fax to Fax Service:\n  File        : " + strFile + "\n  Phone number: " + strNumber + "\n\n";
}

// The job-ID lines at the head of strText, rebuilt from the IDs they name so
// that each ID's hexadecimal re-reading is checked too; *pnLines counts them.
std::string RebuiltJobIdLines(const std::string& strText, size_t* pnLines) {
  static const std::regex jobLine("   Job id: ([0-9a-f]+) or [0-9a-f]+\n");
  std::string strRebuilt;
  *pnLines = 0;
  auto it = strText.cbegin();
  std::smatch match;
  while (std::regex_search(it, strText.cend(), match, jobLine, std::regex_constants::match_continuous)) {
    std::wstring strId(match[1].first, match[1].second);
    std::wstring strHex = strId;
    DecimalIdToHex(strHex);
    strRebuilt += "   Job id: " + std::string(strId.begin(), strId.end()) + " or " +
                  std::string(strHex.begin(), strHex.end()) + "\n";
    ++*pnLines;
    it = match[0].second;
  }
  return strRebuilt;
}

// The ASCII text a transcript holds: each UTF-16LE unit as one character,
// each CR LF as LF. A unit outside ASCII becomes '#', so that it shows.
std::string TranscriptText(const std::string& strBytes) {
  std::string strText;
  for (size_t i = 0; i + 1 < strBytes.size(); i += 2)
    strText += strBytes[i + 1] == '\0' && static_cast<unsigned char>(strBytes[i]) < 0x80 ? strBytes[i] : '#';
  for (size_t n = strText.find("\r\n"); n != std::string::npos; n = strText.find("\r\n", n)) strText.erase(n, 1);
  return strText;
}

void MakeSocketFile(const std::string& strPath) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(strPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, strPath.c_str(), strPath.size() + 1);
  EXPECT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address));
  close(fd);
}

// A directory whose own path is exactly nLength characters long. The full
// paths of files in it may be longer than the system takes, so they are
// reached through the directory's descriptor.
class CDeepDirectory {
 public:
  CDeepDirectory(const std::string& strBase, size_t nLength) : m_strPath(strBase) {
    while (m_strPath.size() < nLength) {
      size_t nLeft = nLength - m_strPath.size() - 1;
      // Components of at most 200 characters; never leave a lone slash's worth.
      size_t nComponent = nLeft <= 200 ? nLeft : nLeft - 200 == 1 ? 150 : 200;
      m_strPath += "/" + std::string(nComponent, 'd');
      mkdir(m_strPath.c_str(), 0700);
    }
    m_fd = open(m_strPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  ~CDeepDirectory() {
    for (const std::string& strName : m_files) unlinkat(m_fd, strName.c_str(), 0);
    if (m_fd >= 0) close(m_fd);
  }
  CDeepDirectory(const CDeepDirectory&) = delete;
  CDeepDirectory& operator=(const CDeepDirectory&) = delete;

  bool IsOpen() const { return m_fd >= 0; }
  const std::string& Path() const { return m_strPath; }

  void WriteFile(const std::string& strName, const std::string& strBytes) {
    m_files.push_back(strName);
    int fd = openat(m_fd, strName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(static_cast<ssize_t>(strBytes.size()), write(fd, strBytes.data(), strBytes.size()));
    close(fd);
  }

  std::string ReadFile(const std::string& strName) const {
    std::string strBytes;
    int fd = openat(m_fd, strName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return strBytes;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) strBytes.append(buffer, static_cast<size_t>(n));
    close(fd);
    return strBytes;
  }

 private:
  std::string m_strPath;
  int m_fd = -1;
  std::vector<std::string> m_files;
};

// zentar in a temporary directory, on a private socket where no service
// listens unless the test starts one.
class LinuxMannersTest : public ::testing::Test {
 protected:
  ProcessResult Run(const std::vector<std::string>& args, ProcessOptions options = {}) {
    std::vector<std::string> argv = m_launcher;
    argv.push_back(m_strZentar);
    argv.insert(argv.end(), args.begin(), args.end());
    options.environment.insert(options.environment.begin(),
                               {"ZENTAR_SIMULATED_WINDOWS=", "ZENTAR_FAX_SERVICE=" + m_strSocket});
    return RunProcess(argv, m_strWorkDir, options);
  }

  std::string Echo(const std::vector<std::string>& args) const { return CommandLineEcho(m_strZentar, args); }
  std::string Transcript() const { return m_dir.File("cmd_window.txt"); }

  CTempDir m_dir;
  std::string m_strWorkDir = m_dir.Path();
  std::string m_strSocket = m_dir.File("faxsvc.sock");
  std::string m_strZentar = BuiltBinary("zentar");
  /// Runs zentar through another program (valgrind) when not empty.
  std::vector<std::string> m_launcher;
};

class LinuxMannersServiceTest : public LinuxMannersTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_service.Start()) << m_service.StartError();
    m_strSocket = m_service.SocketPath();
    WriteFileBytes(Transcript(), "");
  }

  CFaxsvcProcess m_service;
};

TEST_F(LinuxMannersTest, ReaderThatStopsEarlyLeavesTheTranscriptAndExitCodeWhole) {
  // `zentar -? | head -c 10`, and a reader gone before the first line.
  const std::string strExpected = Echo({"-?"}) + UsageScreen() + kZentarClosing;
  for (long long llLimit : {10LL, 0LL}) {
    WriteFileBytes(Transcript(), "");
    ProcessOptions options;
    options.llStdoutLimit = llLimit;
    ProcessResult result = Run({"-?"}, options);
    EXPECT_EQ(0, result.nExitCode) << llLimit;
    EXPECT_EQ(strExpected.substr(0, static_cast<size_t>(llLimit)), result.strStdout) << llLimit;
    EXPECT_EQ("", result.strStderr) << llLimit;
    EXPECT_EQ(TranscriptBytesOf(strExpected), ReadFileBytes(Transcript())) << llLimit;
  }
}

TEST_F(LinuxMannersServiceTest, ReaderThatStopsEarlyLosesNoJobId) {
  // As `(zentar -op send -times 200 ...; echo $?) | grep -q "Job id"`: the
  // transcript keeps every job ID and the closing line.
  std::string strSample = BuiltBinary("sample.tif");
  std::vector<std::string> args = {"-op", "send", "-times", "200", "-file", strSample, "-number", "555"};
  ProcessOptions options;
  options.llStdoutLimit = 0;
  ProcessResult result = Run(args, options);
  EXPECT_EQ(0, result.nExitCode);
  EXPECT_EQ("", result.strStderr);

  std::string strBytes = ReadFileBytes(Transcript());
  std::string strText = TranscriptText(strBytes);
  std::string strHead = Echo(args) + SendHeading(strSample, "555");
  ASSERT_EQ(strHead, strText.substr(0, strHead.size()));
  size_t nLines = 0;
  std::string strIds = RebuiltJobIdLines(strText.substr(strHead.size()), &nLines);
  EXPECT_EQ(200u, nLines);
  EXPECT_EQ(strHead + strIds + kZentarClosing, strText);
  EXPECT_EQ(TranscriptBytesOf(strText), strBytes);
}

TEST_F(LinuxMannersTest, ClosedStandardDescriptorsNeverBecomeTheTranscript) {
  // `zentar -os WindowsXP >&-`: the console text must not land in the file.
  const std::vector<std::string> args = {"-os", "WindowsXP"};
  const std::string strExpected = Echo(args) + "Incorrect OS: Unknown OS\n" + kZentarClosing;
  const std::vector<int> closedSets[] = {{1}, {1, 2}, {0, 1, 2}};
  for (const std::vector<int>& closed : closedSets) {
    WriteFileBytes(Transcript(), "");
    ProcessOptions options;
    options.closedDescriptors = closed;
    ProcessResult result = Run(args, options);
    EXPECT_EQ(1, result.nExitCode) << closed.size();
    EXPECT_EQ(TranscriptBytesOf(strExpected), ReadFileBytes(Transcript())) << closed.size();
  }
}

TEST_F(LinuxMannersServiceTest, FileNamesReachTheFileSystemWhateverTheLocale) {
  // The name's bytes open the file unchanged; the echo and the heading still
  // print through the code page, with "?" for what it cannot show.
  struct Case {
    const char* szLocale;
    std::string strName;
    std::string strPrinted;
  };
  const Case cases[] = {
      {"LC_ALL=C", "Z\xC3\xBCrich.tif", "Z?rich.tif"},
      {"LC_ALL=C.UTF-8", "caf\xE9.tif", "caf?.tif"},  // Latin-1, no UTF-8
  };
  for (const Case& c : cases) {
    WriteFileBytes(Transcript(), "");
    std::filesystem::copy_file(BuiltBinary("sample.tif"), m_dir.File(c.strName));
    ProcessOptions options;
    options.environment = {c.szLocale};
    ProcessResult result = Run({"-op", "send", "-file", c.strName, "-number", "555"}, options);
    EXPECT_EQ(0, result.nExitCode) << c.strPrinted << "\n" << result.strStdout;

    std::string strHead = Echo({"-op", "send", "-file", c.strPrinted, "-number", "555"}) +
                          SendHeading(c.strPrinted, "555");
    ASSERT_EQ(strHead, result.strStdout.substr(0, strHead.size())) << c.strPrinted;
    size_t nLines = 0;
    std::string strIds = RebuiltJobIdLines(result.strStdout.substr(strHead.size()), &nLines);
    EXPECT_EQ(1u, nLines) << c.strPrinted;
    EXPECT_EQ(strHead + strIds + kZentarClosing, result.strStdout);
    EXPECT_EQ(TranscriptBytesOf(result.strStdout), ReadFileBytes(Transcript())) << c.strPrinted;
  }
}

TEST_F(LinuxMannersTest, CurrentDirectoryTooLongToResolveCountsTheTranscriptAsMissing) {
  // The full name of cmd_window.txt fits the transcript's 4,096-character
  // buffer up to a directory of 4,080 characters. Beyond, the file counts as
  // missing: the banner is printed, and the file is still appended to.
  const std::vector<std::string> args = {"-os", "WindowsServer2003"};
  const std::string strRest = Echo(args) + "Incorrect OS: Unknown OS\n" + kZentarClosing;
  const std::string strOld("o\0l\0d\0", 6);
  struct Case {
    size_t nLength;
    bool bMissing;
  };
  for (const Case& c : {Case{4080, false}, Case{4081, true}, Case{4095, true}}) {
    CDeepDirectory deep(m_dir.Path(), c.nLength);
    ASSERT_TRUE(deep.IsOpen()) << c.nLength;
    ASSERT_EQ(c.nLength, deep.Path().size());
    deep.WriteFile("cmd_window.txt", strOld);
    m_strWorkDir = deep.Path();
    ProcessResult result = Run(args);
    EXPECT_EQ(1, result.nExitCode) << c.nLength << "\n" << result.strStderr;
    ASSERT_GE(result.strStdout.size(), strRest.size()) << c.nLength;
    std::string strBanner = result.strStdout.substr(0, result.strStdout.size() - strRest.size());
    if (c.bMissing) {
      EXPECT_TRUE(std::regex_match(strBanner, kNewTranscriptBanner)) << c.nLength << "\n" << strBanner;
    } else {
      EXPECT_EQ("", strBanner) << c.nLength;
    }
    EXPECT_EQ(strRest, result.strStdout.substr(strBanner.size())) << c.nLength;
    EXPECT_EQ(strOld + TranscriptBytesOf(result.strStdout), deep.ReadFile("cmd_window.txt")) << c.nLength;

#if !defined(__SANITIZE_ADDRESS__)
    // Memcheck watches that no unfilled buffer is read. (Under it the
    // executable is valgrind's, so the banner's version would differ.)
    m_launcher = {"/usr/bin/valgrind", "--quiet", "--error-exitcode=99"};
    ProcessResult checked = Run(args);
    m_launcher.clear();
    EXPECT_EQ(1, checked.nExitCode) << c.nLength << "\n" << checked.strStderr;
    EXPECT_EQ("", checked.strStderr) << c.nLength;
#endif
  }
}

TEST_F(LinuxMannersTest, ModulePathTooLongForItsBufferIsNoPath) {
  // The version text reads the module path into 1,024 characters; a longer
  // path does not fit, and a cut one would name some other file.
  CDeepDirectory deep(m_dir.Path(), 1100);
  ASSERT_TRUE(deep.IsOpen());
  m_strZentar = deep.Path() + "/zentar";
  std::filesystem::copy_file(BuiltBinary("zentar"), m_strZentar);
  const std::vector<std::string> args = {"-os", "WindowsServer2003"};
  ProcessResult result = Run(args);
  std::filesystem::remove(m_strZentar);
  EXPECT_EQ(1, result.nExitCode);
  size_t nDateEnd = result.strStdout.find('\n') + 1;
  EXPECT_TRUE(std::regex_match(result.strStdout.substr(0, nDateEnd),
                               std::regex(" Test date: \\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}\n")))
      << result.strStdout;
  EXPECT_EQ(" Tarnwick Fax Service Client. Version ERROR: Get '' file version failed!.\r\nRelease Win32 \r\n\n"
            "\r\n: Unknown OS\r\nversion 0.0 (Build 0) Win32\n\n" +
                Echo(args) + "Incorrect OS: Unknown OS\n" + kZentarClosing,
            result.strStdout.substr(nDateEnd));
}

TEST_F(LinuxMannersServiceTest, BodyThatIsNoRegularFileIsRefusedWithoutWaiting) {
  // A FIFO without a writer would block its open for ever.
  ASSERT_EQ(0, mkfifo(m_dir.File("p").c_str(), 0600));
  MakeSocketFile(m_dir.File("s"));
  ASSERT_EQ(0, mkdir(m_dir.File("d").c_str(), 0700));
  for (const std::string& strBody : {std::string("p"), std::string("s"), std::string("/dev/zero"),
                                     std::string("d")}) {
    WriteFileBytes(Transcript(), "");
    std::vector<std::string> args = {"-op", "send", "-file", strBody, "-number", "555"};
    ProcessResult result = Run(args);
    std::string strExpected = Echo(args) + SendHeading(strBody, "555") + kNotRegularBodyError + kZentarClosing;
    EXPECT_EQ(strExpected, result.strStdout) << strBody;
    EXPECT_EQ(1, result.nExitCode) << strBody;
    EXPECT_EQ(TranscriptBytesOf(strExpected), ReadFileBytes(Transcript())) << strBody;
  }
}

TEST_F(LinuxMannersTest, TranscriptThatCannotBeWrittenStillShowsTheErrorAndClosingLines) {
  // The echo is inside the protected region and stops at its first piece;
  // the error line and the closing line are not.
  ASSERT_EQ(0, symlink("/dev/full", Transcript().c_str()));
  ProcessResult result = Run({"-op", "send", "-file", "x"});
  EXPECT_EQ(" \n ERROR: Unhandled exception!!!\n_tmain\n\n" + kZentarClosing, result.strStdout);
  EXPECT_EQ("Write cmd_window.txt file failed!\n", result.strStderr);
  EXPECT_EQ(1, result.nExitCode);
}

TEST_F(LinuxMannersTest, TranscriptNameThatIsNoFileIsAFailedOpen) {
  enum Kind { kFifo, kFifoWithReader, kSocket, kNullDevice };
  struct Case {
    Kind eKind;
    const char* szName;
    std::string strStderr;
  };
  const Case cases[] = {
      {kFifo, "FIFO", "Open cmd_window.txt file failed!\n"},
      {kFifoWithReader, "FIFO with a reader", "Open cmd_window.txt file failed!\n"},
      {kSocket, "socket", "Open cmd_window.txt file failed!\n"},
      {kNullDevice, "link to /dev/null", ""},  // discards the transcript
  };
  const std::vector<std::string> args = {"-queue", "inbox"};
  const std::string strExpected = Echo(args) + "\n ERROR: Define a option please\n" + kZentarClosing;
  for (const Case& c : cases) {
    unlink(Transcript().c_str());
    int fdReader = -1;
    switch (c.eKind) {
      case kFifo:
      case kFifoWithReader:
        ASSERT_EQ(0, mkfifo(Transcript().c_str(), 0600));
        if (c.eKind == kFifoWithReader) fdReader = open(Transcript().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        break;
      case kSocket:
        MakeSocketFile(Transcript());
        break;
      case kNullDevice:
        ASSERT_EQ(0, symlink("/dev/null", Transcript().c_str()));
        break;
    }
    ProcessResult result = Run(args);
    EXPECT_EQ(strExpected, result.strStdout) << c.szName;
    EXPECT_EQ(c.strStderr, result.strStderr) << c.szName;
    EXPECT_EQ(1, result.nExitCode) << c.szName;
    if (fdReader >= 0) {
      char buffer[256];
      EXPECT_GE(0, read(fdReader, buffer, sizeof buffer)) << "the run wrote into the FIFO";
      close(fdReader);
    }
  }
}

}  // namespace
