/*
 * Keeps two in-memory tables: texts shared under reference-counted numbers, and entries in a deque
 * sorted by ID. Lookups in the deque are binary searches, so a removed entry keeps its slot and
 * ID, merely flagged, until it reaches an end or Compact sweeps it. Size subtracts the count of
 * flagged slots, so that count must follow each flag set, cleared or dropped.
 */
#include "faxsvc/service/outbox_entries.h"

#include <algorithm>

namespace faxsvc {

uint32_t CNumberPool::Acquire(const std::string& str) {
  auto it = m_ids.find(str);
  if (it != m_ids.end()) {
    ++m_uses[it->second];
    return it->second;
  }
  uint32_t n;
  if (!m_free.empty()) {
    n = m_free.back();
    m_free.pop_back();
    m_texts[n] = str;
    m_uses[n] = 1;
  } else {
    n = static_cast<uint32_t>(m_texts.size());
    m_texts.push_back(str);
    m_uses.push_back(1);
  }
  m_ids.emplace(str, n);
  return n;
}

void CNumberPool::Release(uint32_t n) {
  // A number out of range or already free is ignored; the text goes only with its last use.
  if (n >= m_uses.size() || m_uses[n] == 0 || --m_uses[n] > 0) return;
  // The text is the map's key, so it must be erased there before it is emptied.
  m_ids.erase(m_texts[n]);
  std::string().swap(m_texts[n]);
  m_free.push_back(n);
}

void CNumberPool::Clear() {
  m_texts.clear();
  m_uses.clear();
  m_ids.clear();
  m_free.clear();
}

std::deque<COutboxEntries::CSlot>::iterator COutboxEntries::LowerBound(uint64_t nId) {
  return std::lower_bound(m_slots.begin(), m_slots.end(), nId,
                          [](const CSlot& slot, uint64_t n) { return slot.nId < n; });
}

COutboxEntry* COutboxEntries::Find(uint64_t nId) {
  auto it = LowerBound(nId);
  if (it == m_slots.end() || it->nId != nId || it->entry.bGone) return nullptr;
  return &it->entry;
}

COutboxEntry& COutboxEntries::Insert(uint64_t nId) {
  // New jobs have the highest IDs: their slots go at the end, which moves nothing.
  if (m_slots.empty() || m_slots.back().nId < nId) {
    m_slots.push_back(CSlot{nId, COutboxEntry()});
    return m_slots.back().entry;
  }
  auto it = LowerBound(nId);
  if (it != m_slots.end() && it->nId == nId) {
    // A flagged slot still holds its place in the order, so it is reset and reused; a present
    // entry keeps its values.
    if (it->entry.bGone) {
      it->entry = COutboxEntry();
      --m_nGone;
    }
    return it->entry;
  }
  return m_slots.insert(it, CSlot{nId, COutboxEntry()})->entry;
}

void COutboxEntries::Erase(uint64_t nId) {
  auto it = LowerBound(nId);
  if (it == m_slots.end() || it->nId != nId || it->entry.bGone) return;
  it->entry.bGone = true;
  ++m_nGone;
  // The ends go at once (the front is where jobs leave first); a slot
  // between stays marked until Compact.
  while (!m_slots.empty() && m_slots.front().entry.bGone) {
    m_slots.pop_front();
    --m_nGone;
  }
  while (!m_slots.empty() && m_slots.back().entry.bGone) {
    m_slots.pop_back();
    --m_nGone;
  }
}

void COutboxEntries::Compact() {
  // With 1024 flagged, 3000 slots stay as they are (half is 1500), while 2048 are swept.
  if (m_nGone < 1024 || m_nGone < m_slots.size() / 2) return;
  m_slots.erase(std::remove_if(m_slots.begin(), m_slots.end(), [](const CSlot& slot) { return slot.entry.bGone; }),
                m_slots.end());
  m_slots.shrink_to_fit();
  m_nGone = 0;
}

void COutboxEntries::Clear() {
  std::deque<CSlot>().swap(m_slots);
  m_nGone = 0;
}

}  // namespace faxsvc
