/*
 * Builds the parts of the fax service around one store and one clock and connects them. Events of
 * the line pass through a small listener to the incoming queue, the device list, the Outbox and
 * the records. Start brings the stored state back in a fixed order and stops at the first step
 * that fails. Reset and the destructor both hang up all calls before they clear the queues, so no
 * call is left that belongs to a cleared job.
 */
#include "faxsvc/service/fax_service.h"

#include <vector>

#include "faxsvc/service/service_log.h"

namespace faxsvc {

// Receives the line's events and hands each to the part that deals with it. It keeps no state
// beyond the reference to the service.
class CFaxService::CLineEvents : public ILineListener {
 public:
  explicit CLineEvents(CFaxService& service) : m_service(service) {}
  // The string OnStarted returns is the answer to the line, so it must be passed back.
  std::string OnReceptionStarted(const CReception& reception) override {
    return m_service.m_incoming.OnStarted(reception);
  }
  void OnReceptionIdentified(uint64_t nCallId, const std::string& strTSID) override {
    m_service.m_incoming.OnIdentified(nCallId, strTSID);
  }
  void OnReceptionPage(uint64_t nCallId, int nPage, int nPagesDone) override {
    m_service.m_incoming.OnPage(nCallId, nPage, nPagesDone);
  }
  void OnReceptionEnded(uint64_t nCallId, const CReceptionResult& result) override {
    m_service.m_incoming.OnEnded(nCallId, result);
  }
  void OnDeviceFree() override {
    // Saved settings must be in force before the Outbox looks for a device. In the other order a
    // queued fax could start on a device that a client has just switched off for sending.
    m_service.m_devices.ApplyDeferred();
    m_service.m_outbox.Kick();
  }
  // The line brackets its work with these two calls, and the records are told of both ends.
  void BeginStep() override { m_service.m_records.BeginStep(); }
  void EndStep() override { m_service.m_records.EndStep(); }

 private:
  CFaxService& m_service;
};

// The listener takes a reference to this object and uses nothing of it while being built. The
// timing is kept twice: one copy is the current one, the other is what Reset returns to.
CFaxService::CFaxService(CFaxStore& store, CClock& clock, const CServiceTiming& timing)
    : m_store(store),
      m_timing(timing),
      m_initialTiming(timing),
      m_records(store, clock),
      m_pLineEvents(std::make_unique<CLineEvents>(*this)),
      m_line(clock, m_devices, m_timing, *m_pLineEvents),
      m_outbox(store, clock, m_line, m_devices, m_timing, m_records, m_events),
      m_incoming(store, clock, m_line, m_devices, m_timing, m_records, m_events),
      m_archives(store, m_records),
      m_ptyModems(m_line, clock, store, m_devices),
      m_deviceSettings(store, m_devices, m_line, m_outbox, m_records, m_ptyModems),
      m_remoteMachines(store, m_line, m_devices, m_records),
      m_batches(store) {
  m_line.SetLogger(LogLine);
  // The clients' Outboxes taken from the one Connect delivers hold the settings of their moment.
  m_outbox.OnRetryPolicy(
      [this](int32_t nRetries, int32_t nRetryDelay) { m_faults.PublishOutboxSettings(nRetries, nRetryDelay); });
}

CFaxService::~CFaxService() {
  // Hang up without telling anybody, then forget the timers that point here.
  m_line.DropAll();
  m_outbox.Clear();
  m_incoming.Clear();
}

bool CFaxService::Start(std::string& strError) {
  CStoreSettings settings;
  std::vector<CFaxDevice> devices;
  // Settings and devices are both read before any part is started, so an unreadable store stops
  // the start here.
  if (!m_store.Settings().Load(settings) || !m_store.Devices().Load(devices)) {
    strError = m_store.Error();
    return false;
  }
  // The chain runs from left to right and ends at the first failure, whose reason is in strError.
  // The ID counter comes first, then the devices, the pty modems and the two queues. Stray images
  // are removed last, and not at all if a recovery failed.
  return m_records.Start(settings.m_nNextId, strError) && m_deviceSettings.Load(settings, std::move(devices), strError) &&
         m_ptyModems.Load(strError) &&
         m_outbox.Recover(settings, strError) && m_incoming.Recover(strError) && m_records.RemoveStrayImages(strError);
}

CResult CFaxService::CopyImage(const CFaxJob& job, int fdOut) {
  std::string strImage = job.m_strImage;
  // A snapshot taken during the reception has no image; the job may have one by now.
  if (strImage.empty() && job.m_eFolder == EFolder::kIncoming)
    if (const CFaxJob* pLive = m_incoming.Find(job.m_nId)) strImage = pLive->m_strImage;
  // If the name is still empty, the copy is refused as not complete yet.
  return m_archives.CopyImage(job.m_nId, strImage, fdOut);
}

CResult CFaxService::Reset() {
  if (CResult refused = m_records.RefuseWhileChangesWait(); !refused.Succeeded()) return refused;
  std::string strModemError;
  // Done before calls are dropped and queues cleared, so a failure here returns with those still
  // running.
  if (!m_ptyModems.Clear(strModemError)) return m_records.Failure("cannot reset the store");
  m_line.DropAll();
  m_outbox.Clear();
  m_incoming.Clear();
  m_line.ClearRules();
  m_faults.Clear();
  m_timing = m_initialTiming;
  CStoreSettings defaults;
  std::vector<CFaxDevice> devices = CDeviceList::Defaults();
  // The default devices and retry settings go to the store first. The live list and the Outbox
  // take the same values below once the store has accepted them.
  if (!m_records.Reset(devices, defaults)) return m_records.Failure("cannot reset the store");
  m_devices.Assign(devices);
  m_outbox.SetRetryPolicy(defaults.m_nRetries, defaults.m_nRetryDelay);
  return CResult::Ok();
}

}  // namespace faxsvc
