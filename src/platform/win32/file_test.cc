/*
 * Runs the file functions of the layer against real files, a FIFO, a socket, a device and a
 * symbolic link, and checks the handle or result together with the last error. Tests that need
 * files make their own CTempDir, so none depends on what another left behind. Where a refusal is
 * expected of CreateFileW, the last error is first set to ERROR_SUCCESS, so the code read
 * afterwards must come from that call. OpenForAppending serves the tests that want plain write
 * access; the others call CreateFileW with the access or disposition under test.
 */
#include "platform/win32/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/win32/error.h"
#include "other_user.h"
#include "process_runner.h"

namespace {

// Widens byte by byte, one char to one wchar_t, which keeps the text only for ASCII; paths given
// to it must hold nothing else.
std::wstring Wide(const std::string& str) { return std::wstring(str.begin(), str.end()); }

// Asks for GENERIC_WRITE, so a write goes to the handle's position and not by itself to the end.
// With OPEN_EXISTING a missing file is a failure and is not created.
HANDLE OpenForAppending(const std::string& strPath) {
  return CreateFileW(Wide(strPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(CreateFileTest, NameOfSomethingToWaitOnIsRefusedAtOnce) {
  CTempDir dir;
  const std::string strFifo = dir.File("fifo"), strSocket = dir.File("socket");
  ASSERT_EQ(0, mkfifo(strFifo.c_str(), 0600));
  int fdSocket = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, strSocket.c_str());
  ASSERT_EQ(0, bind(fdSocket, reinterpret_cast<sockaddr*>(&address), sizeof address));
  // Closing the descriptor leaves the socket's name in the directory, so the last check below
  // still finds a socket there.
  close(fdSocket);

  auto expectRefused = [](const std::string& strPath, const char* szWhat) {
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(INVALID_HANDLE_VALUE, OpenForAppending(strPath)) << szWhat;
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError()) << szWhat;
  };
  // Without a reader the FIFO would block the open; with one, the text would
  // go to whoever reads.
  expectRefused(strFifo, "FIFO");
  // O_NONBLOCK opens the read end without waiting for a writer. While it is open a plain
  // write-only open would succeed, so the second refusal cannot come from a missing reader.
  int fdReader = open(strFifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fdReader, 0);
  expectRefused(strFifo, "FIFO with a reader");
  close(fdReader);
  expectRefused(strSocket, "socket");
}

TEST(CreateFileTest, DeviceOpensForBlockingWrites) {
  HANDLE hFile = OpenForAppending("/dev/null");
  ASSERT_NE(INVALID_HANDLE_VALUE, hFile);
  // With O_NONBLOCK left on the descriptor, a write to a busy device could fail with EAGAIN or
  // come back short instead of waiting.
  EXPECT_EQ(0, fcntl(FileDescriptorOfHandle(hFile), F_GETFL) & O_NONBLOCK);
  DWORD dwWritten = 0;
  EXPECT_TRUE(WriteFile(hFile, "abc", 3, &dwWritten, nullptr));
  EXPECT_EQ(3u, dwWritten);
  EXPECT_TRUE(CloseHandle(hFile));
}

TEST(CreateFileTest, AppendAccessWritesAtTheEndWhateverThePosition) {
  // Two handles on one file, each moved to the start: with the right to
  // write data the second writes over the first; with append access only
  // each write lands after the other.
  struct Case {
    DWORD dwAccess;
    const char* szAfter;
  };
  // With the right to write data, "12345" becomes "AAA45" and then "BBB45". With append access
  // alone it becomes "12345AAA" and then "12345AAABBB". The last row shows that FILE_WRITE_DATA
  // decides when both rights are given.
  const Case cases[] = {
      {GENERIC_WRITE, "BBB45"},
      {FILE_WRITE_DATA, "BBB45"},
      {FILE_APPEND_DATA | SYNCHRONIZE, "12345AAABBB"},
      {FILE_APPEND_DATA | FILE_WRITE_DATA, "BBB45"},
  };
  for (const Case& c : cases) {
    CTempDir dir;
    const std::string strPath = dir.File("shared.txt");
    WriteFileBytes(strPath, "12345");
    HANDLE hFirst = CreateFileW(Wide(strPath).c_str(), c.dwAccess, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The second open has a file position of its own, so the write through hFirst does not move
    // hSecond away from 0.
    HANDLE hSecond = CreateFileW(Wide(strPath).c_str(), c.dwAccess, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, hFirst) << c.dwAccess;
    ASSERT_NE(INVALID_HANDLE_VALUE, hSecond) << c.dwAccess;
    DWORD dwWritten = 0;
    // SetFilePointer returns the new position, so 0 is the success value here. It succeeds for
    // append access too, although the writes then ignore it.
    EXPECT_EQ(0u, SetFilePointer(hFirst, 0, nullptr, FILE_BEGIN));
    EXPECT_EQ(0u, SetFilePointer(hSecond, 0, nullptr, FILE_BEGIN));
    EXPECT_TRUE(WriteFile(hFirst, "AAA", 3, &dwWritten, nullptr));
    EXPECT_TRUE(WriteFile(hSecond, "BBB", 3, &dwWritten, nullptr));
    EXPECT_TRUE(CloseHandle(hFirst));
    EXPECT_TRUE(CloseHandle(hSecond));
    EXPECT_EQ(c.szAfter, ReadFileBytes(strPath)) << c.dwAccess;
  }
}

TEST(LockFileTest, RangeBeyondTheEndIsHeldByOneHandleAtATime) {
  CTempDir dir;
  const std::string strPath = dir.File("locked.txt");
  WriteFileBytes(strPath, "");
  HANDLE hFirst = OpenForAppending(strPath), hSecond = OpenForAppending(strPath);
  ASSERT_NE(INVALID_HANDLE_VALUE, hFirst);
  ASSERT_NE(INVALID_HANDLE_VALUE, hSecond);
  OVERLAPPED range = {};
  // OffsetHigh is the upper half of a 64-bit offset: 0x40000000 times 2^32 is 2^62, far past the
  // end of the empty file yet within a signed 64-bit offset.
  range.OffsetHigh = 0x40000000;
  // Both handles belong to this one thread, so a lock request that waited would never return;
  // LOCKFILE_FAIL_IMMEDIATELY turns the conflict into an error.
  const DWORD dwFlags = LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY;
  EXPECT_TRUE(LockFileEx(hFirst, dwFlags, 0, 1, 0, &range));
  // The same process holds the range already, so this refusal shows that a lock belongs to the
  // handle and not to the process.
  EXPECT_FALSE(LockFileEx(hSecond, dwFlags, 0, 1, 0, &range));
  EXPECT_EQ(static_cast<DWORD>(ERROR_LOCK_VIOLATION), GetLastError());
  // Advisory: the holder's lock keeps no one from writing.
  DWORD dwWritten = 0;
  EXPECT_TRUE(WriteFile(hSecond, "x", 1, &dwWritten, nullptr));
  EXPECT_TRUE(UnlockFileEx(hFirst, 0, 1, 0, &range));
  EXPECT_TRUE(LockFileEx(hSecond, dwFlags, 0, 1, 0, &range));
  EXPECT_FALSE(LockFileEx(hFirst, dwFlags, 0, 1, 0, &range));
  // hSecond is closed while it still holds the range, with no UnlockFileEx before.
  EXPECT_TRUE(CloseHandle(hSecond));
  EXPECT_TRUE(LockFileEx(hFirst, dwFlags, 0, 1, 0, &range)) << "the close let the range go";
  EXPECT_TRUE(CloseHandle(hFirst));
  // The assignment puts a null handle in place of the one just closed; the error must name the
  // handle, not a lock conflict.
  EXPECT_FALSE(LockFileEx(hFirst = nullptr, dwFlags, 0, 1, 0, &range));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
}

TEST(CreateFileTest, LinkOfAnotherUserIsAccessDenied) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a link away needs root";
  CTempDir dir;
  const std::string strTarget = dir.File("target"), strLink = dir.File("link");
  WriteFileBytes(strTarget, "kept");
  ASSERT_EQ(0, symlink(strTarget.c_str(), strLink.c_str()));
  // lchown changes the link itself, where chown would change its target. A group of -1 leaves the
  // group as it is.
  ASSERT_EQ(0, lchown(strLink.c_str(), kAttackerUid, static_cast<gid_t>(-1)));
  // OPEN_ALWAYS may create a file where OPEN_EXISTING may not, so both ways of opening are tried
  // on the link.
  for (DWORD dwDisposition : {static_cast<DWORD>(OPEN_EXISTING), static_cast<DWORD>(OPEN_ALWAYS)}) {
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(INVALID_HANDLE_VALUE,
              CreateFileW(Wide(strLink).c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, dwDisposition, FILE_ATTRIBUTE_NORMAL, nullptr))
        << dwDisposition;
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError()) << dwDisposition;
  }
  EXPECT_EQ("kept", ReadFileBytes(strTarget));
}

}  // namespace
