// The forms of Batch, snapshot and Prefetch replies: the constants name the
// values both ends have always sent, and the readers refuse what breaks them.
#include <gtest/gtest.h>

#include <climits>

#include "service_protocol/protocol.h"

namespace service_protocol {
namespace {

// Pins the numbers themselves and not just that the helpers undo each other, since a change made
// to both directions alike would still break a peer that uses the old numbers.
TEST(ProtocolFormsTest, BatchTargetsAndFlagsAreTheNumbersOnTheWire) {
  // Call k's object is -(k + 1); a target of 0 or more is a handle.
  const struct {
    // The last row is the edge of the range: INT32_MAX + 1 does not fit an int32_t, but its
    // negative is INT32_MIN, so the mapping has to avoid overflow on the way.
    size_t k;
    int32_t nTarget;
  } targets[] = {{0, -1}, {1, -2}, {41, -42}, {static_cast<size_t>(INT32_MAX), INT32_MIN}};
  for (const auto& target : targets) {
    SCOPED_TRACE(target.k);
    EXPECT_EQ(target.nTarget, BatchTarget(target.k));
    EXPECT_TRUE(IsBatchResult(target.nTarget));
    EXPECT_EQ(target.k, BatchResultIndex(target.nTarget));
  }
  // Zero is the boundary: it counts as a handle, while -1 is already the result of call 0.
  for (int32_t nHandle : {0, 1, 2, 16, INT32_MAX}) EXPECT_FALSE(IsBatchResult(nHandle)) << nHandle;
  // The kind sits in the low bits, 1 for a read and 2 for a write, and release adds 0x100, so a
  // released write is 0x102.
  EXPECT_EQ(0x001, BatchFlags(EInvokeKind::kGet, false));
  EXPECT_EQ(0x101, BatchFlags(EInvokeKind::kGet, true));
  EXPECT_EQ(0x002, BatchFlags(EInvokeKind::kPut, false));
  EXPECT_EQ(0x102, BatchFlags(EInvokeKind::kPut, true));

  std::vector<CValue> list;
  // Index 2 becomes target -3, and the single argument gives a count of 1 in front of it, so the
  // call takes five values in all.
  AppendBatchCall(list, {BatchTarget(2), EInvokeKind::kPut, true, "Subject", {CValue::String("x")}});
  EXPECT_EQ((std::vector<CValue>{CValue::Int32(-3), CValue::Int32(0x102), CValue::String("Subject"), CValue::Int32(1),
                                 CValue::String("x")}),
            list);
}

// Three chained calls are read back first; they then serve as the valid start of each broken list,
// so that a refusal has to name the fourth call.
TEST(ProtocolFormsTest, ABatchListIsReadWholeOrRefusedWithTheCallThatBreaksIt) {
  std::vector<CValue> list;
  AppendBatchCall(list, {static_cast<int32_t>(kServerHandle), EInvokeKind::kGet, false, "CreateDocument", {}});
  AppendBatchCall(list, {BatchTarget(0), EInvokeKind::kGet, true, "Recipients", {}});
  // The second argument is an empty value. It has to count as an argument and come back as one,
  // not vanish.
  AppendBatchCall(list, {BatchTarget(1), EInvokeKind::kGet, false, "Add", {CValue::String("102"), CValue()}});
  std::vector<CBatchCall> calls;
  std::string strError;
  ASSERT_TRUE(DecodeBatchCalls(list, calls, strError)) << strError;
  ASSERT_EQ(3u, calls.size());
  EXPECT_EQ(1, calls[0].nTarget);
  EXPECT_EQ(BatchTarget(0), calls[1].nTarget);
  EXPECT_TRUE(calls[1].bRelease);
  EXPECT_FALSE(calls[2].bRelease);
  EXPECT_EQ(EInvokeKind::kGet, calls[2].eKind);
  EXPECT_EQ("Add", calls[2].strMember);
  EXPECT_EQ((std::vector<CValue>{CValue::String("102"), CValue()}), calls[2].args);

  const std::vector<CValue> good = list;
  // Builds a head alone, with no arguments behind it whatever nArgs claims. That is how a count of
  // 1 becomes more than the list holds.
  auto head = [](int32_t nTarget, int32_t nFlags, int32_t nArgs) {
    return std::vector<CValue>{CValue::Int32(nTarget), CValue::Int32(nFlags), CValue::String("Subject"),
                               CValue::Int32(nArgs)};
  };
  // Works on a copy of the good calls, so the cases do not affect one another.
  auto after = [&](std::vector<CValue> tail) {
    std::vector<CValue> all = good;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  // The target cases sit around the boundary: three calls are already read, so index 3 is the call
  // itself and the first one refused. Flags of 0x100 carry the release bit but leave a kind of 0,
  // which shows that the kind is masked out before it is tested.
  const struct {
    const char* szCase;
    std::vector<CValue> list;
    const char* szError;
  } cases[] = {
      {"a head cut short", after({CValue::Int32(1), CValue::Int32(1), CValue::String("Subject")}),
       "call 4 of the batch: a call is a target, a kind, a member and an argument count"},
      {"a member that is no string", after({CValue::Int32(1), CValue::Int32(1), CValue::Int32(7), CValue::Int32(0)}),
       "call 4 of the batch: a call is a target, a kind, a member and an argument count"},
      {"a target that is no int32", after({CValue::UInt32(1), CValue::Int32(1), CValue::String("S"), CValue::Int32(0)}),
       "call 4 of the batch: a call is a target, a kind, a member and an argument count"},
      {"kind 0", after(head(1, 0x100, 0)), "call 4 of the batch: unknown kind"},
      {"kind 3", after(head(1, 3, 0)), "call 4 of the batch: unknown kind"},
      {"a negative argument count", after(head(1, 1, -1)), "call 4 of the batch: bad argument count"},
      {"more arguments than a request may have", after(head(1, 1, static_cast<int32_t>(kMaxValues) + 1)),
       "call 4 of the batch: bad argument count"},
      {"more arguments than the list holds", after(head(1, 2, 1)), "call 4 of the batch: bad argument count"},
      {"a target of itself", after(head(BatchTarget(3), 2, 0)),
       "call 4 of the batch: it names the object of a call that comes later"},
      {"a target of a later call", after(head(BatchTarget(7), 2, 0)),
       "call 4 of the batch: it names the object of a call that comes later"},
      {"the farthest target", after(head(INT32_MIN, 2, 0)),
       "call 4 of the batch: it names the object of a call that comes later"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.szCase);
    strError.clear();
    // calls is reused from case to case without clearing, which works because the decoder empties
    // it first; otherwise the number in the message would be wrong.
    EXPECT_FALSE(DecodeBatchCalls(test.list, calls, strError));
    EXPECT_EQ(test.szError, strError);
  }
}

// Two results are written to one list and read back with a shared position, the way a reader steps
// through a whole batch.
TEST(ProtocolFormsTest, BatchResultsCarryNoListsNorDescriptorsAndAreReadOneByOne) {
  std::vector<CValue> out;
  CReply first;
  // The list in third place is expected back as an empty value, with the count still 3; the handle
  // and the string array pass unchanged.
  first.values = {CValue::Handle(17), CValue::StringArray({"Id"}), CValue::List({CValue::String("1")})};
  AppendBatchResult(out, first);
  CReply second;
  second.hr = static_cast<int32_t>(0x80070005);
  second.strDescription = "denied";
  AppendBatchResult(out, second);
  EXPECT_EQ((std::vector<CValue>{CValue::Int32(0), CValue::String(""), CValue::Int32(3), CValue::Handle(17),
                                 CValue::StringArray({"Id"}), CValue(), CValue::Int32(static_cast<int32_t>(0x80070005)),
                                 CValue::String("denied"), CValue::Int32(0)}),
            out);
  size_t nAt = 0;
  CReply reply;
  ASSERT_TRUE(DecodeBatchResult(out, nAt, reply));
  // Three head values and three reply values put the second result at 6. It has no values, so its
  // head ends the list at 9.
  EXPECT_EQ(6u, nAt);
  EXPECT_EQ((std::vector<CValue>{CValue::Handle(17), CValue::StringArray({"Id"}), CValue()}), reply.values);
  ASSERT_TRUE(DecodeBatchResult(out, nAt, reply));
  EXPECT_EQ(out.size(), nAt);
  EXPECT_EQ(second.hr, reply.hr);
  EXPECT_EQ("denied", reply.strDescription);
  // The same reply object held three values a moment ago, so this also shows that a read replaces
  // them and does not append.
  EXPECT_TRUE(reply.values.empty());
  EXPECT_FALSE(DecodeBatchResult(out, nAt, reply)) << "nothing is left";

  const struct {
    const char* szCase;
    std::vector<CValue> out;
  } broken[] = {
      {"a head cut short", {CValue::Int32(0), CValue::String("")}},
      {"a description that is no string", {CValue::Int32(0), CValue::Int32(0), CValue::Int32(0)}},
      {"a negative count", {CValue::Int32(0), CValue::String(""), CValue::Int32(-1)}},
      {"more values than follow", {CValue::Int32(0), CValue::String(""), CValue::Int32(2), CValue::Int32(5)}},
  };
  for (const auto& test : broken) {
    SCOPED_TRACE(test.szCase);
    // Starts from the front for each case; the position must still be 0 afterwards, as a refused
    // result may not move it.
    nAt = 0;
    EXPECT_FALSE(DecodeBatchResult(test.out, nAt, reply));
    EXPECT_EQ(0u, nAt);
  }
}

// Both checks look at size, types and, for a snapshot, the pairing of names with values. Each
// table changes one thing at a time from a valid reply, so a failing row points to the condition
// concerned.
TEST(ProtocolFormsTest, SnapshotAndPrefetchRepliesAreKnownByTheirForm) {
  const CValue names = CValue::StringArray({"Id", "Pages"});
  const CValue values = CValue::List({CValue::String("201ca8d1446cef0"), CValue::Int32(3)});
  // A snapshot with no names and no values is still a snapshot, because zero matches zero; the
  // bare handle is not, as it lacks the two other values.
  const struct {
    const char* szCase;
    std::vector<CValue> reply;
    bool bSnapshot;
  } snapshots[] = {
      {"an object with its snapshot", {CValue::Handle(17), names, values}, true},
      {"a snapshot of nothing", {CValue::Handle(17), CValue::StringArray({}), CValue::List({})}, true},
      {"the object alone", {CValue::Handle(17)}, false},
      {"a null object", {CValue::Handle(kNullHandle), names, values}, false},
      {"no handle first", {CValue::UInt32(17), names, values}, false},
      {"fewer values than names", {CValue::Handle(17), names, CValue::List({CValue::String("x")})}, false},
      {"the names and values swapped", {CValue::Handle(17), values, names}, false},
      {"a value beyond", {CValue::Handle(17), names, values, CValue()}, false},
  };
  for (const auto& test : snapshots) EXPECT_EQ(test.bSnapshot, IsSnapshotReply(test.reply)) << test.szCase;

  // Two names with an empty list are accepted here, unlike in a snapshot. A reply without values
  // is a valid answer of another form, so the check has to return false for it and not read past
  // its end.
  const struct {
    const char* szCase;
    std::vector<CValue> reply;
    bool bPrefetch;
  } prefetches[] = {
      {"a batch", {CValue::Bool(false), names, values}, true},
      {"the last, empty batch", {CValue::Bool(true), names, CValue::List({})}, true},
      {"no values: one by one", {}, false},
      {"an end flag that is no bool", {CValue::Int32(1), names, values}, false},
      {"no names", {CValue::Bool(false), CValue(), values}, false},
      {"no list", {CValue::Bool(false), names, CValue::StringArray({})}, false},
      {"a value beyond", {CValue::Bool(false), names, values, CValue()}, false},
  };
  for (const auto& test : prefetches) EXPECT_EQ(test.bPrefetch, IsPrefetchReply(test.reply)) << test.szCase;
}

}  // namespace
}  // namespace service_protocol
