/*
 * Builds the status report as one string, section by section, from the live state of the service.
 * StatusText walks the devices, the two queues, the archives, the calls and the rules in that
 * order, and the helpers above it each turn one kind of entry into text that ends its own line.
 * Both queues go through a CQueueListing, which prints the first jobs in full and folds the rest
 * into counts by status. Nothing is changed in the service on the way.
 */
#include "faxsvc/service/service_status.h"

#include <cstdio>
#include <map>

namespace faxsvc {

namespace {

// Used for the current settings and for those saved until a call ends, so that the two lines of a
// device can be compared word by word.
std::string DeviceSettingsText(const CFaxDevice& device) {
  return "TSID \"" + device.m_strTSID + "\", CSID \"" + device.m_strCSID + "\", answer " +
         ReceiveModeName(device.m_nReceiveMode) + " after " + std::to_string(device.m_nRings) + " rings, send " +
         (device.m_bSendEnabled ? "on" : "off");
}

// A text a client chose, cut for a line of the report.
std::string Shown(const std::string& str) {
  constexpr size_t kMaxShown = 64;
  if (str.size() <= kMaxShown) return str;
  // The string is longer than 64 bytes here, so str[64] exists. If a three-byte character fills
  // bytes 62 to 64, bytes 64 and 63 are continuation bytes and the loop steps back to 62, its
  // first byte; the 62 bytes before it are kept and the character goes as a whole.
  size_t nCut = kMaxShown;
  // Never in the middle of a UTF-8 sequence.
  while (nCut > 0 && (static_cast<unsigned char>(str[nCut]) & 0xC0) == 0x80) --nCut;
  return str.substr(0, nCut) + "...";
}

// One line per pty modem: its link and pty, its state, and the call it is in.
std::string DescribePtyModems(const CPtyModemList& modems) {
  std::string str;
  for (const CPtyModemStatus& status : modems.Status()) {
    const CPtyModemSettings& settings = status.m_settings;
    str += "  line " + settings.m_strNumber + ", " + settings.m_strLink;
    if (!status.m_strDevice.empty()) str += " -> " + status.m_strDevice;
    if (!settings.m_strGroup.empty()) str += ", group " + settings.m_strGroup;
    str += ", " + status.m_strState;
    if (!status.m_strError.empty()) str += ": " + status.m_strError;
    // A call ID of 0 stands for no call, and then the whole parenthesis is left out.
    if (status.m_nCallId != 0) {
      str += " (call " + std::to_string(status.m_nCallId);
      if (!status.m_strCallPhase.empty()) str += ", " + status.m_strCallPhase;
      std::string strSession = DescribeTransferProgress(status.m_progress);
      if (!strSession.empty()) str += ", " + strSession;
      str += ")";
    }
    // Without a pty there is nothing a program could open, so the remark needs a device name too.
    if (!status.m_strDevice.empty() && !status.m_bProgram) str += ", no program has it open";
    str += "\n";
  }
  return str;
}

// The number and the TSID come from outside the service and go through Shown; the other parts are
// numbers or the job's ID.
std::string JobLine(const CFaxJob& job) {
  // Room for the widest values: eight hex digits and an eleven-character negative number make 46
  // characters and the terminator.
  char sz[64];
  std::snprintf(sz, sizeof sz, "status 0x%04x, extended status %d", static_cast<unsigned>(job.m_nStatus),
                job.m_nExtendedStatusCode);
  std::string str = "  " + IdToText(job.m_nId) + ": " + sz + ", page " + std::to_string(job.m_nCurrentPage);
  // A receiver learns the page count only as the pages arrive.
  if (job.m_eFolder == EFolder::kOutbox) {
    str += " of " + std::to_string(job.m_nPages) + ", to " + Shown(job.m_strRecipientNumber) + ", retries " +
           std::to_string(job.m_nRetries);
  } else {
    str += ", " + std::to_string(job.m_nPages) + " received, from TSID \"" + Shown(job.m_strTSID) + "\"";
  }
  return str + "\n";
}

// The first jobs of a queue one per line; a long queue ends with how many
// more there are by status, so the report stays short whatever the queue holds.
class CQueueListing {
 public:
  void Add(const CFaxJob& job) {
    if (Full()) {
      Count(job.m_nStatus);
      return;
    }
    m_str += JobLine(job);
    ++m_nShown;
  }
  bool Full() const { return m_nShown >= kMaxListed; }
  /// A job past the lines shown.
  void Count(int32_t nStatus) { ++m_more[nStatus]; }
  // With 250 jobs, 100 of them listed, 140 of the rest in status 1 and 10 in status 2, the last
  // line reads "... and 150 more: 140 with status 0x0001, 10 with status 0x0002".
  std::string Text() const {
    std::string str = m_str;
    if (m_more.empty()) return str;
    size_t nMore = 0;
    for (const auto& entry : m_more) nMore += entry.second;
    str += "  ... and " + std::to_string(nMore) + " more:";
    const char* szSeparator = " ";
    for (const auto& entry : m_more) {
      char sz[32];
      std::snprintf(sz, sizeof sz, "status 0x%04x", static_cast<unsigned>(entry.first));
      str += szSeparator + std::to_string(entry.second) + " with " + sz;
      szSeparator = ", ";
    }
    return str + "\n";
  }

 private:
  static constexpr size_t kMaxListed = 100;
  std::string m_str;
  size_t m_nShown = 0;
  // Jobs past the listed ones, counted by status; the map's order makes the summary line come out
  // the same way each time.
  std::map<int32_t, size_t> m_more;
};

// "1 job", "2 jobs", "0 messages".
std::string Counted(int64_t n, const std::string& strOne, const std::string& strMany) {
  return std::to_string(n) + " " + (n == 1 ? strOne : strMany);
}

}  // namespace

std::string StatusText(CFaxService& service) {
  std::string str = "Devices:\n";
  int nPosition = 1;
  for (const CFaxDevice& device : service.Devices().All()) {
    str += "  " + std::to_string(nPosition++) + ". " + device.m_strName + " (ID " + std::to_string(device.m_nId) +
           "), line " + device.m_strLine + ", " + DeviceSettingsText(device) + ", " + DevicePhaseName(device.m_ePhase) +
           "\n";
    // A device has this second line only while it holds settings that wait for its call to end.
    if (const CFaxDevice* pDeferred = service.Devices().Deferred(device.m_nId))
      str += "     saved for the end of the call: " + DeviceSettingsText(*pDeferred) + "\n";
  }
  str += "Outbox (retries " + std::to_string(service.Outbox().Retries()) + ", retry delay " + std::to_string(service.Outbox().RetryDelay()) +
         " minutes): " + Counted(static_cast<int64_t>(service.Outbox().Size()), "job", "jobs") + "\n";
  CQueueListing outbox;
  // The visitor gets just the ID and the status, which is enough for the counts; Find is called
  // for at most the jobs that still get a line.
  service.Outbox().VisitKeys([&](uint64_t nId, int32_t nStatus) {
    // Only the lines shown read the job.
    if (outbox.Full()) outbox.Count(nStatus);
    else if (const CFaxJob* pJob = service.Outbox().Find(nId)) outbox.Add(*pJob);
  });
  str += outbox.Text();
  str += "Incoming: " + Counted(static_cast<int64_t>(service.Incoming().Size()), "job", "jobs") + "\n";
  CQueueListing incoming;
  for (const CFaxJob& job : service.Incoming().Jobs()) incoming.Add(job);
  str += incoming.Text();
  int64_t nSent = service.Archives().Count(EFolder::kSentItems);
  int64_t nInbox = service.Archives().Count(EFolder::kInbox);
  str += "Sent Items: " + Counted(nSent, "message", "messages") + "\n";
  str += "Inbox: " + Counted(nInbox, "message", "messages") + "\n";
  str += "Calls: " + std::to_string(service.Line().ActiveCalls()) + "\n" + service.Line().DescribeCalls();
  // This section is left out when there are no pty modems, whereas the rule sections below say
  // "none".
  if (!service.PtyModems().Empty()) str += "Pty modems:\n" + DescribePtyModems(service.PtyModems());
  str += "Line rules:" + std::string(service.Line().Rules().empty() ? " none\n" : "\n");
  for (const auto& rule : service.Line().Rules()) str += "  " + rule.first + ": " + DescribeLineRule(rule.second) + "\n";
  str += "Timing: " + FormatTiming(service.Timing()) + "\n";
  str += "Faults:" + std::string(service.Faults().Rules().empty() ? " none\n" : "\n") + service.Faults().Describe();
  if (service.Batches().ChangesWait())
    str += "Store: changes wait for the disk, and new work is refused: " + service.Batches().StoreError() + "\n";
  return str;
}

}  // namespace faxsvc
