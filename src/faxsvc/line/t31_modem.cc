#include "faxsvc/line/t31_modem.h"

#include <cstring>

// Last: its telephony header defines lrint as a macro (see t30_session.cc).
#include <spandsp.h>
// For the interpreter inside the T.31 state (see NoCarrier).
#include <spandsp/expose.h>

namespace faxsvc {

namespace {

// The digits of a dial string, without the modifiers that choose tone or
// pulse, wait or pause: the line knows numbers only.
std::string DialedNumber(const char* szDial) {
  std::string str;
  for (const char* p = szDial != nullptr ? szDial : ""; *p != '\0'; ++p)
    if ((*p >= '0' && *p <= '9') || *p == '*' || *p == '#' || *p == '+') str += *p;
  return str;
}

}  // namespace

const char* ModemStateName(CT31Modem::EState eState) {
  switch (eState) {
    case CT31Modem::EState::kIdle: return "idle";
    case CT31Modem::EState::kRinging: return "ringing";
    case CT31Modem::EState::kDialing: return "dialing";
    case CT31Modem::EState::kOffHook: return "off hook";
    case CT31Modem::EState::kInCall: return "in call";
  }
  return "?";
}

CT31Modem::CT31Modem(CVirtualLine& line, CClock& clock, std::string strNumber)
    : m_line(line), m_clock(clock), m_strNumber(std::move(strNumber)) {
  Reset();
}

CT31Modem::~CT31Modem() {
  CancelTimer();
  FreeT31();
}

void CT31Modem::FreeT31() {
  if (m_pT31 == nullptr) return;
  // spandsp 0.0.6 frees the T.31 state without the queue of received data
  // it made for it: 4 KiB each time a program leaves.
  if (m_pT31->rx_queue != nullptr) queue_free(m_pT31->rx_queue);
  m_pT31->rx_queue = nullptr;
  t31_free(m_pT31);
  m_pT31 = nullptr;
}

void CT31Modem::Reset() {
  FreeT31();
  m_pT31 = t31_init(nullptr, AtOutput, this, ModemControl, this, nullptr, nullptr);
  if (m_pT31 == nullptr) throw std::bad_alloc();
  // Silence between the signals keeps every block of the call full.
  t31_set_transmit_on_idle(m_pT31, 1);
  m_strOutput.clear();
  m_bClearToSend = true;
}

void CT31Modem::CancelTimer() {
  if (m_nTimer != 0) m_clock.Cancel(m_nTimer);
  m_nTimer = 0;
}

int CT31Modem::AtOutput(at_state_s* /*pState*/, void* pUser, const uint8_t* pData, size_t nBytes) {
  auto* pModem = static_cast<CT31Modem*>(pUser);
  // A program that does not read loses what does not fit; the modem goes on.
  size_t nRoom = kMaxOutput - std::min(kMaxOutput, pModem->m_strOutput.size());
  pModem->m_strOutput.append(reinterpret_cast<const char*>(pData), std::min(nBytes, nRoom));
  if (pModem->m_onOutput) pModem->m_onOutput();
  return static_cast<int>(nBytes);
}

int CT31Modem::ModemControl(t31_state_s* /*pState*/, void* pUser, int nOperation, const char* szNumber) {
  return static_cast<CT31Modem*>(pUser)->Control(nOperation, szNumber);
}

int CT31Modem::Control(int nOperation, const char* szNumber) {
  switch (nOperation) {
    case AT_MODEM_CONTROL_CALL: Dial(szNumber); break;
    case AT_MODEM_CONTROL_ANSWER: Answer(); break;
    case AT_MODEM_CONTROL_HANGUP:
    case AT_MODEM_CONTROL_ONHOOK: HangUp(); break;
    // The interpreter passes the circuit's state in place of a number.
    case AT_MODEM_CONTROL_CTS: m_bClearToSend = szNumber != nullptr; break;
    default: break;
  }
  return 0;
}

void CT31Modem::SetProgramPresent(bool bPresent) {
  if (bPresent == m_bProgram) return;
  m_bProgram = bPresent;
  if (bPresent) return;
  // Its DTR dropped: the call goes, and the next program finds a modem as new.
  HangUp();
  Reset();
}

void CT31Modem::Feed(const char* pData, size_t nBytes) {
  while (nBytes > 0) {
    size_t n = std::min(nBytes, kFeedChunk);
    t31_at_rx(m_pT31, pData, static_cast<int>(n));
    pData += n;
    nBytes -= n;
  }
}

void CT31Modem::Dial(const char* szNumber) {
  CancelTimer();
  if (m_eState != EState::kIdle && m_eState != EState::kRinging && m_eState != EState::kOffHook) return;
  CCallRequest request;
  request.m_strCallerId = m_strNumber;
  request.m_strNumber = DialedNumber(szNumber);
  request.m_pCallerTerminal = this;
  request.m_strCallerName = "pty modem " + m_strNumber;
  m_eState = EState::kDialing;
  m_nCallId = m_line.PlaceCall(request, this);
}

void CT31Modem::Answer() {
  CancelTimer();
  if (m_eState == EState::kRinging) {
    // Not from inside the interpreter: connecting starts the call's audio.
    m_nTimer = m_clock.Schedule(0, [this] {
      m_nTimer = 0;
      if (m_eState == EState::kRinging && !m_line.AnswerTerminal(*this)) NoCarrier();
    });
    return;
  }
  if (m_eState != EState::kIdle) return;
  // Off hook with nothing on the line: the answer tone goes nowhere.
  m_eState = EState::kOffHook;
  m_nTimer = m_clock.Schedule(kAnswerNothingMs, [this] {
    m_nTimer = 0;
    if (m_eState == EState::kOffHook) NoCarrier();
  });
}

void CT31Modem::HangUp() {
  CancelTimer();
  EState eWas = m_eState;
  uint64_t nCallId = m_nCallId;
  m_eState = EState::kIdle;
  m_nCallId = 0;
  // A connected call's session hears by itself that this end is on hook.
  if (eWas == EState::kDialing && nCallId != 0) m_line.HangUpTerminal(*this);
}

void CT31Modem::CallEvent(int nEvent) {
  CancelTimer();
  m_eState = EState::kIdle;
  m_nCallId = 0;
  t31_call_event(m_pT31, nEvent);
}

void CT31Modem::NoCarrier() {
  CancelTimer();
  m_eState = EState::kIdle;
  m_nCallId = 0;
  // The interpreter's hang-up event says nothing before the call is
  // connected; a modem whose wait for a carrier ran out says NO CARRIER.
  at_state_t* pAt = &m_pT31->at_state;
  at_set_at_rx_mode(pAt, AT_MODE_ONHOOK_COMMAND);
  at_put_response_code(pAt, AT_RESPONSE_CODE_NO_CARRIER);
}

void CT31Modem::OnRing(uint64_t nCallId, const std::string& /*strCallerId*/) {
  // Without a program nobody hears it ring; a modem off hook is busy and rings not.
  if (!m_bProgram || (m_eState != EState::kIdle && m_eState != EState::kRinging)) return;
  m_eState = EState::kRinging;
  m_nCallId = nCallId;
  // RING; at the rings of register S0 the interpreter answers by itself.
  t31_call_event(m_pT31, AT_CALL_EVENT_ALERTING);
}

void CT31Modem::OnCallGone(uint64_t nCallId) {
  if (nCallId != m_nCallId) return;
  if (m_eState == EState::kRinging) {
    // The caller gave up: it just stops ringing.
    m_eState = EState::kIdle;
    m_nCallId = 0;
    return;
  }
  if (m_eState == EState::kDialing) NoCarrier();
  else if (m_eState == EState::kInCall) CallEvent(AT_CALL_EVENT_HANGUP);
}

void CT31Modem::OnConnected(bool bAnswering) {
  CancelTimer();
  m_eState = EState::kInCall;
  t31_call_event(m_pT31, bAnswering ? AT_CALL_EVENT_ANSWERED : AT_CALL_EVENT_CONNECTED);
}

void CT31Modem::ExchangeAudio(const int16_t* pSaid, int16_t* pHeard, int nSamples) {
  int n = m_eState == EState::kInCall ? t31_tx(m_pT31, pHeard, nSamples) : 0;
  if (n < nSamples) std::memset(pHeard + n, 0, sizeof(int16_t) * static_cast<size_t>(nSamples - n));
  if (m_eState != EState::kInCall) return;
  // spandsp's receivers take a writable block; they do not change it.
  t31_rx(m_pT31, const_cast<int16_t*>(pSaid), nSamples);
}

void CT31Modem::OnLineDropped() {
  if (m_eState == EState::kInCall) CallEvent(AT_CALL_EVENT_HANGUP);
}

void CT31Modem::OnCallEnded(uint64_t nCallId, const CCallResult& result) {
  if (nCallId != m_nCallId) return;
  // A call that never connected: the modem says why as modems do; a call
  // that was connected ends as its session ended it.
  if (m_eState != EState::kDialing) {
    if (m_eState == EState::kInCall) CallEvent(AT_CALL_EVENT_HANGUP);
    return;
  }
  // Nobody answering is, to a modem, no carrier within its wait.
  if (result.m_eOutcome == ECallOutcome::kBusy) CallEvent(AT_CALL_EVENT_BUSY);
  else NoCarrier();
}

}  // namespace faxsvc
