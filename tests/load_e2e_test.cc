// 32 zentar processes at once against one faxsvc for a few seconds, each
// doing the operations in turn (send, status, query, delete, wait), while
// listeners hear every queue event. No run may fail but a deletion that
// another client's deletion of the same fax beat, and then only with the
// texts such a deletion prints; every listener, the waits among them, must
// hear the same events in the same order, and the service's memory and the
// store's log must stay bounded. The figures are printed; no speed is asked for.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "event_lines.h"
#include "service_protocol/fax_codes.h"
#include "service_protocol/protocol.h"
#include "service_protocol/service_link.h"
#include "faxsvc/store/store_syncer.h"
#include "faxsvc_process.h"
#include "platform/fake/fake_environment.h"
#include "process_runner.h"
#include "reports/report_value_format.h"
#include "running_process.h"
#include "zentar_output.h"

using namespace faxsvc;
using namespace service_protocol;

namespace {

constexpr int kClients = 32;
constexpr int kListeners = 4;
constexpr auto kLoadTime = std::chrono::seconds(3);
// Every call to this number is busy, so a fax to it stays in the Outbox
// (retrying, then out of retries) until it is deleted: the job a wait run
// waits for. It takes a modem only for its dialling.
const char kBusy[] = "777";

// A figure of /proc/PID/status in kB ("VmRSS", "VmHWM").
long MemoryKb(pid_t pid, const std::string& strField) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string strLine;
  while (std::getline(status, strLine))
    if (strLine.rfind(strField + ":", 0) == 0) return std::stol(strLine.substr(strField.size() + 1));
  return -1;
}

int64_t FileSize(const std::string& strPath) {
  struct stat info;
  return stat(strPath.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
}

// A job or message comes with its snapshot after the handle.
uint32_t Handle(const CReply& reply) {
  return reply.hr == kHrOk && !reply.values.empty() && reply.values[0].Type() == EValueType::kHandle
             ? reply.values[0].AsHandle()
             : 0;
}

// A connection that hears both queues on a thread of its own until it is
// told to stop and one more event comes.
class CListener {
 public:
  bool Open(const CFaxsvcProcess& service) {
    if (service.Connect(m_link, "listener") != kHrOk) return false;
    return m_link.Get(kServerHandle, "Connect", {CValue::String("")}).hr == kHrOk &&
           m_link.Get(kServerHandle, "ListenToServerEvents", {CValue::Int32(3)}).hr == kHrOk;
  }
  /// onEvent, when given, sees each event under the mutex.
  void Run(std::mutex& mutex, std::condition_variable& heard, const std::atomic<bool>& bStop,
           std::function<void(const CEvent&)> onEvent = {}) {
    m_thread = std::thread([&, onEvent] {
      CEvent event;
      while (!bStop && m_link.WaitEvent(event, -1)) {
        std::lock_guard<std::mutex> lock(mutex);
        m_events.push_back(event);
        if (onEvent) onEvent(event);
        heard.notify_all();
      }
    });
  }
  void Join() { m_thread.join(); }
  // Guarded by the mutex given to Run.
  const std::vector<CEvent>& Events() const { return m_events; }

 private:
  CServiceLink m_link;
  std::vector<CEvent> m_events;
  std::thread m_thread;
};

// The IDs of faxes that reached Sent Items, as a listener heard them go
// there. Each is handed to two deleters, so that deletions of one fax race.
class CSentFaxes {
 public:
  void Add(const std::string& strId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ids.emplace_back(strId, 0);
  }
  /// An ID for a deleter; empty when there is none yet.
  std::string Take() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_ids.empty()) return "";
    std::string strId = m_ids.front().first;
    if (++m_ids.front().second == 2) m_ids.pop_front();
    return strId;
  }

 private:
  std::mutex m_mutex;
  std::deque<std::pair<std::string, int>> m_ids;
};

struct CFigures {
  std::map<std::string, int> calls;
  std::vector<std::string> failures;
  /// Per ID of Sent Items a deletion run was given: how many of its runs deleted it.
  std::map<std::string, int> sentDeletions;
  /// Deletions another deletion of the same fax beat: before they looked
  /// the fax up, and between the lookup and the deletion.
  int nBeatenBeforeLookup = 0;
  int nBeatenAfterLookup = 0;
  /// What each wait run printed for the events it heard.
  std::vector<std::string> waitLines;
};

std::string HexFormOf(const std::string& strId) {
  std::wstring strHex(strId.begin(), strId.end());
  DecimalIdToHex(strHex);
  return std::string(strHex.begin(), strHex.end());
}

std::string Framed(const std::vector<std::string>& args, const std::string& strOutput) {
  return CommandLineEcho(BuiltBinary("zentar"), args) + strOutput + kZentarClosing;
}

// The delete run's heading of one folder, which for the outgoing folders
// shows the ID's hexadecimal reading too.
std::string DeletingHeading(const char* szFolder, const std::string& strId) {
  bool bOutgoing = std::string(szFolder).find("Outgoing") == 0;
  return std::string("  Deleting ") + szFolder + " " + strId + (bOutgoing ? " or " + HexFormOf(strId) : "") + ":\n";
}

// A delete run of an ID no folder holds: the four tries, in the order that
// looks in Sent Items first.
std::string NotFoundAnywhere(const std::string& strId) {
  return DeletingHeading("Outgoing Archive", strId) + DeletingHeading("Outgoing Queue", strId) +
         DeletingHeading("Incoming Queue", strId) + DeletingHeading("Incoming Archive", strId);
}

// One client's runs until the deadline: send, ask for the status of what it
// sent, query the folders, delete (a fax of Sent Items or an ID nobody has),
// wait for a fax to leave the Outbox, and again. roundDone is called once
// it has done each of them.
class CLoadClient {
 public:
  CLoadClient(int nClient, const std::string& strSocket, CSentFaxes& sentFaxes, CFigures& figures)
      : m_nClient(nClient),
        m_environment{"ZENTAR_FAX_SERVICE=" + strSocket, "ZENTAR_SIMULATED_WINDOWS="},
        m_sentFaxes(sentFaxes),
        m_figures(figures) {}

  void Run(std::chrono::steady_clock::time_point deadline, const std::function<void()>& roundDone) {
    // Every client does each operation at least once, a deletion of a fax
    // of Sent Items among them, however slow the machine.
    int nRuns = 0;
    bool bDeletedSent = false;
    for (int nTurn = m_nClient; nRuns < 5 || !bDeletedSent || std::chrono::steady_clock::now() < deadline;
         ++nTurn) {
      switch (nTurn % 5) {
        case 0: Send(nTurn % 2 ? "102" : "5550" + std::to_string(m_nClient)); break;
        case 1:
          if (m_strSent.empty()) continue;
          Status();
          break;
        case 2: Query(nTurn); break;
        case 3:
          if (nTurn / 5 % 2 == 0 || !DeleteSent()) DeleteUnknown(nTurn);
          else bDeletedSent = true;
          break;
        default: Wait(); break;
      }
      if (++nRuns == 5) roundDone();
    }
  }

 private:
  ProcessResult Zentar(const std::string& strOperation, const std::vector<std::string>& args,
                       const std::string& strStdin = "") {
    std::vector<std::string> argv = {BuiltBinary("zentar")};
    argv.insert(argv.end(), args.begin(), args.end());
    WriteFileBytes(m_work.File("cmd_window.txt"), "");
    ++m_figures.calls[strOperation];
    return RunProcess(argv, m_work.Path(), strStdin, m_environment);
  }
  void Fail(const std::string& strOperation, const ProcessResult& result, const std::string& strWhy = "") {
    m_figures.failures.push_back("client " + std::to_string(m_nClient) + " " + strOperation + " (exit " +
                                 std::to_string(result.nExitCode) + ")" + strWhy + ":\n" + result.strStdout +
                                 result.strStderr);
  }
  static bool Failed(const ProcessResult& result) {
    return result.nExitCode != 0 || result.strStdout.find(" ERROR: ") != std::string::npos;
  }
  // The ID of the run's job, empty (and a failure) when it printed none.
  std::string Send(const std::string& strNumber) {
    ProcessResult result = Zentar("send", {"-op", "send", "-file", BuiltBinary("sample.tif"), "-number", strNumber});
    static const std::regex jobLine("   Job id: ([0-9a-f]+)");
    std::smatch match;
    if (Failed(result) || !std::regex_search(result.strStdout, match, jobLine)) {
      Fail("send", result);
      return "";
    }
    if (strNumber != kBusy) {
      m_strSent = result.strStdout;
      m_strLastId = match[1];
    }
    return match[1];
  }
  void Status() {
    ProcessResult result = Zentar("status", {"-op", "status", "-queue", "outbox", "-queue", "sent", "-cin"}, m_strSent);
    // A job still waiting has no status code and so no line; the table is
    // whole all the same.
    if (Failed(result) || result.strStdout.find("number of failures : ") == std::string::npos) Fail("status", result);
  }
  void Query(int nTurn) {
    std::vector<std::string> args = {"-op", "query", "-queue", "inbox"};
    if (!m_strLastId.empty() && nTurn % 2)
      args = {"-op", "query", "-queue", "outbox", "-queue", "sent", "-id", m_strLastId};
    ProcessResult result = Zentar("query", args);
    if (Failed(result)) Fail("query", result);
  }
  // A fax of Sent Items, which another client may delete at the same time;
  // false when no fax has reached Sent Items yet.
  bool DeleteSent() {
    std::string strId = m_sentFaxes.Take();
    if (strId.empty()) return false;
    const std::vector<std::string> args = {"-op", "delete", "-id", strId};
    ProcessResult result = Zentar("delete", args);
    const std::string strHeading = "\nDeleting faxes:\n" + DeletingHeading("Outgoing Archive", strId);
    int& nDeleted = m_figures.sentDeletions[strId];
    if (result.nExitCode == 0 && result.strStdout == Framed(args, strHeading + "    Outgoing message Id: " + strId +
                                                                      " was deleted\n")) {
      ++nDeleted;
    } else if (result.nExitCode == 0 &&
               result.strStdout == Framed(args, "\nDeleting faxes:\n" + NotFoundAnywhere(strId))) {
      // The other deletion came first, before this one looked the fax up
      ++m_figures.nBeatenBeforeLookup;
    } else if (result.nExitCode == 1 &&
               result.strStdout == Framed(args, strHeading + "\n ERROR: _com_error. HRESULT message is: \"IDispatch "
                                                             "error #6497\" (0x80041b61)The Sent Items folder holds "
                                                             "no message " + strId + "\n")) {
      // or between the lookup and the deletion.
      ++m_figures.nBeatenAfterLookup;
    } else {
      Fail("delete", result);
    }
    return true;
  }
  void DeleteUnknown(int nTurn) {
    // Decimal, below every ID the service gives, and so is its hexadecimal reading.
    const std::string strId = std::to_string(m_nClient * 100000 + nTurn);
    const std::vector<std::string> args = {"-op", "delete", "-id", strId};
    ProcessResult result = Zentar("delete", args);
    if (result.nExitCode != 0 || result.strStdout != Framed(args, "\nDeleting faxes:\n" + NotFoundAnywhere(strId)))
      Fail("delete", result, " of an unknown ID");
  }
  // A wait for a fax to a busy number, which ends when this client
  // deletes the fax from the Outbox.
  void Wait() {
    const std::string strId = Send(kBusy);
    if (strId.empty()) return;
    const std::vector<std::string> waitArgs = {"-op", "wait", "-id", strId};
    std::vector<std::string> argv = {BuiltBinary("zentar")};
    argv.insert(argv.end(), waitArgs.begin(), waitArgs.end());
    WriteFileBytes(m_work.File("cmd_window.txt"), "");
    ++m_figures.calls["wait"];
    CRunningProcess wait(argv, m_work.Path(), "", m_environment);
    const std::string strHeading = "\nWaiting for the Fax Server events:\nTime-out value: 60 seconds.\n";
    if (!wait.WaitForOutput(strHeading)) {
      ProcessResult result = wait.Finish();
      Fail("wait", result, " did not listen");
      return;
    }
    const std::vector<std::string> deleteArgs = {"-op", "delete", "-id", strId};
    ProcessResult deleted = Zentar("delete", deleteArgs);
    if (deleted.nExitCode != 0 ||
        deleted.strStdout != Framed(deleteArgs, "\nDeleting faxes:\n" + DeletingHeading("Outgoing Archive", strId) +
                                                    DeletingHeading("Outgoing Queue", strId) +
                                                    "    Outgoing job Id: " + strId + " was deleted\n"))
      Fail("delete", deleted, " of a job of the Outbox");
    ProcessResult result = wait.Finish();
    const std::string strFront = CommandLineEcho(BuiltBinary("zentar"), waitArgs) + strHeading;
    const std::string strEnd = "Outgoing job " + strId + " was removed\n" + kZentarClosing;
    const std::string& strOut = result.strStdout;
    if (result.nExitCode != 0 || strOut.rfind(strFront, 0) != 0 || strOut.size() < strFront.size() + strEnd.size() ||
        strOut.compare(strOut.size() - strEnd.size(), strEnd.size(), strEnd) != 0) {
      Fail("wait", result);
      return;
    }
    m_figures.waitLines.push_back(
        strOut.substr(strFront.size(), strOut.size() - strFront.size() - kZentarClosing.size()));
  }

  const int m_nClient;
  const std::vector<std::string> m_environment;
  CSentFaxes& m_sentFaxes;
  CFigures& m_figures;
  CTempDir m_work;
  // The output of the last send to a fax machine, and its ID.
  std::string m_strSent, m_strLastId;
};

// The lines zentar's wait prints for an event.
std::string WaitLines(const CEvent& event) {
  CEventRecord record;
  record.dispid = static_cast<DISPID>(event.eKind);
  record.strJobId = std::wstring(event.strJobId.begin(), event.strJobId.end());
  record.bHasStatus = event.bHasStatus;
  record.lStatus = event.nStatus;
  record.lExtendedStatusCode = event.nExtendedStatusCode;
  record.strExtendedStatus = std::wstring(event.strExtendedStatus.begin(), event.strExtendedStatus.end());
  record.lCurrentPage = event.nCurrentPage;
  return EventLines(record);
}

// Whether a wait printed the lines of a run of consecutive events that a
// listener heard.
bool HeardInOrder(const std::vector<CEvent>& events, const std::string& strWaitLines) {
  std::string strAll;
  std::set<size_t> starts;
  for (const CEvent& event : events) {
    starts.insert(strAll.size());
    strAll += WaitLines(event);
  }
  for (size_t nAt = strAll.find(strWaitLines); nAt != std::string::npos; nAt = strAll.find(strWaitLines, nAt + 1))
    if (starts.count(nAt) != 0) return true;
  return false;
}

// Each job's events in an order a job can live: added first, removed last.
std::string CheckJobOrder(const std::vector<CEvent>& events) {
  std::map<std::string, int> state;  // 1 added, 2 removed
  for (const CEvent& event : events) {
    int& nState = state[event.strJobId];
    bool bAdded = event.eKind == EEventKind::kOutgoingJobAdded || event.eKind == EEventKind::kIncomingJobAdded;
    bool bRemoved = event.eKind == EEventKind::kOutgoingJobRemoved || event.eKind == EEventKind::kIncomingJobRemoved;
    if (nState == 2) return "an event of job " + event.strJobId + " after it was removed";
    if (bAdded && nState != 0) return "job " + event.strJobId + " added twice";
    if (!bAdded && nState == 0) return "an event of job " + event.strJobId + " before it was added";
    nState = bRemoved ? 2 : 1;
  }
  return "";
}

TEST(LoadTest, ThirtyTwoClientsAtOnceForAFewSeconds) {
  // Calls as fast as the machine allows, so that faxes reach Sent Items while
  // the clients run and can be deleted there.
  CFaxsvcProcess service({"--dial", "1", "--ring", "1", "--pace", "0", "--route", "1"});
  {
    // Under AddressSanitizer freed memory waits in a quarantine of up to
    // 256 MB before it is used again, which the memory figures would take
    // for growth; a small one leaves them the service's own.
    const char* szAsanOptions = std::getenv("ASAN_OPTIONS");
    std::string strAsanOptions = std::string(szAsanOptions != nullptr ? szAsanOptions : "") + ":quarantine_size_mb=16";
    CScopedEnvironment asanOptions("ASAN_OPTIONS", strAsanOptions.c_str());
    ASSERT_TRUE(service.Start()) << service.StartError();
  }
  ASSERT_EQ(0, service.Control({"line", kBusy, "busy"}).nExitCode);
  std::mutex mutex;
  std::condition_variable heard;
  std::atomic<bool> bStop{false};
  std::vector<std::unique_ptr<CListener>> listeners;
  for (int i = 0; i < kListeners; ++i) {
    listeners.push_back(std::make_unique<CListener>());
    ASSERT_TRUE(listeners.back()->Open(service));
  }
  // The first listener tells the deleters which faxes reached Sent Items:
  // those that left the Outbox completed.
  CSentFaxes sentFaxes;
  std::map<std::string, int32_t> lastStatus;
  listeners[0]->Run(mutex, heard, bStop, [&](const CEvent& event) {
    if (event.eKind == EEventKind::kOutgoingJobChanged) lastStatus[event.strJobId] = event.nStatus;
    if (event.eKind == EEventKind::kOutgoingJobRemoved && lastStatus[event.strJobId] == kJobCompleted)
      sentFaxes.Add(event.strJobId);
  });
  for (size_t i = 1; i < listeners.size(); ++i) listeners[i]->Run(mutex, heard, bStop);

  auto start = std::chrono::steady_clock::now();
  auto deadline = start + kLoadTime;
  std::vector<CFigures> figures(kClients);
  std::vector<std::thread> clients;
  // The service's memory once every client has done each operation, and at the end.
  int nRoundsDone = 0;
  long nEarlyKb = -1;
  auto roundDone = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    if (++nRoundsDone == kClients) nEarlyKb = MemoryKb(service.Pid(), "VmRSS");
  };
  // The store's log, looked at while the clients run.
  std::atomic<bool> bClientsDone{false};
  int64_t nLargestLog = 0;
  std::thread logWatch([&] {
    const std::string strWal = service.StateDirectory() + "/faxsvc.db-wal";
    while (!bClientsDone) {
      nLargestLog = std::max(nLargestLog, FileSize(strWal));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      CLoadClient client(i, service.SocketPath(), sentFaxes, figures[i]);
      client.Run(deadline, roundDone);
    });
  }
  for (std::thread& client : clients) client.join();
  bClientsDone = true;
  logWatch.join();
  long nLateKb = MemoryKb(service.Pid(), "VmRSS");
  long nPeakKb = MemoryKb(service.Pid(), "VmHWM");

  // A last job, whose addition every listener must hear after all the rest.
  CServiceLink sender;
  ASSERT_EQ(kHrOk, service.Connect(sender, "last")) << sender.Error();
  ASSERT_EQ(kHrOk, service.Control({"line", "999", "no-answer"}).nExitCode);
  ASSERT_EQ(kHrOk, sender.Get(kServerHandle, "Connect", {CValue::String("")}).hr);
  uint32_t nDocument = Handle(sender.Get(kServerHandle, "CreateDocument"));
  Handle(sender.Get(Handle(sender.Get(nDocument, "Recipients")), "Add", {CValue::String("999"), CValue()}));
  CReply submitted = sender.Get(nDocument, "ConnectedSubmit", {CValue::Bytes(ReadFileBytes(BuiltBinary("sample.tif")))});
  ASSERT_EQ(kHrOk, submitted.hr) << submitted.strDescription;
  std::string strLast = submitted.values.at(0).AsStringArray().at(0);
  auto HeardLast = [&](const CListener& listener) {
    for (const CEvent& event : listener.Events())
      if (event.eKind == EEventKind::kOutgoingJobAdded && event.strJobId == strLast) return true;
    return false;
  };
  {
    std::unique_lock<std::mutex> lock(mutex);
    bool bAllHeard = heard.wait_for(lock, std::chrono::seconds(60), [&] {
      for (auto& pListener : listeners)
        if (!HeardLast(*pListener)) return false;
      return true;
    });
    EXPECT_TRUE(bAllHeard) << "a listener did not hear the last job";
    bStop = true;
  }
  // One more event for the listeners to see that they may stop.
  uint32_t nOutbox = Handle(sender.Get(Handle(sender.Get(kServerHandle, "Folders")), "OutgoingQueue"));
  EXPECT_EQ(kHrOk, sender.Get(Handle(sender.Get(nOutbox, "GetJob", {CValue::String(strLast)})), "Cancel").hr);
  for (auto& pListener : listeners) pListener->Join();

  // Every listener heard the same events up to the last job's addition.
  std::vector<std::vector<CEvent>> heardUpToLast;
  for (auto& pListener : listeners) {
    std::vector<CEvent> events;
    for (const CEvent& event : pListener->Events()) {
      events.push_back(event);
      if (event.eKind == EEventKind::kOutgoingJobAdded && event.strJobId == strLast) break;
    }
    heardUpToLast.push_back(std::move(events));
  }
  for (size_t i = 1; i < heardUpToLast.size(); ++i)
    EXPECT_TRUE(heardUpToLast[i] == heardUpToLast[0]) << "listener " << i << " heard other events than listener 0";
  EXPECT_EQ("", CheckJobOrder(heardUpToLast[0]));

  std::map<std::string, int> calls;
  std::vector<std::string> failures;
  std::map<std::string, int> sentDeletions;
  int nBeatenBeforeLookup = 0, nBeatenAfterLookup = 0;
  size_t nWaitsHeardInOrder = 0;
  for (const CFigures& client : figures) {
    for (const auto& entry : client.calls) calls[entry.first] += entry.second;
    failures.insert(failures.end(), client.failures.begin(), client.failures.end());
    for (const auto& entry : client.sentDeletions) sentDeletions[entry.first] += entry.second;
    nBeatenBeforeLookup += client.nBeatenBeforeLookup;
    nBeatenAfterLookup += client.nBeatenAfterLookup;
    for (const std::string& strLines : client.waitLines) {
      bool bInOrder = HeardInOrder(heardUpToLast[0], strLines);
      nWaitsHeardInOrder += bInOrder;
      EXPECT_TRUE(bInOrder) << "a wait printed events that the listeners did not hear so:\n" << strLines;
    }
  }
  // Of the deletions of one fax exactly one deletes it.
  for (const auto& entry : sentDeletions)
    EXPECT_EQ(1, entry.second) << "deletions of " << entry.first << " that deleted it";
  int nCalls = 0;
  for (const auto& entry : calls) nCalls += entry.second;
  std::printf("load: %d clients for %lld s: %d runs (send %d, status %d, query %d, delete %d, wait %d), %zu failed; "
              "%zu faxes of Sent Items deleted, %d deletions beaten by another before their lookup and %d after it; "
              "%d listeners heard %zu events each, %zu waits a run of them in order; service memory %ld kB after the "
              "first round, %ld kB at the end, peak %ld kB; the store's log at most %lld kB\n",
              kClients, static_cast<long long>(kLoadTime.count()), nCalls, calls["send"], calls["status"],
              calls["query"], calls["delete"], calls["wait"], failures.size(), sentDeletions.size(),
              nBeatenBeforeLookup, nBeatenAfterLookup, kListeners, heardUpToLast[0].size(), nWaitsHeardInOrder,
              nEarlyKb, nLateKb, nPeakKb, static_cast<long long>(nLargestLog / 1024));
  EXPECT_TRUE(failures.empty()) << failures.size() << " runs failed, the first:\n" << failures.front();
  for (const char* szOperation : {"send", "status", "query", "delete", "wait"})
    EXPECT_GT(calls[szOperation], 0) << szOperation;
  EXPECT_FALSE(sentDeletions.empty());
  // Bounded: no more than a fixed allowance over what it had after the
  // first round (a leak per call grows with the calls), and never near a
  // size a hoarding service would reach.
  ASSERT_GT(nEarlyKb, 0);
  EXPECT_LT(nLateKb, nEarlyKb + 64 * 1024);
  EXPECT_LT(nPeakKb, 1024 * 1024);
  // Checkpointed as it goes: twice the checkpoints' bound at most (4 KiB
  // pages with their frame headers) and the pages of one commit.
  EXPECT_GT(nLargestLog, 0) << "the log was never seen";
  EXPECT_LT(nLargestLog, (2 * kCheckpointPages + 10) * (4096 + 24));
}

}  // namespace
