/*
 * Exercises two readers of SIP registration settings: ReadSipCredentials, which takes a user and
 * password from a file, and ParseSipRegistration, which splits an address of record. The
 * credentials tests share a fixture that gives a test its own temporary directory, and they write
 * real files there, because mode, owner, type and size belong to what is checked. Both table tests
 * compare the error text in full and expect it to stay empty on success, so a change of wording in
 * the readers needs the same change here.
 */
#include "faxsvc/network/sip_registration.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "faxsvc/network/sip_agent.h"

namespace faxsvc {
namespace {

class SipCredentialsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X's in place, so this must be a writable array and not a pointer to
    // a literal.
    char szTemplate[] = "/tmp/zentar-credentials-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(szTemplate));
    m_strDir = szTemplate;
    m_strPath = m_strDir + "/sip.cred";
  }
  // The file goes first, since rmdir removes only an empty directory. The results are ignored: a
  // test that was skipped or wrote nothing has no file to unlink.
  void TearDown() override {
    unlink(m_strPath.c_str());
    rmdir(m_strDir.c_str());
  }
  // Removes the file of the row before, which O_EXCL would otherwise refuse to replace. The mode
  // is set by chmod after writing, since the umask can take bits away from the mode given to open:
  // under umask 022, a request for 0660 would give 0640. A failed ASSERT leaves only this helper,
  // so callers wrap it in ASSERT_NO_FATAL_FAILURE.
  void Write(const std::string& strContent, mode_t nMode) {
    unlink(m_strPath.c_str());
    int fd = open(m_strPath.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(static_cast<ssize_t>(strContent.size()), write(fd, strContent.data(), strContent.size()));
    close(fd);
    ASSERT_EQ(0, chmod(m_strPath.c_str(), nMode));
  }

  std::string m_strDir;
  std::string m_strPath;
};

// One file and what reading it must give. User and password default to empty, so a row that
// expects an error ends after its text.
struct CCredentialsCase {
  const char* szContent;
  mode_t nMode;
  /// "" when the file is taken; else the error, with P for the path.
  std::string strError;
  const char* szUser = "";
  const char* szPassword = "";
};

TEST_F(SipCredentialsTest, OnlyAPrivateFileWithAPasswordIsTaken) {
  // The second row covers several rules at once: a comment line, CRLF line ends, and a password
  // that itself holds "=", ":" and a space, so only the first "=" separates key from value. The
  // third has no final newline and the stricter mode 0400, which is taken too.
  const CCredentialsCase kCases[] = {
      {"password=s3cret\n", 0600, "", "", "s3cret"},
      {"# the lab's registrar\r\nuser=alpha\r\npassword=a=b:c d\r\n", 0600, "", "alpha", "a=b:c d"},
      {"password=s3cret", 0400, "", "", "s3cret"},
      {"password=s3cret\n", 0640, "the credentials file P has mode 0640: it must be mode 0600, readable by its owner alone (chmod 600 P)"},
      {"password=s3cret\n", 0604, "the credentials file P has mode 0604: it must be mode 0600, readable by its owner alone (chmod 600 P)"},
      {"password=s3cret\n", 0660, "the credentials file P has mode 0660: it must be mode 0600, readable by its owner alone (chmod 600 P)"},
      {"user=alpha\n", 0600, "the credentials file P has no password=SECRET line"},
      {"password=\n", 0600, "the credentials file P has no password=SECRET line"},
      {"", 0600, "the credentials file P has no password=SECRET line"},
      {"user=\npassword=s3cret\n", 0600, "line 1 of the credentials file P names no user"},
      // The line is not repeated: it may be the password itself.
      {"password=s3cret\ns3cret\n", 0600, "line 2 of the credentials file P is neither user=NAME nor password=SECRET"},
  };
  for (const CCredentialsCase& test : kCases) {
    SCOPED_TRACE(test.szContent);
    ASSERT_NO_FATAL_FAILURE(Write(test.szContent, test.nMode));
    CSipCredentials credentials;
    std::string strError;
    const bool bTaken = ReadSipCredentials(m_strPath, credentials, strError);
    std::string strExpected = test.strError;
    // Puts the real path in for each P that follows a space; the mode errors have two, in "file P
    // has" and "chmod 600 P". The loop ends because the path starts with "/" and holds no space,
    // so a replacement cannot make a new " P".
    for (size_t n; (n = strExpected.find(" P")) != std::string::npos;) strExpected.replace(n + 1, 1, m_strPath);
    EXPECT_EQ(strExpected, strError);
    EXPECT_EQ(test.strError.empty(), bTaken);
    if (bTaken) {
      EXPECT_EQ(test.szUser, credentials.m_strUser);
      EXPECT_EQ(test.szPassword, credentials.m_strPassword);
    }
  }
}

// The order matters: the first call needs the path to be still missing, so it comes before Write.
// The directory stands for something that exists but is no regular file. The last file has 9 +
// 5000 + 1 = 5010 bytes, over the limit of 4096.
TEST_F(SipCredentialsTest, AFileTooLargeMissingOrNoFileAtAllIsRefused) {
  CSipCredentials credentials;
  std::string strError;
  EXPECT_FALSE(ReadSipCredentials(m_strPath, credentials, strError));
  EXPECT_EQ("cannot open the credentials file " + m_strPath + ": No such file or directory", strError);
  EXPECT_FALSE(ReadSipCredentials(m_strDir, credentials, strError));
  EXPECT_EQ("the credentials file " + m_strDir + " is not a regular file", strError);
  ASSERT_NO_FATAL_FAILURE(Write("password=" + std::string(5000, 'x') + "\n", 0600));
  EXPECT_FALSE(ReadSipCredentials(m_strPath, credentials, strError));
  EXPECT_EQ("the credentials file " + m_strPath + " is larger than 4096 bytes", strError);
}

TEST_F(SipCredentialsTest, AFileOfAnotherUserIsRefused) {
  // Running as root also fixes the "service's user 0" in the expected text. Root could read the
  // file whoever owns it, so the refusal has to come from comparing owners, not from a failed
  // open.
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  ASSERT_NO_FATAL_FAILURE(Write("password=s3cret\n", 0600));
  ASSERT_EQ(0, chown(m_strPath.c_str(), 64101, 64101));
  CSipCredentials credentials;
  std::string strError;
  EXPECT_FALSE(ReadSipCredentials(m_strPath, credentials, strError));
  EXPECT_EQ("the credentials file " + m_strPath + " belongs to user 64101, not to the service's user 0", strError);
}

// Rows with an error leave user and registrar empty, and the loop skips the config checks for
// them. The refused forms are a missing scheme, a missing user, the scheme sips, and a host name
// in place of a numeric address.
TEST(SipRegistrationTest, TheAddressOfRecordNamesTheUserAndTheRegistrar) {
  struct CCase {
    const char* szAor;
    const char* szError;
    const char* szUser = "";
    const char* szRegistrar = "";
  };
  const CCase kCases[] = {
      {"sip:201@198.18.0.1", "", "201", "198.18.0.1:5060"},
      {"sip:alpha@127.0.0.1:5070", "", "alpha", "127.0.0.1:5070"},
      {"sip:201@[::1]:5070", "", "201", "[::1]:5070"},
      {"201@198.18.0.1", "bad --register \"201@198.18.0.1\" (sip:USER@REGISTRAR[:PORT])"},
      {"sip:198.18.0.1", "bad --register \"sip:198.18.0.1\" (sip:USER@REGISTRAR[:PORT])"},
      {"sips:201@198.18.0.1", "bad --register \"sips:201@198.18.0.1\" (sip:USER@REGISTRAR[:PORT])"},
      {"sip:201@registrar.lab", "the registrar of \"sip:201@registrar.lab\" is no numeric address"},
  };
  for (const CCase& test : kCases) {
    SCOPED_TRACE(test.szAor);
    CSipRegistrationConfig config;
    std::string strError;
    const bool bTaken = ParseSipRegistration(test.szAor, config, strError);
    EXPECT_EQ(test.szError, strError);
    EXPECT_EQ(*test.szError == '\0', bTaken);
    if (!bTaken) continue;
    EXPECT_EQ(test.szAor, config.m_strAor);
    EXPECT_EQ(test.szUser, config.m_strUser);
    EXPECT_EQ(test.szRegistrar, config.m_strRegistrarPeer);
    EXPECT_EQ(std::string("sip:") + test.szRegistrar, config.m_strRegistrarUri);
  }
}

}  // namespace
}  // namespace faxsvc
