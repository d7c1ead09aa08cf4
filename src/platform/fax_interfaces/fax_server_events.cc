/*
 * Turns one fax server event into an IDispatch call on a connection point's sinks. It refuses bad
 * arguments before allocating anything, builds the argument array, fires it, and frees the job ID
 * string it made.
 */
#include "platform/fax_interfaces/fax_server_events.h"

#include "platform/fax_interfaces/fax_server.h"

HRESULT FireFaxServerNotify(CComConnectionPoint* pConnectionPoint, DISPID dispid,
                            IFaxServer* pServer, LPCWSTR pszJobId, IFaxJobStatus* pJobStatus) {
  if (pConnectionPoint == nullptr) return E_POINTER;
  const bool bChanged = IsFaxJobChangedEvent(dispid);
  if (bChanged && pJobStatus == nullptr) return E_POINTER;

  BSTR bstrJobId = SysAllocString(pszJobId != nullptr ? pszJobId : L"");
  if (bstrJobId == nullptr) return E_OUTOFMEMORY;

  // Dispatch arguments run last first. The variants only lend their values:
  // they are not cleared, the caller keeps its references.
  VARIANT rgvarg[3];
  // cArgs is both the next free slot and the final count: a change event fills status, ID, server
  // (3), another event ID, server (2).
  UINT cArgs = 0;
  if (bChanged) {
    VariantInit(&rgvarg[cArgs]);
    rgvarg[cArgs].vt = VT_DISPATCH;
    rgvarg[cArgs].pdispVal = pJobStatus;
    ++cArgs;
  }
  VariantInit(&rgvarg[cArgs]);
  rgvarg[cArgs].vt = VT_BSTR;
  rgvarg[cArgs].bstrVal = bstrJobId;
  ++cArgs;
  VariantInit(&rgvarg[cArgs]);
  rgvarg[cArgs].vt = VT_DISPATCH;
  rgvarg[cArgs].pdispVal = pServer;
  ++cArgs;

  DISPPARAMS params = {rgvarg, nullptr, cArgs, 0};
  HRESULT hr = pConnectionPoint->FireInvoke(dispid, &params);
  SysFreeString(bstrJobId);
  return hr;
}
