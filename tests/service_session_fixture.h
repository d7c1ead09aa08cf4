// Test support: a service started on a store in a fresh temporary folder, with
// one session whose frames go to an output of the test's kind.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "faxsvc/objects/server_session.h"
#include "process_runner.h"

namespace faxsvc {

using namespace service_protocol;

template <class Output>
class CServiceSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_store.Open(m_dir.Path()));
    m_pService = std::make_unique<CFaxService>(m_store, m_clock, CServiceTiming());
    std::string strError;
    ASSERT_TRUE(m_pService->Start(strError)) << strError;
    m_pSession = std::make_unique<CServerSession>(*m_pService, m_output, "test client");
  }
  void TearDown() override {
    m_pSession.reset();
    m_pService.reset();
    m_store.Close();
  }

  CTempDir m_dir;
  CManualClock m_clock;
  CFaxStore m_store;
  std::unique_ptr<CFaxService> m_pService;
  Output m_output;
  std::unique_ptr<CServerSession> m_pSession;
};

}  // namespace faxsvc
