#include "platform/fake/fake_fax_behaviour.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

struct FakeFaxMember {
  const char* pszCall;
  FakeFaxMemberKind eKind;
};

// Every member the fake objects answer, under the name they log it by.
constexpr FakeFaxMember kMembers[] = {
    {"IFaxJobStatus.get_Status", FakeFaxMemberKind::kValue},
    {"IFaxJobStatus.get_ExtendedStatusCode", FakeFaxMemberKind::kValue},
    {"IFaxJobStatus.get_ExtendedStatus", FakeFaxMemberKind::kText},
    {"IFaxJobStatus.get_CurrentPage", FakeFaxMemberKind::kValue},
    {"IFaxSender.get_BillingCode", FakeFaxMemberKind::kText},
    {"IFaxSender.put_BillingCode", FakeFaxMemberKind::kPut},
    {"IFaxSender.get_City", FakeFaxMemberKind::kText},
    {"IFaxSender.put_City", FakeFaxMemberKind::kPut},
    {"IFaxSender.get_Company", FakeFaxMemberKind::kText},
    {"IFaxSender.put_Company", FakeFaxMemberKind::kPut},
    {"IFaxSender.get_Country", FakeFaxMemberKind::kText},
    {"IFaxSender.put_Country", FakeFaxMemberKind::kPut},
    {"IFaxSender.get_Department", FakeFaxMemberKind::kText},
    {"IFaxSender.put_Department", FakeFaxMemberKind::kPut},
    {"IFaxSender.get_Email", FakeFaxMemberKind::kText},
    {"IFaxSender.put_Email", FakeFaxMemberKind::kPut},
    {"IFaxSender.get_FaxNumber", FakeFaxMemberKind::kText},
    {"IFaxSender.put_FaxNumber", FakeFaxMemberKind::kPut},
    {"IFaxSender.get_HomePhone", FakeFaxMemberKind::kText},
    {"IFaxSender.put_HomePhone", FakeFaxMemberKind::kPut},
    {"IFaxSender.get_Name", FakeFaxMemberKind::kText},
    {"IFaxSender.put_Name", FakeFaxMemberKind::kPut},
    {"IFaxSender.get_TSID", FakeFaxMemberKind::kText},
    {"IFaxSender.put_TSID", FakeFaxMemberKind::kPut},
    {"IFaxSender.get_OfficePhone", FakeFaxMemberKind::kText},
    {"IFaxSender.put_OfficePhone", FakeFaxMemberKind::kPut},
    {"IFaxSender.get_OfficeLocation", FakeFaxMemberKind::kText},
    {"IFaxSender.put_OfficeLocation", FakeFaxMemberKind::kPut},
    {"IFaxSender.get_State", FakeFaxMemberKind::kText},
    {"IFaxSender.put_State", FakeFaxMemberKind::kPut},
    {"IFaxSender.get_StreetAddress", FakeFaxMemberKind::kText},
    {"IFaxSender.put_StreetAddress", FakeFaxMemberKind::kPut},
    {"IFaxSender.get_Title", FakeFaxMemberKind::kText},
    {"IFaxSender.put_Title", FakeFaxMemberKind::kPut},
    {"IFaxSender.get_ZipCode", FakeFaxMemberKind::kText},
    {"IFaxSender.put_ZipCode", FakeFaxMemberKind::kPut},
    {"IFaxRecipient.get_FaxNumber", FakeFaxMemberKind::kText},
    {"IFaxRecipient.put_FaxNumber", FakeFaxMemberKind::kPut},
    {"IFaxRecipient.get_Name", FakeFaxMemberKind::kText},
    {"IFaxRecipient.put_Name", FakeFaxMemberKind::kPut},
    {"IFaxRecipients.get_Count", FakeFaxMemberKind::kValue},
    {"IFaxRecipients.get_Item", FakeFaxMemberKind::kObject},
    {"IFaxRecipients.Add", FakeFaxMemberKind::kObject},
    {"IFaxDocument.get_Body", FakeFaxMemberKind::kText},
    {"IFaxDocument.put_Body", FakeFaxMemberKind::kPut},
    {"IFaxDocument.get_DocumentName", FakeFaxMemberKind::kText},
    {"IFaxDocument.put_DocumentName", FakeFaxMemberKind::kPut},
    {"IFaxDocument.get_CoverPage", FakeFaxMemberKind::kText},
    {"IFaxDocument.put_CoverPage", FakeFaxMemberKind::kPut},
    {"IFaxDocument.get_Subject", FakeFaxMemberKind::kText},
    {"IFaxDocument.put_Subject", FakeFaxMemberKind::kPut},
    {"IFaxDocument.get_Note", FakeFaxMemberKind::kText},
    {"IFaxDocument.put_Note", FakeFaxMemberKind::kPut},
    {"IFaxDocument.get_ReceiptAddress", FakeFaxMemberKind::kText},
    {"IFaxDocument.put_ReceiptAddress", FakeFaxMemberKind::kPut},
    {"IFaxDocument.get_CoverPageType", FakeFaxMemberKind::kValue},
    {"IFaxDocument.put_CoverPageType", FakeFaxMemberKind::kPut},
    {"IFaxDocument.get_ScheduleType", FakeFaxMemberKind::kValue},
    {"IFaxDocument.put_ScheduleType", FakeFaxMemberKind::kPut},
    {"IFaxDocument.get_ReceiptType", FakeFaxMemberKind::kValue},
    {"IFaxDocument.put_ReceiptType", FakeFaxMemberKind::kPut},
    {"IFaxDocument.get_GroupBroadcastReceipts", FakeFaxMemberKind::kValue},
    {"IFaxDocument.put_GroupBroadcastReceipts", FakeFaxMemberKind::kPut},
    {"IFaxDocument.get_Priority", FakeFaxMemberKind::kValue},
    {"IFaxDocument.put_Priority", FakeFaxMemberKind::kPut},
    {"IFaxDocument.get_Sender", FakeFaxMemberKind::kObject},
    {"IFaxDocument.get_Recipients", FakeFaxMemberKind::kObject},
    {"IFaxDocument.ConnectedSubmit", FakeFaxMemberKind::kVariant},
    {"IFaxOutgoingJob.get_Id", FakeFaxMemberKind::kText},
    {"IFaxOutgoingJob.get_Recipient", FakeFaxMemberKind::kObject},
    {"IFaxOutgoingJob.get_Sender", FakeFaxMemberKind::kObject},
    {"IFaxOutgoingJob.get_Status", FakeFaxMemberKind::kValue},
    {"IFaxOutgoingJob.get_ExtendedStatusCode", FakeFaxMemberKind::kValue},
    {"IFaxOutgoingJob.get_ExtendedStatus", FakeFaxMemberKind::kText},
    {"IFaxOutgoingJob.get_DocumentName", FakeFaxMemberKind::kText},
    {"IFaxOutgoingJob.get_Pages", FakeFaxMemberKind::kValue},
    {"IFaxOutgoingJob.get_Size", FakeFaxMemberKind::kValue},
    {"IFaxOutgoingJob.get_SubmissionId", FakeFaxMemberKind::kText},
    {"IFaxOutgoingJob.get_Subject", FakeFaxMemberKind::kText},
    {"IFaxOutgoingJob.get_OriginalScheduledTime", FakeFaxMemberKind::kValue},
    {"IFaxOutgoingJob.get_SubmissionTime", FakeFaxMemberKind::kValue},
    {"IFaxOutgoingJob.get_ReceiptType", FakeFaxMemberKind::kValue},
    {"IFaxOutgoingJob.get_Priority", FakeFaxMemberKind::kValue},
    {"IFaxOutgoingJob.get_CurrentPage", FakeFaxMemberKind::kValue},
    {"IFaxOutgoingJob.get_DeviceId", FakeFaxMemberKind::kValue},
    {"IFaxOutgoingJob.get_AvailableOperations", FakeFaxMemberKind::kValue},
    {"IFaxOutgoingJob.get_Retries", FakeFaxMemberKind::kValue},
    {"IFaxOutgoingJob.get_ScheduledTime", FakeFaxMemberKind::kValue},
    {"IFaxOutgoingJob.get_TransmissionStart", FakeFaxMemberKind::kValue},
    {"IFaxOutgoingJob.get_TransmissionEnd", FakeFaxMemberKind::kValue},
    {"IFaxOutgoingJob.get_CSID", FakeFaxMemberKind::kText},
    {"IFaxOutgoingJob.get_TSID", FakeFaxMemberKind::kText},
    {"IFaxOutgoingJob.get_GroupBroadcastReceipts", FakeFaxMemberKind::kValue},
    {"IFaxOutgoingJob.Cancel", FakeFaxMemberKind::kMethod},
    {"IFaxOutgoingJobs.get_Count", FakeFaxMemberKind::kValue},
    {"IFaxOutgoingJobs.get_Item", FakeFaxMemberKind::kObject},
    {"IFaxOutgoingQueue.get_Retries", FakeFaxMemberKind::kValue},
    {"IFaxOutgoingQueue.put_Retries", FakeFaxMemberKind::kPut},
    {"IFaxOutgoingQueue.Refresh", FakeFaxMemberKind::kMethod},
    {"IFaxOutgoingQueue.Save", FakeFaxMemberKind::kMethod},
    {"IFaxOutgoingQueue.GetJobs", FakeFaxMemberKind::kObject},
    {"IFaxOutgoingQueue.GetJob", FakeFaxMemberKind::kObject},
    {"IFaxOutgoingMessage.get_Id", FakeFaxMemberKind::kText},
    {"IFaxOutgoingMessage.get_SubmissionId", FakeFaxMemberKind::kText},
    {"IFaxOutgoingMessage.get_Subject", FakeFaxMemberKind::kText},
    {"IFaxOutgoingMessage.get_DocumentName", FakeFaxMemberKind::kText},
    {"IFaxOutgoingMessage.get_Retries", FakeFaxMemberKind::kValue},
    {"IFaxOutgoingMessage.get_Pages", FakeFaxMemberKind::kValue},
    {"IFaxOutgoingMessage.get_Size", FakeFaxMemberKind::kValue},
    {"IFaxOutgoingMessage.get_OriginalScheduledTime", FakeFaxMemberKind::kValue},
    {"IFaxOutgoingMessage.get_SubmissionTime", FakeFaxMemberKind::kValue},
    {"IFaxOutgoingMessage.get_Priority", FakeFaxMemberKind::kValue},
    {"IFaxOutgoingMessage.get_DeviceName", FakeFaxMemberKind::kText},
    {"IFaxOutgoingMessage.get_TransmissionStart", FakeFaxMemberKind::kValue},
    {"IFaxOutgoingMessage.get_TransmissionEnd", FakeFaxMemberKind::kValue},
    {"IFaxOutgoingMessage.get_CSID", FakeFaxMemberKind::kText},
    {"IFaxOutgoingMessage.get_TSID", FakeFaxMemberKind::kText},
    {"IFaxOutgoingMessage.get_Recipient", FakeFaxMemberKind::kObject},
    {"IFaxOutgoingMessage.get_Sender", FakeFaxMemberKind::kObject},
    {"IFaxOutgoingMessage.Delete", FakeFaxMemberKind::kMethod},
    {"IFaxOutgoingMessageIterator.get_AtEOF", FakeFaxMemberKind::kValue},
    {"IFaxOutgoingMessageIterator.get_Message", FakeFaxMemberKind::kObject},
    {"IFaxOutgoingMessageIterator.MoveNext", FakeFaxMemberKind::kMethod},
    {"IFaxOutgoingArchive.GetMessages", FakeFaxMemberKind::kObject},
    {"IFaxOutgoingArchive.GetMessage", FakeFaxMemberKind::kObject},
    {"IFaxIncomingJob.get_Id", FakeFaxMemberKind::kText},
    {"IFaxIncomingJob.get_Size", FakeFaxMemberKind::kValue},
    {"IFaxIncomingJob.get_CurrentPage", FakeFaxMemberKind::kValue},
    {"IFaxIncomingJob.get_DeviceId", FakeFaxMemberKind::kValue},
    {"IFaxIncomingJob.get_Status", FakeFaxMemberKind::kValue},
    {"IFaxIncomingJob.get_ExtendedStatusCode", FakeFaxMemberKind::kValue},
    {"IFaxIncomingJob.get_ExtendedStatus", FakeFaxMemberKind::kText},
    {"IFaxIncomingJob.get_AvailableOperations", FakeFaxMemberKind::kValue},
    {"IFaxIncomingJob.get_Retries", FakeFaxMemberKind::kValue},
    {"IFaxIncomingJob.get_TransmissionStart", FakeFaxMemberKind::kValue},
    {"IFaxIncomingJob.get_CSID", FakeFaxMemberKind::kText},
    {"IFaxIncomingJob.get_TSID", FakeFaxMemberKind::kText},
    {"IFaxIncomingJob.get_CallerId", FakeFaxMemberKind::kText},
    {"IFaxIncomingJob.get_RoutingInformation", FakeFaxMemberKind::kText},
    {"IFaxIncomingJob.get_JobType", FakeFaxMemberKind::kValue},
    {"IFaxIncomingJob.Cancel", FakeFaxMemberKind::kMethod},
    {"IFaxIncomingJob.CopyTiff", FakeFaxMemberKind::kMethod},
    {"IFaxIncomingJobs.get_Count", FakeFaxMemberKind::kValue},
    {"IFaxIncomingJobs.get_Item", FakeFaxMemberKind::kObject},
    {"IFaxIncomingQueue.Refresh", FakeFaxMemberKind::kMethod},
    {"IFaxIncomingQueue.GetJobs", FakeFaxMemberKind::kObject},
    {"IFaxIncomingQueue.GetJob", FakeFaxMemberKind::kObject},
    {"IFaxIncomingMessage.get_Id", FakeFaxMemberKind::kText},
    {"IFaxIncomingMessage.get_Pages", FakeFaxMemberKind::kValue},
    {"IFaxIncomingMessage.get_Size", FakeFaxMemberKind::kValue},
    {"IFaxIncomingMessage.get_DeviceName", FakeFaxMemberKind::kText},
    {"IFaxIncomingMessage.get_Retries", FakeFaxMemberKind::kValue},
    {"IFaxIncomingMessage.get_TransmissionStart", FakeFaxMemberKind::kValue},
    {"IFaxIncomingMessage.get_TransmissionEnd", FakeFaxMemberKind::kValue},
    {"IFaxIncomingMessage.get_CSID", FakeFaxMemberKind::kText},
    {"IFaxIncomingMessage.get_TSID", FakeFaxMemberKind::kText},
    {"IFaxIncomingMessage.get_CallerId", FakeFaxMemberKind::kText},
    {"IFaxIncomingMessage.get_RoutingInformation", FakeFaxMemberKind::kText},
    {"IFaxIncomingMessage.Delete", FakeFaxMemberKind::kMethod},
    {"IFaxIncomingMessage.CopyTiff", FakeFaxMemberKind::kMethod},
    {"IFaxIncomingMessageIterator.get_AtEOF", FakeFaxMemberKind::kValue},
    {"IFaxIncomingMessageIterator.get_Message", FakeFaxMemberKind::kObject},
    {"IFaxIncomingMessageIterator.MoveNext", FakeFaxMemberKind::kMethod},
    {"IFaxIncomingArchive.GetMessages", FakeFaxMemberKind::kObject},
    {"IFaxIncomingArchive.GetMessage", FakeFaxMemberKind::kObject},
    {"IFaxFolders.get_OutgoingQueue", FakeFaxMemberKind::kObject},
    {"IFaxFolders.get_IncomingQueue", FakeFaxMemberKind::kObject},
    {"IFaxFolders.get_IncomingArchive", FakeFaxMemberKind::kObject},
    {"IFaxFolders.get_OutgoingArchive", FakeFaxMemberKind::kObject},
    {"IFaxDevice.get_DeviceName", FakeFaxMemberKind::kText},
    {"IFaxDevice.get_ReceivingNow", FakeFaxMemberKind::kValue},
    {"IFaxDevice.get_SendingNow", FakeFaxMemberKind::kValue},
    {"IFaxDevice.get_RingingNow", FakeFaxMemberKind::kValue},
    {"IFaxDevice.get_ReceiveMode", FakeFaxMemberKind::kValue},
    {"IFaxDevice.put_ReceiveMode", FakeFaxMemberKind::kPut},
    {"IFaxDevice.get_SendEnabled", FakeFaxMemberKind::kValue},
    {"IFaxDevice.put_SendEnabled", FakeFaxMemberKind::kPut},
    {"IFaxDevice.get_TSID", FakeFaxMemberKind::kText},
    {"IFaxDevice.put_TSID", FakeFaxMemberKind::kPut},
    {"IFaxDevice.Save", FakeFaxMemberKind::kMethod},
    {"IFaxDevices.get_Count", FakeFaxMemberKind::kValue},
    {"IFaxDevices.get_Item", FakeFaxMemberKind::kObject},
    {"IFaxServer.Connect", FakeFaxMemberKind::kMethod},
    {"IFaxServer.Disconnect", FakeFaxMemberKind::kMethod},
    {"IFaxServer.get_Folders", FakeFaxMemberKind::kObject},
    {"IFaxServer.GetDevices", FakeFaxMemberKind::kObject},
    {"IFaxServer.ListenToServerEvents", FakeFaxMemberKind::kMethod},
    {"FaxServer.CreateInstance", FakeFaxMemberKind::kCreate},
    {"FaxDocument.CreateInstance", FakeFaxMemberKind::kCreate},
    {"IConnectionPointContainer.FindConnectionPoint", FakeFaxMemberKind::kObject},
    {"IConnectionPoint.Advise", FakeFaxMemberKind::kMethod},
    {"IConnectionPoint.Unadvise", FakeFaxMemberKind::kMethod},
};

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

bool FakeFaxMemberMatches(std::string_view member, std::string_view call) {
  if (member == call) return true;
  std::string_view property = PropertyName(call);
  if (property.empty()) return false;
  size_t nDot = call.find('.');
  return member.size() == nDot + 1 + property.size() &&
         member.substr(0, nDot + 1) == call.substr(0, nDot + 1) &&
         member.substr(nDot + 1) == property;
}

CFakeFaxRule& CFakeFaxRule::ForId(std::wstring strId) {
  m_bForId = true;
  m_strId = std::move(strId);
  return *this;
}

CFakeFaxRule& CFakeFaxRule::Times(int n) {
  m_nTimes = n < 0 ? 0 : n;
  return *this;
}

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

CFakeFaxRule& CFakeFaxBehaviour::OnCall(std::string_view member, std::function<void()> action) {
  CFakeFaxRule& rule = AddRule(member, CFakeFaxRule::kAction, S_OK);
  rule.m_action = std::move(action);
  return rule;
}

void CFakeFaxBehaviour::ClearRules() { m_rules.clear(); }

void CFakeFaxBehaviour::DenyErrorInfo(std::string_view interfaceName) {
  m_setNoErrorInfo.insert(std::string(interfaceName));
}

bool CFakeFaxBehaviour::SupportsErrorInfo(std::string_view interfaceName) const {
  return m_setNoErrorInfo.find(interfaceName) == m_setNoErrorInfo.end();
}

std::vector<std::string> CFakeFaxBehaviour::CallNames(std::string_view prefix) const {
  std::vector<std::string> names;
  for (const CFakeFaxCall& call : m_calls)
    if (std::string_view(call.strMember).starts_with(prefix)) names.push_back(call.strMember);
  return names;
}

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
  Record(call, id, std::move(argument));

  // Actions may add or clear rules, so they are collected before any runs.
  std::vector<std::function<void()>> actions;
  for (CFakeFaxRule& rule : m_rules) {
    if (rule.m_eOutcome != CFakeFaxRule::kAction || !Fits(rule, call, id)) continue;
    if (rule.m_nTimes > 0) --rule.m_nTimes;
    actions.push_back(rule.m_action);
  }
  for (const std::function<void()>& action : actions) action();

  CFakeFaxDecision decision;
  for (auto it = m_rules.rbegin(); it != m_rules.rend(); ++it) {
    CFakeFaxRule& rule = *it;
    if (rule.m_eOutcome == CFakeFaxRule::kAction || !Fits(rule, call, id)) continue;
    if (rule.m_nTimes > 0) --rule.m_nTimes;
    switch (rule.m_eOutcome) {
      case CFakeFaxRule::kFail:
        decision.eOutcome = CFakeFaxDecision::kFail;
        break;
      case CFakeFaxRule::kNull:
        decision.eOutcome = CFakeFaxDecision::kNull;
        break;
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
