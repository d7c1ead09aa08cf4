/*
 * Builds a small lab network for tests out of Linux network namespaces: one namespace holds a
 * bridge, and each host is a namespace joined to it by a veth pair. Create comes first, since the
 * other methods work on the names it records; commands then run in a host through the prefix Exec
 * returns. DropMedia and DelayLink worsen one host's connection, by packet filter rules or by a
 * detour through vde. Work on the system goes through external programs, whose failures come back
 * as text in strError. Remove, which the destructor also calls, takes the namespaces down again.
 */
#include "network_hosts.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "process_runner.h"

namespace {

// Every namespace of these tests starts so: "zentar-lab-PID-SEQUENCE-ROLE".
const char kPrefix[] = "zentar-lab-";
constexpr int kMaxHosts = 8;

// Looks in these fixed directories, in this order, and not in PATH. An empty result means no
// executable of that name was found.
std::string FindBinary(const char* szName) {
  for (const char* szDir : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"})
    if (access((std::string(szDir) + szName).c_str(), X_OK) == 0) return std::string(szDir) + szName;
  return "";
}

std::string IpBinary() { return FindBinary("ip"); }

}  // namespace

// An empty string means the hosts can be made. The programs needed by DropMedia and DelayLink are
// not looked for here; those two report them missing themselves.
std::string CNetworkHosts::Unavailable() {
  if (geteuid() != 0) return "network namespaces need root";
  if (IpBinary().empty()) return "iproute2's ip is not installed (scripts/install-deps test)";
  return "";
}

// Each argument reaches ip as a word of its own, with no shell between. strError is written only
// on failure and names the whole command, so callers can chain calls with || and keep the message
// of the one that failed.
bool CNetworkHosts::Ip(const std::vector<std::string>& args, std::string& strError) {
  std::vector<std::string> argv = {IpBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessResult result = RunProcess(argv, "/");
  if (result.nExitCode == 0) return true;
  strError = "ip";
  for (const std::string& strArg : args) strError += " " + strArg;
  strError += ": " + result.strStderr;
  return false;
}

void CNetworkHosts::RemoveOrphans() {
  ProcessResult list = RunProcess({IpBinary(), "netns", "list"}, "/");
  size_t nAt = 0;
  // One line a namespace, "NAME" or "NAME (id: N)"; bounded by the list's length.
  while (nAt < list.strStdout.size()) {
    size_t nEnd = list.strStdout.find('\n', nAt);
    // The last line may lack its newline; nAt then lands past the end and the loop stops.
    if (nEnd == std::string::npos) nEnd = list.strStdout.size();
    std::string strName = list.strStdout.substr(nAt, nEnd - nAt);
    nAt = nEnd + 1;
    strName = strName.substr(0, strName.find(' '));
    if (strName.rfind(kPrefix, 0) != 0) continue;
    // sizeof counts the terminating zero, hence the - 1. strtol stops at the next dash:
    // "zentar-lab-4242-1-switch" gives 4242.
    long nPid = std::strtol(strName.c_str() + sizeof kPrefix - 1, nullptr, 10);
    // Only those of a test process that is gone.
    if (nPid <= 0 || kill(static_cast<pid_t>(nPid), 0) == 0 || errno != ESRCH) continue;
    Delete(strName);
  }
}

// Processes are killed before the name is deleted, because a namespace lives on without its name
// while a process is still in it.
void CNetworkHosts::Delete(const std::string& strNamespace) {
  // What runs there was started by the test that made the namespace: the
  // vde processes of a delayed link, or what a killed test left behind.
  ProcessResult pids = RunProcess({IpBinary(), "netns", "pids", strNamespace}, "/");
  for (size_t nAt = 0; nAt < pids.strStdout.size();) {
    size_t nEnd = pids.strStdout.find('\n', nAt);
    if (nEnd == std::string::npos) nEnd = pids.strStdout.size();
    const long nPid = std::strtol(pids.strStdout.c_str() + nAt, nullptr, 10);
    // A line that holds no number parses as 0, and kill with 0 would signal the test's own process
    // group.
    if (nPid > 1) kill(static_cast<pid_t>(nPid), SIGKILL);
    nAt = nEnd + 1;
  }
  // A failed delete is dropped, so that cleanup goes on with the next namespace.
  std::string strIgnored;
  Ip({"netns", "delete", strNamespace}, strIgnored);
}

// Works once until Remove clears the names. After a failure part of the lab may exist; what was
// recorded by then is left for Remove.
bool CNetworkHosts::Create(int nHosts, std::string& strError) {
  if (nHosts < 1 || nHosts > kMaxHosts || !m_strSwitch.empty()) {
    strError = "1 to " + std::to_string(kMaxHosts) + " hosts, once";
    return false;
  }
  RemoveOrphans();
  static int s_nSequence = 0;
  // In process 4242 the first call yields "zentar-lab-4242-1-switch" and
  // "zentar-lab-4242-1-host0". The sequence keeps several labs of one process apart, and the PID
  // lets RemoveOrphans tell whether their maker still runs.
  const std::string strBase = kPrefix + std::to_string(getpid()) + "-" + std::to_string(++s_nSequence) + "-";
  // Set before the first command, so Remove knows the name even if a later step fails.
  m_strSwitch = strBase + "switch";
  if (!Ip({"netns", "add", m_strSwitch}, strError) ||
      !Ip({"-n", m_strSwitch, "link", "add", "lab", "type", "bridge"}, strError) ||
      !Ip({"-n", m_strSwitch, "link", "set", "lab", "up"}, strError))
    return false;
  for (int n = 0; n < nHosts; ++n) {
    const std::string strHost = strBase + "host" + std::to_string(n);
    if (!Ip({"netns", "add", strHost}, strError)) return false;
    // Recorded before the wiring below, so a host whose link fails is still deleted.
    m_hosts.push_back(strHost);
    // The pair is made in the switch's namespace, its host end moved at once:
    // no interface ever appears in the machine's own namespace.
    const std::string strPort = "port" + std::to_string(n);
    if (!Ip({"-n", m_strSwitch, "link", "add", strPort, "type", "veth", "peer", "name", "eth0", "netns", strHost},
            strError) ||
        !Ip({"-n", m_strSwitch, "link", "set", strPort, "master", "lab", "up"}, strError) ||
        !Ip({"-n", strHost, "address", "add", Address(n) + "/24", "dev", "eth0"}, strError) ||
        !Ip({"-n", strHost, "link", "set", "eth0", "up"}, strError) ||
        !Ip({"-n", strHost, "link", "set", "lo", "up"}, strError))
      return false;
  }
  return true;
}

// Host 0 is 198.18.0.1. With the /24 given in Create the hosts share one subnet and reach each
// other without routes.
std::string CNetworkHosts::Address(int nHost) const { return "198.18.0." + std::to_string(nHost + 1); }

std::vector<std::string> CNetworkHosts::Exec(int nHost) const { return {IpBinary(), "netns", "exec", Namespace(nHost)}; }

bool CNetworkHosts::WaitForUdpListener(int nHost, int nPort, int nLimitMs) const {
  // The colon and the space bound the number: ":506 " matches neither port 5060 nor port 1506.
  const std::string strLocal = ":" + std::to_string(nPort) + " ";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nLimitMs);
  for (;;) {
    ProcessResult listening = RunProcess({IpBinary(), "netns", "exec", Namespace(nHost), "ss", "-Hlun"}, "/");
    if (listening.strStdout.find(strLocal) != std::string::npos) return true;
    // Tested after a look, so even a limit of 0 looks once.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Drops UDP in both directions at this host, except datagrams with port 5060 at either end, so SIP
// signalling there gets through. The percentage is rounded to tenths: 2.5 becomes 25, and a draw
// from 0 to 999 falls below that 25 times in 1000.
bool CNetworkHosts::DropMedia(int nHost, double dPercent, std::string& strError) {
  const std::string strNft = FindBinary("nft");
  if (strNft.empty()) {
    strError = "nftables' nft is not installed (scripts/install-deps test)";
    return false;
  }
  // numgen draws for each datagram on its own: losses are independent, as on a busy path.
  const std::string strDrop = "meta l4proto udp udp sport != 5060 udp dport != 5060 numgen random mod 1000 < " +
                              std::to_string(std::lround(dPercent * 10)) + " drop\n";
  const std::string strTable = "table inet zentar_impairment {\n"
                               "  chain input {\n"
                               "    type filter hook input priority filter; policy accept;\n"
                               "    " + strDrop +
                               "  }\n"
                               "  chain output {\n"
                               "    type filter hook output priority filter; policy accept;\n"
                               "    " + strDrop +
                               "  }\n"
                               "}\n";
  std::vector<std::string> argv = Exec(nHost);
  argv.insert(argv.end(), {strNft, "-f", "-"});
  ProcessResult result = RunProcess(argv, "/", strTable);
  if (result.nExitCode == 0) return true;
  strError = "nft: " + result.strStderr;
  return false;
}

// Needs the port made by Create. Afterwards the host's frames pass portN, bridge slowN, tapaN, the
// vde switch, wirefilter and tapbN before they reach the lab bridge; the other hosts keep their
// direct ports.
bool CNetworkHosts::DelayLink(int nHost, int nDelayMs, int nJitterMs, std::string& strError) {
  const std::string strSwitch = FindBinary("vde_switch");
  const std::string strWirefilter = FindBinary("wirefilter");
  if (strSwitch.empty() || strWirefilter.empty()) {
    strError = "vde's switch and wirefilter are not installed (scripts/install-deps test)";
    return false;
  }
  const std::string strN = std::to_string(nHost);
  const std::string strBridge = "slow" + strN, strHostTap = "tapa" + strN, strLabTap = "tapb" + strN;
  const std::string strSocket = m_vdeDir.File("switch" + strN);
  if (!Ip({"-n", m_strSwitch, "link", "add", strBridge, "type", "bridge"}, strError) ||
      !Ip({"-n", m_strSwitch, "link", "set", strBridge, "up"}, strError) ||
      !Ip({"-n", m_strSwitch, "link", "set", "port" + strN, "nomaster"}, strError) ||
      !Ip({"-n", m_strSwitch, "link", "set", "port" + strN, "master", strBridge}, strError) ||
      !Ip({"-n", m_strSwitch, "tuntap", "add", "dev", strHostTap, "mode", "tap"}, strError) ||
      !Ip({"-n", m_strSwitch, "tuntap", "add", "dev", strLabTap, "mode", "tap"}, strError) ||
      !Ip({"-n", m_strSwitch, "link", "set", strHostTap, "master", strBridge, "up"}, strError) ||
      !Ip({"-n", m_strSwitch, "link", "set", strLabTap, "master", "lab", "up"}, strError))
    return false;
  // Both stay in the switch's namespace, where Remove finds and ends them.
  // wirefilter reads commands from its standard input, which must stay open.
  const std::string strScript = strSocket + ".sh";
  // The switch goes to the background by --daemon, which lets the script go on to wirefilter. The
  // endless sleep holds the pipe to wirefilter open. A delay of 50 with jitter 10 is passed as "-d
  // 50+10".
  WriteFileBytes(strScript, strSwitch + " --daemon --hub --tap " + strHostTap + " --sock " + strSocket + "\n" +
                                "sleep infinity | " + strWirefilter + " -v " + strSocket + ":tap://" + strLabTap +
                                " -d " + std::to_string(nDelayMs) + "+" + std::to_string(nJitterMs) + "\n");
  const std::string strLog = strSocket + ".log";
  // setsid -f detaches the script, so this call returns while vde keeps running. Exit code 0
  // therefore says only that it was launched; the log tells when it is ready.
  ProcessResult started = RunProcess(
      {IpBinary(), "netns", "exec", m_strSwitch, "sh", "-c", "setsid -f sh " + strScript + " </dev/null >" + strLog + " 2>&1"},
      "/");
  if (started.nExitCode != 0) {
    strError = "cannot start vde: " + started.strStderr;
    return false;
  }
  // Ready once wirefilter joined both ends.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (ReadFileBytes(strLog).find(" starting...") == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) {
      strError = "vde did not start: " + ReadFileBytes(strLog);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Clearing the names makes a second call do nothing and allows Create again.
void CNetworkHosts::Remove() {
  // A namespace goes with its interfaces; the bridge's with the switch.
  for (const std::string& strHost : m_hosts) Delete(strHost);
  if (!m_strSwitch.empty()) Delete(m_strSwitch);
  m_hosts.clear();
  m_strSwitch.clear();
}

// Also cleans up after a Create that failed halfway. A killed test never gets here; a later Create
// removes its namespaces through RemoveOrphans.
CNetworkHosts::~CNetworkHosts() { Remove(); }
