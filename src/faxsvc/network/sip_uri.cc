/*
 * Turns SIP URIs and addresses into one canonical text form through libre's parser. Both public
 * parsers go through DecodeUserUri, which reports only the kind of fault, so each can word its own
 * error. Hosts must be numeric: they go through sa_set_str, and no name is looked up.
 */
#include "faxsvc/network/sip_uri.h"

#include <re.h>

namespace faxsvc {

// A pl is a pointer and a length without a terminating zero, and its pointer may be null, which
// std::string must not be given.
std::string PlText(const pl& text) { return std::string(text.p != nullptr ? text.p : "", text.l); }

std::string AddressText(const sa& address) {
  char sz[64];
  // The longest plain IPv6 form, 39 characters in brackets with ":65535", takes 47 characters and
  // fits.
  if (re_snprintf(sz, sizeof sz, "%J", &address) < 0) return "?";
  return sz;
}

// Going through sa gives different spellings of one address the same text, so peers can be
// compared as strings. strPeer is left alone on failure.
bool CanonicalPeer(const std::string& strHost, uint16_t nPort, std::string& strPeer) {
  sa address;
  if (sa_set_str(&address, strHost.c_str(), nPort) != 0) return false;
  strPeer = AddressText(address);
  return true;
}

namespace {

enum class EUriFault { kNone, kShape, kHost };

// A sip: URI with a user, read by libre: its user, and the peer it reaches
// (port 5060 when it names none).
EUriFault DecodeUserUri(const std::string& strUri, std::string& strUser, std::string& strPeer) {
  uri parsed{};
  pl text;
  pl_set_str(&text, strUri.c_str());
  if (uri_decode(&parsed, &text) != 0 || pl_strcasecmp(&parsed.scheme, "sip") != 0 || !pl_isset(&parsed.user))
    return EUriFault::kShape;
  if (!CanonicalPeer(PlText(parsed.host), parsed.port != 0 ? parsed.port : 5060, strPeer)) return EUriFault::kHost;
  strUser = PlText(parsed.user);
  return EUriFault::kNone;
}

}  // namespace

// The URI must have a user, but only the peer is handed back.
bool ParseSipTarget(const std::string& strUri, std::string& strPeer, std::string& strError) {
  std::string strUser;
  const EUriFault eFault = DecodeUserUri(strUri, strUser, strPeer);
  if (eFault == EUriFault::kShape) strError = "bad SIP URI \"" + strUri + "\" (sip:{number}@HOST[:PORT])";
  else if (eFault == EUriFault::kHost) strError = "the host of \"" + strUri + "\" is no numeric address";
  return eFault == EUriFault::kNone;
}

bool ParseSipRegistration(const std::string& strAor, CSipRegistrationConfig& config, std::string& strError) {
  const EUriFault eFault = DecodeUserUri(strAor, config.m_strUser, config.m_strRegistrarPeer);
  if (eFault == EUriFault::kShape) strError = "bad --register \"" + strAor + "\" (sip:USER@REGISTRAR[:PORT])";
  else if (eFault == EUriFault::kHost) strError = "the registrar of \"" + strAor + "\" is no numeric address";
  // Up to here a fault has left the config as it was.
  if (eFault != EUriFault::kNone) return false;
  config.m_strAor = strAor;
  config.m_strRegistrarUri = "sip:" + config.m_strRegistrarPeer;
  return true;
}

}  // namespace faxsvc
