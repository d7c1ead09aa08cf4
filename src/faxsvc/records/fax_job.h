// A fax job or message as the service keeps it: one record for all four
// folders, so a job keeps every property when it moves to its archive.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace faxsvc {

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

/// The record of every folder; its fields come from fax_job_fields.def.
struct CFaxJob {
#define FAX_JOB_FIELD(Type, Member, Column, Default, Constraint, Shown, From) Type Member = Default;
#include "faxsvc/records/fax_job_fields.def"
  std::array<std::string, kSenderFieldCount> m_strSender;

  bool operator==(const CFaxJob&) const = default;
};

/// Gives the job what a submitted document gives each of its jobs (the
/// fields From document of fax_job_fields.def, and the sender fields).
template <class TDocument>
void TakeDocumentFields(const TDocument& document, CFaxJob& job) {
#define FAX_JOB_FIELD(Type, Member, Column, Default, Constraint, Shown, From) FAX_JOB_FROM_##From(job.Member = document.Member;)
#define FAX_JOB_FROM_document(copy) copy
#define FAX_JOB_FROM_service(copy)
#include "faxsvc/records/fax_job_fields.def"
#undef FAX_JOB_FROM_document
#undef FAX_JOB_FROM_service
  job.m_strSender = document.m_strSender;
}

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

}  // namespace faxsvc
