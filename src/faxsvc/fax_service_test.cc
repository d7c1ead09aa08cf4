/*
 * Runs the fax service on a real store in a temporary directory, with a manual clock that a test
 * moves forward, so that whole calls pass without waiting. A test starts the service, submits
 * faxes, advances the clock and then looks at the jobs, the folders and the events the sink
 * collected. Restarts are played by destroying the service and starting another on the same store,
 * or by saving rows by hand before the first start. The crash fixture goes further: it copies the
 * state directory at each commit and starts a separate service on every copy.
 */
#include "faxsvc/fax_service.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "faxsvc/sample_tiff.h"

namespace faxservice {
namespace {

// Keeps a copy of each event in order of arrival, so a test can look back at the sequence once the
// clock has moved on.
class CEventSink : public IServiceEventSink {
 public:
  void OnServiceEvent(const CEvent& event) override { m_events.push_back(event); }
  std::vector<CEvent> m_events;
};

// Gives each test its own directory, store and clock. The service is not started here, so that a
// test can first put rows and image files in place for it to find.
class FaxServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char szTemplate[] = "/tmp/fax-service-test-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(szTemplate));
    m_strDir = szTemplate;
    std::string strError;
    ASSERT_TRUE(WriteSampleTiff(m_strDir + "/sample.tif", 3, false, strError)) << strError;
    // These are milliseconds of the manual clock. The tests rely on their proportions: advancing
    // 1000 lands within the first page of a call, and advancing 60000 carries a fax to a free
    // modem through to Sent Items.
    m_timing.m_nDialMs = 100;
    m_timing.m_nRingMs = 50;
    m_timing.m_nPageMs = 1000;
    m_timing.m_nRouteMs = 500;
    m_timing.m_nNoAnswerMs = 5000;
    m_timing.m_nMinuteMs = 1000;
    ASSERT_TRUE(m_store.Open(m_strDir)) << m_store.Error();
  }
  void TearDown() override {
    // The service works on the store, so it has to go before the store is closed, and the store
    // before its files are deleted.
    m_pService.reset();
    m_store.Close();
    std::filesystem::remove_all(m_strDir);
  }
  // For a restart, reset m_pService first: the assignment below builds the new service before it
  // destroys the old one, and both would then work on the same store.
  void StartService() {
    m_pService = std::make_unique<CFaxService>(m_store, m_clock, m_timing);
    std::string strError;
    ASSERT_TRUE(m_pService->Start(strError)) << strError;
    // The sink is registered after Start has returned, so what Start does to recover old jobs is
    // not among the recorded events.
    m_pService->Listen(&m_sink, kEventClassIncomingQueue | kEventClassOutgoingQueue);
  }
  // Opens the file anew on each call, because the descriptor is handed over to the CValue.
  CValue Sample() { return CValue::Fd(CUniqueFd(open((m_strDir + "/sample.tif").c_str(), O_RDONLY | O_CLOEXEC))); }
  // Makes one submission with nCopies recipients of the same number, and the tests expect one ID
  // for each. It uses EXPECT because ASSERT cannot stand in a function that returns a value; a
  // failed submission therefore comes back as a short list, which callers catch with at() or a
  // size check.
  std::vector<std::string> Submit(const std::string& strNumber, size_t nCopies = 1) {
    CSubmission submission;
    for (size_t i = 0; i < nCopies; ++i) submission.m_recipients.emplace_back(strNumber, "");
    std::vector<std::string> ids;
    CResult result = m_pService->Submit(submission, Sample(), ids);
    EXPECT_TRUE(result.Succeeded()) << result.strDescription;
    return ids;
  }
  static uint64_t ParsedId(const std::string& strId) {
    uint64_t nId = 0;
    EXPECT_TRUE(ParseIdText(strId, nId)) << strId;
    return nId;
  }
  // copy_file throws when the target exists, so each name can be written once per store.
  void WriteImage(const std::string& strName) { std::filesystem::copy_file(m_strDir + "/sample.tif", m_store.ImagePath(strName)); }
  // Builds a row without saving it. The image name is derived from the ID, but the file is not
  // made: a test that wants it there calls WriteImage with m_strImage.
  static CFaxJob QueuedJob(uint64_t nId, EFolder eFolder, int32_t nStatus) {
    CFaxJob job;
    job.m_nId = nId;
    job.m_eFolder = eFolder;
    job.m_nStatus = nStatus;
    job.m_nPages = 3;
    job.m_strRecipientNumber = "102";
    job.m_strImage = IdToText(nId) + ".tif";
    return job;
  }

  std::string m_strDir;
  CManualClock m_clock;
  CServiceTiming m_timing;
  CFaxStore m_store;
  CEventSink m_sink;
  // Declared last, so it would be destroyed before the store, the clock and the sink it uses even
  // without TearDown.
  std::unique_ptr<CFaxService> m_pService;
};

TEST_F(FaxServiceTest, ANewServiceHasTwoModemsAndIdsAbove2To56) {
  StartService();
  ASSERT_EQ(2u, m_pService->Devices().All().size());
  EXPECT_EQ("Virtual Fax Modem 1", m_pService->Devices().All()[0].m_strName);
  EXPECT_EQ("102", m_pService->Devices().All()[1].m_strLine);
  // One submission to two recipients gives two jobs, and the second must have the higher ID.
  std::vector<std::string> ids = Submit("555", 2);
  ASSERT_EQ(2u, ids.size());
  uint64_t nFirst = 0, nSecond = 0;
  ASSERT_TRUE(ParseIdText(ids[0], nFirst));
  ASSERT_TRUE(ParseIdText(ids[1], nSecond));
  EXPECT_GE(nFirst, uint64_t{1} << 56);
  EXPECT_GT(nSecond, nFirst);
  // IDs keep counting up over a restart.
  m_pService.reset();
  StartService();
  std::vector<std::string> later = Submit("555");
  uint64_t nLater = 0;
  ASSERT_TRUE(ParseIdText(later.at(0), nLater));
  EXPECT_GT(nLater, nSecond);
}

// Each of the four rows stands for a job that was at a different point when the service was
// killed: sending, being canceled, receiving and being routed. They are saved before any service
// exists, so Start meets them as it would after a crash.
TEST_F(FaxServiceTest, ARestartRecoversWhatACrashCutOff) {
  const uint64_t nBase = uint64_t{1} << 56;
  CFaxJob sending = QueuedJob(nBase + 1, EFolder::kOutbox, kJobInProgress);
  sending.m_nExtendedStatusCode = kExtTransmitting;
  sending.m_nCurrentPage = 2;
  sending.m_nTransmissionStartMs = m_clock.NowMs() - 5000;
  CFaxJob canceling = QueuedJob(nBase + 2, EFolder::kOutbox, kJobCanceling);
  CFaxJob receiving = QueuedJob(nBase + 3, EFolder::kIncoming, kJobInProgress);
  receiving.m_strImage.clear();
  CFaxJob routing = QueuedJob(nBase + 4, EFolder::kIncoming, kJobRouting);
  routing.m_strTSID = "4711";
  // Lies above the highest ID made by hand, nBase + 4, so that new IDs do not run into these rows.
  ASSERT_TRUE(m_store.SaveNextId(nBase + 10));
  for (const CFaxJob& job : {sending, canceling, receiving, routing}) {
    ASSERT_TRUE(m_store.SaveJob(job));
    if (!job.m_strImage.empty()) WriteImage(job.m_strImage);
  }
  // No row names these two files, so the start is expected to delete them.
  WriteImage(".tmp-1-1");
  WriteImage("orphan.tif");

  StartService();
  const CFaxJob* pSending = m_pService->FindOutgoingJob(sending.m_nId);
  ASSERT_NE(nullptr, pSending);
  EXPECT_EQ(kJobPending, pSending->m_nStatus) << "sent again from the start";
  EXPECT_EQ(0, pSending->m_nCurrentPage);
  EXPECT_EQ(nullptr, m_pService->FindOutgoingJob(canceling.m_nId)) << "the cancel is finished";
  // A size of -1 means that the file is gone.
  EXPECT_EQ(-1, m_store.ImageSize(canceling.m_strImage));
  const CFaxJob* pReceiving = m_pService->FindIncomingJob(receiving.m_nId);
  ASSERT_NE(nullptr, pReceiving);
  EXPECT_EQ(kJobFailed, pReceiving->m_nStatus);
  EXPECT_EQ(kExtDisconnected, pReceiving->m_nExtendedStatusCode);
  EXPECT_EQ(-1, m_store.ImageSize("orphan.tif"));
  EXPECT_EQ(-1, m_store.ImageSize(".tmp-1-1"));

  // Exactly m_nRouteMs, so the routing that was cut off has just had time to run once more in
  // full.
  m_clock.Advance(500);
  CFaxJob routed;
  ASSERT_TRUE(m_pService->LoadMessage(EFolder::kInbox, routing.m_nId, routed).Succeeded());
  EXPECT_EQ("4711", routed.m_strTSID);
  EXPECT_EQ(nullptr, m_pService->FindIncomingJob(routing.m_nId));
  m_clock.Advance(60000);
  CFaxJob sent;
  ASSERT_TRUE(m_pService->LoadMessage(EFolder::kSentItems, sending.m_nId, sent).Succeeded());
  EXPECT_EQ(kJobCompleted, sent.m_nStatus);
  // The attempt that the crash interrupted must not count as a retry.
  EXPECT_EQ(0, sent.m_nRetries);
}

TEST_F(FaxServiceTest, EventsGoToTheClassesAListenerAskedFor) {
  StartService();
  CEventSink incomingOnly;
  m_pService->Listen(&incomingOnly, kEventClassIncomingQueue);
  // "102" is the line of the service's own second modem, so one submission produces an outgoing
  // and an incoming job, and with them events of both classes.
  Submit("102");
  m_clock.Advance(60000);
  ASSERT_FALSE(incomingOnly.m_events.empty());
  // Relies on the numbering of EEventKind: kinds up to 3 are taken as those of the incoming queue.
  // A new kind placed among them would upset this test.
  for (const CEvent& event : incomingOnly.m_events) EXPECT_LE(static_cast<uint32_t>(event.eKind), 3u);
  size_t nIncoming = 0;
  for (const CEvent& event : m_sink.m_events) nIncoming += static_cast<uint32_t>(event.eKind) <= 3 ? 1 : 0;
  // m_sink asked for both classes, so it must hold the same number of incoming events and some
  // outgoing ones besides.
  EXPECT_EQ(incomingOnly.m_events.size(), nIncoming);
  EXPECT_LT(nIncoming, m_sink.m_events.size());
  m_pService->Unlisten(&incomingOnly);
  size_t nBefore = incomingOnly.m_events.size();
  // The same fax again would add events if the listener were still registered.
  Submit("102");
  m_clock.Advance(60000);
  EXPECT_EQ(nBefore, incomingOnly.m_events.size());
}

TEST_F(FaxServiceTest, AnIncomingJobIsRoutedToTheInboxBeforeItsRemovalIsTold) {
  StartService();
  // The listener looks the removed job up in the Inbox at once, as ping-pong does.
  class CLookup : public IServiceEventSink {
   public:
    explicit CLookup(CFaxService& service) : m_service(service) {}
    void OnServiceEvent(const CEvent& event) override {
      if (event.eKind != EEventKind::kIncomingJobRemoved) return;
      uint64_t nId = 0;
      CFaxJob job;
      // Calls back into the service from within the event, so the message must already be loadable
      // at this moment; a lookup after the clock has advanced would not show the order.
      m_bFound = ParseIdText(event.strJobId, nId) && m_service.LoadMessage(EFolder::kInbox, nId, job).Succeeded();
      m_strTSID = job.m_strTSID;
    }
    CFaxService& m_service;
    bool m_bFound = false;
    std::string m_strTSID;
  } lookup(*m_pService);
  m_pService->Listen(&lookup, kEventClassIncomingQueue);
  Submit("102");
  m_clock.Advance(60000);
  EXPECT_TRUE(lookup.m_bFound);
  EXPECT_EQ("101", lookup.m_strTSID);
}

TEST_F(FaxServiceTest, CancellingAReceptionDropsTheSendersCall) {
  StartService();
  std::vector<std::string> ids = Submit("102");
  m_clock.Advance(1000);  // the reception is on page 1
  std::vector<CFaxJob> incoming = m_pService->IncomingJobs();
  ASSERT_EQ(1u, incoming.size());
  // The clock is not advanced after this, so all that is checked below has to happen within the
  // call itself.
  ASSERT_TRUE(m_pService->CancelIncomingJob(incoming[0].m_nId).Succeeded());
  std::vector<int32_t> statuses;
  // Picks the status events of this one reception out of those of both queues.
  for (const CEvent& event : m_sink.m_events)
    if (event.strJobId == IdToText(incoming[0].m_nId) && event.bHasStatus) statuses.push_back(event.nStatus);
  // Guards the index size() - 2 below, which would wrap around on a shorter list.
  ASSERT_GE(statuses.size(), 2u);
  EXPECT_EQ(kJobCanceling, statuses[statuses.size() - 2]);
  EXPECT_EQ(kJobCanceled, statuses.back());
  EXPECT_EQ(EEventKind::kIncomingJobRemoved, m_sink.m_events.back().eKind);
  EXPECT_TRUE(m_pService->IncomingJobs().empty());
  uint64_t nId = 0;
  ASSERT_TRUE(ParseIdText(ids[0], nId));
  const CFaxJob* pJob = m_pService->FindOutgoingJob(nId);
  ASSERT_NE(nullptr, pJob);
  // The sender's job is not lost with the connection; it stays in the Outbox to be tried again.
  EXPECT_EQ(kJobRetrying, pJob->m_nStatus);
  EXPECT_EQ(kExtDisconnected, pJob->m_nExtendedStatusCode);
}

// Every submission here is refused, so the two checks at the end can ask for an empty queue and no
// events at all.
TEST_F(FaxServiceTest, SubmissionsAreCheckedBeforeAnythingIsQueued) {
  StartService();
  // Each case breaks one rule and keeps the other values valid, so the expected code can be put
  // down to that rule.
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
  for (const auto& test : kCases) {
    CSubmission submission;
    submission.m_nPriority = test.nPriority;
    for (size_t i = 0; i < test.nRecipients; ++i) submission.m_recipients.emplace_back(test.strNumber, "");
    std::vector<std::string> ids;
    EXPECT_EQ(test.hr, m_pService->Submit(submission, Sample(), ids).hr) << test.szName;
  }
  CSubmission submission;
  submission.m_recipients.emplace_back("102", "");
  std::vector<std::string> ids;
  // The recipient is valid here; what is missing is the document, as an empty CValue carries no
  // descriptor.
  EXPECT_EQ(kHrFileNotFound, m_pService->Submit(submission, CValue(), ids).hr);
  std::string strPipe = m_strDir + "/pipe";
  ASSERT_EQ(0, mkfifo(strPipe.c_str(), 0600));
  // On Linux a pipe opened with O_RDWR does not wait for another end, whereas O_RDONLY would block
  // the test right here.
  CValue pipe = CValue::Fd(CUniqueFd(open(strPipe.c_str(), O_RDWR | O_CLOEXEC)));
  EXPECT_EQ(kHrInvalidData, m_pService->Submit(submission, pipe, ids).hr) << "a pipe could block the service";
  EXPECT_TRUE(m_pService->OutgoingJobs().empty());
  EXPECT_TRUE(m_sink.m_events.empty());
}

// First leaves something in each place that Reset has to clear: jobs and messages, a line rule, a
// third device, changed Outbox settings and a fault rule.
TEST_F(FaxServiceTest, ResetGoesBackToANewServiceButIdsGoOn) {
  StartService();
  m_pService->Line().SetRule("555", CLineRule{ELineRule::kNoAnswer, 0, 0, "", ""});
  std::vector<std::string> first = Submit("555");
  Submit("102");
  m_clock.Advance(60000);
  int32_t nId = 0;
  CFaxDevice device;
  device.m_strName = "Extra";
  device.m_strLine = "103";
  ASSERT_TRUE(m_pService->AddDevice(device, nId).Succeeded());
  // 9 differs from the 3 retries expected after Reset, so a setting that was left alone would
  // show.
  ASSERT_TRUE(m_pService->SaveOutboxSettings(9, 9).Succeeded());
  std::string strError;
  ASSERT_TRUE(m_pService->Faults().Add(CFaultRule{"Folders", "", 0, 1, EFaultKind::kNull, 0, ""}, strError));

  ASSERT_TRUE(m_pService->Reset().Succeeded());
  EXPECT_TRUE(m_pService->OutgoingJobs().empty());
  EXPECT_TRUE(m_pService->IncomingJobs().empty());
  std::vector<CFaxJob> messages;
  ASSERT_TRUE(m_pService->LoadMessagesAfter(EFolder::kSentItems, 0, 10, messages).Succeeded());
  EXPECT_TRUE(messages.empty());
  ASSERT_TRUE(m_pService->LoadMessagesAfter(EFolder::kInbox, 0, 10, messages).Succeeded());
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(2u, m_pService->Devices().All().size());
  EXPECT_EQ(3, m_pService->Retries());
  EXPECT_TRUE(m_pService->Line().Rules().empty());
  EXPECT_TRUE(m_pService->Faults().Rules().empty());
  // The jobs are gone by now, so the next ID cannot come from the highest one still stored; it has
  // to survive the Reset by itself.
  std::vector<std::string> after = Submit("555");
  uint64_t nFirst = 0, nAfter = 0;
  ASSERT_TRUE(ParseIdText(first.at(0), nFirst));
  ASSERT_TRUE(ParseIdText(after.at(0), nAfter));
  EXPECT_GT(nAfter, nFirst);
}

TEST_F(FaxServiceTest, DeviceChangesAreCheckedAndStored) {
  StartService();
  CFaxDevice device = m_pService->Devices().All()[1];
  // 3 is not accepted as a receive mode, and the refusal must come before anything is stored.
  device.m_nReceiveMode = 3;
  EXPECT_EQ(kHrInvalidArg, m_pService->SaveDevice(device).hr);
  device.m_nReceiveMode = kReceiveNoAnswer;
  device.m_strCSID = "CSID 2";
  ASSERT_TRUE(m_pService->SaveDevice(device).Succeeded());
  int32_t nId = 0;
  CFaxDevice added;
  // The name is taken while the line is valid; further down it is the other way round, so each
  // refusal has one cause.
  added.m_strName = "Virtual Fax Modem 1";
  added.m_strLine = "103";
  EXPECT_EQ(kHrInvalidArg, m_pService->AddDevice(added, nId).hr) << "names are unique";
  added.m_strName = "Modem 3";
  added.m_strLine = "10x";
  EXPECT_EQ(kHrInvalidArg, m_pService->AddDevice(added, nId).hr) << "a line is digits";
  added.m_strLine = "103";
  ASSERT_TRUE(m_pService->AddDevice(added, nId).Succeeded());
  // The first two devices hold kFirstDeviceId and the number after it. Getting + 2 here shows that
  // the two refused attempts used up no ID.
  EXPECT_EQ(CDeviceList::kFirstDeviceId + 2, nId);
  ASSERT_TRUE(m_pService->RemoveDevice(CDeviceList::kFirstDeviceId).Succeeded());
  m_pService.reset();
  StartService();
  const std::vector<CFaxDevice>& devices = m_pService->Devices().All();
  // Three devices less the removed first one: the changed second device has moved to index 0, and
  // the added one follows it.
  ASSERT_EQ(2u, devices.size());
  EXPECT_EQ("CSID 2", devices[0].m_strCSID);
  EXPECT_EQ(kReceiveNoAnswer, devices[0].m_nReceiveMode);
  EXPECT_EQ("Modem 3", devices[1].m_strName);
}

// SaveClientDevice turns down changes to a device in a call, on the sending as well as the
// receiving side. SaveDevice makes no such check, as the next test shows.
TEST_F(FaxServiceTest, ADeviceInACallRefusesAClientsChangeUntilTheCallEnds) {
  StartService();
  Submit("102");
  m_clock.Advance(1000);  // modem 1 sends, modem 2 receives
  ASSERT_EQ(EDevicePhase::kSending, m_pService->Devices().All()[0].m_ePhase);
  ASSERT_EQ(EDevicePhase::kReceiving, m_pService->Devices().All()[1].m_ePhase);
  CFaxDevice receiver = m_pService->Devices().All()[1];
  EXPECT_TRUE(m_pService->SaveClientDevice(receiver).Succeeded()) << "saving nothing new changes nothing";
  receiver.m_nReceiveMode = kReceiveNoAnswer;
  CResult refused = m_pService->SaveClientDevice(receiver);
  EXPECT_EQ(kHrDeviceInUse, refused.hr);
  EXPECT_EQ("Virtual Fax Modem 2 is in a call and keeps its settings until the call ends", refused.strDescription);
  // The refused value must not have reached the list either.
  EXPECT_EQ(kReceiveAuto, m_pService->Devices().All()[1].m_nReceiveMode);
  CFaxDevice sender = m_pService->Devices().All()[0];
  sender.m_bSendEnabled = false;
  EXPECT_EQ(kHrDeviceInUse, m_pService->SaveClientDevice(sender).hr);

  m_clock.Advance(60000);
  ASSERT_FALSE(m_pService->Devices().All()[1].IsBusy());
  // Saves the copy taken during the call, whose m_ePhase still says receiving. It is accepted
  // because the device itself is free by now.
  ASSERT_TRUE(m_pService->SaveClientDevice(receiver).Succeeded());
  EXPECT_EQ(kReceiveNoAnswer, m_pService->Devices().All()[1].m_nReceiveMode);
}

TEST_F(FaxServiceTest, TheControlCommandsChangeABusyDevice) {
  StartService();
  Submit("102");
  m_clock.Advance(1000);
  CFaxDevice receiver = m_pService->Devices().All()[1];
  ASSERT_TRUE(receiver.IsBusy());
  receiver.m_nRings = 5;
  EXPECT_TRUE(m_pService->SaveDevice(receiver).Succeeded());
  EXPECT_EQ(5, m_pService->Devices().All()[1].m_nRings);
}

// What a kill leaves at each commit: the state directory as it is right
// then. A fresh service on every such state must finish or undo what it finds.
class FaxServiceCrashTest : public FaxServiceTest {
 protected:
  // Must be called before the work to be observed, and ended by setting the observer to nullptr.
  // The copies lie below m_strDir, so TearDown removes them too.
  void TakeStateAtEveryCommit() {
    m_store.SetCommitObserver([this] {
      std::string strCopy = m_strDir + "/crash-" + std::to_string(m_states.size());
      // copy_file makes no directories, so the images directory has to exist before the first file
      // goes in.
      std::filesystem::create_directories(strCopy + "/images");
      // SQLite keeps recent commits in the -wal file until a checkpoint, so a copy of the database
      // alone could lack the very commit being observed. The file need not exist, hence the check.
      for (const char* szFile : {"faxsvc.db", "faxsvc.db-wal"})
        if (std::filesystem::exists(m_strDir + "/" + szFile))
          std::filesystem::copy_file(m_strDir + "/" + szFile, strCopy + "/" + szFile);
      for (const auto& entry : std::filesystem::directory_iterator(m_strDir + "/images"))
        std::filesystem::copy_file(entry.path(), strCopy + "/images/" + entry.path().filename().string());
      m_states.push_back(strCopy);
    });
  }

  // What the folders hold once a service has recovered from a copied state and run on to the end.
  struct CAfterRestart {
    std::vector<CFaxJob> outbox, incoming, sent, inbox;
    /// Rows of the crashed state whose image file was missing.
    std::vector<std::string> missingImages;
  };
  // Restarts on a state, lets everything run out, and reads the folders.
  CAfterRestart RestartOn(const std::string& strState) {
    CAfterRestart after;
    CFaxStore store;
    EXPECT_TRUE(store.Open(strState)) << store.Error();
    for (EFolder eFolder : {EFolder::kOutbox, EFolder::kIncoming, EFolder::kSentItems, EFolder::kInbox}) {
      std::vector<CFaxJob> jobs;
      store.LoadFolder(eFolder, jobs);
      for (const CFaxJob& job : jobs)
        if (!job.m_strImage.empty() && store.ImageSize(job.m_strImage) < 0) after.missingImages.push_back(IdToText(job.m_nId));
    }
    CManualClock clock;
    CFaxService service(store, clock, m_timing);
    std::string strError;
    EXPECT_TRUE(service.Start(strError)) << strError;
    // Twice the time the undisturbed run is given, as a job may have to be sent again from the
    // start.
    clock.Advance(120000);
    after.outbox = service.OutgoingJobs();
    after.incoming = service.IncomingJobs();
    service.LoadMessagesAfter(EFolder::kSentItems, 0, 100, after.sent);
    service.LoadMessagesAfter(EFolder::kInbox, 0, 100, after.inbox);
    return after;
  }

  std::vector<std::string> m_states;
};

// Sends one fax without a disturbance, recording a state at each commit, and then restarts on
// every one of them. A state may lead to a delivered fax or to none, but the sending and receiving
// sides must agree.
TEST_F(FaxServiceCrashTest, AKillAtAnyCommitLeavesAFaxSentAndReceivedOrNeither) {
  StartService();
  TakeStateAtEveryCommit();
  std::vector<std::string> ids = Submit("102");
  m_clock.Advance(60000);
  m_store.SetCommitObserver(nullptr);
  CFaxJob delivered;
  // Makes sure that the recorded run did deliver the fax; otherwise the loop below could pass
  // without having covered a delivery.
  ASSERT_TRUE(m_pService->LoadMessage(EFolder::kSentItems, ParsedId(ids.at(0)), delivered).Succeeded());
  ASSERT_GE(m_states.size(), 4u);
  for (size_t i = 0; i < m_states.size(); ++i) {
    CAfterRestart after = RestartOn(m_states[i]);
    SCOPED_TRACE("killed at commit " + std::to_string(i));
    EXPECT_TRUE(after.missingImages.empty()) << "a committed row names a missing image";
    EXPECT_TRUE(after.outbox.empty()) << "a job is stuck in the Outbox with status 0x" << std::hex
                                      << (after.outbox.empty() ? 0 : after.outbox[0].m_nStatus);
    for (const CFaxJob& job : after.incoming) EXPECT_EQ(kJobFailed, job.m_nStatus) << "only a cut-off reception stays";
    EXPECT_EQ(after.sent.size(), after.inbox.size()) << "a fax is in Sent Items and the Inbox, or in neither";
    // Together with the line above this rules out a double delivery: the counts are 0 and 0, or 1
    // and 1.
    EXPECT_LE(after.sent.size(), 1u);
    if (!after.sent.empty()) {
      EXPECT_EQ(ids.at(0), IdToText(after.sent[0].m_nId));
    }
  }
}

// Here the final status was already stored, but the step after it was not: moving the sent job on,
// or removing the canceled one. The clock is never advanced, so Start has to finish all three by
// itself.
TEST_F(FaxServiceTest, ARestartFinishesASentJobAndACancelThatACrashCutOff) {
  const uint64_t nBase = uint64_t{1} << 56;
  CFaxJob completed = QueuedJob(nBase + 1, EFolder::kOutbox, kJobCompleted);
  completed.m_nExtendedStatusCode = kExtCallCompleted;
  completed.m_nTransmissionEndMs = m_clock.NowMs() - 1000;
  CFaxJob canceled = QueuedJob(nBase + 2, EFolder::kOutbox, kJobCanceled);
  CFaxJob incomingCanceled = QueuedJob(nBase + 3, EFolder::kIncoming, kJobCanceled);
  ASSERT_TRUE(m_store.SaveNextId(nBase + 10));
  for (const CFaxJob& job : {completed, canceled, incomingCanceled}) {
    ASSERT_TRUE(m_store.SaveJob(job));
    WriteImage(job.m_strImage);
  }
  StartService();
  EXPECT_EQ(nullptr, m_pService->FindOutgoingJob(completed.m_nId));
  CFaxJob sent;
  ASSERT_TRUE(m_pService->LoadMessage(EFolder::kSentItems, completed.m_nId, sent).Succeeded()) << "the sent job moved on";
  EXPECT_EQ(kJobCompleted, sent.m_nStatus);
  // The image of the sent job must stay, since its message still needs it, while those of the two
  // canceled jobs go with their rows.
  EXPECT_LT(0, m_store.ImageSize(completed.m_strImage));
  EXPECT_EQ(nullptr, m_pService->FindOutgoingJob(canceled.m_nId));
  EXPECT_EQ(-1, m_store.ImageSize(canceled.m_strImage));
  EXPECT_EQ(nullptr, m_pService->FindIncomingJob(incomingCanceled.m_nId));
  EXPECT_EQ(-1, m_store.ImageSize(incomingCanceled.m_strImage));
}

}  // namespace
}  // namespace faxservice
