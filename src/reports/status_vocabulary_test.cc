/*
 * Checks the code-to-text functions in two parts. Plain tests pass numbers in and compare whole
 * strings, so a change to a table's wording or order shows up here. The fixture's tests put job
 * data into a fake fax service, fetch jobs through the server's folders and queues, and check
 * which text ExtendedStatusOfJob picks. The fake can also count property reads and force a null
 * answer, which shows how a text was obtained and not just what it was.
 */
#include "reports/status_vocabulary.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/fake/fake_fax_job_status.h"
#include "platform/fake/fake_fax_service.h"
#include "support/my_file.h"

namespace {

TEST(StatusVocabularyTest, JobStatusJoinsTheWordsOfSetFlags) {
  EXPECT_EQ(L"", JobStatusToString(0));
  EXPECT_EQ(L"", JobStatusToString(0x0004));
  EXPECT_EQ(L"completed", JobStatusToString(0x0104));
  // 0x0102 is 0x0100 plus 0x0002; the words follow the table, lowest bit first.
  EXPECT_EQ(L"in progress, completed", JobStatusToString(0x0102));
  EXPECT_EQ(L"completed, canceled, canceling, routing", JobStatusToString(0x0F00));
  // The mask also sets bits above 0x0800 and the bit 0x0004, none of which has a word.
  EXPECT_EQ(L"pending, in progress, failed, paused, no line available, retrying, retries exceeded, completed, "
            L"canceled, canceling, routing",
            JobStatusToString(0xFFFFF));
}

TEST(StatusVocabularyTest, ExtendedStatusHasSentencesForItsCodesOnly) {
  EXPECT_EQ(L"No extended status value.", ExtendedStatusToString(0));
  EXPECT_EQ(L"The call was completed.", ExtendedStatusToString(18));
  EXPECT_EQ(L"The call was aborted.", ExtendedStatusToString(19));
  EXPECT_EQ(L"Obsolete. For information about proprietary extended status codes, see "
            L"IFaxOutgoingJob::get_ExtendedStatusCode.",
            ExtendedStatusToString(0x01000000));
  // These are near misses: 20 is one past the last small code, and two values lie on either side
  // of 0x01000000. The streamed code tells which one failed.
  for (long lCode : {20L, -1L, 0x00FFFFFFL, 0x01000001L}) EXPECT_EQ(L"", ExtendedStatusToString(lCode)) << lCode;
}

TEST(StatusVocabularyTest, PriorityReceiptAndJobType) {
  EXPECT_EQ(L"The fax will be sent with a low priority.", PriorityToString(0));
  EXPECT_EQ(L"The fax will be sent with a high priority.", PriorityToString(2));
  EXPECT_EQ(L"Unknow priority type.", PriorityToString(3));
  EXPECT_EQ(L"Unknow priority type.", PriorityToString(-1));

  EXPECT_EQ(L"Do not send a delivery report.", ReceiptTypeToString(0));
  // 5 sets bits 1 and 4. The first sentence keeps its full stop, hence the "., " at the join.
  EXPECT_EQ(L"Send a delivery report through Simple Mail Transport Protocol (SMTP) mail., Display a delivery "
            L"report in a message box on the display of a specific computer. This is not supported in Windows "
            L"Vista.",
            ReceiptTypeToString(5));
  // 2 is not zero and has no row, so neither the sentence for 0 nor a flag's sentence appears.
  EXPECT_EQ(L"", ReceiptTypeToString(2));

  EXPECT_EQ(L"The job is an outbound job.", JobTypeToString(0));
  EXPECT_EQ(L"The incoming job has been received, and is now in routing mode (modem is not used).",
            JobTypeToString(2));
  EXPECT_EQ(L"", JobTypeToString(3));
}

// 0x7F sets the bits of all seven rows. 0x80 has no row and 0x100 lies outside the low byte, so
// both print nothing; 0x111 therefore prints only the lines of 0x01 and 0x10.
TEST(StatusVocabularyTest, AvailableOperationsPrintOneLinePerLowFlag) {
  struct Case {
    long lOperations;
    const char* szExpected;
  } cases[] = {
      {0x7F,
       "\n      the job's Tagged Image File Format (TIFF) image can be retrieved"
       "\n      the job can be paused"
       "\n      the job can be resumed"
       "\n      the job can be restarted"
       "\n      the job can be deleted"
       "\n      the job's recipient information can be retrieved"
       "\n      the job's sender information can be retrieved"},
      {0x80, ""},
      {0x100, ""},
      {0x111, "\n      the job's Tagged Image File Format (TIFF) image can be retrieved\n      the job can be deleted"},
  };
  for (const Case& c : cases) {
    // PrintAvailableOperations takes no stream, so its text must reach this one through the
    // CMyFile built on it. A new pair for each case keeps earlier output out of the comparison.
    std::ostringstream console;
    CMyFile transcript(nullptr, console);
    PrintAvailableOperations(c.lOperations);
    EXPECT_EQ(c.szExpected, console.str()) << c.lOperations;
  }
}

}  // namespace

namespace {

class ExtendedStatusOfJobTest : public ::testing::Test {
 protected:
  void SetUp() override { m_sipServer->Connect(L""); }

  // Must stay declared before m_sipServer, whose initializer calls it. Members are destroyed in
  // reverse order, so the server pointer is also released before the fake goes away.
  CFakeFaxService m_fake;
  IFaxServerPtr m_sipServer = m_fake.NewServer();
};

TEST_F(ExtendedStatusOfJobTest, CodesWithoutASentenceShowTheServicesOwnText) {
  CFakeOutgoingJobData& unknown = m_fake.AddOutboxJob(L"a1");
  // 20 has no sentence in the table, so the job's own text has to be used.
  unknown.ExtendedStatusCode = 20;
  unknown.ExtendedStatus = L"The line is being tested.";
  CFakeOutgoingJobData& none = m_fake.AddOutboxJob(L"a2");
  none.ExtendedStatusCode = fjesNONE;
  // This text would show up in the result if the job's own text were ever preferred to the table.
  none.ExtendedStatus = L"never read";
  IFaxOutgoingQueuePtr sipOutbox = m_sipServer->GetFolders()->GetOutgoingQueue();

  EXPECT_EQ(L"The line is being tested.", ExtendedStatusOfJob(sipOutbox->GetJob(L"a1")));
  EXPECT_EQ(L"No extended status value.", ExtendedStatusOfJob(sipOutbox->GetJob(L"a2")));
  // The single read belongs to job a1; a2 was answered from the table without touching the
  // property.
  EXPECT_EQ(1, m_fake.CountCalls("IFaxOutgoingJob.get_ExtendedStatus"));
}

TEST_F(ExtendedStatusOfJobTest, IncomingJobAndEventStatusForms) {
  CFakeIncomingJobData& job = m_fake.AddIncomingJob(L"b1");
  // -1 has no sentence, which forces the read of the second property. That one answers null, and
  // the result is expected to be an empty text.
  job.ExtendedStatusCode = -1;
  m_fake.ReturnNull("IFaxIncomingJob.get_ExtendedStatus");
  EXPECT_EQ(L"", ExtendedStatusOfJob(m_sipServer->GetFolders()->GetIncomingQueue()->GetJob(L"b1")));

  CFakeFaxJobStatusData data;
  data.ExtendedStatusCode = fjesRECEIVING;
  // With false the smart pointer takes over the new object's reference instead of adding another.
  IFaxJobStatusPtr sipStatus(new CFakeFaxJobStatus(&m_fake, L"b1", data), false);
  EXPECT_EQ(L"The device is receiving a fax.", ExtendedStatusOfJob(sipStatus));
}

TEST_F(ExtendedStatusOfJobTest, NullJobIsAPointerError) {
  // The unary plus turns each lambda into a plain function pointer. Without it the two would have
  // different types and could not share one list.
  for (auto read : {+[] { ExtendedStatusOfJob(IFaxOutgoingJobPtr()); },
                    +[] { ExtendedStatusOfJob(IFaxIncomingJobPtr()); }}) {
    try {
      read();
      // Reached only if the read returns without throwing.
      ADD_FAILURE() << "no error";
    } catch (const _com_error& error) {
      EXPECT_EQ(E_POINTER, error.Error());
    }
  }
}

}  // namespace
