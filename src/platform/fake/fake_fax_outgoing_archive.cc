/*
 * Answers for Sent Items from the service's own list, so a deletion through one message object
 * shows in later lookups and new iterators.
 */
#include "platform/fake/fake_fax_outgoing_archive.h"

HRESULT CFakeFaxOutgoingMessage::raw_Delete() {
  // Deletion compares the stored ID text exactly, whereas raw_GetMessage compares numbers; a
  // second Delete of the same message fails with FAX_E_MESSAGE_NOT_FOUND.
  return RemoveFromFolder("Delete", m_pService->SentItems(),
                          L"The Sent Items folder holds no message ");
}

HRESULT CFakeFaxOutgoingArchive::raw_GetMessages(
    LONG lPrefetchSize, IFaxOutgoingMessageIterator** ppOutgoingMessageIterator) {
  return GetFolderCopy<CFakeFaxOutgoingMessageIterator>(
      "GetMessages", std::to_wstring(lPrefetchSize), m_pService->SentItems(),
      ppOutgoingMessageIterator, lPrefetchSize >= 1);
}

HRESULT CFakeFaxOutgoingArchive::raw_GetMessage(BSTR bstrMessageId,
                                                IFaxOutgoingMessage** ppOutgoingMessage) {
  return GetFolderItem<CFakeFaxOutgoingMessage>("GetMessage", m_pService->SentItems(),
                                                L"Sent Items", bstrMessageId, ppOutgoingMessage);
}
