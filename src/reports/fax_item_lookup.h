// The lookup of one job or message of a fax folder by its ID.
#pragma once

#include <string>

#include "platform/com/comdef.h"
#include "platform/fax_interfaces/fax_members.h"
#include "platform/fax_interfaces/faxcomex.h"
#include "server_connection/com_error_report.h"
#include "support/exception.h"

/// Runs lookUp (the folder's GetJob or GetMessage) into sipItem. The fax
/// service answers an ID the folder does not hold with
/// FAX_E_MESSAGE_NOT_FOUND, whatever error information comes with it: that
/// gives false. Any other failure is raised as the program's error, its report
/// led by strPrefix. A null item is left for the caller, whose text names it.
template <class ItemPtr, class LookUp>
bool LookUpFaxItem(LookUp lookUp, const std::wstring& strPrefix, ItemPtr& sipItem) {
  try {
    sipItem = lookUp();
  } catch (const _com_error& error) {
    if (error.Error() == FAX_E_MESSAGE_NOT_FOUND) return false;
    throw new CException(ComErrorReport(strPrefix, error));
  }
  return true;
}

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

/// LookUpFaxItem through the folder's raw member (rawLookUp(&pItem) answers
/// its HRESULT), so that an ID the folder does not hold costs no exception:
/// a status table of queued faxes looks every ID up in Sent Items and finds
/// none. riid is the folder's interface.
template <class ItemPtr, class RawLookUp>
bool LookUpFaxItemRaw(RawLookUp rawLookUp, IUnknown* pFolder, REFIID riid, const std::wstring& strPrefix,
                      ItemPtr& sipItem) {
  typename ItemPtr::Interface* pItem = nullptr;
  try {
    if (!FoundInFolder(rawLookUp(&pItem), pFolder, riid)) return false;
  } catch (const _com_error& error) {
    throw new CException(ComErrorReport(strPrefix, error));
  }
  sipItem = ItemPtr(pItem, false);
  return true;
}
