/*
 * Runs the conf operation against a fake fax service with three virtual modems and checks both the
 * printed text and the resulting device settings. Conf builds options that differ from the modems'
 * initial state, so ExpectConfigured can tell changed devices from untouched ones. Failing runs
 * must leave the heading as the sole output and the devices as they were.
 */
#include "jobs/conf_command.h"

#include <gtest/gtest.h>

#include <string>

#include "cexception_capture.h"
#include "fake_modems.h"
#include "platform/fake/fake_fax_service.h"
#include "registered_fake.h"

namespace {

class ConfCommandTest : public ::testing::Test, protected CRegisteredFake {
 protected:
  void SetUp() override { AddVirtualModems(m_fake, 3); }

  static ProgramOptions Conf(const wchar_t* szDevice) {
    ProgramOptions options;
    options.operations = {OperationConf};
    options.device = szDevice;
    // These values must differ from what the modems start with (automatic answer, sending enabled,
    // TSIDs 101 to 103), or a change would not show.
    options.receiveMode = fdrmMANUAL_ANSWER;
    options.sendEnabled = false;
    options.tsid = L"4711";
    return options;
  }
  CFakeFaxDeviceData& Device(int nPosition) { return FakeDeviceAt(m_fake, nPosition); }
  // Only the device at nPosition (0: every device) has the settings of Conf.
  void ExpectConfigured(int nPosition) {
    for (int n = 1; n <= 3; ++n) {
      // A position of -1 matches neither test, so it asserts that no device was changed.
      bool bChanged = nPosition == 0 || nPosition == n;
      EXPECT_EQ(bChanged ? fdrmMANUAL_ANSWER : fdrmAUTO_ANSWER, Device(n).ReceiveMode) << n;
      EXPECT_EQ(bChanged ? VARIANT_FALSE : VARIANT_TRUE, Device(n).SendEnabled) << n;
      EXPECT_EQ(bChanged ? L"4711" : std::to_wstring(100 + n), Device(n).TSID) << n;
    }
    // The flow must have disconnected from the service by now, also when it ended in an exception.
    EXPECT_EQ(0, m_fake.ConnectedServers());
  }
};

TEST_F(ConfCommandTest, ByPositionConfiguresThatDeviceAndPrintsItsBlock) {
  RunConfOperation(Conf(L"2"));
  EXPECT_EQ(
      "\nConfigure a fax device:\n"
      "  Fax device: 2 \"Virtual Fax Modem 2\"\n"
      "    Receive mode: the device will answer the call only if made to do so manually.\n"
      "    Send mode   : the fax device is not enabled to send faxes.\n"
      "    TSID        : 4711\n",
      m_console.str());
  ExpectConfigured(2);
}

TEST_F(ConfCommandTest, ByNameConfiguresThatDeviceOnly) {
  RunConfOperation(Conf(L"Virtual Fax Modem 3"));
  EXPECT_EQ(
      "\nConfigure a fax device:\n"
      "  Fax device: 3 \"Virtual Fax Modem 3\"\n"
      "    Receive mode: the device will answer the call only if made to do so manually.\n"
      "    Send mode   : the fax device is not enabled to send faxes.\n"
      "    TSID        : 4711\n",
      m_console.str());
  ExpectConfigured(3);
}

// With default options the TSID is neither printed nor set: the modems keep 101, 102 and 103,
// while receive mode and send permission change on all three.
TEST_F(ConfCommandTest, WithoutDeviceEveryDeviceGetsTheDefaults) {
  ProgramOptions options;
  options.operations = {OperationConf};
  RunConfOperation(options);
  EXPECT_EQ(
      "\nConfigure a fax device:\n"
      "  Fax device: All devices\n"
      "    Receive mode: the device will not answer the call.\n"
      "    Send mode   : the fax device is not enabled to send faxes.\n",
      m_console.str());
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(fdrmNO_ANSWER, Device(n).ReceiveMode) << n;
    EXPECT_EQ(VARIANT_FALSE, Device(n).SendEnabled) << n;
    EXPECT_EQ(std::to_wstring(100 + n), Device(n).TSID) << n;
  }
}

// The text that the output prints for every device is also accepted as a device argument.
TEST_F(ConfCommandTest, AllDevicesHeadingSelectsEveryDevice) {
  RunConfOperation(Conf(L"All devices"));
  ExpectConfigured(0);
  EXPECT_NE(std::string::npos, m_console.str().find("  Fax device: All devices\n"));
}

TEST_F(ConfCommandTest, DeviceThatDoesNotExistFailsAndChangesNothing) {
  // An unknown name, a position past the third modem, a name in the wrong case, and the position
  // with quoted name as the output prints it: none of them selects a device.
  for (const wchar_t* szDevice : {L"Modem 9", L"4", L"virtual fax modem 2", L"2 \"Virtual Fax Modem 2\""}) {
    m_console.str("");
    EXPECT_EQ(std::wstring(L"Configure the \"") + szDevice + L"\" fax device failed!",
              CExceptionMessageOf([&] { RunConfOperation(Conf(szDevice)); }));
    EXPECT_EQ("\nConfigure a fax device:\n", m_console.str()) << szDevice;
    ExpectConfigured(-1);
  }
  // Beyond the unchanged values, no device was even saved.
  EXPECT_EQ(0, m_fake.CountCalls("IFaxDevice.Save"));
}

TEST_F(ConfCommandTest, BusyDeviceEndsTheFlowWithItsName) {
  // Conf turns sending off, which is refused while the device is sending a fax.
  Device(2).SendingNow = VARIANT_TRUE;
  EXPECT_EQ(L"Can not disable \"Virtual Fax Modem 2\" fax device because it busy now.",
            CExceptionMessageOf([&] { RunConfOperation(Conf(L"Virtual Fax Modem 2")); }));
  EXPECT_EQ("\nConfigure a fax device:\n", m_console.str());
  ExpectConfigured(-1);
}

}  // namespace
