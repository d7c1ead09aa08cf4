#include "faxsvc/faults/fault_page.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <new>

#include "service_protocol/protocol.h"

#ifndef F_SEAL_FUTURE_WRITE
#define F_SEAL_FUTURE_WRITE 0x0010
#endif

namespace faxsvc {

using namespace service_protocol;

CFaultPage::~CFaultPage() {
  if (m_pCount != nullptr) munmap(m_pCount, kFaultPageSize);
}

bool CFaultPage::Open(uint32_t nRules) {
  if (m_pCount != nullptr) return true;
  if (m_bFailed) return false;
  m_bFailed = true;
  CUniqueFd fd(memfd_create("faxsvc-faults", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!fd.IsValid() || ftruncate(fd.Get(), kFaultPageSize) != 0) return false;
  void* p = mmap(nullptr, kFaultPageSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd.Get(), 0);
  if (p == MAP_FAILED) return false;
  // From here on only this mapping writes: a client cannot map the page for
  // writing, nor shrink it under the others. A kernel without these seals
  // still gives a working page; its clients run as the service's user anyway.
  fcntl(fd.Get(), F_ADD_SEALS, F_SEAL_FUTURE_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
  m_pCount = new (p) std::atomic<uint32_t>(nRules);
  m_pOutbox = new (static_cast<char*>(p) + kFaultPageOutboxOffset) std::atomic<uint64_t>(m_nOutbox);
  m_fd = std::move(fd);
  m_bFailed = false;
  return true;
}

void CFaultPage::Publish(uint32_t nRules) {
  if (m_pCount != nullptr) m_pCount->store(nRules, std::memory_order_release);
}

void CFaultPage::PublishOutboxSettings(int32_t nRetries, int32_t nRetryDelay) {
  m_nOutbox = PackOutboxSettings(nRetries, nRetryDelay);
  if (m_pOutbox != nullptr) m_pOutbox->store(m_nOutbox, std::memory_order_release);
}

CUniqueFd CFaultPage::ClientFd(uint32_t nRules) {
  if (!Open(nRules)) return CUniqueFd();
  return CUniqueFd(fcntl(m_fd.Get(), F_DUPFD_CLOEXEC, 0));
}

}  // namespace faxsvc
