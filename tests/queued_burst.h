// Test support for device changes made while a real faxsvc works through a
// burst of queued faxes: a short fax image that keeps each call brief, a
// listener that tells when the Outbox has been worked off, and a run's
// output without the waits for busy devices, which device was busy and for
// which job being the line's business and not the run's.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fax_event_recorder.h"
#include "faxsvc_process.h"
#include "platform/fake/fake_environment.h"

/// One short page, so that a hundred calls take a few seconds at full speed.
bool WriteShortFax(const std::string& strPath, std::string& strError);

/// strOutput without each wait for a busy device: its two opening lines and
/// the event lines it printed up to its end. nWaits counts the waits. False,
/// with strError, when a wait holds another line or no event that ends it
/// (an Outbox or Incoming job removed, or an Outbox job retrying or out of retries).
bool WithoutBusyWaits(const std::string& strOutput, std::string& strRest, int& nWaits, std::string& strError);

/// Hears the Outbox of the service from the test's own process.
class COutboxListener {
 public:
  explicit COutboxListener(const CFaxsvcProcess& service);
  ~COutboxListener();
  COutboxListener(const COutboxListener&) = delete;
  COutboxListener& operator=(const COutboxListener&) = delete;

  bool IsListening() const { return m_sipServer != nullptr; }
  /// The fax server object that listens.
  IFaxServerPtr Server() const { return m_sipServer; }
  const std::vector<CEventRecord>& Events() const { return m_pSink->Events(); }
  /// Waits until nJobs jobs have left the Outbox; false when they do not
  /// within the time.
  bool WaitForRemovals(size_t nJobs, int nTimeoutMs = 60000);

 private:
  std::unique_ptr<CScopedEnvironment> m_pEnvironment;
  CRecordingSink* m_pSink = nullptr;
  IFaxServerPtr m_sipServer;
};
