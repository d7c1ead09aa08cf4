#include "reports/fax_service_client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cexception_capture.h"
#include "com_error_capture.h"
#include "platform/fake/fake_fax_service.h"
#include "registered_fake.h"

namespace {

// The values serve as array indexes (kFolders, the ID list in ExpectFilled, the headings of the
// unknown ID test) and as the last digit of the a01 to a04 IDs, so reordering them means
// reordering those too.
enum class Folder { kOutbox, kSentItems, kIncoming, kInbox };

// What one folder's deletion prints and which member removes its items.
struct FolderTexts {
  Folder eFolder;
  const char* szName;
  // Ends in a space because the ID text follows it directly; with no ID the heading therefore
  // reads "Queue :" with a space before the colon.
  const char* szTitle;
  const char* szLine;
  // Must match the fake's spelling of the member, since it is used both to count the removals and
  // to script their return code.
  const char* szRemoveMember;
  // Only the start of the message; the ID and " failed!" are appended where it is compared.
  const wchar_t* wszRefused;
};

// Kept in the order of Folder, because NullObjectsAreTheProgramsErrors picks its row by the
// enumeration value instead of searching for it.
const FolderTexts kFolders[] = {
    {Folder::kOutbox, "Outbox", "  Deleting Outgoing Queue ", "    Outgoing job Id: ", "IFaxOutgoingJob.Cancel",
     L"Cancel the outbound fax job ID: "},
    {Folder::kSentItems, "Sent Items", "  Deleting Outgoing Archive ", "    Outgoing message Id: ",
     "IFaxOutgoingMessage.Delete", L"Delete the outbound fax message ID: "},
    {Folder::kIncoming, "Incoming", "  Deleting Incoming Queue ", "    Incoming job Id: ", "IFaxIncomingJob.Cancel",
     L"Cancel the incoming fax job ID: "},
    {Folder::kInbox, "Inbox", "  Deleting Incoming Archive ", "    Incoming message Id: ",
     "IFaxIncomingMessage.Delete", L"Delete the incoming message ID: "},
};

class FaxDeletionTest : public ::testing::Test, protected CRegisteredFake {
 protected:
  static void Add(CFakeFaxService& fake, Folder eFolder, const std::wstring& strId) {
    switch (eFolder) {
      case Folder::kOutbox: fake.AddOutboxJob(strId); break;
      case Folder::kSentItems: fake.AddSentItem(strId); break;
      case Folder::kIncoming: fake.AddIncomingJob(strId); break;
      case Folder::kInbox: fake.AddInboxMessage(strId); break;
    }
  }
  void Add(Folder eFolder, const std::wstring& strId) { Add(m_fake, eFolder, strId); }
  template <class List>
  static std::vector<std::wstring> IdsOf(const List& folder) {
    std::vector<std::wstring> ids;
    for (const auto& item : folder) ids.push_back(item.Id);
    return ids;
  }
  std::vector<std::wstring> Ids(Folder eFolder) {
    switch (eFolder) {
      case Folder::kOutbox: return IdsOf(m_fake.Outbox());
      case Folder::kSentItems: return IdsOf(m_fake.SentItems());
      case Folder::kIncoming: return IdsOf(m_fake.Incoming());
      case Folder::kInbox: return IdsOf(m_fake.Inbox());
    }
    return {};
  }
  static bool Delete(CFaxServiceClient& client, Folder eFolder, const std::wstring& strId) {
    switch (eFolder) {
      case Folder::kOutbox: return client.DeleteOutgoingQueue(strId);
      case Folder::kSentItems: return client.DeleteOutgoingArchive(strId);
      case Folder::kIncoming: return client.DeleteIncomingQueue(strId);
      case Folder::kInbox: return client.DeleteIncomingArchive(strId);
    }
    return false;
  }
  // Every folder holds one fax of its own, which only its own deletion may touch.
  void FillEveryFolder() {
    m_fake.Outbox().clear();
    m_fake.SentItems().clear();
    m_fake.Incoming().clear();
    m_fake.Inbox().clear();
    Add(Folder::kOutbox, L"100000000000a01");
    Add(Folder::kSentItems, L"100000000000a02");
    Add(Folder::kIncoming, L"100000000000a03");
    Add(Folder::kInbox, L"100000000000a04");
  }
  void ExpectOthersUntouched(Folder eFolder) { ExpectFilled(&eFolder); }
  void ExpectFilled(const Folder* pExcept = nullptr) {
    const wchar_t* ids[] = {L"100000000000a01", L"100000000000a02", L"100000000000a03", L"100000000000a04"};
    for (const FolderTexts& folder : kFolders) {
      if (pExcept != nullptr && folder.eFolder == *pExcept) continue;
      std::vector<std::wstring> held = Ids(folder.eFolder);
      EXPECT_EQ(1u, held.size()) << folder.szName;
      if (!held.empty()) {
        EXPECT_EQ(ids[static_cast<int>(folder.eFolder)], held[0]) << folder.szName;
      }
    }
  }
};

TEST_F(FaxDeletionTest, ItemFoundByItsIdIsRemovedAndReported) {
  for (const FolderTexts& folder : kFolders) {
    FillEveryFolder();
    Add(folder.eFolder, L"201ca8d1446cef0");
    m_console.str("");
    CFaxServiceClient client(OutputNone);
    EXPECT_TRUE(Delete(client, folder.eFolder, L"201ca8d1446cef0")) << folder.szName;
    bool bOutgoing = folder.eFolder == Folder::kOutbox || folder.eFolder == Folder::kSentItems;
    // The hexadecimal reading of a text with letters counts them as 0.
    EXPECT_EQ(std::string(folder.szTitle) + "201ca8d1446cef0" + (bOutgoing ? " or b6d0d34c8460" : "") + ":\n" +
                  folder.szLine + "201ca8d1446cef0 was deleted\n",
              m_console.str())
        << folder.szName;
    EXPECT_EQ(1u, Ids(folder.eFolder).size()) << folder.szName;
    ExpectOthersUntouched(folder.eFolder);
  }
}

// The folder holds the fax under 201ca8d1446cef0 while the caller gives the same number in
// decimal, 144619370331950832. The deletion has to miss on the first form and succeed on the
// second, and its result line names the ID the fax is held under, not the one typed.
TEST_F(FaxDeletionTest, DecimalIdOfAnOutgoingFaxIsFoundThroughItsHexadecimalForm) {
  struct Case {
    Folder eFolder;
    const char* szLookup;
    const char* szHeading;
    const char* szLine;
  } cases[] = {
      {Folder::kOutbox, "IFaxOutgoingQueue.GetJob", "  Deleting Outgoing Queue ", "    Outgoing job Id: "},
      {Folder::kSentItems, "IFaxOutgoingArchive.GetMessage", "  Deleting Outgoing Archive ",
       "    Outgoing message Id: "},
  };
  for (const Case& c : cases) {
    Add(c.eFolder, L"201ca8d1446cef0");
    m_console.str("");
    // Drops the recorded calls, so that the lookups gathered below come from this deletion alone.
    m_fake.Behaviour().ClearCalls();
    CFaxServiceClient client(OutputNone);
    EXPECT_TRUE(Delete(client, c.eFolder, L"144619370331950832")) << c.szLookup;
    EXPECT_EQ(std::string(c.szHeading) + "144619370331950832 or 201ca8d1446cef0:\n" + c.szLine +
                  "201ca8d1446cef0 was deleted\n",
              m_console.str());
    std::vector<std::wstring> lookups;
    for (const CFakeFaxCall& call : m_fake.Calls())
      if (call.strMember == c.szLookup) lookups.push_back(call.strArgument);
    // Compares order as well as content: the text as given is tried first, its hexadecimal form
    // second, and there is no third lookup.
    EXPECT_EQ((std::vector<std::wstring>{L"144619370331950832", L"201ca8d1446cef0"}), lookups) << c.szLookup;
    EXPECT_TRUE(Ids(c.eFolder).empty()) << c.szLookup;
  }
}

TEST_F(FaxDeletionTest, IdTheFolderDoesNotHoldPrintsTheHeadingOnly) {
  FillEveryFolder();
  // Indexed by the Folder value. 4711 is 0x1267, shown padded with zeros to nine digits as
  // 000001267; the incoming folders print just the ID they were given.
  const char* headings[] = {
      "  Deleting Outgoing Queue 4711 or 000001267:\n",
      "  Deleting Outgoing Archive 4711 or 000001267:\n",
      "  Deleting Incoming Queue 4711:\n",
      "  Deleting Incoming Archive 4711:\n",
  };
  for (const FolderTexts& folder : kFolders) {
    m_console.str("");
    CFaxServiceClient client(OutputNone);
    EXPECT_FALSE(Delete(client, folder.eFolder, L"4711")) << folder.szName;
    EXPECT_EQ(headings[static_cast<int>(folder.eFolder)], m_console.str());
  }
  ExpectFilled();
  // An unchanged folder alone would not show that no removal was attempted, so the four removing
  // members are counted too; the counts cannot be negative, so a sum of 0 means each is 0.
  EXPECT_EQ(0, m_fake.CountCalls("IFaxOutgoingJob.Cancel") + m_fake.CountCalls("IFaxIncomingJob.Cancel") +
                   m_fake.CountCalls("IFaxOutgoingMessage.Delete") + m_fake.CountCalls("IFaxIncomingMessage.Delete"));
}

TEST_F(FaxDeletionTest, WholeFolderIsEmptiedInItsOwnOrder) {
  for (const FolderTexts& folder : kFolders) {
    FillEveryFolder();
    Add(folder.eFolder, L"100000000000b02");
    Add(folder.eFolder, L"100000000000b01");
    std::string strFirst = "100000000000a0" + std::to_string(static_cast<int>(folder.eFolder) + 1);
    m_console.str("");
    m_fake.Behaviour().ClearCalls();
    CFaxServiceClient client(OutputNone);
    EXPECT_TRUE(Delete(client, folder.eFolder, L"")) << folder.szName;
    EXPECT_EQ(std::string(folder.szTitle) + ":\n" + folder.szLine + strFirst + " was deleted\n" + folder.szLine +
                  "100000000000b02 was deleted\n" + folder.szLine + "100000000000b01 was deleted\n",
              m_console.str());
    EXPECT_TRUE(Ids(folder.eFolder).empty()) << folder.szName;
    EXPECT_EQ(3, m_fake.CountCalls(folder.szRemoveMember)) << folder.szName;
    ExpectOthersUntouched(folder.eFolder);
    // A job collection's Count is read before every item and once more at the end.
    if (folder.eFolder == Folder::kOutbox) {
      EXPECT_EQ(4, m_fake.CountCalls("IFaxOutgoingJobs.get_Count"));
    } else if (folder.eFolder == Folder::kIncoming) {
      EXPECT_EQ(4, m_fake.CountCalls("IFaxIncomingJobs.get_Count"));
    }
  }
}

// Emptying a folder that is already empty counts as success, unlike asking for an ID that is not
// there, which gives false.
TEST_F(FaxDeletionTest, EmptyFolderPrintsItsHeadingAndGivesTrue) {
  for (const FolderTexts& folder : kFolders) {
    m_console.str("");
    CFaxServiceClient client(OutputNone);
    EXPECT_TRUE(Delete(client, folder.eFolder, L"")) << folder.szName;
    EXPECT_EQ(std::string(folder.szTitle) + ":\n", m_console.str());
  }
}

TEST_F(FaxDeletionTest, ArchiveIterationEndingWithNoMoreDataEndsNormally) {
  // An iterator that answers MoveNext on its last message with "no more
  // data" rather than moving to AtEOF.
  struct Case {
    Folder eFolder;
    const char* szMoveNext;
    const char* szExpected;
  } cases[] = {
      {Folder::kSentItems, "IFaxOutgoingMessageIterator.MoveNext",
       "  Deleting Outgoing Archive :\n    Outgoing message Id: 100000000000c01 was deleted\n"
       "    Outgoing message Id: 100000000000c02 was deleted\n"},
      {Folder::kInbox, "IFaxIncomingMessageIterator.MoveNext",
       "  Deleting Incoming Archive :\n    Incoming message Id: 100000000000c01 was deleted\n"
       "    Incoming message Id: 100000000000c02 was deleted\n"},
  };
  for (const Case& c : cases) {
    Add(c.eFolder, L"100000000000c01");
    Add(c.eFolder, L"100000000000c02");
    int nMoves = 0;
    // With two messages the first MoveNext leads from c01 to c02 and the second leaves c02, so the
    // failure is armed on the second call and for one use only. The hook refers to this round's
    // nMoves and must not run after the round; the next round moves the other iterator.
    m_fake.OnCall(c.szMoveNext, [&] {
      if (++nMoves == 2) m_fake.Fail(c.szMoveNext, HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS)).Times(1);
    });
    m_console.str("");
    CFaxServiceClient client(OutputNone);
    EXPECT_TRUE(Delete(client, c.eFolder, L"")) << c.szMoveNext;
    EXPECT_EQ(c.szExpected, m_console.str());
    EXPECT_EQ(2, nMoves);
    EXPECT_TRUE(Ids(c.eFolder).empty());
  }
}

TEST_F(FaxDeletionTest, SuccessCodeOtherThanSOkStopsWithTheRefusal) {
  for (const FolderTexts& folder : kFolders) {
    for (const wchar_t* wszId : {L"100000000000d01", L""}) {
      CRegisteredFake world;
      CFakeFaxService& fake = world.m_fake;
      fake.ReturnCode(folder.szRemoveMember, S_FALSE).ForId(L"100000000000d01");
      for (const wchar_t* wszHeld : {L"100000000000d01", L"100000000000d02"}) Add(fake, folder.eFolder, wszHeld);
      CFaxServiceClient client(OutputNone);
      EXPECT_EQ(std::wstring(folder.wszRefused) + L"100000000000d01 failed!",
                CExceptionMessageOf([&] { Delete(client, folder.eFolder, wszId); }))
          << folder.szName << " " << (*wszId ? "by ID" : "whole folder");
      EXPECT_EQ(std::string::npos, world.Printed().find("was deleted")) << world.Printed();
      // The refusal ends the loop: the fax after it is not tried.
      EXPECT_EQ(1, fake.CountCalls(folder.szRemoveMember)) << folder.szName;
    }
  }
}

TEST_F(FaxDeletionTest, NullObjectsAreTheProgramsErrors) {
  struct Case {
    const char* szMember;
    Folder eFolder;
    const wchar_t* wszId;
    const wchar_t* wszMessage;
  } cases[] = {
      {"IFaxFolders.OutgoingQueue", Folder::kOutbox, L"", L"FAXCOMEXLib::IFaxFolders::GetOutgoingQueue() failed!"},
      {"IFaxFolders.OutgoingArchive", Folder::kSentItems, L"",
       L"FAXCOMEXLib::IFaxFolders::GetOutgoingArchive() failed!"},
      {"IFaxFolders.IncomingQueue", Folder::kIncoming, L"", L"FAXCOMEXLib::IFaxFolders::GetIncomingQueue() failed!"},
      {"IFaxFolders.IncomingArchive", Folder::kInbox, L"", L"FAXCOMEXLib::IFaxFolders::GetIncomingArchive() failed!"},
      {"IFaxOutgoingQueue.GetJobs", Folder::kOutbox, L"", L"FAXCOMEXLib::IFaxOutgoingQueue::GetJobs() failed!"},
      {"IFaxIncomingQueue.GetJobs", Folder::kIncoming, L"", L"FAXCOMEXLib::IFaxIncomingQueue::GetJobs() failed!"},
      {"IFaxOutgoingJobs.Item", Folder::kOutbox, L"", L"FAXCOMEXLib::IFaxOutgoingJobs::GetItem(...) failed!"},
      {"IFaxIncomingJobs.Item", Folder::kIncoming, L"", L"FAXCOMEXLib::IFaxIncomingJobs::GetItem(...) failed!"},
      {"IFaxOutgoingArchive.GetMessages", Folder::kSentItems, L"",
       L"FAXCOMEXLib::IFaxOutgoingArchive::GetMessages() failed!"},
      {"IFaxIncomingArchive.GetMessages", Folder::kInbox, L"",
       L"FAXCOMEXLib::IFaxIncomingArchive::GetMessages() failed!"},
      {"IFaxOutgoingMessageIterator.Message", Folder::kSentItems, L"",
       L"FAXCOMEXLib::IFaxOutgoingMessageIterator::GetMessage() failed!"},
      {"IFaxIncomingMessageIterator.Message", Folder::kInbox, L"",
       L"FAXCOMEXLib::IFaxIncomingMessageIterator::GetMessage() failed!"},
      {"IFaxOutgoingQueue.GetJob", Folder::kOutbox, L"100000000000e01",
       L"FAXCOMEXLib::IFaxOutgoingQueue::GetOutgoingQueue() failed!"},
      {"IFaxOutgoingArchive.GetMessage", Folder::kSentItems, L"100000000000e01",
       L"FAXCOMEXLib::IFaxOutgoingArchive::GetFaxMessage(100000000000e01) failed!"},
      {"IFaxIncomingQueue.GetJob", Folder::kIncoming, L"100000000000e01",
       L"FAXCOMEXLib::IFaxIncomingQueue::GetFaxJob(...) failed!"},
      {"IFaxIncomingArchive.GetMessage", Folder::kInbox, L"100000000000e01",
       L"FAXCOMEXLib::IFaxIncomingArchive::GetFaxMessage(100000000000e01) failed!"},
  };
  for (const Case& c : cases) {
    CRegisteredFake world;
    CFakeFaxService& fake = world.m_fake;
    for (const FolderTexts& folder : kFolders) Add(fake, folder.eFolder, L"100000000000e01");
    fake.ReturnNull(c.szMember);
    {
      CFaxServiceClient client(OutputNone);
      EXPECT_EQ(c.wszMessage, CExceptionMessageOf([&] { Delete(client, c.eFolder, c.wszId); })) << c.szMember;
    }
    const FolderTexts& folder = kFolders[static_cast<int>(c.eFolder)];
    std::string strHeading = folder.szTitle;
    if (*c.wszId != 0) {
      strHeading += "100000000000e01";
      if (c.eFolder == Folder::kOutbox || c.eFolder == Folder::kSentItems) strHeading += " or 5af3107a4001";
    }
    EXPECT_EQ(strHeading + ":\n", world.Printed()) << c.szMember;
    EXPECT_EQ(0, fake.LiveObjects()) << c.szMember;
  }
}

TEST_F(FaxDeletionTest, FailingLookupsAndArchiveLoopsRaiseTheirReports) {
  struct Case {
    const char* szMember;
    Folder eFolder;
    const wchar_t* wszId;
    const wchar_t* wszPrefix;
  } cases[] = {
      {"IFaxOutgoingQueue.GetJob", Folder::kOutbox, L"100000000000f01",
       L"CFaxServiceClient::CheckOutgoingQueue(strJobID = 100000000000f01"},
      {"IFaxOutgoingArchive.GetMessage", Folder::kSentItems, L"100000000000f01",
       L"CFaxServiceClient::GetOutgoingMessage(Message Id = 100000000000f01"},
      {"IFaxIncomingQueue.GetJob", Folder::kIncoming, L"100000000000f01",
       L"CFaxServiceClient::DeleteIncomingQueue(Job ID = 100000000000f01"},
      {"IFaxIncomingArchive.GetMessage", Folder::kInbox, L"100000000000f01",
       L"CFaxServiceClient::DeleteIncomingArchive2(Message Id = 100000000000f01"},
      {"IFaxOutgoingMessage.Delete", Folder::kSentItems, L"", L"CFaxServiceClient::DeleteOutgoingArchive(Message Id = "},
      {"IFaxOutgoingMessageIterator.AtEOF", Folder::kSentItems, L"",
       L"CFaxServiceClient::DeleteOutgoingArchive(Message Id = "},
      {"IFaxIncomingMessageIterator.MoveNext", Folder::kInbox, L"",
       L"CFaxServiceClient::DeleteIncomingArchive(Message Id = "},
      {"IFaxIncomingMessage.get_Id", Folder::kInbox, L"", L"CFaxServiceClient::DeleteIncomingArchive(Message Id = "},
  };
  for (const Case& c : cases) {
    CRegisteredFake world;
    CFakeFaxService& fake = world.m_fake;
    fake.AddSentItem(L"100000000000f01");
    fake.AddInboxMessage(L"100000000000f01");
    fake.Fail(c.szMember, E_ACCESSDENIED, L"not today");
    CFaxServiceClient client(OutputNone);
    EXPECT_EQ(std::wstring(c.wszPrefix) + L").\r\nHRESULT message is: \"Access is denied.\" (0x80070005)not today",
              CExceptionMessageOf([&] { Delete(client, c.eFolder, c.wszId); }))
        << c.szMember;
  }
}

TEST_F(FaxDeletionTest, OtherFailuresRaiseTheirComError) {
  struct Case {
    const char* szMember;
    Folder eFolder;
    const wchar_t* wszId;
  } cases[] = {
      {"IFaxServer.Folders", Folder::kInbox, L""},
      {"IFaxOutgoingQueue.Refresh", Folder::kOutbox, L"100000000000a01"},
      {"IFaxOutgoingQueue.GetJobs", Folder::kOutbox, L""},
      {"IFaxOutgoingJobs.Count", Folder::kOutbox, L""},
      {"IFaxOutgoingJob.Cancel", Folder::kOutbox, L""},
      {"IFaxOutgoingJob.Cancel", Folder::kOutbox, L"100000000000a01"},
      {"IFaxIncomingJob.Cancel", Folder::kIncoming, L""},
      {"IFaxIncomingJobs.Item", Folder::kIncoming, L""},
      {"IFaxOutgoingArchive.GetMessages", Folder::kSentItems, L""},
      {"IFaxIncomingMessage.Delete", Folder::kInbox, L"100000000000a04"},
  };
  for (const Case& c : cases) {
    CRegisteredFake world;
    CFakeFaxService& fake = world.m_fake;
    fake.AddOutboxJob(L"100000000000a01");
    fake.AddIncomingJob(L"100000000000a03");
    fake.AddInboxMessage(L"100000000000a04");
    CFaxServiceClient client(OutputNone);
    fake.Fail(c.szMember, E_FAIL, L"broken");
    _com_error error = Raised([&] { Delete(client, c.eFolder, c.wszId); });
    EXPECT_EQ(E_FAIL, error.Error()) << c.szMember;
    EXPECT_EQ(std::wstring(L"broken"), static_cast<const wchar_t*>(error.Description())) << c.szMember;
    EXPECT_EQ(std::string::npos, world.Printed().find("was deleted")) << c.szMember;
  }
}

// Calls the four removal members directly, without a lookup before them. A null item must raise
// E_POINTER, and before anything is printed, so no line can claim a deletion that did not happen.
TEST_F(FaxDeletionTest, NullItemGivenToAnActionIsAnInvalidPointer) {
  CFaxServiceClient client(OutputNone);
  EXPECT_EQ(E_POINTER, ErrorOf([&] { client.CancelOutgoingJob(nullptr); }));
  EXPECT_EQ(E_POINTER, ErrorOf([&] { client.DeleteOutgoingMessage(nullptr); }));
  EXPECT_EQ(E_POINTER, ErrorOf([&] { client.CancelIncomingJob(nullptr); }));
  EXPECT_EQ(E_POINTER, ErrorOf([&] { client.DeleteIncomingMessage(nullptr); }));
  EXPECT_EQ("", m_console.str());
}

}  // namespace
