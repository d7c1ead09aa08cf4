// The faxsvc commands of a test lab, run as a person runs them against a real
// service: the state as JSON (held to the text form), a received fax as its
// TIFF and as a PNG of a page, its comparison with what was sent, and the log
// of a service that zentar started on demand.
#include <png.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "service_protocol/fax_codes.h"
#include "service_protocol/protocol.h"
#include "service_protocol/service_link.h"
#include "faxsvc/images/sample_tiff.h"
#include "faxsvc_process.h"
#include "process_runner.h"
#include "running_process.h"
#include "status_json_text.h"
#include "tiff_pages.h"

using namespace faxsvc;
using namespace service_protocol;

namespace {

using CJson = nlohmann::ordered_json;

// Each test gets its own service, a scratch directory and a second connection, m_link, that only
// watches events, so a test can wait for a job to reach a state instead of sleeping. The members
// are destroyed in reverse order: the link goes before the service it is connected to, and the
// directory with the sample goes last.
class LabCommandsTest : public ::testing::Test {
 protected:
  // A retry waits longer than any test, so a job that retries stays as it is.
  LabCommandsTest() : m_service({"--minute", "600000"}) {}

  void SetUp() override {
    // Two short pages keep the sessions short.
    CSampleShape shape;
    shape.m_nPages = 2;
    shape.m_nHeight = 200;
    std::string strError;
    ASSERT_TRUE(WriteSampleTiff(Sample(), shape, strError)) << strError;
    ASSERT_TRUE(m_service.Start()) << m_service.StartError();
    ASSERT_EQ(kHrOk, m_service.Connect(m_link, "lab commands test")) << m_link.Error();
    ASSERT_EQ(kHrOk, m_link.Get(kServerHandle, "Connect").hr);
    // Subscribing here, before a test submits anything, means that no event a test waits for can
    // precede the subscription.
    ASSERT_EQ(kHrOk, m_link.Get(kServerHandle, "ListenToServerEvents",
                                {CValue::Int32(kEventClassIncomingQueue | kEventClassOutgoingQueue)})
                         .hr);
  }

  std::string Sample() const { return m_work.File("fax.tif"); }

  // For commands that must succeed: a non-zero exit is recorded as a failure, but the test goes on
  // with whatever was printed. Tests that expect another exit code call m_service.Control
  // themselves.
  std::string Control(const std::vector<std::string>& words) {
    ProcessResult result = m_service.Control(words);
    EXPECT_EQ(0, result.nExitCode) << words[0] << ": " << result.strStderr;
    return result.strStdout;
  }
  void Zentar(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {BuiltBinary("zentar")};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessResult result =
        RunProcess(argv, m_work.Path(), "", {"ZENTAR_FAX_SERVICE=" + m_service.SocketPath(), "ZENTAR_SIMULATED_WINDOWS="});
    EXPECT_EQ(0, result.nExitCode) << result.strStdout;
  }
  // The IDs of the next nCount events that accept takes, in their order.
  std::vector<std::string> WaitForEvents(const std::function<bool(const CEvent&)>& accept, size_t nCount) {
    // Events that accept refuses are dropped, not kept for a later call, so a test has to wait for
    // things in the order in which they happen. The size is checked first, so nothing after the
    // last wanted event is consumed. The 30000 applies to each event, not to the whole wait.
    std::vector<std::string> ids;
    CEvent event;
    while (ids.size() < nCount && m_link.WaitEvent(event, 30000))
      if (accept(event)) ids.push_back(event.strJobId);
    EXPECT_EQ(nCount, ids.size()) << "the service sent fewer of the awaited events";
    return ids;
  }
  static std::function<bool(const CEvent&)> Kind(EEventKind eKind, int32_t nStatus = 0) {
    // With nStatus 0 any event of the kind is taken; otherwise the event must carry a status, and
    // that one. The capture is by value because the function is used after Kind has returned.
    return [=](const CEvent& e) { return e.eKind == eKind && (nStatus == 0 || (e.bHasStatus && e.nStatus == nStatus)); };
  }
  // A fax from a remote machine received into the Inbox of each modem; their IDs.
  std::vector<std::string> ReceiveTwo(const std::string& strTSID) {
    Control({"call", "--to", "101", "--tsid", strTSID, "--file", Sample()});
    Control({"call", "--to", "102", "--tsid", strTSID, "--file", Sample()});
    // Waiting for the removal from the incoming queue makes sure that the faxes are in the Inbox
    // before a test asks for them by ID. The IDs come in the order of the events, which need not
    // be that of the two calls.
    return WaitForEvents(Kind(EEventKind::kIncomingJobRemoved), 2);
  }

  CTempDir m_work;
  CFaxsvcProcess m_service;
  CServiceLink m_link;
};

// Builds up a state with something in each folder and then reads it twice, as text and as JSON.
// The order of the steps matters: a setting that holds jobs back is made only after the jobs that
// must run through have done so.
TEST_F(LabCommandsTest, TheJsonOfARunWithAJobInEachFolderAgreesWithTheText) {
  // Two of each, in each folder: Sent Items, Outbox (retrying on a busy line), Inbox, Incoming (routing).
  Zentar({"-op", "send", "-times", "2", "-file", Sample(), "-number", "555"});
  std::vector<std::string> sent = WaitForEvents(Kind(EEventKind::kOutgoingJobRemoved), 2);
  // The rule must stand before the send, or the two faxes to 556 would go through like those to
  // 555.
  Control({"line", "556", "busy"});
  Zentar({"-op", "send", "-times", "2", "-file", Sample(), "-number", "556"});
  std::vector<std::string> retrying = WaitForEvents(Kind(EEventKind::kOutgoingJobChanged, kJobRetrying), 2);
  std::vector<std::string> inbox = ReceiveTwo("12");
  // Only now, with the first two faxes already in the Inbox: a long routing time set earlier would
  // have kept them in Incoming.
  Control({"timing", "--route", "600000"});
  Control({"call", "--to", "101", "--tsid", "13", "--file", Sample()});
  Control({"call", "--to", "102", "--tsid", "13", "--file", Sample()});
  std::vector<std::string> incoming = WaitForEvents(Kind(EEventKind::kIncomingJobChanged, kJobRouting), 2);
  // A call that stays where it is: dialing a modem that would answer by hand.
  Control({"device", "add", "--name", "Desk Modem", "--line", "103", "--receive-mode", "manual", "--send", "off"});
  // Set last for the same reason, since it holds up every later call at dialing.
  Control({"timing", "--dial", "600000"});
  Control({"call", "--to", "103", "--tsid", "14", "--file", Sample()});
  Control({"line", "557", "fail", "12", "line broken", "--csid", "99"});
  // The expected faults below still have the counts 2 and 1, so the check also shows that the
  // status commands do not use faults up.
  Control({"fault", "GetJob", "--id", inbox[0], "--count", "2", "--fail", "0x80041B61", "--description", "gone"});
  Control({"fault", "OutgoingJob.Cancel", "--put", "--false"});

  // The two forms come from separate commands, so nothing may change between them. That is why
  // each unfinished job above is held by a long retry, routing or dialing time.
  std::string strText = Control({"status"});
  CJson status = CJson::parse(Control({"status", "--json"}));
  EXPECT_EQ(strText, StatusTextFromJson(status));

  const CJson& folders = status["folders"];
  auto Ids = [](const CJson& items) {
    std::vector<std::string> ids;
    for (const CJson& item : items) ids.push_back(item["id"]);
    return ids;
  };
  // The IDs from the events are sorted as strings, those from the JSON are not. The comparisons
  // therefore also require that the status lists each folder in that order.
  std::sort(sent.begin(), sent.end());
  std::sort(retrying.begin(), retrying.end());
  std::sort(inbox.begin(), inbox.end());
  std::sort(incoming.begin(), incoming.end());
  EXPECT_EQ(sent, Ids(folders["sent_items"]["messages"]));
  EXPECT_EQ(retrying, Ids(folders["outbox"]["jobs"]));
  EXPECT_EQ(inbox, Ids(folders["inbox"]["messages"]));
  EXPECT_EQ(incoming, Ids(folders["incoming"]["jobs"]));
  for (const CJson& message : folders["sent_items"]["messages"]) {
    EXPECT_EQ("0x0100", message["status_hex"]);
    EXPECT_EQ(18, message["extended_status_code"]);
    EXPECT_EQ(2, message["pages"]);
    EXPECT_EQ("555", message["csid"]) << "the remote machine answers with its number";
    EXPECT_EQ("555", message["recipient"]["number"]);
    EXPECT_TRUE(message["transmission_start"].is_string());
    // This compares text, which follows time as long as both values have the same layout with the
    // largest unit first.
    EXPECT_LE(message["transmission_start"].get<std::string>(), message["transmission_end"].get<std::string>());
  }
  for (const CJson& message : folders["inbox"]["messages"]) {
    EXPECT_EQ("12", message["tsid"]);
    EXPECT_EQ(2, message["pages"]);
    EXPECT_TRUE(message["transmission_end"].is_string());
  }
  const CJson expectedRules = CJson::parse(R"([
    {"number": "556", "rule": "busy", "csid": "", "text_form": "busy"},
    {"number": "557", "rule": "fail", "code": 12, "text": "line broken", "csid": "99",
     "text_form": "fail 12 \"line broken\" csid=99"}
  ])");
  // The JSON type keeps the order of keys, so comparing dumps checks that order too, and a failure
  // shows indented JSON.
  EXPECT_EQ(expectedRules.dump(2), status["line_rules"].dump(2));
  // The raw string is interrupted to insert the ID, which the service assigns anew in each run.
  const CJson expectedFaults = CJson::parse(R"([
    {"member": "GetJob", "id": ")" + inbox[0] + R"(", "access": "any", "count": 2, "kind": "fail",
     "hresult": "0x80041B61", "description": "gone", "text_form": "GetJob for )" + inbox[0] + R"(: fail 0x80041B61 \"gone\", 2 more"},
    {"member": "OutgoingJob.Cancel", "id": "", "access": "write", "count": 1, "kind": "false",
     "text_form": "OutgoingJob.Cancel (write): S_FALSE, 1 more"}
  ])");
  EXPECT_EQ(expectedFaults.dump(2), status["faults"].dump(2));
  EXPECT_EQ(600000, status["timing"]["dial"]);
  EXPECT_EQ("dialing", status["calls"][0]["phase"]);
}

// Both modems received the same file, so either ID will do. The TIFF is compared as decoded pages,
// not as file bytes, and the PNG is converted back to the same page form for the comparison.
TEST_F(LabCommandsTest, AReceivedFaxComesOutAsItsTiffAndAsAPngOfAPageAndEqualsWhatWasSent) {
  std::string strId = ReceiveTwo("12")[0];
  std::vector<CTiffPage> sent, received;
  std::string strError;
  ASSERT_TRUE(ReadTiffPages(Sample(), sent, strError)) << strError;

  EXPECT_EQ("", Control({"image", strId, "-o", m_work.File("received.tif")}));
  ASSERT_TRUE(ReadTiffPages(m_work.File("received.tif"), received, strError)) << strError;
  EXPECT_EQ(sent, received);

  EXPECT_EQ("", Control({"image", strId, "--png", "--page", "2", "-o", m_work.File("page2.png")}));
  png_image image{};
  // libpng's simplified reader requires the version to be set before the first call. That call
  // reads only the header, which is enough for the width and height.
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, m_work.File("page2.png").c_str())) << image.message;
  EXPECT_EQ(sent[1].nWidth, image.width);
  EXPECT_EQ(sent[1].nHeight, image.height);
  // The format has to be chosen before the buffer is sized, because PNG_IMAGE_SIZE depends on it:
  // one byte per pixel here.
  image.format = PNG_FORMAT_GRAY;
  std::vector<uint8_t> grey(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means rows without gaps, which the index y * width + x below relies on.
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr)) << image.message;
  CTiffPage shown{image.width, image.height, std::vector<uint8_t>(sent[1].bits.size())};
  // Packs the grey bytes into rows of whole bytes, leftmost pixel in the highest bit, with black
  // as 1. Pixel x = 10 goes to byte 1 of its row with the mask 0x80 >> 2 = 0x20. Only the value 0
  // counts as black, so a pixel that came out as a shade of grey would show up as a difference.
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x)
      if (grey[y * image.width + x] == 0) shown.bits[y * ((image.width + 7) / 8) + x / 8] |= 0x80 >> (x % 8);
  EXPECT_EQ(sent[1], shown);

  ProcessResult same = m_service.Control({"compare", strId, Sample()});
  EXPECT_EQ(0, same.nExitCode) << same.strStderr;
  EXPECT_EQ("fax " + strId + " and " + Sample() + " are equal: 2 pages, pixel for pixel\n", same.strStdout);
}

TEST_F(LabCommandsTest, AFileThatDiffersIsReportedWithItsFirstDifference) {
  std::string strId = ReceiveTwo("12")[0];
  std::vector<CTiffPage> sent;
  std::string strError;
  ASSERT_TRUE(ReadTiffPages(Sample(), sent, strError)) << strError;
  // change edits a copy of the sent pages. FILE in strDifference stands for the path of the
  // compared file, which is known only at run time.
  struct CCase {
    const char* szWhat;
    std::function<void(std::vector<CTiffPage>&)> change;
    std::string strDifference;
  };
  // Where the first row's numbers come from: a row has 216 bytes, so 150 * 216 + 100 is byte 100
  // of the row with index 150, which is reported as row 151. Byte 100 holds the columns with index
  // 800 to 807, and 0x08 is 0x80 >> 4, so index 804 is flipped and reported as column 805.
  const CCase cases[] = {
      {"a pixel turned on page 2",
       [](std::vector<CTiffPage>& pages) { pages[1].bits[150 * 216 + 100] ^= 0x08; },
       "page 2, row 151, column 805: white in the fax, black in FILE"},
      {"a page less", [](std::vector<CTiffPage>& pages) { pages.pop_back(); }, "the fax has 2 pages, FILE 1 page"},
  };
  for (const CCase& test : cases) {
    std::vector<CTiffPage> pages = sent;
    test.change(pages);
    std::string strFile = m_work.File("other.tif");
    ASSERT_TRUE(WriteTiffPages(strFile, pages, {}, strError)) << strError;
    std::string strDifference = test.strDifference;
    size_t nAt = strDifference.find("FILE");
    // Each row must contain FILE: without it nAt would be npos and replace would throw.
    strDifference.replace(nAt, 4, strFile);
    ProcessResult result = m_service.Control({"compare", strId, strFile});
    // Exit code 1 says that the images differ; a file that cannot be read gives 2, as the next
    // test checks.
    EXPECT_EQ(1, result.nExitCode) << test.szWhat << ": " << result.strStderr;
    EXPECT_EQ("fax " + strId + " and " + strFile + " differ: " + strDifference + "\n", result.strStdout) << test.szWhat;
  }
}

// Holds each failure to its exact message, to its exit code and to an empty standard output, so
// that a script cannot take an error for a result.
TEST_F(LabCommandsTest, WhatCannotBeShownOrComparedIsSaidSo) {
  std::string strId = ReceiveTwo("12")[0];
  // The first two bytes explain the number in the expected message: 'n' is 0x6e and 'o' is 0x6f,
  // which read as a little-endian 16-bit value give 0x6f6e = 28526.
  WriteFileBytes(m_work.File("note.txt"), "not a fax\n");
  struct CCase {
    std::vector<std::string> words;
    int nExitCode;
    std::string strStderr;
  };
  const CCase cases[] = {
      {{"image", "1234", "-o", m_work.File("x.tif")}, 1,
       "faxsvc: no folder holds a job or message with the ID 1234 (0x80041B61)\n"},
      {{"image", strId, "--page", "2", "-o", m_work.File("x.tif")}, 1,
       "faxsvc: --page goes with --png: the TIFF image is always the whole fax\n"},
      {{"image", strId, "--png", "--page", "3", "-o", m_work.File("x.png")}, 1,
       "faxsvc: fax " + strId + ": page 3 is not in the image, which has 2 pages\n"},
      {{"compare", strId, m_work.File("note.txt")}, 2,
       "faxsvc: " + m_work.File("note.txt") + " is not a TIFF image (Not a TIFF or MDI file, bad magic number 28526 (0x6f6e))\n"},
      {{"compare", strId, m_work.File("none.tif")}, 2,
       "faxsvc: cannot open " + m_work.File("none.tif") + ": No such file or directory\n"},
      {{"log"}, 1,
       "faxsvc: this fax service logs to its standard error, not to a file (under systemd: journalctl --user -u faxsvc) "
       "(0x80070002)\n"},
  };
  for (const CCase& test : cases) {
    ProcessResult result = m_service.Control(test.words);
    EXPECT_EQ(test.nExitCode, result.nExitCode) << test.words[0];
    EXPECT_EQ("", result.strStdout) << test.words[0];
    EXPECT_EQ(test.strStderr, result.strStderr) << test.words[0];
  }
  // Two of the rows above name x.tif as their output, one with an unknown ID and one with a wrong
  // combination of options.
  EXPECT_NE(0, access(m_work.File("x.tif").c_str(), F_OK)) << "a failed image writes no file";
}

// zentar starts the service itself; its log then goes to its state directory.
TEST(LabCommandsOnDemandTest, AServiceStartedOnDemandKeepsTheLineOfEachCallInItsLog) {
  CTempDir home;
  const std::string strSocket = home.File("faxsvc.sock");
  const std::vector<std::string> environment = {"ZENTAR_FAX_SERVICE=" + strSocket,
                                                "XDG_STATE_HOME=" + home.File("state"), "ZENTAR_SIMULATED_WINDOWS="};
  CSampleShape shape;
  shape.m_nPages = 2;
  shape.m_nHeight = 200;
  std::string strError;
  ASSERT_TRUE(WriteSampleTiff(home.File("fax.tif"), shape, strError)) << strError;
  auto Zentar = [&](std::vector<std::string> args) {
    args.insert(args.begin(), BuiltBinary("zentar"));
    ProcessResult result = RunProcess(args, home.Path(), "", environment);
    EXPECT_EQ(0, result.nExitCode) << result.strStdout;
  };
  auto Faxsvc = [&](std::vector<std::string> words) {
    words.insert(words.begin(), {BuiltBinary("faxsvc"), "--socket", strSocket});
    ProcessResult result = RunProcess(words, home.Path());
    EXPECT_EQ(0, result.nExitCode) << result.strStderr;
    return result.strStdout;
  };
  // A query sends no fax, so the service is running before the timing and the line rules are set,
  // and the calls below are still numbered from 1.
  Zentar({"-op", "query", "-devices"});
  // The started service is nobody's child here: it is told to stop however the test ends.
  std::unique_ptr<void, std::function<void(void*)>> stopper(&home, [&](void*) {
    // The deleter runs only for a non-null pointer, which is all that &home is for. As stopper is
    // declared after home, the service is stopped before its directory is removed.
    RunProcess({BuiltBinary("faxsvc"), "--socket", strSocket, "stop"}, home.Path());
  });
  Faxsvc({"timing", "--pace", "0", "--dial", "5", "--ring", "5"});
  Faxsvc({"line", "555", "fail", "12", "line broken"});
  Faxsvc({"line", "556", "drop-after", "1"});
  CRunningProcess follower({BuiltBinary("faxsvc"), "--socket", strSocket, "log", "--follow"}, home.Path());
  // This line was logged before the follower started, so seeing it shows that --follow prints the
  // existing log first.
  EXPECT_TRUE(follower.WaitForOutput(", state in " + home.File("state") + "/zentar-fax, timing ")) << follower.Output();
  Zentar({"-op", "send", "-file", home.File("fax.tif"), "-number", "555"});
  // Waiting here before the next send makes sure that the fax to 556 is call 2.
  EXPECT_TRUE(follower.WaitForOutput(
      "call 1 to 555: failed by the line rule with extended status 12 \"line broken\", before any T.30 session\n"))
      << follower.Output();
  Zentar({"-op", "send", "-file", home.File("fax.tif"), "-number", "556"});
  EXPECT_TRUE(follower.WaitForOutput("call 2 to 556: the sender ended after 1 pages with T.30 completion "))
      << follower.Output();

  const std::string strLog = home.File("state") + "/zentar-fax/faxsvc.log";
  struct stat info;
  // lstat does not follow a symbolic link, so a link in place of the log would fail the check for
  // a regular file.
  ASSERT_EQ(0, lstat(strLog.c_str(), &info));
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(0600u, info.st_mode & 07777);
  // C++ leaves open which of the two is read first, so the log must be quiet by now; both calls
  // have ended.
  EXPECT_EQ(ReadFileBytes(strLog), Faxsvc({"log"}));
  // Stops the service now and not at the end of the scope, because the follower ends only with it
  // and Finish waits for that. The deleter does not run a second time.
  stopper.reset();
  ProcessResult followed = follower.Finish();
  EXPECT_EQ(0, followed.nExitCode) << "a follower ends with the service";
  // A result of 0 means that the followed text is the beginning of the file. Equality is not
  // required, so lines written during the shutdown may be absent from it.
  EXPECT_EQ(0u, ReadFileBytes(strLog).find(followed.strStdout));
}

}  // namespace
