// The forms of the members whose values have one of their own (protocol.h):
// a batch's calls and results, a snapshot reply, a Prefetch reply.
#include "service_protocol/protocol.h"

namespace service_protocol {

// Lays a call out flat: target, flags, member and argument count, then the arguments themselves.
// The count is what lets calls of different lengths stand end to end in one list.
void AppendBatchCall(std::vector<CValue>& list, CBatchCall call) {
  list.push_back(CValue::Int32(call.nTarget));
  list.push_back(CValue::Int32(BatchFlags(call.eKind, call.bRelease)));
  list.push_back(CValue::String(std::move(call.strMember)));
  list.push_back(CValue::Int32(static_cast<int32_t>(call.args.size())));
  for (CValue& arg : call.args) list.push_back(std::move(arg));
}

// Reads call after call until the list is used up; an empty list gives true and no calls. On
// failure strError counts calls from 1, and calls still holds those read before the bad one.
bool DecodeBatchCalls(const std::vector<CValue>& list, std::vector<CBatchCall>& calls, std::string& strError) {
  calls.clear();
  auto malformed = [&](const char* szWhy) {
    strError = "call " + std::to_string(calls.size() + 1) + " of the batch: " + szWhy;
    return false;
  };
  for (size_t nAt = 0; nAt < list.size();) {
    if (list.size() - nAt < kBatchCallHead || list[nAt].Type() != EValueType::kInt32 ||
        list[nAt + 1].Type() != EValueType::kInt32 || list[nAt + 2].Type() != EValueType::kString ||
        list[nAt + 3].Type() != EValueType::kInt32)
      return malformed("a call is a target, a kind, a member and an argument count");
    CBatchCall call;
    call.nTarget = list[nAt].AsInt32();
    int32_t nFlags = list[nAt + 1].AsInt32();
    int32_t nKind = nFlags & kBatchKindMask;
    int32_t nArgs = list[nAt + 3].AsInt32();
    if (nKind != static_cast<int32_t>(EInvokeKind::kGet) && nKind != static_cast<int32_t>(EInvokeKind::kPut))
      return malformed("unknown kind");
    // The sign is tested before the casts, which would turn -1 into a huge size. The head is known
    // to fit by now, so the subtraction cannot wrap.
    if (nArgs < 0 || static_cast<size_t>(nArgs) > kMaxValues || list.size() - nAt - kBatchCallHead < static_cast<size_t>(nArgs))
      return malformed("bad argument count");
    // calls.size() is the index of the call being read, so the fourth call may name results 0 to 2
    // but not 3, its own.
    if (IsBatchResult(call.nTarget) && BatchResultIndex(call.nTarget) >= calls.size())
      return malformed("it names the object of a call that comes later");
    call.eKind = static_cast<EInvokeKind>(nKind);
    call.bRelease = (nFlags & kBatchRelease) != 0;
    call.strMember = list[nAt + 2].AsString();
    auto first = list.begin() + static_cast<ptrdiff_t>(nAt + kBatchCallHead);
    call.args.assign(first, first + nArgs);
    nAt += kBatchCallHead + static_cast<size_t>(nArgs);
    calls.push_back(std::move(call));
  }
  return true;
}

void AppendBatchResult(std::vector<CValue>& out, CReply reply) {
  out.push_back(CValue::Int32(reply.hr));
  out.push_back(CValue::String(std::move(reply.strDescription)));
  out.push_back(CValue::Int32(static_cast<int32_t>(reply.values.size())));
  for (CValue& value : reply.values) {
    // An empty value takes the place of a list or descriptor instead of dropping it, so the count
    // written above stays right and later values keep their positions.
    if (value.Type() == EValueType::kValueList || value.Type() == EValueType::kFd) value = CValue();
    out.push_back(std::move(value));
  }
}

// Reads the result at nAt and moves nAt past it, ready for the next. All checks come before the
// first assignment, so a failure leaves nAt and reply as they were.
bool DecodeBatchResult(const std::vector<CValue>& out, size_t& nAt, CReply& reply) {
  if (nAt > out.size() || out.size() - nAt < kBatchResultHead || out[nAt].Type() != EValueType::kInt32 ||
      out[nAt + 1].Type() != EValueType::kString || out[nAt + 2].Type() != EValueType::kInt32 ||
      out[nAt + 2].AsInt32() < 0 ||
      out.size() - nAt - kBatchResultHead < static_cast<size_t>(out[nAt + 2].AsInt32()))
    return false;
  reply.hr = out[nAt].AsInt32();
  reply.strDescription = out[nAt + 1].AsString();
  auto first = out.begin() + static_cast<ptrdiff_t>(nAt + kBatchResultHead);
  reply.values.assign(first, first + out[nAt + 2].AsInt32());
  nAt += kBatchResultHead + reply.values.size();
  return true;
}

// The size is tested first, which keeps the indexes in range. Names and values pair up by
// position, hence the equal counts.
bool IsSnapshotReply(const std::vector<CValue>& values) {
  return values.size() == kSnapshotReplySize && values[kSnapshotObjectAt].Type() == EValueType::kHandle &&
         values[kSnapshotObjectAt].AsHandle() != kNullHandle &&
         values[kSnapshotNamesAt].Type() == EValueType::kStringArray &&
         values[kSnapshotValuesAt].Type() == EValueType::kValueList &&
         values[kSnapshotNamesAt].AsStringArray().size() == values[kSnapshotValuesAt].AsList().size();
}

// The counts of names and values are not compared: a last batch may repeat the names with an empty
// list.
bool IsPrefetchReply(const std::vector<CValue>& values) {
  return values.size() == kPrefetchReplySize && values[kPrefetchAtEndAt].Type() == EValueType::kBool &&
         values[kPrefetchNamesAt].Type() == EValueType::kStringArray &&
         values[kPrefetchValuesAt].Type() == EValueType::kValueList;
}

}  // namespace service_protocol
