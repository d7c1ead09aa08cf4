// _variant_t: an owning VARIANT that clears itself.
#pragma once

#include "platform/com/bstr_t.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

/// Derives from VARIANT, so it passes wherever a VARIANT* or VARIANT& goes.
/// Copies are deep (VariantCopy). Failures raise _com_error.
///
/// LONG is int on Linux, so int gives VT_I4 like long does. DATE is double:
/// pass VT_DATE to the double constructor for a date.
class _variant_t : public VARIANT {
 public:
  _variant_t() noexcept;
  _variant_t(const VARIANT& varSrc);
  _variant_t(const _variant_t& varSrc);
  _variant_t(_variant_t&& varSrc) noexcept;
  /// fCopy false takes over varSrc and leaves it VT_EMPTY.
  _variant_t(VARIANT& varSrc, bool fCopy);
  _variant_t(short sSrc);
  /// vtSrc VT_I4 (default), VT_ERROR or VT_BOOL.
  _variant_t(long lSrc, VARTYPE vtSrc = VT_I4);
  _variant_t(int nSrc, VARTYPE vtSrc = VT_I4);
  _variant_t(unsigned int nSrc);
  _variant_t(unsigned long nSrc);
  _variant_t(long long nSrc);
  _variant_t(unsigned long long nSrc);
  _variant_t(unsigned char bSrc);
  /// vtSrc VT_R8 (default) or VT_DATE.
  _variant_t(double dblSrc, VARTYPE vtSrc = VT_R8);
  _variant_t(float fltSrc);
  _variant_t(bool bSrc);
  /// A VT_BSTR copy of the text (nullptr gives a null BSTR). A BSTR is
  /// copied up to its first null; use the _bstr_t form to keep embedded nulls.
  _variant_t(const wchar_t* pSrc);
  _variant_t(const char* pSrc);
  _variant_t(const _bstr_t& bstrSrc);
  /// VT_DISPATCH; fAddRef false takes over the caller's reference.
  _variant_t(IDispatch* pSrc, bool fAddRef = true);
  /// VT_UNKNOWN; fAddRef false takes over the caller's reference.
  _variant_t(IUnknown* pSrc, bool fAddRef = true);
  ~_variant_t();

  _variant_t& operator=(const VARIANT& varSrc);
  _variant_t& operator=(const _variant_t& varSrc);
  _variant_t& operator=(_variant_t&& varSrc) noexcept;

  void Clear();
  /// Takes over varSrc (this is cleared first); varSrc becomes VT_EMPTY.
  void Attach(VARIANT& varSrc);
  /// Gives the value to the caller and becomes VT_EMPTY.
  VARIANT Detach() noexcept;
  VARIANT& GetVARIANT() noexcept { return *this; }
  /// Clears and gives the place for an out parameter.
  VARIANT* GetAddress();
};
