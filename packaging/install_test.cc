// `cmake --install --strip` into a temporary DESTDIR, as make install runs
// it, and the installed programs run from there: the usage screen, and a send
// that starts the installed faxsvc because nothing listens on the socket. And
// the uninstall script takes away what went in.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "installed_files.h"
#include "process_runner.h"
#include "zentar_output.h"

namespace {

// Installs once for the whole suite and lets the tests look at the same tree. Tests must not
// change that tree, since one of them compares its complete file list; the uninstall test
// therefore makes an installation of its own.
class InstallTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The root has to exist before the installation, which takes both its working directory and
    // its DESTDIR from it.
    s_pRoot = new CTempDir;
    s_install = InstallInto(*s_pRoot);
  }
  static void TearDownTestSuite() {
    delete s_pRoot;
    s_pRoot = nullptr;
  }
  // A fatal failure here keeps the test's body from running, so a failed installation is reported
  // with its output and not as a series of missing files.
  void SetUp() override { ASSERT_EQ(0, s_install.nExitCode) << s_install.strStdout << s_install.strStderr; }

  // DESTDIR is put in front of the configured absolute paths, so the files land below the root
  // while the prefix they were configured with stays the same.
  static ProcessResult InstallInto(const CTempDir& root) {
    return RunProcess({ZENTAR_CMAKE_COMMAND, "--install", ZENTAR_BINARY_DIR, "--strip"}, root.Path(), "",
                      {"DESTDIR=" + root.Path()});
  }
  // The two are simply joined, so the path must begin with a slash.
  static std::string Installed(const std::string& strPath) { return s_pRoot->Path() + strPath; }
  static std::string InstalledBinary(const std::string& strName) {
    return Installed(std::string(ZENTAR_INSTALL_BINDIR) + "/" + strName);
  }

  static CTempDir* s_pRoot;
  static ProcessResult s_install;
};

CTempDir* InstallTest::s_pRoot = nullptr;
ProcessResult InstallTest::s_install;

// The process that listens on a Unix socket, from the credentials it bound
// to the socket when it began to listen.
pid_t ListenerOf(const std::string& strSocket) {
  // Connects as a client and asks for the peer's credentials. The result stays -1 when nobody
  // listens or a call fails, which callers must check before they use it as a process id.
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address was zeroed and one byte is held back, so the path stays terminated; a longer path
  // would be cut off.
  std::strncpy(address.sun_path, strSocket.c_str(), sizeof address.sun_path - 1);
  pid_t pid = -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    ucred credentials{};
    socklen_t nLength = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &nLength) == 0) pid = credentials.pid;
  }
  close(fd);
  return pid;
}

// Kills a service the test started through zentar, should the test end before it stopped it.
struct CKillAtEnd {
  // Set to -1 once the process is known to have ended, which disarms the destructor.
  pid_t pid;
  ~CKillAtEnd() {
    // The test for a positive id is essential: kill with -1 signals every process the caller may
    // signal, and with 0 its own process group.
    if (pid > 0) kill(pid, SIGKILL);
  }
};

std::string ExecutableOf(pid_t pid) {
  char szPath[4096];
  // readlink writes no terminator, so the string is built from the returned length; a failure
  // gives an empty string.
  ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), szPath, sizeof szPath - 1);
  return n > 0 ? std::string(szPath, static_cast<size_t>(n)) : "";
}

TEST_F(InstallTest, PutsEveryFileUnderThePrefixAndNothingElse) {
  EXPECT_EQ(ExpectedInstalledFiles(), FilesUnder(s_pRoot->Path()));
  for (const char* szBinary : {"zentar", "faxsvc"}) {
    struct stat info;
    ASSERT_EQ(0, stat(InstalledBinary(szBinary).c_str(), &info)) << szBinary;
    // The mask keeps the set-user-id, set-group-id and sticky bits, so one of these would fail the
    // comparison too.
    EXPECT_EQ(0755u, info.st_mode & 07777) << szBinary;
    // Stripped, the compiler's notes too; the build keeps its own copies whole.
    std::vector<std::string> sections = ElfSections(InstalledBinary(szBinary));
    // Without this an unreadable binary, having no sections, would pass the checks for absent
    // ones.
    ASSERT_FALSE(sections.empty()) << szBinary;
    for (const char* szSection : {".symtab", ".debug_info", ".comment", ".note"})
      EXPECT_EQ(sections.end(), std::find(sections.begin(), sections.end(), szSection)) << szBinary << " has " << szSection;
  }
  // Finding the section in the build's copy also shows that the check above would notice it in an
  // installed one.
  std::vector<std::string> built = ElfSections(BuiltBinary("zentar"));
  EXPECT_NE(built.end(), std::find(built.begin(), built.end(), ".debug_info"));
  std::string strService = ReadFileBytes(Installed(std::string(ZENTAR_INSTALL_FULL_UNITDIR) + "/faxsvc.service"));
  // The newlines at both ends pin the whole line, and the path is the configured one, without the
  // temporary root.
  EXPECT_NE(std::string::npos, strService.find("\nExecStart=" + std::string(ZENTAR_INSTALL_BINDIR) + "/faxsvc run\n"))
      << strService;
}

TEST_F(InstallTest, UninstallRemovesWhatTheInstallationPutDown) {
  // An installation of its own, with the list make install keeps of it.
  CTempDir root;
  ProcessResult install = InstallInto(root);
  ASSERT_EQ(0, install.nExitCode) << install.strStderr;
  const std::string strManifest = root.File("installed_files.txt");
  // CMake writes this manifest into the build directory on each installation, so it is copied
  // right after the one made here.
  WriteFileBytes(strManifest, ReadFileBytes(std::string(ZENTAR_BINARY_DIR) + "/install_manifest.txt"));
  std::vector<std::string> installed;
  // The copied list lies in the root itself and has to be left out of the comparison.
  for (const std::string& strFile : FilesUnder(root.Path()))
    if (strFile != "/installed_files.txt") installed.push_back(strFile);
  ASSERT_EQ(ExpectedInstalledFiles(), installed);
  // Something of another program in a shared directory stays.
  const std::string strOther = std::string(ZENTAR_INSTALL_FULL_DATADIR) + "/bash-completion/completions/other";
  WriteFileBytes(root.Path() + strOther, "");

  // Gets the same DESTDIR as the installation, so that it works on this root and not on the
  // system's directories.
  ProcessResult uninstall = RunProcess({ZENTAR_CMAKE_COMMAND, "-DMANIFEST=" + strManifest, "-P",
                                        std::string(ZENTAR_SOURCE_DIR) + "/cmake/uninstall.cmake"},
                                       root.Path(), "", {"DESTDIR=" + root.Path()});
  EXPECT_EQ(0, uninstall.nExitCode) << uninstall.strStdout << uninstall.strStderr;
  // The list at the root is absent from the expected files, so the uninstall has to remove its own
  // manifest as well.
  EXPECT_EQ(std::vector<std::string>{strOther}, FilesUnder(root.Path()));
  // Directories that belong to zentar alone must go with their files, while the shared directory
  // for programs, checked below, must stay even though it is now empty.
  for (const std::string& strOwn : {std::string(ZENTAR_INSTALL_FULL_DATADIR) + "/zentar", std::string(ZENTAR_INSTALL_FULL_DOCDIR)})
    EXPECT_FALSE(std::filesystem::exists(root.Path() + strOwn)) << strOwn;
  EXPECT_TRUE(std::filesystem::is_directory(root.Path() + ZENTAR_INSTALL_BINDIR));
}

TEST_F(InstallTest, InstalledZentarPrintsTheUsageScreen) {
  CTempDir work;
  WriteFileBytes(work.File("cmd_window.txt"), "");
  ProcessResult result = RunProcess({InstalledBinary("zentar"), "-?"}, work.Path(), "", {"ZENTAR_SIMULATED_WINDOWS="});
  EXPECT_EQ(0, result.nExitCode);
  // zentar echoes its command line first, so the expected text is built with the installed path in
  // front of the stored screen.
  EXPECT_EQ(CommandLineEcho(InstalledBinary("zentar"), {"-?"}) +
                ReadFileBytes(std::string(ZENTAR_SOURCE_DIR) + "/tests/golden/usage_screen.txt") + kZentarClosing,
            result.strStdout);
}

TEST_F(InstallTest, InstalledZentarSendsThroughTheInstalledFaxsvcItStarts) {
  CTempDir work;
  // The socket lies in a directory of this test's own, so no running service can answer there and
  // zentar has to start one.
  const std::string strSocket = work.File("run/faxsvc.sock");
  const std::string strSample = Installed(std::string(ZENTAR_INSTALL_FULL_DATADIR) + "/zentar/sample.tif");
  WriteFileBytes(work.File("cmd_window.txt"), "");
  std::vector<std::string> args = {"-op", "send", "-file", strSample, "-number", "102"};
  std::vector<std::string> argv = {InstalledBinary("zentar")};
  argv.insert(argv.end(), args.begin(), args.end());
  // The state directory is redirected too, which keeps the started service's files out of the
  // user's home.
  ProcessResult result = RunProcess(argv, work.Path(), "",
                                    {"ZENTAR_FAX_SERVICE=" + strSocket, "XDG_STATE_HOME=" + work.File("state"),
                                     "ZENTAR_SIMULATED_WINDOWS="});

  // Whatever the send printed, a service it started must not outlive the test.
  CKillAtEnd service{ListenerOf(strSocket)};
  // Comes after the guard is set up, as do the later assertions, so leaving the test early still
  // kills a service that was found.
  ASSERT_GT(service.pid, 0) << "no service listens on " << strSocket << "\n" << result.strStdout;
  // Shows that the installed zentar started the faxsvc installed with it and not the build's copy
  // or one found elsewhere.
  EXPECT_EQ(InstalledBinary("faxsvc"), ExecutableOf(service.pid));

  EXPECT_EQ(0, result.nExitCode) << result.strStdout;
  std::string strHead = CommandLineEcho(InstalledBinary("zentar"), args) +
                        "\n\n Submit a fax to Fax Service:\n  File        : " + strSample + "\n  Phone number: 102\n\n";
  // Must hold before the output is cut up: with a shorter text the unsigned subtractions below
  // would wrap around.
  ASSERT_GT(result.strStdout.size(), strHead.size() + kZentarClosing.size()) << result.strStdout;
  EXPECT_EQ(strHead, result.strStdout.substr(0, strHead.size()));
  EXPECT_EQ(kZentarClosing, result.strStdout.substr(result.strStdout.size() - kZentarClosing.size()));
  // What remains between the known head and the closing has to be the job id line alone.
  std::string strIds = result.strStdout.substr(strHead.size(), result.strStdout.size() - strHead.size() - kZentarClosing.size());
  EXPECT_TRUE(std::regex_match(strIds, std::regex("   Job id: [0-9a-f]+ or [0-9a-f]+\n"))) << strIds;
  EXPECT_EQ(TranscriptBytesOf(result.strStdout), ReadFileBytes(work.File("cmd_window.txt")));

  // The installed faxsvc stops it; its end is waited for through a pidfd.
  int nPidFd = static_cast<int>(syscall(SYS_pidfd_open, service.pid, 0));
  ASSERT_GE(nPidFd, 0) << std::strerror(errno);
  ProcessResult stop = RunProcess({InstalledBinary("faxsvc"), "--socket", strSocket, "stop"}, work.Path());
  EXPECT_EQ(0, stop.nExitCode) << stop.strStderr;
  pollfd entry{nPidFd, POLLIN, 0};
  // A pidfd becomes readable when its process ends; poll then returns 1, or 0 after ten seconds
  // without that.
  EXPECT_EQ(1, poll(&entry, 1, 10000)) << "the started service did not stop";
  close(nPidFd);
  // Disarmed only when the end was seen. After a timeout the id stays set and the guard kills the
  // service.
  if (entry.revents & POLLIN) service.pid = -1;
}

}  // namespace
