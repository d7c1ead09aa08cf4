#include "support/my_file.h"

#include <iostream>
#include <string>

#include "support/ansi_text.h"
#include "platform/win32/message_box.h"

namespace {

const wchar_t kOpenFailedText[] = L"Open cmd_window.txt file failed!\r\n";
const char kWriteFailedText[] = "Write cmd_window.txt file failed!\n";

CMyFile* g_pCurrent = nullptr;

}  // namespace

CMyFile::CMyFile(const wchar_t* szFileName, std::ostream& console)
    : m_console(console), m_pPrevious(g_pCurrent) {
  g_pCurrent = this;
  if (szFileName == nullptr) return;

  m_nOpenFlags = modeWrite | shareDenyNone | modeNoTruncate | typeText;
  bool bExists = false;
  WCHAR szFullPath[4096];
  // A result of the buffer's size or more is the size needed, not a path.
  DWORD cchFullPath = GetFullPathNameW(szFileName, 4096, szFullPath, nullptr);
  if (cchFullPath != 0 && cchFullPath < 4096) {
    WIN32_FIND_DATAW findData;
    HANDLE hFind = FindFirstFileW(szFullPath, &findData);
    if (hFind != INVALID_HANDLE_VALUE) {
      bExists = true;
      FindClose(hFind);
    }
  }
  if (!bExists) m_nOpenFlags |= modeCreate;

  // Not inheritable: the one child zentar starts is the fax service, which
  // outlives it and must not keep the transcript open for writing.
  SECURITY_ATTRIBUTES security = {sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  // Append access only: every write lands at the end the file has at that
  // moment. Runs that share the directory (a wait in the background and a
  // send) then never write over each other's lines, as they would from the
  // end each found at its start.
  m_hFile = CreateFileW(szFileName, FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE, &security,
                        bExists ? OPEN_EXISTING : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  bool bOpened = m_hFile != INVALID_HANDLE_VALUE;
  if (bOpened) {
    try {
      SeekToEnd();
    } catch (const CFileException&) {
      Abort();
      bOpened = false;
    }
  }
  if (!bOpened) {
    HWND hOwner = GetActiveWindow();
    MessageBoxW(hOwner ? hOwner : GetDesktopWindow(), kOpenFailedText, L"", MB_OK);
  }
}

CMyFile::~CMyFile() {
  if (g_pCurrent == this) g_pCurrent = m_pPrevious;
  m_lineLock.Release(m_hFile);
  // Closing happens at process exit; a failure there must not end the process abnormally.
  Abort();
}

CMyFile& CMyFile::operator<<(const char* szText) {
  m_console << szText;
  WriteToFile(WideToUtf16(AnsiToWide(szText)));
  return *this;
}

CMyFile& CMyFile::operator<<(const std::string& strText) { return *this << strText.c_str(); }

CMyFile& CMyFile::operator<<(int nValue) {
  m_console << nValue;
  std::string strDecimal = std::to_string(nValue);
  WriteToFile(std::u16string(strDecimal.begin(), strDecimal.end()));
  return *this;
}

void CMyFile::FlushConsole() { m_console.flush(); }

void CMyFile::PrintWithoutRaising(std::initializer_list<std::string> pieces) noexcept {
  for (const std::string& strPiece : pieces) {
    try {
      *this << strPiece;
    } catch (...) {
      // The failed write is already named on standard error.
    }
  }
}

bool CMyFile::IsCreated() const { return (m_nOpenFlags & modeCreate) != 0; }

void CMyFile::WriteToFile(const std::u16string& strUnits) {
  if (m_hFile == INVALID_HANDLE_VALUE || strUnits.empty()) return;
  // Little-endian units, and CR LF in the file for every LF whatever stands
  // before it: a text that already holds "\r\n" reaches the file as CR CR LF.
  size_t cbBytes = strUnits.size() * 2;
  for (char16_t unit : strUnits) cbBytes += unit == u'\n' ? 2 : 0;
  std::string strBytes(cbBytes, '\0');
  char* pByte = strBytes.data();
  for (char16_t unit : strUnits) {
    if (unit == u'\n') {
      *pByte++ = '\r';
      *pByte++ = '\0';
    }
    *pByte++ = static_cast<char>(unit & 0xFF);
    *pByte++ = static_cast<char>(unit >> 8);
  }
  m_lineLock.Hold(m_hFile);
  // A failed write ends the line for the other runs just as a written one.
  const bool bEndsLine = strUnits.back() == u'\n';
  try {
    Write(strBytes.data(), static_cast<UINT>(strBytes.size()));
  } catch (const CFileException&) {
    if (bEndsLine) m_lineLock.Release(m_hFile);
    // The file exception ends the run as an unhandled one, which tells the
    // user nothing of the file: say once what failed.
    if (!m_bWriteFailureShown) std::cerr << kWriteFailedText << std::flush;
    m_bWriteFailureShown = true;
    throw;
  }
  if (bEndsLine) m_lineLock.Release(m_hFile);
}

CMyFile& Transcript() {
  if (g_pCurrent == nullptr) {
    // Nothing opened a transcript (a unit test, say): print to the console only.
    static CMyFile consoleOnly(nullptr, std::cout);
    return consoleOnly;
  }
  return *g_pCurrent;
}
