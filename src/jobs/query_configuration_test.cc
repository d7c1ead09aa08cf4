/*
 * Checks the query sub-steps that print the fax devices and the outbox retry count, using a fake
 * service with virtual modems. The fixture turns two numbers into options, and the cases run one
 * sub-step or both and compare m_console with exact text, since the restore reads this format
 * back. Calls and connections counted by the fake show that the retry count is read but not
 * written.
 */
#include "jobs/query_configuration.h"

#include <gtest/gtest.h>

#include <string>

#include "cexception_capture.h"
#include "com_error_capture.h"
#include "fake_modems.h"
#include "platform/fake/fake_fax_service.h"
#include "registered_fake.h"

namespace {

// The report ends in one newline and the outbox block opens without a blank line, so the two join
// directly when both sub-steps run.
const char kDeviceReport[] =
    "\nQuery data for all installed fax devices:\n"
    "  Fax device: Virtual Fax Modem 1\n"
    "    Receive mode: the device will automatically answer the call.\n"
    "    Send mode   : the fax device is enabled for sending faxes.\n"
    "    TSID        : 101\n"
    "  Fax device: Virtual Fax Modem 2\n"
    "    Receive mode: the device will automatically answer the call.\n"
    "    Send mode   : the fax device is enabled for sending faxes.\n"
    "    TSID        : 102\n";

class QueryConfigurationTest : public ::testing::Test, protected CRegisteredFake {
 protected:
  // Mode 1 asks for the report, 2 for the numbered list and 0 for neither; a negative retry count
  // means -retries was not given.
  static ProgramOptions Query(int nDevicesMode, int nRetries) {
    ProgramOptions options;
    options.operations = {OperationQuery};
    options.devicesMode = nDevicesMode;
    options.retries = nRetries;
    return options;
  }
};

TEST_F(QueryConfigurationTest, DevicesAndRetriesTogetherPrintTheSavedConfiguration) {
  AddVirtualModems(m_fake, 2);
  // The 0 for -retries only switches the block on; the 3 printed is the count read from the
  // service.
  EXPECT_TRUE(QueryFaxServerConfiguration(Query(1, 0)));
  EXPECT_EQ(std::string(kDeviceReport) + "Outbox folder (outgoing queue) configuration:\n  Retries: 3\n",
            m_console.str());
  // One connection per sub-step, each closed when its step ended.
  EXPECT_EQ(2, m_fake.ServersCreated());
  EXPECT_EQ(0, m_fake.ConnectedServers());
}

TEST_F(QueryConfigurationTest, DeviceListNumbersTheDevices) {
  AddVirtualModems(m_fake, 2);
  EXPECT_TRUE(QueryFaxDevices(Query(2, -1)));
  EXPECT_EQ("\nList of all installed fax devices:\n1. Virtual Fax Modem 1\n2. Virtual Fax Modem 2\n", m_console.str());
}

TEST_F(QueryConfigurationTest, RetriesZeroStillRunsAndWritesNothing) {
  AddVirtualModems(m_fake, 2);
  EXPECT_FALSE(QueryFaxDevices(Query(0, 0)));
  EXPECT_TRUE(QueryOutboxRetries(Query(0, 0)));
  EXPECT_TRUE(QueryFaxServerConfiguration(Query(0, 0)));
  EXPECT_EQ(
      "Outbox folder (outgoing queue) configuration:\n  Retries: 3\n"
      "Outbox folder (outgoing queue) configuration:\n  Retries: 3\n",
      m_console.str());
  EXPECT_EQ(3, m_fake.OutboxRetries());
  EXPECT_EQ(0, m_fake.CountCalls("IFaxOutgoingQueue.put_Retries"));
}

TEST_F(QueryConfigurationTest, NeitherSubStepRunsWithoutItsOptions) {
  AddVirtualModems(m_fake, 2);
  EXPECT_FALSE(QueryFaxServerConfiguration(Query(0, -1)));
  EXPECT_EQ("", m_console.str());
  EXPECT_EQ(0, m_fake.ServersCreated());
}

TEST_F(QueryConfigurationTest, NoDevicesEndsTheQueryBeforeTheRetries) {
  // No modems are added here, so both modes fail after their heading, and the exception keeps the
  // retry step from running.
  for (int nMode : {1, 2}) {
    m_console.str("");
    EXPECT_EQ(L"No fax devices were detected on the fax server",
              CExceptionMessageOf([&] { QueryFaxServerConfiguration(Query(nMode, 0)); }));
    EXPECT_EQ(nMode == 1 ? "\nQuery data for all installed fax devices:\n" : "\nList of all installed fax devices:\n",
              m_console.str());
  }
  EXPECT_EQ(0, m_fake.CountCalls("IFaxOutgoingQueue.get_Retries"));
  EXPECT_EQ(0, m_fake.ConnectedServers());
}

TEST_F(QueryConfigurationTest, FailingRetryReadLeavesTheDeviceReportAlone) {
  AddVirtualModems(m_fake, 2);
  // The outbox heading is missing from the output as well, because the count is read before the
  // block is printed.
  m_fake.Fail("IFaxOutgoingQueue.get_Retries", E_FAIL);
  EXPECT_EQ(E_FAIL, ErrorOf([&] { QueryFaxServerConfiguration(Query(1, 2)); }));
  EXPECT_EQ(kDeviceReport, m_console.str());
  EXPECT_EQ(0, m_fake.ConnectedServers());
}

}  // namespace
