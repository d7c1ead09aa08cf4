/*
 * Carries out each request of the contract suite as a call on the in-process fake. Start comes
 * first, since its registration lets clients reach m_fake and its two devices stand for the
 * modems. The fault methods add rules to the same fake, each limited to one call.
 */
#include "fake_fax_world.h"

#include "support/ansi_text.h"
#include "process_runner.h"

bool CFakeFaxWorld::Start(std::string*) {
  m_pRegistration = std::make_unique<CFakeFaxRegistration>(m_fake);
  // The modems of a new faxsvc.
  m_fake.AddDevice(L"Virtual Fax Modem 1").TSID = L"101";
  m_fake.AddDevice(L"Virtual Fax Modem 2").TSID = L"102";
  return true;
}

std::wstring CFakeFaxWorld::BodyPath() const { return AnsiToWide(BuiltBinary("sample.tif")); }

std::wstring CFakeFaxWorld::AddOutboxJob() {
  CFakeOutgoingJobData& job = m_fake.AddOutboxJob();
  job.Recipient.FaxNumber = L"555";
  return job.Id;
}

std::wstring CFakeFaxWorld::AddSentItem() { return m_fake.AddSentItem().Id; }

std::wstring CFakeFaxWorld::AddIncomingJob() { return m_fake.AddIncomingJob().Id; }

std::wstring CFakeFaxWorld::AddInboxMessage() { return m_fake.AddInboxMessage().Id; }

void CFakeFaxWorld::Fail(const std::string& strMember, HRESULT hr,
                         const std::wstring& strDescription, const std::wstring& strId) {
  CFakeFaxRule& rule = m_fake.Fail(strMember, hr, strDescription).Times(1);
  // An empty ID leaves the rule open to any job or message.
  if (!strId.empty()) rule.ForId(strId);
}

void CFakeFaxWorld::ReturnNull(const std::string& strMember) {
  m_fake.ReturnNull(strMember).Times(1);
}

void CFakeFaxWorld::ReturnFalse(const std::string& strMember) {
  // S_FALSE is a success code, so a caller that tests only for failure goes on.
  m_fake.ReturnCode(strMember, S_FALSE).Times(1);
}
