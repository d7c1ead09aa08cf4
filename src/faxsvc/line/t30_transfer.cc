#include "faxsvc/line/t30_transfer.h"

namespace faxservice {

CT30Transfer::CT30Transfer(CClock& clock, const CServiceTiming& timing) : m_clock(clock), m_timing(timing) {}

CT30Transfer::~CT30Transfer() {
  *m_pAlive = false;
  Abort();
}

void CT30Transfer::Start(const CTransferOrder& order, ITransferObserver& observer) {
  Abort();
  m_order = order;
  m_pObserver = &observer;
  m_report = CTransferReport();
  m_report.m_nStartMs = m_clock.NowMs();
  m_strSenderSaw.clear();
  m_strReceiverSaw.clear();
  m_nPace = -1;
  CT30SessionSetup setup;
  setup.m_strSenderTSID = order.m_strSenderTSID;
  setup.m_strReceiverCSID = order.m_strReceiverCSID;
  setup.m_strSourceImage = order.m_strSourceImage;
  setup.m_strReceivedImage = order.m_strReceivedImage;
  m_pSession = std::make_unique<CT30Session>(setup, *this);
  m_nTimer = m_clock.Schedule(0, [this] { Tick(); });
}

void CT30Transfer::Abort() {
  if (m_nTimer != 0) m_clock.Cancel(m_nTimer);
  m_nTimer = 0;
  m_pObserver = nullptr;
  m_news.clear();
  m_pSession.reset();
}

std::string CT30Transfer::Describe() const {
  if (m_pSession == nullptr) return "";
  std::string str = "T.30 " + m_pSession->Describe();
  if (!m_strReceiverSaw.empty()) str += ", TSID \"" + m_strReceiverSaw + "\"";
  if (!m_strSenderSaw.empty()) str += ", CSID \"" + m_strSenderSaw + "\"";
  return str;
}

int CT30Transfer::BlocksDue(int64_t& nNextDelayMs) {
  const int64_t nPace = m_timing.m_nPace;
  if (nPace <= 0) {
    nNextDelayMs = 0;
    return kSliceBlocks;
  }
  const int64_t nNow = m_clock.NowMs();
  const int64_t nLine = m_pSession->LineMs();
  // A new pace, or a wall clock set back, counts from here.
  if (nPace != m_nPace || nNow < m_nPaceFromMs) {
    m_nPace = nPace;
    m_nPaceFromMs = nNow;
    m_nPaceFromLineMs = nLine;
  }
  const int64_t nDueLine = m_nPaceFromLineMs + (nNow - m_nPaceFromMs) * nPace;
  int64_t nBlocks = (nDueLine - nLine) / CT30Session::kBlockMs;
  if (nBlocks < 0) nBlocks = 0;
  if (nBlocks > kSliceBlocks) nBlocks = kSliceBlocks;
  // The next slice is due with the first block after these.
  const int64_t nNextLine = nLine + (nBlocks + 1) * CT30Session::kBlockMs;
  const int64_t nNextAt = m_nPaceFromMs + (nNextLine - m_nPaceFromLineMs + nPace - 1) / nPace;
  nNextDelayMs = nNextAt > nNow ? nNextAt - nNow : 0;
  return static_cast<int>(nBlocks);
}

void CT30Transfer::Tick() {
  m_nTimer = 0;
  if (m_pSession == nullptr) return;
  int64_t nNextDelayMs = 0;
  int nBlocks = BlocksDue(nNextDelayMs);
  if (nBlocks > 0) m_pSession->Step(nBlocks);
  const int64_t nLimitMs =
      m_order.m_nTimeLimitMs > 0 ? m_order.m_nTimeLimitMs : kTimeLimitPerPageMs * (m_order.m_nPages + 1);
  if (!m_pSession->IsDone() && m_pSession->LineMs() >= nLimitMs) m_pSession->HangUp();

  // Tell what the slice brought; any of these calls may end the transfer or destroy it.
  std::shared_ptr<bool> pAlive = m_pAlive;
  std::vector<CNews> news;
  news.swap(m_news);
  for (const CNews& item : news) {
    if (item.eKind == CNews::EKind::kIdentified) m_pObserver->OnTransferIdentified(item.eSide, item.strRemoteId);
    else m_pObserver->OnTransferPage(item.eSide, item.nPage, item.nPagesDone);
    if (!*pAlive || m_pObserver == nullptr) return;
  }
  if (m_pSession->IsDone()) {
    CTransferReport report = m_report;
    ITransferObserver* pObserver = m_pObserver;
    m_pObserver = nullptr;
    // Closed first, so that the received image is complete on disk when the end is told.
    m_pSession.reset();
    pObserver->OnTransferEnded(report);
    return;
  }
  m_nTimer = m_clock.Schedule(nNextDelayMs, [this] { Tick(); });
}

void CT30Transfer::OnPhaseB(ETransferSide eSide, const std::string& strRemoteId) {
  (eSide == ETransferSide::kSender ? m_strSenderSaw : m_strReceiverSaw) = strRemoteId;
  m_news.push_back(CNews{CNews::EKind::kIdentified, eSide, strRemoteId, 0, 0});
  m_news.push_back(CNews{CNews::EKind::kPage, eSide, "", 1, 0});
}

void CT30Transfer::OnPhaseD(ETransferSide eSide, int nPagesDone, bool bMore) {
  if (bMore) m_news.push_back(CNews{CNews::EKind::kPage, eSide, "", nPagesDone + 1, nPagesDone});
  if (m_order.m_nDropAfterPage <= 0 || nPagesDone != m_order.m_nDropAfterPage) return;
  if (eSide == ETransferSide::kSender && bMore) {
    // The sender heard that the page arrived and goes on with the next one.
    m_pSession->CutAudioAt(m_pSession->LineMs() + kDropIntoPageMs);
  } else if (eSide == ETransferSide::kReceiver && !bMore) {
    // The last page arrived; its confirmation never reaches the sender.
    m_pSession->CutAudioAt(m_pSession->LineMs());
  }
}

void CT30Transfer::OnPhaseE(ETransferSide eSide, const CTransferSideEnd& end) {
  (eSide == ETransferSide::kSender ? m_report.m_sender : m_report.m_receiver) = end;
}

}  // namespace faxservice
