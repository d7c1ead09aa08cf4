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

class CFakeFaxWorld {
 public:
  static constexpr const char* kName = "Fake";

  /// Registers the classes; it cannot fail, as the service world's can.
  bool Start(std::string* pstrError);

  /// A file to submit as the body of a fax.
  std::wstring BodyPath() const;
  /// Keeps what is submitted in the Outbox: the fake never sends.
  void HoldOutbox() {}

  /// Each puts one fax into its folder, behind the ones there, and returns
  /// its ID.
  std::wstring AddOutboxJob();
  std::wstring AddSentItem();
  std::wstring AddIncomingJob();
  std::wstring AddInboxMessage();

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
  std::unique_ptr<CFakeFaxRegistration> m_pRegistration;
};
