// The network line: calls between this service and other SIP peers, each an
// audio call whose T.30 modem signals travel as G.711 over RTP, switched to
// T.38 by re-INVITE when both ends take it (the answering side offers, as
// fax gateways do; the session of the local end then starts again over
// T.38, still at its start: the re-INVITE takes milliseconds, the audio's
// handshake seconds). A dialled
// number that no local device has goes out by the route with the longest
// prefix that matches it; an INVITE for a local number rings that device,
// which answers by its rules. Only peers a route names, and the registrar,
// may call in, and no call is passed on from one peer to another.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "faxsvc/line/t30_transfer.h"
#include "faxsvc/line/virtual_line.h"
#include "faxsvc/network/rtp_stream.h"
#include "faxsvc/network/sip_agent.h"
#include "faxsvc/records/fax_device.h"
#include "faxsvc/time/clock.h"
#include "faxsvc/time/service_timing.h"

namespace faxsvc {

/// What a call's media may be: G.711 only, T.38 only (a call whose far end
/// refuses it is hung up), or T.38 with G.711 when it is refused.
enum class ENetworkMedia { kG711, kT38, kBoth };

/// "g711", "t38", "both".
const char* NetworkMediaName(ENetworkMedia eMedia);
/// Reads one of those names; false with strError.
bool ParseNetworkMedia(const std::string& strText, ENetworkMedia& eMedia, std::string& strError);

struct CSipRoute {
  /// Dialled numbers that start with it take the route.
  std::string m_strPrefix;
  /// "sip:{number}@HOST[:PORT]": {number} is the dialled number.
  std::string m_strTarget;
  /// The peer the route reaches, as the agent compares addresses.
  std::string m_strPeer;
  ENetworkMedia m_eMedia = ENetworkMedia::kBoth;
};

/// "ADDRESS:PORT", "[IPV6]:PORT" or "PORT" (on 127.0.0.1) as `run --sip` takes it; false with strError.
bool ParseSipListen(const std::string& strText, std::string& strAddress, uint16_t& nPort, std::string& strError);

class CSipLine : public IOutsideLine, public ICallObserver {
 public:
  /// Routes at most; a dial plan of a lab fits.
  static constexpr size_t kMaxRoutes = 100;
  /// The media of one call, which the transfer of its local end shares.
  struct CCallMedia;

  CSipLine(CClock& clock, CVirtualLine& line, const CDeviceList& devices, const CServiceTiming& timing);
  ~CSipLine() override;
  CSipLine(const CSipLine&) = delete;
  CSipLine& operator=(const CSipLine&) = delete;

  /// Before Start: register with the registrar, which may then call in too.
  void SetRegistration(CSipRegistrationConfig config);
  /// Listens for SIP at the address ("ADDRESS:PORT"); false with strError.
  bool Start(const std::string& strListen, std::string& strError);
  /// Ends every network call and the agent's thread.
  void Stop();
  /// Readable while the agent has news; the loop then calls OnEvents.
  int EventFd() const { return m_agent.EventFd(); }
  void OnEvents();

  /// The media of the calls that come in (`run --sip ... --media`).
  void SetIncomingMedia(ENetworkMedia eMedia) { m_eIncomingMedia = eMedia; }
  /// Adds or replaces the route of the prefix; false with strError.
  bool SetRoute(const std::string& strPrefix, const std::string& strTarget, ENetworkMedia eMedia,
                std::string& strError);
  bool RemoveRoute(const std::string& strPrefix);
  void ClearRoutes();
  const std::vector<CSipRoute>& RouteList() const { return m_routes; }
  /// The SIP part of the status report: where it listens, the routes, each network call.
  std::string StatusText() const;

  // IOutsideLine
  bool Routes(const std::string& strNumber) const override { return FindRoute(strNumber) != nullptr; }
  void Dial(uint64_t nCallId, const CCallRequest& request) override;
  void Release(uint64_t nCallId) override;

  // ICallObserver: the calls that came in, as the local device took them.
  void OnCallIdentified(uint64_t, const std::string&) override {}
  void OnCallPage(uint64_t, int) override {}
  void OnCallEnded(uint64_t nCallId, const CCallResult& result) override;

 private:
  struct CNetworkCall;

  const CSipRoute* FindRoute(const std::string& strNumber) const;
  void Incoming(const CSipEvent& event);
  void Answered(CNetworkCall& call, int nPayloadType);
  void Ended(CNetworkCall& call, const CSipEvent& event);
  /// Both ends agreed on T.38: the call's local end goes on over UDPTL.
  void SwitchToT38(CNetworkCall& call);
  void T38Refused(CNetworkCall& call, int nStatus);
  /// The transfer that runs the local end of a connected call.
  std::unique_ptr<IFaxTransfer> MakeTransfer(CNetworkCall& call, ETransferSide eOwnSide);
  void Forget(uint64_t nDialog);
  CNetworkCall* FindByLineCall(uint64_t nCallId);
  void UpdateAllowedPeers();

  CClock& m_clock;
  CVirtualLine& m_line;
  const CDeviceList& m_devices;
  const CServiceTiming& m_timing;
  /// Moves the audio of the network calls; outlives their transfers.
  CAudioPump m_pump;
  CSipAgent m_agent;
  bool m_bStarted = false;
  /// The registrar's address, a peer allowed to call in ("" without one).
  std::string m_strRegistrarPeer;
  ENetworkMedia m_eIncomingMedia = ENetworkMedia::kBoth;
  std::vector<CSipRoute> m_routes;
  /// By dialog.
  std::map<uint64_t, std::unique_ptr<CNetworkCall>> m_calls;
};

}  // namespace faxsvc
