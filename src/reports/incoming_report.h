// The Incoming report: a status line for every job of the incoming queue,
// or the report of one job found by its ID, and the lookups the status
// table and the ping-pong use.
#pragma once

#include <string>

#include "server_connection/fax_server_interface_ext.h"
#include "platform/fax_interfaces/faxcomex.h"

class CIncomingReport {
 public:
  /// Works on the folders of a connection that outlives the report.
  explicit CIncomingReport(CFaxServerInterfaceExt& connection) : m_pConnection(&connection) {}

  /// An empty ID lists the queue (true, even when it is empty); otherwise
  /// prints the report of that job, or returns false, printing nothing,
  /// when the queue holds no such job. The queue is refreshed first.
  bool Print(const std::wstring& strJobId);
  /// The job with that ID as the service gives it (null included), or null
  /// when the queue holds none. The queue is not refreshed.
  IFaxIncomingJobPtr Find(const std::wstring& strJobId);
  /// The job's extended status code; 0 when the queue holds no such job.
  long StatusCode(const std::wstring& strJobId);

 private:
  void PrintList(IFaxIncomingQueuePtr sipIncoming);
  bool PrintJob(IFaxIncomingQueuePtr sipIncoming, const std::wstring& strJobId);

  CFaxServerInterfaceExt* m_pConnection;
};
