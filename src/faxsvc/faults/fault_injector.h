// Faults on purpose: the next calls of a member (optionally for one ID) fail
// with a chosen HRESULT and description, return a null object, or return a
// success code other than S_OK. Every error path of a client can be reached
// this way against the real service.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "service_protocol/protocol.h"
#include "faxsvc/faults/fault_page.h"

namespace faxsvc {

using namespace service_protocol;

enum class EFaultKind {
  kFail,   ///< the call fails with m_hr and m_strDescription
  kNull,   ///< the call succeeds and returns nothing (a null object, a null string)
  kFalse,  ///< the call does nothing and returns S_FALSE
};

struct CFaultRule {
  /// "Cancel", or with its object class "OutgoingJob.Cancel" (a "Fax" or
  /// "IFax" prefix of the class is allowed).
  std::string m_strMember;
  /// Only calls on the object with this ID, or with this ID as an argument; empty: any.
  std::string m_strId;
  /// 0: any call; else only property reads or only writes.
  int m_nInvokeKind = 0;
  /// Calls the rule still applies to; 0: every call until the rules are cleared.
  int m_nCount = 1;
  EFaultKind m_eKind = EFaultKind::kFail;
  int32_t m_hr = 0;
  std::string m_strDescription;
};

class CFaultInjector {
 public:
  /// Checks the member text; false with strError for an empty or malformed one.
  bool Add(const CFaultRule& rule, std::string& strError);
  void Clear() {
    m_rules.clear();
    Publish();
  }
  const std::vector<CFaultRule>& Rules() const { return m_rules; }

  /// Finds the first rule that matches the call, counts it down and copies it
  /// to fault. strClass is the object's class without prefix ("OutgoingJob").
  bool Take(const std::string& strClass, const std::string& strMember, EInvokeKind eKind,
            const std::string& strObjectId, const std::vector<CValue>& args, CFaultRule& fault);

  /// Whether some rule would match such a call on the object, without counting it down.
  bool Matches(const std::string& strClass, const std::string& strMember, EInvokeKind eKind,
               const std::string& strObjectId) const;

  /// One line per rule, for the status report.
  std::string Describe() const;

  /// The Outbox settings the page shows its readers (fault_page.h).
  void PublishOutboxSettings(int32_t nRetries, int32_t nRetryDelay) {
    m_page.PublishOutboxSettings(nRetries, nRetryDelay);
  }
  /// The fault page for a connection (fault_page.h); invalid when there is none.
  CUniqueFd PageFd() { return m_page.ClientFd(static_cast<uint32_t>(m_rules.size())); }

 private:
  void Publish() { m_page.Publish(static_cast<uint32_t>(m_rules.size())); }

  std::vector<CFaultRule> m_rules;
  CFaultPage m_page;
};

/// One rule in words: "OutgoingJob.Cancel for 1a2b: fail 0x80041B61 \"gone\", 1 more".
std::string DescribeFault(const CFaultRule& rule);

/// The class part of a rule or object name without "IFax" or "Fax" in front.
std::string NormalizeClassName(const std::string& strClass);

}  // namespace faxsvc
