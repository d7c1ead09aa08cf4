/*
 * Drives the outbox through refused submissions, a broadcast, a cancelled call and a cancel that
 * the store interrupts. After each step the tests compare several views that must agree: the live
 * queues, the folders as stored, the image files and the events gathered in m_sink. Calls and
 * deliveries move on when a test advances m_clock, so the moment at which a cancel strikes is
 * chosen by how far the clock has gone.
 */
#include "faxsvc/service/outbox.h"

#include "fax_service_fixture.h"

namespace faxsvc {
namespace {

TEST_F(FaxServiceTest, SubmissionsAreCheckedBeforeAnythingIsQueued) {
  StartService();
  const struct {
    const char* szName;
    size_t nRecipients;
    std::string strNumber;
    int32_t nPriority;
    int32_t hr;
  } kCases[] = {
      {"no recipients", 0, "102", 1, kHrInvalidArg},
      {"too many recipients", kMaxRecipients + 1, "102", 1, kHrRecipientsLimit},
      {"an empty number", 1, "", 1, kHrInvalidArg},
      {"an unknown priority", 1, "102", -1, kHrInvalidArg},
  };
  // Each case breaks one rule and keeps the other values valid, so the expected code can be put
  // down to that rule. With nRecipients 0 the inner loop adds nobody, and "102" plays no part.
  for (const auto& test : kCases) {
    CSubmission submission;
    submission.m_nPriority = test.nPriority;
    for (size_t i = 0; i < test.nRecipients; ++i) submission.m_recipients.emplace_back(test.strNumber, "");
    std::vector<std::string> ids;
    EXPECT_EQ(test.hr, m_pService->Outbox().Submit(submission, Sample(), ids).hr) << test.szName;
  }
  CSubmission submission;
  submission.m_recipients.emplace_back("102", "");
  std::vector<std::string> ids;
  // The submission itself is valid here, so the error comes from the empty value passed as the
  // body.
  EXPECT_EQ(kHrFileNotFound, m_pService->Outbox().Submit(submission, CValue(), ids).hr);
  std::string strPipe = m_strDir + "/pipe";
  ASSERT_EQ(0, mkfifo(strPipe.c_str(), 0600));
  // O_RDWR lets the open return at once on Linux; opening the pipe for reading alone would wait
  // for a writer and hang the test.
  CValue pipe = CValue::Fd(CUniqueFd(open(strPipe.c_str(), O_RDWR | O_CLOEXEC)));
  EXPECT_EQ(kHrInvalidData, m_pService->Outbox().Submit(submission, pipe, ids).hr) << "a pipe could block the service";
  // Checked once after all six refusals: a job or event left by any of them would show up here.
  EXPECT_TRUE(m_pService->Outbox().Jobs().empty());
  EXPECT_TRUE(m_sink.m_events.empty());
}

// A broadcast's jobs name one image file, which stays while any of them is
// in a folder, over a restart too, and goes with the last.
TEST_F(FaxServiceTest, TheJobsOfABroadcastShareOneImageThatGoesWithTheLast) {
  StartService();
  std::vector<std::string> ids = Submit("555", 3);
  ASSERT_EQ(3u, ids.size());
  std::vector<CFaxJob> outbox = StoredFolder(EFolder::kOutbox);
  ASSERT_EQ(3u, outbox.size());
  // The first row's name serves as the reference for the rest of the test. Comparing it with the
  // whole set of images catches a surplus file as well as a missing one.
  const std::string strImage = outbox[0].m_strImage;
  for (const CFaxJob& job : outbox) EXPECT_EQ(strImage, job.m_strImage) << IdToText(job.m_nId);
  EXPECT_EQ(std::set<std::string>{strImage}, Images());
  ASSERT_TRUE(m_pService->Outbox().Cancel(IdOf(ids[0])).Succeeded());
  EXPECT_EQ(std::set<std::string>{strImage}, Images());
  Restart();
  EXPECT_EQ(std::set<std::string>{strImage}, Images()) << "the start keeps what rows name";
  ASSERT_TRUE(m_pService->Outbox().Cancel(IdOf(ids[1])).Succeeded());
  EXPECT_EQ(std::set<std::string>{strImage}, Images());
  // The last goes out; its message in Sent Items still names the image.
  m_clock.Advance(60000);
  // A count of one also shows that the two cancelled jobs left no message in Sent Items.
  ASSERT_EQ(1u, StoredFolder(EFolder::kSentItems).size());
  EXPECT_EQ(std::set<std::string>{strImage}, Images());
  ASSERT_TRUE(m_pService->Archives().Delete(EFolder::kSentItems, IdOf(ids[2])).Succeeded());
  EXPECT_TRUE(Images().empty());
}

TEST_F(FaxServiceTest, CancellingATransmissionHangsUpTheCall) {
  m_timing.m_nPace = 1;  // the call lasts while the clock moves on
  StartService();
  uint64_t nId = IdOf(Submit("102").at(0));
  m_clock.Advance(1000);  // modem 1 sends page 1 to modem 2
  ASSERT_EQ(1u, m_pService->Line().ActiveCalls());
  ASSERT_EQ(1u, m_pService->Incoming().Jobs().size());
  // Both ends of the call belong to this service, so one submission gives an outgoing job and a
  // reception. The reception's id is kept now because the cancel takes it out of the queue.
  uint64_t nReception = m_pService->Incoming().Jobs()[0].m_nId;
  // Events of the submission and of dialing are dropped, so that the exact comparison of statuses
  // below sees the cancel's alone.
  m_sink.m_events.clear();

  ASSERT_TRUE(m_pService->Outbox().Cancel(nId).Succeeded());
  EXPECT_EQ(0u, m_pService->Line().ActiveCalls());
  for (const CFaxDevice& device : m_pService->Devices().All()) EXPECT_FALSE(device.IsBusy()) << device.m_strName;
  EXPECT_EQ(nullptr, m_pService->Outbox().Find(nId));
  EXPECT_TRUE(m_pService->Incoming().Jobs().empty()) << "the broken-off reception leaves the queue";
  // Events without a status are skipped, and the filter by id leaves out those of the reception
  // that ends at the same time. The order counts: canceling must be told before canceled.
  std::vector<int32_t> statuses;
  for (const CEvent& event : m_sink.m_events)
    if (event.strJobId == IdToText(nId) && event.bHasStatus) statuses.push_back(event.nStatus);
  EXPECT_EQ((std::vector<int32_t>{kJobCanceling, kJobCanceled}), statuses);
  EXPECT_TRUE(StoredFolder(EFolder::kOutbox).empty());
  EXPECT_TRUE(StoredFolder(EFolder::kIncoming).empty());
  EXPECT_TRUE(Images().empty());

  // A further minute gives a retry or a late delivery time to appear; neither job may turn up in
  // an archive, and a second cancel finds nothing.
  m_clock.Advance(60000);
  CFaxJob job;
  EXPECT_EQ(kHrNotFound, m_pService->Archives().Load(EFolder::kSentItems, nId, job).hr);
  EXPECT_EQ(kHrNotFound, m_pService->Archives().Load(EFolder::kInbox, nReception, job).hr);
  EXPECT_EQ(kHrNotFound, m_pService->Outbox().Cancel(nId).hr);
}

TEST_F(FaxServiceTest, ACancelWhoseRowOutlivesItIsFinishedAtTheNextStart) {
  m_timing.m_nPace = 1;  // the call lasts while the clock moves on
  StartService();
  // A reception is on the line, and with both modems in that call a job to
  // another number waits.
  uint64_t nSender = IdOf(Submit("102").at(0));
  m_clock.Advance(1000);
  ASSERT_EQ(1u, m_pService->Incoming().Jobs().size());
  uint64_t nReception = m_pService->Incoming().Jobs()[0].m_nId;
  uint64_t nJob = IdOf(Submit("555").at(0));
  ASSERT_EQ(kJobPending, m_pService->Outbox().Find(nJob)->m_nStatus);

  // The store locks up between the cancel's last change and the removal of its row.
  CStoreWriteLock lock(m_strDir);
  // Each pass cancels one job, the waiting one first and then the reception. The trigger takes the
  // write lock when the canceled status is told, so the row can no longer be removed, yet the
  // cancel must still report success.
  for (uint64_t nId : {nJob, nReception}) {
    CStatusTrigger trigger(kJobCanceled, [&] { lock.Lock(); });
    m_pService->Events().Listen(&trigger, kEventClassIncomingQueue | kEventClassOutgoingQueue);
    CResult result = nId == nJob ? m_pService->Outbox().Cancel(nId) : m_pService->Incoming().Cancel(nId);
    // The service keeps a bare pointer to the trigger, which must be withdrawn before the trigger
    // goes out of scope at the end of the pass.
    m_pService->Events().Unlisten(&trigger);
    EXPECT_TRUE(result.Succeeded()) << result.strDescription;
    lock.Unlock();
  }
  EXPECT_EQ(nullptr, m_pService->Outbox().Find(nJob));
  EXPECT_EQ(nullptr, m_pService->Incoming().Find(nReception));

  Restart();
  EXPECT_EQ(nullptr, m_pService->Outbox().Find(nJob));
  EXPECT_EQ(nullptr, m_pService->Incoming().Find(nReception));
  std::vector<CFaxJob> outbox = StoredFolder(EFolder::kOutbox);
  ASSERT_EQ(1u, outbox.size());
  EXPECT_EQ(nSender, outbox[0].m_nId) << "the sender of the cancelled reception tries again";
  EXPECT_TRUE(StoredFolder(EFolder::kIncoming).empty());
  // One image is left, the sender's: those of the cancelled job and of the broken-off reception
  // went with their rows.
  EXPECT_EQ(std::set<std::string>{outbox[0].m_strImage}, Images());
}

}  // namespace
}  // namespace faxsvc
