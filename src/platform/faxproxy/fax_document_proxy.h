// The FaxDocument class. A document exists before any server connection, so
// it collects its properties, sender and recipients in process; ConnectedSubmit
// hands them to the fax service over the connection of the server it is
// given. Also the sender and recipient objects, of documents and of jobs.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/faxcomex/fax_document.h"
#include "platform/faxcomex/fax_server.h"
#include "platform/faxproxy/remote_object.h"

/// The sender fields in the order of IFaxSender.
enum EFaxSenderField : int {
  fsfBillingCode,
  fsfCity,
  fsfCompany,
  fsfCountry,
  fsfDepartment,
  fsfEmail,
  fsfFaxNumber,
  fsfHomePhone,
  fsfName,
  fsfTSID,
  fsfOfficePhone,
  fsfOfficeLocation,
  fsfState,
  fsfStreetAddress,
  fsfTitle,
  fsfZipCode,
  fsfCount,
};

/// Member names of the sender fields ("BillingCode", ...), by EFaxSenderField.
extern const char* const kFaxSenderFieldNames[fsfCount];

/// Texts are kept as given; an empty text reads back as a null BSTR.
struct CFaxSenderData {
  std::array<std::wstring, fsfCount> strFields;
};

struct CFaxRecipientData {
  std::wstring strFaxNumber;
  std::wstring strName;
};

struct CFaxDocumentData {
  std::wstring strBody;
  std::wstring strDocumentName;
  std::wstring strCoverPage;
  std::wstring strSubject;
  std::wstring strNote;
  std::wstring strReceiptAddress;
  FAX_COVERPAGE_TYPE_ENUM eCoverPageType = fcptNONE;
  FAX_SCHEDULE_TYPE_ENUM eScheduleType = fstNOW;
  FAX_RECEIPT_TYPE_ENUM eReceiptType = frtNONE;
  VARIANT_BOOL bGroupBroadcastReceipts = VARIANT_FALSE;
  FAX_PRIORITY_TYPE_ENUM ePriority = fptNORMAL;
  CFaxSenderData sender;
  std::vector<CFaxRecipientData> recipients;
};

/// A sender: the one of a document (writes change the document), or the
/// sender of a job or message, whose fields the service answers.
class CFaxSenderProxy final : public CFaxComObject<CFaxSenderProxy, IFaxSender> {
 public:
  static constexpr LPCWSTR kSource = L"FaxComEx.FaxSender";
  /// The sender of a document, which it keeps alive.
  explicit CFaxSenderProxy(std::shared_ptr<CFaxDocumentData> pDocument);
  /// A sender object of the service.
  explicit CFaxSenderProxy(CRemoteHandle handle);

  HRESULT get_BillingCode(BSTR* p) override { return GetField(fsfBillingCode, p); }
  HRESULT put_BillingCode(BSTR v) override { return PutField(fsfBillingCode, v); }
  HRESULT get_City(BSTR* p) override { return GetField(fsfCity, p); }
  HRESULT put_City(BSTR v) override { return PutField(fsfCity, v); }
  HRESULT get_Company(BSTR* p) override { return GetField(fsfCompany, p); }
  HRESULT put_Company(BSTR v) override { return PutField(fsfCompany, v); }
  HRESULT get_Country(BSTR* p) override { return GetField(fsfCountry, p); }
  HRESULT put_Country(BSTR v) override { return PutField(fsfCountry, v); }
  HRESULT get_Department(BSTR* p) override { return GetField(fsfDepartment, p); }
  HRESULT put_Department(BSTR v) override { return PutField(fsfDepartment, v); }
  HRESULT get_Email(BSTR* p) override { return GetField(fsfEmail, p); }
  HRESULT put_Email(BSTR v) override { return PutField(fsfEmail, v); }
  HRESULT get_FaxNumber(BSTR* p) override { return GetField(fsfFaxNumber, p); }
  HRESULT put_FaxNumber(BSTR v) override { return PutField(fsfFaxNumber, v); }
  HRESULT get_HomePhone(BSTR* p) override { return GetField(fsfHomePhone, p); }
  HRESULT put_HomePhone(BSTR v) override { return PutField(fsfHomePhone, v); }
  HRESULT get_Name(BSTR* p) override { return GetField(fsfName, p); }
  HRESULT put_Name(BSTR v) override { return PutField(fsfName, v); }
  HRESULT get_TSID(BSTR* p) override { return GetField(fsfTSID, p); }
  HRESULT put_TSID(BSTR v) override { return PutField(fsfTSID, v); }
  HRESULT get_OfficePhone(BSTR* p) override { return GetField(fsfOfficePhone, p); }
  HRESULT put_OfficePhone(BSTR v) override { return PutField(fsfOfficePhone, v); }
  HRESULT get_OfficeLocation(BSTR* p) override { return GetField(fsfOfficeLocation, p); }
  HRESULT put_OfficeLocation(BSTR v) override { return PutField(fsfOfficeLocation, v); }
  HRESULT get_State(BSTR* p) override { return GetField(fsfState, p); }
  HRESULT put_State(BSTR v) override { return PutField(fsfState, v); }
  HRESULT get_StreetAddress(BSTR* p) override { return GetField(fsfStreetAddress, p); }
  HRESULT put_StreetAddress(BSTR v) override { return PutField(fsfStreetAddress, v); }
  HRESULT get_Title(BSTR* p) override { return GetField(fsfTitle, p); }
  HRESULT put_Title(BSTR v) override { return PutField(fsfTitle, v); }
  HRESULT get_ZipCode(BSTR* p) override { return GetField(fsfZipCode, p); }
  HRESULT put_ZipCode(BSTR v) override { return PutField(fsfZipCode, v); }

 private:
  HRESULT GetField(EFaxSenderField eField, BSTR* pbstr);
  HRESULT PutField(EFaxSenderField eField, BSTR bstr);

  std::shared_ptr<CFaxDocumentData> m_pDocument;
  std::unique_ptr<CRemoteBinding> m_pRemote;
};

/// A recipient: one of a document's (writes change the document), or the
/// recipient of a job or message, which the service answers.
class CFaxRecipientProxy final : public CFaxComObject<CFaxRecipientProxy, IFaxRecipient> {
 public:
  static constexpr LPCWSTR kSource = L"FaxComEx.FaxRecipient";
  /// Recipient nIndex (from 0) of a document, which it keeps alive.
  CFaxRecipientProxy(std::shared_ptr<CFaxDocumentData> pDocument, size_t nIndex);
  /// A recipient object of the service.
  explicit CFaxRecipientProxy(CRemoteHandle handle);

  HRESULT get_FaxNumber(BSTR* p) override {
    return GetField("FaxNumber", &CFaxRecipientData::strFaxNumber, p);
  }
  HRESULT put_FaxNumber(BSTR v) override {
    return PutField("FaxNumber", &CFaxRecipientData::strFaxNumber, v);
  }
  HRESULT get_Name(BSTR* p) override { return GetField("Name", &CFaxRecipientData::strName, p); }
  HRESULT put_Name(BSTR v) override { return PutField("Name", &CFaxRecipientData::strName, v); }

 private:
  /// pszMember names the field to the service, pField in a document.
  HRESULT GetField(const char* pszMember, std::wstring CFaxRecipientData::*pField, BSTR* pbstr);
  HRESULT PutField(const char* pszMember, std::wstring CFaxRecipientData::*pField, BSTR bstr);

  std::shared_ptr<CFaxDocumentData> m_pDocument;
  size_t m_nIndex = 0;
  std::unique_ptr<CRemoteBinding> m_pRemote;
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

class CFaxDocumentProxy final : public CFaxComObject<CFaxDocumentProxy, IFaxDocument> {
 public:
  static constexpr LPCWSTR kSource = L"FaxComEx.FaxDocument";
  CFaxDocumentProxy();

  HRESULT get_Body(BSTR* p) override { return GetText(m_pData->strBody, p); }
  HRESULT put_Body(BSTR v) override { return PutText(m_pData->strBody, v); }
  HRESULT get_DocumentName(BSTR* p) override { return GetText(m_pData->strDocumentName, p); }
  HRESULT put_DocumentName(BSTR v) override { return PutText(m_pData->strDocumentName, v); }
  HRESULT get_CoverPage(BSTR* p) override { return GetText(m_pData->strCoverPage, p); }
  HRESULT put_CoverPage(BSTR v) override { return PutText(m_pData->strCoverPage, v); }
  HRESULT get_Subject(BSTR* p) override { return GetText(m_pData->strSubject, p); }
  HRESULT put_Subject(BSTR v) override { return PutText(m_pData->strSubject, v); }
  HRESULT get_Note(BSTR* p) override { return GetText(m_pData->strNote, p); }
  HRESULT put_Note(BSTR v) override { return PutText(m_pData->strNote, v); }
  HRESULT get_ReceiptAddress(BSTR* p) override { return GetText(m_pData->strReceiptAddress, p); }
  HRESULT put_ReceiptAddress(BSTR v) override { return PutText(m_pData->strReceiptAddress, v); }
  HRESULT get_CoverPageType(FAX_COVERPAGE_TYPE_ENUM* p) override {
    return GetValue(m_pData->eCoverPageType, p);
  }
  HRESULT put_CoverPageType(FAX_COVERPAGE_TYPE_ENUM v) override {
    return PutValue(m_pData->eCoverPageType, v);
  }
  HRESULT get_ScheduleType(FAX_SCHEDULE_TYPE_ENUM* p) override {
    return GetValue(m_pData->eScheduleType, p);
  }
  HRESULT put_ScheduleType(FAX_SCHEDULE_TYPE_ENUM v) override {
    return PutValue(m_pData->eScheduleType, v);
  }
  HRESULT get_ReceiptType(FAX_RECEIPT_TYPE_ENUM* p) override {
    return GetValue(m_pData->eReceiptType, p);
  }
  HRESULT put_ReceiptType(FAX_RECEIPT_TYPE_ENUM v) override {
    return PutValue(m_pData->eReceiptType, v);
  }
  HRESULT get_GroupBroadcastReceipts(VARIANT_BOOL* p) override {
    return GetValue(m_pData->bGroupBroadcastReceipts, p);
  }
  HRESULT put_GroupBroadcastReceipts(VARIANT_BOOL v) override {
    return PutValue(m_pData->bGroupBroadcastReceipts, v);
  }
  HRESULT get_Priority(FAX_PRIORITY_TYPE_ENUM* p) override {
    return GetValue(m_pData->ePriority, p);
  }
  HRESULT put_Priority(FAX_PRIORITY_TYPE_ENUM v) override {
    return PutValue(m_pData->ePriority, v);
  }
  HRESULT get_Sender(IFaxSender** ppSender) override;
  HRESULT get_Recipients(IFaxRecipients** ppRecipients) override;
  /// pFaxServer must be a connected FaxServer object of this layer. The body
  /// file is opened here and handed over as an open descriptor.
  HRESULT raw_ConnectedSubmit(IFaxServer* pFaxServer, VARIANT* pvResult) override;

 private:
  /// The body as an open descriptor of a regular file, or the error reported.
  HRESULT OpenBody(const std::wstring& strBody, faxservice::CValue* pBody);
  HRESULT GetText(const std::wstring& str, BSTR* pbstr);
  HRESULT PutText(std::wstring& str, BSTR bstr);
  template <class T>
  HRESULT GetValue(const T& value, T* p) {
    if (p == nullptr) return ReportError(E_POINTER);
    *p = value;
    return S_OK;
  }
  template <class T>
  HRESULT PutValue(T& value, T v) {
    value = v;
    return S_OK;
  }

  std::shared_ptr<CFaxDocumentData> m_pData;
};
