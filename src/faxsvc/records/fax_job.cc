/*
 * Converts job IDs to and from hexadecimal text and times to and from automation dates, and
 * derives the operations a job allows from its folder and status. Each pair of conversions is
 * meant to round-trip; the date pair does so through LocalOffsetSeconds and so depends on the time
 * zone of the process. The functions keep no state between calls.
 */
#include "faxsvc/records/fax_job.h"

#include <time.h>

#include <cmath>
#include <cstdio>

#include "service_protocol/fax_codes.h"

namespace faxsvc {

using namespace service_protocol;

// Built from the same list as ESenderField, so the index of each name matches its enumerator.
const char* const kSenderFieldNames[kSenderFieldCount] = {
#define FAX_PROPERTY(Interface, Name, Type, Access) #Name,
#include "service_protocol/fax_members/fax_sender.def"
};

const char* FolderName(EFolder eFolder) {
  switch (eFolder) {
    case EFolder::kOutbox: return "Outbox";
    case EFolder::kSentItems: return "Sent Items";
    case EFolder::kIncoming: return "Incoming";
    case EFolder::kInbox: return "Inbox";
  }
  return "?";
}

std::string IdToText(uint64_t nId) {
  // Every snapshot of a batch writes two IDs; this is cheaper than snprintf.
  char sz[16];
  // Digits fill the buffer from its end, lowest first: 0xff writes places 15 and 14 and returns
  // two characters. The do loop runs once even for 0, which gives "0".
  size_t nAt = sizeof sz;
  do {
    sz[--nAt] = "0123456789abcdef"[nId & 0xF];
    nId >>= 4;
  } while (nId != 0);
  return std::string(sz + nAt, sizeof sz - nAt);
}

bool ParseIdText(const std::string& strText, uint64_t& nId) {
  // Sixteen digits of four bits fill 64 bits exactly, so the sum below cannot overflow. nId is
  // written only once the whole text has passed.
  if (strText.empty() || strText.size() > 16) return false;
  uint64_t n = 0;
  for (char ch : strText) {
    int nDigit;
    if (ch >= '0' && ch <= '9') nDigit = ch - '0';
    else if (ch >= 'a' && ch <= 'f') nDigit = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F') nDigit = ch - 'A' + 10;
    else return false;
    n = n * 16 + static_cast<uint64_t>(nDigit);
  }
  nId = n;
  return true;
}

namespace {

// Days from 1899-12-30 to 1970-01-01.
constexpr double kDateOfEpoch = 25569.0;
constexpr double kMsPerDay = 86400000.0;

// Seconds east of UTC at the moment t, daylight saving included: 3600 for Berlin in winter.
long LocalOffsetSeconds(time_t t) {
  tm local;
  localtime_r(&t, &local);
  return local.tm_gmtoff;
}

}  // namespace

double MsToDate(int64_t nMs) {
  if (nMs == 0) return 0;
  time_t t = static_cast<time_t>(nMs / 1000);
  double dLocalMs = static_cast<double>(nMs) + static_cast<double>(LocalOffsetSeconds(t)) * 1000.0;
  // For 1767268800000 in Berlin in winter, the added hour gives 20454.5417 days, and 25569 more
  // make 46023.5417, which is 13:00 on that day.
  return dLocalMs / kMsPerDay + kDateOfEpoch;
}

int64_t DateToMs(double dDate) {
  if (dDate == 0 || !std::isfinite(dDate)) return 0;
  double dLocalMs = (dDate - kDateOfEpoch) * kMsPerDay;
  // Keeps the rounding below within the range of int64_t; a date this far off counts as no date.
  if (dLocalMs > 1e15 || dLocalMs < -1e15) return 0;
  int64_t nLocalMs = static_cast<int64_t>(std::llround(dLocalMs));
  // The offset depends on the moment; taking it at the local reading is off
  // only inside the hour a clock change skips or repeats.
  long nOffset = LocalOffsetSeconds(static_cast<time_t>(nLocalMs / 1000));
  return nLocalMs - static_cast<int64_t>(nOffset) * 1000;
}

int32_t AvailableOperations(const CFaxJob& job) {
  // Comes before the folder, so a canceled job allows nothing wherever it is.
  if (job.m_nStatus & (kJobCanceled | kJobCanceling)) return 0;
  switch (job.m_eFolder) {
    case EFolder::kOutbox: {
      int32_t nOps = kOpView | kOpDelete | kOpRecipientInfo | kOpSenderInfo;
      if (job.m_nStatus & (kJobRetriesExceeded | kJobFailed)) nOps |= kOpRestart;
      return nOps;
    }
    case EFolder::kIncoming:
      // The image exists only once the reception is complete.
      return (job.m_nStatus & kJobRouting) ? (kOpView | kOpDelete) : kOpDelete;
    case EFolder::kSentItems:
      return kOpView | kOpDelete | kOpRecipientInfo | kOpSenderInfo;
    case EFolder::kInbox:
      return kOpView | kOpDelete;
  }
  // Reached only when the folder is none of the four values.
  return 0;
}

}  // namespace faxsvc
