/*
 * Fills a fake document with recipients and a sender and submits it as Outbox jobs. The sender,
 * recipient and collection objects made here point into the document's record rather than holding
 * copies, so writes through them show in the next submission. ConnectedSubmit copies the record
 * into one job per recipient and returns the job IDs as an array in recipient order.
 */
#include "platform/fake/fake_fax_document.h"

#include "platform/fake/fake_fax_server.h"

HRESULT CFakeFaxRecipients::get_Item(LONG lIndex, IFaxRecipient** ppRecipient) {
  return GetInterfaceFor(
      "get_Item", std::to_wstring(lIndex), {}, ppRecipient, [&](IFaxRecipient** pp) {
        // The test for less than 1 must come first, as a negative index cast to size_t would turn
        // huge. With two recipients, 1 and 2 pass and become 0 and 1.
        if (lIndex < 1 || static_cast<size_t>(lIndex) > m_pDocument->Recipients.size())
          return Error(E_INVALIDARG);
        size_t nIndex = static_cast<size_t>(lIndex) - 1;
        *pp = new CFakeFaxRecipient(m_pService, {}, {}, m_pDocument, nIndex);
        return S_OK;
      });
}

HRESULT CFakeFaxRecipients::raw_Add(BSTR bstrFaxNumber, BSTR bstrRecipientName,
                                    IFaxRecipient** ppRecipient) {
  if (ppRecipient == nullptr) return E_POINTER;
  *ppRecipient = nullptr;
  CFakeFaxDecision decision = Begin("Add", Text(bstrFaxNumber) + L"," + Text(bstrRecipientName));
  if (decision.Failed()) return Failure(decision);
  if (m_pDocument->Recipients.size() >= static_cast<size_t>(FAX_MAX_RECIPIENTS))
    return Error(FAX_E_RECIPIENTS_LIMIT);
  m_pDocument->Recipients.push_back({Text(bstrFaxNumber), Text(bstrRecipientName)});
  // The new object gets the index of the entry just added, not its address, because a later
  // push_back may move the vector's elements.
  if (!decision.Null())
    *ppRecipient =
        new CFakeFaxRecipient(m_pService, {}, {}, m_pDocument, m_pDocument->Recipients.size() - 1);
  return decision.Success();
}

HRESULT CFakeFaxDocument::get_Sender(IFaxSender** ppSender) {
  return GetInterface("get_Sender", ppSender, [&](IFaxSender** pp) {
    *pp = new CFakeFaxSender(m_pService, {}, {}, &m_data.Sender);
    return S_OK;
  });
}

HRESULT CFakeFaxDocument::get_Recipients(IFaxRecipients** ppRecipients) {
  return GetNew<CFakeFaxRecipients>("get_Recipients", ppRecipients, m_pService, &m_data);
}

HRESULT CFakeFaxDocument::raw_ConnectedSubmit(IFaxServer* pFaxServer, VARIANT* pvResult) {
  if (pvResult == nullptr) return E_POINTER;
  // VariantInit sets VT_EMPTY without freeing an earlier value; the result stays empty on every
  // path but the successful end.
  VariantInit(pvResult);
  CFakeFaxDecision decision = Begin("ConnectedSubmit");
  if (decision.Failed()) return Failure(decision);
  if (pFaxServer == nullptr) return Error(E_POINTER);
  auto* pServer = dynamic_cast<CFakeFaxServer*>(pFaxServer);
  if (pServer == nullptr) return Error(E_INVALIDARG);
  // Tested before a programmed null or code is honoured, so those rules still need a connected
  // server, while a programmed failure has already returned above.
  if (!pServer->IsConnected()) return Error(RPC_S_SERVER_UNAVAILABLE_HR, kFakeFaxNotConnected);
  // A programmed null or code: the service takes the call and queues nothing.
  if (!decision.Normal()) return decision.Success();
  if (m_data.Recipients.empty()) return Error(E_INVALIDARG, L"The document has no recipients");

  SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(m_data.Recipients.size()));
  if (psa == nullptr) return Error(E_OUTOFMEMORY);

  // One job per recipient, all of one submission, as the service queues them.
  std::wstring strSubmissionId = m_pService->NewId();
  m_data.SubmittedJobIds.clear();
  LONG lIndex = 0;
  for (const CFakeFaxRecipientData& recipient : m_data.Recipients) {
    CFakeOutgoingJobData& job = m_pService->AddOutboxJob();
    job.Recipient = recipient;
    job.Sender = m_data.Sender;
    job.DocumentName = m_data.DocumentName;
    job.Subject = m_data.Subject;
    job.SubmissionId = strSubmissionId;
    job.ReceiptType = m_data.ReceiptType;
    job.Priority = m_data.Priority;
    job.GroupBroadcastReceipts = m_data.GroupBroadcastReceipts;
    job.OriginalScheduledTime = m_pService->Now();
    job.SubmissionTime = m_pService->Now();
    job.ScheduledTime = m_pService->Now();
    m_data.SubmittedJobIds.push_back(job.Id);
    BSTR bstrId = SysAllocString(job.Id.c_str());
    // SafeArrayPutElement stores its own copy of the string, so bstrId is freed either way;
    // SysFreeString accepts the null of a failed allocation.
    HRESULT hr = bstrId != nullptr ? SafeArrayPutElement(psa, &lIndex, bstrId) : E_OUTOFMEMORY;
    SysFreeString(bstrId);
    if (FAILED(hr)) {
      SafeArrayDestroy(psa);
      return Error(hr);
    }
    ++lIndex;
  }
  ++m_data.nSubmissions;
  m_pService->CountSubmission();
  // The array now belongs to the caller's VARIANT, whose VariantClear frees it.
  pvResult->vt = VT_ARRAY | VT_BSTR;
  pvResult->parray = psa;
  return S_OK;
}
