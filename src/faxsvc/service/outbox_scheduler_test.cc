/*
 * Runs the Outbox scheduler against a manual clock and a virtual line, and checks which job goes
 * out when, on which device, and what the host is told. The host double serves both sides: it
 * stores rows and records each change as a line of text, and it counts receptions and wakes the
 * scheduler when a device becomes free. A test stores and adds jobs, advances the clock, then
 * compares the recorded lines or the order of starts. Kick merely sets a timer, so an added job
 * stays put until the clock is advanced.
 */
#include "faxsvc/service/outbox_scheduler.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "process_runner.h"
#include "service_protocol/fax_codes.h"
#include "faxsvc/images/sample_tiff.h"

namespace faxsvc {

using namespace service_protocol;
namespace {

// The service side of the scheduler: it records what it is told, and stands
// in for the receiving side of the line too.
class CHost : public IOutboxHost, public ILineListener {
 public:
  explicit CHost(CClock& clock) : m_clock(clock) {}
  // Progress joins the same record as state changes, so a test sees one ordered history. It leaves
  // the row alone, since the statuses that arrive this way are among those the store condition
  // excludes.
  void OnOutboxJobProgress(const CFaxJob& job) override { OnOutboxJobChanged(job); }
  void OnOutboxJobChanged(const CFaxJob& job) override {
    char sz[96];
    // Times count from m_nStart, and the status is in hex. Starts() and the loops that parse
    // statuses search for these exact words and spaces, so a change of the format must be made
    // there too.
    std::snprintf(sz, sizeof sz, "%lld job %llu status 0x%x code %d page %d", static_cast<long long>(m_clock.NowMs() - m_nStart),
                  static_cast<unsigned long long>(job.m_nId), static_cast<unsigned>(job.m_nStatus), job.m_nExtendedStatusCode,
                  job.m_nCurrentPage);
    m_changes.push_back(sz);
    m_last = job;
    // Stored as the service stores it: a job on the line keeps its row from before the call.
    if (!(job.m_nStatus & (kJobCompleted | kJobInProgress | kJobCanceling))) m_rows[job.m_nId] = job;
  }
  void OnOutboxJobSent(const CFaxJob& job) override {
    m_sent.push_back(job);
    m_rows.erase(job.m_nId);
  }
  // The cancelled state reached OnOutboxJobChanged just before and was written to the row; the row
  // goes here, after the job has been copied for the test.
  void OnOutboxJobCancelled(const CFaxJob& job) override {
    m_cancelled.push_back(job);
    m_rows.erase(job.m_nId);
  }
  std::string ImagePathOf(const CFaxJob&) override { return m_strImage; }
  // A missing row makes the load fail, on which the scheduler puts a job it wanted to start back
  // in the queue and refuses to cancel a waiting one.
  bool LoadOutboxJob(uint64_t nId, CFaxJob& job) override {
    auto it = m_rows.find(nId);
    if (it == m_rows.end()) return false;
    job = it->second;
    return true;
  }
  std::string OnReceptionStarted(const CReception&) override {
    ++m_nReceptions;
    return "";
  }
  void OnReceptionIdentified(uint64_t, const std::string&) override {}
  void OnReceptionPage(uint64_t, int, int) override {}
  void OnReceptionEnded(uint64_t, const CReceptionResult& result) override {
    (result.HasImage() ? m_nReceived : m_nReceptionsFailed)++;
  }
  // The scheduler has no other notice of a device freed by a reception, so the line's report is
  // passed on as a Kick.
  void OnDeviceFree() override {
    if (m_pScheduler != nullptr) m_pScheduler->Kick();
  }

  /// The starts in order: jobs that went to dialing.
  std::vector<uint64_t> Starts() const {
    std::vector<uint64_t> ids;
    for (const std::string& str : m_changes) {
      // The space after 0x2 matters: it keeps out 0x21, a pending job without a line. Page
      // progress has code 4, so each try counts once, and a retried job appears once per try.
      if (str.find("status 0x2 code 3") == std::string::npos) continue;
      size_t nAt = str.find("job ") + 4;
      // The number parser stops at the first character that is no digit, so "12 status 0x2" gives
      // 12.
      ids.push_back(std::stoull(str.substr(nAt)));
    }
    return ids;
  }

  // Null until the fixture's constructor body runs, because the host must exist before the
  // scheduler that refers to it.
  COutboxScheduler* m_pScheduler = nullptr;
  std::string m_strImage;
  std::vector<std::string> m_changes;
  std::vector<CFaxJob> m_sent, m_cancelled;
  /// The Outbox's rows.
  std::map<uint64_t, CFaxJob> m_rows;
  CFaxJob m_last;
  int64_t m_nStart = 0;
  int m_nReceptions = 0, m_nReceived = 0, m_nReceptionsFailed = 0;

 private:
  CClock& m_clock;
};

class OutboxSchedulerTest : public ::testing::Test {
 protected:
  // The scheduler holds references to the devices and the timing, so what is set in this body, and
  // what a test changes later, takes effect without building it again.
  OutboxSchedulerTest()
      : m_host(m_clock), m_line(m_clock, m_devices, m_timing, m_host), m_scheduler(m_clock, m_line, m_devices, m_timing, m_host) {
    m_devices.Assign(CDeviceList::Defaults());
    m_timing.m_nDialMs = 100;
    m_timing.m_nRingMs = 50;
    // At zero pace the pages take no clock time, so a whole transmission falls on one instant;
    // tests that must act during a call set it to 1.
    m_timing.m_nPace = 0;
    m_timing.m_nNoAnswerMs = 5000;
    // A retry delay given in minutes passes in seconds of clock time: 3 minutes become 3000 ms.
    m_timing.m_nMinuteMs = 1000;
    m_host.m_pScheduler = &m_scheduler;
    m_host.m_nStart = m_clock.NowMs();
  }
  void SetUp() override {
    // Two short pages, as every job here has.
    CSampleShape shape;
    shape.m_nPages = 2;
    shape.m_nHeight = 100;
    m_host.m_strImage = m_strDir + "/job.tif";
    std::string strError;
    // This is in SetUp because a fatal assertion returns from its function, which a constructor
    // does not allow.
    ASSERT_TRUE(WriteSampleTiff(m_host.m_strImage, shape, strError)) << strError;
  }
  // The job is due from its submission time. A negative nSubmittedAgoMs puts both times in the
  // future, so the job first waits for the clock.
  CFaxJob Job(uint64_t nId, const std::string& strNumber, int32_t nPriority = kPriorityNormal, int64_t nSubmittedAgoMs = 0) {
    CFaxJob job;
    job.m_nId = nId;
    job.m_eFolder = EFolder::kOutbox;
    job.m_nStatus = kJobPending;
    job.m_strRecipientNumber = strNumber;
    job.m_nPriority = nPriority;
    job.m_nPages = 2;
    job.m_nSubmissionTimeMs = m_clock.NowMs() - nSubmittedAgoMs;
    job.m_nScheduledTimeMs = job.m_nSubmissionTimeMs;
    return job;
  }
  // With one sender the calls follow one another, so the order of starts is the sending order.
  void OnlyModem1Sends() { m_devices.All()[1].m_bSendEnabled = false; }
  /// A job stored, then taken into the Outbox, as the service submits it.
  void Add(const CFaxJob& job) {
    // The row comes first, since the scheduler keeps just the key and loads the job from here when
    // it starts or cancels it.
    m_host.m_rows[job.m_nId] = job;
    m_scheduler.Add(job);
  }
  /// The job as the scheduler finds it; null when it holds none.
  const CFaxJob* Find(uint64_t nId) {
    // The result points to the one shared m_found, so the next call overwrites it.
    if (!m_scheduler.Find(nId, m_found)) return nullptr;
    return &m_found;
  }

  CTempDir m_dir;
  // Initialized from m_dir, which therefore has to be declared before it.
  const std::string m_strDir = m_dir.Path();
  CManualClock m_clock;
  CDeviceList m_devices;
  CServiceTiming m_timing;
  CHost m_host;
  CVirtualLine m_line;
  // Declared last, so it is destroyed first: its destructor aborts calls on the line and cancels
  // timers on the clock, which must still exist.
  COutboxScheduler m_scheduler;
  CFaxJob m_found;
};

TEST_F(OutboxSchedulerTest, JobsGoOutByPriorityThenSubmissionTime) {
  OnlyModem1Sends();
  Add(Job(1, "555", kPriorityLow, 5000));
  Add(Job(2, "555", kPriorityNormal, 1000));
  Add(Job(3, "555", kPriorityHigh, 0));
  Add(Job(4, "555", kPriorityNormal, 2000));
  Add(Job(5, "555", kPriorityNormal, 1000));  // same time as 2: the lower ID first
  m_clock.Advance(60000);
  // All five were added before the clock moved, so one run sees them together. Job 3 leads by
  // priority, 4 is the oldest of the normal ones, and 1 comes last although it was submitted
  // first.
  EXPECT_EQ((std::vector<uint64_t>{3, 4, 2, 5, 1}), m_host.Starts());
  ASSERT_EQ(5u, m_host.m_sent.size());
  EXPECT_EQ(0u, m_scheduler.Size());
  for (const CFaxJob& job : m_host.m_sent) {
    EXPECT_EQ(kJobCompleted, job.m_nStatus);
    EXPECT_EQ(kExtCallCompleted, job.m_nExtendedStatusCode);
    EXPECT_EQ("555", job.m_strCSID);
    EXPECT_NE(0, job.m_nTransmissionEndMs);
  }
}

// A waiting job keeps only the number it dials (shared with the other jobs
// that dial it), which chooses its device: a number stays while any job
// dials it, and a number given up never chooses for another job.
TEST_F(OutboxSchedulerTest, EachJobChoosesItsDeviceByItsOwnNumberWhateverJobsLeftBefore) {
  Add(Job(1, "555"));
  Add(Job(2, "101"));
  Add(Job(3, "101"));
  ASSERT_TRUE(m_scheduler.Cancel(1));
  // Jobs 2 and 3 share the number 101; this gives up one of its two holds, and the text must
  // survive for job 3.
  ASSERT_TRUE(m_scheduler.Cancel(2));
  // A job for later takes a number of its own meanwhile.
  CFaxJob later = Job(4, "555");
  // An hour ahead lies beyond the minute advanced below, so job 4 takes a number but never starts.
  later.m_nScheduledTimeMs += 3600000;
  Add(later);
  m_clock.Advance(60000);
  ASSERT_EQ(1u, m_host.m_sent.size());
  EXPECT_EQ(3u, m_host.m_sent[0].m_nId);
  EXPECT_EQ(m_devices.All()[1].m_nId, m_host.m_sent[0].m_nDeviceId) << "modem 2 calls line 101";
  EXPECT_EQ(0, m_host.m_sent[0].m_nRetries);
}

TEST_F(OutboxSchedulerTest, ASendingJobShowsItsProgressAndTakesTheSenderTsid) {
  CFaxJob job = Job(1, "102");
  job.m_strSender[kSenderTSID] = "OWN TSID";
  Add(job);
  m_clock.Advance(60000);
  // The last line comes from the progress call made on completion; the move to Sent Items adds
  // none.
  EXPECT_EQ((std::vector<std::string>{
                "0 job 1 status 0x2 code 3 page 0",
                "200 job 1 status 0x2 code 4 page 1",
                "200 job 1 status 0x2 code 4 page 2",
                "200 job 1 status 0x100 code 18 page 2",
            }),
            m_host.m_changes);
  ASSERT_EQ(1u, m_host.m_sent.size());
  EXPECT_EQ("OWN TSID", m_host.m_sent[0].m_strTSID);
  EXPECT_EQ("102", m_host.m_sent[0].m_strCSID);
  // Dialing began at 0, but the call's result replaces that with the start of its session.
  EXPECT_EQ(m_host.m_nStart + 200, m_host.m_sent[0].m_nTransmissionStartMs) << "when the session began";
  EXPECT_GT(m_host.m_sent[0].m_nTransmissionEndMs, m_host.m_sent[0].m_nTransmissionStartMs + 5000)
      << "the session's line time, though the clock did not move";
  EXPECT_EQ(CDeviceList::kFirstDeviceId, m_host.m_sent[0].m_nDeviceId);
  EXPECT_EQ("Virtual Fax Modem 1", m_host.m_sent[0].m_strDeviceName);
  EXPECT_EQ(1, m_host.m_nReceived);
}

TEST_F(OutboxSchedulerTest, RetriesWaitTheRetryDelayThenExceed) {
  m_scheduler.SetRetryPolicy(2, 3);
  m_line.SetRule("555", CLineRule{ELineRule::kBusy, 0, 0, "", ""});
  Add(Job(1, "555"));
  m_clock.Advance(60000);
  // Each try ends busy after 100 ms of dialing, and the next is due 3000 ms later: 100 + 3000 =
  // 3100, then 3200 + 3000 = 6200. The third failure finds the count at 2, not below the limit of
  // 2, so the retries are exceeded.
  EXPECT_EQ((std::vector<std::string>{
                "0 job 1 status 0x2 code 3 page 0",
                "100 job 1 status 0x40 code 8 page 0",
                "3100 job 1 status 0x2 code 3 page 0",
                "3200 job 1 status 0x40 code 8 page 0",
                "6200 job 1 status 0x2 code 3 page 0",
                "6300 job 1 status 0x80 code 8 page 0",
            }),
            m_host.m_changes);
  const CFaxJob* pJob = Find(1);
  ASSERT_NE(nullptr, pJob) << "a job that used up its retries stays in the Outbox";
  EXPECT_EQ(2, pJob->m_nRetries);
  EXPECT_EQ(0, pJob->m_nTransmissionEndMs);
  EXPECT_TRUE(m_host.m_sent.empty());
  // Restart sends it again from a fresh count; with the line free it goes through.
  m_line.ClearRules();
  EXPECT_TRUE(m_scheduler.Restart(1));
  // The first Restart has already made the job pending, though no time has passed.
  EXPECT_FALSE(m_scheduler.Restart(1)) << "only a job that used up its retries";
  m_clock.Advance(60000);
  ASSERT_EQ(1u, m_host.m_sent.size());
  EXPECT_EQ(0, m_host.m_sent[0].m_nRetries);
}

TEST_F(OutboxSchedulerTest, NoRetriesMeansTheFirstFailureExceeds) {
  m_scheduler.SetRetryPolicy(0, 1);
  m_line.SetRule("555", CLineRule{ELineRule::kDropAfter, 1, 0, "", ""});
  Add(Job(1, "555"));
  m_clock.Advance(60000);
  // The line died during page 2.
  EXPECT_EQ("150 job 1 status 0x80 code 1 page 2", m_host.m_changes.back());
  EXPECT_EQ(0, Find(1)->m_nTransmissionEndMs);
}

TEST_F(OutboxSchedulerTest, AJobWithoutAnySenderWaitsAsNoLine) {
  for (CFaxDevice& device : m_devices.All()) device.m_bSendEnabled = false;
  Add(Job(1, "555"));
  m_clock.Advance(1000);
  // 0x21 is pending (0x1) with no line (0x20). The flag is reported once, as a job that has it is
  // not reported again.
  EXPECT_EQ((std::vector<std::string>{"0 job 1 status 0x21 code 0 page 0"}), m_host.m_changes);
  m_devices.All()[1].m_bSendEnabled = true;
  // Changing a device's flag tells nobody. The run that follows compares the list of sending lines
  // with the last one and, as it differs, tries every due job again.
  m_scheduler.Kick();
  m_clock.Advance(60000);
  ASSERT_EQ(1u, m_host.m_sent.size());
  EXPECT_EQ("Virtual Fax Modem 2", m_host.m_sent[0].m_strDeviceName);
}

TEST_F(OutboxSchedulerTest, AWaitingJobThatLosesItsLastSenderShowsNoLine) {
  m_timing.m_nPace = 1;  // calls that last while the test changes the devices
  // Modem 1 sends to 555; the job to 102 waits for it, since modem 2 owns 102.
  Add(Job(1, "555"));
  // Submitted 1 ms ahead, so this job enters the order after job 1, which has modem 1 by then.
  Add(Job(2, "102", kPriorityNormal, -1));
  m_clock.Advance(500);
  ASSERT_EQ(kJobInProgress, Find(1)->m_nStatus);
  ASSERT_EQ(kJobPending, Find(2)->m_nStatus);
  m_devices.All()[0].m_bSendEnabled = false;
  m_scheduler.Kick();
  // Lets the kicked run happen. The call of job 1 continues, but no enabled device is left that
  // may dial 102.
  m_clock.Advance(1);
  EXPECT_EQ(kJobPending | kJobNoLine, Find(2)->m_nStatus);
  // Back on, modem 1 sends it once the first call is over.
  m_devices.All()[0].m_bSendEnabled = true;
  m_scheduler.Kick();
  m_clock.Advance(600000);
  ASSERT_EQ(2u, m_host.m_sent.size());
  EXPECT_EQ(2u, m_host.m_sent[1].m_nId);
}

TEST_F(OutboxSchedulerTest, ARetriedJobComesBackInItsPlaceInTheOrder) {
  m_timing.m_nPace = 1;  // job 2's call outlasts job 1's retry delay
  OnlyModem1Sends();
  m_scheduler.SetRetryPolicy(1, 1);
  m_line.SetRule("556", CLineRule{ELineRule::kBusy, 0, 0, "", ""});
  Add(Job(1, "556", kPriorityHigh));
  // Busy at 100, so job 1 is due again at 1100.
  m_clock.Advance(150);  // busy: retrying for a minute (1000 ms)
  ASSERT_EQ(kJobRetrying, Find(1)->m_nStatus);
  m_line.ClearRules();
  Add(Job(2, "555", kPriorityLow));
  Add(Job(3, "555", kPriorityLow));
  m_clock.Advance(600000);
  // Job 2 went out while job 1 waited; when job 1 was due it went before job 3.
  EXPECT_EQ((std::vector<uint64_t>{1, 2, 1, 3}), m_host.Starts());
}

TEST_F(OutboxSchedulerTest, ANumberOfALocalLineIsNotDialedFromThatLine) {
  // Modem 2 is the only sender, and it owns line 102.
  m_devices.All()[0].m_bSendEnabled = false;
  Add(Job(1, "102"));
  m_clock.Advance(1000);
  EXPECT_EQ((std::vector<std::string>{"0 job 1 status 0x21 code 0 page 0"}), m_host.m_changes);
  EXPECT_TRUE(m_host.m_sent.empty());
  EXPECT_EQ(kJobPending | kJobNoLine, Find(1)->m_nStatus);
}

TEST_F(OutboxSchedulerTest, AJobOnlyABusyDeviceCanSendWaitsForItWhileLaterJobsGoOut) {
  // Modem 2 owns line 102: only modem 1 can dial it, and modem 1 is on a call.
  Add(Job(1, "555"));
  Add(Job(2, "102"));
  m_clock.Advance(10);
  EXPECT_EQ((std::vector<uint64_t>{1}), m_host.Starts());
  // Job 2 was tried and failed with modem 2 idle. That has not changed, so this run tries just the
  // new job, which modem 2 can send.
  Add(Job(3, "555"));
  m_clock.Advance(10);
  EXPECT_EQ((std::vector<uint64_t>{1, 3}), m_host.Starts()) << "modem 2 sends what it can";
  m_clock.Advance(60000);
  EXPECT_EQ((std::vector<uint64_t>{1, 3, 2}), m_host.Starts()) << "job 2 goes once modem 1 is free";
}

TEST_F(OutboxSchedulerTest, CancelInEveryPhase) {
  // Paced, so that a call is still under way when it is cancelled.
  m_timing.m_nPace = 1;
  const struct {
    const char* szName;
    int64_t nAfterMs;
    bool bBusyLine;
    bool bNoSender;
    std::vector<int32_t> statuses;  // the changes Cancel makes
    int32_t nFinalCode;
    int nReceptionsFailed;
  } kCases[] = {
      {"pending without a line", 50, false, true, {kJobCanceled}, kExtNone, 0},
      {"dialing", 50, false, false, {kJobCanceling, kJobCanceled}, kExtCallAborted, 0},
      {"ringing", 150, false, false, {kJobCanceling, kJobCanceled}, kExtCallAborted, 0},
      {"transmitting", 8000, false, false, {kJobCanceling, kJobCanceled}, kExtCallAborted, 1},
      {"retrying", 500, true, false, {kJobCanceled}, kExtNone, 0},
  };
  // The cases share one scheduler and reuse ID 7, so each must leave nothing behind for the next.
  for (const auto& test : kCases) {
    m_host.m_changes.clear();
    m_host.m_cancelled.clear();
    m_host.m_nReceptionsFailed = 0;
    m_line.ClearRules();
    if (test.bBusyLine) m_line.SetRule("102", CLineRule{ELineRule::kBusy, 0, 0, "", ""});
    for (CFaxDevice& device : m_devices.All()) device.m_bSendEnabled = !test.bNoSender;
    Add(Job(7, "102"));
    m_clock.Advance(test.nAfterMs);
    // Cancel reports before it returns, so whatever is recorded past this count is its doing.
    size_t nBefore = m_host.m_changes.size();
    if (std::string(test.szName) == "transmitting") {
      // Makes sure 8000 ms really falls within the first page.
      EXPECT_NE(std::string::npos, m_host.m_changes.back().find("code 4 page 1")) << m_host.m_changes.back();
    }
    ASSERT_TRUE(m_scheduler.Cancel(7)) << test.szName;
    std::vector<int32_t> statuses;
    for (size_t i = nBefore; i < m_host.m_changes.size(); ++i) {
      size_t nAt = m_host.m_changes[i].find("status ") + 7;
      // Base 16 accepts the 0x prefix, and parsing stops at the space.
      statuses.push_back(static_cast<int32_t>(std::stoul(m_host.m_changes[i].substr(nAt), nullptr, 16)));
    }
    EXPECT_EQ(test.statuses, statuses) << test.szName;
    ASSERT_EQ(1u, m_host.m_cancelled.size()) << test.szName;
    EXPECT_EQ(kJobCanceled, m_host.m_cancelled[0].m_nStatus) << test.szName;
    EXPECT_EQ(test.nFinalCode, m_host.m_cancelled[0].m_nExtendedStatusCode) << test.szName;
    EXPECT_EQ(nullptr, Find(7)) << test.szName;
    EXPECT_EQ(0u, m_line.ActiveCalls()) << test.szName;
    EXPECT_EQ(test.nReceptionsFailed, m_host.m_nReceptionsFailed) << test.szName;
    for (const CFaxDevice& device : m_devices.All()) EXPECT_FALSE(device.IsBusy()) << test.szName;
    // Nothing of the job comes back later.
    size_t nAfter = m_host.m_changes.size();
    // Long enough to pass the retry the busy case had pending: busy at 100 plus the default 10
    // minutes of 1000 ms is 10100.
    m_clock.Advance(60000);
    EXPECT_EQ(nAfter, m_host.m_changes.size()) << test.szName;
    EXPECT_FALSE(m_scheduler.Cancel(7)) << test.szName;
  }
  // A job that used up its retries is cancelled too.
  m_scheduler.SetRetryPolicy(0, 1);
  m_line.SetRule("102", CLineRule{ELineRule::kBusy, 0, 0, "", ""});
  Add(Job(8, "102"));
  m_clock.Advance(1000);
  ASSERT_EQ(kJobRetriesExceeded, Find(8)->m_nStatus);
  EXPECT_TRUE(m_scheduler.Cancel(8));
  EXPECT_EQ(nullptr, Find(8));
}

TEST_F(OutboxSchedulerTest, AJobWhoseDeviceIsRemovedGoesBackToTheQueueWithoutUsingATry) {
  m_timing.m_nPace = 1;  // the call is under way when its device goes
  const struct {
    const char* szName;
    const char* szNumber;
    int64_t nAfterMs;
    std::vector<int32_t> statuses;  // the changes from the removal on, before the clock moves
    int nReceptionsFailed;
    bool bSentByModem2;
  } kCases[] = {
      {"dialing", "555", 50, {kJobPending, kJobInProgress}, 0, true},
      {"ringing", "555", 150, {kJobPending, kJobInProgress}, 0, true},
      {"transmitting", "555", 8000, {kJobPending, kJobInProgress}, 0, true},
      // Only modem 1 could dial modem 2's own line; the reception there fails.
      {"transmitting to modem 2", "102", 8000, {kJobPending, kJobPending | kJobNoLine}, 1, false},
  };
  for (const auto& test : kCases) {
    // The previous case removed modem 1, so the list is set up anew.
    m_devices.Assign(CDeviceList::Defaults());
    m_host.m_changes.clear();
    m_host.m_sent.clear();
    m_host.m_nReceptionsFailed = 0;
    m_scheduler.SetRetryPolicy(3, 1);
    Add(Job(7, test.szNumber));
    m_clock.Advance(test.nAfterMs);
    const int32_t nModem1 = m_devices.All()[0].m_nId;
    ASSERT_EQ(kJobInProgress, Find(7)->m_nStatus) << test.szName;
    ASSERT_EQ(nModem1, Find(7)->m_nDeviceId) << test.szName;
    size_t nBefore = m_host.m_changes.size();
    m_line.AbortCallsOf(nModem1);
    // The cut job is pending again, but its new run is only scheduled. Removing the device before
    // the clock runs keeps that run from choosing it again.
    m_devices.Remove(nModem1);
    // Runs the timers due now without moving time, which adds the second status of each case.
    m_clock.Advance(0);
    std::vector<int32_t> statuses;
    for (size_t i = nBefore; i < m_host.m_changes.size(); ++i) {
      size_t nAt = m_host.m_changes[i].find("status ") + 7;
      statuses.push_back(static_cast<int32_t>(std::stoul(m_host.m_changes[i].substr(nAt), nullptr, 16)));
    }
    EXPECT_EQ(test.statuses, statuses) << test.szName;
    ASSERT_LT(nBefore, m_host.m_changes.size()) << test.szName;
    // The requeued job starts from scratch: code and page are back to 0 even when it was cut off
    // while transmitting.
    EXPECT_NE(std::string::npos, m_host.m_changes[nBefore].find("status 0x1 code 0 page 0"))
        << test.szName << ": " << m_host.m_changes[nBefore];
    EXPECT_EQ(test.nReceptionsFailed, m_host.m_nReceptionsFailed) << test.szName;
    m_clock.Advance(600000);
    if (test.bSentByModem2) {
      ASSERT_EQ(1u, m_host.m_sent.size()) << test.szName;
      EXPECT_EQ("Virtual Fax Modem 2", m_host.m_sent[0].m_strDeviceName) << test.szName;
      EXPECT_EQ(0, m_host.m_sent[0].m_nRetries) << test.szName << ": the cut is no try";
    } else {
      EXPECT_TRUE(m_host.m_sent.empty()) << test.szName;
      ASSERT_NE(nullptr, Find(7)) << test.szName;
      EXPECT_EQ(kJobPending | kJobNoLine, Find(7)->m_nStatus) << test.szName;
      EXPECT_EQ(0, Find(7)->m_nRetries) << test.szName;
      // This job can never go out here, so it would otherwise stay in the Outbox under the reused
      // ID.
      m_scheduler.Clear();
    }
    EXPECT_EQ(0u, m_line.ActiveCalls()) << test.szName;
  }
}

TEST_F(OutboxSchedulerTest, AJobScheduledForLaterWaitsForItsTime) {
  CFaxJob job = Job(1, "555");
  job.m_nScheduledTimeMs = m_clock.NowMs() + 10000;
  Add(job);
  m_clock.Advance(9999);
  EXPECT_TRUE(m_host.m_changes.empty());
  m_clock.Advance(1);
  // The wake-up sets a second timer with no delay for the run itself, so the job still starts at
  // exactly 10000.
  EXPECT_EQ((std::vector<std::string>{"10000 job 1 status 0x2 code 3 page 0"}), m_host.m_changes);
}

}  // namespace
}  // namespace faxsvc
