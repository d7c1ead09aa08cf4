/*
 * Reports on the faxes now being received, from the service's incoming queue: one status line per
 * job, or the details of a single job. Print refreshes the queue and then lists it or looks up one
 * job. Find does the same lookup without printing or refreshing, and StatusCode builds on Find. A
 * job that is not in the queue gives false, null or 0; other lookup failures are raised with a
 * prefix that names the operation.
 */
#include "reports/incoming_report.h"

#include "support/exception.h"
#include "support/my_file.h"
#include "server_connection/com_error_report.h"
#include "support/ansi_text.h"
#include "reports/fax_item_lookup.h"
#include "reports/report_value_format.h"
#include "reports/status_vocabulary.h"

namespace {

// Fetches the queue anew for each call and checks it for null, so that the error names the call
// that gave nothing.
IFaxIncomingQueuePtr IncomingQueueOf(CFaxServerInterfaceExt& connection) {
  IFaxFoldersPtr sipFolders = connection.GetFaxFolders();
  IFaxIncomingQueuePtr sipIncoming = sipFolders->GetIncomingQueue();
  if (!sipIncoming) throw new CException(L"FAXCOMEXLib::IFaxFolders::GetIncomingQueue() failed!");
  return sipIncoming;
}

}  // namespace

bool CIncomingReport::Print(const std::wstring& strJobId) {
  IFaxIncomingQueuePtr sipIncoming = IncomingQueueOf(*m_pConnection);
  // Comes before the branch so that the listing and the single report both work on the refreshed
  // queue.
  sipIncoming->Refresh();
  if (!strJobId.empty()) return PrintJob(sipIncoming, strJobId);
  PrintList(sipIncoming);
  return true;
}

void CIncomingReport::PrintList(IFaxIncomingQueuePtr sipIncoming) {
  IFaxIncomingJobsPtr sipJobs = sipIncoming->GetJobs();
  if (!sipJobs) throw new CException(L"FAXCOMEXLib::IFaxIncomingQueue::GetJobs() failed!");
  // The count is asked again before every item, not taken once.
  for (LONG lIndex = 0; lIndex < sipJobs->GetCount(); ++lIndex) {
    // The collection counts from 1 while lIndex counts from 0: with two jobs the loop asks for
    // items 1 and 2. If jobs end meanwhile, the lower count stops the loop early.
    IFaxIncomingJobPtr sipJob = sipJobs->GetItem(_variant_t(static_cast<long>(lIndex + 1), VT_I4));
    if (!sipJob) throw new CException(L"FAXCOMEXLib::IFaxIncomingJobs::GetItem(...) failed!");
    // All three values are read before anything is written, so a failing read leaves no partial
    // line for this job.
    std::wstring strExtendedStatus = ExtendedStatusOfJob(sipJob);
    std::wstring strStatus = JobStatusToString(sipJob->GetStatus());
    _bstr_t bstrId = sipJob->GetId();
    Transcript() << WideToAnsi(static_cast<const wchar_t*>(bstrId)) << ": " << WideToAnsi(strStatus) << ". "
                 << WideToAnsi(strExtendedStatus) << "\n";
  }
}

bool CIncomingReport::PrintJob(IFaxIncomingQueuePtr sipIncoming, const std::wstring& strJobId) {
  IFaxIncomingJobPtr sipJob;
  // False means only that the queue has no such job; any other failure is raised from within
  // LookUpFaxItem. The open parenthesis in the prefix is closed there.
  if (!LookUpFaxItem([&] { return sipIncoming->GetJob(_bstr_t(strJobId.c_str())); },
                     L"CFaxServiceClient::CheckIncomingQueue(Job Id = " + strJobId, sipJob)) {
    return false;
  }
  if (!sipJob) throw new CException(L"FAXCOMEXLib::IFaxIncomingQueue::GetFaxJob(...) failed!");

  Transcript() << "\n";
  PrintReportText("Details about incoming Job ID ", sipJob->GetId(), ":\n");
  PrintReportNumber("   Size: ", sipJob->GetSize(), "\n");
  PrintReportNumber("   Current page: ", sipJob->GetCurrentPage(), "\n");
  PrintReportNumber("   Device Id: ", sipJob->GetDeviceId(), "\n");
  PrintReportText("   Status         : ", JobStatusToString(sipJob->GetStatus()), "\n");
  PrintReportText("   Extended status: ", ExtendedStatusOfJob(sipJob), "\n");
  // Read ahead of the label because this line is written in several pieces; a failing read then
  // leaves none of it behind.
  long lOperations = sipJob->GetAvailableOperations();
  Transcript() << "   Available Operations: ";
  PrintAvailableOperations(lOperations);
  Transcript() << "\n";
  PrintReportNumber("   Retries: ", sipJob->GetRetries(), "\n");
  PrintReportDate("   Transmission Start: ", sipJob->GetTransmissionStart(), "\n");
  PrintReportText("   CSID: ", sipJob->GetCSID(), "\n");
  PrintReportText("   TSID: ", sipJob->GetTSID(), "\n");
  PrintReportText("   Caller Id: ", sipJob->GetCallerId(), "\n");
  PrintReportText("   Routing information: ", sipJob->GetRoutingInformation(), "\n");
  PrintReportText("   Job type: ", JobTypeToString(sipJob->GetJobType()), "\n");
  Transcript() << "\n";
  return true;
}

IFaxIncomingJobPtr CIncomingReport::Find(const std::wstring& strJobId) {
  IFaxIncomingQueuePtr sipIncoming = IncomingQueueOf(*m_pConnection);
  IFaxIncomingJobPtr sipJob;
  // The result can be ignored, since sipJob stays null when the job is not found.
  LookUpFaxItem([&] { return sipIncoming->GetJob(_bstr_t(strJobId.c_str())); },
                L"CFaxServiceClient::StatusIncomingQueue(Job Id = " + strJobId, sipJob);
  return sipJob;
}

// Gives 0 when there is no job, but 0 alone does not prove that, because fjesNONE has the same
// value. A failing lookup or read is raised and not turned into 0.
long CIncomingReport::StatusCode(const std::wstring& strJobId) {
  IFaxIncomingJobPtr sipJob = Find(strJobId);
  if (!sipJob) return 0;
  return sipJob->GetExtendedStatusCode();
}
