/*
 * Checks the status table against a fake service stocked with one set of faxes in four folders.
 * Run() passes folders and IDs to the command, makes sure the connection is closed and returns the
 * transcript, which is compared whole. The cases cover which codes print a line, which count as
 * success or failure, how IDs are rewritten, and what remains after an error.
 */
#include "jobs/status_command.h"

#include <gtest/gtest.h>

#include <string>

#include "cexception_capture.h"
#include "fake_report_test.h"

namespace {

constexpr HRESULT kRpcFailed = static_cast<HRESULT>(0x800706BE);

const char kTableHead[] = "FaxID:           Status\n--------------------------\n";

std::string Summary(int nSuccesses, int nFailures) {
  return "--------------------------\nnumber of successes: " + std::to_string(nSuccesses) +
         "\nnumber of failures : " + std::to_string(nFailures) + "\n";
}

class StatusCommandTest : public CFakeServiceTest {
 protected:
  // The codes cover the branches of the table: ordinary failures, a 0 that prints nothing, the
  // proprietary value, a completed call, and 25, which lies outside the counted range of 1 to 19.
  void SetUp() override {
    m_fake.AddSentItem(L"201ca8d1446cef0");
    m_fake.AddOutboxJob(L"201ca8d1446cef1").ExtendedStatusCode = fjesNO_ANSWER;
    m_fake.AddOutboxJob(L"201ca8d1446cef2").ExtendedStatusCode = fjesBUSY;
    m_fake.AddOutboxJob(L"201ca8d1446cef3").ExtendedStatusCode = fjesNONE;
    m_fake.AddOutboxJob(L"201ca8d1446cef4").ExtendedStatusCode = fjesPROPRIETARY;
    m_fake.AddOutboxJob(L"201ca8d1446cef5").ExtendedStatusCode = 25;
    m_fake.AddInboxMessage(L"301ca8d1446cef0");
    m_fake.AddIncomingJob(L"301ca8d1446cef1").ExtendedStatusCode = fjesRECEIVING;
    m_fake.AddIncomingJob(L"301ca8d1446cef2").ExtendedStatusCode = fjesCALL_COMPLETED;
  }

  // The text returned covers the whole test so far, so a second Run in one case gives the first
  // table again before its own.
  std::string Run(std::vector<FolderKind> folders, JobIdList ids) {
    ProgramOptions options;
    options.folders = std::move(folders);
    options.ids = std::move(ids);
    RunStatusOperation(options);
    EXPECT_EQ(0, m_fake.ConnectedServers());
    return Printed();
  }
};

TEST_F(StatusCommandTest, WithoutIdsNothingHappens) {
  EXPECT_EQ("", Run({FolderSent}, {}));
  // The check for IDs comes before the client is made, so no connection is opened.
  EXPECT_EQ(0, m_fake.ServersCreated());
}

TEST_F(StatusCommandTest, IdsWithoutFoldersFailBeforeTheTable) {
  ProgramOptions options;
  options.ids = {L"201ca8d1446cef0"};
  EXPECT_EQ(L"Define a queue please", CExceptionMessageOf([&] { RunStatusOperation(options); }));
  EXPECT_EQ("", Printed());
  // The client is created before the folders are checked, so one server exists when the exception
  // leaves and is disconnected on the way out.
  EXPECT_EQ(1, m_fake.ServersCreated());
  EXPECT_EQ(0, m_fake.ConnectedServers());
}

// Both forms of the first ID count, giving 2 successes. The other two IDs are not in Sent Items,
// so their code is 0, which is neither printed nor counted.
TEST_F(StatusCommandTest, SentItemsCountTheFaxesThatArrivedThere) {
  EXPECT_EQ(std::string("\nSent faxes status:\n") + kTableHead +
                "201ca8d1446cef0: The call was completed.\n"
                // the decimal form of the same ID, found and printed in the service's form
                "201ca8d1446cef0: The call was completed.\n" + Summary(2, 0),
            Run({FolderSent}, {L"201ca8d1446cef0", L"144619370331950832", L"201ca8d1446cef1", L"bogus"}));
}

// The 3 failures are busy, proprietary and no answer. The decimal ID is printed in hexadecimal
// because the Outbox held the job only under the rewritten form.
TEST_F(StatusCommandTest, OutboxClassifiesWhatIsStillThere) {
  EXPECT_EQ(std::string("\nSent faxes status:\n") + kTableHead +
                "201ca8d1446cef2: The device encountered a busy signal.\n"
                "201ca8d1446cef4: Obsolete. For information about proprietary extended status codes, see "
                "IFaxOutgoingJob::get_ExtendedStatusCode.\n"
                "201ca8d1446cef5: \n"
                "201ca8d1446cef1: The receiving device did not answer the call.\n" + Summary(0, 3),
            Run({FolderOutbox},
                {L"201ca8d1446cef0",       // in Sent Items: nothing to say
                 L"201ca8d1446cef2",       // the service's own ID of a job that stays in the Outbox
                 L"201ca8d1446cef3",       // code 0: nothing
                 L"201ca8d1446cef4",       // proprietary: a failure
                 L"201ca8d1446cef5",       // a code without a sentence: printed, not counted
                 L"144619370331950833",    // the decimal form of 201ca8d1446cef1
                 L"201ca8d1446cef9"}));    // nowhere: nothing
}

TEST_F(StatusCommandTest, OutboxLooksUpTheRewrittenIdOnlyForAJobItDoesNotHold) {
  // Held with code 0: nothing to print, and one lookup under the ID as given.
  EXPECT_EQ(std::string("\nSent faxes status:\n") + kTableHead + Summary(0, 0),
            Run({FolderOutbox}, {L"201ca8d1446cef3"}));
  EXPECT_EQ(1, m_fake.CountCalls("IFaxOutgoingQueue.GetJob"));
  // Not held as given: the rewrite is looked up too.
  EXPECT_EQ(std::string("\nSent faxes status:\n") + kTableHead + Summary(0, 0) +
                "\nSent faxes status:\n" + kTableHead + "201ca8d1446cef1: The receiving device did not answer the call.\n" +
                Summary(0, 1),
            Run({FolderOutbox}, {L"144619370331950833"}));
  // This is a running total: one lookup from the first run, then two here, for the decimal ID and
  // its hexadecimal rewrite.
  EXPECT_EQ(3, m_fake.CountCalls("IFaxOutgoingQueue.GetJob"));
}

// The Inbox pass counts ...cef0 as a success and ...cef9 as a failure. The Incoming pass adds
// ...cef2, completed, as a success and ...cef1 as a failure, since Classify counts a code from 1
// to 19 other than 18 that way. That makes 2 and 2.
TEST_F(StatusCommandTest, InboxAndIncoming) {
  EXPECT_EQ(std::string("\nReceived faxes status:\n") + kTableHead +
                "301ca8d1446cef0: The call was completed.\n"
                "301ca8d1446cef9: Is not detected. Probably was failed and removed\n"
                "301ca8d1446cef1: The device is receiving a fax.\n"
                "301ca8d1446cef2: The call was completed.\n" + Summary(2, 2),
            Run({FolderInbox, FolderIncoming},
                {L"301ca8d1446cef0",     // in the Inbox
                 L"301ca8d1446cef1",     // still being received: nothing in the Inbox check
                 L"301ca8d1446cef9",     // neither
                 L"301ca8d1446cef2"}));  // routing: the Inbox check says nothing, Incoming counts it
}

// Counts are per folder and ID, not per fax: 201ca8d1446cef0 is a failure in the Inbox and a
// success in Sent Items. The repeated Incoming folder is checked again but adds no second heading,
// and it holds neither ID.
TEST_F(StatusCommandTest, HeadingsOnceEachInTheOrderTheyFirstAppear) {
  EXPECT_EQ(std::string("\nReceived faxes status:\n\nSent faxes status:\n") + kTableHead +
                // folder by folder: nothing from Incoming and the Outbox, then the Inbox, then Sent Items
                "301ca8d1446cef0: The call was completed.\n"
                "201ca8d1446cef0: Is not detected. Probably was failed and removed\n"
                "201ca8d1446cef0: The call was completed.\n" + Summary(2, 1),
            Run({FolderIncoming, FolderOutbox, FolderInbox, FolderSent, FolderIncoming},
                {L"301ca8d1446cef0", L"201ca8d1446cef0"}));
}

TEST_F(StatusCommandTest, ErrorLeavesTheLinesSoFarAndNoSummary) {
  // Only the second ID fails. The first already has its line because lines are written as the IDs
  // are checked; the third is not looked up, and the summary is skipped.
  m_fake.Fail("IFaxIncomingArchive.GetMessage", kRpcFailed).ForId(L"301ca8d1446cef9");
  ProgramOptions options;
  options.folders = {FolderInbox};
  options.ids = {L"301ca8d1446cef0", L"301ca8d1446cef9", L"301ca8d1446cef1"};
  EXPECT_EQ(L"CFaxServiceClient::StatusIncomingArchive(Message Id = 301ca8d1446cef9).\r\nHRESULT message is: "
            L"\"The remote procedure call failed.\" (0x800706be)",
            CExceptionMessageOf([&] { RunStatusOperation(options); }));
  EXPECT_EQ(std::string("\nReceived faxes status:\n") + kTableHead + "301ca8d1446cef0: The call was completed.\n",
            Printed());
  EXPECT_EQ(0, m_fake.ConnectedServers());
}

}  // namespace
