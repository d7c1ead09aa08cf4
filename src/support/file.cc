#include "support/file.h"

CFile::~CFile() { Abort(); }

ULONGLONG CFile::SeekToEnd() {
  LONG lHigh = 0;
  // A position whose low half is all ones is told from a failure only by the last error.
  SetLastError(ERROR_SUCCESS);
  DWORD dwLow = SetFilePointer(m_hFile, 0, &lHigh, FILE_END);
  if (dwLow == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS)
    throw CFileException(static_cast<LONG>(GetLastError()));
  return (static_cast<ULONGLONG>(static_cast<DWORD>(lHigh)) << 32) | dwLow;
}

void CFile::Write(const void* lpBuf, UINT nCount) {
  DWORD dwWritten = 0;
  if (!WriteFile(m_hFile, lpBuf, nCount, &dwWritten, nullptr))
    throw CFileException(static_cast<LONG>(GetLastError()));
  if (dwWritten != nCount) throw CFileException(ERROR_HANDLE_DISK_FULL);
}

void CFile::Abort() {
  if (m_hFile == INVALID_HANDLE_VALUE) return;
  CloseHandle(m_hFile);
  m_hFile = INVALID_HANDLE_VALUE;
}
