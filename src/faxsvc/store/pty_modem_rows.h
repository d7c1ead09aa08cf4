// The pty modems of the store (line/pty_modem.h), one row each in the order
// they were added. A store written before the table came has none.
#pragma once

#include <vector>

#include "faxsvc/line/pty_modem_settings.h"
#include "faxsvc/store/store_database.h"
#include "faxsvc/store/store_records.h"
#include "faxsvc/store/write_groups.h"

namespace faxsvc {

/// The table "pty_modems": number, link and group.
const CStoreTable& PtyModemTable();

class CPtyModemRows {
 public:
  CPtyModemRows(CStoreDatabase& db, CWriteGroups& groups) : m_db(db), m_groups(groups) {}

  bool Load(std::vector<CPtyModemSettings>& modems);
  /// Replaces them all.
  bool SaveAll(const std::vector<CPtyModemSettings>& modems);

 private:
  CStoreDatabase& m_db;
  CWriteGroups& m_groups;
};

}  // namespace faxsvc
