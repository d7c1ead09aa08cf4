/*
 * Serves AtEOF, the current message and MoveNext from a queue of snapshots that Fill reads from
 * the service a batch at a time. These three calls run CheckOpen first, then Fill, and look at the
 * queue only when both succeed. The front of the queue is the current message, so moving on just
 * drops it. Once Fill learns that the service gives no batches, a flag sends the calls to the
 * service's own iterator instead.
 */
#include "platform/fax_proxies/remote_prefetch.h"

#include "platform/fax_proxies/remote_connection.h"
#include "platform/win32/error.h"

using service_protocol::CReply;
using service_protocol::CValue;
using service_protocol::EInvokeKind;
using service_protocol::EValueType;

// Asks the service only when the queue is empty, the end is not yet known and calls are not
// forwarded; otherwise a call costs no round trip.
HRESULT CRemotePrefetch::Fill() {
  if (m_bForwarding || !m_batch.empty() || m_bAtEnd) return S_OK;
  // A service without batches answers that it has no such member; one that
  // wants the members called one by one, with no values.
  const CRemoteHandle& iterator = m_binding.Handle();
  CReply reply = iterator.pConnection->Invoke(iterator.nSession, iterator.nHandle, EInvokeKind::kGet,
                                              service_protocol::kPrefetchMember, {});
  if (reply.hr == static_cast<int32_t>(DISP_E_MEMBERNOTFOUND) || (reply.hr == S_OK && reply.values.empty())) {
    // Nothing in this class clears the flag again. The queue is empty at this point, so no unread
    // snapshot is passed over by the change.
    m_bForwarding = true;
    return S_OK;
  }
  if (FAILED(reply.hr)) return m_binding.Fail(reply.hr, RemoteWideFromUtf8(reply.strDescription));
  // This check comes before the reads by position below, which rely on the names, the values and
  // the end flag being in their places.
  if (!service_protocol::IsPrefetchReply(reply.values))
    return m_binding.Fail(DISP_E_TYPEMISMATCH, L"The fax service answered Prefetch with values of the wrong types.");
  auto pNames =
      std::make_shared<const std::vector<std::string>>(reply.values[service_protocol::kPrefetchNamesAt].AsStringArray());
  // The snapshots share the batch's values.
  std::shared_ptr<const std::vector<CValue>> pValues = reply.values[service_protocol::kPrefetchValuesAt].ListHolder();
  const std::vector<CValue>& values = *pValues;
  // The count of names stands for "not found", since no valid position equals it. If the key
  // occurs twice, the last one counts.
  size_t nIdAt = pNames->size();
  for (size_t i = 0; i < pNames->size(); ++i)
    if ((*pNames)[i] == service_protocol::kSnapshotKey) nIdAt = i;
  // The test for no names comes first, as the remainder would otherwise divide by zero. With 3
  // names, 6 values make two snapshots and 7 are refused.
  if (pNames->empty() || nIdAt == pNames->size() || values.size() % pNames->size() != 0)
    return m_binding.Fail(DISP_E_TYPEMISMATCH, L"The fax service answered Prefetch with snapshots of no shape.");
  CRemoteHandle source = m_binding.Share();
  // The values lie row after row. With 3 names and the ID at position 1, nAt takes 0 and 3, and
  // the IDs are values 1 and 4.
  for (size_t nAt = 0; nAt < values.size(); nAt += pNames->size()) {
    auto pSnapshot = std::make_shared<CRemoteSnapshot>();
    pSnapshot->pNames = pNames;
    pSnapshot->pValues = pValues;
    pSnapshot->nFirst = nAt;
    const CValue& id = values[nAt + nIdAt];
    if (id.Type() != EValueType::kString)
      return m_binding.Fail(DISP_E_TYPEMISMATCH, L"The fax service sent a snapshot without its ID.");
    pSnapshot->strId = id.AsString();
    pSnapshot->source = source;
    pSnapshot->pszSourceMember = service_protocol::kMessageOfMember;
    m_batch.push_back(std::move(pSnapshot));
  }
  // Set last, so a reply refused above does not mark the end.
  m_bAtEnd = reply.values[service_protocol::kPrefetchAtEndAt].AsBool();
  return S_OK;
}

HRESULT CRemotePrefetch::PastTheEnd() {
  return m_binding.Fail(HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS), L"the iterator is past the last message");
}

HRESULT CRemotePrefetch::AtEOF(VARIANT_BOOL* pb) {
  HRESULT hrOpen = CheckOpen();
  if (FAILED(hrOpen)) return hrOpen;
  if (pb == nullptr) return m_binding.Fail(E_POINTER, L"");
  HRESULT hr = Fill();
  if (FAILED(hr)) return hr;
  if (m_bForwarding) return m_binding.GetBool("AtEOF", pb);
  *pb = m_batch.empty() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CRemotePrefetch::Current(CRemoteHandle* pHandle) {
  HRESULT hrOpen = CheckOpen();
  if (FAILED(hrOpen)) return hrOpen;
  HRESULT hr = Fill();
  if (FAILED(hr)) return hr;
  if (m_bForwarding) return m_binding.GetObject("Message", {}, pHandle);
  if (m_batch.empty()) return PastTheEnd();
  *pHandle = CRemoteHandle();
  // No service handle is set here. Message accepts the result because it carries a snapshot.
  pHandle->pConnection = m_binding.Handle().pConnection;
  pHandle->nSession = m_binding.Handle().nSession;
  pHandle->pSnapshot = m_batch.front();
  return S_OK;
}

HRESULT CRemotePrefetch::MoveNext() {
  HRESULT hrOpen = CheckOpen();
  if (FAILED(hrOpen)) return hrOpen;
  HRESULT hr = Fill();
  if (FAILED(hr)) return hr;
  if (m_bForwarding) return m_binding.Method("MoveNext");
  if (m_batch.empty()) return PastTheEnd();
  // A message object that shares the snapshot keeps it alive. The next batch is read by the next
  // call, not by this one.
  m_batch.pop_front();
  return S_OK;
}

HRESULT CRemotePrefetch::CheckOpen() {
  // A batch read before the connection ended is no answer after it: the
  // iterator fails as every other object of that connection does.
  const CRemoteHandle& handle = m_binding.Handle();
  // The null test stands first because Session() is called through the pointer. A session number
  // that differs from the connection's current one belongs to a connection that has ended.
  if (handle.pConnection != nullptr && handle.nSession != 0 && handle.nSession == handle.pConnection->Session())
    return S_OK;
  return m_binding.Fail(RPC_S_SERVER_UNAVAILABLE_HR, handle.nSession == 0
                                                         ? L"The fax server is not connected."
                                                         : L"The fax server connection of this object is closed.");
}
