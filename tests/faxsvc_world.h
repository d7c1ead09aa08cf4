// CFaxsvcWorld: the fax object contract suite's hold on the fax proxies
// and a real faxsvc of their own, on a private socket and state directory.
// It makes "FaxComEx.FaxServer" and "FaxComEx.FaxDocument" the client
// objects, and puts faxes into the folders the way they get there: through a
// connection of its own that submits, and `faxsvc call` for receptions,
// waiting for the service's events, never by sleeping. Faults are `faxsvc
// fault` rules. The same members as CFakeFaxWorld.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "service_protocol/service_link.h"
#include "faxsvc_process.h"
#include "platform/com/hresult.h"
#include "platform/fake/fake_environment.h"

class CFaxsvcWorld {
 public:
  static constexpr const char* kName = "Faxsvc";

  CFaxsvcWorld() = default;
  ~CFaxsvcWorld();
  CFaxsvcWorld(const CFaxsvcWorld&) = delete;
  CFaxsvcWorld& operator=(const CFaxsvcWorld&) = delete;

  /// Starts the service and registers the classes; false with *pstrError.
  bool Start(std::string* pstrError);

  /// A file to submit as the body of a fax: the sample fax image.
  std::wstring BodyPath() const;
  /// Keeps what is submitted in the Outbox: no modem may send any more, so
  /// AddSentItem cannot work after it.
  void HoldOutbox();

  /// Each puts one fax into its folder and returns its ID (empty, with a
  /// test failure, when the service did not do it). An Outbox job waits for
  /// a time far ahead; an Incoming job is held at its first page, so a test
  /// has at most two (one per modem).
  std::wstring AddOutboxJob();
  std::wstring AddSentItem();
  std::wstring AddIncomingJob();
  std::wstring AddInboxMessage();
  /// The service sends what its Outbox holds by itself.
  void SendOutbox() {}

  /// As CFakeFaxWorld's: one-call `faxsvc fault` rules.
  void Fail(const std::string& strMember, HRESULT hr, const std::wstring& strDescription,
            const std::wstring& strId = {});
  void ReturnNull(const std::string& strMember);
  void ReturnFalse(const std::string& strMember);

 private:
  /// Runs a faxsvc control command; its output, or a test failure.
  std::string Control(std::vector<std::string> words, service_protocol::CValue file = {});
  /// Submits the sample to strNumber through the world's connection; the job
  /// IDs. bLater schedules it for a time far ahead.
  std::vector<std::string> Submit(const std::string& strNumber, bool bLater);
  /// The first event (queued or still to come) that satisfies accept.
  bool WaitForEvent(const std::function<bool(const service_protocol::CEvent&)>& accept,
                    service_protocol::CEvent* pEvent = nullptr);

  CFaxsvcProcess m_service;
  std::unique_ptr<CScopedEnvironment> m_pEnvironment;
  /// The world's own connection, listening to both queues.
  service_protocol::CServiceLink m_link;
  bool m_bRegistered = false;
  /// Incoming jobs held so far; each takes a modem.
  int m_nHeldReceptions = 0;
};
