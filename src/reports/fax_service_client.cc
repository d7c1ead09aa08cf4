/*
 * Gathers the fax operations of the program behind one connection object. Reports, device changes,
 * deletions and the restore are each handed to a short-lived helper built on *this, so whatever
 * must outlast a call, such as the running device number or the recipient of a test fax, is kept
 * in the client. Some helpers call back: enumerating devices arrives in OnFaxDevice, and changing
 * a busy device arrives in OnFaxDeviceBusy. Sending runs from SendTestFax, which fills the
 * recipient fields, through PrepareFaxDocument, which reads them, to OnFaxSubmitted, which prints
 * the job IDs or follow-up commands for them.
 */
#include "reports/fax_service_client.h"

#include <string>

#include "support/ansi_text.h"
#include "reports/configuration_restore.h"
#include "reports/fax_deletion.h"
#include "reports/inbox_report.h"
#include "reports/incoming_report.h"
#include "reports/outbox_report.h"
#include "reports/outbox_retries.h"
#include "reports/report_value_format.h"
#include "reports/sent_items_report.h"
#include "support/my_file.h"

namespace {

// One command line for every job of the submission: szCommand -id A -id B ...
void PrintCommandForAll(const char* szCommand, const JobIdList& jobIds) {
  // For the IDs A and B and the command "zentar.exe -op wait" the line reads: zentar.exe -op wait
  // -id A -id B. An empty list still prints the bare command.
  Transcript() << szCommand;
  for (const std::wstring& strId : jobIds) Transcript() << " -id " << WideToAnsi(strId);
  Transcript() << "\n";
}

// Prints one complete command line per job, in contrast to PrintCommandForAll; an empty list
// prints nothing.
void PrintQueryCommands(const char* szQueue, const JobIdList& jobIds) {
  for (const std::wstring& strId : jobIds) {
    Transcript() << "zentar.exe -op query -queue " << szQueue << " -id " << WideToAnsi(strId) << "\n";
  }
}

// Shared by every client of the process. Null means that nobody waits, and a busy device is then
// refused.
FaxDeviceBusyWait g_pfnDeviceBusyWait = nullptr;

}  // namespace

// Replaces the wait for clients that already exist too, since the hook reads the pointer at each
// call. Passing null goes back to refusing.
void SetFaxDeviceBusyWait(FaxDeviceBusyWait pfnWait) { g_pfnDeviceBusyWait = pfnWait; }

// False makes the device change fail with the busy error, true lets it go on. The device is not
// looked at again after the wait, so true does not promise that it is idle.
bool CFaxServiceClient::OnFaxDeviceBusy() {
  if (g_pfnDeviceBusyWait == nullptr) return false;
  // The wait may take long, so what has been printed so far is pushed out before it starts.
  Transcript().FlushConsole();
  g_pfnDeviceBusyWait();
  return true;
}

// Device number 0 selects report blocks rather than list lines, and one recipient is the default
// until SendTestFax sets another count.
CFaxServiceClient::CFaxServiceClient(OutputKind eOutputKind)
    : m_nDeviceNumber(0), m_nRecipientCount(1), m_eOutputKind(eOutputKind) {}

IFaxOutgoingJobPtr CFaxServiceClient::CheckOutgoingQueue(const std::wstring& strJobID) {
  return COutboxReport(*this).Find(strJobID);
}

bool CFaxServiceClient::CheckOutgoingQueue2(const std::wstring& strJobID) {
  return COutboxReport(*this).Print(strJobID);
}

long CFaxServiceClient::OutboxStatusCode(const std::wstring& strJobID, bool* pbHeld) {
  return COutboxReport(*this).StatusCode(strJobID, pbHeld);
}

// The leading :: is needed: without it the name would resolve to this member, which would call
// itself without end.
void CFaxServiceClient::PrintSenderBlock(IFaxSenderPtr sipSender) { ::PrintSenderBlock(sipSender); }

IFaxOutgoingMessagePtr CFaxServiceClient::GetOutgoingMessage(const std::wstring& strMessageId) {
  return CSentItemsReport(*this).Find(strMessageId);
}

bool CFaxServiceClient::CheckOutgoingArchive2(const std::wstring& strMessageId) {
  return CSentItemsReport(*this).Print(strMessageId);
}

// The ID is passed as a non-const reference down to the report, so a caller must not count on its
// string staying the same.
long CFaxServiceClient::SentItemsStatusCode(std::wstring& strMessageId) {
  return CSentItemsReport(*this).StatusCode(strMessageId);
}

bool CFaxServiceClient::CheckIncomingQueue(const std::wstring& strJobId) {
  return CIncomingReport(*this).Print(strJobId);
}

IFaxIncomingJobPtr CFaxServiceClient::StatusIncomingQueue(const std::wstring& strJobId) {
  return CIncomingReport(*this).Find(strJobId);
}

long CFaxServiceClient::IncomingStatusCode(const std::wstring& strJobId) {
  return CIncomingReport(*this).StatusCode(strJobId);
}

// The inbox report is the one report here that is given the output kind; the outbox, sent items
// and incoming reports work from the connection alone.
bool CFaxServiceClient::CheckIncomingArchive(const std::wstring& strMessageId) {
  return CInboxReport(*this, m_eOutputKind).Print(strMessageId);
}

IFaxIncomingMessagePtr CFaxServiceClient::StatusIncomingArchive(const std::wstring& strMessageId) {
  return CInboxReport(*this, m_eOutputKind).Find(strMessageId);
}

bool CFaxServiceClient::EnumerateFaxDevices() { return CFaxDevices(*this).Enumerate(); }

// m_nDeviceNumber goes in by reference because each device gets a fresh CFaxDevices: started at 1,
// it numbers the first device 1 and stands at 2 for the next. The answer true keeps the
// enumeration going to the last device.
bool CFaxServiceClient::OnFaxDevice(IFaxDevicePtr sipFaxDevice) {
  CFaxDevices(*this).PrintDevice(sipFaxDevice, m_nDeviceNumber);
  return true;
}

std::wstring CFaxServiceClient::GetFaxDeviceName(LONG lPosition) { return CFaxDevices(*this).GetName(lPosition); }

LONG CFaxServiceClient::GetFaxDeviceIndexFromArgument(const std::wstring& strDevice) {
  return CFaxDevices(*this).IndexFromArgument(strDevice);
}

LONG CFaxServiceClient::GetFaxDeviceIndexToConfigure(const std::wstring& strDevice) {
  return CFaxDevices(*this).IndexToConfigure(strDevice);
}

LONG CFaxServiceClient::GetFaxDeviceIndexFromNamePrefix(const std::wstring& strPrefix) {
  return CFaxDevices(*this).IndexFromNamePrefix(strPrefix);
}

std::wstring CFaxServiceClient::GetFaxDeviceNameFromArgument(const std::wstring& strDevice) {
  return CFaxDevices(*this).NameFromArgument(strDevice);
}

void CFaxServiceClient::PrintFaxDeviceSettings(const std::wstring& strName, LONG lReceiveMode, bool bSendEnabled,
                                               const std::wstring& strTSID) {
  // Static, as the name is already given; PrintFaxDeviceSettingsByIndex needs the connection to
  // look the name up.
  CFaxDevices::PrintSettings(strName, lReceiveMode, bSendEnabled, strTSID);
}

void CFaxServiceClient::PrintFaxDeviceSettingsByIndex(LONG lReceiveMode, bool bSendEnabled, LONG lPosition,
                                                      const std::wstring& strTSID) {
  CFaxDevices(*this).PrintSettingsByIndex(lReceiveMode, bSendEnabled, lPosition, strTSID);
}

void CFaxServiceClient::PrintFaxDeviceModes(LONG lReceiveMode, bool bSendEnabled, const std::wstring& strTSID) {
  CFaxDevices::PrintModes(lReceiveMode, bSendEnabled, strTSID);
}

void CFaxServiceClient::SetFaxDeviceModes(IFaxDevicePtr sipFaxDevice, LONG lReceiveMode, bool bSendEnabled) {
  CFaxDevices(*this).SetModes(sipFaxDevice, lReceiveMode, bSendEnabled);
}

bool CFaxServiceClient::ConfigureFaxDevices(LONG lReceiveMode, bool bSendEnabled, LONG lPosition,
                                            const std::wstring& strTSID, bool bDisableOthers) {
  return CFaxDevices(*this).Configure(lReceiveMode, bSendEnabled, lPosition, strTSID, bDisableOthers);
}

void CFaxServiceClient::DisableAllFaxDevices() { CFaxDevices(*this).DisableAll(); }

LONG CFaxServiceClient::GetOutgoingQueueRetries() { return COutboxRetries(*this).Get(); }

void CFaxServiceClient::SetOutgoingQueueRetries(LONG lRetries) { COutboxRetries(*this).Set(lRetries); }

void CFaxServiceClient::PrintOutboxConfiguration() { COutboxRetries(*this).PrintConfiguration(); }

bool CFaxServiceClient::DeleteOutgoingQueue(const std::wstring& strId) {
  return CFaxDeletion(*this).DeleteOutgoingQueue(strId);
}

bool CFaxServiceClient::DeleteOutgoingArchive(const std::wstring& strId) {
  return CFaxDeletion(*this).DeleteOutgoingArchive(strId);
}

bool CFaxServiceClient::DeleteIncomingQueue(const std::wstring& strId) {
  return CFaxDeletion(*this).DeleteIncomingQueue(strId);
}

bool CFaxServiceClient::DeleteIncomingArchive(const std::wstring& strId) {
  return CFaxDeletion(*this).DeleteIncomingArchive(strId);
}

// The cancel and delete methods that take an item work on one the caller has already found, so
// they use static helpers and do no lookup by ID.
void CFaxServiceClient::CancelOutgoingJob(IFaxOutgoingJobPtr sipJob) { CFaxDeletion::CancelOutgoingJob(sipJob); }

void CFaxServiceClient::DeleteOutgoingMessage(IFaxOutgoingMessagePtr sipMessage) {
  CFaxDeletion::DeleteOutgoingMessage(sipMessage);
}

void CFaxServiceClient::CancelIncomingJob(IFaxIncomingJobPtr sipJob) { CFaxDeletion::CancelIncomingJob(sipJob); }

void CFaxServiceClient::DeleteIncomingMessage(IFaxIncomingMessagePtr sipMessage) {
  CFaxDeletion::DeleteIncomingMessage(sipMessage);
}

void CFaxServiceClient::RestoreConfiguration(std::istream& input) { CConfigurationRestore(*this).Restore(input); }

LONG CFaxServiceClient::GetRestoredFaxDeviceIndex(const std::wstring& strHeading, bool bHeadingCut) {
  return CConfigurationRestore(*this).RestoredDeviceIndex(strHeading, bHeadingCut);
}

// The three setting texts are non-const references handed straight to the restore, so they may
// come back changed; the heading cannot.
void CFaxServiceClient::ApplyRestoredDeviceSettings(const std::wstring& strHeading, std::wstring& strReceiveMode,
                                                    std::wstring& strSendMode, std::wstring& strTSID,
                                                    bool bHeadingCut) {
  CConfigurationRestore(*this).ApplyDeviceSettings(strHeading, strReceiveMode, strSendMode, strTSID, bHeadingCut);
}

void CFaxServiceClient::SendTestFax(const _bstr_t& bstrNumber, unsigned nRecipientCount, const _bstr_t& bstrFile,
                                    long lPriority) {
  // The recipient fields have to be set before SendFax, since PrepareFaxDocument takes them from
  // the client and not from arguments. They keep their values after the call.
  m_bstrFaxNumber = bstrNumber;
  // Clears a name left from an earlier use, so that the test fax goes out with the number alone.
  m_bstrRecipientName = _bstr_t();
  m_nRecipientCount = nRecipientCount;
  SendFax(bstrFile, lPriority);
}

// Adds the same number and name once per recipient wanted: a count of 3 gives three equal entries
// and the result 3, a count of 0 adds none and returns 0.
long CFaxServiceClient::PrepareFaxDocument(IFaxDocumentPtr sipFaxDocument) {
  for (unsigned i = 0; i < m_nRecipientCount; ++i) {
    IFaxRecipientsPtr sipRecipients = sipFaxDocument->GetRecipients();
    sipRecipients->Add(m_bstrFaxNumber, m_bstrRecipientName);
  }
  return static_cast<long>(m_nRecipientCount);
}

// varJobIds must hold a one-dimensional array of BSTR that starts at index 0; its type is not
// checked here.
void CFaxServiceClient::OnFaxSubmitted(IFaxServerPtr /*sipFaxServer*/, _variant_t varJobIds) {
  JobIdList jobIds;
  // Stays at -1 when the bound cannot be read, so the loop below does not run and the ID list is
  // empty. For three jobs the bound is 2 and the indexes are 0 to 2.
  LONG lUpperBound = -1;
  SafeArrayGetUBound(varJobIds.parray, 1, &lUpperBound);
  for (LONG i = 0; i <= lUpperBound; ++i) {
    BSTR bstrId = nullptr;
    // SafeArrayGetElement hands out a copy of the string that belongs to this loop, which is why
    // each pass ends with SysFreeString.
    SafeArrayGetElement(varJobIds.parray, &i, &bstrId);
    // A null BSTR is an empty string in COM; it must not reach the wstring constructor as a null
    // pointer, and it keeps its place in the list as an empty ID.
    jobIds.push_back(bstrId ? bstrId : L"");
    SysFreeString(bstrId);
  }

  // The output kind decides which follow-up is printed; a kind without a case here prints nothing.
  switch (m_eOutputKind) {
    case OutputNone:
      for (const std::wstring& strId : jobIds) {
        // The conversion works on a copy, so the ID in the list keeps its decimal form.
        std::wstring strHex = strId;
        Transcript() << "   Job id: " << WideToAnsi(strId) << " or " << WideToAnsi(DecimalIdToHex(strHex)) << "\n";
      }
      break;
    case OutputWaitRemoved:
      // One wait line covers the whole submission, followed by a query of the sent queue for each
      // job.
      PrintCommandForAll("zentar.exe -op wait", jobIds);
      PrintQueryCommands("sent", jobIds);
      break;
    case OutputOutboxList:
      PrintQueryCommands("outbox", jobIds);
      break;
    case OutputIncomingList:
      PrintQueryCommands("inbox", jobIds);
      break;
    case OutputDeleteList:
      // The wait line stands before the delete line because the delete addresses the sent queue,
      // where a job is found only after it has gone out.
      PrintCommandForAll("zentar.exe -op wait", jobIds);
      PrintCommandForAll("zentar.exe -op delete -queue sent", jobIds);
      break;
  }
}
