/*
 * Runs the outboxConf command against a fake fax service and checks the exact transcript and the
 * retry count left behind. Options come from the fixture, output lands in m_console and service
 * state in m_fake. The fake starts at 3 retries, so a 3 afterwards means nothing was stored.
 */
#include "jobs/outbox_conf_command.h"

#include <gtest/gtest.h>

#include <string>

#include "com_error_capture.h"
#include "platform/fake/fake_fax_service.h"
#include "registered_fake.h"

namespace {

class OutboxConfCommandTest : public ::testing::Test, protected CRegisteredFake {
 protected:
  static ProgramOptions OutboxConf(int nRetries) {
    ProgramOptions options;
    options.operations = {OperationOutboxConf};
    options.retries = nRetries;
    return options;
  }
};

TEST_F(OutboxConfCommandTest, WithoutRetriesOnlyTheHeadingIsPrinted) {
  RunOutboxConfOperation(OutboxConf(-1));
  EXPECT_EQ("\nOutbox folder (outgoing queue) configuration:\n", m_console.str());
  EXPECT_EQ(0, m_fake.ServersCreated());
  EXPECT_EQ(3, m_fake.OutboxRetries());
}

TEST_F(OutboxConfCommandTest, CountIsSetAndEchoedWithoutABlank) {
  // Zero is a count to set, not a missing option: the command returns early only below 0.
  for (int nRetries : {0, 5}) {
    m_console.str("");
    RunOutboxConfOperation(OutboxConf(nRetries));
    EXPECT_EQ("\nOutbox folder (outgoing queue) configuration:\n  Retries:" + std::to_string(nRetries) + "\n",
              m_console.str());
    EXPECT_EQ(nRetries, m_fake.OutboxRetries());
  }
  EXPECT_EQ(0, m_fake.ConnectedServers());
}

TEST_F(OutboxConfCommandTest, RefusedCountPrintsNoEcho) {
  // The command checks no upper bound itself, so 100 gets as far as Save, and the echo after the
  // set is not reached.
  m_fake.Fail("IFaxOutgoingQueue.Save", E_INVALIDARG, L"Retries must be between 0 and 99");
  EXPECT_EQ(E_INVALIDARG, ErrorOf([&] { RunOutboxConfOperation(OutboxConf(100)); }));
  EXPECT_EQ("\nOutbox folder (outgoing queue) configuration:\n", m_console.str());
  EXPECT_EQ(3, m_fake.OutboxRetries());
  EXPECT_EQ(0, m_fake.ConnectedServers());
}

}  // namespace
