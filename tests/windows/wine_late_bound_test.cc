// zentar.exe under Wine against the project's COM test server
// (fax_test_server/), registered in the prefix under the two fax ProgIDs:
// a send, a query, a status table and a wait run end to end through the
// late-bound fax objects, and the server's log shows each member the program
// reached by name, with the arguments as they arrived.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wine_test_server.h"

namespace {

using WineLateBoundTest = CWineTestServerTest;

TEST_P(WineLateBoundTest, SendSubmitsTheDocumentMemberByMember) {
  const std::vector<std::string> args = {"-op", "send", "-file", "fax.tif", "-number", "102", "-times", "2"};
  ProcessResult result = Run(args);
  ExpectOutput(Echo(args) +
                   "\n\n Submit a fax to Fax Service:\n  File        : fax.tif\n  Phone number: 102\n\n"
                   "   Job id: 201ca8d1446cef1 or b6d0d34c8461\n"
                   "   Job id: 201ca8d1446cef2 or b6d0d34c8462\n" +
                   kZentarClosing,
               result);
  EXPECT_EQ(0, result.nExitCode);
  // Values reach the server with their types (texts, numbers, a boolean),
  // and the server argument of ConnectedSubmit as the server's own object.
  EXPECT_EQ(
      "Server.Connect(\"\")\n" +
      SubmissionLog("fax.tif", "Recipients.Add(\"102\", \"\")\nRecipients.Add(\"102\", \"\")\n") +
      "Server.Disconnect()\n",
      ServerLog());
}

TEST_P(WineLateBoundTest, QueryReportsAnOutboxJobFromItsProperties) {
  // Pages and Size come as other types than the interface's LONG and are converted.
  const std::vector<std::string> args = {"-op", "query", "-queue", "outbox", "-id", "201ca8d1446cef0"};
  ProcessResult result = Run(args);
  ExpectOutput(Echo(args) +
                   "\nCheck a queue:\n\n" +
                   OutboxJobReport("The device is sending a fax.", "2", "\n   Transmission Start:  ") +
                   kZentarClosing,
               result);
  EXPECT_EQ(0, result.nExitCode);
  EXPECT_EQ("Server.Connect(\"\")\nOutgoingQueue.Refresh()\nOutgoingQueue.GetJob(\"201ca8d1446cef0\")\n"
            "Server.Disconnect()\n",
            ServerLog());
}

TEST_P(WineLateBoundTest, TheServersErrorInformationReachesTheReport) {
  // The server raises its error through Invoke's EXCEPINFO; the program
  // reports it as the platform's wrappers give it: the HRESULT and the
  // description of the error information.
  const std::vector<std::string> args = {"-op", "query", "-queue", "sent", "-id", "201ca8d1446ceff"};
  ProcessResult result = Run(args);
  ExpectOutput(Echo(args) +
                   "\nCheck a queue:\n\n"
                   " ERROR: CFaxServiceClient::GetOutgoingMessage(Message Id = 201ca8d1446ceff).\r\n"
                   "HRESULT message is: \"IDispatch error #6496\" (0x80041b60)The test server refuses this ID. \n" +
                   kZentarClosing,
               result);
  EXPECT_EQ(1, result.nExitCode);
}

TEST_P(WineLateBoundTest, StatusTableOfSentItems) {
  // The second ID is in no folder: its lookup fails with the fax service's
  // "not found", the program tries the ID's decimal reading, and counts it
  // nowhere.
  const std::vector<std::string> args = {"-op", "status", "-queue", "sent", "-cin"};
  ProcessResult result = Run(args, "   Job id: 201ca8d14b6d8bc or 1\n   Job id: 201ca8d1446cef5 or 2\n");
  ExpectOutput(Echo(args) +
                   "  JobID: 201ca8d14b6d8bc or b6d0d3466d00\n"
                   "  JobID: 201ca8d1446cef5 or b6d0d34c8465\n"
                   "\nSent faxes status:\n"
                   "FaxID:           Status\n"
                   "--------------------------\n"
                   "201ca8d14b6d8bc: The call was completed.\n"
                   "--------------------------\n"
                   "number of successes: 1\n"
                   "number of failures : 0\n" +
                   kZentarClosing,
               result);
  EXPECT_EQ(0, result.nExitCode);
  EXPECT_EQ("Server.Connect(\"\")\n"
            "OutgoingArchive.GetMessage(\"201ca8d14b6d8bc\")\n"
            "OutgoingArchive.GetMessage(\"201ca8d1446cef5\")\n"
            "OutgoingArchive.GetMessage(\"b6d0d34c8465\")\n"
            "Server.Disconnect()\n",
            ServerLog());
  // Each member's DISPID is asked for once per interface, however often it is called.
  const std::string strLookups = NameLookups();
  EXPECT_EQ(1, CountOf(strLookups, "? OutgoingArchive.GetMessage\n")) << strLookups;
  EXPECT_EQ(1, CountOf(strLookups, "? Server.Connect\n")) << strLookups;
}

TEST_P(WineLateBoundTest, WaitEndsWhenTheJobIsRemoved) {
  // The events come from the message loop with the server's own objects as
  // arguments; the program's handlers see late-bound ones.
  const std::vector<std::string> args = {"-op", "wait", "-id", "201ca8d1446cef0"};
  ProcessResult result = Run(args);
  ExpectOutput(Echo(args) +
                   "\nWaiting for the Fax Server events:\n"
                   "Time-out value: 60 seconds.\n"
                   "Outgoing job 201ca8d1446cef0 was changed to:\n"
                   "  status         : in progress\n"
                   "  extended status: The device is sending a fax.\n"
                   "  CurrentPage    : 3\n"
                   "Outgoing job 201ca8d1446cef0 was changed to:\n"
                   "  status         : completed\n"
                   "  extended status: The call was completed.\n"
                   "  CurrentPage    : 3\n"
                   "Outgoing job 201ca8d1446cef0 was removed\n" +
                   kZentarClosing,
               result);
  EXPECT_EQ(0, result.nExitCode);
  EXPECT_EQ("Server.Connect(\"\")\nServer.Connect(\"\")\nServer.Advise()\nServer.ListenToServerEvents(3)\n"
            "Server.Unadvise()\nServer.Disconnect()\n",
            ServerLog());
}

INSTANTIATE_TEST_SUITE_P(Builds, WineLateBoundTest, ::testing::ValuesIn(ConfiguredWindowsBuilds()),
                         [](const ::testing::TestParamInfo<WindowsBuild>& info) { return info.param.strName; });

}  // namespace
