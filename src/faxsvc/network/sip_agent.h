// The SIP user agent of the network line: libre's SIP stack, SDP and RTP in a
// thread of their own, the only one that touches libre's loop. The service's
// loop gives it commands and takes its events (an eventfd says when some
// wait), so a slow peer never holds the loop and the loop never blocks on the
// network.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "faxsvc/network/sip_command.h"
#include "faxsvc/network/sip_event.h"
#include "faxsvc/network/sip_registration.h"
#include "faxsvc/network/sip_uri.h"
#include "service_protocol/unique_fd.h"

namespace faxsvc {

using namespace service_protocol;

/// RTP payload types of the audio the line speaks (G.711).
inline constexpr int kPayloadPcmu = 0;
inline constexpr int kPayloadPcma = 8;

class CSipStack;

class CSipAgent : private ISipEvents {
 public:
  /// Events that wait for the loop; RTP beyond them is dropped (the jitter
  /// buffer counts it lost), so a stalled loop cannot make the agent hoard.
  static constexpr size_t kMaxEvents = 4096;

  CSipAgent();
  ~CSipAgent();
  CSipAgent(const CSipAgent&) = delete;
  CSipAgent& operator=(const CSipAgent&) = delete;

  /// Before Start: the registrar to register with once it listens, whose
  /// digest challenges to the calls that go through it are answered too.
  void SetRegistration(CSipRegistrationConfig config);
  /// The status line of the registration ("" without one).
  std::string RegistrationText() const;

  /// Listens for SIP on UDP at the address (numeric) and port; RTP uses the
  /// same address. Returns once it listens; false with strError.
  bool Start(const std::string& strAddress, uint16_t nPort, std::string& strError);
  /// Hangs up every dialog and ends the thread (within a second).
  void Stop();
  /// "127.0.0.1:5060" while it listens.
  const std::string& LocalAddress() const { return m_strLocal; }

  /// Readable while events wait.
  int EventFd() const { return m_eventFd.Get(); }
  std::vector<CSipEvent> TakeEvents();

  /// The peers ("ADDRESS:PORT") whose INVITEs are taken; others get 403.
  void SetAllowedPeers(std::set<std::string> peers);

  /// Calls the URI with an offer of PCMA and PCMU; returns the new dialog's ID.
  uint64_t Invite(const std::string& strUri, const std::string& strFromUser);
  /// Of an incoming dialog: 180 Ringing, 200 with the SDP answer, or a final refusal.
  void Ring(uint64_t nDialog);
  void Answer(uint64_t nDialog);
  void Reject(uint64_t nDialog, uint16_t nStatus, const std::string& strReason);
  /// Ends a dialog in whatever state: BYE, CANCEL, or a refusal of one not answered.
  void HangUp(uint64_t nDialog);
  /// One RTP packet of the dialog's media.
  void SendAudio(uint64_t nDialog, int nPayloadType, uint32_t nTimestamp, bool bMarker, std::vector<uint8_t> payload);
  /// Whether the dialog takes a T.38 offer from the far end, and whether it
  /// offers T.38 itself by re-INVITE: at once once an incoming call is
  /// established, after 1.5 s for an outgoing one whose far end has not
  /// offered by then. Given before the dialog is answered.
  void SetT38(uint64_t nDialog, bool bTake, bool bOffer);
  /// One UDPTL datagram of the dialog's T.38 media.
  void SendUdptl(uint64_t nDialog, std::vector<uint8_t> datagram);

 private:
  void Push(CSipCommand command);
  /// The thread's side: what the stack tells, for the loop.
  void PostEvent(CSipEvent event) override;

  /// Outlives the stack's thread, which uses it.
  std::unique_ptr<CSipRegistration> m_pRegistration;
  std::unique_ptr<CSipStack> m_pStack;
  std::thread m_thread;
  CUniqueFd m_eventFd;
  std::string m_strLocal;
  uint64_t m_nNextDialog = 1;
  std::mutex m_mutex;
  std::deque<CSipEvent> m_events;
};

}  // namespace faxsvc
