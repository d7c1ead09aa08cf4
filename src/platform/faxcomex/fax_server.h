// IFaxServer, the entry to the fax service, and its class FaxServer.
#pragma once

#include "platform/com/comdef.h"
#include "platform/faxcomex/fax_enums.h"
#include "platform/faxcomex/fax_devices.h"
#include "platform/faxcomex/fax_folders.h"

struct IFaxServer;

_COM_SMARTPTR_TYPEDEF(IFaxServer, __uuidof(IFaxServer));

/// A connection to a fax server. Also a connection point container for
/// IFaxServerNotify.
struct IFaxServer : IDispatch {
  // Throwing wrappers: a negative HRESULT raises _com_error.
  /// An empty name is the local server.
  HRESULT Connect(_bstr_t bstrServerName);
  HRESULT Disconnect();
  IFaxFoldersPtr GetFolders();
  IFaxDevicesPtr GetDevices();
  /// Chooses the event classes sent to the advised IFaxServerNotify sinks (fsetNONE: none).
  HRESULT ListenToServerEvents(FAX_SERVER_EVENTS_TYPE_ENUM eEventTypes);

  // Raw members.
  virtual HRESULT raw_Connect(BSTR bstrServerName) = 0;
  virtual HRESULT raw_Disconnect() = 0;
  virtual HRESULT get_Folders(IFaxFolders** ppFolders) = 0;
  virtual HRESULT raw_GetDevices(IFaxDevices** ppDevices) = 0;
  virtual HRESULT raw_ListenToServerEvents(FAX_SERVER_EVENTS_TYPE_ENUM eEventTypes) = 0;

 protected:
  ~IFaxServer() = default;
};
DECLARE_INTERFACE_UUID(IFaxServer, "475b6469-90a5-4878-a577-17a86e8e3462")

/// The FaxServer class ("FaxComEx.FaxServer").
inline constexpr CLSID CLSID_FaxServer = GuidFromLiteral("cda8acb0-8cf5-4f6c-9ba2-5931d40c8cae");

// Wrapper bodies, after the IIDs they raise errors with.

inline HRESULT IFaxServer::Connect(_bstr_t bstrServerName) {
  HRESULT hr = raw_Connect(bstrServerName.copy(false));
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxServer));
  return hr;
}
inline HRESULT IFaxServer::Disconnect() {
  HRESULT hr = raw_Disconnect();
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxServer));
  return hr;
}
inline IFaxFoldersPtr IFaxServer::GetFolders() {
  IFaxFolders* pResult = nullptr;
  HRESULT hr = get_Folders(&pResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxServer));
  return IFaxFoldersPtr(pResult, false);
}
inline IFaxDevicesPtr IFaxServer::GetDevices() {
  IFaxDevices* pResult = nullptr;
  HRESULT hr = raw_GetDevices(&pResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxServer));
  return IFaxDevicesPtr(pResult, false);
}
inline HRESULT IFaxServer::ListenToServerEvents(FAX_SERVER_EVENTS_TYPE_ENUM eEventTypes) {
  HRESULT hr = raw_ListenToServerEvents(eEventTypes);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxServer));
  return hr;
}
