/*
 * Owns the dialogs through a map, so erasing an entry runs the dialog's destructor. Lookups by
 * Call-ID walk the whole map, which the dialog limit keeps short.
 */
#include "faxsvc/network/sip_dialog_table.h"

namespace faxsvc {

CSipDialog& CSipDialogTable::Add(uint64_t nId, bool bIncoming, CSipCalls& calls, CSipT38Switch& t38Switch) {
  // The loop's IDs count up from 1 and these from 2 to the 62nd, so the two do not meet.
  if (nId == 0) nId = m_nNextIncoming++;
  auto pDialog = std::make_unique<CSipDialog>(nId, bIncoming, calls, t38Switch);
  CSipDialog& dialog = *pDialog;
  m_dialogs[nId] = std::move(pDialog);
  return dialog;
}

CSipDialog* CSipDialogTable::Find(uint64_t nId) {
  auto it = m_dialogs.find(nId);
  return it != m_dialogs.end() ? it->second.get() : nullptr;
}

bool CSipDialogTable::WaitsForAnswer(const pl& callId) const {
  for (const auto& entry : m_dialogs) {
    const CSipDialog& dialog = *entry.second;
    // Once Ring has made a session, or the INVITE was answered, the dialog no longer counts.
    if (dialog.m_pInvite != nullptr && dialog.m_pSession == nullptr && pl_cmp(&dialog.m_pInvite->callid, &callId) == 0)
      return true;
  }
  return false;
}

CSipDialog* CSipDialogTable::OfferingT38(const std::string& strCallId) {
  for (const auto& entry : m_dialogs) {
    CSipDialog& dialog = *entry.second;
    if (dialog.m_eT38 != CSipDialog::ET38::kOffered || dialog.m_pSession == nullptr) continue;
    const char* szCallId = sip_dialog_callid(sipsess_dialog(dialog.m_pSession));
    if (szCallId != nullptr && strCallId == szCallId) return &dialog;
  }
  return nullptr;
}

}  // namespace faxsvc
