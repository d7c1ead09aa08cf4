// Installation of the fax object model's classes: "FaxComEx.FaxServer" and
// "FaxComEx.FaxDocument" become creatable (CoCreateInstance, CLSIDFromProgID)
// as the fax proxies of the fax service.
#pragma once

#include "platform/com/hresult.h"

/// Registers both classes with their factories (again: replaces them).
HRESULT FaxComExRegisterClasses();
/// Removes both; REGDB_E_CLASSNOTREG when either was not registered.
HRESULT FaxComExUnregisterClasses();
