/*
 * Finds the temporary directory and makes temporary file names in the platform's form on a POSIX
 * file system. NameOf builds each name from directory, prefix and number. GetTempFileNameW uses it
 * to test the length, to format a number the caller gave, and to try candidates until one file can
 * be created.
 */
#include "platform/win32/temp_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "platform/win32/code_page.h"
#include "platform/win32/error.h"
#include "platform/win32/layer_text.h"

namespace {

std::wstring NameOf(const std::wstring& strDirectory, const std::wstring& strPrefix, UINT uUnique) {
  // Room for seven digits; callers pass at most 0xFFFF, which takes four.
  wchar_t szUnique[8];
  std::swprintf(szUnique, 8, L"%X", uUnique);
  return strDirectory + strPrefix + szUnique + L".tmp";
}

}  // namespace

DWORD WINAPI GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer) {
  const char* szTmpDir = std::getenv("TMPDIR");
  std::wstring strPath = szTmpDir && *szTmpDir ? layer_text::SystemBytesToWide(szTmpDir) : L"/tmp/";
  if (strPath.back() != L'/') strPath += L'/';
  // The two results differ by one: for "/tmp/" a buffer of 6 gets the text and 5 is returned,
  // while a smaller one is left untouched and 6 is returned.
  if (lpBuffer == nullptr || strPath.size() + 1 > nBufferLength) return static_cast<DWORD>(strPath.size() + 1);
  std::wmemcpy(lpBuffer, strPath.c_str(), strPath.size() + 1);
  return static_cast<DWORD>(strPath.size());
}

UINT WINAPI GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique, LPWSTR lpTempFileName) {
  if (lpPathName == nullptr || *lpPathName == L'\0' || lpTempFileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::wstring strDirectory = lpPathName;
  if (strDirectory.back() != L'/') strDirectory += L'/';
  std::wstring strPrefix = lpPrefixString ? std::wstring(lpPrefixString).substr(0, 3) : L"";
  // The longest name the number can make must fit.
  if (NameOf(strDirectory, strPrefix, 0xFFFF).size() + 1 > MAX_PATH) {
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return 0;
  }

  uUnique &= 0xFFFF;
  // A given number touches no file, so the directory need not exist and the name may already be
  // taken.
  if (uUnique != 0) {
    std::wstring strName = NameOf(strDirectory, strPrefix, uUnique);
    std::wmemcpy(lpTempFileName, strName.c_str(), strName.size() + 1);
    return uUnique;
  }

  struct stat st;
  if (stat(layer_text::WideToSystemBytes(strDirectory).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return 0;
  }
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  UINT uStart = static_cast<UINT>((now.tv_nsec / 1000) ^ now.tv_sec ^ getpid()) & 0xFFFF;
  // 0 is kept out of the candidates because it is the failure result and the request to pick a
  // number.
  if (uStart == 0) uStart = 1;
  UINT uCandidate = uStart;
  do {
    std::wstring strName = NameOf(strDirectory, strPrefix, uCandidate);
    // O_EXCL makes the test for a taken name and the creation one step, so two processes cannot
    // both get the same name.
    int fd = open(layer_text::WideToSystemBytes(strName).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      std::wmemcpy(lpTempFileName, strName.c_str(), strName.size() + 1);
      return uCandidate;
    }
    if (errno != EEXIST) {
      SetLastError(Win32ErrorFromErrno(errno));
      return 0;
    }
    // Wraps from 0xFFFF to 1, so the loop ends after trying each of the 65535 numbers once.
    uCandidate = uCandidate == 0xFFFF ? 1 : uCandidate + 1;
  } while (uCandidate != uStart);
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}
