/*
 * Checks the report of a sent message, and its status lookup, against a fake fax service holding a
 * single fully populated item. The fixture fills that item with the values ExpectedReport spells
 * out, and each test then makes one fake call fail or return null and compares what was printed or
 * raised. Tests of failures also look at the text left behind, because the report is written while
 * its properties are being read. AllReleased is checked on several success and error paths to show
 * that no interface reference is left over.
 */
#include "reports/sent_items_report.h"

#include <gtest/gtest.h>

#include <string>

#include "cexception_capture.h"
#include "com_error_capture.h"
#include "fake_report_test.h"

namespace {

// Stands for a failure that neither the lookup nor the transmission end treats as an expected
// outcome, so it has to surface as an error.
constexpr HRESULT kRpcFailed = static_cast<HRESULT>(0x800706BE);

// Only the transmission end varies, since it is the one line that can show an error text instead
// of a value. With an empty argument the text up to the CSID line is what remains when reading
// that time raises.
std::string ExpectedReport(const std::string& strTransmissionEnd) {
  return "\n   Folder    : Sent Items"
         "\n   Message ID: 201ca8d1446cef0"
         "\n   Recipient:"
         "\n      Number: 102"
         "\n      Name  : Front desk"
         "\n   Submission Id     : 201ca8d1446ceef"
         "\n   Subject           : Figures for Q4"
         "\n   Document Name     : Quarterly figures"
         "\n   Retries           : 2"
         "\n   Pages             : 3"
         "\n   Size              : 45678"
         "\n   Original Scheduled Time: 12/22/2026 06:00:00"
         "\n   Submission Time        : 12/22/2026 09:00:00"
         "\n   Priority          : The fax will be sent with a low priority."
         "\n   Device Name       : Virtual Fax Modem 1"
         "\n   Transmission Start: 12/22/2026 18:00:00"
         "\n   Transmission End  : " + strTransmissionEnd +
         "\n   CSID: 102"
         "\n   TSID: 101"
         + kFakeSenderBlock;
}

const char kEnd[] = "12/23/2026 03:00:00";

class SentItemsReportTest : public CFakeReportTest {
 protected:
  // The message is held by reference, so the assignments fill the item stored in the fake. The
  // values must stay in step with ExpectedReport: priority fptLOW, for instance, appears there as
  // a whole sentence.
  void SetUp() override {
    CFakeReportTest::SetUp();
    CFakeOutgoingMessageData& message = m_fake.AddSentItem(L"201ca8d1446cef0");
    message.Recipient = {L"102", L"Front desk"};
    message.Sender = m_fake.DefaultSender();
    message.SubmissionId = L"201ca8d1446ceef";
    message.Subject = L"Figures for Q4";
    message.DocumentName = L"Quarterly figures";
    message.Retries = 2;
    message.Pages = 3;
    message.Size = 45678;
    message.OriginalScheduledTime = kDec22At6;
    message.SubmissionTime = kDec22At9;
    message.Priority = fptLOW;
    message.DeviceName = L"Virtual Fax Modem 1";
    message.TransmissionStart = kDec22At18;
    message.TransmissionEnd = kDec23At3;
    message.CSID = L"102";
    message.TSID = L"101";
  }

  bool Print() { return CSentItemsReport(Connection()).Print(L"201ca8d1446cef0"); }
};

TEST_F(SentItemsReportTest, FullyPopulatedMessagePrintsEveryLine) {
  EXPECT_TRUE(Print());
  EXPECT_EQ(ExpectedReport(kEnd), Printed());
  EXPECT_TRUE(AllReleased());
}

// The ID differs from the stored one only in its last digit, f1 against f0, so a match on part of
// the ID would be noticed.
TEST_F(SentItemsReportTest, NoSuchMessagePrintsNothing) {
  CSentItemsReport report(Connection());
  ExpectNothingFor(report, L"201ca8d1446cef1");
  // The lookup's error information is taken from the thread, as a lookup that
  // raised and caught its not-found error took it.
  IErrorInfo* pInfo = nullptr;
  // GetErrorInfo answers S_FALSE when the thread holds no pending error object, which proves that
  // the failed lookup already consumed it.
  EXPECT_EQ(S_FALSE, GetErrorInfo(0, &pInfo));
  if (pInfo != nullptr) pInfo->Release();
}

// E_INVALIDARG is the one failure printed in place of the time. Print still returns true and the
// lines after it follow as usual.
TEST_F(SentItemsReportTest, TransmissionEndWithoutATimeSaysTheParameterIsIncorrect) {
  m_fake.Fail("IFaxOutgoingMessage.get_TransmissionEnd", E_INVALIDARG);
  EXPECT_TRUE(Print());
  EXPECT_EQ(ExpectedReport("The parameter is incorrect."), Printed());
}

TEST_F(SentItemsReportTest, OtherTransmissionEndFailureIsTheReportsComError) {
  m_fake.Fail("IFaxOutgoingMessage.get_TransmissionEnd", kRpcFailed, L"The service went away.");
  EXPECT_EQ(L"CFaxServiceClient::CheckOutgoingArchive2(Message Id = 201ca8d1446cef0).\r\nHRESULT message is: "
            L"\"The remote procedure call failed.\" (0x800706be)The service went away.",
            CExceptionMessageOf([&] { Print(); }));
  // The label is missing as well as the value, and nothing from the CSID line onwards is printed.
  EXPECT_EQ(TextBefore(ExpectedReport(""), "\n   CSID: "), Printed());
  EXPECT_TRUE(AllReleased());
}

// Each entry pairs the fake call that fails with the text at which the report must stop. Print
// evaluates a getter before it calls the printing helper, so the label of the failing line does
// not appear either.
TEST_F(SentItemsReportTest, FailingReadLeavesTheLinesBeforeItAndRaisesItsError) {
  const CReportCut cuts[] = {
      {"IFaxOutgoingMessage.get_Id", "\n   Message ID: "},
      {"IFaxRecipient.get_FaxNumber", "\n      Number: "},
      {"IFaxOutgoingMessage.get_Retries", "\n   Retries           : "},
      {"IFaxOutgoingMessage.get_DeviceName", "\n   Device Name       : "},
      {"IFaxOutgoingMessage.get_TransmissionStart", "\n   Transmission Start: "},  // no guard on this one
      {"IFaxOutgoingMessage.get_TSID", "\n   TSID: "},
      {"IFaxSender.get_ZipCode", "\n      Zip Code       : "},
  };
  ExpectEachFailureCutsTheReport(kRpcFailed, ExpectedReport(kEnd), cuts, [&] { Print(); });
}

// A null third member stands for an empty transcript, because those objects are checked before the
// first line is printed. The sender is checked only after the TSID line, so everything above its
// block is already out.
TEST_F(SentItemsReportTest, NullObjectsAreNamed) {
  const CNullObjectCut cases[] = {
      {"IFaxFolders.get_OutgoingArchive", L"FAXCOMEXLib::IFaxFolders::GetOutgoingArchive() failed!", nullptr},
      {"IFaxOutgoingArchive.GetMessage", L"FAXCOMEXLib::IFaxOutgoingArchive::GetFaxMessage(201ca8d1446cef0) failed!",
       nullptr},
      {"IFaxOutgoingMessage.get_Recipient", L"FAXCOMEXLib::IFaxOutgoingMessage::GetRecipient() failed!", nullptr},
      {"IFaxOutgoingMessage.get_Sender", L"FAXCOMEXLib::IFaxOutgoingJob::GetSender() failed!", "\n   Sender:"},
  };
  ExpectEachNullObjectCuts(cases, ExpectedReport(kEnd), [&] { Print(); });
}

// Print and StatusCode share the lookup, so both must raise the same text. StatusCode must not
// turn a failed call into 0, which would read as a message that is not there.
TEST_F(SentItemsReportTest, LookupFailureOtherThanNotFoundIsTheLookupsComError) {
  m_fake.Fail("IFaxOutgoingArchive.GetMessage", kRpcFailed, L"The service went away.");
  const wchar_t szExpected[] =
      L"CFaxServiceClient::GetOutgoingMessage(Message Id = 201ca8d1446cef0).\r\nHRESULT message is: \"The remote "
      L"procedure call failed.\" (0x800706be)The service went away.";
  EXPECT_EQ(szExpected, CExceptionMessageOf([&] { Print(); }));
  std::wstring strId = L"201ca8d1446cef0";
  EXPECT_EQ(szExpected, CExceptionMessageOf([&] { CSentItemsReport(Connection()).StatusCode(strId); }));
  EXPECT_EQ("", Printed());
  EXPECT_TRUE(AllReleased());
}

// The text after the call matters as much as the code, since the caller's string is changed in
// place. 255 is ff in hexadecimal and comes back with leading zeros, nine digits in all, although
// no message has that ID.
TEST_F(SentItemsReportTest, StatusCodeTriesTheHexadecimalFormAndKeepsIt) {
  struct Case {
    const wchar_t* szGiven;
    long lCode;
    const wchar_t* szAfter;
  } cases[] = {
      {L"201ca8d1446cef0", 18, L"201ca8d1446cef0"},     // found as given: left alone
      {L"144619370331950832", 18, L"201ca8d1446cef0"},  // the decimal form, found on the second lookup
      {L"255", 0, L"0000000ff"},                        // found by neither, rewritten all the same
  };
  for (const Case& c : cases) {
    std::wstring strId = c.szGiven;
    EXPECT_EQ(c.lCode, CSentItemsReport(Connection()).StatusCode(strId)) << c.szGiven;
    EXPECT_EQ(c.szAfter, strId) << c.szGiven;
  }
  EXPECT_EQ("", Printed());
  EXPECT_TRUE(AllReleased());
}

}  // namespace
