#include "faxsvc/store/commit_actions.h"

namespace faxsvc {

void CCommitActions::Finish(bool bCommitted) {
  std::vector<std::function<void()>> actions;
  actions.swap(m_actions);
  // After a failed commit the rows still name the images; removing nothing
  // is safe, the next start removes what no row names.
  if (bCommitted)
    for (auto& action : actions) action();
}

void CCommitActions::HoldUntilDurable(uint64_t nGroup) {
  std::vector<std::function<void()>> actions;
  actions.swap(m_actions);
  for (auto& action : actions) m_afterDurable.emplace_back(nGroup, std::move(action));
}

void CCommitActions::RunDurable(uint64_t nDurable) {
  size_t nDone = 0;
  while (nDone < m_afterDurable.size() && m_afterDurable[nDone].first <= nDurable) m_afterDurable[nDone++].second();
  m_afterDurable.erase(m_afterDurable.begin(), m_afterDurable.begin() + static_cast<ptrdiff_t>(nDone));
}

void CCommitActions::Wait() {
  m_waiting = std::move(m_actions);
  m_actions.clear();
}

void CCommitActions::Resume() {
  m_actions = std::move(m_waiting);
  m_waiting.clear();
}

void CCommitActions::Clear() {
  m_actions.clear();
  m_afterDurable.clear();
  m_waiting.clear();
  m_nUnit = 0;
}

}  // namespace faxsvc
