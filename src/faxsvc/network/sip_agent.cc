#include "faxsvc/network/sip_agent.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <future>

#include "faxsvc/network/sip_stack.h"

namespace faxsvc {

CSipAgent::CSipAgent() : m_eventFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CSipAgent::~CSipAgent() { Stop(); }

bool CSipAgent::Start(const std::string& strAddress, uint16_t nPort, std::string& strError) {
  if (m_pStack != nullptr) return true;
  if (!m_eventFd.IsValid()) {
    strError = std::string("cannot make the SIP line's event descriptor: ") + std::strerror(errno);
    return false;
  }
  ISipEvents& events = *this;
  m_pStack = std::make_unique<CSipStack>(events, m_pRegistration.get());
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
  CSipCommand stop;
  stop.m_eKind = CSipCommand::EKind::kStop;
  m_pStack->Push(std::move(stop));
  m_thread.join();
  m_pStack.reset();
}

void CSipAgent::Push(CSipCommand command) {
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
  CSipCommand command;
  command.m_eKind = CSipCommand::EKind::kInvite;
  command.m_nDialog = m_nNextDialog++;
  command.m_strUri = strUri;
  command.m_strUser = strFromUser;
  const uint64_t nDialog = command.m_nDialog;
  Push(std::move(command));
  return nDialog;
}

namespace {

CSipCommand DialogCommand(CSipCommand::EKind eKind, uint64_t nDialog) {
  CSipCommand command;
  command.m_eKind = eKind;
  command.m_nDialog = nDialog;
  return command;
}

}  // namespace

void CSipAgent::Ring(uint64_t nDialog) { Push(DialogCommand(CSipCommand::EKind::kRing, nDialog)); }
void CSipAgent::Answer(uint64_t nDialog) { Push(DialogCommand(CSipCommand::EKind::kAnswer, nDialog)); }
void CSipAgent::HangUp(uint64_t nDialog) { Push(DialogCommand(CSipCommand::EKind::kHangUp, nDialog)); }

void CSipAgent::Reject(uint64_t nDialog, uint16_t nStatus, const std::string& strReason) {
  CSipCommand command = DialogCommand(CSipCommand::EKind::kReject, nDialog);
  command.m_nStatus = nStatus;
  command.m_strReason = strReason;
  Push(std::move(command));
}

void CSipAgent::SendAudio(uint64_t nDialog, int nPayloadType, uint32_t nTimestamp, bool bMarker,
                          std::vector<uint8_t> payload) {
  CSipCommand command = DialogCommand(CSipCommand::EKind::kAudio, nDialog);
  command.m_nPayloadType = nPayloadType;
  command.m_nTimestamp = nTimestamp;
  command.m_bMarker = bMarker;
  command.m_payload = std::move(payload);
  Push(std::move(command));
}

void CSipAgent::SetT38(uint64_t nDialog, bool bTake, bool bOffer) {
  CSipCommand command = DialogCommand(CSipCommand::EKind::kT38, nDialog);
  command.m_bTake = bTake;
  command.m_bOffer = bOffer;
  Push(std::move(command));
}

void CSipAgent::SendUdptl(uint64_t nDialog, std::vector<uint8_t> datagram) {
  CSipCommand command = DialogCommand(CSipCommand::EKind::kUdptl, nDialog);
  command.m_payload = std::move(datagram);
  Push(std::move(command));
}

}  // namespace faxsvc
