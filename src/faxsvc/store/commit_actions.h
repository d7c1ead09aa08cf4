// What follows a commit: the removal of an image whose row a transaction
// deleted, say. An action runs once its transaction has committed (not at
// all when it rolls back), and with a syncer once its group is durable,
// since a power cut before would bring back rows that still need it. The
// actions of a group the disk refused wait with its writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace faxsvc {

class CCommitActions {
 public:
  /// An action of the open transaction or batch.
  void Add(std::function<void()> action) { m_actions.push_back(std::move(action)); }
  /// A unit begins: a rollback of it drops the actions it adds, not the earlier ones.
  void MarkUnit() { m_nUnit = m_actions.size(); }
  void DropUnit() { m_actions.resize(m_nUnit); }
  /// The transaction ended: its actions run when it committed, else they are dropped.
  void Finish(bool bCommitted);
  /// The group nGroup committed: its actions wait until it is durable.
  void HoldUntilDurable(uint64_t nGroup);
  /// Runs the actions of the groups up to nDurable.
  void RunDurable(uint64_t nDurable);
  /// The group could not commit: its actions wait with its writes.
  void Wait();
  /// A batch opens: the actions that waited are its own.
  void Resume();
  void Clear();

 private:
  std::vector<std::function<void()>> m_actions;
  /// Actions queued before the open unit began.
  size_t m_nUnit = 0;
  /// Actions of committed groups that wait until their group is durable.
  std::vector<std::pair<uint64_t, std::function<void()>>> m_afterDurable;
  std::vector<std::function<void()>> m_waiting;
};

}  // namespace faxsvc
