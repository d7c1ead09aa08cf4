/*
 * Sends faxes through CFaxServiceClient to a fake fax service and checks what arrives there, in
 * which order it is written, what is printed and which error comes out. Send runs one whole
 * submission; afterwards the fake holds the document, its job IDs and the log of calls, and
 * m_console holds the printed lines. Both add up over the sends of one test, so a test that sends
 * repeatedly empties them between rounds.
 */
#include "reports/fax_service_client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cexception_capture.h"
#include "com_error_capture.h"
#include "platform/fake/fake_fax_service.h"
#include "registered_fake.h"
#include "reports/report_value_format.h"

namespace {

class FaxServiceClientTest : public ::testing::Test, protected CRegisteredFake {
 protected:
  // The client is a local, so its connection has ended when Send returns or throws. The check for
  // live objects after a send depends on that.
  void Send(OutputKind eOutput, unsigned nCopies, long lPriority = 1) {
    CFaxServiceClient client(eOutput);
    client.SendTestFax(_bstr_t(L"102"), nCopies, _bstr_t(L"/faxes/sample.tif"), lPriority);
  }

  // Two or more documents fail the test, yet the first is still returned. The reference points
  // into the fake's own list and ends with the next Documents().clear().
  const CFakeFaxDocumentData& OnlyDocument() {
    EXPECT_EQ(1u, m_fake.Documents().size());
    return m_fake.Documents().front();
  }

  // Takes a copy because DecimalIdToHex rewrites its argument in place. Copying character by
  // character into a narrow string suits digits and ASCII letters only.
  static std::string Hex(std::wstring strId) {
    DecimalIdToHex(strId);
    return std::string(strId.begin(), strId.end());
  }
};

// Three copies become one document with three recipients of the same number, and each recipient
// gets a job ID of its own. Priority 2 differs from Send's default, so the check shows that the
// argument is passed on.
TEST_F(FaxServiceClientTest, CopiesAreRecipientsOfOneSubmission) {
  Send(OutputNone, 3, 2);
  const CFakeFaxDocumentData& document = OnlyDocument();
  EXPECT_EQ(1, m_fake.Submissions());
  EXPECT_EQ(3u, document.Recipients.size());
  for (const CFakeFaxRecipientData& recipient : document.Recipients) {
    EXPECT_EQ(L"102", recipient.FaxNumber);
    EXPECT_EQ(L"", recipient.Name);
  }
  EXPECT_EQ(L"/faxes/sample.tif", document.Body);
  EXPECT_EQ(2, document.Priority);
  EXPECT_TRUE(document.Sender.IsEmpty());  // the sender profile starts filled in
  EXPECT_EQ(L"", document.CoverPage);
  EXPECT_EQ(fcptNONE, document.CoverPageType);
  EXPECT_EQ(fstNOW, document.ScheduleType);
  EXPECT_EQ(frtNONE, document.ReceiptType);
  EXPECT_EQ(VARIANT_FALSE, document.GroupBroadcastReceipts);

  std::string strExpected;
  for (const std::wstring& strId : document.SubmittedJobIds) {
    strExpected += "   Job id: " + std::string(strId.begin(), strId.end()) + " or " + Hex(strId) + "\n";
  }
  // With no job IDs the expected text would be empty and would match an empty console, so the
  // count is asserted before the texts are compared.
  ASSERT_EQ(3u, document.SubmittedJobIds.size());
  EXPECT_EQ(strExpected, m_console.str());
  EXPECT_EQ(0, m_fake.LiveObjects()) << "objects left after the client ended";
}

// Compares the complete sequence of document and sender calls: 12 calls up to get_Recipients, two
// for each of the 16 sender fields, then ConnectedSubmit, 45 in all. A write that is added,
// dropped or moved fails here.
TEST_F(FaxServiceClientTest, WritesInTheirOrderBeforeTheSubmission) {
  Send(OutputNone, 1);
  std::vector<std::string> expected = {
      "IFaxDocument.put_Body",         "IFaxDocument.put_DocumentName",  "IFaxDocument.put_CoverPage",
      "IFaxDocument.put_Subject",      "IFaxDocument.put_Note",          "IFaxDocument.put_ReceiptAddress",
      "IFaxDocument.put_CoverPageType", "IFaxDocument.put_ScheduleType", "IFaxDocument.put_ReceiptType",
      "IFaxDocument.put_GroupBroadcastReceipts", "IFaxDocument.put_Priority", "IFaxDocument.get_Recipients"};
  for (const char* szField : {"TSID", "BillingCode", "Department", "FaxNumber", "Name", "Email", "City", "Country",
                              "State", "Company", "HomePhone", "OfficePhone", "OfficeLocation", "StreetAddress",
                              "Title", "ZipCode"}) {
    // The sender is fetched again for every field, so each put has its own get_Sender before it.
    expected.push_back("IFaxDocument.get_Sender");
    expected.push_back(std::string("IFaxSender.put_") + szField);
  }
  expected.push_back("IFaxDocument.ConnectedSubmit");
  std::vector<std::string> calls;
  for (const std::string& strName : m_fake.CallNames()) {
    // rfind with position 0 matches only at the start of the name. Calls on other interfaces, such
    // as the recipients collection, are left out of the comparison.
    if (strName.rfind("IFaxDocument.", 0) == 0 || strName.rfind("IFaxSender.", 0) == 0) calls.push_back(strName);
  }
  EXPECT_EQ(expected, calls);
}

// The document is still created, but without recipients it is never submitted, so no job ID is
// printed.
TEST_F(FaxServiceClientTest, ZeroCopiesSubmitNothing) {
  Send(OutputNone, 0);
  EXPECT_EQ(0, m_fake.Submissions());
  EXPECT_TRUE(OnlyDocument().Recipients.empty());
  EXPECT_EQ("", m_console.str());
}

TEST_F(FaxServiceClientTest, EveryOutputKindPrintsItsLines) {
  struct Case {
    OutputKind eOutput;
    const char* szTemplate;  // A and B stand for the two job IDs
  } cases[] = {
      {OutputWaitRemoved,
       "zentar.exe -op wait -id A -id B\nzentar.exe -op query -queue sent -id A\nzentar.exe -op query -queue sent -id B\n"},
      {OutputOutboxList, "zentar.exe -op query -queue outbox -id A\nzentar.exe -op query -queue outbox -id B\n"},
      {OutputIncomingList, "zentar.exe -op query -queue inbox -id A\nzentar.exe -op query -queue inbox -id B\n"},
      {OutputDeleteList, "zentar.exe -op wait -id A -id B\nzentar.exe -op delete -queue sent -id A -id B\n"},
  };
  for (const Case& c : cases) {
    m_console.str("");
    // OnlyDocument expects exactly one document, so the one from the previous output kind has to
    // go first.
    m_fake.Documents().clear();
    Send(c.eOutput, 2);
    const std::vector<std::wstring>& ids = OnlyDocument().SubmittedJobIds;
    ASSERT_EQ(2u, ids.size());
    std::string strExpected = c.szTemplate;
    // Replaces the leftmost A or B until none is left. This ends only because neither the command
    // text nor the job IDs contain a capital A or B.
    for (size_t nPos; (nPos = strExpected.find_first_of("AB")) != std::string::npos;) {
      const std::wstring& strId = ids[strExpected[nPos] == 'A' ? 0 : 1];
      strExpected.replace(nPos, 1, std::string(strId.begin(), strId.end()));
    }
    EXPECT_EQ(strExpected, m_console.str()) << c.eOutput;
  }
}

// Calls the hook directly with an empty ID array. The kinds that build one line for all jobs still
// print it, without any -id; the kinds that print a line per job print nothing.
TEST_F(FaxServiceClientTest, WaitLinesStandEvenWithoutJobs) {
  SAFEARRAY* psaEmpty = SafeArrayCreateVector(VT_BSTR, 0, 0);
  for (OutputKind eOutput : {OutputWaitRemoved, OutputDeleteList, OutputNone, OutputOutboxList}) {
    m_console.str("");
    CFaxServiceClient client(eOutput);
    _variant_t varJobIds;
    varJobIds.vt = VT_ARRAY | VT_BSTR;
    // The variant destroys its array when it goes out of scope, so it gets a copy. psaEmpty stays
    // usable for the next round and is destroyed once, after the loop.
    SafeArrayCopy(psaEmpty, &varJobIds.parray);
    client.OnFaxSubmitted(client.GetFaxServer(), varJobIds);
    const char* szExpected = eOutput == OutputWaitRemoved  ? "zentar.exe -op wait\n"
                             : eOutput == OutputDeleteList ? "zentar.exe -op wait\nzentar.exe -op delete -queue sent\n"
                                                           : "";
    EXPECT_EQ(szExpected, m_console.str()) << eOutput;
  }
  SafeArrayDestroy(psaEmpty);
}

// Recipients are added until the service refuses one more. The error leaves SendTestFax before the
// submission, and the document keeps the recipients it had.
TEST_F(FaxServiceClientTest, AbsurdCopyCountStopsAtTheBroadcastLimit) {
  // -times -1 arrives as 4294967295 copies.
  EXPECT_EQ(FAX_E_RECIPIENTS_LIMIT, Raised([&] { Send(OutputNone, static_cast<unsigned>(-1)); }).Error());
  EXPECT_EQ(0, m_fake.Submissions());
  EXPECT_EQ(static_cast<size_t>(FAX_MAX_RECIPIENTS), OnlyDocument().Recipients.size());
}

// The HRESULT and the description of the failing call reach the caller unchanged in a _com_error.
// Nothing is printed, since job IDs exist only after a successful submission.
TEST_F(FaxServiceClientTest, SubmissionErrorsComeFromTheFailingInterface) {
  m_fake.Fail("IFaxDocument.ConnectedSubmit", static_cast<HRESULT>(0x8007000D), L"The body is no TIFF image.");
  _com_error error = Raised([&] { Send(OutputNone, 1); });
  EXPECT_EQ(static_cast<HRESULT>(0x8007000D), error.Error());
  EXPECT_EQ(std::wstring(L"The body is no TIFF image."), static_cast<const wchar_t*>(error.Description()));
  EXPECT_EQ("", m_console.str());
}

// Calling through an empty smart pointer raises E_POINTER. The sender fields are written before
// ConnectedSubmit, so nothing is submitted.
TEST_F(FaxServiceClientTest, NullSenderIsAPointerError) {
  m_fake.ReturnNull("IFaxDocument.get_Sender");
  EXPECT_EQ(E_POINTER, Raised([&] { Send(OutputNone, 1); }).Error());
  EXPECT_EQ(0, m_fake.Submissions());
}

// Without its ProgID the document cannot be created, so there is no interface that could supply
// error information and the _com_error carries only the HRESULT.
TEST_F(FaxServiceClientTest, MissingDocumentClassFailsWithoutErrorInformation) {
  ComUnregisterProgId(L"FaxComEx.FaxDocument");
  _com_error error = Raised([&] { Send(OutputNone, 1); });
  EXPECT_EQ(static_cast<HRESULT>(0x800401F3), error.Error());
  IErrorInfo* pErrorInfo = error.ErrorInfo();
  EXPECT_EQ(nullptr, pErrorInfo);
  // ErrorInfo() hands out a counted reference, so a pointer that comes back unexpectedly must
  // still be released.
  if (pErrorInfo) pErrorInfo->Release();
}

// Gives up the connection its base class made, by way of the protected m_sipFaxServer, and so
// leaves a live client whose server pointer is null.
class CNotConnectedClient : public CFaxServiceClient {
 public:
  CNotConnectedClient() : CFaxServiceClient(OutputNone) { m_sipFaxServer->Disconnect(); m_sipFaxServer = nullptr; }
};

// The message quotes the file name as given; an empty name still leaves the pair of quotes, as in
// SendFax('').
TEST_F(FaxServiceClientTest, SendingWithoutConnectionNamesTheFile) {
  for (const wchar_t* szFile : {L"C:\\My sample.tif", L""}) {
    CNotConnectedClient client;
    EXPECT_EQ(std::wstring(L"CFaxServerInterfaceExt::SendFax('") + szFile +
                  L") failed! The fax Server is not connected.",
              CExceptionMessageOf([&] { client.SendFax(szFile, 1); }));
  }
}

// The base class adds no recipients and fills in no sender. SendFax on it runs through without a
// submission, so both come from the overrides in CFaxServiceClient.
TEST_F(FaxServiceClientTest, BaseClassSubmitsNothing) {
  CFaxServerInterfaceExt connection;
  connection.SendFax(L"/faxes/sample.tif", 1);
  EXPECT_EQ(0, m_fake.Submissions());
  EXPECT_EQ(0, m_fake.CountCalls("IFaxDocument.get_Sender"));
}

}  // namespace
