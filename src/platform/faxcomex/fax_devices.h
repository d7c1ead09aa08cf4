// The fax devices of a server.
#pragma once

#include "platform/com/comdef.h"
#include "platform/faxcomex/fax_enums.h"

struct IFaxDevice;
struct IFaxDevices;

_COM_SMARTPTR_TYPEDEF(IFaxDevice, __uuidof(IFaxDevice));
_COM_SMARTPTR_TYPEDEF(IFaxDevices, __uuidof(IFaxDevices));

/// A fax device (modem). Writes last only after Save.
struct IFaxDevice : IDispatch {
  // Throwing wrappers: a negative HRESULT raises _com_error.
  _bstr_t GetDeviceName();
  VARIANT_BOOL GetReceivingNow();
  VARIANT_BOOL GetSendingNow();
  VARIANT_BOOL GetRingingNow();
  FAX_DEVICE_RECEIVE_MODE_ENUM GetReceiveMode();
  void PutReceiveMode(FAX_DEVICE_RECEIVE_MODE_ENUM eReceiveMode);
  VARIANT_BOOL GetSendEnabled();
  void PutSendEnabled(VARIANT_BOOL bSendEnabled);
  _bstr_t GetTSID();
  void PutTSID(_bstr_t bstrTSID);
  HRESULT Save();

  // Raw members.
  virtual HRESULT get_DeviceName(BSTR* pbstrDeviceName) = 0;
  virtual HRESULT get_ReceivingNow(VARIANT_BOOL* pbReceivingNow) = 0;
  virtual HRESULT get_SendingNow(VARIANT_BOOL* pbSendingNow) = 0;
  virtual HRESULT get_RingingNow(VARIANT_BOOL* pbRingingNow) = 0;
  virtual HRESULT get_ReceiveMode(FAX_DEVICE_RECEIVE_MODE_ENUM* peReceiveMode) = 0;
  virtual HRESULT put_ReceiveMode(FAX_DEVICE_RECEIVE_MODE_ENUM eReceiveMode) = 0;
  virtual HRESULT get_SendEnabled(VARIANT_BOOL* pbSendEnabled) = 0;
  virtual HRESULT put_SendEnabled(VARIANT_BOOL bSendEnabled) = 0;
  virtual HRESULT get_TSID(BSTR* pbstrTSID) = 0;
  virtual HRESULT put_TSID(BSTR bstrTSID) = 0;
  virtual HRESULT raw_Save() = 0;

 protected:
  ~IFaxDevice() = default;
};
DECLARE_INTERFACE_UUID(IFaxDevice, "c58bf829-4a38-4066-ab3e-80238f37952e")

/// The server's devices as they were when the collection was made.
struct IFaxDevices : IDispatch {
  // Throwing wrappers: a negative HRESULT raises _com_error.
  LONG GetCount();
  /// vIndex: 1-based position, an integer variant; E_INVALIDARG outside 1 to Count.
  IFaxDevicePtr GetItem(const _variant_t& vIndex);

  // Raw members.
  virtual HRESULT get_Count(LONG* plCount) = 0;
  virtual HRESULT get_Item(VARIANT vIndex, IFaxDevice** ppDevice) = 0;

 protected:
  ~IFaxDevices() = default;
};
DECLARE_INTERFACE_UUID(IFaxDevices, "37ac8547-1d19-452a-b940-b23d8ada8d1a")

// Wrapper bodies, after the IIDs they raise errors with.

inline _bstr_t IFaxDevice::GetDeviceName() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_DeviceName(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxDevice));
  return _bstr_t(bstrResult, false);
}
inline VARIANT_BOOL IFaxDevice::GetReceivingNow() {
  VARIANT_BOOL bResult = VARIANT_FALSE;
  HRESULT hr = get_ReceivingNow(&bResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxDevice));
  return bResult;
}
inline VARIANT_BOOL IFaxDevice::GetSendingNow() {
  VARIANT_BOOL bResult = VARIANT_FALSE;
  HRESULT hr = get_SendingNow(&bResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxDevice));
  return bResult;
}
inline VARIANT_BOOL IFaxDevice::GetRingingNow() {
  VARIANT_BOOL bResult = VARIANT_FALSE;
  HRESULT hr = get_RingingNow(&bResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxDevice));
  return bResult;
}
inline FAX_DEVICE_RECEIVE_MODE_ENUM IFaxDevice::GetReceiveMode() {
  FAX_DEVICE_RECEIVE_MODE_ENUM eResult{};
  HRESULT hr = get_ReceiveMode(&eResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxDevice));
  return eResult;
}
inline void IFaxDevice::PutReceiveMode(FAX_DEVICE_RECEIVE_MODE_ENUM eReceiveMode) {
  HRESULT hr = put_ReceiveMode(eReceiveMode);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxDevice));
}
inline VARIANT_BOOL IFaxDevice::GetSendEnabled() {
  VARIANT_BOOL bResult = VARIANT_FALSE;
  HRESULT hr = get_SendEnabled(&bResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxDevice));
  return bResult;
}
inline void IFaxDevice::PutSendEnabled(VARIANT_BOOL bSendEnabled) {
  HRESULT hr = put_SendEnabled(bSendEnabled);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxDevice));
}
inline _bstr_t IFaxDevice::GetTSID() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_TSID(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxDevice));
  return _bstr_t(bstrResult, false);
}
inline void IFaxDevice::PutTSID(_bstr_t bstrTSID) {
  HRESULT hr = put_TSID(bstrTSID.copy(false));
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxDevice));
}
inline HRESULT IFaxDevice::Save() {
  HRESULT hr = raw_Save();
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxDevice));
  return hr;
}

inline LONG IFaxDevices::GetCount() {
  LONG lResult = 0;
  HRESULT hr = get_Count(&lResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxDevices));
  return lResult;
}
inline IFaxDevicePtr IFaxDevices::GetItem(const _variant_t& vIndex) {
  IFaxDevice* pResult = nullptr;
  HRESULT hr = get_Item(vIndex, &pResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxDevices));
  return IFaxDevicePtr(pResult, false);
}
