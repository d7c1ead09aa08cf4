/*
 * Hands out fake devices that each work on a copy of the service's device, so property writes stay
 * in the object until Save carries three settings back. Save finds its target by Id and checks
 * whether the device is in a call.
 */
#include "platform/fake/fake_fax_devices.h"

#include "platform/win32/error.h"

HRESULT CFakeFaxDevice::raw_Save() {
  return Method("Save", {}, [&] {
    CFakeFaxDeviceData* pDevice = m_pService->FindDevice(m_data.Id);
    // The device may have left the service since this object was made; nothing is written then.
    if (pDevice == nullptr) return Error(E_HANDLE);
    // As the fax service: a device in a call keeps its settings.
    bool bBusy = pDevice->ReceivingNow || pDevice->SendingNow || pDevice->RingingNow;
    // Compared with the service's present settings, so saving unchanged values succeeds even
    // during a call.
    bool bChanged = pDevice->ReceiveMode != m_data.ReceiveMode || pDevice->SendEnabled != m_data.SendEnabled ||
                    pDevice->TSID != m_data.TSID;
    if (bBusy && bChanged) {
      std::wstring strDescription = pDevice->DeviceName + L" is in a call and keeps its settings until the call ends";
      return ComReportError(__uuidof(IFaxDevice), L"FaxComEx", strDescription.c_str(),
                            HRESULT_FROM_WIN32(ERROR_DEVICE_IN_USE));
    }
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
