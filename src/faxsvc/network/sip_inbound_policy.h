// Which INVITEs the SIP agent takes: only those of peers a route names (or
// the registrar), so that no call is passed on from one peer to another; a
// retransmission of one that waits for the loop's answer is the same call,
// and beyond the dialogs at once the service is unavailable. The loop sets
// the peers, the agent's thread judges.
#pragma once

#include <mutex>
#include <set>
#include <string>

struct sip_msg;

namespace faxsvc {

class CSipDialogTable;

class CSipInboundPolicy {
 public:
  enum class EVerdict { kTake, kForbidden, kRetransmission, kFull };

  /// The peers ("ADDRESS:PORT") whose INVITEs are taken.
  void SetAllowedPeers(std::set<std::string> peers);
  EVerdict Judge(const sip_msg& invite, const CSipDialogTable& dialogs) const;

 private:
  mutable std::mutex m_mutex;
  std::set<std::string> m_allowed;
};

}  // namespace faxsvc
