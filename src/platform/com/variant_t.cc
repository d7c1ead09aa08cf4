/*
 * Wraps the VARIANT functions in a class whose constructors choose the type tag and whose
 * destructor releases the value. Constructors start from VT_EMPTY or from a bitwise takeover, so
 * there is never an undefined tag to clear. Copies go through VariantCopy, and failed results
 * become raised errors; moves, Attach and Detach transfer the bits and then reset the source,
 * which keeps one owner for each value.
 */
#include "platform/com/variant_t.h"

#include "platform/com/com_error.h"
#include "platform/win32/code_page.h"
#include "platform/win32/layer_text.h"

namespace {

void CheckResult(HRESULT hr) {
  if (FAILED(hr)) _com_issue_error(hr);
}

BSTR CopyOrRaise(const wchar_t* pch, size_t cch) {
  BSTR bstr = SysAllocStringLen(pch, static_cast<UINT>(cch));
  if (bstr == nullptr) _com_issue_error(E_OUTOFMEMORY);
  return bstr;
}

}  // namespace

_variant_t::_variant_t() noexcept { VariantInit(this); }

_variant_t::_variant_t(const VARIANT& varSrc) {
  VariantInit(this);
  CheckResult(VariantCopy(this, &varSrc));
}

// The cast selects the VARIANT overload; without it this constructor would delegate to itself.
_variant_t::_variant_t(const _variant_t& varSrc) : _variant_t(static_cast<const VARIANT&>(varSrc)) {}

// The source is reset without being cleared, because its string, reference or array now belongs to
// this object.
_variant_t::_variant_t(_variant_t&& varSrc) noexcept : VARIANT(varSrc) { VariantInit(&varSrc); }

_variant_t::_variant_t(VARIANT& varSrc, bool fCopy) {
  VariantInit(this);
  if (fCopy) {
    CheckResult(VariantCopy(this, &varSrc));
  } else {
    static_cast<VARIANT&>(*this) = varSrc;
    VariantInit(&varSrc);
  }
}

_variant_t::_variant_t(short sSrc) {
  VariantInit(this);
  vt = VT_I2;
  iVal = sSrc;
}

_variant_t::_variant_t(long lSrc, VARTYPE vtSrc) {
  VariantInit(this);
  switch (vtSrc) {
    case VT_I4:
      vt = VT_I4;
      lVal = static_cast<LONG>(lSrc);
      break;
    case VT_ERROR:
      vt = VT_ERROR;
      scode = static_cast<SCODE>(lSrc);
      break;
    case VT_BOOL:
      vt = VT_BOOL;
      // Any non-zero number is stored as VARIANT_TRUE, so 5 becomes -1.
      boolVal = lSrc != 0 ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    default:
      _com_issue_error(E_INVALIDARG);
  }
}

_variant_t::_variant_t(int nSrc, VARTYPE vtSrc) : _variant_t(static_cast<long>(nSrc), vtSrc) {}

_variant_t::_variant_t(unsigned int nSrc) {
  VariantInit(this);
  vt = VT_UI4;
  ulVal = nSrc;
}

_variant_t::_variant_t(unsigned long nSrc) : _variant_t(static_cast<unsigned int>(nSrc)) {}

_variant_t::_variant_t(long long nSrc) {
  VariantInit(this);
  vt = VT_I8;
  llVal = nSrc;
}

_variant_t::_variant_t(unsigned long long nSrc) {
  VariantInit(this);
  vt = VT_UI8;
  ullVal = nSrc;
}

_variant_t::_variant_t(unsigned char bSrc) {
  VariantInit(this);
  vt = VT_UI1;
  bVal = bSrc;
}

_variant_t::_variant_t(double dblSrc, VARTYPE vtSrc) {
  VariantInit(this);
  if (vtSrc != VT_R8 && vtSrc != VT_DATE) _com_issue_error(E_INVALIDARG);
  vt = vtSrc;
  // DATE is a double in the same union, so this one store serves VT_DATE as well as VT_R8.
  dblVal = dblSrc;
}

_variant_t::_variant_t(float fltSrc) {
  VariantInit(this);
  vt = VT_R4;
  fltVal = fltSrc;
}

_variant_t::_variant_t(bool bSrc) {
  VariantInit(this);
  vt = VT_BOOL;
  boolVal = bSrc ? VARIANT_TRUE : VARIANT_FALSE;
}

_variant_t::_variant_t(const wchar_t* pSrc) {
  VariantInit(this);
  // The tag is set only after the copy succeeds, and a null pointer still gives VT_BSTR, not
  // VT_EMPTY.
  bstrVal = pSrc == nullptr ? nullptr : CopyOrRaise(pSrc, wcslen(pSrc));
  vt = VT_BSTR;
}

_variant_t::_variant_t(const char* pSrc) {
  VariantInit(this);
  if (pSrc != nullptr) {
    std::wstring str = layer_text::AnsiToWide(pSrc);
    bstrVal = CopyOrRaise(str.data(), str.size());
  }
  vt = VT_BSTR;
}

_variant_t::_variant_t(const _bstr_t& bstrSrc) {
  VariantInit(this);
  bstrVal = bstrSrc.copy();
  vt = VT_BSTR;
}

_variant_t::_variant_t(IDispatch* pSrc, bool fAddRef) {
  VariantInit(this);
  vt = VT_DISPATCH;
  pdispVal = pSrc;
  // Without fAddRef the caller's reference becomes this object's, and the destructor gives it
  // back.
  if (fAddRef && pSrc != nullptr) pSrc->AddRef();
}

_variant_t::_variant_t(IUnknown* pSrc, bool fAddRef) {
  VariantInit(this);
  vt = VT_UNKNOWN;
  punkVal = pSrc;
  if (fAddRef && pSrc != nullptr) pSrc->AddRef();
}

// The result is not turned into an error, since raising from a destructor would end the program.
_variant_t::~_variant_t() { VariantClear(this); }

_variant_t& _variant_t::operator=(const VARIANT& varSrc) {
  CheckResult(VariantCopy(this, &varSrc));
  return *this;
}

_variant_t& _variant_t::operator=(const _variant_t& varSrc) {
  // The cast avoids endless recursion into this operator. Assigning an object to itself is
  // harmless, as VariantCopy returns early for equal addresses.
  return *this = static_cast<const VARIANT&>(varSrc);
}

_variant_t& _variant_t::operator=(_variant_t&& varSrc) noexcept {
  // Without this test a self-move would clear the value before taking it.
  if (this != &varSrc) {
    VariantClear(this);
    static_cast<VARIANT&>(*this) = static_cast<VARIANT&>(varSrc);
    VariantInit(&varSrc);
  }
  return *this;
}

void _variant_t::Clear() { CheckResult(VariantClear(this)); }

void _variant_t::Attach(VARIANT& varSrc) {
  Clear();
  static_cast<VARIANT&>(*this) = varSrc;
  VariantInit(&varSrc);
}

VARIANT _variant_t::Detach() noexcept {
  // The result is a plain VARIANT with no destructor, so the caller has to pass it to
  // VariantClear.
  VARIANT var = *this;
  VariantInit(this);
  return var;
}

VARIANT* _variant_t::GetAddress() {
  // A callee filling an out parameter overwrites it without freeing, so the old value has to go
  // first.
  Clear();
  return this;
}
