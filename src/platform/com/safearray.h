// SAFEARRAY: the layer serves one-dimensional arrays of BSTR, the form in
// which the fax service hands out job IDs.
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/hresult.h"
#include "platform/com/variant.h"
#include "platform/win32/windef.h"

struct SAFEARRAYBOUND {
  ULONG cElements;
  LONG lLbound;
};

#define FADF_BSTR 0x0100
#define FADF_HAVEVARTYPE 0x0080

/// pvData holds cElements BSTRs (each owned by the array, nullptr allowed).
struct SAFEARRAY {
  USHORT cDims;
  USHORT fFeatures;
  ULONG cbElements;
  ULONG cLocks;
  void* pvData;
  SAFEARRAYBOUND rgsabound[1];
};
typedef SAFEARRAY* LPSAFEARRAY;

/// A vector of cElements null BSTRs indexed from lLbound. Only VT_BSTR is
/// served; other types (and no memory) give nullptr.
SAFEARRAY* WINAPI SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
/// Frees every element and the array. DISP_E_ARRAYISLOCKED while locked.
HRESULT WINAPI SafeArrayDestroy(SAFEARRAY* psa);
UINT WINAPI SafeArrayGetDim(SAFEARRAY* psa);
/// VT_BSTR for the arrays of this layer.
HRESULT WINAPI SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);
/// nDim counts from 1; DISP_E_BADINDEX for any other than 1. An empty vector
/// has an upper bound one below its lower bound.
HRESULT WINAPI SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
HRESULT WINAPI SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);
/// pv is a BSTR* that receives a copy of the element (caller frees);
/// DISP_E_BADINDEX outside the bounds, E_OUTOFMEMORY when the copy fails.
HRESULT WINAPI SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
/// pv is the BSTR itself (not a pointer to it), copied into the element
/// after the old element is freed.
HRESULT WINAPI SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
/// Deep copy into *ppsaOut.
HRESULT WINAPI SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut);
HRESULT WINAPI SafeArrayLock(SAFEARRAY* psa);
HRESULT WINAPI SafeArrayUnlock(SAFEARRAY* psa);
/// Locks the array and gives its BSTR elements in place.
HRESULT WINAPI SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
HRESULT WINAPI SafeArrayUnaccessData(SAFEARRAY* psa);
