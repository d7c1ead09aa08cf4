/*
 * Decides about an INVITE by its source address and port first, then by the dialogs there are.
 */
#include "faxsvc/network/sip_inbound_policy.h"

#include "faxsvc/network/sip_dialog_table.h"
#include "faxsvc/network/sip_uri.h"

namespace faxsvc {

void CSipInboundPolicy::SetAllowedPeers(std::set<std::string> peers) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_allowed = std::move(peers);
}

CSipInboundPolicy::EVerdict CSipInboundPolicy::Judge(const sip_msg& invite, const CSipDialogTable& dialogs) const {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_allowed.count(AddressText(invite.src)) == 0) return EVerdict::kForbidden;
  }
  if (dialogs.WaitsForAnswer(invite.callid)) return EVerdict::kRetransmission;
  // Checked last, so that a repeated INVITE is not answered 503 when its own dialog filled the
  // table.
  if (dialogs.Size() >= CSipDialogTable::kMaxDialogs) return EVerdict::kFull;
  return EVerdict::kTake;
}

}  // namespace faxsvc
