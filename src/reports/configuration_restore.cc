// The configuration restore of CFaxServiceClient: reads back the device
// blocks and the retry line of a saved -op query -devices -retries run and
// applies them. Every other line of the saved run is passed over.
#include <climits>
#include <cwchar>
#include <istream>
#include <regex>
#include <string>

#include "reports/fax_service_client.h"
#include "support/ansi_text.h"
#include "support/input_line.h"
#include "support/my_file.h"

namespace {

// The labels of a device block and the retry label without its blank, so that
// the block's "  Retries: 3" and the echo's "  Retries:3" both count.
const wchar_t kDeviceLabel[] = L"  Fax device: ";
const wchar_t kReceiveModeLabel[] = L"    Receive mode: ";
const wchar_t kSendModeLabel[] = L"    Send mode   : ";
const wchar_t kTSIDLabel[] = L"    TSID        : ";
const wchar_t kRetriesLabel[] = L"  Retries:";

// A label anywhere in a line and everything after its first occurrence, as
// the pattern label(.*). The labels hold no character that is special to a
// POSIX extended expression, and POSIX "." takes any character, so the group
// runs to the very end of the line.
class CLabelPattern {
 public:
  explicit CLabelPattern(const wchar_t* wszLabel)
      : m_regex(std::wstring(wszLabel) + L"(.*)", std::regex::extended) {}

  bool Match(const std::wstring& strLine, std::wstring& strGroup) const {
    std::wsmatch match;
    if (!std::regex_search(strLine, match, m_regex) || match.size() != 2 || !match[1].matched) return false;
    strGroup = match[1].str();
    return true;
  }

 private:
  std::wregex m_regex;
};

// The leading decimal integer of the text: blanks skipped, an optional sign,
// 0 when there are no digits; saturated to the 32-bit range.
LONG LeadingInteger(const std::wstring& strText) {
  long long llValue = std::wcstoll(strText.c_str(), nullptr, 10);
  if (llValue > INT_MAX) return INT_MAX;
  if (llValue < INT_MIN) return INT_MIN;
  return static_cast<LONG>(llValue);
}

LONG ReceiveModeOfSentence(const std::wstring& strSentence) {
  if (strSentence == L"the device will automatically answer the call.") return fdrmAUTO_ANSWER;
  if (strSentence == L"the device will answer the call only if made to do so manually.") return fdrmMANUAL_ANSWER;
  // "the device will not answer the call." and every other text.
  return fdrmNO_ANSWER;
}

// The position of a heading in the form -op conf prints it: the position,
// a blank and the device name in double quotes, whose closing quote a cut
// line has lost. kNoFaxDevice for a heading of another form.
LONG ConfHeadingIndex(const std::wstring& strHeading, bool bCut) {
  size_t nDigits = 0;
  while (nDigits < strHeading.size() && strHeading[nDigits] >= L'0' && strHeading[nDigits] <= L'9') ++nDigits;
  if (nDigits == 0 || strHeading.compare(nDigits, 2, L" \"") != 0) return kNoFaxDevice;
  const bool bClosed = strHeading.size() > nDigits + 2 && strHeading.back() == L'"';
  if (!bClosed && !bCut) return kNoFaxDevice;
  return ParseDeviceIndex(strHeading.substr(0, nDigits));
}

// A cut line may end inside a character, whose bytes read as U+FFFD; the
// name's beginning is what comes before them.
std::wstring WithoutCutCharacter(std::wstring strText) {
  while (!strText.empty() && strText.back() == L'\uFFFD') strText.pop_back();
  return strText;
}

}  // namespace

LONG CFaxServiceClient::GetRestoredFaxDeviceIndex(const std::wstring& strHeading, bool bHeadingCut) {
  // A heading cut at the line limit is the beginning of a long device name.
  LONG lPosition = bHeadingCut ? GetFaxDeviceIndexFromNamePrefix(WithoutCutCharacter(strHeading))
                               : GetFaxDeviceIndexFromArgument(strHeading);
  if (lPosition == kNoFaxDevice) lPosition = ConfHeadingIndex(strHeading, bHeadingCut);
  // A name that no device has (a device renamed or removed since the save,
  // a name edited by hand) selects every device, so that its settings are
  // not lost: every device was disabled before the first block.
  return lPosition != kNoFaxDevice ? lPosition : 0;
}

void CFaxServiceClient::ApplyRestoredDeviceSettings(const std::wstring& strHeading, std::wstring& strReceiveMode,
                                                    std::wstring& strSendMode, std::wstring& strTSID,
                                                    bool bHeadingCut) {
  if (strHeading.empty()) return;
  LONG lReceiveMode = ReceiveModeOfSentence(strReceiveMode);
  bool bSendEnabled = strSendMode == L"the fax device is enabled for sending faxes.";
  // Each block goes to the device its heading names, so that a saved report
  // of several devices puts every one of them back as it was.
  ConfigureFaxDevices(lReceiveMode, bSendEnabled, GetRestoredFaxDeviceIndex(strHeading, bHeadingCut), strTSID,
                      false);
  strReceiveMode.clear();
  strSendMode.clear();
  strTSID.clear();
}

void CFaxServiceClient::RestoreConfiguration(std::istream& input) {
  Transcript() << "\n  Disable all fax devices.\n" << "\n";
  DisableAllFaxDevices();

  static const CLabelPattern devicePattern(kDeviceLabel);
  static const CLabelPattern receiveModePattern(kReceiveModeLabel);
  static const CLabelPattern sendModePattern(kSendModeLabel);
  static const CLabelPattern tsidPattern(kTSIDLabel);
  static const CLabelPattern retriesPattern(kRetriesLabel);

  std::wstring strHeading, strReceiveMode, strSendMode, strTSID;
  bool bHeadingCut = false;

  std::wstring strLine, strGroup;
  bool bCut = false;
  // Several patterns may match one line; each acts, in this order.
  while (ReadInputLine(input, strLine, &bCut)) {
    if (devicePattern.Match(strLine, strGroup)) {
      ApplyRestoredDeviceSettings(strHeading, strReceiveMode, strSendMode, strTSID, bHeadingCut);
      strHeading = strGroup;
      bHeadingCut = bCut;
      Transcript() << WideToAnsi(kDeviceLabel) << WideToAnsi(strHeading) << "\n";
    }
    if (receiveModePattern.Match(strLine, strGroup)) {
      strReceiveMode = strGroup;
      Transcript() << WideToAnsi(kReceiveModeLabel) << WideToAnsi(strReceiveMode) << "\n";
    }
    if (sendModePattern.Match(strLine, strGroup)) {
      strSendMode = strGroup;
      Transcript() << WideToAnsi(kSendModeLabel) << WideToAnsi(strSendMode) << "\n";
    }
    if (tsidPattern.Match(strLine, strGroup)) {
      strTSID = strGroup;
      Transcript() << WideToAnsi(kTSIDLabel) << WideToAnsi(strTSID) << "\n";
    }
    if (retriesPattern.Match(strLine, strGroup)) {
      LONG lRetries = LeadingInteger(strGroup);
      SetOutgoingQueueRetries(lRetries);
      Transcript() << WideToAnsi(kRetriesLabel) << static_cast<int>(lRetries) << "\n";
    }
  }
  ApplyRestoredDeviceSettings(strHeading, strReceiveMode, strSendMode, strTSID, bHeadingCut);
}
