#include "events/ping_pong.h"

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
    DWORD dwLength = GetTempPathW(0, nullptr);
    std::wstring strDirectory(dwLength, L'\0');
    if (dwLength == 0 || GetTempPathW(dwLength, strDirectory.data()) + 1 != dwLength)
      throw new CException(L"CFaxServiceClientWaitEvents::OnIncomingJobRemoved(...);  GetTempPath(...) failed!");
    strDirectory.resize(dwLength - 1);
    wchar_t szName[MAX_PATH] = {};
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
  if (sipFax->CopyTiff(_bstr_t(strFile.c_str())) != S_OK)
    throw new CException(std::wstring(L"FAXCOMEXLib::") + szInterface + L"::CopyTiff(\"" + strFile + L"\") failed!");
  return strTSID;
}

std::wstring TextOrEmpty(const wchar_t* szText) { return szText != nullptr ? szText : L""; }

}  // namespace

CPingPong::CPingPong(CFaxServiceClientWaitEvents& wait, int nTimes, const wchar_t* szTSID, const wchar_t* szDevice)
    : m_pWait(&wait), m_nTimes(nTimes), m_nPongNumber(1), m_strDevice(TextOrEmpty(szDevice)),
      m_strTSID(TextOrEmpty(szTSID)) {}

void CPingPong::PrintStop() const { Transcript() << "Stop ping pong after " << m_nPongNumber << " times." << "\n"; }

void CPingPong::ReplyWithPong(BSTR bstrJobId) {
  const std::wstring strJobId = bstrJobId != nullptr ? bstrJobId : L"";
  CTemporaryFaxFile file;

  std::wstring strTSID;
  if (IFaxIncomingJobPtr sipJob = m_pWait->StatusIncomingQueue(strJobId)) {
    strTSID = CopyReceivedFax(sipJob, L"IFaxIncomingJob", file.Name());
  } else if (IFaxIncomingMessagePtr sipMessage = m_pWait->StatusIncomingArchive(strJobId)) {
    strTSID = CopyReceivedFax(sipMessage, L"IFaxIncomingMessage", file.Name());
  }

  if (strTSID.empty()) {
    const long lLastStatus = m_pWait->LastStatus();
    const bool bFailed = m_pWait->IsLastJob(bstrJobId) &&
                         (lLastStatus == fjsCANCELING || lLastStatus == fjsCANCELED || lLastStatus == fjsFAILED);
    Transcript() << (bFailed ? "ERROR: Incoming fax failed. Stop pingpong "
                             : "ERROR: TSID of the incoming fax is empty. Stop pingpong ")
                 << m_nPongNumber << "\n";
    m_pWait->StopWaiting(1);
    return;
  }

  if (strTSID == m_strTSID) {
    Transcript() << "No pong of the received fax. TSID: " << WideToAnsi(strTSID) << "\n";
    // As for a pong: a device text that selects nothing is an error, and no device changes.
    m_pWait->ConfigureFaxDevices(fdrmAUTO_ANSWER, false, m_pWait->GetFaxDeviceIndexToConfigure(m_strDevice),
                                 std::wstring(), false);
    return;
  }

  --m_nTimes;
  Transcript() << "Pong " << m_nPongNumber << " of \"" << WideToAnsi(file.Name()) << "\" to " << WideToAnsi(strTSID)
               << "\n";
  // A device text that selects nothing would otherwise take the send
  // permission of every device, and the pong would wait in the Outbox for good.
  if (!m_strDevice.empty())
    m_pWait->ConfigureFaxDevices(fdrmAUTO_ANSWER, true, m_pWait->GetFaxDeviceIndexToConfigure(m_strDevice),
                                 std::wstring(), true);
  m_pWait->SendTestFax(_bstr_t(strTSID.c_str()), 1, _bstr_t(file.Name().c_str()), fptNORMAL);
  if (m_nTimes == 0) {
    PrintStop();
    m_pWait->StopWaiting(0);
  }
  ++m_nPongNumber;
}

void CPingPong::CheckOutgoingFax(long lStatus) {
  if (lStatus != fjsRETRYING && lStatus != fjsRETRIES_EXCEEDED && lStatus != fjsCANCELED) return;
  Transcript() << "ERROR: Send fax failed. Stop ping pong after " << m_nPongNumber << " times." << "\n";
  m_pWait->StopWaiting(1);
}
