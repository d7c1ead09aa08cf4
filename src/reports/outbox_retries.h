// The outbox retry count of a connection: read, written, and printed as the
// block that ends a saved configuration.
#pragma once

#include "server_connection/fax_server_interface_ext.h"
#include "platform/fax_interfaces/faxcomex.h"

class COutboxRetries {
 public:
  /// Works on the Outbox of a connection that outlives this object.
  explicit COutboxRetries(CFaxServerInterfaceExt& connection) : m_pConnection(&connection) {}

  LONG Get();
  /// Writes and saves the count; the service decides which values it takes.
  void Set(LONG lRetries);
  /// "Outbox folder (outgoing queue) configuration:" and the retry line;
  /// nothing when the count cannot be read.
  void PrintConfiguration();

 private:
  IFaxOutgoingQueuePtr Outbox();

  CFaxServerInterfaceExt* m_pConnection;
};
