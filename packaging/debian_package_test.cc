// The Debian package as cpack makes it from this build: unpacked into a
// temporary root with dpkg-deb, it holds exactly the installation's files,
// declares the shared libraries it needs, and its zentar runs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "installed_files.h"
#include "process_runner.h"
#include "zentar_output.h"

namespace {

// Goes through the directories of PATH from left to right and returns the first path that may be
// executed, or an empty string when there is none. An unset PATH is replaced by two usual
// directories.
std::string FindInPath(const std::string& strName) {
  const char* szPath = std::getenv("PATH");
  std::string strPath = szPath != nullptr ? szPath : "/usr/bin:/bin";
  size_t nStart = 0;
  for (;;) {
    size_t nEnd = strPath.find(':', nStart);
    // At the last entry nEnd is npos; the length npos - nStart still reaches past the end, so
    // substr takes the rest of the text.
    std::string strCandidate = strPath.substr(nStart, nEnd - nStart) + "/" + strName;
    if (access(strCandidate.c_str(), X_OK) == 0) return strCandidate;
    if (nEnd == std::string::npos) return "";
    nStart = nEnd + 1;
  }
}

TEST(DebianPackageTest, HoldsTheInstallationAndDeclaresItsLibraries) {
  const std::string strDpkgDeb = FindInPath("dpkg-deb");
  if (strDpkgDeb.empty()) GTEST_SKIP() << "dpkg-deb is missing, so no Debian package can be made or unpacked here";
  if (FindInPath("dpkg-shlibdeps").empty())
    GTEST_SKIP() << "dpkg-shlibdeps (package dpkg-dev) is missing, so the package's dependencies cannot be found";

  CTempDir dir;
  // The package goes to a directory of the test's own, so one left in the build tree by an earlier
  // run cannot be counted below.
  ProcessResult pack = RunProcess({ZENTAR_CPACK_COMMAND, "-G", "DEB", "--config", std::string(ZENTAR_BINARY_DIR) + "/CPackConfig.cmake",
                                   "-B", dir.File("out")},
                                  dir.Path());
  ASSERT_EQ(0, pack.nExitCode) << pack.strStdout << pack.strStderr;
  std::vector<std::string> packages;
  for (const auto& entry : std::filesystem::directory_iterator(dir.File("out")))
    if (entry.path().extension() == ".deb") packages.push_back(entry.path().string());
  ASSERT_EQ(1u, packages.size()) << pack.strStdout;
  const std::string strPackage = packages[0];
  // A result of 0 means that the path begins with this text. What follows the underscore after the
  // version is left open.
  EXPECT_EQ(0u, strPackage.find(dir.File("out/zentar_" ZENTAR_VERSION "_"))) << strPackage;

  ProcessResult unpack = RunProcess({strDpkgDeb, "-x", strPackage, dir.File("root")}, dir.Path());
  ASSERT_EQ(0, unpack.nExitCode) << unpack.strStderr;
  // The lists are compared whole, so a file missing from the package fails the test as much as one
  // too many.
  EXPECT_EQ(ExpectedInstalledFiles(), FilesUnder(dir.File("root")));

  // Asked for a single field, dpkg-deb prints its value without the name and ends it with a
  // newline, hence the "\n" in the comparisons.
  auto Field = [&](const std::string& strName) {
    ProcessResult field = RunProcess({strDpkgDeb, "-f", strPackage, strName}, dir.Path());
    EXPECT_EQ(0, field.nExitCode) << field.strStderr;
    return field.strStdout;
  };
  EXPECT_EQ("zentar\n", Field("Package"));
  EXPECT_EQ(ZENTAR_VERSION "\n", Field("Version"));
  EXPECT_EQ("comm\n", Field("Section"));
  // The libraries are the system's, named by dpkg-shlibdeps, never copied in.
  std::string strDepends = Field("Depends");
  // Only part of each entry is looked for, since an entry can carry a version condition and a
  // package name a number, as in libtiff6.
  for (const char* szLibrary : {"libc6", "libstdc++6", "libsqlite3-0", "libtiff"})
    EXPECT_NE(std::string::npos, strDepends.find(szLibrary)) << szLibrary << " in " << strDepends;

  // The parts are joined without a slash, so ZENTAR_INSTALL_BINDIR has to begin with one.
  const std::string strZentar = dir.File("root") + ZENTAR_INSTALL_BINDIR + "/zentar";
  CTempDir work;
  WriteFileBytes(work.File("cmd_window.txt"), "");
  ProcessResult usage = RunProcess({strZentar, "-help"}, work.Path(), "", {"ZENTAR_SIMULATED_WINDOWS="});
  EXPECT_EQ(0, usage.nExitCode);
  // The whole output is compared: the echo of the command line, the stored usage screen and the
  // closing text, in this order and with nothing between them.
  EXPECT_EQ(CommandLineEcho(strZentar, {"-help"}) +
                ReadFileBytes(std::string(ZENTAR_SOURCE_DIR) + "/tests/golden/usage_screen.txt") + kZentarClosing,
            usage.strStdout);
}

}  // namespace
