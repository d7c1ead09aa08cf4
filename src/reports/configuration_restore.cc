// The configuration restore of CFaxServiceClient: reads back the device
// blocks and the retry line of a saved -op query -devices -retries run and
// applies them. Every other line of the saved run is passed over.
#include <climits>
#include <cwchar>
#include <istream>
#include <regex>
#include <string>

#include "support/ansi_text.h"
#include "reports/fax_service_client.h"
#include "support/my_file.h"

namespace {

// A line holds at most this many characters, as the saving run's lines all do
// unless a device name is very long.
const size_t kLineLimit = 127;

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

// One line without its line end; false at the end of the input or when the
// input fails, so a broken stream ends the restore instead of repeating.
// bCut tells that the line was longer than the limit; the rest of it is
// dropped, never read as a line of its own.
bool ReadRestoreLine(std::istream& input, std::wstring& strLine, bool& bCut) {
  std::string strNarrow;
  if (!std::getline(input, strNarrow)) return false;
  // A saved copy that went through a Windows editor ends its lines with CR LF.
  if (!strNarrow.empty() && strNarrow.back() == '\r') strNarrow.pop_back();
  bCut = strNarrow.size() > kLineLimit;
  if (bCut) strNarrow.resize(kLineLimit);
  strLine = AnsiToWide(strNarrow);
  return true;
}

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

}  // namespace

void CFaxServiceClient::ApplyRestoredDeviceSettings(const std::wstring& strHeading, std::wstring& strReceiveMode,
                                                    std::wstring& strSendMode, std::wstring& strTSID) {
  if (strHeading.empty()) return;
  LONG lReceiveMode = ReceiveModeOfSentence(strReceiveMode);
  bool bSendEnabled = strSendMode == L"the fax device is enabled for sending faxes.";
  // Each block goes to the device its heading names, so that a saved report
  // of several devices puts every one of them back as it was.
  LONG lPosition = GetFaxDeviceIndexFromArgument(strHeading);
  if (lPosition != kNoFaxDevice) ConfigureFaxDevices(lReceiveMode, bSendEnabled, lPosition, strTSID, false);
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
  // A heading cut at the line limit may be the beginning of another device's
  // name; its block goes to no device.
  bool bHeadingCut = false;
  auto applyBlock = [&] {
    if (!bHeadingCut) {
      ApplyRestoredDeviceSettings(strHeading, strReceiveMode, strSendMode, strTSID);
      return;
    }
    strReceiveMode.clear();
    strSendMode.clear();
    strTSID.clear();
  };

  std::wstring strLine, strGroup;
  bool bCut = false;
  // Several patterns may match one line; each acts, in this order.
  while (ReadRestoreLine(input, strLine, bCut)) {
    if (devicePattern.Match(strLine, strGroup)) {
      applyBlock();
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
  applyBlock();
}
