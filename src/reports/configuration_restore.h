// The restore of a saved configuration on a connection: reads back the
// device blocks and the retry line that -op query -devices -retries printed
// and applies them. Every other line of the saved run is passed over.
#pragma once

#include <iosfwd>
#include <string>

#include "server_connection/fax_server_interface_ext.h"
#include "platform/fax_interfaces/faxcomex.h"

class CConfigurationRestore {
 public:
  /// Works on the devices and Outbox of a connection that outlives this object.
  explicit CConfigurationRestore(CFaxServerInterfaceExt& connection) : m_pConnection(&connection) {}

  /// Disables every device, then reads the input to its end and applies each
  /// device block to the device its heading names, and the retry count.
  void Restore(std::istream& input);
  /// The position a saved device heading selects: digits alone are that
  /// position, "All devices" is 0 and a device's exact name selects that
  /// device; a heading cut at the line limit selects the one device whose
  /// name begins with it. A heading in the form -op conf prints (position,
  /// blank, quoted name) is its position. Any other heading is 0.
  LONG RestoredDeviceIndex(const std::wstring& strHeading, bool bHeadingCut);
  /// Applies one block to the device RestoredDeviceIndex finds for the
  /// heading, then empties the three setting texts. Nothing happens, and the
  /// texts stay, while no device line has been read.
  void ApplyDeviceSettings(const std::wstring& strHeading, std::wstring& strReceiveMode, std::wstring& strSendMode,
                           std::wstring& strTSID, bool bHeadingCut);

 private:
  CFaxServerInterfaceExt* m_pConnection;
};
