/*
 * Drives CFile on real files: each test puts a handle in m_hFile itself, then CFile seeks, writes
 * and closes. Failures come from an empty CFile and from a full device.
 */
#include "support/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <string>

#include "process_runner.h"

namespace {

class FileTest : public ::testing::Test {
 protected:
  HANDLE Open(const std::string& strPath) {
    std::wstring strWide(strPath.begin(), strPath.end());
    // OPEN_ALWAYS keeps the bytes of an existing file and the position starts at 0, so appending
    // needs SeekToEnd first.
    return CreateFileW(strWide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }

  CTempDir m_dir;
  std::string m_strPath = m_dir.File("file.bin");
};

TEST_F(FileTest, SeekToEndGivesTheSizeAndWritesAppend) {
  WriteFileBytes(m_strPath, "12345");
  {
    CFile file;
    file.m_hFile = Open(m_strPath);
    ASSERT_NE(INVALID_HANDLE_VALUE, file.m_hFile);
    EXPECT_EQ(5u, file.SeekToEnd());
    file.Write("678", 3);
    EXPECT_EQ(8u, file.SeekToEnd());
  }
  EXPECT_EQ("12345678", ReadFileBytes(m_strPath));
}

TEST_F(FileTest, FailuresRaiseTheSystemsErrorCode) {
  CFile file;
  EXPECT_THROW(file.SeekToEnd(), CFileException);
  try {
    file.Write("x", 1);
    FAIL() << "no exception";
  } catch (const CFileException& e) {
    EXPECT_EQ(ERROR_INVALID_HANDLE, e.m_lOsError);
  }
  // /dev/full opens normally but has no room for a single byte, so the failure comes from Write.
  file.m_hFile = CreateFileW(L"/dev/full", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file.m_hFile);
  try {
    file.Write("x", 1);
    FAIL() << "no exception";
  } catch (const CFileException& e) {
    EXPECT_EQ(ERROR_HANDLE_DISK_FULL, e.m_lOsError);
  }
}

TEST_F(FileTest, AbortClosesOnceAndLeavesNoHandle) {
  CFile file;
  file.m_hFile = Open(m_strPath);
  // Taken before Abort, which resets m_hFile; fcntl then gives -1 because the descriptor is
  // closed.
  int fd = FileDescriptorOfHandle(file.m_hFile);
  ASSERT_GE(fd, 0);
  file.Abort();
  EXPECT_EQ(INVALID_HANDLE_VALUE, file.m_hFile);
  EXPECT_EQ(-1, fcntl(fd, F_GETFD));
  file.Abort();
}

}  // namespace
