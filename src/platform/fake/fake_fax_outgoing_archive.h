// The fake Sent Items: archive, iterator and messages. Iterators walk a copy
// of Sent Items as it was when they were made.
#pragma once

#include <string>
#include <string_view>

#include "platform/fake/fake_fax_folder_item.h"
#include "platform/fake/fake_fax_message_iterator.h"
#include "platform/fake/fake_fax_object.h"

// One sent fax. The iterator makes a new object from its copied data on each get_Message, so two
// reads at the same position give two separate objects.
class CFakeFaxOutgoingMessage final
    : public CFakeFaxOutgoingItem<CFakeFaxOutgoingMessage, IFaxOutgoingMessage,
                                  CFakeOutgoingMessageData> {
 public:
  static constexpr std::string_view kInterface = "IFaxOutgoingMessage";
  using CFakeFaxOutgoingItem::CFakeFaxOutgoingItem;

#include "platform/fake/fake_fax_properties.inc"
#include "service_protocol/fax_members/fax_outgoing_message.def"
  /// Takes the message out of Sent Items.
  HRESULT raw_Delete() override;
};

// Supplies only the interface name and the types; position, copy and end test are in the base
// template. A step is logged as "IFaxOutgoingMessageIterator.MoveNext", the name a rule must use.
class CFakeFaxOutgoingMessageIterator final
    : public CFakeFaxMessageIterator<CFakeFaxOutgoingMessageIterator, IFaxOutgoingMessageIterator,
                                     IFaxOutgoingMessage, CFakeFaxOutgoingMessage> {
 public:
  static constexpr std::string_view kInterface = "IFaxOutgoingMessageIterator";
  using CFakeFaxMessageIterator::CFakeFaxMessageIterator;
};

class CFakeFaxOutgoingArchive final
    : public CFakeFaxObject<CFakeFaxOutgoingArchive, IFaxOutgoingArchive> {
 public:
  static constexpr std::string_view kInterface = "IFaxOutgoingArchive";
  // The empty ID means that the archive stands for no single message, so calls begun under its own
  // ID are logged without one.
  explicit CFakeFaxOutgoingArchive(CFakeFaxService* pService) : CFakeFaxObject(pService, {}) {}

  HRESULT raw_GetMessages(LONG lPrefetchSize,
                          IFaxOutgoingMessageIterator** ppOutgoingMessageIterator) override;
  HRESULT raw_GetMessage(BSTR bstrMessageId, IFaxOutgoingMessage** ppOutgoingMessage) override;
};
