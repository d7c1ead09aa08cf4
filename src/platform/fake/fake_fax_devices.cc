#include "platform/fake/fake_fax_devices.h"

HRESULT CFakeFaxDevice::raw_Save() {
  return Method("Save", {}, [&] {
    CFakeFaxDeviceData* pDevice = m_pService->FindDevice(m_data.Id);
    if (pDevice == nullptr) return Error(E_HANDLE);
    // As the fax service: the settings are saved whatever the device is
    // doing (a device in a call takes them when the call ends, which the
    // fake, having no calls, need not show).
    pDevice->ReceiveMode = m_data.ReceiveMode;
    pDevice->SendEnabled = m_data.SendEnabled;
    pDevice->TSID = m_data.TSID;
    return S_OK;
  });
}

HRESULT CFakeFaxDevices::get_Item(VARIANT vIndex, IFaxDevice** ppDevice) {
  return GetItemOf(
      m_devices, vIndex, ppDevice,
      [&](const CFakeFaxDeviceData& device, LONG lPosition) {
        return new CFakeFaxDevice(m_pService, device, lPosition);
      },
      [](LONG lIndex, size_t nCount) {
        return L"device " + std::to_wstring(lIndex) + L" of " + std::to_wstring(nCount);
      });
}
