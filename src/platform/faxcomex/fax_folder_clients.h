// Client objects of the four fax folders with their job collections and
// message iterators.
#pragma once

#include "platform/faxcomex/fax_folders.h"
#include "platform/faxcomex/fax_job_clients.h"
#include "platform/faxcomex/remote_object.h"

// Client of the folders object, from which the queue and archive clients below are reached. Its
// getters are defined out of line because they name classes that are declared only further down.
class CFaxFoldersClient final : public CRemoteObject<CFaxFoldersClient, IFaxFolders> {
 public:
  static constexpr LPCWSTR kSource = L"FaxComEx.FaxFolders";
  // The handle holds a shared connection, a session and the number of the remote object. It comes
  // by value and is moved on, so the connection's reference count is not raised once more.
  explicit CFaxFoldersClient(CRemoteHandle handle) : CRemoteObject(std::move(handle)) {}

  HRESULT get_OutgoingQueue(IFaxOutgoingQueue** pp) override;
  HRESULT get_IncomingQueue(IFaxIncomingQueue** pp) override;
  HRESULT get_IncomingArchive(IFaxIncomingArchive** pp) override;
  HRESULT get_OutgoingArchive(IFaxOutgoingArchive** pp) override;
};

// Holds no jobs itself: Count and Item are separate calls on one remote collection. That
// collection keeps the jobs as they were when it was made, so a count read once stays right for
// the loop over the items.
class CFaxOutgoingJobsClient final
    : public CRemoteObject<CFaxOutgoingJobsClient, IFaxOutgoingJobs> {
 public:
  static constexpr LPCWSTR kSource = L"FaxComEx.FaxOutgoingJobs";
  explicit CFaxOutgoingJobsClient(CRemoteHandle handle) : CRemoteObject(std::move(handle)) {}

  HRESULT get_Count(LONG* p) override { return Long("Count", p); }
  // The index goes on as the VARIANT it came in, with no conversion or range check in this class.
  HRESULT get_Item(VARIANT vIndex, IFaxOutgoingJob** pp) override;
};

// Has no field for the retry count, so reading, writing, Refresh and Save each go on as a call of
// their own, in the order the caller makes them.
class CFaxOutgoingQueueClient final
    : public CRemoteObject<CFaxOutgoingQueueClient, IFaxOutgoingQueue> {
 public:
  static constexpr LPCWSTR kSource = L"FaxComEx.FaxOutgoingQueue";
  explicit CFaxOutgoingQueueClient(CRemoteHandle handle) : CRemoteObject(std::move(handle)) {}

  HRESULT get_Retries(LONG* p) override { return Long("Retries", p); }
  HRESULT put_Retries(LONG l) override { return PutLong("Retries", l); }
  HRESULT raw_Refresh() override { return Method("Refresh"); }
  HRESULT raw_Save() override { return Method("Save"); }
  HRESULT raw_GetJobs(IFaxOutgoingJobs** pp) override;
  HRESULT raw_GetJob(BSTR bstrJobId, IFaxOutgoingJob** pp) override;
};

// The position belongs to the remote iterator, not to this object. Callers test get_AtEOF, read
// get_Message, then call raw_MoveNext, and repeat.
class CFaxOutgoingMessageIteratorClient final
    : public CRemoteObject<CFaxOutgoingMessageIteratorClient, IFaxOutgoingMessageIterator> {
 public:
  static constexpr LPCWSTR kSource = L"FaxComEx.FaxOutgoingMessageIterator";
  explicit CFaxOutgoingMessageIteratorClient(CRemoteHandle handle)
      : CRemoteObject(std::move(handle)) {}

  // A true VARIANT_BOOL is -1, not 1, so test the result against VARIANT_FALSE.
  HRESULT get_AtEOF(VARIANT_BOOL* p) override { return Bool("AtEOF", p); }
  HRESULT get_Message(IFaxOutgoingMessage** pp) override;
  HRESULT raw_MoveNext() override { return Method("MoveNext"); }
};

// Gives two ways to sent messages: raw_GetMessages for a walk over the folder, raw_GetMessage for
// one whose ID is known.
class CFaxOutgoingArchiveClient final
    : public CRemoteObject<CFaxOutgoingArchiveClient, IFaxOutgoingArchive> {
 public:
  static constexpr LPCWSTR kSource = L"FaxComEx.FaxOutgoingArchive";
  explicit CFaxOutgoingArchiveClient(CRemoteHandle handle) : CRemoteObject(std::move(handle)) {}

  HRESULT raw_GetMessages(LONG lPrefetchSize, IFaxOutgoingMessageIterator** pp) override;
  HRESULT raw_GetMessage(BSTR bstrMessageId, IFaxOutgoingMessage** pp) override;
};

class CFaxIncomingJobsClient final
    : public CRemoteObject<CFaxIncomingJobsClient, IFaxIncomingJobs> {
 public:
  static constexpr LPCWSTR kSource = L"FaxComEx.FaxIncomingJobs";
  explicit CFaxIncomingJobsClient(CRemoteHandle handle) : CRemoteObject(std::move(handle)) {}

  HRESULT get_Count(LONG* p) override { return Long("Count", p); }
  HRESULT get_Item(VARIANT vIndex, IFaxIncomingJob** pp) override;
};

// Unlike the outgoing queue, this one has no retry count and no Save, so Refresh has no local
// value to reload and is just passed on.
class CFaxIncomingQueueClient final
    : public CRemoteObject<CFaxIncomingQueueClient, IFaxIncomingQueue> {
 public:
  static constexpr LPCWSTR kSource = L"FaxComEx.FaxIncomingQueue";
  explicit CFaxIncomingQueueClient(CRemoteHandle handle) : CRemoteObject(std::move(handle)) {}

  HRESULT raw_Refresh() override { return Method("Refresh"); }
  HRESULT raw_GetJobs(IFaxIncomingJobs** pp) override;
  HRESULT raw_GetJob(BSTR bstrJobId, IFaxIncomingJob** pp) override;
};

// Test get_AtEOF before the first get_Message too, since the Inbox may be empty and reading past
// the last message is an error.
class CFaxIncomingMessageIteratorClient final
    : public CRemoteObject<CFaxIncomingMessageIteratorClient, IFaxIncomingMessageIterator> {
 public:
  static constexpr LPCWSTR kSource = L"FaxComEx.FaxIncomingMessageIterator";
  explicit CFaxIncomingMessageIteratorClient(CRemoteHandle handle)
      : CRemoteObject(std::move(handle)) {}

  HRESULT get_AtEOF(VARIANT_BOOL* p) override { return Bool("AtEOF", p); }
  HRESULT get_Message(IFaxIncomingMessage** pp) override;
  HRESULT raw_MoveNext() override { return Method("MoveNext"); }
};

// Makes its calls under the same member names as CFaxOutgoingArchiveClient; the remote object
// behind the handle decides which folder answers.
class CFaxIncomingArchiveClient final
    : public CRemoteObject<CFaxIncomingArchiveClient, IFaxIncomingArchive> {
 public:
  static constexpr LPCWSTR kSource = L"FaxComEx.FaxIncomingArchive";
  explicit CFaxIncomingArchiveClient(CRemoteHandle handle) : CRemoteObject(std::move(handle)) {}

  HRESULT raw_GetMessages(LONG lPrefetchSize, IFaxIncomingMessageIterator** pp) override;
  HRESULT raw_GetMessage(BSTR bstrMessageId, IFaxIncomingMessage** pp) override;
};
