#include "faxsvc/network/sip_t38_switch.h"

#include <cerrno>
#include <string>

#include "faxsvc/network/sip_dialog_table.h"
#include "faxsvc/network/udptl.h"

namespace faxsvc {

void CSipT38Switch::Established(CSipDialog& dialog) {
  if (!dialog.m_bOfferT38 || dialog.m_eT38 != CSipDialog::ET38::kNone) return;
  if (dialog.m_bIncoming) Offer(dialog);
  else tmr_start(&dialog.m_offerTimer, kCallerOfferDelayMs, OnOfferTimer, &dialog);
}

void CSipT38Switch::OnOfferTimer(void* pArg) {
  auto* pDialog = static_cast<CSipDialog*>(pArg);
  if (pDialog->m_eT38 == CSipDialog::ET38::kNone) pDialog->m_t38Switch.Offer(*pDialog);
}

int CSipT38Switch::Reoffered(CSipDialog& dialog, const sip_msg& reinvite, mbuf** ppAnswer) {
  // libre matches an offered stream only with one of this side's that is enabled.
  if (dialog.m_bTakeT38) {
    if (!Prepare(dialog)) return ENOMEM;
    sdp_media_set_disabled(dialog.m_pImage, false);
  }
  int nErr = sdp_decode(dialog.m_pSdp, reinvite.mb, true);
  if (nErr != 0) return nErr;
  if ((nErr = TakeOffer(dialog)) != 0) return nErr;
  return dialog.Describe(ppAnswer, false);
}

bool CSipT38Switch::Prepare(CSipDialog& dialog) { return dialog.PrepareImage(m_local, OnUdptl); }

void CSipT38Switch::Offer(CSipDialog& dialog) {
  if (dialog.m_pSession == nullptr || !Prepare(dialog)) return;
  dialog.UseImage();
  mbuf* pOffer = nullptr;
  if (dialog.Describe(&pOffer, true) == 0 && sipsess_modify(dialog.m_pSession, pOffer) == 0)
    dialog.m_eT38 = CSipDialog::ET38::kOffered;
  else
    dialog.UseAudio();
  mem_deref(pOffer);
}

int CSipT38Switch::Answered(CSipDialog& dialog, const sip_msg& response) {
  int nErr = sdp_decode(dialog.m_pSdp, response.mb, false);
  if (nErr == 0 && RemoteTakesT38(dialog.m_pImage, &dialog.m_remoteUdptl)) {
    dialog.m_eT38 = CSipDialog::ET38::kActive;
    Post(dialog, CSipEvent::EKind::kT38, 0);
    return 0;
  }
  // Answered without a port for the image: the far end keeps its audio,
  // and a description of the audio again says so for both.
  Refused(dialog, response.scode);
  mbuf* pOffer = nullptr;
  if (dialog.Describe(&pOffer, true) == 0) sipsess_modify(dialog.m_pSession, pOffer);
  mem_deref(pOffer);
  return 0;
}

int CSipT38Switch::TakeOffer(CSipDialog& dialog) {
  if (!OffersImage(dialog.m_pSdp)) {
    // An offer without T.38 gets an answer without it.
    if (dialog.m_pImage != nullptr && dialog.m_eT38 != CSipDialog::ET38::kActive)
      sdp_media_set_disabled(dialog.m_pImage, true);
    return 0;
  }
  if (!dialog.m_bTakeT38 || !RemoteTakesT38(dialog.m_pImage, &dialog.m_remoteUdptl)) return EPROTONOSUPPORT;
  dialog.UseImage();
  tmr_cancel(&dialog.m_offerTimer);
  // An offer of T.38 while it runs (the far end's own, after both offered) changes nothing.
  if (dialog.m_eT38 != CSipDialog::ET38::kActive) {
    dialog.m_eT38 = CSipDialog::ET38::kActive;
    Post(dialog, CSipEvent::EKind::kT38, 0);
  }
  return 0;
}

void CSipT38Switch::Refused(CSipDialog& dialog, int nStatus) {
  dialog.UseAudio();
  dialog.m_eT38 = CSipDialog::ET38::kNone;
  Post(dialog, CSipEvent::EKind::kT38Refused, nStatus);
}

void CSipT38Switch::Post(const CSipDialog& dialog, CSipEvent::EKind eKind, int nStatus) {
  CSipEvent event;
  event.m_eKind = eKind;
  event.m_nDialog = dialog.m_nId;
  event.m_nStatus = nStatus;
  m_events.PostEvent(std::move(event));
}

void CSipT38Switch::OnTrace(bool bSent, sip_transp, const sa*, const sa*, const uint8_t* pMessage, size_t nSize,
                            void* pArg) {
  auto* pSwitch = static_cast<CSipT38Switch*>(pArg);
  std::string strCallId;
  int nStatus = 0;
  if (bSent || pSwitch == nullptr || !InviteFinalResponse(pMessage, nSize, strCallId, nStatus)) return;
  // A 2xx goes to the answer handler; a glare (491) or a challenge libre answers by itself and tries again.
  if (nStatus < 300 || nStatus == 491 || nStatus == 401 || nStatus == 407) return;
  // The far end keeps the audio as it was; the description here goes back to it.
  if (CSipDialog* pDialog = pSwitch->m_dialogs.OfferingT38(strCallId)) pSwitch->Refused(*pDialog, nStatus);
}

void CSipT38Switch::OnUdptl(const sa* pSource, mbuf* pBuffer, void* pArg) {
  auto* pDialog = static_cast<CSipDialog*>(pArg);
  // Only the far end of a dialog that runs T.38, and nothing longer than a datagram may be.
  if (pDialog->m_eT38 != CSipDialog::ET38::kActive || !sa_cmp(pSource, &pDialog->m_remoteUdptl, SA_ADDR) ||
      mbuf_get_left(pBuffer) > 2 * kMaxUdptlDatagram)
    return;
  CSipEvent event;
  event.m_eKind = CSipEvent::EKind::kUdptl;
  event.m_nDialog = pDialog->m_nId;
  event.m_payload.assign(mbuf_buf(pBuffer), mbuf_buf(pBuffer) + mbuf_get_left(pBuffer));
  pDialog->m_t38Switch.m_events.PostEvent(std::move(event));
}

}  // namespace faxsvc
