// Client objects of the four fax folders with their job collections and
// message iterators.
#pragma once

#include "platform/faxcomex/fax_folders.h"
#include "platform/faxproxy/fax_job_proxies.h"
#include "platform/faxproxy/remote_object.h"
#include "platform/faxproxy/remote_prefetch.h"

// Entry point to the four folders. The class passes itself and its COM interface to CRemoteObject,
// a pattern that all proxies of this header follow.
class CFaxFoldersProxy final : public CRemoteObject<CFaxFoldersProxy, IFaxFolders> {
 public:
  static constexpr LPCWSTR kSource = L"FaxComEx.FaxFolders";
  // The handle is moved into the base, which holds all the state: this class adds no data member.
  explicit CFaxFoldersProxy(CRemoteHandle handle) : CRemoteObject(std::move(handle)) {}

  HRESULT get_OutgoingQueue(IFaxOutgoingQueue** pp) override;
  HRESULT get_IncomingQueue(IFaxIncomingQueue** pp) override;
  HRESULT get_IncomingArchive(IFaxIncomingArchive** pp) override;
  HRESULT get_OutgoingArchive(IFaxOutgoingArchive** pp) override;
};

// Keeps neither a count nor a list of jobs itself: Count and Item both go through the base to the
// remote collection. A caller that loops from Count to Item therefore relies on the remote side
// for a steady numbering.
class CFaxOutgoingJobsProxy final
    : public CRemoteObject<CFaxOutgoingJobsProxy, IFaxOutgoingJobs> {
 public:
  static constexpr LPCWSTR kSource = L"FaxComEx.FaxOutgoingJobs";
  explicit CFaxOutgoingJobsProxy(CRemoteHandle handle) : CRemoteObject(std::move(handle)) {}

  HRESULT get_Count(LONG* p) override { return Long("Count", p); }
  HRESULT get_Item(VARIANT vIndex, IFaxOutgoingJob** pp) override;
};

// Forwards settings and job lookups of the outgoing queue. Writing Retries, Save and Refresh are
// separate requests: no method here saves after a write or refreshes before a read, so that order
// is up to the caller.
class CFaxOutgoingQueueProxy final
    : public CRemoteObject<CFaxOutgoingQueueProxy, IFaxOutgoingQueue> {
 public:
  static constexpr LPCWSTR kSource = L"FaxComEx.FaxOutgoingQueue";
  explicit CFaxOutgoingQueueProxy(CRemoteHandle handle) : CRemoteObject(std::move(handle)) {}

  HRESULT get_Retries(LONG* p) override { return Long("Retries", p); }
  // Uses the same property name as the getter; the two must stay alike to reach one remote
  // property.
  HRESULT put_Retries(LONG l) override { return PutLong("Retries", l); }
  HRESULT raw_Refresh() override { return Method("Refresh"); }
  HRESULT raw_Save() override { return Method("Save"); }
  HRESULT raw_GetJobs(IFaxOutgoingJobs** pp) override;
  HRESULT raw_GetJob(BSTR bstrJobId, IFaxOutgoingJob** pp) override;
};

// Walks the messages of the outgoing archive. Its three methods all work on m_prefetch, so
// position and end of the list are kept in a single place.
class CFaxOutgoingMessageIteratorProxy final
    : public CRemoteObject<CFaxOutgoingMessageIteratorProxy, IFaxOutgoingMessageIterator> {
 public:
  static constexpr LPCWSTR kSource = L"FaxComEx.FaxOutgoingMessageIterator";
  explicit CFaxOutgoingMessageIteratorProxy(CRemoteHandle handle)
      : CRemoteObject(std::move(handle)) {}

  // AtEOF and MoveNext do not depend on the message class and are inline; get_Message has to name
  // the proxy class to create and is defined in the source file.
  HRESULT get_AtEOF(VARIANT_BOOL* p) override { return m_prefetch.AtEOF(p); }
  HRESULT get_Message(IFaxOutgoingMessage** pp) override;
  HRESULT raw_MoveNext() override { return m_prefetch.MoveNext(); }

 private:
  // Base classes are constructed before members, so m_remote already holds the handle when the
  // prefetch is built from it. Moving this set-up ahead of the base is not possible.
  CRemotePrefetch m_prefetch{m_remote};
};

// Offers two ways to a message: an iterator over the archive, or a direct lookup by id that needs
// no iterator.
class CFaxOutgoingArchiveProxy final
    : public CRemoteObject<CFaxOutgoingArchiveProxy, IFaxOutgoingArchive> {
 public:
  static constexpr LPCWSTR kSource = L"FaxComEx.FaxOutgoingArchive";
  explicit CFaxOutgoingArchiveProxy(CRemoteHandle handle) : CRemoteObject(std::move(handle)) {}

  HRESULT raw_GetMessages(LONG lPrefetchSize, IFaxOutgoingMessageIterator** pp) override;
  HRESULT raw_GetMessage(BSTR bstrMessageId, IFaxOutgoingMessage** pp) override;
};

// Counterpart of CFaxOutgoingJobsProxy with the same member names; the interface and the job class
// differ.
class CFaxIncomingJobsProxy final
    : public CRemoteObject<CFaxIncomingJobsProxy, IFaxIncomingJobs> {
 public:
  static constexpr LPCWSTR kSource = L"FaxComEx.FaxIncomingJobs";
  explicit CFaxIncomingJobsProxy(CRemoteHandle handle) : CRemoteObject(std::move(handle)) {}

  HRESULT get_Count(LONG* p) override { return Long("Count", p); }
  HRESULT get_Item(VARIANT vIndex, IFaxIncomingJob** pp) override;
};

// Smaller than the outgoing queue: it has no Retries to read or write and so no Save either.
class CFaxIncomingQueueProxy final
    : public CRemoteObject<CFaxIncomingQueueProxy, IFaxIncomingQueue> {
 public:
  static constexpr LPCWSTR kSource = L"FaxComEx.FaxIncomingQueue";
  explicit CFaxIncomingQueueProxy(CRemoteHandle handle) : CRemoteObject(std::move(handle)) {}

  HRESULT raw_Refresh() override { return Method("Refresh"); }
  HRESULT raw_GetJobs(IFaxIncomingJobs** pp) override;
  HRESULT raw_GetJob(BSTR bstrJobId, IFaxIncomingJob** pp) override;
};

// Same construction as the outgoing iterator, with incoming messages as the result. A change to
// how one of them steps belongs in CRemotePrefetch, where both take it from.
class CFaxIncomingMessageIteratorProxy final
    : public CRemoteObject<CFaxIncomingMessageIteratorProxy, IFaxIncomingMessageIterator> {
 public:
  static constexpr LPCWSTR kSource = L"FaxComEx.FaxIncomingMessageIterator";
  explicit CFaxIncomingMessageIteratorProxy(CRemoteHandle handle)
      : CRemoteObject(std::move(handle)) {}

  HRESULT get_AtEOF(VARIANT_BOOL* p) override { return m_prefetch.AtEOF(p); }
  HRESULT get_Message(IFaxIncomingMessage** pp) override;
  HRESULT raw_MoveNext() override { return m_prefetch.MoveNext(); }

 private:
  // Belongs to this iterator alone, so two iterators obtained from one archive have separate
  // prefetch objects.
  CRemotePrefetch m_prefetch{m_remote};
};

// Mirrors the outgoing archive: the prefetch size concerns the iterator, while raw_GetMessage
// fetches a single message by its id.
class CFaxIncomingArchiveProxy final
    : public CRemoteObject<CFaxIncomingArchiveProxy, IFaxIncomingArchive> {
 public:
  static constexpr LPCWSTR kSource = L"FaxComEx.FaxIncomingArchive";
  explicit CFaxIncomingArchiveProxy(CRemoteHandle handle) : CRemoteObject(std::move(handle)) {}

  HRESULT raw_GetMessages(LONG lPrefetchSize, IFaxIncomingMessageIterator** pp) override;
  HRESULT raw_GetMessage(BSTR bstrMessageId, IFaxIncomingMessage** pp) override;
};
