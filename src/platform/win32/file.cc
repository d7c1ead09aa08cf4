/*
 * Provides Win32 file calls on top of POSIX descriptors. CreateFileW wraps the descriptor it opens
 * in a heap-allocated KernelObject whose address is the handle; the read, write, seek and lock
 * calls get the descriptor back from it, and CloseHandle closes it and frees the object. Handles
 * from FindFirstFileW hold no descriptor and only need freeing. Failures reach the caller through
 * the thread's last error, in many cases translated from errno.
 */
#include "platform/win32/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <string>

#include "platform/win32/code_page.h"
#include "platform/win32/error.h"
#include "platform/win32/layer_text.h"
#include "platform/win32/link_policy.h"

namespace {

// A handle is a pointer to one of these; the tag tells CloseHandle what it holds.
struct KernelObject {
  enum Kind { kFile, kFind } eKind;
  // -1 for a kFind object, which tells CloseHandle that there is nothing to close.
  int fd;
};

// Other than null and INVALID_HANDLE_VALUE, the handle is dereferenced, so it must come from this
// layer and not have been closed yet. An object of the other kind gives null.
KernelObject* ObjectOf(HANDLE h, KernelObject::Kind eKind) {
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return nullptr;
  auto* pObject = static_cast<KernelObject*>(h);
  return pObject->eKind == eKind ? pObject : nullptr;
}

// Uses the byte-preserving conversion, so a file whose name is not valid UTF-8 can still be
// reached. The name must not be null.
std::string PathOf(LPCWSTR lpFileName) {
  return layer_text::WideToSystemBytes(lpFileName);
}

// Call it directly after the failed system call, before anything else can change errno.
void SetLastErrorFromErrno() { SetLastError(Win32ErrorFromErrno(errno)); }

}  // namespace

int FileDescriptorOfHandle(HANDLE hFile) {
  KernelObject* pObject = ObjectOf(hFile, KernelObject::kFile);
  return pObject ? pObject->fd : -1;
}

HANDLE HandleOfFileDescriptor(int fd) { return new KernelObject{KernelObject::kFile, fd}; }

namespace {

// The descriptor of a file handle; for any other handle -1, with
// ERROR_INVALID_HANDLE as the last error.
int FileDescriptorOrError(HANDLE hFile) {
  int fd = FileDescriptorOfHandle(hFile);
  if (fd < 0) SetLastError(ERROR_INVALID_HANDLE);
  return fd;
}

}  // namespace

FILETIME FileTimeFromUnixTime(long long llSeconds, long lNanoseconds) {
  const unsigned long long kEpochDifference = 11644473600ULL;  // 1601-01-01 to 1970-01-01
  // Unix time 0 becomes 116444736000000000, and 250 ns add 2 intervals. Negative seconds back to
  // 1601 also work, since the unsigned addition wraps to the right sum.
  unsigned long long ull = (static_cast<unsigned long long>(llSeconds) + kEpochDifference) * 10000000ULL +
                           static_cast<unsigned long long>(lNanoseconds) / 100;
  return FILETIME{static_cast<DWORD>(ull & 0xFFFFFFFF), static_cast<DWORD>(ull >> 32)};
}

HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD /*dwShareMode*/,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD /*dwFlagsAndAttributes*/, HANDLE /*hTemplateFile*/) {
  if (lpFileName == nullptr || *lpFileName == L'\0') {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  bool bRead = dwDesiredAccess & GENERIC_READ;
  bool bWriteData = dwDesiredAccess & (GENERIC_WRITE | FILE_WRITE_DATA);
  // A request that also holds a write-data right is opened as an ordinary write at the file
  // position.
  bool bAppendOnly = !bWriteData && (dwDesiredAccess & FILE_APPEND_DATA);
  bool bWrite = bWriteData || bAppendOnly;
  // Access bits other than the four tested above have no influence, so a request with none of them
  // opens for reading.
  int nFlags = bRead && bWrite ? O_RDWR : bWrite ? O_WRONLY : O_RDONLY;
  // O_APPEND moves to the end and writes as one step, so the writes of
  // processes sharing the file never land on each other's.
  if (bAppendOnly) nFlags |= O_APPEND;
  // O_EXCL makes CREATE_NEW fail when the name exists, with the check and the creation as one
  // step.
  switch (dwCreationDisposition) {
    case CREATE_NEW: nFlags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: nFlags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: nFlags |= O_CREAT; break;
    case TRUNCATE_EXISTING: nFlags |= O_TRUNC; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
  }
  if (!(lpSecurityAttributes && lpSecurityAttributes->bInheritHandle)) nFlags |= O_CLOEXEC;
  // A file name of the platform never names something to wait on: a FIFO
  // would block the open until its other end came. So open without waiting,
  // and refuse a FIFO or a socket (which gives ENXIO) as a directory is refused.
  int fd = link_policy::OpenFollowingTrustedLinks(PathOf(lpFileName).c_str(), nFlags | O_NONBLOCK | O_NOCTTY,
                                                 0666);
  if (fd < 0) {
    // ENXIO also comes from opening a FIFO write-only without waiting while it has no reader, so
    // that case is refused here and not by the fstat test.
    SetLastError(errno == ENXIO ? ERROR_ACCESS_DENIED : Win32ErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  struct stat st;
  // A directory can be opened for reading, so it has to be turned away afterwards. Asking the
  // descriptor instead of the name examines exactly the file that was opened.
  if (fstat(fd, &st) == 0 && (S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  // O_NONBLOCK was wanted for the open alone; left set, later reads and writes on a device such as
  // a terminal could fail with EAGAIN instead of waiting.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  SetLastError(ERROR_SUCCESS);
  return HandleOfFileDescriptor(fd);
}

DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh,
                     DWORD dwMoveMethod) {
  int fd = FileDescriptorOrError(hFile);
  if (fd < 0) return INVALID_SET_FILE_POINTER;
  // With a high part the low part is taken as unsigned, so its sign bit does not overwrite the
  // upper half: high -1 and low -10 combine to -10. Without one, the low part is itself the signed
  // distance.
  long long llDistance = lpDistanceToMoveHigh
                             ? (static_cast<long long>(*lpDistanceToMoveHigh) << 32) |
                                   static_cast<DWORD>(lDistanceToMove)
                             : lDistanceToMove;
  int nWhence = dwMoveMethod == FILE_BEGIN ? SEEK_SET : dwMoveMethod == FILE_CURRENT ? SEEK_CUR : SEEK_END;
  off_t offset = lseek(fd, static_cast<off_t>(llDistance), nWhence);
  if (offset < 0) {
    SetLastErrorFromErrno();
    return INVALID_SET_FILE_POINTER;
  }
  if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = static_cast<LONG>(offset >> 32);
  // A valid offset whose low half is 0xFFFFFFFF looks like INVALID_SET_FILE_POINTER; the cleared
  // last error lets the caller tell them apart.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(offset & 0xFFFFFFFF);
}

BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
               LPDWORD lpNumberOfBytesWritten, void* /*lpOverlapped*/) {
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
  int fd = FileDescriptorOrError(hFile);
  if (fd < 0) return FALSE;
  const char* p = static_cast<const char*>(lpBuffer);
  DWORD dwWritten = 0;
  // write may accept only part of the data: if 4 of 10 bytes go out, the next turn sends 6 from p
  // + 4. On an error the count reports what was already written.
  while (dwWritten < nNumberOfBytesToWrite) {
    ssize_t n = write(fd, p + dwWritten, nNumberOfBytesToWrite - dwWritten);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastErrorFromErrno();
      if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = dwWritten;
      return FALSE;
    }
    if (n == 0) break;
    dwWritten += static_cast<DWORD>(n);
  }
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = dwWritten;
  return TRUE;
}

BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
              LPDWORD lpNumberOfBytesRead, void* /*lpOverlapped*/) {
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
  int fd = FileDescriptorOrError(hFile);
  if (fd < 0) return FALSE;
  ssize_t n;
  // Unlike WriteFile this does not loop until the count is reached, so fewer bytes than asked for
  // is a success, and TRUE with 0 bytes read marks the end of the file.
  do {
    n = read(fd, lpBuffer, nNumberOfBytesToRead);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    SetLastErrorFromErrno();
    return FALSE;
  }
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = static_cast<DWORD>(n);
  return TRUE;
}

namespace {

// An open file description's lock, as a Windows lock belongs to its handle
// and not to the process: two handles of one process exclude each other.
BOOL SetRangeLock(HANDLE hFile, short nType, int nCommand, DWORD dwLow, DWORD dwHigh, LPOVERLAPPED lpOverlapped) {
  int fd = FileDescriptorOfHandle(hFile);
  if (fd < 0 || lpOverlapped == nullptr) {
    SetLastError(fd < 0 ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Open file description locks require l_pid to be 0, which the zero initialization provides.
  struct flock lock = {};
  lock.l_type = nType;
  lock.l_whence = SEEK_SET;
  // The halves form one 64-bit offset: OffsetHigh 1 and Offset 16 start the range at 4294967312.
  lock.l_start = static_cast<off_t>((static_cast<unsigned long long>(lpOverlapped->OffsetHigh) << 32) |
                                    lpOverlapped->Offset);
  lock.l_len = static_cast<off_t>((static_cast<unsigned long long>(dwHigh) << 32) | dwLow);
  int nResult;
  // A signal can interrupt the waiting form of the lock, which then has to be requested again.
  do {
    nResult = fcntl(fd, nCommand, &lock);
  } while (nResult != 0 && errno == EINTR);
  if (nResult != 0) {
    // fcntl may report a conflicting lock with either of these two values.
    SetLastError(errno == EAGAIN || errno == EACCES ? ERROR_LOCK_VIOLATION : Win32ErrorFromErrno(errno));
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

}  // namespace

BOOL WINAPI LockFileEx(HANDLE hFile, DWORD dwFlags, DWORD /*dwReserved*/, DWORD nNumberOfBytesToLockLow,
                       DWORD nNumberOfBytesToLockHigh, LPOVERLAPPED lpOverlapped) {
  // fcntl wants a descriptor open for writing for an exclusive lock and one open for reading for a
  // shared lock.
  short nType = dwFlags & LOCKFILE_EXCLUSIVE_LOCK ? F_WRLCK : F_RDLCK;
  int nCommand = dwFlags & LOCKFILE_FAIL_IMMEDIATELY ? F_OFD_SETLK : F_OFD_SETLKW;
  return SetRangeLock(hFile, nType, nCommand, nNumberOfBytesToLockLow, nNumberOfBytesToLockHigh, lpOverlapped);
}

BOOL WINAPI UnlockFileEx(HANDLE hFile, DWORD /*dwReserved*/, DWORD nNumberOfBytesToUnlockLow,
                         DWORD nNumberOfBytesToUnlockHigh, LPOVERLAPPED lpOverlapped) {
  return SetRangeLock(hFile, F_UNLCK, F_OFD_SETLK, nNumberOfBytesToUnlockLow, nNumberOfBytesToUnlockHigh,
                      lpOverlapped);
}

BOOL WINAPI CloseHandle(HANDLE hObject) {
  KernelObject* pObject = ObjectOf(hObject, KernelObject::kFile);
  if (pObject == nullptr) pObject = ObjectOf(hObject, KernelObject::kFind);
  if (pObject == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  int nResult = pObject->fd >= 0 ? close(pObject->fd) : 0;
  // Saved before delete, which may change errno.
  int nErrno = errno;
  delete pObject;
  // On Linux the descriptor is already released when close reports EINTR, so this counts as
  // closed; a retry could hit a descriptor another thread has just opened.
  if (nResult != 0 && nErrno != EINTR) {
    SetLastError(Win32ErrorFromErrno(nErrno));
    return FALSE;
  }
  return TRUE;
}

// Removes the name only: handles already open on the file keep working, and for a symbolic link
// the link goes, not its target.
BOOL WINAPI DeleteFileW(LPCWSTR lpFileName) {
  if (unlink(PathOf(lpFileName).c_str()) != 0) {
    SetLastErrorFromErrno();
    return FALSE;
  }
  return TRUE;
}

DWORD WINAPI GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer,
                       LPWSTR* lpFilePart) {
  if (lpFileName == nullptr || *lpFileName == L'\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::wstring strFull = lpFileName;
  // Only the current directory is put in front; "." and ".." parts stay as they are. In /tmp,
  // "a.tif" becomes "/tmp/a.tif".
  if (strFull[0] != L'/') {
    char szCwd[4096];
    if (getcwd(szCwd, sizeof szCwd) == nullptr) {
      SetLastErrorFromErrno();
      return 0;
    }
    std::wstring strCwd = layer_text::SystemBytesToWide(szCwd);
    // The root directory already ends in a slash, and a second one would give "//a.tif".
    if (strCwd.empty() || strCwd.back() != L'/') strCwd += L'/';
    strFull = strCwd + strFull;
  }
  // The size returned here includes the terminator, while the one on success does not:
  // "/tmp/a.tif" asks for 11 and then returns 10.
  if (strFull.size() + 1 > nBufferLength) return static_cast<DWORD>(strFull.size() + 1);
  std::wmemcpy(lpBuffer, strFull.c_str(), strFull.size() + 1);
  if (lpFilePart) {
    // A slash is always found, because strFull starts with one by now. A name ending in a slash
    // has no file part and gives null.
    size_t nSlash = strFull.rfind(L'/');
    *lpFilePart = nSlash + 1 < strFull.size() ? lpBuffer + nSlash + 1 : nullptr;
  }
  return static_cast<DWORD>(strFull.size());
}

HANDLE WINAPI FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData) {
  struct stat st;
  // stat follows symbolic links, so the data describes the target. Every failure is reported as
  // ERROR_FILE_NOT_FOUND, whatever errno says.
  if (lpFileName == nullptr || stat(PathOf(lpFileName).c_str(), &st) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::memset(lpFindFileData, 0, sizeof *lpFindFileData);
  lpFindFileData->dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  lpFindFileData->ftLastWriteTime = FileTimeFromUnixTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  lpFindFileData->ftLastAccessTime = FileTimeFromUnixTime(st.st_atim.tv_sec, st.st_atim.tv_nsec);
  // struct stat carries no creation time, so the last write time stands in for it.
  lpFindFileData->ftCreationTime = lpFindFileData->ftLastWriteTime;
  lpFindFileData->nFileSizeHigh = static_cast<DWORD>(static_cast<unsigned long long>(st.st_size) >> 32);
  lpFindFileData->nFileSizeLow = static_cast<DWORD>(st.st_size & 0xFFFFFFFF);
  std::wstring strName = lpFileName;
  size_t nSlash = strName.rfind(L'/');
  if (nSlash != std::wstring::npos) strName.erase(0, nSlash + 1);
  // Leaves room for the terminator in cFileName, which holds MAX_PATH characters; a longer name is
  // cut.
  strName.resize(std::min<size_t>(strName.size(), MAX_PATH - 1));
  std::wmemcpy(lpFindFileData->cFileName, strName.c_str(), strName.size() + 1);
  return new KernelObject{KernelObject::kFind, -1};
}

BOOL WINAPI FindClose(HANDLE hFindFile) {
  // A file handle is refused here, since deleting its object would leave the descriptor open with
  // no owner.
  KernelObject* pObject = ObjectOf(hFindFile, KernelObject::kFind);
  if (pObject == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete pObject;
  return TRUE;
}
