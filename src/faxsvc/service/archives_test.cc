#include "faxsvc/service/archives.h"

#include "fax_service_fixture.h"

namespace faxsvc {
namespace {

TEST_F(FaxServiceTest, ADeletedMessageLosesItsRowAndImageAlsoOverARestart) {
  StartService();
  uint64_t nSent = IdOf(Submit("102").at(0));
  // A minute on the clock lets the call finish, which moves the fax into both archives.
  m_clock.Advance(60000);
  std::vector<CFaxJob> inbox = StoredFolder(EFolder::kInbox);
  ASSERT_EQ(1u, inbox.size());
  uint64_t nReceived = inbox[0].m_nId;
  std::vector<CFaxJob> sent = StoredFolder(EFolder::kSentItems);
  ASSERT_EQ(1u, sent.size());
  ASSERT_EQ((std::set<std::string>{sent[0].m_strImage, inbox[0].m_strImage}), Images());

  ASSERT_TRUE(m_pService->Archives().Delete(EFolder::kSentItems, nSent).Succeeded());
  // Each message has an image of its own: deleting the sent one leaves the received one, named
  // after its ID.
  EXPECT_EQ(std::set<std::string>{IdToText(nReceived) + ".tif"}, Images());
  EXPECT_EQ(kHrNotFound, m_pService->Archives().Delete(EFolder::kSentItems, nSent).hr);
  EXPECT_EQ(kHrNotFound, m_pService->Archives().Delete(EFolder::kSentItems, nReceived).hr) << "the Inbox's own";
  ASSERT_TRUE(m_pService->Archives().Delete(EFolder::kInbox, nReceived).Succeeded());
  EXPECT_TRUE(Images().empty());

  Restart();
  CFaxJob job;
  EXPECT_EQ(kHrNotFound, m_pService->Archives().Load(EFolder::kSentItems, nSent, job).hr);
  EXPECT_EQ(kHrNotFound, m_pService->Archives().Load(EFolder::kInbox, nReceived, job).hr);
  EXPECT_TRUE(StoredFolder(EFolder::kSentItems).empty());
  EXPECT_TRUE(StoredFolder(EFolder::kInbox).empty());
  EXPECT_TRUE(Images().empty());
}

// The first fax is finished and fills both archives; the second is still in its call, which gives
// Outbox and Incoming a job each to cancel.
TEST_F(FaxServiceTest, ARemovalTheStoreRefusesLeavesTheFaxWhole) {
  m_timing.m_nPace = 1;  // the call lasts while the clock moves on
  StartService();
  uint64_t nMessage = IdOf(Submit("102").at(0));
  m_clock.Advance(60000);
  uint64_t nInbox = StoredFolder(EFolder::kInbox).at(0).m_nId;
  uint64_t nJob = IdOf(Submit("102").at(0));
  m_clock.Advance(1000);
  ASSERT_EQ(1u, m_pService->Incoming().Jobs().size());
  uint64_t nReception = m_pService->Incoming().Jobs()[0].m_nId;
  std::set<std::string> images = Images();

  // While the lock is held the store cannot be written but can still be read, as the loads below
  // show.
  CStoreWriteLock lock(m_strDir);
  lock.Lock();
  EXPECT_EQ(kHrFail, m_pService->Archives().Delete(EFolder::kSentItems, nMessage).hr);
  EXPECT_EQ(kHrFail, m_pService->Archives().Delete(EFolder::kInbox, nInbox).hr);
  EXPECT_EQ(kHrFail, m_pService->Outbox().Cancel(nJob).hr);
  EXPECT_EQ(kHrFail, m_pService->Incoming().Cancel(nReception).hr);
  // Everything is as it was, the call included.
  EXPECT_EQ(images, Images());
  CFaxJob job;
  EXPECT_TRUE(m_pService->Archives().Load(EFolder::kSentItems, nMessage, job).Succeeded());
  EXPECT_TRUE(m_pService->Archives().Load(EFolder::kInbox, nInbox, job).Succeeded());
  ASSERT_NE(nullptr, m_pService->Outbox().Find(nJob));
  EXPECT_EQ(kJobInProgress, m_pService->Outbox().Find(nJob)->m_nStatus);
  ASSERT_NE(nullptr, m_pService->Incoming().Find(nReception));
  EXPECT_EQ(kJobInProgress, m_pService->Incoming().Find(nReception)->m_nStatus);
  EXPECT_EQ(1u, m_pService->Line().ActiveCalls());

  // With writes possible again the same call runs to its end, and both jobs reach the archives
  // under the IDs they had.
  lock.Unlock();
  m_clock.Advance(60000);
  EXPECT_TRUE(m_pService->Archives().Load(EFolder::kSentItems, nJob, job).Succeeded()) << "the fax went through";
  EXPECT_TRUE(m_pService->Archives().Load(EFolder::kInbox, nReception, job).Succeeded());
}

}  // namespace
}  // namespace faxsvc
