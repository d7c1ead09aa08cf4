/*
 * Runs the send flow against the fake service: the checks on file and number, then the heading and
 * one submission. Cases compare the thrown message or m_console with exact text and ask m_fake
 * which servers, documents and job IDs it saw. Rejected options must leave no output and open no
 * connection.
 */
#include "jobs/send_command.h"

#include <gtest/gtest.h>

#include <string>

#include "cexception_capture.h"
#include "platform/fake/fake_fax_service.h"
#include "registered_fake.h"

namespace {

class SendCommandTest : public ::testing::Test, protected CRegisteredFake {
 protected:
  // Gives the text of the CException thrown, not an HRESULT.
  std::wstring ErrorOf(const ProgramOptions& options) {
    return CExceptionMessageOf([&] { RunSendOperation(options); });
  }
};

TEST_F(SendCommandTest, FileAndNumberAreCheckedBeforeAnythingIsPrinted) {
  ProgramOptions options;
  // With both missing the file is reported, so it is checked before the number.
  EXPECT_EQ(L"Unknown file for faxing", ErrorOf(options));
  options.number = L"102";
  EXPECT_EQ(L"Unknown file for faxing", ErrorOf(options));
  options.number.clear();
  options.file = L"sample.tif";
  EXPECT_EQ(L"Unknown number for faxing", ErrorOf(options));
  EXPECT_EQ("", m_console.str());
  EXPECT_EQ(0, m_fake.ServersCreated());
}

TEST_F(SendCommandTest, HeadingThenOneSubmission) {
  ProgramOptions options;
  options.file = L"sample.tif";
  options.number = L"102";
  // Two times means one document submitted once, with two job IDs.
  options.times = 2;
  options.output = OutputOutboxList;
  RunSendOperation(options);
  ASSERT_EQ(1u, m_fake.Documents().size());
  const std::vector<std::wstring>& ids = m_fake.Documents().front().SubmittedJobIds;
  ASSERT_EQ(2u, ids.size());
  std::string strExpected =
      "\n\n Submit a fax to Fax Service:\n  File        : sample.tif\n  Phone number: 102\n\n";
  // The fake chooses the IDs, so the expected lines are built from what it recorded.
  for (const std::wstring& strId : ids)
    strExpected += "zentar.exe -op query -queue outbox -id " + std::string(strId.begin(), strId.end()) + "\n";
  EXPECT_EQ(strExpected, m_console.str());
  EXPECT_EQ(0, m_fake.ConnectedServers());  // the client disconnected when the flow ended
}

}  // namespace
