#include "reports/outbox_report.h"

#include "server_connection/com_error_report.h"
#include "reports/fax_item_lookup.h"
#include "reports/report_value_format.h"
#include "reports/status_vocabulary.h"
#include "support/exception.h"
#include "support/my_file.h"

namespace {

// Status exactly "completed": the job is on its way to Sent Items and is
// reported there.
constexpr long kStatusCompletedOnly = fjsCOMPLETED;

// Pairs a label with the getter for its value. A plain function pointer is enough because the
// lambdas in the table capture nothing.
struct SenderLine {
  const char* szLabel;
  _bstr_t (*pfnRead)(IFaxSender* pSender);
};

// Table order is print order. The labels are padded to the width of \"Office Location\" so that
// the colons line up; a longer label would mean padding them all again.
const SenderLine kSenderLines[] = {
    {"\n      Billing Code   : ", [](IFaxSender* p) { return p->GetBillingCode(); }},
    {"\n      City           : ", [](IFaxSender* p) { return p->GetCity(); }},
    {"\n      Company        : ", [](IFaxSender* p) { return p->GetCompany(); }},
    {"\n      Country        : ", [](IFaxSender* p) { return p->GetCountry(); }},
    {"\n      Department     : ", [](IFaxSender* p) { return p->GetDepartment(); }},
    {"\n      Email          : ", [](IFaxSender* p) { return p->GetEmail(); }},
    {"\n      Fax Number     : ", [](IFaxSender* p) { return p->GetFaxNumber(); }},
    {"\n      Home Phone     : ", [](IFaxSender* p) { return p->GetHomePhone(); }},
    {"\n      Name           : ", [](IFaxSender* p) { return p->GetName(); }},
    {"\n      TSID           : ", [](IFaxSender* p) { return p->GetTSID(); }},
    {"\n      Office Phone   : ", [](IFaxSender* p) { return p->GetOfficePhone(); }},
    {"\n      Office Location: ", [](IFaxSender* p) { return p->GetOfficeLocation(); }},
    {"\n      State          : ", [](IFaxSender* p) { return p->GetState(); }},
    {"\n      Street Address : ", [](IFaxSender* p) { return p->GetStreetAddress(); }},
    {"\n      Title          : ", [](IFaxSender* p) { return p->GetTitle(); }},
    {"\n      Zip Code       : ", [](IFaxSender* p) { return p->GetZipCode(); }},
};

}  // namespace

IFaxOutgoingJobPtr COutboxReport::Find(const std::wstring& strJobID) {
  IFaxFoldersPtr sipFolders = m_pConnection->GetFaxFolders();
  IFaxOutgoingQueuePtr sipOutbox = sipFolders->GetOutgoingQueue();
  if (!sipOutbox) throw new CException(L"FAXCOMEXLib::IFaxFolders::GetOutgoingQueue() failed!");
  sipOutbox->Refresh();
  IFaxOutgoingJobPtr sipJob;
  if (!LookUpFaxItemRaw(
          [&](IFaxOutgoingJob** ppJob) { return sipOutbox->RAW_FOLDER_LOOKUP(GetJob)(_bstr_t(strJobID.c_str()), ppJob); },
          sipOutbox, __uuidof(IFaxOutgoingQueue), L"CFaxServiceClient::CheckOutgoingQueue(strJobID = " + strJobID,
          sipJob)) {
    return nullptr;
  }
  if (!sipJob) throw new CException(L"FAXCOMEXLib::IFaxOutgoingQueue::GetOutgoingQueue() failed!");
  return sipJob;
}

// False covers two cases: the job is not in the queue, or its status is exactly completed. Both
// are decided before the first line is written, so nothing is printed then. The recipient is
// fetched before the status is tested, so a null recipient throws even for a completed job.
bool COutboxReport::Print(const std::wstring& strJobID) {
  IFaxOutgoingJobPtr sipJob = Find(strJobID);
  if (!sipJob) return false;
  IFaxRecipientPtr sipRecipient = sipJob->GetRecipient();
  if (!sipRecipient) throw new CException(L"FAXCOMEXLib::IFaxOutgoingJob::GetRecipient() failed!");
  long lStatus = sipJob->GetStatus();
  // Compares the whole value and does not test a bit: a status that has another flag set beside
  // fjsCOMPLETED is still reported here.
  if (lStatus == kStatusCompletedOnly) return false;

  Transcript() << "\n   Folder: Outbox";
  PrintReportText("\n   Job ID: ", sipJob->GetId());
  Transcript() << "\n   Recipient:";
  PrintReportText("\n      Number: ", sipRecipient->GetFaxNumber());
  PrintReportText("\n      Name  : ", sipRecipient->GetName());
  PrintReportText("\n   Status         : ", JobStatusToString(lStatus));
  // Kept in a local because it decides further down which transmission time is printed.
  long lExtendedStatusCode = sipJob->GetExtendedStatusCode();
  PrintReportText("\n   Extended status: ", ExtendedStatusOfJob(sipJob));
  PrintReportText("\n   Document Name  : ", sipJob->GetDocumentName());
  PrintReportNumber("\n   Pages          : ", sipJob->GetPages());
  PrintReportNumber("\n   Size           : ", sipJob->GetSize());
  PrintReportText("\n   Submission Id  : ", sipJob->GetSubmissionId());
  PrintReportText("\n   Subject        : ", sipJob->GetSubject());
  PrintReportDate("\n   Original Scheduled Time: ", sipJob->GetOriginalScheduledTime());
  PrintReportDate("\n   Submission Time        : ", sipJob->GetSubmissionTime());
  PrintReportText("\n   Receip Type    : ", ReceiptTypeToString(sipJob->GetReceiptType()));
  PrintReportText("\n   Priority       : ", PriorityToString(sipJob->GetPriority()));
  PrintReportNumber("\n   Current Page   : ", sipJob->GetCurrentPage());
  PrintReportNumber("\n   Device Id      : ", sipJob->GetDeviceId());
  long lOperations = sipJob->GetAvailableOperations();
  Transcript() << "\n   Available Operations: ";
  PrintAvailableOperations(lOperations);
  PrintReportNumber("\n   Retries        : ", sipJob->GetRetries());
  PrintReportDate("\n   Scheduled Time    : ", sipJob->GetScheduledTime());
  // At most one time line appears: the start while the fax is being transmitted, the end once the
  // call is completed. For other codes neither property is read.
  if (lExtendedStatusCode == fjesTRANSMITTING) {
    PrintReportDate("\n   Transmission Start: ", sipJob->GetTransmissionStart());
  } else if (lExtendedStatusCode == fjesCALL_COMPLETED) {
    // The read is passed as a lambda so that it runs inside the try block of the callee. Passing
    // the value itself would raise the error here, before the guard is entered.
    PrintGuardedTransmissionEnd([&] { return sipJob->GetTransmissionEnd(); },
                                L"CFaxServiceClient::CheckOutgoingQueue2(strJobID = " + strJobID);
  }
  PrintReportText("\n   CSID: ", sipJob->GetCSID());
  PrintReportText("\n   TSID: ", sipJob->GetTSID());
  PrintReportBoolean("\n   Group Broadcast Receipts: ", sipJob->GetGroupBroadcastReceipts());
  IFaxSenderPtr sipSender = sipJob->GetSender();
  // By now nearly the whole report has been written, so this error leaves it without sender block
  // and closing line breaks.
  if (!sipSender) throw new CException(L"FAXCOMEXLib::IFaxOutgoingJob::GetSender() failed!");
  PrintSenderBlock(sipSender);
  Transcript() << "\n\n";
  return true;
}

long COutboxReport::StatusCode(const std::wstring& strJobID, bool* pbHeld) {
  IFaxOutgoingJobPtr sipJob = Find(strJobID);
  if (pbHeld != nullptr) *pbHeld = static_cast<bool>(sipJob);
  if (!sipJob) return 0;
  return sipJob->GetExtendedStatusCode();
}

// The heading is written before the null check, so a null sender leaves \"Sender:\" in the
// transcript and raises E_POINTER as _com_error. COutboxReport::Print tests for null beforehand
// and raises its own CException.
void PrintSenderBlock(IFaxSenderPtr sipSender) {
  Transcript() << "\n   Sender:";
  if (!sipSender) _com_issue_error(E_POINTER);
  for (const SenderLine& line : kSenderLines) PrintReportText(line.szLabel, line.pfnRead(sipSender));
}

// The label goes out first, so that either the date or the substitute text completes the same
// line. E_INVALIDARG, for instance, gives \"Transmission End  : The parameter is incorrect.\" and
// the caller carries on with the next line. Any other _com_error becomes a CException that starts
// with strPrefix, leaving the bare label behind.
void PrintGuardedTransmissionEnd(const std::function<DATE()>& readEnd, const std::wstring& strPrefix) {
  Transcript() << "\n   Transmission End  : ";
  try {
    PrintReportDate("", readEnd());
  } catch (const _com_error& error) {
    if (error.Error() != E_INVALIDARG) throw new CException(ComErrorReport(strPrefix, error));
    Transcript() << "The parameter is incorrect.";
  }
}
