// What the Outbox keeps in memory of a job that waits: its scheduling key,
// about forty bytes, in a table by ID. A large Outbox is mostly such jobs, so
// the table has no node per job: its slots lie in ID order in blocks, a new
// job (a higher ID than any) goes at the end, and a job that leaves only
// marks its slot until the table is compacted.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

namespace faxsvc {

/// Texts held once each, by a number, for as long as anything uses them.
class CNumberPool {
 public:
  uint32_t Acquire(const std::string& str);
  void Release(uint32_t n);
  const std::string& Text(uint32_t n) const { return m_texts[n]; }
  void Clear();

 private:
  std::vector<std::string> m_texts;
  std::vector<uint32_t> m_uses;
  std::unordered_map<std::string, uint32_t> m_ids;
  std::vector<uint32_t> m_free;
};

/// What the scheduler reads of a job that waits; the rest is in its row.
struct COutboxEntry {
  int64_t nScheduledTimeMs = 0;
  int64_t nSubmissionTimeMs = 0;
  int32_t nStatus = 0;
  int32_t nPriority = 0;
  /// The number it dials (in the scheduler's pool), which decides the devices that may send it.
  uint32_t nNumber = 0;
  bool bGone = false;
};

class COutboxEntries {
 public:
  /// The job's entry; null when the table has none.
  COutboxEntry* Find(uint64_t nId);
  const COutboxEntry* Find(uint64_t nId) const { return const_cast<COutboxEntries*>(this)->Find(nId); }
  /// The job's entry, new (zeroed) if it had none. An ID below the highest
  /// one moves the slots after it, and with them the entries handed out.
  COutboxEntry& Insert(uint64_t nId);
  /// Marks the job's slot free; entries handed out stay where they are.
  void Erase(uint64_t nId);
  /// Drops the free slots once they are many (entries handed out move):
  /// only where no entry is held.
  void Compact();
  size_t Size() const { return m_slots.size() - m_nGone; }
  /// Each entry in ID order.
  template <typename Visit>
  void VisitAll(Visit&& visit) const {
    for (const CSlot& slot : m_slots)
      if (!slot.entry.bGone) visit(slot.nId, slot.entry);
  }
  void Clear();

 private:
  struct CSlot {
    uint64_t nId;
    COutboxEntry entry;
  };
  std::deque<CSlot>::iterator LowerBound(uint64_t nId);

  std::deque<CSlot> m_slots;
  size_t m_nGone = 0;
};

}  // namespace faxsvc
