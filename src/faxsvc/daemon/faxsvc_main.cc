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
#include "service_protocol/service_link.h"
#include "service_protocol/fax_codes.h"
#include "faxsvc/daemon/fax_daemon.h"
#include "faxsvc/service/fax_service.h"
#include "faxsvc/store/fax_store.h"
#include "faxsvc/control/control_commands.h"
#include "faxsvc/control/file_commands.h"
#include "faxsvc/store/lock_file.h"
#include "service_protocol/service_paths.h"
#include "service_protocol/service_record.h"
#include "faxsvc/service/service_log.h"
#include "faxsvc/time/service_timing.h"
#include "faxsvc/daemon/socket_activation.h"
#include "faxsvc/network/sip_line.h"

using namespace faxsvc;

namespace {

// Before the commands, whose lines come from their table.
const char kHelpStart[] =
    "faxsvc: the simulated fax service of zentar, with virtual fax modems on a virtual phone line.\n"
    "\n"
    "Usage:\n"
    "  faxsvc run [--state DIR] [--socket PATH] [--dial MS] [--ring MS] [--pace N] [--route MS]\n"
    "             [--no-answer MS] [--minute MS] [--hello-timeout MS] [--sip ADDRESS:PORT]\n"
    "             [--register sip:USER@REGISTRAR[:PORT] --credentials FILE]\n"
    "             [--media g711|t38|both]\n"
    "      Serve in the foreground until SIGTERM or SIGINT. The timing options set how long the\n"
    "      steps of a call take (milliseconds): dialing, one ring, routing a received fax to the\n"
    "      Inbox, how long a caller lets a call ring, and one minute of the retry delay. --pace is\n"
    "      how many times faster than real time the T.30 session of a call runs (default 5; 0: as\n"
    "      fast as the machine allows). --hello-timeout: how long a new connection may take to say\n"
    "      hello (default 5000). --sip: listen for SIP calls from other services on UDP (off by\n"
    "      default; PORT alone listens on 127.0.0.1); calls go out by the routes. --register: keep\n"
    "      the address of record registered with the registrar, which may then call in, with the\n"
    "      user and password of FILE (lines user=NAME, optional, and password=SECRET; mode 0600).\n"
    "      --media: what the calls that come in over SIP carry: G.711 audio only, T.38 only, or\n"
    "      both (the default: T.38 offered by re-INVITE once answered, G.711 when the caller\n"
    "      refuses it).\n"
    "      Each option is --name VALUE or --name=VALUE.\n"
    "  faxsvc [--socket PATH] COMMAND ...\n"
    "      Run a command against the service that listens on the socket.\n"
    "  faxsvc --help | --version\n"
    "\n"
    "Commands:\n";

// After the commands.
const char kHelpEnd[] =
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

std::string DirectoryOf(const std::string& strPath) {
  std::string strFull = AbsolutePath(strPath);
  size_t nSlash = strFull.rfind('/');
  return nSlash == 0 ? "/" : strFull.substr(0, nSlash);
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
  kRunSip,
  kRunRegister,
  kRunCredentials,
  kRunMedia,
};

const option kRunOptions[] = {
    {"state", required_argument, nullptr, kRunState},
    {"socket", required_argument, nullptr, kRunSocket},
    {"ready-fd", required_argument, nullptr, kRunReadyFd},
    {"hello-timeout", required_argument, nullptr, kRunHelloTimeout},
    {"bench-without-syncs", no_argument, nullptr, kRunWithoutSyncs},
    {"sip", required_argument, nullptr, kRunSip},
    {"register", required_argument, nullptr, kRunRegister},
    {"credentials", required_argument, nullptr, kRunCredentials},
    {"media", required_argument, nullptr, kRunMedia},
    {"dial", required_argument, nullptr, kRunTiming},
    {"ring", required_argument, nullptr, kRunTiming},
    {"pace", required_argument, nullptr, kRunTiming},
    {"route", required_argument, nullptr, kRunTiming},
    {"no-answer", required_argument, nullptr, kRunTiming},
    {"minute", required_argument, nullptr, kRunTiming},
    {nullptr, 0, nullptr, 0},
};

// The registration of `run --register`, with the credentials read now: a
// file anyone else may read is refused before the service starts.
bool ReadRegistration(const std::string& strSip, const std::string& strRegister, const std::string& strCredentials,
                      CSipRegistrationConfig& config) {
  if (strRegister.empty() && strCredentials.empty()) return true;
  std::string strError;
  if (strRegister.empty()) strError = "--credentials goes with --register";
  else if (strSip.empty()) strError = "--register needs --sip ADDRESS:PORT";
  else if (strCredentials.empty()) strError = "--register needs --credentials FILE";
  else if (ParseSipRegistration(strRegister, config, strError) &&
           ReadSipCredentials(strCredentials, config.m_credentials, strError))
    return true;
  Fail(strError);
  return false;
}

int Run(const std::vector<std::string>& args) {
  std::string strState = DefaultStateDirectory();
  std::string strSocket = DefaultSocketPath();
  bool bSocketGiven = false;
  int nReadyFd = -1;
  int64_t nHelloTimeoutMs = kDefaultHelloTimeoutMs;
  bool bSyncs = true;
  std::string strSip;
  std::string strRegister;
  std::string strCredentials;
  ENetworkMedia eMedia = ENetworkMedia::kBoth;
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
      case kRunSip:
        strSip = strValue;
        recorded.insert(recorded.end(), {strLong, strValue});
        break;
      case kRunRegister:
        strRegister = strValue;
        recorded.insert(recorded.end(), {strLong, strValue});
        break;
      case kRunCredentials:
        strCredentials = AbsolutePath(strValue);
        recorded.insert(recorded.end(), {strLong, strCredentials});
        break;
      case kRunMedia:
        if (!ParseNetworkMedia(strValue, eMedia, strError)) return Fail(strError);
        recorded.insert(recorded.end(), {strLong, strValue});
        break;
      case kRunTiming:
        if (!SetTimingValue(timing, kRunOptions[nIndex].name, strValue, strError)) return Fail(strError);
        recorded.insert(recorded.end(), {strLong, strValue});
        break;
    }
  }
  if (optind < static_cast<int>(argvText.size()))
    return Fail("unknown argument " + argvText[optind] + " (faxsvc --help)");
  CSipRegistrationConfig registration;
  if (!ReadRegistration(strSip, strRegister, strCredentials, registration)) return 1;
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
  service.PtyModems().SetRuntimeDirectory(DirectoryOf(strSocket));
  if (!service.Start(strError)) return Fail("cannot load the state in " + strState + ": " + strError);
  CSipLine sipLine(clock, service.Line(), service.Devices(), service.Timing());
  sipLine.SetIncomingMedia(eMedia);
  if (!strSip.empty()) {
    if (!strRegister.empty()) sipLine.SetRegistration(std::move(registration));
    if (!sipLine.Start(strSip, strError)) return Fail(strError);
    service.Line().SetOutsideLine(&sipLine);
    service.SetNetworkLine(&sipLine);
    daemon.WatchFd(sipLine.EventFd(), [&sipLine] { sipLine.OnEvents(); });
  }
  // Before the network line goes: the calls it carries end first.
  struct CNetworkLineDetach {
    CFaxService& service;
    ~CNetworkLineDetach() {
      service.Line().DropAll();
      service.Line().SetOutsideLine(nullptr);
      service.SetNetworkLine(nullptr);
    }
  } detach{service};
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
          ", timing " + FormatTiming(timing) + (bSyncs ? "" : ", without syncs") +
          (strSip.empty() ? "" : ", SIP on " + strSip) + (strRegister.empty() ? "" : ", registering " + strRegister));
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

std::string Help() {
  std::string str = kHelpStart;
  for (const CControlCommand& command : ControlCommands()) str += command.szHelp;
  return str + kHelpEnd;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::fputs(Help().c_str(), args.empty() ? stderr : stdout);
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
  const CControlCommand* pCommand = FindControlCommand(args[0]);
  if (pCommand == nullptr) return Fail("unknown command " + args[0] + " (faxsvc --help)");
  if (pCommand->pfnClient != nullptr) return pCommand->pfnClient(strSocket, args);
  return SendControlWords(strSocket, args, pCommand->eArgs == EControlArgs::kFileOption);
}
