// The fake Inbox: archive, iterator and messages. Iterators walk a copy
// of the Inbox as it was when they were made.
#pragma once

#include <string>
#include <string_view>

#include "platform/fake/fake_fax_message_iterator.h"
#include "platform/fake/fake_fax_object.h"

class CFakeFaxIncomingMessage final
    : public CFakeFaxObject<CFakeFaxIncomingMessage, IFaxIncomingMessage> {
 public:
  static constexpr std::string_view kInterface = "IFaxIncomingMessage";
  using Data = CFakeIncomingMessageData;
  CFakeFaxIncomingMessage(CFakeFaxService* pService, const Data& data)
      : CFakeFaxObject(pService, data.Id), m_data(data) {}

  HRESULT get_Id(BSTR* p) override { return GetText("get_Id", p, m_data.Id); }
  HRESULT get_Pages(LONG* p) override { return GetValue("get_Pages", p, m_data.Pages); }
  HRESULT get_Size(LONG* p) override { return GetValue("get_Size", p, m_data.Size); }
  HRESULT get_DeviceName(BSTR* p) override {
    return GetText("get_DeviceName", p, m_data.DeviceName);
  }
  HRESULT get_Retries(LONG* p) override { return GetValue("get_Retries", p, m_data.Retries); }
  HRESULT get_TransmissionStart(DATE* p) override {
    return GetValue("get_TransmissionStart", p, m_data.TransmissionStart);
  }
  HRESULT get_TransmissionEnd(DATE* p) override {
    return GetValue("get_TransmissionEnd", p, m_data.TransmissionEnd);
  }
  HRESULT get_CSID(BSTR* p) override { return GetText("get_CSID", p, m_data.CSID); }
  HRESULT get_TSID(BSTR* p) override { return GetText("get_TSID", p, m_data.TSID); }
  HRESULT get_CallerId(BSTR* p) override { return GetText("get_CallerId", p, m_data.CallerId); }
  HRESULT get_RoutingInformation(BSTR* p) override {
    return GetText("get_RoutingInformation", p, m_data.RoutingInformation);
  }
  /// Takes the message out of the Inbox.
  HRESULT raw_Delete() override;
  /// Writes the message's TiffImage to the file.
  HRESULT raw_CopyTiff(BSTR bstrTiffPath) override;

 private:
  Data m_data;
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
