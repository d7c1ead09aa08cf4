// zentar.exe under Wine against the COM test server: the devices, the device
// and Outbox settings and their restoration, the Incoming queue and the Inbox,
// deletion from all four folders, and the incoming events with ping-pong,
// which copies the received fax (CopyTiff) and sends it back. Each run is
// compared whole with what this build's zentar prints for the same answers,
// and the server's log shows the members reached by name with the arguments
// as they arrived.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "wine_test_server.h"

namespace {

using WineFaxMembersTest = CWineTestServerTest;

// Expected for ReceiveMode 1, which the modems start with.
const char kAutoAnswer[] = "    Receive mode: the device will automatically answer the call.\n";
// Expected for ReceiveMode 2, the value that manualAnswer writes.
const char kManualAnswer[] = "    Receive mode: the device will answer the call only if made to do so manually.\n";
// Expected while SendEnabled is true, as both modems start.
const char kSendEnabled[] = "    Send mode   : the fax device is enabled for sending faxes.\n";
const char kSendNotEnabled[] = "    Send mode   : the fax device is not enabled to send faxes.\n";

// The wait tests pass no time-out option, so 60 seconds is what the program takes by itself.
const std::string kWaitHeading = "\nWaiting for the Fax Server events:\nTime-out value: 60 seconds.\n";
// The server's run of events in which a fax from TSID 101 arrives.
const std::vector<std::string> kIncomingRun = {"ZENTAR_FAX_TEST_EVENTS=incoming"};
// The events concern job 401ca8d1446cef4, not the job 401ca8d1446cef3 that the Incoming folder
// starts with. The second change differs from the first in its extended status, a text of the
// service's own. The removal comes last and is what ends a counted wait.
const std::string kIncomingEventLines =
    "Incoming job 401ca8d1446cef4 was added\n"
    "Incoming job 401ca8d1446cef4 was changed to:\n"
    "  status         : in progress\n"
    "  extended status: The device is receiving a fax.\n"
    "  CurrentPage    : 1\n"
    "Incoming job 401ca8d1446cef4 was changed to:\n"
    "  status         : in progress\n"
    "  extended status: The test line checks page 1.\n"
    "  CurrentPage    : 1\n"
    "Incoming job 401ca8d1446cef4 was removed\n";

// The saved configuration: modem 2 changed, five retries.
std::string SavedDevicesAndRetries() {
  // Differs from the model's starting values in modem 2 (manual answer, sending off, TSID 4711 for
  // 102) and in the retries (5 for 3), so restoring it has to change settings. Modem 1 keeps its
  // starting values and shows that an unchanged device is switched on again. The leading
  // std::string is needed because two literals cannot be added.
  return std::string("\nQuery data for all installed fax devices:\n") + "  Fax device: Virtual Fax Modem 1\n" +
         kAutoAnswer + kSendEnabled + "    TSID        : 101\n" + "  Fax device: Virtual Fax Modem 2\n" +
         kManualAnswer + kSendNotEnabled + "    TSID        : 4711\n" +
         "Outbox folder (outgoing queue) configuration:\n  Retries: 5\n";
}

// A scenario gives a name, the arguments, the input text, the whole output and the server's log.
// The expected logs hold method calls and property writes. Property reads leave no line in them
// because Invoke does not log those, so a report's values are checked through the output alone.
TEST_P(WineFaxMembersTest, DevicesAndTheirSettings) {
  // The log shows the type of an index. A walk over the devices passes a VT_I4, logged as 1 and 2,
  // while a position that was given or found earlier arrives as 2 (VT_UI4). In the device
  // configuration the list is fetched twice before the writes and once after Save for the report.
  // The writes come as TSID, receive mode, send, whatever their order on the command line.
  const Scenario scenarios[] = {
      {"devices and retries",
       {"-op", "query", "-devices", "-retries"},
       "",
       std::string("\nQuery data for all installed fax devices:\n") + "  Fax device: Virtual Fax Modem 1\n" +
           kAutoAnswer + kSendEnabled + "    TSID        : 101\n" + "  Fax device: Virtual Fax Modem 2\n" +
           kAutoAnswer + kSendEnabled + "    TSID        : 102\n" +
           "Outbox folder (outgoing queue) configuration:\n  Retries: 3\n",
       // The device report and the retries come from a connection each.
       "Server.Connect(\"\")\nServer.GetDevices()\nDevices.Item(1)\nDevices.Item(2)\nServer.Disconnect()\n"
       "Server.Connect(\"\")\nServer.Disconnect()\n"},
      {"device list",
       {"-op", "query", "-devicesList"},
       "",
       "\nList of all installed fax devices:\n1. Virtual Fax Modem 1\n2. Virtual Fax Modem 2\n",
       "Server.Connect(\"\")\nServer.GetDevices()\nDevices.Item(1)\nDevices.Item(2)\nServer.Disconnect()\n"},
      {"device test by position",
       {"-op", "test", "-device", "2"},
       "",
       "\nTest for fax device: 2\n The fax device \"Virtual Fax Modem 2\" was detected.\n",
       "Server.Connect(\"\")\nServer.GetDevices()\nDevices.Item(2 (VT_UI4))\nServer.Disconnect()\n"},
      // Values of their own types: the receive mode a number, send a boolean.
      {"device configuration",
       {"-op", "conf", "-device", "Virtual Fax Modem 2", "-receiveMode", "manualAnswer", "-sendNotEnabled", "-TSID",
        "4711"},
       "",
       std::string("\nConfigure a fax device:\n") + "  Fax device: 2 \"Virtual Fax Modem 2\"\n" + kManualAnswer +
           kSendNotEnabled + "    TSID        : 4711\n",
       "Server.Connect(\"\")\nServer.GetDevices()\nDevices.Item(1)\nDevices.Item(2)\n"
       "Server.GetDevices()\nDevices.Item(1)\nDevices.Item(2)\n"
       "Device.TSID = \"4711\"\nDevice.ReceiveMode = 2\nDevice.SendEnabled = false\nDevice.Save()\n"
       "Server.GetDevices()\nDevices.Item(2 (VT_UI4))\nServer.Disconnect()\n"},
      {"retry setting",
       {"-op", "outboxConf", "-retries", "5"},
       "",
       "\nOutbox folder (outgoing queue) configuration:\n  Retries:5\n",
       "Server.Connect(\"\")\nOutgoingQueue.Retries = 5\nOutgoingQueue.Save()\n"
       "Server.Disconnect()\n"},
      // The saved text as a redirection on Windows writes it, with CR LF.
      {"restored configuration",
       {"-op", "restore_configuration"},
       WithCrLf(CommandLineEcho("zentar.exe", {"-op", "query", "-devices", "-retries"}) + SavedDevicesAndRetries() +
                kZentarClosing),
       std::string("\nRestore the fax server configuration:\n") + "\n  Disable all fax devices.\n\n" +
           "  Fax device: Virtual Fax Modem 1\n" + kAutoAnswer + kSendEnabled + "    TSID        : 101\n" +
           "  Fax device: Virtual Fax Modem 2\n" + kManualAnswer + kSendNotEnabled + "    TSID        : 4711\n" +
           "  Retries:5\n",
       // Every device disabled first; a block is applied once the text after it shows where it ends.
       "Server.Connect(\"\")\nServer.GetDevices()\n"
       "Devices.Item(1)\nDevice.ReceiveMode = 0\nDevice.SendEnabled = false\nDevice.Save()\n"
       "Devices.Item(2)\nDevice.ReceiveMode = 0\nDevice.SendEnabled = false\nDevice.Save()\n"
       "Server.GetDevices()\nDevices.Item(1)\n"
       "Server.GetDevices()\nDevices.Item(1)\n"
       "Device.TSID = \"101\"\nDevice.ReceiveMode = 1\nDevice.SendEnabled = true\nDevice.Save()\n"
       "Devices.Item(2)\nOutgoingQueue.Retries = 5\nOutgoingQueue.Save()\n"
       "Server.GetDevices()\nDevices.Item(1)\nDevices.Item(2)\n"
       "Server.GetDevices()\nDevices.Item(1)\nDevices.Item(2)\n"
       "Device.TSID = \"4711\"\nDevice.ReceiveMode = 2\nDevice.SendEnabled = false\nDevice.Save()\n"
       "Server.Disconnect()\n"},
  };
  // In the restore scenario both modems are first written with receive mode 0 and sending off. The
  // settings of modem 1 follow once the heading of modem 2 has been read. The retries are saved
  // before TSID 4711 is written, because the block of modem 2 is applied after the line behind it,
  // although the saved text names the modem first.
  ExpectScenarios(scenarios);
}

// The expected values come from NewFolderItem and the CFolderModel constructor. Pages is stored as
// a VT_I2 and Size as a string, so 3 and 9314 in the reports show that the program converts them.
// The Inbox message has TSID 555, which replaces the 101 that items start with. Dates left at zero
// are expected as a blank, and a number that was not set, such as Retries, as 0.
TEST_P(WineFaxMembersTest, FolderReports) {
  // The Inbox listing joins two folders: jobs of the Incoming queue come first with their status,
  // then Inbox messages as completed. The incoming_list form prints the message as a command line
  // that queries it.
  const Scenario scenarios[] = {
      {"a Sent Items message",
       {"-op", "query", "-queue", "sent", "-id", "201ca8d14b6d8bc"},
       "",
       "\nCheck a queue:\n"
       "\n   Folder    : Sent Items"
       "\n   Message ID: 201ca8d14b6d8bc"
       "\n   Recipient:"
       "\n      Number: 102"
       "\n      Name  : "
       "\n   Submission Id     : 201ca8d14b6d8bc"
       "\n   Subject           : "
       "\n   Document Name     : Zentar test fax"
       "\n   Retries           : 0"
       "\n   Pages             : 3"
       "\n   Size              : 9314"
       "\n   Original Scheduled Time:  "
       "\n   Submission Time        :  "
       "\n   Priority          : The fax will be sent with a normal priority."
       "\n   Device Name       : Virtual Fax Modem 1"
       "\n   Transmission Start:  "
       "\n   Transmission End  :  "
       "\n   CSID: 102"
       "\n   TSID: 101" +
           EmptySenderBlock() + "\n\n",
       "Server.Connect(\"\")\nOutgoingArchive.GetMessage(\"201ca8d14b6d8bc\")\nServer.Disconnect()\n"},
      {"an Inbox message",
       {"-op", "query", "-queue", "inbox", "-id", "401ca8d14b6d8bd"},
       "",
       "\nCheck a queue:\n"
       "\n"
       "Details about inbox FaxID 401ca8d14b6d8bd:\n"
       "   Pages              : 3\n"
       "   Size               : 9314\n"
       "   Device Name        : Virtual Fax Modem 2\n"
       "   Retries            : 0\n"
       "   Transmission Start :  \n"
       "   Transmission End   :  \n"
       "   CSID               : 102\n"
       "   TSID               : 555\n"
       "   Caller Id          : 0301234567\n"
       "   Routing information: Inbox of Virtual Fax Modem 2\n"
       "\n",
       "Server.Connect(\"\")\nServer.Connect(\"\")\nIncomingArchive.GetMessage(\"401ca8d14b6d8bd\")\n"
       "Server.Disconnect()\nServer.Disconnect()\n"},
      {"the Inbox listed",
       {"-op", "query", "-queue", "inbox"},
       "",
       "\nCheck a queue:\n"
       "\nCheck to see that the receive-end of the call worked fine as well by querying the inbox:\n"
       "FaxID:           Status\n"
       "--------------------------\n"
       "401ca8d1446cef3: in progress. The device is receiving a fax.\n"
       "401ca8d14b6d8bd: completed\n"
       "--------------------------\n",
       kIncomingListLog},
      // Not in the Inbox, so the Incoming queue reports it.
      {"an Incoming job",
       {"-op", "query", "-queue", "inbox", "-id", "401ca8d1446cef3"},
       "",
       "\nCheck a queue:\n\n" +
           IncomingJobReport("The device is receiving a fax."),
       kIncomingJobReportLog},
      {"the Incoming queue listed",
       {"-op", "query", "-queue", "inbox", "-output", "incoming_list"},
       "",
       "\nCheck a queue:\n401ca8d1446cef3: in progress. The device is receiving a fax.\n"
       "zentar.exe -op query -queue inbox -id 401ca8d14b6d8bd\n",
       kIncomingListLog},
  };
  // Both listings of the Inbox expect the same log, so the output form must not change what is
  // asked of the server.
  ExpectScenarios(scenarios);
}

// Each of the four folders starts with one item, so the output must name four IDs. Items in the
// queues are cancelled and messages in the archives are deleted.
TEST_P(WineFaxMembersTest, DeletionEmptiesAllFourFolders) {
  const std::vector<std::string> args = {"-op", "delete"};
  ProcessResult result = Run(args);
  ExpectOutput(Echo(args) +
                   "\nDeleting faxes:\n"
                   "  Deleting Outgoing Queue :\n"
                   "    Outgoing job Id: 201ca8d1446cef0 was deleted\n"
                   "  Deleting Outgoing Archive :\n"
                   "    Outgoing message Id: 201ca8d14b6d8bc was deleted\n"
                   "  Deleting Incoming Queue :\n"
                   "    Incoming job Id: 401ca8d1446cef3 was deleted\n"
                   "  Deleting Incoming Archive :\n"
                   "    Incoming message Id: 401ca8d14b6d8bd was deleted\n" +
                   kZentarClosing,
               result);
  EXPECT_EQ(0, result.nExitCode);
  // Queues are read as collections by index, archives through an iterator. MoveNext is called
  // after the Delete, which works because the list keeps its own reference to the message. With
  // one message in the archive that step reaches the end, so no second MoveNext follows.
  EXPECT_EQ("Server.Connect(\"\")\n"
            "OutgoingQueue.GetJobs()\nOutgoingJobs.Item(1)\nOutgoingJob.Cancel()\n"
            "OutgoingArchive.GetMessages(100)\nOutgoingMessage.Delete()\nOutgoingMessageIterator.MoveNext()\n"
            "IncomingQueue.GetJobs()\nIncomingJobs.Item(1)\nIncomingJob.Cancel()\n"
            "IncomingArchive.GetMessages(100)\nIncomingMessage.Delete()\nIncomingMessageIterator.MoveNext()\n"
            "Server.Disconnect()\n",
            ServerLog());
}

// Naming an event makes the wait count it: one removal satisfies -times 1. The three earlier
// events are printed but do not end it.
TEST_P(WineFaxMembersTest, CountedIncomingEventsEndTheWait) {
  const std::vector<std::string> args = {"-op", "wait", "-event", "incomingJobRemoved", "-times", "1"};
  // The third argument adds the environment entry that makes the server play its incoming events
  // during this run.
  ProcessResult result = Run(args, "", kIncomingRun);
  ExpectOutput(Echo(args) + kWaitHeading + kIncomingEventLines + kZentarClosing, result);
  EXPECT_EQ(0, result.nExitCode);
  // The log has no CopyTiff and no submission, so a wait for a named event must not send the fax
  // back. Unadvise has to come before Disconnect.
  EXPECT_EQ("Server.Connect(\"\")\nServer.Connect(\"\")\nServer.Advise()\nServer.ListenToServerEvents(3)\n"
            "Server.Unadvise()\nServer.Disconnect()\n",
            ServerLog());
}

// Without -event the same wait plays ping-pong: after the removal the fax is copied to a file,
// sent to the TSID it came from, and the file is deleted.
TEST_P(WineFaxMembersTest, PingPongSendsTheReceivedFaxBackToItsTsid) {
  // In the first run GetJob no longer finds the job, so the program goes on to the Inbox with the
  // same ID. In the second GetJob succeeds and the Inbox is not asked. szFind stops before the
  // opening bracket, because the file name is known only after the run.
  struct Case {
    const char* szEvents;  // the server's run
    const char* szFind;    // how the program finds the received fax, up to its copy
  } cases[] = {
      {"ZENTAR_FAX_TEST_EVENTS=incoming",
       "IncomingQueue.GetJob(\"401ca8d1446cef4\")\nIncomingArchive.GetMessage(\"401ca8d1446cef4\")\n"
       "IncomingMessage.CopyTiff"},
      // Still in the Incoming queue when its removal is announced.
      {"ZENTAR_FAX_TEST_EVENTS=incoming-in-queue", "IncomingQueue.GetJob(\"401ca8d1446cef4\")\nIncomingJob.CopyTiff"},
  };
  for (const Case& c : cases) {
    // Names the run in failure messages, as both go through the same checks.
    SCOPED_TRACE(c.szEvents);
    const std::vector<std::string> args = {"-op", "wait", "-times", "1"};
    ProcessResult result = Run(args, "", {c.szEvents});
    // The copy is a temporary file of the system's choosing (Wine writes its
    // number in small hexadecimal letters); the same name must reach CopyTiff
    // and the pong's body, and be gone at the end.
    const std::regex pong("\r\nPong 1 of \"(C:\\\\[^\"\r\n]*\\\\Fax[0-9A-Fa-f]{1,4}\\.tmp)\" to 101\r\n");
    // The match refers to the text in result, so result must stay unchanged while it is read.
    std::smatch match;
    // Ends the test if it fails, since the checks below cannot be built without the file name.
    ASSERT_TRUE(std::regex_search(result.strStdout, match, pong)) << result.strStdout;
    const std::string strCopy = match[1];
    // The job ID is made of the digits of the model's ulNextId and ulNextLow: 201ca8d1 and 446cef1
    // give 201ca8d1446cef1.
    ExpectOutput(Echo(args) + kWaitHeading + kIncomingEventLines + "Pong 1 of \"" + strCopy + "\" to 101\n" +
                     "   Job id: 201ca8d1446cef1 or b6d0d34c8461\n" + "Stop ping pong after 1 times.\n" +
                     kZentarClosing,
                 result);
    EXPECT_EQ(0, result.nExitCode);
    // The pong goes through the wait's own connection.
    EXPECT_EQ("Server.Connect(\"\")\nServer.Connect(\"\")\nServer.Advise()\nServer.ListenToServerEvents(3)\n" +
                  std::string(c.szFind) + "(\"" + strCopy + "\")\n" +
                  SubmissionLog(strCopy, "Recipients.Add(\"101\", \"\")\n") +
                  "(the body is a copy of the received image)\n"
                  "Server.Unadvise()\nServer.Disconnect()\n",
              ServerLog());
    // The program printed a Windows path, but this test looks at the file from outside Wine and
    // needs the host's path.
    const std::string strUnixCopy = UnixPathOf(strCopy);
    // An empty path would make the next check pass without testing anything, because no file
    // exists under it.
    ASSERT_NE("", strUnixCopy);
    // Checked after the program has ended, so a copy removed as late as its exit still counts as
    // gone.
    EXPECT_FALSE(std::filesystem::exists(strUnixCopy)) << "the copy " << strUnixCopy << " was left";
  }
}

// Runs the tests once for each configured Windows build. The build's name becomes the end of the
// test name, so it must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Builds, WineFaxMembersTest, ::testing::ValuesIn(ConfiguredWindowsBuilds()),
                         [](const ::testing::TestParamInfo<WindowsBuild>& info) { return info.param.strName; });

}  // namespace
