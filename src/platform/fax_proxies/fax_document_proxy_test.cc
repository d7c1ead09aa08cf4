// The FaxDocument class in process: what a document collects before it is
// submitted, and the submissions that fail before anything reaches a service.
#include "platform/fax_proxies/fax_document_proxy.h"

#include <gtest/gtest.h>

#include <string>

#include "com_error_capture.h"
#include "platform/fake/fake_fax_service.h"
#include "platform/fax_interfaces/faxcomex.h"
#include "platform/fax_proxies/fax_class_installation.h"

namespace {

// Each test starts with COM initialised on its thread, the fax classes registered and a fresh
// document. No test calls Connect, so none of them needs a running fax service.
class FaxDocumentClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    ASSERT_EQ(S_OK, FaxComExRegisterClasses());
    ASSERT_EQ(S_OK, m_sipDocument.CreateInstance(L"FaxComEx.FaxDocument"));
  }
  void TearDown() override {
    // The document has to go before the classes are unregistered and COM is shut down. Left to the
    // member's destructor, its Release would run only after TearDown, when COM is already
    // uninitialised.
    m_sipDocument = nullptr;
    FaxComExUnregisterClasses();
    CoUninitialize();
  }

  IFaxDocumentPtr m_sipDocument;
};

TEST_F(FaxDocumentClientTest, PropertiesReadBackWhatWasWritten) {
  // Before the first write a text reads back as a null BSTR, and the priority is the one the
  // constructor of CFaxDocumentData sets.
  EXPECT_EQ(_bstr_t(), m_sipDocument->GetBody());
  EXPECT_EQ(fptNORMAL, m_sipDocument->GetPriority());
  m_sipDocument->PutBody(L"/tmp/page.tif");
  m_sipDocument->PutDocumentName(L"Name");
  m_sipDocument->PutCoverPage(L"cover");
  m_sipDocument->PutSubject(L"Subject");
  m_sipDocument->PutNote(L"Note");
  m_sipDocument->PutReceiptAddress(L"someone@example.org");
  m_sipDocument->PutCoverPageType(fcptLOCAL);
  m_sipDocument->PutScheduleType(fstDISCOUNT_PERIOD);
  m_sipDocument->PutReceiptType(frtMAIL);
  m_sipDocument->PutGroupBroadcastReceipts(VARIANT_TRUE);
  m_sipDocument->PutPriority(fptHIGH);
  EXPECT_EQ(_bstr_t(L"/tmp/page.tif"), m_sipDocument->GetBody());
  EXPECT_EQ(_bstr_t(L"Name"), m_sipDocument->GetDocumentName());
  EXPECT_EQ(_bstr_t(L"cover"), m_sipDocument->GetCoverPage());
  EXPECT_EQ(_bstr_t(L"Subject"), m_sipDocument->GetSubject());
  EXPECT_EQ(_bstr_t(L"Note"), m_sipDocument->GetNote());
  EXPECT_EQ(_bstr_t(L"someone@example.org"), m_sipDocument->GetReceiptAddress());
  EXPECT_EQ(fcptLOCAL, m_sipDocument->GetCoverPageType());
  EXPECT_EQ(fstDISCOUNT_PERIOD, m_sipDocument->GetScheduleType());
  EXPECT_EQ(frtMAIL, m_sipDocument->GetReceiptType());
  EXPECT_EQ(VARIANT_TRUE, m_sipDocument->GetGroupBroadcastReceipts());
  EXPECT_EQ(fptHIGH, m_sipDocument->GetPriority());
}

// Sender objects hold no values themselves: they share the document's data. A value written
// through a temporary object, released at the end of its statement, is therefore there for the
// next one.
TEST_F(FaxDocumentClientTest, WritesThroughAnySenderObjectChangeTheDocument) {
  m_sipDocument->GetSender()->PutTSID(L"4711");
  m_sipDocument->GetSender()->PutZipCode(L"12345");
  IFaxSenderPtr sipSender = m_sipDocument->GetSender();
  EXPECT_EQ(_bstr_t(L"4711"), sipSender->GetTSID());
  EXPECT_EQ(_bstr_t(L"12345"), sipSender->GetZipCode());
  EXPECT_EQ(_bstr_t(), sipSender->GetName());
  // Writing a null BSTR clears a text, and a sender object obtained afterwards sees it cleared.
  sipSender->PutTSID(_bstr_t());
  EXPECT_EQ(_bstr_t(), m_sipDocument->GetSender()->GetTSID());
}

// Positions count from 1 for callers and from 0 in the document's vector: the recipient added
// first is GetItem(1) and lies at recipients[0].
TEST_F(FaxDocumentClientTest, RecipientsAreCountedAndReachedByPosition) {
  IFaxRecipientsPtr sipRecipients = m_sipDocument->GetRecipients();
  EXPECT_EQ(0, sipRecipients->GetCount());
  IFaxRecipientPtr sipFirst = sipRecipients->Add(L"102", L"Modem two");
  sipRecipients->Add(L"555");
  EXPECT_EQ(2, m_sipDocument->GetRecipients()->GetCount());
  EXPECT_EQ(_bstr_t(L"Modem two"), sipFirst->GetName());
  // sipFirst was obtained before the second Add, which may have moved the vector's elements. It
  // still reaches its recipient because the proxy keeps the shared document and an index, not a
  // pointer to the element.
  sipFirst->PutFaxNumber(L"103");
  EXPECT_EQ(_bstr_t(L"103"), sipRecipients->GetItem(1)->GetFaxNumber());
  EXPECT_EQ(_bstr_t(L"555"), sipRecipients->GetItem(2)->GetFaxNumber());
  // With two recipients only 1 and 2 are valid. 0 and 3 lie just outside on either side, and -1
  // must be refused before it is turned into an unsigned index.
  for (LONG lIndex : {0, 3, -1}) {
    _com_error e = Raised([&] { sipRecipients->GetItem(lIndex); });
    EXPECT_EQ(E_INVALIDARG, e.Error()) << lIndex;
  }
}

// The loop fills the document to exactly FAX_MAX_RECIPIENTS, which must still succeed; only the
// next Add raises.
TEST_F(FaxDocumentClientTest, RecipientBeyondTheBroadcastLimitIsRefused) {
  IFaxRecipientsPtr sipRecipients = m_sipDocument->GetRecipients();
  for (LONG i = 0; i < FAX_MAX_RECIPIENTS; ++i) sipRecipients->Add(L"102");
  _com_error e = Raised([&] { sipRecipients->Add(L"102"); });
  EXPECT_EQ(FAX_E_RECIPIENTS_LIMIT, e.Error());
  EXPECT_EQ(
      _bstr_t(L"The limit for the number of recipients of a single fax broadcast was reached."),
      e.Description());
  // The refused Add must leave the list as it was.
  EXPECT_EQ(FAX_MAX_RECIPIENTS, sipRecipients->GetCount());
}

TEST_F(FaxDocumentClientTest, SubmissionToAServerThatIsNotConnectedFails) {
  IFaxServerPtr sipServer;
  ASSERT_EQ(S_OK, sipServer.CreateInstance(L"FaxComEx.FaxServer"));
  m_sipDocument->GetRecipients()->Add(L"102");
  // The body has to be a file that can be opened: a missing one is reported ahead of the missing
  // connection, as the next test shows.
  m_sipDocument->PutBody(_bstr_t(ZENTAR_BINARY_DIR "/sample.tif"));
  _com_error e = Raised([&] { m_sipDocument->ConnectedSubmit(sipServer); });
  EXPECT_EQ(RPC_S_SERVER_UNAVAILABLE_HR, e.Error());
  EXPECT_EQ(_bstr_t(L"The fax server is not connected."), e.Description());
}

// The server is not connected here either, yet the error is that of the file, so the body is
// opened before the connection is looked at.
TEST_F(FaxDocumentClientTest, MissingBodyFileFailsBeforeTheServiceIsAsked) {
  IFaxServerPtr sipServer;
  ASSERT_EQ(S_OK, sipServer.CreateInstance(L"FaxComEx.FaxServer"));
  m_sipDocument->PutBody(L"/nonexistent/zentar/body.tif");
  _com_error e = Raised([&] { m_sipDocument->ConnectedSubmit(sipServer); });
  // This is the HRESULT form of Win32 error 2, file not found. The literal does not fit a signed
  // 32-bit value, hence the cast.
  EXPECT_EQ(static_cast<HRESULT>(0x80070002), e.Error());
  EXPECT_EQ(_bstr_t(L"The body file /nonexistent/zentar/body.tif cannot be opened: No such file or "
                    L"directory."),
            e.Description());
}

// Another implementation of IFaxServer has no connection of this layer to submit over and gives
// E_INVALIDARG, while a null server gives E_POINTER. The document needs neither body nor
// recipients to get these answers.
TEST_F(FaxDocumentClientTest, OnlyServersOfThisFaxServiceTakeSubmissions) {
  CFakeFaxService fake;
  IFaxServerPtr sipFakeServer = fake.NewServer();
  _com_error e = Raised([&] { m_sipDocument->ConnectedSubmit(sipFakeServer); });
  EXPECT_EQ(E_INVALIDARG, e.Error());
  e = Raised([&] { m_sipDocument->ConnectedSubmit(nullptr); });
  EXPECT_EQ(E_POINTER, e.Error());
}

TEST_F(FaxDocumentClientTest, ObjectsAnswerErrorInfoForTheirOwnInterfaceOnly) {
  ISupportErrorInfo* pSupport = nullptr;
  ASSERT_EQ(S_OK, m_sipDocument->QueryInterface(IID_ISupportErrorInfo,
                                                reinterpret_cast<void**>(&pSupport)));
  EXPECT_EQ(S_OK, pSupport->InterfaceSupportsErrorInfo(__uuidof(IFaxDocument)));
  // S_FALSE is a success code too, so the test compares exact values; SUCCEEDED could not tell the
  // two answers apart.
  EXPECT_EQ(S_FALSE, pSupport->InterfaceSupportsErrorInfo(__uuidof(IFaxServer)));
  pSupport->Release();
  IDispatch* pDispatch = nullptr;
  ASSERT_EQ(S_OK,
            m_sipDocument->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&pDispatch)));
  pDispatch->Release();
}

}  // namespace
