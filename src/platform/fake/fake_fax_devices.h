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

#include "platform/fake/fake_fax_properties.inc"
#include "service_protocol/fax_members/fax_device.def"
  /// Writes ReceiveMode, SendEnabled and TSID to the service's device, also
  /// while it rings, sends or receives.
  HRESULT raw_Save() override;

 private:
  CFakeFaxDeviceData& Fields() { return m_data; }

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
