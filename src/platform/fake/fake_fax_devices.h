// The fake device collection and devices. A device object works on a copy
// of the device; Save writes its settings back to the fake service.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/fake/fake_fax_object.h"

class CFakeFaxDevice final : public CFakeFaxObject<CFakeFaxDevice, IFaxDevice> {
 public:
  static constexpr std::string_view kInterface = "IFaxDevice";
  /// lPosition: the device's 1-based position, by which rules know it.
  CFakeFaxDevice(CFakeFaxService* pService, const CFakeFaxDeviceData& data, LONG lPosition)
      : CFakeFaxObject(pService, std::to_wstring(lPosition)), m_data(data) {}

  HRESULT get_DeviceName(BSTR* p) override {
    return GetText("get_DeviceName", p, m_data.DeviceName);
  }
  HRESULT get_ReceivingNow(VARIANT_BOOL* p) override {
    return GetValue("get_ReceivingNow", p, m_data.ReceivingNow);
  }
  HRESULT get_SendingNow(VARIANT_BOOL* p) override {
    return GetValue("get_SendingNow", p, m_data.SendingNow);
  }
  HRESULT get_RingingNow(VARIANT_BOOL* p) override {
    return GetValue("get_RingingNow", p, m_data.RingingNow);
  }
  HRESULT get_ReceiveMode(FAX_DEVICE_RECEIVE_MODE_ENUM* p) override {
    return GetEnum("get_ReceiveMode", p, m_data.ReceiveMode);
  }
  HRESULT put_ReceiveMode(FAX_DEVICE_RECEIVE_MODE_ENUM value) override {
    return PutEnum("put_ReceiveMode", value, m_data.ReceiveMode);
  }
  HRESULT get_SendEnabled(VARIANT_BOOL* p) override {
    return GetValue("get_SendEnabled", p, m_data.SendEnabled);
  }
  HRESULT put_SendEnabled(VARIANT_BOOL value) override {
    return PutValue("put_SendEnabled", value, m_data.SendEnabled);
  }
  HRESULT get_TSID(BSTR* p) override { return GetText("get_TSID", p, m_data.TSID); }
  HRESULT put_TSID(BSTR value) override { return PutText("put_TSID", value, m_data.TSID); }
  /// Writes ReceiveMode, SendEnabled and TSID to the service's device;
  /// 0x80070964 (ERROR_DEVICE_IN_USE) when they would change while the
  /// service's device rings, sends or receives.
  HRESULT raw_Save() override;

 private:
  CFakeFaxDeviceData m_data;
};

class CFakeFaxDevices final : public CFakeFaxObject<CFakeFaxDevices, IFaxDevices> {
 public:
  static constexpr std::string_view kInterface = "IFaxDevices";
  CFakeFaxDevices(CFakeFaxService* pService, std::vector<CFakeFaxDeviceData> devices)
      : CFakeFaxObject(pService, {}), m_devices(std::move(devices)) {}

  HRESULT get_Count(LONG* p) override {
    return GetValue("get_Count", p, static_cast<LONG>(m_devices.size()));
  }
  HRESULT get_Item(VARIANT vIndex, IFaxDevice** ppDevice) override;

 private:
  std::vector<CFakeFaxDeviceData> m_devices;
};
