/*
 * Serves Sent Items from the list held by the fake fax service. The archive either looks up one
 * message by ID or fills an iterator with the whole list, and both ways end in message objects
 * that carry the service pointer, through which a message can later remove itself from the live
 * list. An iterator walks its own snapshot, so a message deleted meanwhile still comes up in it.
 */
#include "platform/faxcomex/fake_fax_outgoing_archive.h"

#include "platform/faxcomex/fake_fax_document.h"

HRESULT CFakeFaxOutgoingMessage::get_Recipient(IFaxRecipient** ppRecipient) {
  return GetInterface("get_Recipient", ppRecipient, [&](IFaxRecipient** pp) {
    *pp = new CFakeFaxRecipient(m_pService, m_strId, m_data.Recipient);
    return S_OK;
  });
}

HRESULT CFakeFaxOutgoingMessage::get_Sender(IFaxSender** ppSender) {
  return GetInterface("get_Sender", ppSender, [&](IFaxSender** pp) {
    *pp = new CFakeFaxSender(m_pService, m_strId, m_data.Sender);
    return S_OK;
  });
}

// Deletes by ID from the live folder, not from an iterator's snapshot. Once the ID is gone from
// there, as after an earlier Delete, the answer is FAX_E_MESSAGE_NOT_FOUND.
HRESULT CFakeFaxOutgoingMessage::raw_Delete() {
  return Method("Delete", {}, [&] {
    return RemoveFakeFaxItem(m_pService->SentItems(), m_strId) ? S_OK
                                                               : Error(FAX_E_MESSAGE_NOT_FOUND);
  });
}

HRESULT CFakeFaxOutgoingMessageIterator::get_Message(IFaxOutgoingMessage** ppOutgoingMessage) {
  return GetInterface("get_Message", ppOutgoingMessage, [&](IFaxOutgoingMessage** pp) {
    if (m_nPosition >= m_messages.size()) return Error(HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS));
    *pp = new CFakeFaxOutgoingMessage(m_pService, m_messages[m_nPosition]);
    return S_OK;
  });
}

HRESULT CFakeFaxOutgoingMessageIterator::raw_MoveNext() {
  return Method("MoveNext", {}, [&] {
    // With two messages, the step from position 1 to 2 still succeeds and leaves the iterator at
    // its end; the MoveNext after that fails.
    if (m_nPosition >= m_messages.size()) return Error(HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS));
    ++m_nPosition;
    return S_OK;
  });
}

HRESULT CFakeFaxOutgoingArchive::raw_GetMessages(
    LONG lPrefetchSize, IFaxOutgoingMessageIterator** ppOutgoingMessageIterator) {
  return GetInterfaceFor(
      "GetMessages", {}, std::to_wstring(lPrefetchSize), ppOutgoingMessageIterator,
      [&](IFaxOutgoingMessageIterator** pp) {
        // The size is checked but not used further, since the snapshot takes in the whole folder:
        // 0 fails, while 1 and 500 give the same iterator.
        if (lPrefetchSize < 1) return Error(E_INVALIDARG);
        std::list<CFakeOutgoingMessageData>& folder = m_pService->SentItems();
        *pp = new CFakeFaxOutgoingMessageIterator(m_pService, {folder.begin(), folder.end()});
        return S_OK;
      });
}

HRESULT CFakeFaxOutgoingArchive::raw_GetMessage(BSTR bstrMessageId,
                                                IFaxOutgoingMessage** ppOutgoingMessage) {
  std::wstring strId = Text(bstrMessageId);
  return GetInterfaceFor(
      "GetMessage", strId, strId, ppOutgoingMessage, [&](IFaxOutgoingMessage** pp) {
        const CFakeOutgoingMessageData* pMessage = FindFakeFaxItem(m_pService->SentItems(), strId);
        if (pMessage == nullptr) return Error(FAX_E_MESSAGE_NOT_FOUND);
        *pp = new CFakeFaxOutgoingMessage(m_pService, *pMessage);
        return S_OK;
      });
}
