// The T.38 media of a network call: the IFP packets of the T.30 end's T.38
// terminal go out in UDPTL datagrams with redundancy, and the far end's
// datagrams come back through UDPTL's reordering into the terminal. Nothing
// here knows sockets: the network line hands datagrams in and takes them out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "faxsvc/line/fax_transfer.h"
#include "faxsvc/network/udptl.h"

namespace faxsvc {

class CT38Stream : public IFarEnd, public IIfpLink {
 public:
  /// Packets each datagram repeats after its own (the T38FaxUdpEC redundancy
  /// the line offers): three losses in a row cost nothing.
  static constexpr int kRedundancy = 3;
  /// Packets that wait for the terminal at most; it takes them every 20 ms.
  static constexpr size_t kMaxWaiting = 512;

  struct CCounts {
    uint64_t m_nSent = 0;
    uint64_t m_nReceived = 0;
    uint64_t m_nRecovered = 0;
    uint64_t m_nLost = 0;
    uint64_t m_nLate = 0;
  };

  using SendFunction = std::function<void(std::vector<uint8_t> datagram)>;

  explicit CT38Stream(SendFunction send) : m_send(std::move(send)), m_encoder(kRedundancy) {}

  /// A datagram from the far end.
  void Receive(const uint8_t* pData, size_t nSize);
  /// The far end hung up (BYE): the T.30 end hears the line drop.
  void SetHungUp() { m_bHungUp = true; }
  CCounts Counts() const;

  // IFarEnd: no audio moves on a T.38 call.
  void ExchangeAudio(const int16_t* pSaid, int16_t* pHeard, int nSamples) override;
  bool HasHungUp() const override { return m_bHungUp; }
  IIfpLink* IfpLink() override { return this; }

  // IIfpLink
  void SendIfp(const uint8_t* pPacket, size_t nSize, int nCount) override;
  bool TakeIfp(std::vector<uint8_t>& packet, uint16_t& nSequence) override;

 private:
  SendFunction m_send;
  CUdptlEncoder m_encoder;
  CUdptlReceiver m_receiver;
  std::deque<CIfpPacket> m_waiting;
  uint64_t m_nSent = 0;
  uint64_t m_nDropped = 0;
  bool m_bHungUp = false;
};

}  // namespace faxsvc
