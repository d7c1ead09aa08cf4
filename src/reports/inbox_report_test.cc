/*
 * Checks CInboxReport against a fake Inbox that SetUp fills with one message. The printed text is
 * compared with kExpectedReport, whole or cut off before the line whose property read fails.
 * Further tests cover the listing forms, null objects, lookup errors and the release of the
 * objects used.
 */
#include "reports/inbox_report.h"

#include <gtest/gtest.h>

#include <string>

#include "cexception_capture.h"
#include "com_error_capture.h"
#include "fake_report_test.h"

namespace {

// The lookup test expects the system text for this code, "The remote procedure call failed.",
// inside the exception message.
constexpr HRESULT kRpcFailed = static_cast<HRESULT>(0x800706BE);

// The lines stand in the order in which the report reads the properties. The failure tests rely on
// this when they take the text before a label as what must have been printed.
const char kExpectedReport[] =
    "\n"
    "Details about inbox FaxID 201ca8d1446cef0:\n"
    "   Pages              : 3\n"
    "   Size               : 45678\n"
    "   Device Name        : Virtual Fax Modem 2\n"
    "   Retries            : 0\n"
    "   Transmission Start : 12/22/2026 18:00:00\n"
    "   Transmission End   : 12/23/2026 03:00:00\n"
    "   CSID               : 102\n"
    "   TSID               : 555\n"
    "   Caller Id          : 0301234567\n"
    "   Routing information: Inbox of Virtual Fax Modem 2\n"
    "\n";

class InboxReportTest : public CFakeReportTest {
 protected:
  // The base class is set up first, then the message is added. The values differ from field to
  // field, so a swapped pair would show; Retries is not set, and the expected 0 is the fake's
  // default.
  void SetUp() override {
    CFakeReportTest::SetUp();
    CFakeIncomingMessageData& message = m_fake.AddInboxMessage(L"201ca8d1446cef0");
    message.Pages = 3;
    message.Size = 45678;
    message.DeviceName = L"Virtual Fax Modem 2";
    message.TransmissionStart = kDec22At18;
    message.TransmissionEnd = kDec23At3;
    message.CSID = L"102";
    message.TSID = L"555";
    message.CallerId = L"0301234567";
    message.RoutingInformation = L"Inbox of Virtual Fax Modem 2";
  }

  // The output kind matters only with an empty ID, which asks for the listing.
  bool Print(const wchar_t* szId = L"201ca8d1446cef0", OutputKind eOutput = OutputNone) {
    return CInboxReport(Connection(), eOutput).Print(szId);
  }
};

TEST_F(InboxReportTest, FullyPopulatedMessagePrintsEveryLine) {
  EXPECT_TRUE(Print());
  EXPECT_EQ(kExpectedReport, Printed());
  EXPECT_TRUE(AllReleased());
}

TEST_F(InboxReportTest, NoSuchMessagePrintsNothing) {
  CInboxReport report(Connection(), OutputNone);
  // This ID differs from the stored one only in its last digit.
  ExpectNothingFor(report, L"201ca8d1446cef1");
}

TEST_F(InboxReportTest, ListingInTheFormOfTheOutputKind) {
  m_fake.AddInboxMessage(L"201ca8d1446cef2");
  EXPECT_TRUE(Print(L"", OutputNone));
  EXPECT_EQ("201ca8d1446cef0: completed\n201ca8d1446cef2: completed\n", Printed());
  // The console adds up over calls, so it is emptied before the next form is checked.
  m_console.str("");
  EXPECT_TRUE(Print(L"", OutputIncomingList));
  EXPECT_EQ(
      "zentar.exe -op query -queue inbox -id 201ca8d1446cef0\n"
      "zentar.exe -op query -queue inbox -id 201ca8d1446cef2\n",
      Printed());
  m_console.str("");
  // The value 5 matches no case of the switch. The loop still runs past both messages and Print
  // returns true.
  EXPECT_TRUE(Print(L"", static_cast<OutputKind>(5)));  // no form of its own: nothing
  EXPECT_EQ("", Printed());
  EXPECT_TRUE(AllReleased());
}

TEST_F(InboxReportTest, OtherOutputKindsAreRefusedAtTheFirstMessage) {
  for (OutputKind eOutput : {OutputWaitRemoved, OutputOutboxList, OutputDeleteList}) {
    // Clears the call log so that the MoveNext count below belongs to this output kind alone.
    m_fake.Behaviour().ClearCalls();
    EXPECT_EQ(L"Unavailable -output paramter. The incoming_list allowed only.",
              CExceptionMessageOf([&] { Print(L"", eOutput); }))
        << eOutput;
    // No MoveNext means that the refusal came while the first message was current.
    EXPECT_EQ(0, m_fake.CountCalls("IFaxIncomingMessageIterator.MoveNext")) << eOutput;
    EXPECT_TRUE(AllReleased()) << eOutput;
  }
  EXPECT_EQ("", Printed());
  m_fake.Inbox().clear();
  for (OutputKind eOutput : {OutputWaitRemoved, OutputOutboxList, OutputDeleteList}) {
    EXPECT_TRUE(Print(L"", eOutput)) << "an empty Inbox refuses nothing";
  }
}

// An E_INVALIDARG from this property is not replaced by a placeholder. It reaches the caller, and
// the report ends after the Transmission Start line.
TEST_F(InboxReportTest, TransmissionEndHasNoGuardHere) {
  m_fake.Fail("IFaxIncomingMessage.get_TransmissionEnd", E_INVALIDARG);
  EXPECT_EQ(E_INVALIDARG, ErrorOf([&] { Print(); }));
  EXPECT_EQ(TextBefore(kExpectedReport, "   Transmission End   : "), Printed());
  EXPECT_TRUE(AllReleased());
}

TEST_F(InboxReportTest, FailingReadLeavesTheLinesBeforeItAndRaisesItsError) {
  // Pairs a property with the label of its line, from the first to the last one read. When get_Id
  // fails, only the leading empty line has been printed.
  const CReportCut cuts[] = {
      {"IFaxIncomingMessage.get_Id", "Details about inbox FaxID "},
      {"IFaxIncomingMessage.get_Size", "   Size               : "},
      {"IFaxIncomingMessage.get_TSID", "   TSID               : "},
      {"IFaxIncomingMessage.get_RoutingInformation", "   Routing information: "},
  };
  ExpectEachFailureCutsTheReport(kRpcFailed, kExpectedReport, cuts, [&] { Print(); });
}

TEST_F(InboxReportTest, NullObjectsAreNamed) {
  // The middle column is the ID given to Print: empty takes the listing path, the other the single
  // report. get_IncomingArchive appears twice because both paths start with it.
  const CNullObject cases[] = {
      {"IFaxFolders.get_IncomingArchive", L"", L"FAXCOMEXLib::IFaxFolders::GetIncomingArchive() failed!"},
      {"IFaxFolders.get_IncomingArchive", L"201ca8d1446cef0", L"FAXCOMEXLib::IFaxFolders::GetIncomingArchive() failed!"},
      {"IFaxIncomingArchive.GetMessages", L"", L"FAXCOMEXLib::IFaxIncomingArchive::GetMessages(...) failed!"},
      {"IFaxIncomingMessageIterator.get_Message", L"",
       L"FAXCOMEXLib::IFaxIncomingMessageIterator::GetMessage() failed!"},
      {"IFaxIncomingArchive.GetMessage", L"201ca8d1446cef0",
       L"FAXCOMEXLib::IFaxIncomingArchive::GetFaxMessage(...) failed!"},
  };
  ExpectEachNullObjectNamed(cases, [&](const wchar_t* wszId) { Print(wszId); });
}

TEST_F(InboxReportTest, LookupFailuresCarryTheirOperationsPrefix) {
  m_fake.Fail("IFaxIncomingArchive.GetMessage", kRpcFailed, L"The service went away.");
  // Begins with the parenthesis that closes the prefix, followed by the system text with its code
  // and then the service's own description.
  const std::wstring strMessage =
      L").\r\nHRESULT message is: \"The remote procedure call failed.\" (0x800706be)The service went away.";
  CInboxReport report(Connection(), OutputNone);
  EXPECT_EQ(L"CFaxServiceClient::CheckIncomingArchive(Message Id = 201ca8d1446cef0" + strMessage,
            CExceptionMessageOf([&] { report.Print(L"201ca8d1446cef0"); }));
  EXPECT_EQ(L"CFaxServiceClient::StatusIncomingArchive(Message Id = 201ca8d1446cef0" + strMessage,
            CExceptionMessageOf([&] { report.Find(L"201ca8d1446cef0"); }));
  // Print looks the message up before it writes its first line, so a failed lookup leaves the
  // console empty.
  EXPECT_EQ("", Printed());
  EXPECT_TRUE(AllReleased());
}

TEST_F(InboxReportTest, LookupGivesTheMessageOrNull) {
  CInboxReport report(Connection(), OutputNone);
  IFaxIncomingMessagePtr sipMessage = report.Find(L"201ca8d1446cef0");
  ASSERT_TRUE(sipMessage);
  EXPECT_EQ(std::wstring(L"555"), static_cast<const wchar_t*>(sipMessage->GetTSID()));
  // Drops the test's own reference, which would otherwise still count as a live object in the
  // AllReleased check.
  sipMessage = nullptr;
  // The lookup now succeeds with a null object. Find passes that on as null, where Print would
  // throw.
  m_fake.ReturnNull("IFaxIncomingArchive.GetMessage");
  EXPECT_FALSE(report.Find(L"201ca8d1446cef0"));
  EXPECT_TRUE(AllReleased());
}

}  // namespace
