/*
 * Runs the device side of CFaxServiceClient against a fake fax service and checks what it prints,
 * which COM members it calls and what the fake's devices hold afterwards. A test fills m_fake with
 * modems, alters them through Device(n), calls the client, then compares m_console, the call
 * record or the device data. The modems of AddVirtualModems start with automatic answer, sending
 * enabled and the TSID 100 + n, and the expectations build on that. Report texts are compared as
 * whole strings, because a saved configuration is read back by these labels.
 */
#include "reports/fax_service_client.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "cexception_capture.h"
#include "com_error_capture.h"
#include "fake_modems.h"
#include "platform/fake/fake_fax_registration.h"
#include "platform/fake/fake_fax_service.h"
#include "registered_fake.h"

namespace {

// The whole text has to be digits: "2a", a leading or trailing blank and a sign each give 0, the
// value that stands for every device where devices are changed. Leading zeros do not alter the
// number, so "007" is 7. Values past 2147483647 stick at the largest LONG; 4294967298 is 2^32 + 2
// and would come out as device 2 if it were cut to 32 bits.
TEST(ParseDeviceIndexTest, DigitsAloneArePositions) {
  struct Case {
    const wchar_t* szText;
    LONG lExpected;
  } cases[] = {
      {L"12", 12},
      {L"", 0},
      {L"2a", 0},
      {L"Virtual Fax Modem 1", 0},
      {L"All devices", 0},
      {L" 1", 0},
      {L"1 ", 0},
      {L"+1", 0},
      {L"-1", 0},
      {L"007", 7},
      {L"0", 0},
      {L"2147483647", 2147483647},
      // Beyond every device rather than wrapped round to one of them.
      {L"2147483648", std::numeric_limits<LONG>::max()},
      {L"4294967298", std::numeric_limits<LONG>::max()},
      {L"\uFF11", 0},  // a full-width digit is no decimal digit here
  };
  for (const Case& c : cases) EXPECT_EQ(c.lExpected, ParseDeviceIndex(c.szText)) << '"' << c.szText << '"';
}

// A client whose busy hook can be told what to answer and what to do first.
class CBusyHookClient : public CFaxServiceClient {
 public:
  // OutputNone matters little here, since the tests with this client look at device state, call
  // counts and exceptions, not at text.
  CBusyHookClient() : CFaxServiceClient(OutputNone) {}
  bool OnFaxDeviceBusy() override {
    // Counted before the answer is given, so refused and granted requests both show up in
    // m_nBusyCalls.
    ++m_nBusyCalls;
    // Runs between the guard's reading of the device and the write of the new modes, which lets a
    // test change the device at exactly that moment.
    if (m_onBusy) m_onBusy();
    return m_bAnswer;
  }
  int m_nBusyCalls = 0;
  bool m_bAnswer = false;
  std::function<void()> m_onBusy;
};

// CRegisteredFake supplies m_fake and m_console; a client constructed in a test body talks to that
// fake.
class FaxDevicesTest : public ::testing::Test, protected CRegisteredFake {
 protected:
  // nPosition is 1-based like the positions of CFaxDevices, so Device(1) is the first modem. The
  // result is a reference: writing to it changes what the service reports next.
  CFakeFaxDeviceData& Device(int nPosition) { return FakeDeviceAt(m_fake, nPosition); }
};

// Device 3 has neither name nor TSID, so its block is headed "All devices" and ends after the send
// mode line, while devices 1 and 2 print four lines each.
TEST_F(FaxDevicesTest, DeviceReportPrintsABlockPerDevice) {
  AddVirtualModems(m_fake, 3);
  Device(2).ReceiveMode = fdrmNO_ANSWER;
  Device(2).SendEnabled = VARIANT_FALSE;
  Device(3).ReceiveMode = fdrmMANUAL_ANSWER;
  Device(3).TSID.clear();
  Device(3).DeviceName.clear();
  {
    // The client lives in an inner block so that its connection is gone before LiveObjects is
    // read; a count of 0 then shows that no device or collection reference was left behind.
    CFaxServiceClient client(OutputNone);
    EXPECT_TRUE(client.EnumerateFaxDevices());
  }
  EXPECT_EQ(
      "  Fax device: Virtual Fax Modem 1\n"
      "    Receive mode: the device will automatically answer the call.\n"
      "    Send mode   : the fax device is enabled for sending faxes.\n"
      "    TSID        : 101\n"
      "  Fax device: Virtual Fax Modem 2\n"
      "    Receive mode: the device will not answer the call.\n"
      "    Send mode   : the fax device is not enabled to send faxes.\n"
      "    TSID        : 102\n"
      "  Fax device: All devices\n"
      "    Receive mode: the device will answer the call only if made to do so manually.\n"
      "    Send mode   : the fax device is enabled for sending faxes.\n",
      m_console.str());
  EXPECT_EQ(0, m_fake.LiveObjects());
}

// A device number other than 0 switches from blocks to list lines. The number is kept in the
// client and counted up per device, hence 1, 2, 3 from a start of 1.
TEST_F(FaxDevicesTest, DeviceListNumbersTheDevicesInCollectionOrder) {
  AddVirtualModems(m_fake, 2);
  m_fake.AddDevice(L"Modem 3");
  CFaxServiceClient client(OutputNone);
  client.SetDeviceNumber(1);
  EXPECT_TRUE(client.EnumerateFaxDevices());
  EXPECT_EQ("1. Virtual Fax Modem 1\n2. Virtual Fax Modem 2\n3. Modem 3\n", m_console.str());
  // A list line needs the name alone; reading modes as well would make the list fail on devices
  // whose other members cannot be read.
  EXPECT_EQ(0, m_fake.CountCalls("IFaxDevice.get_ReceiveMode"));
}

// Covers both ways a name can be missing, a failing call and a null string. Neither may end the
// enumeration: the list keeps its number with an empty name, and the block falls back to the "All
// devices" heading.
TEST_F(FaxDevicesTest, NameThatCannotBeReadCountsAsEmpty) {
  AddVirtualModems(m_fake, 2);
  m_fake.Fail("IFaxDevice.get_DeviceName", E_FAIL).ForId(L"1");
  {
    CFaxServiceClient client(OutputNone);
    client.SetDeviceNumber(1);
    EXPECT_TRUE(client.EnumerateFaxDevices());
    EXPECT_EQ("1. \n2. Virtual Fax Modem 2\n", m_console.str());
  }
  m_console.str("");
  // The failure set for device 1 is still in force, so in this second pass both devices are
  // without a name. The new client starts at device number 0 and therefore prints blocks.
  m_fake.ReturnNull("IFaxDevice.get_DeviceName").ForId(L"2");
  CFaxServiceClient client(OutputNone);
  EXPECT_TRUE(client.EnumerateFaxDevices());
  EXPECT_EQ(
      "  Fax device: All devices\n"
      "    Receive mode: the device will automatically answer the call.\n"
      "    Send mode   : the fax device is enabled for sending faxes.\n"
      "    TSID        : 101\n"
      "  Fax device: All devices\n"
      "    Receive mode: the device will automatically answer the call.\n"
      "    Send mode   : the fax device is enabled for sending faxes.\n"
      "    TSID        : 102\n",
      m_console.str());
  EXPECT_EQ(L"", client.GetFaxDeviceName(1));
}

TEST_F(FaxDevicesTest, ServerWithoutDevicesEnumeratesNothing) {
  CFaxServiceClient client(OutputNone);
  EXPECT_FALSE(client.EnumerateFaxDevices());
  EXPECT_EQ("", m_console.str());
  // With a count of 0 no item may be requested, as there is no valid position to ask for.
  EXPECT_EQ(0, m_fake.CountCalls("IFaxDevices.get_Item"));
}

// The mode is turned into text only after its label has gone out, so the transcript stops right
// behind "Receive mode: ". The exception carries the number, and device 2 is not reached.
TEST_F(FaxDevicesTest, UnknownReceiveModeFailsAfterItsLabel) {
  AddVirtualModems(m_fake, 2);
  Device(1).ReceiveMode = 7;
  CFaxServiceClient client(OutputNone);
  EXPECT_EQ(L"Unknown receive mode: 7", CExceptionMessageOf([&] { client.EnumerateFaxDevices(); }));
  EXPECT_EQ("  Fax device: Virtual Fax Modem 1\n    Receive mode: ", m_console.str());
}

// Device 2 leaves no trace in the output, not even its heading: its values are read before the
// first line of its block is printed. The COM error reaches the caller with its code and
// description intact.
TEST_F(FaxDevicesTest, FailingDeviceReadEndsTheReport) {
  AddVirtualModems(m_fake, 2);
  m_fake.Fail("IFaxDevice.get_TSID", E_ACCESSDENIED, L"no TSID today").ForId(L"2");
  CFaxServiceClient client(OutputNone);
  _com_error error = Raised([&] { client.EnumerateFaxDevices(); });
  EXPECT_EQ(E_ACCESSDENIED, error.Error());
  EXPECT_EQ(std::wstring(L"no TSID today"), static_cast<const wchar_t*>(error.Description()));
  EXPECT_EQ(
      "  Fax device: Virtual Fax Modem 1\n"
      "    Receive mode: the device will automatically answer the call.\n"
      "    Send mode   : the fax device is enabled for sending faxes.\n"
      "    TSID        : 101\n",
      m_console.str());
}

// Names are compared exactly, so another case, a missing ending or a trailing blank gives
// kNoFaxDevice. The quoted heading form 2 "Virtual Fax Modem 2" is no device text either. Digits
// win over names: "42" gives position 42 although the device of that name is the third, and the
// position is not checked against the collection.
TEST_F(FaxDevicesTest, DeviceTextSelectsAPositionOrTheDeviceOfThatName) {
  AddVirtualModems(m_fake, 2);
  m_fake.AddDevice(L"42");  // a name of digits is read as a position
  struct Case {
    const wchar_t* szText;
    LONG lPosition;
    const wchar_t* szName;  // GetFaxDeviceNameFromArgument
  } cases[] = {
      {L"", 0, L""},
      {L"All devices", 0, L""},
      {L"0", 0, L""},
      {L"2", 2, L"Virtual Fax Modem 2"},
      {L"Virtual Fax Modem 2", 2, L"Virtual Fax Modem 2"},
      {L"Virtual Fax Modem 1", 1, L"Virtual Fax Modem 1"},
      {L"virtual fax modem 2", kNoFaxDevice, L""},
      {L"Virtual Fax Modem", kNoFaxDevice, L""},
      {L"Virtual Fax Modem 2 ", kNoFaxDevice, L""},
      {L"2 \"Virtual Fax Modem 2\"", kNoFaxDevice, L""},
      {L"all devices", kNoFaxDevice, L""},
      {L"42", 42, nullptr},
  };
  CFaxServiceClient client(OutputNone);
  for (const Case& c : cases) {
    EXPECT_EQ(c.lPosition, client.GetFaxDeviceIndexFromArgument(c.szText)) << '"' << c.szText << '"';
    // The "42" row has no expected name, because reading the name at a position beyond the three
    // devices raises the collection's error instead of giving a text.
    if (c.szName != nullptr) {
      EXPECT_EQ(c.szName, client.GetFaxDeviceNameFromArgument(c.szText)) << c.szText;
    }
  }
}

TEST_F(FaxDevicesTest, DeviceNameByPosition) {
  AddVirtualModems(m_fake, 2);
  CFaxServiceClient client(OutputNone);
  EXPECT_EQ(L"Virtual Fax Modem 2", client.GetFaxDeviceName(2));
  // Clears the record so that the count below covers just the two lookups that follow; both must
  // be answered without touching the server.
  m_fake.Behaviour().ClearCalls();
  EXPECT_EQ(L"", client.GetFaxDeviceName(0));
  EXPECT_EQ(L"", client.GetFaxDeviceName(kNoFaxDevice));
  EXPECT_EQ(0, m_fake.CountCalls("IFaxServer.GetDevices"));
  // A position beyond the collection is the collection's error.
  EXPECT_EQ(E_INVALIDARG, ErrorOf([&] { client.GetFaxDeviceName(3); }));
}

// Position 2 is looked up to add the quoted name, while position 0 has no device behind it and
// gets the fixed heading. The empty TSID of the second call drops its line.
TEST_F(FaxDevicesTest, BlocksAfterAChangeAreHeadedByPositionAndQuotedName) {
  AddVirtualModems(m_fake, 2);
  CFaxServiceClient client(OutputNone);
  client.PrintFaxDeviceSettingsByIndex(fdrmMANUAL_ANSWER, true, 2, L"4711");
  client.PrintFaxDeviceSettingsByIndex(fdrmNO_ANSWER, false, 0, L"");
  EXPECT_EQ(
      "  Fax device: 2 \"Virtual Fax Modem 2\"\n"
      "    Receive mode: the device will answer the call only if made to do so manually.\n"
      "    Send mode   : the fax device is enabled for sending faxes.\n"
      "    TSID        : 4711\n"
      "  Fax device: All devices\n"
      "    Receive mode: the device will not answer the call.\n"
      "    Send mode   : the fax device is not enabled to send faxes.\n",
      m_console.str());
}

TEST_F(FaxDevicesTest, ConfiguringOneDeviceWritesTsidModesAndSaves) {
  AddVirtualModems(m_fake, 3);
  CFaxServiceClient client(OutputNone);
  // Drops the calls made so far, so that the expected list starts with the configuring itself.
  m_fake.Behaviour().ClearCalls();
  EXPECT_TRUE(client.ConfigureFaxDevices(fdrmMANUAL_ANSWER, false, 2, L"4711", false));
  EXPECT_EQ(fdrmMANUAL_ANSWER, Device(2).ReceiveMode);
  EXPECT_EQ(VARIANT_FALSE, Device(2).SendEnabled);
  EXPECT_EQ(L"4711", Device(2).TSID);
  for (int nOther : {1, 3}) {
    EXPECT_EQ(fdrmAUTO_ANSWER, Device(nOther).ReceiveMode) << nOther;
    EXPECT_EQ(VARIANT_TRUE, Device(nOther).SendEnabled) << nOther;
    EXPECT_EQ(std::to_wstring(100 + nOther), Device(nOther).TSID) << nOther;
  }
  // The order is part of the check: the TSID is put before the busy guard reads the three phases,
  // the modes follow once the device is known to be idle, and Save comes last so that it covers
  // all of them.
  std::vector<std::string> expected = {"IFaxDevice.put_TSID",        "IFaxDevice.get_ReceivingNow",
                                       "IFaxDevice.get_SendingNow",  "IFaxDevice.get_RingingNow",
                                       "IFaxDevice.put_ReceiveMode", "IFaxDevice.put_SendEnabled",
                                       "IFaxDevice.Save"};
  EXPECT_EQ(expected, m_fake.CallNames("IFaxDevice."));
  EXPECT_EQ("", m_console.str()) << "configuring prints nothing";
}

// An empty TSID must cause no put_TSID at all, rather than a put of an empty text; each device
// keeps 101, 102 or 103 and is saved once.
TEST_F(FaxDevicesTest, PositionZeroConfiguresEveryDeviceAndAnEmptyTsidKeepsTheirs) {
  AddVirtualModems(m_fake, 3);
  CFaxServiceClient client(OutputNone);
  EXPECT_TRUE(client.ConfigureFaxDevices(fdrmNO_ANSWER, true, 0, L"", false));
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(fdrmNO_ANSWER, Device(n).ReceiveMode) << n;
    EXPECT_EQ(VARIANT_TRUE, Device(n).SendEnabled) << n;
    EXPECT_EQ(std::to_wstring(100 + n), Device(n).TSID) << n;
  }
  EXPECT_EQ(0, m_fake.CountCalls("IFaxDevice.put_TSID"));
  EXPECT_EQ(3, m_fake.CountCalls("IFaxDevice.Save"));
}

// Unlike GetFaxDeviceName, configuring a position without a device is answered with false, not
// with a COM error, and no device is written or saved.
TEST_F(FaxDevicesTest, PositionThatMatchesNoDeviceConfiguresNothing) {
  AddVirtualModems(m_fake, 2);
  CFaxServiceClient client(OutputNone);
  // LONG{3} gives the list a single element type; a plain 3 would be an int beside LONG values and
  // the loop would not compile.
  for (LONG lPosition : {LONG{3}, kNoFaxDevice, std::numeric_limits<LONG>::max()}) {
    EXPECT_FALSE(client.ConfigureFaxDevices(fdrmMANUAL_ANSWER, false, lPosition, L"4711", false)) << lPosition;
  }
  EXPECT_EQ(0, m_fake.CountCalls("IFaxDevice.Save"));
  EXPECT_EQ(0, m_fake.CountCalls("IFaxDevice.put_TSID"));
}

// Device 2 starts without send permission, so finding it enabled afterwards proves that the
// selected device got the new setting and was not merely skipped by the disabling.
TEST_F(FaxDevicesTest, DisablingOthersTakesTheirSendPermissionOnly) {
  AddVirtualModems(m_fake, 3);
  Device(2).SendEnabled = VARIANT_FALSE;
  CFaxServiceClient client(OutputNone);
  EXPECT_TRUE(client.ConfigureFaxDevices(fdrmAUTO_ANSWER, true, 2, L"", true));
  EXPECT_EQ(VARIANT_FALSE, Device(1).SendEnabled);
  EXPECT_EQ(VARIANT_TRUE, Device(2).SendEnabled);
  EXPECT_EQ(VARIANT_FALSE, Device(3).SendEnabled);
  EXPECT_EQ(fdrmAUTO_ANSWER, Device(1).ReceiveMode);
  // The others are changed without the busy guard.
  EXPECT_EQ(1, m_fake.CountCalls("IFaxDevice.get_ReceivingNow"));

  // A position that matches no device leaves every device without it.
  for (int n = 1; n <= 3; ++n) Device(n).SendEnabled = VARIANT_TRUE;
  // The result is false even though devices were changed, because it reports only whether a device
  // was configured with the given settings.
  EXPECT_FALSE(client.ConfigureFaxDevices(fdrmAUTO_ANSWER, true, kNoFaxDevice, L"", true));
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(VARIANT_FALSE, Device(n).SendEnabled) << n;
}

// The guard asks for receiving, sending and ringing in that order and stops at the first that
// holds. A ringing device thus costs three reads, a receiving one a single read.
TEST_F(FaxDevicesTest, BusyDeviceIsGuardedWhicheverPhaseItIsIn) {
  struct Case {
    VARIANT_BOOL CFakeFaxDeviceData::*pPhase;
    std::vector<std::string> reads;  // stop at the first phase that holds
  } cases[] = {
      {&CFakeFaxDeviceData::ReceivingNow, {"IFaxDevice.get_ReceivingNow"}},
      {&CFakeFaxDeviceData::SendingNow, {"IFaxDevice.get_ReceivingNow", "IFaxDevice.get_SendingNow"}},
      {&CFakeFaxDeviceData::RingingNow,
       {"IFaxDevice.get_ReceivingNow", "IFaxDevice.get_SendingNow", "IFaxDevice.get_RingingNow"}},
  };
  for (const Case& c : cases) {
    // Each row gets its own service and registration, since a refused run leaves device 1 changed
    // and the call record filled.
    CFakeFaxService fake;
    CFakeFaxRegistration registration(fake);
    AddVirtualModems(fake, 2);
    // pPhase is a pointer to member, which lets one loop body set a different phase flag in each
    // row.
    FakeDeviceAt(fake, 2).*c.pPhase = VARIANT_TRUE;
    CBusyHookClient client;
    fake.Behaviour().ClearCalls();
    // The hook answers false, which turns the guard into an exception naming the device. Position
    // 0 makes the run pass through idle device 1 first.
    EXPECT_EQ(L"Can not disable \"Virtual Fax Modem 2\" fax device because it busy now.",
              CExceptionMessageOf([&] { client.ConfigureFaxDevices(fdrmNO_ANSWER, false, 0, L"", false); }));
    EXPECT_EQ(1, client.m_nBusyCalls);
    // The device before the busy one keeps its new settings.
    EXPECT_EQ(fdrmNO_ANSWER, FakeDeviceAt(fake, 1).ReceiveMode);
    EXPECT_EQ(fdrmAUTO_ANSWER, FakeDeviceAt(fake, 2).ReceiveMode);
    EXPECT_EQ(VARIANT_TRUE, FakeDeviceAt(fake, 2).SendEnabled);
    std::vector<std::string> reads;
    for (const CFakeFaxCall& call : fake.Calls()) {
      // Keeps only the phase reads of device 2; device 1 is idle, so its three reads are recorded
      // as well and would spoil the comparison.
      if (call.strId == L"2" && call.strMember.find("Now") != std::string::npos) reads.push_back(call.strMember);
    }
    EXPECT_EQ(c.reads, reads);
  }
}

// Consent alone carries the change on, and by then the phase flag is down, so the modes are
// written to an idle device.
TEST_F(FaxDevicesTest, BusyHookThatLetsTheChangeGoOnMeetsTheServiceAfterTheCall) {
  AddVirtualModems(m_fake, 1);
  Device(1).RingingNow = VARIANT_TRUE;
  CBusyHookClient client;
  client.m_bAnswer = true;
  client.m_onBusy = [&] { Device(1).RingingNow = VARIANT_FALSE; };  // the call ended while the hook waited
  EXPECT_TRUE(client.ConfigureFaxDevices(fdrmMANUAL_ANSWER, false, 1, L"", false));
  EXPECT_EQ(fdrmMANUAL_ANSWER, Device(1).ReceiveMode);
  EXPECT_EQ(VARIANT_FALSE, Device(1).SendEnabled);
}

// The phase flag stays set throughout. One hook call in total shows that the guard does not ask
// again after consent, but goes on to write the modes.
TEST_F(FaxDevicesTest, ServiceTakesTheChangeOfADeviceThatIsInACallAgain) {
  AddVirtualModems(m_fake, 1);
  Device(1).SendingNow = VARIANT_TRUE;
  CBusyHookClient client;
  client.m_bAnswer = true;  // the device's next call started while the hook waited
  EXPECT_TRUE(client.ConfigureFaxDevices(fdrmNO_ANSWER, false, 1, L"", false));
  EXPECT_EQ(1, client.m_nBusyCalls);
  EXPECT_EQ(fdrmNO_ANSWER, Device(1).ReceiveMode);
  EXPECT_EQ(VARIANT_FALSE, Device(1).SendEnabled);
}

TEST_F(FaxDevicesTest, DisableAllFaxDevicesLeavesNoDeviceAnsweringOrSending) {
  AddVirtualModems(m_fake, 2);
  Device(2).ReceiveMode = fdrmMANUAL_ANSWER;
  {
    CFaxServiceClient client(OutputNone);
    client.DisableAllFaxDevices();
  }
  for (int n = 1; n <= 2; ++n) {
    EXPECT_EQ(fdrmNO_ANSWER, Device(n).ReceiveMode) << n;
    EXPECT_EQ(VARIANT_FALSE, Device(n).SendEnabled) << n;
    EXPECT_EQ(std::to_wstring(100 + n), Device(n).TSID) << n;
  }
  // No busy wait is set here, so the plain client's hook refuses and DisableAll ends with the same
  // exception as configuring does.
  Device(1).ReceivingNow = VARIANT_TRUE;
  CFaxServiceClient client(OutputNone);
  EXPECT_EQ(L"Can not disable \"Virtual Fax Modem 1\" fax device because it busy now.",
            CExceptionMessageOf([&] { client.DisableAllFaxDevices(); }));
}

// Devices are saved one at a time and nothing is rolled back: device 1 keeps its new mode and TSID
// "7". Device 2 still shows its old values, because in the fake the values put on a device count
// only once Save succeeds.
TEST_F(FaxDevicesTest, FailingSaveKeepsWhatWasSavedBefore) {
  AddVirtualModems(m_fake, 2);
  m_fake.Fail("IFaxDevice.Save", E_ACCESSDENIED).ForId(L"2");
  CFaxServiceClient client(OutputNone);
  EXPECT_EQ(E_ACCESSDENIED, ErrorOf([&] { client.ConfigureFaxDevices(fdrmNO_ANSWER, false, 0, L"7", false); }));
  EXPECT_EQ(fdrmNO_ANSWER, Device(1).ReceiveMode);
  EXPECT_EQ(L"7", Device(1).TSID);
  EXPECT_EQ(fdrmAUTO_ANSWER, Device(2).ReceiveMode);
  EXPECT_EQ(L"102", Device(2).TSID);
}

}  // namespace
