// A folder's lookup of an item by ID through its raw member, so that an ID the
// folder does not hold costs no exception: a status table of queued faxes
// looks every ID up in Sent Items twice and finds none.
#pragma once

#include "platform/com/comdef.h"
#include "platform/fax_interfaces/fax_members.h"

/// The raw member of a lookup as the interfaces declare it: on Windows GetJob
/// and GetMessage are macros of the platform's headers, and the name follows
/// them there as the declaration's does.
#define RAW_FOLDER_LOOKUP(Name) FAX_RAW_NAME_call(Name)

/// hr is what the folder's raw lookup answered. False for FAX_E_MESSAGE_NOT_FOUND,
/// whose error information is then taken from the thread as the throwing
/// wrapper takes it, so that none stays behind; any other failure is raised
/// as the wrapper raises it (_com_error); true otherwise.
inline bool FoundInFolder(HRESULT hr, IUnknown* pFolder, REFIID riid) {
  if (hr != FAX_E_MESSAGE_NOT_FOUND) {
    FaxRaiseIfFailed(hr, pFolder, riid);
    return true;
  }
  ISupportErrorInfo* pSupport = nullptr;
  if (SUCCEEDED(pFolder->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&pSupport))) &&
      pSupport != nullptr) {
    IErrorInfo* pInfo = nullptr;
    if (pSupport->InterfaceSupportsErrorInfo(riid) == S_OK && GetErrorInfo(0, &pInfo) == S_OK && pInfo != nullptr)
      pInfo->Release();
    pSupport->Release();
  }
  return false;
}
