// The service's SIP port: whatever datagrams a peer sends reach the SIP
// agent, in process and listening on loopback, whose events a small loop
// handles as the network line does (number 201 rings and answers, taking
// T.38; any other number is refused). The input is datagrams split at NUL
// bytes; one that starts with '!' comes from a peer no route names. In a
// datagram, $PEER is the sending socket's address, $AGENT the agent's and
// $TAG the To tag of the agent's last answer to an INVITE, so that requests
// within a dialog find it; $RUN is the input's number, which keeps apart the
// branches and Call-IDs of inputs the stack still remembers. A datagram that is just "@" is none: the agent
// calls the routed peer instead, and $VIA, $FROM, $CALLID and $CSEQ are then
// the headers of its INVITE, for the responses. After each datagram an OPTIONS must be answered
// within 2 s: a SIP thread that hangs or died is a finding.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "faxsvc/network/sip_agent.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBarrierMs = 2000;
const std::string kAnsweringNumber = "201";

// A loopback UDP socket on a port the kernel picks.
int BoundSocket(uint16_t& nPort) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t nLength = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &nLength) != 0) {
    std::fprintf(stderr, "sip_agent_fuzzer: cannot make a loopback socket\n");
    std::abort();
  }
  nPort = ntohs(address.sin_port);
  return fd;
}

class CSipPort {
 public:
  CSipPort() {
    m_nRouteFd = BoundSocket(m_nRoutePort);
    m_nStrangerFd = BoundSocket(m_nStrangerPort);
    // The agent's port: one the kernel just handed out, given back for it.
    int nProbe = BoundSocket(m_nAgentPort);
    close(nProbe);
    std::string strError;
    if (!m_agent.Start("127.0.0.1", m_nAgentPort, strError)) {
      std::fprintf(stderr, "sip_agent_fuzzer: %s\n", strError.c_str());
      std::abort();
    }
    m_agent.SetAllowedPeers({Address(m_nRoutePort)});
  }

  void Run(const uint8_t* pData, size_t nSize) {
    m_strTag.clear();
    ++m_nRun;
    m_invite.clear();
    size_t nStart = 0;
    for (size_t i = 0; i <= nSize; ++i) {
      if (i < nSize && pData[i] != 0) continue;
      std::string strDatagram(reinterpret_cast<const char*>(pData) + nStart, i - nStart);
      nStart = i + 1;
      if (strDatagram.empty()) continue;
      if (strDatagram == "@") {
        Call();
        continue;
      }
      const bool bStranger = strDatagram[0] == '!';
      if (bStranger) strDatagram.erase(0, 1);
      Send(bStranger ? m_nStrangerFd : m_nRouteFd, Expand(strDatagram, bStranger ? m_nStrangerPort : m_nRoutePort));
      Barrier();
    }
    // No call outlives its input: what the agent still holds is hung up.
    for (uint64_t nDialog : m_live) m_agent.HangUp(nDialog);
    m_live.clear();
    Barrier();
  }

 private:
  static std::string Address(uint16_t nPort) { return "127.0.0.1:" + std::to_string(nPort); }

  std::string Expand(std::string str, uint16_t nFrom) const {
    Replace(str, "$PEER", Address(nFrom));
    Replace(str, "$AGENT", Address(m_nAgentPort));
    Replace(str, "$TAG", m_strTag);
    Replace(str, "$RUN", std::to_string(m_nRun));
    for (const auto& [strName, strValue] : m_invite) Replace(str, "$" + strName, strValue);
    return str;
  }
  static void Replace(std::string& str, const std::string& strName, const std::string& strValue) {
    for (size_t n = str.find(strName); n != std::string::npos; n = str.find(strName, n + strValue.size()))
      str.replace(n, strName.size(), strValue);
  }

  void Send(int fd, const std::string& strDatagram) const {
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(m_nAgentPort);
    // A datagram too long for UDP is the kernel's refusal, not the agent's.
    (void)sendto(fd, strDatagram.data(), strDatagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }

  // An OPTIONS the agent must answer in time; meanwhile the line's part is
  // played and whatever else comes back is read.
  void Barrier() {
    const std::string strCallId = "barrier-" + std::to_string(++m_nBarrier) + "@fuzz";
    const std::string strPeer = Address(m_nRoutePort);
    Send(m_nRouteFd, "OPTIONS sip:" + kAnsweringNumber + "@" + Address(m_nAgentPort) +
                         " SIP/2.0\r\nVia: SIP/2.0/UDP " + strPeer + ";branch=z9hG4bK" + strCallId +
                         ";rport\r\nMax-Forwards: 70\r\nFrom: <sip:fuzz@" + strPeer + ">;tag=fuzz\r\nTo: <sip:" +
                         kAnsweringNumber + "@" + Address(m_nAgentPort) + ">\r\nCall-ID: " + strCallId +
                         "\r\nCSeq: 1 OPTIONS\r\nContent-Length: 0\r\n\r\n");
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kBarrierMs);
    while (Clock::now() < deadline) {
      pollfd fds[3] = {{m_nRouteFd, POLLIN, 0}, {m_nStrangerFd, POLLIN, 0}, {m_agent.EventFd(), POLLIN, 0}};
      if (poll(fds, 3, 10) <= 0) continue;
      if ((fds[2].revents & POLLIN) != 0) PlayLine();
      if ((fds[1].revents & POLLIN) != 0) Drain(m_nStrangerFd, "");
      if ((fds[0].revents & POLLIN) != 0 && Drain(m_nRouteFd, strCallId)) return;
    }
    std::fprintf(stderr, "sip_agent_fuzzer: no answer to OPTIONS within %d ms: the SIP thread hangs or died\n",
                 kBarrierMs);
    std::abort();
  }

  // Reads what waits on the socket; true when the barrier's answer was among it.
  bool Drain(int fd, const std::string& strCallId) {
    bool bBarrier = false;
    char buffer[65536];
    ssize_t n;
    while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) {
      const std::string strMessage(buffer, static_cast<size_t>(n));
      if (!strCallId.empty() && strMessage.rfind("SIP/2.0 200", 0) == 0 &&
          strMessage.find("Call-ID: " + strCallId + "\r\n") != std::string::npos)
        bBarrier = true;
      else if (strMessage.rfind("SIP/2.0 ", 0) == 0 && strMessage.find(" INVITE\r\n") != std::string::npos)
        NoteTag(strMessage);
      else if (strMessage.rfind("INVITE ", 0) == 0)
        for (const char* szName : {"Via", "From", "Call-ID", "CSeq"}) m_invite[Placeholder(szName)] = Header(strMessage, szName);
    }
    return bBarrier;
  }

  void NoteTag(const std::string& strResponse) {
    size_t nTo = strResponse.find("\r\nTo: ");
    if (nTo == std::string::npos) return;
    const size_t nEnd = strResponse.find("\r\n", nTo + 2);
    const size_t nTag = strResponse.find(";tag=", nTo);
    if (nTag == std::string::npos || nTag > nEnd) return;
    m_strTag = strResponse.substr(nTag + 5, strResponse.find_first_of(";\r", nTag + 5) - nTag - 5);
  }

  static std::string Placeholder(std::string strName) {
    strName.erase(std::remove(strName.begin(), strName.end(), '-'), strName.end());
    std::transform(strName.begin(), strName.end(), strName.begin(), [](unsigned char ch) { return std::toupper(ch); });
    return strName;
  }
  static std::string Header(const std::string& strMessage, const std::string& strName) {
    const size_t nStart = strMessage.find("\r\n" + strName + ": ");
    if (nStart == std::string::npos) return "";
    const size_t nValue = nStart + strName.size() + 4;
    return strMessage.substr(nValue, strMessage.find("\r\n", nValue) - nValue);
  }

  // The agent calls the routed peer (a number of the route, as a local
  // device would dial it) and the input plays the far end; it waits, bounded,
  // for the INVITE, which a full table of dialogs never sends.
  void Call() {
    const uint64_t nDialog = m_agent.Invite("sip:301@" + Address(m_nRoutePort), kAnsweringNumber);
    m_live.insert(nDialog);
    m_agent.SetT38(nDialog, true, true);
    m_invite.clear();
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kBarrierMs);
    while (m_invite.empty() && m_live.count(nDialog) != 0 && Clock::now() < deadline) {
      pollfd fds[2] = {{m_nRouteFd, POLLIN, 0}, {m_agent.EventFd(), POLLIN, 0}};
      if (poll(fds, 2, 10) <= 0) continue;
      if ((fds[1].revents & POLLIN) != 0) PlayLine();
      if ((fds[0].revents & POLLIN) != 0) Drain(m_nRouteFd, "");
    }
  }

  // The network line's part: the one local number rings and answers.
  void PlayLine() {
    for (const faxsvc::CSipEvent& event : m_agent.TakeEvents()) {
      using EKind = faxsvc::CSipEvent::EKind;
      if (event.m_eKind == EKind::kEnded) {
        m_live.erase(event.m_nDialog);
      } else if (event.m_eKind == EKind::kIncoming && event.m_strNumber == kAnsweringNumber) {
        m_live.insert(event.m_nDialog);
        m_agent.SetT38(event.m_nDialog, true, false);
        m_agent.Ring(event.m_nDialog);
        m_agent.Answer(event.m_nDialog);
      } else if (event.m_eKind == EKind::kIncoming) {
        m_agent.Reject(event.m_nDialog, 404, "Not Found");
      }
    }
  }

  faxsvc::CSipAgent m_agent;
  int m_nRouteFd = -1;
  int m_nStrangerFd = -1;
  uint16_t m_nRoutePort = 0;
  uint16_t m_nStrangerPort = 0;
  uint16_t m_nAgentPort = 0;
  uint64_t m_nBarrier = 0;
  uint64_t m_nRun = 0;
  std::string m_strTag;
  /// The headers of the agent's last INVITE, by placeholder.
  std::map<std::string, std::string> m_invite;
  std::set<uint64_t> m_live;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  static CSipPort* pPort = new CSipPort();
  pPort->Run(pData, nSize);
  return 0;
}
