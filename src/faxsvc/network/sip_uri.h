// SIP addresses as the network line reads them, with libre's parser: the
// URIs of routes and registrations, and peers as the agent compares them.
#pragma once

#include <cstdint>
#include <string>

#include "faxsvc/network/sip_registration.h"

struct pl;
struct sa;

namespace faxsvc {

/// The peer's address as the agent compares it ("127.0.0.1:5060", "[::1]:5060");
/// false when the host is no numeric address.
bool CanonicalPeer(const std::string& strHost, uint16_t nPort, std::string& strPeer);

/// Checks a SIP URI ("sip:2@127.0.0.1:5062") with libre's parser and gives
/// the peer it reaches (the port defaults to 5060); false with strError.
bool ParseSipTarget(const std::string& strUri, std::string& strPeer, std::string& strError);

/// Checks `--register sip:USER@HOST[:PORT]` (a numeric host) with libre's
/// parser and fills the config's AOR, user and registrar; false with strError.
bool ParseSipRegistration(const std::string& strAor, CSipRegistrationConfig& config, std::string& strError);

/// libre's text and addresses as strings ("127.0.0.1:5060").
std::string PlText(const pl& text);
std::string AddressText(const sa& address);

}  // namespace faxsvc
