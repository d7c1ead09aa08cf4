#include "jobs/status_command.h"

#include <string>
#include <vector>

#include "support/exception.h"
#include "support/my_file.h"
#include "reports/fax_service_client.h"
#include "support/ansi_text.h"
#include "reports/status_vocabulary.h"

namespace {

constexpr long kCallCompleted = 18;
constexpr long kProprietaryStatus = 0x1000000;

// Keeps the running totals over all folders, so an ID found in two folders counts twice. The
// client is borrowed and must outlive the table.
class CStatusTable {
 public:
  explicit CStatusTable(CFaxServiceClient& client) : m_pClient(&client) {}

  // The checks take the ID by value because a lookup may rewrite it; the caller's list keeps the
  // ID as given for the next folder.
  void CheckOutbox(std::wstring strId);
  void CheckSentItems(std::wstring strId);
  void CheckInbox(std::wstring strId);
  void CheckIncoming(std::wstring strId);
  void PrintSummary();

 private:
  void Classify(const std::wstring& strId, long lCode);
  void PrintLine(const std::wstring& strId, const std::string& strStatus);

  CFaxServiceClient* m_pClient;
  int m_nSuccesses = 0;
  int m_nFailures = 0;
};

void CStatusTable::CheckOutbox(std::wstring strId) {
  const std::wstring strGiven = strId;
  if (m_pClient->SentItemsStatusCode(strId) != 0) return;
  // The Sent Items lookup left its hexadecimal rewrite in strId; a job that
  // is still in the Outbox is known by the ID as given first, or a failed
  // fax given by the service's own ID would never reach the table. The
  // rewrite is looked up only when the Outbox holds no job under the ID as
  // given: a held job with code 0 prints nothing either way, and the rewrite
  // of a service ID (read as decimal, below 2^56) is no ID of the service.
  bool bHeld = false;
  long lCode = m_pClient->OutboxStatusCode(strGiven, &bHeld);
  if (bHeld) {
    strId = strGiven;
  } else {
    lCode = m_pClient->OutboxStatusCode(strId);
  }
  Classify(strId, lCode);
}

void CStatusTable::CheckSentItems(std::wstring strId) {
  long lCode = m_pClient->SentItemsStatusCode(strId);
  Classify(strId, lCode);
}

void CStatusTable::CheckInbox(std::wstring strId) {
  if (m_pClient->StatusIncomingArchive(strId)) {
    ++m_nSuccesses;
    PrintLine(strId, WideToAnsi(ExtendedStatusToString(kCallCompleted)));
    return;
  }
  if (m_pClient->IncomingStatusCode(strId) != 0) return;  // still being received or routed
  PrintLine(strId, "Is not detected. Probably was failed and removed");
  ++m_nFailures;
}

void CStatusTable::CheckIncoming(std::wstring strId) {
  long lCode = m_pClient->IncomingStatusCode(strId);
  Classify(strId, lCode);
}

void CStatusTable::Classify(const std::wstring& strId, long lCode) {
  if (lCode == 0) return;
  if (lCode == kCallCompleted) {
    ++m_nSuccesses;
  } else if ((lCode >= 1 && lCode <= 19) || lCode == kProprietaryStatus) {
    ++m_nFailures;
  }
  PrintLine(strId, WideToAnsi(ExtendedStatusToString(lCode)));
}

void CStatusTable::PrintLine(const std::wstring& strId, const std::string& strStatus) {
  Transcript() << WideToAnsi(strId) << ": " << strStatus << "\n";
}

void CStatusTable::PrintSummary() {
  Transcript() << "--------------------------" << "\n" << "number of successes: " << m_nSuccesses << "\n"
               << "number of failures : " << m_nFailures << "\n";
}

void PrintHeadings(const std::vector<FolderKind>& folders) {
  bool bSent = false;
  bool bReceived = false;
  for (FolderKind eFolder : folders) {
    switch (eFolder) {
      case FolderOutbox:
      case FolderSent:
        if (!bSent) Transcript() << "\nSent faxes status:\n";
        bSent = true;
        break;
      case FolderInbox:
      case FolderIncoming:
        if (!bReceived) Transcript() << "\nReceived faxes status:\n";
        bReceived = true;
        break;
      default:
        // Thrown before the table starts, which is why the switch in RunStatusOperation needs no
        // default.
        throw new CException(L"Unknown queue = %d", static_cast<int>(eFolder));
    }
  }
}

}  // namespace

void RunStatusOperation(const ProgramOptions& options) {
  if (options.ids.empty()) return;
  CFaxServiceClient client(OutputNone);
  if (options.folders.empty()) throw new CException(L"Define a queue please");
  PrintHeadings(options.folders);
  Transcript() << "FaxID:           Status" << "\n" << "--------------------------" << "\n";
  CStatusTable table(client);
  for (FolderKind eFolder : options.folders) {
    for (const std::wstring& strId : options.ids) {
      switch (eFolder) {
        case FolderOutbox:
          table.CheckOutbox(strId);
          break;
        case FolderSent:
          table.CheckSentItems(strId);
          break;
        case FolderInbox:
          table.CheckInbox(strId);
          break;
        case FolderIncoming:
          table.CheckIncoming(strId);
          break;
      }
    }
  }
  table.PrintSummary();
}
