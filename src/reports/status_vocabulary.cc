/*
 * Turns the numeric codes and flag masks of fax jobs into English text by scanning small constant
 * tables. A code with one meaning goes through Find, which yields at most one sentence; a mask
 * goes through JoinSetFlags, which collects the text of each set bit in table order. The functions
 * that take a job object read its code first and ask the object for its own text only when the
 * table has no sentence. PrintAvailableOperations also tests bits, but writes each text straight
 * to the transcript.
 */
#include "reports/status_vocabulary.h"

#include "support/my_file.h"
#include "support/ansi_text.h"

namespace {

// lValue is a whole code in the tables searched by Find and a single bit in the tables tested as
// flags. The texts are string literals, so the pointers stay valid for the whole run.
struct Entry {
  long lValue;
  const wchar_t* szText;
};

// The row order is the word order of the result. Bit 0x0004 has no row and so adds nothing: 0x0104
// reads just "completed".
const Entry kStatusWords[] = {
    {0x0001, L"pending"},  {0x0002, L"in progress"},       {0x0008, L"failed"},
    {0x0010, L"paused"},   {0x0020, L"no line available"}, {0x0040, L"retrying"},
    {0x0080, L"retries exceeded"}, {0x0100, L"completed"}, {0x0200, L"canceled"},
    {0x0400, L"canceling"}, {0x0800, L"routing"},
};

// Codes are compared as whole values, not used as an index, so gaps are allowed. The last row is a
// code and not a flag: 0x01000001 does not match it.
const Entry kExtendedStatus[] = {
    {0, L"No extended status value."},
    {1, L"The sender or the caller disconnected the fax call."},
    {2, L"The device is initializing a call."},
    {3, L"The device is dialing a fax number."},
    {4, L"The device is sending a fax."},
    {5, L"The device answered a new call."},
    {6, L"The device is receiving a fax."},
    {7, L"The device is not available because it is in use by another application."},
    {8, L"The device encountered a busy signal."},
    {9, L"The receiving device did not answer the call."},
    {10, L"The device dialed an invalid fax number."},
    {11, L"The sending device cannot complete the call because it does not detect a dial tone."},
    {12, L"The device has encountered a fatal protocol error."},
    {13, L"The device delayed a fax call because the sending device received a busy signal multiple times. The "
         L"device cannot retry the call because dialing restrictions exist. (Some countries/regions restrict the "
         L"number of retry attempts when a number is busy.)"},
    {14, L"The device could not complete a call because the telephone number was blocked or reserved; emergency "
         L"numbers such as 911 are blocked."},
    {15, L"The device received a call that was a data call or a voice call."},
    {16, L"The incoming fax was partially received. Some (but not all) of the pages are available."},
    {17, L"The fax service processed the outbound fax; the fax service provider will transmit the fax."},
    {18, L"The call was completed."},
    {19, L"The call was aborted."},
    {0x01000000,
     L"Obsolete. For information about proprietary extended status codes, see "
     L"IFaxOutgoingJob::get_ExtendedStatusCode."},
};

const Entry kPriorities[] = {
    {0, L"The fax will be sent with a low priority."},
    {1, L"The fax will be sent with a normal priority."},
    {2, L"The fax will be sent with a high priority."},
};

// There is no row for 0, because a zero value can never pass a bit test; ReceiptTypeToString
// supplies that sentence itself.
const Entry kReceiptFlags[] = {
    {0x0001, L"Send a delivery report through Simple Mail Transport Protocol (SMTP) mail."},
    {0x0004,
     L"Display a delivery report in a message box on the display of a specific computer. This is not supported "
     L"in Windows Vista."},
};

// Each text brings its own line break and indent, so the rows are printed with no separator
// between them.
const Entry kOperationLines[] = {
    {0x01, L"\n      the job's Tagged Image File Format (TIFF) image can be retrieved"},
    {0x02, L"\n      the job can be paused"},
    {0x04, L"\n      the job can be resumed"},
    {0x08, L"\n      the job can be restarted"},
    {0x10, L"\n      the job can be deleted"},
    {0x20, L"\n      the job's recipient information can be retrieved"},
    {0x40, L"\n      the job's sender information can be retrieved"},
};

const Entry kJobTypes[] = {
    {0, L"The job is an outbound job."},
    {1, L"The job is an incoming job (being received through a modem)."},
    {2, L"The incoming job has been received, and is now in routing mode (modem is not used)."},
};

// Returns null for a value without a row, which leaves the choice of fallback text to each caller.
// The table size is deduced, so adding a row needs no other change.
template <size_t N>
const wchar_t* Find(const Entry (&table)[N], long lValue) {
  for (const Entry& entry : table) {
    if (entry.lValue == lValue) return entry.szText;
  }
  return nullptr;
}

// The three kinds of object answer the same two properties.
template <typename TJobPtr>
std::wstring ExtendedStatusOf(TJobPtr& sipJob) {
  std::wstring strSentence = ExtendedStatusToString(sipJob->GetExtendedStatusCode());
  // No row of the table has an empty text, so empty here means the code has no row. Only then is
  // the second property read from the job.
  if (!strSentence.empty()) return strSentence;
  // The named _bstr_t keeps the string alive while the returned wstring copies it.
  _bstr_t bstrOwnText = sipJob->GetExtendedStatus();
  return static_cast<const wchar_t*>(bstrOwnText);
}

// strText is the start of the result; a separator goes in only when some text is already there.
// For 0x0102 the loop adds "in progress", then ", " and "completed".
template <size_t N>
std::wstring JoinSetFlags(const Entry (&table)[N], long lFlags, std::wstring strText = std::wstring()) {
  for (const Entry& entry : table) {
    if ((lFlags & entry.lValue) == 0) continue;
    if (!strText.empty()) strText += L", ";
    strText += entry.szText;
  }
  return strText;
}

}  // namespace

std::wstring JobStatusToString(long lStatus) { return JoinSetFlags(kStatusWords, lStatus); }

std::wstring ExtendedStatusToString(long lCode) {
  const wchar_t* szText = Find(kExtendedStatus, lCode);
  // A wstring must not be built from a null pointer, so a miss becomes an empty text here.
  return szText ? szText : L"";
}

std::wstring PriorityToString(long lPriority) {
  const wchar_t* szText = Find(kPriorities, lPriority);
  // Unlike the other lookups, a priority without a row gets a sentence of its own instead of an
  // empty text.
  return szText ? szText : L"Unknow priority type.";
}

std::wstring ReceiptTypeToString(long lReceiptType) {
  // With 0 no bit matches, so the starting sentence comes back alone. Any other value starts
  // empty: 5 joins the sentences of bits 1 and 4, while 2 has no row and stays empty.
  return JoinSetFlags(kReceiptFlags, lReceiptType, lReceiptType == 0 ? L"Do not send a delivery report." : L"");
}

std::wstring JobTypeToString(long lJobType) {
  const wchar_t* szText = Find(kJobTypes, lJobType);
  return szText ? szText : L"";
}

void PrintAvailableOperations(long lOperations) {
  for (const Entry& entry : kOperationLines) {
    // Only the low byte counts, so a row with a value above 0xFF would never print.
    if ((lOperations & 0xFF & entry.lValue) != 0) {
      Transcript() << WideToAnsi(entry.szText);
    }
  }
}

// The overloads differ only in pointer type. Each passes its own parameter on, since the template
// takes a non-const reference and could not bind to a temporary.
std::wstring ExtendedStatusOfJob(IFaxJobStatusPtr sipJobStatus) { return ExtendedStatusOf(sipJobStatus); }

std::wstring ExtendedStatusOfJob(IFaxIncomingJobPtr sipIncomingJob) { return ExtendedStatusOf(sipIncomingJob); }

std::wstring ExtendedStatusOfJob(IFaxOutgoingJobPtr sipOutgoingJob) { return ExtendedStatusOf(sipOutgoingJob); }
