#include "faxsvc/network/rtp_stream.h"

#include <cerrno>
#include <cstring>
#include <random>

#include <re.h>

#include "faxsvc/network/sip_agent.h"

// Last: its telephony header defines lrint as a macro, which must reach no other header.
#include <spandsp.h>

namespace faxsvc {

namespace {

// A payload as the jitter buffer holds it (a libre memory object).
struct CFrame {
  uint16_t nSize;
  uint8_t bytes[CRtpStream::kMaxPayload];
};

}  // namespace

const char* PayloadName(int nPayloadType) {
  switch (nPayloadType) {
    case kPayloadPcma: return "PCMA";
    case kPayloadPcmu: return "PCMU";
    default: return "";
  }
}

CRtpStream::CRtpStream(int nPayloadType, SendFunction send)
    : m_nPayloadType(nPayloadType), m_send(std::move(send)), m_nTimestamp(std::random_device()()) {
  if (jbuf_alloc(&m_pJitter, kJitterMinFrames, kJitterMaxFrames) != 0) throw std::bad_alloc();
}

CRtpStream::~CRtpStream() { mem_deref(m_pJitter); }

bool CRtpStream::Receive(int nPayloadType, uint16_t nSequence, uint32_t nTimestamp, const uint8_t* pPayload,
                         size_t nSize) {
  if (nPayloadType != m_nPayloadType || nSize == 0 || nSize > kMaxPayload) return false;
  ++m_counts.m_nReceived;
  auto* pFrame = static_cast<CFrame*>(mem_alloc(sizeof(CFrame), nullptr));
  if (pFrame == nullptr) return false;
  pFrame->nSize = static_cast<uint16_t>(nSize);
  std::memcpy(pFrame->bytes, pPayload, nSize);
  rtp_header header{};
  header.ver = RTP_VERSION;
  header.pt = static_cast<uint8_t>(nPayloadType);
  header.seq = nSequence;
  header.ts = nTimestamp;
  int nErr = jbuf_put(m_pJitter, &header, pFrame);
  mem_deref(pFrame);
  // Behind what was played already, or there twice.
  if (nErr == ETIMEDOUT || nErr == EALREADY) {
    ++m_counts.m_nLate;
    return false;
  }
  return nErr == 0;
}

bool CRtpStream::PlayNextFrame() {
  rtp_header header{};
  void* pMem = nullptr;
  int nErr = jbuf_get(m_pJitter, &header, &pMem);
  if (nErr != 0 && nErr != EAGAIN) return false;
  auto* pFrame = static_cast<CFrame*>(pMem);
  if (m_bPlayed) {
    // The buffer skips a sequence number that never came.
    uint16_t nGap = static_cast<uint16_t>(header.seq - m_nLastPlayed);
    if (nGap > 1 && nGap < 0x8000) m_counts.m_nLost += nGap - 1u;
  }
  m_bPlayed = true;
  m_nLastPlayed = header.seq;
  if (pFrame != nullptr) {
    for (size_t i = 0; i < pFrame->nSize; ++i)
      m_samples.push_back(m_nPayloadType == kPayloadPcma ? alaw_to_linear(pFrame->bytes[i]) : ulaw_to_linear(pFrame->bytes[i]));
  }
  mem_deref(pMem);
  return true;
}

void CRtpStream::ExchangeAudio(const int16_t* pSaid, int16_t* pHeard, int nSamples) {
  std::vector<uint8_t> payload(static_cast<size_t>(nSamples));
  for (int i = 0; i < nSamples; ++i)
    payload[static_cast<size_t>(i)] = m_nPayloadType == kPayloadPcma ? linear_to_alaw(pSaid[i]) : linear_to_ulaw(pSaid[i]);
  m_send(m_nTimestamp, !m_bFirstSent, std::move(payload));
  m_bFirstSent = true;
  m_nTimestamp += static_cast<uint32_t>(nSamples);
  ++m_counts.m_nSent;

  // One frame in, one frame out: a buffer that is behind plays silence
  // rather than bursts, and never holds more than its bound.
  if (m_samples.size() < static_cast<size_t>(nSamples)) PlayNextFrame();
  int i = 0;
  for (; i < nSamples && !m_samples.empty(); ++i) {
    pHeard[i] = m_samples.front();
    m_samples.pop_front();
  }
  for (; i < nSamples; ++i) pHeard[i] = 0;
  // Payloads longer than a frame leave samples over; more than two frames' worth is a far end out of step.
  while (m_samples.size() > 2 * kMaxPayload) m_samples.pop_front();
}

}  // namespace faxsvc
