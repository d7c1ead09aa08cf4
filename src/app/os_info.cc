/*
 * Asks Windows for its version, maps the numbers to an OsKind and builds the text shown in the
 * banner. DetectOs fills an OsInfo that callers keep, and OsText later formats that record. The
 * exception is the x64 or Win32 mark, which is not stored: OsText finds it out through IsWow64 at
 * the moment it is called.
 */
#include "app/os_info.h"

#include <cstdarg>
#include <cstring>
#include <cwchar>
#include <type_traits>

namespace {

typedef UINT(WINAPI* GetSystemWow64DirectoryWFunction)(LPWSTR lpBuffer, UINT uSize);
// The function is looked up by name, so only this says that the pointer is
// called as the function is: in a 32-bit build a convention that differs
// leaves the stack wrong after the call, and nothing else would notice.
static_assert(std::is_same_v<GetSystemWow64DirectoryWFunction, decltype(&GetSystemWow64DirectoryW)>);

// A 32-bit process on 64-bit Windows: kernel32 has GetSystemWow64DirectoryW
// and it succeeds. Elsewhere the function is missing or fails.
bool IsWow64() {
  // GetModuleHandleW takes no reference on the module, so there is nothing to release.
  HMODULE hKernel32 = GetModuleHandleW(L"kernel32");
  if (hKernel32 == nullptr) return false;
  FARPROC pfn = GetProcAddress(hKernel32, "GetSystemWow64DirectoryW");
  if (pfn == nullptr) return false;
  auto pfnGetSystemWow64DirectoryW =
      reinterpret_cast<GetSystemWow64DirectoryWFunction>(reinterpret_cast<void (*)()>(pfn));
  WCHAR szDirectory[MAX_PATH];
  // The result is a length, and zero means failure. The directory itself is not used.
  return pfnGetSystemWow64DirectoryW(szDirectory, MAX_PATH) != 0;
}

// The arguments must match the format exactly, which is why callers cast DWORD values to int for
// %d. Text that does not fit in 512 characters makes vswprintf return a negative value, and the
// result is then empty.
std::wstring Formatted(const wchar_t* szFormat, ...) {
  wchar_t szText[512];
  va_list args;
  va_start(args, szFormat);
  int n = std::vswprintf(szText, 512, szFormat, args);
  va_end(args);
  return n < 0 ? L"" : szText;
}

}  // namespace

OsKind OsKindOfVersion(const OSVERSIONINFOEXW& version) {
  DWORD dwMajor = version.dwMajorVersion;
  DWORD dwMinor = version.dwMinorVersion;
  // Domain controllers have a product type of their own and count as servers here.
  bool bWorkstation = version.wProductType == VER_NT_WORKSTATION;
  if (dwMajor == 6 && dwMinor == 1) return bWorkstation ? OsWindows7 : OsWindowsServer2008R2;
  if (dwMajor == 6 && dwMinor == 0) return bWorkstation ? OsWindowsVista : OsWindowsServer2008;
  if (dwMajor == 5 && dwMinor == 2) return OsWindowsServer2003;
  if (dwMajor == 5 && dwMinor == 1) return OsWindowsXP;
  if (dwMajor == 5 && dwMinor == 0) return OsWindows2000;
  if (dwMajor == 4 && dwMinor == 90) return OsWindowsMe;
  if (dwMajor == 4 && dwMinor == 10) return OsWindows98;
  if (dwMajor == 4 && dwMinor == 0 && version.dwPlatformId == VER_PLATFORM_WIN32_NT) return OsWindowsNT;
  if (dwMajor == 4 && dwMinor == 0 && version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) return OsWindows95;
  return OsUnknown;
}

OsInfo DetectOs() {
  OsInfo info;
  // Fields that no query fills get a defined value this way; OsText reads the record even after
  // both queries have failed.
  std::memset(&info.version, 0, sizeof info.version);
  info.extendedOk = false;
  info.kind = OsUnknown;

  // The size tells GetVersionExW which record it is given. A system that does not know the
  // extended one rejects this size, and the query is repeated with the basic size, whose fields
  // are the first part of the same structure.
  info.version.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW);
  info.extendedOk = GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&info.version)) != FALSE;
  if (!info.extendedOk) {
    info.version.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
    if (!GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&info.version))) return info;
  }
  info.kind = OsKindOfVersion(info.version);
  return info;
}

std::wstring OsKindName(int nKind) {
  switch (nKind) {
    case OsWindowsVista: return L"Windows Vista";
    case OsWindowsServer2008: return L"Windows Server 2008";
    case OsWindowsServer2008R2: return L"Windows Server 2008 R2";
    case OsWindowsServer2003: return L"Windows Server 2003";
    case OsWindowsXP: return L"Windows XP";
    case OsWindows2000: return L"Windows 2000";
    case OsWindowsMe: return L"Windows Me";
    case OsWindows98: return L"Windows 98";
    case OsWindowsNT: return L"Windows NT";
    case OsWindows95: return L"Windows 95";
    default: return L"Unknown OS";
  }
}

std::wstring OsText(const OsInfo& info) {
  const OSVERSIONINFOEXW& version = info.version;
  std::wstring strText = L"\r\n";
  switch (version.dwPlatformId) {
    case VER_PLATFORM_WIN32s: strText += L"\r\nMicrosoft Win32s"; break;
    case VER_PLATFORM_WIN32_WINDOWS:
      // Version 4.0 falls in the 95 family, while 4.10 and 4.90 fall in the 98 family.
      if (version.dwMajorVersion > 4 || (version.dwMajorVersion == 4 && version.dwMinorVersion > 0))
        strText += L"\r\nMicrosoft Windows 98 family";
      else
        strText += L"\r\nMicrosoft Windows 95 family";
      break;
    case VER_PLATFORM_WIN32_NT: strText += L"\r\nMicrosoft Windows NT family"; break;
    default: break;
  }
  strText += L": " + OsKindName(info.kind);
  // The build number is cut to its low word because the 9x systems keep the major and minor
  // version in the high word. For example, 0x20001 is shown as 1.
  strText += L"\r\n" + Formatted(L"version %d.%d (Build %d) %ls", static_cast<int>(version.dwMajorVersion),
                                 static_cast<int>(version.dwMinorVersion),
                                 static_cast<int>(version.dwBuildNumber & 0xFFFF), IsWow64() ? L"x64" : L"Win32");
  // The basic record has no service-pack fields, so the line is left out without the extended one.
  if (info.extendedOk)
    strText += L"\r\n" + Formatted(L"Service Pack %d.%d", static_cast<int>(version.wServicePackMajor),
                                   static_cast<int>(version.wServicePackMinor));
  return strText;
}
