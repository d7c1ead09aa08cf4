/*
 * Hands out a fake document's sender and recipients and turns the document into Outbox jobs. The
 * sender and recipient objects work directly on the document's record, so what is written through
 * them is what a later submission copies. Submission first lets the programmed rules and the
 * server checks decide, then queues one job per recipient, and posts events only after all jobs
 * exist. The job IDs go both into the record and into the array returned to the caller.
 */
#include "platform/fake/fake_fax_document.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/fake/fake_fax_server.h"
#include "platform/win32/layer_text.h"

namespace {

/// The pages and bytes of the TIFF file at strPath, as the fax service
/// counts them at submission: one page per image file directory. False for
/// a file that cannot be read or is no TIFF; the job then keeps the fake's
/// defaults.
bool ReadBodyFacts(const std::wstring& strPath, LONG* plPages, LONG* plSize) {
  std::ifstream file(layer_text::WideToSystemBytes(strPath), std::ios::binary);
  std::string strBytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // A TIFF header takes 8 bytes: the byte order mark, the number 42 in that order, and the offset
  // of the first directory.
  if (strBytes.size() < 8 ||
      (strBytes.compare(0, 4, std::string("II*\0", 4)) != 0 && strBytes.compare(0, 4, std::string("MM\0*", 4)) != 0))
    return false;
  const bool bLittle = strBytes[0] == 'I';
  // Builds the number from its most significant byte down, so little-endian files are read from
  // the last byte back: 08 00 00 00 gives 8.
  auto read = [&](size_t nAt, size_t nBytes) -> unsigned long {
    unsigned long nValue = 0;
    for (size_t i = 0; i < nBytes; ++i) {
      unsigned char ch = static_cast<unsigned char>(strBytes[nAt + (bLittle ? nBytes - 1 - i : i)]);
      nValue = (nValue << 8) | ch;
    }
    return nValue;
  };
  LONG lPages = 0;
  // Each directory ends with the offset of the next, and 0 ends the chain. The cap of 10000 stops
  // a file whose directories point back to each other.
  for (unsigned long nIfd = read(4, 4); nIfd != 0 && lPages < 10000; ++lPages) {
    if (nIfd + 2 > strBytes.size()) return false;
    unsigned long nEntries = read(nIfd, 2);
    // A directory is a 2-byte count, 12 bytes per entry and the 4-byte next offset: at offset 8
    // with 10 entries it needs 134 bytes, and the next offset stands at 130.
    if (nIfd + 2 + nEntries * 12 + 4 > strBytes.size()) return false;
    nIfd = read(nIfd + 2 + nEntries * 12, 4);
  }
  *plPages = lPages;
  *plSize = static_cast<LONG>(strBytes.size());
  return true;
}

}  // namespace

HRESULT CFakeFaxRecipients::get_Item(LONG lIndex, IFaxRecipient** ppRecipient) {
  return GetInterfaceFor(
      "get_Item", std::to_wstring(lIndex), {}, ppRecipient, [&](IFaxRecipient** pp) {
        // Positions count from 1: with two recipients, 0 and 3 are refused.
        if (lIndex < 1 || static_cast<size_t>(lIndex) > m_pDocument->Recipients.size())
          return Error(E_INVALIDARG);
        // The object keeps the position and not a reference, because a later Add may move the
        // vector's elements.
        size_t nIndex = static_cast<size_t>(lIndex) - 1;
        *pp = new CFakeFaxRecipient(m_pService, {}, {}, m_pDocument, nIndex);
        return S_OK;
      });
}

HRESULT CFakeFaxRecipients::raw_Add(BSTR bstrFaxNumber, BSTR bstrRecipientName,
                                    IFaxRecipient** ppRecipient) {
  // A null out pointer returns before Begin, so such a call runs no rule.
  if (ppRecipient == nullptr) return E_POINTER;
  *ppRecipient = nullptr;
  CFakeFaxDecision decision = Begin("Add", Text(bstrFaxNumber) + L"," + Text(bstrRecipientName));
  if (decision.Failed()) return Failure(decision);
  if (m_pDocument->Recipients.size() >= static_cast<size_t>(FAX_MAX_RECIPIENTS))
    return Error(FAX_E_RECIPIENTS_LIMIT);
  m_pDocument->Recipients.push_back({Text(bstrFaxNumber), Text(bstrRecipientName)});
  if (!decision.Null())
    *ppRecipient =
        new CFakeFaxRecipient(m_pService, {}, {}, m_pDocument, m_pDocument->Recipients.size() - 1);
  return decision.Success();
}

HRESULT CFakeFaxDocument::get_Sender(IFaxSender** ppSender) {
  // Given the address of the record's sender, the object writes there and leaves its own empty
  // copy unused.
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
  // The result is treated as uninitialised memory, and every failure below leaves it VT_EMPTY.
  VariantInit(pvResult);
  CFakeFaxDecision decision = Begin("ConnectedSubmit");
  if (decision.Failed()) return Failure(decision);
  if (pFaxServer == nullptr) return Error(E_POINTER);
  auto* pServer = dynamic_cast<CFakeFaxServer*>(pFaxServer);
  if (pServer == nullptr) return Error(E_INVALIDARG);
  // Comes before the programmed null or code, so those need a connected server too.
  if (!pServer->IsConnected()) return Error(RPC_S_SERVER_UNAVAILABLE_HR, kFakeFaxNotConnected);
  // A programmed null or code: the service takes the call and queues nothing.
  if (!decision.Normal()) return decision.Success();
  if (m_data.Recipients.empty()) return Error(E_INVALIDARG, L"The document has no recipients");

  SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(m_data.Recipients.size()));
  if (psa == nullptr) return Error(E_OUTOFMEMORY);

  // One job per recipient, all of one submission, as the service queues them.
  std::wstring strSubmissionId = m_pService->NewId();
  // A document may be submitted again; the list then holds the new IDs only.
  m_data.SubmittedJobIds.clear();
  LONG lPages = 0, lSize = 0;
  const bool bFacts = ReadBodyFacts(m_data.Body, &lPages, &lSize);
  // With devices of which none may send, the service says so at once.
  const auto& devices = m_pService->Devices();
  // none_of is true for an empty list, so without the first test a service with no devices would
  // count as having no line.
  const bool bNoLine = !devices.empty() && std::none_of(devices.begin(), devices.end(), [](const CFakeFaxDeviceData& d) {
    return d.SendEnabled == VARIANT_TRUE;
  });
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
    // What the service offers for a queued job: it has no pause.
    job.AvailableOperations = fjoVIEW | fjoDELETE | fjoRECIPIENT_INFO | fjoSENDER_INFO;
    if (bFacts) {
      job.Pages = lPages;
      job.Size = lSize;
    }
    if (bNoLine) job.Status = fjsPENDING | fjsNOLINE;
    m_data.SubmittedJobIds.push_back(job.Id);
    BSTR bstrId = SysAllocString(job.Id.c_str());
    // SafeArrayPutElement stores its own copy of the string, so bstrId is freed here on success as
    // well.
    HRESULT hr = bstrId != nullptr ? SafeArrayPutElement(psa, &lIndex, bstrId) : E_OUTOFMEMORY;
    SysFreeString(bstrId);
    if (FAILED(hr)) {
      // The array has not reached the caller yet, so it must be destroyed here.
      SafeArrayDestroy(psa);
      return Error(hr);
    }
    ++lIndex;
  }
  ++m_data.nSubmissions;
  m_pService->CountSubmission();
  // With two recipients and no sending device the order is added, changed for the first job, then
  // added, changed for the second.
  if (m_pService->PostsQueueEvents())
    for (const std::wstring& strId : m_data.SubmittedJobIds) {
      m_pService->PostEvent(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBADDED, strId);
      CFakeFaxJobStatusData status;
      status.Status = fjsPENDING | fjsNOLINE;
      status.ExtendedStatusCode = fjesNONE;
      if (bNoLine) m_pService->PostEvent(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBCHANGED, strId, &status);
    }
  // From here the caller owns the array and frees it by clearing the VARIANT.
  pvResult->vt = VT_ARRAY | VT_BSTR;
  pvResult->parray = psa;
  return S_OK;
}
