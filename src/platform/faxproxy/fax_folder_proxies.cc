/*
 * Leads from one fax folder object to the next: from the folders to a queue or archive, from there
 * to a job collection or message iterator, and on to single jobs and messages. Apart from the
 * iterators, the methods name a member of the remote object and the proxy class for the answer,
 * and leave the call to the CRemoteObject base. An iterator takes its current message from its
 * prefetch member instead.
 */
#include "platform/faxproxy/fax_folder_proxies.h"

using faxservice::CValue;

// Defined here because CFaxOutgoingQueueProxy is declared after CFaxFoldersProxy in the header and
// could not be named in an inline body there. The same holds for the other three folders.
HRESULT CFaxFoldersProxy::get_OutgoingQueue(IFaxOutgoingQueue** pp) {
  return Object<CFaxOutgoingQueueProxy>("OutgoingQueue", {}, pp);
}

HRESULT CFaxFoldersProxy::get_IncomingQueue(IFaxIncomingQueue** pp) {
  return Object<CFaxIncomingQueueProxy>("IncomingQueue", {}, pp);
}

HRESULT CFaxFoldersProxy::get_IncomingArchive(IFaxIncomingArchive** pp) {
  return Object<CFaxIncomingArchiveProxy>("IncomingArchive", {}, pp);
}

HRESULT CFaxFoldersProxy::get_OutgoingArchive(IFaxOutgoingArchive** pp) {
  return Object<CFaxOutgoingArchiveProxy>("OutgoingArchive", {}, pp);
}

HRESULT CFaxOutgoingJobsProxy::get_Item(VARIANT vIndex, IFaxOutgoingJob** pp) {
  // The index is handed on as the VARIANT it came in; this method does not look at its type or
  // range.
  return Item<CFaxOutgoingJobProxy>(vIndex, pp);
}

HRESULT CFaxOutgoingQueueProxy::raw_GetJobs(IFaxOutgoingJobs** pp) {
  return Object<CFaxOutgoingJobsProxy>("GetJobs", {}, pp);
}

HRESULT CFaxOutgoingQueueProxy::raw_GetJob(BSTR bstrJobId, IFaxOutgoingJob** pp) {
  return Object<CFaxOutgoingJobProxy>("GetJob", {RemoteValueFromBstr(bstrJobId)}, pp);
}

// Reads from the same m_prefetch that answers AtEOF and MoveNext, so the three share one position.
HRESULT CFaxOutgoingMessageIteratorProxy::get_Message(IFaxOutgoingMessage** pp) {
  return m_prefetch.Message<CFaxOutgoingMessageProxy>(pp);
}

HRESULT CFaxOutgoingArchiveProxy::raw_GetMessages(LONG lPrefetchSize,
                                                   IFaxOutgoingMessageIterator** pp) {
  // The prefetch size travels as a 32-bit argument, just as the caller gave it. The iterator proxy
  // made for the answer then sets up a prefetch of its own.
  return Object<CFaxOutgoingMessageIteratorProxy>("GetMessages", {CValue::Int32(lPrefetchSize)},
                                                   pp);
}

HRESULT CFaxOutgoingArchiveProxy::raw_GetMessage(BSTR bstrMessageId, IFaxOutgoingMessage** pp) {
  return Object<CFaxOutgoingMessageProxy>("GetMessage", {RemoteValueFromBstr(bstrMessageId)}, pp);
}

HRESULT CFaxIncomingJobsProxy::get_Item(VARIANT vIndex, IFaxIncomingJob** pp) {
  return Item<CFaxIncomingJobProxy>(vIndex, pp);
}

HRESULT CFaxIncomingQueueProxy::raw_GetJobs(IFaxIncomingJobs** pp) {
  return Object<CFaxIncomingJobsProxy>("GetJobs", {}, pp);
}

HRESULT CFaxIncomingQueueProxy::raw_GetJob(BSTR bstrJobId, IFaxIncomingJob** pp) {
  // The member name is the same as for the outgoing queue; the remote object behind this proxy
  // decides which queue is searched.
  return Object<CFaxIncomingJobProxy>("GetJob", {RemoteValueFromBstr(bstrJobId)}, pp);
}

HRESULT CFaxIncomingMessageIteratorProxy::get_Message(IFaxIncomingMessage** pp) {
  return m_prefetch.Message<CFaxIncomingMessageProxy>(pp);
}

HRESULT CFaxIncomingArchiveProxy::raw_GetMessages(LONG lPrefetchSize,
                                                   IFaxIncomingMessageIterator** pp) {
  return Object<CFaxIncomingMessageIteratorProxy>("GetMessages", {CValue::Int32(lPrefetchSize)},
                                                   pp);
}

HRESULT CFaxIncomingArchiveProxy::raw_GetMessage(BSTR bstrMessageId, IFaxIncomingMessage** pp) {
  return Object<CFaxIncomingMessageProxy>("GetMessage", {RemoteValueFromBstr(bstrMessageId)}, pp);
}
