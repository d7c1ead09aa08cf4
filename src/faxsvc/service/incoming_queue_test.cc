/*
 * Sends faxes between the two local devices and checks the receiving side: the order of storing
 * and telling, the file a reception writes to, and how it ends when the line drops, no page
 * arrives or somebody cancels. Submit queues the fax and advancing m_clock runs the call. A job
 * that fails without an image or is canceled leaves the queue at once, so those tests learn its
 * last status from the events in m_sink.
 */
#include "faxsvc/service/incoming_queue.h"

#include <fstream>

#include "fax_service_fixture.h"

namespace faxsvc {
namespace {

TEST_F(FaxServiceTest, AnIncomingJobIsRoutedToTheInboxBeforeItsRemovalIsTold) {
  StartService();
  // The listener looks the removed job up in the Inbox at once, as ping-pong does.
  class CLookup : public IServiceEventSink {
   public:
    explicit CLookup(CFaxService& service) : m_service(service) {}
    // Runs while Route is still telling of the removal, so the lookup succeeds only if the Inbox
    // row was stored before that.
    void OnServiceEvent(const CEvent& event) override {
      if (event.eKind != EEventKind::kIncomingJobRemoved) return;
      uint64_t nId = 0;
      CFaxJob job;
      // If either step fails, job stays empty and so does the TSID, which the test checks as well.
      m_bFound = ParseIdText(event.strJobId, nId) && m_service.Archives().Load(EFolder::kInbox, nId, job).Succeeded();
      m_strTSID = job.m_strTSID;
    }
    CFaxService& m_service;
    bool m_bFound = false;
    std::string m_strTSID;
  } lookup(*m_pService);
  m_pService->Events().Listen(&lookup, kEventClassIncomingQueue);
  Submit("102");
  m_clock.Advance(60000);
  EXPECT_TRUE(lookup.m_bFound);
  EXPECT_EQ("101", lookup.m_strTSID);
}

// Temporary names can be foreseen, so the file must be created exclusively: opening an existing
// name would follow the link and overwrite the victim.
TEST_F(FaxServiceTest, AReceptionNeverWritesThroughANamePlantedBeforeIt) {
  StartService();
  // The submission's body takes the first temporary name; links wait at the
  // names a reception would take after it.
  std::string strVictim = m_strDir + "/victim";
  std::ofstream(strVictim) << "precious";
  for (int i = 2; i <= 6; ++i) {
    // The name holds the process ID and a counter. The service runs inside the test's process, so
    // getpid gives the same number.
    std::string strName = ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(i);
    ASSERT_EQ(0, symlink(strVictim.c_str(), m_store.Images().Path(strName).c_str()));
  }
  Submit("102");
  m_clock.Advance(60000);
  std::ifstream victim(strVictim);
  std::string strContent;
  std::getline(victim, strContent);
  EXPECT_EQ("precious", strContent);
  std::vector<CFaxJob> inbox;
  ASSERT_TRUE(m_store.Jobs().LoadFolder(EFolder::kInbox, inbox));
  ASSERT_EQ(1u, inbox.size()) << "the fax arrives all the same";
  EXPECT_TRUE(SamplePages() == CopiedPages(inbox[0]));
}

TEST_F(FaxServiceTest, ALineThatDropsAfterPage1FailsTheSenderAndKeepsOnePageReceived) {
  StartService();
  // With no retries the first failure is final, so the job ends as kJobRetriesExceeded instead of
  // waiting as kJobRetrying.
  ASSERT_TRUE(m_pService->Outbox().SaveSettings(0, 1).Succeeded());
  m_pService->Line().SetRule("102", CLineRule{ELineRule::kDropAfter, 1, 0, "", ""});
  std::vector<std::string> ids = Submit("102");
  m_clock.Advance(60000);
  const CFaxJob* pJob = m_pService->Outbox().Find(IdOf(ids.at(0)));
  ASSERT_NE(nullptr, pJob);
  EXPECT_EQ(kJobRetriesExceeded, pJob->m_nStatus);
  EXPECT_EQ(kExtDisconnected, pJob->m_nExtendedStatusCode);
  EXPECT_EQ(2, pJob->m_nCurrentPage) << "the line died during page 2";
  EXPECT_EQ("102", pJob->m_strCSID);

  CFaxJob received = OnlyMessage(EFolder::kInbox);
  // One whole page is enough for OnEnded to keep the image, so the fax is routed like a complete
  // one. Routing changes only the folder and the status, which leaves the extended status to tell
  // that pages are missing.
  EXPECT_EQ(kExtPartiallyReceived, received.m_nExtendedStatusCode);
  EXPECT_EQ(1, received.m_nPages);
  EXPECT_EQ("101", received.m_strTSID);
  std::vector<CTiffPage> pages = CopiedPages(received);
  ASSERT_EQ(1u, pages.size()) << "nothing of the page the line died in";
  EXPECT_TRUE(SamplePages()[0] == pages[0]);
  EXPECT_TRUE(m_pService->Incoming().Jobs().empty());
}

TEST_F(FaxServiceTest, AnImageAtAResolutionTheReceiverCannotTakeFailsWithAFatalError) {
  CSampleShape shape;
  shape.m_nPages = 1;
  shape.m_nWidth = 2592;  // 300 dots an inch across a page of 215 mm
  shape.m_nHeight = 600;
  shape.m_dXDpi = shape.m_dYDpi = 300;
  std::string strError;
  ASSERT_TRUE(WriteSampleTiff(m_strDir + "/300dpi.tif", shape, strError)) << strError;
  StartService();
  ASSERT_TRUE(m_pService->Outbox().SaveSettings(0, 1).Succeeded());
  std::vector<std::string> ids = Submit("102", 1, "300dpi.tif");
  m_clock.Advance(60000);
  const CFaxJob* pJob = m_pService->Outbox().Find(IdOf(ids.at(0)));
  ASSERT_NE(nullptr, pJob);
  EXPECT_EQ(kJobRetriesExceeded, pJob->m_nStatus);
  EXPECT_EQ(kExtFatalError, pJob->m_nExtendedStatusCode);
  // The reception that never got a page failed and left the queue.
  EXPECT_TRUE(m_pService->Incoming().Jobs().empty());
  std::vector<CFaxJob> inbox;
  ASSERT_TRUE(m_pService->Archives().LoadAfter(EFolder::kInbox, 0, 10, inbox).Succeeded());
  EXPECT_TRUE(inbox.empty());
  // OnEnded tells of the failure and removes the job right after, so an event is the only place
  // where kJobFailed can still be seen.
  bool bFailedSeen = false;
  for (const CEvent& event : m_sink.m_events)
    if (event.eKind == EEventKind::kIncomingJobChanged && event.nStatus == kJobFailed) bFailedSeen = true;
  EXPECT_TRUE(bFailedSeen);
}

TEST_F(FaxServiceTest, CancellingAReceptionDropsTheSendersCall) {
  // Set before the start, because the service copies the timing when it is constructed.
  m_timing.m_nPace = 1;
  StartService();
  std::vector<std::string> ids = Submit("102");
  m_clock.Advance(8000);  // the reception is on page 1
  ASSERT_EQ(1u, m_pService->Incoming().Jobs().size());
  ASSERT_EQ(kExtReceiving, m_pService->Incoming().Jobs()[0].m_nExtendedStatusCode);
  std::vector<CFaxJob> incoming = m_pService->Incoming().Jobs();
  ASSERT_EQ(1u, incoming.size());
  // Cancel takes the call ID off the entry before it aborts the call, so the line's report of the
  // end finds no entry and can't route the job or mark it failed.
  ASSERT_TRUE(m_pService->Incoming().Cancel(incoming[0].m_nId).Succeeded());
  std::vector<int32_t> statuses;
  for (const CEvent& event : m_sink.m_events)
    if (event.strJobId == IdToText(incoming[0].m_nId) && event.bHasStatus) statuses.push_back(event.nStatus);
  ASSERT_GE(statuses.size(), 2u);
  // The last two statuses prove the order: canceling is told before the call is dropped, canceled
  // afterwards.
  EXPECT_EQ(kJobCanceling, statuses[statuses.size() - 2]);
  EXPECT_EQ(kJobCanceled, statuses.back());
  EXPECT_EQ(EEventKind::kIncomingJobRemoved, m_sink.m_events.back().eKind);
  EXPECT_TRUE(m_pService->Incoming().Jobs().empty());
  const CFaxJob* pJob = m_pService->Outbox().Find(IdOf(ids[0]));
  ASSERT_NE(nullptr, pJob);
  // The sender sees only a lost connection, and since the default retries are in force here it
  // will try again.
  EXPECT_EQ(kJobRetrying, pJob->m_nStatus);
  EXPECT_EQ(kExtDisconnected, pJob->m_nExtendedStatusCode);
}

}  // namespace
}  // namespace faxsvc
