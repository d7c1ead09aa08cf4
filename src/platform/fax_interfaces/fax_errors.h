// The fax service's own HRESULTs. A message iterator moved past its last
// message answers HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS), 0x80070103.
#pragma once

#include "platform/com/hresult.h"
#include "platform/win32/error.h"

#define FAX_E_SRV_OUTOFMEMORY (static_cast<HRESULT>(0x80041B59L))
#define FAX_E_GROUP_NOT_FOUND (static_cast<HRESULT>(0x80041B5AL))
#define FAX_E_BAD_GROUP_CONFIGURATION (static_cast<HRESULT>(0x80041B5BL))
#define FAX_E_GROUP_IN_USE (static_cast<HRESULT>(0x80041B5CL))
#define FAX_E_RULE_NOT_FOUND (static_cast<HRESULT>(0x80041B5DL))
#define FAX_E_NOT_NTFS (static_cast<HRESULT>(0x80041B5EL))
#define FAX_E_DIRECTORY_IN_USE (static_cast<HRESULT>(0x80041B5FL))
#define FAX_E_FILE_ACCESS_DENIED (static_cast<HRESULT>(0x80041B60L))
/// A folder holds no job or message with the ID asked for.
#define FAX_E_MESSAGE_NOT_FOUND (static_cast<HRESULT>(0x80041B61L))
#define FAX_E_DEVICE_NUM_LIMIT_EXCEEDED (static_cast<HRESULT>(0x80041B62L))
#define FAX_E_NOT_SUPPORTED_ON_THIS_SKU (static_cast<HRESULT>(0x80041B63L))
#define FAX_E_VERSION_MISMATCH (static_cast<HRESULT>(0x80041B64L))
#define FAX_E_RECIPIENTS_LIMIT (static_cast<HRESULT>(0x80041B65L))
