/*
 * Plays one fax between two running services and checks the outcome from both ends. The send
 * returns while the call is still going, so each later stage is found by polling a service's
 * status text. Once the fax has landed, its ID is taken from the inbox listing and used to ask for
 * the details and the pixel comparison. The counts are matched as one message on each side, so
 * both services must start without earlier faxes.
 */
#include "sip_lab.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "faxsvc/images/sample_tiff.h"
#include "zentar_output.h"

// The clock is read only after a failed look, so even a limit of 0 asks once, and a sleep that
// crosses the deadline is followed by one last look. The match is a plain substring: callers end a
// count with a newline where its last digit matters.
bool StatusShows(const CFaxsvcProcess& service, const std::string& strText, int nLimitMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nLimitMs);
  for (;;) {
    if (service.Control({"status"}).strStdout.find(strText) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

ProcessResult RunZentar(const CFaxsvcProcess& service, const std::string& strWorkDir,
                        const std::vector<std::string>& args) {
  std::vector<std::string> argv = {BuiltBinary("zentar")};
  argv.insert(argv.end(), args.begin(), args.end());
  // The C locale keeps the output fixed, since the checks compare it literally.
  return RunProcess(argv, strWorkDir, "",
                    {"ZENTAR_FAX_SERVICE=" + service.SocketPath(), "ZENTAR_SIMULATED_WINDOWS=", "LC_ALL=C"});
}

bool WriteOnePageImage(const std::string& strPath, std::string& strError) {
  faxsvc::CSampleShape shape;
  shape.m_nPages = 1;
  shape.m_nHeight = 200;
  return faxsvc::WriteSampleTiff(strPath, shape, strError);
}

void ExpectFaxArrives(const CFaxsvcProcess& sender, const CFaxsvcProcess& receiver, const std::string& strWorkDir,
                      const std::string& strImage, const std::string& strNumber, const std::string& strStationIds,
                      const std::string& strSenderDuring, const std::string& strReceiverDuring) {
  ProcessResult send = RunZentar(sender, strWorkDir, {"-op", "send", "-file", strImage, "-number", strNumber});
  ASSERT_EQ(0, send.nExitCode) << send.strStdout;
  // While it runs the call shows its dialog, media and packets.
  ASSERT_TRUE(StatusShows(sender, strSenderDuring, 20000)) << sender.Control({"status"}).strStdout << sender.Log();
  // This must come before the inbox check, which waits until the call and its status text are
  // gone.
  if (!strReceiverDuring.empty()) {
    ASSERT_TRUE(StatusShows(receiver, strReceiverDuring, 20000)) << receiver.Control({"status"}).strStdout << receiver.Log();
  }
  ExpectFaxInInbox(sender, receiver, strWorkDir, strImage, strStationIds);
}

void ExpectFaxInInbox(const CFaxsvcProcess& sender, const CFaxsvcProcess& receiver, const std::string& strWorkDir,
                      const std::string& strImage, const std::string& strStationIds) {
  // An ASSERT leaves only this function, so the calling test carries on after a failure here.
  ASSERT_TRUE(StatusShows(receiver, "Inbox: 1 message", 60000)) << receiver.Log() << sender.Log();
  ASSERT_TRUE(StatusShows(sender, "Sent Items: 1 message", 10000)) << sender.Log();
  EXPECT_TRUE(StatusShows(sender, "Network calls: 0\n", 5000));
  EXPECT_TRUE(StatusShows(receiver, "Network calls: 0\n", 5000));

  const std::vector<std::string> list = {"-op", "query", "-queue", "inbox"};
  ProcessResult inbox = RunZentar(receiver, strWorkDir, list);
  ASSERT_EQ(0, inbox.nExitCode);
  const std::string strHead = "--------------------------\n";
  size_t nAt = inbox.strStdout.find(strHead);
  ASSERT_NE(std::string::npos, nAt) << inbox.strStdout;
  nAt += strHead.size();
  // The ID runs from the end of the first rule to the next colon: "17: completed" gives "17".
  const std::string strId = inbox.strStdout.substr(nAt, inbox.strStdout.find(':', nAt) - nAt);
  // Comparing the whole output also rules out a second message or another status.
  EXPECT_EQ(CommandLineEcho(BuiltBinary("zentar"), list) +
                "\nCheck a queue:\n"
                "\nCheck to see that the receive-end of the call worked fine as well by querying the inbox:\n"
                "FaxID:           Status\n" + strHead + strId + ": completed\n" + strHead + kZentarClosing,
            inbox.strStdout);
  ProcessResult details = RunZentar(receiver, strWorkDir, {"-op", "query", "-queue", "inbox", "-id", strId});
  EXPECT_NE(std::string::npos, details.strStdout.find("   Pages              : 1\n"
                                                      "   Size               : "))
      << details.strStdout;
  EXPECT_NE(std::string::npos, details.strStdout.find(strStationIds)) << details.strStdout;
  ProcessResult same = receiver.Control({"compare", strId, strImage});
  EXPECT_EQ(0, same.nExitCode) << same.strStderr;
  EXPECT_EQ("fax " + strId + " and " + strImage + " are equal: 1 page, pixel for pixel\n", same.strStdout);
}
