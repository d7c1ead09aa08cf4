// Test support: a service started on a store in a fresh temporary folder, with
// one session whose frames go to an output of the test's kind.
#pragma once

#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "faxsvc/objects/server_session.h"

namespace faxservice {

template <class Output>
class CStartedServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char szTemplate[] = "/tmp/started-service-test-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(szTemplate));
    m_strDir = szTemplate;
    ASSERT_TRUE(m_store.Open(m_strDir));
    m_pService = std::make_unique<CFaxService>(m_store, m_clock, CServiceTiming());
    std::string strError;
    ASSERT_TRUE(m_pService->Start(strError)) << strError;
    m_pSession = std::make_unique<CServerSession>(*m_pService, m_output, "test client");
  }
  void TearDown() override {
    m_pSession.reset();
    m_pService.reset();
    m_store.Close();
    if (!m_strDir.empty()) std::filesystem::remove_all(m_strDir);
  }

  std::string m_strDir;
  CManualClock m_clock;
  CFaxStore m_store;
  std::unique_ptr<CFaxService> m_pService;
  Output m_output;
  std::unique_ptr<CServerSession> m_pSession;
};

}  // namespace faxservice
