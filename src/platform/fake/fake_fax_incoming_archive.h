// The fake Inbox: archive, iterator and messages. Iterators walk a copy
// of the Inbox as it was when they were made.
#pragma once

#include <string>
#include <string_view>

#include "platform/fake/fake_fax_folder_item.h"
#include "platform/fake/fake_fax_message_iterator.h"
#include "platform/fake/fake_fax_object.h"

class CFakeFaxIncomingMessage final
    : public CFakeFaxFolderItem<CFakeFaxIncomingMessage, IFaxIncomingMessage,
                                CFakeIncomingMessageData> {
 public:
  static constexpr std::string_view kInterface = "IFaxIncomingMessage";
  using CFakeFaxFolderItem::CFakeFaxFolderItem;

#include "platform/fake/fake_fax_properties.inc"
#include "service_protocol/fax_members/fax_incoming_message.def"
  /// Takes the message out of the Inbox.
  HRESULT raw_Delete() override;
  /// Writes the message's TiffImage to the file.
  HRESULT raw_CopyTiff(BSTR bstrTiffPath) override;
};

class CFakeFaxIncomingMessageIterator final
    : public CFakeFaxMessageIterator<CFakeFaxIncomingMessageIterator, IFaxIncomingMessageIterator,
                                     IFaxIncomingMessage, CFakeFaxIncomingMessage> {
 public:
  static constexpr std::string_view kInterface = "IFaxIncomingMessageIterator";
  using CFakeFaxMessageIterator::CFakeFaxMessageIterator;
};

class CFakeFaxIncomingArchive final
    : public CFakeFaxObject<CFakeFaxIncomingArchive, IFaxIncomingArchive> {
 public:
  static constexpr std::string_view kInterface = "IFaxIncomingArchive";
  explicit CFakeFaxIncomingArchive(CFakeFaxService* pService) : CFakeFaxObject(pService, {}) {}

  HRESULT raw_GetMessages(LONG lPrefetchSize,
                          IFaxIncomingMessageIterator** ppIncomingMessageIterator) override;
  HRESULT raw_GetMessage(BSTR bstrMessageId, IFaxIncomingMessage** ppIncomingMessage) override;
};
