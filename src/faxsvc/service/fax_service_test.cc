#include "faxsvc/service/fax_service.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "faxsvc/images/sample_tiff.h"
#include "tiff_pages.h"

namespace faxservice {
namespace {

class CEventSink : public IServiceEventSink {
 public:
  void OnServiceEvent(const CEvent& event) override { m_events.push_back(event); }
  std::vector<CEvent> m_events;
};

// A second connection that holds the store's write lock, so that every write
// of the service fails at once (the store waits for no lock).
class CStoreWriteLock {
 public:
  explicit CStoreWriteLock(const std::string& strDirectory) {
    EXPECT_EQ(SQLITE_OK, sqlite3_open((strDirectory + "/faxsvc.db").c_str(), &m_pDb));
  }
  ~CStoreWriteLock() {
    Unlock();
    sqlite3_close(m_pDb);
  }
  void Lock() {
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(m_pDb, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    m_bLocked = true;
  }
  void Unlock() {
    if (m_bLocked) sqlite3_exec(m_pDb, "ROLLBACK", nullptr, nullptr, nullptr);
    m_bLocked = false;
  }

 private:
  sqlite3* m_pDb = nullptr;
  bool m_bLocked = false;
};

// A sink that acts when it hears a job change to a status.
class CStatusTrigger : public IServiceEventSink {
 public:
  CStatusTrigger(int32_t nStatus, std::function<void()> action) : m_nStatus(nStatus), m_action(std::move(action)) {}
  void OnServiceEvent(const CEvent& event) override {
    if (event.bHasStatus && event.nStatus == m_nStatus && m_action) std::exchange(m_action, nullptr)();
  }

 private:
  int32_t m_nStatus;
  std::function<void()> m_action;
};

class FaxServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char szTemplate[] = "/tmp/fax-service-test-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(szTemplate));
    m_strDir = szTemplate;
    // Three short pages keep the sessions short.
    CSampleShape shape;
    shape.m_nHeight = 200;
    std::string strError;
    ASSERT_TRUE(WriteSampleTiff(m_strDir + "/sample.tif", shape, strError)) << strError;
    m_timing.m_nDialMs = 100;
    m_timing.m_nRingMs = 50;
    m_timing.m_nPace = 0;
    m_timing.m_nRouteMs = 500;
    m_timing.m_nNoAnswerMs = 5000;
    m_timing.m_nMinuteMs = 1000;
    ASSERT_TRUE(m_store.Open(m_strDir)) << m_store.Error();
  }
  void TearDown() override {
    m_pService.reset();
    m_store.Close();
    std::filesystem::remove_all(m_strDir);
  }
  void StartService() {
    m_pService = std::make_unique<CFaxService>(m_store, m_clock, m_timing);
    std::string strError;
    ASSERT_TRUE(m_pService->Start(strError)) << strError;
    m_pService->Listen(&m_sink, kEventClassIncomingQueue | kEventClassOutgoingQueue);
  }
  CValue Sample(const std::string& strName = "sample.tif") {
    return CValue::Fd(CUniqueFd(open((m_strDir + "/" + strName).c_str(), O_RDONLY | O_CLOEXEC)));
  }
  std::vector<std::string> Submit(const std::string& strNumber, size_t nCopies = 1,
                                  const std::string& strImage = "sample.tif") {
    CSubmission submission;
    for (size_t i = 0; i < nCopies; ++i) submission.m_recipients.emplace_back(strNumber, "");
    std::vector<std::string> ids;
    CResult result = m_pService->Submit(submission, Sample(strImage), ids);
    EXPECT_TRUE(result.Succeeded()) << result.strDescription;
    return ids;
  }
  // The files of the image directory.
  std::set<std::string> Images() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_strDir + "/images"))
      names.insert(entry.path().filename().string());
    return names;
  }
  std::vector<CFaxJob> StoredFolder(EFolder eFolder) {
    std::vector<CFaxJob> jobs;
    EXPECT_TRUE(m_store.Jobs().LoadFolder(eFolder, jobs)) << m_store.Error();
    return jobs;
  }
  static uint64_t IdOf(const std::string& strId) {
    uint64_t nId = 0;
    EXPECT_TRUE(ParseIdText(strId, nId)) << strId;
    return nId;
  }
  void Restart() {
    m_pService.reset();
    StartService();
  }
  void WriteImage(const std::string& strName) { std::filesystem::copy_file(m_strDir + "/sample.tif", m_store.Images().Path(strName)); }
  // The pages of a job's or message's image, as CopyImage hands it out.
  std::vector<CTiffPage> CopiedPages(const CFaxJob& job) {
    std::string strCopy = m_strDir + "/copy.tif";
    CUniqueFd fd(open(strCopy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    CResult result = m_pService->CopyImage(job, fd.Get());
    EXPECT_TRUE(result.Succeeded()) << result.strDescription;
    std::vector<CTiffPage> pages;
    std::string strError;
    EXPECT_TRUE(ReadTiffPages(strCopy, pages, strError)) << strError;
    return pages;
  }
  std::vector<CTiffPage> SamplePages() {
    std::vector<CTiffPage> pages;
    std::string strError;
    EXPECT_TRUE(ReadTiffPages(m_strDir + "/sample.tif", pages, strError)) << strError;
    return pages;
  }
  CFaxJob OnlyMessage(EFolder eFolder) {
    std::vector<CFaxJob> messages;
    EXPECT_TRUE(m_pService->LoadMessagesAfter(eFolder, 0, 10, messages).Succeeded());
    EXPECT_EQ(1u, messages.size()) << FolderName(eFolder);
    return messages.empty() ? CFaxJob() : messages[0];
  }
  /// The current pages and extended status codes the job's change events carried, in order.
  std::vector<std::pair<int32_t, int32_t>> Progress(uint64_t nId) {
    std::vector<std::pair<int32_t, int32_t>> progress;
    for (const CEvent& event : m_sink.m_events)
      if (event.strJobId == IdToText(nId) && event.bHasStatus)
        progress.emplace_back(event.nCurrentPage, event.nExtendedStatusCode);
    return progress;
  }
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
  std::unique_ptr<CFaxService> m_pService;
};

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
  char szTemplate[] = "/tmp/fax-service-test-other-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(szTemplate));
  CFaxStore otherStore;
  ASSERT_TRUE(otherStore.Open(szTemplate)) << otherStore.Error();
  CFaxService other(otherStore, m_clock, m_timing);
  std::string strError;
  ASSERT_TRUE(other.Start(strError)) << strError;
  CSubmission submission;
  submission.m_recipients.emplace_back("555", "");
  std::vector<std::string> otherIds;
  ASSERT_TRUE(other.Submit(submission, Sample(), otherIds).Succeeded());
  ASSERT_EQ(1u, ids.size());
  ASSERT_EQ(1u, otherIds.size());
  EXPECT_NE(ids[0], otherIds[0]);
  for (const std::string& strId : {ids[0], otherIds[0]}) {
    uint64_t nId = 0;
    ASSERT_TRUE(ParseIdText(strId, nId));
    EXPECT_GE(nId, uint64_t{1} << 56);
    EXPECT_EQ(15u, strId.size()) << strId;
  }
  otherStore.Close();
  std::filesystem::remove_all(szTemplate);
}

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
  ASSERT_TRUE(m_store.Settings().SaveNextId(nBase + 10));
  for (const CFaxJob& job : {sending, canceling, receiving, routing}) {
    ASSERT_TRUE(m_store.Jobs().Save(job));
    if (!job.m_strImage.empty()) WriteImage(job.m_strImage);
  }
  WriteImage(".tmp-1-1");
  WriteImage("orphan.tif");

  StartService();
  const CFaxJob* pSending = m_pService->FindOutgoingJob(sending.m_nId);
  ASSERT_NE(nullptr, pSending);
  EXPECT_EQ(kJobPending, pSending->m_nStatus) << "sent again from the start";
  EXPECT_EQ(0, pSending->m_nCurrentPage);
  EXPECT_EQ(nullptr, m_pService->FindOutgoingJob(canceling.m_nId)) << "the cancel is finished";
  EXPECT_EQ(-1, m_store.Images().Size(canceling.m_strImage));
  const CFaxJob* pReceiving = m_pService->FindIncomingJob(receiving.m_nId);
  ASSERT_NE(nullptr, pReceiving);
  EXPECT_EQ(kJobFailed, pReceiving->m_nStatus);
  EXPECT_EQ(kExtDisconnected, pReceiving->m_nExtendedStatusCode);
  EXPECT_EQ(-1, m_store.Images().Size("orphan.tif"));
  EXPECT_EQ(-1, m_store.Images().Size(".tmp-1-1"));

  m_clock.Advance(500);
  CFaxJob routed;
  ASSERT_TRUE(m_pService->LoadMessage(EFolder::kInbox, routing.m_nId, routed).Succeeded());
  EXPECT_EQ("4711", routed.m_strTSID);
  EXPECT_EQ(nullptr, m_pService->FindIncomingJob(routing.m_nId));
  m_clock.Advance(60000);
  CFaxJob sent;
  ASSERT_TRUE(m_pService->LoadMessage(EFolder::kSentItems, sending.m_nId, sent).Succeeded());
  EXPECT_EQ(kJobCompleted, sent.m_nStatus);
  EXPECT_EQ(0, sent.m_nRetries);
}

TEST_F(FaxServiceTest, EventsGoToTheClassesAListenerAskedFor) {
  StartService();
  CEventSink incomingOnly;
  m_pService->Listen(&incomingOnly, kEventClassIncomingQueue);
  Submit("102");
  m_clock.Advance(60000);
  ASSERT_FALSE(incomingOnly.m_events.empty());
  for (const CEvent& event : incomingOnly.m_events) EXPECT_LE(static_cast<uint32_t>(event.eKind), 3u);
  size_t nIncoming = 0;
  for (const CEvent& event : m_sink.m_events) nIncoming += static_cast<uint32_t>(event.eKind) <= 3 ? 1 : 0;
  EXPECT_EQ(incomingOnly.m_events.size(), nIncoming);
  EXPECT_LT(nIncoming, m_sink.m_events.size());
  m_pService->Unlisten(&incomingOnly);
  size_t nBefore = incomingOnly.m_events.size();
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

TEST_F(FaxServiceTest, AReceptionNeverWritesThroughANamePlantedBeforeIt) {
  StartService();
  // The submission's body takes the first temporary name; links wait at the
  // names a reception would take after it.
  std::string strVictim = m_strDir + "/victim";
  std::ofstream(strVictim) << "precious";
  for (int i = 2; i <= 6; ++i) {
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
  EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{
                {0, kExtDialing}, {1, kExtTransmitting}, {2, kExtTransmitting}, {3, kExtTransmitting},
                {3, kExtCallCompleted}}),
            Progress(sent.m_nId));

  CFaxJob received = OnlyMessage(EFolder::kInbox);
  EXPECT_EQ("101", received.m_strTSID) << "the TSID the receiver saw in the session";
  EXPECT_EQ("102", received.m_strCSID);
  EXPECT_EQ(3, received.m_nPages);
  EXPECT_EQ(kExtCallCompleted, received.m_nExtendedStatusCode);
  EXPECT_EQ(sent.m_nTransmissionStartMs, received.m_nTransmissionStartMs);
  EXPECT_GT(received.m_nTransmissionEndMs, received.m_nTransmissionStartMs + 5000);
  EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{0, kExtAnswered},
                                                      {1, kExtReceiving},
                                                      {2, kExtReceiving},
                                                      {3, kExtReceiving},
                                                      {3, kExtCallCompleted}}),
            Progress(received.m_nId));
  std::vector<CTiffPage> pages = CopiedPages(received);
  EXPECT_EQ(3u, pages.size());
  EXPECT_TRUE(SamplePages() == pages);
}

TEST_F(FaxServiceTest, TheStatusCountsOneJobAndOneMessageInTheSingular) {
  StartService();
  Submit("102");
  std::string strQueued = m_pService->StatusText();
  EXPECT_NE(std::string::npos, strQueued.find(" minutes): 1 job\n  ")) << strQueued;
  EXPECT_NE(std::string::npos, strQueued.find("\nIncoming: 0 jobs\nSent Items: 0 messages\nInbox: 0 messages\n")) << strQueued;
  m_clock.Advance(60000);
  EXPECT_NE(std::string::npos,
            m_pService->StatusText().find(" minutes): 0 jobs\nIncoming: 0 jobs\nSent Items: 1 message\nInbox: 1 message\n"))
      << m_pService->StatusText();
}

TEST_F(FaxServiceTest, ALineThatDropsAfterPage1FailsTheSenderAndKeepsOnePageReceived) {
  StartService();
  ASSERT_TRUE(m_pService->SaveOutboxSettings(0, 1).Succeeded());
  m_pService->Line().SetRule("102", CLineRule{ELineRule::kDropAfter, 1, 0, "", ""});
  std::vector<std::string> ids = Submit("102");
  m_clock.Advance(60000);
  uint64_t nId = 0;
  ASSERT_TRUE(ParseIdText(ids.at(0), nId));
  const CFaxJob* pJob = m_pService->FindOutgoingJob(nId);
  ASSERT_NE(nullptr, pJob);
  EXPECT_EQ(kJobRetriesExceeded, pJob->m_nStatus);
  EXPECT_EQ(kExtDisconnected, pJob->m_nExtendedStatusCode);
  EXPECT_EQ(2, pJob->m_nCurrentPage) << "the line died during page 2";
  EXPECT_EQ("102", pJob->m_strCSID);

  CFaxJob received = OnlyMessage(EFolder::kInbox);
  EXPECT_EQ(kExtPartiallyReceived, received.m_nExtendedStatusCode);
  EXPECT_EQ(1, received.m_nPages);
  EXPECT_EQ("101", received.m_strTSID);
  std::vector<CTiffPage> pages = CopiedPages(received);
  ASSERT_EQ(1u, pages.size()) << "nothing of the page the line died in";
  EXPECT_TRUE(SamplePages()[0] == pages[0]);
  EXPECT_TRUE(m_pService->IncomingJobs().empty());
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
  ASSERT_TRUE(m_pService->SaveOutboxSettings(0, 1).Succeeded());
  std::vector<std::string> ids = Submit("102", 1, "300dpi.tif");
  m_clock.Advance(60000);
  uint64_t nId = 0;
  ASSERT_TRUE(ParseIdText(ids.at(0), nId));
  const CFaxJob* pJob = m_pService->FindOutgoingJob(nId);
  ASSERT_NE(nullptr, pJob);
  EXPECT_EQ(kJobRetriesExceeded, pJob->m_nStatus);
  EXPECT_EQ(kExtFatalError, pJob->m_nExtendedStatusCode);
  // The reception that never got a page failed and left the queue.
  EXPECT_TRUE(m_pService->IncomingJobs().empty());
  std::vector<CFaxJob> inbox;
  ASSERT_TRUE(m_pService->LoadMessagesAfter(EFolder::kInbox, 0, 10, inbox).Succeeded());
  EXPECT_TRUE(inbox.empty());
  bool bFailedSeen = false;
  for (const CEvent& event : m_sink.m_events)
    if (event.eKind == EEventKind::kIncomingJobChanged && event.nStatus == kJobFailed) bFailedSeen = true;
  EXPECT_TRUE(bFailedSeen);
}

TEST_F(FaxServiceTest, CancellingAReceptionDropsTheSendersCall) {
  m_timing.m_nPace = 1;
  StartService();
  std::vector<std::string> ids = Submit("102");
  m_clock.Advance(8000);  // the reception is on page 1
  ASSERT_EQ(1u, m_pService->IncomingJobs().size());
  ASSERT_EQ(kExtReceiving, m_pService->IncomingJobs()[0].m_nExtendedStatusCode);
  std::vector<CFaxJob> incoming = m_pService->IncomingJobs();
  ASSERT_EQ(1u, incoming.size());
  ASSERT_TRUE(m_pService->CancelIncomingJob(incoming[0].m_nId).Succeeded());
  std::vector<int32_t> statuses;
  for (const CEvent& event : m_sink.m_events)
    if (event.strJobId == IdToText(incoming[0].m_nId) && event.bHasStatus) statuses.push_back(event.nStatus);
  ASSERT_GE(statuses.size(), 2u);
  EXPECT_EQ(kJobCanceling, statuses[statuses.size() - 2]);
  EXPECT_EQ(kJobCanceled, statuses.back());
  EXPECT_EQ(EEventKind::kIncomingJobRemoved, m_sink.m_events.back().eKind);
  EXPECT_TRUE(m_pService->IncomingJobs().empty());
  uint64_t nId = 0;
  ASSERT_TRUE(ParseIdText(ids[0], nId));
  const CFaxJob* pJob = m_pService->FindOutgoingJob(nId);
  ASSERT_NE(nullptr, pJob);
  EXPECT_EQ(kJobRetrying, pJob->m_nStatus);
  EXPECT_EQ(kExtDisconnected, pJob->m_nExtendedStatusCode);
}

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
  EXPECT_EQ(kHrFileNotFound, m_pService->Submit(submission, CValue(), ids).hr);
  std::string strPipe = m_strDir + "/pipe";
  ASSERT_EQ(0, mkfifo(strPipe.c_str(), 0600));
  CValue pipe = CValue::Fd(CUniqueFd(open(strPipe.c_str(), O_RDWR | O_CLOEXEC)));
  EXPECT_EQ(kHrInvalidData, m_pService->Submit(submission, pipe, ids).hr) << "a pipe could block the service";
  EXPECT_TRUE(m_pService->OutgoingJobs().empty());
  EXPECT_TRUE(m_sink.m_events.empty());
}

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
  std::vector<std::string> after = Submit("555");
  uint64_t nFirst = 0, nAfter = 0;
  ASSERT_TRUE(ParseIdText(first.at(0), nFirst));
  ASSERT_TRUE(ParseIdText(after.at(0), nAfter));
  EXPECT_GT(nAfter, nFirst);
}

TEST_F(FaxServiceTest, DeviceChangesAreCheckedAndStored) {
  StartService();
  CFaxDevice device = m_pService->Devices().All()[1];
  device.m_nReceiveMode = 3;
  EXPECT_EQ(kHrInvalidArg, m_pService->SaveDevice(device).hr);
  device.m_nReceiveMode = kReceiveNoAnswer;
  device.m_strCSID = "CSID 2";
  ASSERT_TRUE(m_pService->SaveDevice(device).Succeeded());
  int32_t nId = 0;
  CFaxDevice added;
  added.m_strName = "Virtual Fax Modem 1";
  added.m_strLine = "103";
  EXPECT_EQ(kHrInvalidArg, m_pService->AddDevice(added, nId).hr) << "names are unique";
  added.m_strName = "Modem 3";
  added.m_strLine = "10x";
  EXPECT_EQ(kHrInvalidArg, m_pService->AddDevice(added, nId).hr) << "a line is digits";
  added.m_strLine = "103";
  ASSERT_TRUE(m_pService->AddDevice(added, nId).Succeeded());
  EXPECT_EQ(CDeviceList::kFirstDeviceId + 2, nId);
  ASSERT_TRUE(m_pService->RemoveDevice(CDeviceList::kFirstDeviceId).Succeeded());
  m_pService.reset();
  StartService();
  const std::vector<CFaxDevice>& devices = m_pService->Devices().All();
  ASSERT_EQ(2u, devices.size());
  EXPECT_EQ("CSID 2", devices[0].m_strCSID);
  EXPECT_EQ(kReceiveNoAnswer, devices[0].m_nReceiveMode);
  EXPECT_EQ("Modem 3", devices[1].m_strName);
}

// The devices part of the status report.
std::string DevicesOf(const std::string& strStatus) { return strStatus.substr(0, strStatus.find("Outbox (")); }

TEST_F(FaxServiceTest, ADeviceInACallTakesAClientsChangeWhenTheCallEnds) {
  m_timing.m_nPace = 1;  // the calls last while the clock moves on
  StartService();
  CFaxDevice receiver = m_pService->Devices().All()[1];
  receiver.m_bSendEnabled = false;
  ASSERT_TRUE(m_pService->SaveDevice(receiver).Succeeded());  // modem 1 alone sends
  Submit("102", 2);
  m_clock.Advance(1000);  // modem 1 sends the first, modem 2 receives it
  ASSERT_EQ(EDevicePhase::kSending, m_pService->Devices().All()[0].m_ePhase);
  ASSERT_EQ(EDevicePhase::kReceiving, m_pService->Devices().All()[1].m_ePhase);

  // The change a client saves is its to read back and is stored at once;
  // the call goes on with the settings it began with.
  CFaxDevice sender = *m_pService->Devices().FindSaved(CDeviceList::kFirstDeviceId);
  sender.m_bSendEnabled = false;
  sender.m_strTSID = "NEW 101";
  ASSERT_TRUE(m_pService->SaveClientDevice(sender).Succeeded());
  receiver.m_nReceiveMode = kReceiveNoAnswer;
  ASSERT_TRUE(m_pService->SaveClientDevice(receiver).Succeeded());
  EXPECT_TRUE(m_pService->Devices().All()[0].m_bSendEnabled);
  EXPECT_FALSE(m_pService->Devices().Saved()[0].m_bSendEnabled);
  EXPECT_EQ(EDevicePhase::kSending, m_pService->Devices().Saved()[0].m_ePhase);
  EXPECT_EQ(kReceiveNoAnswer, m_pService->Devices().FindSaved(receiver.m_nId)->m_nReceiveMode);
  std::vector<CFaxDevice> stored;
  ASSERT_TRUE(m_store.Devices().Load(stored));
  ASSERT_EQ(2u, stored.size());
  EXPECT_FALSE(stored[0].m_bSendEnabled);
  EXPECT_EQ("NEW 101", stored[0].m_strTSID);
  EXPECT_EQ(kReceiveNoAnswer, stored[1].m_nReceiveMode);
  EXPECT_EQ(
      "Devices:\n"
      "  1. Virtual Fax Modem 1 (ID 65537), line 101, TSID \"101\", CSID \"101\", answer auto after 2 rings, send on, "
      "sending\n"
      "     saved for the end of the call: TSID \"NEW 101\", CSID \"101\", answer auto after 2 rings, send off\n"
      "  2. Virtual Fax Modem 2 (ID 65538), line 102, TSID \"102\", CSID \"102\", answer auto after 2 rings, send "
      "off, receiving\n"
      "     saved for the end of the call: TSID \"102\", CSID \"102\", answer no after 2 rings, send off\n",
      DevicesOf(m_pService->StatusText()));

  // At the call's end the settings come into force before the next job could
  // start: the second fax stays queued, modem 1 being off now.
  ASSERT_TRUE(m_clock.AdvanceUntil([&] { return m_pService->OutgoingJobs().size() == 1; }, 600000));
  m_clock.Advance(60000);
  ASSERT_EQ(1u, m_pService->OutgoingJobs().size());
  EXPECT_EQ(kJobPending | kJobNoLine, m_pService->OutgoingJobs()[0].m_nStatus);
  EXPECT_EQ(
      "Devices:\n"
      "  1. Virtual Fax Modem 1 (ID 65537), line 101, TSID \"NEW 101\", CSID \"101\", answer auto after 2 rings, send "
      "off, idle\n"
      "  2. Virtual Fax Modem 2 (ID 65538), line 102, TSID \"102\", CSID \"102\", answer no after 2 rings, send off, "
      "idle\n",
      DevicesOf(m_pService->StatusText()));
  EXPECT_EQ(nullptr, m_pService->Devices().Deferred(sender.m_nId));

  // An idle device takes a change at once.
  sender.m_bSendEnabled = true;
  ASSERT_TRUE(m_pService->SaveClientDevice(sender).Succeeded());
  EXPECT_TRUE(m_pService->Devices().All()[0].m_bSendEnabled);
  EXPECT_TRUE(m_clock.AdvanceUntil(
      [&] { return m_pService->OutgoingJobs().at(0).m_nStatus == kJobInProgress; }, 1000));
}

TEST_F(FaxServiceTest, AControlCommandReplacesAChangeThatWaitsForTheCall) {
  m_timing.m_nPace = 1;
  StartService();
  Submit("555");
  m_clock.Advance(1000);
  CFaxDevice sender = *m_pService->Devices().FindSaved(CDeviceList::kFirstDeviceId);
  ASSERT_TRUE(sender.IsBusy());
  sender.m_bSendEnabled = false;
  ASSERT_TRUE(m_pService->SaveClientDevice(sender).Succeeded());
  // The control commands change what was saved, in force at once.
  CFaxDevice changed = *m_pService->Devices().FindSaved(sender.m_nId);
  changed.m_nRings = 5;
  ASSERT_TRUE(m_pService->SaveDevice(changed).Succeeded());
  EXPECT_EQ(nullptr, m_pService->Devices().Deferred(sender.m_nId));
  EXPECT_FALSE(m_pService->Devices().All()[0].m_bSendEnabled);
  EXPECT_EQ(5, m_pService->Devices().All()[0].m_nRings);
  EXPECT_EQ(EDevicePhase::kSending, m_pService->Devices().All()[0].m_ePhase);
}

TEST_F(FaxServiceTest, RemovingTheSendingDeviceSendsItsJobAgainFromAnother) {
  m_timing.m_nPace = 1;  // the call is under way when its device goes
  StartService();
  uint64_t nId = IdOf(Submit("555").at(0));
  m_clock.Advance(8000);
  ASSERT_EQ(kJobInProgress, m_pService->FindOutgoingJob(nId)->m_nStatus);
  ASSERT_EQ(CDeviceList::kFirstDeviceId, m_pService->FindOutgoingJob(nId)->m_nDeviceId);
  ASSERT_TRUE(m_pService->RemoveDevice(CDeviceList::kFirstDeviceId).Succeeded());
  // Back in the queue and stored so, as a transmission a crash cut off.
  const CFaxJob* pJob = m_pService->FindOutgoingJob(nId);
  ASSERT_NE(nullptr, pJob);
  EXPECT_EQ(kJobPending, pJob->m_nStatus);
  EXPECT_EQ(kExtNone, pJob->m_nExtendedStatusCode);
  EXPECT_EQ(0, pJob->m_nCurrentPage);
  std::vector<CFaxJob> stored = StoredFolder(EFolder::kOutbox);
  ASSERT_EQ(1u, stored.size());
  EXPECT_EQ(kJobPending, stored[0].m_nStatus);
  EXPECT_EQ(0u, m_pService->Line().ActiveCalls());
  ASSERT_TRUE(m_clock.AdvanceUntil([&] { return m_pService->OutgoingJobs().empty(); }, 600000));
  CFaxJob sent = OnlyMessage(EFolder::kSentItems);
  EXPECT_EQ(nId, sent.m_nId);
  EXPECT_EQ("Virtual Fax Modem 2", sent.m_strDeviceName);
  EXPECT_EQ(0, sent.m_nRetries) << "the cut is no try";
}

TEST_F(FaxServiceTest, RemovingTheReceivingDeviceFailsItsReception) {
  m_timing.m_nPace = 1;
  StartService();
  uint64_t nId = IdOf(Submit("102").at(0));
  m_clock.Advance(8000);
  ASSERT_EQ(1u, m_pService->IncomingJobs().size());
  ASSERT_TRUE(m_pService->RemoveDevice(CDeviceList::kFirstDeviceId + 1).Succeeded());
  EXPECT_TRUE(m_pService->IncomingJobs().empty()) << "a reception that broke off before its end leaves the queue";
  EXPECT_TRUE(StoredFolder(EFolder::kIncoming).empty());
  // For the sender the line dropped: a failed try.
  const CFaxJob* pJob = m_pService->FindOutgoingJob(nId);
  ASSERT_NE(nullptr, pJob);
  EXPECT_EQ(kJobRetrying, pJob->m_nStatus);
  EXPECT_EQ(kExtDisconnected, pJob->m_nExtendedStatusCode);
  EXPECT_EQ(1, pJob->m_nRetries);
}

TEST_F(FaxServiceTest, TheControlCommandsChangeABusyDevice) {
  m_timing.m_nPace = 1;  // the call lasts while the clock moves on
  StartService();
  Submit("102");
  m_clock.Advance(1000);
  CFaxDevice receiver = m_pService->Devices().All()[1];
  ASSERT_TRUE(receiver.IsBusy());
  receiver.m_nRings = 5;
  EXPECT_TRUE(m_pService->SaveDevice(receiver).Succeeded());
  EXPECT_EQ(5, m_pService->Devices().All()[1].m_nRings);
}

TEST_F(FaxServiceTest, ADeletedMessageLosesItsRowAndImageAlsoOverARestart) {
  StartService();
  uint64_t nSent = IdOf(Submit("102").at(0));
  m_clock.Advance(60000);
  std::vector<CFaxJob> inbox = StoredFolder(EFolder::kInbox);
  ASSERT_EQ(1u, inbox.size());
  uint64_t nReceived = inbox[0].m_nId;
  std::vector<CFaxJob> sent = StoredFolder(EFolder::kSentItems);
  ASSERT_EQ(1u, sent.size());
  ASSERT_EQ((std::set<std::string>{sent[0].m_strImage, inbox[0].m_strImage}), Images());

  ASSERT_TRUE(m_pService->DeleteMessage(EFolder::kSentItems, nSent).Succeeded());
  EXPECT_EQ(std::set<std::string>{IdToText(nReceived) + ".tif"}, Images());
  EXPECT_EQ(kHrNotFound, m_pService->DeleteMessage(EFolder::kSentItems, nSent).hr);
  EXPECT_EQ(kHrNotFound, m_pService->DeleteMessage(EFolder::kSentItems, nReceived).hr) << "the Inbox's own";
  ASSERT_TRUE(m_pService->DeleteMessage(EFolder::kInbox, nReceived).Succeeded());
  EXPECT_TRUE(Images().empty());

  Restart();
  CFaxJob job;
  EXPECT_EQ(kHrNotFound, m_pService->LoadMessage(EFolder::kSentItems, nSent, job).hr);
  EXPECT_EQ(kHrNotFound, m_pService->LoadMessage(EFolder::kInbox, nReceived, job).hr);
  EXPECT_TRUE(StoredFolder(EFolder::kSentItems).empty());
  EXPECT_TRUE(StoredFolder(EFolder::kInbox).empty());
  EXPECT_TRUE(Images().empty());
}

// A broadcast's jobs name one image file, which stays while any of them is
// in a folder, over a restart too, and goes with the last.
TEST_F(FaxServiceTest, TheJobsOfABroadcastShareOneImageThatGoesWithTheLast) {
  StartService();
  std::vector<std::string> ids = Submit("555", 3);
  ASSERT_EQ(3u, ids.size());
  std::vector<CFaxJob> outbox = StoredFolder(EFolder::kOutbox);
  ASSERT_EQ(3u, outbox.size());
  const std::string strImage = outbox[0].m_strImage;
  for (const CFaxJob& job : outbox) EXPECT_EQ(strImage, job.m_strImage) << IdToText(job.m_nId);
  EXPECT_EQ(std::set<std::string>{strImage}, Images());
  ASSERT_TRUE(m_pService->CancelOutgoingJob(IdOf(ids[0])).Succeeded());
  EXPECT_EQ(std::set<std::string>{strImage}, Images());
  Restart();
  EXPECT_EQ(std::set<std::string>{strImage}, Images()) << "the start keeps what rows name";
  ASSERT_TRUE(m_pService->CancelOutgoingJob(IdOf(ids[1])).Succeeded());
  EXPECT_EQ(std::set<std::string>{strImage}, Images());
  // The last goes out; its message in Sent Items still names the image.
  m_clock.Advance(60000);
  ASSERT_EQ(1u, StoredFolder(EFolder::kSentItems).size());
  EXPECT_EQ(std::set<std::string>{strImage}, Images());
  ASSERT_TRUE(m_pService->DeleteMessage(EFolder::kSentItems, IdOf(ids[2])).Succeeded());
  EXPECT_TRUE(Images().empty());
}

TEST_F(FaxServiceTest, CancellingATransmissionHangsUpTheCall) {
  m_timing.m_nPace = 1;  // the call lasts while the clock moves on
  StartService();
  uint64_t nId = IdOf(Submit("102").at(0));
  m_clock.Advance(1000);  // modem 1 sends page 1 to modem 2
  ASSERT_EQ(1u, m_pService->Line().ActiveCalls());
  ASSERT_EQ(1u, m_pService->IncomingJobs().size());
  uint64_t nReception = m_pService->IncomingJobs()[0].m_nId;
  m_sink.m_events.clear();

  ASSERT_TRUE(m_pService->CancelOutgoingJob(nId).Succeeded());
  EXPECT_EQ(0u, m_pService->Line().ActiveCalls());
  for (const CFaxDevice& device : m_pService->Devices().All()) EXPECT_FALSE(device.IsBusy()) << device.m_strName;
  EXPECT_EQ(nullptr, m_pService->FindOutgoingJob(nId));
  EXPECT_TRUE(m_pService->IncomingJobs().empty()) << "the broken-off reception leaves the queue";
  std::vector<int32_t> statuses;
  for (const CEvent& event : m_sink.m_events)
    if (event.strJobId == IdToText(nId) && event.bHasStatus) statuses.push_back(event.nStatus);
  EXPECT_EQ((std::vector<int32_t>{kJobCanceling, kJobCanceled}), statuses);
  EXPECT_TRUE(StoredFolder(EFolder::kOutbox).empty());
  EXPECT_TRUE(StoredFolder(EFolder::kIncoming).empty());
  EXPECT_TRUE(Images().empty());

  m_clock.Advance(60000);
  CFaxJob job;
  EXPECT_EQ(kHrNotFound, m_pService->LoadMessage(EFolder::kSentItems, nId, job).hr);
  EXPECT_EQ(kHrNotFound, m_pService->LoadMessage(EFolder::kInbox, nReception, job).hr);
  EXPECT_EQ(kHrNotFound, m_pService->CancelOutgoingJob(nId).hr);
}

TEST_F(FaxServiceTest, ARemovalTheStoreRefusesLeavesTheFaxWhole) {
  m_timing.m_nPace = 1;  // the call lasts while the clock moves on
  StartService();
  uint64_t nMessage = IdOf(Submit("102").at(0));
  m_clock.Advance(60000);
  uint64_t nInbox = StoredFolder(EFolder::kInbox).at(0).m_nId;
  uint64_t nJob = IdOf(Submit("102").at(0));
  m_clock.Advance(1000);
  ASSERT_EQ(1u, m_pService->IncomingJobs().size());
  uint64_t nReception = m_pService->IncomingJobs()[0].m_nId;
  std::set<std::string> images = Images();

  CStoreWriteLock lock(m_strDir);
  lock.Lock();
  EXPECT_EQ(kHrFail, m_pService->DeleteMessage(EFolder::kSentItems, nMessage).hr);
  EXPECT_EQ(kHrFail, m_pService->DeleteMessage(EFolder::kInbox, nInbox).hr);
  EXPECT_EQ(kHrFail, m_pService->CancelOutgoingJob(nJob).hr);
  EXPECT_EQ(kHrFail, m_pService->CancelIncomingJob(nReception).hr);
  // Everything is as it was, the call included.
  EXPECT_EQ(images, Images());
  CFaxJob job;
  EXPECT_TRUE(m_pService->LoadMessage(EFolder::kSentItems, nMessage, job).Succeeded());
  EXPECT_TRUE(m_pService->LoadMessage(EFolder::kInbox, nInbox, job).Succeeded());
  ASSERT_NE(nullptr, m_pService->FindOutgoingJob(nJob));
  EXPECT_EQ(kJobInProgress, m_pService->FindOutgoingJob(nJob)->m_nStatus);
  ASSERT_NE(nullptr, m_pService->FindIncomingJob(nReception));
  EXPECT_EQ(kJobInProgress, m_pService->FindIncomingJob(nReception)->m_nStatus);
  EXPECT_EQ(1u, m_pService->Line().ActiveCalls());

  lock.Unlock();
  m_clock.Advance(60000);
  EXPECT_TRUE(m_pService->LoadMessage(EFolder::kSentItems, nJob, job).Succeeded()) << "the fax went through";
  EXPECT_TRUE(m_pService->LoadMessage(EFolder::kInbox, nReception, job).Succeeded());
}

TEST_F(FaxServiceTest, ACancelWhoseRowOutlivesItIsFinishedAtTheNextStart) {
  m_timing.m_nPace = 1;  // the call lasts while the clock moves on
  StartService();
  // A reception is on the line, and with both modems in that call a job to
  // another number waits.
  uint64_t nSender = IdOf(Submit("102").at(0));
  m_clock.Advance(1000);
  ASSERT_EQ(1u, m_pService->IncomingJobs().size());
  uint64_t nReception = m_pService->IncomingJobs()[0].m_nId;
  uint64_t nJob = IdOf(Submit("555").at(0));
  ASSERT_EQ(kJobPending, m_pService->FindOutgoingJob(nJob)->m_nStatus);

  // The store locks up between the cancel's last change and the removal of its row.
  CStoreWriteLock lock(m_strDir);
  for (uint64_t nId : {nJob, nReception}) {
    CStatusTrigger trigger(kJobCanceled, [&] { lock.Lock(); });
    m_pService->Listen(&trigger, kEventClassIncomingQueue | kEventClassOutgoingQueue);
    CResult result = nId == nJob ? m_pService->CancelOutgoingJob(nId) : m_pService->CancelIncomingJob(nId);
    m_pService->Unlisten(&trigger);
    EXPECT_TRUE(result.Succeeded()) << result.strDescription;
    lock.Unlock();
  }
  EXPECT_EQ(nullptr, m_pService->FindOutgoingJob(nJob));
  EXPECT_EQ(nullptr, m_pService->FindIncomingJob(nReception));

  Restart();
  EXPECT_EQ(nullptr, m_pService->FindOutgoingJob(nJob));
  EXPECT_EQ(nullptr, m_pService->FindIncomingJob(nReception));
  std::vector<CFaxJob> outbox = StoredFolder(EFolder::kOutbox);
  ASSERT_EQ(1u, outbox.size());
  EXPECT_EQ(nSender, outbox[0].m_nId) << "the sender of the cancelled reception tries again";
  EXPECT_TRUE(StoredFolder(EFolder::kIncoming).empty());
  EXPECT_EQ(std::set<std::string>{outbox[0].m_strImage}, Images());
}

// What a kill leaves at each commit: the state directory as it is right
// then. A fresh service on every such state must finish or undo what it finds.
class FaxServiceCrashTest : public FaxServiceTest {
 protected:
  void TakeStateAtEveryCommit() {
    m_store.SetCommitObserver([this] {
      std::string strCopy = m_strDir + "/crash-" + std::to_string(m_states.size());
      std::filesystem::create_directories(strCopy + "/images");
      // A state directory must be its user's alone, as the service's own is.
      for (const std::string& strDir : {strCopy, strCopy + "/images"})
        std::filesystem::permissions(strDir, std::filesystem::perms::owner_all);
      for (const char* szFile : {"faxsvc.db", "faxsvc.db-wal"})
        if (std::filesystem::exists(m_strDir + "/" + szFile))
          std::filesystem::copy_file(m_strDir + "/" + szFile, strCopy + "/" + szFile);
      for (const auto& entry : std::filesystem::directory_iterator(m_strDir + "/images"))
        std::filesystem::copy_file(entry.path(), strCopy + "/images/" + entry.path().filename().string());
      m_states.push_back(strCopy);
    });
  }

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
      store.Jobs().LoadFolder(eFolder, jobs);
      for (const CFaxJob& job : jobs)
        if (!job.m_strImage.empty() && store.Images().Size(job.m_strImage) < 0) after.missingImages.push_back(IdToText(job.m_nId));
    }
    CManualClock clock;
    CFaxService service(store, clock, m_timing);
    std::string strError;
    EXPECT_TRUE(service.Start(strError)) << strError;
    clock.Advance(120000);
    after.outbox = service.OutgoingJobs();
    after.incoming = service.IncomingJobs();
    service.LoadMessagesAfter(EFolder::kSentItems, 0, 100, after.sent);
    service.LoadMessagesAfter(EFolder::kInbox, 0, 100, after.inbox);
    return after;
  }

  std::vector<std::string> m_states;
};

TEST_F(FaxServiceCrashTest, AKillAtAnyCommitLeavesAFaxSentAndReceivedOrNeither) {
  StartService();
  TakeStateAtEveryCommit();
  std::vector<std::string> ids = Submit("102");
  m_clock.Advance(60000);
  m_store.SetCommitObserver(nullptr);
  CFaxJob delivered;
  ASSERT_TRUE(m_pService->LoadMessage(EFolder::kSentItems, IdOf(ids.at(0)), delivered).Succeeded());
  ASSERT_GE(m_states.size(), 4u);
  for (size_t i = 0; i < m_states.size(); ++i) {
    CAfterRestart after = RestartOn(m_states[i]);
    SCOPED_TRACE("killed at commit " + std::to_string(i));
    EXPECT_TRUE(after.missingImages.empty()) << "a committed row names a missing image";
    EXPECT_TRUE(after.outbox.empty()) << "a job is stuck in the Outbox with status 0x" << std::hex
                                      << (after.outbox.empty() ? 0 : after.outbox[0].m_nStatus);
    for (const CFaxJob& job : after.incoming) EXPECT_EQ(kJobFailed, job.m_nStatus) << "only a cut-off reception stays";
    EXPECT_EQ(after.sent.size(), after.inbox.size()) << "a fax is in Sent Items and the Inbox, or in neither";
    EXPECT_LE(after.sent.size(), 1u);
    if (!after.sent.empty()) {
      EXPECT_EQ(ids.at(0), IdToText(after.sent[0].m_nId));
    }
  }
}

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
  EXPECT_EQ(nullptr, m_pService->FindOutgoingJob(completed.m_nId));
  CFaxJob sent;
  ASSERT_TRUE(m_pService->LoadMessage(EFolder::kSentItems, completed.m_nId, sent).Succeeded()) << "the sent job moved on";
  EXPECT_EQ(kJobCompleted, sent.m_nStatus);
  EXPECT_LT(0, m_store.Images().Size(completed.m_strImage));
  EXPECT_EQ(nullptr, m_pService->FindOutgoingJob(canceled.m_nId));
  EXPECT_EQ(-1, m_store.Images().Size(canceled.m_strImage));
  EXPECT_EQ(nullptr, m_pService->FindIncomingJob(incomingCanceled.m_nId));
  EXPECT_EQ(-1, m_store.Images().Size(incomingCanceled.m_strImage));
}

}  // namespace
}  // namespace faxservice
