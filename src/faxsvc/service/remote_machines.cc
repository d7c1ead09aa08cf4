/*
 * Places calls from virtual remote machines to local lines and looks after the image each one
 * sends. PlaceCall imports the image and notes its name under the call's id; the line then reports
 * back through the observer methods, and the end of the call removes the file and the note.
 */
#include "faxsvc/service/remote_machines.h"

#include "faxsvc/service/body_import.h"
#include "faxsvc/service/service_log.h"

namespace faxsvc {

CResult CRemoteMachines::PlaceCall(const std::string& strTSID, const std::string& strCallerId,
                                   const std::string& strLine, const CValue& image, std::string& strOutcome) {
  // The refusals come before the import, so a call turned down here leaves no image behind.
  if (CResult refused = m_records.RefuseWhileChangesWait(); !refused.Succeeded()) return refused;
  CFaxDevice* pDevice = m_devices.FindByLine(strLine);
  if (pDevice == nullptr) return CResult::Error(kHrInvalidArg, "No local device is on line " + strLine);
  if (pDevice->IsBusy()) return CResult::Error(kHrInvalidArg, pDevice->m_strName + " on line " + strLine + " is busy");
  std::string strTempName;
  int64_t nSize = 0;
  int nPages = 0;
  CResult result = ImportBody(m_store, image, strTempName, nSize, nPages);
  if (!result.Succeeded()) return result;
  CCallRequest request;
  request.m_strCallerTSID = strTSID;
  request.m_strCallerId = strCallerId;
  request.m_strNumber = strLine;
  request.m_nPages = nPages;
  request.m_strImage = m_store.Images().Path(strTempName);
  uint64_t nCallId = m_line.PlaceCall(request, this);
  // The id exists only once the line has taken the call. OnCallEnded uses it to find the file to
  // delete.
  m_images[nCallId] = strTempName;
  strOutcome = "call " + std::to_string(nCallId) + " from TSID \"" + strTSID + "\" to line " + strLine + " (" +
               pDevice->m_strName + "), " + std::to_string(nPages) + " page" + (nPages == 1 ? "" : "s") + "\n";
  return CResult::Ok();
}

void CRemoteMachines::OnCallIdentified(uint64_t nCallId, const std::string& strCSID) {
  LogLine("remote call " + std::to_string(nCallId) + " answered by CSID " + strCSID);
}

void CRemoteMachines::OnCallEnded(uint64_t nCallId, const CCallResult& result) {
  LogLine("remote call " + std::to_string(nCallId) + " ended: " + CallOutcomeName(result.m_eOutcome));
  auto it = m_images.find(nCallId);
  // A call with no image noted is logged and nothing more.
  if (it == m_images.end()) return;
  // The file goes first, since erasing the entry destroys the string that holds its name.
  m_store.Images().Remove(it->second);
  m_images.erase(it);
}

}  // namespace faxsvc
