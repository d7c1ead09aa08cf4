// One connection of a FaxServer object to the fax service, shared by every
// fax proxy obtained through it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/fax_proxies/remote_lookahead.h"
#include "service_protocol/service_link.h"
#include "platform/com/hresult.h"

/// The FaxServer object owns its connection; every object obtained through
/// it keeps the connection alive, so an object that outlives its server, or
/// the server's Disconnect, fails its calls instead of reaching freed memory
/// or another connection's objects. Each Open starts a new session; handles
/// are only good in the session that gave them.
class CRemoteConnection {
 public:
  CRemoteConnection() = default;
  ~CRemoteConnection() { DropDelivery(); }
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
  service_protocol::CReply Invoke(uint32_t nSession, uint32_t nHandle, service_protocol::EInvokeKind eKind,
                            const std::string& strMember, std::vector<service_protocol::CValue> args);
  /// Tells the service that an object of session nSession is no longer used.
  void Release(uint32_t nSession, uint32_t nHandle);

  /// Events and their descriptor, for the server object that listens.
  service_protocol::CServiceLink& Client() { return m_client; }

  /// Takes what a Connect reply delivers: the objects that never change for
  /// the session, each with the path of members that leads to it from the
  /// server ("Folders.OutgoingQueue"), and the service's fault page. A reply
  /// of another shape delivers nothing.
  void TakeDelivery(const service_protocol::CReply& reply);
  /// The handle of what member strMember of object nParent gives, when it
  /// came with Connect and may be answered here (0: ask the service).
  uint32_t Delivered(uint32_t nSession, uint32_t nParent, const char* pszMember) const;
  /// The object whose member gave a delivered handle, and that member's name
  /// (0 for a handle that was not delivered): the way to an object of one's own.
  uint32_t DeliveredParent(uint32_t nHandle, std::string* pstrMember) const;
  /// Whether the service has fault rules in force: every member then goes to
  /// it, wherever a fax proxy could answer it. Without a fault page,
  /// false (what comes with a reply answers as the service gave it).
  bool FaultRulesInForce() const;
  /// The Outbox's saved settings as the fault page shows them now; false
  /// without a page or before the service published them.
  bool PublishedOutboxSettings(int32_t* pnRetries, int32_t* pnRetryDelay) const;
  /// Whether a fax proxy of session nSession may answer a member itself.
  bool AnswersLocally(uint32_t nSession) const {
    return nSession != 0 && nSession == m_nSession && !FaultRulesInForce();
  }

 private:
  struct CDelivered {
    uint32_t nParent;
    std::string strMember;
    uint32_t nHandle;
  };
  void DropDelivery();
  /// Sends ahead what the lookahead guesses follows a lookup.
  void GuessNext(uint32_t nHandle, service_protocol::EInvokeKind eKind, const std::string& strMember,
                 const std::vector<service_protocol::CValue>& args);

  service_protocol::CServiceLink m_client;
  uint32_t m_nSession = 0;
  uint32_t m_nLastSession = 0;
  std::vector<CDelivered> m_delivered;
  /// Lookups on the delivered folders, and which to send ahead of which.
  CRemoteLookahead m_lookahead;
  /// The fault page's rule count, mapped read-only; null without a page.
  const std::atomic<uint32_t>* m_pFaultRules = nullptr;
  const std::atomic<uint64_t>* m_pOutboxSettings = nullptr;
};

struct CRemoteLease;
struct CRemoteSnapshot;

/// Where a fax proxy's service object lives.
struct CRemoteHandle {
  std::shared_ptr<CRemoteConnection> pConnection;
  uint32_t nSession = 0;
  uint32_t nHandle = 0;
  /// Set when several fax proxies share the handle: the lease releases
  /// it when the last of them goes.
  std::shared_ptr<CRemoteLease> pLease = nullptr;
  /// Set for an object that came with Connect: the connection holds it
  /// until it closes, and its holders never release it. State such an object
  /// keeps for its holder (the Outbox's settings) may be older than the holder.
  bool bDelivered = false;
  /// Set for an object that came with a snapshot of its properties (an
  /// iterated message, or one an archive's GetMessage gave): reads are
  /// answered from it, and nHandle may be 0 until a member needs the service object.
  std::shared_ptr<const CRemoteSnapshot> pSnapshot = nullptr;
};

/// One shared handle, released once nobody holds it.
struct CRemoteLease {
  CRemoteLease(std::shared_ptr<CRemoteConnection> pConnection, uint32_t nSession, uint32_t nHandle)
      : pConnection(std::move(pConnection)), nSession(nSession), nHandle(nHandle) {}
  ~CRemoteLease() { pConnection->Release(nSession, nHandle); }
  CRemoteLease(const CRemoteLease&) = delete;
  CRemoteLease& operator=(const CRemoteLease&) = delete;
  std::shared_ptr<CRemoteConnection> pConnection;
  uint32_t nSession;
  uint32_t nHandle;
};

/// The properties of an object as the service read them, and where to get
/// the object itself: a member of another object with the object's ID.
struct CRemoteSnapshot {
  /// Property names, shared by the snapshots of one batch.
  std::shared_ptr<const std::vector<std::string>> pNames;
  /// The batch's values; this snapshot's are the names' count from nFirst on.
  /// An empty value is a read the service answers.
  std::shared_ptr<const std::vector<service_protocol::CValue>> pValues;
  size_t nFirst = 0;
  CRemoteHandle source;
  const char* pszSourceMember = "";
  std::string strId;

  /// The value of a property, or null when the service must answer it.
  const service_protocol::CValue* Find(const char* pszName) const {
    for (size_t i = 0; i < pNames->size() && nFirst + i < pValues->size(); ++i) {
      if ((*pNames)[i] != pszName) continue;
      const service_protocol::CValue& value = (*pValues)[nFirst + i];
      return value.IsEmpty() ? nullptr : &value;
    }
    return nullptr;
  }
};

/// The binary that Connect starts when nothing listens on the socket; empty
/// (the default) for faxsvc next to the running executable. Tests set a path
/// that does not exist to see a service that cannot start.
void FaxComExSetServiceBinary(const std::string& strPath);
