// CFakeFaxTraffic: the life of a fax as the fax service lives it, played on
// the fake at once: a transmission from the Outbox to Sent Items, a reception
// through the Incoming queue into the Inbox, with the queue events the service
// posts on the way, in its order and with its job states. The contract suite
// holds these to the service's.
//
//   CFakeFaxTraffic traffic(fake);
//   traffic.Transmit(strJobId);            // dialing, page by page, completed, removed
//   traffic.Receive(2, L"12", 3);          // a fax from TSID 12 on the second device
#pragma once

#include <algorithm>
#include <list>
#include <string>

#include "platform/fake/fake_fax_service.h"

class CFakeFaxTraffic {
 public:
  explicit CFakeFaxTraffic(CFakeFaxService& fake) : m_fake(fake) {}

  /// Sends the Outbox job strId from the first device enabled for sending to
  /// a remote machine that answers with its number as CSID; the job ends in
  /// Sent Items. False when there is no such job or device.
  bool Transmit(const std::wstring& strId);
  /// A remote machine with strTSID calls the device at lPosition (from 1) and
  /// sends lPages pages. bComplete: the fax is received and routed into the
  /// Inbox; else the job stays in the Incoming queue as answered. The
  /// job's ID, empty when there is no such device.
  std::wstring Receive(LONG lPosition, const std::wstring& strTSID, LONG lPages, bool bComplete = true);

  /// The events of a cancel of a job of the Outbox (dispidChanged the
  /// outgoing change event) or Incoming queue that shows lExtendedStatusCode
  /// and lCurrentPage, when the fake posts them (CFakeFaxService::
  /// PostsQueueEvents): a job on the line is hung up first (canceling, then
  /// cancelled as aborted), then it is removed.
  static void PostCancel(CFakeFaxService& fake, DISPID dispidChanged, const std::wstring& strId,
                         bool bOnTheLine, LONG lExtendedStatusCode, LONG lCurrentPage);
  /// Cancels the job strId of folder with cancel() (the job object's own
  /// removal) and posts the events of it from the state the job showed.
  template <class T, class F>
  static HRESULT Cancel(CFakeFaxService& fake, DISPID dispidChanged, std::list<T>& folder,
                        const std::wstring& strId, F cancel) {
    auto it = std::find_if(folder.begin(), folder.end(), [&](const T& job) { return job.Id == strId; });
    const T before = it != folder.end() ? *it : T();
    HRESULT hr = cancel();
    if (hr == S_OK)
      PostCancel(fake, dispidChanged, strId, (before.Status & fjsINPROGRESS) != 0, before.ExtendedStatusCode,
                 before.CurrentPage);
    return hr;
  }

 private:
  void PostChange(DISPID dispid, const std::wstring& strId, LONG lStatus, LONG lExtendedStatusCode,
                  LONG lCurrentPage);

  CFakeFaxService& m_fake;
};
