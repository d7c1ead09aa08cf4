/*
 * Runs the service log against a real temporary directory. The tests check that the log stays
 * within its size by keeping one older file beside the current one, and that it refuses a file or
 * directory which others could reach. The fixture gives each test its own directory and log, and
 * the log writes there only once UseFile has accepted the directory. Refusals are compared by
 * their exact error text, so a change of wording in the service has to be made here too.
 */
#include "faxsvc/service/service_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "process_runner.h"

namespace faxsvc {
namespace {

std::string ReadAll(const CUniqueFd& fd) {
  std::string str;
  char buffer[65536];
  // A read error ends the loop just as the end of the file does, so the caller gets whatever came
  // before it.
  for (ssize_t n; (n = read(fd.Get(), buffer, sizeof buffer)) > 0;) str.append(buffer, static_cast<size_t>(n));
  return str;
}

class ServiceLogTest : public ::testing::Test {
 protected:
  std::string File(const char* szName) const { return m_dir.File(szName); }

  CTempDir m_dir;
  CServiceLog m_log;
};

TEST_F(ServiceLogTest, TheLogKeepsToItsSizeWithOneOlderCopy) {
  std::string strError;
  ASSERT_TRUE(m_log.UseFile(m_dir.Path(), false, strError)) << strError;
  EXPECT_TRUE(m_log.UsesFile());
  // Numbered lines of 1 KiB: a file and a half of them, then a file more.
  auto Line = [](int n) { return std::to_string(n) + ":" + std::string(1019 - std::to_string(n).size(), 'x') + "\n"; };
  const int nPerFile = static_cast<int>(CServiceLog::kMaxFileBytes / 1021);
  std::string strWritten;
  for (int n = 0; n < nPerFile * 3 / 2; ++n) {
    m_log.Write(Line(n));
    strWritten += Line(n);
  }
  CUniqueFd older, current;
  ASSERT_TRUE(m_log.OpenForReading(older, current, strError)) << strError;
  ASSERT_TRUE(older.IsValid());
  std::string strOlder = ReadAll(older);
  EXPECT_EQ(strWritten, strOlder + ReadAll(current)) << "one rotation loses nothing";
  EXPECT_LE(static_cast<int64_t>(strOlder.size()), CServiceLog::kMaxFileBytes);
  for (int n = nPerFile * 3 / 2; n < nPerFile * 3; ++n) m_log.Write(Line(n));
  ASSERT_TRUE(m_log.OpenForReading(older, current, strError)) << strError;
  std::string strBoth = ReadAll(older) + ReadAll(current);
  EXPECT_LE(static_cast<int64_t>(strBoth.size()), 2 * CServiceLog::kMaxFileBytes);
  EXPECT_EQ(std::string::npos, strBoth.find(Line(0))) << "the oldest lines went with the second rotation";
  // The newest line must also be the last bytes of the current file.
  EXPECT_EQ(strBoth.size() - Line(nPerFile * 3 - 1).size(), strBoth.rfind(Line(nPerFile * 3 - 1)));
  struct stat info;
  ASSERT_EQ(0, stat(File(CServiceLog::kFileName).c_str(), &info));
  EXPECT_EQ(0600u, info.st_mode & 07777);
}

TEST_F(ServiceLogTest, ALogFileThatIsALinkOrHasAnotherNameIsNotWritten) {
  WriteFileBytes(File("elsewhere"), "kept\n");
  struct CCase {
    const char* szWhat;
    int (*plant)(const char*, const char*);
  };
  // Both calls take the existing file first and the new name second, so one function pointer type
  // serves for both.
  for (const CCase& test : {CCase{"a symbolic link", symlink}, CCase{"a second name", link}}) {
    ASSERT_EQ(0, test.plant(File("elsewhere").c_str(), File(CServiceLog::kFileName).c_str())) << test.szWhat;
    CServiceLog log;
    std::string strError;
    EXPECT_FALSE(log.UseFile(m_dir.Path(), false, strError)) << test.szWhat;
    std::string strPath = File(CServiceLog::kFileName);
    EXPECT_EQ(test.plant == symlink ? "cannot open the log " + strPath + ": Too many levels of symbolic links"
                                    : "the log " + strPath + " is no regular file of this user alone; the service does not use it",
              strError)
        << test.szWhat;
    EXPECT_FALSE(log.UsesFile());
    log.Write("not for elsewhere\n");
    EXPECT_EQ("kept\n", ReadFileBytes(File("elsewhere"))) << test.szWhat;
    // Takes away just the planted name, so the next case can plant its own while "elsewhere"
    // stays.
    unlink(strPath.c_str());
  }
}

TEST_F(ServiceLogTest, ADirectoryOthersMayEnterIsRefused) {
  ASSERT_EQ(0, chmod(m_dir.Path().c_str(), 0755));
  std::string strError;
  EXPECT_FALSE(m_log.UseFile(m_dir.Path(), false, strError));
  EXPECT_EQ("state directory " + m_dir.Path() + " has mode 0755; it must be accessible to its owner only (0700)", strError);
  CUniqueFd older, current;
  EXPECT_FALSE(m_log.OpenForReading(older, current, strError));
  EXPECT_EQ("this fax service logs to its standard error, not to a file (under systemd: journalctl --user -u faxsvc)",
            strError);
}

}  // namespace
}  // namespace faxsvc
