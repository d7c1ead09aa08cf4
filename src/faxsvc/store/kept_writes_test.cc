// A batch whose commit the database refuses (here: another connection holds
// its write lock, as a full disk refuses it in the end-to-end tests) keeps
// its writes with their values, and the next batch makes each kind of them
// again, in order.
#include "faxsvc/store/kept_writes.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "faxsvc/store/fax_store.h"
#include "process_runner.h"

namespace faxsvc {
namespace {

CFaxDevice Device(int32_t nId, const std::string& strName) {
  CFaxDevice device;
  device.m_nId = nId;
  device.m_strName = strName;
  device.m_strLine = std::to_string(nId);
  return device;
}

TEST(KeptWritesTest, ARefusedBatchIsMadeAgainByTheNextOneWithEveryValue) {
  CTempDir dir;
  const std::string& strDir = dir.Path();
  CFaxStore store;
  ASSERT_TRUE(store.Open(strDir)) << store.Error();
  ASSERT_TRUE(store.Devices().SaveAll({Device(201, "A"), Device(202, "B")})) << store.Error();
  // Saved before the batch, so that the batch has a committed row to delete.
  CFaxJob old;
  old.m_nId = 7;
  ASSERT_TRUE(store.Jobs().Save(old)) << store.Error();

  CFaxJob job;
  // An ID that needs more than 32 bits, yet stays below 2^63.
  job.m_nId = uint64_t{1} << 60;
  job.m_eFolder = EFolder::kInbox;
  job.m_nStatus = 0x20;
  // The zero byte is added as a char of its own; inside the literal it would end the text there.
  job.m_strNote = std::string("it's \"quoted\"\n") + '\0' + "and after a zero byte";
  job.m_strSender[kSenderCompany] = "Firma GmbH";
  job.m_nTransmissionEndMs = -5;
  job.m_bGroupBroadcastReceipts = true;
  CFaxDevice changed = Device(201, "A");
  changed.m_nRings = 9;
  changed.m_bSendEnabled = false;

  sqlite3* pOther = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open((strDir + "/faxsvc.db").c_str(), &pOther));
  // IMMEDIATE takes the write lock at once, without a write by this connection.
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(pOther, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
  store.Groups().OpenBatch();
  // These calls succeed although the database is locked: the writes are kept, and the refusal
  // shows only at CommitBatch. They cover a new row, a changed row, deletions in two tables and a
  // setting.
  EXPECT_TRUE(store.Jobs().Save(job));
  EXPECT_TRUE(store.Devices().Save(changed));
  EXPECT_TRUE(store.Devices().Save(Device(203, "C")));
  EXPECT_TRUE(store.Devices().Delete(202));
  EXPECT_TRUE(store.Settings().SaveNextId(77));
  EXPECT_TRUE(store.Jobs().Delete(old.m_nId));
  EXPECT_FALSE(store.Groups().CommitBatch());
  EXPECT_TRUE(store.Groups().HasUnwritten());
  // The lock has to go before the next batch can commit.
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(pOther, "ROLLBACK", nullptr, nullptr, nullptr));
  sqlite3_close(pOther);
  CFaxJob read;
  // Starts as true, so the false below must come from Load.
  bool bFound = true;
  ASSERT_TRUE(store.Jobs().Load(EFolder::kInbox, job.m_nId, read, bFound)) << store.Error();
  EXPECT_FALSE(bFound) << "reads see what was committed";

  // Nothing new is written in this batch, so what it commits can only be the writes that waited.
  store.Groups().OpenBatch();
  ASSERT_TRUE(store.Groups().CommitBatch()) << store.Error();
  EXPECT_FALSE(store.Groups().HasUnwritten());
  // Closed and opened again, so the values below are read from the database file and not from
  // anything the store still held.
  store.Close();
  ASSERT_TRUE(store.Open(strDir)) << store.Error();
  ASSERT_TRUE(store.Jobs().Load(EFolder::kInbox, job.m_nId, read, bFound)) << store.Error();
  ASSERT_TRUE(bFound);
  EXPECT_EQ(job.m_strNote, read.m_strNote) << "a text with a zero byte, whole";
  EXPECT_EQ(job, read);
  ASSERT_TRUE(store.Jobs().Load(EFolder::kOutbox, old.m_nId, read, bFound)) << store.Error();
  EXPECT_FALSE(bFound);
  std::vector<CFaxDevice> devices;
  ASSERT_TRUE(store.Devices().Load(devices)) << store.Error();
  // Of 201 and 202, the batch deleted 202 and added 203, which leaves 201 with its changed fields
  // and 203.
  ASSERT_EQ(2u, devices.size());
  EXPECT_EQ("A", devices[0].m_strName);
  EXPECT_EQ(9, devices[0].m_nRings);
  EXPECT_FALSE(devices[0].m_bSendEnabled);
  EXPECT_EQ("C", devices[1].m_strName);
  CStoreSettings settings;
  ASSERT_TRUE(store.Settings().Load(settings)) << store.Error();
  EXPECT_EQ(77u, settings.m_nNextId);
  store.Close();
}

}  // namespace
}  // namespace faxsvc
