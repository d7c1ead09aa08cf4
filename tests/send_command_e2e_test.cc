// zentar -op send against a real faxsvc: the job-ID lines carry the service's
// IDs, and the jobs travel the virtual line into Sent Items.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "fax_event_recorder.h"
#include "faxsvc_process.h"
#include "hand_made_tiff.h"
#include "platform/fake/fake_environment.h"
#include "platform/fax_interfaces/faxcomex.h"
#include "platform/fax_proxies/fax_class_installation.h"
#include "process_runner.h"
#include "zentar_output.h"
#include "reports/report_value_format.h"

namespace {

// Runs the built zentar as a process of its own against a faxsvc started for each test, and
// compares its output as a whole. The test process is a second client of the same service: through
// the fax classes it sees for itself what became of the jobs, instead of trusting what zentar
// printed.
class SendCommandE2eTest : public ::testing::Test {
 protected:
  // The service starts first because the variable needs its socket path. The variable is for the
  // fax objects this process makes; RunZentar passes the same path to zentar itself.
  void SetUp() override {
    ASSERT_TRUE(m_service.Start()) << m_service.StartError();
    m_pEnvironment = std::make_unique<CScopedEnvironment>("ZENTAR_FAX_SERVICE", m_service.SocketPath().c_str());
    CoInitialize(nullptr);
    ASSERT_EQ(S_OK, FaxComExRegisterClasses());
  }

  // The server object has to be released while COM is still initialized, so it goes before the
  // classes and CoUninitialize.
  void TearDown() override {
    m_sipServer = nullptr;
    FaxComExUnregisterClasses();
    CoUninitialize();
  }

  // A server that listens for queue events into pSink before zentar runs.
  void Listen(CRecordingSink* pSink) {
    m_sipServer = ListenToServerEvents(pSink->GetUnknown());
    ASSERT_NE(nullptr, m_sipServer);
  }

  // What a send run prints before its job IDs: the echo and the heading.
  static std::string SendHeading(const std::vector<std::string>& args, const std::string& strFile) {
    return CommandLineEcho(BuiltBinary("zentar"), args) + "\n\n Submit a fax to Fax Service:\n  File        : " +
           strFile + "\n  Phone number: 102\n\n";
  }

  // Emptying cmd_window.txt first means that what it holds afterwards comes from this run alone,
  // also when a test runs zentar several times in the same folder.
  ProcessResult RunZentar(const std::vector<std::string>& args) {
    WriteFileBytes(m_work.File("cmd_window.txt"), "");
    std::vector<std::string> argv = {BuiltBinary("zentar")};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, m_work.Path(), "",
                      {"ZENTAR_FAX_SERVICE=" + m_service.SocketPath(), "ZENTAR_SIMULATED_WINDOWS="});
  }

  // Declared first and so destroyed last: the service outlives the other members, the client's
  // pointer among them.
  CFaxsvcProcess m_service;
  CTempDir m_work;
  std::unique_ptr<CScopedEnvironment> m_pEnvironment;
  IFaxServerPtr m_sipServer;
};

TEST_F(SendCommandE2eTest, ThreeCopiesPrintTheServiceIdsAndReachSentItems) {
  CRecordingSink* pSink = new CRecordingSink;
  IUnknownPtr sipSinkReference(pSink->GetUnknown(), false);  // the reference new gave
  Listen(pSink);
  std::string strSample = BuiltBinary("sample.tif");
  std::vector<std::string> args = {"-op", "send", "-times", "3", "-file", strSample, "-number", "102"};
  ProcessResult result = RunZentar(args);
  ASSERT_EQ(0, result.nExitCode) << result.strStdout;

  // The lines between the heading and the closing line are the job IDs.
  std::string strHead = SendHeading(args, strSample);
  // This has to stop the test on a mismatch: with output shorter than the heading, the substr that
  // follows would throw.
  ASSERT_EQ(strHead, result.strStdout.substr(0, strHead.size()));
  std::string strIds = result.strStdout.substr(strHead.size());
  // Without this check the subtraction below would wrap around for a short text, and substr would
  // throw.
  ASSERT_GE(strIds.size(), kZentarClosing.size());
  EXPECT_EQ(kZentarClosing, strIds.substr(strIds.size() - kZentarClosing.size()));
  strIds.resize(strIds.size() - kZentarClosing.size());

  std::vector<std::wstring> ids;
  std::string strExpected;
  // The iterator passes over text that doesn't match, so finding three lines does not prove that
  // nothing else was printed. The loop therefore rebuilds every line from its ID, and the
  // comparison of strExpected with strIds catches anything in between.
  const std::regex jobLine("   Job id: ([0-9a-f]+) or [0-9a-f]+\n");
  for (std::sregex_iterator it(strIds.begin(), strIds.end(), jobLine), end; it != end; ++it) {
    std::wstring strId((*it)[1].first, (*it)[1].second);
    // DecimalIdToHex changes its argument in place, so it gets a copy and strId stays as printed.
    std::wstring strHex = strId;
    DecimalIdToHex(strHex);
    strExpected += "   Job id: " + std::string(strId.begin(), strId.end()) + " or " +
                   std::string(strHex.begin(), strHex.end()) + "\n";
    ids.push_back(strId);
  }
  ASSERT_EQ(3u, ids.size()) << strIds;
  EXPECT_EQ(strExpected, strIds);
  EXPECT_EQ(TranscriptBytesOf(result.strStdout), ReadFileBytes(m_work.File("cmd_window.txt")));

  // The IDs are the service's: each job leaves the Outbox for Sent Items under it.
  ASSERT_TRUE(WaitUntil([&] {
    // One ID not yet seen as removed makes the whole look fail, and WaitUntil looks again; the
    // jobs may finish in any order.
    for (const std::wstring& strId : ids) {
      if (!pSink->Saw(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBREMOVED, strId)) return false;
    }
    return true;
  })) << m_service.Log();
  IFaxOutgoingArchivePtr sipSentItems = m_sipServer->GetFolders()->GetOutgoingArchive();
  for (const std::wstring& strId : ids) {
    IFaxOutgoingMessagePtr sipMessage = sipSentItems->GetMessage(strId.c_str());
    EXPECT_EQ(strId, static_cast<const wchar_t*>(sipMessage->GetId()));
    // The CSID is what the answering side calls itself, so 102 shows that the fax reached the
    // number dialled.
    EXPECT_EQ(std::wstring(L"102"), static_cast<const wchar_t*>(sipMessage->GetCSID()));
  }
}

// The heading is still printed, since the refusal comes from the service. The magic number is the
// first two bytes of the note, "no", read low byte first: 0x6e and 0x6f give 0x6f6e, which is
// 28526. The HRESULT wraps Win32 error 13, invalid data, as 0x8007000d.
TEST_F(SendCommandE2eTest, BodyThatIsNoTiffImageIsTheServicesError) {
  std::string strNote = m_work.File("note.txt");
  WriteFileBytes(strNote, "not a fax\n");
  std::vector<std::string> args = {"-op", "send", "-file", strNote, "-number", "102"};
  ProcessResult result = RunZentar(args);
  std::string strExpected = SendHeading(args, strNote) +
                            "\n ERROR: _com_error. HRESULT message is: \"The data is invalid.\" (0x8007000d)The body is not a "
                            "fax image: not a TIFF image (Not a TIFF or MDI file, bad magic number 28526 "
                            "(0x6f6e))\n" +
                            kZentarClosing;
  EXPECT_EQ(strExpected, result.strStdout);
  EXPECT_EQ(1, result.nExitCode);
}

// Each page departs from the default CHandMadePage in one field, so each refusal has a single
// cause. Both files get past the check for a TIFF image that stops the text file above, and are
// refused for what their page holds.
TEST_F(SendCommandE2eTest, ImagesTheSendingModemCannotReadAreRefusedAtSubmission) {
  CHandMadePage undecodable;
  undecodable.bDecodable = false;
  CHandMadePage deep;
  deep.nBitsPerSample = 10825;
  const struct {
    const char* szName;
    CHandMadePage page;
    const char* szWhy;
  } kCases[] = {
      {"undecodable.tif", undecodable,
       "page 1 of the TIFF image cannot be decoded at row 1 (Premature EOL at line 0 of strip 0 (got 0, expected "
       "1728))"},
      {"deep.tif", deep, "page 1 of the TIFF image has 10825 bits per sample; a fax page has 1"},
  };
  // The cases share one service, so the job count after the loop covers both.
  for (const auto& test : kCases) {
    std::string strImage = m_work.File(test.szName);
    WriteFileBytes(strImage, HandMadeTiff({test.page}));
    std::vector<std::string> args = {"-op", "send", "-file", strImage, "-number", "102"};
    ProcessResult result = RunZentar(args);
    std::string strExpected = SendHeading(args, strImage) +
                              "\n ERROR: _com_error. HRESULT message is: \"The data is invalid.\" (0x8007000d)The body "
                              "is not a fax image: " +
                              test.szWhy + "\n" + kZentarClosing;
    EXPECT_EQ(strExpected, result.strStdout) << test.szName;
    EXPECT_EQ(TranscriptBytesOf(strExpected), ReadFileBytes(m_work.File("cmd_window.txt"))) << test.szName;
    EXPECT_EQ(1, result.nExitCode) << test.szName;
  }
  // This test never calls Listen, so m_sipServer is null and it needs a connection of its own to
  // look into the queue.
  IFaxServerPtr sipServer;
  ASSERT_EQ(S_OK, sipServer.CreateInstance(L"FaxComEx.FaxServer", nullptr, CLSCTX_ALL));
  sipServer->Connect(L"");
  EXPECT_EQ(0, sipServer->GetFolders()->GetOutgoingQueue()->GetJobs()->GetCount()) << "no job was made of them";
}

}  // namespace
