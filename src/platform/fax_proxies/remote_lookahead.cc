/*
 * Learns from lookups that share an ID which one follows which, and when the first of a learnt
 * pair comes again, gives the second with the new ID.
 */
#include "platform/fax_proxies/remote_lookahead.h"

bool CRemoteLookahead::IsLookup(service_protocol::EInvokeKind eKind, const std::string& strMember,
                                const std::vector<service_protocol::CValue>& args) {
  return eKind == service_protocol::EInvokeKind::kGet && service_protocol::IsAheadMember(strMember) && args.size() == 1 &&
         args[0].Type() == service_protocol::EValueType::kString;
}

bool CRemoteLookahead::Lookup(uint32_t nHandle, const std::string& strMember, const std::string& strId,
                              CGuess* pGuess) {
  ++m_nSinceSent;
  for (const CSeen& seen : m_recent) {
    // Repeating the same lookup teaches nothing; only another handle or member makes a pair.
    if (seen.strId != strId || (seen.nHandle == nHandle && seen.strMember == strMember)) continue;
    m_bKnown = true;
    m_from = seen;
    m_to = CSeen{nHandle, strMember, strId};
  }
  m_recent.push_back(CSeen{nHandle, strMember, strId});
  // With two kept, GetMessage a1, GetMessage h1, GetJob a1 still pairs first and third.
  if (m_recent.size() > kDistance) m_recent.erase(m_recent.begin());
  if (!m_bKnown || nHandle != m_from.nHandle || strMember != m_from.strMember) return false;
  pGuess->nHandle = m_to.nHandle;
  pGuess->strMember = m_to.strMember;
  pGuess->strId = strId;
  return true;
}
