/*
 * Holds a fax document while a caller fills it in, and hands it to the outbox when it is
 * submitted. The document, its sender and its recipient list are separate objects over one shared
 * record, so a write through one is seen by the others, and the record lives as long as any of
 * them does. ConnectedSubmit joins the record's two parts, the submission and the recipient list,
 * into a copy and passes that on. The recipient and sender objects can also be made on their own,
 * to show data that does not come from a document.
 */
#include "faxsvc/objects/document_objects.h"

#include "faxsvc/service/fax_service.h"

namespace faxsvc {

namespace {

// Recipients are kept apart from the submission, each behind a shared pointer, so that a recipient
// object handed out earlier still edits the right entry after the list has grown or shrunk. The
// submission's own m_recipients is filled only in the copy made by ConnectedSubmit.
struct CDocumentData {
  CSubmission submission;
  std::vector<std::shared_ptr<CRecipientData>> recipients;
};


// A view on recipient data that others may share; a write changes it for all holders.
class CRecipientObject : public CTableObject<CRecipientObject> {
 public:
  CRecipientObject(std::shared_ptr<CRecipientData> pData, bool bWritable) : m_pData(std::move(pData)), m_bWritable(bWritable) {}
  const char* ClassName() const override { return "Recipient"; }
  // A read-only recipient denies its puts here and nowhere else in this class: the put handlers do
  // not look at m_bWritable themselves.
  bool HasMember(const std::string& strMember, EInvokeKind eKind) const override {
    return (eKind == kGet || m_bWritable) && CTableObject::HasMember(strMember, eKind);
  }
  static const std::vector<CMember<CRecipientObject>>& Members() {
    static const std::vector<CMember<CRecipientObject>> members = {
        {"FaxNumber", kGet, [](CRecipientObject& self, CCall& call) { call.ReturnString(self.m_pData->strNumber); }},
        {"FaxNumber", kPut,
         [](CRecipientObject& self, CCall& call) {
           if (call.ExpectArgs(1, 1)) call.ArgString(0, self.m_pData->strNumber);
         }},
        {"Name", kGet, [](CRecipientObject& self, CCall& call) { call.ReturnString(self.m_pData->strName); }},
        {"Name", kPut,
         [](CRecipientObject& self, CCall& call) {
           if (call.ExpectArgs(1, 1)) call.ArgString(0, self.m_pData->strName);
         }},
    };
    return members;
  }

 private:
  std::shared_ptr<CRecipientData> m_pData;
  bool m_bWritable;
};

// Works in one of two ways, fixed by the constructor: over its own copy of the fields, which is
// read-only, or over a document's submission, which is writable. Only the pointer for the chosen
// way is set, and Fields relies on that. It has no member table, since every member is a text
// field found by its position in kSenderFieldNames.
class CSenderObject : public CServiceObject {
 public:
  /// A read-only copy of a job's sender.
  explicit CSenderObject(const std::array<std::string, kSenderFieldCount>& fields)
      : m_pFields(std::make_shared<std::array<std::string, kSenderFieldCount>>(fields)) {}
  /// The sender of a document, written through.
  explicit CSenderObject(std::shared_ptr<CDocumentData> pDocument)
      : m_pDocument(std::move(pDocument)), m_bWritable(true) {}
  const char* ClassName() const override { return "Sender"; }
  bool HasMemberName(const std::string& strMember) const override { return Field(strMember) >= 0; }
  std::vector<std::string> MemberNames() const override {
    return std::vector<std::string>(kSenderFieldNames, kSenderFieldNames + kSenderFieldCount);
  }
  // Puts exist only for a document's sender, while reads are there in both ways.
  bool HasMember(const std::string& strMember, EInvokeKind eKind) const override {
    return Field(strMember) >= 0 && (eKind == kGet || m_bWritable);
  }
  void Invoke(CCall& call) override {
    // The member must be one that HasMember accepts. For an unknown name Field gives -1, which as
    // an index would lie far outside the array.
    std::string& strField = Fields()[static_cast<size_t>(Field(call.Member()))];
    if (call.Kind() == kGet) {
      if (call.ExpectArgs(0, 0)) call.ReturnString(strField);
    } else if (call.ExpectArgs(1, 1)) {
      // Any kind other than kGet is taken as a put, and the text goes straight into the document's
      // submission.
      call.ArgString(0, strField);
    }
  }

 private:
  // The position in the name table is also the index into the field array, so the two must keep
  // the same order. The match is exact, case included.
  static int Field(const std::string& strMember) {
    for (int i = 0; i < kSenderFieldCount; ++i)
      if (strMember == kSenderFieldNames[i]) return i;
    return -1;
  }
  // Returns a reference and not a copy, which is what lets Invoke write through it.
  std::array<std::string, kSenderFieldCount>& Fields() {
    return m_pDocument != nullptr ? m_pDocument->submission.m_strSender : *m_pFields;
  }

  std::shared_ptr<std::array<std::string, kSenderFieldCount>> m_pFields;
  std::shared_ptr<CDocumentData> m_pDocument;
  bool m_bWritable = false;
};

// Documents: their properties live here until ConnectedSubmit.

class CRecipientsObject : public CTableObject<CRecipientsObject> {
 public:
  // Shares the document's record, so the list stays usable even after the document object itself
  // is gone.
  explicit CRecipientsObject(std::shared_ptr<CDocumentData> pDocument) : m_pDocument(std::move(pDocument)) {}
  const char* ClassName() const override { return "Recipients"; }
  static const std::vector<CMember<CRecipientsObject>>& Members() {
    using S = CRecipientsObject;
    static const std::vector<CMember<CRecipientsObject>> members = {
        {"Count", kGet,
         [](S& s, CCall& c) {
           if (c.ExpectArgs(0, 0)) c.ReturnInt(static_cast<int32_t>(s.m_pDocument->recipients.size()));
         }},
        {"Item", kGet,
         [](S& s, CCall& c) {
           int32_t nIndex = 0;
           if (!c.ExpectArgs(1, 1) || !c.ArgInt(0, nIndex) || !s.CheckIndex(c, nIndex)) return;
           // Each call makes a new object, but over the same recipient data: two objects for Item
           // 1 edit the same entry.
           c.ReturnObject(std::make_shared<CRecipientObject>(s.m_pDocument->recipients[static_cast<size_t>(nIndex - 1)], true));
         }},
        {"Add", kGet,
         [](S& s, CCall& c) {
           // The new entry is filled on the side and joins the list only after its arguments and
           // the limit have been checked, so a failed Add leaves the list unchanged.
           auto pData = std::make_shared<CRecipientData>();
           if (!c.ExpectArgs(1, 2) || !c.ArgString(0, pData->strNumber)) return;
           // The name is optional; without it the entry keeps the one it was created with.
           if (c.HasArg(1) && !c.ArgString(1, pData->strName)) return;
           // Tested before the append, so the list can reach kMaxRecipients exactly but not pass
           // it.
           if (s.m_pDocument->recipients.size() >= kMaxRecipients) {
             c.Fail(kHrRecipientsLimit, "a fax broadcast has at most " + std::to_string(kMaxRecipients) + " recipients");
             return;
           }
           // The list and the returned object share the entry, so a name set on the result
           // afterwards is still submitted.
           s.m_pDocument->recipients.push_back(pData);
           c.ReturnObject(std::make_shared<CRecipientObject>(pData, true));
         }},
        {"Remove", kGet,
         [](S& s, CCall& c) {
           int32_t nIndex = 0;
           if (!c.ExpectArgs(1, 1) || !c.ArgInt(0, nIndex) || !s.CheckIndex(c, nIndex)) return;
           // Later recipients move down by one: after Remove(1) the former second is Item 1. An
           // object still held for the removed one keeps its data, but what is written there no
           // longer reaches the submission.
           s.m_pDocument->recipients.erase(s.m_pDocument->recipients.begin() + (nIndex - 1));
         }},
    };
    return members;
  }

 private:
  // Accepts 1 up to the size, so an empty list refuses every index. It reports the failure itself
  // and callers just return; it must come after ArgInt in their conditions, which sets the index.
  bool CheckIndex(CCall& call, int32_t nIndex) {
    if (nIndex >= 1 && static_cast<size_t>(nIndex) <= m_pDocument->recipients.size()) return true;
    call.Fail(kHrInvalidArg, "recipient " + std::to_string(nIndex) + " of " + std::to_string(m_pDocument->recipients.size()));
    return false;
  }

  std::shared_ptr<CDocumentData> m_pDocument;
};

// The root of the family: it creates the record that its Sender and Recipients objects then share.
class CDocumentObject : public CTableObject<CDocumentObject> {
 public:
  CDocumentObject() : m_pData(std::make_shared<CDocumentData>()) {}
  const char* ClassName() const override { return "Document"; }

  // The field is a template argument, so each use such as GetText<&D::m_strBody> is a plain
  // function that fits the table without a lambda. The int and bool pairs below work alike.
  template <std::string CSubmission::*pField>
  static void GetText(CDocumentObject& s, CCall& c) {
    if (c.ExpectArgs(0, 0)) c.ReturnString(s.m_pData->submission.*pField);
  }
  template <std::string CSubmission::*pField>
  static void PutText(CDocumentObject& s, CCall& c) {
    if (c.ExpectArgs(1, 1)) c.ArgString(0, s.m_pData->submission.*pField);
  }
  template <int32_t CSubmission::*pField>
  static void GetInt(CDocumentObject& s, CCall& c) {
    if (c.ExpectArgs(0, 0)) c.ReturnInt(s.m_pData->submission.*pField);
  }
  // Stores the number with no range check at this point; it stays in the record until
  // ConnectedSubmit passes it on.
  template <int32_t CSubmission::*pField>
  static void PutInt(CDocumentObject& s, CCall& c) {
    if (c.ExpectArgs(1, 1)) c.ArgInt(0, s.m_pData->submission.*pField);
  }
  template <bool CSubmission::*pField>
  static void GetBool(CDocumentObject& s, CCall& c) {
    if (c.ExpectArgs(0, 0)) c.ReturnBool(s.m_pData->submission.*pField);
  }
  template <bool CSubmission::*pField>
  static void PutBool(CDocumentObject& s, CCall& c) {
    if (c.ExpectArgs(1, 1)) c.ArgBool(0, s.m_pData->submission.*pField);
  }

  static const std::vector<CMember<CDocumentObject>>& Members() {
    using S = CDocumentObject;
    using D = CSubmission;
    static const std::vector<CMember<CDocumentObject>> members = {
        {"Body", kGet, GetText<&D::m_strBody>},
        {"Body", kPut, PutText<&D::m_strBody>},
        {"DocumentName", kGet, GetText<&D::m_strDocumentName>},
        {"DocumentName", kPut, PutText<&D::m_strDocumentName>},
        {"Subject", kGet, GetText<&D::m_strSubject>},
        {"Subject", kPut, PutText<&D::m_strSubject>},
        {"Note", kGet, GetText<&D::m_strNote>},
        {"Note", kPut, PutText<&D::m_strNote>},
        {"CoverPage", kGet, GetText<&D::m_strCoverPage>},
        {"CoverPage", kPut, PutText<&D::m_strCoverPage>},
        {"ReceiptAddress", kGet, GetText<&D::m_strReceiptAddress>},
        {"ReceiptAddress", kPut, PutText<&D::m_strReceiptAddress>},
        {"CoverPageType", kGet, GetInt<&D::m_nCoverPageType>},
        {"CoverPageType", kPut, PutInt<&D::m_nCoverPageType>},
        {"ScheduleType", kGet, GetInt<&D::m_nScheduleType>},
        {"ScheduleType", kPut, PutInt<&D::m_nScheduleType>},
        {"ReceiptType", kGet, GetInt<&D::m_nReceiptType>},
        {"ReceiptType", kPut, PutInt<&D::m_nReceiptType>},
        {"Priority", kGet, GetInt<&D::m_nPriority>},
        {"Priority", kPut, PutInt<&D::m_nPriority>},
        {"GroupBroadcastReceipts", kGet, GetBool<&D::m_bGroupBroadcastReceipts>},
        {"GroupBroadcastReceipts", kPut, PutBool<&D::m_bGroupBroadcastReceipts>},
        {"AttachFaxToReceipt", kGet, GetBool<&D::m_bAttachFaxToReceipt>},
        {"AttachFaxToReceipt", kPut, PutBool<&D::m_bAttachFaxToReceipt>},
        {"ScheduleTime", kGet,
         [](S& s, CCall& c) {
           // The one double among the fields, so it has handlers of its own instead of a template
           // pair.
           if (c.ExpectArgs(0, 0)) c.Return(CValue::Double(s.m_pData->submission.m_dScheduleTime));
         }},
        {"ScheduleTime", kPut,
         [](S& s, CCall& c) {
           if (c.ExpectArgs(1, 1)) c.ArgDouble(0, s.m_pData->submission.m_dScheduleTime);
         }},
        {"Sender", kGet,
         [](S& s, CCall& c) {
           // A new object at each read, yet nothing is lost between reads: the values live in the
           // shared record and not in the sender object.
           if (c.ExpectArgs(0, 0)) c.ReturnObject(std::make_shared<CSenderObject>(s.m_pData));
         }},
        {"Recipients", kGet,
         [](S& s, CCall& c) {
           if (c.ExpectArgs(0, 0)) c.ReturnObject(std::make_shared<CRecipientsObject>(s.m_pData));
         }},
        {"ConnectedSubmit", kGet,
         [](S& s, CCall& c) {
           if (!c.ExpectArgs(0, 1)) return;
           // Works on a copy, so the document stays as it was, can be submitted again, and is not
           // altered by whatever is done to the submission.
           CSubmission submission = s.m_pData->submission;
           // The list is built anew from the shared entries at this moment, in their order, so it
           // carries the latest edits made through any recipient object.
           submission.m_recipients.clear();
           for (const auto& pRecipient : s.m_pData->recipients)
             submission.m_recipients.emplace_back(pRecipient->strNumber, pRecipient->strName);
           // The argument is optional; without it Submit gets a default CValue, next to the
           // m_strBody that the submission carries in any case.
           CValue body = c.HasArg(0) ? c.Arg(0) : CValue();
           std::vector<std::string> ids;
           CResult result = c.Service().Outbox().Submit(submission, body, ids);
           if (!result.Succeeded()) {
             c.Fail(result);
             return;
           }
           // The IDs are returned only after success; a failed Submit has already left with its
           // own result.
           c.Return(CValue::StringArray(std::move(ids)));
         }},
    };
    return members;
  }

 private:
  std::shared_ptr<CDocumentData> m_pData;
};

}  // namespace

// The data is shared and not copied: with bWritable set, edits reach whoever else holds pData, and
// without it the object still shows their later changes.
std::shared_ptr<CServiceObject> MakeRecipientObject(std::shared_ptr<CRecipientData> pData, bool bWritable) {
  return std::make_shared<CRecipientObject>(std::move(pData), bWritable);
}

// Copies the fields, unlike the recipient above, so the object keeps showing the values of this
// moment.
std::shared_ptr<CServiceObject> MakeSenderObject(const std::array<std::string, kSenderFieldCount>& fields) {
  return std::make_shared<CSenderObject>(fields);
}

// Starts a document with a fresh record and no recipients.
std::shared_ptr<CServiceObject> MakeDocumentObject() { return std::make_shared<CDocumentObject>(); }

}  // namespace faxsvc
