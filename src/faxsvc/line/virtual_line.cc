/*
 * Each call lives in m_calls from PlaceCall until it ends, and clock timers, terminals and the
 * outside line move it from dialing through ringing to connected. Dialed decides who is called,
 * Connect builds the transfer order and starts the transfer, and CTransferAdapter brings the
 * transfer's reports back under the call's ID. A call that ends leaves the map, gives up its
 * timers, transfer and devices in Free, and then its observer or the listener is told. Callbacks
 * may end a call at any moment, so code looks it up again by ID after calling out and does not
 * trust an older pointer.
 */
#include "faxsvc/line/virtual_line.h"

#include "service_protocol/fax_codes.h"

namespace faxsvc {

using namespace service_protocol;

// There is no phase for an ended call, because ending one removes it from m_calls. A local call
// passes through all three in order; an outside call may go from kDialing straight to kConnected
// when no ringing is reported.
enum class ECallPhase { kDialing, kRinging, kConnected };

// Holds the call's ID and not a pointer to its CCall, so a report that comes after the call has
// left m_calls finds nothing in Find and is dropped.
class CVirtualLine::CTransferAdapter : public ITransferObserver {
 public:
  CTransferAdapter(CVirtualLine& line, uint64_t nCallId) : m_line(line), m_nCallId(nCallId) {}
  void OnTransferIdentified(ETransferSide eSide, const std::string& strRemoteId) override {
    m_line.TransferIdentified(m_nCallId, eSide, strRemoteId);
  }
  void OnTransferPage(ETransferSide eSide, int nPage, int nPagesDone) override {
    m_line.TransferPage(m_nCallId, eSide, nPage, nPagesDone);
  }
  void OnTransferEnded(const CTransferReport& report) override { m_line.TransferEnded(m_nCallId, report); }

 private:
  CVirtualLine& m_line;
  uint64_t m_nCallId;
};

// All that the line knows of one call. The callee is a device ID, a terminal, or neither, which
// means a virtual remote machine or the outside line.
struct CVirtualLine::CCall {
  uint64_t m_nId = 0;
  CCallRequest m_request;
  // May be null: the placer asked for no reports, or a terminal that placed the call is going away
  // or has hung up.
  ICallObserver* m_pObserver = nullptr;
  ECallPhase m_ePhase = ECallPhase::kDialing;
  /// The local device that rings or receives; 0 for a remote machine.
  int32_t m_nCalleeDeviceId = 0;
  /// Instead: the terminal that rings or answered.
  ILineTerminal* m_pCalleeTerminal = nullptr;
  // A copy taken when the call is placed, so changing or clearing the number's rule affects later
  // calls only.
  CLineRule m_rule;
  // What the answering end calls itself: a local device's own CSID, a rule's CSID, or the dialed
  // number. It stays empty when a terminal answers.
  std::string m_strCSID;
  // True while the listener is owed an OnReceptionEnded for this call. TransferEnded clears it to
  // send the real result itself, which keeps EndForCaller from reporting a hang-up as well.
  bool m_bReception = false;
  /// Dialed on the outside line, which carries the call until it ends.
  bool m_bOutside = false;
  // Parked here by OutsideAnswered until Connect moves it into m_pTransfer.
  std::unique_ptr<IFaxTransfer> m_pOutsideTransfer;
  // The next step of the call: first the end of dialing, then an automatic answer or the next
  // ring. 0 means none is pending; each callback zeroes it first, so Free cancels only a timer
  // that has yet to fire.
  CClock::TimerId m_nTimer = 0;
  // Runs beside m_nTimer from the end of dialing until the call connects.
  CClock::TimerId m_nGiveUpTimer = 0;
  // Declared before m_pTransfer so that it is destroyed after it: the transfer holds a reference
  // to this adapter from Start on.
  std::unique_ptr<CTransferAdapter> m_pAdapter;
  std::unique_ptr<IFaxTransfer> m_pTransfer;
};

namespace {

// The end of a call that no session carried (or whose session was cut off).
CCallResult Unanswered(ECallOutcome eOutcome, int32_t nCode, const std::string& strText = "") {
  // m_strProtocolEnd stays empty, and EndForCaller takes that as the sign that it has to log the
  // end itself.
  CCallResult result;
  result.m_eOutcome = eOutcome;
  result.m_nExtendedStatusCode = nCode;
  result.m_strExtendedStatus = strText;
  return result;
}

// A reception whose caller hung up before the session could end it.
CReceptionResult HungUpReception() {
  // The page count stays 0, so HasImage is false and pages that had already arrived do not count
  // as a received fax.
  CReceptionResult result;
  result.m_nExtendedStatusCode = kExtDisconnected;
  return result;
}

}  // namespace

const char* CallOutcomeName(ECallOutcome eOutcome) {
  switch (eOutcome) {
    case ECallOutcome::kCompleted: return "completed";
    case ECallOutcome::kBusy: return "busy";
    case ECallOutcome::kNoAnswer: return "no answer";
    case ECallOutcome::kDropped: return "dropped";
    case ECallOutcome::kFailed: return "failed";
    case ECallOutcome::kCutOff: return "cut off";
  }
  return "?";
}

// A kFail rule with code 12, text "no line" and CSID "ABC" gives: fail 12 "no line" csid=ABC. The
// page of drop-after is shown as stored, although Connect treats 0 or less as page 1.
std::string DescribeLineRule(const CLineRule& rule) {
  std::string str;
  switch (rule.m_eKind) {
    case ELineRule::kAnswer: str = "answer"; break;
    case ELineRule::kBusy: str = "busy"; break;
    case ELineRule::kNoAnswer: str = "no-answer"; break;
    case ELineRule::kDropAfter: str = "drop-after " + std::to_string(rule.m_nPage); break;
    case ELineRule::kFail:
      str = "fail " + std::to_string(rule.m_nCode);
      if (!rule.m_strText.empty()) str += " \"" + rule.m_strText + "\"";
      break;
  }
  if (!rule.m_strCSID.empty()) str += " csid=" + rule.m_strCSID;
  return str;
}

CVirtualLine::CVirtualLine(CClock& clock, CDeviceList& devices, const CServiceTiming& timing, ILineListener& listener)
    : m_clock(clock), m_devices(devices), m_timing(timing), m_listener(listener), m_pump(clock) {
  // Runs once for each call that brings no transfer of its own. It captures this, so it relies on
  // the line staying where it is, which the deleted copy operations ensure.
  m_transferFactory = [this] { return std::make_unique<CT30Transfer>(m_clock, m_timing, m_pump); };
}

CVirtualLine::~CVirtualLine() {
  // The terminals may be gone already.
  for (auto& entry : m_calls) Free(*entry.second, false);
  m_calls.clear();
}

CVirtualLine::CCall* CVirtualLine::Find(uint64_t nCallId) {
  auto it = m_calls.find(nCallId);
  return it != m_calls.end() ? it->second.get() : nullptr;
}

// Nothing is decided here: even a busy or failing number is dialed for m_nDialMs first, so the
// caller has the ID before any OnCallEnded can come from the timer.
uint64_t CVirtualLine::PlaceCall(const CCallRequest& request, ICallObserver* pObserver) {
  auto pCall = std::make_unique<CCall>();
  uint64_t nId = m_nNextCallId++;
  pCall->m_nId = nId;
  pCall->m_request = request;
  pCall->m_pObserver = pObserver;
  auto itRule = m_rules.find(request.m_strNumber);
  if (itRule != m_rules.end()) pCall->m_rule = itRule->second;
  if (CFaxDevice* pCaller = m_devices.Find(request.m_nCallerDeviceId)) pCaller->m_ePhase = EDevicePhase::kSending;
  // The callback carries the ID and not pCall, because the call may be aborted before dialing is
  // over.
  pCall->m_nTimer = m_clock.Schedule(m_timing.m_nDialMs, [this, nId] { Dialed(nId); });
  m_calls.emplace(nId, std::move(pCall));
  return nId;
}

// Chooses the callee in a fixed order: a busy or fail rule, then a terminal, a local device, the
// outside line, and last a virtual remote machine. A busy or fail rule therefore wins even over a
// number that exists locally.
void CVirtualLine::Dialed(uint64_t nCallId) {
  CCall* pCall = Find(nCallId);
  if (pCall == nullptr) return;
  pCall->m_nTimer = 0;
  const CLineRule& rule = pCall->m_rule;
  if (rule.m_eKind == ELineRule::kBusy) {
    EndForCaller(nCallId, Unanswered(ECallOutcome::kBusy, kExtBusy));
    return;
  }
  if (rule.m_eKind == ELineRule::kFail) {
    EndForCaller(nCallId, Unanswered(ECallOutcome::kFailed, rule.m_nCode, rule.m_strText));
    return;
  }
  ILineTerminal* pTerminal = FindTerminal(pCall->m_request.m_strNumber);
  // A terminal that dials its own number is busy to itself, even if IsOffHook does not say so.
  if (pTerminal != nullptr && (pTerminal == pCall->m_request.m_pCallerTerminal || pTerminal->IsOffHook())) {
    EndForCaller(nCallId, Unanswered(ECallOutcome::kBusy, kExtBusy));
    return;
  }
  CFaxDevice* pCallee = pTerminal != nullptr ? nullptr : m_devices.FindByLine(pCall->m_request.m_strNumber);
  // A device that dials its own line is not rung; the call goes on as if no local device had the
  // number.
  if (pCallee != nullptr && pCallee->m_nId == pCall->m_request.m_nCallerDeviceId) pCallee = nullptr;
  pCall->m_ePhase = ECallPhase::kRinging;
  // The caller hangs up an unanswered call after the no-answer time.
  pCall->m_nGiveUpTimer = m_clock.Schedule(m_timing.m_nNoAnswerMs, [this, nCallId] {
    if (CCall* p = Find(nCallId)) {
      p->m_nGiveUpTimer = 0;
      EndForCaller(nCallId, Unanswered(ECallOutcome::kNoAnswer, kExtNoAnswer));
    }
  });
  if (pTerminal != nullptr) {
    // It answers when its program says so; a terminal nobody uses never does.
    pCall->m_pCalleeTerminal = pTerminal;
    if (rule.m_eKind != ELineRule::kNoAnswer) RingTerminal(nCallId);
    return;
  }
  if (pCallee == nullptr && m_pOutside != nullptr && m_pOutside->Routes(pCall->m_request.m_strNumber)) {
    // The call leaves the process; the outside line says how it goes.
    pCall->m_ePhase = ECallPhase::kDialing;
    // Set before Dial, since Dial could report back at once and end the call; pCall must not be
    // touched after it.
    pCall->m_bOutside = true;
    m_pOutside->Dial(nCallId, pCall->m_request);
    return;
  }
  if (pCallee == nullptr) {
    // A remote machine answers after one ring unless a rule says otherwise.
    if (rule.m_eKind == ELineRule::kNoAnswer) return;
    pCall->m_strCSID = rule.m_strCSID.empty() ? pCall->m_request.m_strNumber : rule.m_strCSID;
    pCall->m_nTimer = m_clock.Schedule(m_timing.m_nRingMs, [this, nCallId] {
      if (CCall* p = Find(nCallId)) {
        p->m_nTimer = 0;
        Connect(*p);
      }
    });
    return;
  }
  if (pCallee->IsBusy()) {
    EndForCaller(nCallId, Unanswered(ECallOutcome::kBusy, kExtBusy));
    return;
  }
  // Recorded only after the busy check. Free sets the device with this ID to idle, so a refused
  // call that named it would free a device that is still busy with another call.
  pCall->m_nCalleeDeviceId = pCallee->m_nId;
  pCallee->m_ePhase = EDevicePhase::kRinging;
  // With manual answer the device just rings until Answer is called or the give-up timer ends the
  // call.
  if (rule.m_eKind == ELineRule::kNoAnswer || pCallee->m_nReceiveMode != kReceiveAuto) return;
  // A negative ring count acts as 0, which answers on the next timer run. With 3 rings of 6000 ms
  // the answer comes after 18000 ms; if the no-answer time is shorter, the give-up timer wins and
  // Free cancels this one.
  int64_t nRings = pCallee->m_nRings > 0 ? pCallee->m_nRings : 0;
  pCall->m_nTimer = m_clock.Schedule(nRings * m_timing.m_nRingMs, [this, nCallId] {
    if (CCall* p = Find(nCallId)) {
      p->m_nTimer = 0;
      Connect(*p);
    }
  });
}

void CVirtualLine::OutsideRinging(uint64_t nCallId) {
  if (CCall* pCall = Find(nCallId); pCall != nullptr && pCall->m_ePhase == ECallPhase::kDialing)
    pCall->m_ePhase = ECallPhase::kRinging;
}

void CVirtualLine::OutsideAnswered(uint64_t nCallId, std::unique_ptr<IFaxTransfer> pTransfer) {
  CCall* pCall = Find(nCallId);
  // A second answer is ignored, and the transfer that came with it is destroyed on return.
  if (pCall == nullptr || pCall->m_ePhase == ECallPhase::kConnected) return;
  pCall->m_strCSID = pCall->m_request.m_strNumber;
  pCall->m_pOutsideTransfer = std::move(pTransfer);
  Connect(*pCall);
}

void CVirtualLine::OutsideRefused(uint64_t nCallId, ECallOutcome eOutcome, int32_t nCode, const std::string& strText) {
  CCall* pCall = Find(nCallId);
  if (pCall == nullptr) return;
  // Released already: the outside line ended it.
  pCall->m_bOutside = false;
  EndForCaller(nCallId, Unanswered(eOutcome, nCode, strText));
}

bool CVirtualLine::Answer(int32_t nDeviceId) {
  for (auto& entry : m_calls) {
    CCall& call = *entry.second;
    // Calls to terminals and remote machines carry callee ID 0, so without the last test an
    // nDeviceId of 0 would answer one of those.
    if (call.m_ePhase == ECallPhase::kRinging && call.m_nCalleeDeviceId == nDeviceId && nDeviceId != 0) {
      if (call.m_nTimer != 0) m_clock.Cancel(call.m_nTimer);
      call.m_nTimer = 0;
      // The loop must stop here: Connect calls the listener and the transfer, which may remove
      // calls and invalidate the iterator.
      Connect(call);
      return true;
    }
  }
  return false;
}

// Rings and re-arms itself until the call is answered or ends. With 6000 ms rings and a no-answer
// time of 20000 ms the terminal hears rings at 0, 6000, 12000 and 18000 ms, then the call is given
// up.
void CVirtualLine::RingTerminal(uint64_t nCallId) {
  CCall* pCall = Find(nCallId);
  if (pCall == nullptr || pCall->m_pCalleeTerminal == nullptr || pCall->m_ePhase != ECallPhase::kRinging) return;
  pCall->m_nTimer = m_clock.Schedule(m_timing.m_nRingMs, [this, nCallId] {
    if (CCall* p = Find(nCallId)) p->m_nTimer = 0;
    RingTerminal(nCallId);
  });
  // Last: the terminal may answer at once (auto-answer), which ends the ringing.
  pCall->m_pCalleeTerminal->OnRing(nCallId, pCall->m_request.m_strCallerId);
}

// Attaching the same terminal again also counts as replacing it, and its calls end. They are
// matched by pointer, so calls it placed to other numbers end too.
void CVirtualLine::AttachTerminal(const std::string& strNumber, ILineTerminal* pTerminal) {
  auto it = m_terminals.find(strNumber);
  if (it != m_terminals.end()) {
    ILineTerminal* pOld = it->second;
    // IDs are gathered first because EndForCaller erases from m_calls and its callbacks may end
    // further calls, hence the null check in the loop below.
    std::vector<uint64_t> calls;
    for (auto& entry : m_calls)
      if (entry.second->m_request.m_pCallerTerminal == pOld || entry.second->m_pCalleeTerminal == pOld)
        calls.push_back(entry.first);
    for (uint64_t nCallId : calls) {
      CCall* pCall = Find(nCallId);
      if (pCall == nullptr) continue;
      // The terminal is going: it hears of nothing more.
      if (pCall->m_request.m_pCallerTerminal == pOld) pCall->m_pObserver = nullptr;
      pCall->m_request.m_pCallerTerminal = pCall->m_request.m_pCallerTerminal == pOld ? nullptr : pCall->m_request.m_pCallerTerminal;
      // Without this, Free would call OnCallGone on the departing terminal. If it was the callee,
      // the caller's observer still hears that the call dropped.
      if (pCall->m_pCalleeTerminal == pOld) pCall->m_pCalleeTerminal = nullptr;
      EndForCaller(nCallId, Unanswered(ECallOutcome::kDropped, kExtDisconnected));
    }
    m_terminals.erase(strNumber);
  }
  if (pTerminal != nullptr) m_terminals[strNumber] = pTerminal;
}

ILineTerminal* CVirtualLine::FindTerminal(const std::string& strNumber) const {
  auto it = m_terminals.find(strNumber);
  return it != m_terminals.end() ? it->second : nullptr;
}

bool CVirtualLine::AnswerTerminal(ILineTerminal& terminal) {
  for (auto& entry : m_calls) {
    CCall& call = *entry.second;
    if (call.m_ePhase == ECallPhase::kRinging && call.m_pCalleeTerminal == &terminal) {
      if (call.m_nTimer != 0) m_clock.Cancel(call.m_nTimer);
      call.m_nTimer = 0;
      Connect(call);
      return true;
    }
  }
  return false;
}

// Covers only calls the terminal placed; one that is ringing it goes on ringing.
void CVirtualLine::HangUpTerminal(ILineTerminal& terminal) {
  std::vector<uint64_t> calls;
  for (auto& entry : m_calls)
    if (entry.second->m_request.m_pCallerTerminal == &terminal && entry.second->m_ePhase != ECallPhase::kConnected)
      calls.push_back(entry.first);
  for (uint64_t nCallId : calls) {
    if (CCall* pCall = Find(nCallId)) pCall->m_pObserver = nullptr;
    Abort(nCallId, EAbortedBy::kCaller);
  }
}

// The caller must have cancelled or used up m_nTimer. The call may be gone on return, so nothing
// may use the reference afterwards.
void CVirtualLine::Connect(CCall& call) {
  if (call.m_nGiveUpTimer != 0) m_clock.Cancel(call.m_nGiveUpTimer);
  call.m_nGiveUpTimer = 0;
  call.m_ePhase = ECallPhase::kConnected;
  uint64_t nCallId = call.m_nId;
  CTransferOrder order;
  // A request for 0 or fewer pages is sent as one page, and a drop-after page below 1 becomes 1 in
  // the same way.
  order.m_nPages = call.m_request.m_nPages > 0 ? call.m_request.m_nPages : 1;
  order.m_strSourceImage = call.m_request.m_strImage;
  order.m_strSenderTSID = call.m_request.m_strCallerTSID;
  if (call.m_rule.m_eKind == ELineRule::kDropAfter) order.m_nDropAfterPage = call.m_rule.m_nPage > 0 ? call.m_rule.m_nPage : 1;
  if (CFaxDevice* pCallee = m_devices.Find(call.m_nCalleeDeviceId)) {
    pCallee->m_ePhase = EDevicePhase::kReceiving;
    call.m_strCSID = pCallee->m_strCSID;
    // Set before the listener is called, so that if it hangs up inside OnReceptionStarted the
    // reception is still closed.
    call.m_bReception = true;
    CReception reception;
    reception.m_nCallId = nCallId;
    reception.m_nDeviceId = pCallee->m_nId;
    reception.m_strCSID = pCallee->m_strCSID;
    reception.m_strCallerId = call.m_request.m_strCallerId;
    order.m_strReceivedImage = m_listener.OnReceptionStarted(reception);
  }
  order.m_strReceiverCSID = call.m_strCSID;
  // The listener may have hung up already.
  CCall* pCall = Find(nCallId);
  if (pCall == nullptr) return;
  if (pCall->m_request.m_pCallerTerminal != nullptr) order.m_pFarSender = &pCall->m_request.m_pCallerTerminal->Port();
  if (pCall->m_pCalleeTerminal != nullptr) order.m_pFarReceiver = &pCall->m_pCalleeTerminal->Port();
  // A terminal that sends has as many pages as its program likes: only its
  // own hang-up or the session's timers end the call, or an hour of it.
  if (order.m_pFarSender != nullptr) order.m_nTimeLimitMs = kTerminalCallTimeLimitMs;
  pCall->m_pAdapter = std::make_unique<CTransferAdapter>(*this, nCallId);
  // An outside line's transfer comes first, then the request's own factory, then the line's
  // default.
  if (pCall->m_pOutsideTransfer != nullptr) pCall->m_pTransfer = std::move(pCall->m_pOutsideTransfer);
  else if (pCall->m_request.m_transferFactory) pCall->m_pTransfer = pCall->m_request.m_transferFactory();
  else pCall->m_pTransfer = m_transferFactory();
  if (pCall->m_request.m_pCallerTerminal != nullptr) pCall->m_request.m_pCallerTerminal->OnConnected(false);
  if (pCall->m_pCalleeTerminal != nullptr) pCall->m_pCalleeTerminal->OnConnected(true);
  // Last, as the transfer may report its end from within Start and take the call with it.
  pCall->m_pTransfer->Start(order, *pCall->m_pAdapter);
}

// Each side reports the ID it heard from the other: the receiver learns the caller's TSID, which
// goes to the listener, and the sender learns the CSID, which goes to the observer. A remote
// machine's reception has no one to tell.
void CVirtualLine::TransferIdentified(uint64_t nCallId, ETransferSide eSide, const std::string& strRemoteId) {
  CCall* pCall = Find(nCallId);
  if (pCall == nullptr) return;
  if (eSide == ETransferSide::kReceiver) {
    if (pCall->m_bReception) m_listener.OnReceptionIdentified(nCallId, strRemoteId);
  } else if (pCall->m_pObserver != nullptr) {
    pCall->m_pObserver->OnCallIdentified(nCallId, strRemoteId);
  }
}

void CVirtualLine::TransferPage(uint64_t nCallId, ETransferSide eSide, int nPage, int nPagesDone) {
  CCall* pCall = Find(nCallId);
  if (pCall == nullptr) return;
  if (eSide == ETransferSide::kReceiver) {
    if (pCall->m_bReception) m_listener.OnReceptionPage(nCallId, nPage, nPagesDone);
  } else if (pCall->m_pObserver != nullptr) {
    pCall->m_pObserver->OnCallPage(nCallId, nPage);
  }
}

namespace {

// kNoFax becomes "no answer" although the call was picked up, because no fax machine replied.
ECallOutcome CallOutcomeOf(ETransferOutcome eOutcome) {
  switch (eOutcome) {
    case ETransferOutcome::kCompleted: return ECallOutcome::kCompleted;
    case ETransferOutcome::kNoFax: return ECallOutcome::kNoAnswer;
    case ETransferOutcome::kDisconnected: return ECallOutcome::kDropped;
    case ETransferOutcome::kFatal: return ECallOutcome::kFailed;
  }
  return ECallOutcome::kFailed;
}

// The log's line of a call that ended before any session: a tester whose fax
// failed finds there why, as the session's end says it for the others.
std::string UnansweredText(const CCallResult& result) {
  switch (result.m_eOutcome) {
    case ECallOutcome::kBusy: return "busy";
    case ECallOutcome::kNoAnswer: return "no answer";
    case ECallOutcome::kCompleted:
    case ECallOutcome::kDropped: return "hung up";
    case ECallOutcome::kCutOff: return "cut off: the calling device was removed";
    case ECallOutcome::kFailed: break;
  }
  std::string str = "failed by the line rule with extended status " + std::to_string(result.m_nExtendedStatusCode);
  if (!result.m_strExtendedStatus.empty()) str += " \"" + result.m_strExtendedStatus + "\"";
  return str;
}

std::string ProtocolEndText(const CTransferSideEnd& end) {
  return "T.30 completion " + std::to_string(end.m_nCompletionCode) + " (" + end.m_strCompletion + ")";
}

}  // namespace

// Builds both results and the log line while the call still exists, since EndForCaller destroys it
// along with its transfer.
void CVirtualLine::TransferEnded(uint64_t nCallId, const CTransferReport& report) {
  CCall* pCall = Find(nCallId);
  if (pCall == nullptr) return;
  bool bReception = pCall->m_bReception;
  const CTransferSideEnd& sender = report.m_sender;
  CCallResult result;
  result.m_eOutcome = CallOutcomeOf(sender.m_eOutcome);
  result.m_nPagesDone = sender.m_nPages;
  result.m_nExtendedStatusCode = ExtendedStatusOf(ETransferSide::kSender, sender);
  result.m_strCSID = sender.m_strRemoteId;
  result.m_nTransmissionStartMs = report.m_nStartMs;
  // Each side ends at its own time: a start at 1000 ms with the sender done after 42000 ms of line
  // time gives 43000, whatever the receiver's figure is.
  result.m_nTransmissionEndMs = report.m_nStartMs + sender.m_nEndLineMs;
  result.m_strProtocolEnd = ProtocolEndText(sender);
  const CTransferSideEnd& receiver = report.m_receiver;
  CReceptionResult received;
  received.m_nExtendedStatusCode = ExtendedStatusOf(ETransferSide::kReceiver, receiver);
  received.m_nPages = receiver.m_nPages;
  received.m_strTSID = receiver.m_strRemoteId;
  received.m_nTransmissionStartMs = report.m_nStartMs;
  received.m_nTransmissionEndMs = report.m_nStartMs + receiver.m_nEndLineMs;
  received.m_strProtocolEnd = ProtocolEndText(receiver);
  if (m_log) {
    // Of a call with a far end only the own end is known here.
    const bool bFarEnd = pCall->m_bOutside || static_cast<bool>(pCall->m_request.m_transferFactory);
    const std::string strSender = "the sender ended after " + std::to_string(sender.m_nPages) + " pages with " + result.m_strProtocolEnd;
    const std::string strReceiver = "the receiver after " + std::to_string(receiver.m_nPages) + " pages with " + received.m_strProtocolEnd;
    // The substr(4) cuts the leading "the " so that the receiver's half can open the sentence when
    // the sender is the far end.
    m_log("call " + std::to_string(nCallId) + " to " + pCall->m_request.m_strNumber + ": " +
          (!bFarEnd ? strSender + ", " + strReceiver : bReception ? strReceiver.substr(4) + ", the sender is the far end" : strSender + ", the receiver is the far end"));
  }
  // The sender learns first how its fax went; the receiver then hands what
  // it got on to routing. A crash between the two would leave the fax sent
  // and never received, so both are one step.
  pCall->m_bReception = false;
  m_listener.BeginStep();
  EndForCaller(nCallId, result);
  // Uses the local copies, because pCall is gone by now.
  if (bReception) m_listener.OnReceptionEnded(nCallId, received);
  m_listener.EndStep();
}

// Gives back what the call holds but leaves it in m_calls; removing it is up to the calling
// method.
void CVirtualLine::Free(CCall& call, bool bTell) {
  if (call.m_nTimer != 0) m_clock.Cancel(call.m_nTimer);
  if (call.m_nGiveUpTimer != 0) m_clock.Cancel(call.m_nGiveUpTimer);
  call.m_nTimer = call.m_nGiveUpTimer = 0;
  // Also runs after a normal end, so a transfer has to accept Abort once it has already reported.
  if (call.m_pTransfer != nullptr) call.m_pTransfer->Abort();
  // A calling terminal hears how its call ended as the observer it is.
  if (bTell && call.m_pCalleeTerminal != nullptr) call.m_pCalleeTerminal->OnCallGone(call.m_nId);
  if (call.m_bOutside && m_pOutside != nullptr) m_pOutside->Release(call.m_nId);
  call.m_bOutside = false;
  // Devices are looked up by ID each time and skipped if they no longer exist.
  if (CFaxDevice* pCaller = m_devices.Find(call.m_request.m_nCallerDeviceId)) pCaller->m_ePhase = EDevicePhase::kIdle;
  if (CFaxDevice* pCallee = m_devices.Find(call.m_nCalleeDeviceId)) pCallee->m_ePhase = EDevicePhase::kIdle;
}

void CVirtualLine::EndForCaller(uint64_t nCallId, const CCallResult& result) {
  auto it = m_calls.find(nCallId);
  if (it == m_calls.end()) return;
  // Taken out of the map before Free, so a callback from the transfer, a terminal or the outside
  // line that names this ID finds no call and cannot end it twice. The local pointer keeps the
  // data alive until return.
  std::unique_ptr<CCall> pCall = std::move(it->second);
  m_calls.erase(it);
  Free(*pCall);
  if (m_log && result.m_strProtocolEnd.empty())
    m_log("call " + std::to_string(nCallId) + " to " + pCall->m_request.m_strNumber + ": " + UnansweredText(result) +
          ", before any T.30 session");
  bool bReception = pCall->m_bReception;
  // The devices are idle by now, so the observer may place its next call from here.
  if (pCall->m_pObserver != nullptr) pCall->m_pObserver->OnCallEnded(nCallId, result);
  if (bReception) m_listener.OnReceptionEnded(nCallId, HungUpReception());
  // Comes after the observer and the reception have been told, and also when the call involved no
  // local device.
  m_listener.OnDeviceFree();
}

void CVirtualLine::Abort(uint64_t nCallId, EAbortedBy eBy) {
  auto it = m_calls.find(nCallId);
  if (it == m_calls.end()) return;
  std::unique_ptr<CCall> pCall = std::move(it->second);
  m_calls.erase(it);
  Free(*pCall);
  // Only the side that did not hang up is told. A callee that aborts gets no OnReceptionEnded, so
  // whoever hangs up for it must close that reception.
  if (eBy == EAbortedBy::kCaller) {
    if (pCall->m_bReception) m_listener.OnReceptionEnded(nCallId, HungUpReception());
  } else if (pCall->m_pObserver != nullptr) {
    pCall->m_pObserver->OnCallEnded(nCallId, Unanswered(ECallOutcome::kDropped, kExtDisconnected));
  }
  m_listener.OnDeviceFree();
}

void CVirtualLine::AbortCallsOf(int32_t nDeviceId) {
  std::vector<std::pair<uint64_t, ECallOutcome>> calls;
  for (auto& entry : m_calls) {
    // If device 3 calls device 5, removing 3 gives kCutOff and removing 5 gives kDropped. The ID
    // must not be 0, which would match every call placed without a device.
    if (entry.second->m_request.m_nCallerDeviceId == nDeviceId) calls.emplace_back(entry.first, ECallOutcome::kCutOff);
    else if (entry.second->m_nCalleeDeviceId == nDeviceId) calls.emplace_back(entry.first, ECallOutcome::kDropped);
  }
  // Neither side hung up on the other: the line went, and both ends hear
  // it, so no job waits on a call that is gone.
  for (auto& call : calls) EndForCaller(call.first, Unanswered(call.second, kExtDisconnected));
}

// Observers and the listener hear nothing, but terminals do, so that their programs do not stay in
// a dead call: Free tells the called one and the loop the calling one.
void CVirtualLine::DropAll() {
  for (auto& entry : m_calls) {
    Free(*entry.second);
    if (ILineTerminal* pCaller = entry.second->m_request.m_pCallerTerminal) pCaller->OnCallGone(entry.first);
  }
  m_calls.clear();
}

// IDs only grow and the map is sorted by them, which gives the order of placing. The caller is
// named by its device, else by its terminal's name, else by the TSID of a remote machine.
std::vector<CCallState> CVirtualLine::Calls() const {
  std::vector<CCallState> calls;
  for (const auto& entry : m_calls) {
    const CCall& call = *entry.second;
    CCallState state;
    state.m_nId = entry.first;
    if (const CFaxDevice* pCaller = m_devices.Find(call.m_request.m_nCallerDeviceId)) {
      state.m_nCallerDeviceId = pCaller->m_nId;
      state.m_strCaller = pCaller->m_strName;
    } else if (call.m_request.m_pCallerTerminal != nullptr) {
      state.m_strCaller = call.m_request.m_strCallerName;
    } else {
      state.m_strRemoteTSID = call.m_request.m_strCallerTSID;
    }
    state.m_strNumber = call.m_request.m_strNumber;
    switch (call.m_ePhase) {
      case ECallPhase::kDialing: state.m_strPhase = "dialing"; break;
      case ECallPhase::kRinging: state.m_strPhase = "ringing"; break;
      case ECallPhase::kConnected: state.m_strPhase = "connected"; break;
    }
    if (call.m_ePhase == ECallPhase::kConnected && call.m_pTransfer != nullptr)
      state.m_progress = call.m_pTransfer->Progress();
    calls.push_back(std::move(state));
  }
  return calls;
}

// A call that rings reads like "  call 7: Front desk -> 5550100, ringing"; session details follow
// only when the progress has text to show.
std::string CVirtualLine::DescribeCalls() const {
  std::string str;
  for (const CCallState& call : Calls()) {
    str += "  call " + std::to_string(call.m_nId) + ": " +
           (call.m_nCallerDeviceId != 0 || !call.m_strCaller.empty() ? call.m_strCaller : "remote TSID " + call.m_strRemoteTSID) + " -> " +
           call.m_strNumber + ", " + call.m_strPhase;
    std::string strSession = DescribeTransferProgress(call.m_progress);
    if (!strSession.empty()) str += ", " + strSession;
    str += "\n";
  }
  return str;
}

}  // namespace faxsvc
