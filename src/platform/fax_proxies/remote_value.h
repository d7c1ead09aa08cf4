// Values between the fax object model's fax proxies and the fax service:
// the automation types of the interfaces as the protocol's typed values, and
// wide texts as the UTF-8 the wire carries.
#pragma once

#include <string>
#include <type_traits>

#include "service_protocol/protocol.h"
#include "platform/com/bstr.h"
#include "platform/com/hresult.h"
#include "platform/com/variant.h"

/// UTF-8 of cch wide characters; a code point UTF-8 cannot carry (a
/// surrogate, anything above U+10FFFF) becomes U+FFFD.
std::string RemoteUtf8FromWide(const wchar_t* pch, size_t cch);
std::string RemoteUtf8FromWide(const std::wstring& str);
/// The wide text of UTF-8 bytes; malformed sequences become U+FFFD.
std::wstring RemoteWideFromUtf8(const std::string& str);

/// A null BSTR travels as the empty value, any other (the empty text
/// included) as a string.
service_protocol::CValue RemoteValueFromBstr(BSTR bstr);
service_protocol::CValue RemoteValueFromLong(LONG l);
service_protocol::CValue RemoteValueFromBool(VARIANT_BOOL b);
service_protocol::CValue RemoteValueFromDate(DATE date);

// Reading a reply value into an out parameter. The empty value reads as a
// null text, zero or false (how the service answers a read it was told to
// give a null result); a value of another type gives DISP_E_TYPEMISMATCH.
HRESULT RemoteValueToBstr(const service_protocol::CValue& value, BSTR* pbstr);
HRESULT RemoteValueToLong(const service_protocol::CValue& value, LONG* pl);
HRESULT RemoteValueToBool(const service_protocol::CValue& value, VARIANT_BOOL* pb);
HRESULT RemoteValueToDate(const service_protocol::CValue& value, DATE* pdate);
/// A handle value (the empty value is the null object, handle 0).
HRESULT RemoteValueToHandle(const service_protocol::CValue& value, uint32_t* pnHandle);

/// The 1-based position that a collection's Item is given, from a variant of
/// any integer type; E_INVALIDARG for any other variant or a value outside
/// the 32-bit range.
HRESULT RemoteIndexFromVariant(const VARIANT& vIndex, LONG* plIndex);

/// The value an argument of a member travels as, by its type. Only a
/// collection's index can fail to convert: false for a variant that is no
/// integer (RemoteIndexFromVariant).
bool RemoteArgument(BSTR bstr, service_protocol::CValue& value);
bool RemoteArgument(LONG l, service_protocol::CValue& value);
bool RemoteArgument(VARIANT_BOOL b, service_protocol::CValue& value);
bool RemoteArgument(DATE date, service_protocol::CValue& value);
bool RemoteArgument(const VARIANT& vIndex, service_protocol::CValue& value);
template <class E>
  requires std::is_enum_v<E>
bool RemoteArgument(E e, service_protocol::CValue& value) {
  return RemoteArgument(static_cast<LONG>(e), value);
}

/// "string", "int32", ... for error texts.
std::wstring RemoteValueTypeName(const service_protocol::CValue& value);
