// The transfer of every call: a T.30 session whose audio moves in small
// slices from timers of the service's clock, so that requests are answered
// while calls run and unit tests drive it on a manual clock. The pace of the
// timing says how many times faster than real time the line runs (0: as fast
// as the machine allows).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "faxsvc/clock.h"
#include "faxsvc/line/fax_transfer.h"
#include "faxsvc/line/t30_session.h"
#include "faxsvc/service_timing.h"

namespace faxservice {

class CT30Transfer : public IFaxTransfer, public IT30SessionObserver {
 public:
  /// Blocks of audio one slice moves at full speed, and at most when paced.
  static constexpr int kSliceBlocks = 1;
  /// Line time a dying line goes on into the page after the one it drops after.
  static constexpr int64_t kDropIntoPageMs = 1000;
  /// The time limit of an order without one: this much, and as much again per page.
  static constexpr int64_t kTimeLimitPerPageMs = 120000;

  CT30Transfer(CClock& clock, const CServiceTiming& timing);
  ~CT30Transfer() override;
  CT30Transfer(const CT30Transfer&) = delete;
  CT30Transfer& operator=(const CT30Transfer&) = delete;

  void Start(const CTransferOrder& order, ITransferObserver& observer) override;
  void Abort() override;
  std::string Describe() const override;

 private:
  /// What the session said during a slice, told to the observer after it.
  struct CNews {
    enum class EKind { kIdentified, kPage } eKind;
    ETransferSide eSide;
    std::string strRemoteId;
    int nPage = 0;
    int nPagesDone = 0;
  };

  void Tick();
  /// Blocks due now at the pace in force, and the delay until the next slice.
  int BlocksDue(int64_t& nNextDelayMs);

  // IT30SessionObserver: what a slice brings is kept until the slice is over.
  void OnPhaseB(ETransferSide eSide, const std::string& strRemoteId) override;
  void OnPhaseD(ETransferSide eSide, int nPagesDone, bool bMore) override;
  void OnPhaseE(ETransferSide eSide, const CTransferSideEnd& end) override;

  CClock& m_clock;
  const CServiceTiming& m_timing;
  CTransferOrder m_order;
  ITransferObserver* m_pObserver = nullptr;
  std::unique_ptr<CT30Session> m_pSession;
  CClock::TimerId m_nTimer = 0;
  std::vector<CNews> m_news;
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

}  // namespace faxservice
