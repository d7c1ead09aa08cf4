#include "reports/outbox_report.h"

#include <gtest/gtest.h>

#include <string>

#include "cexception_capture.h"
#include "com_error_capture.h"
#include "fake_report_test.h"

namespace {

// The unsigned literal is too large for a signed 32-bit HRESULT, hence the cast. Unlike
// E_INVALIDARG, this code gets no special treatment when the transmission end is read.
constexpr HRESULT kRpcFailed = static_cast<HRESULT>(0x800706BE);

// Every label as the Outbox report prints it; the extended status sentence,
// the transmission line chosen by the extended status code and the status
// words fill the holes.
std::string ExpectedReport(const std::string& strExtendedStatus, const std::string& strTransmission,
                           const std::string& strStatus = "in progress, retrying") {
  // strTransmission is a whole line with its own line feed and label, so an empty string drops the
  // line instead of leaving a bare label.
  return "\n   Folder: Outbox"
         "\n   Job ID: 201ca8d1446cef0"
         "\n   Recipient:"
         "\n      Number: 102"
         "\n      Name  : Front desk"
         "\n   Status         : " + strStatus +
         "\n   Extended status: " + strExtendedStatus +
         "\n   Document Name  : Quarterly figures"
         "\n   Pages          : 3"
         "\n   Size           : 45678"
         "\n   Submission Id  : 201ca8d1446ceef"
         "\n   Subject        : Figures for Q4"
         "\n   Original Scheduled Time: 12/22/2026 06:00:00"
         "\n   Submission Time        : 12/22/2026 09:00:00"
         "\n   Receip Type    : Send a delivery report through Simple Mail Transport Protocol (SMTP) mail."
         "\n   Priority       : The fax will be sent with a high priority."
         "\n   Current Page   : 2"
         "\n   Device Id      : 65537"
         "\n   Available Operations: "
         "\n      the job's Tagged Image File Format (TIFF) image can be retrieved"
         "\n      the job can be deleted"
         "\n   Retries        : -1"
         "\n   Scheduled Time    : 12/22/2026 12:00:00" +
         strTransmission +
         "\n   CSID: 102"
         "\n   TSID: 101"
         "\n   Group Broadcast Receipts: true"
         + kFakeSenderBlock;
}

const char kSending[] = "The device is sending a fax.";
// Printed while the extended status is fjesTRANSMITTING; the time is kDec22At18 from the fixture's
// job.
const char kStartLine[] = "\n   Transmission Start: 12/22/2026 18:00:00";

// Starts each test from the same filled job. GoogleTest builds a new fixture per test, so a change
// made through m_pJob does not reach the next one.
class OutboxReportTest : public CFakeReportTest {
 protected:
  void SetUp() override {
    CFakeReportTest::SetUp();
    // The fake hands out a reference to the data it serves, so writing to it later changes what
    // the next Print reads.
    CFakeOutgoingJobData& job = m_fake.AddOutboxJob(L"201ca8d1446cef0");
    job.Recipient = {L"102", L"Front desk"};
    job.Sender = m_fake.DefaultSender();
    // Two bits at once: the report joins their words with a comma, "in progress, retrying".
    job.Status = fjsINPROGRESS | fjsRETRYING;
    // This code picks the start line. The end time is filled as well, so a report that printed
    // both lines would differ from the expected text.
    job.ExtendedStatusCode = fjesTRANSMITTING;
    job.DocumentName = L"Quarterly figures";
    job.Pages = 3;
    job.Size = 45678;
    job.SubmissionId = L"201ca8d1446ceef";
    job.Subject = L"Figures for Q4";
    job.OriginalScheduledTime = kDec22At6;
    job.SubmissionTime = kDec22At9;
    job.ReceiptType = frtMAIL;
    job.Priority = fptHIGH;
    job.CurrentPage = 2;
    job.DeviceId = 65537;
    // Two flags give two lines under the Available Operations heading.
    job.AvailableOperations = fjoVIEW | fjoDELETE;
    // A negative count must come out signed, as "-1".
    job.Retries = -1;
    job.ScheduledTime = kDec22At12;
    job.TransmissionStart = kDec22At18;
    job.TransmissionEnd = kDec23At3;
    job.CSID = L"102";
    job.TSID = L"101";
    job.GroupBroadcastReceipts = VARIANT_TRUE;
    m_pJob = &job;
  }

  // Builds a new report per call and asks for the ID that SetUp added.
  bool Print() { return COutboxReport(Connection()).Print(L"201ca8d1446cef0"); }

  // Not owned: the job belongs to m_fake. SetUp fills the pointer, so tests use it without a null
  // check.
  CFakeOutgoingJobData* m_pJob = nullptr;
};

TEST_F(OutboxReportTest, FullyPopulatedJobPrintsEveryLine) {
  EXPECT_TRUE(Print());
  EXPECT_EQ(ExpectedReport(kSending, kStartLine), Printed());
  EXPECT_TRUE(AllReleased());
}

// Transmitting prints the start, a completed call prints the end, and dialing or no status prints
// neither line. The job holds both times throughout, so the code alone makes the difference.
TEST_F(OutboxReportTest, ExtendedStatusChoosesTheTransmissionLine) {
  struct Case {
    LONG lCode;
    const char* szSentence;
    const char* szTransmission;
  } cases[] = {
      {fjesTRANSMITTING, kSending, kStartLine},
      {fjesCALL_COMPLETED, "The call was completed.", "\n   Transmission End  : 12/23/2026 03:00:00"},
      {fjesDIALING, "The device is dialing a fax number.", ""},
      {fjesNONE, "No extended status value.", ""},
  };
  for (const Case& c : cases) {
    // Text from the previous case would otherwise stand before this one's.
    m_console.str("");
    m_pJob->ExtendedStatusCode = c.lCode;
    EXPECT_TRUE(Print());
    EXPECT_EQ(ExpectedReport(c.szSentence, c.szTransmission), Printed()) << c.lCode;
  }
}

TEST_F(OutboxReportTest, NoSuchJobPrintsNothing) {
  COutboxReport report(Connection());
  EXPECT_EQ(0, report.StatusCode(L"201ca8d1446cef1"));
  ExpectNothingFor(report, L"201ca8d1446cef1");
}

TEST_F(OutboxReportTest, OnlyAJobThatIsExactlyCompletedIsLeftOut) {
  m_pJob->Status = fjsCOMPLETED;
  EXPECT_FALSE(Print());
  EXPECT_EQ("", Printed());
  EXPECT_TRUE(AllReleased());

  // With a second bit the value no longer equals fjsCOMPLETED, so the job is printed; testing the
  // bit alone would drop it. The extended status is still transmitting, hence the start line.
  m_pJob->Status = fjsCOMPLETED | fjsPENDING;
  EXPECT_TRUE(Print());
  EXPECT_EQ(ExpectedReport(kSending, kStartLine, "pending, completed"), Printed());
}

TEST_F(OutboxReportTest, TransmissionEndWithoutATimeSaysTheParameterIsIncorrect) {
  m_pJob->ExtendedStatusCode = fjesCALL_COMPLETED;
  // The description given here must not appear in the report: the line carries only the text for
  // the code, and the CSID line and the rest follow it.
  m_fake.Fail("IFaxOutgoingJob.get_TransmissionEnd", E_INVALIDARG, L"The transmission has not ended");
  EXPECT_TRUE(Print());
  EXPECT_EQ(ExpectedReport("The call was completed.", "\n   Transmission End  : The parameter is incorrect."),
            Printed());
  EXPECT_TRUE(AllReleased());
}

TEST_F(OutboxReportTest, OtherTransmissionEndFailureIsTheReportsComError) {
  m_pJob->ExtendedStatusCode = fjesCALL_COMPLETED;
  m_fake.Fail("IFaxOutgoingJob.get_TransmissionEnd", kRpcFailed, L"The service went away.");
  // The message joins the call with its job ID, the system text, the code and the service's own
  // description.
  EXPECT_EQ(L"CFaxServiceClient::CheckOutgoingQueue2(strJobID = 201ca8d1446cef0).\r\nHRESULT message is: \"The "
            L"remote procedure call failed.\" (0x800706be)The service went away.",
            CExceptionMessageOf([&] { Print(); }));
  // The label is printed before the date is read, so it stays without a value; the cut before CSID
  // keeps it and drops what would follow.
  std::string strFull = ExpectedReport("The call was completed.", "\n   Transmission End  : ");
  EXPECT_EQ(TextBefore(strFull, "\n   CSID: "), Printed());
  EXPECT_TRUE(AllReleased());
}

TEST_F(OutboxReportTest, FailingReadLeavesTheLinesBeforeItAndRaisesItsError) {
  const CReportCut cuts[] = {
      {"IFaxOutgoingJob.get_Id", "\n   Job ID: "},
      {"IFaxRecipient.get_Name", "\n      Name  : "},
      {"IFaxOutgoingJob.get_ExtendedStatusCode", "\n   Extended status: "},  // read once right after the status
      {"IFaxOutgoingJob.get_Size", "\n   Size           : "},
      {"IFaxOutgoingJob.get_AvailableOperations", "\n   Available Operations: "},
      {"IFaxOutgoingJob.get_TransmissionStart", "\n   Transmission Start: "},  // no guard on this one
      {"IFaxOutgoingJob.get_GroupBroadcastReceipts", "\n   Group Broadcast Receipts: "},
      {"IFaxSender.get_Email", "\n      Email          : "},
  };
  ExpectEachFailureCutsTheReport(kRpcFailed, ExpectedReport(kSending, kStartLine), cuts, [&] { Print(); });
}

TEST_F(OutboxReportTest, NullObjectsAreNamed) {
  const CNullObjectCut cases[] = {
      {"IFaxServer.get_Folders", L"FAXCOMEXLib::IFaxServer::GetFolders() failed!", nullptr},
      {"IFaxFolders.get_OutgoingQueue", L"FAXCOMEXLib::IFaxFolders::GetOutgoingQueue() failed!", nullptr},
      {"IFaxOutgoingQueue.GetJob", L"FAXCOMEXLib::IFaxOutgoingQueue::GetOutgoingQueue() failed!", nullptr},
      {"IFaxOutgoingJob.get_Recipient", L"FAXCOMEXLib::IFaxOutgoingJob::GetRecipient() failed!", nullptr},
      {"IFaxOutgoingJob.get_Sender", L"FAXCOMEXLib::IFaxOutgoingJob::GetSender() failed!", "\n   Sender:"},
  };
  ExpectEachNullObjectCuts(cases, ExpectedReport(kSending, kStartLine), [&] { Print(); });
}

// A failing GetJob is wrapped with the lookup's own prefix, CheckOutgoingQueue, where the
// transmission end uses CheckOutgoingQueue2. Not found gives false, and a failing Refresh stays a
// plain _com_error.
TEST_F(OutboxReportTest, LookupFailuresOtherThanNotFound) {
  m_fake.Fail("IFaxOutgoingQueue.GetJob", kRpcFailed, L"The service went away.");
  EXPECT_EQ(L"CFaxServiceClient::CheckOutgoingQueue(strJobID = 201ca8d1446cef0).\r\nHRESULT message is: \"The "
            L"remote procedure call failed.\" (0x800706be)The service went away.",
            CExceptionMessageOf([&] { Print(); }));
  // The not-found code itself is an empty result even with error information.
  m_fake.Behaviour().ClearRules();
  m_fake.Fail("IFaxOutgoingQueue.GetJob", FAX_E_MESSAGE_NOT_FOUND, L"gone");
  EXPECT_FALSE(Print());
  // A failing refresh reaches the caller as it came.
  m_fake.Behaviour().ClearRules();
  m_fake.Fail("IFaxOutgoingQueue.Refresh", kRpcFailed);
  EXPECT_EQ(kRpcFailed, ErrorOf([&] { Print(); }));
  EXPECT_EQ("", Printed());
  EXPECT_TRUE(AllReleased());
}

TEST_F(OutboxReportTest, StatusCodeIsTheJobsExtendedStatus) {
  COutboxReport report(Connection());
  m_pJob->ExtendedStatusCode = fjesBUSY;
  EXPECT_EQ(fjesBUSY, report.StatusCode(L"201ca8d1446cef0"));
  // fjesNONE is 0, so a result of 0 may mean a job without extended status as well as no job at
  // all; a caller cannot tell them apart from this value.
  m_pJob->ExtendedStatusCode = fjesNONE;
  EXPECT_EQ(0, report.StatusCode(L"201ca8d1446cef0"));
  EXPECT_EQ("", Printed());
  EXPECT_TRUE(AllReleased());
}

// Called directly, the heading is out before the null pointer raises its error. Print checks the
// sender beforehand, so its callers get the named error and no heading.
TEST_F(OutboxReportTest, NullSenderFailsAfterTheHeading) {
  EXPECT_EQ(E_POINTER, ErrorOf([] { PrintSenderBlock(nullptr); }));
  EXPECT_EQ("\n   Sender:", Printed());
}

}  // namespace
