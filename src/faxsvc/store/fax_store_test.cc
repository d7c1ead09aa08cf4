/*
 * Runs the store against a real temporary directory: rows, image files, groups of writes, the
 * syncer and the rules for opening are driven through the store's own calls, then judged by what
 * it reads back or by the files on disk. One fixture opens a store before a test and closes it
 * afterwards; a restart or a crash is played by closing it, at times with a batch still open or
 * files deleted, and opening it again. A second fixture only makes the directory, so that its
 * tests can spoil modes, owners or names before a store tries to open it. Both work on files of
 * their own and share no state between tests.
 */
#include "faxsvc/store/fax_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "service_protocol/fax_codes.h"
#include "service_protocol/service_paths.h"
#include "service_protocol/unique_fd.h"
#include "process_runner.h"
#include "store_sql.h"

namespace faxsvc {

using namespace service_protocol;
namespace {

// The store is open when a test body starts: a failed assertion in SetUp keeps the body from
// running.
class FaxStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_store.Open(m_strDir)) << m_store.Error(); }
  void TearDown() override { m_store.Close(); }
  // Close gives up the lock and the database connection, so the following Open goes through all
  // the steps of a service start, the restoring of pending images included. The assertion leaves
  // only this helper; the calling test goes on after a failure.
  void Reopen() {
    m_store.Close();
    ASSERT_TRUE(m_store.Open(m_strDir)) << m_store.Error();
  }
  // Hidden names are skipped except those starting with ".tmp-", so a temporary file left behind
  // makes a comparison with the expected set fail.
  std::set<std::string> ImageFiles() const {
    std::set<std::string> names;
    DIR* pDir = opendir((m_strDir + "/images").c_str());
    while (dirent* pEntry = readdir(pDir))
      if (pEntry->d_name[0] != '.' || std::string(pEntry->d_name).rfind(".tmp-", 0) == 0) names.insert(pEntry->d_name);
    closedir(pDir);
    return names;
  }
  // A file that cannot be examined gives -1, which keeps a missing file apart from an empty one.
  static int64_t FileSize(const std::string& strPath) {
    struct stat info;
    return stat(strPath.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
  }
  static std::string Read(const std::string& strPath) {
    std::ifstream in(strPath, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
  }

  // A job with a distinct value in every field, so a field mixed up with another shows.
  static CFaxJob FullJob(uint64_t nId, EFolder eFolder) {
    // Times are consecutive milliseconds, and numbers and texts are set away from their defaults,
    // so a column that is dropped or rounded shows when whole jobs are compared.
    CFaxJob job;
    job.m_nId = nId;
    job.m_eFolder = eFolder;
    job.m_nStatus = 0x41;
    job.m_nExtendedStatusCode = 0x01000005;
    job.m_strExtendedStatus = "own status";
    job.m_nJobType = 2;
    job.m_strRecipientNumber = "0049 30 555";
    job.m_strRecipientName = "Empfänger";
    for (int i = 0; i < kSenderFieldCount; ++i) job.m_strSender[static_cast<size_t>(i)] = "sender field " + std::to_string(i);
    job.m_strDocumentName = "doc";
    job.m_strSubject = "subject";
    job.m_strNote = "note";
    job.m_strReceiptAddress = "a@b";
    // The submission id is derived from the job id, so it needs as many bits as the job id does.
    job.m_nSubmissionId = nId - 1;
    job.m_nPages = 3;
    job.m_nSize = 9051;
    job.m_nCurrentPage = 2;
    job.m_nRetries = 1;
    job.m_nPriority = 2;
    job.m_nReceiptType = 5;
    job.m_nDeviceId = 65538;
    job.m_strDeviceName = "Virtual Fax Modem 2";
    job.m_nOriginalScheduledTimeMs = 1767225600001;
    job.m_nSubmissionTimeMs = 1767225600002;
    job.m_nScheduledTimeMs = 1767225600003;
    job.m_nTransmissionStartMs = 1767225600004;
    job.m_nTransmissionEndMs = 1767225600005;
    job.m_strCSID = "102";
    job.m_strTSID = "101";
    job.m_strCallerId = "101";
    job.m_strRoutingInformation = "Inbox";
    job.m_bGroupBroadcastReceipts = true;
    job.m_strImage = IdToText(nId) + ".tif";
    return job;
  }

  // The order of these members matters: the path is taken from the directory object, and the store
  // is destroyed first, while that object still exists.
  CTempDir m_dir;
  const std::string m_strDir = m_dir.Path();
  CFaxStore m_store;
};

TEST_F(FaxStoreTest, AJobKeepsEveryPropertyAcrossARestart) {
  // The id needs more than 53 bits. Between 2^56 and 2^57 a double holds only multiples of 16, and
  // 12345 is 9 past one, so a detour through floating point would change it; a cut to 32 bits
  // would leave just 12345.
  const uint64_t nId = (uint64_t{1} << 56) + 12345;
  CFaxJob job = FullJob(nId, EFolder::kSentItems);
  ASSERT_TRUE(m_store.Jobs().Save(job)) << m_store.Error();
  Reopen();
  CFaxJob loaded;
  bool bFound = false;
  ASSERT_TRUE(m_store.Jobs().Load(EFolder::kSentItems, nId, loaded, bFound));
  ASSERT_TRUE(bFound);
  EXPECT_EQ(job, loaded);
  // Another folder does not hold it.
  ASSERT_TRUE(m_store.Jobs().Load(EFolder::kInbox, nId, loaded, bFound));
  EXPECT_FALSE(bFound);
  // A move to another folder is one row that changes.
  job.m_eFolder = EFolder::kInbox;
  // Saving an id that is already stored has to replace its row, not add one: the counts below must
  // be 0 for the old folder and 1 for the new.
  ASSERT_TRUE(m_store.Jobs().Save(job));
  // Starting at -1 makes a count that was never filled in differ from an empty folder's 0.
  int64_t nSent = -1, nInbox = -1;
  ASSERT_TRUE(m_store.Jobs().CountFolder(EFolder::kSentItems, nSent));
  ASSERT_TRUE(m_store.Jobs().CountFolder(EFolder::kInbox, nInbox));
  EXPECT_EQ(0, nSent);
  EXPECT_EQ(1, nInbox);
}

TEST_F(FaxStoreTest, SettingsDevicesAndTheIdCounterSurvive) {
  CStoreSettings settings;
  ASSERT_TRUE(m_store.Settings().Load(settings));
  // A new store gives usable settings before anything was saved: no id handed out, three retries,
  // and a flag telling that the device list was never stored.
  EXPECT_EQ(0u, settings.m_nNextId);
  EXPECT_EQ(3, settings.m_nRetries);
  EXPECT_FALSE(settings.m_bDevicesSaved);
  ASSERT_TRUE(m_store.Settings().SaveNextId((uint64_t{1} << 60) + 7));
  ASSERT_TRUE(m_store.Settings().SaveOutbox(5, 2));
  std::vector<CFaxDevice> devices = CDeviceList::Defaults();
  devices[1].m_strTSID = "4711";
  devices[1].m_nReceiveMode = kReceiveManual;
  devices[1].m_bSendEnabled = false;
  // The edited device moves to the front after its changes, so the checks by position below cover
  // both its properties and the order of the list.
  std::swap(devices[0], devices[1]);
  ASSERT_TRUE(m_store.Devices().SaveAll(devices));
  Reopen();
  ASSERT_TRUE(m_store.Settings().Load(settings));
  EXPECT_EQ((uint64_t{1} << 60) + 7, settings.m_nNextId);
  EXPECT_EQ(5, settings.m_nRetries);
  EXPECT_EQ(2, settings.m_nRetryDelay);
  // The flag turned true through SaveAll alone; nothing here sets it directly.
  EXPECT_TRUE(settings.m_bDevicesSaved);
  std::vector<CFaxDevice> loaded;
  ASSERT_TRUE(m_store.Devices().Load(loaded));
  ASSERT_EQ(2u, loaded.size());
  EXPECT_EQ("Virtual Fax Modem 2", loaded[0].m_strName) << "the collection order is kept";
  EXPECT_EQ("4711", loaded[0].m_strTSID);
  EXPECT_EQ(kReceiveManual, loaded[0].m_nReceiveMode);
  EXPECT_FALSE(loaded[0].m_bSendEnabled);
  EXPECT_EQ("101", loaded[1].m_strLine);
}

TEST_F(FaxStoreTest, PagesOfAFolderComeInIdOrder) {
  const uint64_t nBase = uint64_t{1} << 56;
  ASSERT_TRUE(m_store.Begin());
  // Saved from the highest id, base + 30, down to base + 3, so pages that came in order of
  // insertion would fail the comparison.
  for (uint64_t i = 10; i > 0; --i) ASSERT_TRUE(m_store.Jobs().Save(FullJob(nBase + i * 3, EFolder::kInbox)));
  // A row of another folder with a higher id: it would appear at the end if the paging ignored the
  // folder.
  ASSERT_TRUE(m_store.Jobs().Save(FullJob(nBase + 100, EFolder::kSentItems)));
  ASSERT_TRUE(m_store.Commit());
  std::vector<uint64_t> ids;
  uint64_t nAfter = 0;
  std::vector<CFaxJob> page;
  // Ten rows in pages of four come as 4, 4, 2 and then an empty page, which ends the loop.
  // LoadAfter must leave out the id it is given: otherwise the last page would return base + 30
  // again and again and the loop would not end.
  do {
    ASSERT_TRUE(m_store.Jobs().LoadAfter(EFolder::kInbox, nAfter, 4, page));
    EXPECT_LE(page.size(), 4u);
    for (const CFaxJob& job : page) ids.push_back(job.m_nId - nBase);
    if (!page.empty()) nAfter = page.back().m_nId;
  } while (!page.empty());
  EXPECT_EQ((std::vector<uint64_t>{3, 6, 9, 12, 15, 18, 21, 24, 27, 30}), ids);
}

// The inner Commit only closes its own level. The row it seemed to commit still belongs to the
// outer transaction and goes with that one's Rollback.
TEST_F(FaxStoreTest, ARolledBackTransactionLeavesNothing) {
  ASSERT_TRUE(m_store.Begin());
  ASSERT_TRUE(m_store.Begin());  // nested: joins the outer one
  ASSERT_TRUE(m_store.Jobs().Save(FullJob(uint64_t{1} << 57, EFolder::kOutbox)));
  ASSERT_TRUE(m_store.Commit());
  m_store.Rollback();
  std::vector<CFaxJob> jobs;
  ASSERT_TRUE(m_store.Jobs().LoadFolder(EFolder::kOutbox, jobs));
  EXPECT_TRUE(jobs.empty());
}

TEST_F(FaxStoreTest, ABatchCommitsAsOneAndAFailedUnitInsideUndoesOnlyItself) {
  const uint64_t nBase = uint64_t{1} << 57;
  // From here until CommitBatch single writes join the batch, and each outermost Begin is a
  // savepoint in it.
  m_store.Groups().OpenBatch();
  ASSERT_TRUE(m_store.Jobs().Save(FullJob(nBase + 1, EFolder::kOutbox)));
  ASSERT_TRUE(m_store.Begin());
  ASSERT_TRUE(m_store.Jobs().Save(FullJob(nBase + 2, EFolder::kOutbox)));
  // Returns to the savepoint: job 2 goes, while job 1, written earlier in the same batch, stays.
  m_store.Rollback();
  ASSERT_TRUE(m_store.Begin());
  ASSERT_TRUE(m_store.Jobs().Save(FullJob(nBase + 3, EFolder::kOutbox), false));
  ASSERT_TRUE(m_store.Commit());
  std::vector<CFaxJob> jobs;
  ASSERT_TRUE(m_store.Jobs().LoadFolder(EFolder::kOutbox, jobs));
  EXPECT_EQ(2u, jobs.size()) << "the batch reads its own writes";
  ASSERT_TRUE(m_store.Groups().CommitBatch()) << m_store.Error();
  // A batch a kill cut off leaves nothing.
  m_store.Groups().OpenBatch();
  ASSERT_TRUE(m_store.Jobs().Save(FullJob(nBase + 4, EFolder::kOutbox)));
  // Closes the store with the batch still open, so job 4 was never committed and only jobs 1 and 3
  // are found afterwards.
  Reopen();
  ASSERT_TRUE(m_store.Jobs().LoadFolder(EFolder::kOutbox, jobs));
  ASSERT_EQ(2u, jobs.size());
  EXPECT_EQ(nBase + 1, jobs[0].m_nId);
  EXPECT_EQ(nBase + 3, jobs[1].m_nId);
}

// Runs the deletion once in a batch and once in a transaction. Remove may only take note of the
// name while either is open; the file goes when the commit succeeds, and a rollback drops the
// note. Were the file unlinked at once, a crash before the commit would leave a row whose image is
// gone.
TEST_F(FaxStoreTest, AnImageGoesOnlyOnceTheDeletionOfItsRowHasCommitted) {
  const uint64_t nId = uint64_t{1} << 57;
  std::string strTemp;
  int64_t nSize = 0;
  // With -1 for the descriptor the image comes from the text, 11 bytes here, which is the size
  // expected below. Import only makes a temporary file; Publish gives it its lasting name.
  ASSERT_TRUE(m_store.Images().Import(-1, "image bytes", 1000, strTemp, nSize));
  ASSERT_TRUE(m_store.Images().Publish(strTemp, "a.tif"));
  CFaxJob job = FullJob(nId, EFolder::kSentItems);
  job.m_strImage = "a.tif";
  ASSERT_TRUE(m_store.Jobs().Save(job));
  for (bool bBatch : {true, false}) {
    SCOPED_TRACE(bBatch ? "in a batch" : "in a transaction");
    if (bBatch) m_store.Groups().OpenBatch();
    else ASSERT_TRUE(m_store.Begin());
    ASSERT_TRUE(m_store.Jobs().Delete(nId));
    m_store.Images().Remove("a.tif");
    EXPECT_EQ(11, m_store.Images().Size("a.tif")) << "a kill now leaves the row, so the image stays";
    if (bBatch) {
      ASSERT_TRUE(m_store.Groups().CommitBatch());
    } else {
      m_store.Rollback();
      EXPECT_EQ(11, m_store.Images().Size("a.tif")) << "a rolled-back deletion keeps the image";
      // The rollback also forgot the removal, so both the deletion and the removal are asked for
      // again before this commit.
      ASSERT_TRUE(m_store.Begin());
      ASSERT_TRUE(m_store.Jobs().Delete(nId));
      m_store.Images().Remove("a.tif");
      ASSERT_TRUE(m_store.Commit());
    }
    EXPECT_EQ(-1, m_store.Images().Size("a.tif"));
    // Puts the image and its row back, so that the next round starts from the same state as the
    // first.
    ASSERT_TRUE(m_store.Images().Import(-1, "image bytes", 1000, strTemp, nSize));
    ASSERT_TRUE(m_store.Images().Publish(strTemp, "a.tif"));
    ASSERT_TRUE(m_store.Jobs().Save(job));
  }
}

// With a syncer the commit does not wait for the image files to reach the disk, so the database
// keeps their content until they have. Open writes such images back from there.
TEST_F(FaxStoreTest, ImagesOfAGroupTheSyncerHasNotSyncedComeBackFromTheDatabase) {
  ASSERT_TRUE(m_store.StartSyncer()) << m_store.Error();
  std::string strTemp;
  int64_t nSize = 0;
  ASSERT_TRUE(m_store.Images().Import(-1, "image bytes", 1000, strTemp, nSize));
  // Both names are given inside the batch, so the content needed to restore them is committed
  // together with the row that names one of them.
  m_store.Groups().OpenBatch();
  ASSERT_TRUE(m_store.Images().Publish(strTemp, "a.tif")) << m_store.Error();
  ASSERT_TRUE(m_store.Images().Link("a.tif", "b.tif")) << m_store.Error();
  CFaxJob job = FullJob(uint64_t{1} << 57, EFolder::kOutbox);
  job.m_strImage = "b.tif";
  ASSERT_TRUE(m_store.Jobs().Save(job));
  uint64_t nGroup = 0;
  ASSERT_TRUE(m_store.Groups().CommitBatch(&nGroup)) << m_store.Error();
  EXPECT_NE(0u, nGroup) << "a group with durable writes is waited for";
  // A power cut took the files, which nothing had synced; the rows came through.
  m_store.Close();
  // OnSyncs, which has the images of durable groups cleared from the database, was not called in
  // this test. The content is therefore still there whether or not the syncer's thread got to the
  // files before the close.
  unlink((m_strDir + "/images/a.tif").c_str());
  unlink((m_strDir + "/images/b.tif").c_str());
  ASSERT_TRUE(m_store.Open(m_strDir)) << m_store.Error();
  EXPECT_EQ("image bytes", Read(m_store.Images().Path("a.tif")));
  EXPECT_EQ("image bytes", Read(m_store.Images().Path("b.tif")));
  // Restoring brings back both names and leaves no temporary file beside them.
  EXPECT_EQ((std::set<std::string>{"a.tif", "b.tif"}), ImageFiles());
}

// A loop with nothing else to serve syncs its group itself: the group is
// durable when the commit returns, and what waits for it can go at once.
TEST_F(FaxStoreTest, AGroupSyncedHereIsDurableWhenItsCommitReturns) {
  ASSERT_TRUE(m_store.StartSyncer()) << m_store.Error();
  CFaxJob job = FullJob(uint64_t{1} << 57, EFolder::kSentItems);
  for (int n = 0; n < 20; ++n) {
    m_store.Groups().OpenBatch();
    job.m_nId += 1;
    ASSERT_TRUE(m_store.Jobs().Save(job)) << m_store.Error();
    // Zero is what a commit without a group to wait for would leave, so the assertion below
    // catches a save that was not counted as a durable write.
    uint64_t nGroup = 0;
    ASSERT_TRUE(m_store.Groups().CommitBatch(&nGroup, ESync::kHere)) << m_store.Error();
    ASSERT_NE(0u, nGroup);
    // Compared straight after the commit with no waiting in between: with ESync::kHere the sync
    // has to be over before CommitBatch returns.
    EXPECT_EQ(nGroup, m_store.Groups().DurableGroup()) << "group " << n;
  }
  m_store.Groups().OpenBatch();
  // Called inside a batch because taking note of the progress can write: it clears the synced
  // images from the database.
  EXPECT_TRUE(m_store.OnSyncs()) << m_store.Error();
  EXPECT_TRUE(m_store.Groups().CommitBatch()) << m_store.Error();
}

// A group only events tell of waits a moment for others to share its sync;
// an answer to somebody ends the wait, and without one it ends by itself.
TEST_F(FaxStoreTest, AGroupWhoseSyncMayWaitIsSyncedLaterOrWhenSomebodyIsAnswered) {
  ASSERT_TRUE(m_store.StartSyncer()) << m_store.Error();
  CFaxJob job = FullJob(uint64_t{1} << 57, EFolder::kSentItems);
  // The lambda returns a value, so it uses EXPECT: the ASSERT macros return nothing and compile
  // only in void functions.
  auto commitLater = [&] {
    m_store.Groups().OpenBatch();
    job.m_nId += 1;
    EXPECT_TRUE(m_store.Jobs().Save(job)) << m_store.Error();
    uint64_t nGroup = 0;
    EXPECT_TRUE(m_store.Groups().CommitBatch(&nGroup, ESync::kLater)) << m_store.Error();
    return nGroup;
  };
  uint64_t nFirst = commitLater();
  uint64_t nSecond = commitLater();
  // Groups are numbered one after another, and the durable group is a mark: reaching a number
  // covers the groups before it too. That is why single comparisons suffice below.
  ASSERT_EQ(nFirst + 1, nSecond);
  EXPECT_LT(m_store.Groups().DurableGroup(), nFirst) << "the sync waits";
  // A turn that answers somebody and writes nothing: the waiting groups go with it.
  m_store.Groups().OpenBatch();
  ASSERT_TRUE(m_store.Groups().CommitBatch(nullptr, ESync::kHere)) << m_store.Error();
  // The mark stands at the second group exactly: a batch without writes makes no group of its own.
  EXPECT_EQ(nSecond, m_store.Groups().DurableGroup());
  uint64_t nThird = commitLater();
  EXPECT_LT(m_store.Groups().DurableGroup(), nThird);
  // The syncer's descriptor tells when a group became durable.
  pollfd ready{m_store.SyncerFd(), POLLIN, 0};
  uint64_t nValue = 0;
  // The mark is tested before each wait, since the descriptor may still be readable for an earlier
  // group. Reading its eight bytes takes that signal away, so the next poll waits for a new one.
  // After ten seconds without a signal the loop ends and the check below fails instead of the test
  // hanging.
  while (m_store.Groups().DurableGroup() < nThird && poll(&ready, 1, 10000) == 1)
    ASSERT_EQ(static_cast<ssize_t>(sizeof nValue), read(ready.fd, &nValue, sizeof nValue));
  EXPECT_EQ(nThird, m_store.Groups().DurableGroup()) << "nobody asked, and the sync came";
}

// Groups committed back to back, as a busy service commits them: the log's
// pages go into the database while it runs, the log stays near its bound,
// and once no commit comes for the idle time the log is cut to nothing.
TEST_F(FaxStoreTest, TheLogStaysNearItsBoundUnderCommitsAndIsTruncatedWhenIdle) {
  // A short idle time of 100 ms keeps the wait for the truncation at the end brief.
  ASSERT_TRUE(m_store.StartSyncer(std::chrono::milliseconds(100))) << m_store.Error();
  const std::string strWal = m_strDir + "/faxsvc.db-wal";
  CFaxJob job = FullJob(uint64_t{1} << 57, EFolder::kSentItems);
  // A note of 3000 characters makes each row fill most of a 4 KiB page, so the log grows quickly.
  job.m_strNote.assign(3000, 'n');
  int64_t nLargestLog = 0;
  // About three pages a group: unchecked, the log would pass 40 MiB.
  for (int n = 0; n < 4000; ++n) {
    m_store.Groups().OpenBatch();
    job.m_nId = (uint64_t{1} << 57) + static_cast<uint64_t>(n);
    ASSERT_TRUE(m_store.Jobs().Save(job)) << m_store.Error();
    ASSERT_TRUE(m_store.Groups().CommitBatch()) << m_store.Error();
    // A failure in the syncer's thread reaches the caller only through this call, so asking in
    // every round stops the test at the first one.
    ASSERT_TRUE(m_store.OnSyncs()) << m_store.Error();
    nLargestLog = std::max(nLargestLog, FileSize(strWal));
  }
  std::printf("log: at most %lld bytes over 4000 groups, database %lld bytes\n", static_cast<long long>(nLargestLog),
              static_cast<long long>(FileSize(m_strDir + "/faxsvc.db")));
  // Twice the bound at most (4 KiB pages, each with its frame header), and the pages of one group.
  EXPECT_LT(nLargestLog, (2 * kCheckpointPages + 10) * (4096 + 24));
  // The notes alone are 4000 * 3000 = 12,000,000 bytes. This is tested before the wait for
  // idleness, so the pages must have reached the database file while the commits ran.
  EXPECT_GT(FileSize(m_strDir + "/faxsvc.db"), 4000 * 3000);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // A missing log gives -1 and does not end the wait: the file has to exist with length 0. The
  // deadline is far above the idle time, to allow for a slow machine.
  while (FileSize(strWal) != 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(0, FileSize(strWal)) << "the log of an idle store is truncated";
  // Nothing was lost on the way into the database.
  int64_t nCount = 0;
  ASSERT_TRUE(m_store.Jobs().CountFolder(EFolder::kSentItems, nCount));
  EXPECT_EQ(4000, nCount);
}

// A store of schema version 1, whose jobs each named an image file of their
// own, as it was left: it is brought to the current version once, and what it
// holds reads as before.
TEST_F(FaxStoreTest, AStoreOfVersion1IsBroughtToVersion2AndKeepsItsJobs) {
  // No image file is made for this name; the test is about rows and schema only.
  CFaxJob job = FullJob(uint64_t{1} << 57, EFolder::kOutbox);
  job.m_strImage = "own.tif";
  ASSERT_TRUE(m_store.Jobs().Save(job)) << m_store.Error();
  // The old version is made from a current store by editing its database while no store has it
  // open.
  m_store.Close();
  // The result is one string in which each value is followed by a semicolon, hence "2;" for a
  // single row.
  auto query = [&](const char* szSql) { return RunStoreSql(m_strDir + "/faxsvc.db", szSql); };
  const char szVersion[] = "SELECT value FROM settings WHERE key = 'schema_version'";
  const char szIndexes[] = "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'jobs' ORDER BY name";
  EXPECT_EQ("2;", query(szVersion));
  EXPECT_EQ("jobs_by_folder;jobs_by_image;", query(szIndexes));
  query("DROP INDEX jobs_by_image");
  query("UPDATE settings SET value = 1 WHERE key = 'schema_version'");
  // Makes sure the step back took effect; otherwise the next Open would have nothing to upgrade
  // and the test would pass without proving anything.
  ASSERT_EQ("1;", query(szVersion));

  ASSERT_TRUE(m_store.Open(m_strDir)) << m_store.Error();
  EXPECT_EQ("2;", query(szVersion));
  EXPECT_EQ("jobs_by_folder;jobs_by_image;", query(szIndexes));
  CFaxJob loaded;
  bool bFound = false;
  ASSERT_TRUE(m_store.Jobs().Load(EFolder::kOutbox, job.m_nId, loaded, bFound)) << m_store.Error();
  ASSERT_TRUE(bFound);
  EXPECT_EQ(job, loaded);
  // Opens once more, now at the current version, to show that the upgrade does not run into its
  // own result.
  Reopen();
  EXPECT_EQ("2;", query(szVersion)) << "a store of the current version is left as it is";
}

// The jobs of a submission share one image: it goes with the last row that names it.
TEST_F(FaxStoreTest, AReleasedImageGoesOnlyWithTheLastRowThatNamesIt) {
  // Two rows in different folders name one image, so the search for remaining users must not stop
  // at the folder of the deleted job.
  std::string strTemp;
  int64_t nSize = 0;
  ASSERT_TRUE(m_store.Images().Import(-1, "image bytes", 1000, strTemp, nSize));
  ASSERT_TRUE(m_store.Images().Publish(strTemp, "shared.tif"));
  CFaxJob job = FullJob(uint64_t{1} << 57, EFolder::kOutbox);
  job.m_strImage = "shared.tif";
  ASSERT_TRUE(m_store.Jobs().Save(job));
  job.m_nId += 1;
  job.m_eFolder = EFolder::kSentItems;
  ASSERT_TRUE(m_store.Jobs().Save(job));
  // The id was raised by one for the second job, so the first round deletes the outbox row and the
  // second the one in sent items.
  for (uint64_t nId : {job.m_nId - 1, job.m_nId}) {
    SCOPED_TRACE(nId);
    EXPECT_EQ(std::set<std::string>{"shared.tif"}, ImageFiles());
    // In a group, as the service deletes: the decision sees the group's own deletion.
    m_store.Groups().OpenBatch();
    ASSERT_TRUE(m_store.Jobs().Delete(nId)) << m_store.Error();
    // Must come after Delete: asked earlier, the row being deleted would still count as a user and
    // the image would stay for good.
    m_store.Jobs().ReleaseImage("shared.tif");
    ASSERT_TRUE(m_store.Groups().CommitBatch()) << m_store.Error();
  }
  EXPECT_TRUE(ImageFiles().empty());
}

TEST_F(FaxStoreTest, ImagesArePublishedLinkedAndCleanedUp) {
  std::string strTemp;
  int64_t nSize = 0;
  ASSERT_TRUE(m_store.Images().Import(-1, "image bytes", 1000, strTemp, nSize));
  EXPECT_EQ(11, nSize);
  // A search backwards from position 0 can match only at the start, so 0 means that the name
  // begins with ".tmp-".
  EXPECT_EQ(0u, strTemp.rfind(".tmp-", 0));
  ASSERT_TRUE(m_store.Images().Publish(strTemp, "a.tif"));
  ASSERT_TRUE(m_store.Images().Link("a.tif", "b.tif"));
  EXPECT_EQ("image bytes", Read(m_store.Images().Path("b.tif")));
  EXPECT_EQ(11, m_store.Images().Size("a.tif"));
  // Imported but never published, like a file whose import a crash interrupted.
  std::string strLeftover;
  ASSERT_TRUE(m_store.Images().Import(-1, "cut off", 1000, strLeftover, nSize));
  EXPECT_EQ((std::set<std::string>{"a.tif", "b.tif", strLeftover}), ImageFiles());
  // After a crash: temporary files and images no row names go.
  m_store.Images().RemoveAllExcept({"b.tif"});
  EXPECT_EQ((std::set<std::string>{"b.tif"}), ImageFiles());
  // With no batch or transaction open there is no commit to wait for, so the file is gone when the
  // call returns.
  m_store.Images().Remove("b.tif");
  EXPECT_EQ(-1, m_store.Images().Size("b.tif"));
}

TEST_F(FaxStoreTest, ImportReadsARegularFileFromItsStartAndKeepsTheLimit) {
  std::string strPath = m_strDir + "/body";
  std::ofstream(strPath) << "0123456789";
  CUniqueFd fd(open(strPath.c_str(), O_RDONLY | O_CLOEXEC));
  // Moves the offset to the middle: an import that read on from there would yield only "56789".
  ASSERT_EQ(5, lseek(fd.Get(), 5, SEEK_SET));
  std::string strTemp;
  int64_t nSize = 0;
  ASSERT_TRUE(m_store.Images().Import(fd.Get(), "", 100, strTemp, nSize));
  EXPECT_EQ("0123456789", Read(m_store.Images().Path(strTemp)));
  // The ten bytes exceed the limit of 9 by one. Import has to start from the beginning again here
  // too, or it would find too little to refuse.
  EXPECT_FALSE(m_store.Images().Import(fd.Get(), "", 9, strTemp, nSize));
  EXPECT_EQ("the image is larger than 9 bytes", m_store.Error());
  // The one file left is the temporary file of the first import, which was not published.
  EXPECT_EQ(1u, ImageFiles().size()) << "a refused import leaves no file";
}

// The old content is 30 characters and the image 5, so writing without cutting the target to
// length would leave the old tail behind.
TEST_F(FaxStoreTest, CopyReplacesTheTargetContent) {
  std::string strTemp;
  int64_t nSize = 0;
  ASSERT_TRUE(m_store.Images().Import(-1, "short", 100, strTemp, nSize));
  ASSERT_TRUE(m_store.Images().Publish(strTemp, "x.tif"));
  std::string strTarget = m_strDir + "/copy";
  std::ofstream(strTarget) << "a much longer previous content";
  CUniqueFd fd(open(strTarget.c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_TRUE(m_store.Images().CopyTo("x.tif", fd.Get()));
  EXPECT_EQ("short", Read(strTarget));
  CUniqueFd readOnly(open(strTarget.c_str(), O_RDONLY | O_CLOEXEC));
  // The copy needs a descriptor it can write to; a failed write has to be reported, as has an
  // image that does not exist.
  EXPECT_FALSE(m_store.Images().CopyTo("x.tif", readOnly.Get()));
  EXPECT_FALSE(m_store.Images().CopyTo("missing.tif", fd.Get()));
}

TEST(FaxStoreOpenTest, AStateDirectoryThatIsNoDirectoryIsRefused) {
  char szPath[] = "/tmp/fax-store-file-XXXXXX";
  // mkstemp writes the name it chose into szPath, which is why that is an array that can be
  // changed.
  CUniqueFd file(mkstemp(szPath));
  CFaxStore store;
  EXPECT_FALSE(store.Open(szPath));
  EXPECT_EQ(std::string("state directory ") + szPath + " is not a directory", store.Error());
  // A path below a plain file cannot be reached at all. The same store object is used again, as
  // Open closes whatever an earlier attempt left.
  EXPECT_FALSE(store.Open(std::string(szPath) + "/missing"));
  unlink(szPath);
}

TEST_F(FaxStoreTest, ANewImageNeverGoesThroughANamePlantedBeforeIt) {
  // Links at the names the store would pick next, as somebody could have
  // planted them while the directory was open to others.
  std::string strVictim = m_strDir + "/victim";
  std::ofstream(strVictim) << "precious";
  std::set<std::string> planted;
  for (int i = 1; i <= 5; ++i) {
    // Temporary names built from the process id and a counter, the kind a predictable scheme would
    // choose next.
    std::string strName = ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(i);
    ASSERT_EQ(0, symlink(strVictim.c_str(), (m_strDir + "/images/" + strName).c_str()));
    planted.insert(strName);
  }
  std::string strTemp;
  int64_t nSize = 0;
  ASSERT_TRUE(m_store.Images().Import(-1, "received", 100, strTemp, nSize)) << m_store.Error();
  // The import has to succeed under another name; merely failing at the planted one would not do.
  EXPECT_EQ(0u, planted.count(strTemp)) << strTemp;
  std::string strReception = m_store.Images().CreateTemp();
  ASSERT_FALSE(strReception.empty()) << m_store.Error();
  EXPECT_EQ(0u, planted.count(strReception)) << strReception;
  EXPECT_EQ("", Read(m_store.Images().Path(strReception)));
  EXPECT_EQ("precious", Read(strVictim));
  // A name that leaves the image directory is no image name.
  EXPECT_FALSE(m_store.Images().Publish(strTemp, "../escaped.tif"));
  // Seen from the image directory this path leads to the file made above, so -1 shows that the
  // name is refused, not that nothing was found.
  EXPECT_EQ(-1, m_store.Images().Size("../victim"));
  m_store.Images().Remove("../victim");
  EXPECT_EQ("precious", Read(strVictim));
}

// A state directory and its image directory are this user's alone; the
// service refuses anything else rather than write faxes where others reach.
class FaxStoreOpenRulesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(0, mkdir(m_strState.c_str(), 0700)); }
  // Each call uses a store of its own and copies the error before that store is destroyed, so no
  // lock or descriptor stays behind for the next call.
  std::string OpenError(const std::string& strDirectory) {
    CFaxStore store;
    EXPECT_FALSE(store.Open(strDirectory)) << strDirectory;
    return store.Error();
  }
  CTempDir m_base;
  const std::string m_strBase = m_base.Path();
  const std::string m_strState = m_strBase + "/state";
};

TEST_F(FaxStoreOpenRulesTest, AStateDirectoryOpenToOthersIsRefused) {
  ASSERT_EQ(0, chmod(m_strState.c_str(), 0777));
  EXPECT_EQ("state directory " + m_strState + " has mode 0777; it must be accessible to its owner only (0700)",
            OpenError(m_strState));
  ASSERT_EQ(0, chmod(m_strState.c_str(), 0700));
  ASSERT_EQ(0, mkdir((m_strState + "/images").c_str(), 0777));
  // mkdir's mode is reduced by the umask, for example from 0777 to 0755 with 022; chmod sets
  // exactly the mode the message is expected to show.
  ASSERT_EQ(0, chmod((m_strState + "/images").c_str(), 0777));
  EXPECT_EQ("image directory " + m_strState + "/images has mode 0777; it must be accessible to its owner only (0700)",
            OpenError(m_strState));
  // Holds because the image directory is checked before the database file is created.
  EXPECT_FALSE(std::ifstream(m_strState + "/faxsvc.db").good()) << "nothing is created in a refused directory";
}

TEST_F(FaxStoreOpenRulesTest, AStateDirectoryOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a directory to another user needs root";
  const uid_t nOther = 65534;
  ASSERT_EQ(0, chown(m_strState.c_str(), nOther, nOther));
  EXPECT_EQ("state directory " + m_strState + " belongs to " + UserText(nOther) + ", not to " + UserText(getuid()),
            OpenError(m_strState));
  // The state directory has to pass again, or Open would stop there and never look at the image
  // directory.
  ASSERT_EQ(0, chown(m_strState.c_str(), getuid(), getgid()));
  ASSERT_EQ(0, mkdir((m_strState + "/images").c_str(), 0700));
  ASSERT_EQ(0, chown((m_strState + "/images").c_str(), nOther, nOther));
  EXPECT_EQ("image directory " + m_strState + "/images belongs to " + UserText(nOther) + ", not to " +
                UserText(getuid()),
            OpenError(m_strState));
}

TEST_F(FaxStoreOpenRulesTest, LinksAreNeverFollowed) {
  // A state directory named through a link.
  std::string strLink = m_strBase + "/link";
  ASSERT_EQ(0, symlink(m_strState.c_str(), strLink.c_str()));
  EXPECT_EQ("state directory " + strLink + " is a symbolic link; name the directory itself", OpenError(strLink));
  // A database, or a journal beside it, that is a link to a file elsewhere.
  std::string strVictim = m_strBase + "/victim";
  std::ofstream(strVictim) << "precious";
  // The files are checked before the database is created, so no faxsvc.db exists in the second
  // round; a missing file is passed over and the check gets to the linked log.
  for (const char* szName : {"faxsvc.db", "faxsvc.db-wal"}) {
    std::string strPlanted = m_strState + "/" + szName;
    ASSERT_EQ(0, symlink(strVictim.c_str(), strPlanted.c_str()));
    EXPECT_EQ("the store " + strPlanted + " is a symbolic link; the service does not use it", OpenError(m_strState));
    // Clears the name, so that the next round meets only its own link.
    ASSERT_EQ(0, unlink(strPlanted.c_str()));
  }
  // An image directory that is a link.
  rmdir((m_strState + "/images").c_str());
  // The refused opens above had already made the image directory, which had to go before a link
  // could take its name. The target is private to this user, so the link itself is the only ground
  // for refusal.
  ASSERT_EQ(0, mkdir((m_strBase + "/elsewhere").c_str(), 0700));
  ASSERT_EQ(0, symlink((m_strBase + "/elsewhere").c_str(), (m_strState + "/images").c_str()));
  EXPECT_EQ("image directory " + m_strState + "/images is a symbolic link; name the directory itself",
            OpenError(m_strState));
  std::ifstream victim(strVictim);
  std::string strContent;
  std::getline(victim, strContent);
  EXPECT_EQ("precious", strContent);
}

// Both stores live in one process, so the lock has to keep out a second holder there too, not just
// another process.
TEST_F(FaxStoreOpenRulesTest, OneStoreAtATimeHoldsTheDirectory) {
  CFaxStore first;
  ASSERT_TRUE(first.Open(m_strState)) << first.Error();
  EXPECT_EQ("cannot use the state directory " + m_strState + ": another fax service holds the lock " + m_strState +
                "/faxsvc.lock",
            OpenError(m_strState));
  // Closing must release the lock at once, without waiting for the store object to be destroyed.
  first.Close();
  CFaxStore second;
  EXPECT_TRUE(second.Open(m_strState)) << second.Error();
}

}  // namespace
}  // namespace faxsvc
