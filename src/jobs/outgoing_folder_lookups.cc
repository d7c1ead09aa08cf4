// The outgoing folders of CFaxServiceClient looked up by ID. Not-found is an
// answer here, not an error: the callers go on with another folder or ID.
#include <string>

#include "faxserver/com_error_report.h"
#include "jobs/fax_service_client.h"
#include "support/exception.h"

IFaxOutgoingJobPtr CFaxServiceClient::CheckOutgoingQueue(const std::wstring& strJobID) {
  IFaxOutgoingQueuePtr sipOutbox = GetFaxFolders()->GetOutgoingQueue();
  if (!sipOutbox) throw new CException(L"FAXCOMEXLib::IFaxFolders::GetOutgoingQueue() failed!");
  // The queue object answers from what it loaded; a job sent a moment ago
  // must not be found here any more.
  sipOutbox->Refresh();
  IFaxOutgoingJobPtr sipJob;
  try {
    sipJob = sipOutbox->GetJob(_bstr_t(strJobID.c_str()));
  } catch (const _com_error& error) {
    if (error.Error() == FAX_E_MESSAGE_NOT_FOUND) return nullptr;
    throw new CException(ComErrorReport(L"CFaxServiceClient::CheckOutgoingQueue(strJobID = " + strJobID, error));
  }
  if (!sipJob) throw new CException(L"FAXCOMEXLib::IFaxOutgoingQueue::GetOutgoingQueue() failed!");
  return sipJob;
}

IFaxOutgoingMessagePtr CFaxServiceClient::GetOutgoingMessage(const std::wstring& strMessageId) {
  IFaxOutgoingArchivePtr sipSentItems = GetFaxFolders()->GetOutgoingArchive();
  if (!sipSentItems) throw new CException(L"FAXCOMEXLib::IFaxFolders::GetOutgoingArchive() failed!");
  IFaxOutgoingMessagePtr sipMessage;
  try {
    sipMessage = sipSentItems->GetMessage(_bstr_t(strMessageId.c_str()));
  } catch (const _com_error& error) {
    if (error.Error() == FAX_E_MESSAGE_NOT_FOUND) return nullptr;
    throw new CException(ComErrorReport(L"CFaxServiceClient::GetOutgoingMessage(Message Id = " + strMessageId, error));
  }
  if (!sipMessage) {
    throw new CException(L"FAXCOMEXLib::IFaxOutgoingArchive::GetFaxMessage(" + strMessageId + L") failed!");
  }
  return sipMessage;
}
