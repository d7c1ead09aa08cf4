/*
 * Looks up one incoming job or one archived message by ID through the connection's fax folders.
 * Both functions keep two outcomes apart: an unknown ID gives null, while a missing queue or
 * archive object, or another COM error from the lookup, throws a CException by pointer.
 */
#include "events/received_fax_lookup.h"

#include "faxserver/com_error_report.h"
#include "support/exception.h"

IFaxIncomingJobPtr StatusIncomingQueue(CFaxServerInterfaceExt& connection, const std::wstring& strJobId) {
  IFaxIncomingQueuePtr sipQueue = connection.GetFaxFolders()->GetIncomingQueue();
  if (!sipQueue) throw new CException(L"FAXCOMEXLib::IFaxFolders::GetIncomingQueue() failed!");
  try {
    return sipQueue->GetJob(_bstr_t(strJobId.c_str()));
  } catch (const _com_error& error) {
    // An ID that isn't there is an ordinary answer, so callers must test the result before using
    // it.
    if (error.Error() == FAX_E_MESSAGE_NOT_FOUND) return nullptr;
    throw new CException(ComErrorReport(L"CFaxServiceClient::StatusIncomingQueue(Job Id = " + strJobId, error));
  }
}

IFaxIncomingMessagePtr StatusIncomingArchive(CFaxServerInterfaceExt& connection, const std::wstring& strMessageId) {
  IFaxIncomingArchivePtr sipArchive = connection.GetFaxFolders()->GetIncomingArchive();
  if (!sipArchive) throw new CException(L"FAXCOMEXLib::IFaxFolders::GetIncomingArchive() failed!");
  try {
    return sipArchive->GetMessage(_bstr_t(strMessageId.c_str()));
  } catch (const _com_error& error) {
    if (error.Error() == FAX_E_MESSAGE_NOT_FOUND) return nullptr;
    throw new CException(
        ComErrorReport(L"CFaxServiceClient::StatusIncomingArchive(Message Id = " + strMessageId, error));
  }
}
