#include "platform/fax_proxies/remote_lookahead.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kSentItems = 19;
constexpr uint32_t kOutbox = 17;

// The lookups of a status table of queued faxes: Sent Items under the ID as
// given and under its rewrite, then the Outbox under the ID as given.
struct CStep {
  uint32_t nHandle;
  const char* szMember;
  const char* szId;
  bool bGuess;
  const char* szGuessId;
};

TEST(RemoteLookaheadTest, GuessesTheOutboxLookupOnceItHasFollowedTheSentItemsLookup) {
  const CStep steps[] = {
      {kSentItems, "GetMessage", "a1", false, ""},
      {kSentItems, "GetMessage", "h1", false, ""},
      {kOutbox, "GetJob", "a1", false, ""},  // learnt here
      {kSentItems, "GetMessage", "a2", true, "a2"},
      {kSentItems, "GetMessage", "h2", true, "h2"},  // a guess too; the one before is still unused
      {kOutbox, "GetJob", "a2", false, ""},
  };
  CRemoteLookahead lookahead;
  for (const CStep& step : steps) {
    SCOPED_TRACE(std::string(step.szMember) + " " + step.szId);
    CRemoteLookahead::CGuess guess;
    ASSERT_EQ(step.bGuess, lookahead.Lookup(step.nHandle, step.szMember, step.szId, &guess));
    if (!step.bGuess) continue;
    EXPECT_EQ(kOutbox, guess.nHandle);
    EXPECT_EQ("GetJob", guess.strMember);
    EXPECT_EQ(step.szGuessId, guess.strId);
  }
}

TEST(RemoteLookaheadTest, AGuessThatNoLookupUsedIsForgottenAfterTheDistance) {
  CRemoteLookahead lookahead;
  CRemoteLookahead::CGuess guess;
  lookahead.Lookup(kSentItems, "GetMessage", "a1", &guess);
  lookahead.Lookup(kOutbox, "GetJob", "a1", &guess);
  ASSERT_TRUE(lookahead.Lookup(kSentItems, "GetMessage", "a2", &guess));
  lookahead.Sent();
  // Messages found in Sent Items: no Outbox lookup follows them.
  lookahead.Lookup(kSentItems, "GetMessage", "a3", &guess);
  EXPECT_FALSE(lookahead.Missed()) << "its call may still come";
  lookahead.Lookup(kSentItems, "GetMessage", "a4", &guess);
  EXPECT_TRUE(lookahead.Missed());
  EXPECT_FALSE(lookahead.Lookup(kSentItems, "GetMessage", "a5", &guess)) << "forgotten";
}

TEST(RemoteLookaheadTest, OnlyAReadOfALookupMemberWithOneTextIsALookup) {
  using service_protocol::CValue;
  using service_protocol::EInvokeKind;
  EXPECT_TRUE(CRemoteLookahead::IsLookup(EInvokeKind::kGet, "GetJob", {CValue::String("1")}));
  EXPECT_TRUE(CRemoteLookahead::IsLookup(EInvokeKind::kGet, "GetMessage", {CValue::String("1")}));
  EXPECT_FALSE(CRemoteLookahead::IsLookup(EInvokeKind::kPut, "GetJob", {CValue::String("1")}));
  EXPECT_FALSE(CRemoteLookahead::IsLookup(EInvokeKind::kGet, "Cancel", {CValue::String("1")}));
  EXPECT_FALSE(CRemoteLookahead::IsLookup(EInvokeKind::kGet, "GetJob", {CValue::Int32(1)}));
  EXPECT_FALSE(CRemoteLookahead::IsLookup(EInvokeKind::kGet, "GetJob", {}));
}

}  // namespace
