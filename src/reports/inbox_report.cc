/*
 * Reads the incoming archive and writes what it finds to the transcript, as a list or as the
 * report of one message. Both public methods fetch the archive afresh through InboxOf; a single
 * message is then looked up through LookUpFaxItem, which tells a missing message from a failed
 * call. Lines are written as the properties are read, so an error midway leaves the earlier lines
 * standing. A null object that stops the work is thrown as a CException pointer naming the call,
 * while a failing property read raises its own COM error.
 */
#include "reports/inbox_report.h"

#include "support/exception.h"
#include "support/my_file.h"
#include "server_connection/com_error_report.h"
#include "support/ansi_text.h"
#include "reports/fax_item_lookup.h"
#include "reports/report_value_format.h"

namespace {

// Tells the iterator how many messages to fetch ahead; it does not limit the listing, which runs
// to the end of the archive.
constexpr LONG kPrefetchSize = 100;

// Checks the archive for null here so that the error names the call; its first use would otherwise
// raise a bare E_POINTER.
IFaxIncomingArchivePtr InboxOf(CFaxServerInterfaceExt& connection) {
  IFaxFoldersPtr sipFolders = connection.GetFaxFolders();
  IFaxIncomingArchivePtr sipInbox = sipFolders->GetIncomingArchive();
  if (!sipInbox) throw new CException(L"FAXCOMEXLib::IFaxFolders::GetIncomingArchive() failed!");
  return sipInbox;
}

}  // namespace

bool CInboxReport::Print(const std::wstring& strMessageId) {
  IFaxIncomingArchivePtr sipInbox = InboxOf(*m_pConnection);
  if (!strMessageId.empty()) return PrintMessage(sipInbox, strMessageId);
  PrintList(sipInbox);
  return true;
}

// The output kind is looked at only once there is a message, so an empty Inbox prints nothing and
// refuses no kind.
void CInboxReport::PrintList(IFaxIncomingArchivePtr sipInbox) {
  IFaxIncomingMessageIteratorPtr sipMessages = sipInbox->GetMessages(kPrefetchSize);
  if (!sipMessages) throw new CException(L"FAXCOMEXLib::IFaxIncomingArchive::GetMessages(...) failed!");
  while (!sipMessages->GetAtEOF()) {
    IFaxIncomingMessagePtr sipMessage = sipMessages->GetMessage();
    if (!sipMessage) throw new CException(L"FAXCOMEXLib::IFaxIncomingMessageIterator::GetMessage() failed!");
    std::string strId = WideToAnsi(static_cast<const wchar_t*>(sipMessage->GetId()));
    // There is no default: a value outside the enumerators prints nothing for the message, and the
    // loop still moves on.
    switch (m_eOutputKind) {
      case OutputNone:
        Transcript() << strId << ": completed" << "\n";
        break;
      case OutputIncomingList:
        Transcript() << "zentar.exe -op query -queue inbox -id " << strId << "\n";
        break;
      case OutputWaitRemoved:
      case OutputOutboxList:
      case OutputDeleteList:
        // Thrown at the first message, before any line has been written.
        throw new CException(L"Unavailable -output paramter. The incoming_list allowed only.");
    }
    sipMessages->MoveNext();
  }
}

bool CInboxReport::PrintMessage(IFaxIncomingArchivePtr sipInbox, const std::wstring& strMessageId) {
  IFaxIncomingMessagePtr sipMessage;
  // The prefix leaves its parenthesis open because LookUpFaxItem closes it when it appends the
  // error text.
  if (!LookUpFaxItem([&] { return sipInbox->GetMessage(_bstr_t(strMessageId.c_str())); },
                     L"CFaxServiceClient::CheckIncomingArchive(Message Id = " + strMessageId, sipMessage)) {
    return false;
  }
  // The lookup succeeded but gave no object. That is an error here, unlike a message that is not
  // found.
  if (!sipMessage) throw new CException(L"FAXCOMEXLib::IFaxIncomingArchive::GetFaxMessage(...) failed!");

  Transcript() << "\n";
  // Each property is read before its print function runs, so a failing read leaves no label
  // without a value.
  PrintReportText("Details about inbox FaxID ", sipMessage->GetId(), ":\n");
  PrintReportNumber("   Pages              : ", sipMessage->GetPages(), "\n");
  PrintReportNumber("   Size               : ", sipMessage->GetSize(), "\n");
  PrintReportText("   Device Name        : ", sipMessage->GetDeviceName(), "\n");
  PrintReportNumber("   Retries            : ", sipMessage->GetRetries(), "\n");
  PrintReportDate("   Transmission Start : ", sipMessage->GetTransmissionStart(), "\n");
  PrintReportDate("   Transmission End   : ", sipMessage->GetTransmissionEnd(), "\n");
  PrintReportText("   CSID               : ", sipMessage->GetCSID(), "\n");
  PrintReportText("   TSID               : ", sipMessage->GetTSID(), "\n");
  PrintReportText("   Caller Id          : ", sipMessage->GetCallerId(), "\n");
  PrintReportText("   Routing information: ", sipMessage->GetRoutingInformation(), "\n");
  Transcript() << "\n";
  return true;
}

IFaxIncomingMessagePtr CInboxReport::Find(const std::wstring& strMessageId) {
  IFaxIncomingArchivePtr sipInbox = InboxOf(*m_pConnection);
  IFaxIncomingMessagePtr sipMessage;
  // The result is not needed: sipMessage stays null when the Inbox has no such message, and a null
  // from the service is passed on the same way.
  LookUpFaxItem([&] { return sipInbox->GetMessage(_bstr_t(strMessageId.c_str())); },
                L"CFaxServiceClient::StatusIncomingArchive(Message Id = " + strMessageId, sipMessage);
  return sipMessage;
}
