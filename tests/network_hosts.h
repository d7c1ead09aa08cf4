// Hosts of a small lab for tests of what crosses a network: each host a
// network namespace of its own with one interface (eth0) on a bridge, the
// bridge in a namespace of its own as well, so nothing of the machine's own
// network is touched. Addresses come from 198.18.0.0/15, the benchmarking
// range, and exist only inside these namespaces; names carry the test
// process's ID, so that runs at once never meet. Everything is removed when
// the object goes, also when the test failed, and namespaces left behind by a
// test process that was killed are removed by the next one.
#pragma once

#include <string>
#include <vector>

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

 private:
  /// Runs ip with the arguments; false with its error output in strError.
  static bool Ip(const std::vector<std::string>& args, std::string& strError);
  static void RemoveOrphans();
  void Remove();

  std::string m_strSwitch;
  std::vector<std::string> m_hosts;
};
