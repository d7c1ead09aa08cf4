// The transfer of every call: a T.30 session whose audio moves in small
// slices from a timer of the service's clock, so that requests are answered
// while calls run and unit tests drive it on a manual clock. The pace of the
// timing says how many times faster than real time the line runs (0: as fast
// as the machine allows).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "faxsvc/time/clock.h"
#include "faxsvc/line/fax_transfer.h"
#include "faxsvc/line/t30_session.h"
#include "faxsvc/time/service_timing.h"

namespace faxsvc {

class CT30Transfer;

/// Moves the audio of the transfers of one line: one slice per transfer that
/// is due, round robin, from one timer. A turn of the loop does no more work
/// than its budget, so that calls which start together and reach their page
/// ends together (where the modems read and write whole pages) cannot hold
/// the loop for all of them at once.
class CAudioPump {
 public:
  /// Budget of one turn: a block of audio costs one unit, a phase of the session this much.
  static constexpr int kUnitsPerTurn = 4;
  static constexpr int kUnitsPerPhase = 40;

  explicit CAudioPump(CClock& clock) : m_clock(clock) {}
  ~CAudioPump();
  CAudioPump(const CAudioPump&) = delete;
  CAudioPump& operator=(const CAudioPump&) = delete;

  /// The transfer wants its next slice nDelayMs from now (it is added when new).
  void Wake(CT30Transfer& transfer, int64_t nDelayMs);
  void Remove(CT30Transfer& transfer);

 private:
  struct CEntry {
    CT30Transfer* pTransfer;
    int64_t nDueMs;
  };

  void Turn();
  void ScheduleTurn();
  CEntry* Find(const CT30Transfer* pTransfer);

  CClock& m_clock;
  std::vector<CEntry> m_entries;
  /// Where the next turn starts serving, so that every transfer gets its slices.
  size_t m_nNext = 0;
  CClock::TimerId m_nTimer = 0;
  int64_t m_nTimerDueMs = 0;
};

class CT30Transfer : public IFaxTransfer, public IT30SessionObserver {
 public:
  /// Blocks of audio one slice moves.
  static constexpr int kSliceBlocks = 1;
  /// Line time a dying line goes on into the page after the one it drops after.
  static constexpr int64_t kDropIntoPageMs = 1000;
  /// The time limit of an order without one: this much, and as much again per page.
  static constexpr int64_t kTimeLimitPerPageMs = 120000;

  CT30Transfer(CClock& clock, const CServiceTiming& timing, CAudioPump& pump);
  ~CT30Transfer() override;
  CT30Transfer(const CT30Transfer&) = delete;
  CT30Transfer& operator=(const CT30Transfer&) = delete;

  void Start(const CTransferOrder& order, ITransferObserver& observer) override;
  void Abort() override;
  CTransferProgress Progress() const override;

  /// Moves one slice and tells what it brought; returns the budget units it
  /// used. The observer's calls may destroy the transfer.
  int Slice();

 private:
  /// What the session said during a slice, told to the observer after it.
  struct CNews {
    enum class EKind { kIdentified, kPage } eKind;
    ETransferSide eSide;
    std::string strRemoteId;
    int nPage = 0;
    int nPagesDone = 0;
  };

  /// Blocks due now at the pace in force, and the delay until the next slice.
  int BlocksDue(int64_t& nNextDelayMs);

  // IT30SessionObserver: what a slice brings is kept until the slice is over.
  void OnPhaseB(ETransferSide eSide, const std::string& strRemoteId) override;
  void OnPhaseD(ETransferSide eSide, int nPagesDone, bool bMore) override;
  void OnPhaseE(ETransferSide eSide, const CTransferSideEnd& end) override;

  CClock& m_clock;
  const CServiceTiming& m_timing;
  CAudioPump& m_pump;
  CTransferOrder m_order;
  ITransferObserver* m_pObserver = nullptr;
  std::unique_ptr<CT30Session> m_pSession;
  std::vector<CNews> m_news;
  int m_nPhases = 0;
  CTransferReport m_report;
  std::string m_strSenderSaw;
  std::string m_strReceiverSaw;
  /// Where the pace in force started counting: the clock and the line time then.
  int64_t m_nPace = -1;
  int64_t m_nPaceFromMs = 0;
  int64_t m_nPaceFromLineMs = 0;
  /// Cleared when the transfer goes, so that a slice knows to stop touching it.
  std::shared_ptr<bool> m_pAlive = std::make_shared<bool>(true);
};

}  // namespace faxsvc
