/*
 * Ties each call of the virtual line to one dialog of the SIP agent and runs the local end's fax
 * session over that dialog's media. The line comes in through Dial, Release and OnCallEnded; the
 * agent's news is a queue that OnEvents drains and hands to the private handlers. m_calls owns the
 * state of a call, while its media block is shared with the transfer, which may outlive the entry.
 * MakeTransfer builds that transfer when the call is answered, and a later change to T.38 restarts
 * it through the m_switch hook. Calls and routes are kept without a lock, so one thread must make
 * all these calls.
 */
#include "faxsvc/network/sip_line.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "faxsvc/network/t38_stream.h"

#include "service_protocol/fax_codes.h"

namespace faxsvc {

using namespace service_protocol;

namespace {

// An array and not a pointer, so that sizeof less the closing NUL gives the 8 characters to
// replace.
const char kNumberField[] = "{number}";

}  // namespace

// The media of one network call, shared by the call and its local end's transfer.
struct CSipLine::CCallMedia {
  // Null until MakeTransfer; audio that arrives earlier is dropped.
  std::shared_ptr<CRtpStream> m_pAudio;
  // Null until the agent reports T.38. Once set it goes before the audio, both for a transfer that
  // starts and in the status text.
  std::shared_ptr<CT38Stream> m_pT38;
  /// Set while the transfer runs: starts its session again over T.38.
  std::function<void()> m_switch;
  /// The status that refused this side's T.38 offer (0: none did).
  int m_nT38Refused = 0;
};

namespace {

// The T.30 transfer of one end, whose far end is the network's audio, or its T.38 once both ends switched.
class CNetworkTransfer : public IFaxTransfer {
 public:
  using CCallMedia = CSipLine::CCallMedia;
  CNetworkTransfer(CClock& clock, const CServiceTiming& timing, CAudioPump& pump, std::shared_ptr<CCallMedia> pMedia,
                   ETransferSide eOwnSide)
      : m_transfer(clock, timing, pump), m_pMedia(std::move(pMedia)), m_eOwnSide(eOwnSide) {}
  // The hook captures this object, and the media block may live on in m_calls, so it must not keep
  // the hook.
  ~CNetworkTransfer() override { m_pMedia->m_switch = nullptr; }
  void Start(const CTransferOrder& order, ITransferObserver& observer) override {
    // Kept as a copy, because a switch to T.38 starts the same order a second time with another
    // far end.
    m_order = order;
    // The other side is the network's; this side may be a far end too (a pty modem's).
    NetworkSide(m_order) =
        m_pMedia->m_pT38 != nullptr ? static_cast<IFarEnd*>(m_pMedia->m_pT38.get()) : m_pMedia->m_pAudio.get();
    m_pObserver = &observer;
    // Set only once the order and the observer are in place, since SwitchToT38 uses both.
    m_pMedia->m_switch = [this] { SwitchToT38(); };
    m_transfer.Start(m_order, observer);
  }
  // Observer and hook go first, so that no switch can start the session again once it is aborted.
  void Abort() override {
    m_pObserver = nullptr;
    m_pMedia->m_switch = nullptr;
    m_transfer.Abort();
  }
  CTransferProgress Progress() const override { return m_transfer.Progress(); }

 private:
  // Returns the slot itself, so that callers can put a stream into it: an own side of kSender
  // gives m_pFarReceiver.
  IFarEnd*& NetworkSide(CTransferOrder& order) const {
    return m_eOwnSide == ETransferSide::kSender ? order.m_pFarReceiver : order.m_pFarSender;
  }
  IFarEnd* OwnSide(const CTransferOrder& order) const {
    return m_eOwnSide == ETransferSide::kSender ? order.m_pFarSender : order.m_pFarReceiver;
  }

  void SwitchToT38() {
    using EStage = CTransferProgress::EStage;
    // Nothing to do before Start, after Abort, or when Start already found the T.38 stream and
    // took it.
    if (m_pObserver == nullptr || m_pMedia->m_pT38 == nullptr || NetworkSide(m_order) == m_pMedia->m_pT38.get()) return;
    // Only a T.30 end of the session's own speaks T.38; a pty modem's program keeps to audio.
    if (OwnSide(m_order) != nullptr) return;
    // Still at the handshake's start, so no end has told anything yet: the
    // session begins anew over T.38, as both ends do.
    const EStage eStage = m_transfer.Progress().m_eStage;
    if (eStage != EStage::kHandshake && eStage != EStage::kNotStarted) return;
    NetworkSide(m_order) = m_pMedia->m_pT38.get();
    // Runs on the same CT30Transfer with no Abort in between, so its Start has to accept a session
    // that is still in the handshake.
    m_transfer.Start(m_order, *m_pObserver);
  }

  CT30Transfer m_transfer;
  // The order holds the streams as bare pointers; this share keeps them alive after the call has
  // left m_calls.
  std::shared_ptr<CCallMedia> m_pMedia;
  ETransferSide m_eOwnSide;
  CTransferOrder m_order;
  // Null before Start and after Abort, which is how SwitchToT38 knows that no session runs.
  ITransferObserver* m_pObserver = nullptr;
};

// How the virtual line ends a call the far end refused, by its final status.
void OutcomeOfStatus(int nStatus, ECallOutcome& eOutcome, int32_t& nCode) {
  // For example, 404 gives kFailed with kExtBadAddress, whereas 503 is not listed and gives
  // kFailed with kExtLineUnavailable.
  switch (nStatus) {
    case 486:
    case 600:
      eOutcome = ECallOutcome::kBusy;
      nCode = kExtBusy;
      return;
    case 0:  // no response at all
    case 408:
    case 480:
    case 487:
      eOutcome = ECallOutcome::kNoAnswer;
      nCode = kExtNoAnswer;
      return;
    case 404:
    case 484:
    case 604:
      eOutcome = ECallOutcome::kFailed;
      nCode = kExtBadAddress;
      return;
    default:
      eOutcome = ECallOutcome::kFailed;
      nCode = kExtLineUnavailable;
      return;
  }
}

}  // namespace

// Lives in m_calls from Dial or Incoming until Forget or Stop. A connected call stays there after
// its dialog has ended, marked "terminated", until the virtual line lets it go too.
struct CSipLine::CNetworkCall {
  uint64_t m_nDialog = 0;
  /// The virtual line's call (0 until an incoming call is placed there).
  uint64_t m_nLineCall = 0;
  // Decides what Ended tells the virtual line, and keeps Answered away from calls that this side
  // answers itself.
  bool m_bIncoming = false;
  /// "calling", "ringing", "established", "terminated".
  std::string m_strState = "calling";
  std::string m_strPeer;
  std::string m_strNumber;
  // Known from the INVITE for an incoming call and from the answer for a dialled one; MakeTransfer
  // needs it set.
  int m_nPayloadType = -1;
  ENetworkMedia m_eMedia = ENetworkMedia::kBoth;
  // Made with the call and so never null; only the streams inside it may be.
  std::shared_ptr<CCallMedia> m_pMedia = std::make_shared<CCallMedia>();
  /// The local end's transfer runs.
  bool m_bConnected = false;
};

const char* NetworkMediaName(ENetworkMedia eMedia) {
  switch (eMedia) {
    case ENetworkMedia::kG711: return "g711";
    case ENetworkMedia::kT38: return "t38";
    case ENetworkMedia::kBoth: break;
  }
  return "both";
}

// Compares with what NetworkMediaName gives, so reading and writing cannot drift apart. The match
// is exact ("G711" is refused), and eMedia keeps its value on failure.
bool ParseNetworkMedia(const std::string& strText, ENetworkMedia& eMedia, std::string& strError) {
  for (ENetworkMedia e : {ENetworkMedia::kG711, ENetworkMedia::kT38, ENetworkMedia::kBoth}) {
    if (strText == NetworkMediaName(e)) {
      eMedia = e;
      return true;
    }
  }
  strError = "bad media \"" + strText + "\" (g711, t38 or both)";
  return false;
}

bool ParseSipListen(const std::string& strText, std::string& strAddress, uint16_t& nPort, std::string& strError) {
  std::string strPort = strText;
  strAddress = "127.0.0.1";
  // The last colon divides, so "[::1]:5060" gives "[::1]" and "5060", and the brackets come off
  // below. Without a colon the whole text is the port.
  size_t nColon = strText.rfind(':');
  if (nColon != std::string::npos) {
    strAddress = strText.substr(0, nColon);
    strPort = strText.substr(nColon + 1);
    if (strAddress.size() > 2 && strAddress.front() == '[' && strAddress.back() == ']')
      strAddress = strAddress.substr(1, strAddress.size() - 2);
  }
  char* pEnd = nullptr;
  long n = std::strtol(strPort.c_str(), &pEnd, 10);
  std::string strPeer;
  // The range is checked before the cast, which would turn 65536 into 0. CanonicalPeer serves only
  // to test the address, hence the dummy port 1 and the unused strPeer.
  if (strPort.empty() || *pEnd != '\0' || n < 1 || n > 65535 || !CanonicalPeer(strAddress, 1, strPeer)) {
    strError = "bad --sip \"" + strText + "\" (ADDRESS:PORT with a numeric address, or PORT for 127.0.0.1)";
    return false;
  }
  nPort = static_cast<uint16_t>(n);
  return true;
}

// Clock, line, devices and timing are kept as references and must outlive this object.
CSipLine::CSipLine(CClock& clock, CVirtualLine& line, const CDeviceList& devices, const CServiceTiming& timing)
    : m_clock(clock), m_line(line), m_devices(devices), m_timing(timing), m_pump(clock) {}

// Stop may thus run a second time, or without a Start; m_calls is empty then, and the agent's Stop
// has to accept it.
CSipLine::~CSipLine() { Stop(); }

void CSipLine::SetRegistration(CSipRegistrationConfig config) {
  // Copied before the config is moved away. The agent's list of peers is not renewed here, so
  // Start has to follow for the registrar to be let in.
  m_strRegistrarPeer = config.m_strRegistrarPeer;
  m_agent.SetRegistration(std::move(config));
}

bool CSipLine::Start(const std::string& strListen, std::string& strError) {
  std::string strAddress;
  uint16_t nPort = 0;
  if (!ParseSipListen(strListen, strAddress, nPort, strError)) return false;
  if (!m_agent.Start(strAddress, nPort, strError)) return false;
  m_bStarted = true;
  UpdateAllowedPeers();
  return true;
}

void CSipLine::Stop() {
  // Hung up while the agent still runs. The virtual line is not told; its later Release or
  // OnCallEnded finds no entry and does nothing.
  for (auto& entry : m_calls) m_agent.HangUp(entry.first);
  m_calls.clear();
  m_agent.Stop();
  m_bStarted = false;
}

// With routes "0" and "0049", the number 00491 takes "0049". Prefixes are unique, so there are no
// ties. The pointer leads into m_routes and holds only until the routes change.
const CSipRoute* CSipLine::FindRoute(const std::string& strNumber) const {
  const CSipRoute* pBest = nullptr;
  for (const CSipRoute& route : m_routes)
    if (strNumber.rfind(route.m_strPrefix, 0) == 0 && (pBest == nullptr || route.m_strPrefix.size() > pBest->m_strPrefix.size()))
      pBest = &route;
  return pBest;
}

bool CSipLine::SetRoute(const std::string& strPrefix, const std::string& strTarget, ENetworkMedia eMedia,
                        std::string& strError) {
  // An empty prefix would match every number and so is refused.
  if (strPrefix.empty() || strPrefix.find_first_not_of("0123456789*#+") != std::string::npos) {
    strError = "bad route prefix \"" + strPrefix + "\" (digits, *, # or +)";
    return false;
  }
  size_t nField = strTarget.find(kNumberField);
  std::string strExample = strTarget;
  // Puts a sample number in, so that the parser sees a whole URI: "sip:{number}@HOST" is checked
  // as "sip:0@HOST". The route keeps the target with its field.
  if (nField != std::string::npos) strExample.replace(nField, sizeof kNumberField - 1, "0");
  CSipRoute route;
  route.m_strPrefix = strPrefix;
  route.m_strTarget = strTarget;
  route.m_eMedia = eMedia;
  // Leaves before m_routes is touched, so a bad target does not disturb the route that the prefix
  // has.
  if (!ParseSipTarget(strExample, route.m_strPeer, strError)) return false;
  auto it = std::find_if(m_routes.begin(), m_routes.end(), [&](const CSipRoute& r) { return r.m_strPrefix == strPrefix; });
  if (it != m_routes.end()) {
    *it = route;
  } else if (m_routes.size() >= kMaxRoutes) {
    // Reached for a new prefix only; replacing a route works at the limit too.
    strError = "there are " + std::to_string(kMaxRoutes) + " routes already, the most the line takes";
    return false;
  } else {
    m_routes.push_back(route);
  }
  UpdateAllowedPeers();
  return true;
}

bool CSipLine::RemoveRoute(const std::string& strPrefix) {
  auto it = std::find_if(m_routes.begin(), m_routes.end(), [&](const CSipRoute& r) { return r.m_strPrefix == strPrefix; });
  if (it == m_routes.end()) return false;
  // Calls under way go on, as Dial copied the peer and the media out of the route.
  m_routes.erase(it);
  UpdateAllowedPeers();
  return true;
}

void CSipLine::ClearRoutes() {
  m_routes.clear();
  UpdateAllowedPeers();
}

// Builds the whole set anew, because two routes may name one peer, which must stay allowed until
// the last of them is gone.
void CSipLine::UpdateAllowedPeers() {
  std::set<std::string> peers;
  for (const CSipRoute& route : m_routes) peers.insert(route.m_strPeer);
  if (!m_strRegistrarPeer.empty()) peers.insert(m_strRegistrarPeer);
  m_agent.SetAllowedPeers(std::move(peers));
}

// A search through all entries, since the map is keyed by dialog. Null is normal: the call may
// have been forgotten already.
CSipLine::CNetworkCall* CSipLine::FindByLineCall(uint64_t nCallId) {
  for (auto& entry : m_calls)
    if (entry.second->m_nLineCall == nCallId) return entry.second.get();
  return nullptr;
}

void CSipLine::Dial(uint64_t nCallId, const CCallRequest& request) {
  const CSipRoute* pRoute = FindRoute(request.m_strNumber);
  if (pRoute == nullptr || !m_bStarted) {
    m_line.OutsideRefused(nCallId, ECallOutcome::kFailed, kExtLineUnavailable, "the network line is not listening");
    return;
  }
  std::string strUri = pRoute->m_strTarget;
  size_t nField = strUri.find(kNumberField);
  // Number 4912 turns "sip:{number}@HOST" into "sip:4912@HOST"; a target without the field is
  // dialled as it stands.
  if (nField != std::string::npos) strUri.replace(nField, sizeof kNumberField - 1, request.m_strNumber);
  auto pCall = std::make_unique<CNetworkCall>();
  pCall->m_nLineCall = nCallId;
  pCall->m_strPeer = pRoute->m_strPeer;
  pCall->m_strNumber = request.m_strNumber;
  pCall->m_eMedia = pRoute->m_eMedia;
  std::string strFrom = request.m_strCallerId.empty() ? "faxsvc" : request.m_strCallerId;
  pCall->m_nDialog = m_agent.Invite(strUri, strFrom);
  // True for kBoth as well as kT38; the two differ only once T.38 is refused, in T38Refused.
  const bool bT38 = pCall->m_eMedia != ENetworkMedia::kG711;
  m_agent.SetT38(pCall->m_nDialog, bT38, bT38);
  // The key is read from the call on the heap, which stays where it is when the pointer moves into
  // the map.
  m_calls.emplace(pCall->m_nDialog, std::move(pCall));
}

void CSipLine::Release(uint64_t nCallId) {
  CNetworkCall* pCall = FindByLineCall(nCallId);
  if (pCall == nullptr) return;
  // The dialog may have ended already, as Ended keeps connected calls, so the agent must accept a
  // HangUp for it.
  m_agent.HangUp(pCall->m_nDialog);
  Forget(pCall->m_nDialog);
}

// The end of a call that Incoming placed. An answered one is hung up; otherwise the INVITE still
// lacks a final response, and the outcome picks it: 486 for busy, 480 for no answer, 500 for the
// rest.
void CSipLine::OnCallEnded(uint64_t nCallId, const CCallResult& result) {
  CNetworkCall* pCall = FindByLineCall(nCallId);
  if (pCall == nullptr) return;
  if (pCall->m_bConnected) m_agent.HangUp(pCall->m_nDialog);
  else if (result.m_eOutcome == ECallOutcome::kBusy) m_agent.Reject(pCall->m_nDialog, 486, "Busy Here");
  else if (result.m_eOutcome == ECallOutcome::kNoAnswer) m_agent.Reject(pCall->m_nDialog, 480, "Temporarily Unavailable");
  else m_agent.Reject(pCall->m_nDialog, 500, "Server Internal Error");
  Forget(pCall->m_nDialog);
}

// Takes the id by value, because callers pass the m_nDialog of the very call that is destroyed
// here. References to that call are dead afterwards.
void CSipLine::Forget(uint64_t nDialog) { m_calls.erase(nDialog); }

std::unique_ptr<IFaxTransfer> CSipLine::MakeTransfer(CNetworkCall& call, ETransferSide eOwnSide) {
  // Copied for the sender below, which may be called after the call has left m_calls.
  const uint64_t nDialog = call.m_nDialog;
  const int nPayloadType = call.m_nPayloadType;
  call.m_pMedia->m_pAudio = std::make_shared<CRtpStream>(
      nPayloadType, [this, nDialog, nPayloadType](uint32_t nTimestamp, bool bMarker, std::vector<uint8_t> payload) {
        m_agent.SendAudio(nDialog, nPayloadType, nTimestamp, bMarker, std::move(payload));
      });
  // From here on the call ends by a hang-up, no longer by a Reject or OutsideRefused.
  call.m_bConnected = true;
  return std::make_unique<CNetworkTransfer>(m_clock, m_timing, m_pump, call.m_pMedia, eOwnSide);
}

void CSipLine::OnEvents() {
  for (const CSipEvent& event : m_agent.TakeEvents()) {
    // Handled before the lookup, as a new dialog has no entry yet.
    if (event.m_eKind == CSipEvent::EKind::kIncoming) {
      Incoming(event);
      continue;
    }
    // Looked up afresh for each event, since an earlier one in the batch may have erased the call;
    // what is left for a forgotten dialog is dropped.
    auto it = m_calls.find(event.m_nDialog);
    if (it == m_calls.end()) continue;
    CNetworkCall& call = *it->second;
    switch (event.m_eKind) {
      case CSipEvent::EKind::kRinging:
        // Late ringing must not take an "established" call back.
        if (call.m_strState == "calling") call.m_strState = "ringing";
        m_line.OutsideRinging(call.m_nLineCall);
        break;
      case CSipEvent::EKind::kAnswered: Answered(call, event.m_nPayloadType); break;
      case CSipEvent::EKind::kAudio:
        if (call.m_pMedia->m_pAudio != nullptr)
          call.m_pMedia->m_pAudio->Receive(event.m_nPayloadType, event.m_nSequence, event.m_nTimestamp,
                                           event.m_payload.data(), event.m_payload.size());
        break;
      case CSipEvent::EKind::kEnded: Ended(call, event); break;
      case CSipEvent::EKind::kT38: SwitchToT38(call); break;
      case CSipEvent::EKind::kT38Refused: T38Refused(call, event.m_nStatus); break;
      case CSipEvent::EKind::kUdptl:
        if (call.m_pMedia->m_pT38 != nullptr) call.m_pMedia->m_pT38->Receive(event.m_payload.data(), event.m_payload.size());
        break;
      case CSipEvent::EKind::kIncoming: break;
    }
  }
}

void CSipLine::Incoming(const CSipEvent& event) {
  // A number that is no local line is not called from here: the service passes no call on.
  const auto& devices = m_devices.All();
  if (std::none_of(devices.begin(), devices.end(), [&](const CFaxDevice& d) { return d.m_strLine == event.m_strNumber; })) {
    // No entry exists yet, so there is nothing to forget.
    m_agent.Reject(event.m_nDialog, 404, "Not Found");
    return;
  }
  auto pCall = std::make_unique<CNetworkCall>();
  // Stays valid after the pointer moves into the map, as the call itself does not move.
  CNetworkCall& call = *pCall;
  call.m_nDialog = event.m_nDialog;
  call.m_bIncoming = true;
  call.m_strState = "ringing";
  call.m_strPeer = event.m_strPeer;
  call.m_strNumber = event.m_strNumber;
  call.m_nPayloadType = event.m_nPayloadType;
  call.m_eMedia = m_eIncomingMedia;
  // Entered before PlaceCall, because the transfer factory finds the call through m_calls.
  m_calls.emplace(call.m_nDialog, std::move(pCall));
  const bool bT38 = m_eIncomingMedia != ENetworkMedia::kG711;
  m_agent.SetT38(event.m_nDialog, bT38, bT38);
  CCallRequest request;
  request.m_strCallerId = event.m_strCaller;
  request.m_strNumber = event.m_strNumber;
  const uint64_t nDialog = event.m_nDialog;
  // The device answers by its rules; when it does, the call is answered on the network.
  request.m_transferFactory = [this, nDialog]() -> std::unique_ptr<IFaxTransfer> {
    // Goes by id, as the caller may have hung up before the device answers; there is no transfer
    // then.
    auto it = m_calls.find(nDialog);
    if (it == m_calls.end()) return nullptr;
    it->second->m_strState = "established";
    m_agent.Answer(nDialog);
    return MakeTransfer(*it->second, ETransferSide::kReceiver);
  };
  // Rings before the call is placed, so that ringing precedes any answer the device gives.
  m_agent.Ring(nDialog);
  call.m_nLineCall = m_line.PlaceCall(request, this);
}

void CSipLine::Answered(CNetworkCall& call, int nPayloadType) {
  // An incoming call gets its transfer from the factory, and a repeated answer must not make a
  // second one.
  if (call.m_bIncoming || call.m_bConnected) return;
  call.m_strState = "established";
  call.m_nPayloadType = nPayloadType;
  m_line.OutsideAnswered(call.m_nLineCall, MakeTransfer(call, ETransferSide::kSender));
}

void CSipLine::Ended(CNetworkCall& call, const CSipEvent& event) {
  if (call.m_bConnected) {
    // The local end hears the line drop and ends its session by itself,
    // with the pages it has.
    call.m_strState = "terminated";
    if (call.m_pMedia->m_pAudio != nullptr) call.m_pMedia->m_pAudio->SetHungUp();
    if (call.m_pMedia->m_pT38 != nullptr) call.m_pMedia->m_pT38->SetHungUp();
    return;
  }
  // Copied because Forget destroys the call. It is forgotten before the line is told, so that an
  // OnCallEnded or Release coming back finds nothing and sends nothing into the ended dialog.
  const uint64_t nLineCall = call.m_nLineCall;
  const bool bIncoming = call.m_bIncoming;
  Forget(call.m_nDialog);
  if (bIncoming) {
    // A CANCEL, or the caller went before the device answered.
    m_line.Abort(nLineCall, CVirtualLine::EAbortedBy::kCaller);
    return;
  }
  ECallOutcome eOutcome;
  int32_t nCode;
  OutcomeOfStatus(event.m_nStatus, eOutcome, nCode);
  std::string strText;
  // Only failures carry a text, such as "SIP 503 Service Unavailable"; busy and no answer pass an
  // empty one.
  if (eOutcome == ECallOutcome::kFailed)
    strText = "SIP " + std::to_string(event.m_nStatus) + (event.m_strReason.empty() ? "" : " " + event.m_strReason);
  m_line.OutsideRefused(nLineCall, eOutcome, nCode, strText);
}

void CSipLine::SwitchToT38(CNetworkCall& call) {
  // A repeated report keeps the stream that the transfer may already be using.
  if (call.m_pMedia->m_pT38 != nullptr) return;
  const uint64_t nDialog = call.m_nDialog;
  // Must be in the media block before m_switch runs, which takes it from there.
  call.m_pMedia->m_pT38 = std::make_shared<CT38Stream>(
      [this, nDialog](std::vector<uint8_t> datagram) { m_agent.SendUdptl(nDialog, std::move(datagram)); });
  // A transfer not started yet takes T.38 when it starts.
  if (call.m_pMedia->m_switch) call.m_pMedia->m_switch();
}

void CSipLine::T38Refused(CNetworkCall& call, int nStatus) {
  // With kBoth this is all that happens: the call goes on as audio, and StatusText shows the
  // status.
  call.m_pMedia->m_nT38Refused = nStatus;
  if (call.m_eMedia != ENetworkMedia::kT38) return;
  // T.38 or nothing: the local end hears the line drop.
  m_agent.HangUp(call.m_nDialog);
  // The entry stays until the local session has ended and the virtual line releases the call.
  call.m_strState = "terminated";
  if (call.m_pMedia->m_pAudio != nullptr) call.m_pMedia->m_pAudio->SetHungUp();
}

std::string CSipLine::StatusText() const {
  std::string str = "SIP: " + (m_bStarted ? "listening on " + m_agent.LocalAddress() : std::string("off")) + "\n";
  str += m_agent.RegistrationText();
  str += "Routes:" + std::string(m_routes.empty() ? " none\n" : "\n");
  for (const CSipRoute& route : m_routes)
    str += "  " + route.m_strPrefix + " -> " + route.m_strTarget + ", media " + NetworkMediaName(route.m_eMedia) + "\n";
  str += "Network calls: " + std::to_string(m_calls.size()) + "\n";
  for (const auto& entry : m_calls) {
    const CNetworkCall& call = *entry.second;
    str += "  " + std::string(call.m_bIncoming ? "from " : "to ") + call.m_strPeer + ", number " + call.m_strNumber +
           ", line call " + std::to_string(call.m_nLineCall) + ", dialog " + call.m_strState;
    const CCallMedia& media = *call.m_pMedia;
    // Asked first, because the audio stream remains after a switch. A call with neither stream
    // shows its dialog state alone.
    if (media.m_pT38 != nullptr) {
      const CT38Stream::CCounts counts = media.m_pT38->Counts();
      str += ", media T.38, packets sent " + std::to_string(counts.m_nSent) + ", received " +
             std::to_string(counts.m_nReceived) + ", lost " + std::to_string(counts.m_nLost) + ", late " +
             std::to_string(counts.m_nLate) + ", recovered " + std::to_string(counts.m_nRecovered);
    } else if (media.m_pAudio != nullptr) {
      const CRtpStream::CCounts& counts = media.m_pAudio->Counts();
      str += ", media G.711 " + std::string(PayloadName(media.m_pAudio->PayloadType())) +
             (media.m_nT38Refused != 0 ? " (T.38 refused: " + std::to_string(media.m_nT38Refused) + ")" : "") +
             ", packets sent " + std::to_string(counts.m_nSent) + ", received " + std::to_string(counts.m_nReceived) +
             ", lost " + std::to_string(counts.m_nLost) + ", late " + std::to_string(counts.m_nLate);
    }
    str += "\n";
  }
  return str;
}

}  // namespace faxsvc
