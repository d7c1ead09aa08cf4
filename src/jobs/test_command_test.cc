#include "jobs/test_command.h"

#include <gtest/gtest.h>

#include <string>

#include "cexception_capture.h"
#include "com_error_capture.h"
#include "fake_modems.h"
#include "platform/fake/fake_fax_service.h"
#include "registered_fake.h"

namespace {

class TestCommandTest : public ::testing::Test, protected CRegisteredFake {
 protected:
  void SetUp() override { AddVirtualModems(m_fake, 2); }

  static ProgramOptions Test(const wchar_t* szDevice) {
    ProgramOptions options;
    options.operations = {OperationTest};
    options.device = szDevice;
    return options;
  }
};

TEST_F(TestCommandTest, DeviceByPositionOrNameIsDetectedUnderItsName) {
  struct Case {
    const wchar_t* szDevice;
    const char* szExpected;
  } cases[] = {
      {L"1", "\nTest for fax device: 1\n The fax device \"Virtual Fax Modem 1\" was detected.\n"},
      {L"02", "\nTest for fax device: 02\n The fax device \"Virtual Fax Modem 2\" was detected.\n"},
      {L"Virtual Fax Modem 2",
       "\nTest for fax device: Virtual Fax Modem 2\n The fax device \"Virtual Fax Modem 2\" was detected.\n"},
  };
  for (const Case& c : cases) {
    m_console.str("");
    RunTestOperation(Test(c.szDevice));
    EXPECT_EQ(c.szExpected, m_console.str());
  }
  EXPECT_EQ(0, m_fake.ConnectedServers());
}

TEST_F(TestCommandTest, DeviceThatIsNotThereIsNotDetected) {
  // These reach the plain message: an unknown name, a name in the wrong case, position 0 and a
  // text that names no modem. The match is therefore case-sensitive.
  for (const wchar_t* szDevice : {L"Modem 9", L"virtual fax modem 1", L"0", L"All devices"}) {
    m_console.str("");
    EXPECT_EQ(std::wstring(L"The fax device ") + szDevice + L" was not detected.",
              CExceptionMessageOf([&] { RunTestOperation(Test(szDevice)); }));
    std::wstring strHeading = std::wstring(L"\nTest for fax device: ") + szDevice + L"\n";
    EXPECT_EQ(std::string(strHeading.begin(), strHeading.end()), m_console.str());
  }
}

// The heading is printed before the empty name is checked, and the client is made after that
// check, so the line ends with a bare space and no server is created.
TEST_F(TestCommandTest, WithoutDeviceTheHeadingStandsAndNoServerIsReached) {
  EXPECT_EQ(L"Define a fax device for testing", CExceptionMessageOf([&] { RunTestOperation(Test(L"")); }));
  EXPECT_EQ("\nTest for fax device: \n", m_console.str());
  EXPECT_EQ(0, m_fake.ServersCreated());
}

TEST_F(TestCommandTest, PositionBeyondTheDevicesIsTheCollectionsError) {
  // With two modems, position 3 is passed on to the device collection, whose E_INVALIDARG comes
  // out instead of the not-detected message that 0 gets.
  EXPECT_EQ(E_INVALIDARG, ErrorOf([&] { RunTestOperation(Test(L"3")); }));
  EXPECT_EQ("\nTest for fax device: 3\n", m_console.str());
  EXPECT_EQ(0, m_fake.ConnectedServers());
}

}  // namespace
