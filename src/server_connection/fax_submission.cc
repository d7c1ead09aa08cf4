/*
 * Submits one document to the connected fax server in a fixed order: create it, set its defaults,
 * let the connection add recipients, clear the sender and submit. The connection takes part
 * through two hooks, PrepareFaxDocument before submission and OnFaxSubmitted with the resulting
 * job IDs after it.
 */
#include "server_connection/fax_submission.h"

#include <string>

#include "support/exception.h"

namespace {

// Pointers to member functions let one loop clear the sender fields from a table.
typedef void (IFaxSender::*SenderFieldWriter)(_bstr_t);

// The order in which the sender fields are cleared.
const SenderFieldWriter kSenderFields[] = {
    &IFaxSender::PutTSID,           &IFaxSender::PutBillingCode,   &IFaxSender::PutDepartment,
    &IFaxSender::PutFaxNumber,      &IFaxSender::PutName,          &IFaxSender::PutEmail,
    &IFaxSender::PutCity,           &IFaxSender::PutCountry,       &IFaxSender::PutState,
    &IFaxSender::PutCompany,        &IFaxSender::PutHomePhone,     &IFaxSender::PutOfficePhone,
    &IFaxSender::PutOfficeLocation, &IFaxSender::PutStreetAddress, &IFaxSender::PutTitle,
    &IFaxSender::PutZipCode,
};

}  // namespace

void CFaxSubmission::Send(const wchar_t* wszFile, long lPriority) {
  std::wstring strFile = wszFile ? wszFile : L"";
  if (!m_pConnection->IsConnected()) {
    throw new CException(L"CFaxServerInterfaceExt::SendFax('" + strFile + L") failed! The fax Server is not connected.");
  }
  // Not paired with an uninitialisation: it only raises the thread's count.
  CoInitialize(nullptr);

  IFaxDocument* pDocument = nullptr;
  HRESULT hr = CreateRunningInstance("FaxComEx.FaxDocument", __uuidof(IFaxDocument), reinterpret_cast<void**>(&pDocument));
  if (FAILED(hr)) _com_issue_error(hr);
  // Passing false takes over the reference from creation without adding one.
  IFaxDocumentPtr sipDocument(pDocument, false);

  sipDocument->PutBody(_bstr_t(strFile.c_str()));
  sipDocument->PutDocumentName(_bstr_t());
  sipDocument->PutCoverPage(_bstr_t());
  sipDocument->PutSubject(_bstr_t());
  sipDocument->PutNote(_bstr_t());
  sipDocument->PutReceiptAddress(_bstr_t());
  sipDocument->PutCoverPageType(fcptNONE);
  sipDocument->PutScheduleType(fstNOW);
  sipDocument->PutReceiptType(frtNONE);
  sipDocument->PutGroupBroadcastReceipts(VARIANT_FALSE);
  sipDocument->PutPriority(static_cast<FAX_PRIORITY_TYPE_ENUM>(lPriority));

  // The hook runs after the defaults, so it can replace them, and a result of 0 ends the
  // submission quietly without calling OnFaxSubmitted.
  if (m_pConnection->PrepareFaxDocument(sipDocument) == 0) return;

  // Clearing comes after the hook, so anything it wrote to these sender fields is blanked too.
  for (SenderFieldWriter pWrite : kSenderFields) {
    IFaxSenderPtr sipSender = sipDocument->GetSender();
    if (!sipSender) _com_issue_error(E_POINTER);
    ((*sipSender).*pWrite)(_bstr_t());
  }

  // Checked again because the hook has run since the first check.
  if (!m_pConnection->IsConnected()) {
    throw new CException(L"CFaxServerInterfaceExt::GetFaxOutgoingJob(...) failed! The fax Server is not connected.");
  }
  IFaxServerPtr sipFaxServer = m_pConnection->GetFaxServer();
  // Submits over the connection that is already open instead of naming a server to connect to.
  _variant_t varJobIds = sipDocument->ConnectedSubmit(sipFaxServer);
  m_pConnection->OnFaxSubmitted(m_pConnection->GetFaxServer(), varJobIds);
}
