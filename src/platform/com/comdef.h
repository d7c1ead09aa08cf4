// The COM support classes: _com_error, _bstr_t, _variant_t, _com_ptr_t and
// the smart pointer types of the platform's interfaces, with everything they
// build on.
#pragma once

#include "platform/com/bstr_t.h"
#include "platform/com/com_error.h"
#include "platform/com/com_ptr_t.h"
#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "platform/com/oaidl.h"
#include "platform/com/objbase.h"
#include "platform/com/unknwn.h"
#include "platform/com/variant_t.h"

_COM_SMARTPTR_TYPEDEF(IUnknown, __uuidof(IUnknown));
_COM_SMARTPTR_TYPEDEF(IDispatch, __uuidof(IDispatch));
_COM_SMARTPTR_TYPEDEF(IErrorInfo, __uuidof(IErrorInfo));
_COM_SMARTPTR_TYPEDEF(ICreateErrorInfo, __uuidof(ICreateErrorInfo));
_COM_SMARTPTR_TYPEDEF(ISupportErrorInfo, __uuidof(ISupportErrorInfo));
_COM_SMARTPTR_TYPEDEF(IConnectionPoint, __uuidof(IConnectionPoint));
_COM_SMARTPTR_TYPEDEF(IConnectionPointContainer, __uuidof(IConnectionPointContainer));
