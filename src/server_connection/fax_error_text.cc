/*
 * Maps an HRESULT to a fixed English sentence by searching a small constant table from top to
 * bottom. The returned pointers refer to string literals, so they stay valid for the whole run and
 * callers must not free them.
 */
#include "server_connection/fax_error_text.h"

namespace {

struct FaxError {
  HRESULT hr;
  const wchar_t* szText;
};

// The trailing blanks are part of the texts and show in messages built from them: the allocation
// text followed by another sentence has two blanks between them. Some codes, such as 0x80070057,
// are worded differently here than in the system's own message, so the two sources cannot be
// swapped without changing output.
const FaxError kFaxErrors[] = {
    {static_cast<HRESULT>(0x80004002), L"No such interface supported."},
    {static_cast<HRESULT>(0x800401F3), L"Invalid class string."},
    {static_cast<HRESULT>(0x80041B59), L"The fax server failed to allocate memory. "},
    {static_cast<HRESULT>(0x80041B5A), L"The fax server failed to locate an outbound routing group by name. "},
    {static_cast<HRESULT>(0x80041B5B),
     L"The fax server encountered an outbound routing group with bad configuration. "},
    {static_cast<HRESULT>(0x80041B5C),
     L"The fax server cannot remove an outbound routing group because it is in use by one or more outbound "
     L"routing rules. "},
    {static_cast<HRESULT>(0x80041B5D),
     L"The fax server failed to locate an outbound routing rule by country/region code and area code. "},
    {static_cast<HRESULT>(0x80041B5E), L"The fax server cannot set an archive folder to a non-NTFS partition. "},
    {static_cast<HRESULT>(0x80041B5F),
     L"The fax server cannot use the same folder for both the inbox and the sent-items archives. "},
    {static_cast<HRESULT>(0x80041B60), L"The fax server cannot access the specified file or folder. "},
    {static_cast<HRESULT>(0x80041B61), L"The fax server cannot find the job or message by its ID. "},
    {static_cast<HRESULT>(0x80041B62),
     L"The fax server cannot complete the operation because the number of active fax devices allowed for this "
     L"version of Microsoft Windows was exceeded. "},
    {static_cast<HRESULT>(0x80041B63),
     L"The fax server cannot complete the operation because it is not supported for this version of Windows. "},
    {static_cast<HRESULT>(0x80041B64), L"The fax server API version does not support the requested operation. "},
    {static_cast<HRESULT>(0x80041B65), L"The limit for the number of recipients of a single fax broadcast was reached."},
    {static_cast<HRESULT>(0x80070057), L"One or more arguments are invalid. Try unregister RoutingExtension first."},
};

}  // namespace

const wchar_t* FaxErrorText(HRESULT hr) {
  // Success is decided by the sign bit alone, so S_FALSE and other non-negative codes also give
  // null. A caller that formats the result must therefore have checked for failure first.
  if (SUCCEEDED(hr)) return nullptr;
  for (const FaxError& error : kFaxErrors) {
    if (error.hr == hr) return error.szText;
  }
  return L"Unknown error code.";
}
