/*
 * Finds the fixed text for a message number and gives the caller a copy, either in the caller's
 * own buffer or in a block from LocalAlloc. FormatMessageW checks its flags first, has
 * SystemMessageText turn the number into an HRESULT and search the table, and copies last. A
 * failure returns 0 with the last error set and leaves the output untouched. An allocated block
 * belongs to the caller and goes back through LocalFree, which matches the malloc and calloc used
 * here.
 */
#include "platform/win32/format_message.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/com/hresult.h"
#include "platform/win32/error.h"

namespace {

// The text is a literal that lives as long as the program, so a pointer to it can be passed on
// without a copy.
struct SystemMessage {
  HRESULT hr;
  const wchar_t* szText;
};

// The system texts of the HRESULTs that the program and the fax service can
// produce. The service's own codes (FACILITY_ITF 0x1B59..) have none.
const SystemMessage kSystemMessages[] = {
    {static_cast<HRESULT>(0x80004001L), L"Not implemented\r\n"},
    {static_cast<HRESULT>(0x80004002L), L"No such interface supported\r\n"},
    {static_cast<HRESULT>(0x80004003L), L"Invalid pointer\r\n"},
    {static_cast<HRESULT>(0x80004005L), L"Unspecified error\r\n"},
    {static_cast<HRESULT>(0x8000FFFFL), L"Catastrophic failure\r\n"},
    {static_cast<HRESULT>(0x80020005L), L"Type mismatch.\r\n"},
    {static_cast<HRESULT>(0x80040154L), L"Class not registered\r\n"},
    {static_cast<HRESULT>(0x800401F3L), L"Invalid class string\r\n"},
    {static_cast<HRESULT>(0x80070002L), L"The system cannot find the file specified.\r\n"},
    {static_cast<HRESULT>(0x80070003L), L"The system cannot find the path specified.\r\n"},
    {static_cast<HRESULT>(0x80070005L), L"Access is denied.\r\n"},
    {static_cast<HRESULT>(0x80070006L), L"The handle is invalid.\r\n"},
    {static_cast<HRESULT>(0x8007000DL), L"The data is invalid.\r\n"},
    {static_cast<HRESULT>(0x8007000EL), L"Not enough storage is available to complete this operation.\r\n"},
    {static_cast<HRESULT>(0x8007001FL), L"A device attached to the system is not functioning.\r\n"},
    {static_cast<HRESULT>(0x80070057L), L"The parameter is incorrect.\r\n"},
    {static_cast<HRESULT>(0x80070070L), L"There is not enough space on the disk.\r\n"},
    {static_cast<HRESULT>(0x80070103L), L"No more data is available.\r\n"},
    {static_cast<HRESULT>(0x80070964L), L"The device is in use by an active process and cannot be disconnected.\r\n"},
    {static_cast<HRESULT>(0x800706BAL), L"The RPC server is unavailable.\r\n"},
    {static_cast<HRESULT>(0x800706BEL), L"The remote procedure call failed.\r\n"},
};

// Returns a pointer into the table, not to be freed, or nullptr when no row matches. For example
// 1722 is 0x6BA and becomes 0x800706BA, while 0 stays 0, which is success and has no row.
const wchar_t* SystemMessageText(DWORD dwMessageId) {
  // A Win32 error code has the text of its HRESULT.
  HRESULT hr = dwMessageId <= 0xFFFF ? HRESULT_FROM_WIN32(dwMessageId) : static_cast<HRESULT>(dwMessageId);
  for (const SystemMessage& message : kSystemMessages)
    if (message.hr == hr) return message.szText;
  return nullptr;
}

}  // namespace

DWORD WINAPI FormatMessageW(DWORD dwFlags, LPCVOID /*lpSource*/, DWORD dwMessageId, DWORD /*dwLanguageId*/,
                     LPWSTR lpBuffer, DWORD nSize, va_list* /*Arguments*/) {
  // FORMAT_MESSAGE_FROM_STRING is refused even beside FORMAT_MESSAGE_FROM_SYSTEM. The null check
  // covers both kinds of output, since an allocating call stores its pointer through lpBuffer.
  if (!(dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) || (dwFlags & FORMAT_MESSAGE_FROM_STRING) ||
      lpBuffer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const wchar_t* szText = SystemMessageText(dwMessageId);
  if (szText == nullptr) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  size_t cch = std::wcslen(szText);
  if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    // nSize is a minimum here. "Unspecified error\r\n" has 19 characters, so nSize 0 gives room
    // for 20 and nSize 200 gives room for 200.
    size_t cchAlloc = cch + 1 > nSize ? cch + 1 : nSize;
    // LocalAlloc counts bytes while nSize counts characters, hence the multiplication. LMEM_FIXED
    // leaves whatever follows the terminator unset.
    auto* pszOut = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, cchAlloc * sizeof(WCHAR)));
    if (pszOut == nullptr) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    std::wmemcpy(pszOut, szText, cch + 1);
    *reinterpret_cast<LPWSTR*>(lpBuffer) = pszOut;
  } else {
    // A text is never cut short: a buffer without room for the terminator fails as a whole.
    if (cch + 1 > nSize) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    std::wmemcpy(lpBuffer, szText, cch + 1);
  }
  return static_cast<DWORD>(cch);
}

// Only LMEM_ZEROINIT is looked at among the flags; without it the memory holds no defined
// contents.
HLOCAL WINAPI LocalAlloc(UINT uFlags, size_t uBytes) {
  // Never a null pointer for a zero size, so LocalFree can tell it from a failure.
  void* p = (uFlags & LMEM_ZEROINIT) ? std::calloc(uBytes ? uBytes : 1, 1) : std::malloc(uBytes ? uBytes : 1);
  if (p == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return p;
}

// free takes a null pointer and reports no failure, so the result is nullptr for every call.
HLOCAL WINAPI LocalFree(HLOCAL hMem) {
  std::free(hMem);
  return nullptr;
}
