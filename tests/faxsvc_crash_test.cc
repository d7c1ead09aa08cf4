// The real faxsvc killed with SIGKILL at random points of a scenario that
// submits faxes to a local line and to a remote machine and receives calls
// from remote machines, restarted on the same state each time. A kill point
// is a random count of queue events, so the kills fall on every step:
// submission, dialing, pages, reception, routing, the moves to the archives.
// Some rounds fill the state directory's small file system first and kill
// the service while the disk is full (the next start is on the full disk,
// and must serve reads and refuse new work with the disk's error); some kill
// it as a checkpoint starts writing the log's pages into the database.
// Afterwards every acknowledged fax must be found exactly once where it
// belongs, nothing may be stuck, and the store and its images must agree.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "service_protocol/fax_codes.h"
#include "service_protocol/service_link.h"
#include "faxsvc/records/fax_job.h"
#include "faxsvc/store/fax_store.h"
#include "faxsvc_process.h"
#include "small_file_system.h"

using namespace faxsvc;
using namespace service_protocol;

namespace {

constexpr int kKills = 60;
// Room for every fax of the run and its store, with some to spare.
constexpr int64_t kDiskBytes = 256 << 20;

// How a round ends.
enum class EKill {
  kAfterEvents,
  // The disk fills after the events, and the kill comes while it is full.
  kOnAFullDisk,
  // The submitter stops after a few faxes; once the service is idle a
  // checkpoint writes the log into the database, and the kill comes as the
  // database file changes.
  kInACheckpoint,
};

int64_t FileSize(const std::string& strPath) {
  struct stat info;
  return stat(strPath.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

// When a file was last written, in nanoseconds.
int64_t WriteTime(const std::string& strPath) {
  struct stat info;
  if (stat(strPath.c_str(), &info) != 0) return -1;
  return static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

// One submission as the client saw it.
struct CSubmitted {
  std::string strTSID;
  std::string strNumber;
  std::vector<std::string> ids;
  bool bAcknowledged = false;
};

int32_t Handle(CServiceLink& client, uint32_t nObject, const std::string& strMember, std::vector<CValue> args,
               uint32_t& nHandle) {
  CReply reply = client.Get(nObject, strMember, std::move(args));
  if (reply.hr == kHrOk && reply.values.size() == 1 && reply.values[0].Type() == EValueType::kHandle)
    nHandle = reply.values[0].AsHandle();
  return reply.hr;
}

// Submits one fax with its own sender TSID, which the receiving side keeps,
// so each Inbox message names the submission it came from. False once the
// connection is gone.
bool SubmitOne(CServiceLink& client, CSubmitted& submitted) {
  uint32_t nDocument = 0, nRecipients = 0, nSender = 0, nAdded = 0;
  if (Handle(client, kServerHandle, "CreateDocument", {}, nDocument) != kHrOk) return false;
  if (client.Put(nDocument, "Body", CValue::String("sample.tif")).hr != kHrOk) return false;
  if (Handle(client, nDocument, "Sender", {}, nSender) != kHrOk) return false;
  if (client.Put(nSender, "TSID", CValue::String(submitted.strTSID)).hr != kHrOk) return false;
  if (Handle(client, nDocument, "Recipients", {}, nRecipients) != kHrOk) return false;
  if (Handle(client, nRecipients, "Add", {CValue::String(submitted.strNumber), CValue()}, nAdded) != kHrOk) return false;
  CUniqueFd body(open(BuiltBinary("sample.tif").c_str(), O_RDONLY | O_CLOEXEC));
  CReply reply = client.Get(nDocument, "ConnectedSubmit", {CValue::Fd(std::move(body))});
  for (uint32_t nHandle : {nAdded, nRecipients, nSender, nDocument}) client.Release(nHandle);
  if (reply.hr != kHrOk) return false;
  if (reply.values.size() != 1 || reply.values[0].Type() != EValueType::kStringArray) return false;
  submitted.ids = reply.values[0].AsStringArray();
  submitted.bAcknowledged = true;
  return true;
}

std::string IntegrityCheck(const std::string& strDatabase) {
  sqlite3* pDb = nullptr;
  std::string strResult = "cannot open";
  if (sqlite3_open_v2(strDatabase.c_str(), &pDb, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* pStatement = nullptr;
    if (sqlite3_prepare_v2(pDb, "PRAGMA integrity_check", -1, &pStatement, nullptr) == SQLITE_OK &&
        sqlite3_step(pStatement) == SQLITE_ROW)
      strResult = reinterpret_cast<const char*>(sqlite3_column_text(pStatement, 0));
    sqlite3_finalize(pStatement);
  }
  sqlite3_close(pDb);
  return strResult;
}

class FaxsvcCrashTest : public ::testing::Test {
 protected:
  // Fast timing; only modem 1 sends, so the two receiving lines are never
  // busy with a call of their own and no try fails.
  FaxsvcCrashTest()
      : m_disk(kDiskBytes), m_service({"--dial", "1", "--ring", "1", "--pace", "0", "--route", "1", "--minute", "1"}) {
    m_service.SetStateDirectory(m_disk.Path() + "/state");
  }

  void SetUpDevices() {
    for (std::vector<std::string> words :
         {std::vector<std::string>{"device", "set", "102", "--send", "off"},
          std::vector<std::string>{"device", "add", "--name", "Virtual Fax Modem 3", "--line", "103", "--send", "off"}}) {
      ProcessResult result = m_service.Control(words);
      ASSERT_EQ(0, result.nExitCode) << result.strStderr;
    }
  }

  // One round: a submitter keeps submitting while the main thread counts the
  // queue events and kills the service after nEvents of them.
  void RunUntilKilled(int nRound, int nEvents, EKill eKill, std::mt19937& random) {
    std::mutex mutex;
    // A checkpoint round submits a few faxes only, so that the service goes idle.
    int nSubmissions = eKill == EKill::kInACheckpoint ? nEvents % 8 + 1 : -1;
    std::thread submitter([&] {
      CServiceLink client;
      if (m_service.Connect(client, "submitter") != kHrOk) return;
      if (client.Get(kServerHandle, "Connect", {CValue::String("")}).hr != kHrOk) return;
      for (int n = 0; n != nSubmissions; ++n) {
        CSubmitted submitted;
        submitted.strTSID = "r" + std::to_string(nRound) + "-" + std::to_string(n);
        submitted.strNumber = n % 3 == 2 ? "555" : "102";
        bool bGoOn = SubmitOne(client, submitted);
        std::lock_guard<std::mutex> lock(mutex);
        m_submitted.push_back(submitted);
        if (!bGoOn) return;
      }
    });
    CServiceLink listener;
    bool bListening = m_service.Connect(listener, "listener") == kHrOk &&
                      listener.Get(kServerHandle, "Connect", {CValue::String("")}).hr == kHrOk &&
                      listener.Get(kServerHandle, "ListenToServerEvents", {CValue::Int32(3)}).hr == kHrOk;
    if (bListening && nRound % 4 == 0) {
      // A remote machine calls line 103 as well.
      CUniqueFd image(open(BuiltBinary("sample.tif").c_str(), O_RDONLY | O_CLOEXEC));
      std::vector<std::string> words = {"call", "--to", "103", "--tsid", "call-" + std::to_string(nRound)};
      CReply reply = listener.Get(kControlHandle, "Command", {CValue::StringArray(words), CValue::Fd(std::move(image))});
      if (reply.hr == kHrOk) ++m_nCalls;
    }
    CEvent event;
    if (eKill == EKill::kInACheckpoint) {
      // As soon as the database file is written: only a checkpoint writes it.
      const std::string strDb = m_service.StateDirectory() + "/faxsvc.db";
      int64_t nWritten = WriteTime(strDb);
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (WriteTime(strDb) == nWritten && std::chrono::steady_clock::now() < deadline) {
      }
      bool bChanged = WriteTime(strDb) != nWritten;
      m_service.Kill();
      EXPECT_TRUE(bChanged) << "round " << nRound << ": no checkpoint of the idle service";
      if (bChanged) ++m_nCheckpointKills;
      if (FileSize(m_service.StateDirectory() + "/faxsvc.db-wal") > 0) ++m_nKillsBeforeTruncation;
      submitter.join();
      return;
    }
    for (int i = 0; bListening && i < nEvents && listener.WaitEvent(event, 10000); ++i) {
    }
    if (eKill == EKill::kOnAFullDisk) {
      EXPECT_TRUE(m_disk.Fill()) << m_disk.FreeBytes() << " bytes left";
      // A random moment of the episode.
      std::this_thread::sleep_for(std::chrono::milliseconds(random() % 300));
      ++m_nFullDiskKills;
    }
    m_service.Kill();
    submitter.join();
  }

  // A start on the full disk: reads are served, and new work is refused
  // with the disk's error, until the disk has room again.
  void StartOnTheFullDisk(int nRound) {
    ASSERT_TRUE(m_service.Start()) << "start " << nRound << " on the full disk: " << m_service.StartError();
    // The start removes what a cut-off run left, which gives room back.
    EXPECT_TRUE(m_disk.Fill()) << m_disk.FreeBytes() << " bytes left";
    CServiceLink client;
    ASSERT_EQ(kHrOk, m_service.Connect(client, "reader"));
    ASSERT_EQ(kHrOk, client.Get(kServerHandle, "Connect", {CValue::String("")}).hr);
    uint32_t nFolders = 0, nSentItems = 0, nMessages = 0;
    ASSERT_EQ(kHrOk, Handle(client, kServerHandle, "Folders", {}, nFolders));
    ASSERT_EQ(kHrOk, Handle(client, nFolders, "OutgoingArchive", {}, nSentItems));
    EXPECT_EQ(kHrOk, Handle(client, nSentItems, "GetMessages", {}, nMessages));
    uint32_t nDocument = 0, nRecipients = 0, nAdded = 0;
    ASSERT_EQ(kHrOk, Handle(client, kServerHandle, "CreateDocument", {}, nDocument));
    ASSERT_EQ(kHrOk, Handle(client, nDocument, "Recipients", {}, nRecipients));
    ASSERT_EQ(kHrOk, Handle(client, nRecipients, "Add", {CValue::String("102"), CValue()}, nAdded));
    CUniqueFd body(open(BuiltBinary("sample.tif").c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_EQ(kHrDiskFull, client.Get(nDocument, "ConnectedSubmit", {CValue::Fd(std::move(body))}).hr);
    m_disk.Free();
  }

  // After the last kill: a clean run until every job is through.
  void RunToTheEnd() {
    ASSERT_TRUE(m_service.Start()) << m_service.StartError();
    CServiceLink client;
    ASSERT_EQ(kHrOk, m_service.Connect(client, "checker"));
    ASSERT_EQ(kHrOk, client.Get(kServerHandle, "Connect", {CValue::String("")}).hr);
    ASSERT_EQ(kHrOk, client.Get(kServerHandle, "ListenToServerEvents", {CValue::Int32(3)}).hr);
    uint32_t nFolders = 0, nOutbox = 0, nIncoming = 0;
    ASSERT_EQ(kHrOk, Handle(client, kServerHandle, "Folders", {}, nFolders));
    ASSERT_EQ(kHrOk, Handle(client, nFolders, "OutgoingQueue", {}, nOutbox));
    ASSERT_EQ(kHrOk, Handle(client, nFolders, "IncomingQueue", {}, nIncoming));
    auto busy = [&] {
      // Jobs on their way: anything in the Outbox, a reception or routing in the Incoming queue.
      uint32_t nJobs = 0;
      if (Handle(client, nOutbox, "GetJobs", {}, nJobs) != kHrOk) return true;
      CReply count = client.Get(nJobs, "Count");
      client.Release(nJobs);
      if (count.values.empty() || count.values[0].AsInt32() != 0) return true;
      if (Handle(client, nIncoming, "GetJobs", {}, nJobs) != kHrOk) return true;
      count = client.Get(nJobs, "Count");
      bool bBusy = false;
      for (int32_t i = 1; !count.values.empty() && i <= count.values[0].AsInt32(); ++i) {
        uint32_t nJob = 0;
        Handle(client, nJobs, "Item", {CValue::Int32(i)}, nJob);
        CReply status = client.Get(nJob, "Status");
        bBusy = bBusy || status.values.empty() || status.values[0].AsInt32() != kJobFailed;
        client.Release(nJob);
      }
      client.Release(nJobs);
      return bBusy;
    };
    // A fax whose receiver found the disk full used up its retries there;
    // the user would try it again, and so does the check.
    uint32_t nJobs = 0;
    ASSERT_EQ(kHrOk, Handle(client, nOutbox, "GetJobs", {}, nJobs));
    CReply count = client.Get(nJobs, "Count");
    for (int32_t i = 1; !count.values.empty() && i <= count.values[0].AsInt32(); ++i) {
      uint32_t nJob = 0;
      Handle(client, nJobs, "Item", {CValue::Int32(i)}, nJob);
      CReply status = client.Get(nJob, "Status");
      if (!status.values.empty() && status.values[0].AsInt32() == kJobRetriesExceeded) {
        EXPECT_EQ(kHrOk, client.Get(nJob, "Restart").hr);
        ++m_nRestarted;
      }
      client.Release(nJob);
    }
    client.Release(nJobs);
    CEvent event;
    while (busy())
      if (!client.WaitEvent(event, 15000)) break;
    ASSERT_FALSE(busy()) << "jobs stay on their way:\n" << m_service.Control({"status"}).strStdout;
    client.Disconnect();
    ASSERT_EQ(0, m_service.Stop());
  }

  CSmallFileSystem m_disk;
  CFaxsvcProcess m_service;
  std::vector<CSubmitted> m_submitted;
  int m_nCalls = 0;
  int m_nFullDiskKills = 0;
  int m_nRestarted = 0;
  int m_nCheckpointKills = 0;
  int m_nKillsBeforeTruncation = 0;
};

TEST_F(FaxsvcCrashTest, KilledAtRandomPointsTheServiceLosesAndDoublesNothing) {
  ASSERT_TRUE(m_disk.IsMounted()) << m_disk.Error();
  ASSERT_TRUE(m_service.Start()) << m_service.StartError();
  SetUpDevices();
  unsigned nSeed = std::random_device()();
  std::mt19937 random(nSeed);
  auto start = std::chrono::steady_clock::now();
  EKill eLast = EKill::kAfterEvents;
  for (int nRound = 0; nRound < kKills; ++nRound) {
    if (nRound > 0 && eLast == EKill::kOnAFullDisk) {
      StartOnTheFullDisk(nRound);
      if (HasFatalFailure()) return;
    } else if (nRound > 0) {
      ASSERT_TRUE(m_service.Start()) << "restart " << nRound << ": " << m_service.StartError();
    }
    eLast = nRound % 6 == 2 ? EKill::kOnAFullDisk : nRound % 6 == 4 ? EKill::kInACheckpoint : EKill::kAfterEvents;
    RunUntilKilled(nRound, static_cast<int>(random() % 60) + 1, eLast, random);
  }
  RunToTheEnd();
  double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  CFaxStore store;
  ASSERT_TRUE(store.Open(m_service.StateDirectory())) << store.Error();
  std::map<EFolder, std::vector<CFaxJob>> folders;
  for (EFolder eFolder : {EFolder::kOutbox, EFolder::kIncoming, EFolder::kSentItems, EFolder::kInbox})
    ASSERT_TRUE(store.Jobs().LoadFolder(eFolder, folders[eFolder]));
  std::map<std::string, int> sentById, inboxByTsid;
  auto count = [](const std::map<std::string, int>& counts, const std::string& strKey) {
    auto it = counts.find(strKey);
    return it != counts.end() ? it->second : 0;
  };
  for (const CFaxJob& job : folders[EFolder::kSentItems]) ++sentById[IdToText(job.m_nId)];
  for (const CFaxJob& job : folders[EFolder::kInbox]) ++inboxByTsid[job.m_strTSID];
  EXPECT_TRUE(folders[EFolder::kOutbox].empty()) << "a job is stuck in the Outbox";
  int nAcknowledged = 0, nUnacknowledgedKept = 0;
  for (const CSubmitted& submitted : m_submitted) {
    SCOPED_TRACE("submission " + submitted.strTSID + " to " + submitted.strNumber);
    if (submitted.bAcknowledged) {
      ++nAcknowledged;
      ASSERT_EQ(1u, submitted.ids.size());
      EXPECT_EQ(1, count(sentById, submitted.ids[0])) << "an acknowledged fax is in Sent Items once";
      if (submitted.strNumber == "102") {
        EXPECT_EQ(1, count(inboxByTsid, submitted.strTSID)) << "and in the Inbox once";
      }
    } else {
      // Cut off before its answer: it may have been stored, but once at most.
      int nInbox = count(inboxByTsid, submitted.strTSID);
      EXPECT_LE(nInbox, 1);
      nUnacknowledgedKept += nInbox;
    }
  }
  for (const auto& entry : inboxByTsid) {
    EXPECT_EQ(1, entry.second) << "TSID " << entry.first << " in the Inbox";
  }
  int nCutOffReceptions = 0;
  for (const CFaxJob& job : folders[EFolder::kIncoming]) {
    EXPECT_EQ(kJobFailed, job.m_nStatus) << IdToText(job.m_nId) << " stays in the Incoming queue";
    ++nCutOffReceptions;
  }
  EXPECT_EQ("ok", IntegrityCheck(m_service.StateDirectory() + "/faxsvc.db"));
  std::set<std::string> referenced, missing;
  ASSERT_TRUE(store.Jobs().ReferencedImages(referenced));
  for (const std::string& strName : referenced)
    if (store.Images().Size(strName) < 0) missing.insert(strName);
  EXPECT_TRUE(missing.empty()) << missing.size() << " images are missing, the first "
                               << (missing.empty() ? "" : *missing.begin());
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(m_service.StateDirectory() + "/images"))
    files.insert(entry.path().filename().string());
  for (const std::string& strName : files) {
    EXPECT_EQ(1u, referenced.count(strName)) << strName << " is orphaned";
  }

  std::printf("[ crash    ] %d kills (seed %u) in %.1f s, %d of them on a full disk and %d as a checkpoint began "
              "(%d before it emptied the log): %d acknowledged faxes, %d cut off before their answer "
              "(%d of them arrived), %d remote calls, %zu in Sent Items, %zu in the Inbox, %d cut-off receptions, "
              "%d faxes tried again after their retries ran out on the full disk\n",
              kKills, nSeed, dSeconds, m_nFullDiskKills, m_nCheckpointKills, m_nKillsBeforeTruncation, nAcknowledged,
              static_cast<int>(m_submitted.size()) - nAcknowledged, nUnacknowledgedKept, m_nCalls,
              folders[EFolder::kSentItems].size(), folders[EFolder::kInbox].size(), nCutOffReceptions, m_nRestarted);
}

}  // namespace
