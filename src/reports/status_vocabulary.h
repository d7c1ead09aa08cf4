// The fax service's job codes in English: status words, extended-status,
// priority, receipt-type and job-type sentences, available operations.
#pragma once

#include <string>

#include "platform/fax_interfaces/faxcomex.h"

/// The words of every set status flag, joined by ", ".
std::wstring JobStatusToString(long lStatus);
/// The sentence of one extended status code; empty for codes without one.
std::wstring ExtendedStatusToString(long lCode);
std::wstring PriorityToString(long lPriority);
/// The sentences of the receipt flags, joined by ", "; 0 has its own.
std::wstring ReceiptTypeToString(long lReceiptType);
std::wstring JobTypeToString(long lJobType);
/// Prints one line (each beginning with a line break) per available operation.
void PrintAvailableOperations(long lOperations);

/// The sentence of the object's extended status code, or, for a code without
/// one, the service's own ExtendedStatus text. A null job raises E_POINTER.
std::wstring ExtendedStatusOfJob(IFaxJobStatusPtr sipJobStatus);
std::wstring ExtendedStatusOfJob(IFaxIncomingJobPtr sipIncomingJob);
std::wstring ExtendedStatusOfJob(IFaxOutgoingJobPtr sipOutgoingJob);
