/*
 * Carries the loop's commands into libre and turns libre's callbacks into events for the loop. Run
 * creates a dialog for an outgoing call or looks up a known one, while Incoming creates one for an
 * INVITE the policy accepts. The session and RTP handlers get the dialog as their argument and
 * reach this object through its m_calls. Open must come before either path, as both need its
 * pointers. A dialog that ends by itself goes through End, which reports it and leaves the freeing
 * to a timer.
 */
#include "faxsvc/network/sip_calls.h"

#include <cstring>

#include "faxsvc/network/sip_uri.h"

namespace faxsvc {

CSipCalls::CSipCalls(ISipEvents& events, CSipRegistration* pRegistration, const sa& local)
    : m_events(events), m_pRegistration(pRegistration), m_local(local), m_t38Switch(events, m_dialogs, local) {}

void CSipCalls::Open(sip* pSip, sipsess_sock* pSessions) {
  m_pSip = pSip;
  m_pSessions = pSessions;
}

void CSipCalls::Run(const CSipCommand& command) {
  using EKind = CSipCommand::EKind;
  if (command.m_eKind == EKind::kInvite) {
    Invite(command);
    return;
  }
  CSipDialog* pDialog = m_dialogs.Find(command.m_nDialog);
  // A dialog can end while a command for it is still on its way; such a command is dropped.
  if (pDialog == nullptr) return;
  switch (command.m_eKind) {
    case EKind::kRing: Ring(*pDialog); break;
    case EKind::kAnswer: Answer(*pDialog); break;
    case EKind::kReject:
      // The refusal ends the dialog; its transaction answers the ACK by itself.
      if (pDialog->m_bAnswered) break;
      Reject(*pDialog, command.m_nStatus, command.m_strReason.c_str());
      m_dialogs.Erase(pDialog->m_nId);
      break;
    case EKind::kHangUp:
      // If Ring has not run there is no session yet, and erasing alone would free the held INVITE
      // without a response to the caller.
      if (pDialog->m_bIncoming && !pDialog->m_bAnswered) Reject(*pDialog, 480, "Temporarily Unavailable");
      m_dialogs.Erase(pDialog->m_nId);
      break;
    case EKind::kAudio: pDialog->SendRtp(command); break;
    case EKind::kT38:
      pDialog->m_bTakeT38 = command.m_bTake;
      pDialog->m_bOfferT38 = command.m_bOffer;
      break;
    case EKind::kUdptl: pDialog->SendUdptl(command.m_payload); break;
    default: break;
  }
}

void CSipCalls::CloseAll(bool bRefuse) {
  // Each round erases the first dialog, so the loop ends whether or not that dialog had to be
  // refused.
  while (!m_dialogs.Empty()) {
    CSipDialog& dialog = m_dialogs.First();
    if (bRefuse && dialog.m_bIncoming && !dialog.m_bAnswered) Reject(dialog, 503, "Service Unavailable");
    m_dialogs.Erase(dialog.m_nId);
  }
}

void CSipCalls::OnConnect(const sip_msg* pMsg, void* pArg) { static_cast<CSipCalls*>(pArg)->Incoming(*pMsg); }

void CSipCalls::Incoming(const sip_msg& invite) {
  switch (m_policy.Judge(invite, m_dialogs)) {
    case CSipInboundPolicy::EVerdict::kForbidden: sip_treply(nullptr, m_pSip, &invite, 403, "Forbidden"); return;
    // The dialog made for the first copy will answer, so this one gets neither a reply nor a
    // dialog of its own.
    case CSipInboundPolicy::EVerdict::kRetransmission: return;
    case CSipInboundPolicy::EVerdict::kFull: sip_treply(nullptr, m_pSip, &invite, 503, "Service Unavailable"); return;
    case CSipInboundPolicy::EVerdict::kTake: break;
  }
  CSipDialog& dialog = m_dialogs.Add(0, true, *this, m_t38Switch);
  if (!dialog.SetUpAudio(m_local, OnRtp)) {
    m_dialogs.Erase(dialog.m_nId);
    sip_treply(nullptr, m_pSip, &invite, 500, "Server Internal Error");
    return;
  }
  // The offer must come with the INVITE; a call without one cannot be taken.
  if (mbuf_get_left(invite.mb) == 0 || sdp_decode(dialog.m_pSdp, invite.mb, true) != 0 || !dialog.TakeRemoteAudio()) {
    sip_treply(nullptr, m_pSip, &invite, 488, "Not Acceptable Here");
    m_dialogs.Erase(dialog.m_nId);
    return;
  }
  // libre lets go of the message after this handler; the reference keeps it for Ring, Answer or
  // Reject, which run later on the loop's command.
  dialog.m_pInvite = static_cast<sip_msg*>(mem_ref(const_cast<sip_msg*>(&invite)));
  CSipEvent event;
  event.m_eKind = CSipEvent::EKind::kIncoming;
  event.m_nDialog = dialog.m_nId;
  event.m_strNumber = PlText(invite.uri.user);
  event.m_strCaller = PlText(invite.from.uri.user);
  event.m_strPeer = AddressText(invite.src);
  event.m_nPayloadType = dialog.m_nPayloadType;
  m_events.PostEvent(std::move(event));
}

void CSipCalls::Invite(const CSipCommand& command) {
  CSipDialog& dialog = m_dialogs.Add(command.m_nDialog, false, *this, m_t38Switch);
  // The dialog is added before the count is checked, so that End has one to report under the
  // loop's ID: with 32 open the new one makes 33, which is over the limit.
  if (m_dialogs.Size() > CSipDialogTable::kMaxDialogs) {
    End(dialog, 503, "too many calls");
    return;
  }
  mbuf* pOffer = nullptr;
  if (!dialog.SetUpAudio(m_local, OnRtp) || dialog.Describe(&pOffer, true) != 0) {
    End(dialog, 500, "cannot set up the media");
    return;
  }
  std::string strFrom = "sip:" + command.m_strUser + "@" + AddressText(m_local);
  // Only the registrar learns that the service has credentials.
  const bool bAuth = ToRegistrar(command.m_strUri);
  int nErr = sipsess_connect(&dialog.m_pSession, m_pSessions, command.m_strUri.c_str(), nullptr, strFrom.c_str(),
                             command.m_strUser.c_str(), nullptr, 0, "application/sdp", pOffer,
                             bAuth ? CSipRegistration::OnAuth : nullptr, bAuth ? m_pRegistration : nullptr, false,
                             OnOffer, OnAnswer, OnProgress, OnEstablished, nullptr, nullptr, OnClose, &dialog, kSipAllow);
  mem_deref(pOffer);
  if (nErr != 0) End(dialog, 0, std::string("cannot call ") + command.m_strUri + ": " + std::strerror(nErr));
}

// Reduces the URI to its peer and compares that as text with the registrar's. Without a
// registration, or when the URI cannot be parsed, the answer is no and Invite passes no
// credentials handler.
bool CSipCalls::ToRegistrar(const std::string& strUri) const {
  std::string strPeer, strError;
  return m_pRegistration != nullptr && ParseSipTarget(strUri, strPeer, strError) &&
         strPeer == m_pRegistration->Config().m_strRegistrarPeer;
}

void CSipCalls::Ring(CSipDialog& dialog) {
  // The 180 creates the session, so a second Ring does nothing; neither does one for an outgoing
  // dialog, which holds no INVITE.
  if (dialog.m_pInvite == nullptr || dialog.m_pSession != nullptr) return;
  int nErr = sipsess_accept(&dialog.m_pSession, m_pSessions, dialog.m_pInvite, 180, "Ringing", "faxsvc",
                            "application/sdp", nullptr, nullptr, nullptr, false, OnOffer, OnAnswer, OnEstablished,
                            nullptr, nullptr, OnClose, &dialog, kSipAllow);
  if (nErr != 0) End(dialog, 500, "cannot ring");
}

void CSipCalls::Answer(CSipDialog& dialog) {
  if (!dialog.m_bIncoming || dialog.m_bAnswered || dialog.m_pInvite == nullptr) return;
  mbuf* pAnswer = nullptr;
  int nErr = dialog.Describe(&pAnswer, false);
  // Without a Ring before, the session is created here with the 200 straight away; after one it
  // exists already and only needs its final answer.
  if (nErr == 0 && dialog.m_pSession == nullptr)
    nErr = sipsess_accept(&dialog.m_pSession, m_pSessions, dialog.m_pInvite, 200, "OK", "faxsvc", "application/sdp",
                          pAnswer, nullptr, nullptr, false, OnOffer, OnAnswer, OnEstablished, nullptr, nullptr,
                          OnClose, &dialog, kSipAllow);
  else if (nErr == 0)
    nErr = sipsess_answer(dialog.m_pSession, 200, "OK", pAnswer, kSipAllow);
  mem_deref(pAnswer);
  if (nErr != 0) {
    End(dialog, 500, "cannot answer");
    return;
  }
  dialog.m_bAnswered = true;
  dialog.m_pInvite = static_cast<sip_msg*>(mem_deref(dialog.m_pInvite));
}

// Refuses through the session if Ring made one, else directly on the stored INVITE. m_bAnswered
// then stands for any final response, so a second one cannot follow. The caller still has to erase
// the dialog.
void CSipCalls::Reject(CSipDialog& dialog, uint16_t nStatus, const char* szReason) {
  if (dialog.m_bAnswered) return;
  if (dialog.m_pSession != nullptr) sipsess_reject(dialog.m_pSession, nStatus, szReason, nullptr);
  else if (dialog.m_pInvite != nullptr) sip_treply(nullptr, m_pSip, dialog.m_pInvite, nStatus, szReason);
  dialog.m_bAnswered = true;
  dialog.m_pInvite = static_cast<sip_msg*>(mem_deref(dialog.m_pInvite));
}

void CSipCalls::End(CSipDialog& dialog, int nStatus, const std::string& strReason) {
  CSipEvent event;
  event.m_eKind = CSipEvent::EKind::kEnded;
  event.m_nDialog = dialog.m_nId;
  event.m_nStatus = nStatus;
  event.m_strReason = strReason;
  m_events.PostEvent(std::move(event));
  // The zero delay runs the handler on a later turn of libre's loop. Until then the dialog stays
  // in the table and counts towards the limit.
  tmr_start(&dialog.m_closeTimer, 0, OnCloseTimer, &dialog);
}

void CSipCalls::OnCloseTimer(void* pArg) {
  auto* pDialog = static_cast<CSipDialog*>(pArg);
  // This destroys the dialog, so nothing may touch it afterwards.
  pDialog->m_calls.m_dialogs.Erase(pDialog->m_nId);
}

void CSipCalls::PostDialogEvent(const CSipDialog& dialog, CSipEvent::EKind eKind) {
  CSipEvent event;
  event.m_eKind = eKind;
  event.m_nDialog = dialog.m_nId;
  event.m_nPayloadType = dialog.m_nPayloadType;
  m_events.PostEvent(std::move(event));
}

int CSipCalls::OnOffer(mbuf** ppDesc, const sip_msg* pMsg, void* pArg) {
  auto* pDialog = static_cast<CSipDialog*>(pArg);
  return pDialog->m_t38Switch.Reoffered(*pDialog, *pMsg, ppDesc);
}

int CSipCalls::OnAnswer(const sip_msg* pMsg, void* pArg) {
  auto* pDialog = static_cast<CSipDialog*>(pArg);
  // An answer to this side's T.38 re-INVITE must not be read as the audio answer of a new call, so
  // this comes first. Incoming dialogs settled their audio from the INVITE.
  if (pDialog->m_eT38 == CSipDialog::ET38::kOffered) return pDialog->m_t38Switch.Answered(*pDialog, *pMsg);
  if (pDialog->m_bIncoming) return 0;
  int nErr = sdp_decode(pDialog->m_pSdp, pMsg->mb, false);
  if (nErr != 0) return nErr;
  if (!pDialog->TakeRemoteAudio()) return EPROTO;
  pDialog->m_calls.PostDialogEvent(*pDialog, CSipEvent::EKind::kAnswered);
  return 0;
}

void CSipCalls::OnProgress(const sip_msg* pMsg, void* pArg) {
  auto* pDialog = static_cast<CSipDialog*>(pArg);
  if (pMsg->scode == 180 || pMsg->scode == 183) pDialog->m_calls.PostDialogEvent(*pDialog, CSipEvent::EKind::kRinging);
}

void CSipCalls::OnEstablished(const sip_msg*, void* pArg) {
  auto* pDialog = static_cast<CSipDialog*>(pArg);
  pDialog->m_t38Switch.Established(*pDialog);
}

void CSipCalls::OnClose(int nErr, const sip_msg* pMsg, void* pArg) {
  auto* pDialog = static_cast<CSipDialog*>(pArg);
  int nStatus = 0;
  std::string strReason;
  // A response gives its code and phrase, a request its method, and no message the error's text:
  // 486 Busy Here becomes 486 and "Busy Here", a BYE becomes 0 and "BYE".
  if (pMsg != nullptr && !pMsg->req) {
    nStatus = pMsg->scode;
    strReason = PlText(pMsg->reason);
  } else if (pMsg != nullptr) {
    strReason = PlText(pMsg->met);
  } else if (nErr != 0) {
    strReason = std::strerror(nErr);
  }
  pDialog->m_calls.End(*pDialog, nStatus, strReason);
}

void CSipCalls::OnRtp(const sa* pSource, const rtp_header* pHeader, mbuf* pBuffer, void* pArg) {
  auto* pDialog = static_cast<CSipDialog*>(pArg);
  // Media from anywhere but the far end of the dialog is nobody's.
  if (!pDialog->m_bRemoteKnown || !sa_cmp(pSource, &pDialog->m_remoteRtp, SA_ADDR)) return;
  CSipEvent event;
  event.m_eKind = CSipEvent::EKind::kAudio;
  event.m_nDialog = pDialog->m_nId;
  event.m_nPayloadType = pHeader->pt;
  event.m_nSequence = pHeader->seq;
  event.m_nTimestamp = pHeader->ts;
  // The header has been read already, so what is left is the payload; it is copied because the
  // event outlives the buffer.
  event.m_payload.assign(mbuf_buf(pBuffer), mbuf_buf(pBuffer) + mbuf_get_left(pBuffer));
  pDialog->m_calls.m_events.PostEvent(std::move(event));
}

}  // namespace faxsvc
