/*
 * Serves the incoming archive from the service's Inbox list. GetMessages puts the current entries
 * into an iterator that hands out message objects one at a time, and GetMessage looks a single one
 * up by ID. Reading goes by the data a message object was made with, while Delete goes back to the
 * live list.
 */
#include "platform/faxcomex/fake_fax_incoming_archive.h"

HRESULT CFakeFaxIncomingMessage::raw_CopyTiff(BSTR bstrTiffPath) {
  std::wstring strPath = Text(bstrTiffPath);
  return Method("CopyTiff", strPath, [&] { return WriteFakeFaxImage(strPath, m_data.TiffImage); });
}

HRESULT CFakeFaxIncomingMessage::raw_Delete() {
  return Method("Delete", {}, [&] {
    // Removal is by ID, so a second Delete of the same message finds nothing and fails.
    return RemoveFakeFaxItem(m_pService->Inbox(), m_strId) ? S_OK : Error(FAX_E_MESSAGE_NOT_FOUND);
  });
}

HRESULT CFakeFaxIncomingMessageIterator::get_Message(IFaxIncomingMessage** ppIncomingMessage) {
  return GetInterface("get_Message", ppIncomingMessage, [&](IFaxIncomingMessage** pp) {
    if (m_nPosition >= m_messages.size()) return Error(HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS));
    *pp = new CFakeFaxIncomingMessage(m_pService, m_messages[m_nPosition]);
    return S_OK;
  });
}

HRESULT CFakeFaxIncomingMessageIterator::raw_MoveNext() {
  return Method("MoveNext", {}, [&] {
    // A position equal to the size is the end. With two messages, MoveNext goes from 0 to 1 and
    // from 1 to 2, and is refused after that.
    if (m_nPosition >= m_messages.size()) return Error(HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS));
    ++m_nPosition;
    return S_OK;
  });
}

HRESULT CFakeFaxIncomingArchive::raw_GetMessages(
    LONG lPrefetchSize, IFaxIncomingMessageIterator** ppIncomingMessageIterator) {
  return GetInterfaceFor(
      "GetMessages", {}, std::to_wstring(lPrefetchSize), ppIncomingMessageIterator,
      [&](IFaxIncomingMessageIterator** pp) {
        // Values below 1 are refused, but the size does not limit the result: the iterator gets
        // the whole folder.
        if (lPrefetchSize < 1) return Error(E_INVALIDARG);
        std::list<CFakeIncomingMessageData>& folder = m_pService->Inbox();
        *pp = new CFakeFaxIncomingMessageIterator(m_pService, {folder.begin(), folder.end()});
        return S_OK;
      });
}

HRESULT CFakeFaxIncomingArchive::raw_GetMessage(BSTR bstrMessageId,
                                                IFaxIncomingMessage** ppIncomingMessage) {
  std::wstring strId = Text(bstrMessageId);
  return GetInterfaceFor(
      "GetMessage", strId, strId, ppIncomingMessage, [&](IFaxIncomingMessage** pp) {
        const CFakeIncomingMessageData* pMessage = FindFakeFaxItem(m_pService->Inbox(), strId);
        if (pMessage == nullptr) return Error(FAX_E_MESSAGE_NOT_FOUND);
        *pp = new CFakeFaxIncomingMessage(m_pService, *pMessage);
        return S_OK;
      });
}
