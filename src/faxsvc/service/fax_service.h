// The fax service's logic, apart from any connection: a facade over the
// Outbox, the Incoming queue, the archives, the devices, the queue events
// and what the control commands change. Connections (server sessions) call
// in here; the store keeps what must survive.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "service_protocol/fax_codes.h"
#include "service_protocol/protocol.h"
#include "faxsvc/faults/fault_injector.h"
#include "faxsvc/line/virtual_line.h"
#include "faxsvc/records/fax_device.h"
#include "faxsvc/records/fax_job.h"
#include "faxsvc/service/archives.h"
#include "faxsvc/service/device_settings.h"
#include "faxsvc/service/incoming_queue.h"
#include "faxsvc/service/job_records.h"
#include "faxsvc/service/outbox.h"
#include "faxsvc/service/pty_modem_list.h"
#include "faxsvc/service/remote_machines.h"
#include "faxsvc/service/service_batches.h"
#include "faxsvc/service/service_events.h"
#include "faxsvc/store/fax_store.h"
#include "faxsvc/time/clock.h"
#include "faxsvc/time/service_timing.h"

namespace faxsvc {

using namespace service_protocol;

class CSipLine;

class CFaxService {
 public:
  CFaxService(CFaxStore& store, CClock& clock, const CServiceTiming& timing);
  ~CFaxService();
  CFaxService(const CFaxService&) = delete;
  CFaxService& operator=(const CFaxService&) = delete;

  /// Loads the store and recovers from a run that was cut off: a cut-off
  /// transmission is sent again, a cut-off reception ends as failed, a
  /// finished reception is routed. False with strError when the store cannot be read.
  bool Start(std::string& strError);

  CServiceEvents& Events() { return m_events; }
  COutbox& Outbox() { return m_outbox; }
  CIncomingQueue& Incoming() { return m_incoming; }
  CArchives& Archives() { return m_archives; }
  /// The devices with the settings in force and those saved.
  const CDeviceList& Devices() const { return m_devices; }
  CDeviceSettings& DeviceSettings() { return m_deviceSettings; }
  CRemoteMachines& RemoteMachines() { return m_remoteMachines; }
  /// The Class 1 modems on pseudo-terminals that fax programs drive.
  CPtyModemList& PtyModems() { return m_ptyModems; }
  CServiceBatches& Batches() { return m_batches; }

  /// Writes the image of a job or message of any folder into a regular file open for writing.
  CResult CopyImage(const CFaxJob& job, int fdOut);

  // Control.
  CVirtualLine& Line() { return m_line; }
  /// The network line of a service started with --sip (null: none).
  CSipLine* NetworkLine() { return m_pNetworkLine; }
  void SetNetworkLine(CSipLine* pLine) { m_pNetworkLine = pLine; }
  CFaultInjector& Faults() { return m_faults; }
  const CServiceTiming& Timing() const { return m_timing; }
  void SetTiming(const CServiceTiming& timing) { m_timing = timing; }
  /// Back to the state of a new service: default devices and settings, empty
  /// folders, no rules, no faults, the timing the service started with. IDs
  /// keep counting up.
  CResult Reset();
  /// What `faxsvc stop` does (the daemon sets it); false when nothing can stop the service.
  void SetStopHandler(std::function<void()> stop) { m_stop = std::move(stop); }
  bool RequestStop() {
    if (!m_stop) return false;
    m_stop();
    return true;
  }

 private:
  /// What the line tells the service, passed on to the queues and the devices.
  class CLineEvents;

  CFaxStore& m_store;
  CServiceTiming m_timing;
  const CServiceTiming m_initialTiming;
  CServiceEvents m_events;
  CJobRecords m_records;
  CDeviceList m_devices;
  std::unique_ptr<CLineEvents> m_pLineEvents;
  CVirtualLine m_line;
  CSipLine* m_pNetworkLine = nullptr;
  COutbox m_outbox;
  CIncomingQueue m_incoming;
  CArchives m_archives;
  /// After the line: they leave it before it goes.
  CPtyModemList m_ptyModems;
  CDeviceSettings m_deviceSettings;
  CRemoteMachines m_remoteMachines;
  CServiceBatches m_batches;
  CFaultInjector m_faults;
  std::function<void()> m_stop;
};

}  // namespace faxsvc
