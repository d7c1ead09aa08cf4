// The helper with which this layer's fax servers fire IFaxServerNotify.
#pragma once

#include "platform/com/connection_point.h"
#include "platform/fax_interfaces/fax_server_notify.h"

struct IFaxServer;

/// Sends one IFaxServerNotify event to every sink advised on pConnectionPoint,
/// with the arguments in dispatch order (last first). pJobStatus is passed
/// only for the change events, where it must not be null (E_POINTER). Returns
/// the first failing HRESULT of a sink, else S_OK.
HRESULT FireFaxServerNotify(CComConnectionPoint* pConnectionPoint, DISPID dispid,
                            IFaxServer* pServer, LPCWSTR pszJobId, IFaxJobStatus* pJobStatus);
