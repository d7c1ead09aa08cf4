// Test support for zentar's wait against a real faxsvc: the service, a
// client of the test's own that listens to the events zentar will see (so
// that the test knows every line zentar prints for them), zentar's wait run
// once it listens, and the check of the whole output and transcript.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "event_lines.h"
#include "fax_event_recorder.h"
#include "faxsvc_process.h"
#include "platform/fake/fake_environment.h"
#include "platform/fax_interfaces/faxcomex.h"
#include "platform/fax_proxies/fax_class_installation.h"
#include "service_events_fixture.h"
#include "platform/fax_proxies/fax_server_proxy.h"
#include "process_runner.h"
#include "running_process.h"
#include "zentar_output.h"

class CServiceWaitTest : public CServiceEventsE2eTest {
 protected:
  static inline const std::string kWaitHeading = "\nWaiting for the Fax Server events:\nTime-out value: 60 seconds.\n";

  /// The service runs with the tests' fast timing and these extra arguments of `faxsvc run`.
  explicit CServiceWaitTest(std::vector<std::string> serviceArgs = {}) : CServiceEventsE2eTest(std::move(serviceArgs)) {}

  void SetUp() override {
    CServiceEventsE2eTest::SetUp();
    std::filesystem::create_directory(m_strTemp);
  }

  /// What a failed wait shows.
  virtual std::string FailureText() const { return m_service.Log(); }

  std::vector<std::string> Environment() const {
    return {"ZENTAR_FAX_SERVICE=" + m_service.SocketPath(), "ZENTAR_SIMULATED_WINDOWS=", "TMPDIR=" + m_strTemp};
  }

  ProcessResult RunZentar(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {BuiltBinary("zentar")};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, m_work.Path(), "", Environment());
  }

  // A wait run, once it listens: its time-out value is printed after that.
  std::unique_ptr<CRunningProcess> StartWait(const std::vector<std::string>& args, const std::string& strStdin = "") {
    WriteFileBytes(m_work.File("cmd_window.txt"), "");
    std::vector<std::string> argv = {BuiltBinary("zentar")};
    argv.insert(argv.end(), args.begin(), args.end());
    auto pWait = std::make_unique<CRunningProcess>(argv, m_work.Path(), strStdin, Environment());
    EXPECT_TRUE(pWait->WaitForOutput("Time-out value: 60 seconds.\n")) << pWait->Output();
    return pWait;
  }

  void Control(const std::vector<std::string>& words) {
    ProcessResult result = m_service.Control(words);
    ASSERT_EQ(0, result.nExitCode) << result.strStdout << result.strStderr;
  }

  // The events the test has seen so far; those after it are zentar's too.
  size_t Mark() {
    FaxComExDispatchPendingEvents();
    return m_pSink->Events().size();
  }

  // Waits until the test has seen the event of zentar's last line: the
  // nCount-th from nFrom on that isIt picks. Each look goes through the
  // events again, so isIt keeps no count of its own.
  size_t WaitForEvent(size_t nFrom, const std::function<bool(const CEventRecord&)>& isIt, int nTimeoutMs = 20000,
                      int nCount = 1) {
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
    }, nTimeoutMs)) << FailureText();
    return nFound;
  }

  std::string LinesOf(size_t nFrom, size_t nTo) const {
    std::string strLines;
    for (size_t i = nFrom; i <= nTo && i < m_pSink->Events().size(); ++i) strLines += EventLines(m_pSink->Events()[i]);
    return strLines;
  }

  void ExpectWholeRun(const std::vector<std::string>& args, const std::string& strBody, const ProcessResult& result) {
    EXPECT_EQ(CommandLineEcho(BuiltBinary("zentar"), args) + strBody + kZentarClosing, result.strStdout)
        << result.strStderr;
    EXPECT_EQ(TranscriptBytesOf(result.strStdout), ReadFileBytes(m_work.File("cmd_window.txt")));
  }

  CTempDir m_work;
  std::string m_strTemp = m_work.File("tmp");
};
