// The FaxDocument class. A document exists before any server connection, so
// it collects its properties, sender and recipients in process; ConnectedSubmit
// hands them to the fax service over the connection of the server it is
// given. Also the document's sender and recipient objects; those of jobs
// and messages are fax proxies of the service's (fax_object_proxy.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/fax_interfaces/fax_document.h"
#include "platform/fax_interfaces/fax_server.h"
#include "platform/fax_proxies/local_object.h"

/// Texts are kept as given; an empty text reads back as a null BSTR.
struct CFaxSenderData {
#include "platform/fax_interfaces/fax_member_fields.inc"
#include "service_protocol/fax_members/fax_sender.def"
};

struct CFaxRecipientData {
#include "platform/fax_interfaces/fax_member_fields.inc"
#include "service_protocol/fax_members/fax_recipient.def"
};

struct CFaxDocumentData {
#include "platform/fax_interfaces/fax_member_fields.inc"
#include "service_protocol/fax_members/fax_document.def"
  CFaxSenderData sender;
  std::vector<CFaxRecipientData> recipients;

  CFaxDocumentData() { Priority = fptNORMAL; }
};

/// The sender of a document, which it keeps alive: writes change the document.
class CFaxSenderProxy final : public CFaxLocalObject<CFaxSenderProxy, IFaxSender> {
 public:
  static constexpr LPCWSTR kSource = L"FaxComEx.FaxSender";
  explicit CFaxSenderProxy(std::shared_ptr<CFaxDocumentData> pDocument)
      : m_pDocument(std::move(pDocument)) {}

#include "platform/fax_proxies/local_properties.inc"
#include "service_protocol/fax_members/fax_sender.def"

 private:
  CFaxSenderData& Fields() { return m_pDocument->sender; }

  std::shared_ptr<CFaxDocumentData> m_pDocument;
};

/// Recipient nIndex (from 0) of a document, which it keeps alive: writes
/// change the document.
class CFaxRecipientProxy final : public CFaxLocalObject<CFaxRecipientProxy, IFaxRecipient> {
 public:
  static constexpr LPCWSTR kSource = L"FaxComEx.FaxRecipient";
  CFaxRecipientProxy(std::shared_ptr<CFaxDocumentData> pDocument, size_t nIndex)
      : m_pDocument(std::move(pDocument)), m_nIndex(nIndex) {}

#include "platform/fax_proxies/local_properties.inc"
#include "service_protocol/fax_members/fax_recipient.def"

 private:
  CFaxRecipientData& Fields() { return m_pDocument->recipients[m_nIndex]; }

  std::shared_ptr<CFaxDocumentData> m_pDocument;
  size_t m_nIndex = 0;
};

/// The recipients of a document.
class CFaxRecipientsProxy final : public CFaxComObject<CFaxRecipientsProxy, IFaxRecipients> {
 public:
  static constexpr LPCWSTR kSource = L"FaxComEx.FaxRecipients";
  explicit CFaxRecipientsProxy(std::shared_ptr<CFaxDocumentData> pDocument);

  HRESULT get_Count(LONG* plCount) override;
  /// E_INVALIDARG outside 1 to Count.
  HRESULT get_Item(LONG lIndex, IFaxRecipient** ppRecipient) override;
  /// FAX_E_RECIPIENTS_LIMIT once the document has FAX_MAX_RECIPIENTS.
  HRESULT raw_Add(BSTR bstrFaxNumber, BSTR bstrRecipientName, IFaxRecipient** ppRecipient) override;

 private:
  std::shared_ptr<CFaxDocumentData> m_pDocument;
};

class CFaxDocumentProxy final : public CFaxLocalObject<CFaxDocumentProxy, IFaxDocument> {
 public:
  static constexpr LPCWSTR kSource = L"FaxComEx.FaxDocument";
  CFaxDocumentProxy();

#include "platform/fax_proxies/local_properties.inc"
#include "service_protocol/fax_members/fax_document.def"
  HRESULT get_Sender(IFaxSender** ppSender) override;
  HRESULT get_Recipients(IFaxRecipients** ppRecipients) override;
  /// pFaxServer must be a connected FaxServer object of this layer. The body
  /// file is opened here and handed over as an open descriptor.
  HRESULT raw_ConnectedSubmit(IFaxServer* pFaxServer, VARIANT* pvResult) override;

 private:
  /// The body as an open descriptor of a regular file, or the error reported.
  HRESULT OpenBody(const std::wstring& strBody, service_protocol::CValue* pBody);
  CFaxDocumentData& Fields() { return *m_pData; }

  std::shared_ptr<CFaxDocumentData> m_pData;
};
