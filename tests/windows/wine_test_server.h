// Test support: zentar.exe under Wine against the project's COM test server
// (fax_test_server/), registered in the prefix under the two fax ProgIDs for
// the suites of this fixture; each run's standard output, transcript and the
// server's log of the members it was asked for.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "process_runner.h"
#include "wine_prefix.h"
#include "zentar_output.h"

inline const char kServerClsid[] = "{CDA8ACB0-8CF5-4F6C-9BA2-5931D40C8CAE}";
inline const char kDocumentClsid[] = "{6029E7C1-B720-4537-B01A-D9D778A249C9}";

inline std::string TestServerOf(const WindowsBuild& build) {
  return (std::filesystem::path(build.strExe).parent_path() / "zentar_fax_test_server.dll").string();
}

inline std::string RegistryText(const std::string& strDll) {
  std::string strPath;
  for (char ch : WindowsPathOf(strDll)) strPath += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
  std::string strText = "REGEDIT4\n\n";
  for (const auto& [pszProgId, pszClsid] : {std::pair{"FaxComEx.FaxServer", kServerClsid},
                                           std::pair{"FaxComEx.FaxDocument", kDocumentClsid}}) {
    strText += std::string("[HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\") + pszClsid + "\\InprocServer32]\n@=\"" +
               strPath + "\"\n\"ThreadingModel\"=\"Apartment\"\n\n";
    strText += std::string("[HKEY_LOCAL_MACHINE\\Software\\Classes\\") + pszProgId + "\\CLSID]\n@=\"" + pszClsid +
               "\"\n\n";
  }
  return strText;
}

inline int CountOf(const std::string& strText, const std::string& strPart) {
  int n = 0;
  for (size_t i = strText.find(strPart); i != std::string::npos; i = strText.find(strPart, i + 1)) ++n;
  return n;
}

inline std::string WithCrLf(std::string str) {
  for (size_t n = str.find('\n'); n != std::string::npos; n = str.find('\n', n + 2)) str.replace(n, 1, "\r\n");
  return str;
}

/// The sender block of a fax zentar sent: it clears every sender field.
inline std::string EmptySenderBlock() {
  std::string strBlock = "\n   Sender:";
  for (const char* pszLabel : {"Billing Code   ", "City           ", "Company        ", "Country        ",
                               "Department     ", "Email          ", "Fax Number     ", "Home Phone     ",
                               "Name           ", "TSID           ", "Office Phone   ", "Office Location",
                               "State          ", "Street Address ", "Title          ", "Zip Code       "})
    strBlock += std::string("\n      ") + pszLabel + ": ";
  return strBlock;
}

/// The report of the server's Outbox job 201ca8d1446cef0, from its folder to
/// its sender block; the extended status, the current page and the
/// transmission line (chosen by the extended status code) are given.
inline std::string OutboxJobReport(const std::string& strExtendedStatus, const std::string& strCurrentPage,
                                   const std::string& strTransmissionLine) {
  return "   Folder: Outbox\n"
         "   Job ID: 201ca8d1446cef0\n"
         "   Recipient:\n"
         "      Number: \n"
         "      Name  : \n"
         "   Status         : in progress\n"
         "   Extended status: " + strExtendedStatus + "\n"
         "   Document Name  : Zentar test fax\n"
         "   Pages          : 3\n"
         "   Size           : 9314\n"
         "   Submission Id  : 201ca8d1446cef0\n"
         "   Subject        : \n"
         "   Original Scheduled Time:  \n"
         "   Submission Time        :  \n"
         "   Receip Type    : Do not send a delivery report.\n"
         "   Priority       : The fax will be sent with a normal priority.\n"
         "   Current Page   : " + strCurrentPage + "\n"
         "   Device Id      : 65537\n"
         "   Available Operations: \n"
         "      the job can be restarted\n"
         "   Retries        : 0\n"
         "   Scheduled Time    :  " + strTransmissionLine +
         "\n   CSID: 102\n"
         "   TSID: 101\n"
         "   Group Broadcast Receipts: false" +
         EmptySenderBlock() + "\n\n";
}

/// The report of the server's Incoming job 401ca8d1446cef3 with the extended
/// status given, and the server's logs of that report and of the listing of
/// the Incoming queue.
inline std::string IncomingJobReport(const std::string& strExtendedStatus) {
  return "Details about incoming Job ID 401ca8d1446cef3:\n"
         "   Size: 0\n"
         "   Current page: 1\n"
         "   Device Id: 65538\n"
         "   Status         : in progress\n"
         "   Extended status: " + strExtendedStatus + "\n"
         "   Available Operations: \n"
         "      the job can be deleted\n"
         "   Retries: 0\n"
         "   Transmission Start:  \n"
         "   CSID: 102\n"
         "   TSID: 555\n"
         "   Caller Id: \n"
         "   Routing information: Inbox of Virtual Fax Modem 2\n"
         "   Job type: The job is an incoming job (being received through a modem).\n"
         "\n";
}
inline const char kIncomingJobReportLog[] =
    "Server.Connect(\"\")\nServer.Connect(\"\")\nIncomingArchive.GetMessage(\"401ca8d1446cef3\")\n"
    "IncomingQueue.Refresh()\nIncomingQueue.GetJob(\"401ca8d1446cef3\")\nServer.Disconnect()\nServer.Disconnect()\n";
inline const char kIncomingListLog[] =
    "Server.Connect(\"\")\nIncomingQueue.Refresh()\nIncomingQueue.GetJobs()\nIncomingJobs.Item(1)\n"
    "IncomingArchive.GetMessages(100)\nIncomingMessageIterator.MoveNext()\nServer.Disconnect()\n";

/// The server's log of one submission of zentar's, from the document's body
/// to ConnectedSubmit: the recipient lines are given.
inline std::string SubmissionLog(const std::string& strBody, const std::string& strRecipients) {
  std::string strLog = "Document.Body = \"" + strBody + "\"\n";
  for (const char* pszField : {"DocumentName", "CoverPage", "Subject", "Note", "ReceiptAddress"})
    strLog += std::string("Document.") + pszField + " = \"\"\n";
  strLog +=
      "Document.CoverPageType = 0\nDocument.ScheduleType = 0\nDocument.ReceiptType = 0\n"
      "Document.GroupBroadcastReceipts = false\nDocument.Priority = 1\n" + strRecipients;
  for (const char* pszField : {"TSID", "BillingCode", "Department", "FaxNumber", "Name", "Email", "City", "Country",
                               "State", "Company", "HomePhone", "OfficePhone", "OfficeLocation", "StreetAddress",
                               "Title", "ZipCode"})
    strLog += std::string("Sender.") + pszField + " = \"\"\n";
  return strLog + "Document.ConnectedSubmit(<Server>)\n";
}

/// A run, its standard input, what it prints between the command-line echo
/// and the closing line, and the server's log without its name lookups.
struct Scenario {
  const char* szName;
  std::vector<std::string> args;
  std::string strStdin;
  std::string strOutput;
  std::string strLog;
};

class CWineTestServerTest : public ::testing::TestWithParam<WindowsBuild> {
 protected:
  // The classes are registered for the tests of this suite only: the front
  // door's tests need a system without a fax service. Each build's view of
  // the registry gets its own build of the test server.
  static void SetUpTestSuite() {
    s_strFailure = CWinePrefix::Prepare();
    if (!s_strFailure.empty()) return;
    CWinePrefix::StartServer();
    CTempDir dir;
    for (const WindowsBuild& build : ConfiguredWindowsBuilds()) {
      if (!WhyWindowsBuildCannotRun(build).empty()) continue;
      WriteFileBytes(dir.File("classes.reg"), RegistryText(TestServerOf(build)));
      s_strFailure = CWinePrefix::ImportRegistry(dir.File("classes.reg"), build.strName == "win64");
      if (!s_strFailure.empty()) return;
    }
  }
  static void TearDownTestSuite() {
    for (bool b64Bit : {false, true}) {
      for (const char* pszClsid : {kServerClsid, kDocumentClsid})
        CWinePrefix::DeleteRegistryKey(std::string("HKLM\\Software\\Classes\\CLSID\\") + pszClsid, b64Bit);
      for (const char* pszProgId : {"FaxComEx.FaxServer", "FaxComEx.FaxDocument"})
        CWinePrefix::DeleteRegistryKey(std::string("HKLM\\Software\\Classes\\") + pszProgId, b64Bit);
    }
  }

  void SetUp() override {
    std::string strWhy = WhyWindowsBuildCannotRun(GetParam());
    if (strWhy.empty() && !std::filesystem::exists(TestServerOf(GetParam())))
      strWhy = TestServerOf(GetParam()) + " is not built";
    if (!strWhy.empty()) GTEST_SKIP() << GetParam().strName << ": " << strWhy;
    ASSERT_EQ("", s_strFailure) << "registering the test server";
    CWinePrefix::StartServer();
  }

  // A run with an existing transcript (no banner); the server's log starts empty.
  // environment: entries ("NAME=value") added, such as the server's
  // ZENTAR_FAX_TEST_EVENTS.
  ProcessResult Run(const std::vector<std::string>& args, const std::string& strStdin = "",
                    std::vector<std::string> environment = {}) {
    WriteFileBytes(m_dir.File("cmd_window.txt"), "");
    WriteFileBytes(m_dir.File("server.log"), "");
    environment.push_back("ZENTAR_FAX_TEST_LOG=" + m_dir.File("server.log"));
    return CWinePrefix::Run(GetParam().strExe, args, m_dir.Path(), strStdin, environment);
  }
  // The server's log without its name lookups, and the lookups alone.
  std::string ServerLog() const { return LogLines(false); }
  std::string NameLookups() const { return LogLines(true); }
  std::string LogLines(bool bLookups) const {
    std::istringstream log(ReadFileBytes(m_dir.File("server.log")));
    std::string strLines;
    for (std::string strLine; std::getline(log, strLine);)
      if ((strLine.rfind("? ", 0) == 0) == bLookups) strLines += strLine + "\n";
    return strLines;
  }
  std::string Transcript() const { return ReadFileBytes(m_dir.File("cmd_window.txt")); }

  // Standard output is in text mode; the transcript is the program's own.
  void ExpectOutput(const std::string& strExpected, const ProcessResult& result) {
    EXPECT_EQ(WithCrLf(strExpected), result.strStdout);
    EXPECT_EQ(TranscriptBytesOf(strExpected), Transcript());
    EXPECT_EQ("", result.strStderr);
  }

  // Each scenario, a run that succeeds, compared whole.
  template <size_t N>
  void ExpectScenarios(const Scenario (&scenarios)[N]) {
    for (const Scenario& scenario : scenarios) {
      SCOPED_TRACE(scenario.szName);
      ProcessResult result = Run(scenario.args, scenario.strStdin);
      ExpectOutput(Echo(scenario.args) + scenario.strOutput + kZentarClosing, result);
      EXPECT_EQ(0, result.nExitCode);
      EXPECT_EQ(scenario.strLog, ServerLog());
    }
  }

  std::string Echo(const std::vector<std::string>& args) const {
    return CommandLineEcho(WindowsPathOf(GetParam().strExe), args);
  }

  static inline std::string s_strFailure;
  CTempDir m_dir;
};
