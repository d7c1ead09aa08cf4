/*
 * Turns the words of a control request into calls on the fax service and a text answer.
 * RunControlCommand finds the first word in the table of ControlCommands and passes all words,
 * with an optional file value, to the handler of that entry. A handler parses its arguments into
 * local values, checks them, and only then changes the service, so a usage error leaves the
 * service as it was. Small answers go into strOutput; the full state and images are written to a
 * descriptor that came with the request.
 */
#include "faxsvc/control/control_commands.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>

#include <sys/stat.h>

#include "faxsvc/faults/fault_injector.h"
#include "faxsvc/network/sip_line.h"
#include "faxsvc/service/fax_service.h"
#include "faxsvc/service/service_status.h"
#include "faxsvc/control/file_bytes.h"
#include "faxsvc/control/file_commands.h"
#include "faxsvc/control/status_json.h"
#include "faxsvc/store/sync_count.h"

namespace faxsvc {

namespace {

// Malformed words, unknown names and missing objects share this one error code; the text alone
// tells them apart.
CResult Usage(const std::string& strWhat) { return CResult::Error(kHrInvalidArg, strWhat); }

// Splits words into positional ones and "--name value" options; flags listed
// in szFlags take no value.
bool SplitOptions(const std::vector<std::string>& words, size_t nFirst, const std::vector<std::string>& flags,
                  std::vector<std::string>& positional, std::map<std::string, std::string>& options,
                  std::string& strError) {
  // With "null" as a flag, the words GetJob --count 3 --null give one positional word, GetJob, and
  // the options count = "3" and null = "". nFirst skips the command word and, where there is one,
  // its verb.
  for (size_t i = nFirst; i < words.size(); ++i) {
    const std::string& word = words[i];
    // A word with a single dash, such as -5, and a bare "--" count as positional words.
    if (word.rfind("--", 0) != 0 || word.size() == 2) {
      positional.push_back(word);
      continue;
    }
    std::string strName = word.substr(2);
    bool bFlag = false;
    for (const std::string& flag : flags) bFlag = bFlag || flag == strName;
    if (bFlag) {
      // A flag is stored with an empty value, so callers must test for its presence and not for
      // its text.
      options[strName] = "";
      continue;
    }
    if (i + 1 >= words.size()) {
      strError = "option " + word + " needs a value";
      return false;
    }
    // The next word is taken as the value whatever it looks like, even when it starts with two
    // dashes. An option given twice keeps its last value.
    options[strName] = words[++i];
  }
  return true;
}

// The whole text must be a decimal number within nMin and nMax: "12" passes, "12x" and "" do not.
// On failure n keeps its value, so a caller's default survives.
bool ParseInt(const std::string& strText, int32_t nMin, int32_t nMax, int32_t& n) {
  if (strText.empty()) return false;
  char* pEnd = nullptr;
  errno = 0;
  // Parsed in a wider type so that the range test sees the real value before it is narrowed; errno
  // catches numbers too large even for that.
  long long nValue = std::strtoll(strText.c_str(), &pEnd, 10);
  if (*pEnd != '\0' || errno != 0 || nValue < nMin || nValue > nMax) return false;
  n = static_cast<int32_t>(nValue);
  return true;
}

// Only these lower-case words are accepted, and b is left unchanged for any other text.
bool ParseOnOff(const std::string& strText, bool& b) {
  if (strText == "on" || strText == "yes" || strText == "true" || strText == "1") b = true;
  else if (strText == "off" || strText == "no" || strText == "false" || strText == "0") b = false;
  else return false;
  return true;
}

// Applies the device options to a device; unknown options are an error.
CResult ApplyDeviceOptions(const std::map<std::string, std::string>& options, bool bAdding, CFaxDevice& device) {
  // Options set before a bad one have already changed the device when the error returns, so
  // callers pass a local copy and drop it on failure. The name and the line can be set only while
  // adding; for an existing device they end in the unknown-option error.
  for (const auto& option : options) {
    const std::string& strName = option.first;
    const std::string& strValue = option.second;
    if (strName == "name" && bAdding) device.m_strName = strValue;
    else if (strName == "line" && bAdding) device.m_strLine = strValue;
    else if (strName == "tsid") device.m_strTSID = strValue;
    else if (strName == "csid") device.m_strCSID = strValue;
    else if (strName == "description") device.m_strDescription = strValue;
    else if (strName == "receive-mode") {
      if (!ParseReceiveMode(strValue, device.m_nReceiveMode))
        return Usage("bad receive mode \"" + strValue + "\" (no, auto, manual)");
    } else if (strName == "send") {
      if (!ParseOnOff(strValue, device.m_bSendEnabled)) return Usage("bad --send \"" + strValue + "\" (on or off)");
    } else if (strName == "rings") {
      if (!ParseInt(strValue, 0, 99, device.m_nRings)) return Usage("bad --rings \"" + strValue + "\" (0 to 99)");
    } else {
      return Usage("unknown device option --" + strName);
    }
  }
  return CResult::Ok();
}

// Finds a device by its ID, line or name and gives the caller a copy to edit; nothing changes in
// the service until that copy is saved.
CResult FindDevice(CFaxService& service, const std::string& strKey, CFaxDevice& device) {
  CDeviceList devices = CDeviceList();
  // Changed from what was saved, so that a change waiting for a call's end is kept.
  devices.Assign(service.Devices().Saved());
  CFaxDevice* pDevice = devices.FindByKey(strKey);
  if (pDevice == nullptr) return Usage("no device has the ID, line or name \"" + strKey + "\"");
  // pDevice points into the local list, which is gone after the return, so the device is copied
  // out here.
  device = *pDevice;
  return CResult::Ok();
}

// The add verb builds a device from options alone. The remove and set verbs first find an existing
// one by their single positional word, then use its ID or save the edited copy.
CResult DeviceCommand(CFaxService& service, const std::vector<std::string>& words, const CValue&,
                      std::string& strOutput) {
  if (words.size() < 2) return Usage("device add|remove|set ...");
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;
  std::string strError;
  if (!SplitOptions(words, 2, {}, positional, options, strError)) return Usage(strError);
  const std::string& strVerb = words[1];
  if (strVerb == "add") {
    if (!positional.empty()) return Usage("device add takes options only");
    CFaxDevice device;
    // Set before the options are applied, so that --receive-mode can override it.
    device.m_nReceiveMode = kReceiveAuto;
    CResult result = ApplyDeviceOptions(options, true, device);
    if (!result.Succeeded()) return result;
    // Done after the options, when the line is known. The test is for presence, so an explicitly
    // empty TSID or CSID stays empty and is not replaced by the line number.
    if (options.count("tsid") == 0) device.m_strTSID = device.m_strLine;
    if (options.count("csid") == 0) device.m_strCSID = device.m_strLine;
    int32_t nId = 0;
    result = service.DeviceSettings().Add(device, nId);
    if (result.Succeeded()) strOutput = "added device " + device.m_strName + " (ID " + std::to_string(nId) + ") on line " + device.m_strLine + "\n";
    return result;
  }
  if (positional.size() != 1) return Usage("device " + strVerb + " DEVICE (its ID, line or name)");
  CFaxDevice device;
  CResult result = FindDevice(service, positional[0], device);
  if (!result.Succeeded()) return result;
  if (strVerb == "remove") {
    if (!options.empty()) return Usage("device remove takes no options");
    result = service.DeviceSettings().Remove(device.m_nId);
    if (result.Succeeded()) strOutput = "removed device " + device.m_strName + "\n";
    return result;
  }
  if (strVerb == "set") {
    // The copy starts with the saved settings, so options that are not given keep their values. A
    // bad option returns before Save.
    result = ApplyDeviceOptions(options, false, device);
    if (!result.Succeeded()) return result;
    result = service.DeviceSettings().Save(device);
    if (result.Succeeded()) strOutput = "saved device " + device.m_strName + "\n";
    return result;
  }
  return Usage("device add|remove|set ...");
}

// Sets or clears the rule for calls to one number. The words are the number, the rule kind and
// what that kind needs, and --csid may stand anywhere after the command word.
CResult LineCommand(CFaxService& service, const std::vector<std::string>& words, const CValue&,
                    std::string& strOutput) {
  // Tested before the general form, which needs a number and a kind and would reject this single
  // word.
  if (words.size() == 2 && words[1] == "clear") {
    service.Line().ClearRules();
    strOutput = "all line rules cleared\n";
    return CResult::Ok();
  }
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;
  std::string strError;
  if (!SplitOptions(words, 1, {}, positional, options, strError)) return Usage(strError);
  if (positional.size() < 2) return Usage("line NUMBER answer|busy|no-answer|drop-after N|fail CODE [TEXT]|clear [--csid CSID]");
  const std::string& strNumber = positional[0];
  const std::string& strKind = positional[1];
  CLineRule rule;
  for (const auto& option : options) {
    if (option.first != "csid") return Usage("unknown line option --" + option.first);
    rule.m_strCSID = option.second;
  }
  // Counts the number and the kind; kinds with further words raise it, and the check after the
  // branches rejects surplus words. For "5551234 busy now" there are 3 words against 2, so the
  // rule is not set.
  size_t nExpected = 2;
  if (strKind == "clear") {
    if (!service.Line().ClearRule(strNumber)) return Usage("no rule for number " + strNumber);
    strOutput = "rule for " + strNumber + " cleared\n";
    return CResult::Ok();
  } else if (strKind == "answer") {
    rule.m_eKind = ELineRule::kAnswer;
  } else if (strKind == "busy") {
    rule.m_eKind = ELineRule::kBusy;
  } else if (strKind == "no-answer") {
    rule.m_eKind = ELineRule::kNoAnswer;
  } else if (strKind == "drop-after") {
    rule.m_eKind = ELineRule::kDropAfter;
    nExpected = 3;
    // The size is tested first because positional[2] does not exist in a shorter command.
    if (positional.size() < 3 || !ParseInt(positional[2], 1, 10000, rule.m_nPage))
      return Usage("line NUMBER drop-after PAGE (a page from 1)");
  } else if (strKind == "fail") {
    rule.m_eKind = ELineRule::kFail;
    // The text is optional, so 3 or 4 words are right. With 5 words the expected count stays 4 and
    // the later check fails, which happens when a text of several words is not passed as one.
    nExpected = positional.size() >= 4 ? 4 : 3;
    if (positional.size() < 3 || !ParseHresult(positional[2], rule.m_nCode))
      return Usage("line NUMBER fail CODE [TEXT] (an extended status code)");
    if (positional.size() >= 4) rule.m_strText = positional[3];
  } else {
    return Usage("unknown line rule \"" + strKind + "\" (answer, busy, no-answer, drop-after, fail, clear)");
  }
  if (positional.size() != nExpected) return Usage("too many words for line " + strKind);
  // The rule reaches the line only here, after all checks, so a rejected command leaves an earlier
  // rule for the number in place.
  service.Line().SetRule(strNumber, rule);
  strOutput = "line " + strNumber + ": " + DescribeLineRule(rule) + "\n";
  return CResult::Ok();
}

// Places a call from a remote machine to a local line. The image is taken from the file value; the
// text of --file is accepted but not used, so no path is opened here.
CResult CallCommand(CFaxService& service, const std::vector<std::string>& words, const CValue& file,
                    std::string& strOutput) {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;
  std::string strError;
  if (!SplitOptions(words, 1, {}, positional, options, strError)) return Usage(strError);
  if (!positional.empty()) return Usage("call takes options only");
  std::string strTo, strTSID, strCallerId;
  for (const auto& option : options) {
    if (option.first == "to") strTo = option.second;
    else if (option.first == "tsid") strTSID = option.second;
    else if (option.first == "caller-id") strCallerId = option.second;
    else if (option.first != "file") return Usage("unknown call option --" + option.first);
  }
  if (strTo.empty()) return Usage("call --to LINE --tsid TSID --file IMAGE [--caller-id TEXT]");
  // Checked apart from --to because --file can be present in the words while no file value came
  // with them.
  if (file.IsEmpty()) return CResult::Error(kHrFileNotFound, "call needs the image to send (--file)");
  return service.RemoteMachines().PlaceCall(strTSID, strCallerId, strTo, file, strOutput);
}

// Adds or removes a fax modem on a pseudo-terminal. Both verbs take their error text from the
// modem list itself and return it as an invalid argument.
CResult ModemCommand(CFaxService& service, const std::vector<std::string>& words, const CValue&,
                     std::string& strOutput) {
  const char* szUsage = "modem add --line NUMBER [--link PATH] [--group NAME], or modem remove NUMBER";
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;
  std::string strError;
  // With too few words SplitOptions is not called and strError stays empty, so the full usage is
  // shown; a failed split shows its own message instead.
  if (words.size() < 2 || !SplitOptions(words, 2, {}, positional, options, strError))
    return Usage(strError.empty() ? szUsage : strError);
  if (words[1] == "add") {
    if (!positional.empty()) return Usage("modem add takes options only");
    CPtyModemSettings settings;
    for (const auto& option : options) {
      if (option.first == "line") settings.m_strNumber = option.second;
      else if (option.first == "link") settings.m_strLink = option.second;
      else if (option.first == "group") settings.m_strGroup = option.second;
      else return Usage("unknown modem option --" + option.first);
    }
    if (settings.m_strNumber.empty()) return Usage(szUsage);
    // Only a link that was given is checked; an empty one is passed on as it is.
    if (!settings.m_strLink.empty() && settings.m_strLink[0] != '/') return Usage("the link must be a full path");
    if (!service.PtyModems().Add(settings, strError)) return CResult::Error(kHrInvalidArg, strError);
    // The status is read back after adding because it has the device name, and the link in use
    // even when none was given.
    for (const CPtyModemStatus& status : service.PtyModems().Status())
      if (status.m_settings.m_strNumber == settings.m_strNumber)
        strOutput = "added pty modem on line " + settings.m_strNumber + ": " + status.m_settings.m_strLink + " -> " +
                    status.m_strDevice + "\n";
    return CResult::Ok();
  }
  if (words[1] == "remove") {
    if (positional.size() != 1 || !options.empty()) return Usage("modem remove NUMBER");
    if (!service.PtyModems().Remove(positional[0], strError)) return CResult::Error(kHrInvalidArg, strError);
    strOutput = "removed pty modem on line " + positional[0] + "\n";
    return CResult::Ok();
  }
  return Usage(szUsage);
}

// With a device named, only that one is tried. Without one, the first ringing device that accepts
// the answer is taken.
CResult AnswerCommand(CFaxService& service, const std::vector<std::string>& words, const CValue&,
                      std::string& strOutput) {
  if (words.size() > 2) return Usage("answer [DEVICE]");
  if (words.size() == 2) {
    CFaxDevice device;
    CResult result = FindDevice(service, words[1], device);
    if (!result.Succeeded()) return result;
    result = service.DeviceSettings().Answer(device.m_nId);
    if (result.Succeeded()) strOutput = device.m_strName + " answered\n";
    return result;
  }
  // Uses the live list and not the saved settings, because the phase of a call is needed here.
  for (const CFaxDevice& device : service.Devices().All()) {
    if (device.m_ePhase != EDevicePhase::kRinging) continue;
    // A device whose answer fails is passed over, so another ringing device still gets its chance.
    if (!service.DeviceSettings().Answer(device.m_nId).Succeeded()) continue;
    strOutput = device.m_strName + " answered\n";
    return CResult::Ok();
  }
  return Usage("no call rings on a device");
}

// Changes any number of timing values and reports the resulting set; with no further words it only
// reports the current one.
CResult TimingCommand(CFaxService& service, const std::vector<std::string>& words, const CValue&,
                      std::string& strOutput) {
  // Edited as a copy and set once at the end, so an error in a later word leaves the earlier ones
  // without effect.
  CServiceTiming timing = service.Timing();
  for (size_t i = 1; i < words.size(); ++i) {
    std::string strName, strValue;
    const std::string& word = words[i];
    size_t nEquals = word.find('=');
    // Three spellings are accepted: "--dial 500", "dial=500" and "--dial=500". This branch handles
    // the first, which uses up two words.
    if (word.rfind("--", 0) == 0 && nEquals == std::string::npos) {
      if (i + 1 >= words.size()) return Usage("option " + word + " needs a value");
      strName = word.substr(2);
      strValue = words[++i];
    } else if (nEquals != std::string::npos) {
      // The dashes are left out of both the start and the length: in "--dial=500" the equals sign
      // is at 6, so the name is 4 characters from position 2, "dial".
      strName = word.substr(word.rfind("--", 0) == 0 ? 2 : 0, nEquals - (word.rfind("--", 0) == 0 ? 2 : 0));
      strValue = word.substr(nEquals + 1);
    } else {
      return Usage("timing [--NAME VALUE | NAME=VALUE]... (dial, ring, pace, route, no-answer, minute)");
    }
    std::string strError;
    if (!SetTimingValue(timing, strName, strValue, strError)) return Usage(strError);
  }
  service.SetTiming(timing);
  strOutput = "timing: " + FormatTiming(timing) + "\n";
  return CResult::Ok();
}

// Builds one fault rule for a member from the options and adds it. Exactly one of --fail, --null
// and --false must be given; the other options narrow the rule or set how often it applies.
CResult FaultCommand(CFaxService& service, const std::vector<std::string>& words, const CValue&,
                     std::string& strOutput) {
  if (words.size() == 2 && words[1] == "clear") {
    service.Faults().Clear();
    strOutput = "all faults cleared\n";
    return CResult::Ok();
  }
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;
  std::string strError;
  // These four take no value, so the word after them is read on its own; without the list, "--null
  // GetJob" would swallow the member name.
  if (!SplitOptions(words, 1, {"null", "false", "get", "put"}, positional, options, strError)) return Usage(strError);
  const char* szUsage =
      "fault MEMBER [--id ID] [--count N] [--get|--put] (--fail HRESULT [--description TEXT] | --null | --false), or fault clear";
  if (positional.size() != 1) return Usage(szUsage);
  CFaultRule rule;
  rule.m_strMember = positional[0];
  // Counts the fault kinds given. Each kind overwrites m_eKind, so without the count a command
  // with two of them would silently keep one.
  int nKinds = 0;
  for (const auto& option : options) {
    const std::string& strName = option.first;
    if (strName == "id") {
      rule.m_strId = option.second;
    } else if (strName == "count") {
      // A count of 0 is valid and means every call, as the help text says; without the option the
      // rule keeps its own default.
      if (!ParseInt(option.second, 0, 1000000, rule.m_nCount)) return Usage("bad --count \"" + option.second + "\"");
    } else if (strName == "get") {
      rule.m_nInvokeKind = static_cast<int>(EInvokeKind::kGet);
    } else if (strName == "put") {
      rule.m_nInvokeKind = static_cast<int>(EInvokeKind::kPut);
    } else if (strName == "fail") {
      ++nKinds;
      rule.m_eKind = EFaultKind::kFail;
      // An HRESULT signals failure by its top bit, which makes the signed value negative.
      // 0x80041B61 passes, while 0 and 1 are success codes and are refused.
      if (!ParseHresult(option.second, rule.m_hr) || rule.m_hr >= 0)
        return Usage("bad --fail \"" + option.second + "\" (a failure HRESULT such as 0x80041B61)");
    } else if (strName == "description") {
      rule.m_strDescription = option.second;
    } else if (strName == "null") {
      ++nKinds;
      rule.m_eKind = EFaultKind::kNull;
    } else if (strName == "false") {
      ++nKinds;
      rule.m_eKind = EFaultKind::kFalse;
    } else {
      return Usage("unknown fault option --" + strName);
    }
  }
  if (nKinds != 1) return Usage(szUsage);
  // Both options write the same field, so the later one would win; they are refused together
  // instead.
  if (options.count("get") && options.count("put")) return Usage("--get and --put exclude each other");
  // Can be checked only after the loop: the map is walked in alphabetical order, so description is
  // seen before fail has set the kind.
  if (!rule.m_strDescription.empty() && rule.m_eKind != EFaultKind::kFail) return Usage("--description goes with --fail");
  if (!service.Faults().Add(rule, strError)) return Usage(strError);
  strOutput = "fault set: " + DescribeFault(rule) + "\n";
  return CResult::Ok();
}

// The dial plan of the network line: which numbers go out over SIP, and where.
CResult RouteCommand(CFaxService& service, const std::vector<std::string>& words, const CValue&, std::string& strOutput) {
  // The network line is a null pointer in a service without SIP, so this test must come before any
  // use of it.
  CSipLine* pLine = service.NetworkLine();
  if (pLine == nullptr) return CResult::Error(kHrNotImplemented, "routes need a service started with --sip");
  // Must come before the general form, because "route remove 49" also has three words and would be
  // read as a route with the prefix "remove".
  if (words.size() == 3 && words[1] == "remove") {
    if (!pLine->RemoveRoute(words[2])) return Usage("no route has the prefix \"" + words[2] + "\"");
    strOutput = "route " + words[2] + " removed\n";
    return CResult::Ok();
  }
  const char szUsage[] = "route PREFIX sip:{number}@HOST[:PORT] [--media g711|t38|both] | route remove PREFIX";
  // The form is fixed: prefix and target, or those two followed by --media and its value. The
  // option is therefore accepted only at the end.
  if (words.size() != 3 && (words.size() != 5 || words[3] != "--media")) return Usage(szUsage);
  std::string strError;
  // Kept when --media is not given.
  ENetworkMedia eMedia = ENetworkMedia::kBoth;
  if (words.size() == 5 && !ParseNetworkMedia(words[4], eMedia, strError)) return Usage(strError);
  if (!pLine->SetRoute(words[1], words[2], eMedia, strError)) return Usage(strError);
  strOutput = "route " + words[1] + " -> " + words[2] + ", media " + NetworkMediaName(eMedia) + "\n";
  return CResult::Ok();
}

// What does not fit a reply goes into a file the client passed, never to a path.
CResult CheckOutputFile(const CValue& file, const std::string& strCommand) {
  // The type is tested first, since only a descriptor value has a descriptor to examine. A pipe, a
  // terminal or a directory is refused.
  struct stat info;
  if (file.Type() != EValueType::kFd || fstat(file.AsFd(), &info) != 0 || !S_ISREG(info.st_mode))
    return Usage(strCommand + " writes into a regular file the client passes");
  return CResult::Ok();
}

// The plain form answers in the reply text. The JSON form leaves strOutput empty and puts the
// whole document into the client's file.
CResult StatusCommand(CFaxService& service, const std::vector<std::string>& words, const CValue& file,
                      std::string& strOutput) {
  if (words.size() == 1) {
    strOutput = StatusText(service);
    // Network routes and calls are not part of the general text, so the line adds its own when
    // there is one.
    if (CSipLine* pLine = service.NetworkLine()) strOutput += pLine->StatusText();
    return CResult::Ok();
  }
  if (words.size() != 2 || words[1] != "--json") return Usage("status [--json]");
  CResult result = CheckOutputFile(file, "status --json");
  if (!result.Succeeded()) return result;
  std::string strJson, strError;
  // The document is complete in memory before the file is touched, so a failure to read the state
  // leaves the file as it was.
  if (!StatusJson(service, strJson, strError)) return CResult::Error(kHrFail, "cannot read the state: " + strError);
  if (!ReplaceFileContent(file.AsFd(), strJson, strError))
    return CResult::Error(kHrAccessDenied, "cannot write the status: " + strError);
  return CResult::Ok();
}

// The stored TIFF of a job or message of any folder, as it is.
CResult ImageCommand(CFaxService& service, const std::vector<std::string>& words, const CValue& file,
                     std::string&) {
  // Starts at 0 and is used only after ParseIdText has accepted the word.
  uint64_t nId = 0;
  if (words.size() != 2 || !ParseIdText(words[1], nId)) return Usage("image ID (a job or message ID)");
  CResult result = CheckOutputFile(file, "image");
  if (!result.Succeeded()) return result;
  // Filled from the first place that has the ID: Outbox, Incoming, Sent Items, then Inbox. The
  // first two are searched in their job lists and the last two are loaded from the archive, which
  // is tried only when the lists have no match.
  CFaxJob job;
  if (const CFaxJob* pJob = service.Outbox().Find(nId)) job = *pJob;
  else if (const CFaxJob* pIncoming = service.Incoming().Find(nId)) job = *pIncoming;
  else if (!service.Archives().Load(EFolder::kSentItems, nId, job).Succeeded() &&
           !service.Archives().Load(EFolder::kInbox, nId, job).Succeeded())
    return CResult::Error(kHrNotFound, "no folder holds a job or message with the ID " + words[1]);
  // The image goes straight to the descriptor, which is why the output text parameter has no name
  // here.
  return service.CopyImage(job, file.AsFd());
}

CResult StopCommand(CFaxService& service, const std::vector<std::string>&, const CValue&, std::string& strOutput) {
  // A false result means that the service offers no way to stop it by request, and is reported as
  // not implemented, not as a bad argument.
  if (!service.RequestStop()) return CResult::Error(kHrNotImplemented, "this service cannot be stopped from a client");
  strOutput = "stopping\n";
  return CResult::Ok();
}

// Answers with the bare number and a newline, so a script can read it without parsing any text
// around it.
CResult BenchSyncsCommand(CFaxService&, const std::vector<std::string>&, const CValue&, std::string& strOutput) {
  strOutput = std::to_string(SyncCount()) + "\n";
  return CResult::Ok();
}

// Returns the service to its starting state. The words are ignored because RunControlCommand has
// already refused extra ones.
CResult ResetCommand(CFaxService& service, const std::vector<std::string>&, const CValue&, std::string& strOutput) {
  CResult result = service.Reset();
  // The routes belong to the network line and are cleared separately, and only when the reset
  // worked, so a failed reset keeps them.
  if (result.Succeeded() && service.NetworkLine() != nullptr) service.NetworkLine()->ClearRoutes();
  if (result.Succeeded()) strOutput = "reset to a new service's state\n";
  return result;
}

}  // namespace

// Reads a 32-bit code in hexadecimal with a 0x prefix, or in decimal, signed or unsigned. On
// failure hr is left unchanged.
bool ParseHresult(const std::string& strText, int32_t& hr) {
  if (strText.empty()) return false;
  char* pEnd = nullptr;
  errno = 0;
  if (strText.rfind("0x", 0) == 0 || strText.rfind("0X", 0) == 0) {
    unsigned long long n = std::strtoull(strText.c_str() + 2, &pEnd, 16);
    // The size test rejects a bare "0x": strtoull gets an empty text there, stops at its end and
    // sets no error that must be relied on.
    if (*pEnd != '\0' || errno != 0 || n > 0xFFFFFFFFull || strText.size() == 2) return false;
    // Keeps the bit pattern: 0x80041B61 is 2147752801 unsigned and becomes -2147214495.
    hr = static_cast<int32_t>(static_cast<uint32_t>(n));
    return true;
  }
  long long n = std::strtoll(strText.c_str(), &pEnd, 10);
  // The range joins the signed and the unsigned 32-bit values, so -2147214495 and 2147752801 are
  // both accepted and give the same code.
  if (*pEnd != '\0' || errno != 0 || n < INT32_MIN || n > UINT32_MAX) return false;
  hr = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(n) & 0xFFFFFFFF));
  return true;
}

// The one list of commands, each with its name, argument kind, help text, the handler run in the
// service and a further function or null. An entry whose handler is null, such as log or compare,
// is refused by RunControlCommand. A new command needs an entry here to be found. The list is
// built on the first call and lives until the program ends, so pointers to its entries stay valid.
const std::vector<CControlCommand>& ControlCommands() {
  static const std::vector<CControlCommand> commands = {
    {"status", EControlArgs::kWords,
     "  status [--json]\n"
     "      Devices, folders, calls, line rules, timing and faults. Of the Outbox and the Incoming\n"
     "      folder it lists the first 100 jobs, and counts the rest by status. --json: the whole\n"
     "      state as one JSON document, every job and message of the four folders with its fields.\n",
     StatusCommand, RunStatusCommand},
    {"log", EControlArgs::kWords,
     "  log [--follow]\n"
     "      The log of a service started on demand (faxsvc.log in its state directory, with its\n"
     "      older copy); --follow goes on printing what the service logs until it stops.\n",
     nullptr, RunLogCommand},
    {"image", EControlArgs::kWords,
     "  image ID [--page N] [--png] [-o FILE]\n"
     "      The TIFF image of a job or message of any folder as it is stored, or with --png one page\n"
     "      (the first, or page N) as a PNG image; to FILE, else to standard output.\n",
     ImageCommand, RunImageCommand},
    {"compare", EControlArgs::kWords,
     "  compare ID FILE\n"
     "      Whether the pages of the job or message equal the TIFF image FILE pixel for pixel, and\n"
     "      where the first difference is. Exit status 0: equal, 1: different, 2: not compared.\n",
     nullptr, RunCompareCommand},
    {"device", EControlArgs::kWords,
     "  device add --name NAME --line NUMBER [--tsid TSID] [--csid CSID] [--receive-mode no|auto|manual]\n"
     "             [--send on|off] [--rings N] [--description TEXT]\n"
     "  device set DEVICE [--tsid TSID] [--csid CSID] [--receive-mode MODE] [--send on|off] [--rings N]\n"
     "             [--description TEXT]\n"
     "  device remove DEVICE\n"
     "      Add, change or remove a virtual modem. DEVICE is its ID, line number or name. A new\n"
     "      device's TSID and CSID default to its line number.\n",
     DeviceCommand, nullptr},
    {"line", EControlArgs::kWords,
     "  line NUMBER answer|busy|no-answer|drop-after PAGE|fail CODE [TEXT] [--csid CSID]\n"
     "  line NUMBER clear\n"
     "  line clear\n"
     "      Rules for calls to a number: answer normally, give busy, never answer, drop the call\n"
     "      after a page, or fail it with an extended status code (and the service's own text).\n"
     "      --csid sets the station ID a remote machine answers with.\n",
     LineCommand, nullptr},
    {"call", EControlArgs::kFileOption,
     "  call --to LINE --tsid TSID --file IMAGE [--caller-id TEXT]\n"
     "      A remote fax machine with the TSID calls a local line and sends the TIFF image.\n",
     CallCommand, nullptr},
    {"answer", EControlArgs::kWords,
     "  answer [DEVICE]\n"
     "      Answer the call ringing on a device in manual answer mode (any ringing device when\n"
     "      none is named).\n",
     AnswerCommand, nullptr},
    {"modem", EControlArgs::kWords,
     "  modem add --line NUMBER [--link PATH] [--group NAME]\n"
     "  modem remove NUMBER\n"
     "      A Class 1 fax modem on a pseudo-terminal for fax programs such as efax. PATH (default\n"
     "      ttyFAXNUMBER beside the socket) links to the pty, which is the service user's alone\n"
     "      (mode 0600), or with --group that group's too (0660). Calls to NUMBER ring it; its ATD\n"
     "      dials any line. Its calls run at real time.\n",
     ModemCommand, RunModemCommand},
    {"route", EControlArgs::kWords,
     "  route PREFIX sip:{number}@HOST[:PORT] [--media g711|t38|both]\n"
     "  route remove PREFIX\n"
     "      A dialled number that no local device has and that starts with PREFIX is called over\n"
     "      SIP ({number} is the number); the longest prefix wins. Only peers a route names, and\n"
     "      the registrar of run --register, may call in. --media: G.711 audio only, T.38 only,\n"
     "      or both (the default: T.38 by re-INVITE, G.711 when the peer refuses it). Needs a\n"
     "      service started with --sip.\n",
     RouteCommand, nullptr},
    {"timing", EControlArgs::kWords,
     "  timing [--dial MS] [--ring MS] [--pace N] [--route MS] [--no-answer MS] [--minute MS]\n"
     "      Show or change the timing of the virtual line.\n",
     TimingCommand, nullptr},
    {"fault", EControlArgs::kWords,
     "  fault MEMBER [--id ID] [--count N] [--get|--put] --fail HRESULT [--description TEXT]\n"
     "  fault MEMBER [--id ID] [--count N] [--get|--put] --null\n"
     "  fault MEMBER [--id ID] [--count N] [--get|--put] --false\n"
     "  fault clear\n"
     "      The next N calls (default 1; 0 means every call) of a member fail with the HRESULT and\n"
     "      description, return a null object, or do nothing and return S_FALSE. MEMBER is a name\n"
     "      such as GetJob, or Class.Member such as OutgoingJob.Cancel; --id limits the fault to\n"
     "      the object with that job or message ID (or a device's line), or to calls that pass the ID.\n",
     FaultCommand, nullptr},
    {"bench-syncs", EControlArgs::kNone,
     "  bench-syncs\n"
     "      The syncs the store has made since the service started, counted by the store, so that a\n"
     "      benchmark reads a workload's syncs without a tracer.\n",
     BenchSyncsCommand, nullptr},
    {"reset", EControlArgs::kNone,
     "  reset\n"
     "      Back to a new service: the two default modems, default outbox settings, empty folders,\n"
     "      no line rules, no faults, the timing the service started with.\n",
     ResetCommand, nullptr},
    {"stop", EControlArgs::kNone,
     "  stop\n"
     "      End the service (as SIGTERM does).\n",
     StopCommand, nullptr},
  };
  return commands;
}

// Compares the full name, case included, and returns null for an unknown one. The result points
// into the static table and must not be freed.
const CControlCommand* FindControlCommand(const std::string& strName) {
  for (const CControlCommand& command : ControlCommands())
    if (strName == command.szName) return &command;
  return nullptr;
}

// The single way into the handlers. It clears the output first, so text from an earlier command
// cannot appear beside an error, and it makes sure that words[0] exists, on which the handlers
// rely.
CResult RunControlCommand(CFaxService& service, const std::vector<std::string>& words, const CValue& file,
                          std::string& strOutput) {
  strOutput.clear();
  if (words.empty()) return Usage("no command");
  const CControlCommand* pCommand = FindControlCommand(words[0]);
  // A command known to the table but without a service handler gets the same answer as an unknown
  // one.
  if (pCommand == nullptr || pCommand->pfnRun == nullptr) return Usage("unknown command \"" + words[0] + "\"");
  // Checked here for reset, stop and bench-syncs, whose handlers do not look at their words;
  // "reset now" is refused and resets nothing.
  if (pCommand->eArgs == EControlArgs::kNone && words.size() != 1) return Usage(words[0] + " takes no arguments");
  return pCommand->pfnRun(service, words, file, strOutput);
}

}  // namespace faxsvc
