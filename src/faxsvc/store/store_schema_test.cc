// Stores written by earlier builds, made here with the SQL those builds ran:
// the store brings them to its own columns, or refuses them by name.
#include "faxsvc/store/store_schema.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "service_protocol/fax_codes.h"
#include "faxsvc/store/fax_store.h"
#include "process_runner.h"
#include "store_sql.h"

namespace faxsvc {

using namespace service_protocol;
namespace {

// The settings, devices and jobs of a store as a build wrote it before the
// rows of the receive rings (devices), the priority, the routing information
// and the sender's ZIP code (jobs) were in their lists, and before the table
// of the pty modems.
const char kEarlierLayout[] =
    "CREATE TABLE settings(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
    "CREATE TABLE devices(id INTEGER PRIMARY KEY, position INTEGER NOT NULL, name TEXT, line TEXT, tsid TEXT, "
    "csid TEXT, description TEXT, receive_mode INTEGER, send_enabled INTEGER);"
    "CREATE TABLE jobs(id INTEGER PRIMARY KEY, folder INTEGER NOT NULL, status INTEGER, ext_code INTEGER, "
    "ext_text TEXT, job_type INTEGER, recipient_number TEXT, recipient_name TEXT, document_name TEXT, subject TEXT, "
    "note TEXT, receipt_address TEXT, submission_id INTEGER, pages INTEGER, size INTEGER, current_page INTEGER, "
    "retries INTEGER, receipt_type INTEGER, device_id INTEGER, device_name TEXT, original_scheduled_ms INTEGER, "
    "submission_ms INTEGER, scheduled_ms INTEGER, transmission_start_ms INTEGER, transmission_end_ms INTEGER, "
    "csid TEXT, tsid TEXT, caller_id TEXT, group_broadcast_receipts INTEGER, image TEXT, sender_BillingCode TEXT, "
    "sender_City TEXT, sender_Company TEXT, sender_Country TEXT, sender_Department TEXT, sender_Email TEXT, "
    "sender_FaxNumber TEXT, sender_HomePhone TEXT, sender_Name TEXT, sender_TSID TEXT, sender_OfficePhone TEXT, "
    "sender_OfficeLocation TEXT, sender_State TEXT, sender_StreetAddress TEXT, sender_Title TEXT);"
    "CREATE INDEX jobs_by_folder ON jobs(folder, id);"
    "CREATE INDEX jobs_by_image ON jobs(image);"
    "CREATE TABLE pending_images(name TEXT PRIMARY KEY, data BLOB, link_of TEXT, grp INTEGER NOT NULL);"
    "INSERT INTO settings VALUES('schema_version', 2), ('next_id', 4096), ('retries', 5), ('devices_saved', 1);"
    "INSERT INTO devices VALUES(65537, 1, 'Modem A', '201', 'TSID A', 'CSID A', 'first', 2, 0);"
    "INSERT INTO devices VALUES(65538, 2, 'Modem B', '202', 'TSID B', 'CSID B', 'second', 0, 1);"
    "INSERT INTO jobs(id, folder, status, ext_code, job_type, recipient_number, document_name, submission_id, pages, "
    "size, retries, device_id, device_name, submission_ms, csid, tsid, image, sender_Name, sender_Title) "
    "VALUES(4097, 2, 8, 16777221, 2, '555', 'report.tif', 4096, 3, 1234, 1, 65537, 'Modem A', 1700000000000, "
    "'far', 'near', '1000.tif', 'Ann', 'Dr.');";

// Each test works on a store file in a temporary directory of its own. Sql reaches that file apart
// from CFaxStore, so a test can lay out or alter a store before Open sees it and look at the rows
// left behind once the store is closed.
class StoreSchemaTest : public ::testing::Test {
 protected:
  // Also called by hand between the cases of a test: emplace destroys a directory still held
  // before it makes the next one, and m_strDir must be taken again because the path changes with
  // it.
  void SetUp() override {
    m_dir.emplace();
    m_strDir = m_dir->Path();
  }
  void TearDown() override { m_dir.reset(); }

  // Runs SQL on the closed store; the first column of its rows, each ending in ';'.
  std::string Sql(const std::string& strSql) { return RunStoreSql(m_strDir + "/faxsvc.db", strSql); }
  // Eight lower-case digits with leading zeros, the form VersionText gives the columns. It is
  // built here a second time so that the expected messages don't lean on the function under test.
  static std::string Hex(uint32_t n) {
    char sz[16];
    std::snprintf(sz, sizeof sz, "%08x", n);
    return sz;
  }

  // Optional so that the directory can be replaced within one test; m_strDir names an existing
  // directory only while this holds a value.
  std::optional<CTempDir> m_dir;
  std::string m_strDir;
};

// The layout records generation 2 but no schema_columns, so Prepare can't return early. It creates
// the missing pty_modems table, finds every held column known, adds the lacking ones by ALTER
// TABLE and then records the columns' hash.
TEST_F(StoreSchemaTest, AStoreOfAnEarlierListOpensWithTheNewColumnsAtTheirFieldsDefaults) {
  Sql(kEarlierLayout);
  CFaxStore store;
  ASSERT_TRUE(store.Open(m_strDir)) << store.Error();

  // Starts from a fresh record and sets only what the INSERT gave. Columns the INSERT left NULL,
  // and those added on opening, must therefore read back as the fields' initial values for the
  // comparison to hold.
  CFaxJob expected;
  expected.m_nId = 4097;
  expected.m_eFolder = EFolder::kSentItems;
  expected.m_nStatus = 8;
  expected.m_nExtendedStatusCode = 16777221;
  expected.m_nJobType = 2;
  expected.m_strRecipientNumber = "555";
  expected.m_strDocumentName = "report.tif";
  expected.m_nSubmissionId = 4096;
  expected.m_nPages = 3;
  expected.m_nSize = 1234;
  expected.m_nRetries = 1;
  expected.m_nDeviceId = 65537;
  expected.m_strDeviceName = "Modem A";
  expected.m_nSubmissionTimeMs = 1700000000000;
  expected.m_strCSID = "far";
  expected.m_strTSID = "near";
  expected.m_strImage = "1000.tif";
  expected.m_strSender[kSenderName] = "Ann";
  expected.m_strSender[kSenderTitle] = "Dr.";
  // The priority the store never had is the field's default, as for a new job.
  ASSERT_EQ(1, expected.m_nPriority);
  CFaxJob job;
  bool bFound = false;
  ASSERT_TRUE(store.Jobs().Load(EFolder::kSentItems, 4097, job, bFound)) << store.Error();
  ASSERT_TRUE(bFound);
  EXPECT_EQ(expected, job);
  std::vector<CFaxJob> listed;
  // The added priority has to arrive through the listing's read as well, not only through the load
  // of a single job.
  ASSERT_TRUE(store.Jobs().LoadAfter(EFolder::kSentItems, 0, 10, listed, true)) << store.Error();
  ASSERT_EQ(1u, listed.size());
  EXPECT_EQ(1, listed[0].m_nPriority);
  EXPECT_EQ("report.tif", listed[0].m_strDocumentName);

  std::vector<CFaxDevice> devices;
  ASSERT_TRUE(store.Devices().Load(devices)) << store.Error();
  ASSERT_EQ(2u, devices.size());
  EXPECT_EQ("Modem A", devices[0].m_strName);
  EXPECT_EQ(kReceiveManual, devices[0].m_nReceiveMode);
  EXPECT_FALSE(devices[0].m_bSendEnabled);
  // The old table has no such column: the 2 comes from the DEFAULT in the added column's
  // definition, which SQLite applies to rows already there.
  EXPECT_EQ(2, devices[0].m_nRings) << "the rings before answer a new device has";
  EXPECT_EQ("Modem B", devices[1].m_strName);
  CStoreSettings settings;
  ASSERT_TRUE(store.Settings().Load(settings)) << store.Error();
  // Taken as the settings row holds it, although a job with the higher id 4097 exists.
  EXPECT_EQ(4096u, settings.m_nNextId);
  EXPECT_EQ(5, settings.m_nRetries);
  // Filled beforehand, so that an empty result shows Load replaces what the vector held.
  std::vector<CPtyModemSettings> modems = {{"999", "/old", "old"}};
  ASSERT_TRUE(store.PtyModems().Load(modems)) << store.Error();
  EXPECT_TRUE(modems.empty()) << "a store without the table has no pty modems";

  // The columns added take what the fields hold.
  job.m_nPriority = 2;
  job.m_strRoutingInformation = "routed";
  job.m_strSender[kSenderZipCode] = "10115";
  ASSERT_TRUE(store.Jobs().Save(job)) << store.Error();
  devices[1].m_nRings = 7;
  ASSERT_TRUE(store.Devices().Save(devices[1])) << store.Error();
  // The higher number comes first on purpose: rows read back sorted by number would be 120, 301
  // and fail the last comparison.
  const std::vector<CPtyModemSettings> added = {{"301", "/run/fax/ttyFAX301", ""}, {"120", "/run/fax/a", "dialout"}};
  ASSERT_TRUE(store.PtyModems().SaveAll(added)) << store.Error();
  store.Close();
  // Descending order puts schema_version before schema_columns, so the text is the generation,
  // then the hash in decimal.
  EXPECT_EQ("2;" + std::to_string(CStoreSchema::ColumnsVersion()) + ";",
            Sql("SELECT value FROM settings WHERE key IN ('schema_version', 'schema_columns') ORDER BY key DESC"));
  // Both recorded parts now match, so this Open takes Prepare's early return and alters no table.
  ASSERT_TRUE(store.Open(m_strDir)) << store.Error();
  CFaxJob reread;
  ASSERT_TRUE(store.Jobs().Load(EFolder::kSentItems, 4097, reread, bFound)) << store.Error();
  EXPECT_EQ(job, reread);
  ASSERT_TRUE(store.Devices().Load(devices)) << store.Error();
  ASSERT_EQ(2u, devices.size());
  EXPECT_EQ(7, devices[1].m_nRings);
  ASSERT_TRUE(store.PtyModems().Load(modems)) << store.Error();
  EXPECT_EQ(added, modems) << "in the order they were added, not by number";
}

// What an earlier build cannot have written, but a later one may have: a
// column this service would not read. The store is left as it is.
TEST_F(StoreSchemaTest, AStoreWithAColumnThisServiceDoesNotKnowIsRefusedNamingBothVersions) {
  const std::string strOurs = "2 (columns " + Hex(CStoreSchema::ColumnsVersion()) + ")";
  const struct {
    const char* pszName;
    const char* pszSql;
    std::string strError;  // after "the store DIR/faxsvc.db has schema version "
  } cases[] = {
      {"a later build's sender property",
       "ALTER TABLE jobs ADD COLUMN sender_Pager TEXT DEFAULT '';"
       "UPDATE settings SET value = 305441741 WHERE key = 'schema_columns'",
       "2 (columns 1234abcd); this service reads version " + strOurs +
           " and does not know its column jobs.sender_Pager TEXT"},
      {"a device column of another type, in a store that recorded no columns",
       "DROP TABLE devices;"
       "CREATE TABLE devices(id INTEGER PRIMARY KEY, position INTEGER NOT NULL, name TEXT, line TEXT, tsid TEXT, "
       "csid TEXT, description TEXT, receive_mode INTEGER, send_enabled INTEGER, rings TEXT);"
       "DELETE FROM settings WHERE key = 'schema_columns'",
       "2; this service reads version " + strOurs + " and does not know its column devices.rings TEXT"},
      {"a later build's pty modem column",
       "ALTER TABLE pty_modems ADD COLUMN speed INTEGER DEFAULT 0;"
       "UPDATE settings SET value = 305441741 WHERE key = 'schema_columns'",
       "2 (columns 1234abcd); this service reads version " + strOurs +
           " and does not know its column pty_modems.speed INTEGER"},
  };
  // The settings change in each case is needed: with generation and hash both matching, Prepare
  // returns before it compares columns, and the foreign column would go unnoticed. 305441741 is
  // 0x1234abcd, hence the "1234abcd" expected; a deleted row gives the bare "2".
  for (const auto& test : cases) {
    SCOPED_TRACE(test.pszName);
    // The framework calls these once per test, not per case; without them a case would open the
    // store the previous one had altered.
    TearDown();
    SetUp();
    {
      // Creates a store with the current layout and both version parts recorded; the block ends
      // its life before Sql changes the file.
      CFaxStore store;
      ASSERT_TRUE(store.Open(m_strDir)) << store.Error();
    }
    Sql(test.pszSql);
    // Taken after the case's change but before the refused Open, so that a difference later can
    // only come from Open.
    std::string strSettings = Sql("SELECT key || '=' || value FROM settings ORDER BY key");
    CFaxStore store;
    EXPECT_FALSE(store.Open(m_strDir));
    EXPECT_EQ("the store " + m_strDir + "/faxsvc.db has schema version " + test.strError, store.Error());
    // Prepare refuses before it begins the group that adds columns and saves the version, so the
    // settings must still be the same, row for row.
    EXPECT_EQ(strSettings, Sql("SELECT key || '=' || value FROM settings ORDER BY key"));
  }
}

}  // namespace
}  // namespace faxsvc
