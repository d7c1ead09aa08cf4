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
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
/// Frees every element and the array. DISP_E_ARRAYISLOCKED while locked.
HRESULT SafeArrayDestroy(SAFEARRAY* psa);
UINT SafeArrayGetDim(SAFEARRAY* psa);
/// VT_BSTR for the arrays of this layer.
HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);
/// nDim counts from 1; DISP_E_BADINDEX for any other than 1. An empty vector
/// has an upper bound one below its lower bound.
HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);
/// pv is a BSTR* that receives a copy of the element (caller frees);
/// DISP_E_BADINDEX outside the bounds, E_OUTOFMEMORY when the copy fails.
HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
/// pv is the BSTR itself (not a pointer to it), copied into the element
/// after the old element is freed.
HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
/// Deep copy into *ppsaOut.
HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut);
HRESULT SafeArrayLock(SAFEARRAY* psa);
HRESULT SafeArrayUnlock(SAFEARRAY* psa);
/// Locks the array and gives its BSTR elements in place.
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);
