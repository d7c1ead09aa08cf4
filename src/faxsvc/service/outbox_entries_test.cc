#include "faxsvc/service/outbox_entries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace faxsvc {
namespace {

std::vector<uint64_t> Ids(const COutboxEntries& entries) {
  std::vector<uint64_t> ids;
  entries.VisitAll([&](uint64_t nId, const COutboxEntry&) { ids.push_back(nId); });
  return ids;
}

// Jobs come in ID order, leave anywhere, and a cut-off job comes back below
// the highest ID at a start: the table finds exactly the jobs it holds.
TEST(OutboxEntriesTest, TheTableHoldsExactlyTheJobsInItWhereverTheyLeave) {
  COutboxEntries entries;
  for (uint64_t nId = 10; nId < 5010; ++nId) entries.Insert(nId).nStatus = static_cast<int32_t>(nId);
  COutboxEntry* pKept = entries.Find(4000);
  ASSERT_NE(nullptr, pKept);
  // Half of them go, from the front, the back and between.
  for (uint64_t nId = 10; nId < 5010; nId += 2) entries.Erase(nId);
  entries.Erase(5009);
  entries.Erase(11);
  entries.Erase(12345);
  EXPECT_EQ(2498u, entries.Size());
  EXPECT_EQ(4000, pKept->nStatus) << "marking slots moves none";
  EXPECT_EQ(nullptr, entries.Find(4000)) << "4000 went";
  EXPECT_EQ(nullptr, entries.Find(11));
  ASSERT_NE(nullptr, entries.Find(4001));
  EXPECT_EQ(4001, entries.Find(4001)->nStatus);
  // A job that went comes back fresh; one below the highest ID goes into its place.
  EXPECT_EQ(0, entries.Insert(4000).nStatus);
  entries.Insert(5).nStatus = 5;
  entries.Compact();
  EXPECT_EQ(2500u, entries.Size());
  std::vector<uint64_t> ids = Ids(entries);
  ASSERT_EQ(2500u, ids.size());
  EXPECT_EQ(5u, ids.front());
  EXPECT_EQ(13u, ids[1]);
  EXPECT_EQ(5007u, ids.back());
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  for (uint64_t nId : ids) {
    ASSERT_NE(nullptr, entries.Find(nId)) << nId;
    if (nId != 4000) {
      EXPECT_EQ(static_cast<int32_t>(nId), entries.Find(nId)->nStatus) << nId;
    }
  }
  entries.Clear();
  EXPECT_EQ(0u, entries.Size());
  EXPECT_EQ(nullptr, entries.Find(13));
}

}  // namespace
}  // namespace faxsvc
