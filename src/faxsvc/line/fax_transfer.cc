#include "faxsvc/line/fax_transfer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "faxproto/unique_fd.h"

namespace faxservice {

namespace {

// The store made the received image's file exclusively; the copy only fills
// it. It never creates a file and never follows a link, so a name that no
// longer is that file is refused instead of written through.
bool CopyIntoCreatedFile(const std::string& strFrom, const std::string& strTo) {
  CUniqueFd in(open(strFrom.c_str(), O_RDONLY | O_CLOEXEC));
  CUniqueFd out(open(strTo.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC));
  if (!in.IsValid() || !out.IsValid()) return false;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(in.Get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    for (ssize_t nDone = 0; nDone < n;) {
      ssize_t nWritten = write(out.Get(), buffer + nDone, static_cast<size_t>(n - nDone));
      if (nWritten < 0 && errno == EINTR) continue;
      if (nWritten < 0) return false;
      nDone += nWritten;
    }
  }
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
  bool bComplete = m_order.m_strReceivedImage.empty() || CopyIntoCreatedFile(m_order.m_strSourceImage, m_order.m_strReceivedImage);
  pObserver->OnTransferEnded(bComplete, bComplete ? nPage : nPage - 1);
}

}  // namespace faxservice
