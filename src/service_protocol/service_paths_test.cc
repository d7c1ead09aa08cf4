/*
 * Checks the path defaults, the directory rules and the search for the service binary against the
 * real process environment and real files under /tmp. CEnvironment restores the variables when a
 * test ends, so one test's settings do not reach the next. The two tests with a temporary tree
 * change it step by step, which makes the order of their statements matter: an expectation holds
 * for the files and modes left by the lines before it. The candidate test adapts to where the test
 * program itself was built.
 */
#include "service_protocol/service_paths.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace service_protocol {
namespace {

// Sets environment variables for one test and puts the old values back.
class CEnvironment {
 public:
  // Also runs when an ASSERT leaves the test early. A variable that was unset before is removed
  // again, not left empty.
  ~CEnvironment() {
    for (const auto& entry : m_old) {
      if (entry.second.first) setenv(entry.first.c_str(), entry.second.second.c_str(), 1);
      else unsetenv(entry.first.c_str());
    }
  }
  void Set(const std::string& strName, const char* szValue) {
    // The first change of a name saves its value; a second Set, as with ZENTAR_FAX_SERVICE below,
    // must not replace that with the test's own value.
    if (m_old.count(strName) == 0) {
      const char* szOld = getenv(strName.c_str());
      m_old[strName] = {szOld != nullptr, szOld != nullptr ? szOld : ""};
    }
    if (szValue != nullptr) setenv(strName.c_str(), szValue, 1);
    else unsetenv(strName.c_str());
  }

 private:
  // By name: whether the variable was set, and its old value.
  std::map<std::string, std::pair<bool, std::string>> m_old;
};

TEST(ServicePathsTest, DefaultsComeFromTheEnvironment) {
  CEnvironment environment;
  environment.Set("ZENTAR_FAX_SERVICE", "/run/elsewhere.sock");
  EXPECT_EQ("/run/elsewhere.sock", DefaultSocketPath());
  // Removing the variable that wins uncovers the next choice, down to the /tmp path with the
  // user's number.
  environment.Set("ZENTAR_FAX_SERVICE", nullptr);
  environment.Set("XDG_RUNTIME_DIR", "/run/user/1000");
  EXPECT_EQ("/run/user/1000/zentar-fax/faxsvc.sock", DefaultSocketPath());
  environment.Set("XDG_RUNTIME_DIR", nullptr);
  EXPECT_EQ("/tmp/zentar-fax-" + std::to_string(getuid()) + "/faxsvc.sock", DefaultSocketPath());
  environment.Set("XDG_STATE_HOME", "/state");
  EXPECT_EQ("/state/zentar-fax", DefaultStateDirectory());
  environment.Set("XDG_STATE_HOME", nullptr);
  environment.Set("HOME", "/home/fax");
  EXPECT_EQ("/home/fax/.local/state/zentar-fax", DefaultStateDirectory());
  EXPECT_EQ("/a/b", DirectoryOf("/a/b/c.sock"));
  EXPECT_EQ("/", DirectoryOf("/c.sock"));
  EXPECT_EQ(".", DirectoryOf("c.sock"));
}

TEST(ServicePathsTest, OnlyAPrivateDirectoryIsAccepted) {
  // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
  char szTemplate[] = "/tmp/paths-test-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(szTemplate));
  std::string strDir = szTemplate;
  std::string strError;
  ASSERT_TRUE(EnsurePrivateDirectory(strDir + "/new/deeper", strError)) << strError;
  struct stat info;
  ASSERT_EQ(0, stat((strDir + "/new").c_str(), &info));
  EXPECT_EQ(0700u, info.st_mode & 07777) << "created parents are private too";
  // Gives the group read and search permission, enough to break the private rule while the
  // directory stays usable.
  ASSERT_EQ(0, chmod((strDir + "/new/deeper").c_str(), 0750));
  EXPECT_FALSE(CheckPrivateDirectory(strDir + "/new/deeper", strError));
  EXPECT_EQ(strDir + "/new/deeper has mode 0750; it must be accessible to its owner only (0700)", strError);
  EXPECT_TRUE(EnsureDirectory(strDir + "/new/deeper", strError)) << "a state directory need not be private";
  // The target has mode 0700 and the right owner, so the refusal can come from the link alone.
  ASSERT_EQ(0, symlink((strDir + "/new").c_str(), (strDir + "/link").c_str()));
  EXPECT_FALSE(CheckPrivateDirectory(strDir + "/link", strError));
  EXPECT_EQ(strDir + "/link is not a directory", strError);
  std::filesystem::remove_all(strDir);
}

TEST(ServicePathsTest, TheServiceBinaryIsTheFirstCandidateThere) {
  char szTemplate[] = "/tmp/paths-test-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(szTemplate));
  std::string strDir = szTemplate;
  std::string strBeside = strDir + "/beside/faxsvc";
  std::string strInstalled = strDir + "/installed/faxsvc";
  ASSERT_EQ(0, mkdir((strDir + "/beside").c_str(), 0700));
  ASSERT_EQ(0, mkdir((strDir + "/installed").c_str(), 0700));
  // An ASSERT in the lambda ends the lambda, not the test. chmod sets the exact mode, since fopen
  // creates files without execute bits and subject to the umask.
  auto Create = [](const std::string& strPath, mode_t nMode) {
    FILE* pFile = fopen(strPath.c_str(), "w");
    ASSERT_NE(nullptr, pFile);
    fclose(pFile);
    ASSERT_EQ(0, chmod(strPath.c_str(), nMode));
  };
  std::string strError;

  // Both directories exist but are empty, so each candidate fails with ENOENT and the two reasons
  // are joined.
  EXPECT_EQ("", FindServiceBinary({strBeside, strInstalled}, strError));
  EXPECT_EQ(strBeside + ": No such file or directory, nor " + strInstalled + ": No such file or directory", strError);

  Create(strInstalled, 0755);
  EXPECT_EQ(strInstalled, FindServiceBinary({strBeside, strInstalled}, strError));

  Create(strBeside, 0755);
  EXPECT_EQ(strBeside, FindServiceBinary({strBeside, strInstalled}, strError));

  // One beside that cannot run is a broken installation, not a reason to run another one.
  ASSERT_EQ(0, chmod(strBeside.c_str(), 0644));
  // No execute bit is left, so the run check fails even for root, and the runnable installed file
  // is not tried.
  EXPECT_EQ("", FindServiceBinary({strBeside, strInstalled}, strError));
  EXPECT_EQ(strBeside + ": Permission denied", strError);
  std::filesystem::remove_all(strDir);
}

TEST(ServicePathsTest, CandidatesAreBesideTheProgramThenInTheInstallation) {
  std::vector<std::string> candidates = ServiceBinaryCandidates();
  ASSERT_FALSE(candidates.empty());
  EXPECT_EQ(ExecutableDirectory() + "/faxsvc", candidates[0]);
  std::string strInstalled = std::string(ZENTAR_INSTALL_BINDIR) + "/faxsvc";
  // True when the test program lies in the install directory itself; the list then holds that path
  // once.
  if (strInstalled == candidates[0]) {
    EXPECT_EQ(1u, candidates.size());
  } else {
    ASSERT_EQ(2u, candidates.size());
    EXPECT_EQ(strInstalled, candidates[1]);
  }
}

}  // namespace
}  // namespace service_protocol
