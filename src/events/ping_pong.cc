// Ping-pong, the wait without -event: every received fax goes back to the
// number in its TSID, and a failed outgoing fax ends the game.
#include <string>

#include "events/fax_service_client_wait_events.h"
#include "support/ansi_text.h"
#include "platform/win32/file.h"
#include "platform/win32/temp_file.h"
#include "support/exception.h"
#include "support/my_file.h"

namespace {

// The copy of the received image lives only as long as the reply to it.
class CTemporaryFaxFile {
 public:
  CTemporaryFaxFile() {
    // The first call returns the size with the terminator and the second the length without it,
    // hence the + 1. For a path of 8 characters they return 9 and 8. A different result means the
    // path changed in between or the call failed.
    DWORD dwLength = GetTempPathW(0, nullptr);
    std::wstring strDirectory(dwLength, L'\0');
    if (dwLength == 0 || GetTempPathW(dwLength, strDirectory.data()) + 1 != dwLength)
      throw new CException(L"CFaxServiceClientWaitEvents::OnIncomingJobRemoved(...);  GetTempPath(...) failed!");
    strDirectory.resize(dwLength - 1);
    wchar_t szName[MAX_PATH] = {};
    // With 0 as the number, the call picks a free name and also creates the file, so there is
    // something to delete even when the copy into it fails.
    if (GetTempFileNameW(strDirectory.c_str(), L"Fax", 0, szName) == 0)
      throw new CException(L"CFaxServiceClientWaitEvents::OnIncomingJobRemoved(...);  GetTempFileName(...) failed!");
    m_strName = szName;
  }
  ~CTemporaryFaxFile() { DeleteFileW(m_strName.c_str()); }
  CTemporaryFaxFile(const CTemporaryFaxFile&) = delete;
  CTemporaryFaxFile& operator=(const CTemporaryFaxFile&) = delete;

  const std::wstring& Name() const { return m_strName; }

 private:
  std::wstring m_strName;
};

// Reads the TSID of a received fax and copies its image to strFile.
template <class TFaxPtr>
std::wstring CopyReceivedFax(TFaxPtr sipFax, const wchar_t* szInterface, const std::wstring& strFile) {
  const _bstr_t bstrTSID = sipFax->GetTSID();
  const wchar_t* szTSID = bstrTSID;
  std::wstring strTSID = szTSID != nullptr ? szTSID : L"";
  // A success code other than S_OK, such as S_FALSE, counts as a failure too.
  if (sipFax->CopyTiff(_bstr_t(strFile.c_str())) != S_OK)
    throw new CException(std::wstring(L"FAXCOMEXLib::") + szInterface + L"::CopyTiff(\"" + strFile + L"\") failed!");
  return strTSID;
}

}  // namespace

void CFaxServiceClientWaitEvents::ReplyWithPong(BSTR bstrJobId) {
  const std::wstring strJobId = bstrJobId != nullptr ? bstrJobId : L"";
  CTemporaryFaxFile file;

  std::wstring strTSID;
  if (IFaxIncomingJobPtr sipJob = StatusIncomingQueue(strJobId)) {
    strTSID = CopyReceivedFax(sipJob, L"IFaxIncomingJob", file.Name());
  } else if (IFaxIncomingMessagePtr sipMessage = StatusIncomingArchive(strJobId)) {
    strTSID = CopyReceivedFax(sipMessage, L"IFaxIncomingMessage", file.Name());
  }

  if (strTSID.empty()) {
    const bool bFailed = IsLastJob(bstrJobId) && (m_nLastStatus == fjsCANCELING || m_nLastStatus == fjsCANCELED ||
                                                  m_nLastStatus == fjsFAILED);
    Transcript() << (bFailed ? "ERROR: Incoming fax failed. Stop pingpong "
                             : "ERROR: TSID of the incoming fax is empty. Stop pingpong ")
                 << m_nPongNumber << "\n";
    StopWaiting(1);
    return;
  }

  if (strTSID == m_strTSID) {
    Transcript() << "No pong of the received fax. TSID: " << WideToAnsi(strTSID) << "\n";
    // As for a pong: a device text that selects nothing is an error, and no device changes.
    ConfigureFaxDevices(fdrmAUTO_ANSWER, false, GetFaxDeviceIndexToConfigure(m_strDevice), std::wstring(), false);
    return;
  }

  --m_nTimes;
  Transcript() << "Pong " << m_nPongNumber << " of \"" << WideToAnsi(file.Name()) << "\" to " << WideToAnsi(strTSID)
               << "\n";
  // A device text that selects nothing would otherwise take the send
  // permission of every device, and the pong would wait in the Outbox for good.
  if (!m_strDevice.empty())
    ConfigureFaxDevices(fdrmAUTO_ANSWER, true, GetFaxDeviceIndexToConfigure(m_strDevice), std::wstring(), true);
  SendTestFax(_bstr_t(strTSID.c_str()), 1, _bstr_t(file.Name().c_str()), fptNORMAL);
  if (m_nTimes == 0) {
    Transcript() << "Stop ping pong after " << m_nPongNumber << " times." << "\n";
    StopWaiting(0);
  }
  ++m_nPongNumber;
}

void CFaxServiceClientWaitEvents::CheckOutgoingFax(long lStatus) {
  // The status is compared as a whole, so retrying combined with paused does not end the game.
  // After one pong the number is already 2, and the line below says 2 times.
  if (lStatus != fjsRETRYING && lStatus != fjsRETRIES_EXCEEDED && lStatus != fjsCANCELED) return;
  Transcript() << "ERROR: Send fax failed. Stop ping pong after " << m_nPongNumber << " times." << "\n";
  StopWaiting(1);
}
