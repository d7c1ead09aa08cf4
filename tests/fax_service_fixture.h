// The service in a temporary store with a manual clock, for the tests of
// the service's classes: a fixture, a sink that keeps the events, and ways
// to make the store refuse.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "faxsvc/images/sample_tiff.h"
#include "faxsvc/service/fax_service.h"
#include "process_runner.h"
#include "tiff_pages.h"

namespace faxsvc {

using namespace service_protocol;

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
  }
  void StartService() {
    m_pService = std::make_unique<CFaxService>(m_store, m_clock, m_timing);
    std::string strError;
    ASSERT_TRUE(m_pService->Start(strError)) << strError;
    m_pService->Events().Listen(&m_sink, kEventClassIncomingQueue | kEventClassOutgoingQueue);
  }
  CValue Sample(const std::string& strName = "sample.tif") {
    return CValue::Fd(CUniqueFd(open((m_strDir + "/" + strName).c_str(), O_RDONLY | O_CLOEXEC)));
  }
  std::vector<std::string> Submit(const std::string& strNumber, size_t nCopies = 1,
                                  const std::string& strImage = "sample.tif") {
    CSubmission submission;
    for (size_t i = 0; i < nCopies; ++i) submission.m_recipients.emplace_back(strNumber, "");
    std::vector<std::string> ids;
    CResult result = m_pService->Outbox().Submit(submission, Sample(strImage), ids);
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
    EXPECT_TRUE(m_pService->Archives().LoadAfter(eFolder, 0, 10, messages).Succeeded());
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

  CTempDir m_dir;
  const std::string m_strDir = m_dir.Path();
  CManualClock m_clock;
  CServiceTiming m_timing;
  CFaxStore m_store;
  CEventSink m_sink;
  std::unique_ptr<CFaxService> m_pService;
};

}  // namespace faxsvc
