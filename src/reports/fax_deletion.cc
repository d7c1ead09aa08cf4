#include "reports/fax_deletion.h"

#include <string>

#include "server_connection/com_error_report.h"
#include "support/ansi_text.h"
#include "platform/win32/error.h"
#include "reports/fax_item_lookup.h"
#include "reports/outbox_report.h"
#include "reports/report_value_format.h"
#include "reports/sent_items_report.h"
#include "support/exception.h"
#include "support/my_file.h"

namespace {

// Message iterators that answer "no more data" at the end instead of AtEOF.
constexpr HRESULT kNoMoreItems = HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS);

// An empty _bstr_t can convert to a null pointer, from which a std::wstring must not be built, so
// the length is checked first.
std::wstring TextOf(const _bstr_t& bstrText) {
  return bstrText.length() != 0 ? std::wstring(static_cast<const wchar_t*>(bstrText)) : std::wstring();
}

// Converts a copy, so the caller's ID stays as it was given and can still be printed or looked up
// in that form.
std::wstring HexFormOf(const std::wstring& strId) {
  std::wstring strHex = strId;
  return DecimalIdToHex(strHex);
}

// An outgoing fax by the ID as given, else by its hexadecimal reading: the
// program is given either form.
template <class Report>
auto FindInEitherForm(Report&& report, const std::wstring& strId) {
  auto sipItem = report.Find(strId);
  if (!sipItem) sipItem = report.Find(HexFormOf(strId));
  return sipItem;
}

// The folder's title, then the ID (and for the outgoing folders its
// hexadecimal reading), then the colon; without an ID the title's own blank
// stands before the colon.
void PrintHeading(const char* szTitle, const std::wstring& strId, bool bWithHexForm) {
  Transcript() << szTitle;
  if (!strId.empty()) {
    Transcript() << WideToAnsi(strId);
    // Shows both readings because the outgoing deletions look the item up by either one.
    if (bWithHexForm) Transcript() << " or " << WideToAnsi(HexFormOf(strId));
  }
  Transcript() << ":" << "\n";
}

// Cancel or Delete of one item. The service answers a refusal that is not an
// error (S_FALSE) by leaving the item where it is, so that is no success.
template <class ItemPtr, class Remove>
void RemoveItem(const ItemPtr& sipItem, Remove remove, const wchar_t* wszRefused, const char* szDeleted) {
  // Read before the removal, since both the failure text and the success line need the ID and the
  // item may be gone afterwards.
  std::wstring strId = TextOf(sipItem->GetId());
  // Compares with S_OK instead of using SUCCEEDED, which would let S_FALSE through. The exception
  // is thrown as a pointer, so only a handler for the pointer type catches it.
  if (remove(sipItem) != S_OK) throw new CException(wszRefused + strId + L" failed!");
  Transcript() << szDeleted << WideToAnsi(strId) << " was deleted" << "\n";
}

// The collection is the snapshot GetJobs took, so a cancelled job does not
// shift the items after it; Count is read before every item all the same.
template <class JobsPtr, class Cancel>
void CancelEveryJob(const JobsPtr& sipJobs, const wchar_t* wszNullItem, Cancel cancel) {
  // The collection counts from 1, so three jobs are read as items 1, 2 and 3. An exception from
  // one job ends the loop: the jobs before it stay cancelled and those after it are not tried.
  for (LONG lIndex = 1; lIndex <= sipJobs->GetCount(); ++lIndex) {
    auto sipJob = sipJobs->GetItem(_variant_t(lIndex));
    if (!sipJob) throw new CException(wszNullItem);
    cancel(sipJob);
  }
}

// Deletes while iterating and accepts two ends: AtEOF turning true, or a call that raises the "no
// more items" error. Both return normally, so an archive without messages is no failure.
template <class IteratorPtr, class Delete>
void DeleteEveryMessage(const IteratorPtr& sipMessages, const wchar_t* wszNullMessage, const std::wstring& strPrefix,
                        Delete deleteMessage) {
  try {
    while (sipMessages->GetAtEOF() == VARIANT_FALSE) {
      auto sipMessage = sipMessages->GetMessage();
      // This CException pointer is not a _com_error, so it passes the handler below and reaches
      // the caller unchanged.
      if (!sipMessage) throw new CException(wszNullMessage);
      deleteMessage(sipMessage);
      // Moves on only after the current message has been deleted; a refused deletion throws before
      // this and leaves the remaining messages alone.
      sipMessages->MoveNext();
    }
  } catch (const _com_error& error) {
    // Any other COM error raised in the loop, by the iterator or by the deletion itself, becomes a
    // CException that carries the caller's prefix.
    if (error.Error() != kNoMoreItems) throw new CException(ComErrorReport(strPrefix, error));
  }
}

}  // namespace

void CFaxDeletion::CancelOutgoingJob(IFaxOutgoingJobPtr sipJob) {
  RemoveItem(sipJob, [](const IFaxOutgoingJobPtr& sip) { return sip->Cancel(); },
             L"Cancel the outbound fax job ID: ", "    Outgoing job Id: ");
}

void CFaxDeletion::DeleteOutgoingMessage(IFaxOutgoingMessagePtr sipMessage) {
  RemoveItem(sipMessage, [](const IFaxOutgoingMessagePtr& sip) { return sip->Delete(); },
             L"Delete the outbound fax message ID: ", "    Outgoing message Id: ");
}

void CFaxDeletion::CancelIncomingJob(IFaxIncomingJobPtr sipJob) {
  RemoveItem(sipJob, [](const IFaxIncomingJobPtr& sip) { return sip->Cancel(); },
             L"Cancel the incoming fax job ID: ", "    Incoming job Id: ");
}

void CFaxDeletion::DeleteIncomingMessage(IFaxIncomingMessagePtr sipMessage) {
  RemoveItem(sipMessage, [](const IFaxIncomingMessagePtr& sip) { return sip->Delete(); },
             L"Delete the incoming message ID: ", "    Incoming message Id: ");
}

bool CFaxDeletion::DeleteOutgoingQueue(const std::wstring& strId) {
  PrintHeading("  Deleting Outgoing Queue ", strId, true);
  IFaxOutgoingQueuePtr sipOutbox = m_pConnection->GetFaxFolders()->GetOutgoingQueue();
  if (!sipOutbox) throw new CException(L"FAXCOMEXLib::IFaxFolders::GetOutgoingQueue() failed!");
  if (!strId.empty()) {
    IFaxOutgoingJobPtr sipJob = FindInEitherForm(COutboxReport(*m_pConnection), strId);
    if (!sipJob) return false;
    CancelOutgoingJob(sipJob);
    return true;
  }
  IFaxOutgoingJobsPtr sipJobs = sipOutbox->GetJobs();
  if (!sipJobs) throw new CException(L"FAXCOMEXLib::IFaxOutgoingQueue::GetJobs() failed!");
  CancelEveryJob(sipJobs, L"FAXCOMEXLib::IFaxOutgoingJobs::GetItem(...) failed!",
                 [&](const IFaxOutgoingJobPtr& sipJob) { CancelOutgoingJob(sipJob); });
  return true;
}

bool CFaxDeletion::DeleteOutgoingArchive(const std::wstring& strId) {
  PrintHeading("  Deleting Outgoing Archive ", strId, true);
  IFaxOutgoingArchivePtr sipSentItems = m_pConnection->GetFaxFolders()->GetOutgoingArchive();
  if (!sipSentItems) throw new CException(L"FAXCOMEXLib::IFaxFolders::GetOutgoingArchive() failed!");
  if (!strId.empty()) {
    IFaxOutgoingMessagePtr sipMessage = FindInEitherForm(CSentItemsReport(*m_pConnection), strId);
    if (!sipMessage) return false;
    DeleteOutgoingMessage(sipMessage);
    return true;
  }
  IFaxOutgoingMessageIteratorPtr sipMessages = sipSentItems->GetMessages();
  if (!sipMessages) throw new CException(L"FAXCOMEXLib::IFaxOutgoingArchive::GetMessages() failed!");
  DeleteEveryMessage(sipMessages, L"FAXCOMEXLib::IFaxOutgoingMessageIterator::GetMessage() failed!",
                     L"CFaxServiceClient::DeleteOutgoingArchive(Message Id = " + strId,
                     [&](const IFaxOutgoingMessagePtr& sipMessage) { DeleteOutgoingMessage(sipMessage); });
  return true;
}

bool CFaxDeletion::DeleteIncomingQueue(const std::wstring& strId) {
  PrintHeading("  Deleting Incoming Queue ", strId, false);
  IFaxIncomingQueuePtr sipIncoming = m_pConnection->GetFaxFolders()->GetIncomingQueue();
  if (!sipIncoming) throw new CException(L"FAXCOMEXLib::IFaxFolders::GetIncomingQueue() failed!");
  if (!strId.empty()) {
    IFaxIncomingJobPtr sipJob;
    if (!LookUpFaxItem([&] { return sipIncoming->GetJob(_bstr_t(strId.c_str())); },
                       L"CFaxServiceClient::DeleteIncomingQueue(Job ID = " + strId, sipJob)) {
      return false;
    }
    if (!sipJob) throw new CException(L"FAXCOMEXLib::IFaxIncomingQueue::GetFaxJob(...) failed!");
    CancelIncomingJob(sipJob);
    return true;
  }
  IFaxIncomingJobsPtr sipJobs = sipIncoming->GetJobs();
  if (!sipJobs) throw new CException(L"FAXCOMEXLib::IFaxIncomingQueue::GetJobs() failed!");
  CancelEveryJob(sipJobs, L"FAXCOMEXLib::IFaxIncomingJobs::GetItem(...) failed!",
                 [&](const IFaxIncomingJobPtr& sipJob) { CancelIncomingJob(sipJob); });
  return true;
}

bool CFaxDeletion::DeleteIncomingArchive(const std::wstring& strId) {
  PrintHeading("  Deleting Incoming Archive ", strId, false);
  IFaxIncomingArchivePtr sipInbox = m_pConnection->GetFaxFolders()->GetIncomingArchive();
  if (!sipInbox) throw new CException(L"FAXCOMEXLib::IFaxFolders::GetIncomingArchive() failed!");
  if (!strId.empty()) {
    IFaxIncomingMessagePtr sipMessage;
    if (!LookUpFaxItem([&] { return sipInbox->GetMessage(_bstr_t(strId.c_str())); },
                       L"CFaxServiceClient::DeleteIncomingArchive2(Message Id = " + strId, sipMessage)) {
      return false;
    }
    if (!sipMessage) {
      throw new CException(L"FAXCOMEXLib::IFaxIncomingArchive::GetFaxMessage(" + strId + L") failed!");
    }
    DeleteIncomingMessage(sipMessage);
    return true;
  }
  IFaxIncomingMessageIteratorPtr sipMessages = sipInbox->GetMessages();
  if (!sipMessages) throw new CException(L"FAXCOMEXLib::IFaxIncomingArchive::GetMessages() failed!");
  DeleteEveryMessage(sipMessages, L"FAXCOMEXLib::IFaxIncomingMessageIterator::GetMessage() failed!",
                     L"CFaxServiceClient::DeleteIncomingArchive(Message Id = " + strId,
                     [&](const IFaxIncomingMessagePtr& sipMessage) { DeleteIncomingMessage(sipMessage); });
  return true;
}
