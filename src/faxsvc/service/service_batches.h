// The daemon's group commit as the service sees it: every change of one
// turn of the loop goes into one batch, and what clients hear of it waits
// until the batch is durable.
#pragma once

#include <cstdint>
#include <string>

#include "faxsvc/store/fax_store.h"

namespace faxsvc {

class CServiceBatches {
 public:
  explicit CServiceBatches(CFaxStore& store) : m_store(store) {}

  /// Every change from OpenBatch to CommitBatch goes into one transaction.
  void OpenBatch() { m_store.Groups().OpenBatch(); }
  /// False when the commit failed. *pnGroup is the group whose sync what the
  /// turn told must wait for (0: none). eSync: see CFaxStore::CommitBatch.
  bool CommitBatch(uint64_t* pnGroup = nullptr, ESync eSync = ESync::kAtOnce);
  /// Changes the store could not take wait in memory for a later batch; new work is refused meanwhile.
  bool ChangesWait() const { return m_store.Groups().HasUnwritten(); }
  const std::string& StoreError() const { return m_store.Groups().UnwrittenError(); }
  /// Readable when the syncer finished a sync.
  int SyncerFd() const { return m_store.SyncerFd(); }
  uint64_t DurableGroup() const { return m_store.Groups().DurableGroup(); }
  /// Takes note of the syncs done (inside a batch); false when one failed.
  bool OnSyncs();
  /// Counts the writes that must be durable before anybody hears of them.
  uint64_t DurableWriteCount() const { return m_store.Groups().DurableWriteCount(); }

 private:
  CFaxStore& m_store;
};

}  // namespace faxsvc
