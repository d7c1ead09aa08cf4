// The real faxsvc with its state directory on a small tmpfs that the test
// fills: new work is refused with the disk's own error, reads go on, changes
// the disk cannot take wait and go in by themselves once there is room, and
// a start on the full disk serves what the store holds.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "service_protocol/fax_codes.h"
#include "service_protocol/protocol.h"
#include "service_protocol/service_link.h"
#include "faxsvc/store/fax_store.h"
#include "faxsvc_process.h"
#include "process_runner.h"
#include "small_file_system.h"
#include "zentar_output.h"

using namespace faxsvc;
using namespace service_protocol;

namespace {

constexpr int64_t kDiskBytes = 32 << 20;
// A number no local modem has: a virtual remote machine takes the call.
const char kRemote[] = "5550";

int64_t FileSize(const std::string& strPath) {
  struct stat info;
  return stat(strPath.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

class FullDiskE2eTest : public ::testing::Test {
 protected:
  FullDiskE2eTest() : m_disk(kDiskBytes) {}

  void SetUp() override {
    ASSERT_TRUE(m_disk.IsMounted()) << m_disk.Error();
    m_service.SetStateDirectory(m_disk.Path() + "/state");
  }

  void Start(std::vector<std::string> args = {}) {
    m_service.SetArgs(std::move(args));
    ASSERT_TRUE(m_service.Start()) << m_service.StartError();
    ListenAgain();
  }

  void ListenAgain() {
    m_listener.Disconnect();
    ASSERT_EQ(kHrOk, m_service.Connect(m_listener, "listener")) << m_listener.Error();
    ASSERT_EQ(kHrOk, m_listener.Get(kServerHandle, "Connect", {CValue::String("")}).hr);
    ASSERT_EQ(kHrOk, m_listener.Get(kServerHandle, "ListenToServerEvents", {CValue::Int32(3)}).hr);
  }

  ProcessResult Zentar(const std::vector<std::string>& args) {
    WriteFileBytes(m_work.File("cmd_window.txt"), "");
    std::vector<std::string> argv = {BuiltBinary("zentar")};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, m_work.Path(), "", {"ZENTAR_FAX_SERVICE=" + m_service.SocketPath(), "ZENTAR_SIMULATED_WINDOWS="});
  }

  static std::vector<std::string> SendArgs(const std::string& strNumber = "102") {
    return {"-op", "send", "-file", BuiltBinary("sample.tif"), "-number", strNumber};
  }

  // A send run that failed with the service's error.
  static std::string RefusedSend(const std::string& strError, const std::string& strNumber = "102") {
    return CommandLineEcho(BuiltBinary("zentar"), SendArgs(strNumber)) +
           "\n\n Submit a fax to Fax Service:\n  File        : " + BuiltBinary("sample.tif") +
           "\n  Phone number: " + strNumber + "\n\n\n ERROR: _com_error. HRESULT message is: " + strError + "\n" +
           kZentarClosing;
  }

  // The job ID a send run printed; empty, with the test failed, when it printed none.
  std::string Send(const std::string& strNumber = "102") {
    ProcessResult result = Zentar(SendArgs(strNumber));
    std::smatch match;
    static const std::regex jobLine("   Job id: ([0-9a-f]+) or ");
    if (result.nExitCode != 0 || !std::regex_search(result.strStdout, match, jobLine)) {
      ADD_FAILURE() << "the send failed:\n" << result.strStdout << m_service.Log();
      return "";
    }
    return match[1];
  }

  // Waits for the events of a job until one of the kind comes.
  bool HearOf(const std::string& strId, EEventKind eKind) {
    CEvent event;
    while (m_listener.WaitEvent(event, 20000))
      if (event.strJobId == strId && event.eKind == eKind) return true;
    return false;
  }

  // Once no commit came for a while the service truncates its log, and the
  // disk's every free byte is then the test's to take.
  void WaitForAnEmptyLog() {
    const std::string strWal = m_service.StateDirectory() + "/faxsvc.db-wal";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (FileSize(strWal) != 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(0, FileSize(strWal)) << "the log of the idle service was not truncated";
  }

  CSmallFileSystem m_disk;
  CFaxsvcProcess m_service;
  CServiceLink m_listener;
  CTempDir m_work;
};

TEST_F(FullDiskE2eTest, ASendIsRefusedReadsGoOnAcrossARestartAndASendWorksOnceThereIsRoom) {
  Start();
  std::string strFirst = Send();
  ASSERT_TRUE(HearOf(strFirst, EEventKind::kOutgoingJobRemoved)) << m_service.Log();
  const std::vector<std::string> query = {"-op", "query", "-queue", "sent", "-id", strFirst};
  ProcessResult queried = Zentar(query);
  ASSERT_EQ(0, queried.nExitCode) << queried.strStdout;
  WaitForAnEmptyLog();

  ASSERT_TRUE(m_disk.Fill()) << m_disk.FreeBytes() << " bytes left";
  ProcessResult refused = Zentar(SendArgs());
  EXPECT_EQ(RefusedSend("\"There is not enough space on the disk.\" (0x80070070)Cannot take the body: cannot write "
                        "the image: No space left on device"),
            refused.strStdout);
  EXPECT_EQ(1, refused.nExitCode);
  EXPECT_EQ(TranscriptBytesOf(refused.strStdout), ReadFileBytes(m_work.File("cmd_window.txt")));
  EXPECT_EQ(queried.strStdout, Zentar(query).strStdout) << "a read on the full disk";

  // Killed on the full disk, the service starts again on it and serves what it holds.
  m_service.Kill();
  ASSERT_TRUE(m_service.Start()) << m_service.StartError();
  EXPECT_EQ(queried.strStdout, Zentar(query).strStdout) << "a read after a start on the full disk";
  EXPECT_EQ(refused.strStdout, Zentar(SendArgs()).strStdout);

  // Room again: the next send works, without a restart.
  ListenAgain();
  m_disk.Free();
  std::string strLast = Send();
  EXPECT_TRUE(HearOf(strLast, EEventKind::kOutgoingJobRemoved)) << m_service.Log();
}

// An image directory the service may not write in is the platform's "access denied".
TEST_F(FullDiskE2eTest, ASendToADirectoryThatMayNotBeWrittenIsRefusedWithAccessDenied) {
  Start();
  const std::string strImages = m_service.StateDirectory() + "/images";
  ASSERT_TRUE(m_disk.SetImmutable(strImages, true)) << "the tmpfs takes no immutable flag: " << std::strerror(errno);
  ProcessResult refused = Zentar(SendArgs());
  ASSERT_TRUE(m_disk.SetImmutable(strImages, false));
  EXPECT_EQ(RefusedSend("\"Access is denied.\" (0x80070005)Cannot take the body: cannot create a temporary image: "
                        "Operation not permitted"),
            refused.strStdout);
  EXPECT_EQ(1, refused.nExitCode);
  EXPECT_FALSE(Send().empty());
}

TEST_F(FullDiskE2eTest, ChangesTheDiskCannotTakeWaitAndGoInByThemselvesOnceThereIsRoom) {
  // The fax goes to a remote machine, which keeps nothing on the disk, after
  // a long dialling: the disk fills meanwhile, and the fax's move to Sent
  // Items meets the full disk.
  Start({"--dial", "4000"});
  std::string strId = Send(kRemote);
  ASSERT_FALSE(strId.empty());
  // Sent Items does not hold it yet.
  const std::vector<std::string> query = {"-op", "query", "-queue", "sent", "-id", strId};
  ProcessResult queried = Zentar(query);
  WaitForAnEmptyLog();
  ASSERT_TRUE(m_disk.Fill()) << m_disk.FreeBytes() << " bytes left";

  // The call ends while the disk is full: its changes wait, and new work is refused.
  const std::string strWaiting = "Store: changes wait for the disk, and new work is refused: store: database or disk is full\n";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string strStatus;
  while (strStatus.find(strWaiting) == std::string::npos && std::chrono::steady_clock::now() < deadline)
    strStatus = m_service.Control({"status"}).strStdout;
  ASSERT_NE(std::string::npos, strStatus.find(strWaiting)) << strStatus << m_service.Log();
  ProcessResult refused = Zentar(SendArgs(kRemote));
  EXPECT_EQ(RefusedSend("\"There is not enough space on the disk.\" (0x80070070)The fax service takes no new work "
                        "until its disk takes the changes that wait: store: database or disk is full",
                        kRemote),
            refused.strStdout);
  EXPECT_EQ(1, refused.nExitCode);
  // Reads answer what the store holds: the fax is not in Sent Items before its move is stored.
  EXPECT_EQ(queried.strStdout, Zentar(query).strStdout);

  // Room again: nobody asks, and the waiting changes go in; what tells of them follows.
  m_disk.Free();
  EXPECT_TRUE(HearOf(strId, EEventKind::kOutgoingJobRemoved)) << m_service.Log();
  ProcessResult queriedAgain = Zentar(query);
  EXPECT_EQ(0, queriedAgain.nExitCode) << queriedAgain.strStdout;
  EXPECT_NE(queried.strStdout, queriedAgain.strStdout) << "Sent Items holds the fax now";
  EXPECT_EQ(std::string::npos, m_service.Control({"status"}).strStdout.find("Store: "));
  EXPECT_FALSE(Send(kRemote).empty());
}

// The store itself: groups the disk refuses wait in memory in their order,
// reads see what was committed, and a later batch writes them once there is room.
TEST(FullDiskStoreTest, GroupsTheDiskRefusesWaitInOrderAndCommitOnceThereIsRoom) {
  CSmallFileSystem disk(4 << 20);
  ASSERT_TRUE(disk.IsMounted()) << disk.Error();
  const std::string strState = disk.Path() + "/state";
  ASSERT_EQ(0, mkdir(strState.c_str(), 0700));
  CFaxStore store;
  ASSERT_TRUE(store.Open(strState)) << store.Error();
  ASSERT_TRUE(store.StartSyncer(std::chrono::hours(1))) << store.Error();
  CFaxJob first, second;
  first.m_nId = (uint64_t{1} << 56) + 1;
  second.m_nId = first.m_nId + 1;
  first.m_eFolder = second.m_eFolder = EFolder::kSentItems;
  // Rows larger than the log has room for.
  first.m_strNote.assign(200000, 'a');
  second.m_strNote.assign(200000, 'b');
  ASSERT_TRUE(disk.Fill());

  uint64_t nGroup = 0, nWaiting = 0;
  store.Groups().OpenBatch();
  ASSERT_TRUE(store.Jobs().Save(first)) << "a write the disk refuses is kept, not failed";
  EXPECT_FALSE(store.Groups().CommitBatch(&nWaiting));
  EXPECT_TRUE(store.Groups().HasUnwritten());
  EXPECT_EQ(ENOSPC, store.Groups().UnwrittenCause()) << store.Groups().UnwrittenError();
  EXPECT_NE(0u, nWaiting);
  store.Groups().OpenBatch();
  ASSERT_TRUE(store.Jobs().Delete(first.m_nId));
  ASSERT_TRUE(store.Jobs().Save(second));
  EXPECT_FALSE(store.Groups().CommitBatch(&nGroup));
  EXPECT_EQ(nWaiting, nGroup) << "the changes that wait become one group";
  CFaxJob read;
  bool bFound = true;
  ASSERT_TRUE(store.Jobs().Load(EFolder::kSentItems, second.m_nId, read, bFound)) << store.Error();
  EXPECT_FALSE(bFound) << "reads see what was committed";

  disk.Free();
  store.Groups().OpenBatch();
  EXPECT_TRUE(store.Groups().CommitBatch(&nGroup)) << store.Error();
  EXPECT_EQ(nWaiting, nGroup);
  EXPECT_FALSE(store.Groups().HasUnwritten());
  store.Close();
  ASSERT_TRUE(store.Open(strState)) << store.Error();
  ASSERT_TRUE(store.Jobs().Load(EFolder::kSentItems, first.m_nId, read, bFound));
  EXPECT_FALSE(bFound) << "the deletion came after the save";
  ASSERT_TRUE(store.Jobs().Load(EFolder::kSentItems, second.m_nId, read, bFound));
  EXPECT_TRUE(bFound);
  EXPECT_EQ(second.m_strNote, read.m_strNote);
}

}  // namespace
