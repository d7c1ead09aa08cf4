// The fax devices of a connection: the device report and list, naming a
// device, and changing devices with the busy guard. The device block is also
// the first half of a saved configuration, which the restore reads back
// label by label, so its texts must not drift.
#pragma once

#include <string>

#include "server_connection/fax_server_interface_ext.h"
#include "platform/fax_interfaces/faxcomex.h"

/// A device text of decimal digits alone as a device position (saturating at
/// the largest LONG); 0, every device, for any other text and the empty text.
LONG ParseDeviceIndex(const std::wstring& strText);

/// The position that selects no device: what a device name that no device
/// has resolves to.
inline constexpr LONG kNoFaxDevice = -1;

/// The error of a device text that selects no device to configure.
std::wstring ConfigureFaxDeviceFailedMessage(const std::wstring& strDevice);

/// Devices are addressed by their 1-based position in the server's device
/// collection; position 0 stands for every device where devices are
/// changed, and for no device where one name is wanted.
class CFaxDevices {
 public:
  /// Works on the devices of a connection that outlives this object; the
  /// connection's hooks OnFaxDevice and OnFaxDeviceBusy take part.
  explicit CFaxDevices(CFaxServerInterfaceExt& connection) : m_pConnection(&connection) {}

  /// Calls the connection's OnFaxDevice for each device in position order
  /// until it answers false; false when the server has no devices.
  bool Enumerate();
  /// With nDeviceNumber 0 prints the device's block; else its numbered list
  /// line, and counts nDeviceNumber up for the next device.
  void PrintDevice(IFaxDevicePtr sipFaxDevice, unsigned& nDeviceNumber);
  /// The name of the device at lPosition; empty for 0, kNoFaxDevice and a
  /// name that cannot be read. A position beyond the devices raises the
  /// collection's COM error.
  std::wstring GetName(LONG lPosition);
  /// The position a device text of the command line or of a saved
  /// configuration selects: digits alone are a position, the empty text and
  /// "All devices" are 0, any other text is the position of the first device
  /// of exactly that name, or kNoFaxDevice.
  LONG IndexFromArgument(const std::wstring& strDevice);
  /// As IndexFromArgument for a text that selects a device to change; a text
  /// that selects none (a name no device has, a position beyond the devices)
  /// throws the error of ConfigureFaxDeviceFailedMessage.
  LONG IndexToConfigure(const std::wstring& strDevice);
  /// The position of the one device whose name begins with strPrefix;
  /// kNoFaxDevice when no device's name does, or more than one's.
  LONG IndexFromNamePrefix(const std::wstring& strPrefix);
  /// The name of the device the text selects; empty for the empty text and
  /// when it selects no single device.
  std::wstring NameFromArgument(const std::wstring& strDevice);
  /// One device block headed by the name, "All devices" when it is empty.
  static void PrintSettings(const std::wstring& strName, LONG lReceiveMode, bool bSendEnabled,
                            const std::wstring& strTSID);
  /// One device block headed by the position and quoted name, "All devices"
  /// for position 0.
  void PrintSettingsByIndex(LONG lReceiveMode, bool bSendEnabled, LONG lPosition, const std::wstring& strTSID);
  /// The lines of a device block after its heading, starting with the line
  /// feed that ends the heading; an empty TSID prints no TSID line.
  static void PrintModes(LONG lReceiveMode, bool bSendEnabled, const std::wstring& strTSID);
  /// Writes and saves the receive mode and send permission of a device that
  /// is idle, or busy with the connection's OnFaxDeviceBusy consent.
  void SetModes(IFaxDevicePtr sipFaxDevice, LONG lReceiveMode, bool bSendEnabled);
  /// Applies the settings to the device at lPosition, or to every device for
  /// 0; an empty TSID leaves TSIDs as they are. With bDisableOthers every
  /// device not selected loses its send permission. True when a device was
  /// configured.
  bool Configure(LONG lReceiveMode, bool bSendEnabled, LONG lPosition, const std::wstring& strTSID,
                 bool bDisableOthers);
  /// Every device to no answer and no send permission, busy guard included.
  void DisableAll();

 private:
  IFaxDevicesPtr Devices() { return m_pConnection->GetFaxServer()->GetDevices(); }

  CFaxServerInterfaceExt* m_pConnection;
};
