// SQL on a service's store from a test, beside the store's own code: to plant
// what another build or a damaged disk would leave, and to read what the
// store wrote. The store must be closed, or not be writing, meanwhile.
#pragma once

#include <cstdint>
#include <string>

/// Runs strSql on the store database strDb; the first column of the rows it
/// gives, each ending in ';' (NULL as "NULL"). A failure fails the test.
std::string RunStoreSql(const std::string& strDb, const std::string& strSql);

/// From now on the store database strDb counts the rows written into its
/// device table (by a trigger); DeviceRowsWritten reads the count, -1 when
/// none is kept.
void CountDeviceRowsWritten(const std::string& strDb);
int64_t DeviceRowsWritten(const std::string& strDb);
