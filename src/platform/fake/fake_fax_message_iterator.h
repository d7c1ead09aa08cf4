// CFakeFaxMessageIterator: the message iterator of either fake archive, which
// walks a copy of the archive as it was when the iterator was made.
#pragma once

#include <list>
#include <string_view>
#include <vector>

#include "platform/fake/fake_fax_object.h"

/// Implements Interface (IFaxIncomingMessageIterator,
/// IFaxOutgoingMessageIterator), whose messages are IMessage objects of class
/// Message, made from a Message::Data. Past the last message, Message and
/// MoveNext fail with ERROR_NO_MORE_ITEMS. Derived names its interface in
/// kInterface as every fake object does.
template <class Derived, class Interface, class IMessage, class Message>
class CFakeFaxMessageIterator : public CFakeFaxObject<Derived, Interface> {
 public:
  CFakeFaxMessageIterator(CFakeFaxService* pService,
                          const std::list<typename Message::Data>& archive)
      : CFakeFaxObject<Derived, Interface>(pService, {}),
        m_messages(archive.begin(), archive.end()) {}

  HRESULT get_AtEOF(VARIANT_BOOL* p) override {
    return this->GetValue("get_AtEOF", p, AtEOF() ? VARIANT_TRUE : VARIANT_FALSE);
  }
  HRESULT get_Message(IMessage** ppMessage) override {
    return this->GetInterface("get_Message", ppMessage, [&](IMessage** pp) {
      if (AtEOF()) return PastTheEnd();
      *pp = new Message(this->m_pService, m_messages[m_nPosition]);
      return S_OK;
    });
  }
  HRESULT raw_MoveNext() override {
    return this->Method("MoveNext", {}, [&] {
      if (AtEOF()) return PastTheEnd();
      ++m_nPosition;
      return S_OK;
    });
  }

 private:
  bool AtEOF() const { return m_nPosition >= m_messages.size(); }
  HRESULT PastTheEnd() {
    return this->Error(HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS),
                       L"the iterator is past the last message");
  }

  std::vector<typename Message::Data> m_messages;
  size_t m_nPosition = 0;
};
