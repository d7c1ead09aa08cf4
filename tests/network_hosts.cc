#include "network_hosts.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "process_runner.h"

namespace {

// Every namespace of these tests starts so: "zentar-lab-PID-SEQUENCE-ROLE".
const char kPrefix[] = "zentar-lab-";
constexpr int kMaxHosts = 8;

std::string IpBinary() {
  for (const char* szPath : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
    if (access(szPath, X_OK) == 0) return szPath;
  return "";
}

}  // namespace

std::string CNetworkHosts::Unavailable() {
  if (geteuid() != 0) return "network namespaces need root";
  if (IpBinary().empty()) return "iproute2's ip is not installed (scripts/install-deps test)";
  return "";
}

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
    if (nEnd == std::string::npos) nEnd = list.strStdout.size();
    std::string strName = list.strStdout.substr(nAt, nEnd - nAt);
    nAt = nEnd + 1;
    strName = strName.substr(0, strName.find(' '));
    if (strName.rfind(kPrefix, 0) != 0) continue;
    long nPid = std::strtol(strName.c_str() + sizeof kPrefix - 1, nullptr, 10);
    // Only those of a test process that is gone.
    if (nPid <= 0 || kill(static_cast<pid_t>(nPid), 0) == 0 || errno != ESRCH) continue;
    std::string strIgnored;
    Ip({"netns", "delete", strName}, strIgnored);
  }
}

bool CNetworkHosts::Create(int nHosts, std::string& strError) {
  if (nHosts < 1 || nHosts > kMaxHosts || !m_strSwitch.empty()) {
    strError = "1 to " + std::to_string(kMaxHosts) + " hosts, once";
    return false;
  }
  RemoveOrphans();
  static int s_nSequence = 0;
  const std::string strBase = kPrefix + std::to_string(getpid()) + "-" + std::to_string(++s_nSequence) + "-";
  m_strSwitch = strBase + "switch";
  if (!Ip({"netns", "add", m_strSwitch}, strError) ||
      !Ip({"-n", m_strSwitch, "link", "add", "lab", "type", "bridge"}, strError) ||
      !Ip({"-n", m_strSwitch, "link", "set", "lab", "up"}, strError))
    return false;
  for (int n = 0; n < nHosts; ++n) {
    const std::string strHost = strBase + "host" + std::to_string(n);
    if (!Ip({"netns", "add", strHost}, strError)) return false;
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

std::string CNetworkHosts::Address(int nHost) const { return "198.18.0." + std::to_string(nHost + 1); }

std::vector<std::string> CNetworkHosts::Exec(int nHost) const { return {IpBinary(), "netns", "exec", Namespace(nHost)}; }

bool CNetworkHosts::WaitForUdpListener(int nHost, int nPort, int nLimitMs) const {
  const std::string strLocal = ":" + std::to_string(nPort) + " ";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nLimitMs);
  for (;;) {
    ProcessResult listening = RunProcess({IpBinary(), "netns", "exec", Namespace(nHost), "ss", "-Hlun"}, "/");
    if (listening.strStdout.find(strLocal) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void CNetworkHosts::Remove() {
  std::string strIgnored;
  // A namespace goes with its interfaces; the bridge's with the switch.
  for (const std::string& strHost : m_hosts) Ip({"netns", "delete", strHost}, strIgnored);
  if (!m_strSwitch.empty()) Ip({"netns", "delete", m_strSwitch}, strIgnored);
  m_hosts.clear();
  m_strSwitch.clear();
}

CNetworkHosts::~CNetworkHosts() { Remove(); }
