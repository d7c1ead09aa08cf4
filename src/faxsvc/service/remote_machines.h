// The virtual remote fax machines that `faxsvc call` makes call a local
// line. Nobody waits for such a call, so its end is only logged, and the
// machine's copy of the image goes with the call.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "service_protocol/fax_codes.h"
#include "service_protocol/protocol.h"
#include "faxsvc/line/virtual_line.h"
#include "faxsvc/records/fax_device.h"
#include "faxsvc/service/job_records.h"
#include "faxsvc/store/fax_store.h"

namespace faxsvc {

using namespace service_protocol;

class CRemoteMachines : public ICallObserver {
 public:
  CRemoteMachines(CFaxStore& store, CVirtualLine& line, CDeviceList& devices, CJobRecords& records)
      : m_store(store), m_line(line), m_devices(devices), m_records(records) {}
  CRemoteMachines(const CRemoteMachines&) = delete;
  CRemoteMachines& operator=(const CRemoteMachines&) = delete;

  /// A virtual remote machine with the TSID calls the local line with the
  /// image; strOutcome says which call it is, for people.
  CResult PlaceCall(const std::string& strTSID, const std::string& strCallerId, const std::string& strLine,
                    const CValue& image, std::string& strOutcome);

  // ICallObserver
  void OnCallIdentified(uint64_t nCallId, const std::string& strCSID) override;
  void OnCallPage(uint64_t, int) override {}
  void OnCallEnded(uint64_t nCallId, const CCallResult& result) override;

 private:
  CFaxStore& m_store;
  CVirtualLine& m_line;
  CDeviceList& m_devices;
  CJobRecords& m_records;
  /// By call: the image the machine sends.
  std::map<uint64_t, std::string> m_images;
};

}  // namespace faxsvc
