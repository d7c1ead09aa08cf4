#include "faxsvc/network/sip_agent.h"

#include <netinet/in.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <map>

#include <re.h>

#include "faxsvc/network/t38_media.h"
#include "faxsvc/network/udptl.h"

namespace faxservice {

namespace {

// The RTP ports a dialog's media may take.
constexpr uint16_t kFirstRtpPort = 16384;
constexpr uint16_t kLastRtpPort = 32767;
// How long the stack may go on after Stop for the BYEs and CANCELs to leave.
constexpr uint64_t kStopGraceMs = 300;
const char kAllow[] = "Allow: INVITE, ACK, BYE, CANCEL, OPTIONS\r\n";

std::string PlText(const pl& text) { return std::string(text.p != nullptr ? text.p : "", text.l); }

std::string AddressText(const sa& address) {
  char sz[64];
  if (re_snprintf(sz, sizeof sz, "%J", &address) < 0) return "?";
  return sz;
}

}  // namespace

bool CanonicalPeer(const std::string& strHost, uint16_t nPort, std::string& strPeer) {
  sa address;
  if (sa_set_str(&address, strHost.c_str(), nPort) != 0) return false;
  strPeer = AddressText(address);
  return true;
}

namespace {

enum class EUriFault { kNone, kShape, kHost };

// A sip: URI with a user, read by libre: its user, and the peer it reaches
// (port 5060 when it names none).
EUriFault DecodeUserUri(const std::string& strUri, std::string& strUser, std::string& strPeer) {
  uri parsed{};
  pl text;
  pl_set_str(&text, strUri.c_str());
  if (uri_decode(&parsed, &text) != 0 || pl_strcasecmp(&parsed.scheme, "sip") != 0 || !pl_isset(&parsed.user))
    return EUriFault::kShape;
  if (!CanonicalPeer(PlText(parsed.host), parsed.port != 0 ? parsed.port : 5060, strPeer)) return EUriFault::kHost;
  strUser = PlText(parsed.user);
  return EUriFault::kNone;
}

}  // namespace

bool ParseSipTarget(const std::string& strUri, std::string& strPeer, std::string& strError) {
  std::string strUser;
  const EUriFault eFault = DecodeUserUri(strUri, strUser, strPeer);
  if (eFault == EUriFault::kShape) strError = "bad SIP URI \"" + strUri + "\" (sip:{number}@HOST[:PORT])";
  else if (eFault == EUriFault::kHost) strError = "the host of \"" + strUri + "\" is no numeric address";
  return eFault == EUriFault::kNone;
}

bool ParseSipRegistration(const std::string& strAor, CSipRegistrationConfig& config, std::string& strError) {
  const EUriFault eFault = DecodeUserUri(strAor, config.m_strUser, config.m_strRegistrarPeer);
  if (eFault == EUriFault::kShape) strError = "bad --register \"" + strAor + "\" (sip:USER@REGISTRAR[:PORT])";
  else if (eFault == EUriFault::kHost) strError = "the registrar of \"" + strAor + "\" is no numeric address";
  if (eFault != EUriFault::kNone) return false;
  config.m_strAor = strAor;
  config.m_strRegistrarUri = "sip:" + config.m_strRegistrarPeer;
  return true;
}

struct CSipAgent::CCommand {
  enum class EKind { kInvite, kRing, kAnswer, kReject, kHangUp, kAudio, kStop, kT38, kUdptl };
  EKind m_eKind = EKind::kStop;
  uint64_t m_nDialog = 0;
  std::string m_strUri;
  std::string m_strUser;
  uint16_t m_nStatus = 0;
  std::string m_strReason;
  int m_nPayloadType = 0;
  uint32_t m_nTimestamp = 0;
  bool m_bMarker = false;
  std::vector<uint8_t> m_payload;
  /// kT38: the dialog takes an offer, and makes one.
  bool m_bTake = false;
  bool m_bOffer = false;
};

// One dialog, in the stack's thread: its SIP session (or the INVITE it
// waits to answer), its SDP and its RTP socket.
struct CSipAgent::CDialog {
  CStack* m_pStack = nullptr;
  uint64_t m_nId = 0;
  bool m_bIncoming = false;
  bool m_bAnswered = false;
  sipsess* m_pSession = nullptr;
  /// The INVITE of an incoming dialog until it is answered or refused.
  sip_msg* m_pInvite = nullptr;
  sdp_session* m_pSdp = nullptr;
  sdp_media* m_pMedia = nullptr;
  struct rtp_sock* m_pRtp = nullptr;
  sa m_remoteRtp{};
  bool m_bRemoteKnown = false;
  int m_nPayloadType = -1;
  tmr m_closeTimer{};
  /// T.38: what the loop allows, where the offer stands, the image stream,
  /// its UDPTL socket and where the far end's datagrams go.
  bool m_bTakeT38 = false;
  bool m_bOfferT38 = false;
  enum class ET38 { kNone, kOffered, kActive } m_eT38 = ET38::kNone;
  sdp_media* m_pImage = nullptr;
  udp_sock* m_pUdptl = nullptr;
  sa m_remoteUdptl{};
  tmr m_offerTimer{};
};

class CSipAgent::CStack {
 public:
  CStack(CSipAgent& agent, CSipRegistration* pRegistration) : m_agent(agent), m_pRegistration(pRegistration) {}

  void Run(std::string strAddress, uint16_t nPort, std::promise<std::string> ready);
  void Push(CCommand command) {
    bool bWake;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_commands.push_back(std::move(command));
      bWake = !m_bWakePending;
      m_bWakePending = true;
    }
    if (bWake && m_pQueue != nullptr) mqueue_push(m_pQueue, 0, nullptr);
  }
  void SetAllowedPeers(std::set<std::string> peers) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_allowed = std::move(peers);
  }

 private:
  static void OnQueue(int, void*, void* pArg) { static_cast<CStack*>(pArg)->RunCommands(); }
  static void OnConnect(const sip_msg* pMsg, void* pArg) { static_cast<CStack*>(pArg)->Incoming(pMsg); }
  static bool OnRequest(const sip_msg* pMsg, void* pArg);
  static int OnOffer(mbuf** ppDesc, const sip_msg* pMsg, void* pArg);
  static int OnAnswer(const sip_msg* pMsg, void* pArg);
  static void OnProgress(const sip_msg* pMsg, void* pArg);
  static void OnEstablished(const sip_msg* pMsg, void* pArg);
  static void OnClose(int nErr, const sip_msg* pMsg, void* pArg);
  static void OnRtp(const sa* pSource, const rtp_header* pHeader, mbuf* pBuffer, void* pArg);
  static void OnStopTimer(void*) { re_cancel(); }
  static void OnTrace(bool bSent, sip_transp, const sa*, const sa*, const uint8_t* pMessage, size_t nSize, void* pArg);
  static void OnUdptl(const sa* pSource, mbuf* pBuffer, void* pArg);
  static void OnOfferTimer(void* pArg);

  // T.38 by re-INVITE.
  /// The dialog's UDPTL socket and image stream, made once; false on failure.
  bool PrepareT38(CDialog& dialog);
  void OfferT38(CDialog& dialog);
  /// The far end's answer to this side's offer; 0 or libre's error.
  int T38Answered(CDialog& dialog, const sip_msg* pMsg);
  /// The far end's offer in a re-INVITE, decoded: taken, or an error that libre answers with 488.
  int TakeT38Offer(CDialog& dialog);
  /// The media back to the audio both ends had before the offer.
  void RestoreAudio(CDialog& dialog);
  void PostT38Event(CDialog& dialog, CSipEvent::EKind eKind, int nStatus);

  void RunCommands();
  void Run(const CCommand& command);
  void Incoming(const sip_msg* pMsg);
  bool Allowed(const sip_msg* pMsg);
  /// Makes the dialog's RTP socket and SDP session with PCMA and PCMU; false on failure.
  bool SetUpMedia(CDialog& dialog);
  /// The first format of the peer's description both ends take, with where its RTP goes.
  bool TakeRemoteMedia(CDialog& dialog);
  void Invite(const CCommand& command);
  /// Registers, when a registrar is configured; a failure shows in the status and is tried again.
  void Register();
  /// Whether a call to the URI goes to the registrar, which may challenge it.
  bool ToRegistrar(const std::string& strUri) const;
  void Answer(CDialog& dialog);
  void Reject(CDialog& dialog, uint16_t nStatus, const char* szReason);
  /// Tells the loop the dialog ended and frees it once libre's handler has returned.
  void End(CDialog& dialog, int nStatus, const std::string& strReason);
  void Free(CDialog& dialog);
  CDialog* Find(uint64_t nId) {
    auto it = m_dialogs.find(nId);
    return it != m_dialogs.end() ? it->second.get() : nullptr;
  }

  CSipAgent& m_agent;
  CSipRegistration* const m_pRegistration;
  std::mutex m_mutex;
  std::deque<CCommand> m_commands;
  bool m_bWakePending = false;
  std::set<std::string> m_allowed;
  mqueue* m_pQueue = nullptr;
  sip* m_pSip = nullptr;
  sipsess_sock* m_pSessions = nullptr;
  sip_lsnr* m_pListener = nullptr;
  sa m_local{};
  std::map<uint64_t, std::unique_ptr<CDialog>> m_dialogs;
  /// Incoming dialogs get IDs of their own, apart from those the loop gives.
  uint64_t m_nNextIncoming = 1ull << 62;
  tmr m_stopTimer{};
};

void CSipAgent::CStack::Run(std::string strAddress, uint16_t nPort, std::promise<std::string> ready) {
  int nErr = libre_init();
  if (nErr != 0) {
    ready.set_value(std::string("cannot start the SIP stack: ") + std::strerror(nErr));
    return;
  }
  tmr_init(&m_stopTimer);
  std::string strError;
  if ((nErr = sa_set_str(&m_local, strAddress.c_str(), nPort)) != 0)
    strError = "bad SIP address " + strAddress + " (a numeric IPv4 or IPv6 address)";
  else if ((nErr = sip_alloc(&m_pSip, nullptr, 32, 32, 32, "faxsvc", nullptr, this)) != 0 ||
           (nErr = sip_transp_add(m_pSip, SIP_TRANSP_UDP, &m_local)) != 0 ||
           (nErr = sipsess_listen(&m_pSessions, m_pSip, 32, OnConnect, this)) != 0 ||
           (nErr = sip_listen(&m_pListener, m_pSip, true, OnRequest, this)) != 0 ||
           (nErr = mqueue_alloc(&m_pQueue, OnQueue, this)) != 0)
    strError = "cannot listen for SIP on " + AddressText(m_local) + ": " + std::strerror(nErr);
  if (strError.empty()) {
    // The one way libre tells of a refused re-INVITE: the response as it comes in.
    sip_set_trace_handler(m_pSip, OnTrace);
    ready.set_value("");
    Register();
    // Commands pushed before the queue was there.
    RunCommands();
    re_main(nullptr);
  } else {
    ready.set_value(strError);
  }
  tmr_cancel(&m_stopTimer);
  if (m_pRegistration != nullptr) m_pRegistration->Stop();
  while (!m_dialogs.empty()) Free(*m_dialogs.begin()->second);
  m_pListener = static_cast<sip_lsnr*>(mem_deref(m_pListener));
  m_pSessions = static_cast<sipsess_sock*>(mem_deref(m_pSessions));
  if (m_pSip != nullptr) sip_close(m_pSip, true);
  m_pSip = static_cast<sip*>(mem_deref(m_pSip));
  m_pQueue = static_cast<mqueue*>(mem_deref(m_pQueue));
  libre_close();
}

void CSipAgent::CStack::RunCommands() {
  // Bounded: what is pushed while these run waits for the next wake.
  std::deque<CCommand> commands;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    commands.swap(m_commands);
    m_bWakePending = false;
  }
  for (const CCommand& command : commands) Run(command);
}

void CSipAgent::CStack::Run(const CCommand& command) {
  using EKind = CCommand::EKind;
  if (command.m_eKind == EKind::kStop) {
    if (m_pRegistration != nullptr) m_pRegistration->Stop();
    while (!m_dialogs.empty()) {
      CDialog& dialog = *m_dialogs.begin()->second;
      if (dialog.m_bIncoming && !dialog.m_bAnswered) Reject(dialog, 503, "Service Unavailable");
      Free(dialog);
    }
    tmr_start(&m_stopTimer, kStopGraceMs, OnStopTimer, this);
    return;
  }
  if (command.m_eKind == EKind::kInvite) {
    Invite(command);
    return;
  }
  CDialog* pDialog = Find(command.m_nDialog);
  if (pDialog == nullptr) return;
  switch (command.m_eKind) {
    case EKind::kRing:
      if (pDialog->m_pInvite != nullptr && pDialog->m_pSession == nullptr) {
        int nErr = sipsess_accept(&pDialog->m_pSession, m_pSessions, pDialog->m_pInvite, 180, "Ringing", "faxsvc",
                                  "application/sdp", nullptr, nullptr, nullptr, false, OnOffer, OnAnswer,
                                  OnEstablished, nullptr, nullptr, OnClose, pDialog, kAllow);
        if (nErr != 0) End(*pDialog, 500, "cannot ring");
      }
      break;
    case EKind::kAnswer: Answer(*pDialog); break;
    case EKind::kReject:
      // The refusal ends the dialog; its transaction answers the ACK by itself.
      if (pDialog->m_bAnswered) break;
      Reject(*pDialog, command.m_nStatus, command.m_strReason.c_str());
      Free(*pDialog);
      break;
    case EKind::kHangUp:
      if (pDialog->m_bIncoming && !pDialog->m_bAnswered) Reject(*pDialog, 480, "Temporarily Unavailable");
      // Freeing the session sends the BYE, or the CANCEL of a call not answered.
      Free(*pDialog);
      break;
    case EKind::kAudio: {
      if (pDialog->m_pRtp == nullptr || !pDialog->m_bRemoteKnown) break;
      mbuf* pBuffer = mbuf_alloc(RTP_HEADER_SIZE + command.m_payload.size());
      if (pBuffer == nullptr) break;
      pBuffer->pos = RTP_HEADER_SIZE;
      mbuf_write_mem(pBuffer, command.m_payload.data(), command.m_payload.size());
      pBuffer->pos = RTP_HEADER_SIZE;
      rtp_send(pDialog->m_pRtp, &pDialog->m_remoteRtp, false, command.m_bMarker,
               static_cast<uint8_t>(command.m_nPayloadType), command.m_nTimestamp, pBuffer);
      mem_deref(pBuffer);
      break;
    }
    case EKind::kT38:
      pDialog->m_bTakeT38 = command.m_bTake;
      pDialog->m_bOfferT38 = command.m_bOffer;
      break;
    case EKind::kUdptl:
      if (pDialog->m_eT38 == CDialog::ET38::kActive && pDialog->m_pUdptl != nullptr) {
        mbuf* pBuffer = mbuf_alloc(command.m_payload.size());
        if (pBuffer == nullptr) break;
        mbuf_write_mem(pBuffer, command.m_payload.data(), command.m_payload.size());
        pBuffer->pos = 0;
        udp_send(pDialog->m_pUdptl, &pDialog->m_remoteUdptl, pBuffer);
        mem_deref(pBuffer);
      }
      break;
    default: break;
  }
}

bool CSipAgent::CStack::OnRequest(const sip_msg* pMsg, void* pArg) {
  auto* pStack = static_cast<CStack*>(pArg);
  if (pl_strcmp(&pMsg->met, "OPTIONS") != 0) return false;
  sip_treplyf(nullptr, nullptr, pStack->m_pSip, pMsg, false, 200, "OK",
              "%sAccept: application/sdp\r\nContent-Length: 0\r\n\r\n", kAllow);
  return true;
}

bool CSipAgent::CStack::Allowed(const sip_msg* pMsg) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_allowed.count(AddressText(pMsg->src)) != 0;
}

void CSipAgent::CStack::Incoming(const sip_msg* pMsg) {
  // Only peers a route names may call, and no call goes on to another peer.
  if (!Allowed(pMsg)) {
    sip_treply(nullptr, m_pSip, pMsg, 403, "Forbidden");
    return;
  }
  // A retransmitted INVITE that waits for the loop's answer is the same call.
  for (const auto& entry : m_dialogs) {
    const CDialog& dialog = *entry.second;
    if (dialog.m_pInvite != nullptr && dialog.m_pSession == nullptr && pl_cmp(&dialog.m_pInvite->callid, &pMsg->callid) == 0)
      return;
  }
  if (m_dialogs.size() >= kMaxDialogs) {
    sip_treply(nullptr, m_pSip, pMsg, 503, "Service Unavailable");
    return;
  }
  auto pDialog = std::make_unique<CDialog>();
  CDialog& dialog = *pDialog;
  dialog.m_pStack = this;
  dialog.m_nId = m_nNextIncoming++;
  dialog.m_bIncoming = true;
  tmr_init(&dialog.m_closeTimer);
  tmr_init(&dialog.m_offerTimer);
  if (!SetUpMedia(dialog)) {
    Free(dialog);
    sip_treply(nullptr, m_pSip, pMsg, 500, "Server Internal Error");
    return;
  }
  m_dialogs.emplace(dialog.m_nId, std::move(pDialog));
  // The offer must come with the INVITE; a call without one cannot be taken.
  if (mbuf_get_left(pMsg->mb) == 0 || sdp_decode(dialog.m_pSdp, pMsg->mb, true) != 0 || !TakeRemoteMedia(dialog)) {
    sip_treply(nullptr, m_pSip, pMsg, 488, "Not Acceptable Here");
    Free(dialog);
    return;
  }
  dialog.m_pInvite = static_cast<sip_msg*>(mem_ref(const_cast<sip_msg*>(pMsg)));
  CSipEvent event;
  event.m_eKind = CSipEvent::EKind::kIncoming;
  event.m_nDialog = dialog.m_nId;
  event.m_strNumber = PlText(pMsg->uri.user);
  event.m_strCaller = PlText(pMsg->from.uri.user);
  event.m_strPeer = AddressText(pMsg->src);
  event.m_nPayloadType = dialog.m_nPayloadType;
  m_agent.PostEvent(std::move(event));
}

bool CSipAgent::CStack::SetUpMedia(CDialog& dialog) {
  sa address = m_local;
  sa_set_port(&address, 0);
  if (rtp_listen(&dialog.m_pRtp, IPPROTO_UDP, &address, kFirstRtpPort, kLastRtpPort, false, OnRtp, nullptr, &dialog) != 0)
    return false;
  if (sdp_session_alloc(&dialog.m_pSdp, &address) != 0 ||
      sdp_media_add(&dialog.m_pMedia, dialog.m_pSdp, "audio", sa_port(rtp_local(dialog.m_pRtp)), "RTP/AVP") != 0)
    return false;
  sdp_media_set_lattr(dialog.m_pMedia, true, "ptime", "20");
  return sdp_format_add(nullptr, dialog.m_pMedia, false, "8", "PCMA", 8000, 1, nullptr, nullptr, nullptr, false,
                        nullptr) == 0 &&
         sdp_format_add(nullptr, dialog.m_pMedia, false, "0", "PCMU", 8000, 1, nullptr, nullptr, nullptr, false,
                        nullptr) == 0;
}

bool CSipAgent::CStack::TakeRemoteMedia(CDialog& dialog) {
  const sdp_format* pFormat = sdp_media_rformat(dialog.m_pMedia, nullptr);
  if (pFormat == nullptr) return false;
  dialog.m_nPayloadType = pFormat->pt;
  dialog.m_remoteRtp = *sdp_media_raddr(dialog.m_pMedia);
  dialog.m_bRemoteKnown = sa_isset(&dialog.m_remoteRtp, SA_ALL);
  return dialog.m_bRemoteKnown;
}

void CSipAgent::CStack::Invite(const CCommand& command) {
  auto pDialog = std::make_unique<CDialog>();
  CDialog& dialog = *pDialog;
  dialog.m_pStack = this;
  dialog.m_nId = command.m_nDialog;
  tmr_init(&dialog.m_closeTimer);
  tmr_init(&dialog.m_offerTimer);
  m_dialogs.emplace(dialog.m_nId, std::move(pDialog));
  if (m_dialogs.size() > kMaxDialogs) {
    End(dialog, 503, "too many calls");
    return;
  }
  mbuf* pOffer = nullptr;
  if (!SetUpMedia(dialog) || sdp_encode(&pOffer, dialog.m_pSdp, true) != 0) {
    End(dialog, 500, "cannot set up the media");
    return;
  }
  std::string strFrom = "sip:" + command.m_strUser + "@" + AddressText(m_local);
  // Only the registrar learns that the service has credentials.
  const bool bAuth = ToRegistrar(command.m_strUri);
  int nErr = sipsess_connect(&dialog.m_pSession, m_pSessions, command.m_strUri.c_str(), nullptr, strFrom.c_str(),
                             command.m_strUser.c_str(), nullptr, 0, "application/sdp", pOffer,
                             bAuth ? CSipRegistration::OnAuth : nullptr, bAuth ? m_pRegistration : nullptr,
                             false, OnOffer, OnAnswer, OnProgress, OnEstablished, nullptr, nullptr, OnClose, &dialog,
                             kAllow);
  mem_deref(pOffer);
  if (nErr != 0) End(dialog, 0, std::string("cannot call ") + command.m_strUri + ": " + std::strerror(nErr));
}

void CSipAgent::CStack::Register() {
  if (m_pRegistration == nullptr) return;
  int nErr = m_pRegistration->Start(m_pSip);
  if (nErr != 0) m_pRegistration->Failed(std::string("cannot register: ") + std::strerror(nErr));
}

bool CSipAgent::CStack::ToRegistrar(const std::string& strUri) const {
  std::string strPeer, strError;
  return m_pRegistration != nullptr && ParseSipTarget(strUri, strPeer, strError) &&
         strPeer == m_pRegistration->Config().m_strRegistrarPeer;
}

void CSipAgent::CStack::Answer(CDialog& dialog) {
  if (!dialog.m_bIncoming || dialog.m_bAnswered || dialog.m_pInvite == nullptr) return;
  mbuf* pAnswer = nullptr;
  int nErr = sdp_encode(&pAnswer, dialog.m_pSdp, false);
  if (nErr == 0 && dialog.m_pSession == nullptr)
    nErr = sipsess_accept(&dialog.m_pSession, m_pSessions, dialog.m_pInvite, 200, "OK", "faxsvc", "application/sdp",
                          pAnswer, nullptr, nullptr, false, OnOffer, OnAnswer, OnEstablished, nullptr, nullptr,
                          OnClose, &dialog, kAllow);
  else if (nErr == 0)
    nErr = sipsess_answer(dialog.m_pSession, 200, "OK", pAnswer, kAllow);
  mem_deref(pAnswer);
  if (nErr != 0) {
    End(dialog, 500, "cannot answer");
    return;
  }
  dialog.m_bAnswered = true;
  dialog.m_pInvite = static_cast<sip_msg*>(mem_deref(dialog.m_pInvite));
}

void CSipAgent::CStack::Reject(CDialog& dialog, uint16_t nStatus, const char* szReason) {
  if (dialog.m_bAnswered) return;
  if (dialog.m_pSession != nullptr) sipsess_reject(dialog.m_pSession, nStatus, szReason, nullptr);
  else if (dialog.m_pInvite != nullptr) sip_treply(nullptr, m_pSip, dialog.m_pInvite, nStatus, szReason);
  dialog.m_bAnswered = true;
  dialog.m_pInvite = static_cast<sip_msg*>(mem_deref(dialog.m_pInvite));
}

int CSipAgent::CStack::OnOffer(mbuf** ppDesc, const sip_msg* pMsg, void* pArg) {
  // A re-INVITE: T.38 when both ends take it, else the media stays as agreed; the answer says so again.
  auto* pDialog = static_cast<CDialog*>(pArg);
  // libre matches an offered stream only with one of this side's that is enabled.
  if (pDialog->m_bTakeT38) {
    if (!pDialog->m_pStack->PrepareT38(*pDialog)) return ENOMEM;
    sdp_media_set_disabled(pDialog->m_pImage, false);
  }
  int nErr = sdp_decode(pDialog->m_pSdp, pMsg->mb, true);
  if (nErr != 0) return nErr;
  if ((nErr = pDialog->m_pStack->TakeT38Offer(*pDialog)) != 0) return nErr;
  return sdp_encode(ppDesc, pDialog->m_pSdp, false);
}

int CSipAgent::CStack::OnAnswer(const sip_msg* pMsg, void* pArg) {
  auto* pDialog = static_cast<CDialog*>(pArg);
  if (pDialog->m_eT38 == CDialog::ET38::kOffered) return pDialog->m_pStack->T38Answered(*pDialog, pMsg);
  if (pDialog->m_bIncoming) return 0;
  int nErr = sdp_decode(pDialog->m_pSdp, pMsg->mb, false);
  if (nErr != 0) return nErr;
  if (!pDialog->m_pStack->TakeRemoteMedia(*pDialog)) return EPROTO;
  CSipEvent event;
  event.m_eKind = CSipEvent::EKind::kAnswered;
  event.m_nDialog = pDialog->m_nId;
  event.m_nPayloadType = pDialog->m_nPayloadType;
  pDialog->m_pStack->m_agent.PostEvent(std::move(event));
  return 0;
}

void CSipAgent::CStack::OnProgress(const sip_msg* pMsg, void* pArg) {
  auto* pDialog = static_cast<CDialog*>(pArg);
  if (pMsg->scode != 180 && pMsg->scode != 183) return;
  CSipEvent event;
  event.m_eKind = CSipEvent::EKind::kRinging;
  event.m_nDialog = pDialog->m_nId;
  pDialog->m_pStack->m_agent.PostEvent(std::move(event));
}

void CSipAgent::CStack::OnClose(int nErr, const sip_msg* pMsg, void* pArg) {
  auto* pDialog = static_cast<CDialog*>(pArg);
  int nStatus = 0;
  std::string strReason;
  if (pMsg != nullptr && !pMsg->req) {
    nStatus = pMsg->scode;
    strReason = PlText(pMsg->reason);
  } else if (pMsg != nullptr) {
    strReason = PlText(pMsg->met);
  } else if (nErr != 0) {
    strReason = std::strerror(nErr);
  }
  pDialog->m_pStack->End(*pDialog, nStatus, strReason);
}

void CSipAgent::CStack::OnRtp(const sa* pSource, const rtp_header* pHeader, mbuf* pBuffer, void* pArg) {
  auto* pDialog = static_cast<CDialog*>(pArg);
  // Media from anywhere but the far end of the dialog is nobody's.
  if (!pDialog->m_bRemoteKnown || !sa_cmp(pSource, &pDialog->m_remoteRtp, SA_ADDR)) return;
  CSipEvent event;
  event.m_eKind = CSipEvent::EKind::kAudio;
  event.m_nDialog = pDialog->m_nId;
  event.m_nPayloadType = pHeader->pt;
  event.m_nSequence = pHeader->seq;
  event.m_nTimestamp = pHeader->ts;
  event.m_payload.assign(mbuf_buf(pBuffer), mbuf_buf(pBuffer) + mbuf_get_left(pBuffer));
  pDialog->m_pStack->m_agent.PostEvent(std::move(event));
}

void CSipAgent::CStack::End(CDialog& dialog, int nStatus, const std::string& strReason) {
  CSipEvent event;
  event.m_eKind = CSipEvent::EKind::kEnded;
  event.m_nDialog = dialog.m_nId;
  event.m_nStatus = nStatus;
  event.m_strReason = strReason;
  m_agent.PostEvent(std::move(event));
  // Freed from a timer: libre's handler that told of the end still holds the session.
  tmr_start(&dialog.m_closeTimer, 0, [](void* pArg) {
    auto* pDialog = static_cast<CDialog*>(pArg);
    pDialog->m_pStack->Free(*pDialog);
  }, &dialog);
}

void CSipAgent::CStack::Free(CDialog& dialog) {
  tmr_cancel(&dialog.m_closeTimer);
  tmr_cancel(&dialog.m_offerTimer);
  dialog.m_pUdptl = static_cast<udp_sock*>(mem_deref(dialog.m_pUdptl));
  dialog.m_pImage = nullptr;
  dialog.m_pSession = static_cast<sipsess*>(mem_deref(dialog.m_pSession));
  dialog.m_pInvite = static_cast<sip_msg*>(mem_deref(dialog.m_pInvite));
  dialog.m_pRtp = static_cast<struct rtp_sock*>(mem_deref(dialog.m_pRtp));
  dialog.m_pMedia = nullptr;
  dialog.m_pSdp = static_cast<sdp_session*>(mem_deref(dialog.m_pSdp));
  m_dialogs.erase(dialog.m_nId);
}

void CSipAgent::CStack::OnEstablished(const sip_msg*, void* pArg) {
  auto* pDialog = static_cast<CDialog*>(pArg);
  if (!pDialog->m_bOfferT38 || pDialog->m_eT38 != CDialog::ET38::kNone) return;
  if (pDialog->m_bIncoming) pDialog->m_pStack->OfferT38(*pDialog);
  else tmr_start(&pDialog->m_offerTimer, kCallerOfferDelayMs, OnOfferTimer, pDialog);
}

void CSipAgent::CStack::OnOfferTimer(void* pArg) {
  auto* pDialog = static_cast<CDialog*>(pArg);
  if (pDialog->m_eT38 == CDialog::ET38::kNone) pDialog->m_pStack->OfferT38(*pDialog);
}

bool CSipAgent::CStack::PrepareT38(CDialog& dialog) {
  if (dialog.m_pImage != nullptr) return true;
  sa bound;
  if (dialog.m_pUdptl == nullptr &&
      !ListenUdptl(&dialog.m_pUdptl, m_local, kFirstRtpPort, kLastRtpPort, OnUdptl, &dialog))
    return false;
  return udp_local_get(dialog.m_pUdptl, &bound) == 0 && AddT38Media(dialog.m_pSdp, sa_port(&bound), &dialog.m_pImage);
}

void CSipAgent::CStack::OfferT38(CDialog& dialog) {
  if (dialog.m_pSession == nullptr || !PrepareT38(dialog)) return;
  sdp_media_set_disabled(dialog.m_pImage, false);
  sdp_media_set_disabled(dialog.m_pMedia, true);
  mbuf* pOffer = nullptr;
  if (sdp_encode(&pOffer, dialog.m_pSdp, true) == 0 && sipsess_modify(dialog.m_pSession, pOffer) == 0)
    dialog.m_eT38 = CDialog::ET38::kOffered;
  else
    RestoreAudio(dialog);
  mem_deref(pOffer);
}

int CSipAgent::CStack::T38Answered(CDialog& dialog, const sip_msg* pMsg) {
  int nErr = sdp_decode(dialog.m_pSdp, pMsg->mb, false);
  if (nErr == 0 && RemoteTakesT38(dialog.m_pImage, &dialog.m_remoteUdptl)) {
    dialog.m_eT38 = CDialog::ET38::kActive;
    PostT38Event(dialog, CSipEvent::EKind::kT38, 0);
    return 0;
  }
  // Answered without a port for the image: the far end keeps its audio,
  // and a description of the audio again says so for both.
  RestoreAudio(dialog);
  dialog.m_eT38 = CDialog::ET38::kNone;
  PostT38Event(dialog, CSipEvent::EKind::kT38Refused, pMsg->scode);
  mbuf* pOffer = nullptr;
  if (sdp_encode(&pOffer, dialog.m_pSdp, true) == 0) sipsess_modify(dialog.m_pSession, pOffer);
  mem_deref(pOffer);
  return 0;
}

int CSipAgent::CStack::TakeT38Offer(CDialog& dialog) {
  if (!OffersImage(dialog.m_pSdp)) {
    // An offer without T.38 gets an answer without it.
    if (dialog.m_pImage != nullptr && dialog.m_eT38 != CDialog::ET38::kActive) sdp_media_set_disabled(dialog.m_pImage, true);
    return 0;
  }
  if (!dialog.m_bTakeT38 || !RemoteTakesT38(dialog.m_pImage, &dialog.m_remoteUdptl)) return EPROTONOSUPPORT;
  sdp_media_set_disabled(dialog.m_pImage, false);
  sdp_media_set_disabled(dialog.m_pMedia, true);
  tmr_cancel(&dialog.m_offerTimer);
  // An offer of T.38 while it runs (the far end's own, after both offered) changes nothing.
  if (dialog.m_eT38 != CDialog::ET38::kActive) {
    dialog.m_eT38 = CDialog::ET38::kActive;
    PostT38Event(dialog, CSipEvent::EKind::kT38, 0);
  }
  return 0;
}

void CSipAgent::CStack::RestoreAudio(CDialog& dialog) {
  if (dialog.m_pImage != nullptr) sdp_media_set_disabled(dialog.m_pImage, true);
  sdp_media_set_disabled(dialog.m_pMedia, false);
}

void CSipAgent::CStack::PostT38Event(CDialog& dialog, CSipEvent::EKind eKind, int nStatus) {
  CSipEvent event;
  event.m_eKind = eKind;
  event.m_nDialog = dialog.m_nId;
  event.m_nStatus = nStatus;
  m_agent.PostEvent(std::move(event));
}

void CSipAgent::CStack::OnTrace(bool bSent, sip_transp, const sa*, const sa*, const uint8_t* pMessage, size_t nSize,
                                void* pArg) {
  auto* pStack = static_cast<CStack*>(pArg);
  std::string strCallId;
  int nStatus = 0;
  if (bSent || pStack == nullptr || !InviteFinalResponse(pMessage, nSize, strCallId, nStatus)) return;
  // A 2xx goes to the answer handler; a glare (491) or a challenge libre answers by itself and tries again.
  if (nStatus < 300 || nStatus == 491 || nStatus == 401 || nStatus == 407) return;
  for (const auto& entry : pStack->m_dialogs) {
    CDialog& dialog = *entry.second;
    if (dialog.m_eT38 != CDialog::ET38::kOffered || dialog.m_pSession == nullptr) continue;
    const char* szCallId = sip_dialog_callid(sipsess_dialog(dialog.m_pSession));
    if (szCallId == nullptr || strCallId != szCallId) continue;
    // The far end keeps the audio as it was; the description here goes back to it.
    pStack->RestoreAudio(dialog);
    dialog.m_eT38 = CDialog::ET38::kNone;
    pStack->PostT38Event(dialog, CSipEvent::EKind::kT38Refused, nStatus);
    return;
  }
}

void CSipAgent::CStack::OnUdptl(const sa* pSource, mbuf* pBuffer, void* pArg) {
  auto* pDialog = static_cast<CDialog*>(pArg);
  // Only the far end of a dialog that runs T.38, and nothing longer than a datagram may be.
  if (pDialog->m_eT38 != CDialog::ET38::kActive || !sa_cmp(pSource, &pDialog->m_remoteUdptl, SA_ADDR) ||
      mbuf_get_left(pBuffer) > 2 * kMaxUdptlDatagram)
    return;
  CSipEvent event;
  event.m_eKind = CSipEvent::EKind::kUdptl;
  event.m_nDialog = pDialog->m_nId;
  event.m_payload.assign(mbuf_buf(pBuffer), mbuf_buf(pBuffer) + mbuf_get_left(pBuffer));
  pDialog->m_pStack->m_agent.PostEvent(std::move(event));
}

CSipAgent::CSipAgent() : m_eventFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CSipAgent::~CSipAgent() { Stop(); }

bool CSipAgent::Start(const std::string& strAddress, uint16_t nPort, std::string& strError) {
  if (m_pStack != nullptr) return true;
  if (!m_eventFd.IsValid()) {
    strError = std::string("cannot make the SIP line's event descriptor: ") + std::strerror(errno);
    return false;
  }
  m_pStack = std::make_unique<CStack>(*this, m_pRegistration.get());
  std::promise<std::string> ready;
  std::future<std::string> started = ready.get_future();
  m_thread = std::thread(
      [this, strAddress, nPort](std::promise<std::string> promise) { m_pStack->Run(strAddress, nPort, std::move(promise)); },
      std::move(ready));
  strError = started.get();
  if (!strError.empty()) {
    m_thread.join();
    m_pStack.reset();
    return false;
  }
  m_strLocal = (strAddress.find(':') != std::string::npos ? "[" + strAddress + "]" : strAddress) + ":" +
               std::to_string(nPort);
  return true;
}

void CSipAgent::Stop() {
  if (m_pStack == nullptr) return;
  CCommand stop;
  stop.m_eKind = CCommand::EKind::kStop;
  m_pStack->Push(std::move(stop));
  m_thread.join();
  m_pStack.reset();
}

void CSipAgent::Push(CCommand command) {
  if (m_pStack != nullptr) m_pStack->Push(std::move(command));
}

void CSipAgent::PostEvent(CSipEvent event) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if ((event.m_eKind == CSipEvent::EKind::kAudio || event.m_eKind == CSipEvent::EKind::kUdptl) &&
        m_events.size() >= kMaxEvents)
      return;
    m_events.push_back(std::move(event));
  }
  uint64_t nOne = 1;
  ssize_t n = write(m_eventFd.Get(), &nOne, sizeof nOne);
  (void)n;
}

std::vector<CSipEvent> CSipAgent::TakeEvents() {
  uint64_t nCount;
  ssize_t n = read(m_eventFd.Get(), &nCount, sizeof nCount);
  (void)n;
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<CSipEvent> events(std::make_move_iterator(m_events.begin()), std::make_move_iterator(m_events.end()));
  m_events.clear();
  return events;
}

void CSipAgent::SetRegistration(CSipRegistrationConfig config) {
  if (m_pStack == nullptr) m_pRegistration = std::make_unique<CSipRegistration>(std::move(config));
}

std::string CSipAgent::RegistrationText() const {
  return m_pRegistration != nullptr ? m_pRegistration->StatusText() : std::string();
}

void CSipAgent::SetAllowedPeers(std::set<std::string> peers) {
  if (m_pStack != nullptr) m_pStack->SetAllowedPeers(std::move(peers));
}

uint64_t CSipAgent::Invite(const std::string& strUri, const std::string& strFromUser) {
  CCommand command;
  command.m_eKind = CCommand::EKind::kInvite;
  command.m_nDialog = m_nNextDialog++;
  command.m_strUri = strUri;
  command.m_strUser = strFromUser;
  const uint64_t nDialog = command.m_nDialog;
  Push(std::move(command));
  return nDialog;
}

namespace {

CSipAgent::CCommand DialogCommand(CSipAgent::CCommand::EKind eKind, uint64_t nDialog) {
  CSipAgent::CCommand command;
  command.m_eKind = eKind;
  command.m_nDialog = nDialog;
  return command;
}

}  // namespace

void CSipAgent::Ring(uint64_t nDialog) { Push(DialogCommand(CCommand::EKind::kRing, nDialog)); }
void CSipAgent::Answer(uint64_t nDialog) { Push(DialogCommand(CCommand::EKind::kAnswer, nDialog)); }
void CSipAgent::HangUp(uint64_t nDialog) { Push(DialogCommand(CCommand::EKind::kHangUp, nDialog)); }

void CSipAgent::Reject(uint64_t nDialog, uint16_t nStatus, const std::string& strReason) {
  CCommand command = DialogCommand(CCommand::EKind::kReject, nDialog);
  command.m_nStatus = nStatus;
  command.m_strReason = strReason;
  Push(std::move(command));
}

void CSipAgent::SendAudio(uint64_t nDialog, int nPayloadType, uint32_t nTimestamp, bool bMarker,
                          std::vector<uint8_t> payload) {
  CCommand command = DialogCommand(CCommand::EKind::kAudio, nDialog);
  command.m_nPayloadType = nPayloadType;
  command.m_nTimestamp = nTimestamp;
  command.m_bMarker = bMarker;
  command.m_payload = std::move(payload);
  Push(std::move(command));
}

void CSipAgent::SetT38(uint64_t nDialog, bool bTake, bool bOffer) {
  CCommand command = DialogCommand(CCommand::EKind::kT38, nDialog);
  command.m_bTake = bTake;
  command.m_bOffer = bOffer;
  Push(std::move(command));
}

void CSipAgent::SendUdptl(uint64_t nDialog, std::vector<uint8_t> datagram) {
  CCommand command = DialogCommand(CCommand::EKind::kUdptl, nDialog);
  command.m_payload = std::move(datagram);
  Push(std::move(command));
}

}  // namespace faxservice
