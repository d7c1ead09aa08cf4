// T.38 by re-INVITE, as fax gateways do it: once a dialog is established the
// answering side offers the image stream at once, the caller only when the
// far end has not offered within kCallerOfferDelayMs; a refusal (488, or an
// answer without a port for the image) keeps the audio both ends had. In the
// SIP agent's thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include <re.h>

#include "faxsvc/network/sip_event.h"

namespace faxsvc {

class CSipDialog;
class CSipDialogTable;

class CSipT38Switch {
 public:
  /// The answering side offers first; the caller waits this long for its offer.
  static constexpr uint64_t kCallerOfferDelayMs = 1500;

  /// local: where the UDPTL sockets listen (set before any dialog is).
  CSipT38Switch(ISipEvents& events, CSipDialogTable& dialogs, const sa& local)
      : m_events(events), m_dialogs(dialogs), m_local(local) {}

  /// The dialog is established: it offers T.38 now or later, if the loop lets it.
  void Established(CSipDialog& dialog);
  /// A re-INVITE's offer: T.38 when both ends take it, else the media stays
  /// as agreed; the answer says so. 0, or libre's error, which it answers 488.
  int Reoffered(CSipDialog& dialog, const sip_msg& reinvite, mbuf** ppAnswer);
  /// The far end's answer to this side's offer; 0 or libre's error.
  int Answered(CSipDialog& dialog, const sip_msg& response);

  /// libre's trace of each message: the one way it tells of a refused re-INVITE.
  static void OnTrace(bool bSent, sip_transp, const sa*, const sa*, const uint8_t* pMessage, size_t nSize, void* pArg);
  /// A UDPTL datagram for the dialog.
  static void OnUdptl(const sa* pSource, mbuf* pBuffer, void* pArg);

 private:
  static void OnOfferTimer(void* pArg);
  /// The dialog's UDPTL socket and image stream, made once; false on failure.
  bool Prepare(CSipDialog& dialog);
  void Offer(CSipDialog& dialog);
  /// The far end's offer, decoded: taken, or an error that libre answers with 488.
  int TakeOffer(CSipDialog& dialog);
  /// The far end keeps its audio: so does the description here.
  void Refused(CSipDialog& dialog, int nStatus);
  void Post(const CSipDialog& dialog, CSipEvent::EKind eKind, int nStatus);

  ISipEvents& m_events;
  CSipDialogTable& m_dialogs;
  const sa& m_local;
};

}  // namespace faxsvc
