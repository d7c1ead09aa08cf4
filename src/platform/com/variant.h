// VARIANT: a tagged value of the automation types the layer passes.
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/hresult.h"
#include "platform/win32/windef.h"

struct IUnknown;
struct IDispatch;
struct SAFEARRAY;

typedef unsigned short VARTYPE;
typedef short VARIANT_BOOL;
typedef LONG SCODE;
typedef float FLOAT;
typedef double DOUBLE;
/// Days since 30 December 1899, the fraction being the time of day.
typedef double DATE;

#define VARIANT_TRUE (static_cast<VARIANT_BOOL>(-1))
#define VARIANT_FALSE (static_cast<VARIANT_BOOL>(0))

enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0fff,
};

/// vt says which member of the union is valid. VariantClear frees what the
/// value owns: the BSTR, a reference of the interface, the array.
struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONGLONG llVal;
    LONG lVal;
    BYTE bVal;
    SHORT iVal;
    FLOAT fltVal;
    DOUBLE dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    DATE date;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    SAFEARRAY* parray;
    CHAR cVal;
    USHORT uiVal;
    ULONG ulVal;
    ULONGLONG ullVal;
    INT intVal;
    UINT uintVal;
  };
};
typedef VARIANT VARIANTARG;
typedef VARIANT* LPVARIANT;
typedef VARIANT* LPVARIANTARG;

/// Makes *pvarg VT_EMPTY without looking at what it held.
void WINAPI VariantInit(VARIANTARG* pvarg);
/// Frees what *pvarg owns and makes it VT_EMPTY. DISP_E_BADVARTYPE (and
/// nothing changed) for a type the layer does not know.
HRESULT WINAPI VariantClear(VARIANTARG* pvarg);
/// Clears *pvargDest, then makes it a deep copy of *pvargSrc: a new BSTR, a
/// new reference of an interface, a copy of an array. Copying a variant onto
/// itself does nothing. Types: EMPTY, NULL, I1, I2, I4, I8, UI1, UI2, UI4,
/// UI8, INT, UINT, R4, R8, CY, DATE, BOOL, ERROR, BSTR, DISPATCH, UNKNOWN and
/// arrays of BSTR; others give DISP_E_BADVARTYPE.
HRESULT WINAPI VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc);
