// HylaFAX, a fax server no one here wrote, on a pty modem of a real faxsvc:
// its sendfax reaches the Inbox while zentar's wait sees the reception, a
// fax zentar sends lands in HylaFAX's receive queue as it was sent, and
// zentar's ping-pong plays three rounds with a HylaFAX whose received hook
// sends each fax back to its sender's TSID. HylaFAX times its AT dialogue in
// real time, so the calls with its modem run at real time: one short page each.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "event_lines.h"
#include "faxsvc/images/sample_tiff.h"
#include "hylafax_server.h"
#include "platform/fax_proxies/remote_value.h"
#include "process_runner.h"
#include "running_process.h"
#include "service_wait_test.h"
#include "tiff_pages.h"

namespace {

// The HylaFAX modem's line, which is also the TSID it sends.
const char kHylafaxLine[] = "103";
// A call with HylaFAX at real time: its modem set-up, the dial, the rings,
// the T.30 session of one short page and the hang-up, with room to spare.
constexpr int kCallMs = 90000;

class HylafaxE2eTest : public CServiceWaitTest {
 protected:
  // A call to HylaFAX's modem rings as a telephone does, and long enough for
  // faxgetty to take the modem back after a call of its own.
  HylafaxE2eTest() : CServiceWaitTest({"--ring", "1000", "--no-answer", "30000"}) {}

  void SetUp() override {
    CServiceWaitTest::SetUp();
    if (HasFatalFailure()) return;
    // One page of the sample's drawing, short enough for a second or two at 14400 bit/s.
    faxsvc::CSampleShape shape;
    shape.m_nPages = 1;
    shape.m_nHeight = 240;
    std::string strError;
    ASSERT_TRUE(faxsvc::WriteSampleTiff(m_strPage, shape, strError)) << strError;
    ASSERT_TRUE(ReadTiffPages(m_strPage, m_pages, strError)) << strError;
    // HylaFAX (6.0.7), sending a received fax as it stored it, leaves out the
    // page's last row when that row is white: the service gets 239 of 240
    // rows. A bar in the last row keeps every row, so that each round of the
    // ping-pong compares pixel for pixel.
    CTiffPage& page = m_pages.at(0);
    const size_t nRowBytes = (page.nWidth + 7) / 8;
    std::fill_n(page.bits.begin() + (page.nHeight - 1) * nRowBytes + 20, 27, 0xFF);
    ASSERT_TRUE(WriteTiffPages(m_strPage, m_pages, CTiffWriting(), strError)) << strError;
    ProcessResult added = m_service.Control({"modem", "add", "--line", kHylafaxLine, "--link", m_strLink});
    ASSERT_EQ(0, added.nExitCode) << added.strStdout << added.strStderr;
  }

  void TearDown() override {
    m_pHylafax.reset();
    CServiceWaitTest::TearDown();
  }

  // HylaFAX with its modem ready on the pty modem's link.
  void StartHylafax(const std::string& strReceivedHook = "") {
    m_pHylafax = std::make_unique<CHylafaxServer>(m_strLink, kHylafaxLine);
    m_pHylafax->SetReceivedHook(strReceivedHook);
    ASSERT_TRUE(m_pHylafax->Start()) << FailureText();
    ASSERT_TRUE(m_pHylafax->StartModem()) << FailureText();
  }

  std::string FailureText() const override {
    return (m_pHylafax ? m_pHylafax->Error() + "\n" + m_pHylafax->Diagnostics() : std::string()) + m_service.Log();
  }

  // The index of the first event from nFrom on of this kind.
  size_t WaitForEventOf(size_t nFrom, DISPID dispid) {
    return WaitForEvent(nFrom, [dispid](const CEventRecord& event) { return event.dispid == dispid; }, kCallMs);
  }

  // Whether a fax HylaFAX received decodes to the page sent.
  void ExpectReceivedPage(const std::string& strFile) {
    std::vector<CTiffPage> pages;
    std::string strError;
    ASSERT_TRUE(ReadTiffPages(strFile, pages, strError)) << strError;
    ASSERT_EQ(m_pages.size(), pages.size()) << strFile;
    const CTiffPage& sent = m_pages[0];
    const CTiffPage& got = pages[0];
    ASSERT_EQ(sent.nWidth, got.nWidth) << strFile;
    ASSERT_EQ(sent.nHeight, got.nHeight) << strFile;
    const size_t nRowBytes = (sent.nWidth + 7) / 8;
    for (size_t nByte = 0; nByte < sent.bits.size(); ++nByte)
      ASSERT_EQ(sent.bits[nByte], got.bits.at(nByte)) << strFile << ": the first difference is in row " << nByte / nRowBytes
                                                      << ", byte " << nByte % nRowBytes;
  }

  const std::string m_strLink = m_work.File("ttyFAX103");
  const std::string m_strPage = m_work.File("page.tif");
  std::vector<CTiffPage> m_pages;
  std::unique_ptr<CHylafaxServer> m_pHylafax;
};

// The private HylaFAX without a modem: hfaxd answers on its port, a job
// waits in its queue, and nothing of it is left once it is stopped.
TEST(HylafaxServerTest, QueuesAJobWithoutAModemAndLeavesNoProcessWhenStopped) {
  CTempDir work;
  std::string strError;
  faxsvc::CSampleShape shape;
  shape.m_nPages = 1;
  ASSERT_TRUE(faxsvc::WriteSampleTiff(work.File("page.tif"), shape, strError)) << strError;
  CHylafaxServer hylafax(work.File("ttyFAX103"), kHylafaxLine);
  ASSERT_TRUE(hylafax.Start()) << hylafax.Error() << "\n" << hylafax.Diagnostics();
  const std::string strJob = hylafax.SendFax("555", work.File("page.tif"));
  ASSERT_FALSE(strJob.empty()) << hylafax.Error();
  ProcessResult queue = hylafax.Client("faxstat", {"-s"});
  EXPECT_EQ(0, queue.nExitCode) << queue.strStderr;
  EXPECT_TRUE(std::regex_search(queue.strStdout, std::regex("\n" + strJob + " +[0-9]+ [A-Z] +root +555 ")))
      << queue.strStdout;
  EXPECT_NE("", ReadFileBytes(hylafax.Spool() + "/sendq/q" + strJob));
  EXPECT_LE(2u, hylafax.Processes().size()) << "faxq and hfaxd work in the spool";
  hylafax.Stop();
  EXPECT_EQ(std::vector<pid_t>{}, hylafax.Processes());
  // faxstat says so, and exits with 0 all the same.
  const std::string strPort = hylafax.Host().substr(hylafax.Host().find(':') + 1);
  EXPECT_EQ("Can not reach service " + strPort + " at host \"localhost\".\n",
            hylafax.Client("faxstat", {"-s"}).strStderr);
}

TEST_F(HylafaxE2eTest, SendfaxReachesTheInboxAndZentarsWaitSeesItArrive) {
  StartHylafax();
  const std::vector<std::string> args = {"-op", "wait", "-event", "incomingJobAdded"};
  std::unique_ptr<CRunningProcess> pWait = StartWait(args);
  const size_t nFrom = Mark();
  const std::string strJob = m_pHylafax->SendFax("102", m_strPage);
  ASSERT_FALSE(strJob.empty()) << FailureText();
  ProcessResult waited = pWait->Finish(kCallMs);
  EXPECT_EQ(0, waited.nExitCode) << FailureText();
  const size_t nAdded = WaitForEventOf(nFrom, DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBADDED);
  ExpectWholeRun(args, kWaitHeading + LinesOf(nFrom, nAdded), waited);

  ASSERT_TRUE(m_pHylafax->WaitForJobDone(strJob, kCallMs)) << FailureText();
  const size_t nRemoved = WaitForEventOf(nFrom, DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBREMOVED);
  const std::string strId = RemoteUtf8FromWide(m_pSink->Events().at(nRemoved).strJobId);
  // In the Inbox of modem 2, from HylaFAX's TSID, the page as it was sent.
  nlohmann::ordered_json status = nlohmann::ordered_json::parse(m_service.Control({"status", "--json"}).strStdout);
  ASSERT_EQ(1u, status["folders"]["inbox"]["messages"].size()) << status.dump(2);
  const nlohmann::ordered_json& message = status["folders"]["inbox"]["messages"][0];
  EXPECT_EQ(strId, message["id"]);
  EXPECT_EQ(kHylafaxLine, message["tsid"]);
  EXPECT_EQ("102", message["csid"]);
  EXPECT_EQ(1, message["pages"]);
  EXPECT_EQ(fjesCALL_COMPLETED, message["extended_status_code"]);
  ProcessResult compare = m_service.Control({"compare", strId, m_strPage});
  EXPECT_EQ("fax " + strId + " and " + m_strPage + " are equal: 1 page, pixel for pixel\n", compare.strStdout)
      << compare.strStderr;
}

TEST_F(HylafaxE2eTest, ZentarsSendLandsInHylafaxsReceiveQueue) {
  StartHylafax();
  ProcessResult sent = RunZentar({"-op", "send", "-file", m_strPage, "-number", kHylafaxLine});
  ASSERT_EQ(0, sent.nExitCode) << sent.strStdout << sent.strStderr;
  ASSERT_TRUE(m_pHylafax->WaitForReceived(1, kCallMs)) << FailureText();
  ASSERT_TRUE(m_pHylafax->WaitForModemIdle(kCallMs)) << FailureText();
  const std::vector<std::string> received = m_pHylafax->ReceivedFaxes();
  ASSERT_EQ(1u, received.size());
  ExpectReceivedPage(received[0]);
  // faxstat -r: the file, one page, from the TSID of the modem that sent it
  // (the client's RcvFmt is "pages|sender|file").
  const std::string strName = std::filesystem::path(received[0]).filename().string();
  ProcessResult queue = m_pHylafax->Client("faxstat", {"-r"});
  EXPECT_EQ(0, queue.nExitCode) << queue.strStderr;
  EXPECT_EQ("HylaFAX scheduler on HOST: Running\r\nModem " + m_strLink + " (" + kHylafaxLine +
                "): Running and idle\r\n\nPages|Sender/TSI|Filename\n1|101|" + strName + "\r\n",
            std::regex_replace(queue.strStdout, std::regex("^HylaFAX scheduler on [^:\r\n]+:"),
                               "HylaFAX scheduler on HOST:"));
  // The sent fax ended well on zentar's side too.
  EXPECT_TRUE(WaitUntil([&] {
    nlohmann::ordered_json status = nlohmann::ordered_json::parse(m_service.Control({"status", "--json"}).strStdout);
    return status["folders"]["sent_items"]["messages"].size() == 1;
  }, kCallMs)) << FailureText();
}

TEST_F(HylafaxE2eTest, PingPongWithAHylafaxThatSendsBackWhatItReceives) {
  // HylaFAX's own tools: faxinfo reads the sender's TSID (the program
  // itself: /usr/sbin/faxinfo is a wrapper that mounts the system spool's
  // etc/), sendfax sends the fax back to it. The hook runs inside faxgetty's
  // session, and a job submitted before the modem is idle again can wait
  // minutes for it in faxq on a busy machine (seen on 2 cores): the reply
  // goes in once faxgetty shows the modem idle, waiting at most 60 s.
  StartHylafax("case \"$4\" in \"\") ;; *) exit 0 ;; esac\n"
               "tsi=$(/usr/lib/hylafax/bin/faxinfo -n \"$1\" | sed -n 's/^ *Sender: //p')\n"
               "[ -n \"$tsi\" ] && (\n"
               "  n=0; until grep -q idle \"status/$2\" || [ $n -ge 600 ]; do sleep 0.1; n=$((n + 1)); done\n"
               "  /usr/bin/sendfax -h \"$SERVER\" -n -N -t 1 -d \"$tsi\" \"$1\"\n"
               ") &");
  const std::vector<std::string> args = {"-op", "wait", "-times", "3"};
  std::unique_ptr<CRunningProcess> pWait = StartWait(args);
  const size_t nFrom = Mark();
  // HylaFAX serves first; each side then answers what it received.
  ASSERT_FALSE(m_pHylafax->SendFax("102", m_strPage).empty()) << FailureText();
  ProcessResult result = pWait->Finish(4 * kCallMs);
  EXPECT_EQ(0, result.nExitCode) << FailureText();
  ASSERT_TRUE(m_pHylafax->WaitForReceived(3, 2 * kCallMs)) << FailureText();
  const std::vector<std::string> received = m_pHylafax->ReceivedFaxes();
  ASSERT_LE(3u, received.size());
  for (size_t i = 0; i < 3; ++i) ExpectReceivedPage(received[i]);

  // zentar's lines: the events up to the third reception, each followed by its pong to HylaFAX.
  const size_t nLast = WaitForEvent(nFrom, [](const CEventRecord& event) {
    return event.dispid == DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBREMOVED;
  }, kCallMs, 3);
  std::string strBody = kWaitHeading;
  int nPong = 0;
  std::string strPongJob;
  for (size_t i = nFrom; i <= nLast && i < m_pSink->Events().size(); ++i) {
    const CEventRecord& event = m_pSink->Events()[i];
    strBody += EventLines(event);
    if (event.dispid != DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBREMOVED) continue;
    strBody += PongLines(result.strStdout, ++nPong, kHylafaxLine, m_strTemp, &strPongJob);
  }
  strBody += "Stop ping pong after 3 times.\n";
  ExpectWholeRun(args, strBody, result);
  EXPECT_TRUE(std::filesystem::is_empty(m_strTemp)) << "a temporary copy was left";
  // What reached the service on each of the three rounds is the page too.
  nlohmann::ordered_json status = nlohmann::ordered_json::parse(m_service.Control({"status", "--json"}).strStdout);
  const nlohmann::ordered_json& inbox = status["folders"]["inbox"]["messages"];
  ASSERT_LE(3u, inbox.size()) << status.dump(2);
  for (size_t i = 0; i < 3; ++i) {
    const std::string strId = inbox[i]["id"];
    EXPECT_EQ(kHylafaxLine, inbox[i]["tsid"]);
    ProcessResult compare = m_service.Control({"compare", strId, m_strPage});
    EXPECT_EQ("fax " + strId + " and " + m_strPage + " are equal: 1 page, pixel for pixel\n", compare.strStdout)
        << compare.strStderr;
  }
}

}  // namespace
