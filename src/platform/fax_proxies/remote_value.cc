/*
 * Converts automation types to the protocol's typed values and back, and wide text to UTF-8 and
 * back. Arguments go out through the RemoteArgument overloads, which the compiler picks by type,
 * and reply values come back through the RemoteValueTo functions. Those readers keep one order:
 * refuse a null output pointer, clear the output, accept the empty value, then check the type. A
 * read that fails on the type therefore leaves null, zero or false behind and no stale value.
 * Nothing is kept between calls.
 */
#include "platform/fax_proxies/remote_value.h"

#include <climits>

#include "platform/win32/code_page.h"

using service_protocol::CValue;
using service_protocol::EValueType;

std::string RemoteUtf8FromWide(const wchar_t* pch, size_t cch) {
  // A length of zero is an error to WideCharToMultiByte, so it is answered here.
  if (pch == nullptr || cch == 0) return std::string();
  // The first call measures, the second fills. The length is passed explicitly, so embedded nulls
  // are converted and no terminator is counted: four characters ending in U+00E9 measure 5 bytes.
  int cb =
      WideCharToMultiByte(CP_UTF8, 0, pch, static_cast<int>(cch), nullptr, 0, nullptr, nullptr);
  std::string str(static_cast<size_t>(cb), '\0');
  WideCharToMultiByte(CP_UTF8, 0, pch, static_cast<int>(cch), str.data(), cb, nullptr, nullptr);
  return str;
}

std::string RemoteUtf8FromWide(const std::wstring& str) {
  return RemoteUtf8FromWide(str.data(), str.size());
}

std::wstring RemoteWideFromUtf8(const std::string& str) {
  if (str.empty()) return std::wstring();
  // IDs, numbers and most names are ASCII: each byte is its character.
  bool bAscii = true;
  // Without the cast, a byte such as 0xC3 would be negative where char is signed and would pass as
  // ASCII.
  for (char ch : str) bAscii = bAscii && static_cast<unsigned char>(ch) < 0x80;
  if (bAscii) return std::wstring(str.begin(), str.end());
  int cch = MultiByteToWideChar(CP_UTF8, 0, str.data(), static_cast<int>(str.size()), nullptr, 0);
  std::wstring strWide(static_cast<size_t>(cch), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, str.data(), static_cast<int>(str.size()), strWide.data(), cch);
  return strWide;
}

CValue RemoteValueFromBstr(BSTR bstr) {
  if (bstr == nullptr) return CValue();
  // SysStringLen gives the stored length, so the text does not stop at its first null.
  return CValue::String(RemoteUtf8FromWide(bstr, SysStringLen(bstr)));
}

CValue RemoteValueFromLong(LONG l) { return CValue::Int32(l); }

// Any nonzero value travels as true, not just VARIANT_TRUE.
CValue RemoteValueFromBool(VARIANT_BOOL b) { return CValue::Bool(b != VARIANT_FALSE); }

CValue RemoteValueFromDate(DATE date) { return CValue::Double(date); }

// The conversions that cannot fail still return true, so a caller can treat all the overloads
// alike.
bool RemoteArgument(BSTR bstr, CValue& value) {
  value = RemoteValueFromBstr(bstr);
  return true;
}

bool RemoteArgument(LONG l, CValue& value) {
  value = RemoteValueFromLong(l);
  return true;
}

bool RemoteArgument(VARIANT_BOOL b, CValue& value) {
  value = RemoteValueFromBool(b);
  return true;
}

bool RemoteArgument(DATE date, CValue& value) {
  value = RemoteValueFromDate(date);
  return true;
}

bool RemoteArgument(const VARIANT& vIndex, CValue& value) {
  LONG lIndex = 0;
  // On failure value keeps what it held before.
  if (FAILED(RemoteIndexFromVariant(vIndex, &lIndex))) return false;
  value = RemoteValueFromLong(lIndex);
  return true;
}

HRESULT RemoteValueToBstr(const CValue& value, BSTR* pbstr) {
  if (pbstr == nullptr) return E_POINTER;
  *pbstr = nullptr;
  if (value.IsEmpty()) return S_OK;
  if (value.Type() != EValueType::kString) return DISP_E_TYPEMISMATCH;
  std::wstring str = RemoteWideFromUtf8(value.AsString());
  *pbstr = SysAllocStringLen(str.data(), static_cast<UINT>(str.size()));
  return *pbstr == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT RemoteValueToLong(const CValue& value, LONG* pl) {
  if (pl == nullptr) return E_POINTER;
  *pl = 0;
  if (value.IsEmpty()) return S_OK;
  // The range spans signed and unsigned 32 bits. 0x80000001 (2147483649) passes and its bits read
  // as -2147483647; -5 goes through 4294967291 and comes back as -5.
  int64_t n = 0;
  // A count or ID the service keeps unsigned still fits the interface's LONG
  // bit for bit, as the platform passes it.
  if (!value.GetInteger(n) || n < INT32_MIN || n > UINT32_MAX) return DISP_E_TYPEMISMATCH;
  *pl = static_cast<LONG>(static_cast<uint32_t>(n));
  return S_OK;
}

HRESULT RemoteValueToBool(const CValue& value, VARIANT_BOOL* pb) {
  if (pb == nullptr) return E_POINTER;
  *pb = VARIANT_FALSE;
  if (value.IsEmpty()) return S_OK;
  if (value.Type() != EValueType::kBool) return DISP_E_TYPEMISMATCH;
  *pb = value.AsBool() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT RemoteValueToDate(const CValue& value, DATE* pdate) {
  if (pdate == nullptr) return E_POINTER;
  *pdate = 0;
  if (value.IsEmpty()) return S_OK;
  if (value.Type() != EValueType::kDouble) return DISP_E_TYPEMISMATCH;
  *pdate = value.AsDouble();
  return S_OK;
}

HRESULT RemoteValueToHandle(const CValue& value, uint32_t* pnHandle) {
  if (pnHandle == nullptr) return E_POINTER;
  *pnHandle = 0;
  if (value.IsEmpty()) return S_OK;
  // A plain unsigned number is refused, so a count cannot be taken for a handle.
  if (value.Type() != EValueType::kHandle) return DISP_E_TYPEMISMATCH;
  *pnHandle = value.AsHandle();
  return S_OK;
}

HRESULT RemoteIndexFromVariant(const VARIANT& vIndex, LONG* plIndex) {
  if (plIndex == nullptr) return E_POINTER;
  *plIndex = 0;
  long long ll;
  // The type must match exactly: VT_BOOL, VT_EMPTY and integers passed by reference all reach the
  // default case.
  switch (vIndex.vt) {
    case VT_I1:
      ll = vIndex.cVal;
      break;
    case VT_UI1:
      ll = vIndex.bVal;
      break;
    case VT_I2:
      ll = vIndex.iVal;
      break;
    case VT_UI2:
      ll = vIndex.uiVal;
      break;
    case VT_I4:
      ll = vIndex.lVal;
      break;
    case VT_UI4:
      ll = vIndex.ulVal;
      break;
    case VT_INT:
      ll = vIndex.intVal;
      break;
    case VT_UINT:
      ll = vIndex.uintVal;
      break;
    case VT_I8:
      ll = vIndex.llVal;
      break;
    case VT_UI8:
      // Tested before the cast, since the largest 64-bit value would turn into -1 and pass the
      // range check below.
      if (vIndex.ullVal > static_cast<ULONGLONG>(INT32_MAX)) return E_INVALIDARG;
      ll = static_cast<long long>(vIndex.ullVal);
      break;
    default:
      return E_INVALIDARG;
  }
  // Refuses for example 3000000000 in a VT_UI4. Zero and negative numbers pass, as only the width
  // is checked here, not whether such a position exists.
  if (ll < INT32_MIN || ll > INT32_MAX) return E_INVALIDARG;
  *plIndex = static_cast<LONG>(ll);
  return S_OK;
}

std::wstring RemoteValueTypeName(const CValue& value) {
  const char* psz = service_protocol::ValueTypeName(value.Type());
  return RemoteWideFromUtf8(psz != nullptr ? psz : "?");
}
