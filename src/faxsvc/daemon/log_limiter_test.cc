#include "faxsvc/daemon/log_limiter.h"

#include <gtest/gtest.h>

namespace faxsvc {
namespace {

TEST(LogLimiterTest, ABurstPerWindowThenTheCountOfWhatWasLeftOut) {
  CLogLimiter limiter(3, 1000);
  uint64_t nLeftOut = 99;
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(limiter.Allow("accept", 10 * i, nLeftOut)) << i;
    EXPECT_EQ(0u, nLeftOut);
  }
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(limiter.Allow("accept", 500, nLeftOut)) << i;
  // Other kinds have bursts of their own.
  EXPECT_TRUE(limiter.Allow("hello", 600, nLeftOut));
  EXPECT_EQ(0u, nLeftOut);
  EXPECT_FALSE(limiter.Allow("accept", 999, nLeftOut));
  // A new window: the first line tells of the six held back, the next of none.
  EXPECT_TRUE(limiter.Allow("accept", 1000, nLeftOut));
  EXPECT_EQ(6u, nLeftOut);
  EXPECT_TRUE(limiter.Allow("accept", 1001, nLeftOut));
  EXPECT_EQ(0u, nLeftOut);
}

}  // namespace
}  // namespace faxsvc
