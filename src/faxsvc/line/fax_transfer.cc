/*
 * Maps one end's outcome, side and page count to an extended status code, with pages already
 * received outranking the cause of a broken call.
 */
#include "faxsvc/line/fax_transfer.h"

#include "faxproto/fax_codes.h"

namespace faxservice {

int32_t ExtendedStatusOf(ETransferSide eSide, const CTransferSideEnd& end) {
  switch (end.m_eOutcome) {
    case ETransferOutcome::kCompleted: return kExtCallCompleted;
    case ETransferOutcome::kNoFax: return eSide == ETransferSide::kSender ? kExtNoAnswer : kExtNotFaxCall;
    case ETransferOutcome::kDisconnected:
    case ETransferOutcome::kFatal: break;
  }
  // Pages that arrived whole are worth keeping, however the call ended.
  if (eSide == ETransferSide::kReceiver && end.m_nPages > 0) return kExtPartiallyReceived;
  return end.m_eOutcome == ETransferOutcome::kFatal ? kExtFatalError : kExtDisconnected;
}

}  // namespace faxservice
