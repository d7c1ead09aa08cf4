/*
 * Builds one JSON document from the service's state: devices, folders, calls, modems, line rules,
 * timing and faults. StatusJson loads the two archives first, the step that can report a failure,
 * and then fills the document from helpers that each turn one kind of object into JSON. Members
 * keep the order in which they are written, since the type is ordered_json. Several values appear
 * as null when they are not set, rather than being left out. The text is indented by two spaces
 * and keeps non-ASCII characters as UTF-8.
 */
#include "faxsvc/control/status_json.h"

#include <time.h>

#include <cctype>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "faxsvc/service/fax_service.h"

namespace faxsvc {

namespace {

using CJson = nlohmann::ordered_json;

// Archives are read in pages, so that a large one is never one huge query.
constexpr int kMessagesPerRead = 500;

// nDigits is a minimum, filled up with zeros: HexCode(1, 4) gives "0x0001". A negative number
// shows all its 32 bits, so -1 gives "0xFFFFFFFF" even with 4 digits.
std::string HexCode(int32_t n, int nDigits) {
  char sz[16];
  std::snprintf(sz, sizeof sz, "0x%0*X", nDigits, static_cast<unsigned>(n));
  return sz;
}

// A wall-clock time as ISO 8601 in UTC, or null when it is not set.
CJson Time(int64_t nMs) {
  if (nMs == 0) return nullptr;
  time_t nSeconds = static_cast<time_t>(nMs / 1000);
  tm utc;
  gmtime_r(&nSeconds, &utc);
  char sz[40];
  size_t n = std::strftime(sz, sizeof sz, "%Y-%m-%dT%H:%M:%S", &utc);
  // strftime knows no milliseconds, so they are appended at the length it returned: 1500 gives
  // "1970-01-01T00:00:01.500Z".
  std::snprintf(sz + n, sizeof sz - n, ".%03dZ", static_cast<int>(nMs % 1000));
  return sz;
}

// "BillingCode" -> "billing_code", "TSID" -> "tsid": the member names of the
// sender fields as keys of the document's own kind.
std::string SnakeCase(const std::string& strName) {
  std::string str;
  for (size_t i = 0; i < strName.size(); ++i) {
    unsigned char ch = static_cast<unsigned char>(strName[i]);
    // Only a capital after a small letter starts a new word, so a run of capitals takes in what
    // follows it: "TSIDName" would give "tsidname". The casts to unsigned char are needed because
    // the ctype functions are undefined for negative values other than EOF.
    if (std::isupper(ch) && i > 0 && std::islower(static_cast<unsigned char>(strName[i - 1]))) str += '_';
    str += static_cast<char>(std::tolower(ch));
  }
  return str;
}

CJson Job(const CFaxJob& job) {
  CJson sender = CJson::object();
  // The names and the job's values are parallel arrays, so index i must mean the same field in
  // both.
  for (int i = 0; i < kSenderFieldCount; ++i) sender[SnakeCase(kSenderFieldNames[i])] = job.m_strSender[i];
  // One form serves queued jobs and archived messages alike. The IDs go as text, which a JSON
  // reader cannot round as it might a large number.
  return {
      {"id", IdToText(job.m_nId)},
      {"submission_id", IdToText(job.m_nSubmissionId)},
      {"status", job.m_nStatus},
      {"status_hex", HexCode(job.m_nStatus, 4)},
      {"extended_status_code", job.m_nExtendedStatusCode},
      {"extended_status", job.m_strExtendedStatus},
      {"job_type", job.m_nJobType},
      {"pages", job.m_nPages},
      {"current_page", job.m_nCurrentPage},
      {"size", job.m_nSize},
      {"retries", job.m_nRetries},
      {"priority", job.m_nPriority},
      {"tsid", job.m_strTSID},
      {"csid", job.m_strCSID},
      {"caller_id", job.m_strCallerId},
      {"routing_information", job.m_strRoutingInformation},
      {"device_id", job.m_nDeviceId},
      {"device_name", job.m_strDeviceName},
      {"recipient", {{"number", job.m_strRecipientNumber}, {"name", job.m_strRecipientName}}},
      {"sender", sender},
      {"document_name", job.m_strDocumentName},
      {"subject", job.m_strSubject},
      {"note", job.m_strNote},
      {"receipt_type", job.m_nReceiptType},
      {"receipt_address", job.m_strReceiptAddress},
      {"group_broadcast_receipts", job.m_bGroupBroadcastReceipts},
      {"original_scheduled_time", Time(job.m_nOriginalScheduledTimeMs)},
      {"submission_time", Time(job.m_nSubmissionTimeMs)},
      {"scheduled_time", Time(job.m_nScheduledTimeMs)},
      {"transmission_start", Time(job.m_nTransmissionStartMs)},
      {"transmission_end", Time(job.m_nTransmissionEndMs)},
  };
}

// The settings a device can change while it lives.
CJson Settings(const CFaxDevice& device) {
  return {
      {"tsid", device.m_strTSID},
      {"csid", device.m_strCSID},
      {"description", device.m_strDescription},
      {"receive_mode", ReceiveModeName(device.m_nReceiveMode)},
      {"rings", device.m_nRings},
      {"send", device.m_bSendEnabled},
  };
}

CJson Devices(const CFaxService& service) {
  CJson devices = CJson::array();
  int nPosition = 1;
  for (const CFaxDevice& device : service.Devices().All()) {
    CJson entry = {{"position", nPosition++}, {"id", device.m_nId}, {"name", device.m_strName}, {"line", device.m_strLine}};
    // The settings are merged into the entry itself, not put under a key of their own; the
    // deferred ones below are nested, and null when there are none.
    entry.update(Settings(device));
    entry["phase"] = DevicePhaseName(device.m_ePhase);
    const CFaxDevice* pDeferred = service.Devices().Deferred(device.m_nId);
    entry["saved_for_end_of_call"] = pDeferred != nullptr ? Settings(*pDeferred) : CJson(nullptr);
    devices.push_back(entry);
  }
  return devices;
}

CJson Jobs(const std::vector<CFaxJob>& jobs) {
  // Starting from array() makes an empty list come out as [] and not as null.
  CJson array = CJson::array();
  for (const CFaxJob& job : jobs) array.push_back(Job(job));
  return array;
}

bool Archive(CFaxService& service, EFolder eFolder, CJson& messages, std::string& strError) {
  messages = CJson::array();
  // Each read continues after the last ID of the one before, which relies on LoadAfter giving the
  // messages in the order of their IDs. A read of fewer than 500 ends the loop: 1200 messages take
  // reads of 500, 500 and 200, while 1000 take a third, empty one. back() is reached only after a
  // full read, so the list is not empty there.
  uint64_t nAfter = 0;
  for (;;) {
    std::vector<CFaxJob> jobs;
    CResult result = service.Archives().LoadAfter(eFolder, nAfter, kMessagesPerRead, jobs);
    if (!result.Succeeded()) {
      strError = result.strDescription;
      return false;
    }
    for (const CFaxJob& job : jobs) messages.push_back(Job(job));
    if (jobs.size() < static_cast<size_t>(kMessagesPerRead)) return true;
    nAfter = jobs.back().m_nId;
  }
}

// Where a call's T.30 session is; null before it starts.
CJson Session(const CTransferProgress& progress) {
  if (progress.m_eStage == CTransferProgress::EStage::kNotStarted) return nullptr;
  CJson session = {{"phase", TransferStageName(progress.m_eStage)}};
  // These members exist only in the page stage, so a reader must expect them to be missing in the
  // others.
  if (progress.m_eStage == CTransferProgress::EStage::kPage) {
    session["page"] = progress.m_nPage;
    session["pages"] = progress.m_nPages > 0 ? CJson(progress.m_nPages) : CJson(nullptr);
    session["bit_rate"] = progress.m_nBitRate;
  }
  session["tsid"] = progress.m_strTSID;
  session["csid"] = progress.m_strCSID;
  return session;
}

CJson Calls(CFaxService& service) {
  CJson calls = CJson::array();
  for (const CCallState& call : service.Line().Calls()) {
    // The caller has one of three shapes: a device ID other than 0 gives ID and name, else a name
    // that is not empty stands alone, else the remote TSID is given.
    CJson caller = call.m_nCallerDeviceId != 0 ? CJson{{"device_id", call.m_nCallerDeviceId}, {"name", call.m_strCaller}}
                   : !call.m_strCaller.empty() ? CJson{{"name", call.m_strCaller}}
                                               : CJson{{"remote_tsid", call.m_strRemoteTSID}};
    calls.push_back({{"id", call.m_nId},
                     {"caller", caller},
                     {"number", call.m_strNumber},
                     {"phase", call.m_strPhase},
                     {"t30", Session(call.m_progress)}});
  }
  return calls;
}

CJson PtyModems(CFaxService& service) {
  CJson modems = CJson::array();
  for (const CPtyModemStatus& status : service.PtyModems().Status()) {
    const CPtyModemSettings& settings = status.m_settings;
    CJson call = nullptr;
    if (status.m_nCallId != 0)
      call = {{"id", status.m_nCallId}, {"phase", status.m_strCallPhase}, {"t30", Session(status.m_progress)}};
    // Empty group, device and error texts become null. Both branches of each choice are wrapped in
    // CJson because the conditional operator needs one common type.
    modems.push_back({{"number", settings.m_strNumber},
                      {"link", settings.m_strLink},
                      {"group", settings.m_strGroup.empty() ? CJson(nullptr) : CJson(settings.m_strGroup)},
                      {"device", status.m_strDevice.empty() ? CJson(nullptr) : CJson(status.m_strDevice)},
                      {"state", status.m_strState},
                      {"error", status.m_strError.empty() ? CJson(nullptr) : CJson(status.m_strError)},
                      {"program", status.m_bProgram},
                      {"call", call}});
  }
  return modems;
}

CJson LineRules(CFaxService& service) {
  CJson rules = CJson::array();
  for (const auto& [strNumber, rule] : service.Line().Rules()) {
    // The double braces matter: a list of name and value pairs becomes an object, while {"number",
    // strNumber} would become an array of two strings.
    CJson entry = {{"number", strNumber}};
    // A page comes with drop-after alone, a code and text with fail alone, so a reader should look
    // at the rule first.
    switch (rule.m_eKind) {
      case ELineRule::kAnswer: entry["rule"] = "answer"; break;
      case ELineRule::kBusy: entry["rule"] = "busy"; break;
      case ELineRule::kNoAnswer: entry["rule"] = "no-answer"; break;
      case ELineRule::kDropAfter:
        entry["rule"] = "drop-after";
        entry["page"] = rule.m_nPage;
        break;
      case ELineRule::kFail:
        entry["rule"] = "fail";
        entry["code"] = rule.m_nCode;
        entry["text"] = rule.m_strText;
        break;
    }
    entry["csid"] = rule.m_strCSID;
    entry["text_form"] = DescribeLineRule(rule);
    rules.push_back(entry);
  }
  return rules;
}

CJson Faults(CFaxService& service) {
  CJson faults = CJson::array();
  for (const CFaultRule& rule : service.Faults().Rules()) {
    CJson entry = {{"member", rule.m_strMember}, {"id", rule.m_strId}};
    // The stored kind is a plain number, hence the casts; a value that is neither get nor put
    // counts as "any".
    entry["access"] = rule.m_nInvokeKind == static_cast<int>(EInvokeKind::kGet)   ? "read"
                      : rule.m_nInvokeKind == static_cast<int>(EInvokeKind::kPut) ? "write"
                                                                                   : "any";
    entry["count"] = rule.m_nCount;
    switch (rule.m_eKind) {
      case EFaultKind::kFail:
        entry["kind"] = "fail";
        entry["hresult"] = HexCode(rule.m_hr, 8);
        entry["description"] = rule.m_strDescription;
        break;
      case EFaultKind::kNull: entry["kind"] = "null"; break;
      case EFaultKind::kFalse: entry["kind"] = "false"; break;
    }
    entry["text_form"] = DescribeFault(rule);
    faults.push_back(entry);
  }
  return faults;
}

}  // namespace

bool StatusJson(CFaxService& service, std::string& strJson, std::string& strError) {
  CJson sentItems, inbox;
  // strJson is written only at the end, so a failed archive read leaves it as it was, with the
  // reason in strError.
  if (!Archive(service, EFolder::kSentItems, sentItems, strError) || !Archive(service, EFolder::kInbox, inbox, strError))
    return false;
  CJson timing = CJson::object();
  for (const auto& [strName, nValue] : TimingValues(service.Timing())) timing[strName] = nValue;
  // The archives are moved in rather than copied, as they can be large; sentItems and inbox must
  // not be relied on after this.
  CJson status = {
      {"devices", Devices(service)},
      {"folders",
       {
           {"outbox",
            {{"retries", service.Outbox().Retries()},
             {"retry_delay_minutes", service.Outbox().RetryDelay()},
             {"jobs", Jobs(service.Outbox().Jobs())}}},
           {"incoming", {{"jobs", Jobs(service.Incoming().Jobs())}}},
           {"sent_items", {{"messages", std::move(sentItems)}}},
           {"inbox", {{"messages", std::move(inbox)}}},
       }},
      {"calls", Calls(service)},
      {"pty_modems", PtyModems(service)},
      {"line_rules", LineRules(service)},
      {"timing", timing},
      {"faults", Faults(service)},
  };
  // Texts come from clients; a byte that is no UTF-8 becomes U+FFFD rather than failing the document.
  strJson = status.dump(2, ' ', false, CJson::error_handler_t::replace) + "\n";
  return true;
}

}  // namespace faxsvc
