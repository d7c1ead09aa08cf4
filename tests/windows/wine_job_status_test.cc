// zentar.exe under Wine against the COM test server when the jobs' answers
// take the reports' other branches: an extended status code of the service's
// own, told by the job's ExtendedStatus text, for an Incoming and an Outbox
// job, and an Outbox job whose call is over, whose report gives the
// transmission's end. Each run is compared whole with what this build's
// zentar prints for the same answers; the server's name lookups show which of
// these members the program asked for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wine_test_server.h"

namespace {

using WineJobStatusTest = CWineTestServerTest;

const char kOutboxLog[] =
    "Server.Connect(\"\")\nOutgoingQueue.Refresh()\nOutgoingQueue.GetJob(\"201ca8d1446cef0\")\nServer.Disconnect()\n";

TEST_P(WineJobStatusTest, ReportsReadTheMembersTheirJobsCallFor) {
  struct Case {
    const char* szName;
    const char* szJobs;  // the server's ZENTAR_FAX_TEST_JOBS
    std::vector<std::string> args;
    std::string strOutput;
    std::string strLog;
    std::vector<std::string> asked;     // name lookups made once
    std::vector<std::string> notAsked;  // and never made
  } cases[] = {
      {"an Incoming job with a status of the service's own",
       "own-status",
       {"-op", "query", "-queue", "inbox", "-id", "401ca8d1446cef3"},
       "\nCheck a queue:\n\n" +
           IncomingJobReport("The test line checks page 1."),
       kIncomingJobReportLog,
       {"IncomingJob.ExtendedStatus"},
       {}},
      {"the Incoming queue listed with it",
       "own-status",
       {"-op", "query", "-queue", "inbox", "-output", "incoming_list"},
       "\nCheck a queue:\n401ca8d1446cef3: in progress. The test line checks page 1.\n"
       "zentar.exe -op query -queue inbox -id 401ca8d14b6d8bd\n",
       kIncomingListLog,
       {"IncomingJob.ExtendedStatus"},
       {}},
      // A status of the service's own takes neither transmission line.
      {"an Outbox job with a status of the service's own",
       "own-status",
       {"-op", "query", "-queue", "outbox", "-id", "201ca8d1446cef0"},
       "\nCheck a queue:\n\n" + OutboxJobReport("The test line redials 102.", "2", ""),
       kOutboxLog,
       {"OutgoingJob.ExtendedStatus"},
       {"OutgoingJob.TransmissionStart", "OutgoingJob.TransmissionEnd"}},
      // Its sentence is the program's own: the text is not asked for. Wine
      // answers the C locale as United States English, so the time has the
      // 12-hour clock, as the Linux build prints it under en_US.
      {"an Outbox job whose call is over",
       "call-completed",
       {"-op", "query", "-queue", "outbox", "-id", "201ca8d1446cef0"},
       "\nCheck a queue:\n\n" +
           OutboxJobReport("The call was completed.", "3", "\n   Transmission End  : 12/23/2026  3:00:00 AM"),
       kOutboxLog,
       {"OutgoingJob.TransmissionEnd"},
       {"OutgoingJob.TransmissionStart", "OutgoingJob.ExtendedStatus"}},
      {"an Outbox job whose call is over without an end time",
       "call-completed-no-end",
       {"-op", "query", "-queue", "outbox", "-id", "201ca8d1446cef0"},
       "\nCheck a queue:\n\n" +
           OutboxJobReport("The call was completed.", "3", "\n   Transmission End  : The parameter is incorrect."),
       kOutboxLog,
       {"OutgoingJob.TransmissionEnd"},
       {"OutgoingJob.TransmissionStart"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    ProcessResult result = Run(c.args, "", {std::string("ZENTAR_FAX_TEST_JOBS=") + c.szJobs, "LC_ALL=C"});
    ExpectOutput(Echo(c.args) + c.strOutput + kZentarClosing, result);
    EXPECT_EQ(0, result.nExitCode);
    EXPECT_EQ(c.strLog, ServerLog());
    const std::string strLookups = NameLookups();
    for (const std::string& strMember : c.asked) EXPECT_EQ(1, CountOf(strLookups, "? " + strMember + "\n")) << strLookups;
    for (const std::string& strMember : c.notAsked)
      EXPECT_EQ(0, CountOf(strLookups, "? " + strMember + "\n")) << strLookups;
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, WineJobStatusTest, ::testing::ValuesIn(ConfiguredWindowsBuilds()),
                         [](const ::testing::TestParamInfo<WindowsBuild>& info) { return info.param.strName; });

}  // namespace
