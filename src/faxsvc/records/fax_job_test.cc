/*
 * Checks the ID texts, the date conversions and the operations of a job, mostly through tables of
 * cases whose failure message names the case. The date test switches the time zone of the whole
 * process and puts it back at its end, using only EXPECT checks so that a failed one does not skip
 * that step.
 */
#include "faxsvc/records/fax_job.h"

#include <stdlib.h>
#include <time.h>

#include <gtest/gtest.h>

#include <cmath>

#include "service_protocol/fax_codes.h"

namespace faxsvc {

using namespace service_protocol;
namespace {

TEST(FaxJobTest, IdTexts) {
  EXPECT_EQ("201ca8d1446cef0", IdToText(0x201ca8d1446cef0ull));
  EXPECT_EQ("ffffffffffffffff", IdToText(~0ull));
  EXPECT_EQ("0", IdToText(0));
  const struct {
    const char* szText;
    bool bValid;
    uint64_t nId;
  } kCases[] = {
      {"201ca8d1446cef0", true, 0x201ca8d1446cef0ull}, {"201CA8D1446CEF0", true, 0x201ca8d1446cef0ull},
      {"0000000ff", true, 0xff},  {"ffffffffffffffff", true, ~0ull},
      {"10000000000000000", false, 0}, {"", false, 0}, {"12g", false, 0}, {" 12", false, 0}, {"-1", false, 0},
      {"0x12", false, 0},
  };
  for (const auto& test : kCases) {
    uint64_t nId = 0;
    EXPECT_EQ(test.bValid, ParseIdText(test.szText, nId)) << test.szText;
    // A refused text has no ID to compare, so only the return value counts for it.
    if (test.bValid) {
      EXPECT_EQ(test.nId, nId) << test.szText;
    }
  }
}

// Dates are local time: 2026-01-01 12:00 UTC is 13:00 in Berlin.
TEST(FaxJobTest, DatesAreAutomationDatesInLocalTime) {
  const char* szOld = getenv("TZ");
  // Copied, because the setenv below may invalidate the text getenv points to.
  std::string strOld = szOld != nullptr ? szOld : "";
  setenv("TZ", "Europe/Berlin", 1);
  // localtime_r need not read TZ by itself, so each change is followed by tzset.
  tzset();
  const int64_t nNoonUtc = 1767268800000;  // 2026-01-01 12:00:00 UTC
  double dDate = MsToDate(nNoonUtc);
  // 2026-01-01 is day 46023 after 1899-12-30.
  EXPECT_NEAR(46023.0 + 13.0 / 24.0, dDate, 1e-9);
  EXPECT_EQ(nNoonUtc, DateToMs(dDate));
  // A double near 46023 resolves less than a microsecond, so rounding to whole milliseconds brings
  // the 123 back.
  EXPECT_EQ(1767268800123, DateToMs(MsToDate(1767268800123)));
  EXPECT_EQ(0.0, MsToDate(0));
  EXPECT_EQ(0, DateToMs(0));
  // NaN does not equal 0, so this exercises the isfinite test.
  EXPECT_EQ(0, DateToMs(std::nan("")));
  // An unset TZ and an empty one mean different zones, hence unsetenv rather than an empty value.
  if (szOld != nullptr) setenv("TZ", strOld.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

TEST(FaxJobTest, AvailableOperationsFollowFolderAndState) {
  const struct {
    EFolder eFolder;
    int32_t nStatus;
    int32_t nOperations;
  } kCases[] = {
      {EFolder::kOutbox, kJobPending, kOpView | kOpDelete | kOpRecipientInfo | kOpSenderInfo},
      {EFolder::kOutbox, kJobRetriesExceeded, kOpView | kOpDelete | kOpRecipientInfo | kOpSenderInfo | kOpRestart},
      {EFolder::kOutbox, kJobCanceling, 0},
      {EFolder::kIncoming, kJobInProgress, kOpDelete},
      {EFolder::kIncoming, kJobRouting, kOpView | kOpDelete},
      {EFolder::kSentItems, kJobCompleted, kOpView | kOpDelete | kOpRecipientInfo | kOpSenderInfo},
      {EFolder::kInbox, kJobCompleted, kOpView | kOpDelete},
  };
  for (const auto& test : kCases) {
    CFaxJob job;
    job.m_eFolder = test.eFolder;
    job.m_nStatus = test.nStatus;
    EXPECT_EQ(test.nOperations, AvailableOperations(job)) << FolderName(test.eFolder) << " " << test.nStatus;
  }
}

}  // namespace
}  // namespace faxsvc
