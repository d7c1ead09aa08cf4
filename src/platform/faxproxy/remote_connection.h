// One connection of a FaxServer object to the fax service, shared by every
// client object obtained through it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "faxproto/service_link.h"
#include "platform/com/hresult.h"

/// The FaxServer object owns its connection; every object obtained through
/// it keeps the connection alive, so an object that outlives its server, or
/// the server's Disconnect, fails its calls instead of reaching freed memory
/// or another connection's objects. Each Open starts a new session; handles
/// are only good in the session that gave them.
class CRemoteConnection {
 public:
  CRemoteConnection() = default;
  CRemoteConnection(const CRemoteConnection&) = delete;
  CRemoteConnection& operator=(const CRemoteConnection&) = delete;

  /// Connects to the local fax service (the socket of ZENTAR_FAX_SERVICE,
  /// else the default one), starting it on demand. S_OK, or 0x800706BA with
  /// the reason in *pstrError.
  HRESULT Open(std::wstring* pstrError);
  /// Closes the connection; the service frees every object it held for it.
  void Close();
  bool IsOpen() const { return m_client.IsConnected(); }
  /// The session now open (0 before the first Open and after Close).
  uint32_t Session() const { return m_nSession; }

  /// A member call on an object of session nSession; an object of a session
  /// that is over gets 0x800706BA without anything being sent.
  faxservice::CReply Invoke(uint32_t nSession, uint32_t nHandle, faxservice::EInvokeKind eKind,
                            const std::string& strMember, std::vector<faxservice::CValue> args);
  /// Tells the service that an object of session nSession is no longer used.
  void Release(uint32_t nSession, uint32_t nHandle);

  /// Events and their descriptor, for the server object that listens.
  faxservice::CServiceLink& Client() { return m_client; }

 private:
  faxservice::CServiceLink m_client;
  uint32_t m_nSession = 0;
  uint32_t m_nLastSession = 0;
};

/// Where a client object's service object lives.
struct CRemoteHandle {
  std::shared_ptr<CRemoteConnection> pConnection;
  uint32_t nSession = 0;
  uint32_t nHandle = 0;
};

/// The binary that Connect starts when nothing listens on the socket; empty
/// (the default) for faxsvc next to the running executable. Tests set a path
/// that does not exist to see a service that cannot start.
void FaxComExSetServiceBinary(const std::string& strPath);
