// A client session of the service: hello, then requests built from the
// input on the objects the service handed out so far (any member, any
// arguments, Batch call lists), and releases, against one service on a
// store of its own; or, when the input starts with kSessionOfFrames, the
// frames that follow, as a client wrote them. Nothing a client asks may take
// the service down, and a Batch answers in its form.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "faxsvc/objects/server_session.h"
#include "fuzz_service.h"
#include "listed_members.h"
#include "session_client.h"

using namespace faxsvc;
using namespace service_protocol;

namespace {

// A member the lists name, as a request's member or a value.
const std::string& AnyMember(FuzzedDataProvider& input) {
  const std::vector<std::string>& names = ListedMemberNames();
  return names[input.ConsumeIntegralInRange<size_t>(0, names.size() - 1)];
}


// Takes the handles out of the replies (those in a batch's results too),
// for later requests to use, and keeps the last reply.
class COutput : public ISessionOutput {
 public:
  void SendFrame(COutFrame frame) override {
    if (frame.strBytes.size() < kFrameHeaderSize) std::abort();
    uint32_t nLength = 0;
    EMessageKind eKind;
    uint16_t nFds = 0;
    std::string strError;
    if (!ParseFrameHeader(reinterpret_cast<const unsigned char*>(frame.strBytes.data()), nLength, eKind, nFds,
                          strError))
      std::abort();
    if (eKind != EMessageKind::kReply) return;
    CFrame in;
    in.eKind = eKind;
    in.strBody = frame.strBytes.substr(kFrameHeaderSize);
    for (const auto& pFd : frame.fds) in.fds.emplace_back(fcntl(pFd->Get(), F_DUPFD_CLOEXEC, 0));
    // The service only sends what its own decoder reads.
    if (!DecodeReply(in, reply, strError)) std::abort();
    bReplied = true;
    for (const CValue& value : reply.values) {
      if (value.Type() == EValueType::kValueList) {
        for (const CValue& inner : value.AsList()) Keep(inner);
      } else {
        Keep(value);
      }
    }
  }
  std::vector<uint32_t> handles = {kServerHandle, kControlHandle};
  CReply reply;
  bool bReplied = false;

 private:
  void Keep(const CValue& value) {
    if (value.Type() == EValueType::kHandle && value.AsHandle() != kNullHandle) handles.push_back(value.AsHandle());
  }
};

CValue MakeValue(FuzzedDataProvider& input, const CFuzzService& bench) {
  switch (input.ConsumeIntegralInRange<int>(0, 10)) {
    case 0: return CValue();
    case 1: return CValue::Int32(input.ConsumeIntegral<int32_t>());
    case 2: return CValue::UInt32(input.ConsumeIntegral<uint32_t>());
    case 3: return CValue::Bool(input.ConsumeBool());
    case 4: return CValue::Double(input.ConsumeFloatingPoint<double>());
    case 5: return CValue::String(input.ConsumeRandomLengthString(64));
    case 6: return CValue::Handle(input.ConsumeIntegral<uint32_t>());
    case 7: {
      std::vector<std::string> strs;
      for (int n = input.ConsumeIntegralInRange<int>(0, 4); n > 0; --n) strs.push_back(input.ConsumeRandomLengthString(16));
      return CValue::StringArray(strs);
    }
    case 8: return CValue::Bytes(input.ConsumeBool() ? bench.strImage : input.ConsumeRandomLengthString(256));
    case 9: {
      // A file open for reading and writing, as a body or a copy's target.
      int fd = memfd_create("value", MFD_CLOEXEC);
      if (input.ConsumeBool() && write(fd, bench.strImage.data(), bench.strImage.size()) < 0) std::abort();
      return CValue::Fd(CUniqueFd(fd));
    }
    default: return CValue::String(AnyMember(input));
  }
}

// The call list of a Batch: for each call the target (a handle given so
// far, BatchTarget(k) of an earlier call, or of itself or a later one), the
// kind, perhaps with the release flag, the member and the arguments; now
// and then a value or a field that breaks the form.
CValue BatchCalls(FuzzedDataProvider& input, const CFuzzService& bench, const std::vector<uint32_t>& handles) {
  std::vector<CValue> list;
  const int nCalls = input.ConsumeIntegralInRange<int>(0, 6);
  for (int nCall = 0; nCall < nCalls && input.remaining_bytes() > 0; ++nCall) {
    if (input.ConsumeIntegralInRange<int>(0, 31) == 0) {
      list.push_back(MakeValue(input, bench));
      continue;
    }
    CBatchCall call;
    switch (input.ConsumeIntegralInRange<int>(0, 7)) {
      case 0: call.nTarget = input.ConsumeIntegral<int32_t>(); break;
      case 1:
      case 2:
        call.nTarget = nCall > 0 ? BatchTarget(input.ConsumeIntegralInRange<size_t>(0, nCall - 1)) : BatchTarget(0);
        break;
      case 3: call.nTarget = BatchTarget(static_cast<size_t>(nCall) + input.ConsumeIntegralInRange<size_t>(0, 3)); break;
      default:
        call.nTarget = static_cast<int32_t>(handles[input.ConsumeIntegralInRange<size_t>(0, handles.size() - 1)]);
    }
    call.eKind = input.ConsumeBool() ? EInvokeKind::kGet : EInvokeKind::kPut;
    call.bRelease = input.ConsumeBool();
    call.strMember = input.ConsumeIntegralInRange<int>(0, 20) == 0 ? input.ConsumeRandomLengthString(32) : AnyMember(input);
    for (int n = input.ConsumeIntegralInRange<int>(0, 3); n > 0; --n) call.args.push_back(MakeValue(input, bench));
    const size_t nHead = list.size();
    AppendBatchCall(list, std::move(call));
    if (input.ConsumeIntegralInRange<int>(0, 15) == 0) list[nHead + 1] = CValue::Int32(input.ConsumeIntegral<int32_t>());
    if (input.ConsumeIntegralInRange<int>(0, 15) == 0) list[nHead + 3] = CValue::Int32(input.ConsumeIntegral<int32_t>());
  }
  return CValue::List(std::move(list));
}

// What a Batch answered, held to its form: a list of results, one for each
// call that ran, every one but the last succeeded, and the last failed when
// not all ran. A batch refused as a whole ran none of its calls, so the
// client holds no object it did not hear of.
void CheckBatch(const CRequest& request, const CReply& reply, size_t nObjectsBefore, size_t nObjectsAfter) {
  if (reply.hr < 0) {
    if (nObjectsAfter > nObjectsBefore) std::abort();
    return;
  }
  std::vector<CBatchCall> calls;
  std::string strError;
  if (request.args.size() != 1 || request.args[0].Type() != EValueType::kValueList ||
      !DecodeBatchCalls(request.args[0].AsList(), calls, strError))
    std::abort();
  if (reply.values.size() != 1 || reply.values[0].Type() != EValueType::kValueList) std::abort();
  const std::vector<CValue>& out = reply.values[0].AsList();
  std::vector<CReply> results;
  for (size_t nAt = 0; nAt < out.size();) {
    if (!DecodeBatchResult(out, nAt, results.emplace_back())) std::abort();
    if (results.size() > calls.size()) std::abort();
  }
  for (size_t i = 0; i + 1 < results.size(); ++i)
    if (results[i].hr < 0) std::abort();
  if (results.size() < calls.size() && (results.empty() || results.back().hr >= 0)) std::abort();
}

// Hands a client's frame to the session and, for a Batch request on the
// server, holds its reply to the form. False when the session drops the client.
bool Turn(CFuzzService& bench, CServerSession& session, COutput& output, CFrame& frame, const CRequest* pBatch) {
  size_t nObjectsBefore = session.ObjectCount();
  output.bReplied = false;
  std::string strError;
  if (!session.HandleFrame(frame, strError)) return false;
  // A fault rule may answer the batch itself; rules come from the control object only.
  if (pBatch != nullptr && output.bReplied && bench.pService->Faults().Rules().empty())
    CheckBatch(*pBatch, output.reply, nObjectsBefore, session.ObjectCount());
  return true;
}

// The turns of a client that makes its requests from the input's choices.
void ChoicesSession(FuzzedDataProvider& input, CFuzzService& bench, CServerSession& session, COutput& output) {
  uint32_t nRequestId = 1;
  COutFrame out;
  std::string strError;
  for (int nTurn = 0; nTurn < 64 && input.remaining_bytes() > 0; ++nTurn) {
    CRequest request;
    if (input.ConsumeIntegralInRange<int>(0, 15) == 0) {
      CRelease release;
      release.handles.push_back(output.handles[input.ConsumeIntegralInRange<size_t>(0, output.handles.size() - 1)]);
      if (!EncodeRelease(release, out, strError)) continue;
    } else {
      request.nRequestId = nRequestId++;
      request.nHandle = output.handles[input.ConsumeIntegralInRange<size_t>(0, output.handles.size() - 1)];
      request.eKind = input.ConsumeBool() ? EInvokeKind::kGet : EInvokeKind::kPut;
      request.strMember = input.ConsumeIntegralInRange<int>(0, 20) == 0 ? input.ConsumeRandomLengthString(32)
                                                                         : AnyMember(input);
      // The control object's commands run elsewhere; here they could stop or reset the bench.
      if (request.nHandle == kControlHandle) continue;
      if (request.strMember == kBatchMember && input.ConsumeIntegralInRange<int>(0, 7) != 0)
        request.args.push_back(BatchCalls(input, bench, output.handles));
      for (int n = input.ConsumeIntegralInRange<int>(0, 3); n > 0; --n) request.args.push_back(MakeValue(input, bench));
      if (!EncodeRequest(request, out, strError)) continue;
    }
    CFrame frame = ReceivedFrame(out);
    bool bBatch = request.nHandle == kServerHandle && request.strMember == kBatchMember &&
                  request.eKind == EInvokeKind::kGet;
    if (!Turn(bench, session, output, frame, bBatch ? &request : nullptr)) break;
    if (input.ConsumeBool()) bench.clock.Advance(input.ConsumeIntegralInRange<int>(0, 5000));
  }
}

// The turns of a client whose frames are the input, as it would write them
// to the socket (make_fuzz_seeds writes such sessions of Batch requests).
// Each descriptor a frame announces is a file holding the sample image.
void FramesSession(const uint8_t* pData, size_t nSize, CFuzzService& bench, CServerSession& session,
                   COutput& output) {
  std::string strError;
  for (size_t nAt = 0; nSize - nAt >= kFrameHeaderSize;) {
    uint32_t nLength = 0;
    EMessageKind eKind;
    uint16_t nFds = 0;
    if (!ParseFrameHeader(pData + nAt, nLength, eKind, nFds, strError) || nLength > nSize - nAt - kFrameHeaderSize)
      return;
    CFrame frame;
    frame.eKind = eKind;
    frame.strBody.assign(reinterpret_cast<const char*>(pData + nAt + kFrameHeaderSize), nLength);
    nAt += kFrameHeaderSize + nLength;
    for (uint16_t n = 0; n < nFds; ++n) {
      int fd = memfd_create("frame", MFD_CLOEXEC);
      if (write(fd, bench.strImage.data(), bench.strImage.size()) < 0) std::abort();
      frame.fds.emplace_back(fd);
    }
    // What the request says, read from a copy, as the session takes the descriptors.
    CFrame copy;
    copy.eKind = frame.eKind;
    copy.strBody = frame.strBody;
    for (const CUniqueFd& fd : frame.fds) copy.fds.emplace_back(fcntl(fd.Get(), F_DUPFD_CLOEXEC, 0));
    CRequest request;
    bool bRequest = eKind == EMessageKind::kRequest && DecodeRequest(copy, request, strError);
    if (bRequest && request.nHandle == kControlHandle) continue;
    bool bBatch = bRequest && request.nHandle == kServerHandle && request.strMember == kBatchMember &&
                  request.eKind == EInvokeKind::kGet;
    if (!Turn(bench, session, output, frame, bBatch ? &request : nullptr)) return;
    bench.clock.Advance(100);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  CFuzzService& bench = FuzzService("session-fuzz", 1);
  COutput output;
  {
    CServerSession session(*bench.pService, output, "fuzz");
    COutFrame out;
    std::string strError;
    CHello hello;
    hello.strClientName = "fuzz";
    EncodeHello(hello, out, strError);
    CFrame frame = ReceivedFrame(out);
    if (!session.HandleFrame(frame, strError)) std::abort();
    if (nSize > 0 && pData[0] == kSessionOfFrames) {
      FramesSession(pData + 1, nSize - 1, bench, session, output);
    } else {
      FuzzedDataProvider input(pData, nSize);
      ChoicesSession(input, bench, session, output);
    }
  }
  // What the session started goes on without it.
  bench.clock.Advance(1000);
  return 0;
}
