// efax, a fax program of its own, against the pty modems of a real faxsvc:
// it sends pages to a faxsvc modem that zentar then reports with the TSID
// efax sent and the pages pixel for pixel, it receives what zentar sends, it
// sees BUSY and NO CARRIER where the line's rules say so, and when it is
// killed mid-page the service keeps the pages that arrived whole. Calls with a
// pty modem run at real time: the pages here are short, so each call takes
// seconds.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "faxsvc/images/sample_tiff.h"
#include "process_runner.h"
#include "running_process.h"
#include "service_events_fixture.h"
#include "tiff_pages.h"
#include "zentar_output.h"

namespace {

// efax puts a header of this many rows above each page it sends; with an
// empty header text the rows are white.
constexpr uint32_t kEfaxHeaderRows = 20;
// The station ID efax sends (efax warns of anything but digits, spaces and '+').
const char kEfaxId[] = "+49 30 1234";

// The installed efax; the test fails without it (scripts/install-deps installs it).
std::string Efax() {
  for (const char* szDir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    std::string strPath = std::string(szDir) + "/efax";
    if (access(strPath.c_str(), X_OK) == 0) return strPath;
  }
  ADD_FAILURE() << "efax is not installed; scripts/install-deps installs it";
  return "efax";
}

// What efax reads best: one PBM file a page (its TIFF reader wants an end of
// page mark that TIFF files need not have).
std::vector<std::string> WritePbmPages(const std::vector<CTiffPage>& pages, const CTempDir& dir) {
  std::vector<std::string> files;
  for (size_t i = 0; i < pages.size(); ++i) {
    std::string strBytes = "P4\n" + std::to_string(pages[i].nWidth) + " " + std::to_string(pages[i].nHeight) + "\n";
    strBytes.append(pages[i].bits.begin(), pages[i].bits.end());
    files.push_back(dir.File("page" + std::to_string(i + 1) + ".pbm"));
    WriteFileBytes(files.back(), strBytes);
  }
  return files;
}

// The pages as efax sends them: its white header rows above each.
std::vector<CTiffPage> WithEfaxHeader(std::vector<CTiffPage> pages) {
  for (CTiffPage& page : pages) {
    const size_t nRowBytes = (page.nWidth + 7) / 8;
    page.bits.insert(page.bits.begin(), nRowBytes * kEfaxHeaderRows, 0);
    page.nHeight += kEfaxHeaderRows;
  }
  return pages;
}

class PtyModemE2eTest : public CServiceEventsE2eTest {
 protected:
  void SetUp() override {
    CServiceEventsE2eTest::SetUp();
    if (HasFatalFailure()) return;
    // Short pages of the sample's drawing: a second or two each at 14400 bit/s.
    faxsvc::CSampleShape shape;
    shape.m_nHeight = 240;
    std::string strError;
    ASSERT_TRUE(faxsvc::WriteSampleTiff(m_work.File("pages.tif"), shape, strError)) << strError;
    ASSERT_TRUE(ReadTiffPages(m_work.File("pages.tif"), m_pages, strError)) << strError;
    ASSERT_EQ(3u, m_pages.size());
    ProcessResult added = m_service.Control({"modem", "add", "--line", "103", "--link", m_strLink});
    ASSERT_EQ(0, added.nExitCode) << added.strStderr;
  }

  // A run whose transcript holds what it printed.
  ProcessResult RunZentar(const std::vector<std::string>& args) {
    ProcessResult result = m_service.Zentar(m_work.Path(), args);
    EXPECT_EQ(TranscriptBytesOf(result.strStdout), ReadFileBytes(m_work.File("cmd_window.txt")));
    return result;
  }

  // efax on the modem's link with its progress on standard output.
  std::vector<std::string> EfaxArgs(std::vector<std::string> args) const {
    std::vector<std::string> argv = {Efax(), "-d", m_strLink, "-l", kEfaxId, "-h", "", "-v", "e", "-v", "ewinc"};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }

  // The ID of the next fax that reaches the Inbox (its incoming job goes).
  std::string WaitForInbox() {
    std::wstring strId;
    EXPECT_TRUE(WaitUntil([&] {
      for (const CEventRecord& event : m_pSink->Events())
        if (event.dispid == DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBREMOVED) strId = event.strJobId;
      return !strId.empty();
    }, 60000)) << m_service.Log();
    return std::string(strId.begin(), strId.end());
  }

  // What zentar's query of the Inbox message says; its size and dates, which
  // depend on the encoding and the clock, are shown as "*".
  void ExpectInboxQuery(const std::string& strId, int nPages) {
    const std::vector<std::string> args = {"-op", "query", "-queue", "inbox", "-id", strId};
    ProcessResult query = RunZentar(args);
    EXPECT_EQ(0, query.nExitCode);
    EXPECT_EQ(CommandLineEcho(BuiltBinary("zentar"), args) + "\nCheck a queue:\n\nDetails about inbox FaxID " + strId +
                  ":\n   Pages              : " + std::to_string(nPages) +
                  "\n   Size               : *\n   Device Name        : Virtual Fax Modem 2\n"
                  "   Retries            : 0\n   Transmission Start : *\n   Transmission End   : *\n"
                  "   CSID               : 102\n   TSID               : " + kEfaxId +
                  "\n   Caller Id          : 103\n   Routing information: Inbox of Virtual Fax Modem 2\n\n" +
                  kZentarClosing,
              std::regex_replace(query.strStdout,
                                 std::regex("(Size               : |Transmission Start : |Transmission End   : )[^\n]*"),
                                 "$1*"));
  }

  // Whether the Inbox message's pages are these, pixel for pixel.
  void ExpectInboxPages(const std::string& strId, const std::vector<CTiffPage>& pages) {
    std::string strError;
    const std::string strExpected = m_work.File("expected.tif");
    ASSERT_TRUE(WriteTiffPages(strExpected, pages, CTiffWriting(), strError)) << strError;
    ProcessResult compare = m_service.Control({"compare", strId, strExpected});
    EXPECT_EQ("fax " + strId + " and " + strExpected + " are equal: " + std::to_string(pages.size()) +
                  (pages.size() == 1 ? " page" : " pages") + ", pixel for pixel\n",
              compare.strStdout);
    EXPECT_EQ(0, compare.nExitCode) << compare.strStderr;
  }

  CTempDir m_work;
  const std::string m_strLink = m_work.File("ttyFAX103");
  std::vector<CTiffPage> m_pages;
};

TEST_F(PtyModemE2eTest, EfaxSendsAFaxThatZentarReportsWithItsTsidAndPages) {
  std::vector<std::string> args = {"-t", "102"};
  for (const std::string& strFile : WritePbmPages(m_pages, m_work)) args.push_back(strFile);
  CRunningProcess efax(EfaxArgs(args), m_work.Path());
  ProcessResult sent = efax.Finish(60000);
  ASSERT_EQ(0, sent.nExitCode) << sent.strStdout << sent.strStderr << m_service.Log();
  const std::string strId = WaitForInbox();
  ASSERT_FALSE(strId.empty());
  ExpectInboxQuery(strId, 3);
  ExpectInboxPages(strId, WithEfaxHeader(m_pages));
}

TEST_F(PtyModemE2eTest, EfaxReceivesWhatZentarSends) {
  // Auto-answer at the first ring; efax waits for the modem's CONNECT.
  CRunningProcess efax(EfaxArgs({"-w", "-iS0=1", "-r", m_work.File("received")}), m_work.Path());
  ASSERT_TRUE(efax.WaitForOutput("waiting for activity")) << efax.Output();
  ProcessResult send = RunZentar({"-op", "send", "-file", m_work.File("pages.tif"), "-number", "103"});
  ASSERT_EQ(0, send.nExitCode) << send.strStdout;
  ProcessResult received = efax.Finish(60000);
  ASSERT_EQ(0, received.nExitCode) << received.strStdout << received.strStderr << m_service.Log();
  // efax writes a TIFF file a page: received.001, ...
  std::vector<CTiffPage> pages;
  for (int nPage = 1; nPage <= 4; ++nPage) {
    std::string strFile = m_work.File("received.00" + std::to_string(nPage));
    if (access(strFile.c_str(), F_OK) != 0) break;
    std::vector<CTiffPage> filePages;
    std::string strError;
    ASSERT_TRUE(ReadTiffPages(strFile, filePages, strError)) << strError;
    pages.insert(pages.end(), filePages.begin(), filePages.end());
  }
  EXPECT_TRUE(pages == m_pages) << pages.size() << " pages received";
}

TEST_F(PtyModemE2eTest, EfaxKilledMidPageLeavesAReceptionOfTheWholePages) {
  std::vector<std::string> args = {"-t", "102"};
  for (const std::string& strFile : WritePbmPages(m_pages, m_work)) args.push_back(strFile);
  CRunningProcess efax(EfaxArgs(args), m_work.Path());
  // Page 1 went through; page 2 goes out when its header does.
  ASSERT_TRUE(efax.WaitForOutput("received MCF", 60000)) << efax.Output();
  ASSERT_TRUE(efax.WaitForOutputAfter(efax.Output().find("received MCF"), "header:")) << efax.Output();
  efax.Kill();
  efax.Finish();
  const std::string strId = WaitForInbox();
  ASSERT_FALSE(strId.empty());
  ExpectInboxQuery(strId, 1);
  ExpectInboxPages(strId, WithEfaxHeader({m_pages[0]}));
  // A reception that lost its end but kept pages.
  nlohmann::ordered_json status = nlohmann::ordered_json::parse(m_service.Control({"status", "--json"}).strStdout);
  const nlohmann::ordered_json& message = status["folders"]["inbox"]["messages"].at(0);
  EXPECT_EQ(strId, message["id"]);
  EXPECT_EQ(16, message["extended_status_code"]);
}

// What a fax program hears of a call that reaches nobody, as a modem says it.
TEST_F(PtyModemE2eTest, EfaxHearsBusyAndNoCarrierWhereTheLineSaysSo) {
  struct CCase {
    const char* szRule;
    const char* szResponse;
  };
  for (const CCase& c : {CCase{"busy", "response \"BUSY\""}, CCase{"no-answer", "response \"NO CARRIER\""}}) {
    SCOPED_TRACE(c.szRule);
    ASSERT_EQ(0, m_service.Control({"line", "555", c.szRule}).nExitCode);
    std::vector<std::string> args = {"-t", "555"};
    for (const std::string& strFile : WritePbmPages({m_pages[0]}, m_work)) args.push_back(strFile);
    CRunningProcess efax(EfaxArgs(args), m_work.Path());
    ProcessResult result = efax.Finish(60000);
    EXPECT_NE(std::string::npos, result.strStdout.find(c.szResponse)) << result.strStdout;
    EXPECT_NE(0, result.nExitCode);
  }
}

}  // namespace
