/*
 * Lets tests script how the fake fax objects answer and records the calls made on them. Rules are
 * checked against a table of member names when they are added, then kept in m_rules in order of
 * addition. Begin ties it together for each call: it logs the call, runs the fitting actions, and
 * returns the decision of the newest other rule that fits. The log in m_calls is what CallNames
 * and CountCalls read afterwards.
 */
#include "platform/fake/fake_fax_behaviour.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <type_traits>

#include "platform/fax_interfaces/faxcomex.h"

namespace {

struct FakeFaxMember {
  const char* pszCall;
  FakeFaxMemberKind eKind;
};

constexpr FakeFaxMemberKind KindOfValue(bool bText) {
  return bText ? FakeFaxMemberKind::kText : FakeFaxMemberKind::kValue;
}
constexpr FakeFaxMemberKind KindOfResult(bool bVariant) {
  return bVariant ? FakeFaxMemberKind::kVariant : FakeFaxMemberKind::kObject;
}

// The name a member is logged by: properties by get_ and their name, methods by theirs.
#define FAKE_FAX_CALL_get(Interface, Name) #Interface ".get_" #Name
// FAX_OBJECT pastes its Form argument onto FAKE_FAX_CALL_, so a form other than get or call fails
// to compile.
#define FAKE_FAX_CALL_call(Interface, Name) #Interface "." #Name

// Every member the fake objects answer, under the name they log it by: those
// of the interfaces' lists, then the class factories and the connection point.
constexpr FakeFaxMember kMembers[] = {
#define FAX_PROPERTY(Interface, Name, Type, Access)                   \
  {#Interface ".get_" #Name, KindOfValue(std::is_same_v<Type, BSTR>)}, \
  FAX_WHEN_WRITABLE_##Access({#Interface ".put_" #Name, FakeFaxMemberKind::kPut}, )
#define FAX_OBJECT(Interface, Name, Result, Form, ...) \
  {FAKE_FAX_CALL_##Form(Interface, Name), KindOfResult(std::is_same_v<Result, VARIANT>)},
#define FAX_METHOD(Interface, Name, ...) {#Interface "." #Name, FakeFaxMemberKind::kMethod},
#include "service_protocol/fax_members/fax_interfaces.def"
    {"FaxServer.CreateInstance", FakeFaxMemberKind::kCreate},
    {"FaxDocument.CreateInstance", FakeFaxMemberKind::kCreate},
    {"IConnectionPointContainer.FindConnectionPoint", FakeFaxMemberKind::kObject},
    {"IConnectionPoint.Advise", FakeFaxMemberKind::kMethod},
    {"IConnectionPoint.Unadvise", FakeFaxMemberKind::kMethod},
};

// Gives "Name" for "X.get_Name" or "X.put_Name", and an empty view for a method or a name without
// a dot. The result points into call and lives no longer than that text.
std::string_view PropertyName(std::string_view call) {
  size_t nDot = call.find('.');
  if (nDot == std::string_view::npos) return {};
  std::string_view member = call.substr(nDot + 1);
  if (member.starts_with("get_") || member.starts_with("put_")) return member.substr(4);
  return {};
}

bool AllowsNull(FakeFaxMemberKind eKind) {
  return eKind == FakeFaxMemberKind::kObject || eKind == FakeFaxMemberKind::kText ||
         eKind == FakeFaxMemberKind::kVariant;
}

}  // namespace

// A member matches its exact logged name, or a property named without prefix, which covers reading
// and writing. For "X.Name" against "X.get_Name", nDot is 1 and the property has 4 characters, so
// the member must have 1 + 1 + 4 = 6.
bool FakeFaxMemberMatches(std::string_view member, std::string_view call) {
  if (member == call) return true;
  std::string_view property = PropertyName(call);
  if (property.empty()) return false;
  size_t nDot = call.find('.');
  // The length is compared first, so the substr calls on member cannot start past its end and
  // throw.
  return member.size() == nDot + 1 + property.size() &&
         member.substr(0, nDot + 1) == call.substr(0, nDot + 1) &&
         member.substr(nDot + 1) == property;
}

CFakeFaxRule& CFakeFaxRule::ForId(std::wstring strId) {
  // A separate flag lets an empty ID be a real filter, distinct from having no filter.
  m_bForId = true;
  m_strId = std::move(strId);
  return *this;
}

CFakeFaxRule& CFakeFaxRule::Times(int n) {
  // Begin decrements only positive counts and Fits rejects only zero, so a negative count would
  // never run out. It becomes 0 instead, which switches the rule off.
  m_nTimes = n < 0 ? 0 : n;
  return *this;
}

// Takes exact logged names only; the short property form is not found here.
bool CFakeFaxBehaviour::FindMember(std::string_view call, FakeFaxMemberKind* peKind) {
  for (const FakeFaxMember& m : kMembers) {
    if (call == m.pszCall) {
      if (peKind != nullptr) *peKind = m.eKind;
      return true;
    }
  }
  return false;
}

CFakeFaxRule& CFakeFaxBehaviour::AddRule(std::string_view member, CFakeFaxRule::Outcome eOutcome,
                                         HRESULT hr) {
  // A misspelt member would make a rule that never fires and a test that
  // passes for the wrong reason, so names are checked here.
  bool bKnown = false;
  // Every matching entry is checked, not just the first. A writable property named without prefix
  // also matches its put_ entry, which cannot return null, so a null rule for it has to name get_
  // explicitly.
  for (const FakeFaxMember& m : kMembers) {
    if (!FakeFaxMemberMatches(member, m.pszCall)) continue;
    bKnown = true;
    if (eOutcome == CFakeFaxRule::kNull && !AllowsNull(m.eKind))
      throw std::invalid_argument("fake fax: " + std::string(m.pszCall) + " cannot return null");
    if (eOutcome == CFakeFaxRule::kCode && m.eKind == FakeFaxMemberKind::kCreate)
      throw std::invalid_argument("fake fax: " + std::string(m.pszCall) + " can only fail");
  }
  if (!bKnown) throw std::invalid_argument("fake fax: no member " + std::string(member));
  if (eOutcome == CFakeFaxRule::kFail && !FAILED(hr))
    throw std::invalid_argument("fake fax: a failure needs a negative HRESULT");
  if (eOutcome == CFakeFaxRule::kCode && FAILED(hr))
    throw std::invalid_argument("fake fax: a returned code must be a success code");

  // Reached only after all checks, so a rejected rule leaves m_rules as it was. The returned
  // reference points into m_rules, for chaining ForId and Times, and must not be used after
  // ClearRules.
  CFakeFaxRule& rule = m_rules.emplace_back();
  rule.m_strMember = std::string(member);
  rule.m_eOutcome = eOutcome;
  rule.m_hr = hr;
  return rule;
}

CFakeFaxRule& CFakeFaxBehaviour::Fail(std::string_view member, HRESULT hr) {
  return AddRule(member, CFakeFaxRule::kFail, hr);
}

CFakeFaxRule& CFakeFaxBehaviour::Fail(std::string_view member, HRESULT hr,
                                      std::wstring_view description) {
  CFakeFaxRule& rule = AddRule(member, CFakeFaxRule::kFail, hr);
  // Set apart from the text, so an empty description still asks for error information.
  rule.m_bErrorInfo = true;
  rule.m_strDescription = std::wstring(description);
  return rule;
}

CFakeFaxRule& CFakeFaxBehaviour::ReturnNull(std::string_view member) {
  return AddRule(member, CFakeFaxRule::kNull, S_OK);
}

CFakeFaxRule& CFakeFaxBehaviour::ReturnCode(std::string_view member, HRESULT hr) {
  return AddRule(member, CFakeFaxRule::kCode, hr);
}

// An action does not settle the call's result; another rule for the same member still can.
CFakeFaxRule& CFakeFaxBehaviour::OnCall(std::string_view member, std::function<void()> action) {
  CFakeFaxRule& rule = AddRule(member, CFakeFaxRule::kAction, S_OK);
  rule.m_action = std::move(action);
  return rule;
}

// The call log and the interfaces denied error information stay as they are.
void CFakeFaxBehaviour::ClearRules() { m_rules.clear(); }

void CFakeFaxBehaviour::DenyErrorInfo(std::string_view interfaceName) {
  m_setNoErrorInfo.insert(std::string(interfaceName));
}

bool CFakeFaxBehaviour::SupportsErrorInfo(std::string_view interfaceName) const {
  return m_setNoErrorInfo.find(interfaceName) == m_setNoErrorInfo.end();
}

// The prefix is compared as plain text, so "X.Name" does not find "X.get_Name". An empty prefix
// gives the whole log in call order.
std::vector<std::string> CFakeFaxBehaviour::CallNames(std::string_view prefix) const {
  std::vector<std::string> names;
  for (const CFakeFaxCall& call : m_calls)
    if (std::string_view(call.strMember).starts_with(prefix)) names.push_back(call.strMember);
  return names;
}

// Uses the rules' matching, so a property named without prefix counts reads and writes together.
int CFakeFaxBehaviour::CountCalls(std::string_view member) const {
  return static_cast<int>(std::count_if(m_calls.begin(), m_calls.end(), [&](const CFakeFaxCall& c) {
    return FakeFaxMemberMatches(member, c.strMember);
  }));
}

bool CFakeFaxBehaviour::Fits(const CFakeFaxRule& rule, std::string_view call,
                             std::wstring_view id) {
  if (rule.m_nTimes == 0) return false;
  if (rule.m_bForId && rule.m_strId != id) return false;
  return FakeFaxMemberMatches(rule.m_strMember, call);
}

void CFakeFaxBehaviour::Record(std::string_view call, std::wstring_view id,
                               std::wstring argument) {
  if (!FindMember(call, nullptr)) {
    // A fake object logging a name outside the table is a bug of the fake.
    std::fprintf(stderr, "fake fax: call of unlisted member %.*s\n", static_cast<int>(call.size()),
                 call.data());
    std::abort();
  }
  m_calls.push_back({std::string(call), std::wstring(id), std::move(argument)});
}

CFakeFaxDecision CFakeFaxBehaviour::Begin(std::string_view call, std::wstring_view id,
                                          std::wstring argument) {
  // Logged before anything else, so an action already finds the current call in the log.
  Record(call, id, std::move(argument));

  // Actions may add or clear rules, so they are collected before any runs.
  std::vector<std::function<void()>> actions;
  for (CFakeFaxRule& rule : m_rules) {
    if (rule.m_eOutcome != CFakeFaxRule::kAction || !Fits(rule, call, id)) continue;
    // Used up before the action runs, so with Times(1) an action that calls the same member again
    // does not trigger itself.
    if (rule.m_nTimes > 0) --rule.m_nTimes;
    actions.push_back(rule.m_action);
  }
  // Actions run in the order they were added. The decision is made afterwards, so a rule added by
  // an action can already decide this call.
  for (const std::function<void()>& action : actions) action();

  CFakeFaxDecision decision;
  // Searched newest first, so a later rule overrides an earlier one until it is used up. With a
  // lasting ReturnCode followed by a Fail limited by Times(1), the first call fails and the second
  // gets the code.
  for (auto it = m_rules.rbegin(); it != m_rules.rend(); ++it) {
    CFakeFaxRule& rule = *it;
    if (rule.m_eOutcome == CFakeFaxRule::kAction || !Fits(rule, call, id)) continue;
    // Only the deciding rule is charged; older rules that would also fit keep their counts.
    if (rule.m_nTimes > 0) --rule.m_nTimes;
    switch (rule.m_eOutcome) {
      case CFakeFaxRule::kFail:
        decision.eOutcome = CFakeFaxDecision::kFail;
        break;
      case CFakeFaxRule::kNull:
        decision.eOutcome = CFakeFaxDecision::kNull;
        break;
      // Actions were skipped above, so of the outcomes the adding methods set, only kCode arrives
      // here.
      default:
        decision.eOutcome = CFakeFaxDecision::kCode;
        break;
    }
    decision.hr = rule.m_hr;
    decision.bErrorInfo = rule.m_bErrorInfo;
    decision.strDescription = rule.m_strDescription;
    break;
  }
  return decision;
}
