// What the objects of a connection need of it: the service, handles for the
// objects a call returns, and the fax server object's own state on that
// connection. The server session is the one implementation; the objects see
// only this, so that they need not know how a connection is served.
#pragma once

#include <cstdint>
#include <memory>

#include "service_protocol/protocol.h"

namespace faxsvc {

using namespace service_protocol;

class CFaxService;
class CServiceObject;

class IObjectSession {
 public:
  virtual ~IObjectSession() = default;
  virtual CFaxService& Service() = 0;

  /// Gives an object a handle; 0 when the connection holds the most it may.
  virtual uint32_t AddObject(std::shared_ptr<CServiceObject> pObject) = 0;
  /// Forgets the object of a handle (the client will not use it).
  virtual void ReleaseObject(uint32_t nHandle) = 0;
  /// Runs one member call as a request of the client runs it, faults included.
  virtual void Execute(CRequest& request, CReply& reply) = 0;

  /// The server object's connected state (Connect / Disconnect).
  virtual bool IsServerConnected() const = 0;
  virtual void SetServerConnected(bool bConnected) = 0;
  /// The event classes ListenToServerEvents asked for.
  virtual void SetEventClasses(int32_t nClasses) = 0;
  virtual int32_t EventClasses() const = 0;
};

}  // namespace faxsvc
