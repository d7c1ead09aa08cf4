/*
 * Runs libre's event loop on a thread of its own and feeds it commands from another. Push stores a
 * command under the mutex and wakes the loop through libre's message queue; RunCommands then takes
 * the whole batch and hands it to the calls, or begins the stop. Run frames it all: start libre,
 * listen, report through the promise, register, loop, and release everything in Close before libre
 * itself is shut down.
 */
#include "faxsvc/network/sip_stack.h"

#include <cstring>

#include "faxsvc/network/sip_uri.h"

namespace faxsvc {

namespace {

// How long the stack may go on after Stop for the BYEs and CANCELs to leave.
constexpr uint64_t kStopGraceMs = 300;

}  // namespace

CSipStack::CSipStack(ISipEvents& events, CSipRegistration* pRegistration)
    : m_pRegistration(pRegistration), m_calls(events, pRegistration, m_local) {}

// Only the push that finds no wake pending sends one: three commands pushed before RunCommands
// drains them cause at most one mqueue_push. The flag changes under the same lock as the deque, so
// a command cannot slip in unseen between the drain and the clearing of the flag.
void CSipStack::Push(CSipCommand command) {
  bool bWake;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_commands.push_back(std::move(command));
    bWake = !m_bWakePending;
    m_bWakePending = true;
  }
  if (bWake && m_pQueue != nullptr) mqueue_push(m_pQueue, 0, nullptr);
}

void CSipStack::Run(std::string strAddress, uint16_t nPort, std::promise<std::string> ready) {
  int nErr = libre_init();
  if (nErr != 0) {
    ready.set_value(std::string("cannot start the SIP stack: ") + std::strerror(nErr));
    return;
  }
  // Needed before Listen, because Close cancels this timer even when listening failed.
  tmr_init(&m_stopTimer);
  const std::string strError = Listen(strAddress, nPort);
  // Told before registering, so whoever waits learns only whether the stack listens, not how the
  // registrar answers.
  ready.set_value(strError);
  if (strError.empty()) {
    Register();
    // Commands pushed before the queue was there.
    RunCommands();
    re_main(nullptr);
  }
  Close();
  libre_close();
}

// Stops at the first step that fails and leaves what was already made to Close. The SIP stack
// comes first because the transport, the session socket and the request listener are all built on
// it.
std::string CSipStack::Listen(const std::string& strAddress, uint16_t nPort) {
  int nErr;
  if ((nErr = sa_set_str(&m_local, strAddress.c_str(), nPort)) != 0)
    return "bad SIP address " + strAddress + " (a numeric IPv4 or IPv6 address)";
  // What the stack is given, its trace handler gets: the T.38 switch.
  if ((nErr = sip_alloc(&m_pSip, nullptr, 32, 32, 32, "faxsvc", nullptr, &m_calls.T38Switch())) != 0 ||
      (nErr = sip_transp_add(m_pSip, SIP_TRANSP_UDP, &m_local)) != 0 ||
      (nErr = sipsess_listen(&m_pSessions, m_pSip, 32, CSipCalls::OnConnect, &m_calls)) != 0 ||
      (nErr = sip_listen(&m_pListener, m_pSip, true, OnRequest, this)) != 0 ||
      (nErr = mqueue_alloc(&m_pQueue, OnQueue, this)) != 0)
    return "cannot listen for SIP on " + AddressText(m_local) + ": " + std::strerror(nErr);
  // The one way libre tells of a refused re-INVITE: the response as it comes in.
  sip_set_trace_handler(m_pSip, CSipT38Switch::OnTrace);
  m_calls.Open(m_pSip, m_pSessions);
  return "";
}

// Also runs after a Listen that got only partway: mem_deref accepts null and returns null, which
// clears the fields as well. The listeners are released before the stack they hang on.
void CSipStack::Close() {
  tmr_cancel(&m_stopTimer);
  if (m_pRegistration != nullptr) m_pRegistration->Stop();
  m_calls.CloseAll(false);
  m_pListener = static_cast<sip_lsnr*>(mem_deref(m_pListener));
  m_pSessions = static_cast<sipsess_sock*>(mem_deref(m_pSessions));
  if (m_pSip != nullptr) sip_close(m_pSip, true);
  m_pSip = static_cast<sip*>(mem_deref(m_pSip));
  m_pQueue = static_cast<mqueue*>(mem_deref(m_pQueue));
}

void CSipStack::RunCommands() {
  // Bounded: what is pushed while these run waits for the next wake.
  std::deque<CSipCommand> commands;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    commands.swap(m_commands);
    m_bWakePending = false;
  }
  // Runs without the mutex, so Push does not have to wait for the calls.
  for (const CSipCommand& command : commands) {
    if (command.m_eKind == CSipCommand::EKind::kStop) Stop();
    else m_calls.Run(command);
  }
}

void CSipStack::Stop() {
  if (m_pRegistration != nullptr) m_pRegistration->Stop();
  m_calls.CloseAll(true);
  // The loop is not cancelled here but by the timer, 300 ms later; cancelling at once would leave
  // re_main no time to send what CloseAll has begun.
  tmr_start(&m_stopTimer, kStopGraceMs, OnStopTimer, this);
}

// Returning false tells libre that this listener did not take the request, so an INVITE still
// reaches the session socket.
bool CSipStack::OnRequest(const sip_msg* pMsg, void* pArg) {
  auto* pStack = static_cast<CSipStack*>(pArg);
  if (pl_strcmp(&pMsg->met, "OPTIONS") != 0) return false;
  sip_treplyf(nullptr, nullptr, pStack->m_pSip, pMsg, false, 200, "OK",
              "%sAccept: application/sdp\r\nContent-Length: 0\r\n\r\n", kSipAllow);
  return true;
}

// A failed start goes into the registration's status and does not end Run: the stack serves calls
// without it.
void CSipStack::Register() {
  if (m_pRegistration == nullptr) return;
  int nErr = m_pRegistration->Start(m_pSip);
  if (nErr != 0) m_pRegistration->Failed(std::string("cannot register: ") + std::strerror(nErr));
}

}  // namespace faxsvc
