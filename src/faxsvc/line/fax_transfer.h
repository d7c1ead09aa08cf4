// Moving the pages of a connected call. This is the one piece a real T.30
// session replaces: the virtual line sets up and ends calls, a transfer
// carries the pages between the two ends.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "faxsvc/clock.h"
#include "faxsvc/service_timing.h"

namespace faxservice {

class ITransferObserver {
 public:
  virtual ~ITransferObserver() = default;
  /// Page nPage (from 1) starts to move.
  virtual void OnTransferPage(int nPage) = 0;
  /// The transfer is over: every page arrived (bComplete), or the line
  /// dropped after nPagesDone pages.
  virtual void OnTransferEnded(bool bComplete, int nPagesDone) = 0;
};

struct CTransferOrder {
  int m_nPages = 1;
  /// The line drops once this page is through (0: never).
  int m_nDropAfterPage = 0;
  /// The image the sending end transmits.
  std::string m_strSourceImage;
  /// Where the receiving end writes what it got; empty when nothing is kept.
  std::string m_strReceivedImage;
};

class IFaxTransfer {
 public:
  virtual ~IFaxTransfer() = default;
  /// Starts moving pages; the observer hears of each from the next turn of the loop on.
  virtual void Start(const CTransferOrder& order, ITransferObserver& observer) = 0;
  /// Stops at once; the observer hears nothing more.
  virtual void Abort() = 0;
};

using TransferFactory = std::function<std::unique_ptr<IFaxTransfer>()>;

/// The simulated transfer: each page takes the page time of the timing in
/// force; the receiving end gets a copy of the source image at the end.
class CTimedTransfer : public IFaxTransfer {
 public:
  CTimedTransfer(CClock& clock, const CServiceTiming& timing);
  ~CTimedTransfer() override;
  void Start(const CTransferOrder& order, ITransferObserver& observer) override;
  void Abort() override;

 private:
  void BeginPage(int nPage);
  void EndPage(int nPage);

  CClock& m_clock;
  const CServiceTiming& m_timing;
  CTransferOrder m_order;
  ITransferObserver* m_pObserver = nullptr;
  CClock::TimerId m_nTimer = 0;
};

}  // namespace faxservice
