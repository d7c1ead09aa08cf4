// The queue events of the service and the connections that listen to them.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "service_protocol/protocol.h"
#include "faxsvc/records/fax_job.h"

namespace faxsvc {

using namespace service_protocol;

/// A connection that listens to queue events.
class IServiceEventSink {
 public:
  virtual ~IServiceEventSink() = default;
  virtual void OnServiceEvent(const CEvent& event) = 0;
};

class CServiceEvents {
 public:
  /// Sends the sink the events of the classes (kEventClass* flags; 0 stops them).
  void Listen(IServiceEventSink* pSink, int32_t nClasses);
  void Unlisten(IServiceEventSink* pSink) { Listen(pSink, 0); }
  /// Tells the job's change to every sink that listens to its queue.
  void Emit(EEventKind eKind, const CFaxJob& job);

 private:
  std::vector<std::pair<IServiceEventSink*, int32_t>> m_sinks;
};

}  // namespace faxsvc
