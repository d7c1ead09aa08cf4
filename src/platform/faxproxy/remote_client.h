// The client objects made for the objects that members give: one class
// template for the interfaces whose members all go to the service as they
// are, and one for the two whose CopyTiff opens the file in the client.
#pragma once

#include "platform/faxproxy/remote_object.h"
#include "platform/faxproxy/remote_prefetch.h"

template <class Interface>
class CRemoteClient final : public CRemoteObject<CRemoteClient<Interface>, Interface> {
  using Base = CRemoteObject<CRemoteClient<Interface>, Interface>;

 public:
  explicit CRemoteClient(CRemoteHandle handle) : Base(std::move(handle)) {}
};

/// Writes the image of the service object into the file bstrTiffPath: the
/// service writes only into a descriptor the client opened, never to a path,
/// so the file is created with the rights of whoever asks for the copy.
HRESULT RemoteCopyTiff(CRemoteBinding& binding, BSTR bstrTiffPath);

/// An incoming job or message.
template <class Interface>
class CRemoteImageClient final : public CRemoteObject<CRemoteImageClient<Interface>, Interface> {
  using Base = CRemoteObject<CRemoteImageClient<Interface>, Interface>;

 public:
  explicit CRemoteImageClient(CRemoteHandle handle) : Base(std::move(handle)) {}

  HRESULT raw_CopyTiff(BSTR bstrTiffPath) override { return RemoteCopyTiff(this->m_remote, bstrTiffPath); }
};

template <class Interface>
struct CRemoteClass {
  using Type = CRemoteClient<Interface>;
};

/// The Outbox. Its Refresh reloads only the settings (Retries), which GetJob
/// and GetJobs never read: the service looks its jobs up as they are. So a
/// Refresh waits for the next member that reads or writes the settings or
/// saves them, and goes ahead of it. The Outbox that came with Connect is
/// shared by all who ask the folders for it; it starts with a Refresh due, so
/// that it holds the settings of the moment it was asked for, as a queue
/// obtained anew does. While fault rules are in force Refresh goes at once.
class CRemoteOutboxClient final : public CRemoteObject<CRemoteOutboxClient, IFaxOutgoingQueue> {
  using Base = CRemoteObject<CRemoteOutboxClient, IFaxOutgoingQueue>;

 public:
  explicit CRemoteOutboxClient(CRemoteHandle handle)
      : Base(std::move(handle)), m_bRefreshDue(m_remote.Handle().bDelivered) {}

  HRESULT raw_Refresh() override {
    const CRemoteHandle& handle = m_remote.Handle();
    if (handle.pConnection->AnswersLocally(handle.nSession)) {
      m_bRefreshDue = true;
      return S_OK;
    }
    HRESULT hr = Base::raw_Refresh();
    if (SUCCEEDED(hr)) m_bRefreshDue = false;
    return hr;
  }
  HRESULT get_Retries(LONG* p) override {
    HRESULT hr = RefreshIfDue();
    return FAILED(hr) ? hr : Base::get_Retries(p);
  }
  HRESULT put_Retries(LONG l) override {
    HRESULT hr = RefreshIfDue();
    return FAILED(hr) ? hr : Base::put_Retries(l);
  }
  HRESULT raw_Save() override {
    HRESULT hr = RefreshIfDue();
    return FAILED(hr) ? hr : Base::raw_Save();
  }

 private:
  HRESULT RefreshIfDue() {
    if (!m_bRefreshDue) return S_OK;
    HRESULT hr = m_remote.Method("Refresh");
    if (SUCCEEDED(hr)) m_bRefreshDue = false;
    return FAILED(hr) ? hr : S_OK;
  }

  bool m_bRefreshDue;
};
template <>
struct CRemoteClass<IFaxOutgoingQueue> {
  using Type = CRemoteOutboxClient;
};

/// A message iterator: AtEOF, Message and MoveNext answer from the batches
/// of snapshots the service hands over.
template <class Interface, class MessageInterface>
class CRemoteIteratorClient final
    : public CRemoteObject<CRemoteIteratorClient<Interface, MessageInterface>, Interface> {
  using Base = CRemoteObject<CRemoteIteratorClient<Interface, MessageInterface>, Interface>;

 public:
  explicit CRemoteIteratorClient(CRemoteHandle handle) : Base(std::move(handle)) {}

  HRESULT get_AtEOF(VARIANT_BOOL* p) override { return m_prefetch.AtEOF(p); }
  HRESULT get_Message(MessageInterface** pp) override {
    return m_prefetch.template Message<typename CRemoteClass<MessageInterface>::Type>(pp);
  }
  HRESULT raw_MoveNext() override { return m_prefetch.MoveNext(); }

 private:
  CRemotePrefetch m_prefetch{this->m_remote};
};
template <>
struct CRemoteClass<IFaxOutgoingMessageIterator> {
  using Type = CRemoteIteratorClient<IFaxOutgoingMessageIterator, IFaxOutgoingMessage>;
};
template <>
struct CRemoteClass<IFaxIncomingMessageIterator> {
  using Type = CRemoteIteratorClient<IFaxIncomingMessageIterator, IFaxIncomingMessage>;
};
template <>
struct CRemoteClass<IFaxIncomingJob> {
  using Type = CRemoteImageClient<IFaxIncomingJob>;
};
template <>
struct CRemoteClass<IFaxIncomingMessage> {
  using Type = CRemoteImageClient<IFaxIncomingMessage>;
};
