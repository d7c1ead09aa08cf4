/*
 * Connects the Inbox objects to the service's Inbox list through shared helpers, which let a
 * programmed result decide a call before the list is touched.
 */
#include "platform/fake/fake_fax_incoming_archive.h"

HRESULT CFakeFaxIncomingMessage::raw_CopyTiff(BSTR bstrTiffPath) {
  return WriteImage(bstrTiffPath, m_data.TiffImage);
}

HRESULT CFakeFaxIncomingMessage::raw_Delete() {
  return RemoveFromFolder("Delete", m_pService->Inbox(), L"The Inbox folder holds no message ");
}

HRESULT CFakeFaxIncomingArchive::raw_GetMessages(
    LONG lPrefetchSize, IFaxIncomingMessageIterator** ppIncomingMessageIterator) {
  // A prefetch size of 0 still reaches the behaviour table and fails with E_INVALIDARG only when
  // no rule decides the call. A valid size does not limit the copy.
  return GetFolderCopy<CFakeFaxIncomingMessageIterator>(
      "GetMessages", std::to_wstring(lPrefetchSize), m_pService->Inbox(), ppIncomingMessageIterator,
      lPrefetchSize >= 1);
}

HRESULT CFakeFaxIncomingArchive::raw_GetMessage(BSTR bstrMessageId,
                                                IFaxIncomingMessage** ppIncomingMessage) {
  return GetFolderItem<CFakeFaxIncomingMessage>("GetMessage", m_pService->Inbox(), L"Inbox",
                                                bstrMessageId, ppIncomingMessage);
}
