// IFaxServerNotify: the dispatch event interface of a fax server.
#pragma once

#include "platform/com/comdef.h"
#include "platform/fax_interfaces/fax_job_status.h"

/// Event sinks implement IDispatch::Invoke for the DISPIDs below; there are
/// no vtable members of its own. Arguments, first to last: the IFaxServer
/// that sent the event (VT_DISPATCH), the job ID (VT_BSTR) and, for the two
/// change events, the job's IFaxJobStatus (VT_DISPATCH). They belong to the
/// caller.
struct IFaxServerNotify : IDispatch {
 protected:
  ~IFaxServerNotify() = default;
};
DECLARE_INTERFACE_UUID(IFaxServerNotify, "2e037b27-cf8a-4abd-b1e0-5704943bea6f")
_COM_SMARTPTR_TYPEDEF(IFaxServerNotify, __uuidof(IFaxServerNotify));

/// Queue events (fsetIN_QUEUE, fsetOUT_QUEUE).
inline constexpr DISPID DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBADDED = 1;
inline constexpr DISPID DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBREMOVED = 2;
inline constexpr DISPID DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBCHANGED = 3;
inline constexpr DISPID DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBADDED = 4;
inline constexpr DISPID DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBREMOVED = 5;
inline constexpr DISPID DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBCHANGED = 6;

/// True for the two change events, which carry an IFaxJobStatus.
inline constexpr bool IsFaxJobChangedEvent(DISPID dispid) {
  return dispid == DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBCHANGED ||
         dispid == DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBCHANGED;
}
