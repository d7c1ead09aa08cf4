// One client connection as the service sees it: the hello, the handle table
// of the objects the client holds, the dispatch of its requests (with the
// injected faults), and the events it listens to. A closed connection frees
// everything it held.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "faxsvc/service/fax_service.h"
#include "service_protocol/protocol.h"
#include "faxsvc/objects/object_session.h"
#include "faxsvc/objects/service_objects.h"

namespace faxsvc {

using namespace service_protocol;

/// Where a session's frames go (the connection that carries them).
class ISessionOutput {
 public:
  virtual ~ISessionOutput() = default;
  virtual void SendFrame(COutFrame frame) = 0;
};

class CServerSession : public IObjectSession, public IServiceEventSink {
 public:
  CServerSession(CFaxService& service, ISessionOutput& output, std::string strPeer);
  ~CServerSession() override;
  CServerSession(const CServerSession&) = delete;
  CServerSession& operator=(const CServerSession&) = delete;

  /// Handles one frame of the client. False when the client broke the
  /// protocol; an error message is queued and the connection must be closed
  /// once it is written. strError says what happened, for the log.
  bool HandleFrame(CFrame& frame, std::string& strError);

  const std::string& Peer() const { return m_strPeer; }
  /// Whether the client's hello was taken; until then it holds a connection for nothing.
  bool HasSaidHello() const { return m_bHello; }

  // IObjectSession
  CFaxService& Service() override { return m_service; }
  uint32_t AddObject(std::shared_ptr<CServiceObject> pObject) override;
  void ReleaseObject(uint32_t nHandle) override {
    if (nHandle >= kFirstObjectHandle) m_objects.erase(nHandle);
  }
  void Execute(CRequest& request, CReply& reply) override { HandleRequest(request, reply); }
  bool IsServerConnected() const override { return m_bServerConnected; }
  void SetServerConnected(bool bConnected) override;
  void SetEventClasses(int32_t nClasses) override;
  int32_t EventClasses() const override { return m_nEventClasses; }

  size_t ObjectCount() const { return m_objects.size(); }
  /// The object a handle stands for; null for a handle the client does not hold.
  std::shared_ptr<CServiceObject> Object(uint32_t nHandle) const;

  void OnServiceEvent(const CEvent& event) override;

 private:
  bool HandleHello(CFrame& frame, std::string& strError);
  void HandleRequest(CRequest& request, CReply& reply);
  bool Refuse(int32_t hr, const std::string& strWhy, std::string& strError);
  void Send(bool bOk, COutFrame& frame, const std::string& strError);

  CFaxService& m_service;
  ISessionOutput& m_output;
  std::string m_strPeer;
  bool m_bHello = false;
  bool m_bServerConnected = false;
  int32_t m_nEventClasses = 0;
  std::map<uint32_t, std::shared_ptr<CServiceObject>> m_objects;
  uint32_t m_nNextHandle = kFirstObjectHandle;
};

}  // namespace faxsvc
