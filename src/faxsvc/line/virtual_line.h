// The virtual phone line: calls from a device (or a virtual remote machine)
// to a number. A number that is a local device's line rings that device; any
// other number reaches a virtual remote fax machine. An answered call runs a
// transfer (a T.30 session) between the two ends. Rules per number make a
// call busy, unanswered, dropped after a page, or failed with a given status;
// busy, no answer and fail act before any transfer starts. A number that an
// outside line routes (a network line to other services) is called there. A
// number may also be a terminal's, a modem that a fax program drives
// (pty_modem.h): it rings there, and the terminal is a far end of the call.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "service_protocol/fax_codes.h"
#include "faxsvc/time/clock.h"
#include "faxsvc/records/fax_device.h"
#include "faxsvc/line/fax_transfer.h"
#include "faxsvc/line/t30_transfer.h"
#include "faxsvc/time/service_timing.h"

namespace faxsvc {

using namespace service_protocol;

enum class ECallOutcome {
  kCompleted,
  kBusy,
  kNoAnswer,
  kDropped,  ///< the line dropped during the transfer
  kFailed,   ///< a rule failed the call with its own status
  kCutOff,   ///< the calling device was removed during the call
};

/// "completed", "busy", ... for log lines.
const char* CallOutcomeName(ECallOutcome eOutcome);

/// How a call ended, as the calling side sees it.
struct CCallResult {
  ECallOutcome m_eOutcome = ECallOutcome::kCompleted;
  /// Pages the far end confirmed.
  int m_nPagesDone = 0;
  /// The extended status code the calling job shows.
  int32_t m_nExtendedStatusCode = 0;
  /// The service's own text for a code without a standard one.
  std::string m_strExtendedStatus;
  /// Of a call that was answered: the CSID the session saw, the transmission's
  /// start and end on the session's clock, and how the protocol ended (for the log).
  std::string m_strCSID;
  int64_t m_nTransmissionStartMs = 0;
  int64_t m_nTransmissionEndMs = 0;
  std::string m_strProtocolEnd;
};

/// The calling side of one call.
class ICallObserver {
 public:
  virtual ~ICallObserver() = default;
  /// The far end's fax identified itself in the session's phase B.
  virtual void OnCallIdentified(uint64_t nCallId, const std::string& strCSID) = 0;
  /// Page nPage starts to go out.
  virtual void OnCallPage(uint64_t nCallId, int nPage) = 0;
  /// The call is over. Not called for a call its caller aborted.
  virtual void OnCallEnded(uint64_t nCallId, const CCallResult& result) = 0;
};

/// A phone on the line that is no device of the service.
class ILineTerminal {
 public:
  virtual ~ILineTerminal() = default;
  /// Off hook or in a call: a call to it finds it busy.
  virtual bool IsOffHook() const = 0;
  /// A call rings it; again each ring while it rings.
  virtual void OnRing(uint64_t nCallId, const std::string& strCallerId) = 0;
  /// The call is up: bAnswering for the terminal that was called.
  virtual void OnConnected(bool bAnswering) = 0;
  /// Its end of a connected call.
  virtual IFarEnd& Port() = 0;
  /// The call that rang it or that it was in is over.
  virtual void OnCallGone(uint64_t nCallId) = 0;
};

struct CCallRequest {
  /// The calling device; 0 when a virtual remote machine calls a local device.
  int32_t m_nCallerDeviceId = 0;
  /// The caller's station ID, which travels with the call.
  std::string m_strCallerTSID;
  /// The caller's number as the answering side sees it.
  std::string m_strCallerId;
  /// The dialed digits.
  std::string m_strNumber;
  int m_nPages = 1;
  /// The image file the caller transmits.
  std::string m_strImage;
  /// Makes the transfer of a call that comes from outside (empty: the line's own kind).
  TransferFactory m_transferFactory;
  /// A terminal that calls (with m_nCallerDeviceId 0), and its name for the status reports.
  ILineTerminal* m_pCallerTerminal = nullptr;
  std::string m_strCallerName;
};

/// Where a call goes whose number no local device has, when that line routes
/// it: a call that leaves the process. It tells the line how the call goes
/// (OutsideRinging, OutsideAnswered, OutsideRefused).
class IOutsideLine {
 public:
  virtual ~IOutsideLine() = default;
  virtual bool Routes(const std::string& strNumber) const = 0;
  virtual void Dial(uint64_t nCallId, const CCallRequest& request) = 0;
  /// The line is done with the call (it ended, or its caller gave up):
  /// hang up, or cancel what is not answered. Harmless for a call it ended.
  virtual void Release(uint64_t nCallId) = 0;
};

/// A call a local device answered. The caller's TSID is not known yet: the
/// session tells it (OnReceptionIdentified).
struct CReception {
  uint64_t m_nCallId = 0;
  int32_t m_nDeviceId = 0;
  std::string m_strCSID;
  std::string m_strCallerId;
};

/// How a reception ended.
struct CReceptionResult {
  /// 18 when the fax arrived whole, 16 when some pages did; any other code failed it.
  int32_t m_nExtendedStatusCode = 0;
  /// Pages the received image holds, each one whole.
  int m_nPages = 0;
  /// The TSID the session saw.
  std::string m_strTSID;
  int64_t m_nTransmissionStartMs = 0;
  int64_t m_nTransmissionEndMs = 0;
  std::string m_strProtocolEnd;

  /// The received image is worth keeping.
  bool HasImage() const {
    return m_nPages > 0 &&
           (m_nExtendedStatusCode == kExtCallCompleted || m_nExtendedStatusCode == kExtPartiallyReceived);
  }
};

/// The answering side: the service, which turns receptions into Incoming jobs.
class ILineListener {
 public:
  virtual ~ILineListener() = default;
  /// A local device answered; returns the file the received image is written to.
  virtual std::string OnReceptionStarted(const CReception& reception) = 0;
  /// The caller's fax identified itself in the session's phase B.
  virtual void OnReceptionIdentified(uint64_t nCallId, const std::string& strTSID) = 0;
  /// Page nPage starts to arrive; nPagesDone arrived before it.
  virtual void OnReceptionPage(uint64_t nCallId, int nPage, int nPagesDone) = 0;
  /// The reception is over; the image is written and closed.
  virtual void OnReceptionEnded(uint64_t nCallId, const CReceptionResult& result) = 0;
  /// A device became idle.
  virtual void OnDeviceFree() = 0;
  /// Bracket what users see as one step: the end of a transfer is the
  /// sender's report and the receiver's reception together, so the listener
  /// keeps their changes in one transaction.
  virtual void BeginStep() {}
  virtual void EndStep() {}
};

enum class ELineRule {
  kAnswer,     ///< the normal behaviour (a remote machine answers and receives)
  kBusy,
  kNoAnswer,
  kDropAfter,  ///< answers, drops after m_nPage
  kFail,       ///< fails the call with m_nCode and m_strText
};

struct CLineRule {
  ELineRule m_eKind = ELineRule::kAnswer;
  int m_nPage = 0;
  int32_t m_nCode = 0;
  std::string m_strText;
  /// The station ID a remote machine answers with (empty: the number).
  std::string m_strCSID;

  bool operator==(const CLineRule&) const = default;
};

/// A call in progress as the status reports show it.
struct CCallState {
  uint64_t m_nId = 0;
  /// The calling device; 0 when a virtual remote machine calls, with its TSID.
  int32_t m_nCallerDeviceId = 0;
  std::string m_strCaller;
  std::string m_strRemoteTSID;
  std::string m_strNumber;
  /// "dialing", "ringing" or "connected".
  std::string m_strPhase;
  /// The session of a connected call.
  CTransferProgress m_progress;
};

/// "busy", "drop-after 2", ... for status texts.
std::string DescribeLineRule(const CLineRule& rule);

class CVirtualLine {
 public:
  /// Line time after which a call a terminal sends on is hung up.
  static constexpr int64_t kTerminalCallTimeLimitMs = 3600 * 1000;

  CVirtualLine(CClock& clock, CDeviceList& devices, const CServiceTiming& timing, ILineListener& listener);
  ~CVirtualLine();
  CVirtualLine(const CVirtualLine&) = delete;
  CVirtualLine& operator=(const CVirtualLine&) = delete;

  /// Where the line writes a line for people about each transfer's end.
  void SetLogger(std::function<void(const std::string&)> log) { m_log = std::move(log); }
  /// Replaces the T.30 transfer (the default) with another kind.
  void SetTransferFactory(TransferFactory factory) { m_transferFactory = std::move(factory); }

  /// Places a call; the caller device (if any) is sending from now on. The
  /// observer may be null. Returns the call's ID.
  uint64_t PlaceCall(const CCallRequest& request, ICallObserver* pObserver);
  /// Answers the call that rings on the device (manual answer). False when none rings there.
  bool Answer(int32_t nDeviceId);

  /// Calls to the number ring the terminal from now on (nullptr: no more).
  /// Its calls end first when it goes.
  void AttachTerminal(const std::string& strNumber, ILineTerminal* pTerminal);
  /// The terminal answers the call that rings it; false when none does.
  bool AnswerTerminal(ILineTerminal& terminal);
  /// The terminal went on hook: a call it placed that is not connected yet
  /// ends (a connected call's session hears it by itself).
  void HangUpTerminal(ILineTerminal& terminal);
  /// The number's terminal, or null.
  ILineTerminal* FindTerminal(const std::string& strNumber) const;

  enum class EAbortedBy { kCaller, kCallee };
  /// Hangs up at once. When the caller hangs up a local reception ends as
  /// failed; when the callee does, the caller's call ends as dropped.
  void Abort(uint64_t nCallId, EAbortedBy eBy);
  /// Ends every call of a device that is about to be removed: a call it
  /// makes is cut off for its caller, a call to it drops for the caller, and
  /// a reception on either end fails as one whose caller hung up.
  void AbortCallsOf(int32_t nDeviceId);
  /// Ends every call without telling anybody (the service is being reset).
  void DropAll();

  void SetRule(const std::string& strNumber, const CLineRule& rule) { m_rules[strNumber] = rule; }
  bool ClearRule(const std::string& strNumber) { return m_rules.erase(strNumber) > 0; }
  void ClearRules() { m_rules.clear(); }
  const std::map<std::string, CLineRule>& Rules() const { return m_rules; }

  /// The outside line, which outlives the calls it carries (null: none).
  void SetOutsideLine(IOutsideLine* pOutside) { m_pOutside = pOutside; }
  /// What the outside line tells of a call it dialed: the far end rings, it
  /// answered (and its transfer carries the call), or it refused the call.
  void OutsideRinging(uint64_t nCallId);
  void OutsideAnswered(uint64_t nCallId, std::unique_ptr<IFaxTransfer> pTransfer);
  void OutsideRefused(uint64_t nCallId, ECallOutcome eOutcome, int32_t nCode, const std::string& strText = "");

  size_t ActiveCalls() const { return m_calls.size(); }
  /// The calls in progress, in the order they were placed.
  std::vector<CCallState> Calls() const;
  /// One line per call in progress, for the status report.
  std::string DescribeCalls() const;

 private:
  struct CCall;
  class CTransferAdapter;

  void Dialed(uint64_t nCallId);
  void Connect(CCall& call);
  void TransferIdentified(uint64_t nCallId, ETransferSide eSide, const std::string& strRemoteId);
  void TransferPage(uint64_t nCallId, ETransferSide eSide, int nPage, int nPagesDone);
  void TransferEnded(uint64_t nCallId, const CTransferReport& report);
  /// Ends the call: frees its devices, removes it, then tells the caller.
  void EndForCaller(uint64_t nCallId, const CCallResult& result);
  /// bTell: the terminal the call rang or reached hears that it is gone.
  void Free(CCall& call, bool bTell = true);
  CCall* Find(uint64_t nCallId);
  /// Rings the terminal of a call, and again after each ring time.
  void RingTerminal(uint64_t nCallId);

  CClock& m_clock;
  CDeviceList& m_devices;
  const CServiceTiming& m_timing;
  ILineListener& m_listener;
  /// Outlives the calls, whose transfers it steps.
  CAudioPump m_pump;
  TransferFactory m_transferFactory;
  IOutsideLine* m_pOutside = nullptr;
  std::function<void(const std::string&)> m_log;
  std::map<std::string, CLineRule> m_rules;
  std::map<std::string, ILineTerminal*> m_terminals;
  std::map<uint64_t, std::unique_ptr<CCall>> m_calls;
  uint64_t m_nNextCallId = 1;
};

}  // namespace faxsvc
