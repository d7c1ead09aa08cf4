// faxsvc: the simulated fax service. `faxsvc run` serves in the foreground;
// every other subcommand talks to a running service over its socket.
#include <fcntl.h>
#include <getopt.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "faxsvc/time/clock.h"
#include "faxproto/service_link.h"
#include "faxproto/fax_codes.h"
#include "faxsvc/daemon/fax_daemon.h"
#include "faxsvc/service/fax_service.h"
#include "faxsvc/store/fax_store.h"
#include "faxsvc/control/file_commands.h"
#include "faxsvc/store/lock_file.h"
#include "faxproto/service_paths.h"
#include "faxproto/service_record.h"
#include "faxsvc/service/service_log.h"
#include "faxsvc/time/service_timing.h"
#include "faxsvc/daemon/socket_activation.h"

using namespace faxservice;

namespace {

const char kHelp[] =
    "faxsvc: the simulated fax service of zentar, with virtual fax modems on a virtual phone line.\n"
    "\n"
    "Usage:\n"
    "  faxsvc run [--state DIR] [--socket PATH] [--dial MS] [--ring MS] [--pace N] [--route MS]\n"
    "             [--no-answer MS] [--minute MS] [--hello-timeout MS]\n"
    "      Serve in the foreground until SIGTERM or SIGINT. The timing options set how long the\n"
    "      steps of a call take (milliseconds): dialing, one ring, routing a received fax to the\n"
    "      Inbox, how long a caller lets a call ring, and one minute of the retry delay. --pace is\n"
    "      how many times faster than real time the T.30 session of a call runs (default 5; 0: as\n"
    "      fast as the machine allows). --hello-timeout: how long a new connection may take to say\n"
    "      hello (default 5000).\n"
    "      Each option is --name VALUE or --name=VALUE.\n"
    "  faxsvc [--socket PATH] COMMAND ...\n"
    "      Run a command against the service that listens on the socket.\n"
    "  faxsvc --help | --version\n"
    "\n"
    "Commands:\n"
    "  status [--json]\n"
    "      Devices, folders, calls, line rules, timing and faults. Of the Outbox and the Incoming\n"
    "      folder it lists the first 100 jobs, and counts the rest by status. --json: the whole\n"
    "      state as one JSON document, every job and message of the four folders with its fields.\n"
    "  log [--follow]\n"
    "      The log of a service started on demand (faxsvc.log in its state directory, with its\n"
    "      older copy); --follow goes on printing what the service logs until it stops.\n"
    "  image ID [--page N] [--png] [-o FILE]\n"
    "      The TIFF image of a job or message of any folder as it is stored, or with --png one page\n"
    "      (the first, or page N) as a PNG image; to FILE, else to standard output.\n"
    "  compare ID FILE\n"
    "      Whether the pages of the job or message equal the TIFF image FILE pixel for pixel, and\n"
    "      where the first difference is. Exit status 0: equal, 1: different, 2: not compared.\n"
    "  device add --name NAME --line NUMBER [--tsid TSID] [--csid CSID] [--receive-mode no|auto|manual]\n"
    "             [--send on|off] [--rings N] [--description TEXT]\n"
    "  device set DEVICE [--tsid TSID] [--csid CSID] [--receive-mode MODE] [--send on|off] [--rings N]\n"
    "             [--description TEXT]\n"
    "  device remove DEVICE\n"
    "      Add, change or remove a virtual modem. DEVICE is its ID, line number or name. A new\n"
    "      device's TSID and CSID default to its line number.\n"
    "  line NUMBER answer|busy|no-answer|drop-after PAGE|fail CODE [TEXT] [--csid CSID]\n"
    "  line NUMBER clear\n"
    "  line clear\n"
    "      Rules for calls to a number: answer normally, give busy, never answer, drop the call\n"
    "      after a page, or fail it with an extended status code (and the service's own text).\n"
    "      --csid sets the station ID a remote machine answers with.\n"
    "  call --to LINE --tsid TSID --file IMAGE [--caller-id TEXT]\n"
    "      A remote fax machine with the TSID calls a local line and sends the TIFF image.\n"
    "  answer [DEVICE]\n"
    "      Answer the call ringing on a device in manual answer mode (any ringing device when\n"
    "      none is named).\n"
    "  timing [--dial MS] [--ring MS] [--pace N] [--route MS] [--no-answer MS] [--minute MS]\n"
    "      Show or change the timing of the virtual line.\n"
    "  fault MEMBER [--id ID] [--count N] [--get|--put] --fail HRESULT [--description TEXT]\n"
    "  fault MEMBER [--id ID] [--count N] [--get|--put] --null\n"
    "  fault MEMBER [--id ID] [--count N] [--get|--put] --false\n"
    "  fault clear\n"
    "      The next N calls (default 1; 0 means every call) of a member fail with the HRESULT and\n"
    "      description, return a null object, or do nothing and return S_FALSE. MEMBER is a name\n"
    "      such as GetJob, or Class.Member such as OutgoingJob.Cancel; --id limits the fault to\n"
    "      the object with that job or message ID (or a device's line), or to calls that pass the ID.\n"
    "  reset\n"
    "      Back to a new service: the two default modems, default outbox settings, empty folders,\n"
    "      no line rules, no faults, the timing the service started with.\n"
    "  stop\n"
    "      End the service (as SIGTERM does).\n"
    "\n"
    "The socket is --socket, else $ZENTAR_FAX_SERVICE, else $XDG_RUNTIME_DIR/zentar-fax/faxsvc.sock,\n"
    "else /tmp/zentar-fax-UID/faxsvc.sock. The state directory is --state, else\n"
    "$XDG_STATE_HOME/zentar-fax, else ~/.local/state/zentar-fax. Started by systemd's faxsvc.socket, `run`\n"
    "serves on the socket systemd passes (LISTEN_FDS) instead of making its own.\n";

CFaxDaemon* g_pDaemon = nullptr;
// The readiness pipe of `faxsvc run --ready-fd`, until the service is ready.
int g_nReadyFd = -1;

void OnTerminate(int) {
  if (g_pDaemon != nullptr) g_pDaemon->Stop();
}

int Fail(const std::string& strWhat) {
  std::string strLine = "faxsvc: " + strWhat + "\n";
  std::fputs(strLine.c_str(), stderr);
  // The client that started the service waits on the pipe: it gets the line
  // instead of the ready byte, and the end of the pipe once the service has
  // gone (with its locks).
  if (g_nReadyFd >= 0) {
    ssize_t n = write(g_nReadyFd, strLine.data(), strLine.size());
    (void)n;
  }
  return 1;
}

std::string AbsolutePath(const std::string& strPath) {
  if (strPath.empty() || strPath[0] == '/') return strPath;
  char szDirectory[4096];
  if (getcwd(szDirectory, sizeof szDirectory) == nullptr) return strPath;
  return std::string(szDirectory) + "/" + strPath;
}

// The options of `run`, as "--name VALUE" or "--name=VALUE". The timing
// options are named as the timing command names them.
enum ERunOption {
  kRunState = 1000,
  kRunSocket,
  kRunReadyFd,
  kRunHelloTimeout,
  kRunWithoutSyncs,
  kRunTiming,
};

const option kRunOptions[] = {
    {"state", required_argument, nullptr, kRunState},
    {"socket", required_argument, nullptr, kRunSocket},
    {"ready-fd", required_argument, nullptr, kRunReadyFd},
    {"hello-timeout", required_argument, nullptr, kRunHelloTimeout},
    {"bench-without-syncs", no_argument, nullptr, kRunWithoutSyncs},
    {"dial", required_argument, nullptr, kRunTiming},
    {"ring", required_argument, nullptr, kRunTiming},
    {"pace", required_argument, nullptr, kRunTiming},
    {"route", required_argument, nullptr, kRunTiming},
    {"no-answer", required_argument, nullptr, kRunTiming},
    {"minute", required_argument, nullptr, kRunTiming},
    {nullptr, 0, nullptr, 0},
};

int Run(const std::vector<std::string>& args) {
  std::string strState = DefaultStateDirectory();
  std::string strSocket = DefaultSocketPath();
  bool bSocketGiven = false;
  int nReadyFd = -1;
  int64_t nHelloTimeoutMs = kDefaultHelloTimeoutMs;
  bool bSyncs = true;
  CServiceTiming timing;
  // How this service was started, for a start on demand of the same one.
  std::vector<std::string> recorded;
  std::vector<std::string> argvText = {"faxsvc run"};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& strArg : argvText) argv.push_back(strArg.data());
  argv.push_back(nullptr);
  // Our own messages, not getopt's; and no reordering: a word that is no
  // option is an error, not an option for later.
  opterr = 0;
  optind = 1;
  for (;;) {
    int nIndex = -1;
    int nOption = getopt_long(static_cast<int>(argvText.size()), argv.data(), "+:", kRunOptions, &nIndex);
    if (nOption == -1) break;
    const std::string strArg = argv[optind - 1];
    const std::string strName = strArg.substr(0, strArg.find('='));
    if (nOption == ':') return Fail("option " + strName + " needs a value (faxsvc --help)");
    if (nOption == '?') return Fail("unknown option " + strName + " (faxsvc --help)");
    const std::string strValue = optarg != nullptr ? optarg : "";
    const std::string strLong = std::string("--") + kRunOptions[nIndex].name;
    std::string strError;
    switch (nOption) {
      case kRunState:
        strState = strValue;
        break;
      case kRunSocket:
        strSocket = strValue;
        bSocketGiven = true;
        break;
      case kRunReadyFd:
        nReadyFd = std::atoi(strValue.c_str());
        g_nReadyFd = nReadyFd;
        break;
      case kRunHelloTimeout: {
        char* pEnd = nullptr;
        nHelloTimeoutMs = std::strtoll(strValue.c_str(), &pEnd, 10);
        if (strValue.empty() || *pEnd != '\0' || nHelloTimeoutMs <= 0)
          return Fail("bad --hello-timeout \"" + strValue + "\" (milliseconds above 0)");
        recorded.insert(recorded.end(), {strLong, strValue});
        break;
      }
      case kRunWithoutSyncs:
        bSyncs = false;
        break;
      case kRunTiming:
        if (!SetTimingValue(timing, kRunOptions[nIndex].name, strValue, strError)) return Fail(strError);
        recorded.insert(recorded.end(), {strLong, strValue});
        break;
    }
  }
  if (optind < static_cast<int>(argvText.size()))
    return Fail("unknown argument " + argvText[optind] + " (faxsvc --help)");
  // Under systemd the socket unit listens; the service takes its socket.
  std::string strError;
  CUniqueFd passedSocket;
  if (!TakePassedSocket(passedSocket, strError)) return Fail(strError);
  if (passedSocket.IsValid()) {
    std::string strPassedPath;
    if (!CheckPassedSocket(passedSocket.Get(), strPassedPath, strError))
      return Fail("cannot serve on the socket the service manager passed: " + strError);
    if (bSocketGiven && strPassedPath != strSocket)
      return Fail("the service manager passed the socket " + strPassedPath + ", not " + strSocket);
    strSocket = strPassedPath;
  }
  // Faxes are private: every file the service makes is its user's alone.
  umask(077);
  CFaxStore store;
  store.SetSyncs(bSyncs);
  CSystemClock clock;
  CFaxService service(store, clock, timing);
  CFaxDaemon daemon(service, clock);
  const bool bPassed = passedSocket.IsValid();
  daemon.SetHelloTimeout(nHelloTimeoutMs);
  // The socket first: of two services started for one socket at once, the
  // loser goes before it touches the state the winner opens. A socket the
  // service manager passed is taken, and locked, as it is adopted.
  if (!bPassed && !daemon.Reserve(strSocket, strError)) return Fail("cannot serve on " + strSocket + ": " + strError);
  if (!EnsureDirectory(strState, strError)) return Fail("state directory: " + strError);
  // The store locks the state directory and checks it is private.
  if (!store.Open(strState)) return Fail(store.Error());
  // Started on demand, the service has its standard streams on /dev/null:
  // its log goes to the state directory. Under systemd standard error is the
  // journal and stays so.
  if (!bPassed && StandardErrorIsDiscarded() && !ServiceLog().UseFile(strState, true, strError))
    return Fail("cannot keep the log in " + strState + ": " + strError);
  if (!service.Start(strError)) return Fail("cannot load the state in " + strState + ": " + strError);
  // From here on the loop commits and threads of the store's own sync.
  if (!store.StartSyncer()) return Fail("cannot sync the state in " + strState + ": " + store.Error());
  bool bListening = bPassed ? daemon.Adopt(std::move(passedSocket), strSocket, strError)
                            : daemon.Listen(strSocket, strError);
  if (!bListening) return Fail("cannot serve on " + strSocket + ": " + strError);
  // Always with the state directory as a full path: a start on demand may
  // come from anywhere, with another environment.
  recorded.insert(recorded.begin(), {"--state", AbsolutePath(strState)});
  if (!WriteServiceRecord(strSocket, recorded, strError))
    LogLine("a start on demand will not know this service: " + strError);

  g_pDaemon = &daemon;
  service.SetStopHandler([&daemon] { daemon.Stop(); });
  struct sigaction action {};
  action.sa_handler = OnTerminate;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);

  LogLine("listening on " + strSocket + (bPassed ? " (passed by the service manager)" : "") + ", state in " + strState +
          ", timing " + FormatTiming(timing) + (bSyncs ? "" : ", without syncs"));
  if (nReadyFd >= 0) {
    // The client that started the service waits for this byte.
    char ch = 1;
    ssize_t n = write(nReadyFd, &ch, 1);
    (void)n;
    close(nReadyFd);
    g_nReadyFd = -1;
  }
  daemon.Run();
  g_pDaemon = nullptr;
  LogLine("stopped");
  return daemon.Failed() ? 1 : 0;
}

int Command(const std::string& strSocket, const std::vector<std::string>& words) {
  CValue file;
  std::vector<std::string> sent;
  for (size_t i = 0; i < words.size(); ++i) {
    // The service never opens a path a client names: the image goes as a descriptor.
    if (words[0] == "call" && words[i] == "--file" && i + 1 < words.size()) {
      CUniqueFd fd(open(words[i + 1].c_str(), O_RDONLY | O_CLOEXEC));
      if (!fd.IsValid()) return Fail("cannot open " + words[i + 1] + ": " + std::strerror(errno));
      file = CValue::Fd(std::move(fd));
      ++i;
      continue;
    }
    sent.push_back(words[i]);
  }
  CServiceLink client;
  std::string strError;
  if (!ConnectControl(client, strSocket, words[0], strError)) return Fail(strError);
  std::vector<CValue> args;
  args.push_back(CValue::StringArray(sent));
  if (!file.IsEmpty()) args.push_back(file);
  CReply reply = client.Get(kControlHandle, "Command", std::move(args));
  if (reply.hr < 0) return Fail(ReplyFailure(reply));
  if (!reply.values.empty() && reply.values[0].Type() == EValueType::kString)
    std::fputs(reply.values[0].AsString().c_str(), stdout);
  // A long text comes in parts.
  if (!reply.values.empty() && reply.values[0].Type() == EValueType::kStringArray)
    for (const std::string& strPart : reply.values[0].AsStringArray()) std::fputs(strPart.c_str(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::fputs(kHelp, args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  if (args[0] == "--version") {
    std::fputs("faxsvc " ZENTAR_VERSION "\n", stdout);
    return 0;
  }
  if (args[0] == "run") return Run(std::vector<std::string>(args.begin() + 1, args.end()));
  std::string strSocket = DefaultSocketPath();
  if (args[0] == "--socket") {
    if (args.size() < 3) return Fail("--socket PATH COMMAND ... (faxsvc --help)");
    strSocket = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (IsFileCommand(args)) return RunFileCommand(strSocket, args);
  static const char* const kCommands[] = {"status", "device", "line", "call", "answer", "timing", "fault", "reset", "stop",
                                          "bench-syncs"};
  for (const char* szCommand : kCommands)
    if (args[0] == szCommand) return Command(strSocket, args);
  return Fail("unknown command " + args[0] + " (faxsvc --help)");
}
