#include "reports/fax_service_client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cexception_capture.h"
#include "com_error_capture.h"
#include "platform/fake/fake_fax_registration.h"
#include "platform/fake/fake_fax_service.h"
#include "registered_fake.h"

namespace {

class OutboxRetriesTest : public ::testing::Test, protected CRegisteredFake {};

TEST_F(OutboxRetriesTest, BlockShowsTheCountAfterABlank) {
  for (LONG lRetries : {0, 3, 99}) {
    m_fake.OutboxRetries() = lRetries;
    m_console.str("");
    CFaxServiceClient client(OutputNone);
    EXPECT_EQ(lRetries, client.GetOutgoingQueueRetries());
    client.PrintOutboxConfiguration();
    EXPECT_EQ("Outbox folder (outgoing queue) configuration:\n  Retries: " + std::to_string(lRetries) + "\n",
              m_console.str());
  }
}

TEST_F(OutboxRetriesTest, WrittenCountIsSaved) {
  CFaxServiceClient client(OutputNone);
  // Drops the calls recorded so far, so the list compared below holds only those of the setter.
  m_fake.Behaviour().ClearCalls();
  client.SetOutgoingQueueRetries(7);
  EXPECT_EQ(7, m_fake.OutboxRetries());
  // Comparing the whole list also fixes the order: the count is put first, then saved.
  EXPECT_EQ((std::vector<std::string>{"IFaxOutgoingQueue.put_Retries", "IFaxOutgoingQueue.Save"}),
            m_fake.CallNames("IFaxOutgoingQueue."));
  EXPECT_EQ(7, client.GetOutgoingQueueRetries());
  EXPECT_EQ("", m_console.str());
}

// All three methods get the queue through the same helper, so they raise the same message. The
// count of 3 is the one the fake starts with.
TEST_F(OutboxRetriesTest, NoOutgoingQueueIsTheProgramsError) {
  m_fake.ReturnNull("IFaxFolders.OutgoingQueue");
  CFaxServiceClient client(OutputNone);
  const std::wstring strError = L"FAXCOMEXLib::IFaxFolders::GetOutgoingQueue() failed!";
  EXPECT_EQ(strError, CExceptionMessageOf([&] { client.GetOutgoingQueueRetries(); }));
  EXPECT_EQ(strError, CExceptionMessageOf([&] { client.SetOutgoingQueueRetries(1); }));
  EXPECT_EQ(strError, CExceptionMessageOf([&] { client.PrintOutboxConfiguration(); }));
  EXPECT_EQ("", m_console.str());
  EXPECT_EQ(3, m_fake.OutboxRetries());
}

TEST_F(OutboxRetriesTest, FailingCallsRaiseTheirInterfacesError) {
  struct Case {
    const char* szMember;
    HRESULT hr;
  } cases[] = {
      {"IFaxServer.Folders", static_cast<HRESULT>(0x800706BA)},
      {"IFaxFolders.OutgoingQueue", E_ACCESSDENIED},
      {"IFaxOutgoingQueue.get_Retries", E_FAIL},
  };
  for (const Case& c : cases) {
    CFakeFaxService fake;
    CFakeFaxRegistration registration(fake);
    CFaxServiceClient client(OutputNone);
    // Set after the client is built, so the failure hits the reads for the block and not the
    // construction.
    fake.Fail(c.szMember, c.hr, L"refused");
    _com_error error = Raised([&] { client.PrintOutboxConfiguration(); });
    EXPECT_EQ(c.hr, error.Error()) << c.szMember;
    EXPECT_EQ(std::wstring(L"refused"), static_cast<const wchar_t*>(error.Description())) << c.szMember;
  }
  // The loop does not empty the console, so this one check covers all its cases.
  EXPECT_EQ("", m_console.str()) << "a failing read prints no part of the block";
}

TEST_F(OutboxRetriesTest, RefusedSaveKeepsTheServicesCount) {
  // Only Save refuses; put_Retries succeeds before it, yet the service's count must stay at 3.
  m_fake.Fail("IFaxOutgoingQueue.Save", E_INVALIDARG, L"Retries must be between 0 and 99");
  CFaxServiceClient client(OutputNone);
  EXPECT_EQ(E_INVALIDARG, ErrorOf([&] { client.SetOutgoingQueueRetries(100); }));
  EXPECT_EQ(3, m_fake.OutboxRetries());
}

}  // namespace
