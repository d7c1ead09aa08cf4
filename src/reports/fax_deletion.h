// Deletion from the four fax folders of a connection: jobs of the queues are
// cancelled, messages of the archives deleted, and both are reported as
// deleted. With an ID one item goes if the folder holds it, and the result
// tells whether it did; the empty ID removes every item of the folder and
// gives true.
#pragma once

#include <string>

#include "server_connection/fax_server_interface_ext.h"
#include "platform/fax_interfaces/faxcomex.h"

class CFaxDeletion {
 public:
  /// Works on the folders of a connection that outlives this object.
  explicit CFaxDeletion(CFaxServerInterfaceExt& connection) : m_pConnection(&connection) {}

  /// Tries the ID as given, then its hexadecimal reading; the heading shows both.
  bool DeleteOutgoingQueue(const std::wstring& strId);
  /// Tries the ID as given, then its hexadecimal reading; the heading shows both.
  bool DeleteOutgoingArchive(const std::wstring& strId);
  bool DeleteIncomingQueue(const std::wstring& strId);
  bool DeleteIncomingArchive(const std::wstring& strId);

  /// The per-item actions: a success code other than S_OK is the program's
  /// error, as the item is then still there.
  static void CancelOutgoingJob(IFaxOutgoingJobPtr sipJob);
  static void DeleteOutgoingMessage(IFaxOutgoingMessagePtr sipMessage);
  static void CancelIncomingJob(IFaxIncomingJobPtr sipJob);
  static void DeleteIncomingMessage(IFaxIncomingMessagePtr sipMessage);

 private:
  CFaxServerInterfaceExt* m_pConnection;
};
