// The fax document and its sender and recipients.
#pragma once

#include "platform/com/comdef.h"
#include "platform/faxcomex/fax_enums.h"

// Declared ahead of their definitions so that the pointer types and members below can refer to
// them in any order.
struct IFaxSender;
struct IFaxRecipient;
struct IFaxRecipients;
struct IFaxDocument;
// ConnectedSubmit passes the server on as a plain pointer, for which this declaration is enough;
// the header needs no definition of it.
struct IFaxServer;

// These pointer types come before the interfaces because wrappers such as GetSender and GetItem
// return them. A pointer holds one reference and releases it when destroyed.
_COM_SMARTPTR_TYPEDEF(IFaxSender, __uuidof(IFaxSender));
_COM_SMARTPTR_TYPEDEF(IFaxRecipient, __uuidof(IFaxRecipient));
_COM_SMARTPTR_TYPEDEF(IFaxRecipients, __uuidof(IFaxRecipients));
_COM_SMARTPTR_TYPEDEF(IFaxDocument, __uuidof(IFaxDocument));

/// Sender information of a document, or of a queued or archived fax.
struct IFaxSender : IDispatch {
  // Throwing wrappers: a negative HRESULT raises _com_error.
  _bstr_t GetBillingCode();
  // Setters take the text by value, so a caller can pass a wide literal and _bstr_t converts it.
  // If memory runs out in that conversion, _com_error is raised before the raw setter is reached.
  void PutBillingCode(_bstr_t bstrBillingCode);
  // The wrappers are not virtual and take no slot in the virtual table, so one can be added or
  // moved without changing the binary layout of the interface.
  _bstr_t GetCity();
  void PutCity(_bstr_t bstrCity);
  _bstr_t GetCompany();
  void PutCompany(_bstr_t bstrCompany);
  _bstr_t GetCountry();
  void PutCountry(_bstr_t bstrCountry);
  _bstr_t GetDepartment();
  void PutDepartment(_bstr_t bstrDepartment);
  _bstr_t GetEmail();
  void PutEmail(_bstr_t bstrEmail);
  _bstr_t GetFaxNumber();
  void PutFaxNumber(_bstr_t bstrFaxNumber);
  _bstr_t GetHomePhone();
  void PutHomePhone(_bstr_t bstrHomePhone);
  _bstr_t GetName();
  void PutName(_bstr_t bstrName);
  _bstr_t GetTSID();
  void PutTSID(_bstr_t bstrTSID);
  _bstr_t GetOfficePhone();
  void PutOfficePhone(_bstr_t bstrOfficePhone);
  _bstr_t GetOfficeLocation();
  void PutOfficeLocation(_bstr_t bstrOfficeLocation);
  _bstr_t GetState();
  void PutState(_bstr_t bstrState);
  _bstr_t GetStreetAddress();
  void PutStreetAddress(_bstr_t bstrStreetAddress);
  _bstr_t GetTitle();
  void PutTitle(_bstr_t bstrTitle);
  _bstr_t GetZipCode();
  void PutZipCode(_bstr_t bstrZipCode);

  // Raw members.
  virtual HRESULT get_BillingCode(BSTR* pbstrBillingCode) = 0;
  // A raw setter only borrows its BSTR, by the COM rule for input parameters: an implementation
  // that keeps the text copies it and does not free the one it was given.
  virtual HRESULT put_BillingCode(BSTR bstrBillingCode) = 0;
  // The order of the virtual members is the order of the virtual table. Callers and
  // implementations built against different orders would reach the wrong member, so moving or
  // inserting one means rebuilding both sides.
  virtual HRESULT get_City(BSTR* pbstrCity) = 0;
  virtual HRESULT put_City(BSTR bstrCity) = 0;
  virtual HRESULT get_Company(BSTR* pbstrCompany) = 0;
  virtual HRESULT put_Company(BSTR bstrCompany) = 0;
  virtual HRESULT get_Country(BSTR* pbstrCountry) = 0;
  virtual HRESULT put_Country(BSTR bstrCountry) = 0;
  virtual HRESULT get_Department(BSTR* pbstrDepartment) = 0;
  virtual HRESULT put_Department(BSTR bstrDepartment) = 0;
  virtual HRESULT get_Email(BSTR* pbstrEmail) = 0;
  virtual HRESULT put_Email(BSTR bstrEmail) = 0;
  virtual HRESULT get_FaxNumber(BSTR* pbstrFaxNumber) = 0;
  virtual HRESULT put_FaxNumber(BSTR bstrFaxNumber) = 0;
  virtual HRESULT get_HomePhone(BSTR* pbstrHomePhone) = 0;
  virtual HRESULT put_HomePhone(BSTR bstrHomePhone) = 0;
  virtual HRESULT get_Name(BSTR* pbstrName) = 0;
  virtual HRESULT put_Name(BSTR bstrName) = 0;
  virtual HRESULT get_TSID(BSTR* pbstrTSID) = 0;
  virtual HRESULT put_TSID(BSTR bstrTSID) = 0;
  virtual HRESULT get_OfficePhone(BSTR* pbstrOfficePhone) = 0;
  virtual HRESULT put_OfficePhone(BSTR bstrOfficePhone) = 0;
  virtual HRESULT get_OfficeLocation(BSTR* pbstrOfficeLocation) = 0;
  virtual HRESULT put_OfficeLocation(BSTR bstrOfficeLocation) = 0;
  virtual HRESULT get_State(BSTR* pbstrState) = 0;
  virtual HRESULT put_State(BSTR bstrState) = 0;
  virtual HRESULT get_StreetAddress(BSTR* pbstrStreetAddress) = 0;
  virtual HRESULT put_StreetAddress(BSTR bstrStreetAddress) = 0;
  virtual HRESULT get_Title(BSTR* pbstrTitle) = 0;
  virtual HRESULT put_Title(BSTR bstrTitle) = 0;
  virtual HRESULT get_ZipCode(BSTR* pbstrZipCode) = 0;
  virtual HRESULT put_ZipCode(BSTR bstrZipCode) = 0;

 protected:
  // Protected and not virtual, so deleting through an interface pointer does not compile. A holder
  // gives up its reference with Release instead.
  ~IFaxSender() = default;
};
// Ties the IID to the type for __uuidof, which the pointer type and the wrapper bodies use.
// QueryInterface tells interfaces apart by this number, so it must not be shared with another one.
DECLARE_INTERFACE_UUID(IFaxSender, "8a795293-f96e-4c1f-8eb6-fb9690051b2e")

/// One recipient of a fax.
struct IFaxRecipient : IDispatch {
  // Throwing wrappers: a negative HRESULT raises _com_error.
  _bstr_t GetFaxNumber();
  // The names match members of IFaxSender, but the two interfaces have only IDispatch in common.
  // Code written for one does not accept the other.
  void PutFaxNumber(_bstr_t bstrFaxNumber);
  _bstr_t GetName();
  void PutName(_bstr_t bstrName);

  // Raw members.
  virtual HRESULT get_FaxNumber(BSTR* pbstrFaxNumber) = 0;
  virtual HRESULT put_FaxNumber(BSTR bstrFaxNumber) = 0;
  virtual HRESULT get_Name(BSTR* pbstrName) = 0;
  virtual HRESULT put_Name(BSTR bstrName) = 0;

 protected:
  ~IFaxRecipient() = default;
};
DECLARE_INTERFACE_UUID(IFaxRecipient, "2231a120-78c2-4744-9ef7-f94da726d779")

/// The most recipients one document (one broadcast) can have; an Add beyond
/// it fails with FAX_E_RECIPIENTS_LIMIT.
inline constexpr LONG FAX_MAX_RECIPIENTS = 1000;

/// A document's recipients; one outgoing job is made for each.
struct IFaxRecipients : IDispatch {
  // Throwing wrappers: a negative HRESULT raises _com_error.
  LONG GetCount();
  /// 1-based.
  IFaxRecipientPtr GetItem(LONG lIndex);
  /// Adds a recipient at the end and gives it.
  IFaxRecipientPtr Add(_bstr_t bstrFaxNumber, _bstr_t bstrRecipientName = L"");

  // Raw members.
  virtual HRESULT get_Count(LONG* plCount) = 0;
  // The pointer given out carries a reference for the caller. GetItem attaches it without AddRef,
  // so the implementation must add that reference, or the object is released once too often.
  virtual HRESULT get_Item(LONG lIndex, IFaxRecipient** ppRecipient) = 0;
  // The raw_ prefix keeps this member apart from the wrapper Add. Properties need no prefix, as
  // get_Count and GetCount already differ.
  virtual HRESULT raw_Add(BSTR bstrFaxNumber,
                          BSTR bstrRecipientName,
                          IFaxRecipient** ppRecipient) = 0;

 protected:
  ~IFaxRecipients() = default;
};
DECLARE_INTERFACE_UUID(IFaxRecipients, "8bb29d90-0cb0-49e0-85b5-808e90e9c22b")

/// A fax to be submitted: body, properties, sender and recipients.
struct IFaxDocument : IDispatch {
  // Throwing wrappers: a negative HRESULT raises _com_error.
  /// Path of the file to send.
  _bstr_t GetBody();
  // Passes the path on as text; the wrapper neither opens the file nor checks that it exists.
  void PutBody(_bstr_t bstrBody);
  _bstr_t GetDocumentName();
  void PutDocumentName(_bstr_t bstrDocumentName);
  _bstr_t GetCoverPage();
  void PutCoverPage(_bstr_t bstrCoverPage);
  _bstr_t GetSubject();
  void PutSubject(_bstr_t bstrSubject);
  _bstr_t GetNote();
  void PutNote(_bstr_t bstrNote);
  _bstr_t GetReceiptAddress();
  void PutReceiptAddress(_bstr_t bstrReceiptAddress);
  FAX_COVERPAGE_TYPE_ENUM GetCoverPageType();
  // The wrapper does not check the range of an enumeration, so a value cast from a number reaches
  // the raw setter as it is.
  void PutCoverPageType(FAX_COVERPAGE_TYPE_ENUM eCoverPageType);
  FAX_SCHEDULE_TYPE_ENUM GetScheduleType();
  void PutScheduleType(FAX_SCHEDULE_TYPE_ENUM eScheduleType);
  FAX_RECEIPT_TYPE_ENUM GetReceiptType();
  void PutReceiptType(FAX_RECEIPT_TYPE_ENUM eReceiptType);
  // An automation boolean: VARIANT_TRUE is -1, so a comparison with TRUE, which is 1, does not
  // match. Compare with VARIANT_FALSE instead.
  VARIANT_BOOL GetGroupBroadcastReceipts();
  void PutGroupBroadcastReceipts(VARIANT_BOOL bGroupBroadcastReceipts);
  FAX_PRIORITY_TYPE_ENUM GetPriority();
  void PutPriority(FAX_PRIORITY_TYPE_ENUM ePriority);
  /// Writes through the sender change this document.
  IFaxSenderPtr GetSender();
  // The interface has no setter for the collection; recipients are added through the object this
  // returns.
  IFaxRecipientsPtr GetRecipients();
  /// Submits the document over a connected server: one outgoing job per recipient, whose
  /// IDs come back as a VT_ARRAY | VT_BSTR variant (one-dimensional, lower bound 0).
  _variant_t ConnectedSubmit(IFaxServer* pFaxServer);

  // Raw members.
  virtual HRESULT get_Body(BSTR* pbstrBody) = 0;
  virtual HRESULT put_Body(BSTR bstrBody) = 0;
  virtual HRESULT get_DocumentName(BSTR* pbstrDocumentName) = 0;
  virtual HRESULT put_DocumentName(BSTR bstrDocumentName) = 0;
  virtual HRESULT get_CoverPage(BSTR* pbstrCoverPage) = 0;
  virtual HRESULT put_CoverPage(BSTR bstrCoverPage) = 0;
  virtual HRESULT get_Subject(BSTR* pbstrSubject) = 0;
  virtual HRESULT put_Subject(BSTR bstrSubject) = 0;
  virtual HRESULT get_Note(BSTR* pbstrNote) = 0;
  virtual HRESULT put_Note(BSTR bstrNote) = 0;
  virtual HRESULT get_ReceiptAddress(BSTR* pbstrReceiptAddress) = 0;
  virtual HRESULT put_ReceiptAddress(BSTR bstrReceiptAddress) = 0;
  // The output has the enumeration's own type, so passing the address of a LONG does not compile
  // without a cast.
  virtual HRESULT get_CoverPageType(FAX_COVERPAGE_TYPE_ENUM* peCoverPageType) = 0;
  virtual HRESULT put_CoverPageType(FAX_COVERPAGE_TYPE_ENUM eCoverPageType) = 0;
  virtual HRESULT get_ScheduleType(FAX_SCHEDULE_TYPE_ENUM* peScheduleType) = 0;
  virtual HRESULT put_ScheduleType(FAX_SCHEDULE_TYPE_ENUM eScheduleType) = 0;
  virtual HRESULT get_ReceiptType(FAX_RECEIPT_TYPE_ENUM* peReceiptType) = 0;
  virtual HRESULT put_ReceiptType(FAX_RECEIPT_TYPE_ENUM eReceiptType) = 0;
  virtual HRESULT get_GroupBroadcastReceipts(VARIANT_BOOL* pbGroupBroadcastReceipts) = 0;
  virtual HRESULT put_GroupBroadcastReceipts(VARIANT_BOOL bGroupBroadcastReceipts) = 0;
  virtual HRESULT get_Priority(FAX_PRIORITY_TYPE_ENUM* pePriority) = 0;
  virtual HRESULT put_Priority(FAX_PRIORITY_TYPE_ENUM ePriority) = 0;
  virtual HRESULT get_Sender(IFaxSender** ppSender) = 0;
  virtual HRESULT get_Recipients(IFaxRecipients** ppRecipients) = 0;
  // The caller initialises pvResult and owns its contents after a success. pFaxServer is an input,
  // and the caller's reference to it stays the caller's.
  virtual HRESULT raw_ConnectedSubmit(IFaxServer* pFaxServer, VARIANT* pvResult) = 0;

 protected:
  ~IFaxDocument() = default;
};
DECLARE_INTERFACE_UUID(IFaxDocument, "005eb271-37b5-44cc-a1bc-dcae53b5c67b")

/// The FaxDocument class ("FaxComEx.FaxDocument").
inline constexpr CLSID CLSID_FaxDocument = GuidFromLiteral("6029e7c1-b720-4537-b01a-d9d778a249c9");

// Wrapper bodies, after the IIDs they raise errors with.

inline _bstr_t IFaxSender::GetBillingCode() {
  // Starts as null, so a getter that succeeds without giving a text yields a _bstr_t over null and
  // not over an indeterminate pointer.
  BSTR bstrResult = nullptr;
  HRESULT hr = get_BillingCode(&bstrResult);
  // Raises _com_error and does not return. The object and its IID are passed along so that the
  // error can carry the description the object left, if it supports error information for this
  // interface. Success codes other than S_OK, such as S_FALSE, go on to the return.
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxSender));
  // The false attaches the BSTR the getter allocated, and the result frees it later. With true the
  // text would be copied and the getter's BSTR would leak.
  return _bstr_t(bstrResult, false);
}
inline void IFaxSender::PutBillingCode(_bstr_t bstrBillingCode) {
  // copy(false) lends the BSTR without allocating, and the parameter still frees it on return.
  // With true a second BSTR would be made that nothing here frees.
  HRESULT hr = put_BillingCode(bstrBillingCode.copy(false));
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxSender));
}
// The bodies are inline because each source file that includes this header gets its own
// definition; the linker would otherwise report duplicates.
inline _bstr_t IFaxSender::GetCity() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_City(&bstrResult);
  // This path frees nothing. It relies on the COM rule that a failing getter leaves its output
  // null; a text stored before the failure would leak.
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxSender));
  return _bstr_t(bstrResult, false);
}
inline void IFaxSender::PutCity(_bstr_t bstrCity) {
  HRESULT hr = put_City(bstrCity.copy(false));
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxSender));
}
inline _bstr_t IFaxSender::GetCompany() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_Company(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxSender));
  return _bstr_t(bstrResult, false);
}
// An exception is the only sign of failure. A normal return means that put_Company gave a success
// code.
inline void IFaxSender::PutCompany(_bstr_t bstrCompany) {
  HRESULT hr = put_Company(bstrCompany.copy(false));
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxSender));
}
// The wrapper caches nothing, so each call goes to the object again. A caller that needs the text
// several times can keep the result.
inline _bstr_t IFaxSender::GetCountry() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_Country(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxSender));
  return _bstr_t(bstrResult, false);
}
inline void IFaxSender::PutCountry(_bstr_t bstrCountry) {
  HRESULT hr = put_Country(bstrCountry.copy(false));
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxSender));
}
inline _bstr_t IFaxSender::GetDepartment() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_Department(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxSender));
  // The result owns its text, so a later PutDepartment does not change a value already returned.
  return _bstr_t(bstrResult, false);
}
inline void IFaxSender::PutDepartment(_bstr_t bstrDepartment) {
  HRESULT hr = put_Department(bstrDepartment.copy(false));
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxSender));
}
inline _bstr_t IFaxSender::GetEmail() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_Email(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxSender));
  return _bstr_t(bstrResult, false);
}
// The address is neither trimmed nor checked for its form here; a refusal can only come from
// put_Email.
inline void IFaxSender::PutEmail(_bstr_t bstrEmail) {
  HRESULT hr = put_Email(bstrEmail.copy(false));
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxSender));
}
inline _bstr_t IFaxSender::GetFaxNumber() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_FaxNumber(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxSender));
  return _bstr_t(bstrResult, false);
}
// The number is text, so a leading plus sign, zeros and spaces reach put_FaxNumber unchanged.
inline void IFaxSender::PutFaxNumber(_bstr_t bstrFaxNumber) {
  HRESULT hr = put_FaxNumber(bstrFaxNumber.copy(false));
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxSender));
}
inline _bstr_t IFaxSender::GetHomePhone() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_HomePhone(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxSender));
  return _bstr_t(bstrResult, false);
}
inline void IFaxSender::PutHomePhone(_bstr_t bstrHomePhone) {
  HRESULT hr = put_HomePhone(bstrHomePhone.copy(false));
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxSender));
}
inline _bstr_t IFaxSender::GetName() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_Name(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxSender));
  return _bstr_t(bstrResult, false);
}
// One call sets one property. When a caller sets several and one throws, nothing here takes back
// those set before it.
inline void IFaxSender::PutName(_bstr_t bstrName) {
  HRESULT hr = put_Name(bstrName.copy(false));
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxSender));
}
inline _bstr_t IFaxSender::GetTSID() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_TSID(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxSender));
  return _bstr_t(bstrResult, false);
}
inline void IFaxSender::PutTSID(_bstr_t bstrTSID) {
  HRESULT hr = put_TSID(bstrTSID.copy(false));
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxSender));
}
inline _bstr_t IFaxSender::GetOfficePhone() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_OfficePhone(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxSender));
  return _bstr_t(bstrResult, false);
}
inline void IFaxSender::PutOfficePhone(_bstr_t bstrOfficePhone) {
  HRESULT hr = put_OfficePhone(bstrOfficePhone.copy(false));
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxSender));
}
inline _bstr_t IFaxSender::GetOfficeLocation() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_OfficeLocation(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxSender));
  // An attached BSTR keeps its stored length, so a text with embedded nulls is returned whole.
  return _bstr_t(bstrResult, false);
}
inline void IFaxSender::PutOfficeLocation(_bstr_t bstrOfficeLocation) {
  HRESULT hr = put_OfficeLocation(bstrOfficeLocation.copy(false));
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxSender));
}
inline _bstr_t IFaxSender::GetState() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_State(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxSender));
  return _bstr_t(bstrResult, false);
}
inline void IFaxSender::PutState(_bstr_t bstrState) {
  HRESULT hr = put_State(bstrState.copy(false));
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxSender));
}
inline _bstr_t IFaxSender::GetStreetAddress() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_StreetAddress(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxSender));
  return _bstr_t(bstrResult, false);
}
inline void IFaxSender::PutStreetAddress(_bstr_t bstrStreetAddress) {
  HRESULT hr = put_StreetAddress(bstrStreetAddress.copy(false));
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxSender));
}
inline _bstr_t IFaxSender::GetTitle() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_Title(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxSender));
  return _bstr_t(bstrResult, false);
}
// A default-constructed _bstr_t holds no BSTR, and copy(false) then gives null. An implementation
// of put_Title must be ready for a null pointer as well as for a text of length zero.
inline void IFaxSender::PutTitle(_bstr_t bstrTitle) {
  HRESULT hr = put_Title(bstrTitle.copy(false));
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxSender));
}
inline _bstr_t IFaxSender::GetZipCode() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_ZipCode(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxSender));
  return _bstr_t(bstrResult, false);
}
// Kept as text and not as a number, so 01234 stays five characters long.
inline void IFaxSender::PutZipCode(_bstr_t bstrZipCode) {
  HRESULT hr = put_ZipCode(bstrZipCode.copy(false));
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxSender));
}

inline _bstr_t IFaxRecipient::GetFaxNumber() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_FaxNumber(&bstrResult);
  // Names IFaxRecipient, although the sender has a getter of the same name. A body copied from one
  // interface to another needs its IID changed too, or error information is asked for under the
  // wrong interface.
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxRecipient));
  return _bstr_t(bstrResult, false);
}
inline void IFaxRecipient::PutFaxNumber(_bstr_t bstrFaxNumber) {
  HRESULT hr = put_FaxNumber(bstrFaxNumber.copy(false));
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxRecipient));
}
inline _bstr_t IFaxRecipient::GetName() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_Name(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxRecipient));
  return _bstr_t(bstrResult, false);
}
inline void IFaxRecipient::PutName(_bstr_t bstrName) {
  HRESULT hr = put_Name(bstrName.copy(false));
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxRecipient));
}

inline LONG IFaxRecipients::GetCount() {
  // A getter that succeeds without writing would read as no recipients. A number owns nothing, so
  // it is returned without an attaching step.
  LONG lResult = 0;
  HRESULT hr = get_Count(&lResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxRecipients));
  return lResult;
}
// With three recipients the positions are 1, 2 and 3, so a loop runs from 1 up to and including
// GetCount(). There is no bounds test here: 0 or 4 goes to get_Item as given, and a failure from
// it becomes the exception.
inline IFaxRecipientPtr IFaxRecipients::GetItem(LONG lIndex) {
  IFaxRecipient* pResult = nullptr;
  HRESULT hr = get_Item(lIndex, &pResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxRecipients));
  // Takes over the reference that came with the pointer. With true a second one would be added,
  // and the object would outlive its last holder.
  return IFaxRecipientPtr(pResult, false);
}
// The default for the name stands in the class, since C++ does not allow it to be repeated in this
// definition.
inline IFaxRecipientPtr IFaxRecipients::Add(_bstr_t bstrFaxNumber, _bstr_t bstrRecipientName) {
  IFaxRecipient* pResult = nullptr;
  // FAX_MAX_RECIPIENTS is not tested before the call. When raw_Add refuses a recipient over the
  // limit, the caller finds FAX_E_RECIPIENTS_LIMIT as the error code of the exception.
  HRESULT hr = raw_Add(bstrFaxNumber.copy(false), bstrRecipientName.copy(false), &pResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxRecipients));
  return IFaxRecipientPtr(pResult, false);
}

inline _bstr_t IFaxDocument::GetBody() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_Body(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxDocument));
  return _bstr_t(bstrResult, false);
}
inline void IFaxDocument::PutBody(_bstr_t bstrBody) {
  HRESULT hr = put_Body(bstrBody.copy(false));
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxDocument));
}
inline _bstr_t IFaxDocument::GetDocumentName() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_DocumentName(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxDocument));
  return _bstr_t(bstrResult, false);
}
inline void IFaxDocument::PutDocumentName(_bstr_t bstrDocumentName) {
  HRESULT hr = put_DocumentName(bstrDocumentName.copy(false));
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxDocument));
}
inline _bstr_t IFaxDocument::GetCoverPage() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_CoverPage(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxDocument));
  return _bstr_t(bstrResult, false);
}
inline void IFaxDocument::PutCoverPage(_bstr_t bstrCoverPage) {
  HRESULT hr = put_CoverPage(bstrCoverPage.copy(false));
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxDocument));
}
inline _bstr_t IFaxDocument::GetSubject() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_Subject(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxDocument));
  return _bstr_t(bstrResult, false);
}
inline void IFaxDocument::PutSubject(_bstr_t bstrSubject) {
  HRESULT hr = put_Subject(bstrSubject.copy(false));
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxDocument));
}
inline _bstr_t IFaxDocument::GetNote() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_Note(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxDocument));
  return _bstr_t(bstrResult, false);
}
inline void IFaxDocument::PutNote(_bstr_t bstrNote) {
  HRESULT hr = put_Note(bstrNote.copy(false));
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxDocument));
}
inline _bstr_t IFaxDocument::GetReceiptAddress() {
  BSTR bstrResult = nullptr;
  HRESULT hr = get_ReceiptAddress(&bstrResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxDocument));
  return _bstr_t(bstrResult, false);
}
inline void IFaxDocument::PutReceiptAddress(_bstr_t bstrReceiptAddress) {
  HRESULT hr = put_ReceiptAddress(bstrReceiptAddress.copy(false));
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxDocument));
}
inline FAX_COVERPAGE_TYPE_ENUM IFaxDocument::GetCoverPageType() {
  // The braces set the value to 0, so a getter that succeeds without writing does not lead to the
  // return of an indeterminate value.
  FAX_COVERPAGE_TYPE_ENUM eResult{};
  HRESULT hr = get_CoverPageType(&eResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxDocument));
  return eResult;
}
inline void IFaxDocument::PutCoverPageType(FAX_COVERPAGE_TYPE_ENUM eCoverPageType) {
  // An enumeration is copied into the call, so nothing has to be lent or freed as with the texts.
  HRESULT hr = put_CoverPageType(eCoverPageType);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxDocument));
}
inline FAX_SCHEDULE_TYPE_ENUM IFaxDocument::GetScheduleType() {
  FAX_SCHEDULE_TYPE_ENUM eResult{};
  HRESULT hr = get_ScheduleType(&eResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxDocument));
  return eResult;
}
inline void IFaxDocument::PutScheduleType(FAX_SCHEDULE_TYPE_ENUM eScheduleType) {
  HRESULT hr = put_ScheduleType(eScheduleType);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxDocument));
}
inline FAX_RECEIPT_TYPE_ENUM IFaxDocument::GetReceiptType() {
  FAX_RECEIPT_TYPE_ENUM eResult{};
  HRESULT hr = get_ReceiptType(&eResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxDocument));
  return eResult;
}
inline void IFaxDocument::PutReceiptType(FAX_RECEIPT_TYPE_ENUM eReceiptType) {
  HRESULT hr = put_ReceiptType(eReceiptType);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxDocument));
}
inline VARIANT_BOOL IFaxDocument::GetGroupBroadcastReceipts() {
  VARIANT_BOOL bResult = VARIANT_FALSE;
  HRESULT hr = get_GroupBroadcastReceipts(&bResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxDocument));
  // Handed on without conversion to bool, so a nonzero value other than -1 reaches the caller as
  // the getter gave it.
  return bResult;
}
// A C++ true passed here becomes 1, not VARIANT_TRUE, so callers should give one of the VARIANT_
// constants.
inline void IFaxDocument::PutGroupBroadcastReceipts(VARIANT_BOOL bGroupBroadcastReceipts) {
  HRESULT hr = put_GroupBroadcastReceipts(bGroupBroadcastReceipts);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxDocument));
}
inline FAX_PRIORITY_TYPE_ENUM IFaxDocument::GetPriority() {
  FAX_PRIORITY_TYPE_ENUM eResult{};
  HRESULT hr = get_Priority(&eResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxDocument));
  return eResult;
}
inline void IFaxDocument::PutPriority(FAX_PRIORITY_TYPE_ENUM ePriority) {
  HRESULT hr = put_Priority(ePriority);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxDocument));
}
inline IFaxSenderPtr IFaxDocument::GetSender() {
  IFaxSender* pResult = nullptr;
  HRESULT hr = get_Sender(&pResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxDocument));
  // If get_Sender succeeds with null, the result is an empty pointer, and using it with -> raises
  // _com_error with E_POINTER.
  return IFaxSenderPtr(pResult, false);
}
// Recipients have to be added through this collection before ConnectedSubmit is called, since the
// jobs are made from those present then.
inline IFaxRecipientsPtr IFaxDocument::GetRecipients() {
  IFaxRecipients* pResult = nullptr;
  HRESULT hr = get_Recipients(&pResult);
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxDocument));
  return IFaxRecipientsPtr(pResult, false);
}
// The server pointer is passed on without a null test and without a reference being added, so the
// caller must keep the server alive until the call returns.
inline _variant_t IFaxDocument::ConnectedSubmit(IFaxServer* pFaxServer) {
  VARIANT vResult;
  // Sets the type to VT_EMPTY. Without this the type would be indeterminate, and an implementation
  // that clears its output first could free a random pointer.
  VariantInit(&vResult);
  HRESULT hr = raw_ConnectedSubmit(pFaxServer, &vResult);
  // Thrown before the result is attached, so vResult is not cleared on this path. When
  // raw_ConnectedSubmit fails, it must leave nothing there that needs freeing.
  if (FAILED(hr)) _com_issue_errorex(hr, this, __uuidof(IFaxDocument));
  // Moves the array and its strings into the result, whose destructor clears them. For two
  // recipients the IDs lie at 0 and 1, while the collection counts the same recipients as 1 and 2.
  return _variant_t(vResult, false);
}
