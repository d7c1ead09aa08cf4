/*
 * Implements one-dimensional arrays of BSTR. SafeArrayCreateVector refuses every other element
 * type, which is why the remaining functions treat the data as BSTRs without checking. The array
 * owns its strings: elements are copied on the way in and on the way out, and SafeArrayDestroy
 * frees them with the data block and the descriptor. The lock count only holds off destruction;
 * reading and writing elements do not look at it.
 */
#include "platform/com/safearray.h"

#include <cstdlib>
#include <new>

namespace {

BSTR* Elements(SAFEARRAY* psa) { return static_cast<BSTR*>(psa->pvData); }

// The element for a one-dimensional index, or nullptr outside the bounds.
BSTR* ElementAt(SAFEARRAY* psa, LONG nIndex) {
  // Widened first because the difference may not fit in 32 bits: index 2147483647 with lower bound
  // -1 gives 2147483648. With lower bound 1, index 3 is offset 2.
  long long nOffset = static_cast<long long>(nIndex) - psa->rgsabound[0].lLbound;
  if (nOffset < 0 || nOffset >= static_cast<long long>(psa->rgsabound[0].cElements)) return nullptr;
  return Elements(psa) + nOffset;
}

// A null string stays null and is no error. The length is taken from the BSTR, so embedded null
// characters are copied too.
HRESULT CopyBstr(BSTR bstrSource, BSTR* pbstrCopy) {
  *pbstrCopy = nullptr;
  if (bstrSource == nullptr) return S_OK;
  *pbstrCopy = SysAllocStringLen(bstrSource, SysStringLen(bstrSource));
  return *pbstrCopy == nullptr ? E_OUTOFMEMORY : S_OK;
}

}  // namespace

SAFEARRAY* WINAPI SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
  if (vt != VT_BSTR) return nullptr;
  SAFEARRAY* psa = new (std::nothrow) SAFEARRAY{};
  if (psa == nullptr) return nullptr;
  // One spare element keeps calloc from being asked for zero bytes.
  psa->pvData = std::calloc(static_cast<size_t>(cElements) + 1, sizeof(BSTR));
  if (psa->pvData == nullptr) {
    delete psa;
    return nullptr;
  }
  psa->cDims = 1;
  psa->fFeatures = FADF_BSTR | FADF_HAVEVARTYPE;
  psa->cbElements = sizeof(BSTR);
  psa->cLocks = 0;
  psa->rgsabound[0].cElements = cElements;
  psa->rgsabound[0].lLbound = lLbound;
  return psa;
}

HRESULT WINAPI SafeArrayDestroy(SAFEARRAY* psa) {
  if (psa == nullptr) return S_OK;
  // Tested before anything is freed, so a locked array stays whole and can be destroyed after
  // unlocking.
  if (psa->cLocks != 0) return DISP_E_ARRAYISLOCKED;
  // Elements that were never set are null from calloc, and SysFreeString ignores null.
  for (ULONG i = 0; i < psa->rgsabound[0].cElements; ++i) SysFreeString(Elements(psa)[i]);
  std::free(psa->pvData);
  delete psa;
  return S_OK;
}

UINT WINAPI SafeArrayGetDim(SAFEARRAY* psa) { return psa == nullptr ? 0 : psa->cDims; }

HRESULT WINAPI SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
  if (psa == nullptr || pvt == nullptr) return E_INVALIDARG;
  *pvt = VT_BSTR;
  return S_OK;
}

HRESULT WINAPI SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
  if (psa == nullptr || plLbound == nullptr) return E_INVALIDARG;
  if (nDim != 1) return DISP_E_BADINDEX;
  *plLbound = psa->rgsabound[0].lLbound;
  return S_OK;
}

HRESULT WINAPI SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
  if (psa == nullptr || plUbound == nullptr) return E_INVALIDARG;
  // Dimensions count from 1. The upper bound is inclusive: lower bound 1 with 3 elements gives 3,
  // and an empty array with lower bound 0 gives -1, so a loop from lower to upper bound does not
  // run.
  if (nDim != 1) return DISP_E_BADINDEX;
  *plUbound = static_cast<LONG>(static_cast<long long>(psa->rgsabound[0].lLbound) +
                                static_cast<long long>(psa->rgsabound[0].cElements) - 1);
  return S_OK;
}

HRESULT WINAPI SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
  if (psa == nullptr || rgIndices == nullptr || pv == nullptr) return E_INVALIDARG;
  BSTR* pElement = ElementAt(psa, rgIndices[0]);
  if (pElement == nullptr) return DISP_E_BADINDEX;
  // The caller owns the copy. Whatever *pv held before is overwritten without being freed.
  return CopyBstr(*pElement, static_cast<BSTR*>(pv));
}

// For this element type pv is the BSTR itself, not a pointer to one as in SafeArrayGetElement.
// Null stores a null element.
HRESULT WINAPI SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
  if (psa == nullptr || rgIndices == nullptr) return E_INVALIDARG;
  BSTR* pElement = ElementAt(psa, rgIndices[0]);
  if (pElement == nullptr) return DISP_E_BADINDEX;
  BSTR bstrCopy;
  // Copying before the old string is freed keeps the element intact when memory runs out, and lets
  // an element be stored over itself.
  HRESULT hr = CopyBstr(static_cast<BSTR>(pv), &bstrCopy);
  if (FAILED(hr)) return hr;
  SysFreeString(*pElement);
  *pElement = bstrCopy;
  return S_OK;
}

HRESULT WINAPI SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
  if (ppsaOut == nullptr) return E_INVALIDARG;
  *ppsaOut = nullptr;
  if (psa == nullptr) return S_OK;
  SAFEARRAY* psaCopy = SafeArrayCreateVector(VT_BSTR, psa->rgsabound[0].lLbound, psa->rgsabound[0].cElements);
  if (psaCopy == nullptr) return E_OUTOFMEMORY;
  for (ULONG i = 0; i < psa->rgsabound[0].cElements; ++i) {
    HRESULT hr = CopyBstr(Elements(psa)[i], &Elements(psaCopy)[i]);
    if (FAILED(hr)) {
      // The elements not yet reached are still null, so a half-filled copy can be destroyed like a
      // full one.
      SafeArrayDestroy(psaCopy);
      return hr;
    }
  }
  *ppsaOut = psaCopy;
  return S_OK;
}

HRESULT WINAPI SafeArrayLock(SAFEARRAY* psa) {
  if (psa == nullptr) return E_INVALIDARG;
  ++psa->cLocks;
  return S_OK;
}

HRESULT WINAPI SafeArrayUnlock(SAFEARRAY* psa) {
  if (psa == nullptr) return E_INVALIDARG;
  // Refused at zero, so an unpaired unlock cannot disturb the count.
  if (psa->cLocks == 0) return E_UNEXPECTED;
  --psa->cLocks;
  return S_OK;
}

HRESULT WINAPI SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
  if (psa == nullptr || ppvData == nullptr) return E_INVALIDARG;
  // Counts as a lock, so the array cannot be destroyed while the caller holds the data pointer.
  // Each call needs its SafeArrayUnaccessData.
  ++psa->cLocks;
  *ppvData = psa->pvData;
  return S_OK;
}

HRESULT WINAPI SafeArrayUnaccessData(SAFEARRAY* psa) { return SafeArrayUnlock(psa); }
