// CFakeFaxWorld: the fax object contract suite's hold on the in-process fake.
// It makes "FaxComEx.FaxServer" and "FaxComEx.FaxDocument" the fake's
// classes, gives the fake what a new faxsvc has (its two modems), puts faxes
// straight into the fake's folders and programs one-call faults. Its twin
// for the fax proxies on a real service is CFaxsvcWorld.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/fake/fake_fax_registration.h"
#include "platform/fake/fake_fax_service.h"
#include "platform/fake/fake_fax_traffic.h"

class CFakeFaxWorld {
 public:
  static constexpr const char* kName = "Fake";

  /// Registers the classes and has the fake post the events the service
  /// sends; it cannot fail, as the service world's can.
  bool Start(std::string* pstrError);

  /// A file to submit as the body of a fax.
  std::wstring BodyPath() const;
  /// Keeps what is submitted in the Outbox: no modem may send any more, as
  /// on the service.
  void HoldOutbox();

  /// Each puts one fax into its folder, behind the ones there, and returns
  /// its ID. Incoming jobs and Inbox messages come from TSID 12 to the
  /// second modem, then the first, with the events of a reception.
  std::wstring AddOutboxJob();
  std::wstring AddSentItem();
  std::wstring AddIncomingJob();
  std::wstring AddInboxMessage();

  /// Sends what the Outbox holds, as a service does by itself: each job to a
  /// remote machine that receives it.
  void SendOutbox();

  /// The next call of member ("IFaxOutgoingQueue.GetJob"; a property by its
  /// name without get_/put_) fails with hr and the description; with strId,
  /// only the next call for that job or message (or lookup of it).
  void Fail(const std::string& strMember, HRESULT hr, const std::wstring& strDescription,
            const std::wstring& strId = {});
  /// The next call of member succeeds with a null result and does nothing.
  void ReturnNull(const std::string& strMember);
  /// The next call of member does nothing and returns S_FALSE.
  void ReturnFalse(const std::string& strMember);

 private:
  CFakeFaxService m_fake;
  CFakeFaxTraffic m_traffic{m_fake};
  /// Incoming jobs held so far; each takes a modem, as on the service.
  int m_nReceptions = 0;
  std::unique_ptr<CFakeFaxRegistration> m_pRegistration;
};
