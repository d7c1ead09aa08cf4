// The Incoming queue: the receptions under way on the local devices, and
// the received faxes until they are routed to the Inbox.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "service_protocol/fax_codes.h"
#include "faxsvc/line/virtual_line.h"
#include "faxsvc/records/fax_device.h"
#include "faxsvc/records/fax_job.h"
#include "faxsvc/service/job_records.h"
#include "faxsvc/service/service_events.h"
#include "faxsvc/store/fax_store.h"
#include "faxsvc/time/clock.h"
#include "faxsvc/time/service_timing.h"

namespace faxsvc {

using namespace service_protocol;

class CIncomingQueue {
 public:
  CIncomingQueue(CFaxStore& store, CClock& clock, CVirtualLine& line, const CDeviceList& devices,
                 const CServiceTiming& timing, CJobRecords& records, CServiceEvents& events);
  /// Forgets its timers, which point here.
  ~CIncomingQueue() { Clear(); }
  CIncomingQueue(const CIncomingQueue&) = delete;
  CIncomingQueue& operator=(const CIncomingQueue&) = delete;

  /// Reads the queue at the start: a reception a crash cut off ends as
  /// failed, a received fax goes on to the Inbox, a cancel is finished.
  bool Recover(std::string& strError);

  const CFaxJob* Find(uint64_t nId) const;
  std::vector<CFaxJob> Jobs() const;
  size_t Size() const { return m_entries.size(); }
  CResult Cancel(uint64_t nId);
  /// Forgets every job without telling anybody (the service ends or is reset).
  void Clear();

  // What the line tells of a reception.
  /// A local device answered; returns the file the received image is written to.
  std::string OnStarted(const CReception& reception);
  void OnIdentified(uint64_t nCallId, const std::string& strTSID);
  void OnPage(uint64_t nCallId, int nPage, int nPagesDone);
  void OnEnded(uint64_t nCallId, const CReceptionResult& result);

 private:
  struct CEntry {
    CFaxJob job;
    uint64_t nCallId = 0;
    std::string strTempImage;
    CClock::TimerId nRouteTimer = 0;
  };

  CEntry* FindByCall(uint64_t nCallId);
  void ScheduleRoute(CEntry& entry);
  void Route(uint64_t nId);
  void Remove(uint64_t nId);

  CFaxStore& m_store;
  CClock& m_clock;
  CVirtualLine& m_line;
  const CDeviceList& m_devices;
  const CServiceTiming& m_timing;
  CJobRecords& m_records;
  CServiceEvents& m_events;
  std::map<uint64_t, CEntry> m_entries;
};

}  // namespace faxsvc
