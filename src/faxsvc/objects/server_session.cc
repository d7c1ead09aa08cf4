#include "faxsvc/objects/server_session.h"

#include <exception>

#include "faxsvc/faults/fault_injector.h"
#include "faxsvc/service/service_log.h"

namespace faxsvc {

CServerSession::CServerSession(CFaxService& service, ISessionOutput& output, std::string strPeer)
    : m_service(service), m_output(output), m_strPeer(std::move(strPeer)) {
  m_objects[kServerHandle] = MakeServerObject();
  m_objects[kControlHandle] = MakeControlObject();
}

CServerSession::~CServerSession() { m_service.Events().Unlisten(this); }

uint32_t CServerSession::AddObject(std::shared_ptr<CServiceObject> pObject) {
  if (m_objects.size() >= kMaxHandlesPerConnection) return 0;
  // Handles are not reused soon: a stale handle of a confused client then
  // meets "unknown handle" rather than somebody else's object.
  while (m_objects.count(m_nNextHandle) != 0 || m_nNextHandle < kFirstObjectHandle) {
    ++m_nNextHandle;
    if (m_nNextHandle == 0) m_nNextHandle = kFirstObjectHandle;
  }
  uint32_t nHandle = m_nNextHandle++;
  if (m_nNextHandle == 0) m_nNextHandle = kFirstObjectHandle;
  m_objects.emplace(nHandle, std::move(pObject));
  return nHandle;
}

void CServerSession::SetServerConnected(bool bConnected) {
  m_bServerConnected = bConnected;
  if (!bConnected) SetEventClasses(0);
}

void CServerSession::SetEventClasses(int32_t nClasses) {
  m_nEventClasses = nClasses & (kEventClassIncomingQueue | kEventClassOutgoingQueue);
  m_service.Events().Listen(this, m_nEventClasses);
}

void CServerSession::OnServiceEvent(const CEvent& event) {
  COutFrame frame;
  std::string strError;
  Send(EncodeEvent(event, frame, strError), frame, strError);
}

void CServerSession::Send(bool bOk, COutFrame& frame, const std::string& strError) {
  if (bOk) {
    m_output.SendFrame(std::move(frame));
    return;
  }
  // Only a value the service made itself can break a limit; the client would
  // refuse such a message, so it is logged instead of sent.
  LogLine("cannot encode a message for " + m_strPeer + ": " + strError);
}

bool CServerSession::Refuse(int32_t hr, const std::string& strWhy, std::string& strError) {
  strError = strWhy;
  CErrorMessage message;
  message.hr = hr;
  message.strDescription = strWhy;
  COutFrame frame;
  std::string strEncodeError;
  Send(EncodeError(message, frame, strEncodeError), frame, strEncodeError);
  return false;
}

std::shared_ptr<CServiceObject> CServerSession::Object(uint32_t nHandle) const {
  auto it = m_objects.find(nHandle);
  return it != m_objects.end() ? it->second : nullptr;
}

bool CServerSession::HandleHello(CFrame& frame, std::string& strError) {
  if (frame.eKind != EMessageKind::kHello)
    return Refuse(kHrInvalidArg, "the first message of a connection must be a hello", strError);
  CHello hello;
  std::string strDecodeError;
  if (!DecodeHello(frame, hello, strDecodeError)) return Refuse(kHrInvalidArg, "bad hello: " + strDecodeError, strError);
  CHelloReply reply;
  if (hello.nVersion != kProtocolVersion) {
    reply.hr = kHrVersionMismatch;
    reply.strDescription = "the fax service speaks protocol version " + std::to_string(kProtocolVersion) +
                           ", the client version " + std::to_string(hello.nVersion);
  }
  COutFrame out;
  std::string strEncodeError;
  Send(EncodeHelloReply(reply, out, strEncodeError), out, strEncodeError);
  if (reply.hr != kHrOk) {
    strError = reply.strDescription;
    return false;
  }
  m_bHello = true;
  if (!hello.strClientName.empty()) m_strPeer += " (" + hello.strClientName + ")";
  return true;
}

bool CServerSession::HandleFrame(CFrame& frame, std::string& strError) {
  if (!m_bHello) return HandleHello(frame, strError);
  std::string strDecodeError;
  switch (frame.eKind) {
    case EMessageKind::kRequest: {
      CRequest request;
      if (!DecodeRequest(frame, request, strDecodeError))
        return Refuse(kHrInvalidArg, "malformed request: " + strDecodeError, strError);
      CReply reply;
      reply.nRequestId = request.nRequestId;
      try {
        HandleRequest(request, reply);
      } catch (const std::exception& e) {
        // No request may take the service down; the caller hears what went wrong.
        reply.hr = kHrFail;
        reply.strDescription = std::string("internal error of the fax service: ") + e.what();
        reply.values.clear();
        LogLine("request " + request.strMember + " of " + m_strPeer + " failed: " + e.what());
      }
      COutFrame out;
      std::string strEncodeError;
      if (!EncodeReply(reply, out, strEncodeError)) {
        CReply failure;
        failure.nRequestId = request.nRequestId;
        failure.hr = kHrOutOfMemory;
        failure.strDescription = "the reply exceeds the limits of the protocol: " + strEncodeError;
        EncodeReply(failure, out, strEncodeError);
      }
      m_output.SendFrame(std::move(out));
      return true;
    }
    case EMessageKind::kRelease: {
      CRelease release;
      if (!DecodeRelease(frame, release, strDecodeError))
        return Refuse(kHrInvalidArg, "malformed release: " + strDecodeError, strError);
      for (uint32_t nHandle : release.handles)
        if (nHandle >= kFirstObjectHandle) m_objects.erase(nHandle);
      return true;
    }
    default:
      return Refuse(kHrInvalidArg,
                    "a client may not send a message of kind " + std::to_string(static_cast<int>(frame.eKind)),
                    strError);
  }
}

void CServerSession::HandleRequest(CRequest& request, CReply& reply) {
  auto it = m_objects.find(request.nHandle);
  if (it == m_objects.end()) {
    reply.hr = kHrInvalidHandle;
    reply.strDescription = "unknown object handle " + std::to_string(request.nHandle);
    return;
  }
  // Keep the object alive through the call even if the call releases it.
  std::shared_ptr<CServiceObject> pObject = it->second;
  if (!pObject->HasMember(request.strMember, request.eKind)) {
    std::string strClass = pObject->ClassName();
    reply.hr = kHrMemberNotFound;
    if (pObject->HasMemberName(request.strMember))
      reply.strDescription = strClass + "." + request.strMember +
                             (request.eKind == EInvokeKind::kPut ? " cannot be written" : " can only be written");
    else
      reply.strDescription = strClass + " has no member " + request.strMember;
    return;
  }
  // A lookup sent ahead runs only where it cannot meet a fault rule, and
  // leaves the rest of the service as it was.
  if (request.bAhead && (!IsAheadMember(request.strMember) || !m_service.Faults().Rules().empty())) {
    reply.hr = kHrNotAhead;
    reply.strDescription = "not run ahead";
    return;
  }
  if (request.nHandle != kControlHandle && !m_service.Faults().Rules().empty()) {
    std::string strClass = pObject->ClassName();
    CFaultRule fault;
    if (m_service.Faults().Take(strClass, request.strMember, request.eKind, pObject->FaultId(), request.args, fault)) {
      switch (fault.m_eKind) {
        case EFaultKind::kFail:
          reply.hr = fault.m_hr;
          reply.strDescription = fault.m_strDescription;
          break;
        case EFaultKind::kNull:
          reply.values.emplace_back();
          break;
        case EFaultKind::kFalse:
          reply.hr = kHrFalse;
          break;
      }
      return;
    }
  }
  CCall call(*this, request.eKind, request.strMember, request.args, reply);
  pObject->Invoke(call);
}

}  // namespace faxsvc
