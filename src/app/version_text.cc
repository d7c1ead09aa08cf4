/*
 * Builds the program's version text from its name resource, file version, last-write date and full
 * path. VersionText finds the path of the running module and VersionTextOfModule puts the parts
 * together. A part that cannot be read does not stop the others: the version is replaced by an
 * error text, and the name or date stays empty.
 */
#include "app/version_text.h"

#include <ctime>
#include <cwchar>
#include <vector>

#include "platform/win32/windows.h"

namespace {

std::wstring FileVersionText(const std::wstring& strShortPath) {
  std::wstring strFailed = L"ERROR: Get '" + strShortPath + L"' file version failed!";
  DWORD dwHandle = 0;
  DWORD dwSize = GetFileVersionInfoSizeW(strShortPath.c_str(), &dwHandle);
  if (dwSize == 0) return strFailed;
  std::vector<BYTE> block(dwSize);
  if (!GetFileVersionInfoW(strShortPath.c_str(), dwHandle, dwSize, block.data())) return strFailed;
  VS_FIXEDFILEINFO* pInfo = nullptr;
  UINT uLength = 0;
  // The root block "\\" holds the fixed version record. pInfo points into block, so it is valid
  // only as long as that vector lives.
  if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<LPVOID*>(&pInfo), &uLength) || pInfo == nullptr ||
      uLength < sizeof(VS_FIXEDFILEINFO))
    return strFailed;
  wchar_t szVersion[64];
  // Each DWORD packs two numbers, high word first: 0x00010002 gives "1, 2".
  std::swprintf(szVersion, 64, L"%d, %d, %d, %d", HIWORD(pInfo->dwFileVersionMS), LOWORD(pInfo->dwFileVersionMS),
                HIWORD(pInfo->dwFileVersionLS), LOWORD(pInfo->dwFileVersionLS));
  return szVersion;
}

// The last-write time in local time, as "Tuesday, December 22, 2026 10:44.40".
std::wstring BuildDateText(const std::wstring& strShortPath) {
  WIN32_FIND_DATAW findData;
  HANDLE hFind = FindFirstFileW(strShortPath.c_str(), &findData);
  if (hFind == INVALID_HANDLE_VALUE) return L"";
  FindClose(hFind);
  FILETIME localTime;
  SYSTEMTIME st;
  if (!FileTimeToLocalFileTime(&findData.ftLastWriteTime, &localTime) || !FileTimeToSystemTime(&localTime, &st))
    return L"";
  std::tm time = {};
  // std::tm counts years from 1900 and months from 0, so December 2026 becomes 126 and 11.
  time.tm_year = st.wYear - 1900;
  time.tm_mon = st.wMonth - 1;
  time.tm_mday = st.wDay;
  time.tm_wday = st.wDayOfWeek;
  time.tm_hour = st.wHour;
  time.tm_min = st.wMinute;
  time.tm_sec = st.wSecond;
  time.tm_isdst = -1;
  wchar_t szDate[MAX_PATH];
  // A result of zero means that the text did not fit, and the buffer's content is then undefined.
  if (std::wcsftime(szDate, MAX_PATH, L"%A, %B %d, %Y %H:%M.%S", &time) == 0) return L"";
  return szDate;
}

}  // namespace

std::wstring DisplayName() {
  wchar_t szName[MAX_PATH] = L"";
  if (LoadStringW(GetModuleHandleW(nullptr), 101, szName, MAX_PATH) == 0) szName[0] = L'\0';
  return szName;
}

std::wstring VersionTextOfModule(const wchar_t* szFullPath) {
  std::wstring strFullPath = szFullPath ? szFullPath : L"";
  wchar_t szShortPath[MAX_PATH];
  DWORD cchShort = GetShortPathNameW(strFullPath.c_str(), szShortPath, MAX_PATH);
  // Zero means failure, and a value of MAX_PATH or more is the size that would have been needed.
  // In both cases the buffer holds no usable path and the full path is taken.
  std::wstring strShortPath = cchShort != 0 && cchShort < MAX_PATH ? szShortPath : strFullPath;

  std::wstring strBuildDate = L"Release Win32 " + BuildDateText(strShortPath);
  return DisplayName() + L". Version " + FileVersionText(strShortPath) + L".\r\n" + strBuildDate + L"\r\n" +
         strFullPath;
}

std::wstring VersionText() {
  wchar_t szFullPath[1024];
  DWORD cch = GetModuleFileNameW(nullptr, szFullPath, 1024);
  // A full buffer holds a path cut short, which names some other file.
  if (cch == 0 || cch >= 1024) szFullPath[0] = L'\0';
  return VersionTextOfModule(szFullPath);
}
