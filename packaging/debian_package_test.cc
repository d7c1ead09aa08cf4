// The Debian package as make deb makes it (scripts/make-deb): unpacked into a
// temporary root with dpkg-deb, it holds exactly the installation's files for
// /usr with the copyright and changelog Debian asks for, declares the shared
// libraries it needs (the C++ run time among them), is built hardened and
// stripped, lintian finds nothing to warn about, and its zentar runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "installed_files.h"
#include "process_runner.h"
#include "zentar_output.h"

namespace {

// The lintian tags that say the package is not built as Debian builds its own.
bool IsBuildTag(const std::string& strTag) {
  return strTag.rfind("hardening-", 0) == 0 || strTag == "binary-has-unneeded-section" ||
         strTag == "unstripped-binary-or-object";
}

TEST(DebianPackageTest, IsBuiltAsDebianBuildsItsPackagesAndHoldsTheInstallation) {
  const std::string strDpkgDeb = FindInPath("dpkg-deb");
  if (strDpkgDeb.empty()) GTEST_SKIP() << "dpkg-deb is missing, so no Debian package can be made or unpacked here";
  for (const char* szTool : {"dpkg-shlibdeps", "dpkg-buildflags", "file", "lintian"})
    if (FindInPath(szTool).empty())
      GTEST_SKIP() << szTool << " is missing (scripts/install-deps deb installs it), so the package cannot be made and checked";

  unsigned nJobs = std::clamp(std::thread::hardware_concurrency(), 1u, 6u);
  ProcessResult make = RunProcess({"/bin/sh", std::string(ZENTAR_SOURCE_DIR) + "/scripts/make-deb", ZENTAR_SOURCE_DIR,
                                   ZENTAR_DEB_BUILD_DIR, std::to_string(nJobs)},
                                  ZENTAR_SOURCE_DIR);
  ASSERT_EQ(0, make.nExitCode) << make.strStdout << make.strStderr;
  const std::string strPackage = make.strStdout.substr(0, make.strStdout.find('\n'));
  EXPECT_EQ(std::string(ZENTAR_DEB_BUILD_DIR) + "/zentar_" ZENTAR_VERSION "_", strPackage.substr(0, strPackage.rfind('_') + 1));
  EXPECT_EQ(".deb", strPackage.substr(strPackage.size() - 4));

  CTempDir dir;
  ProcessResult unpack = RunProcess({strDpkgDeb, "-x", strPackage, dir.File("root")}, dir.Path());
  ASSERT_EQ(0, unpack.nExitCode) << unpack.strStderr;
  EXPECT_EQ(ExpectedInstalledFilesUnder("/usr"), FilesUnder(dir.File("root")));
  const std::string strDoc = dir.File("root/usr/share/doc/zentar");
  EXPECT_EQ(ReadFileBytes(std::string(ZENTAR_SOURCE_DIR) + "/packaging/debian/copyright"), ReadFileBytes(strDoc + "/copyright"));
  ProcessResult changelog = RunProcess({ZENTAR_GZIP, "-dc", strDoc + "/changelog.gz"}, dir.Path());
  EXPECT_EQ(0u, changelog.strStdout.find("zentar (" ZENTAR_VERSION ") unstable; urgency=medium\n\n  * "))
      << changelog.strStdout.substr(0, 200);

  auto Field = [&](const std::string& strName) {
    ProcessResult field = RunProcess({strDpkgDeb, "-f", strPackage, strName}, dir.Path());
    EXPECT_EQ(0, field.nExitCode) << field.strStderr;
    return field.strStdout;
  };
  EXPECT_EQ("zentar\n", Field("Package"));
  EXPECT_EQ(ZENTAR_VERSION "\n", Field("Version"));
  EXPECT_EQ("comm\n", Field("Section"));
  std::string strMaintainer = Field("Maintainer");
  EXPECT_TRUE(std::regex_match(strMaintainer, std::regex("[^<>\n]+ <[^<>@\n]+@[^<>@\n]+\\.[a-z]+>\n"))) << strMaintainer;
  EXPECT_EQ(std::string::npos, strMaintainer.find("localhost")) << strMaintainer;
  // The libraries are the system's, named by dpkg-shlibdeps, never copied in:
  // the C++ run time too, so that its security updates reach zentar.
  std::string strDepends = Field("Depends");
  for (const char* szLibrary : {"libc6", "libstdc++6", "libsqlite3-0", "libtiff", "libspandsp"})
    EXPECT_NE(std::string::npos, strDepends.find(szLibrary)) << szLibrary << " in " << strDepends;

  for (const char* szBinary : {"zentar", "faxsvc"}) {
    std::vector<std::string> sections = ElfSections(dir.File("root/usr/bin/") + szBinary);
    ASSERT_FALSE(sections.empty()) << szBinary;
    for (const char* szSection : {".comment", ".note", ".symtab", ".debug_info"})
      EXPECT_EQ(sections.end(), std::find(sections.begin(), sections.end(), szSection)) << szBinary << " has " << szSection;
  }

  // lintian's tags: no error, no warning, no pedantic one, and none of the
  // informational ones that tell of the build.
  ProcessResult lintian = RunProcess({FindInPath("lintian"), "-I", "--pedantic", strPackage}, dir.Path(), "", {"LC_ALL=C.UTF-8"});
  std::istringstream lines(lintian.strStdout);
  for (std::string strLine; std::getline(lines, strLine);) {
    std::smatch tag;
    ASSERT_TRUE(std::regex_match(strLine, tag, std::regex("([A-Z]): zentar: ([a-z0-9+.-]+)( .*)?"))) << strLine;
    EXPECT_EQ("I", tag[1].str()) << strLine;
    EXPECT_FALSE(IsBuildTag(tag[2].str())) << strLine;
  }
  EXPECT_EQ(0, lintian.nExitCode) << lintian.strStdout << lintian.strStderr;

  const std::string strZentar = dir.File("root/usr/bin/zentar");
  CTempDir work;
  WriteFileBytes(work.File("cmd_window.txt"), "");
  ProcessResult usage = RunProcess({strZentar, "-help"}, work.Path(), "", {"ZENTAR_SIMULATED_WINDOWS="});
  EXPECT_EQ(0, usage.nExitCode);
  EXPECT_EQ(CommandLineEcho(strZentar, {"-help"}) +
                ReadFileBytes(std::string(ZENTAR_SOURCE_DIR) + "/tests/golden/usage_screen.txt") + kZentarClosing,
            usage.strStdout);
}

}  // namespace
