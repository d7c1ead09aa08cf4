/*
 * Stocks the in-process fake with devices, jobs and messages and programs faults that hold for one
 * call. Start registers the classes and adds the two modems, so it comes before the other methods.
 * Jobs are put into m_fake directly; sends and receptions go through m_traffic, which works on the
 * same m_fake.
 */
#include "fake_fax_world.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/win32/local_time.h"
#include "support/ansi_text.h"
#include "process_runner.h"

bool CFakeFaxWorld::Start(std::string*) {
  m_pRegistration = std::make_unique<CFakeFaxRegistration>(m_fake);
  // The modems of a new faxsvc, under its device IDs.
  LONG lId = 65537;
  for (const wchar_t* pszLine : {L"101", L"102"}) {
    // The third character of the line is the modem's number: "101"[2] is '1', which gives "Virtual
    // Fax Modem 1".
    CFakeFaxDeviceData& device = m_fake.AddDevice(std::wstring(L"Virtual Fax Modem ") + pszLine[2]);
    device.Id = lId++;
    device.TSID = pszLine;
  }
  m_fake.PostsQueueEvents() = true;
  // Time stamps as a service gives them: the time of the submission.
  SYSTEMTIME st;
  GetLocalTime(&st);
  SystemTimeToVariantTime(&st, &m_fake.Now());
  return true;
}

void CFakeFaxWorld::SendOutbox() {
  // The IDs are copied first because a transmission takes its job out of the Outbox that the loop
  // would be walking.
  std::vector<std::wstring> ids;
  for (const CFakeOutgoingJobData& job : m_fake.Outbox()) ids.push_back(job.Id);
  for (const std::wstring& strId : ids) EXPECT_TRUE(m_traffic.Transmit(strId)) << WideToAnsi(strId);
}



std::wstring CFakeFaxWorld::BodyPath() const { return AnsiToWide(BuiltBinary("sample.tif")); }

std::wstring CFakeFaxWorld::AddOutboxJob() {
  CFakeOutgoingJobData& job = m_fake.AddOutboxJob();
  job.Recipient.FaxNumber = L"555";
  job.Pages = 3;
  return job.Id;
}

void CFakeFaxWorld::HoldOutbox() {
  for (CFakeFaxDeviceData& device : m_fake.Devices()) device.SendEnabled = VARIANT_FALSE;
}

std::wstring CFakeFaxWorld::AddSentItem() {
  const std::wstring strId = AddOutboxJob();
  return m_traffic.Transmit(strId) ? strId : L"";
}

std::wstring CFakeFaxWorld::AddIncomingJob() {
  // The first held job goes to modem 2 and the second to modem 1, since each keeps its modem.
  return m_traffic.Receive(2 - m_nReceptions++, L"12", 3, false);
}

std::wstring CFakeFaxWorld::AddInboxMessage() {
  // A finished reception frees its modem, so the count stays as it is.
  std::wstring strId = m_traffic.Receive(2 - m_nReceptions, L"12", 3);
  // The image as the receiving modem wrote it: the sample's pages.
  for (CFakeIncomingMessageData& message : m_fake.Inbox())
    if (message.Id == strId) {
      message.TiffImage = ReadFileBytes(BuiltBinary("sample.tif"));
      message.Size = static_cast<LONG>(message.TiffImage.size());
    }
  return strId;
}

void CFakeFaxWorld::Fail(const std::string& strMember, HRESULT hr,
                         const std::wstring& strDescription, const std::wstring& strId) {
  CFakeFaxRule& rule = m_fake.Fail(strMember, hr, strDescription).Times(1);
  if (!strId.empty()) rule.ForId(strId);
}

void CFakeFaxWorld::ReturnNull(const std::string& strMember) {
  m_fake.ReturnNull(strMember).Times(1);
}

void CFakeFaxWorld::ReturnFalse(const std::string& strMember) {
  m_fake.ReturnCode(strMember, S_FALSE).Times(1);
}
