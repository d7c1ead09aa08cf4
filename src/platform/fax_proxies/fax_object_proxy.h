// The fax proxies made for the objects that members give: one class
// template for the interfaces whose members all go to the service as they
// are, and one for the two whose CopyTiff opens the file in the client.
#pragma once

#include <memory>

#include "platform/fax_proxies/remote_object.h"
#include "platform/fax_proxies/remote_prefetch.h"

template <class Interface>
class CFaxObjectProxy final : public CRemoteObject<CFaxObjectProxy<Interface>, Interface> {
  using Base = CRemoteObject<CFaxObjectProxy<Interface>, Interface>;

 public:
  explicit CFaxObjectProxy(CRemoteHandle handle) : Base(std::move(handle)) {}
};

/// Writes the image of the service object into the file bstrTiffPath: the
/// service writes only into a descriptor the client opened, never to a path,
/// so the file is created with the rights of whoever asks for the copy.
HRESULT RemoteCopyTiff(CRemoteBinding& binding, BSTR bstrTiffPath);

/// An incoming job or message.
template <class Interface>
class CFaxImageProxy final : public CRemoteObject<CFaxImageProxy<Interface>, Interface> {
  using Base = CRemoteObject<CFaxImageProxy<Interface>, Interface>;

 public:
  explicit CFaxImageProxy(CRemoteHandle handle) : Base(std::move(handle)) {}

  HRESULT raw_CopyTiff(BSTR bstrTiffPath) override { return RemoteCopyTiff(this->m_remote, bstrTiffPath); }
};

template <class Interface>
struct CFaxProxyClass {
  using Type = CFaxObjectProxy<Interface>;
};

/// The Outbox. The one that came with Connect is shared by all who ask the
/// folders for it, and its jobs are looked up as they are; but its settings
/// (Retries) are each holder's own until Save, and stay as they were when it
/// was obtained until Refresh, as those of a queue obtained anew. So a holder
/// takes them from the fault page when it is made and at Refresh, and reads
/// and writes them itself; Save gives them to a queue of the holder's own and
/// saves that. While fault rules are in force, or once the connection ended,
/// every member goes to the service, through that queue for the settings. A
/// page without settings leaves them to that queue from the first member
/// that needs them.
class CRemoteOutboxClient final : public CRemoteObject<CRemoteOutboxClient, IFaxOutgoingQueue> {
  using Base = CRemoteObject<CRemoteOutboxClient, IFaxOutgoingQueue>;

 public:
  explicit CRemoteOutboxClient(CRemoteHandle handle) : Base(std::move(handle)) { HoldPublishedSettings(); }

  HRESULT raw_Refresh() override;
  HRESULT get_Retries(LONG* p) override;
  HRESULT put_Retries(LONG l) override;
  HRESULT raw_Save() override;

 private:
  /// The binding that holds the settings: this object's own, or the queue got for them.
  HRESULT Settings(CRemoteBinding** ppBinding);
  /// Takes the settings the page shows, for an Outbox that came with Connect.
  void HoldPublishedSettings();
  /// Whether the settings held here answer, without the service.
  bool AnswersHere() const;

  std::unique_ptr<CRemoteBinding> m_pSettings;
  bool m_bHeld = false;
  LONG m_lRetries = 0;
};
template <>
struct CFaxProxyClass<IFaxOutgoingQueue> {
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
    return m_prefetch.template Message<typename CFaxProxyClass<MessageInterface>::Type>(pp);
  }
  HRESULT raw_MoveNext() override { return m_prefetch.MoveNext(); }

 private:
  CRemotePrefetch m_prefetch{this->m_remote};
};
template <>
struct CFaxProxyClass<IFaxOutgoingMessageIterator> {
  using Type = CRemoteIteratorClient<IFaxOutgoingMessageIterator, IFaxOutgoingMessage>;
};
template <>
struct CFaxProxyClass<IFaxIncomingMessageIterator> {
  using Type = CRemoteIteratorClient<IFaxIncomingMessageIterator, IFaxIncomingMessage>;
};
template <>
struct CFaxProxyClass<IFaxIncomingJob> {
  using Type = CFaxImageProxy<IFaxIncomingJob>;
};
template <>
struct CFaxProxyClass<IFaxIncomingMessage> {
  using Type = CFaxImageProxy<IFaxIncomingMessage>;
};
