// How ping-pong switches devices: a device argument read as a position, and
// the receive mode and send permission applied to the device at a position
// (or every device for 0), with the guard against a busy device. A seam: the
// device members of CFaxServerInterfaceExt (ParseDeviceIndex,
// ConfigureFaxDevices, SetFaxDeviceModes) replace it.
#pragma once

#include <string>

#include "faxserver/fax_server_interface_ext.h"

/// The value of a text of decimal digits only; 0 for any other text.
int ParseDeviceIndex(const std::wstring& strDevice);

/// Applies the settings to the device at nPosition (1-based), or to every
/// device for 0; with bDisableOthers every other device loses its send
/// permission. A busy device is changed only when connection.OnFaxDeviceBusy()
/// allows it, else "Can not disable ..." is raised. True when a device was
/// configured.
bool ConfigureFaxDevices(CFaxServerInterfaceExt& connection, long lReceiveMode, bool bSendEnabled, int nPosition,
                         bool bDisableOthers);
