// One file becomes one fax submission on a connection: the document with
// its fields set, the recipients the connection's PrepareFaxDocument adds,
// every sender field cleared, and the job IDs handed to OnFaxSubmitted.
#pragma once

#include "server_connection/fax_server_interface_ext.h"

class CFaxSubmission {
 public:
  /// Submits through a connection that outlives this object.
  explicit CFaxSubmission(CFaxServerInterfaceExt& connection) : m_pConnection(&connection) {}

  /// Submits one document whose body is wszFile; nothing when
  /// PrepareFaxDocument adds no recipient.
  void Send(const wchar_t* wszFile, long lPriority);

 private:
  CFaxServerInterfaceExt* m_pConnection;
};
