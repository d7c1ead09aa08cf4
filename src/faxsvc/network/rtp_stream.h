// The audio of a network call: the T.30 end's blocks go out as G.711 RTP
// payloads (PCMA or PCMU, 20 ms each), and the far end's payloads come back
// through a jitter buffer (libre's), which puts them in order, drops the
// late ones and plays silence where one is missing. Nothing here knows
// sockets: the network line hands packets in and takes them out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "faxsvc/line/fax_transfer.h"

struct jbuf;

namespace faxsvc {

/// "PCMA", "PCMU" ("" for another payload type).
const char* PayloadName(int nPayloadType);

class CRtpStream : public IFarEnd {
 public:
  /// 20 ms at 8 kHz; one G.711 byte per sample.
  static constexpr int kFrameSamples = 160;
  /// The longest payload taken (60 ms); a longer one is no audio of a fax call.
  static constexpr size_t kMaxPayload = 480;
  /// Frames the jitter buffer gathers before it plays (60 ms), and holds at most (500 ms).
  static constexpr uint32_t kJitterMinFrames = 3;
  static constexpr uint32_t kJitterMaxFrames = 25;

  struct CCounts {
    uint64_t m_nSent = 0;
    uint64_t m_nReceived = 0;
    /// Packets that never came in time to be played.
    uint64_t m_nLost = 0;
    /// Packets that came after their place was played (or twice).
    uint64_t m_nLate = 0;
  };

  /// Sends one packet: its timestamp, whether it starts the talk spurt, its payload.
  using SendFunction = std::function<void(uint32_t nTimestamp, bool bMarker, std::vector<uint8_t> payload)>;

  /// nPayloadType: kPayloadPcma or kPayloadPcmu.
  CRtpStream(int nPayloadType, SendFunction send);
  ~CRtpStream() override;
  CRtpStream(const CRtpStream&) = delete;
  CRtpStream& operator=(const CRtpStream&) = delete;

  /// A packet from the far end; false when it is not taken (another payload
  /// type, an empty or oversized payload, late or a duplicate).
  bool Receive(int nPayloadType, uint16_t nSequence, uint32_t nTimestamp, const uint8_t* pPayload, size_t nSize);
  /// The far end hung up (BYE): the T.30 end hears the line drop.
  void SetHungUp() { m_bHungUp = true; }

  // IFarEnd
  void ExchangeAudio(const int16_t* pSaid, int16_t* pHeard, int nSamples) override;
  bool HasHungUp() const override { return m_bHungUp; }

  int PayloadType() const { return m_nPayloadType; }
  const CCounts& Counts() const { return m_counts; }

 private:
  /// Moves the next frame out of the jitter buffer into the samples to play; false when none is due.
  bool PlayNextFrame();

  int m_nPayloadType;
  SendFunction m_send;
  jbuf* m_pJitter = nullptr;
  std::vector<uint8_t> m_encoded;
  /// Decoded samples not played yet (less than a frame but for one packet's worth).
  std::deque<int16_t> m_samples;
  uint32_t m_nTimestamp;
  bool m_bFirstSent = false;
  bool m_bPlayed = false;
  uint16_t m_nLastPlayed = 0;
  bool m_bHungUp = false;
  CCounts m_counts;
};

}  // namespace faxsvc
