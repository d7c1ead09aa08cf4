// Test support for the event wait: a fake fax service in virtual time, the
// transcript caught in a string, the busy-device wait handed down as the
// program does, and the lines the handlers print.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "events/fax_service_client_wait_events.h"
#include "platform/fake/fake_fax_registration.h"
#include "platform/fake/fake_fax_service.h"
#include "platform/fake/fake_tick_clock.h"
#include "support/my_file.h"

// Lets a test hand notifications to the fake service, run the wait and then compare the transcript
// and the virtual time with what it expects. The constructor installs the busy-device wait and the
// destructor clears it again, so that it does not carry over into the next test. The Post methods
// act on m_fake, while Removed and Changed only build the expected text and post nothing.
class CWaitEventsTest : public ::testing::Test {
 protected:
  CWaitEventsTest() { SetFaxDeviceBusyWait(&WaitUntilFaxJobStops); }
  ~CWaitEventsTest() override { SetFaxDeviceBusyWait(nullptr); }

  // GoogleTest calls this before it destroys the fixture but after the test body has returned. The
  // body's local references are gone by then, while m_fake and m_registration still exist.
  void TearDown() override { EXPECT_EQ(0, m_fake.LiveObjects()) << "fake objects left after the wait"; }

  void Post(DISPID dispid, const std::wstring& strId) { m_fake.PostEvent(dispid, strId); }
  void PostChange(DISPID dispid, const std::wstring& strId, LONG lStatus, LONG lExtendedStatus = fjesNONE,
                  LONG lPage = 0) {
    CFakeFaxJobStatusData status;
    status.Status = lStatus;
    status.ExtendedStatusCode = lExtendedStatus;
    status.CurrentPage = lPage;
    m_fake.PostEvent(dispid, strId, &status);
  }
  void PostOutgoingRemoved(const std::wstring& strId) { Post(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBREMOVED, strId); }
  void PostIncomingRemoved(const std::wstring& strId) { Post(DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBREMOVED, strId); }
  void PostOutgoingChanged(const std::wstring& strId, LONG lStatus, LONG lExtendedStatus = fjesNONE, LONG lPage = 0) {
    PostChange(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBCHANGED, strId, lStatus, lExtendedStatus, lPage);
  }

  std::string Output() const { return m_console.str(); }

  /// Virtual time since the fixture began.
  ULONGLONG Elapsed() const { return m_clock.WaitedMs(); }

  // The lines of the handlers.
  static std::string Removed(const char* szQueue, const std::string& strId) {
    return std::string(szQueue) + " job " + strId + " was removed\n";
  }
  static std::string Changed(const char* szQueue, const std::string& strId, const char* szStatus,
                             const char* szExtendedStatus, int nPage) {
    return std::string(szQueue) + " job " + strId + " was changed to:\n  status         : " + szStatus +
           "\n  extended status: " + szExtendedStatus + "\n  CurrentPage    : " + std::to_string(nPage) + "\n";
  }

  static inline const std::string kTimeoutValue = "Time-out value: 60 seconds.\n";
  static inline const std::string kTimeout = "ERROR: Waiting Fax Server events timeout.\n";

  // The order of these members matters: m_transcript is built with m_console and m_registration
  // with m_fake, so each must be declared after the one it takes. Destruction runs in the reverse
  // order.
  std::ostringstream m_console;
  CMyFile m_transcript{nullptr, m_console};
  CFakeTickClock m_clock;
  CFakeFaxService m_fake;
  CFakeFaxRegistration m_registration{m_fake};
};
