// Finds a received fax by its ID, in the Incoming queue or in the Inbox, on
// a client's own connection. A seam: the client's report members
// StatusIncomingQueue and StatusIncomingArchive replace it, with the same
// answers and error texts.
#pragma once

#include <string>

#include "faxserver/fax_server_interface_ext.h"

/// The Incoming job with that ID, or null when the queue holds none.
IFaxIncomingJobPtr StatusIncomingQueue(CFaxServerInterfaceExt& connection, const std::wstring& strJobId);
/// The Inbox message with that ID, or null when the Inbox holds none.
IFaxIncomingMessagePtr StatusIncomingArchive(CFaxServerInterfaceExt& connection, const std::wstring& strMessageId);
