// Client objects of the fax devices. A device object holds its own copy of
// the settings on the service side; writes change that copy, Save makes them
// the device's.
#pragma once

#include "platform/faxcomex/fax_devices.h"
#include "platform/faxproxy/remote_object.h"

// Each property or method passes its name as text to a CRemoteObject helper chosen by the value's
// type. The compiler cannot check that text, so a misspelt name would show up only when the member
// is called.
class CFaxDeviceProxy final : public CRemoteObject<CFaxDeviceProxy, IFaxDevice> {
 public:
  static constexpr LPCWSTR kSource = L"FaxComEx.FaxDevice";
  explicit CFaxDeviceProxy(CRemoteHandle handle) : CRemoteObject(std::move(handle)) {}

  HRESULT get_DeviceName(BSTR* p) override { return Text("DeviceName", p); }
  HRESULT get_ReceivingNow(VARIANT_BOOL* p) override { return Bool("ReceivingNow", p); }
  HRESULT get_SendingNow(VARIANT_BOOL* p) override { return Bool("SendingNow", p); }
  HRESULT get_RingingNow(VARIANT_BOOL* p) override { return Bool("RingingNow", p); }
  HRESULT get_ReceiveMode(FAX_DEVICE_RECEIVE_MODE_ENUM* p) override {
    return Enum("ReceiveMode", p);
  }
  // The value goes out as a long, with no range check in this method.
  HRESULT put_ReceiveMode(FAX_DEVICE_RECEIVE_MODE_ENUM e) override {
    return PutLong("ReceiveMode", e);
  }
  HRESULT get_SendEnabled(VARIANT_BOOL* p) override { return Bool("SendEnabled", p); }
  HRESULT put_SendEnabled(VARIANT_BOOL b) override { return PutBool("SendEnabled", b); }
  HRESULT get_TSID(BSTR* p) override { return Text("TSID", p); }
  HRESULT put_TSID(BSTR bstr) override { return PutText("TSID", bstr); }
  HRESULT raw_Save() override { return Method("Save"); }
};

// Wraps a requested device in a CFaxDeviceProxy; this class adds no list of devices of its own.
class CFaxDevicesProxy final : public CRemoteObject<CFaxDevicesProxy, IFaxDevices> {
 public:
  static constexpr LPCWSTR kSource = L"FaxComEx.FaxDevices";
  explicit CFaxDevicesProxy(CRemoteHandle handle) : CRemoteObject(std::move(handle)) {}

  HRESULT get_Count(LONG* p) override { return Long("Count", p); }
  // The caller's VARIANT is handed on without a check or conversion in this method. The template
  // argument picks the class that wraps the device.
  HRESULT get_Item(VARIANT vIndex, IFaxDevice** pp) override {
    return Item<CFaxDeviceProxy>(vIndex, pp);
  }
};
