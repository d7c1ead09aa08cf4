// Test support: tests of reports and flows against the fake fax service,
// with the transcript captured and dates in the C locale (month/day/year,
// 24-hour clock).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "server_connection/fax_server_interface_ext.h"
#include "platform/fake/fake_environment.h"
#include "platform/fake/fake_fax_registration.h"
#include "platform/fake/fake_fax_service.h"
#include "support/my_file.h"

/// The fake registered as the fax classes: a flow's clients reach it.
class CFakeServiceTest : public ::testing::Test {
 protected:
  /// What the transcript printed so far.
  std::string Printed() const { return m_console.str(); }

  // Automation dates that print as the names say in the C locale.
  static constexpr DATE kDec22At6 = 46378.25;
  static constexpr DATE kDec22At9 = 46378.375;
  static constexpr DATE kDec22At12 = 46378.5;
  static constexpr DATE kDec22At18 = 46378.75;
  static constexpr DATE kDec23At3 = 46379.125;

  CScopedEnvironment m_locale{"LC_ALL", "C"};
  std::ostringstream m_console;
  CMyFile m_transcript{nullptr, m_console};
  CFakeFaxService m_fake;
  CFakeFaxRegistration m_registration{m_fake};
};

/// With a connection for the report under test.
class CFakeReportTest : public CFakeServiceTest {
 protected:
  void SetUp() override {
    m_pConnection = std::make_unique<CFaxServerInterfaceExt>();
    m_nLiveObjects = m_fake.LiveObjects();
  }
  void TearDown() override { m_pConnection.reset(); }

  /// True when no object the report obtained outlived it.
  bool AllReleased() const { return m_fake.LiveObjects() == m_nLiveObjects; }
  CFaxServerInterfaceExt& Connection() { return *m_pConnection; }

  std::unique_ptr<CFaxServerInterfaceExt> m_pConnection;
  int m_nLiveObjects = 0;
};

/// The sender block of the outgoing reports for the fake's default sender,
/// whose every field holds its own name.
inline const std::string kFakeSenderBlock =
    "\n   Sender:"
    "\n      Billing Code   : BillingCode"
    "\n      City           : City"
    "\n      Company        : Company"
    "\n      Country        : Country"
    "\n      Department     : Department"
    "\n      Email          : Email"
    "\n      Fax Number     : FaxNumber"
    "\n      Home Phone     : HomePhone"
    "\n      Name           : Name"
    "\n      TSID           : TSID"
    "\n      Office Phone   : OfficePhone"
    "\n      Office Location: OfficeLocation"
    "\n      State          : State"
    "\n      Street Address : StreetAddress"
    "\n      Title          : Title"
    "\n      Zip Code       : ZipCode"
    "\n\n";

/// The text before the first occurrence of strLabel, which must be there.
inline std::string TextBefore(const std::string& strText, const std::string& strLabel) {
  size_t nPos = strText.find(strLabel);
  if (nPos == std::string::npos) ADD_FAILURE() << "no \"" << strLabel << "\" in the expected text";
  return strText.substr(0, nPos == std::string::npos ? 0 : nPos);
}
