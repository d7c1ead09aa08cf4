// Test support: a real faxsvc of the test's own and a fax server object of
// the test connected to it, whose queue events a recording sink hears from
// before the test acts (wait for them with WaitUntil).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fax_event_recorder.h"
#include "faxsvc_process.h"
#include "platform/fake/fake_environment.h"
#include "platform/fax_interfaces/faxcomex.h"
#include "platform/fax_proxies/fax_class_installation.h"

class CServiceEventsE2eTest : public ::testing::Test {
 protected:
  explicit CServiceEventsE2eTest(std::vector<std::string> serviceArgs = {}) : m_service(std::move(serviceArgs)) {}

  void SetUp() override {
    ASSERT_TRUE(m_service.Start()) << m_service.StartError();
    m_pEnvironment = std::make_unique<CScopedEnvironment>("ZENTAR_FAX_SERVICE", m_service.SocketPath().c_str());
    CoInitialize(nullptr);
    ASSERT_EQ(S_OK, FaxComExRegisterClasses());
    m_sipServer = ListenToServerEvents(m_pSink->GetUnknown());
    ASSERT_NE(nullptr, m_sipServer);
  }

  void TearDown() override {
    m_sipServer = nullptr;
    m_pSink->Release();
    FaxComExUnregisterClasses();
    CoUninitialize();
  }

  CFaxsvcProcess m_service;
  std::unique_ptr<CScopedEnvironment> m_pEnvironment;
  IFaxServerPtr m_sipServer;
  CRecordingSink* m_pSink = new CRecordingSink;
};
