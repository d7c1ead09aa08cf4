/*
 * Runs a whole CFaxService on a store in a directory of its own and moves time by hand: a test
 * calls StartService, submits faxes, advances m_clock so that scheduled work runs, then reads the
 * folders, the device list or the events in m_sink. Restarts are played in two ways, by saving job
 * rows into m_store before the service starts, or by copying the state directory at each commit
 * and starting another service on the copy. Rows and files must therefore be in place before
 * StartService, because recovery happens there.
 */
#include "faxsvc/service/fax_service.h"

#include "fax_service_fixture.h"
#include "faxsvc/service/service_status.h"
#include "process_runner.h"

namespace faxsvc {
namespace {

// The two IDs of one submission are compared as numbers, not as text, since the rule is about
// their order.
TEST_F(FaxServiceTest, ANewServiceHasTwoModemsAndIdsAbove2To56) {
  StartService();
  ASSERT_EQ(2u, m_pService->Devices().All().size());
  EXPECT_EQ("Virtual Fax Modem 1", m_pService->Devices().All()[0].m_strName);
  EXPECT_EQ("102", m_pService->Devices().All()[1].m_strLine);
  std::vector<std::string> ids = Submit("555", 2);
  ASSERT_EQ(2u, ids.size());
  uint64_t nFirst = 0, nSecond = 0;
  ASSERT_TRUE(ParseIdText(ids[0], nFirst));
  ASSERT_TRUE(ParseIdText(ids[1], nSecond));
  EXPECT_GE(nFirst, uint64_t{1} << 56);
  EXPECT_GT(nSecond, nFirst);
  // IDs keep counting up over a restart.
  m_pService.reset();
  // The old service is gone before the new one starts on the same store, so a larger ID can come
  // only from the counter that was saved there.
  StartService();
  std::vector<std::string> later = Submit("555");
  uint64_t nLater = 0;
  ASSERT_TRUE(ParseIdText(later.at(0), nLater));
  EXPECT_GT(nLater, nSecond);
}

TEST_F(FaxServiceTest, TwoNewStoresOfTheSameSecondHandOutDifferentIds) {
  StartService();
  std::vector<std::string> ids = Submit("555");
  // A second store, made at the very same time on the clock.
  CTempDir otherDir;
  // Declared before the service that keeps a reference to it, so it is destroyed after that
  // service.
  CFaxStore otherStore;
  ASSERT_TRUE(otherStore.Open(otherDir.Path())) << otherStore.Error();
  // Both services read the same clock, which this test doesn't advance, so IDs made from the time
  // alone would be equal here.
  CFaxService other(otherStore, m_clock, m_timing);
  std::string strError;
  ASSERT_TRUE(other.Start(strError)) << strError;
  CSubmission submission;
  submission.m_recipients.emplace_back("555", "");
  std::vector<std::string> otherIds;
  ASSERT_TRUE(other.Outbox().Submit(submission, Sample(), otherIds).Succeeded());
  ASSERT_EQ(1u, ids.size());
  ASSERT_EQ(1u, otherIds.size());
  EXPECT_NE(ids[0], otherIds[0]);
  for (const std::string& strId : {ids[0], otherIds[0]}) {
    uint64_t nId = 0;
    ASSERT_TRUE(ParseIdText(strId, nId));
    EXPECT_GE(nId, uint64_t{1} << 56);
    // In hexadecimal, 2 to the 56th is a 1 followed by 14 zeros, which makes 15 digits. IDs keep
    // that length until they reach 2 to the 60th.
    EXPECT_EQ(15u, strId.size()) << strId;
  }
  otherStore.Close();
}

// Each of the four jobs stands for another point at which a run can end: sending, canceling,
// receiving and waiting to be routed.
TEST_F(FaxServiceTest, ARestartRecoversWhatACrashCutOff) {
  const uint64_t nBase = uint64_t{1} << 56;
  CFaxJob sending = QueuedJob(nBase + 1, EFolder::kOutbox, kJobInProgress);
  sending.m_nExtendedStatusCode = kExtTransmitting;
  sending.m_nCurrentPage = 2;
  sending.m_nTransmissionStartMs = m_clock.NowMs() - 5000;
  CFaxJob canceling = QueuedJob(nBase + 2, EFolder::kOutbox, kJobCanceling);
  CFaxJob receiving = QueuedJob(nBase + 3, EFolder::kIncoming, kJobInProgress);
  // A reception gets its image name only when the call has ended and the file is published, so a
  // row cut off earlier names none.
  receiving.m_strImage.clear();
  CFaxJob routing = QueuedJob(nBase + 4, EFolder::kIncoming, kJobRouting);
  routing.m_strTSID = "4711";
  // The counter is put above the four IDs made by hand (base + 1 to base + 4), so no ID given out
  // later can collide with them.
  ASSERT_TRUE(m_store.Settings().SaveNextId(nBase + 10));
  for (const CFaxJob& job : {sending, canceling, receiving, routing}) {
    ASSERT_TRUE(m_store.Jobs().Save(job));
    if (!job.m_strImage.empty()) WriteImage(job.m_strImage);
  }
  // No row names these two files, one with a temporary name and one with a final name; the start
  // must remove both.
  WriteImage(".tmp-1-1");
  WriteImage("orphan.tif");

  StartService();
  // Looked at before the clock moves, because the job leaves the Outbox once it has been sent
  // again.
  const CFaxJob* pSending = m_pService->Outbox().Find(sending.m_nId);
  ASSERT_NE(nullptr, pSending);
  EXPECT_EQ(kJobPending, pSending->m_nStatus) << "sent again from the start";
  EXPECT_EQ(0, pSending->m_nCurrentPage);
  EXPECT_EQ(nullptr, m_pService->Outbox().Find(canceling.m_nId)) << "the cancel is finished";
  // Size answers -1 for a file that doesn't exist, so this checks that finishing the cancel also
  // removed the image.
  EXPECT_EQ(-1, m_store.Images().Size(canceling.m_strImage));
  const CFaxJob* pReceiving = m_pService->Incoming().Find(receiving.m_nId);
  ASSERT_NE(nullptr, pReceiving);
  EXPECT_EQ(kJobFailed, pReceiving->m_nStatus);
  EXPECT_EQ(kExtDisconnected, pReceiving->m_nExtendedStatusCode);
  EXPECT_EQ(-1, m_store.Images().Size("orphan.tif"));
  EXPECT_EQ(-1, m_store.Images().Size(".tmp-1-1"));

  // Recovery doesn't move the received fax itself: it schedules the same route timer as a normal
  // reception, and 500 ms is enough for that timer to fire.
  m_clock.Advance(500);
  CFaxJob routed;
  ASSERT_TRUE(m_pService->Archives().Load(EFolder::kInbox, routing.m_nId, routed).Succeeded());
  EXPECT_EQ("4711", routed.m_strTSID);
  EXPECT_EQ(nullptr, m_pService->Incoming().Find(routing.m_nId));
  m_clock.Advance(60000);
  CFaxJob sent;
  ASSERT_TRUE(m_pService->Archives().Load(EFolder::kSentItems, sending.m_nId, sent).Succeeded());
  EXPECT_EQ(kJobCompleted, sent.m_nStatus);
  // The transmission that was cut off doesn't use up a retry.
  EXPECT_EQ(0, sent.m_nRetries);
}

TEST_F(FaxServiceTest, EventsGoToTheClassesAListenerAskedFor) {
  StartService();
  CEventSink incomingOnly;
  m_pService->Events().Listen(&incomingOnly, kEventClassIncomingQueue);
  Submit("102");
  m_clock.Advance(60000);
  ASSERT_FALSE(incomingOnly.m_events.empty());
  // The incoming queue's event kinds have the values 0 to 3, so a larger value would be an event
  // of a class this listener didn't ask for.
  for (const CEvent& event : incomingOnly.m_events) EXPECT_LE(static_cast<uint32_t>(event.eKind), 3u);
  size_t nIncoming = 0;
  for (const CEvent& event : m_sink.m_events) nIncoming += static_cast<uint32_t>(event.eKind) <= 3 ? 1 : 0;
  EXPECT_EQ(incomingOnly.m_events.size(), nIncoming);
  // m_sink also hears what happens to the sending job, so its total must be larger than its
  // incoming share.
  EXPECT_LT(nIncoming, m_sink.m_events.size());
  m_pService->Events().Unlisten(&incomingOnly);
  // The count is taken after Unlisten; a second fax to the same number would raise it if the sink
  // were still called.
  size_t nBefore = incomingOnly.m_events.size();
  Submit("102");
  m_clock.Advance(60000);
  EXPECT_EQ(nBefore, incomingOnly.m_events.size());
}

TEST_F(FaxServiceTest, AThreePageFaxFromModem1ArrivesOnModem2PixelForPixel) {
  StartService();
  std::vector<std::string> ids = Submit("102");
  m_clock.Advance(60000);
  CFaxJob sent = OnlyMessage(EFolder::kSentItems);
  EXPECT_EQ(IdToText(sent.m_nId), ids.at(0));
  EXPECT_EQ("102", sent.m_strCSID) << "the CSID the sender saw in the session";
  EXPECT_EQ("101", sent.m_strTSID);
  EXPECT_EQ(3, sent.m_nCurrentPage);
  EXPECT_GT(sent.m_nTransmissionEndMs, sent.m_nTransmissionStartMs + 5000) << "the session's own length";
  // Pairs of current page and extended status in the order they were told. The page is 0 while
  // dialing, and the last page stays in place when the call completes.
  EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{
                {0, kExtDialing}, {1, kExtTransmitting}, {2, kExtTransmitting}, {3, kExtTransmitting},
                {3, kExtCallCompleted}}),
            Progress(sent.m_nId));

  CFaxJob received = OnlyMessage(EFolder::kInbox);
  EXPECT_EQ("101", received.m_strTSID) << "the TSID the receiver saw in the session";
  EXPECT_EQ("102", received.m_strCSID);
  EXPECT_EQ(3, received.m_nPages);
  EXPECT_EQ(kExtCallCompleted, received.m_nExtendedStatusCode);
  // OnEnded replaces the start time noted when the call was answered with the one the session
  // reports, so both sides agree to the millisecond.
  EXPECT_EQ(sent.m_nTransmissionStartMs, received.m_nTransmissionStartMs);
  EXPECT_GT(received.m_nTransmissionEndMs, received.m_nTransmissionStartMs + 5000);
  // OnPage gives the three receiving pairs; the last one comes from OnEnded, which sets the
  // current page to the page count and takes over the session's result.
  EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{0, kExtAnswered},
                                                      {1, kExtReceiving},
                                                      {2, kExtReceiving},
                                                      {3, kExtReceiving},
                                                      {3, kExtCallCompleted}}),
            Progress(received.m_nId));
  std::vector<CTiffPage> pages = CopiedPages(received);
  EXPECT_EQ(3u, pages.size());
  // The pages are compared after decoding, so the received file may be encoded differently from
  // the sample.
  EXPECT_TRUE(SamplePages() == pages);
}

TEST_F(FaxServiceTest, TheStatusCountsOneJobAndOneMessageInTheSingular) {
  StartService();
  Submit("102");
  std::string strQueued = StatusText(*m_pService);
  // The line break after "1 job" is part of the search, because "1 job" alone would also be found
  // in "1 jobs".
  EXPECT_NE(std::string::npos, strQueued.find(" minutes): 1 job\n  ")) << strQueued;
  EXPECT_NE(std::string::npos, strQueued.find("\nIncoming: 0 jobs\nSent Items: 0 messages\nInbox: 0 messages\n")) << strQueued;
  m_clock.Advance(60000);
  EXPECT_NE(std::string::npos,
            StatusText(*m_pService).find(" minutes): 0 jobs\nIncoming: 0 jobs\nSent Items: 1 message\nInbox: 1 message\n"))
      << StatusText(*m_pService);
}

// Every kind of state is changed first, so that Reset has something to undo in each; a check on an
// untouched service would prove nothing.
TEST_F(FaxServiceTest, ResetGoesBackToANewServiceButIdsGoOn) {
  StartService();
  // 555 doesn't answer, while the fax to 102 goes through and leaves a message in both Sent Items
  // and the Inbox.
  m_pService->Line().SetRule("555", CLineRule{ELineRule::kNoAnswer, 0, 0, "", ""});
  std::vector<std::string> first = Submit("555");
  Submit("102");
  m_clock.Advance(60000);
  int32_t nId = 0;
  CFaxDevice device;
  device.m_strName = "Extra";
  device.m_strLine = "103";
  ASSERT_TRUE(m_pService->DeviceSettings().Add(device, nId).Succeeded());
  ASSERT_TRUE(m_pService->Outbox().SaveSettings(9, 9).Succeeded());
  std::string strError;
  ASSERT_TRUE(m_pService->Faults().Add(CFaultRule{"Folders", "", 0, 1, EFaultKind::kNull, 0, ""}, strError));

  ASSERT_TRUE(m_pService->Reset().Succeeded());
  EXPECT_TRUE(m_pService->Outbox().Jobs().empty());
  EXPECT_TRUE(m_pService->Incoming().Jobs().empty());
  std::vector<CFaxJob> messages;
  ASSERT_TRUE(m_pService->Archives().LoadAfter(EFolder::kSentItems, 0, 10, messages).Succeeded());
  EXPECT_TRUE(messages.empty());
  ASSERT_TRUE(m_pService->Archives().LoadAfter(EFolder::kInbox, 0, 10, messages).Succeeded());
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(2u, m_pService->Devices().All().size());
  // A third device and the value 9 were saved above, so 2 devices and 3 retries can only be the
  // defaults.
  EXPECT_EQ(3, m_pService->Outbox().Retries());
  EXPECT_TRUE(m_pService->Line().Rules().empty());
  EXPECT_TRUE(m_pService->Faults().Rules().empty());
  std::vector<std::string> after = Submit("555");
  uint64_t nFirst = 0, nAfter = 0;
  ASSERT_TRUE(ParseIdText(first.at(0), nFirst));
  ASSERT_TRUE(ParseIdText(after.at(0), nAfter));
  EXPECT_GT(nAfter, nFirst);
}

// What a kill leaves at each commit: the state directory as it is right
// then. A fresh service on every such state must finish or undo what it finds.
class FaxServiceCrashTest : public FaxServiceTest {
 protected:
  // Copies the state directory each time the store commits, giving one directory for each moment
  // at which a kill could strike. The observer captures this object, so the test has to take it
  // off again when it has its states.
  void TakeStateAtEveryCommit() {
    m_store.SetCommitObserver([this] {
      std::string strCopy = m_strDir + "/crash-" + std::to_string(m_states.size());
      std::filesystem::create_directories(strCopy + "/images");
      // A state directory must be its user's alone, as the service's own is.
      for (const std::string& strDir : {strCopy, strCopy + "/images"})
        std::filesystem::permissions(strDir, std::filesystem::perms::owner_all);
      // SQLite keeps committed changes in the -wal file until a checkpoint moves them, so the
      // database file alone could lack the latest commits. The shared-memory file can be left out,
      // as SQLite rebuilds it from the log.
      for (const char* szFile : {"faxsvc.db", "faxsvc.db-wal"})
        if (std::filesystem::exists(m_strDir + "/" + szFile))
          std::filesystem::copy_file(m_strDir + "/" + szFile, strCopy + "/" + szFile);
      // Temporary files are copied too, since a killed run would leave them behind.
      for (const auto& entry : std::filesystem::directory_iterator(m_strDir + "/images"))
        std::filesystem::copy_file(entry.path(), strCopy + "/images/" + entry.path().filename().string());
      m_states.push_back(strCopy);
    });
  }

  // The four folders are read after the restarted service has run; missingImages is filled before
  // it starts.
  struct CAfterRestart {
    std::vector<CFaxJob> outbox, incoming, sent, inbox;
    /// Rows of the crashed state whose image file was missing.
    std::vector<std::string> missingImages;
  };
  // Restarts on a state, lets everything run out, and reads the folders.
  CAfterRestart RestartOn(const std::string& strState) {
    CAfterRestart after;
    CFaxStore store;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and doesn't
    // compile in a function that returns one.
    EXPECT_TRUE(store.Open(strState)) << store.Error();
    // The rows are checked before Start, since recovery changes rows and removes files and could
    // hide a missing image.
    for (EFolder eFolder : {EFolder::kOutbox, EFolder::kIncoming, EFolder::kSentItems, EFolder::kInbox}) {
      std::vector<CFaxJob> jobs;
      store.Jobs().LoadFolder(eFolder, jobs);
      for (const CFaxJob& job : jobs)
        if (!job.m_strImage.empty() && store.Images().Size(job.m_strImage) < 0) after.missingImages.push_back(IdToText(job.m_nId));
    }
    CManualClock clock;
    CFaxService service(store, clock, m_timing);
    std::string strError;
    EXPECT_TRUE(service.Start(strError)) << strError;
    // Twice the minute the other tests allow for a fax, leaving time for a transmission that
    // starts again.
    clock.Advance(120000);
    after.outbox = service.Outbox().Jobs();
    after.incoming = service.Incoming().Jobs();
    service.Archives().LoadAfter(EFolder::kSentItems, 0, 100, after.sent);
    service.Archives().LoadAfter(EFolder::kInbox, 0, 100, after.inbox);
    return after;
  }

  // In the order of the commits, so the index is also the number in the directory's name.
  std::vector<std::string> m_states;
};

TEST_F(FaxServiceCrashTest, AKillAtAnyCommitLeavesAFaxSentAndReceivedOrNeither) {
  StartService();
  // Set after the start, so the states cover the fax's own commits and not those of starting up.
  TakeStateAtEveryCommit();
  std::vector<std::string> ids = Submit("102");
  m_clock.Advance(60000);
  m_store.SetCommitObserver(nullptr);
  CFaxJob delivered;
  ASSERT_TRUE(m_pService->Archives().Load(EFolder::kSentItems, IdOf(ids.at(0)), delivered).Succeeded());
  // Without a minimum number of states the loop below could pass by checking nothing.
  ASSERT_GE(m_states.size(), 4u);
  for (size_t i = 0; i < m_states.size(); ++i) {
    CAfterRestart after = RestartOn(m_states[i]);
    SCOPED_TRACE("killed at commit " + std::to_string(i));
    EXPECT_TRUE(after.missingImages.empty()) << "a committed row names a missing image";
    EXPECT_TRUE(after.outbox.empty()) << "a job is stuck in the Outbox with status 0x" << std::hex
                                      << (after.outbox.empty() ? 0 : after.outbox[0].m_nStatus);
    for (const CFaxJob& job : after.incoming) EXPECT_EQ(kJobFailed, job.m_nStatus) << "only a cut-off reception stays";
    // A kill during transmission gives 1 and 1: the job is sent again and arrives, while the
    // reception that was cut off stays in the Incoming queue as failed. A kill before the job's
    // row is stored gives 0 and 0.
    EXPECT_EQ(after.sent.size(), after.inbox.size()) << "a fax is in Sent Items and the Inbox, or in neither";
    EXPECT_LE(after.sent.size(), 1u);
    if (!after.sent.empty()) {
      EXPECT_EQ(ids.at(0), IdToText(after.sent[0].m_nId));
    }
  }
}

// Here the outcome was already stored but the row hadn't moved on. The clock is never advanced
// after the start, so all of it must happen within StartService.
TEST_F(FaxServiceTest, ARestartFinishesASentJobAndACancelThatACrashCutOff) {
  const uint64_t nBase = uint64_t{1} << 56;
  CFaxJob completed = QueuedJob(nBase + 1, EFolder::kOutbox, kJobCompleted);
  completed.m_nExtendedStatusCode = kExtCallCompleted;
  completed.m_nTransmissionEndMs = m_clock.NowMs() - 1000;
  CFaxJob canceled = QueuedJob(nBase + 2, EFolder::kOutbox, kJobCanceled);
  CFaxJob incomingCanceled = QueuedJob(nBase + 3, EFolder::kIncoming, kJobCanceled);
  ASSERT_TRUE(m_store.Settings().SaveNextId(nBase + 10));
  for (const CFaxJob& job : {completed, canceled, incomingCanceled}) {
    ASSERT_TRUE(m_store.Jobs().Save(job));
    WriteImage(job.m_strImage);
  }
  StartService();
  EXPECT_EQ(nullptr, m_pService->Outbox().Find(completed.m_nId));
  CFaxJob sent;
  ASSERT_TRUE(m_pService->Archives().Load(EFolder::kSentItems, completed.m_nId, sent).Succeeded()) << "the sent job moved on";
  EXPECT_EQ(kJobCompleted, sent.m_nStatus);
  // The image must outlast the move, because the message in Sent Items still needs it; the two
  // canceled jobs lose theirs.
  EXPECT_LT(0, m_store.Images().Size(completed.m_strImage));
  EXPECT_EQ(nullptr, m_pService->Outbox().Find(canceled.m_nId));
  EXPECT_EQ(-1, m_store.Images().Size(canceled.m_strImage));
  EXPECT_EQ(nullptr, m_pService->Incoming().Find(incomingCanceled.m_nId));
  EXPECT_EQ(-1, m_store.Images().Size(incomingCanceled.m_strImage));
}

}  // namespace
}  // namespace faxsvc
