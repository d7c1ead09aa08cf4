// The service's protocol decoder: a frame body of any bytes, with up to five
// descriptors, through each decoder. What decodes must encode, and decode
// again to the same bytes.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "service_protocol/protocol.h"

using namespace service_protocol;

namespace {

// The body goes in without a header, because the decoders take a frame whose header has already
// been read off. The descriptors are opened on /dev/null, so a decoder that takes them over gets
// open files and not made-up numbers.
CFrame FrameOf(EMessageKind eKind, const std::string& strBody, size_t nFds) {
  CFrame frame;
  frame.eKind = eKind;
  frame.strBody = strBody;
  for (size_t i = 0; i < nFds; ++i) frame.fds.emplace_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
  return frame;
}

// The frame a peer would receive for what was encoded: the body after the
// header, and copies of the descriptors.
CFrame Received(const COutFrame& out) {
  uint32_t nLength = 0;
  EMessageKind eKind;
  uint16_t nFds = 0;
  std::string strError;
  // The size test has to come first, as ParseFrameHeader gets only a pointer and no count. Length
  // and descriptor count in the header must match what the encoder put out: a 10-byte body
  // announced as 9 aborts.
  if (out.strBytes.size() < kFrameHeaderSize ||
      !ParseFrameHeader(reinterpret_cast<const unsigned char*>(out.strBytes.data()), nLength, eKind, nFds, strError) ||
      nLength != out.strBytes.size() - kFrameHeaderSize || nFds != out.fds.size())
    std::abort();
  CFrame frame;
  frame.eKind = eKind;
  frame.strBody = out.strBytes.substr(kFrameHeaderSize);
  // Duplicates, so that a decoder can take these over while out keeps its own.
  for (const auto& pFd : out.fds) frame.fds.emplace_back(fcntl(pFd->Get(), F_DUPFD_CLOEXEC, 0));
  return frame;
}

// The two encodings are compared with each other, not with the input, so a body that the encoder
// would write differently still passes.
template <class TMessage>
void RoundTrip(EMessageKind eKind, const std::string& strBody, size_t nFds,
               bool (*decode)(CFrame&, TMessage&, std::string&),
               bool (*encode)(const TMessage&, COutFrame&, std::string&)) {
  CFrame frame = FrameOf(eKind, strBody, nFds);
  TMessage message;
  std::string strError;
  if (!decode(frame, message, strError)) {
    // A refusal is a normal end, but it must come with an error text.
    if (strError.empty()) std::abort();
    return;
  }
  COutFrame first;
  // The encoder may turn down a decoded message; only what it did encode has to decode again.
  if (!encode(message, first, strError)) return;
  CFrame again = Received(first);
  TMessage second;
  if (!decode(again, second, strError)) std::abort();
  COutFrame secondOut;
  if (!encode(second, secondOut, strError) || secondOut.strBytes != first.strBytes) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  if (nSize < 2) return 0;
  // The first two bytes choose kind and descriptor count, and a two-byte input has an empty body.
  // Bytes 9 and 8 give 9 % 7 = 2, an error message, with 8 % 6 = 2 descriptors.
  std::string strBody(reinterpret_cast<const char*>(pData) + 2, nSize - 2);
  size_t nFds = pData[1] % 6;
  switch (pData[0] % 7) {
    case 0: RoundTrip<CHello>(EMessageKind::kHello, strBody, nFds, DecodeHello, EncodeHello); break;
    case 1: RoundTrip<CHelloReply>(EMessageKind::kHelloReply, strBody, nFds, DecodeHelloReply, EncodeHelloReply); break;
    case 2: RoundTrip<CErrorMessage>(EMessageKind::kError, strBody, nFds, DecodeError, EncodeError); break;
    case 3: RoundTrip<CRequest>(EMessageKind::kRequest, strBody, nFds, DecodeRequest, EncodeRequest); break;
    case 4: RoundTrip<CReply>(EMessageKind::kReply, strBody, nFds, DecodeReply, EncodeReply); break;
    case 5: RoundTrip<CRelease>(EMessageKind::kRelease, strBody, nFds, DecodeRelease, EncodeRelease); break;
    case 6: RoundTrip<CEvent>(EMessageKind::kEvent, strBody, nFds, DecodeEvent, EncodeEvent); break;
  }
  return 0;
}
