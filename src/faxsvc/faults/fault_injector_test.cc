/*
 * Checks matching, countdown and the refusal of bad member texts on a CFaultInjector alone, with
 * no service behind it. The calls of the first test share three rules and depend on their order,
 * since a successful Take can use a rule up for the calls after it.
 */
#include "faxsvc/faults/fault_injector.h"

#include <gtest/gtest.h>

#include "service_protocol/fax_codes.h"

namespace faxsvc {

using namespace service_protocol;
namespace {

TEST(FaultInjectorTest, RulesMatchByMemberClassIdAndKind) {
  CFaultInjector faults;
  std::string strError;
  ASSERT_TRUE(faults.Add(CFaultRule{"IFaxOutgoingJob.Cancel", "", 0, 1, EFaultKind::kFalse, 0, ""}, strError));
  // The count of 2 is spent once through an argument and once through the object's ID.
  ASSERT_TRUE(faults.Add(CFaultRule{"GetMessage", "ABC", 0, 2, EFaultKind::kFail, kHrAccessDenied, "denied"}, strError));
  ASSERT_TRUE(faults.Add(CFaultRule{"Retries", "", static_cast<int>(EInvokeKind::kPut), 0, EFaultKind::kFail, kHrFail, ""}, strError));
  CFaultRule fault;
  // The class limits the rule.
  EXPECT_FALSE(faults.Take("IncomingJob", "Cancel", EInvokeKind::kGet, "1", {}, fault));
  // The rule was added as "IFaxOutgoingJob.Cancel" and matches here because Add cut the prefix
  // off.
  EXPECT_TRUE(faults.Take("OutgoingJob", "Cancel", EInvokeKind::kGet, "1", {}, fault));
  EXPECT_EQ(EFaultKind::kFalse, fault.m_eKind);
  EXPECT_FALSE(faults.Take("OutgoingJob", "Cancel", EInvokeKind::kGet, "1", {}, fault)) << "used up";
  // The ID matches an argument or the object, in any case, twice.
  EXPECT_FALSE(faults.Take("IncomingArchive", "GetMessage", EInvokeKind::kGet, "", {CValue::String("abd")}, fault));
  EXPECT_TRUE(faults.Take("IncomingArchive", "GetMessage", EInvokeKind::kGet, "", {CValue::String("abc")}, fault));
  EXPECT_EQ("denied", fault.m_strDescription);
  EXPECT_TRUE(faults.Take("OutgoingArchive", "GetMessage", EInvokeKind::kGet, "abc", {}, fault));
  EXPECT_FALSE(faults.Take("OutgoingArchive", "GetMessage", EInvokeKind::kGet, "abc", {}, fault));
  // Writes only, without end.
  EXPECT_FALSE(faults.Take("OutgoingQueue", "Retries", EInvokeKind::kGet, "", {}, fault));
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(faults.Take("OutgoingQueue", "Retries", EInvokeKind::kPut, "", {}, fault));
  // The first two rules were used up and erased, so one line is left; count 0 still reads "every
  // call" after five hits.
  EXPECT_EQ("  Retries (write): fail 0x80004005, every call\n", faults.Describe());
  faults.Clear();
  EXPECT_FALSE(faults.Take("OutgoingQueue", "Retries", EInvokeKind::kPut, "", {}, fault));
}

TEST(FaultInjectorTest, MalformedMembersAreRefused) {
  CFaultInjector faults;
  // In turn: no text at all, no class before the dot, no member after it, and two dots.
  for (const char* szMember : {"", ".Cancel", "OutgoingJob.", "a.b.c"}) {
    std::string strError;
    EXPECT_FALSE(faults.Add(CFaultRule{szMember, "", 0, 1, EFaultKind::kNull, 0, ""}, strError)) << szMember;
    EXPECT_EQ(std::string("bad member \"") + szMember + "\" (Member or Class.Member)", strError);
  }
}

}  // namespace
}  // namespace faxsvc
