// The Sent Items report: one message of the outgoing archive found by its
// ID and printed, and whether a fax reached Sent Items for the status table.
#pragma once

#include <string>

#include "server_connection/fax_server_interface_ext.h"
#include "platform/fax_interfaces/faxcomex.h"

class CSentItemsReport {
 public:
  /// Works on the folders of a connection that outlives the report.
  explicit CSentItemsReport(CFaxServerInterfaceExt& connection) : m_pConnection(&connection) {}

  /// The message with that ID (passed unchanged), or null when Sent Items
  /// holds none.
  IFaxOutgoingMessagePtr Find(const std::wstring& strMessageId);
  /// Prints the report of the message; false, with nothing printed, when
  /// Sent Items holds no such message.
  bool Print(const std::wstring& strMessageId);
  /// 18 (the call was completed) when the message is in Sent Items, else 0.
  /// An ID not found as given is replaced, in the caller's text, by its
  /// hexadecimal form (DecimalIdToHex) and looked up again; the replacement
  /// stays whether or not that finds it.
  long StatusCode(std::wstring& strMessageId);

 private:
  CFaxServerInterfaceExt* m_pConnection;
};
