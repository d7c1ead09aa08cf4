// The error information that goes with a failed call of an object, shared by
// the stand-in's _com_issue_errorex and the one the Windows build supplies.
#pragma once

#include "platform/com/comdef.h"

/// The thread's error information (AddRef'd, for the caller to release), but
/// only when pThis says it sets it for riid; otherwise it belongs to someone
/// else, and the result is nullptr.
inline IErrorInfo* SupportedErrorInfo(IUnknown* pThis, REFIID riid) {
  IErrorInfo* perrinfo = nullptr;
  ISupportErrorInfo* pSupport = nullptr;
  if (pThis != nullptr &&
      SUCCEEDED(pThis->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&pSupport))) &&
      pSupport != nullptr) {
    if (pSupport->InterfaceSupportsErrorInfo(riid) == S_OK && GetErrorInfo(0, &perrinfo) != S_OK) perrinfo = nullptr;
    pSupport->Release();
  }
  return perrinfo;
}
