#include "reports/incoming_report.h"

#include <gtest/gtest.h>

#include <string>

#include "cexception_capture.h"
#include "com_error_capture.h"
#include "fake_report_test.h"

namespace {

// Cast because the literal is too large for a signed 32-bit value.
constexpr HRESULT kRpcFailed = static_cast<HRESULT>(0x800706BE);

// Unlike the other lines, the operations label is followed by a line break, and each operation
// that is available takes an indented line of its own. The failure tests cut this text at a label,
// so the spacing has to match exactly.
const char kExpectedReport[] =
    "\n"
    "Details about incoming Job ID 201ca8d1446cef0:\n"
    "   Size: 45678\n"
    "   Current page: 2\n"
    "   Device Id: 65538\n"
    "   Status         : in progress\n"
    "   Extended status: The device is receiving a fax.\n"
    "   Available Operations: \n"
    "      the job's Tagged Image File Format (TIFF) image can be retrieved\n"
    "      the job can be deleted\n"
    "   Retries: 1\n"
    "   Transmission Start: 12/22/2026 18:00:00\n"
    "   CSID: 102\n"
    "   TSID: 555\n"
    "   Caller Id: 0301234567\n"
    "   Routing information: Inbox of Virtual Fax Modem 2\n"
    "   Job type: The job is an incoming job (being received through a modem).\n"
    "\n";

class IncomingReportTest : public CFakeReportTest {
 protected:
  void SetUp() override {
    CFakeReportTest::SetUp();
    CFakeIncomingJobData& job = m_fake.AddIncomingJob(L"201ca8d1446cef0");
    job.Size = 45678;
    job.CurrentPage = 2;
    job.DeviceId = 65538;
    job.Status = fjsINPROGRESS;
    job.ExtendedStatusCode = fjesRECEIVING;
    // Two flags combined, which give the two operation lines of the expected report.
    job.AvailableOperations = fjoVIEW | fjoDELETE;
    job.Retries = 1;
    job.TransmissionStart = kDec22At18;
    job.CSID = L"102";
    job.TSID = L"555";
    job.CallerId = L"0301234567";
    job.RoutingInformation = L"Inbox of Virtual Fax Modem 2";
    job.JobType = fjtRECEIVE;
    m_pJob = &job;
  }

  bool Print(const wchar_t* szId = L"201ca8d1446cef0") { return CIncomingReport(Connection()).Print(szId); }

  // Points at the job held by the fake, so that a test can alter it after SetUp and before
  // printing.
  CFakeIncomingJobData* m_pJob = nullptr;
};

TEST_F(IncomingReportTest, FullyPopulatedJobPrintsEveryLine) {
  EXPECT_TRUE(Print());
  EXPECT_EQ(kExpectedReport, Printed());
  EXPECT_TRUE(AllReleased());
}

// Type 3 yields an empty text, so the label is followed directly by its own line break and then by
// the one that closes the report.
TEST_F(IncomingReportTest, JobTypeWithoutASentenceLeavesTheLabelAlone) {
  m_pJob->JobType = 3;
  EXPECT_TRUE(Print());
  std::string strExpected = kExpectedReport;
  EXPECT_EQ(TextBefore(strExpected, "   Job type: ") + "   Job type: \n\n", Printed());
}

TEST_F(IncomingReportTest, NoSuchJobPrintsNothing) {
  CIncomingReport report(Connection());
  EXPECT_EQ(0, report.StatusCode(L"201ca8d1446cef1"));
  ExpectNothingFor(report, L"201ca8d1446cef1");
}

// The third job shows both fallbacks: a status without a word leaves nothing between the colon and
// the full stop, and for extended code 20 the line carries the job's own ExtendedStatus text.
TEST_F(IncomingReportTest, ListingHasOneLinePerJob) {
  CFakeIncomingJobData& routing = m_fake.AddIncomingJob(L"201ca8d1446cef2");
  routing.Status = fjsROUTING;
  routing.ExtendedStatusCode = fjesCALL_COMPLETED;
  CFakeIncomingJobData& odd = m_fake.AddIncomingJob(L"201ca8d1446cef3");
  odd.Status = 0x0004;  // no word
  odd.ExtendedStatusCode = 20;
  odd.ExtendedStatus = L"The line is being tested.";
  EXPECT_TRUE(Print(L""));
  EXPECT_EQ(
      "201ca8d1446cef0: in progress. The device is receiving a fax.\n"
      "201ca8d1446cef2: routing. The call was completed.\n"
      "201ca8d1446cef3: . The line is being tested.\n",
      Printed());
  EXPECT_TRUE(AllReleased());
}

TEST_F(IncomingReportTest, EmptyQueueListsNothing) {
  m_fake.Incoming().clear();
  EXPECT_TRUE(Print(L""));
  EXPECT_EQ("", Printed());
}

// With two jobs queued, the loop reads the count for index 0, prints the first job, then reads it
// again for index 1 and fails. Had the count been taken once, both lines would appear and no error
// would be raised.
TEST_F(IncomingReportTest, ListingReadsTheCountBeforeEveryItem) {
  m_fake.AddIncomingJob(L"201ca8d1446cef2");
  // The second read of Count fails: the first job's line has been printed by then.
  int nCountReads = 0;
  // The hook installs the failure during the second read, and it must take effect on that same
  // read; one read later, the second job would already be printed.
  m_fake.OnCall("IFaxIncomingJobs.get_Count", [&] {
    if (++nCountReads == 2) m_fake.Fail("IFaxIncomingJobs.get_Count", kRpcFailed);
  });
  EXPECT_EQ(kRpcFailed, ErrorOf([&] { Print(L""); }));
  EXPECT_EQ("201ca8d1446cef0: in progress. The device is receiving a fax.\n", Printed());
  EXPECT_TRUE(AllReleased());
}

TEST_F(IncomingReportTest, FailingReadLeavesTheLinesBeforeItAndRaisesItsError) {
  const CReportCut cuts[] = {
      {"IFaxIncomingJob.get_Id", "Details about incoming Job ID "},
      {"IFaxIncomingJob.get_DeviceId", "   Device Id: "},
      {"IFaxIncomingJob.get_ExtendedStatusCode", "   Extended status: "},
      {"IFaxIncomingJob.get_AvailableOperations", "   Available Operations: "},
      {"IFaxIncomingJob.get_CallerId", "   Caller Id: "},
      {"IFaxIncomingJob.get_JobType", "   Job type: "},
  };
  ExpectEachFailureCutsTheReport(kRpcFailed, kExpectedReport, cuts, [&] { Print(); });
}

TEST_F(IncomingReportTest, NullObjectsAreNamed) {
  const CNullObject cases[] = {
      {"IFaxFolders.get_IncomingQueue", L"", L"FAXCOMEXLib::IFaxFolders::GetIncomingQueue() failed!"},
      {"IFaxFolders.get_IncomingQueue", L"201ca8d1446cef0", L"FAXCOMEXLib::IFaxFolders::GetIncomingQueue() failed!"},
      {"IFaxIncomingQueue.GetJobs", L"", L"FAXCOMEXLib::IFaxIncomingQueue::GetJobs() failed!"},
      {"IFaxIncomingJobs.get_Item", L"", L"FAXCOMEXLib::IFaxIncomingJobs::GetItem(...) failed!"},
      {"IFaxIncomingQueue.GetJob", L"201ca8d1446cef0", L"FAXCOMEXLib::IFaxIncomingQueue::GetFaxJob(...) failed!"},
  };
  ExpectEachNullObjectNamed(cases, [&](const wchar_t* wszId) { Print(wszId); });
}

// The same service error gets a different prefix from Print than from Find, and StatusCode shows
// the prefix of Find because it calls it. The shared tail opens with the bracket that closes
// \"(Job Id = \".
TEST_F(IncomingReportTest, LookupFailuresCarryTheirOperationsPrefix) {
  m_fake.Fail("IFaxIncomingQueue.GetJob", kRpcFailed, L"The service went away.");
  const std::wstring strMessage =
      L").\r\nHRESULT message is: \"The remote procedure call failed.\" (0x800706be)The service went away.";
  CIncomingReport report(Connection());
  EXPECT_EQ(L"CFaxServiceClient::CheckIncomingQueue(Job Id = 201ca8d1446cef0" + strMessage,
            CExceptionMessageOf([&] { report.Print(L"201ca8d1446cef0"); }));
  EXPECT_EQ(L"CFaxServiceClient::StatusIncomingQueue(Job Id = 201ca8d1446cef0" + strMessage,
            CExceptionMessageOf([&] { report.Find(L"201ca8d1446cef0"); }));
  EXPECT_EQ(L"CFaxServiceClient::StatusIncomingQueue(Job Id = 201ca8d1446cef0" + strMessage,
            CExceptionMessageOf([&] { report.StatusCode(L"201ca8d1446cef0"); }));
  m_fake.Behaviour().ClearRules();
  // Refresh is called outside any try block, so its error arrives as the bare HRESULT and not as a
  // CException with a prefix.
  m_fake.Fail("IFaxIncomingQueue.Refresh", kRpcFailed);
  EXPECT_EQ(kRpcFailed, ErrorOf([&] { report.Print(L""); }));
  EXPECT_EQ("", Printed());
  EXPECT_TRUE(AllReleased());
}

TEST_F(IncomingReportTest, LookupGivesTheJobAndItsCode) {
  CIncomingReport report(Connection());
  IFaxIncomingJobPtr sipJob = report.Find(L"201ca8d1446cef0");
  ASSERT_TRUE(sipJob);
  EXPECT_EQ(std::wstring(L"201ca8d1446cef0"), static_cast<const wchar_t*>(sipJob->GetId()));
  // The job has to be let go here for AllReleased to hold at the end.
  sipJob = nullptr;
  EXPECT_EQ(fjesRECEIVING, report.StatusCode(L"201ca8d1446cef0"));
  // A null job from the service is handed on as null, not as an error.
  m_fake.ReturnNull("IFaxIncomingQueue.GetJob");
  EXPECT_FALSE(report.Find(L"201ca8d1446cef0"));
  EXPECT_EQ(0, report.StatusCode(L"201ca8d1446cef0"));
  // Covers every lookup made above: neither Find nor StatusCode may refresh the queue, which is
  // left to Print.
  EXPECT_EQ(0, m_fake.CountCalls("IFaxIncomingQueue.Refresh"));
  EXPECT_TRUE(AllReleased());
}

}  // namespace
