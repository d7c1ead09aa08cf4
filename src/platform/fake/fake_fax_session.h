// CFakeFaxSession: one connection of a fake FaxServer, from Connect to
// Disconnect (or the server's last Release). The fax proxies of the fax
// service keep a handle to their connection and answer 0x800706BA once it is
// over, also after the server connected again; every fake object obtained
// through a server is bound to its session to answer the same.
#pragma once

#include <memory>

struct CFakeFaxSession {
  bool bOpen = true;
};

/// What the fax proxies say to a call that needs a connection: of a
/// server without one, and of an object whose session is over.
inline constexpr const wchar_t* kFakeFaxNotConnected = L"The fax server is not connected.";
inline constexpr const wchar_t* kFakeFaxSessionClosed =
    L"The fax server connection of this object is closed.";

/// The part of a fake object that remembers the session it was obtained
/// through. Objects of no connection (documents, the statuses of events)
/// have none.
class CFakeFaxSessionBinding {
 public:
  virtual ~CFakeFaxSessionBinding() = default;

  bool SessionClosed() const { return m_pSession != nullptr && !m_pSession->bOpen; }
  /// Binds an object made in a session; one already bound keeps its own.
  void BindSession(const std::shared_ptr<CFakeFaxSession>& pSession) {
    if (m_pSession == nullptr) m_pSession = pSession;
  }

 protected:
  std::shared_ptr<CFakeFaxSession> m_pSession;
};

/// Binds the fake object behind pObject (any of its interfaces) to pSession.
template <class I>
void BindFakeFaxSession(I* pObject, const std::shared_ptr<CFakeFaxSession>& pSession) {
  if (pObject == nullptr || pSession == nullptr) return;
  if (auto* pBinding = dynamic_cast<CFakeFaxSessionBinding*>(pObject))
    pBinding->BindSession(pSession);
}
