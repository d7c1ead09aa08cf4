/*
 * Runs the delete operation against a fake fax service with known faxes in its four folders. Each
 * test compares the transcript, whose headings show which folders were tried and in what order,
 * and then what the folders still hold. Run carries out the operation and checks its connection
 * handling; Held sums up the remaining IDs in one string. Together they show that an ID search
 * stops at its first find and that an empty ID deletes nothing.
 */
#include "jobs/delete_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cexception_capture.h"
#include "platform/fake/fake_fax_service.h"
#include "registered_fake.h"

namespace {

// One fax per folder, each under an ID of its own; the Outbox and Inbox
// also share one ID, so that a search that goes on past its first find shows.
const wchar_t kOutboxId[] = L"100000000000a01";
const wchar_t kSentId[] = L"100000000000a02";
const wchar_t kIncomingId[] = L"100000000000a03";
const wchar_t kInboxId[] = L"100000000000a04";
// Held by both the Outbox and the Inbox, so the result tells which folder was searched first.
const wchar_t kSharedId[] = L"100000000000a05";

class DeleteCommandTest : public ::testing::Test, protected CRegisteredFake {
 protected:
  void SetUp() override {
    m_fake.AddOutboxJob(kOutboxId);
    m_fake.AddOutboxJob(kSharedId);
    m_fake.AddSentItem(kSentId);
    m_fake.AddIncomingJob(kIncomingId);
    m_fake.AddInboxMessage(kInboxId);
    m_fake.AddInboxMessage(kSharedId);
  }
  std::string Run(std::vector<std::wstring> ids, std::vector<FolderKind> folders) {
    ProgramOptions options;
    options.operations = {OperationDelete};
    options.ids = std::move(ids);
    options.folders = std::move(folders);
    // Taken before the run because a test may call Run more than once, and the fake's count goes
    // on from the earlier runs.
    int nServers = m_fake.ServersCreated();
    RunDeleteOperation(options);
    EXPECT_EQ(nServers + 1, m_fake.ServersCreated()) << "one connection for the whole flow";
    EXPECT_EQ(0, m_fake.ConnectedServers());
    // This is everything captured so far, so a test that calls Run again clears m_console first.
    return m_console.str();
  }
  // Joins the IDs with single spaces in the folder's own order; an empty folder gives an empty
  // string.
  template <class List>
  static std::wstring IdsOf(const List& folder) {
    std::wstring strIds;
    for (const auto& item : folder) strIds += (strIds.empty() ? L"" : L" ") + item.Id;
    return strIds;
  }
  // The IDs each folder holds: Outbox | Sent Items | Incoming | Inbox.
  std::wstring Held() {
    return IdsOf(m_fake.Outbox()) + L" | " + IdsOf(m_fake.SentItems()) + L" | " + IdsOf(m_fake.Incoming()) +
           L" | " + IdsOf(m_fake.Inbox());
  }
};

// With all four folders empty, Held leaves just its separators.
TEST_F(DeleteCommandTest, WithoutIdsOrFoldersEmptiesAllFourFromOutboxToInbox) {
  EXPECT_EQ(
      "\nDeleting faxes:\n"
      "  Deleting Outgoing Queue :\n"
      "    Outgoing job Id: 100000000000a01 was deleted\n"
      "    Outgoing job Id: 100000000000a05 was deleted\n"
      "  Deleting Outgoing Archive :\n"
      "    Outgoing message Id: 100000000000a02 was deleted\n"
      "  Deleting Incoming Queue :\n"
      "    Incoming job Id: 100000000000a03 was deleted\n"
      "  Deleting Incoming Archive :\n"
      "    Incoming message Id: 100000000000a04 was deleted\n"
      "    Incoming message Id: 100000000000a05 was deleted\n",
      Run({}, {}));
  EXPECT_EQ(L" |  |  | ", Held());
}

// The Inbox is named twice: the second pass finds it already empty and prints its heading alone.
// The Outbox and Incoming were not named and keep their faxes.
TEST_F(DeleteCommandTest, WithoutIdsEmptiesTheGivenFoldersInTheirOrder) {
  EXPECT_EQ(
      "\nDeleting faxes:\n"
      "  Deleting Incoming Archive :\n"
      "    Incoming message Id: 100000000000a04 was deleted\n"
      "    Incoming message Id: 100000000000a05 was deleted\n"
      "  Deleting Outgoing Archive :\n"
      "    Outgoing message Id: 100000000000a02 was deleted\n"
      "  Deleting Incoming Archive :\n",
      Run({}, {FolderInbox, FolderSent, FolderInbox}));
  EXPECT_EQ(L"100000000000a01 100000000000a05 |  | 100000000000a03 | ", Held());
}

// The shared ID is missed in Sent Items and found in the Outbox, so its search ends there. The
// Incoming ID takes three tries, and the Sent Items ID is found at the first. The IDs themselves
// are handled in the order given.
TEST_F(DeleteCommandTest, IdGoesFromTheFirstOfSentOutboxIncomingInboxThatHoldsIt) {
  EXPECT_EQ(
      "\nDeleting faxes:\n"
      "  Deleting Outgoing Archive 100000000000a05 or 5af3107a4005:\n"
      "  Deleting Outgoing Queue 100000000000a05 or 5af3107a4005:\n"
      "    Outgoing job Id: 100000000000a05 was deleted\n"
      "  Deleting Outgoing Archive 100000000000a03 or 5af3107a4003:\n"
      "  Deleting Outgoing Queue 100000000000a03 or 5af3107a4003:\n"
      "  Deleting Incoming Queue 100000000000a03:\n"
      "    Incoming job Id: 100000000000a03 was deleted\n"
      "  Deleting Outgoing Archive 100000000000a02 or 5af3107a4002:\n"
      "    Outgoing message Id: 100000000000a02 was deleted\n",
      Run({kSharedId, kIncomingId, kSentId}, {}));
  // The Inbox fax of the shared ID was never looked at.
  EXPECT_EQ(L"100000000000a01 |  |  | 100000000000a04 100000000000a05", Held());
  EXPECT_EQ(0, m_fake.CountCalls("IFaxIncomingArchive.GetMessage"));
}

// With the Inbox named first, the shared ID is deleted there and its Outbox fax stays, the reverse
// of the default search.
TEST_F(DeleteCommandTest, IdGoesFromTheFirstOfTheGivenFoldersThatHoldsIt) {
  EXPECT_EQ(
      "\nDeleting faxes:\n"
      "  Deleting Incoming Archive 100000000000a05:\n"
      "    Incoming message Id: 100000000000a05 was deleted\n"
      "  Deleting Incoming Archive 100000000000a02:\n"
      "  Deleting Outgoing Archive 100000000000a02 or 5af3107a4002:\n"
      "    Outgoing message Id: 100000000000a02 was deleted\n",
      Run({kSharedId, kSentId}, {FolderInbox, FolderSent}));
  EXPECT_EQ(L"100000000000a01 100000000000a05 |  | 100000000000a03 | 100000000000a04", Held());
}

// The first ID exists, but in the Outbox, which is not among the given folders, so it stays. An ID
// that is not found is no error, and the next one is still handled.
TEST_F(DeleteCommandTest, IdNoTriedFolderHoldsIsPassedOverWithTheHeadingsOnly) {
  EXPECT_EQ(
      "\nDeleting faxes:\n"
      "  Deleting Outgoing Archive 100000000000a01 or 5af3107a4001:\n"
      "  Deleting Incoming Queue 100000000000a01:\n"
      "  Deleting Outgoing Archive 100000000000a02 or 5af3107a4002:\n"
      "    Outgoing message Id: 100000000000a02 was deleted\n",
      Run({kOutboxId, kSentId}, {FolderSent, FolderIncoming}));
  m_console.str("");
  // Without folders, an unknown ID is tried in all four. The outgoing headings also show it in
  // hexadecimal: 4711 is 1267.
  EXPECT_EQ(
      "\nDeleting faxes:\n"
      "  Deleting Outgoing Archive 4711 or 000001267:\n"
      "  Deleting Outgoing Queue 4711 or 000001267:\n"
      "  Deleting Incoming Queue 4711:\n"
      "  Deleting Incoming Archive 4711:\n",
      Run({L"4711"}, {}));
  EXPECT_EQ(L"100000000000a01 100000000000a05 |  | 100000000000a03 | 100000000000a04 100000000000a05", Held());
}

// An empty ID is skipped before any folder is tried, so it prints no heading. It also must not
// make the list count as having no IDs, which would empty the folders: the second run names the
// Inbox and still leaves it full.
TEST_F(DeleteCommandTest, EmptyIdNamesNoFaxAndEmptiesNoFolder) {
  // As an ID file's "Job id:" line with nothing after it gives.
  EXPECT_EQ(
      "\nDeleting faxes:\n"
      "  Deleting Outgoing Archive 100000000000a02 or 5af3107a4002:\n"
      "    Outgoing message Id: 100000000000a02 was deleted\n",
      Run({L"", kSentId, L""}, {}));
  EXPECT_EQ(L"100000000000a01 100000000000a05 |  | 100000000000a03 | 100000000000a04 100000000000a05", Held());
  m_console.str("");
  EXPECT_EQ("\nDeleting faxes:\n", Run({L""}, {FolderInbox}));
  EXPECT_EQ(L"100000000000a01 100000000000a05 |  | 100000000000a03 | 100000000000a04 100000000000a05", Held());
}

TEST_F(DeleteCommandTest, FailureEndsTheFlowAndDisconnects) {
  // S_FALSE counts as a success code in COM, yet the deletion must treat it as a failure.
  m_fake.ReturnCode("IFaxOutgoingMessage.Delete", S_FALSE);
  ProgramOptions options;
  options.operations = {OperationDelete};
  // The operation is called directly, since the exception would skip the checks that Run makes
  // after it.
  EXPECT_EQ(L"Delete the outbound fax message ID: 100000000000a02 failed!",
            CExceptionMessageOf([&] { RunDeleteOperation(options); }));
  // The Outbox was emptied before the failure and is not restored. The heading for Sent Items is
  // printed, but no line for the fax that could not be deleted.
  EXPECT_EQ(
      "\nDeleting faxes:\n"
      "  Deleting Outgoing Queue :\n"
      "    Outgoing job Id: 100000000000a01 was deleted\n"
      "    Outgoing job Id: 100000000000a05 was deleted\n"
      "  Deleting Outgoing Archive :\n",
      m_console.str());
  EXPECT_EQ(0, m_fake.ConnectedServers());
  // The folders after Sent Items were never reached: the incoming queue was not even asked for.
  EXPECT_EQ(0, m_fake.CountCalls("IFaxFolders.get_IncomingQueue"));
}

}  // namespace
