// What a machine needs for what: the package sets of scripts/install-deps,
// and a build with only the first of them, which makes the programs and no
// tests (make demo and make build on such a machine).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "process_runner.h"

namespace {

std::set<std::string> Packages(const std::vector<std::string>& sets) {
  std::vector<std::string> argv = {"/bin/sh", std::string(ZENTAR_SOURCE_DIR) + "/scripts/install-deps", "--list"};
  argv.insert(argv.end(), sets.begin(), sets.end());
  ProcessResult result = RunProcess(argv, "/");
  EXPECT_EQ(0, result.nExitCode) << result.strStderr;
  std::set<std::string> packages;
  std::istringstream lines(result.strStdout);
  for (std::string strLine; std::getline(lines, strLine);) packages.insert(strLine);
  return packages;
}

bool Includes(const std::set<std::string>& whole, const std::set<std::string>& part) {
  return std::includes(whole.begin(), whole.end(), part.begin(), part.end());
}

TEST(BuildSetsTest, EachSetAddsToWhatBuildingNeedsAndAllIsEverySet) {
  std::set<std::string> build = Packages({});
  EXPECT_TRUE(Includes(build, {"g++", "cmake", "make", "libsqlite3-dev", "libtiff-dev", "libspandsp-dev", "scdoc"}));
  // The demo and the tests point efax at the service's pty modems.
  EXPECT_TRUE(Includes(build, {"efax"}));
  // Building and running need none of the tests', the fuzzers' or Windows' tools.
  for (const char* szPackage : {"libgtest-dev", "valgrind", "lintian", "clang", "wine", "g++-mingw-w64-x86-64-posix"})
    EXPECT_EQ(0u, build.count(szPackage)) << szPackage;

  std::set<std::string> every = build;
  for (const char* szSet : {"deb", "test", "bench", "fuzz", "windows"}) {
    std::set<std::string> set = Packages({szSet});
    EXPECT_TRUE(Includes(set, build)) << szSet;
    EXPECT_GT(set.size(), build.size()) << szSet;
    every.insert(set.begin(), set.end());
  }
  EXPECT_EQ(every, Packages({"all"}));
  // HylaFAX: the tests run it on the service's pty modems, and the
  // side-by-side bench's own set is what building needs and HylaFAX.
  std::set<std::string> hylafax = build;
  hylafax.insert({"hylafax-server", "hylafax-client"});
  EXPECT_EQ(hylafax, Packages({"hylafax"}));
  EXPECT_TRUE(Includes(Packages({"test"}), {"hylafax-server", "hylafax-client"}));
  // The package test makes the package, so the tests need what make deb needs.
  EXPECT_TRUE(Includes(Packages({"test"}), Packages({"deb"})));
  EXPECT_TRUE(Includes(Packages({"test"}), {"file", "lintian", "locales", "libgtest-dev", "util-linux"}));

  ProcessResult unknown = RunProcess({"/bin/sh", std::string(ZENTAR_SOURCE_DIR) + "/scripts/install-deps", "--list", "tests"}, "/");
  EXPECT_EQ(2, unknown.nExitCode);
  EXPECT_EQ("install-deps: unknown set tests (deb, test, bench, fuzz, windows, hylafax, all)\n", unknown.strStderr);
}

TEST(BuildSetsTest, ABuildWithoutTheTestsMakesTheProgramsAndNoTestBinary) {
  CTempDir dir;
  ProcessResult configure = RunProcess({ZENTAR_CMAKE_COMMAND, "-S", ZENTAR_SOURCE_DIR, "-B", dir.File("build"),
                                        "-DZENTAR_TESTS=OFF"},
                                       dir.Path());
  ASSERT_EQ(0, configure.nExitCode) << configure.strStdout << configure.strStderr;
  ProcessResult targets = RunProcess({ZENTAR_CMAKE_COMMAND, "--build", dir.File("build"), "--target", "help"}, dir.Path());
  ASSERT_EQ(0, targets.nExitCode) << targets.strStderr;
  for (const char* szTarget : {"zentar", "faxsvc", "sample_tiff", "man_pages"})
    EXPECT_NE(std::string::npos, targets.strStdout.find("... " + std::string(szTarget) + "\n")) << szTarget;
  for (const char* szTarget : {"zentar_tests", "zentar_wine_tests"})
    EXPECT_EQ(std::string::npos, targets.strStdout.find("... " + std::string(szTarget) + "\n")) << szTarget;
}

}  // namespace
