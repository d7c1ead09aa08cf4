// The message iterators' batches: the service hands over the messages of a
// batch as snapshots, and the iterator answers AtEOF, Message and MoveNext
// from them, asking for the next batch only when one runs out.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/fax_proxies/remote_object.h"

/// The position of an iterator over an archive. A message object made from
/// a snapshot answers its property reads from it: an archived message does
/// not change, so the snapshot is the message as the service holds it, as
/// of the moment the batch was read. Its other members (Recipient, Sender,
/// Delete, CopyTiff) and reads the service did not put in the snapshot go to
/// the message's service object, which is fetched when first needed.
/// While the service keeps a fault rule for the iterator's members, the
/// iterator forwards each call instead.
class CRemotePrefetch {
 public:
  explicit CRemotePrefetch(CRemoteBinding& binding) : m_binding(binding) {}

  HRESULT AtEOF(VARIANT_BOOL* pb);
  /// The current message's handle, with its snapshot when it has one.
  HRESULT Current(CRemoteHandle* pHandle);
  HRESULT MoveNext();
  /// The current message as a fax proxy of class Client.
  template <class Client, class I>
  HRESULT Message(I** pp) {
    if (pp == nullptr) return m_binding.Fail(E_POINTER, L"");
    *pp = nullptr;
    CRemoteHandle handle;
    HRESULT hr = Current(&handle);
    if (FAILED(hr) || (handle.nHandle == service_protocol::kNullHandle && handle.pSnapshot == nullptr)) return hr;
    Client* pClient = new (std::nothrow) Client(handle);
    if (pClient == nullptr) {
      if (handle.pSnapshot == nullptr) handle.pConnection->Release(handle.nSession, handle.nHandle);
      return m_binding.Fail(E_OUTOFMEMORY, L"");
    }
    *pp = pClient;
    return hr;
  }

 private:
  /// Fails as the connection's objects do once it has ended.
  HRESULT CheckOpen();
  /// Reads the next batch when none is left and the service has more.
  HRESULT Fill();
  HRESULT PastTheEnd();

  CRemoteBinding& m_binding;
  std::deque<std::shared_ptr<const CRemoteSnapshot>> m_batch;
  bool m_bAtEnd = false;
  bool m_bForwarding = false;
};
