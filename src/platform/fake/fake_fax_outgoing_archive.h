// The fake Sent Items: archive, iterator and messages. Iterators walk a copy
// of Sent Items as it was when they were made.
#pragma once

#include <string>
#include <string_view>

#include "platform/fake/fake_fax_message_iterator.h"
#include "platform/fake/fake_fax_object.h"

class CFakeFaxOutgoingMessage final
    : public CFakeFaxObject<CFakeFaxOutgoingMessage, IFaxOutgoingMessage> {
 public:
  static constexpr std::string_view kInterface = "IFaxOutgoingMessage";
  using Data = CFakeOutgoingMessageData;
  CFakeFaxOutgoingMessage(CFakeFaxService* pService, const Data& data)
      : CFakeFaxObject(pService, data.Id), m_data(data) {}

  HRESULT get_Id(BSTR* p) override { return GetText("get_Id", p, m_data.Id); }
  HRESULT get_SubmissionId(BSTR* p) override {
    return GetText("get_SubmissionId", p, m_data.SubmissionId);
  }
  HRESULT get_Subject(BSTR* p) override { return GetText("get_Subject", p, m_data.Subject); }
  HRESULT get_DocumentName(BSTR* p) override {
    return GetText("get_DocumentName", p, m_data.DocumentName);
  }
  HRESULT get_Retries(LONG* p) override { return GetValue("get_Retries", p, m_data.Retries); }
  HRESULT get_Pages(LONG* p) override { return GetValue("get_Pages", p, m_data.Pages); }
  HRESULT get_Size(LONG* p) override { return GetValue("get_Size", p, m_data.Size); }
  HRESULT get_OriginalScheduledTime(DATE* p) override {
    return GetValue("get_OriginalScheduledTime", p, m_data.OriginalScheduledTime);
  }
  HRESULT get_SubmissionTime(DATE* p) override {
    return GetValue("get_SubmissionTime", p, m_data.SubmissionTime);
  }
  HRESULT get_Priority(FAX_PRIORITY_TYPE_ENUM* p) override {
    return GetEnum("get_Priority", p, m_data.Priority);
  }
  HRESULT get_DeviceName(BSTR* p) override {
    return GetText("get_DeviceName", p, m_data.DeviceName);
  }
  HRESULT get_TransmissionStart(DATE* p) override {
    return GetValue("get_TransmissionStart", p, m_data.TransmissionStart);
  }
  HRESULT get_TransmissionEnd(DATE* p) override {
    return GetValue("get_TransmissionEnd", p, m_data.TransmissionEnd);
  }
  HRESULT get_CSID(BSTR* p) override { return GetText("get_CSID", p, m_data.CSID); }
  HRESULT get_TSID(BSTR* p) override { return GetText("get_TSID", p, m_data.TSID); }
  HRESULT get_Recipient(IFaxRecipient** ppRecipient) override;
  HRESULT get_Sender(IFaxSender** ppSender) override;
  /// Takes the message out of Sent Items.
  HRESULT raw_Delete() override;

 private:
  Data m_data;
};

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
  explicit CFakeFaxOutgoingArchive(CFakeFaxService* pService) : CFakeFaxObject(pService, {}) {}

  HRESULT raw_GetMessages(LONG lPrefetchSize,
                          IFaxOutgoingMessageIterator** ppOutgoingMessageIterator) override;
  HRESULT raw_GetMessage(BSTR bstrMessageId, IFaxOutgoingMessage** ppOutgoingMessage) override;
};
