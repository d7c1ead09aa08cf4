/*
 * Holds the proxies' link to the fax service and numbers each connection as a session, so calls
 * from objects of an older session are refused. Open must succeed before Invoke can reach the
 * service. TakeDelivery records objects the service handed over in advance and maps a page it
 * shares, which tells whether fault rules are in force and what the outbox settings are. Invoke
 * uses both to send a likely next lookup ahead of time. Close and a new delivery discard this
 * state.
 */
#include "platform/fax_proxies/remote_connection.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <mutex>

#include "platform/fax_proxies/remote_value.h"

namespace {

std::mutex g_mutex;
std::string g_strServiceBinary;

// Returns a copy taken under the lock, so Open can use the path while another thread sets a new
// one.
std::string ServiceBinary() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_strServiceBinary;
}

}  // namespace

void FaxComExSetServiceBinary(const std::string& strPath) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_strServiceBinary = strPath;
}

// Drops any earlier connection first, so a failed Open leaves the object closed with session 0 and
// not on its old link.
HRESULT CRemoteConnection::Open(std::wstring* pstrError) {
  Close();
  service_protocol::CServiceLinkOptions options;
  options.strClientName = "FaxComEx";
  options.strServiceBinary = ServiceBinary();
  // The empty path selects ZENTAR_FAX_SERVICE or the default socket.
  int32_t hr = m_client.Connect("", options);
  if (hr < 0) {
    if (pstrError != nullptr) *pstrError = RemoteWideFromUtf8(m_client.Error());
    return RPC_S_SERVER_UNAVAILABLE_HR;
  }
  // The counter is not reset by Close, so numbers are not reused: objects made in session 1 are
  // refused once a reopened connection has session 2.
  m_nSession = ++m_nLastSession;
  return S_OK;
}

void CRemoteConnection::Close() {
  DropDelivery();
  m_client.Disconnect();
  m_nSession = 0;
}

// Both pointers lead into the same mapping, so one munmap ends both, and both must be cleared with
// it.
void CRemoteConnection::DropDelivery() {
  m_delivered.clear();
  m_lookahead.Reset();
  if (m_pFaultRules != nullptr)
    munmap(const_cast<std::atomic<uint32_t>*>(m_pFaultRules), service_protocol::kFaultPageSize);
  m_pFaultRules = nullptr;
  m_pOutboxSettings = nullptr;
}

// Accepts only n handles, then an array of n paths, then a file descriptor: three handles make
// five values. With any other shape the old delivery is gone and nothing replaces it, so lookups
// go to the service.
void CRemoteConnection::TakeDelivery(const service_protocol::CReply& reply) {
  using service_protocol::EValueType;
  DropDelivery();
  const std::vector<service_protocol::CValue>& values = reply.values;
  size_t nPaths = 0;
  while (nPaths < values.size() && values[nPaths].Type() == EValueType::kHandle) ++nPaths;
  if (nPaths == 0 || values.size() != nPaths + 2 || values[nPaths].Type() != EValueType::kStringArray ||
      values[nPaths].AsStringArray().size() != nPaths || values[nPaths + 1].Type() != EValueType::kFd)
    return;
  // A page the service did not make could be shorter than it says; reading
  // past its end would kill the process.
  int fd = values[nPaths + 1].AsFd();
  struct stat status;
  if (fstat(fd, &status) != 0 || status.st_size < static_cast<off_t>(service_protocol::kFaultPageSize)) return;
  // The shared mapping shows what the service writes later, and it stays valid after the
  // descriptor is closed.
  void* p = mmap(nullptr, service_protocol::kFaultPageSize, PROT_READ, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return;
  m_pFaultRules = static_cast<const std::atomic<uint32_t>*>(p);
  m_pOutboxSettings =
      reinterpret_cast<const std::atomic<uint64_t>*>(static_cast<const char*>(p) + service_protocol::kFaultPageOutboxOffset);
  const std::vector<std::string>& paths = values[nPaths].AsStringArray();
  for (size_t i = 0; i < nPaths; ++i) {
    // The last dot splits a path into parent and member: for A.B the parent is the handle
    // delivered for A, which must come earlier in the list. A path without a dot hangs on the
    // server itself.
    size_t nDot = paths[i].rfind('.');
    uint32_t nParent = service_protocol::kServerHandle;
    if (nDot != std::string::npos) {
      nParent = 0;
      for (size_t j = 0; j < i; ++j)
        if (paths[j] == paths[i].substr(0, nDot)) nParent = values[j].AsHandle();
      // A path through an object that was not delivered before it leads nowhere.
      if (nParent == 0) continue;
    }
    uint32_t nHandle = values[i].AsHandle();
    if (nHandle < service_protocol::kFirstObjectHandle) continue;
    m_delivered.push_back({nParent, nDot == std::string::npos ? paths[i] : paths[i].substr(nDot + 1), nHandle});
  }
}

// A result of 0 means nothing usable was delivered, and the caller has to ask the service.
uint32_t CRemoteConnection::Delivered(uint32_t nSession, uint32_t nParent, const char* pszMember) const {
  if (m_delivered.empty() || !AnswersLocally(nSession)) return 0;
  for (const CDelivered& delivered : m_delivered)
    if (delivered.nParent == nParent && delivered.strMember == pszMember) return delivered.nHandle;
  return 0;
}

uint32_t CRemoteConnection::DeliveredParent(uint32_t nHandle, std::string* pstrMember) const {
  for (const CDelivered& delivered : m_delivered) {
    if (delivered.nHandle != nHandle) continue;
    *pstrMember = delivered.strMember;
    return delivered.nParent;
  }
  return service_protocol::kNullHandle;
}

// One 64-bit load takes both settings together, so retries and delay cannot come from two
// different writes.
bool CRemoteConnection::PublishedOutboxSettings(int32_t* pnRetries, int32_t* pnRetryDelay) const {
  if (m_pOutboxSettings == nullptr) return false;
  return service_protocol::UnpackOutboxSettings(m_pOutboxSettings->load(std::memory_order_acquire), pnRetries, pnRetryDelay);
}

// Without a mapped page the answer is false.
bool CRemoteConnection::FaultRulesInForce() const {
  return m_pFaultRules != nullptr && m_pFaultRules->load(std::memory_order_acquire) != 0;
}

service_protocol::CReply CRemoteConnection::Invoke(uint32_t nSession, uint32_t nHandle,
                                             service_protocol::EInvokeKind eKind,
                                             const std::string& strMember,
                                             std::vector<service_protocol::CValue> args) {
  if (nSession == 0 || nSession != m_nSession) {
    service_protocol::CReply reply;
    reply.hr = RPC_S_SERVER_UNAVAILABLE_HR;
    reply.strDescription = nSession == 0 ? "The fax server is not connected."
                                         : "The fax server connection of this object is closed.";
    return reply;
  }
  // Must come before the call below, which moves args away.
  GuessNext(nHandle, eKind, strMember, args);
  return m_client.Invoke(nHandle, eKind, strMember, std::move(args));
}

void CRemoteConnection::GuessNext(uint32_t nHandle, service_protocol::EInvokeKind eKind, const std::string& strMember,
                                  const std::vector<service_protocol::CValue>& args) {
  // While fault rules are in force every call goes to the service as the
  // program makes it, and nothing is answered from a reply that came before.
  if (FaultRulesInForce()) {
    m_client.DropAhead();
    return;
  }
  std::string strParentMember;
  // Guesses are made only for lookups on delivered objects; args[0] is read only after IsLookup
  // has accepted the arguments.
  if (!CRemoteLookahead::IsLookup(eKind, strMember, args) || DeliveredParent(nHandle, &strParentMember) == 0) return;
  CRemoteLookahead::CGuess guess;
  if (!m_lookahead.Lookup(nHandle, strMember, args[0].AsString(), &guess)) return;
  std::vector<service_protocol::CValue> guessArgs;
  guessArgs.push_back(service_protocol::CValue::String(guess.strId));
  if (m_client.SendAhead(guess.nHandle, guess.strMember, std::move(guessArgs))) {
    m_lookahead.Sent();
    return;
  }
  // The guess before is still unused; once it is too old for its call to
  // come, the pattern does not hold here and it is given up.
  if (m_lookahead.Missed()) m_client.DropAhead();
}

void CRemoteConnection::Release(uint32_t nSession, uint32_t nHandle) {
  // A handle means something only within its session, so one from a closed session is dropped
  // without a call.
  if (nSession != 0 && nSession == m_nSession) m_client.Release(nHandle);
}
