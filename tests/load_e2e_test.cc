// 32 zentar processes at once against one faxsvc for a few seconds, each
// doing the operations in turn (send, status, query), while listeners hear
// every queue event. No run may fail, every listener must hear the same
// events in the same order, and the service's memory must stay bounded. The
// figures are printed; no speed is asked for.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "faxproto/fax_codes.h"
#include "faxproto/protocol.h"
#include "faxproto/service_link.h"
#include "faxsvc_process.h"
#include "process_runner.h"

using namespace faxservice;

namespace {

constexpr int kClients = 32;
constexpr int kListeners = 4;
constexpr auto kLoadTime = std::chrono::seconds(3);

// A figure of /proc/PID/status in kB ("VmRSS", "VmHWM").
long MemoryKb(pid_t pid, const std::string& strField) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string strLine;
  while (std::getline(status, strLine))
    if (strLine.rfind(strField + ":", 0) == 0) return std::stol(strLine.substr(strField.size() + 1));
  return -1;
}

uint32_t Handle(const CReply& reply) {
  return reply.hr == kHrOk && reply.values.size() == 1 && reply.values[0].Type() == EValueType::kHandle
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
  void Run(std::mutex& mutex, std::condition_variable& heard, const std::atomic<bool>& bStop) {
    m_thread = std::thread([&] {
      CEvent event;
      while (!bStop && m_link.WaitEvent(event, -1)) {
        std::lock_guard<std::mutex> lock(mutex);
        m_events.push_back(event);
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

struct CFigures {
  std::map<std::string, int> calls;
  std::vector<std::string> failures;
};

// What one client does until the deadline: send, ask for the status of
// what it sent, query the folders, and again.
void RunClient(int nClient, const std::string& strSocket, std::chrono::steady_clock::time_point deadline,
               CFigures& figures, const std::function<void()>& roundDone) {
  CTempDir work;
  std::vector<std::string> environment = {"ZENTAR_FAX_SERVICE=" + strSocket, "ZENTAR_SIMULATED_WINDOWS="};
  const std::regex jobLine("   Job id: ([0-9a-f]+)");
  std::string strSent, strLastId;
  for (int nTurn = nClient; std::chrono::steady_clock::now() < deadline; ++nTurn) {
    std::vector<std::string> args = {BuiltBinary("zentar")};
    std::string strOperation, strStdin;
    switch (nTurn % 3) {
      case 0:
        strOperation = "send";
        // Half to the local modem, half to remote machines.
        args.insert(args.end(), {"-op", "send", "-file", BuiltBinary("sample.tif"), "-number",
                                 nTurn % 2 ? "102" : "5550" + std::to_string(nClient)});
        break;
      case 1:
        if (strSent.empty()) continue;
        strOperation = "status";
        args.insert(args.end(), {"-op", "status", "-queue", "outbox", "-queue", "sent", "-cin"});
        strStdin = strSent;
        break;
      default:
        strOperation = "query";
        if (!strLastId.empty() && nTurn % 2) args.insert(args.end(), {"-op", "query", "-queue", "outbox", "-queue", "sent", "-id", strLastId});
        else args.insert(args.end(), {"-op", "query", "-queue", "inbox"});
        break;
    }
    WriteFileBytes(work.File("cmd_window.txt"), "");
    ProcessResult result = RunProcess(args, work.Path(), strStdin, environment);
    ++figures.calls[strOperation];
    bool bFailed = result.nExitCode != 0 || result.strStdout.find(" ERROR: ") != std::string::npos;
    std::smatch match;
    if (strOperation == "send") {
      if (std::regex_search(result.strStdout, match, jobLine)) {
        strSent = result.strStdout;
        strLastId = match[1];
      } else {
        bFailed = true;
      }
    } else if (strOperation == "status") {
      // A job still waiting has no status code and so no line; the table is
      // whole all the same.
      bFailed = bFailed || result.strStdout.find("number of failures : ") == std::string::npos;
    }
    if (nTurn - nClient == 2) roundDone();
    if (bFailed)
      figures.failures.push_back("client " + std::to_string(nClient) + " " + strOperation + " (exit " +
                                 std::to_string(result.nExitCode) + "):\n" + result.strStdout);
  }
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
  CFaxsvcProcess service({"--dial", "1", "--ring", "1", "--pace", "1", "--route", "1"});
  ASSERT_TRUE(service.Start()) << service.StartError();
  std::mutex mutex;
  std::condition_variable heard;
  std::atomic<bool> bStop{false};
  std::vector<std::unique_ptr<CListener>> listeners;
  for (int i = 0; i < kListeners; ++i) {
    listeners.push_back(std::make_unique<CListener>());
    ASSERT_TRUE(listeners.back()->Open(service));
  }
  for (auto& pListener : listeners) pListener->Run(mutex, heard, bStop);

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
  for (int i = 0; i < kClients; ++i)
    clients.emplace_back(RunClient, i, service.SocketPath(), deadline, std::ref(figures[i]), roundDone);
  for (std::thread& client : clients) client.join();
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
  for (const CFigures& client : figures) {
    for (const auto& entry : client.calls) calls[entry.first] += entry.second;
    failures.insert(failures.end(), client.failures.begin(), client.failures.end());
  }
  int nCalls = 0;
  for (const auto& entry : calls) nCalls += entry.second;
  std::printf("load: %d clients for %lld s: %d runs (send %d, status %d, query %d), %zu failed; %d listeners heard "
              "%zu events each; service memory %ld kB after the first round, %ld kB at the end, peak %ld kB\n",
              kClients, static_cast<long long>(kLoadTime.count()), nCalls, calls["send"], calls["status"],
              calls["query"], failures.size(), kListeners, heardUpToLast[0].size(), nEarlyKb, nLateKb, nPeakKb);
  EXPECT_TRUE(failures.empty()) << failures.size() << " runs failed, the first:\n" << failures.front();
  EXPECT_GT(calls["send"], 0);
  EXPECT_GT(calls["status"], 0);
  EXPECT_GT(calls["query"], 0);
  // Bounded: no more than a fixed allowance over what it had after the
  // first round (a leak per call grows with the calls), and never near a
  // size a hoarding service would reach.
  ASSERT_GT(nEarlyKb, 0) << "not every client finished a round";
  EXPECT_LT(nLateKb, nEarlyKb + 64 * 1024);
  EXPECT_LT(nPeakKb, 1024 * 1024);
}

}  // namespace
