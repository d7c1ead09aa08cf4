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

  HRESULT get_BillingCode(BSTR* p) override {
    return GetText("get_BillingCode", p, Data().BillingCode);
  }
  HRESULT put_BillingCode(BSTR value) override {
    return PutText("put_BillingCode", value, Data().BillingCode);
  }
  HRESULT get_City(BSTR* p) override { return GetText("get_City", p, Data().City); }
  HRESULT put_City(BSTR value) override { return PutText("put_City", value, Data().City); }
  HRESULT get_Company(BSTR* p) override { return GetText("get_Company", p, Data().Company); }
  HRESULT put_Company(BSTR value) override { return PutText("put_Company", value, Data().Company); }
  HRESULT get_Country(BSTR* p) override { return GetText("get_Country", p, Data().Country); }
  HRESULT put_Country(BSTR value) override { return PutText("put_Country", value, Data().Country); }
  HRESULT get_Department(BSTR* p) override {
    return GetText("get_Department", p, Data().Department);
  }
  HRESULT put_Department(BSTR value) override {
    return PutText("put_Department", value, Data().Department);
  }
  HRESULT get_Email(BSTR* p) override { return GetText("get_Email", p, Data().Email); }
  HRESULT put_Email(BSTR value) override { return PutText("put_Email", value, Data().Email); }
  HRESULT get_FaxNumber(BSTR* p) override { return GetText("get_FaxNumber", p, Data().FaxNumber); }
  HRESULT put_FaxNumber(BSTR value) override {
    return PutText("put_FaxNumber", value, Data().FaxNumber);
  }
  HRESULT get_HomePhone(BSTR* p) override { return GetText("get_HomePhone", p, Data().HomePhone); }
  HRESULT put_HomePhone(BSTR value) override {
    return PutText("put_HomePhone", value, Data().HomePhone);
  }
  HRESULT get_Name(BSTR* p) override { return GetText("get_Name", p, Data().Name); }
  HRESULT put_Name(BSTR value) override { return PutText("put_Name", value, Data().Name); }
  HRESULT get_TSID(BSTR* p) override { return GetText("get_TSID", p, Data().TSID); }
  HRESULT put_TSID(BSTR value) override { return PutText("put_TSID", value, Data().TSID); }
  HRESULT get_OfficePhone(BSTR* p) override {
    return GetText("get_OfficePhone", p, Data().OfficePhone);
  }
  HRESULT put_OfficePhone(BSTR value) override {
    return PutText("put_OfficePhone", value, Data().OfficePhone);
  }
  HRESULT get_OfficeLocation(BSTR* p) override {
    return GetText("get_OfficeLocation", p, Data().OfficeLocation);
  }
  HRESULT put_OfficeLocation(BSTR value) override {
    return PutText("put_OfficeLocation", value, Data().OfficeLocation);
  }
  HRESULT get_State(BSTR* p) override { return GetText("get_State", p, Data().State); }
  HRESULT put_State(BSTR value) override { return PutText("put_State", value, Data().State); }
  HRESULT get_StreetAddress(BSTR* p) override {
    return GetText("get_StreetAddress", p, Data().StreetAddress);
  }
  HRESULT put_StreetAddress(BSTR value) override {
    return PutText("put_StreetAddress", value, Data().StreetAddress);
  }
  HRESULT get_Title(BSTR* p) override { return GetText("get_Title", p, Data().Title); }
  HRESULT put_Title(BSTR value) override { return PutText("put_Title", value, Data().Title); }
  HRESULT get_ZipCode(BSTR* p) override { return GetText("get_ZipCode", p, Data().ZipCode); }
  HRESULT put_ZipCode(BSTR value) override { return PutText("put_ZipCode", value, Data().ZipCode); }

 private:
  CFakeFaxSenderData& Data() { return m_pTarget != nullptr ? *m_pTarget : m_own; }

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

  HRESULT get_FaxNumber(BSTR* p) override { return GetText("get_FaxNumber", p, Data().FaxNumber); }
  HRESULT put_FaxNumber(BSTR value) override {
    return PutText("put_FaxNumber", value, Data().FaxNumber);
  }
  HRESULT get_Name(BSTR* p) override { return GetText("get_Name", p, Data().Name); }
  HRESULT put_Name(BSTR value) override { return PutText("put_Name", value, Data().Name); }

 private:
  CFakeFaxRecipientData& Data() {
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

  HRESULT get_Body(BSTR* p) override { return GetText("get_Body", p, m_data.Body); }
  HRESULT put_Body(BSTR value) override { return PutText("put_Body", value, m_data.Body); }
  HRESULT get_DocumentName(BSTR* p) override {
    return GetText("get_DocumentName", p, m_data.DocumentName);
  }
  HRESULT put_DocumentName(BSTR value) override {
    return PutText("put_DocumentName", value, m_data.DocumentName);
  }
  HRESULT get_CoverPage(BSTR* p) override { return GetText("get_CoverPage", p, m_data.CoverPage); }
  HRESULT put_CoverPage(BSTR value) override {
    return PutText("put_CoverPage", value, m_data.CoverPage);
  }
  HRESULT get_Subject(BSTR* p) override { return GetText("get_Subject", p, m_data.Subject); }
  HRESULT put_Subject(BSTR value) override { return PutText("put_Subject", value, m_data.Subject); }
  HRESULT get_Note(BSTR* p) override { return GetText("get_Note", p, m_data.Note); }
  HRESULT put_Note(BSTR value) override { return PutText("put_Note", value, m_data.Note); }
  HRESULT get_ReceiptAddress(BSTR* p) override {
    return GetText("get_ReceiptAddress", p, m_data.ReceiptAddress);
  }
  HRESULT put_ReceiptAddress(BSTR value) override {
    return PutText("put_ReceiptAddress", value, m_data.ReceiptAddress);
  }
  HRESULT get_CoverPageType(FAX_COVERPAGE_TYPE_ENUM* p) override {
    return GetEnum("get_CoverPageType", p, m_data.CoverPageType);
  }
  HRESULT put_CoverPageType(FAX_COVERPAGE_TYPE_ENUM value) override {
    return PutEnum("put_CoverPageType", value, m_data.CoverPageType);
  }
  HRESULT get_ScheduleType(FAX_SCHEDULE_TYPE_ENUM* p) override {
    return GetEnum("get_ScheduleType", p, m_data.ScheduleType);
  }
  HRESULT put_ScheduleType(FAX_SCHEDULE_TYPE_ENUM value) override {
    return PutEnum("put_ScheduleType", value, m_data.ScheduleType);
  }
  HRESULT get_ReceiptType(FAX_RECEIPT_TYPE_ENUM* p) override {
    return GetEnum("get_ReceiptType", p, m_data.ReceiptType);
  }
  HRESULT put_ReceiptType(FAX_RECEIPT_TYPE_ENUM value) override {
    return PutEnum("put_ReceiptType", value, m_data.ReceiptType);
  }
  HRESULT get_GroupBroadcastReceipts(VARIANT_BOOL* p) override {
    return GetValue("get_GroupBroadcastReceipts", p, m_data.GroupBroadcastReceipts);
  }
  HRESULT put_GroupBroadcastReceipts(VARIANT_BOOL value) override {
    return PutValue("put_GroupBroadcastReceipts", value, m_data.GroupBroadcastReceipts);
  }
  HRESULT get_Priority(FAX_PRIORITY_TYPE_ENUM* p) override {
    return GetEnum("get_Priority", p, m_data.Priority);
  }
  HRESULT put_Priority(FAX_PRIORITY_TYPE_ENUM value) override {
    return PutEnum("put_Priority", value, m_data.Priority);
  }
  HRESULT get_Sender(IFaxSender** ppSender) override;
  HRESULT get_Recipients(IFaxRecipients** ppRecipients) override;
  HRESULT raw_ConnectedSubmit(IFaxServer* pFaxServer, VARIANT* pvResult) override;

 private:
  CFakeFaxDocumentData& m_data;
};
