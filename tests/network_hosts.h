// Hosts of a small lab for tests of what crosses a network: each host a
// network namespace of its own with one interface (eth0) on a bridge, the
// bridge in a namespace of its own as well, so nothing of the machine's own
// network is touched. Addresses come from 198.18.0.0/15, the benchmarking
// range, and exist only inside these namespaces; names carry the test
// process's ID, so that runs at once never meet. Everything is removed when
// the object goes, also when the test failed, and namespaces left behind by a
// test process that was killed are removed by the next one.
//
// A host's link can be impaired: nftables drops a share of its UDP media
// (a table of the test's own in the host's namespace), and vde's wirefilter
// delays both directions of its link with jitter (the kernel here has no
// netem): the host's veth moves from the lab's bridge to a bridge of its
// own with a tap that vde's hub switch holds, and wirefilter joins that
// switch to a second tap on the lab's bridge.
#pragma once

#include <string>
#include <vector>

#include "process_runner.h"

class CNetworkHosts {
 public:
  CNetworkHosts() = default;
  /// Removes the namespaces (and with them the interfaces and the bridge).
  ~CNetworkHosts();
  CNetworkHosts(const CNetworkHosts&) = delete;
  CNetworkHosts& operator=(const CNetworkHosts&) = delete;

  /// Why hosts cannot be made here ("" when they can): they need root and iproute2's ip.
  static std::string Unavailable();

  /// Makes nHosts hosts (at most 8) on one bridge; false with strError.
  bool Create(int nHosts, std::string& strError);
  /// Host n's address ("198.18.0.(n+1)").
  std::string Address(int nHost) const;
  /// The namespace of host n.
  const std::string& Namespace(int nHost) const { return m_hosts.at(nHost); }
  /// What runs a program on host n: these words, then the program's own.
  std::vector<std::string> Exec(int nHost) const;
  /// Polls (every 50 ms, at most nLimitMs) until something on host n listens on the UDP port.
  bool WaitForUdpListener(int nHost, int nPort, int nLimitMs) const;

  /// Drops dPercent (to a tenth) of the UDP datagrams host n sends and
  /// receives, but for SIP's (port 5060 either end): the media alone
  /// suffers. False with strError.
  bool DropMedia(int nHost, double dPercent, std::string& strError);
  /// Delays host n's link by nDelayMs, give or take nJitterMs, each way.
  /// False with strError (also when vde's switch or wirefilter is missing).
  bool DelayLink(int nHost, int nDelayMs, int nJitterMs, std::string& strError);

 private:
  /// Runs ip with the arguments; false with its error output in strError.
  static bool Ip(const std::vector<std::string>& args, std::string& strError);
  static void RemoveOrphans();
  /// Kills what still runs in the namespace (a delayed link's vde processes) and deletes it.
  static void Delete(const std::string& strNamespace);
  void Remove();

  std::string m_strSwitch;
  std::vector<std::string> m_hosts;
  /// The sockets of the vde switches of delayed links.
  CTempDir m_vdeDir;
};
