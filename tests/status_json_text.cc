/*
 * Walks the status document section by section and appends the matching text, in the fixed order
 * from devices to faults. Small helpers format the parts that occur in several places: device
 * settings, job lines and T.30 sessions. The document is const, so a lookup cannot add a missing
 * key: the keys read must be present, with null standing for an absent value. A value of the wrong
 * type makes get throw, which fails the calling test.
 */
#include "status_json_text.h"

#include <cstdio>

namespace {

using CJson = nlohmann::ordered_json;

// Adds the quotes only; characters inside the value are not escaped.
std::string Quoted(const CJson& value) { return "\"" + value.get<std::string>() + "\""; }
std::string Number(const CJson& value) { return std::to_string(value.get<long long>()); }

// Used for a device's present settings and for those saved until the end of a call, so both
// objects need the same five fields.
std::string Settings(const CJson& device) {
  return "TSID " + Quoted(device["tsid"]) + ", CSID " + Quoted(device["csid"]) + ", answer " +
         device["receive_mode"].get<std::string>() + " after " + Number(device["rings"]) + " rings, send " +
         (device["send"].get<bool>() ? "on" : "off");
}

std::string JobLine(const CJson& job, bool bOutgoing) {
  // The longest text is 46 characters with 32-bit numbers (8 hex digits, and 11 characters for the
  // signed code), so 64 bytes hold it. Status 1 with code 0 gives "status 0x0001, extended status
  // 0".
  char sz[64];
  std::snprintf(sz, sizeof sz, "status 0x%04x, extended status %d", job["status"].get<unsigned>(),
                job["extended_status_code"].get<int>());
  std::string str = "  " + job["id"].get<std::string>() + ": " + sz + ", page " + Number(job["current_page"]);
  if (bOutgoing)
    str += " of " + Number(job["pages"]) + ", to " + job["recipient"]["number"].get<std::string>() + ", retries " +
           Number(job["retries"]);
  else
    str += ", " + Number(job["pages"]) + " received, from TSID " + Quoted(job["tsid"]);
  return str + "\n";
}

// Page number and speed appear only in the phase "page", and the total only when it is not null:
// page 2 of 5 at 9600 gives "T.30 page 2 of 5 at 9600 bit/s". Empty identifiers are left out.
std::string Session(const CJson& t30) {
  std::string str = "T.30 " + t30["phase"].get<std::string>();
  if (t30["phase"] == "page") {
    str += " " + Number(t30["page"]);
    if (!t30["pages"].is_null()) str += " of " + Number(t30["pages"]);
    str += " at " + Number(t30["bit_rate"]) + " bit/s";
  }
  if (!t30["tsid"].get<std::string>().empty()) str += ", TSID " + Quoted(t30["tsid"]);
  if (!t30["csid"].get<std::string>().empty()) str += ", CSID " + Quoted(t30["csid"]);
  return str;
}

}  // namespace

std::string StatusTextFromJson(const CJson& status) {
  std::string str = "Devices:\n";
  for (const CJson& device : status["devices"]) {
    str += "  " + Number(device["position"]) + ". " + device["name"].get<std::string>() + " (ID " +
           Number(device["id"]) + "), line " + device["line"].get<std::string>() + ", " + Settings(device) + ", " +
           device["phase"].get<std::string>() + "\n";
    if (!device["saved_for_end_of_call"].is_null())
      str += "     saved for the end of the call: " + Settings(device["saved_for_end_of_call"]) + "\n";
  }
  const CJson& folders = status["folders"];
  const CJson& outbox = folders["outbox"];
  str += "Outbox (retries " + Number(outbox["retries"]) + ", retry delay " + Number(outbox["retry_delay_minutes"]) +
         " minutes): " + std::to_string(outbox["jobs"].size()) + " jobs\n";
  for (const CJson& job : outbox["jobs"]) str += JobLine(job, true);
  str += "Incoming: " + std::to_string(folders["incoming"]["jobs"].size()) + " jobs\n";
  for (const CJson& job : folders["incoming"]["jobs"]) str += JobLine(job, false);
  str += "Sent Items: " + std::to_string(folders["sent_items"]["messages"].size()) + " messages\n";
  str += "Inbox: " + std::to_string(folders["inbox"]["messages"].size()) + " messages\n";
  str += "Calls: " + std::to_string(status["calls"].size()) + "\n";
  for (const CJson& call : status["calls"]) {
    // A caller has either a name or a remote TSID; this is the one key whose presence is tested
    // instead of its being null.
    const CJson& caller = call["caller"];
    str += "  call " + Number(call["id"]) + ": " +
           (caller.contains("name") ? caller["name"].get<std::string>()
                                    : "remote TSID " + caller["remote_tsid"].get<std::string>()) +
           " -> " + call["number"].get<std::string>() + ", " + call["phase"].get<std::string>();
    if (!call["t30"].is_null()) str += ", " + Session(call["t30"]);
    str += "\n";
  }
  // Without modems the heading is dropped altogether, while line rules and faults below keep
  // theirs and say "none".
  if (!status["pty_modems"].empty()) str += "Pty modems:\n";
  for (const CJson& modem : status["pty_modems"]) {
    str += "  line " + modem["number"].get<std::string>() + ", " + modem["link"].get<std::string>();
    if (!modem["device"].is_null()) str += " -> " + modem["device"].get<std::string>();
    if (!modem["group"].is_null()) str += ", group " + modem["group"].get<std::string>();
    str += ", " + modem["state"].get<std::string>();
    if (!modem["error"].is_null()) str += ": " + modem["error"].get<std::string>();
    // The brackets hold the call's id, then its phase unless that is empty, then its T.30 session
    // unless that is null.
    if (!modem["call"].is_null()) {
      const CJson& call = modem["call"];
      str += " (call " + Number(call["id"]);
      if (!call["phase"].get<std::string>().empty()) str += ", " + call["phase"].get<std::string>();
      if (!call["t30"].is_null()) str += ", " + Session(call["t30"]);
      str += ")";
    }
    // Said only of a modem that has a device, as without one there is nothing a program could
    // open.
    if (!modem["device"].is_null() && !modem["program"].get<bool>()) str += ", no program has it open";
    str += "\n";
  }
  // The std::string is needed because two character pointers cannot be joined with +.
  str += std::string("Line rules:") + (status["line_rules"].empty() ? " none\n" : "\n");
  for (const CJson& rule : status["line_rules"])
    str += "  " + rule["number"].get<std::string>() + ": " + rule["text_form"].get<std::string>() + "\n";
  str += "Timing:";
  // An ordered_json keeps the document's own order of names; a plain json would sort them and the
  // line could differ from the service's.
  for (const auto& [strName, value] : status["timing"].items()) str += " " + strName + "=" + Number(value);
  str += "\n";
  str += std::string("Faults:") + (status["faults"].empty() ? " none\n" : "\n");
  for (const CJson& fault : status["faults"]) str += "  " + fault["text_form"].get<std::string>() + "\n";
  return str;
}
