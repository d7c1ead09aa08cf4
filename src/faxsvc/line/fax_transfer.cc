/*
 * Turns how one end of a transfer finished into a status code, and a snapshot of a running one
 * into a line of text; nothing here keeps state, so calls may come in any order.
 */
#include "faxsvc/line/fax_transfer.h"

#include "service_protocol/fax_codes.h"

namespace faxsvc {

using namespace service_protocol;

int32_t ExtendedStatusOf(ETransferSide eSide, const CTransferSideEnd& end) {
  switch (end.m_eOutcome) {
    case ETransferOutcome::kCompleted: return kExtCallCompleted;
    case ETransferOutcome::kNoFax: return eSide == ETransferSide::kSender ? kExtNoAnswer : kExtNotFaxCall;
    // These two leave the switch because side and page count still matter: after kFatal with 2
    // pages a receiver gets kExtPartiallyReceived, a sender kExtFatalError.
    case ETransferOutcome::kDisconnected:
    case ETransferOutcome::kFatal: break;
  }
  // Pages that arrived whole are worth keeping, however the call ended.
  if (eSide == ETransferSide::kReceiver && end.m_nPages > 0) return kExtPartiallyReceived;
  return end.m_eOutcome == ETransferOutcome::kFatal ? kExtFatalError : kExtDisconnected;
}

const char* TransferStageName(CTransferProgress::EStage eStage) {
  switch (eStage) {
    case CTransferProgress::EStage::kNotStarted: return "";
    case CTransferProgress::EStage::kHandshake: return "handshake";
    case CTransferProgress::EStage::kPage: return "page";
    case CTransferProgress::EStage::kEnding: return "ending";
    case CTransferProgress::EStage::kHungUp: return "hung up";
  }
  // Reached only by a value outside the enumerators; callers append the result to a string, so it
  // must not be null.
  return "";
}

std::string DescribeTransferProgress(const CTransferProgress& progress) {
  if (progress.m_eStage == CTransferProgress::EStage::kNotStarted) return "";
  std::string str = std::string("T.30 ") + TransferStageName(progress.m_eStage);
  if (progress.m_eStage == CTransferProgress::EStage::kPage) {
    str += " " + std::to_string(progress.m_nPage);
    // With a total of 0 the text reads "page 2 at 14400 bit/s".
    if (progress.m_nPages > 0) str += " of " + std::to_string(progress.m_nPages);
    str += " at " + std::to_string(progress.m_nBitRate) + " bit/s";
  }
  // Outside the page branch, so any started stage shows the IDs known so far.
  if (!progress.m_strTSID.empty()) str += ", TSID \"" + progress.m_strTSID + "\"";
  if (!progress.m_strCSID.empty()) str += ", CSID \"" + progress.m_strCSID + "\"";
  return str;
}

}  // namespace faxsvc
