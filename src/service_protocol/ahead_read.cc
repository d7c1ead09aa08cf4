/*
 * Keeps one kGet lookup and moves it through its states: Choose stores it, TakeRequestToSend
 * builds its request, TakeReply keeps the answer, and Use hands that over and frees the slot.
 * GiveUp can end it at any stage, but once the request is out its reply must still be taken, so
 * that the objects in it are released.
 */
#include "service_protocol/ahead_read.h"

namespace service_protocol {

bool CAheadRead::Choose(uint32_t nHandle, const std::string& strMember, std::vector<CValue> args) {
  if (m_eState != EState::kNone) return false;
  m_eState = EState::kChosen;
  m_nHandle = nHandle;
  m_strMember = strMember;
  m_args = std::move(args);
  m_reply = CReply();
  return true;
}

bool CAheadRead::TakeRequestToSend(uint32_t nRequestId, CRequest& request) {
  if (m_eState != EState::kChosen) return false;
  m_eState = EState::kSent;
  // Keeps IsDue false until CallAnswered, so TakeReply refuses everything before the preceding
  // call has its reply.
  m_bBehindCall = true;
  m_nRequestId = nRequestId;
  request = CRequest();
  request.nRequestId = nRequestId;
  request.nHandle = m_nHandle;
  request.eKind = EInvokeKind::kGet;
  request.bAhead = true;
  request.strMember = m_strMember;
  request.args = m_args;
  return true;
}

bool CAheadRead::Answers(uint32_t nHandle, EInvokeKind eKind, const std::string& strMember,
                         const std::vector<CValue>& args) const {
  if (m_eState != EState::kSent && m_eState != EState::kIn) return false;
  if (nHandle != m_nHandle || eKind != EInvokeKind::kGet || strMember != m_strMember || args.size() != m_args.size())
    return false;
  for (size_t i = 0; i < args.size(); ++i) {
    // Arguments match only as strings with equal text; a lookup with any other argument type never
    // matches, even when the values are equal.
    if (args[i].Type() != EValueType::kString || m_args[i].Type() != EValueType::kString ||
        args[i].AsString() != m_args[i].AsString())
      return false;
  }
  return true;
}

bool CAheadRead::TakeReply(CReply& reply, std::vector<uint32_t>* pReleases) {
  if (!IsDue() || reply.nRequestId != m_nRequestId) return false;
  if (m_eState == EState::kGivenUp) {
    ReleaseObjectsOf(reply, pReleases);
    m_eState = EState::kNone;
    return true;
  }
  m_reply = std::move(reply);
  m_eState = EState::kIn;
  return true;
}

bool CAheadRead::Use(CReply& reply) {
  if (m_eState != EState::kIn) return false;
  m_eState = EState::kNone;
  // The slot is already free here, so false also leaves room for the next Choose.
  if (m_reply.hr == kHrNotAhead) return false;
  reply = std::move(m_reply);
  return true;
}

void CAheadRead::GiveUp(std::vector<uint32_t>* pReleases) {
  switch (m_eState) {
    case EState::kChosen: m_eState = EState::kNone; break;
    // A sent request can't be recalled: Choose keeps refusing until TakeReply has consumed the
    // reply.
    case EState::kSent: m_eState = EState::kGivenUp; break;
    case EState::kIn:
      ReleaseObjectsOf(m_reply, pReleases);
      m_eState = EState::kNone;
      break;
    default: break;
  }
}

void CAheadRead::ReleaseObjectsOf(const CReply& reply, std::vector<uint32_t>* pReleases) {
  for (const CValue& value : reply.values)
    if (value.Type() == EValueType::kHandle && value.AsHandle() >= kFirstObjectHandle)
      pReleases->push_back(value.AsHandle());
}

}  // namespace service_protocol
