// The fake FaxDocument with its sender and recipients. Everything written to
// a document lands in its CFakeFaxDocumentData in the fake service.
#pragma once

#include <string>
#include <string_view>

#include "platform/fake/fake_fax_object.h"

/// A sender: of a document (writes change the document) or of a queued or
/// archived fax (a copy of its own).
class CFakeFaxSender final : public CFakeFaxObject<CFakeFaxSender, IFaxSender> {
 public:
  static constexpr std::string_view kInterface = "IFaxSender";
  /// pTarget: the document's sender; nullptr for a copy of data.
  CFakeFaxSender(CFakeFaxService* pService, std::wstring strId, const CFakeFaxSenderData& data,
                 CFakeFaxSenderData* pTarget = nullptr)
      : CFakeFaxObject(pService, std::move(strId)), m_own(data), m_pTarget(pTarget) {}

#include "platform/fake/fake_fax_properties.inc"
#include "service_protocol/fax_members/fax_sender.def"

 private:
  CFakeFaxSenderData& Fields() { return m_pTarget != nullptr ? *m_pTarget : m_own; }

  CFakeFaxSenderData m_own;
  CFakeFaxSenderData* m_pTarget;
};

/// A recipient: one of a document (writes change the document) or a copy.
class CFakeFaxRecipient final : public CFakeFaxObject<CFakeFaxRecipient, IFaxRecipient> {
 public:
  static constexpr std::string_view kInterface = "IFaxRecipient";
  /// pDocument: the document whose recipient nIndex (from 0) this is;
  /// nullptr for a copy of data.
  CFakeFaxRecipient(CFakeFaxService* pService, std::wstring strId,
                    const CFakeFaxRecipientData& data, CFakeFaxDocumentData* pDocument = nullptr,
                    size_t nIndex = 0)
      : CFakeFaxObject(pService, std::move(strId)),
        m_own(data),
        m_pDocument(pDocument),
        m_nIndex(nIndex) {}

#include "platform/fake/fake_fax_properties.inc"
#include "service_protocol/fax_members/fax_recipient.def"

 private:
  CFakeFaxRecipientData& Fields() {
    return m_pDocument != nullptr ? m_pDocument->Recipients[m_nIndex] : m_own;
  }

  CFakeFaxRecipientData m_own;
  CFakeFaxDocumentData* m_pDocument;
  size_t m_nIndex;
};

class CFakeFaxRecipients final : public CFakeFaxObject<CFakeFaxRecipients, IFaxRecipients> {
 public:
  static constexpr std::string_view kInterface = "IFaxRecipients";
  CFakeFaxRecipients(CFakeFaxService* pService, CFakeFaxDocumentData* pDocument)
      : CFakeFaxObject(pService, {}), m_pDocument(pDocument) {}

  HRESULT get_Count(LONG* p) override {
    return GetValue("get_Count", p, static_cast<LONG>(m_pDocument->Recipients.size()));
  }
  HRESULT get_Item(LONG lIndex, IFaxRecipient** ppRecipient) override;
  HRESULT raw_Add(BSTR bstrFaxNumber, BSTR bstrRecipientName, IFaxRecipient** ppRecipient) override;

 private:
  CFakeFaxDocumentData* m_pDocument;
};

class CFakeFaxDocument final : public CFakeFaxObject<CFakeFaxDocument, IFaxDocument> {
 public:
  static constexpr std::string_view kInterface = "IFaxDocument";
  /// The document's record; it stays in the fake service after the object.
  CFakeFaxDocument(CFakeFaxService* pService, CFakeFaxDocumentData* pData)
      : CFakeFaxObject(pService, {}), m_data(*pData) {}

#include "platform/fake/fake_fax_properties.inc"
#include "service_protocol/fax_members/fax_document.def"
  HRESULT get_Sender(IFaxSender** ppSender) override;
  HRESULT get_Recipients(IFaxRecipients** ppRecipients) override;
  HRESULT raw_ConnectedSubmit(IFaxServer* pFaxServer, VARIANT* pvResult) override;

 private:
  CFakeFaxDocumentData& Fields() { return m_data; }

  CFakeFaxDocumentData& m_data;
};
