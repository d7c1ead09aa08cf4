/*
 * Implements the life cycle of a VARIANT: initialise, clear and deep copy. The type tag decides
 * everything: plain values are copied as bits, while strings, interface references and string
 * arrays are owned and need their own release and duplication. VariantCopy relies on VariantClear
 * to empty the destination, and VariantClear ends in VariantInit, so a variant must be initialised
 * before either may work on it.
 */
#include "platform/com/variant.h"

#include <cstring>

#include "platform/com/dispatch.h"
#include "platform/com/safearray.h"

namespace {

// Types whose value is plain data, copied by assignment.
bool IsPlainType(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BOOL:
    case VT_ERROR:
      return true;
    default:
      return false;
  }
}

// The array type is matched as a whole, 0x2000 | 8 = 0x2008, so arrays of other elements and
// VT_BYREF combinations are refused.
bool IsKnownType(VARTYPE vt) {
  return IsPlainType(vt) || vt == VT_BSTR || vt == VT_DISPATCH || vt == VT_UNKNOWN ||
         vt == (VT_ARRAY | VT_BSTR);
}

}  // namespace

void WINAPI VariantInit(VARIANTARG* pvarg) {
  std::memset(pvarg, 0, sizeof(*pvarg));
  pvarg->vt = VT_EMPTY;
}

HRESULT WINAPI VariantClear(VARIANTARG* pvarg) {
  if (pvarg == nullptr) return E_INVALIDARG;
  if (!IsKnownType(pvarg->vt)) return DISP_E_BADVARTYPE;
  switch (pvarg->vt) {
    case VT_BSTR:
      SysFreeString(pvarg->bstrVal);
      break;
    case VT_DISPATCH:
      if (pvarg->pdispVal != nullptr) pvarg->pdispVal->Release();
      break;
    case VT_UNKNOWN:
      if (pvarg->punkVal != nullptr) pvarg->punkVal->Release();
      break;
    case VT_ARRAY | VT_BSTR:
      if (pvarg->parray != nullptr) {
        HRESULT hr = SafeArrayDestroy(pvarg->parray);
        // A locked array cannot be destroyed; returning before VariantInit leaves the variant
        // still owning it.
        if (FAILED(hr)) return hr;
      }
      break;
    default:
      break;
  }
  VariantInit(pvarg);
  return S_OK;
}

HRESULT WINAPI VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
  if (pvargDest == nullptr || pvargSrc == nullptr) return E_INVALIDARG;
  if (pvargDest == pvargSrc) return S_OK;
  // Checked before the destination is cleared, so an unsupported source leaves the old value in
  // place.
  if (!IsKnownType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  HRESULT hr = VariantClear(pvargDest);
  if (FAILED(hr)) return hr;
  // The bitwise copy still shares the source's pointers. Each owning type is given its own below,
  // and the destination is written only at the end, so a failed allocation leaves it VT_EMPTY.
  VARIANT varCopy = *pvargSrc;
  switch (pvargSrc->vt) {
    case VT_BSTR:
      if (pvargSrc->bstrVal != nullptr) {
        // Taking the stored length keeps embedded nulls.
        varCopy.bstrVal = SysAllocStringLen(pvargSrc->bstrVal, SysStringLen(pvargSrc->bstrVal));
        if (varCopy.bstrVal == nullptr) return E_OUTOFMEMORY;
      }
      break;
    case VT_DISPATCH:
      if (varCopy.pdispVal != nullptr) varCopy.pdispVal->AddRef();
      break;
    case VT_UNKNOWN:
      if (varCopy.punkVal != nullptr) varCopy.punkVal->AddRef();
      break;
    case VT_ARRAY | VT_BSTR:
      if (pvargSrc->parray != nullptr) {
        hr = SafeArrayCopy(pvargSrc->parray, &varCopy.parray);
        if (FAILED(hr)) return hr;
      }
      break;
    default:
      break;
  }
  *pvargDest = varCopy;
  return S_OK;
}
