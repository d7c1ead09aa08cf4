/*
 * Finds one message in the fax server's outgoing archive by its ID and either writes it out field
 * by field or reduces its presence to a status number. Print and StatusCode both rely on Find,
 * which walks from the connection through the folders to the archive on each call, so no result is
 * kept between calls. A message that is not there is an ordinary result, null or false, while a
 * null object is raised as a CException pointer. Print reads properties as it writes, so an error
 * midway leaves the earlier lines in the transcript.
 */
#include "reports/sent_items_report.h"

#include "support/exception.h"
#include "support/my_file.h"
#include "server_connection/com_error_report.h"
#include "reports/fax_item_lookup.h"
#include "reports/outbox_report.h"
#include "reports/report_value_format.h"
#include "reports/status_vocabulary.h"

IFaxOutgoingMessagePtr CSentItemsReport::Find(const std::wstring& strMessageId) {
  IFaxFoldersPtr sipFolders = m_pConnection->GetFaxFolders();
  IFaxOutgoingArchivePtr sipSentItems = sipFolders->GetOutgoingArchive();
  if (!sipSentItems) throw new CException(L"FAXCOMEXLib::IFaxFolders::GetOutgoingArchive() failed!");
  IFaxOutgoingMessagePtr sipMessage;
  // The raw call returns its HRESULT instead of raising, which lets the helper answer false for an
  // unknown ID and raise other failures under the text given here. The open parenthesis in that
  // text is closed by the report layout.
  if (!LookUpFaxItemRaw(
          [&](IFaxOutgoingMessage** ppMessage) {
            return sipSentItems->RAW_FOLDER_LOOKUP(GetMessage)(_bstr_t(strMessageId.c_str()), ppMessage);
          },
          sipSentItems, __uuidof(IFaxOutgoingArchive),
          L"CFaxServiceClient::GetOutgoingMessage(Message Id = " + strMessageId, sipMessage)) {
    return nullptr;
  }
  // A lookup that succeeds but delivers no object is an error, unlike an unknown ID.
  if (!sipMessage) {
    throw new CException(L"FAXCOMEXLib::IFaxOutgoingArchive::GetFaxMessage(" + strMessageId + L") failed!");
  }
  return sipMessage;
}

bool CSentItemsReport::Print(const std::wstring& strMessageId) {
  IFaxOutgoingMessagePtr sipMessage = Find(strMessageId);
  if (!sipMessage) return false;
  // The recipient is fetched before the first line is written, so a null one leaves the transcript
  // untouched.
  IFaxRecipientPtr sipRecipient = sipMessage->GetRecipient();
  if (!sipRecipient) throw new CException(L"FAXCOMEXLib::IFaxOutgoingMessage::GetRecipient() failed!");

  Transcript() << "\n   Folder    : Sent Items";
  PrintReportText("\n   Message ID: ", sipMessage->GetId());
  Transcript() << "\n   Recipient:";
  PrintReportText("\n      Number: ", sipRecipient->GetFaxNumber());
  PrintReportText("\n      Name  : ", sipRecipient->GetName());
  PrintReportText("\n   Submission Id     : ", sipMessage->GetSubmissionId());
  PrintReportText("\n   Subject           : ", sipMessage->GetSubject());
  PrintReportText("\n   Document Name     : ", sipMessage->GetDocumentName());
  PrintReportNumber("\n   Retries           : ", sipMessage->GetRetries());
  PrintReportNumber("\n   Pages             : ", sipMessage->GetPages());
  PrintReportNumber("\n   Size              : ", sipMessage->GetSize());
  PrintReportDate("\n   Original Scheduled Time: ", sipMessage->GetOriginalScheduledTime());
  PrintReportDate("\n   Submission Time        : ", sipMessage->GetSubmissionTime());
  PrintReportText("\n   Priority          : ", PriorityToString(sipMessage->GetPriority()));
  PrintReportText("\n   Device Name       : ", sipMessage->GetDeviceName());
  PrintReportDate("\n   Transmission Start: ", sipMessage->GetTransmissionStart());
  // Reading the time inside the lambda lets the helper deal with a failure: E_INVALIDARG is
  // printed as text in place of the time, and other errors are raised under this prefix.
  PrintGuardedTransmissionEnd([&] { return sipMessage->GetTransmissionEnd(); },
                              L"CFaxServiceClient::CheckOutgoingArchive2(Message Id = " + strMessageId);
  PrintReportText("\n   CSID: ", sipMessage->GetCSID());
  PrintReportText("\n   TSID: ", sipMessage->GetTSID());
  IFaxSenderPtr sipSender = sipMessage->GetSender();
  // The job's interface is named for archived messages too: the text is the program's own.
  if (!sipSender) throw new CException(L"FAXCOMEXLib::IFaxOutgoingJob::GetSender() failed!");
  PrintSenderBlock(sipSender);
  Transcript() << "\n\n";
  return true;
}

long CSentItemsReport::StatusCode(std::wstring& strMessageId) {
  if (Find(strMessageId)) return fjesCALL_COMPLETED;
  // Reached only after the ID missed as given. For example 144619370331950832 becomes
  // 201ca8d1446cef0, which the second lookup can find.
  DecimalIdToHex(strMessageId);
  return Find(strMessageId) ? static_cast<long>(fjesCALL_COMPLETED) : 0L;
}
