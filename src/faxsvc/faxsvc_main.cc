// faxsvc: the simulated fax service. `faxsvc run` serves in the foreground;
// every other subcommand talks to a running service over its socket.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "faxsvc/clock.h"
#include "faxproto/service_link.h"
#include "faxproto/fax_codes.h"
#include "faxsvc/fax_daemon.h"
#include "faxsvc/fax_service.h"
#include "faxsvc/fax_store.h"
#include "faxsvc/lock_file.h"
#include "faxproto/service_paths.h"
#include "faxsvc/service_timing.h"

using namespace faxservice;

namespace {

// Two options that Run accepts are left out of this text: --ready-fd, which takes a descriptor
// number for the process that starts the service, and --bench-without-syncs.
const char kHelp[] =
    "faxsvc: the simulated fax service of zentar, with virtual fax modems on a virtual phone line.\n"
    "\n"
    "Usage:\n"
    "  faxsvc run [--state DIR] [--socket PATH] [--dial MS] [--ring MS] [--page MS] [--route MS]\n"
    "             [--no-answer MS] [--minute MS]\n"
    "      Serve in the foreground until SIGTERM or SIGINT. The timing options set how long the\n"
    "      steps of a call take (milliseconds): dialing, one ring, one page, routing a received\n"
    "      fax to the Inbox, how long a caller lets a call ring, and one minute of the retry delay.\n"
    "  faxsvc [--socket PATH] COMMAND ...\n"
    "      Run a command against the service that listens on the socket.\n"
    "\n"
    "Commands:\n"
    "  status\n"
    "      Devices, folders, calls, line rules, timing and faults.\n"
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
    "  timing [--dial MS] [--ring MS] [--page MS] [--route MS] [--no-answer MS] [--minute MS]\n"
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
    "$XDG_STATE_HOME/zentar-fax, else ~/.local/state/zentar-fax.\n";

// A signal handler gets no context argument, so it finds the daemon through this global. It is
// non-null only from just before the handlers are installed until the loop has returned.
CFaxDaemon* g_pDaemon = nullptr;

// Runs in signal context, interrupting whatever the process was doing, so anything Stop does must
// be async-signal-safe. A signal that arrives once the loop has ended finds null and does nothing.
void OnTerminate(int) {
  if (g_pDaemon != nullptr) g_pDaemon->Stop();
}

// Returns the exit status as well as printing, so callers can end with one `return Fail(...)`.
int Fail(const std::string& strWhat) {
  std::fprintf(stderr, "faxsvc: %s\n", strWhat.c_str());
  return 1;
}

// Builds the service from the bottom up: state directory, lock, store, service, then socket. Each
// step needs the one before it, and a failure at any of them ends the process with status 1 before
// the loop starts. The locals are destroyed in reverse order, so the daemon goes before the
// service it refers to, and the service before the store.
int Run(const std::vector<std::string>& args) {
  std::string strState = DefaultStateDirectory();
  std::string strSocket = DefaultSocketPath();
  int nReadyFd = -1;
  bool bSyncs = true;
  CServiceTiming timing;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes no value, so it has to be handled before the check below, which would otherwise demand
    // one or swallow the next option.
    if (arg == "--bench-without-syncs") {
      bSyncs = false;
      continue;
    }
    if (i + 1 >= args.size()) return Fail("option " + arg + " needs a value (faxsvc --help)");
    const std::string& value = args[++i];
    std::string strError;
    if (arg == "--state") {
      strState = value;
    } else if (arg == "--socket") {
      strSocket = value;
    } else if (arg == "--ready-fd") {
      nReadyFd = std::atoi(value.c_str());
    } else if (arg.rfind("--", 0) == 0) {
      // Every other option counts as a timing name with its dashes cut off: `--dial 500` sets
      // "dial" to "500". SetTimingValue decides whether name and value are acceptable and words
      // the error.
      if (!SetTimingValue(timing, arg.substr(2), value, strError)) return Fail(strError);
    } else {
      return Fail("unknown argument " + arg + " (faxsvc --help)");
    }
  }
  // Faxes are private: every file the service makes is its user's alone.
  umask(077);
  std::string strError;
  if (!EnsureDirectory(strState, strError)) return Fail("state directory: " + strError);
  CLockFile stateLock;
  // Taken before the store touches the directory, so a second service started on the same state
  // stops here. The lock object is declared ahead of the store and therefore outlives it.
  if (!stateLock.Acquire(strState + "/faxsvc.lock", strError))
    return Fail("cannot use the state directory " + strState + ": " + strError);
  CFaxStore store;
  store.SetSyncs(bSyncs);
  if (!store.Open(strState)) return Fail(store.Error());
  CSystemClock clock;
  CFaxService service(store, clock, timing);
  // The saved state is loaded before the socket exists, so no client can connect to a service that
  // then fails to load.
  if (!service.Start(strError)) return Fail("cannot load the state in " + strState + ": " + strError);
  // From here on the loop commits and a thread of its own syncs.
  if (!service.StartSyncer()) return Fail("cannot sync the state in " + strState);
  CFaxDaemon daemon(service, clock);
  if (!daemon.Listen(strSocket, strError)) return Fail("cannot serve on " + strSocket + ": " + strError);

  g_pDaemon = &daemon;
  // The service is built before the daemon and has no reference to it, so a stop asked for from
  // inside the service reaches the loop through this callback.
  service.SetStopHandler([&daemon] { daemon.Stop(); });
  struct sigaction action {};
  action.sa_handler = OnTerminate;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  // By default, writing to a client that has hung up would kill the whole process. Ignored, the
  // signal becomes an ordinary EPIPE error from the write.
  signal(SIGPIPE, SIG_IGN);

  LogLine("listening on " + strSocket + ", state in " + strState + ", timing " + FormatTiming(timing) +
          (bSyncs ? "" : ", without syncs"));
  // Comes after Listen has succeeded, so whoever reads the byte can connect at once. The error
  // returns above never write it; a waiting reader can tell a failed start by the end of file
  // without a byte.
  if (nReadyFd >= 0) {
    // The client that started the service waits for this byte.
    char ch = 1;
    // The result is dropped on purpose: if the starter has gone away, the service still serves.
    // SIGPIPE must already be ignored here, or that case would end the process.
    ssize_t n = write(nReadyFd, &ch, 1);
    (void)n;
    close(nReadyFd);
  }
  daemon.Run();
  g_pDaemon = nullptr;
  LogLine("stopped");
  // An ordinary stop, by signal or by command, gives 0; only a loop that reports failure gives 1.
  return daemon.Failed() ? 1 : 0;
}

// Sends one command and prints the answer. The words start with the command name and must not be
// empty, which main ensures. For `call --to 100 --file a.tif` the service gets the words call,
// --to, 100 and, as a second argument, the open descriptor. A `--file` at the very end has no path
// to open and is sent as a plain word.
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
  CServiceLinkOptions options;
  // A command is meant for a service already running; without one it should report an error, not
  // bring up a fresh service and query that.
  options.bStartOnDemand = false;
  options.strClientName = "faxsvc " + words[0];
  if (client.Connect(strSocket, options) != kHrOk) return Fail(client.Error());
  std::vector<CValue> args;
  args.push_back(CValue::StringArray(sent));
  if (!file.IsEmpty()) args.push_back(file);
  CReply reply = client.Get(kControlHandle, "Command", std::move(args));
  // An HRESULT is a failure when its top bit is set, which makes it negative as a signed number.
  // Positive codes such as S_FALSE (1) count as success. The cast to unsigned prints the familiar
  // form, such as 0x80004005.
  if (reply.hr < 0) {
    char szHr[16];
    std::snprintf(szHr, sizeof szHr, "0x%08X", static_cast<unsigned>(reply.hr));
    return Fail(reply.strDescription + " (" + szHr + ")");
  }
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
  // Help that was asked for goes to stdout with status 0. A bare `faxsvc` is a usage error: the
  // same text on stderr and status 2, distinct from the 1 of Fail.
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::fputs(kHelp, args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  // Tested before the leading --socket is taken off, so `run` must be the first word and reads its
  // own --socket from the words after it.
  if (args[0] == "run") return Run(std::vector<std::string>(args.begin() + 1, args.end()));
  std::string strSocket = DefaultSocketPath();
  if (args[0] == "--socket") {
    // Three words are the least that make sense: the option, its path and a command. After the
    // erase, `--socket /tmp/s status` leaves just `status`, so args[0] is the command again.
    if (args.size() < 3) return Fail("--socket PATH COMMAND ... (faxsvc --help)");
    strSocket = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  // Checking the name here lets a mistyped command fail without a connection. A new command needs
  // an entry here as well as support in the service.
  static const char* const kCommands[] = {"status", "device", "line", "call", "answer", "timing", "fault", "reset", "stop"};
  for (const char* szCommand : kCommands)
    if (args[0] == szCommand) return Command(strSocket, args);
  return Fail("unknown command " + args[0] + " (faxsvc --help)");
}
