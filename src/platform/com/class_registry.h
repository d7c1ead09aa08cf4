// The classes this process can create, by CLSID and ProgID: the stand-in for
// the system's class registration. It starts empty; whoever provides a class
// registers it (the fax object model registers FaxComEx.FaxServer and
// FaxComEx.FaxDocument), and tests unregister or replace a class to make
// creation fail on purpose.
#pragma once

#include <functional>

#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "platform/com/unknwn.h"

/// Makes a new object: on success *ppUnk gets its IUnknown with one reference
/// for the caller; on failure the HRESULT is what CoCreateInstance returns.
typedef std::function<HRESULT(IUnknown** ppUnk)> ComClassFactory;

/// Registers (or replaces) the class clsid, made by factory. pszProgId may be
/// nullptr for a class reachable by CLSID only; a ProgID is matched without
/// regard to case, and names one class (registering it again moves it).
/// E_INVALIDARG for an empty factory.
HRESULT ComRegisterClass(LPCWSTR pszProgId, REFCLSID clsid, ComClassFactory factory);
/// Removes the class and its ProgID. REGDB_E_CLASSNOTREG when not registered.
HRESULT ComUnregisterClass(REFCLSID clsid);
/// Removes only the ProgID, so the class stays creatable by CLSID.
/// CO_E_CLASSSTRING when the ProgID is not registered.
HRESULT ComUnregisterProgId(LPCWSTR pszProgId);
/// The factory of clsid, or REGDB_E_CLASSNOTREG.
HRESULT ComFindClass(REFCLSID clsid, ComClassFactory* pFactory);
/// The CLSID registered for a ProgID, or CO_E_CLASSSTRING.
HRESULT ComFindProgId(LPCWSTR pszProgId, CLSID* pclsid);
