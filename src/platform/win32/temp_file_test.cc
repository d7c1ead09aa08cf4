/*
 * Checks the temporary path and name calls against a real directory. The fixture makes a new
 * directory for each test and deletes it afterwards, so names counted as free or taken depend only
 * on the test itself. The tests cover the trailing slash, the created file and its mode, names
 * made without a file, and the two failures for a missing directory and an overlong name.
 */
#include "platform/win32/temp_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "platform/win32/code_page.h"
#include "platform/win32/error.h"
#include "platform/fake/fake_environment.h"
#include "platform/win32/file.h"
#include "platform/win32/layer_text.h"

namespace {

// A fresh directory under the test's temporary directory, removed with its files.
class TempFileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string strTemplate = testing::TempDir() + "zentar_temp_file_XXXXXX";
    // mkdtemp replaces the X characters in place, so strTemplate holds the real name afterwards. A
    // failure here skips the test body.
    ASSERT_NE(mkdtemp(strTemplate.data()), nullptr);
    m_strDirectory = strTemplate;
  }
  void TearDown() override {
    std::string strCommand = "rm -rf '" + m_strDirectory + "'";
    EXPECT_EQ(std::system(strCommand.c_str()), 0);
  }
  std::string m_strDirectory;
};

TEST_F(TempFileTest, TempPathIsTmpDirWithATrailingSlash) {
  WCHAR szPath[MAX_PATH];
  {
    CScopedEnvironment tmpDir("TMPDIR", m_strDirectory.c_str());
    EXPECT_EQ(GetTempPathW(MAX_PATH, szPath), m_strDirectory.size() + 1);
    EXPECT_EQ(std::wstring(szPath), layer_text::AnsiToWide(m_strDirectory) + L"/");
    // Too small a buffer: the result counts the added slash and the terminator, one more than the
    // length returned above.
    EXPECT_EQ(GetTempPathW(3, szPath), m_strDirectory.size() + 2);
  }
  {
    // A value that already ends in a slash must not get a second one.
    CScopedEnvironment tmpDir("TMPDIR", (m_strDirectory + "/").c_str());
    GetTempPathW(MAX_PATH, szPath);
    EXPECT_EQ(std::wstring(szPath), layer_text::AnsiToWide(m_strDirectory) + L"/");
  }
  for (const char* szUnset : {static_cast<const char*>(nullptr), ""}) {
    CScopedEnvironment tmpDir("TMPDIR", szUnset);
    // The length of "/tmp/" without its terminator.
    EXPECT_EQ(GetTempPathW(MAX_PATH, szPath), 5u);
    EXPECT_EQ(std::wstring(szPath), L"/tmp/");
  }
}

TEST_F(TempFileTest, UniqueNameIsCreatedExclusively) {
  std::wstring strDirectory = layer_text::AnsiToWide(m_strDirectory) + L"/";
  WCHAR szFirst[MAX_PATH];
  WCHAR szSecond[MAX_PATH];
  UINT uFirst = GetTempFileNameW(strDirectory.c_str(), L"Fax", 0, szFirst);
  UINT uSecond = GetTempFileNameW(strDirectory.c_str(), L"Fax", 0, szSecond);
  ASSERT_NE(uFirst, 0u);
  ASSERT_NE(uSecond, 0u);
  // The first file still exists, so its number cannot be given out again.
  EXPECT_NE(uFirst, uSecond);

  std::wsmatch match;
  std::wstring strFirst = szFirst;
  // One to four digits, because the number is written without leading zeros.
  ASSERT_TRUE(std::regex_match(strFirst, match, std::wregex(L"(.*/)Fax([0-9A-F]{1,4})\\.tmp")));
  EXPECT_EQ(match[1].str(), strDirectory);
  EXPECT_EQ(std::wcstoul(match[2].str().c_str(), nullptr, 16), uFirst);

  struct stat st;
  ASSERT_EQ(stat(layer_text::WideToAnsi(strFirst).c_str(), &st), 0);
  // Only the owner may read or write the file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(stat(layer_text::WideToAnsi(szSecond).c_str(), &st), 0);
}

TEST_F(TempFileTest, GivenNumberOnlyMakesTheName) {
  std::wstring strDirectory = layer_text::AnsiToWide(m_strDirectory);  // no trailing "/"
  WCHAR szName[MAX_PATH];
  // The prefix is cut to three characters, "Fax", and the missing slash is added.
  EXPECT_EQ(GetTempFileNameW(strDirectory.c_str(), L"Faxes", 0x1A2B, szName), 0x1A2Bu);
  EXPECT_EQ(std::wstring(szName), strDirectory + L"/Fax1A2B.tmp");
  struct stat st;
  // stat must fail, since a given number makes no file.
  EXPECT_NE(stat(layer_text::WideToAnsi(szName).c_str(), &st), 0);
  // Only the low 16 bits count.
  EXPECT_EQ(GetTempFileNameW(strDirectory.c_str(), L"Fax", 0x12345, szName), 0x2345u);
  // 0x12345 & 0xFFFF is 0x2345, both in the name and in the result.
  EXPECT_EQ(std::wstring(szName), strDirectory + L"/Fax2345.tmp");
  // A null prefix counts as empty, so the name is the number alone.
  EXPECT_EQ(GetTempFileNameW(strDirectory.c_str(), nullptr, 7, szName), 7u);
  EXPECT_EQ(std::wstring(szName), strDirectory + L"/7.tmp");
}

TEST_F(TempFileTest, MissingDirectoryOrOverlongNameFails) {
  WCHAR szName[MAX_PATH];
  std::wstring strMissing = layer_text::AnsiToWide(m_strDirectory) + L"/missing/";
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetTempFileNameW(strMissing.c_str(), L"Fax", 0, szName), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));

  // The directory part alone exceeds MAX_PATH. It need not exist, because the length is checked
  // before any file access.
  std::wstring strLong = L"/" + std::wstring(MAX_PATH, L'x') + L"/";
  EXPECT_EQ(GetTempFileNameW(strLong.c_str(), L"Fax", 1, szName), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
}

}  // namespace
