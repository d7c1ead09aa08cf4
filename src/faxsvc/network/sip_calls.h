// The calls of the SIP agent's thread: INVITEs that come in (as the inbound
// policy lets them) and go out, their answers, refusals and hang-ups, and the
// events of their sessions and media for the service's loop. Each dialog is
// freed from a timer once libre has told of its end, never inside libre's
// handler, which still holds the session then.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include <re.h>

#include "faxsvc/network/sip_command.h"
#include "faxsvc/network/sip_dialog_table.h"
#include "faxsvc/network/sip_event.h"
#include "faxsvc/network/sip_inbound_policy.h"
#include "faxsvc/network/sip_registration.h"
#include "faxsvc/network/sip_t38_switch.h"

namespace faxsvc {

/// The methods this side takes, as its answers say.
inline constexpr char kSipAllow[] = "Allow: INVITE, ACK, BYE, CANCEL, OPTIONS\r\n";

class CSipCalls {
 public:
  /// local: where the stack listens, which the media shares (set before Open).
  CSipCalls(ISipEvents& events, CSipRegistration* pRegistration, const sa& local);

  /// Once the stack listens: its SIP stack and session socket.
  void Open(sip* pSip, sipsess_sock* pSessions);
  /// From the loop's thread.
  void SetAllowedPeers(std::set<std::string> peers) { m_policy.SetAllowedPeers(std::move(peers)); }
  /// A command for a new or a known dialog (any but kStop).
  void Run(const CSipCommand& command);
  /// Frees every dialog; one that waits for the loop's answer is refused first when bRefuse.
  void CloseAll(bool bRefuse);
  /// What libre's trace handler takes as its argument.
  CSipT38Switch& T38Switch() { return m_t38Switch; }

  /// libre's handler of a new INVITE.
  static void OnConnect(const sip_msg* pMsg, void* pArg);

 private:
  void Incoming(const sip_msg& invite);
  void Invite(const CSipCommand& command);
  /// Whether a call to the URI goes to the registrar, which may challenge it.
  bool ToRegistrar(const std::string& strUri) const;
  void Ring(CSipDialog& dialog);
  void Answer(CSipDialog& dialog);
  void Reject(CSipDialog& dialog, uint16_t nStatus, const char* szReason);
  /// Tells the loop the dialog ended and frees it once libre's handler has returned.
  void End(CSipDialog& dialog, int nStatus, const std::string& strReason);
  void PostDialogEvent(const CSipDialog& dialog, CSipEvent::EKind eKind);

  static int OnOffer(mbuf** ppDesc, const sip_msg* pMsg, void* pArg);
  static int OnAnswer(const sip_msg* pMsg, void* pArg);
  static void OnProgress(const sip_msg* pMsg, void* pArg);
  static void OnEstablished(const sip_msg* pMsg, void* pArg);
  static void OnClose(int nErr, const sip_msg* pMsg, void* pArg);
  static void OnRtp(const sa* pSource, const rtp_header* pHeader, mbuf* pBuffer, void* pArg);
  static void OnCloseTimer(void* pArg);

  ISipEvents& m_events;
  CSipRegistration* const m_pRegistration;
  const sa& m_local;
  sip* m_pSip = nullptr;
  sipsess_sock* m_pSessions = nullptr;
  CSipInboundPolicy m_policy;
  CSipDialogTable m_dialogs;
  CSipT38Switch m_t38Switch;
};

}  // namespace faxsvc
