// IFaxFolders: the way from a server to its four folders.
#pragma once

#include "platform/com/comdef.h"
#include "platform/faxcomex/fax_enums.h"
#include "platform/faxcomex/fax_outgoing_queue.h"
#include "platform/faxcomex/fax_outgoing_archive.h"
#include "platform/faxcomex/fax_incoming_queue.h"
#include "platform/faxcomex/fax_incoming_archive.h"

struct IFaxFolders;

_COM_SMARTPTR_TYPEDEF(IFaxFolders, __uuidof(IFaxFolders));

/// The four fax folders of a server.
struct IFaxFolders : IDispatch {
  // Throwing wrappers: a negative HRESULT raises _com_error.
  IFaxOutgoingQueuePtr GetOutgoingQueue();
  IFaxIncomingQueuePtr GetIncomingQueue();
  IFaxIncomingArchivePtr GetIncomingArchive();
  IFaxOutgoingArchivePtr GetOutgoingArchive();

  // Raw members.
  virtual HRESULT get_OutgoingQueue(IFaxOutgoingQueue** ppOutgoingQueue) = 0;
  virtual HRESULT get_IncomingQueue(IFaxIncomingQueue** ppIncomingQueue) = 0;
  virtual HRESULT get_IncomingArchive(IFaxIncomingArchive** ppIncomingArchive) = 0;
  virtual HRESULT get_OutgoingArchive(IFaxOutgoingArchive** ppOutgoingArchive) = 0;

 protected:
  ~IFaxFolders() = default;
};
DECLARE_INTERFACE_UUID(IFaxFolders, "2600fe5b-7680-43e7-9b6c-feaa8292db4f")

// Wrapper bodies, after the IIDs they raise errors with.

inline IFaxOutgoingQueuePtr IFaxFolders::GetOutgoingQueue() {
  IFaxOutgoingQueue* pResult = nullptr;
  HRESULT hr = get_OutgoingQueue(&pResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxFolders));
  return IFaxOutgoingQueuePtr(pResult, false);
}
inline IFaxIncomingQueuePtr IFaxFolders::GetIncomingQueue() {
  IFaxIncomingQueue* pResult = nullptr;
  HRESULT hr = get_IncomingQueue(&pResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxFolders));
  return IFaxIncomingQueuePtr(pResult, false);
}
inline IFaxIncomingArchivePtr IFaxFolders::GetIncomingArchive() {
  IFaxIncomingArchive* pResult = nullptr;
  HRESULT hr = get_IncomingArchive(&pResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxFolders));
  return IFaxIncomingArchivePtr(pResult, false);
}
inline IFaxOutgoingArchivePtr IFaxFolders::GetOutgoingArchive() {
  IFaxOutgoingArchive* pResult = nullptr;
  HRESULT hr = get_OutgoingArchive(&pResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxFolders));
  return IFaxOutgoingArchivePtr(pResult, false);
}
