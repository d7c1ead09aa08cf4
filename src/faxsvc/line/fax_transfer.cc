#include "faxsvc/line/fax_transfer.h"

#include <fstream>

namespace faxservice {

namespace {

bool CopyFile(const std::string& strFrom, const std::string& strTo) {
  std::ifstream in(strFrom, std::ios::binary);
  std::ofstream out(strTo, std::ios::binary | std::ios::trunc);
  if (!in || !out) return false;
  out << in.rdbuf();
  out.flush();
  return static_cast<bool>(out);
}

}  // namespace

CTimedTransfer::CTimedTransfer(CClock& clock, const CServiceTiming& timing) : m_clock(clock), m_timing(timing) {}

CTimedTransfer::~CTimedTransfer() { Abort(); }

void CTimedTransfer::Start(const CTransferOrder& order, ITransferObserver& observer) {
  m_order = order;
  m_pObserver = &observer;
  m_nTimer = m_clock.Schedule(0, [this] { BeginPage(1); });
}

void CTimedTransfer::Abort() {
  if (m_nTimer != 0) m_clock.Cancel(m_nTimer);
  m_nTimer = 0;
  m_pObserver = nullptr;
}

void CTimedTransfer::BeginPage(int nPage) {
  m_nTimer = m_clock.Schedule(m_timing.m_nPageMs, [this, nPage] { EndPage(nPage); });
  m_pObserver->OnTransferPage(nPage);
}

void CTimedTransfer::EndPage(int nPage) {
  m_nTimer = 0;
  ITransferObserver* pObserver = m_pObserver;
  // A drop after the last page still fails: the end of the message was never confirmed.
  if (m_order.m_nDropAfterPage > 0 && nPage >= m_order.m_nDropAfterPage) {
    m_pObserver = nullptr;
    pObserver->OnTransferEnded(false, nPage);
    return;
  }
  if (nPage < m_order.m_nPages) {
    BeginPage(nPage + 1);
    return;
  }
  m_pObserver = nullptr;
  bool bComplete = m_order.m_strReceivedImage.empty() || CopyFile(m_order.m_strSourceImage, m_order.m_strReceivedImage);
  pObserver->OnTransferEnded(bComplete, bComplete ? nPage : nPage - 1);
}

}  // namespace faxservice
