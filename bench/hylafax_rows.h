// HylaFAX side by side: its faxq and hfaxd on loopback with no modem, in a
// spool of their own, so that the jobs sendfax submits stay queued, and
// faxstat -s of 1,000 of them in turns with zentar's status and report of
// 1,000 held Outbox IDs.
#pragma once

#include <string>
#include <vector>

#include "program_runs.h"

namespace faxsvc {
namespace bench {

/// The rows (not measured where HylaFAX is not installed), and where zentar's time goes.
void HylaFaxRows(std::vector<CRow>& rows, const std::string& strZentar, const std::string& strSample,
                 const std::string& strWork, std::vector<long>& zentarPeaks);

}  // namespace bench
}  // namespace faxsvc
