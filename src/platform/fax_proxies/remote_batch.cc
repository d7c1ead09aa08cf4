/*
 * Collects member calls and sends them to the fax service as one Batch request, then unpacks the
 * answers in order up to the first failure. A call can name an earlier one as the giver of its
 * target, which is encoded by index because the handle is not known yet. If the service has no
 * Batch member, the same calls are made singly, and the handles they give are kept to resolve
 * those targets. Add must come before Run, which leaves the list in place.
 */
#include "platform/fax_proxies/remote_batch.h"

#include "service_protocol/fax_codes.h"

using service_protocol::CReply;
using service_protocol::CValue;
using service_protocol::EInvokeKind;
using service_protocol::EValueType;

size_t CRemoteBatch::Add(CTarget target, EInvokeKind eKind, const char* pszMember, std::vector<CValue> args,
                         bool bRelease) {
  m_calls.push_back(CCallSpec{target, eKind, pszMember, std::move(args), bRelease});
  return m_calls.size() - 1;
}

namespace {

uint32_t GivenHandle(const CReply& reply) {
  if (reply.hr < 0 || reply.values.empty() || reply.values[0].Type() != EValueType::kHandle) return 0;
  return reply.values[0].AsHandle();
}

}  // namespace

std::vector<CReply> CRemoteBatch::Run(CRemoteConnection& connection, uint32_t nSession) {
  std::vector<CValue> list;
  for (const CCallSpec& call : m_calls) {
    int32_t nTarget = call.target.nGiver >= 0 ? service_protocol::BatchTarget(static_cast<size_t>(call.target.nGiver))
                                              : static_cast<int32_t>(call.target.nHandle);
    service_protocol::AppendBatchCall(list, {nTarget, call.eKind, call.bRelease, call.strMember, call.args});
  }
  CReply batch = connection.Invoke(nSession, service_protocol::kServerHandle, EInvokeKind::kGet, service_protocol::kBatchMember,
                                   {CValue::List(std::move(list))});
  if (batch.hr == service_protocol::kHrMemberNotFound) return RunOneByOne(connection, nSession);
  // A failure of the request itself stands as the single reply, so it reads like a first call that
  // failed.
  if (batch.hr < 0) return {batch};
  std::vector<CReply> replies;
  if (batch.values.size() != 1 || batch.values[0].Type() != EValueType::kValueList) {
    CReply wrong;
    wrong.hr = service_protocol::kHrTypeMismatch;
    wrong.strDescription = "the fax service answered Batch with values of the wrong types";
    return {wrong};
  }
  const std::vector<CValue>& out = batch.values[0].AsList();
  // DecodeBatchResult moves nAt past each reply it reads. The second condition ignores replies
  // beyond the number of calls.
  for (size_t nAt = 0; nAt < out.size() && replies.size() < m_calls.size();) {
    CReply reply;
    if (!service_protocol::DecodeBatchResult(out, nAt, reply)) {
      reply = CReply();
      reply.hr = service_protocol::kHrTypeMismatch;
      reply.strDescription = "the fax service answered Batch with a reply of no shape";
      replies.push_back(reply);
      // After a reply that cannot be decoded, the start of the next one is unknown.
      break;
    }
    replies.push_back(std::move(reply));
    if (replies.back().hr < 0) break;
  }
  return replies;
}

std::vector<CReply> CRemoteBatch::RunOneByOne(CRemoteConnection& connection, uint32_t nSession) {
  std::vector<CReply> replies;
  std::vector<uint32_t> given;
  for (const CCallSpec& call : m_calls) {
    // Every finished call adds one entry, so given[0] is the object of call 0. The giver must
    // therefore be an earlier call.
    uint32_t nHandle = call.target.nGiver >= 0 ? given[static_cast<size_t>(call.target.nGiver)] : call.target.nHandle;
    CReply reply;
    if (nHandle == service_protocol::kNullHandle) {
      reply.hr = service_protocol::kHrPointer;
      reply.strDescription = "the call that was to give the object of this one gave none";
    } else {
      reply = connection.Invoke(nSession, nHandle, call.eKind, call.strMember, call.args);
    }
    given.push_back(GivenHandle(reply));
    if (call.bRelease && given.back() != service_protocol::kNullHandle) connection.Release(nSession, given.back());
    replies.push_back(std::move(reply));
    if (replies.back().hr < 0) break;
  }
  return replies;
}
