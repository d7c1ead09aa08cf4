// Ping-pong, the wait without event kinds: every received fax goes back to
// the number in its TSID, and a failed outgoing fax ends the game.
#pragma once

#include <string>

#include "platform/fax_interfaces/faxcomex.h"

class CFaxServiceClientWaitEvents;

class CPingPong {
 public:
  /// Plays on the client of a wait that outlives this object. nTimes: the
  /// pongs to send before the wait ends; szTSID: the TSID of faxes not to
  /// answer (the wait's own); szDevice: the device that sends the pongs.
  /// Either text may be null.
  CPingPong(CFaxServiceClientWaitEvents& wait, int nTimes, const wchar_t* szTSID, const wchar_t* szDevice);

  /// Sends the received fax back to the number of its TSID.
  void ReplyWithPong(BSTR bstrJobId);
  /// A failed outgoing fax ends it.
  void CheckOutgoingFax(long lStatus);
  /// Whether the wait has a TSID of its own.
  bool HasTSID() const { return !m_strTSID.empty(); }
  /// "Stop ping pong after N times." with the number of the pong under way.
  void PrintStop() const;

 private:
  CFaxServiceClientWaitEvents* m_pWait;
  int m_nTimes;
  int m_nPongNumber;
  std::wstring m_strDevice;
  std::wstring m_strTSID;
};
