/*
 * Turns a device text into a position and applies receive and send settings to a connection's fax
 * devices. Positions start at 1 and 0 selects every device, so a text that isn't a number, or is
 * empty, selects them all once its parsed value is passed on. Devices are changed and saved one
 * after another, so an exception partway leaves the earlier ones changed.
 */
#include "events/pong_devices.h"

#include <algorithm>
#include <climits>

#include "support/exception.h"

namespace {

void SetFaxDeviceModes(CFaxServerInterfaceExt& connection, IFaxDevicePtr sipDevice, long lReceiveMode,
                       bool bSendEnabled) {
  const bool bBusy = sipDevice->GetReceivingNow() || sipDevice->GetSendingNow() || sipDevice->GetRingingNow();
  // The check comes before the first change, so a refused device keeps its settings. The
  // connection is asked only when the device is receiving, sending or ringing.
  if (bBusy && !connection.OnFaxDeviceBusy()) {
    throw new CException(L"Can not disable \"" + std::wstring(static_cast<const wchar_t*>(sipDevice->GetDeviceName())) +
                         L"\" fax device because it busy now.");
  }
  sipDevice->PutReceiveMode(static_cast<FAX_DEVICE_RECEIVE_MODE_ENUM>(lReceiveMode));
  sipDevice->PutSendEnabled(bSendEnabled ? VARIANT_TRUE : VARIANT_FALSE);
  sipDevice->Save();
}

}  // namespace

int ParseDeviceIndex(const std::wstring& strDevice) {
  long long llIndex = 0;
  for (wchar_t ch : strDevice) {
    if (ch < L'0' || ch > L'9') return 0;
    // A position beyond any collection stays one: it must not wrap to 0, every device.
    llIndex = std::min<long long>(llIndex * 10 + (ch - L'0'), INT_MAX);
  }
  return static_cast<int>(llIndex);
}

bool ConfigureFaxDevices(CFaxServerInterfaceExt& connection, long lReceiveMode, bool bSendEnabled, int nPosition,
                         bool bDisableOthers) {
  IFaxDevicesPtr sipDevices = connection.GetFaxServer()->GetDevices();
  bool bConfigured = false;
  // The count is read again before each position, as the devices may change meanwhile.
  for (LONG lPosition = 1; lPosition <= sipDevices->GetCount(); ++lPosition) {
    IFaxDevicePtr sipDevice = sipDevices->GetItem(_variant_t(lPosition));
    if (nPosition == 0 || nPosition == lPosition) {
      SetFaxDeviceModes(connection, sipDevice, lReceiveMode, bSendEnabled);
      bConfigured = true;
    } else if (bDisableOthers) {
      // The other devices keep their receive mode; only sending is switched off.
      sipDevice->PutSendEnabled(VARIANT_FALSE);
      sipDevice->Save();
    }
  }
  // False when nPosition lies past the last device.
  return bConfigured;
}
