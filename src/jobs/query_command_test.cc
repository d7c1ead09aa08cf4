/*
 * Runs the query flow's folder check against a fake fax service and looks at it from three sides:
 * the printed reports, the order of the lookups by ID that the fake recorded, and the number of
 * server objects created. The last shows how many clients a path makes and whether an error came
 * before or after the first of them. Most tests end by checking that no server is still connected.
 */
#include "jobs/query_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cexception_capture.h"
#include "fake_report_test.h"

namespace {

// The reports of fax-service objects that keep the fake's defaults but for
// the ID (TSID 555 for the incoming ones) and the end time every Inbox
// message has.
const char kInboxReportOfM1[] =
    "\n"
    "Details about inbox FaxID 201ca8d1446cef1:\n"
    "   Pages              : 1\n"
    "   Size               : 0\n"
    "   Device Name        : \n"
    "   Retries            : 0\n"
    "   Transmission Start :  \n"
    "   Transmission End   : 12/22/2026 18:00:00\n"
    "   CSID               : \n"
    "   TSID               : 555\n"
    "   Caller Id          : \n"
    "   Routing information: \n"
    "\n";

// Printed when an ID given for the Inbox is found in the Incoming queue instead.
const char kIncomingReportOfJ1[] =
    "\n"
    "Details about incoming Job ID 201ca8d1446cef2:\n"
    "   Size: 0\n"
    "   Current page: 0\n"
    "   Device Id: 0\n"
    "   Status         : in progress\n"
    "   Extended status: The device is receiving a fax.\n"
    "   Available Operations: \n"
    "      the job's Tagged Image File Format (TIFF) image can be retrieved\n"
    "      the job can be deleted\n"
    "   Retries: 0\n"
    "   Transmission Start:  \n"
    "   CSID: \n"
    "   TSID: 555\n"
    "   Caller Id: \n"
    "   Routing information: \n"
    "   Job type: The job is an incoming job (being received through a modem).\n"
    "\n";

// Each test starts with one fax in the Inbox, ID ending in cef1, and one still being received,
// ending in cef2. An ID query for the Inbox can thus hit either the first lookup or the fallback.
class QueryCommandTest : public CFakeServiceTest {
 protected:
  void SetUp() override {
    CFakeIncomingMessageData& message = m_fake.AddInboxMessage(L"201ca8d1446cef1");
    message.TSID = L"555";
    message.TransmissionEnd = kDec22At18;
    m_fake.AddIncomingJob(L"201ca8d1446cef2").TSID = L"555";
  }

  std::wstring ErrorOf(const ProgramOptions& options) {
    return CExceptionMessageOf([&] { RunQueryOperation(options); });
  }

  /// The lookups by ID, in order, as "member ID".
  std::vector<std::string> Lookups() const {
    std::vector<std::string> lookups;
    for (const CFakeFaxCall& call : m_fake.Calls()) {
      // Filters the recorded calls down to lookups by ID, so calls that open folders or read
      // properties do not disturb the expected lists. The leading dot makes the whole member name
      // count.
      if (call.strMember.ends_with(".GetJob") || call.strMember.ends_with(".GetMessage"))
        lookups.push_back(call.strMember + " " + std::string(call.strId.begin(), call.strId.end()));
    }
    return lookups;
  }
};

TEST_F(QueryCommandTest, EveryIdInEveryFolderInListOrder) {
  m_fake.AddOutboxJob(L"201ca8d1446cef3");
  m_fake.AddSentItem(L"201ca8d1446cef4");
  ProgramOptions options;
  options.ids = {L"201ca8d1446cef3", L"201ca8d1446cef4"};
  // Sent Items comes first here, against the enum-like habit of Outbox first, so the lookups prove
  // that the order of the list counts. The IDs form the outer loop: both folders are asked for
  // cef3 before cef4 is looked up.
  options.folders = {FolderSent, FolderOutbox};
  options.output = OutputIncomingList;  // the outgoing folders are reported the same whatever it says
  RunQueryOperation(options);
  std::vector<std::string> expected = {
      "IFaxOutgoingArchive.GetMessage 201ca8d1446cef3", "IFaxOutgoingQueue.GetJob 201ca8d1446cef3",
      "IFaxOutgoingArchive.GetMessage 201ca8d1446cef4", "IFaxOutgoingQueue.GetJob 201ca8d1446cef4"};
  EXPECT_EQ(expected, Lookups());
  std::string strPrinted = Printed();
  // Position 0 means the text starts this way: the failed lookup of cef3 in Sent Items printed
  // nothing between the heading and the Outbox report.
  EXPECT_EQ(0u, strPrinted.find("\nCheck a queue:\n\n   Folder: Outbox\n   Job ID: 201ca8d1446cef3\n"));
  EXPECT_NE(std::string::npos, strPrinted.find("\n\n\n   Folder    : Sent Items\n   Message ID: 201ca8d1446cef4\n"));
  EXPECT_EQ(1, m_fake.ServersCreated());
  EXPECT_EQ(0, m_fake.ConnectedServers());
}

TEST_F(QueryCommandTest, InboxIdsAskTheIncomingQueueWhenTheInboxLacksThem) {
  ProgramOptions options;
  options.ids = {L"201ca8d1446cef1", L"201ca8d1446cef2"};
  options.folders = {FolderInbox};
  RunQueryOperation(options);
  EXPECT_EQ(std::string("\nCheck a queue:\n") + kInboxReportOfM1 + kIncomingReportOfJ1, Printed());
  // The first ID is in the Inbox, so the Incoming queue is not asked for it; the second costs two
  // lookups.
  std::vector<std::string> expected = {"IFaxIncomingArchive.GetMessage 201ca8d1446cef1",
                                       "IFaxIncomingArchive.GetMessage 201ca8d1446cef2",
                                       "IFaxIncomingQueue.GetJob 201ca8d1446cef2"};
  EXPECT_EQ(expected, Lookups());
  // One client for the IDs and one of its own for each Inbox lookup.
  EXPECT_EQ(3, m_fake.ServersCreated());
  EXPECT_EQ(0, m_fake.ConnectedServers());
}

TEST_F(QueryCommandTest, InboxListingWithoutIds) {
  ProgramOptions options;
  options.folders = {FolderInbox};
  RunQueryOperation(options);
  EXPECT_EQ(
      "\nCheck a queue:\n"
      "\nCheck to see that the receive-end of the call worked fine as well by querying the inbox:\n"
      "FaxID:           Status\n"
      "--------------------------\n"
      "201ca8d1446cef2: in progress. The device is receiving a fax.\n"
      "201ca8d1446cef1: completed\n"
      "--------------------------\n",
      Printed());

  // Cleared so that the second listing can be compared on its own.
  m_console.str("");
  options.output = OutputIncomingList;
  RunQueryOperation(options);
  // This kind leaves out the heading and the rules. The job being received keeps its status line,
  // while the finished fax becomes a command line that queries it.
  EXPECT_EQ(
      "\nCheck a queue:\n"
      "201ca8d1446cef2: in progress. The device is receiving a fax.\n"
      "zentar.exe -op query -queue inbox -id 201ca8d1446cef1\n",
      Printed());
  EXPECT_EQ(0, m_fake.ConnectedServers());
}

TEST_F(QueryCommandTest, InboxListingRefusesTheOtherOutputKindsBeforeListing) {
  for (OutputKind eOutput : {OutputWaitRemoved, OutputOutboxList, OutputDeleteList}) {
    m_console.str("");
    // Calls recorded for the previous output kind would otherwise count in the get_Folders check
    // below.
    m_fake.Behaviour().ClearCalls();
    ProgramOptions options;
    options.folders = {FolderInbox};
    options.output = eOutput;
    int nServers = m_fake.ServersCreated();
    EXPECT_EQ(L"Unavailable -output paramter. The incoming_list allowed only.", ErrorOf(options)) << eOutput;
    EXPECT_EQ("\nCheck a queue:\n", Printed()) << eOutput;
    EXPECT_EQ(nServers + 1, m_fake.ServersCreated()) << "the client comes first";
    // The exception comes before any folder is asked for, so no partial listing is printed.
    EXPECT_EQ(0, m_fake.CountCalls("IFaxServer.get_Folders")) << eOutput;
  }
  EXPECT_EQ(0, m_fake.ConnectedServers());
}

TEST_F(QueryCommandTest, FoldersItCannotCheck) {
  struct Case {
    std::vector<std::wstring> ids;
    std::vector<FolderKind> folders;
    const wchar_t* szMessage;
    // How many server objects the failing run creates. With IDs it is 1, because the client is
    // made before the folders are looked at; without IDs the folder is refused before a client is
    // needed.
    int nServers;
  } cases[] = {
      {{L"201ca8d1446cef1"}, {}, L"Define a queue please", 1},
      {{}, {}, L"Define a queue please", 0},
      {{L"201ca8d1446cef1"}, {FolderIncoming}, L"Unknown queue = 4", 1},
      {{}, {FolderIncoming}, L"Unknown queue = 4", 0},
      {{}, {FolderOutbox}, L"Define a Job ID please", 0},
      {{}, {FolderSent}, L"Define a Job ID please", 0},
  };
  for (const Case& c : cases) {
    m_console.str("");
    // The fake's count runs on over the cases, so each case is measured from its own start.
    int nServers = m_fake.ServersCreated();
    ProgramOptions options;
    options.ids = c.ids;
    options.folders = c.folders;
    EXPECT_EQ(c.szMessage, ErrorOf(options));
    // The heading is printed before any check, so it is there for every refused query, with
    // nothing after it.
    EXPECT_EQ("\nCheck a queue:\n", Printed()) << c.szMessage;
    EXPECT_EQ(nServers + c.nServers, m_fake.ServersCreated()) << c.szMessage;
  }
  EXPECT_EQ(0, m_fake.ConnectedServers());
}

}  // namespace
