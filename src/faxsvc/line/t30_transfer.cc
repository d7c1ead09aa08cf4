#include "faxsvc/line/t30_transfer.h"

#include <algorithm>
#include <climits>

namespace faxsvc {

CAudioPump::~CAudioPump() {
  if (m_nTimer != 0) m_clock.Cancel(m_nTimer);
}

// The result points into the vector, so it holds only until an entry is added or removed.
CAudioPump::CEntry* CAudioPump::Find(const CT30Transfer* pTransfer) {
  for (CEntry& entry : m_entries)
    if (entry.pTransfer == pTransfer) return &entry;
  return nullptr;
}

void CAudioPump::Wake(CT30Transfer& transfer, int64_t nDelayMs) {
  int64_t nDueMs = m_clock.NowMs() + std::max<int64_t>(0, nDelayMs);
  if (CEntry* pEntry = Find(&transfer)) pEntry->nDueMs = nDueMs;
  else m_entries.push_back(CEntry{&transfer, nDueMs});
  ScheduleTurn();
}

void CAudioPump::Remove(CT30Transfer& transfer) {
  auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const CEntry& e) { return e.pTransfer == &transfer; });
  if (it == m_entries.end()) return;
  size_t nIndex = static_cast<size_t>(it - m_entries.begin());
  m_entries.erase(it);
  // Keeps the turn with the same transfer: with A, B, C and m_nNext at 2, removing A moves C to
  // index 1, and m_nNext follows.
  if (nIndex < m_nNext) --m_nNext;
  if (m_nNext >= m_entries.size()) m_nNext = 0;
  if (m_entries.empty() && m_nTimer != 0) {
    m_clock.Cancel(m_nTimer);
    m_nTimer = 0;
  }
}

void CAudioPump::ScheduleTurn() {
  if (m_entries.empty()) return;
  int64_t nFirstMs = INT64_MAX;
  for (const CEntry& entry : m_entries) nFirstMs = std::min(nFirstMs, entry.nDueMs);
  // INT64_MAX marks a transfer whose slice is running; it needs no timer until it calls Wake.
  if (nFirstMs == INT64_MAX) return;
  // An earlier timer may stay: if it finds nothing due, Turn just schedules again.
  if (m_nTimer != 0 && m_nTimerDueMs <= nFirstMs) return;
  if (m_nTimer != 0) m_clock.Cancel(m_nTimer);
  m_nTimerDueMs = nFirstMs;
  m_nTimer = m_clock.Schedule(nFirstMs - m_clock.NowMs(), [this] {
    // Cleared before Turn, or ScheduleTurn would take the fired timer for a pending one and set no
    // new one.
    m_nTimer = 0;
    Turn();
  });
}

void CAudioPump::Turn() {
  const int64_t nNowMs = m_clock.NowMs();
  // Collected up front, since slices can change m_entries. It also limits a transfer to one slice
  // a turn, even if it wakes again at once.
  std::vector<CT30Transfer*> due;
  const size_t nCount = m_entries.size();
  for (size_t i = 0; i < nCount; ++i) {
    const CEntry& entry = m_entries[(m_nNext + i) % nCount];
    if (entry.nDueMs <= nNowMs) due.push_back(entry.pTransfer);
  }
  int nUnits = 0;
  for (CT30Transfer* pTransfer : due) {
    // The rest wait for the next turn, first in line.
    if (nUnits >= kUnitsPerTurn) break;
    // A slice's calls may have ended other transfers, or started new ones.
    CEntry* pEntry = Find(pTransfer);
    // A removed transfer may be destroyed already; Find only compares its pointer and does not
    // follow it.
    if (pEntry == nullptr || pEntry->nDueMs > nNowMs) continue;
    // Set before the slice, which may add or erase entries and leave pEntry dangling.
    m_nNext = (static_cast<size_t>(pEntry - m_entries.data()) + 1) % m_entries.size();
    pEntry->nDueMs = INT64_MAX;
    // The budget is checked before a slice, not within it. Four slices of one block fill a turn,
    // while a block that brings one phase costs 41 and ends it.
    nUnits += pTransfer->Slice();
  }
  ScheduleTurn();
}

CT30Transfer::CT30Transfer(CClock& clock, const CServiceTiming& timing, CAudioPump& pump)
    : m_clock(clock), m_timing(timing), m_pump(pump) {}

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
  m_pSession = std::make_unique<CT30Session>(order, *this);
  m_pump.Wake(*this, 0);
}

void CT30Transfer::Abort() {
  // The observer is not told of an abort. Its cleared pointer is also how a Slice still on the
  // stack learns that it has to stop.
  m_pump.Remove(*this);
  m_pObserver = nullptr;
  m_news.clear();
  m_pSession.reset();
}

CTransferProgress CT30Transfer::Progress() const {
  if (m_pSession == nullptr) return CTransferProgress();
  CTransferProgress progress = m_pSession->Progress();
  progress.m_strTSID = m_strReceiverSaw;
  progress.m_strCSID = m_strSenderSaw;
  return progress;
}

int CT30Transfer::BlocksDue(int64_t& nNextDelayMs) {
  // A far end hears the audio as it is sent (a program times its dialogue
  // with its modem in real time): at real time, whatever the line's pace.
  const bool bFarEnd = m_order.m_pFarSender != nullptr || m_order.m_pFarReceiver != nullptr;
  const int64_t nPace = bFarEnd ? 1 : m_timing.m_nPace;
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

int CT30Transfer::Slice() {
  if (m_pSession == nullptr) return 0;
  int64_t nNextDelayMs = 0;
  int nBlocks = BlocksDue(nNextDelayMs);
  m_nPhases = 0;
  if (nBlocks > 0) m_pSession->Step(nBlocks);
  // The limit is in line time, whatever the pace. Without one in the order, three pages get 4 *
  // 120000 = 480000 ms.
  const int64_t nLimitMs =
      m_order.m_nTimeLimitMs > 0 ? m_order.m_nTimeLimitMs : kTimeLimitPerPageMs * (m_order.m_nPages + 1);
  // HangUp reports phase E for the ends still open, so the session is done below and the end is
  // told in this same slice.
  if (!m_pSession->IsDone() && m_pSession->LineMs() >= nLimitMs) m_pSession->HangUp();
  const int nUnits = nBlocks + m_nPhases * CAudioPump::kUnitsPerPhase;

  // Tell what the slice brought; any of these calls may end the transfer or destroy it.
  std::shared_ptr<bool> pAlive = m_pAlive;
  std::vector<CNews> news;
  // Swapped out, because an Abort from the observer clears m_news during the loop.
  news.swap(m_news);
  for (const CNews& item : news) {
    if (item.eKind == CNews::EKind::kIdentified) m_pObserver->OnTransferIdentified(item.eSide, item.strRemoteId);
    else m_pObserver->OnTransferPage(item.eSide, item.nPage, item.nPagesDone);
    // The flag is read first through the local copy; once the transfer is destroyed, m_pObserver
    // must not be touched.
    if (!*pAlive || m_pObserver == nullptr) return nUnits;
  }
  if (m_pSession->IsDone()) {
    // Copied to the stack, as the observer may start or destroy this transfer from within
    // OnTransferEnded. No member is used after that call.
    CTransferReport report = m_report;
    ITransferObserver* pObserver = m_pObserver;
    m_pObserver = nullptr;
    m_pump.Remove(*this);
    // Closed first, so that the received image is complete on disk when the end is told.
    m_pSession.reset();
    pObserver->OnTransferEnded(report);
    return nUnits;
  }
  m_pump.Wake(*this, nNextDelayMs);
  return nUnits;
}

void CT30Transfer::OnPhaseB(ETransferSide eSide, const std::string& strRemoteId) {
  ++m_nPhases;
  (eSide == ETransferSide::kSender ? m_strSenderSaw : m_strReceiverSaw) = strRemoteId;
  m_news.push_back(CNews{CNews::EKind::kIdentified, eSide, strRemoteId, 0, 0});
  // The session reports only the first phase B of an end, so page 1 is announced once per side.
  m_news.push_back(CNews{CNews::EKind::kPage, eSide, "", 1, 0});
}

void CT30Transfer::OnPhaseD(ETransferSide eSide, int nPagesDone, bool bMore) {
  ++m_nPhases;
  if (bMore) m_news.push_back(CNews{CNews::EKind::kPage, eSide, "", nPagesDone + 1, nPagesDone});
  if (m_order.m_nDropAfterPage <= 0 || nPagesDone != m_order.m_nDropAfterPage) return;
  // A far sender's T.30 tells nothing: the receiver's phase D stands for it.
  const bool bSenderTells = m_order.m_pFarSender == nullptr;
  if (bMore && (eSide == ETransferSide::kSender) == bSenderTells) {
    // The sender heard that the page arrived and goes on with the next one.
    m_pSession->CutAudioAt(m_pSession->LineMs() + kDropIntoPageMs);
  } else if (eSide == ETransferSide::kReceiver && !bMore) {
    // The last page arrived; its confirmation never reaches the sender.
    m_pSession->CutAudioAt(m_pSession->LineMs());
  }
}

void CT30Transfer::OnPhaseE(ETransferSide eSide, const CTransferSideEnd& end) {
  ++m_nPhases;
  (eSide == ETransferSide::kSender ? m_report.m_sender : m_report.m_receiver) = end;
}

}  // namespace faxsvc
