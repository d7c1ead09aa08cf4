// The Outbox report: one job of the outgoing queue found by its ID and
// printed with everything the fax service knows about it, and its extended
// status for the status table. Also the sender block and the guarded
// transmission end, which the Sent Items report prints the same way.
#pragma once

#include <functional>
#include <string>

#include "server_connection/fax_server_interface_ext.h"
#include "platform/fax_interfaces/faxcomex.h"

class COutboxReport {
 public:
  /// Works on the folders of a connection that outlives the report.
  explicit COutboxReport(CFaxServerInterfaceExt& connection) : m_pConnection(&connection) {}

  /// The job with that ID (passed to the service unchanged), or null when the
  /// Outbox holds none. The queue is refreshed first.
  IFaxOutgoingJobPtr Find(const std::wstring& strJobID);
  /// Prints the report of the job; false, with nothing printed, when the
  /// Outbox holds no such job or its status is exactly "completed".
  bool Print(const std::wstring& strJobID);
  /// The job's extended status code; 0 when the Outbox holds no such job.
  /// *pbHeld, when given, tells the two zeros apart.
  long StatusCode(const std::wstring& strJobID, bool* pbHeld = nullptr);

 private:
  CFaxServerInterfaceExt* m_pConnection;
};

/// "\n   Sender:" and one line per sender field. A null sender raises
/// E_POINTER once the heading is printed.
void PrintSenderBlock(IFaxSenderPtr sipSender);

/// The "Transmission End" line: the label, then the date readEnd gives. The
/// service answers E_INVALIDARG while a fax has no end time; that prints
/// "The parameter is incorrect." in place of the date and the report goes
/// on. Any other COM error becomes the COM error report after strPrefix.
void PrintGuardedTransmissionEnd(const std::function<DATE()>& readEnd, const std::wstring& strPrefix);
