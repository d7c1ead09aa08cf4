// A lookup sent ahead of the call a client expects to make next: it leaves
// with the request before it, in the same write, and its reply waits here
// until that call comes, so the call costs no round trip of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "service_protocol/protocol.h"

namespace service_protocol {

/// One read ahead at a time, through its states: chosen, sent, its reply
/// in, or given up (its reply, when it comes, only gives its object back).
class CAheadRead {
 public:
  /// Chooses the read to send after the next request; false while the one
  /// before is still chosen, on its way or unused (GiveUp first).
  bool Choose(uint32_t nHandle, const std::string& strMember, std::vector<CValue> args);
  bool IsChosen() const { return m_eState == EState::kChosen; }
  /// The request to send now, after the request of a call, if one was
  /// chosen; it is sent from then on.
  bool TakeRequestToSend(uint32_t nRequestId, CRequest& request);
  /// Whether a call is the read sent ahead, whose reply is in or on its way.
  bool Answers(uint32_t nHandle, EInvokeKind eKind, const std::string& strMember,
               const std::vector<CValue>& args) const;
  uint32_t RequestId() const { return m_nRequestId; }
  bool IsReplyIn() const { return m_eState == EState::kIn; }
  /// Whether a reply of it is still to come.
  bool IsOnItsWay() const { return m_eState == EState::kSent || m_eState == EState::kGivenUp; }
  /// Whether its reply is the next the service sends: the service answers
  /// in order, so not before the reply of the call it left behind.
  bool IsDue() const { return IsOnItsWay() && !m_bBehindCall; }
  /// The call it left behind has its reply.
  void CallAnswered() { m_bBehindCall = false; }
  /// Takes the reply that is due (IsDue) when it is the one of the read sent
  /// ahead; false for any other. Its reply is kept; one given up adds its
  /// objects to *pReleases.
  bool TakeReply(CReply& reply, std::vector<uint32_t>* pReleases);
  /// The reply that came, which the read no longer holds. False when the
  /// service did not run it (the call must be made).
  bool Use(CReply& reply);
  /// Gives the read up: its objects are released as soon as it answers.
  void GiveUp(std::vector<uint32_t>* pReleases);
  /// Forgets it with the connection, which frees its objects.
  void Reset() { *this = CAheadRead(); }

 private:
  enum class EState { kNone, kChosen, kSent, kIn, kGivenUp };
  static void ReleaseObjectsOf(const CReply& reply, std::vector<uint32_t>* pReleases);

  EState m_eState = EState::kNone;
  bool m_bBehindCall = false;
  uint32_t m_nRequestId = 0;
  uint32_t m_nHandle = 0;
  std::string m_strMember;
  std::vector<CValue> m_args;
  CReply m_reply;
};

}  // namespace service_protocol
