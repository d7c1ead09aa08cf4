// What the fake jobs and messages share: each is a copy of an entry of its
// folder as it was when the object was obtained, known to rules and the call
// log by the entry's Id.
#pragma once

#include "platform/fake/fake_fax_document.h"
#include "platform/fake/fake_fax_object.h"

/// Derived answers the properties of its interface's list from Fields(), a
/// copy of the Data of its entry.
template <class Derived, class Interface, class TData>
class CFakeFaxFolderItem : public CFakeFaxObject<Derived, Interface> {
 public:
  using Data = TData;
  CFakeFaxFolderItem(CFakeFaxService* pService, const Data& data)
      : CFakeFaxObject<Derived, Interface>(pService, data.Id), m_data(data) {}

 protected:
  Data& Fields() { return m_data; }

  Data m_data;
};

/// A job of the Outbox or a fax of Sent Items, which gives copies of its
/// recipient and sender.
template <class Derived, class Interface, class TData>
class CFakeFaxOutgoingItem : public CFakeFaxFolderItem<Derived, Interface, TData> {
 public:
  using CFakeFaxFolderItem<Derived, Interface, TData>::CFakeFaxFolderItem;

  HRESULT get_Recipient(IFaxRecipient** ppRecipient) override {
    return this->template GetNew<CFakeFaxRecipient>("get_Recipient", ppRecipient, this->m_pService,
                                                    this->m_strId, this->m_data.Recipient);
  }
  HRESULT get_Sender(IFaxSender** ppSender) override {
    return this->template GetNew<CFakeFaxSender>("get_Sender", ppSender, this->m_pService,
                                                 this->m_strId, this->m_data.Sender);
  }
};
