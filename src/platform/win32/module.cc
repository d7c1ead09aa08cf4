#include "platform/win32/module.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>

#include "platform/win32/code_page.h"
#include "platform/win32/error.h"
#include "platform/win32/version.h"
#include "platform/win32/layer_text.h"

namespace {

// Module handles only need to be distinct and stable.
char s_executableModule;
char s_kernel32Module;

HMODULE ExecutableModule() { return &s_executableModule; }
HMODULE Kernel32Module() { return &s_kernel32Module; }

bool EqualsNoCase(const std::wstring& strA, const wchar_t* szB) {
  size_t cch = std::wcslen(szB);
  if (strA.size() != cch) return false;
  for (size_t i = 0; i < cch; ++i)
    if (std::towlower(static_cast<wint_t>(strA[i])) != std::towlower(static_cast<wint_t>(szB[i]))) return false;
  return true;
}

bool IsWow64Simulated() {
  SimulatedWindowsVersion version;
  return GetSimulatedWindowsVersion(version) && version.bWow64;
}

// Windows has had the function since XP (NT 5.1), where a 32-bit system
// answers it with a failure; this host has no such function at all.
bool HasWow64Functions() {
  SimulatedWindowsVersion version;
  if (!GetSimulatedWindowsVersion(version)) return false;
  bool bSinceXp = version.dwMajorVersion > 5 || (version.dwMajorVersion == 5 && version.dwMinorVersion >= 1);
  return version.bWow64 || (version.dwPlatformId == VER_PLATFORM_WIN32_NT && bSinceXp);
}

// Copies a text with its terminator, or returns the size needed.
DWORD CopyOrNeeded(const std::wstring& strText, LPWSTR lpBuffer, DWORD cchBuffer) {
  if (lpBuffer == nullptr || strText.size() + 1 > cchBuffer) return static_cast<DWORD>(strText.size() + 1);
  std::wmemcpy(lpBuffer, strText.c_str(), strText.size() + 1);
  return static_cast<DWORD>(strText.size());
}

// Through void(*)(), the one function type that converts to every other
// without a warning, as the caller's cast back to the real type does too.
template <typename Function>
FARPROC ExportOf(Function* pfn) {
  return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(pfn));
}

struct Export {
  const char* szName;
  FARPROC pfn;
  bool bSinceXp;
};

const Export kKernel32Exports[] = {
    {"GetModuleHandleW", ExportOf(&GetModuleHandleW), false},
    {"GetModuleFileNameW", ExportOf(&GetModuleFileNameW), false},
    {"GetShortPathNameW", ExportOf(&GetShortPathNameW), false},
    {"GetProcAddress", ExportOf(&GetProcAddress), false},
    {"GetSystemWow64DirectoryW", ExportOf(&GetSystemWow64DirectoryW), true},
};

}  // namespace

HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName) {
  if (lpModuleName == nullptr) return ExecutableModule();
  std::wstring strName = lpModuleName;
  if (EqualsNoCase(strName, L"kernel32") || EqualsNoCase(strName, L"kernel32.dll")) return Kernel32Module();
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  if (hModule != nullptr && hModule != ExecutableModule()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  char szPath[4096];
  ssize_t cb = readlink("/proc/self/exe", szPath, sizeof szPath - 1);
  if (cb < 0 || static_cast<size_t>(cb) >= sizeof szPath - 1) {
    // A link that fills the buffer may have been cut short.
    SetLastError(cb < 0 ? Win32ErrorFromErrno(errno) : ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  szPath[cb] = '\0';
  std::wstring strPath = layer_text::SystemBytesToWide(szPath);
  if (nSize == 0 || lpFilename == nullptr) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (strPath.size() + 1 > nSize) {
    std::wmemcpy(lpFilename, strPath.c_str(), nSize - 1);
    lpFilename[nSize - 1] = L'\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
  }
  std::wmemcpy(lpFilename, strPath.c_str(), strPath.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(strPath.size());
}

DWORD WINAPI GetShortPathNameW(LPCWSTR lpszLongPath, LPWSTR lpszShortPath, DWORD cchBuffer) {
  struct stat st;
  if (lpszLongPath == nullptr || *lpszLongPath == L'\0' || stat(layer_text::WideToSystemBytes(lpszLongPath).c_str(), &st) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  return CopyOrNeeded(lpszLongPath, lpszShortPath, cchBuffer);
}

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  if (hModule != Kernel32Module()) {
    // The executable exports nothing.
    SetLastError(hModule == ExecutableModule() ? ERROR_PROC_NOT_FOUND : ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // A "name" below 0x10000 is an ordinal; kernel32 here is known by name only.
  if (reinterpret_cast<uintptr_t>(lpProcName) > 0xFFFF) {
    for (const Export& entry : kKernel32Exports) {
      if (std::strcmp(entry.szName, lpProcName) != 0) continue;
      if (entry.bSinceXp && !HasWow64Functions()) break;
      return entry.pfn;
    }
  }
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}

UINT WINAPI GetSystemWow64DirectoryW(LPWSTR lpBuffer, UINT uSize) {
  if (!IsWow64Simulated()) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return 0;
  }
  return CopyOrNeeded(L"/usr/lib32", lpBuffer, uSize);
}
