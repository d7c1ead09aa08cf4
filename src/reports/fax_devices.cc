// The fax device operations of CFaxServiceClient: the device report and
// list, naming a device, and changing devices with the busy guard. The
// device block is also the first half of a saved configuration, which the
// restore reads back label by label, so its texts must not drift.
#include <limits>
#include <string>

#include "support/ansi_text.h"
#include "reports/fax_service_client.h"
#include "support/exception.h"
#include "support/my_file.h"

namespace {

// What the device report prints for a device without a name, and what
// selects every device when it comes back as a device text.
const wchar_t kAllDevices[] = L"All devices";

const char* ReceiveModeSentence(LONG lReceiveMode) {
  switch (lReceiveMode) {
    case fdrmNO_ANSWER: return "the device will not answer the call.";
    case fdrmAUTO_ANSWER: return "the device will automatically answer the call.";
    case fdrmMANUAL_ANSWER: return "the device will answer the call only if made to do so manually.";
  }
  return nullptr;
}

// A name that cannot be read counts as no name rather than ending a report.
std::wstring ReadDeviceName(const IFaxDevicePtr& sipDevice) {
  try {
    _bstr_t bstrName = sipDevice->GetDeviceName();
    return bstrName.length() != 0 ? std::wstring(static_cast<const wchar_t*>(bstrName)) : std::wstring();
  } catch (const _com_error&) {
    return std::wstring();
  }
}

// Read in this order, stopping at the first phase that holds.
bool IsDeviceBusy(const IFaxDevicePtr& sipDevice) {
  return sipDevice->GetReceivingNow() != VARIANT_FALSE || sipDevice->GetSendingNow() != VARIANT_FALSE ||
         sipDevice->GetRingingNow() != VARIANT_FALSE;
}

bool IsAllDigits(const std::wstring& strText) {
  for (wchar_t ch : strText)
    if (ch < L'0' || ch > L'9') return false;
  return true;
}

// The position of the device whose name fits: the first such device, or with
// bFirst false the only one; kNoFaxDevice when none (or several) fit.
template <class TFits>
LONG FindFaxDevice(const IFaxDevicesPtr& sipDevices, const TFits& fits, bool bFirst) {
  LONG lCount = sipDevices->GetCount();
  LONG lFound = kNoFaxDevice;
  for (LONG lPosition = 1; lPosition <= lCount; ++lPosition) {
    if (!fits(ReadDeviceName(sipDevices->GetItem(_variant_t(lPosition))))) continue;
    if (bFirst) return lPosition;
    if (lFound != kNoFaxDevice) return kNoFaxDevice;
    lFound = lPosition;
  }
  return lFound;
}

}  // namespace

LONG ParseDeviceIndex(const std::wstring& strText) {
  if (!IsAllDigits(strText)) return 0;
  // Saturates, so that a long number stays beyond every device instead of
  // wrapping round to one of them.
  long long llValue = 0;
  for (wchar_t ch : strText) {
    llValue = llValue * 10 + (ch - L'0');
    if (llValue > std::numeric_limits<LONG>::max()) return std::numeric_limits<LONG>::max();
  }
  return static_cast<LONG>(llValue);
}

bool CFaxServiceClient::EnumerateFaxDevices() {
  IFaxDevicesPtr sipDevices = GetFaxServer()->GetDevices();
  LONG lCount = sipDevices->GetCount();
  if (lCount == 0) return false;
  for (LONG lPosition = 1; lPosition <= lCount; ++lPosition) {
    if (!OnFaxDevice(sipDevices->GetItem(_variant_t(lPosition)))) break;
  }
  return true;
}

bool CFaxServiceClient::OnFaxDevice(IFaxDevicePtr sipFaxDevice) {
  std::wstring strName = ReadDeviceName(sipFaxDevice);
  if (m_nDeviceNumber != 0) {
    Transcript() << static_cast<int>(m_nDeviceNumber) << ". " << WideToAnsi(strName) << "\n";
    ++m_nDeviceNumber;
    return true;
  }
  LONG lReceiveMode = sipFaxDevice->GetReceiveMode();
  bool bSendEnabled = sipFaxDevice->GetSendEnabled() != VARIANT_FALSE;
  _bstr_t bstrTSID = sipFaxDevice->GetTSID();
  PrintFaxDeviceSettings(strName, lReceiveMode, bSendEnabled,
                         bstrTSID.length() != 0 ? static_cast<const wchar_t*>(bstrTSID) : L"");
  return true;
}

std::wstring CFaxServiceClient::GetFaxDeviceName(LONG lPosition) {
  if (lPosition == 0 || lPosition == kNoFaxDevice) return std::wstring();
  IFaxDevicesPtr sipDevices = GetFaxServer()->GetDevices();
  return ReadDeviceName(sipDevices->GetItem(_variant_t(static_cast<ULONG>(lPosition))));
}

LONG CFaxServiceClient::GetFaxDeviceIndexFromArgument(const std::wstring& strDevice) {
  // Users name devices as the usage screen tells them to; a name must select
  // that device alone, never every device.
  if (IsAllDigits(strDevice)) return ParseDeviceIndex(strDevice);
  if (strDevice == kAllDevices) return 0;
  return FindFaxDevice(GetFaxServer()->GetDevices(), [&](const std::wstring& strName) { return strName == strDevice; },
                       true);
}

std::wstring ConfigureFaxDeviceFailedMessage(const std::wstring& strDevice) {
  return L"Configure the \"" + strDevice + L"\" fax device failed!";
}

LONG CFaxServiceClient::GetFaxDeviceIndexToConfigure(const std::wstring& strDevice) {
  LONG lPosition = GetFaxDeviceIndexFromArgument(strDevice);
  if (lPosition == kNoFaxDevice || lPosition > GetFaxServer()->GetDevices()->GetCount())
    throw new CException(ConfigureFaxDeviceFailedMessage(strDevice));
  return lPosition;
}

LONG CFaxServiceClient::GetFaxDeviceIndexFromNamePrefix(const std::wstring& strPrefix) {
  return FindFaxDevice(
      GetFaxServer()->GetDevices(),
      [&](const std::wstring& strName) { return strName.compare(0, strPrefix.size(), strPrefix) == 0; }, false);
}

std::wstring CFaxServiceClient::GetFaxDeviceNameFromArgument(const std::wstring& strDevice) {
  if (strDevice.empty()) return std::wstring();
  return GetFaxDeviceName(GetFaxDeviceIndexFromArgument(strDevice));
}

void CFaxServiceClient::PrintFaxDeviceSettings(const std::wstring& strName, LONG lReceiveMode, bool bSendEnabled,
                                               const std::wstring& strTSID) {
  Transcript() << "  Fax device: " << WideToAnsi(strName.empty() ? kAllDevices : strName);
  PrintFaxDeviceModes(lReceiveMode, bSendEnabled, strTSID);
}

void CFaxServiceClient::PrintFaxDeviceSettingsByIndex(LONG lReceiveMode, bool bSendEnabled, LONG lPosition,
                                                      const std::wstring& strTSID) {
  std::wstring strHeading = kAllDevices;
  if (lPosition != 0) strHeading = std::to_wstring(lPosition) + L" \"" + GetFaxDeviceName(lPosition) + L"\"";
  Transcript() << "  Fax device: " << WideToAnsi(strHeading);
  PrintFaxDeviceModes(lReceiveMode, bSendEnabled, strTSID);
}

void CFaxServiceClient::PrintFaxDeviceModes(LONG lReceiveMode, bool bSendEnabled, const std::wstring& strTSID) {
  Transcript() << "\n" << "    Receive mode: ";
  const char* szReceiveMode = ReceiveModeSentence(lReceiveMode);
  if (szReceiveMode == nullptr) throw new CException(L"Unknown receive mode: %d", static_cast<int>(lReceiveMode));
  Transcript() << szReceiveMode << "\n";
  Transcript() << "    Send mode   : "
               << (bSendEnabled ? "the fax device is enabled for sending faxes." : "the fax device is not enabled to send faxes.")
               << "\n";
  if (!strTSID.empty()) Transcript() << "    TSID        : " << WideToAnsi(strTSID) << "\n";
}

void CFaxServiceClient::SetFaxDeviceModes(IFaxDevicePtr sipFaxDevice, LONG lReceiveMode, bool bSendEnabled) {
  if (IsDeviceBusy(sipFaxDevice) && !OnFaxDeviceBusy()) {
    _bstr_t bstrName = sipFaxDevice->GetDeviceName();
    throw new CException(L"Can not disable \"" +
                         std::wstring(bstrName.length() != 0 ? static_cast<const wchar_t*>(bstrName) : L"") +
                         L"\" fax device because it busy now.");
  }
  sipFaxDevice->PutReceiveMode(static_cast<FAX_DEVICE_RECEIVE_MODE_ENUM>(lReceiveMode));
  sipFaxDevice->PutSendEnabled(bSendEnabled ? VARIANT_TRUE : VARIANT_FALSE);
  sipFaxDevice->Save();
}

bool CFaxServiceClient::ConfigureFaxDevices(LONG lReceiveMode, bool bSendEnabled, LONG lPosition,
                                            const std::wstring& strTSID, bool bDisableOthers) {
  IFaxDevicesPtr sipDevices = GetFaxServer()->GetDevices();
  bool bConfigured = false;
  for (LONG p = 1; p <= sipDevices->GetCount(); ++p) {
    IFaxDevicePtr sipDevice = sipDevices->GetItem(_variant_t(p));
    if (lPosition == 0 || lPosition == p) {
      if (!strTSID.empty()) sipDevice->PutTSID(_bstr_t(strTSID.c_str()));
      SetFaxDeviceModes(sipDevice, lReceiveMode, bSendEnabled);
      bConfigured = true;
    } else if (bDisableOthers) {
      sipDevice->PutSendEnabled(VARIANT_FALSE);
      sipDevice->Save();
    }
  }
  return bConfigured;
}

void CFaxServiceClient::DisableAllFaxDevices() {
  IFaxDevicesPtr sipDevices = GetFaxServer()->GetDevices();
  for (LONG p = 1; p <= sipDevices->GetCount(); ++p) {
    SetFaxDeviceModes(sipDevices->GetItem(_variant_t(p)), fdrmNO_ANSWER, false);
  }
}
