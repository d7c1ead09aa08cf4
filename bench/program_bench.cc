// The whole program against the real service: zentar and faxsvc run as the
// test scripts and a test lab run them, on a private socket and state
// directory. Every figure is set against a floor this bench measures in the
// same run (a bare Unix-socket echo, starting /bin/true, the service without
// its syncs), as the median of repeated runs with the smallest and largest
// beside it; the machine is shared, so single runs say little.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "service_protocol/fax_codes.h"
#include "service_protocol/service_link.h"
#include "faxsvc/records/fax_job.h"
#include "faxsvc/store/fax_store.h"
#include "platform/com/comdef.h"
#include "platform/fax_interfaces/faxcomex.h"
#include "platform/fax_proxies/fax_class_installation.h"
#include "hylafax_rows.h"
#include "program_runs.h"

using namespace faxsvc;
using namespace service_protocol;
using namespace faxsvc::bench;

namespace {


const std::vector<std::string> kZeroTiming = {"--dial", "0", "--ring", "0", "--pace", "0", "--route", "0"};

// Insists on a successful reply whose first value really is a handle, and throws with the
// service's description otherwise. The handle belongs to the caller, who may give it back with
// Release.
uint32_t HandleOf(CServiceLink& link, uint32_t nObject, const std::string& strMember, std::vector<CValue> args = {}) {
  CReply reply = link.Get(nObject, strMember, std::move(args));
  Check(reply.hr == kHrOk && !reply.values.empty() && reply.values[0].Type() == EValueType::kHandle,
        strMember + " failed: " + reply.strDescription);
  return reply.values[0].AsHandle();
}

// One fax from one document, as the fax proxies submit it: the
// document, its recipient and ConnectedSubmit in one batch.
void SubmitOne(CServiceLink& link, const std::string& strNumber) {
  std::vector<CValue> calls;
  // Appends one call to the flat list: target, kind, member name, number of arguments, then the
  // arguments themselves. A negative target stands for the result of an earlier call in the batch:
  // -1 is the document made by the first call and -2 the recipients returned by the second.
  auto add = [&](int32_t nTarget, int32_t nKind, const char* szMember, std::vector<CValue> args) {
    calls.push_back(CValue::Int32(nTarget));
    calls.push_back(CValue::Int32(nKind));
    calls.push_back(CValue::String(szMember));
    calls.push_back(CValue::Int32(static_cast<int32_t>(args.size())));
    for (CValue& arg : args) calls.push_back(std::move(arg));
  };
  add(static_cast<int32_t>(kServerHandle), 1, "CreateDocument", {});
  add(-1, 1, "Recipients", {});
  add(-2, 1 | 0x100, "Add", {CValue::String(strNumber), CValue()});
  // The document is handed over as an open descriptor rather than a path, and opened anew for each
  // fax.
  add(-1, 1, "ConnectedSubmit", {CValue::Fd(CUniqueFd(open((kBinaryDir + "/sample.tif").c_str(), O_RDONLY | O_CLOEXEC)))});
  CReply reply = link.Get(kServerHandle, "Batch", {CValue::List(std::move(calls))});
  Check(reply.hr == kHrOk && reply.values.size() == 1, "Batch: " + reply.strDescription);
  const std::vector<CValue>& results = reply.values[0].AsList();
  // The positions in the flat result list follow from the order of the calls above: 3 is the
  // document, 7 the recipients, 12 the status of ConnectedSubmit. Adding, removing or reordering a
  // call moves them. A list that is too short ends in an exception, not in a read past its end.
  uint32_t nDocument = results.at(3).AsHandle(), nRecipients = results.at(7).AsHandle();
  Check(results.size() > 12 && results[12].AsInt32() == kHrOk, "ConnectedSubmit failed");
  // Both handles are given back because a submitter keeps one connection for all its faxes; they
  // would otherwise pile up with every submission.
  link.Release(nRecipients);
  link.Release(nDocument);
}

// The syncs the service made since it started, as it counts them itself
// (faxsvc bench-syncs): a tracer would slow it so much that the work of
// its clients no longer overlaps, and the count would not be the untraced one.
double ServiceSyncs(CService& service) {
  CServiceLink link;
  CServiceLinkOptions options;
  options.bStartOnDemand = false;
  options.strClientName = "bench";
  Check(link.Connect(service.Socket(), options) == kHrOk, "cannot connect: " + link.Error());
  CReply reply = link.Get(kControlHandle, "Command", {CValue::StringArray({"bench-syncs"})});
  Check(reply.hr == kHrOk && !reply.values.empty() && reply.values[0].Type() == EValueType::kString,
        "bench-syncs: " + reply.strDescription);
  return std::atof(reply.values[0].AsString().c_str());
}

// Seconds from the first submission of nFaxes faxes to 102, by kSubmitters
// scripts at once, until the last is in the Inbox; pLatencies gets the
// latency of member calls another client makes meanwhile, and
// pdSubmittedSyncs the service's syncs once the last submission was answered.
constexpr int kSubmitters = 10;
double DeliverFaxes(CService& service, int nFaxes, std::vector<double>* pLatencies = nullptr,
                    double* pdSubmittedSyncs = nullptr) {
  CServiceLink listener;
  service.Connect(listener, true);
  std::atomic<bool> bDone{false};
  std::thread caller;
  if (pLatencies != nullptr) {
    caller = std::thread([&] {
      CServiceLink link;
      service.Connect(link);
      while (!bDone) {
        double dStart = NowSeconds();
        link.Get(kServerHandle, "ServerName");
        pLatencies->push_back(NowSeconds() - dStart);
      }
    });
  }
  double dStart = NowSeconds();
  std::vector<std::thread> submitters;
  std::atomic<int> nSubmitting{kSubmitters};
  for (int i = 0; i < kSubmitters; ++i) {
    submitters.emplace_back([&, i] {
      CServiceLink submitter;
      service.Connect(submitter);
      for (int n = i; n < nFaxes; n += kSubmitters) SubmitOne(submitter, "102");
      if (--nSubmitting == 0 && pdSubmittedSyncs != nullptr) *pdSubmittedSyncs = ServiceSyncs(service);
    });
  }
  int nArrived = 0;
  CEvent event;
  while (nArrived < nFaxes) {
    Check(listener.WaitEvent(event, 60000), "the faxes did not arrive");
    if (event.eKind == EEventKind::kIncomingJobRemoved) ++nArrived;
  }
  double dSeconds = NowSeconds() - dStart;
  for (std::thread& submitter : submitters) submitter.join();
  bDone = true;
  if (caller.joinable()) caller.join();
  return dSeconds;
}

// The calls of the traced kinds (strace's -e trace=) that every thread of a
// service makes while the work runs; -1 without strace.
long TracedCalls(const std::string& strCalls, const std::vector<std::string>& serviceArgs,
                 const std::function<void(CService&)>& work) {
  if (access("/usr/bin/strace", X_OK) != 0) return -1;
  CTempDirectory dir;
  std::string strCounts = dir.Path() + "/strace.txt";
  CService service(serviceArgs, "/usr/bin/strace -f -qq -c -o " + strCounts + " -e trace=" + strCalls);
  service.Start();
  work(service);
  service.Stop();
  std::ifstream counts(strCounts);
  long lCalls = 0;
  for (std::string strLine; std::getline(counts, strLine);) {
    std::istringstream words(strLine);
    std::vector<std::string> fields;
    for (std::string word; words >> word;) fields.push_back(word);
    if (fields.size() >= 2 && fields.back() == "total") lCalls = std::atol(fields[fields.size() - 2].c_str());
  }
  return lCalls;
}

// The bare round trip: one byte to a process that sends it back.
double EchoRoundTrip(int nTrips) {
  int fds[2];
  Check(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0, "socketpair");
  pid_t pid = fork();
  if (pid == 0) {
    // The child drops its copy of the parent's end. If it kept it, closing that end in the parent
    // would not produce the end of file that ends this loop.
    close(fds[0]);
    char buffer[256];
    for (;;) {
      ssize_t n = read(fds[1], buffer, sizeof buffer);
      if (n <= 0 || write(fds[1], buffer, static_cast<size_t>(n)) != n) _exit(0);
    }
  }
  close(fds[1]);
  char buffer[64] = {0};
  double dStart = NowSeconds();
  for (int i = 0; i < nTrips; ++i) {
    Check(write(fds[0], buffer, sizeof buffer) == sizeof buffer, "echo write");
    size_t nGot = 0;
    while (nGot < sizeof buffer) {
      ssize_t n = read(fds[0], buffer + nGot, sizeof buffer - nGot);
      Check(n > 0, "echo read");
      nGot += static_cast<size_t>(n);
    }
  }
  double dSeconds = (NowSeconds() - dStart) / nTrips;
  // The order matters: the close ends the child's read, and only then can waitpid return.
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return dSeconds;
}

// Average seconds for one read of Pages over an open link, without the client objects in between.
// The message handle stays with the caller.
double MemberCall(CServiceLink& link, uint32_t nMessage, int nCalls) {
  double dStart = NowSeconds();
  for (int i = 0; i < nCalls; ++i) Check(link.Get(nMessage, "Pages").hr == kHrOk, "Pages");
  return (NowSeconds() - dStart) / nCalls;
}

// Through the fax proxies as zentar's listing goes: AtEOF, Message, Id, MoveNext.
double IterateSentItems(int64_t nExpected) {
  // Needs CoInitialize and FaxComExRegisterClasses beforehand, and ZENTAR_FAX_SERVICE set to the
  // service's socket. Returns seconds per message: the clock covers GetMessages and the loop, but
  // not connecting or fetching the archive.
  IFaxServerPtr sipServer;
  Check(SUCCEEDED(sipServer.CreateInstance(L"FaxComEx.FaxServer", nullptr, CLSCTX_SERVER)), "FaxServer");
  sipServer->Connect(L"");
  IFaxOutgoingArchivePtr sipArchive = sipServer->GetFolders()->GetOutgoingArchive();
  double dStart = NowSeconds();
  IFaxOutgoingMessageIteratorPtr sipIterator = sipArchive->GetMessages(100);
  int64_t nSeen = 0;
  while (!sipIterator->GetAtEOF()) {
    IFaxOutgoingMessagePtr sipMessage = sipIterator->GetMessage();
    // Reading the ID makes sure that each message's data really reaches the client.
    _bstr_t bstrId = sipMessage->GetId();
    Check(bstrId.length() > 0, "a message without ID");
    sipIterator->MoveNext();
    ++nSeen;
  }
  double dSeconds = NowSeconds() - dStart;
  Check(nSeen == nExpected, "the iteration saw " + std::to_string(nSeen) + " messages");
  // The iterator is let go while the server object is still connected.
  sipIterator = nullptr;
  sipServer->Disconnect();
  return dSeconds / static_cast<double>(nExpected);
}

// zentar -op send of the sample to 102, with -times when szTimes is given.
std::vector<std::string> SendCommand(const std::string& strZentar, const std::string& strSample,
                                     const char* szTimes = nullptr) {
  std::vector<std::string> args = {strZentar, "-op", "send", "-file", strSample, "-number", "102"};
  if (szTimes != nullptr) args.insert(args.end(), {"-times", szTimes});
  return args;
}

// zentar -op delete -cin of one ID and of 100, in turns, so that the
// machine's load weighs on both alike; each run deletes IDs of its own from
// nNext on. The times of one-ID runs, then of 100-ID runs.
std::pair<CStat, CStat> DeletesInTurns(const std::vector<std::string>& args, const std::vector<std::string>& env,
                                       const std::string& strWork, std::vector<long>& zentarPeaks, uint64_t& nNext) {
  auto idLines = [&](int nIds) {
    std::string str;
    for (int i = 0; i < nIds; ++i) str += "   Job id: " + IdToText(nNext++) + " or 0\n";
    return str;
  };
  std::vector<double> deleteOne, deleteHundred;
  for (int i = 0; i < 9; ++i) {
    for (auto [nIds, pValues] : {std::pair{1, &deleteOne}, std::pair{100, &deleteHundred}}) {
      CStat run = Programs(1, args, strWork, env, zentarPeaks, idLines(nIds));
      pValues->push_back(run.dMedian);
    }
  }
  return {CStat::Of(deleteOne), CStat::Of(deleteHundred)};
}

// Jobs that stay in the Outbox (the line dials for an hour): the service's
// memory with 100,000 of them, submitted as zentar submits them, and at its
// peak once it starts again on them; and the names a broadcast makes in the
// image directory.
void HeldOutboxRows(std::vector<CRow>& rows, const std::string& strZentar, const std::string& strSample,
                    const std::string& strWork, std::vector<long>& zentarPeaks) {
  const std::vector<std::string> slow = {"--dial", "3600000"};
  const std::vector<std::string> broadcast = {strZentar, "-op", "send", "-file", strSample, "-number", "555", "-times"};
  long lNames = TracedCalls("link,linkat,rename,renameat,renameat2", slow, [&](CService& service) {
    std::vector<std::string> args = broadcast;
    args.push_back("100");
    Check(RunProgram(args, strWork, {service.Environment()}).nStatus == 0, "the broadcast of 100 was not submitted");
  });
  Add(rows, {"names a broadcast of 100 makes in the image directory (link, rename)",
             CStat{static_cast<double>(lNames), static_cast<double>(lNames), static_cast<double>(lNames)}, "", "", {}, 5,
             false});
  CService service(slow);
  service.Start();
  std::vector<std::string> args = broadcast;
  args.push_back("1000");
  double dStart = NowSeconds();
  Programs(100, args, strWork, {service.Environment()}, zentarPeaks);
  double dSubmitted = NowSeconds() - dStart;
  double dHeld = static_cast<double>(service.ResidentKiB()) / 1024;
  double dHeldPeak = static_cast<double>(service.PeakKiB()) / 1024;
  service.Stop();
  dStart = NowSeconds();
  service.Start();
  // The first answer of the service that started again, and its report of the whole state.
  Check(RunProgram({kBinaryDir + "/faxsvc", "--socket", service.Socket(), "status"}, strWork).nStatus == 0,
        "faxsvc status failed");
  double dRestart = NowSeconds() - dStart;
  double dRestartPeak = static_cast<double>(service.PeakKiB()) / 1024;
  service.Stop();
  std::printf("100,000 held jobs: submitted in %.1f s (100 broadcasts of 1,000); the service's peak while they came "
              "%.2f MiB; a restart on them and its first status took %.3f s\n",
              dSubmitted, dHeldPeak, dRestart);
  Add(rows, {"resident memory of faxsvc with 100,000 held Outbox jobs", CStat{dHeld, dHeld, dHeld}, "MiB", "", {}, 24,
             false});
  Add(rows, {"peak memory of faxsvc after a restart on them", CStat{dRestartPeak, dRestartPeak, dRestartPeak}, "MiB",
             "", {}, 32, false});
}

// Service and client on one CPU: what a call costs without the scheduler
// moving either between CPUs, which the unpinned rows pay as the machine's
// load lets them.
void PinnedRows(std::vector<CRow>& rows, const std::string& strZentar, const std::string& strSample,
                const std::string& strWork, std::vector<long>& zentarPeaks) {
  long lCpus = sysconf(_SC_NPROCESSORS_ONLN);
  const std::string strCpu = std::to_string(lCpus > 1 ? lCpus - 1 : 0);
  const std::string strPin = "/usr/bin/taskset -c " + strCpu;
  auto pinned = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"/usr/bin/taskset", "-c", strCpu});
    return args;
  };
  {
    CService service({"--dial", "3600000"}, strPin);
    service.Start();
    std::vector<std::string> env = {service.Environment()};
    std::vector<CStat> sends = InTurns(21,
                                       {{pinned(SendCommand(strZentar, strSample)), env, ""},
                                        {pinned(SendCommand(strZentar, strSample, "100")), env, ""}},
                                       strWork, zentarPeaks);
    Add(rows, {"zentar -op send -times 100, pinned to CPU " + strCpu, sends[1], "ms", "one-job send, pinned", sends[0],
               2});
    service.Stop();
  }
  {
    const int64_t kMessages = 3000;
    CService service(kZeroTiming, strPin);
    service.Fill(kMessages);
    service.Start();
    std::vector<std::string> env = {service.Environment()};
    uint64_t nNext = kFirstId;
    auto [deleteOne, deleteHundred] =
        DeletesInTurns(pinned({strZentar, "-op", "delete", "-cin"}), env, strWork, zentarPeaks, nNext);
    int64_t nLeft = -1;
    CFaxStore store;
    service.Stop();
    Check(store.Open(service.State()) && store.Jobs().CountFolder(EFolder::kSentItems, nLeft), store.Error());
    Check(nLeft == kMessages - 909, "zentar -op delete left " + std::to_string(nLeft) + " messages");
    Add(rows, {"zentar -op delete -cin, 100 IDs in Sent Items, pinned to CPU " + strCpu, deleteHundred, "ms",
               "one-ID delete, pinned", deleteOne, 10});
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Areas named on the command line run alone (calls, send, held, faxes,
  // bursts, outbox, pinned, hylafax, memory); without any, every one runs.
  std::vector<std::string> areas(argv + 1, argv + argc);
  auto wants = [&](const char* szArea) { return areas.empty() || std::find(areas.begin(), areas.end(), szArea) != areas.end(); };
  try {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    signal(SIGPIPE, SIG_IGN);
    std::vector<CRow> rows;
    const std::string strZentar = kBinaryDir + "/zentar";
    const std::string strSample = kBinaryDir + "/sample.tif";
    CTempDirectory work;
    std::vector<long> zentarPeaks;

    std::printf("floors and figures; each is the median of repeated runs [min-max]\n");
    CStat echo;
    const CProgram trueProgram = {{"/bin/true"}, {}, "", false};
    // Before any service runs, so that a bare run finds none.
    std::vector<CStat> bareRuns;
    if (wants("calls") || wants("send"))
      bareRuns = InTurns(41, {{{strZentar, "-os", "WindowsXP"}, {}, ""}, trueProgram}, work.Path(), zentarPeaks);

    // A service with 10,000 messages in Sent Items.
    const int64_t kMessages = 10000;
    if (wants("calls")) {
      CService service(kZeroTiming);
      service.Fill(kMessages);
      service.Start();
      CServiceLink link;
      service.Connect(link);
      uint32_t nFolders = HandleOf(link, kServerHandle, "Folders");
      uint32_t nSentItems = HandleOf(link, nFolders, "OutgoingArchive");
      uint32_t nMessage = HandleOf(link, nSentItems, "GetMessage", {CValue::String(IdToText(kFirstId))});
      // The floor and the figure in turns, so that the machine's load weighs on both alike.
      std::vector<double> echoes, calls;
      for (int i = 0; i < 15; ++i) {
        echoes.push_back(EchoRoundTrip(2000));
        calls.push_back(MemberCall(link, nMessage, 2000));
      }
      echo = CStat::Of(echoes);
      CStat call = CStat::Of(calls);
      Add(rows, {"one member call", call, "us", "bare Unix-socket echo round trip", echo, 1.2});

      setenv("ZENTAR_FAX_SERVICE", service.Socket().c_str(), 1);
      Check(SUCCEEDED(CoInitialize(nullptr)) && FaxComExRegisterClasses() == S_OK, "the fax proxies");
      CStat iteration = Repeat(7, [&] { return IterateSentItems(kMessages); });
      FaxComExUnregisterClasses();
      CoUninitialize();
      Add(rows, {"iterating 10,000 messages, per message", iteration, "us", "one member call", call, 0.2});

      std::vector<std::string> env = {service.Environment()};
      std::string strId = IdToText(kFirstId + 4321);
      std::vector<CStat> query =
          InTurns(31, {{{strZentar, "-op", "query", "-queue", "sent", "-id", strId}, env, ""}, trueProgram}, work.Path(),
                  zentarPeaks);
      Add(rows, {"zentar -op query -queue sent -id ID, 10,000 in Sent Items", query[0], "ms", "starting /bin/true",
                 query[1], 4});
      std::string strOne = "   Job id: " + IdToText(kFirstId + 17) + " or 0\n";
      std::string strThousand;
      for (int i = 0; i < 1000; ++i) {
        uint64_t nId = i % 2 == 0 ? kFirstId + static_cast<uint64_t>(i) * 7 : kFirstId + 50000000 + static_cast<uint64_t>(i);
        strThousand += "   Job id: " + IdToText(nId) + " or 0\n";
      }
      const std::vector<std::string> status = {strZentar, "-op", "status", "-queue", "sent", "-cin"};
      std::vector<CStat> statusRuns = InTurns(9, {{status, env, strThousand}, {status, env, strOne}}, work.Path(),
                                              zentarPeaks);
      Add(rows, {"zentar -op status -queue sent -cin, 1,000 IDs, half unknown", statusRuns[0], "ms", "one-ID status",
                 statusRuns[1], 30});
      {
        std::vector<std::string> unknownLines;
        for (int i = 0; i < 21; ++i)
          unknownLines.push_back("   Job id: " + IdToText(kFirstId + 50000000 + static_cast<uint64_t>(i)) + " or 0\n");
        Add(rows, {"round trips, zentar -op status -queue sent, per unknown ID",
                   Once(RoundTripsPerId(status, work.Path(), env, unknownLines)), "", "", {}, 2, false});
        double dReport =
            static_cast<double>(RoundTrips({strZentar, "-op", "query", "-queue", "sent", "-id", strId}, work.Path(), env, ""));
        Add(rows, {"round trips, zentar -op query -queue sent -id ID (the whole run)", Once(dReport), "", "", {}, 8, false});
      }
      // Deletions use up their messages: every run deletes IDs of its own,
      // from the end of Sent Items, which the runs above did not read.
      uint64_t nNextToDelete = kFirstId + static_cast<uint64_t>(kMessages) - 3000;
      auto [deleteOne, deleteHundred] =
          DeletesInTurns({strZentar, "-op", "delete", "-cin"}, env, work.Path(), zentarPeaks, nNextToDelete);
      for (uint64_t nId : {kFirstId + static_cast<uint64_t>(kMessages) - 3000, nNextToDelete - 1})
        Check(link.Get(nSentItems, "GetMessage", {CValue::String(IdToText(nId))}).hr == kHrNotFound,
              "zentar -op delete left message " + IdToText(nId) + " in Sent Items");
      Add(rows, {"zentar -op delete -cin, 100 IDs in Sent Items", deleteHundred, "ms", "one-ID delete", deleteOne, 20});
      service.Stop();
    }

    // Sending: one job, and a hundred at once. The line dials for an hour, so
    // that what earlier runs submitted does not load the disk of later ones.
    if (wants("send")) {
      CService service({"--dial", "3600000"});
      service.Start();
      std::vector<std::string> env = {service.Environment()};
      const std::vector<std::string> send = SendCommand(strZentar, strSample);
      std::vector<CStat> sends = InTurns(
          21, {{send, env, ""}, {SendCommand(strZentar, strSample, "100"), env, ""}, trueProgram}, work.Path(),
          zentarPeaks);
      Add(rows, {"zentar -op send -file sample.tif -number 102", sends[0], "ms", "starting /bin/true", sends[2], 4});
      if (access("/usr/bin/strace", X_OK) == 0) {
        std::string strCounts = work.Path() + "/send-strace.txt";
        RunProgram({"/usr/bin/strace", "-f", "-qq", "-c", "-o", strCounts, "-e", "trace=sendmsg,recvmsg", strZentar, "-op",
                    "send", "-file", strSample, "-number", "102"},
                   work.Path(), env);
        std::ifstream counts(strCounts);
        for (std::string strLine; std::getline(counts, strLine);)
          if (strLine.find("recvmsg") != std::string::npos || strLine.find("sendmsg") != std::string::npos)
            std::printf("zentar -op send, one job: %s\n", strLine.c_str());
        std::printf("(each call is one sendmsg and one recvmsg: the hello, Connect, the submission's one batch, Disconnect;\n"
                    " a sendmsg more carries the releases)\n");
      }
      Add(rows, {"the same with -times 100", sends[1], "ms", "one-job send", sends[0], 2});
      Add(rows, {"a bare run (zentar -os WindowsXP)", bareRuns[0], "ms", "starting /bin/true", bareRuns[1], 2.5});
      service.Stop();
    }

    // Round trips per held Outbox job: both devices refuse to send, so the
    // jobs stay pending with extended status 0, as a lab's queued jobs do.
    if (wants("held")) {
      CService service({"--dial", "3600000"});
      service.Start();
      std::vector<std::string> env = {service.Environment()};
      for (const char* szLine : {"101", "102"})
        RunProgram({kBinaryDir + "/faxsvc", "--socket", service.Socket(), "device", "set", szLine, "--send", "off"},
                   work.Path());
      std::string strSent = work.Path() + "/held.txt";
      RunProgram({"/bin/sh", "-c", "\"$0\" -op send -file \"$1\" -number 555 -times 21 > \"$2\"", strZentar, strSample,
                  strSent},
                 work.Path(), env);
      std::vector<std::string> heldLines;
      std::ifstream sent(strSent);
      for (std::string strLine; std::getline(sent, strLine);)
        if (strLine.find("Job id: ") != std::string::npos) heldLines.push_back(strLine + "\n");
      Check(heldLines.size() == 21, "the held jobs were not submitted");
      Add(rows, {"round trips, zentar -op status -queue outbox, per held ID",
                 Once(RoundTripsPerId({strZentar, "-op", "status", "-queue", "outbox", "-cin"}, work.Path(), env, heldLines)),
                 "", "", {}, 3, false});
      Add(rows, {"round trips, zentar -op query -queue outbox (the report), per held ID",
                 Once(RoundTripsPerId({strZentar, "-op", "query", "-queue", "outbox", "-cin"}, work.Path(), env, heldLines)),
                 "", "", {}, 8, false});
      service.Stop();
    }

    // A lab's burst through the line: 1,000 faxes from submission to the Inbox.
    if (wants("faxes")) {
      // Syncs per fax of the runs in which nobody else calls: a reply waits
      // for the groups committed before it, so a client that calls all the
      // time has every group synced at once.
      std::vector<double> withSyncs, withoutSyncs, busyCalls, syncsPerFax, submissionSyncs, broadcastSyncsPerFax;
      double dBusySyncs = 0;
      for (int i = 0; i < 3; ++i) {
        CService service(kZeroTiming);
        service.Start();
        double dSyncs = ServiceSyncs(service), dSubmitted = 0;
        withSyncs.push_back(DeliverFaxes(service, 1000, i == 0 ? &busyCalls : nullptr, &dSubmitted));
        double dPerFax = (ServiceSyncs(service) - dSyncs) / 1000;
        if (i == 0) {
          dBusySyncs = dPerFax;
          continue;
        }
        syncsPerFax.push_back(dPerFax);
        submissionSyncs.push_back((dSubmitted - dSyncs) / 1000);
      }
      for (int i = 0; i < 3; ++i) {
        std::vector<std::string> args = kZeroTiming;
        args.push_back("--bench-without-syncs");
        CService service(args);
        service.Start();
        withoutSyncs.push_back(DeliverFaxes(service, 1000));
      }
      Add(rows, {"1,000 faxes from submission to Inbox, zero timing (10 scripts submit at once)", CStat::Of(withSyncs), "s",
                      "the same without the service's syncs", CStat::Of(withoutSyncs), 2});
      // The same 1,000 faxes as one broadcast, as zentar -op send -times 1000 submits them.
      std::vector<double> broadcastSyncs, broadcastWithout;
      for (bool bSyncs : {true, false}) {
        for (int i = 0; i < 3; ++i) {
          std::vector<std::string> args = kZeroTiming;
          if (!bSyncs) args.push_back("--bench-without-syncs");
          CService service(args);
          service.Start();
          CServiceLink listener;
          service.Connect(listener, true);
          double dSyncs = ServiceSyncs(service);
          double dStart = NowSeconds();
          CRun run = RunProgram({strZentar, "-op", "send", "-file", strSample, "-number", "102", "-times", "1000"},
                                work.Path(), {service.Environment()});
          Check(run.nStatus == 0, "the broadcast was not submitted");
          int nArrived = 0;
          CEvent event;
          while (nArrived < 1000) {
            Check(listener.WaitEvent(event, 60000), "the broadcast did not arrive");
            if (event.eKind == EEventKind::kIncomingJobRemoved) ++nArrived;
          }
          (bSyncs ? broadcastSyncs : broadcastWithout).push_back(NowSeconds() - dStart);
          if (bSyncs) broadcastSyncsPerFax.push_back((ServiceSyncs(service) - dSyncs) / 1000);
        }
      }
      Add(rows, {"the same as one broadcast of 1,000 (zentar -op send -times 1000)", CStat::Of(broadcastSyncs), "s",
                 "the same without the service's syncs", CStat::Of(broadcastWithout), 2});
      Add(rows, {"syncs per delivered fax (10 scripts), counted by the service", CStat::Of(syncsPerFax), "", "", {}, 1,
                 false});
      std::printf("of them until the last submission was answered: %s per fax; with a client calling all the time: "
                  "%.2f per fax\n",
                  FormatStat(CStat::Of(submissionSyncs), "").c_str(), dBusySyncs);
      Add(rows, {"syncs per delivered fax (one broadcast), counted by the service", CStat::Of(broadcastSyncsPerFax), "", "",
                 {}, 1, false});
      CStat busy = CStat::Of(busyCalls);
      std::sort(busyCalls.begin(), busyCalls.end());
      double d99 = busyCalls.empty() ? 0 : busyCalls[busyCalls.size() * 99 / 100];
      std::printf("a member call (ServerName) while the 1,000 faxes go through: %s, 99th percentile %.1f us, over %zu calls\n",
                  FormatStat(busy, "us").c_str(), d99 * 1e6, busyCalls.size());
    }

    // Bursts into an Outbox that does not drain (the line dials for an hour).
    if (wants("bursts")) {
      std::vector<std::string> slow = {"--dial", "3600000"};
      CService small(slow);
      small.Start();
      std::vector<std::string> envSmall = {small.Environment()};
      CStat hundred = Programs(10, {strZentar, "-op", "send", "-file", strSample, "-number", "555", "-times", "100"},
                               work.Path(), envSmall, zentarPeaks);
      small.Stop();
      CService big(slow);
      big.Start();
      std::vector<std::string> envBig = {big.Environment()};
      CStat thousand = Programs(10, {strZentar, "-op", "send", "-file", strSample, "-number", "555", "-times", "1000"},
                                work.Path(), envBig, zentarPeaks);
      big.Stop();
      auto perJob = [](CStat stat, double dJobs) { return CStat{stat.dMedian / dJobs, stat.dMin / dJobs, stat.dMax / dJobs}; };
      Add(rows, {"submitting 10,000 jobs in bursts of 1,000, per job", perJob(thousand, 1000), "us",
                      "per job in a burst of 100", perJob(hundred, 100), 1.5});
    }

    if (wants("outbox")) HeldOutboxRows(rows, strZentar, strSample, work.Path(), zentarPeaks);
    if (wants("pinned")) PinnedRows(rows, strZentar, strSample, work.Path(), zentarPeaks);
    if (wants("hylafax")) HylaFaxRows(rows, strZentar, strSample, work.Path(), zentarPeaks);

    // Memory: zentar in every run above; the service with 100,000 messages.
    if (wants("memory")) {
      CService service(kZeroTiming);
      service.Fill(100000);
      service.Start();
      std::vector<std::string> env = {service.Environment()};
      std::vector<long> peaks;
      RunProgram({kBinaryDir + "/faxsvc", "--socket", service.Socket(), "status"}, work.Path(), env);
      setenv("ZENTAR_FAX_SERVICE", service.Socket().c_str(), 1);
      Check(SUCCEEDED(CoInitialize(nullptr)) && FaxComExRegisterClasses() == S_OK, "the fax proxies");
      IterateSentItems(100000);
      FaxComExUnregisterClasses();
      CoUninitialize();
      Programs(3, {strZentar, "-op", "query", "-queue", "sent", "-id", IdToText(kFirstId + 99999)}, work.Path(), env,
               zentarPeaks);
      double dService = static_cast<double>(service.PeakKiB()) / 1024;
      service.Stop();
      double dZentar = static_cast<double>(*std::max_element(zentarPeaks.begin(), zentarPeaks.end())) / 1024;
      Add(rows, {"peak memory of zentar, largest of every run above", CStat{dZentar, dZentar, dZentar}, "MiB", "",
                      {}, 8, false});
      Add(rows, {"peak memory of faxsvc with 100,000 messages", CStat{dService, dService, dService}, "MiB", "", {},
                      64, false});
    }
    Print(rows);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "program bench: %s\n", e.what());
    return 1;
  }
}
