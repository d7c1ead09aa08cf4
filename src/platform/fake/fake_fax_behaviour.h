// Programmable results and the call log of the fake fax object model.
//
// Members are named "Interface.member" after their raw form: methods by their
// name ("IFaxServer.Connect"), properties by get_/put_ and their name
// ("IFaxDocument.put_Body", "IFaxServer.get_Folders"). A rule may name a
// property without the prefix ("IFaxServer.Folders") to cover both access
// forms. Besides the interfaces there are "FaxServer.CreateInstance",
// "FaxDocument.CreateInstance" (the class factories),
// "IConnectionPointContainer.FindConnectionPoint", "IConnectionPoint.Advise"
// and "IConnectionPoint.Unadvise".
#pragma once

#include <deque>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/hresult.h"

/// What kind of result a member gives; it decides which rules fit it.
enum class FakeFaxMemberKind {
  kObject,   ///< an interface: may give null
  kText,     ///< a BSTR: may give a null BSTR
  kVariant,  ///< a VARIANT: may give VT_EMPTY
  kValue,    ///< a number, date, enumeration or VARIANT_BOOL
  kPut,      ///< a property write
  kMethod,   ///< a method without result
  kCreate,   ///< creation of a class: may only fail
};

/// One programmed result. The newest rule that fits a call decides it;
/// OnCall rules run in addition to whichever rule decides.
class CFakeFaxRule {
 public:
  enum Outcome { kFail, kNull, kCode, kAction };

  /// Only calls on the object with this ID, or for this ID: jobs and
  /// messages by their Id, GetJob/GetMessage by the ID asked for, collection
  /// items and devices by their 1-based position ("2"), job statuses by the
  /// job ID of their event.
  CFakeFaxRule& ForId(std::wstring strId);
  /// Only the next n calls that fit; then the rule is spent.
  CFakeFaxRule& Times(int n);

  std::string m_strMember;
  Outcome m_eOutcome = kFail;
  HRESULT m_hr = S_OK;
  bool m_bErrorInfo = false;
  std::wstring m_strDescription;
  bool m_bForId = false;
  std::wstring m_strId;
  /// Calls left; -1 for every call.
  int m_nTimes = -1;
  std::function<void()> m_action;
};

/// How one call is to end, as the behaviour table decided it.
struct CFakeFaxDecision {
  enum Outcome { kNormal, kFail, kNull, kCode };
  Outcome eOutcome = kNormal;
  HRESULT hr = S_OK;
  bool bErrorInfo = false;
  std::wstring strDescription;

  bool Failed() const { return eOutcome == kFail; }
  bool Null() const { return eOutcome == kNull; }
  /// No rule decided: the member does its work.
  bool Normal() const { return eOutcome == kNormal; }
  /// The HRESULT of a call that did its work: S_OK or the programmed code.
  HRESULT Success() const { return eOutcome == kCode ? hr : S_OK; }
};

/// One call as the fake saw it.
struct CFakeFaxCall {
  std::string strMember;
  /// The ID of the object (or of the lookup), empty for objects without one.
  std::wstring strId;
  /// The value written or the arguments passed, as text; empty when none.
  std::wstring strArgument;
};

class CFakeFaxBehaviour {
 public:
  /// Every later call of member fails with hr (negative) and no error
  /// information; the thread's error information is cleared.
  CFakeFaxRule& Fail(std::string_view member, HRESULT hr);
  /// Every later call of member fails with hr (negative), leaving error
  /// information with this description through SetErrorInfo.
  CFakeFaxRule& Fail(std::string_view member, HRESULT hr, std::wstring_view description);
  /// An interface, BSTR or VARIANT result comes back null (VT_EMPTY) with
  /// S_OK, and the member does nothing else, as a call the fax service answers
  /// with a null value: a lookup finds nothing, ConnectedSubmit queues no job.
  CFakeFaxRule& ReturnNull(std::string_view member);
  /// The member does nothing and returns hr (not negative, S_FALSE for
  /// instance) with an empty result, as the fax service answers a call it
  /// was told to pass over: Cancel leaves the job, Save saves nothing.
  CFakeFaxRule& ReturnCode(std::string_view member, HRESULT hr);
  /// Runs action at the start of every call of member, before its result is
  /// decided; the action may change the fake's state or its rules.
  CFakeFaxRule& OnCall(std::string_view member, std::function<void()> action);
  /// Removes every rule.
  void ClearRules();

  /// The objects of interfaceName (as "IFaxServer") answer S_FALSE to
  /// ISupportErrorInfo::InterfaceSupportsErrorInfo, so the error information
  /// they leave must not reach a _com_error.
  void DenyErrorInfo(std::string_view interfaceName);
  bool SupportsErrorInfo(std::string_view interfaceName) const;

  /// Every call so far, in order.
  const std::vector<CFakeFaxCall>& Calls() const { return m_calls; }
  /// The members called, in order, of those whose name starts with prefix.
  std::vector<std::string> CallNames(std::string_view prefix = {}) const;
  /// Calls that a rule naming member would fit (any ID).
  int CountCalls(std::string_view member) const;
  void ClearCalls() { m_calls.clear(); }

  /// For the fake objects: logs a call, runs its actions and decides its end.
  CFakeFaxDecision Begin(std::string_view call, std::wstring_view id, std::wstring argument);
  /// For the fake objects: logs a call that ends before any rule has its say,
  /// as one the fax proxies refuse without asking the service.
  void Record(std::string_view call, std::wstring_view id, std::wstring argument);

  /// The kind of a call name (as logged), or false for a name the fake does
  /// not have.
  static bool FindMember(std::string_view call, FakeFaxMemberKind* peKind);

 private:
  CFakeFaxRule& AddRule(std::string_view member, CFakeFaxRule::Outcome eOutcome, HRESULT hr);
  static bool Fits(const CFakeFaxRule& rule, std::string_view call, std::wstring_view id);

  // A deque keeps the references handed out valid while rules are added.
  std::deque<CFakeFaxRule> m_rules;
  std::set<std::string, std::less<>> m_setNoErrorInfo;
  std::vector<CFakeFaxCall> m_calls;
};

/// True when a rule naming member fits the call name call: the same name, or
/// the call's property name without its get_/put_ prefix.
bool FakeFaxMemberMatches(std::string_view member, std::string_view call);
