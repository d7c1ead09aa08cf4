// What the tests of faxes over SIP share: waiting for a service's status to
// tell something, running zentar against a service, a 1-page image, and
// the check that a fax arrived whole with both station IDs.
#pragma once

#include <string>
#include <vector>

#include "faxsvc_process.h"
#include "process_runner.h"

/// Polls the service's status until it holds the text (every 50 ms, at most nLimitMs).
bool StatusShows(const CFaxsvcProcess& service, const std::string& strText, int nLimitMs);

/// zentar with the arguments against the service, in the directory, in the C locale.
ProcessResult RunZentar(const CFaxsvcProcess& service, const std::string& strWorkDir,
                        const std::vector<std::string>& args);

/// Writes the sample's first page (200 rows) to strPath; false with strError.
bool WriteOnePageImage(const std::string& strPath, std::string& strError);

/// Sends the image from the sender's modem to the number and checks, with
/// gtest's expectations, that it arrives in the receiver's Inbox as zentar
/// reports it: one completed message of 1 page with the CSID, TSID and
/// caller ID, pixel for pixel the image, and the call gone on both sides.
/// While the call runs, each side's status shows its text (its dialog,
/// media and packets; the receiver's is not looked for when empty).
/// The second half of ExpectFaxArrives, for a fax already sent: it arrives
/// whole, with the station IDs, and the call is gone on both sides.
void ExpectFaxInInbox(const CFaxsvcProcess& sender, const CFaxsvcProcess& receiver, const std::string& strWorkDir,
                      const std::string& strImage, const std::string& strStationIds);

void ExpectFaxArrives(const CFaxsvcProcess& sender, const CFaxsvcProcess& receiver, const std::string& strWorkDir,
                      const std::string& strImage, const std::string& strNumber, const std::string& strStationIds,
                      const std::string& strSenderDuring, const std::string& strReceiverDuring);
