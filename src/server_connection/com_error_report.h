// The texts a caught COM error becomes: the message text of its HRESULT, its
// description, and the two report layouts built from them.
#pragma once

#include <string>

#include "platform/com/comdef.h"

/// The system message of the HRESULT without its trailing line break; without
/// one, "IDispatch error #n" for 0x8004xxxx codes above 0x200, else
/// "Unknown error 0x...".
std::wstring ComErrorMessageText(HRESULT hr);

/// The error information's description, passed through the thread's ANSI
/// code page; empty when the error carries none.
std::wstring ComErrorDescription(const _com_error& error);

/// The layout of an operation that knows what it was doing: strPrefix names
/// it with its argument ("CFaxServiceClient::CheckOutgoingQueue(strJobID = " + ID).
std::wstring ComErrorReport(const std::wstring& strPrefix, const _com_error& error);

/// The layout of a COM error that reached the main handler uncaught.
std::wstring TopLevelComErrorReport(const _com_error& error);
