/*
 * Drives a service session by direct calls, with no socket between. Each message is encoded,
 * turned into a frame and passed to HandleFrame; the session answers through SendFrame, which
 * leaves the decoded reply in m_reply. Call picks it up as soon as HandleFrame returns, so a reply
 * has to arrive during that call. The constructor's hello comes first and decides whether later
 * calls reach the session.
 */
#include "session_client.h"

#include <fcntl.h>

#include <cstdlib>

#include "service_protocol/fax_codes.h"

using namespace faxsvc;
using namespace service_protocol;

CFrame ReceivedFrame(const COutFrame& out) {
  CFrame frame;
  // The kind is in bytes 4 and 5, low byte first: 0x03 0x01 gives 0x0103. The casts keep bytes
  // from 0x80 up from turning negative. No size is checked, so out must hold a whole header.
  frame.eKind = static_cast<EMessageKind>(static_cast<unsigned char>(out.strBytes[4]) |
                                          (static_cast<unsigned char>(out.strBytes[5]) << 8));
  frame.strBody = out.strBytes.substr(kFrameHeaderSize);
  for (const auto& pFd : out.fds) frame.fds.emplace_back(fcntl(pFd->Get(), F_DUPFD_CLOEXEC, 0));
  return frame;
}

CSessionClient::CSessionClient(CFaxService& service, const std::string& strName)
    : m_session(service, *this, strName) {
  CHello hello;
  hello.strClientName = strName;
  COutFrame out;
  std::string strError;
  if (!EncodeHello(hello, out, strError)) std::abort();
  CFrame frame = ReceivedFrame(out);
  m_bOpen = m_session.HandleFrame(frame, strError);
}

void CSessionClient::SendFrame(COutFrame out) {
  uint32_t nLength = 0;
  EMessageKind eKind;
  uint16_t nFds = 0;
  std::string strError;
  if (out.strBytes.size() < kFrameHeaderSize ||
      !ParseFrameHeader(reinterpret_cast<const unsigned char*>(out.strBytes.data()), nLength, eKind, nFds, strError))
    std::abort();
  // Other kinds are dropped and leave m_bReplied as it was.
  if (eKind != EMessageKind::kReply) return;
  CFrame frame = ReceivedFrame(out);
  // The service only sends what its own decoder reads.
  if (!DecodeReply(frame, m_reply, strError)) std::abort();
  m_bReplied = true;
}

CReply CSessionClient::Call(uint32_t nHandle, const std::string& strMember, std::vector<CValue> args) {
  CReply none;
  none.hr = kHrCallFailed;
  if (!m_bOpen) return none;
  CRequest request;
  request.nRequestId = m_nNextRequestId++;
  request.nHandle = nHandle;
  request.strMember = strMember;
  request.args = std::move(args);
  COutFrame out;
  std::string strError;
  if (!EncodeRequest(request, out, strError)) std::abort();
  CFrame frame = ReceivedFrame(out);
  // Cleared first, so that an earlier call's reply is not taken for this one's.
  m_bReplied = false;
  m_bOpen = m_session.HandleFrame(frame, strError);
  // A reply counts even if the session dropped the client with it; the next call then fails at the
  // m_bOpen test.
  if (!m_bReplied) return none;
  return std::move(m_reply);
}

uint32_t CSessionClient::Object(uint32_t nHandle, const std::string& strMember, std::vector<CValue> args) {
  CReply reply = Call(nHandle, strMember, std::move(args));
  if (reply.hr < 0 || reply.values.empty() || reply.values[0].Type() != EValueType::kHandle) return 0;
  return reply.values[0].AsHandle();
}
