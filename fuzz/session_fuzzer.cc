// A client session of the service: hello, then requests built from the
// input on the objects the service handed out so far (any member, any
// arguments), and releases, against one service on a store of its own.
// Nothing a client asks may take the service down.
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

using namespace faxservice;

namespace {

// A member the lists name, as a request's member or a value.
const std::string& AnyMember(FuzzedDataProvider& input) {
  const std::vector<std::string>& names = ListedMemberNames();
  return names[input.ConsumeIntegralInRange<size_t>(0, names.size() - 1)];
}


// Takes the handles out of the replies, for later requests to use.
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
    CReply reply;
    // The service only sends what its own decoder reads.
    if (!DecodeReply(in, reply, strError)) std::abort();
    for (const CValue& value : reply.values)
      if (value.Type() == EValueType::kHandle && value.AsHandle() != 0) handles.push_back(value.AsHandle());
  }
  std::vector<uint32_t> handles = {kServerHandle, kControlHandle};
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
// far, or -(k + 1) for the object an earlier call k gives), the kind (read
// or write, perhaps with the release flag 0x100), the member, the argument
// count and the arguments; now and then a field that breaks the form.
CValue BatchCalls(FuzzedDataProvider& input, const CFuzzService& bench, const std::vector<uint32_t>& handles) {
  std::vector<CValue> calls;
  const int nCalls = input.ConsumeIntegralInRange<int>(0, 6);
  for (int nCall = 0; nCall < nCalls && input.remaining_bytes() > 0; ++nCall) {
    switch (input.ConsumeIntegralInRange<int>(0, 7)) {
      case 0: calls.push_back(CValue::Int32(input.ConsumeIntegral<int32_t>())); break;
      case 1: calls.push_back(CValue::Int32(-1 - input.ConsumeIntegralInRange<int32_t>(0, nCall))); break;
      case 2: calls.push_back(MakeValue(input, bench)); break;
      default:
        calls.push_back(CValue::Int32(
            static_cast<int32_t>(handles[input.ConsumeIntegralInRange<size_t>(0, handles.size() - 1)])));
    }
    int32_t nFlags = static_cast<int32_t>(input.ConsumeBool() ? EInvokeKind::kGet : EInvokeKind::kPut);
    if (input.ConsumeBool()) nFlags |= 0x100;
    if (input.ConsumeIntegralInRange<int>(0, 15) == 0) nFlags = input.ConsumeIntegral<int32_t>();
    calls.push_back(CValue::Int32(nFlags));
    calls.push_back(CValue::String(input.ConsumeIntegralInRange<int>(0, 20) == 0 ? input.ConsumeRandomLengthString(32)
                                                                                 : AnyMember(input)));
    const int nArgs = input.ConsumeIntegralInRange<int>(0, 3);
    calls.push_back(CValue::Int32(input.ConsumeIntegralInRange<int>(0, 15) == 0 ? input.ConsumeIntegral<int32_t>()
                                                                                : nArgs));
    for (int n = 0; n < nArgs; ++n) calls.push_back(MakeValue(input, bench));
  }
  return CValue::List(std::move(calls));
}

// The frame the session would get for what a client encoded.
bool Received(const COutFrame& out, CFrame& frame) {
  frame.eKind = static_cast<EMessageKind>(static_cast<unsigned char>(out.strBytes[4]) |
                                          (static_cast<unsigned char>(out.strBytes[5]) << 8));
  frame.strBody = out.strBytes.substr(kFrameHeaderSize);
  frame.fds.clear();
  for (const auto& pFd : out.fds) frame.fds.emplace_back(fcntl(pFd->Get(), F_DUPFD_CLOEXEC, 0));
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  CFuzzService& bench = FuzzService("session-fuzz", 1);
  FuzzedDataProvider input(pData, nSize);
  COutput output;
  {
    CServerSession session(*bench.pService, output, "fuzz");
    COutFrame out;
    std::string strError;
    CHello hello;
    hello.strClientName = "fuzz";
    EncodeHello(hello, out, strError);
    CFrame frame;
    Received(out, frame);
    if (!session.HandleFrame(frame, strError)) std::abort();
    uint32_t nRequestId = 1;
    for (int nTurn = 0; nTurn < 64 && input.remaining_bytes() > 0; ++nTurn) {
      if (input.ConsumeIntegralInRange<int>(0, 15) == 0) {
        CRelease release;
        release.handles.push_back(output.handles[input.ConsumeIntegralInRange<size_t>(0, output.handles.size() - 1)]);
        if (!EncodeRelease(release, out, strError)) continue;
      } else {
        CRequest request;
        request.nRequestId = nRequestId++;
        request.nHandle = output.handles[input.ConsumeIntegralInRange<size_t>(0, output.handles.size() - 1)];
        request.eKind = input.ConsumeBool() ? EInvokeKind::kGet : EInvokeKind::kPut;
        request.strMember = input.ConsumeIntegralInRange<int>(0, 20) == 0
                                ? input.ConsumeRandomLengthString(32)
                                : AnyMember(input);
        // The control object's commands run elsewhere; here they could stop or reset the bench.
        if (request.nHandle == kControlHandle) continue;
        if (request.strMember == "Batch" && input.ConsumeIntegralInRange<int>(0, 7) != 0)
          request.args.push_back(BatchCalls(input, bench, output.handles));
        for (int n = input.ConsumeIntegralInRange<int>(0, 3); n > 0; --n) request.args.push_back(MakeValue(input, bench));
        if (!EncodeRequest(request, out, strError)) continue;
      }
      Received(out, frame);
      if (!session.HandleFrame(frame, strError)) break;
      if (input.ConsumeBool()) bench.clock.Advance(input.ConsumeIntegralInRange<int>(0, 5000));
    }
  }
  // What the session started goes on without it.
  bench.clock.Advance(1000);
  return 0;
}
