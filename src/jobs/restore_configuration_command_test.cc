/*
 * Feeds saved query text to the restore command and checks the echoed transcript, the fake's
 * devices and the outbox count. The restore first disables the devices; then a Fax device line
 * picks the one that the lines after it change. A failure rolls nothing back, so the state of
 * devices the input left out or cut short is checked too.
 */
#include "jobs/restore_configuration_command.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "com_error_capture.h"
#include "fake_modems.h"
#include "platform/fake/fake_fax_service.h"
#include "registered_fake.h"

namespace {

class RestoreConfigurationCommandTest : public ::testing::Test, protected CRegisteredFake {
 protected:
  void SetUp() override { AddVirtualModems(m_fake, 2); }

  ProgramOptions m_options;
};

TEST_F(RestoreConfigurationCommandTest, HeadingThenTheRestoreOnOneConnection) {
  // Device 1 is not in the input, so it keeps the fdrmNO_ANSWER of the opening disable step.
  // Retries is read with a blank after the colon and echoed without one.
  std::istringstream input(
      "  Fax device: Virtual Fax Modem 2\n"
      "    Receive mode: the device will answer the call only if made to do so manually.\n"
      "  Retries: 1\n");
  RunRestoreConfigurationOperation(m_options, input);
  EXPECT_EQ(
      "\nRestore the fax server configuration:\n"
      "\n  Disable all fax devices.\n\n"
      "  Fax device: Virtual Fax Modem 2\n"
      "    Receive mode: the device will answer the call only if made to do so manually.\n"
      "  Retries:1\n",
      m_console.str());
  EXPECT_EQ(fdrmMANUAL_ANSWER, FakeDeviceAt(m_fake, 2).ReceiveMode);
  EXPECT_EQ(fdrmNO_ANSWER, FakeDeviceAt(m_fake, 1).ReceiveMode);
  EXPECT_EQ(1, m_fake.OutboxRetries());
  EXPECT_EQ(1, m_fake.ServersCreated());
  EXPECT_EQ(0, m_fake.ConnectedServers());
}

TEST_F(RestoreConfigurationCommandTest, FailureEndsTheRestoreAndWhatWasWrittenStays) {
  m_fake.Fail("IFaxOutgoingQueue.Save", E_INVALIDARG, L"Retries must be between 0 and 99");
  // Devices can be given by number as well as by name. The failed Save ends the run at the Retries
  // line, so the TSID line is not applied and device 2 keeps 102; with no Send mode line of its
  // own, it also stays disabled for sending.
  std::istringstream input(
      "  Fax device: 1\n"
      "    Send mode   : the fax device is enabled for sending faxes.\n"
      "  Fax device: 2\n"
      "  Retries: 100\n"
      "    TSID        : 9\n");
  EXPECT_EQ(E_INVALIDARG, ErrorOf([&] { RunRestoreConfigurationOperation(m_options, input); }));
  EXPECT_EQ(
      "\nRestore the fax server configuration:\n"
      "\n  Disable all fax devices.\n\n"
      "  Fax device: 1\n"
      "    Send mode   : the fax device is enabled for sending faxes.\n"
      "  Fax device: 2\n",
      m_console.str());
  EXPECT_EQ(VARIANT_TRUE, FakeDeviceAt(m_fake, 1).SendEnabled);
  EXPECT_EQ(VARIANT_FALSE, FakeDeviceAt(m_fake, 2).SendEnabled);
  EXPECT_EQ(L"102", FakeDeviceAt(m_fake, 2).TSID);
  EXPECT_EQ(0, m_fake.ConnectedServers());
}

}  // namespace
