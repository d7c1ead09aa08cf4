// The Inbox report: the incoming archive listed in the form the -output
// option asks for, or the report of one received fax, and the lookup that
// the status table and the ping-pong use.
#pragma once

#include <string>

#include "server_connection/fax_server_interface_ext.h"
#include "platform/fax_interfaces/faxcomex.h"
#include "support/program_options.h"

class CInboxReport {
 public:
  /// Works on the folders of a connection that outlives the report;
  /// eOutputKind chooses the form of the listing.
  CInboxReport(CFaxServerInterfaceExt& connection, OutputKind eOutputKind)
      : m_pConnection(&connection), m_eOutputKind(eOutputKind) {}

  /// An empty ID lists the Inbox (true, even when it is empty); otherwise
  /// prints the report of that message, or returns false, printing nothing,
  /// when the Inbox holds no such message.
  bool Print(const std::wstring& strMessageId);
  /// The message with that ID as the service gives it (null included), or
  /// null when the Inbox holds none.
  IFaxIncomingMessagePtr Find(const std::wstring& strMessageId);

 private:
  void PrintList(IFaxIncomingArchivePtr sipInbox);
  bool PrintMessage(IFaxIncomingArchivePtr sipInbox, const std::wstring& strMessageId);

  CFaxServerInterfaceExt* m_pConnection;
  OutputKind m_eOutputKind;
};
