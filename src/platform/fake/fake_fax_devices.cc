#include "platform/fake/fake_fax_devices.h"

HRESULT CFakeFaxDevice::raw_Save() {
  return Method("Save", {}, [&] {
    CFakeFaxDeviceData* pDevice = m_pService->FindDevice(m_data.Id);
    if (pDevice == nullptr) return Error(E_HANDLE);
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
