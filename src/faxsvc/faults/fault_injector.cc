/*
 * Holds fault rules in the order they were added and decides whether one applies to a call. Add
 * checks a rule and appends it, Take hands out the earliest match and uses it up, and Matches
 * answers beforehand without the arguments, so it leans towards yes. Each change in the number of
 * rules is passed on through Publish.
 */
#include "faxsvc/faults/fault_injector.h"

#include <cstdio>
#include <strings.h>

namespace faxsvc {

// Case counts, and at most one prefix goes: "IFaxOutgoingJob" and "FaxOutgoingJob" both become
// "OutgoingJob".
std::string NormalizeClassName(const std::string& strClass) {
  if (strClass.rfind("IFax", 0) == 0) return strClass.substr(4);
  if (strClass.rfind("Fax", 0) == 0) return strClass.substr(3);
  return strClass;
}

bool CFaultInjector::Add(const CFaultRule& rule, std::string& strError) {
  const std::string& strMember = rule.m_strMember;
  size_t nDot = strMember.find('.');
  // Without a dot nDot is npos, so nDot + 1 wraps to 0, which equals the size only for an empty
  // text, and that is refused already.
  if (strMember.empty() || nDot == 0 || nDot + 1 == strMember.size() ||
      (nDot != std::string::npos && strMember.find('.', nDot + 1) != std::string::npos)) {
    strError = "bad member \"" + strMember + "\" (Member or Class.Member)";
    return false;
  }
  if (rule.m_nCount < 0) {
    strError = "the count must not be negative";
    return false;
  }
  CFaultRule stored = rule;
  // Take compares class names exactly, so the prefix has to go before the rule is stored.
  if (nDot != std::string::npos)
    stored.m_strMember = NormalizeClassName(strMember.substr(0, nDot)) + "." + strMember.substr(nDot + 1);
  m_rules.push_back(stored);
  Publish();
  return true;
}

bool CFaultInjector::Take(const std::string& strClass, const std::string& strMember, EInvokeKind eKind,
                          const std::string& strObjectId, const std::vector<CValue>& args, CFaultRule& fault) {
  for (auto it = m_rules.begin(); it != m_rules.end(); ++it) {
    const CFaultRule& rule = *it;
    if (rule.m_strMember != strMember && rule.m_strMember != strClass + "." + strMember) continue;
    if (rule.m_nInvokeKind != 0 && rule.m_nInvokeKind != static_cast<int>(eKind)) continue;
    if (!rule.m_strId.empty()) {
      bool bMatch = strcasecmp(rule.m_strId.c_str(), strObjectId.c_str()) == 0;
      for (const CValue& arg : args)
        if (!bMatch && arg.Type() == EValueType::kString && strcasecmp(rule.m_strId.c_str(), arg.AsString().c_str()) == 0)
          bMatch = true;
      if (!bMatch) continue;
    }
    // Copied before the countdown, because erase invalidates rule. A rule with count 2 is handed
    // out with 2, then with 1, and is then gone.
    fault = rule;
    // A count of 0 fails the first test, so such a rule stays until Clear.
    if (rule.m_nCount > 0 && --it->m_nCount == 0) {
      m_rules.erase(it);
      Publish();
    }
    return true;
  }
  return false;
}

// The member and kind tests must stay the same as in Take, or this could say no to a call that
// Take would hit.
bool CFaultInjector::Matches(const std::string& strClass, const std::string& strMember, EInvokeKind eKind,
                             const std::string& strObjectId) const {
  for (const CFaultRule& rule : m_rules) {
    if (rule.m_strMember != strMember && rule.m_strMember != strClass + "." + strMember) continue;
    if (rule.m_nInvokeKind != 0 && rule.m_nInvokeKind != static_cast<int>(eKind)) continue;
    // A rule for one ID may name any argument too; it could match any call then.
    if (!rule.m_strId.empty() && !strObjectId.empty() && strcasecmp(rule.m_strId.c_str(), strObjectId.c_str()) != 0)
      continue;
    return true;
  }
  return false;
}

std::string DescribeFault(const CFaultRule& rule) {
  std::string str = rule.m_strMember;
  if (rule.m_nInvokeKind == static_cast<int>(EInvokeKind::kGet)) str += " (read)";
  if (rule.m_nInvokeKind == static_cast<int>(EInvokeKind::kPut)) str += " (write)";
  if (!rule.m_strId.empty()) str += " for " + rule.m_strId;
  str += ": ";
  switch (rule.m_eKind) {
    case EFaultKind::kFail: {
      char sz[16];
      // Ten characters and the terminator fit; the cast is there because %X takes an unsigned
      // value.
      std::snprintf(sz, sizeof sz, "0x%08X", static_cast<unsigned>(rule.m_hr));
      str += std::string("fail ") + sz;
      if (!rule.m_strDescription.empty()) str += " \"" + rule.m_strDescription + "\"";
      break;
    }
    case EFaultKind::kNull: str += "null"; break;
    case EFaultKind::kFalse: str += "S_FALSE"; break;
  }
  return str + (rule.m_nCount == 0 ? ", every call" : ", " + std::to_string(rule.m_nCount) + " more");
}

std::string CFaultInjector::Describe() const {
  std::string str;
  for (const CFaultRule& rule : m_rules) str += "  " + DescribeFault(rule) + "\n";
  return str;
}

}  // namespace faxsvc
