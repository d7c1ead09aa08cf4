/*
 * Answers the platform's string and version resource calls from data compiled into the program.
 * LoadStringW searches kStringTable by identifier. The version calls build on each other:
 * GetFileVersionInfoSizeW gives the size, GetFileVersionInfoW fills a caller's buffer of that
 * size, and VerQueryValueW returns a pointer into the same buffer. The first two accept only a
 * path that leads to the running executable. Failures return 0 or FALSE and set the last error.
 */
#include "platform/win32/resources.h"

#include <sys/stat.h>

#include <cstring>
#include <cwchar>

#include "platform/win32/code_page.h"
#include "platform/win32/error.h"
#include "platform/win32/module.h"
#include "platform/win32/layer_text.h"

#ifndef ZENTAR_VERSION_BUILD
#error "The build defines ZENTAR_VERSION_BUILD, the fourth part of the file version."
#endif

namespace {

struct StringResource {
  UINT uID;
  const wchar_t* szText;
};

const StringResource kStringTable[] = {
    {101, L"Tarnwick Fax Service Client"},
};

// The version block in the platform's layout: a node header, its key in
// UTF-16, padding to a 32-bit boundary, then the fixed file information.
struct VersionBlock {
  WORD wLength;
  WORD wValueLength;
  WORD wType;
  char16_t szKey[16];
  // The three words and the key take 6 + 32 = 38 bytes; this word brings value to offset 40, a
  // multiple of 4.
  WORD wPadding;
  VS_FIXEDFILEINFO value;
};

VersionBlock MakeVersionBlock() {
  VersionBlock block;
  // Clears the padding word and the fields not set below, such as dwFileFlags and the file date,
  // so a caller never receives stray stack bytes.
  std::memset(&block, 0, sizeof block);
  block.wLength = sizeof(VersionBlock);
  block.wValueLength = sizeof(VS_FIXEDFILEINFO);
  block.wType = 0;
  const char16_t kKey[] = u"VS_VERSION_INFO";
  // The key has 15 characters and a terminator, 16 units in all, so it fills szKey exactly.
  std::memcpy(block.szKey, kKey, sizeof kKey);
  VS_FIXEDFILEINFO& info = block.value;
  info.dwSignature = VS_FFI_SIGNATURE;
  info.dwStrucVersion = VS_FFI_STRUCVERSION;
  info.dwFileVersionMS = 0;
  info.dwFileVersionLS = ZENTAR_VERSION_BUILD;
  info.dwProductVersionMS = 0;
  info.dwProductVersionLS = ZENTAR_VERSION_BUILD;
  info.dwFileFlagsMask = 0x3F;
  info.dwFileOS = VOS_NT_WINDOWS32;
  info.dwFileType = VFT_APP;
  return block;
}

// The version resource belongs to the running executable, whatever path
// (link, relative name) reaches it.
bool IsRunningExecutable(LPCWSTR lptstrFilename) {
  struct stat stFile, stSelf;
  if (lptstrFilename == nullptr || *lptstrFilename == L'\0' ||
      stat(layer_text::WideToSystemBytes(lptstrFilename).c_str(), &stFile) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  // stat follows links, so equal device and inode numbers mean the same file under any name.
  // stSelf is read only when its own stat succeeded.
  if (stat("/proc/self/exe", &stSelf) != 0 || stFile.st_dev != stSelf.st_dev || stFile.st_ino != stSelf.st_ino) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return false;
  }
  return true;
}

bool IsExecutableInstance(HINSTANCE hInstance) {
  return hInstance == nullptr || hInstance == GetModuleHandleW(nullptr);
}

}  // namespace

int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
  const wchar_t* szText = nullptr;
  if (IsExecutableInstance(hInstance))
    for (const StringResource& entry : kStringTable)
      if (entry.uID == uID) szText = entry.szText;
  // A missing string is reported ahead of a bad buffer, and a usable buffer is left holding an
  // empty string.
  if (szText == nullptr || lpBuffer == nullptr || cchBufferMax < 0) {
    SetLastError(szText == nullptr ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_INVALID_PARAMETER);
    if (lpBuffer != nullptr && cchBufferMax > 0) lpBuffer[0] = L'\0';
    return 0;
  }
  int cch = static_cast<int>(std::wcslen(szText));
  if (cchBufferMax == 0) {
    *reinterpret_cast<const wchar_t**>(lpBuffer) = szText;
    return cch;
  }
  // Leaves room for the terminator: the 27-character name with cchBufferMax 9 is cut to 8,
  // "Tarnwick". With cchBufferMax 1 the result is an empty string and 0.
  if (cch > cchBufferMax - 1) cch = cchBufferMax - 1;
  std::wmemcpy(lpBuffer, szText, static_cast<size_t>(cch));
  lpBuffer[cch] = L'\0';
  return cch;
}

DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle) {
  if (lpdwHandle) *lpdwHandle = 0;
  if (!IsRunningExecutable(lptstrFilename)) return 0;
  return sizeof(VersionBlock);
}

BOOL WINAPI GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD /*dwHandle*/, DWORD dwLen, LPVOID lpData) {
  if (lpData == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!IsRunningExecutable(lptstrFilename)) return FALSE;
  if (dwLen < sizeof(VersionBlock)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  VersionBlock block = MakeVersionBlock();
  std::memcpy(lpData, &block, sizeof block);
  return TRUE;
}

BOOL WINAPI VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen) {
  if (pBlock == nullptr || lpSubBlock == nullptr || lplpBuffer == nullptr || puLen == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto* pVersion = static_cast<VersionBlock*>(const_cast<void*>(pBlock));
  // No length is passed in, so pBlock must hold at least a whole VersionBlock. Size and signature
  // together reject data that GetFileVersionInfoW did not fill.
  if (pVersion->wLength != sizeof(VersionBlock) || pVersion->value.dwSignature != VS_FFI_SIGNATURE) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  if (std::wcscmp(lpSubBlock, L"\\") != 0) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  *lplpBuffer = &pVersion->value;
  *puLen = sizeof(VS_FIXEDFILEINFO);
  return TRUE;
}
