/*
 * Turns calls on the client side of the fax folders into remote calls that return further objects.
 * The methods pass their arguments and the caller's out pointer to Object or Item of the
 * CRemoteObject base, and the template argument picks the client class for the result. Control
 * goes from the folders object to a queue or archive, then to a job or message, either directly by
 * ID or through a collection or iterator.
 */
#include "platform/faxcomex/fax_folder_clients.h"

using faxservice::CValue;

// The string is the property's bare name, without the get_ of the C++ method; methods likewise
// drop their raw_. A changed name needs a matching template argument, as nothing here ties the two
// together.
HRESULT CFaxFoldersClient::get_OutgoingQueue(IFaxOutgoingQueue** pp) {
  return Object<CFaxOutgoingQueueClient>("OutgoingQueue", {}, pp);
}

HRESULT CFaxFoldersClient::get_IncomingQueue(IFaxIncomingQueue** pp) {
  return Object<CFaxIncomingQueueClient>("IncomingQueue", {}, pp);
}

HRESULT CFaxFoldersClient::get_IncomingArchive(IFaxIncomingArchive** pp) {
  return Object<CFaxIncomingArchiveClient>("IncomingArchive", {}, pp);
}

HRESULT CFaxFoldersClient::get_OutgoingArchive(IFaxOutgoingArchive** pp) {
  return Object<CFaxOutgoingArchiveClient>("OutgoingArchive", {}, pp);
}

HRESULT CFaxOutgoingJobsClient::get_Item(VARIANT vIndex, IFaxOutgoingJob** pp) {
  return Item<CFaxOutgoingJobClient>(vIndex, pp);
}

HRESULT CFaxOutgoingQueueClient::raw_GetJobs(IFaxOutgoingJobs** pp) {
  return Object<CFaxOutgoingJobsClient>("GetJobs", {}, pp);
}

HRESULT CFaxOutgoingQueueClient::raw_GetJob(BSTR bstrJobId, IFaxOutgoingJob** pp) {
  return Object<CFaxOutgoingJobClient>("GetJob", {RemoteValueFromBstr(bstrJobId)}, pp);
}

HRESULT CFaxOutgoingMessageIteratorClient::get_Message(IFaxOutgoingMessage** pp) {
  return Object<CFaxOutgoingMessageClient>("Message", {}, pp);
}

HRESULT CFaxOutgoingArchiveClient::raw_GetMessages(LONG lPrefetchSize,
                                                   IFaxOutgoingMessageIterator** pp) {
  // The size is sent on as it is, even 0 or a negative one, so a range error can only come back as
  // the result of the call.
  return Object<CFaxOutgoingMessageIteratorClient>("GetMessages", {CValue::Int32(lPrefetchSize)},
                                                   pp);
}

HRESULT CFaxOutgoingArchiveClient::raw_GetMessage(BSTR bstrMessageId, IFaxOutgoingMessage** pp) {
  return Object<CFaxOutgoingMessageClient>("GetMessage", {RemoteValueFromBstr(bstrMessageId)}, pp);
}

HRESULT CFaxIncomingJobsClient::get_Item(VARIANT vIndex, IFaxIncomingJob** pp) {
  return Item<CFaxIncomingJobClient>(vIndex, pp);
}

HRESULT CFaxIncomingQueueClient::raw_GetJobs(IFaxIncomingJobs** pp) {
  return Object<CFaxIncomingJobsClient>("GetJobs", {}, pp);
}

HRESULT CFaxIncomingQueueClient::raw_GetJob(BSTR bstrJobId, IFaxIncomingJob** pp) {
  // An unknown ID is not noticed here; it shows in the HRESULT of the call.
  return Object<CFaxIncomingJobClient>("GetJob", {RemoteValueFromBstr(bstrJobId)}, pp);
}

HRESULT CFaxIncomingMessageIteratorClient::get_Message(IFaxIncomingMessage** pp) {
  return Object<CFaxIncomingMessageClient>("Message", {}, pp);
}

HRESULT CFaxIncomingArchiveClient::raw_GetMessages(LONG lPrefetchSize,
                                                   IFaxIncomingMessageIterator** pp) {
  return Object<CFaxIncomingMessageIteratorClient>("GetMessages", {CValue::Int32(lPrefetchSize)},
                                                   pp);
}

HRESULT CFaxIncomingArchiveClient::raw_GetMessage(BSTR bstrMessageId, IFaxIncomingMessage** pp) {
  return Object<CFaxIncomingMessageClient>("GetMessage", {RemoteValueFromBstr(bstrMessageId)}, pp);
}
