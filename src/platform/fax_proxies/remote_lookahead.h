// Which lookup a program makes after which: a status table looks each ID up
// in Sent Items and then, under the same ID, in the Outbox. Once a connection
// has seen one lookup follow another with the same ID, it sends the second
// ahead with the first, so that it costs no round trip of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "service_protocol/protocol.h"

/// Learns from the lookups of one connection on the folders it delivered.
/// A guess that was not used (the next guess came first) is forgotten until
/// the two lookups follow each other again.
class CRemoteLookahead {
 public:
  /// A lookup to send ahead of a call.
  struct CGuess {
    uint32_t nHandle = 0;
    std::string strMember;
    std::string strId;
  };
  /// Notes a lookup (a read of IsAheadMember with one text) on a folder the
  /// connection delivered; true with *pGuess when one should go ahead with it.
  bool Lookup(uint32_t nHandle, const std::string& strMember, const std::string& strId, CGuess* pGuess);
  /// A guess was sent ahead.
  void Sent() { m_nSinceSent = 0; }
  /// The guess before is still unused. It has missed once kDistance lookups
  /// came after it (the pattern is then forgotten); true then.
  bool Missed() {
    if (m_nSinceSent < kDistance) return false;
    m_bKnown = false;
    return true;
  }
  void Reset() { *this = CRemoteLookahead(); }

  /// Whether a call is a lookup Lookup takes: a read of a lookup member with one text.
  static bool IsLookup(service_protocol::EInvokeKind eKind, const std::string& strMember,
                       const std::vector<service_protocol::CValue>& args);

 private:
  struct CSeen {
    uint32_t nHandle = 0;
    std::string strMember;
    std::string strId;
  };
  /// How far back a lookup under the same ID still counts as the one before.
  static constexpr size_t kDistance = 2;

  std::vector<CSeen> m_recent;
  bool m_bKnown = false;
  size_t m_nSinceSent = 0;
  CSeen m_from;
  CSeen m_to;
};
