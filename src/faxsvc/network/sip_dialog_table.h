// The dialogs of the SIP agent's thread by ID: those the loop opened with
// its own IDs, and incoming ones with IDs from a range of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "faxsvc/network/sip_dialog.h"

namespace faxsvc {

class CSipDialogTable {
 public:
  /// Dialogs at once; an INVITE beyond them is answered 503, a call beyond them fails.
  static constexpr size_t kMaxDialogs = 32;

  /// A new dialog; nId 0 takes the next ID of the incoming range.
  CSipDialog& Add(uint64_t nId, bool bIncoming, CSipCalls& calls, CSipT38Switch& t38Switch);
  CSipDialog* Find(uint64_t nId);
  /// Frees the dialog, and with it its session and sockets.
  void Erase(uint64_t nId) { m_dialogs.erase(nId); }
  size_t Size() const { return m_dialogs.size(); }
  bool Empty() const { return m_dialogs.empty(); }
  CSipDialog& First() { return *m_dialogs.begin()->second; }

  /// An incoming dialog of the Call-ID waits for the loop's answer.
  bool WaitsForAnswer(const pl& callId) const;
  /// The dialog of the Call-ID whose T.38 offer waits for the far end's answer.
  CSipDialog* OfferingT38(const std::string& strCallId);

 private:
  std::map<uint64_t, std::unique_ptr<CSipDialog>> m_dialogs;
  uint64_t m_nNextIncoming = 1ull << 62;
};

}  // namespace faxsvc
