// Test support: an IFaxServerNotify sink that records the fax service's
// events, and a wait that delivers them until a condition holds.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/com/dispatch_object_base.h"
#include "platform/fax_interfaces/faxcomex.h"

struct CEventRecord {
  DISPID dispid = 0;
  std::wstring strJobId;
  IDispatch* pServer = nullptr;  // compared only, never used
  bool bHasStatus = false;
  LONG lStatus = 0;
  LONG lExtendedStatusCode = 0;
  std::wstring strExtendedStatus;
  LONG lCurrentPage = 0;
};

// An IFaxServerNotify sink that records every event and may act on it.
class CRecordingSink final : public CComDispatchObjectBase<CRecordingSink, IFaxServerNotify> {
 public:
  HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* pParams, VARIANT*, EXCEPINFO*,
                 UINT*) override {
    CEventRecord record;
    record.dispid = dispid;
    const UINT cArgs = pParams->cArgs;
    EXPECT_EQ(IsFaxJobChangedEvent(dispid) ? 3u : 2u, cArgs) << "DISPID " << dispid;
    if (cArgs < 2) return S_OK;
    const VARIANT& vServer = pParams->rgvarg[cArgs - 1];
    const VARIANT& vJobId = pParams->rgvarg[cArgs - 2];
    EXPECT_EQ(VT_DISPATCH, vServer.vt);
    EXPECT_EQ(VT_BSTR, vJobId.vt);
    record.pServer = vServer.pdispVal;
    record.strJobId = vJobId.bstrVal != nullptr ? vJobId.bstrVal : L"";
    if (cArgs == 3) {
      EXPECT_EQ(VT_DISPATCH, pParams->rgvarg[0].vt);
      IFaxJobStatusPtr sipStatus(IDispatchPtr(pParams->rgvarg[0].pdispVal));
      if (sipStatus) {
        record.bHasStatus = true;
        record.lStatus = sipStatus->GetStatus();
        record.lExtendedStatusCode = sipStatus->GetExtendedStatusCode();
        record.strExtendedStatus = static_cast<const wchar_t*>(sipStatus->GetExtendedStatus());
        record.lCurrentPage = sipStatus->GetCurrentPage();
      }
    }
    m_events.push_back(record);
    if (m_onEvent) m_onEvent(record);
    return S_OK;
  }

  const std::vector<CEventRecord>& Events() const { return m_events; }
  void OnEvent(std::function<void(const CEventRecord&)> onEvent) { m_onEvent = std::move(onEvent); }
  bool Saw(DISPID dispid, const std::wstring& strJobId) const {
    for (const CEventRecord& record : m_events)
      if (record.dispid == dispid && record.strJobId == strJobId) return true;
    return false;
  }

 private:
  std::vector<CEventRecord> m_events;
  std::function<void(const CEventRecord&)> m_onEvent;
};

/// A fax server object of the test's own, connected to the local fax server,
/// with pSink advised on it and the events of eEvents asked for. Null, with
/// the test failed, when a step fails.
IFaxServerPtr ListenToServerEvents(IUnknown* pSink,
                                   FAX_SERVER_EVENTS_TYPE_ENUM eEvents =
                                       static_cast<FAX_SERVER_EVENTS_TYPE_ENUM>(fsetIN_QUEUE | fsetOUT_QUEUE));

/// Delivers events until done() holds; false when the time runs out first.
bool WaitUntil(const std::function<bool()>& done, int nTimeoutMs = 20000);
