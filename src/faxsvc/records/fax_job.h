// A fax job or message as the service keeps it: one record for all four
// folders, so a job keeps every property when it moves to its archive.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace faxservice {

/// The four fax folders. The numbers are stored; never renumber them.
enum class EFolder : int32_t {
  kOutbox = 1,     ///< outgoing queue
  kSentItems = 2,  ///< outgoing archive
  kIncoming = 3,   ///< incoming queue
  kInbox = 4,      ///< incoming archive
};

const char* FolderName(EFolder eFolder);

/// The sender fields of an outgoing fax, those of IFaxSender's list in its
/// order, which is also the order of their columns in the store.
enum ESenderField : int {
#define FAX_PROPERTY(Interface, Name, Type, Access) kSender##Name,
#include "service_protocol/fax_members/fax_sender.def"
  kSenderFieldCount,
};

/// Member names of the sender fields ("BillingCode", ...), indexed by ESenderField.
extern const char* const kSenderFieldNames[kSenderFieldCount];

struct CFaxJob {
  uint64_t m_nId = 0;
  EFolder m_eFolder = EFolder::kOutbox;
  int32_t m_nStatus = 0;
  int32_t m_nExtendedStatusCode = 0;
  /// The service's own text for the extended status; empty for the standard codes.
  std::string m_strExtendedStatus;
  int32_t m_nJobType = 0;
  std::string m_strRecipientNumber;
  std::string m_strRecipientName;
  std::array<std::string, kSenderFieldCount> m_strSender;
  std::string m_strDocumentName;
  std::string m_strSubject;
  std::string m_strNote;
  std::string m_strReceiptAddress;
  uint64_t m_nSubmissionId = 0;
  int32_t m_nPages = 0;
  /// Bytes of the image.
  int32_t m_nSize = 0;
  int32_t m_nCurrentPage = 0;
  /// Retries done so far.
  int32_t m_nRetries = 0;
  int32_t m_nPriority = 1;
  int32_t m_nReceiptType = 0;
  int32_t m_nDeviceId = 0;
  std::string m_strDeviceName;
  // Times in wall-clock milliseconds since 1970; 0 is "not set".
  int64_t m_nOriginalScheduledTimeMs = 0;
  int64_t m_nSubmissionTimeMs = 0;
  int64_t m_nScheduledTimeMs = 0;
  int64_t m_nTransmissionStartMs = 0;
  int64_t m_nTransmissionEndMs = 0;
  std::string m_strCSID;
  std::string m_strTSID;
  std::string m_strCallerId;
  std::string m_strRoutingInformation;
  bool m_bGroupBroadcastReceipts = false;
  /// File name of the image in the image directory; empty when there is none yet.
  std::string m_strImage;

  bool operator==(const CFaxJob&) const = default;
};

/// The ID text: lower-case hexadecimal without leading zeros.
std::string IdToText(uint64_t nId);
/// Reads an ID text (hexadecimal, 1 to 16 digits, either case); false for anything else.
bool ParseIdText(const std::string& strText, uint64_t& nId);

/// An automation date (days since 1899-12-30, local time) for wall-clock
/// milliseconds; 0 stays 0 ("no date").
double MsToDate(int64_t nMs);
/// Wall-clock milliseconds for an automation date in local time; 0 stays 0.
int64_t DateToMs(double dDate);

/// The operations a job allows in its current state (kOp* flags).
int32_t AvailableOperations(const CFaxJob& job);

}  // namespace faxservice
