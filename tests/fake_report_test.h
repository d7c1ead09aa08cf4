// Test support: tests of reports and flows against the fake fax service,
// with the transcript captured and dates in the C locale (month/day/year,
// 24-hour clock).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <cstddef>
#include <memory>
#include <string>

#include "cexception_capture.h"
#include "com_error_capture.h"
#include "server_connection/fax_server_interface_ext.h"
#include "platform/fake/fake_environment.h"
#include "registered_fake.h"

/// The text before the first occurrence of strLabel, which must be there.
inline std::string TextBefore(const std::string& strText, const std::string& strLabel) {
  size_t nPos = strText.find(strLabel);
  if (nPos == std::string::npos) ADD_FAILURE() << "no \"" << strLabel << "\" in the expected text";
  return strText.substr(0, nPos == std::string::npos ? 0 : nPos);
}

/// The registered fake, with dates printed in the C locale.
class CFakeServiceTest : public ::testing::Test, protected CRegisteredFake {
 protected:
  // Automation dates that print as the names say in the C locale.
  static constexpr DATE kDec22At6 = 46378.25;
  static constexpr DATE kDec22At9 = 46378.375;
  static constexpr DATE kDec22At12 = 46378.5;
  static constexpr DATE kDec22At18 = 46378.75;
  static constexpr DATE kDec23At3 = 46379.125;

  CScopedEnvironment m_locale{"LC_ALL", "C"};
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

  /// A member (as the fake names it) and the first line of the report it fills.
  struct CReportCut {
    const char* szMember;
    const char* szFirstLineMissing;
  };
  /// Each member failing with hr in turn: print raises hr, what strReport holds
  /// before the member's first line has been printed, and every object is released.
  template <size_t N>
  void ExpectEachFailureCutsTheReport(HRESULT hr, const std::string& strReport, const CReportCut (&cuts)[N],
                                      const std::function<void()>& print) {
    for (const CReportCut& cut : cuts) {
      m_console.str("");
      m_fake.Behaviour().ClearRules();
      m_fake.Fail(cut.szMember, hr);
      EXPECT_EQ(hr, ErrorOf(print)) << cut.szMember;
      EXPECT_EQ(TextBefore(strReport, cut.szFirstLineMissing), Printed()) << cut.szMember;
      EXPECT_TRUE(AllReleased()) << cut.szMember;
    }
  }
  /// An ID the folder does not hold: the report prints and finds nothing,
  /// and every object is released.
  template <class Report>
  void ExpectNothingFor(Report& report, const wchar_t* wszId) {
    EXPECT_FALSE(report.Print(wszId));
    EXPECT_FALSE(report.Find(wszId));
    EXPECT_EQ("", Printed());
    EXPECT_TRUE(AllReleased());
  }
  /// The member returning null: print raises the program's own error
  /// wszMessage, and every object is released.
  void ExpectNullObjectNamed(const char* szMember, const wchar_t* wszMessage, const std::function<void()>& print) {
    m_fake.Behaviour().ClearRules();
    m_fake.ReturnNull(szMember);
    EXPECT_EQ(wszMessage, CExceptionMessageOf(print)) << szMember;
    EXPECT_TRUE(AllReleased()) << szMember;
  }
  /// A member returning null in the report of an ID (L"": of the folder),
  /// and the program's own error it raises.
  struct CNullObject {
    const char* szMember;
    const wchar_t* wszId;
    const wchar_t* wszMessage;
  };
  /// Each in turn, as ExpectNullObjectNamed, with nothing printed.
  template <size_t N>
  void ExpectEachNullObjectNamed(const CNullObject (&cases)[N], const std::function<void(const wchar_t*)>& print) {
    for (const CNullObject& c : cases) ExpectNullObjectNamed(c.szMember, c.wszMessage, [&] { print(c.wszId); });
    EXPECT_EQ("", Printed());
  }
  /// A member returning null, the program's own error it raises, and the line
  /// of the report before which the printing stops (nullptr: nothing printed).
  struct CNullObjectCut {
    const char* szMember;
    const wchar_t* wszMessage;
    const char* szPrintedUpTo;
  };
  /// Each in turn, as ExpectNullObjectNamed, with strReport printed up to the cut.
  template <size_t N>
  void ExpectEachNullObjectCuts(const CNullObjectCut (&cases)[N], const std::string& strReport,
                                const std::function<void()>& print) {
    for (const CNullObjectCut& c : cases) {
      m_console.str("");
      ExpectNullObjectNamed(c.szMember, c.wszMessage, print);
      EXPECT_EQ(c.szPrintedUpTo ? TextBefore(strReport, c.szPrintedUpTo) : "", Printed()) << c.szMember;
    }
  }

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
