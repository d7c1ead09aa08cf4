// HylaFAX, a fax server no one here wrote, on a pty modem of a real faxsvc:
// its sendfax reaches the Inbox while zentar's wait sees the reception, a
// fax zentar sends lands in HylaFAX's receive queue as it was sent, and
// zentar's ping-pong plays three rounds with a HylaFAX whose received hook
// sends each fax back to its sender's TSID. HylaFAX times its AT dialogue in
// real time, so the calls with its modem run at real time: one short page each.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "event_lines.h"
#include "fax_event_recorder.h"
#include "faxsvc/images/sample_tiff.h"
#include "faxsvc_process.h"
#include "hylafax_server.h"
#include "platform/fake/fake_environment.h"
#include "platform/fax_interfaces/faxcomex.h"
#include "platform/fax_proxies/fax_class_installation.h"
#include "platform/fax_proxies/fax_server_proxy.h"
#include "platform/fax_proxies/remote_value.h"
#include "process_runner.h"
#include "running_process.h"
#include "tiff_pages.h"
#include "zentar_output.h"

namespace {

// The HylaFAX modem's line, which is also the TSID it sends.
const char kHylafaxLine[] = "103";
const std::string kWaitHeading = "\nWaiting for the Fax Server events:\nTime-out value: 60 seconds.\n";
// A call with HylaFAX at real time: its modem set-up, the dial, the rings,
// the T.30 session of one short page and the hang-up, with room to spare.
constexpr int kCallMs = 90000;

class HylafaxE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_service.Start()) << m_service.StartError();
    m_pEnvironment = std::make_unique<CScopedEnvironment>("ZENTAR_FAX_SERVICE", m_service.SocketPath().c_str());
    std::filesystem::create_directory(m_strTemp);
    CoInitialize(nullptr);
    ASSERT_EQ(S_OK, FaxComExRegisterClasses());
    m_sipServer = ListenToServerEvents(m_pSink->GetUnknown());
    ASSERT_NE(nullptr, m_sipServer);
    // One page of the sample's drawing, short enough for a second or two at 14400 bit/s.
    faxservice::CSampleShape shape;
    shape.m_nPages = 1;
    shape.m_nHeight = 240;
    std::string strError;
    ASSERT_TRUE(faxservice::WriteSampleTiff(m_strPage, shape, strError)) << strError;
    ASSERT_TRUE(ReadTiffPages(m_strPage, m_pages, strError)) << strError;
    ProcessResult added = m_service.Control({"modem", "add", "--line", kHylafaxLine, "--link", m_strLink});
    ASSERT_EQ(0, added.nExitCode) << added.strStdout << added.strStderr;
  }

  void TearDown() override {
    m_pHylafax.reset();
    m_sipServer = nullptr;
    m_pSink->Release();
    FaxComExUnregisterClasses();
    CoUninitialize();
  }

  // HylaFAX with its modem ready on the pty modem's link.
  void StartHylafax(const std::string& strReceivedHook = "") {
    m_pHylafax = std::make_unique<CHylafaxServer>(m_strLink, kHylafaxLine);
    m_pHylafax->SetReceivedHook(strReceivedHook);
    ASSERT_TRUE(m_pHylafax->Start()) << m_pHylafax->Error() << "\n" << m_pHylafax->Diagnostics();
    ASSERT_TRUE(m_pHylafax->StartModem()) << m_pHylafax->Error() << "\n" << m_pHylafax->Diagnostics();
  }

  std::string Failure() const {
    return (m_pHylafax ? m_pHylafax->Error() + "\n" + m_pHylafax->Diagnostics() : std::string()) + m_service.Log();
  }

  std::vector<std::string> Environment() const {
    return {"ZENTAR_FAX_SERVICE=" + m_service.SocketPath(), "ZENTAR_SIMULATED_WINDOWS=", "TMPDIR=" + m_strTemp};
  }

  // A zentar wait, once it listens.
  std::unique_ptr<CRunningProcess> StartWait(const std::vector<std::string>& args) {
    WriteFileBytes(m_work.File("cmd_window.txt"), "");
    std::vector<std::string> argv = {BuiltBinary("zentar")};
    argv.insert(argv.end(), args.begin(), args.end());
    auto pWait = std::make_unique<CRunningProcess>(argv, m_work.Path(), "", Environment());
    EXPECT_TRUE(pWait->WaitForOutput("Time-out value: 60 seconds.\n")) << pWait->Output();
    return pWait;
  }

  size_t Mark() {
    FaxComExDispatchPendingEvents();
    return m_pSink->Events().size();
  }

  // The index of the nCount-th event from nFrom on that isIt picks.
  size_t WaitForEvent(size_t nFrom, int nCount, const std::function<bool(const CEventRecord&)>& isIt, int nTimeoutMs) {
    size_t nFound = 0;
    EXPECT_TRUE(WaitUntil([&] {
      int nSeen = 0;
      for (size_t i = nFrom; i < m_pSink->Events().size(); ++i) {
        if (isIt(m_pSink->Events()[i]) && ++nSeen == nCount) {
          nFound = i;
          return true;
        }
      }
      return false;
    }, nTimeoutMs)) << Failure();
    return nFound;
  }

  void ExpectWholeRun(const std::vector<std::string>& args, const std::string& strBody, const ProcessResult& result) {
    EXPECT_EQ(CommandLineEcho(BuiltBinary("zentar"), args) + strBody + kZentarClosing, result.strStdout)
        << result.strStderr;
    EXPECT_EQ(TranscriptBytesOf(result.strStdout), ReadFileBytes(m_work.File("cmd_window.txt")));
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

  // A call to HylaFAX's modem rings as a telephone does, and long enough for
  // faxgetty to take the modem back after a call of its own.
  CFaxsvcProcess m_service{{"--ring", "1000", "--no-answer", "30000"}};
  CTempDir m_work;
  const std::string m_strTemp = m_work.File("tmp");
  const std::string m_strLink = m_work.File("ttyFAX103");
  const std::string m_strPage = m_work.File("page.tif");
  std::vector<CTiffPage> m_pages;
  std::unique_ptr<CHylafaxServer> m_pHylafax;
  std::unique_ptr<CScopedEnvironment> m_pEnvironment;
  IFaxServerPtr m_sipServer;
  CRecordingSink* m_pSink = new CRecordingSink;
};

TEST_F(HylafaxE2eTest, SendfaxReachesTheInboxAndZentarsWaitSeesItArrive) {
  StartHylafax();
  const std::vector<std::string> args = {"-op", "wait", "-event", "incomingJobAdded"};
  std::unique_ptr<CRunningProcess> pWait = StartWait(args);
  const size_t nFrom = Mark();
  const std::string strJob = m_pHylafax->SendFax("102", m_strPage);
  ASSERT_FALSE(strJob.empty()) << Failure();
  ProcessResult waited = pWait->Finish(kCallMs);
  EXPECT_EQ(0, waited.nExitCode);
  const size_t nAdded = WaitForEvent(nFrom, 1, [](const CEventRecord& event) {
    return event.dispid == DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBADDED;
  }, kCallMs);
  std::string strLines;
  for (size_t i = nFrom; i <= nAdded && i < m_pSink->Events().size(); ++i) strLines += EventLines(m_pSink->Events()[i]);
  ExpectWholeRun(args, kWaitHeading + strLines, waited);

  ASSERT_TRUE(m_pHylafax->WaitForJobDone(strJob, kCallMs)) << Failure();
  const size_t nRemoved = WaitForEvent(nFrom, 1, [](const CEventRecord& event) {
    return event.dispid == DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBREMOVED;
  }, kCallMs);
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
  WriteFileBytes(m_work.File("cmd_window.txt"), "");
  ProcessResult sent = RunProcess({BuiltBinary("zentar"), "-op", "send", "-file", m_strPage, "-number", kHylafaxLine},
                                  m_work.Path(), "", Environment());
  ASSERT_EQ(0, sent.nExitCode) << sent.strStdout << sent.strStderr;
  ASSERT_TRUE(m_pHylafax->WaitForReceived(1, kCallMs)) << Failure();
  ASSERT_TRUE(m_pHylafax->WaitForModemIdle(kCallMs)) << Failure();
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
  }, kCallMs)) << Failure();
}

TEST_F(HylafaxE2eTest, PingPongWithAHylafaxThatSendsBackWhatItReceives) {
  // HylaFAX's own tools: faxinfo reads the sender's TSID (the program
  // itself: /usr/sbin/faxinfo is a wrapper that mounts the system spool's
  // etc/), sendfax sends the fax back to it.
  StartHylafax("case \"$4\" in \"\") ;; *) exit 0 ;; esac\n"
               "tsi=$(/usr/lib/hylafax/bin/faxinfo -n \"$1\" | sed -n 's/^ *Sender: //p')\n"
               "[ -n \"$tsi\" ] && /usr/bin/sendfax -h \"$SERVER\" -n -N -t 1 -d \"$tsi\" \"$1\"");
  const std::vector<std::string> args = {"-op", "wait", "-times", "3"};
  std::unique_ptr<CRunningProcess> pWait = StartWait(args);
  const size_t nFrom = Mark();
  // HylaFAX serves first; each side then answers what it received.
  ASSERT_FALSE(m_pHylafax->SendFax("102", m_strPage).empty()) << Failure();
  ProcessResult result = pWait->Finish(4 * kCallMs);
  EXPECT_EQ(0, result.nExitCode) << Failure();
  ASSERT_TRUE(m_pHylafax->WaitForReceived(3, 2 * kCallMs)) << Failure();
  const std::vector<std::string> received = m_pHylafax->ReceivedFaxes();
  ASSERT_LE(3u, received.size());
  for (size_t i = 0; i < 3; ++i) ExpectReceivedPage(received[i]);

  // zentar's lines: the events up to the third reception, each followed by its pong to HylaFAX.
  const size_t nLast = WaitForEvent(nFrom, 3, [](const CEventRecord& event) {
    return event.dispid == DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBREMOVED;
  }, kCallMs);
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
}

}  // namespace
