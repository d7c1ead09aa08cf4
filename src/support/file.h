// The program's file class for the transcript: a Win32 file handle with the
// few members CMyFile uses, and the exception its failures raise.
#pragma once

#include "platform/win32/windows.h"

/// A failed file operation; m_lOsError is the system's error code.
class CFileException {
 public:
  explicit CFileException(LONG lOsError) : m_lOsError(lOsError) {}
  virtual ~CFileException() = default;
  LONG m_lOsError;
};

/// Owns m_hFile (INVALID_HANDLE_VALUE when none); the destructor closes it.
/// The holder opens it itself and notes the open flags in m_nOpenFlags.
class CFile {
 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareDenyNone = 0x0040,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
  };

  CFile() = default;
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;
  virtual ~CFile();

  /// Moves to the end and returns the new position; throws CFileException on failure.
  ULONGLONG SeekToEnd();
  /// One write request; throws CFileException on an error or a short write.
  void Write(const void* lpBuf, UINT nCount);
  /// Closes the handle and never throws.
  void Abort();

  HANDLE m_hFile = INVALID_HANDLE_VALUE;
  UINT m_nOpenFlags = 0;
};
