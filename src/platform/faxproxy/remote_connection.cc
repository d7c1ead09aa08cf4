/*
 * Ties each call on the service link to the session that gave its handle. Open drops the old
 * session, connects and takes a new number; Invoke and Release compare the caller's number with
 * the current one before they touch the link.
 */
#include "platform/faxproxy/remote_connection.h"

#include <mutex>

#include "platform/faxproxy/remote_value.h"

namespace {

std::mutex g_mutex;
std::string g_strServiceBinary;

std::string ServiceBinary() {
  // The path is returned as a copy, so the lock is not held while Open connects.
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_strServiceBinary;
}

}  // namespace

void FaxComExSetServiceBinary(const std::string& strPath) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_strServiceBinary = strPath;
}

HRESULT CRemoteConnection::Open(std::wstring* pstrError) {
  // Closing first leaves the session at 0 if the connect fails.
  Close();
  faxservice::CServiceLinkOptions options;
  options.strClientName = "FaxComEx";
  options.strServiceBinary = ServiceBinary();
  // The empty path selects ZENTAR_FAX_SERVICE or the default socket.
  int32_t hr = m_client.Connect("", options);
  if (hr < 0) {
    if (pstrError != nullptr) *pstrError = RemoteWideFromUtf8(m_client.Error());
    return RPC_S_SERVER_UNAVAILABLE_HR;
  }
  // Close does not reset m_nLastSession, so reopening after session 1 gives 2 and objects still
  // holding 1 are refused.
  m_nSession = ++m_nLastSession;
  return S_OK;
}

void CRemoteConnection::Close() {
  m_client.Disconnect();
  m_nSession = 0;
}

faxservice::CReply CRemoteConnection::Invoke(uint32_t nSession, uint32_t nHandle,
                                             faxservice::EInvokeKind eKind,
                                             const std::string& strMember,
                                             std::vector<faxservice::CValue> args) {
  // Zero needs its own test: after Close, m_nSession is 0 too and would match.
  if (nSession == 0 || nSession != m_nSession) {
    faxservice::CReply reply;
    reply.hr = RPC_S_SERVER_UNAVAILABLE_HR;
    reply.strDescription = nSession == 0 ? "The fax server is not connected."
                                         : "The fax server connection of this object is closed.";
    return reply;
  }
  return m_client.Invoke(nHandle, eKind, strMember, std::move(args));
}

void CRemoteConnection::Release(uint32_t nSession, uint32_t nHandle) {
  if (nSession != 0 && nSession == m_nSession) m_client.Release(nHandle);
}
