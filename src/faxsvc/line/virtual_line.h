// The virtual phone line: calls from a device (or a virtual remote machine)
// to a number. A number that is a local device's line rings that device; any
// other number reaches a virtual remote fax machine. Rules per number make a
// call busy, unanswered, dropped after a page, or failed with a given status.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "faxsvc/clock.h"
#include "faxsvc/fax_device.h"
#include "faxsvc/line/fax_transfer.h"
#include "faxsvc/service_timing.h"

namespace faxservice {

enum class ECallOutcome {
  kCompleted,
  kBusy,
  kNoAnswer,
  kDropped,  ///< the line dropped during the transfer
  kFailed,   ///< a rule failed the call with its own status
};

/// How a call ended, as the calling side sees it.
struct CCallResult {
  ECallOutcome m_eOutcome = ECallOutcome::kCompleted;
  int m_nPagesDone = 0;
  /// The extended status code the calling job shows.
  int32_t m_nExtendedStatusCode = 0;
  /// The service's own text for a code without a standard one.
  std::string m_strExtendedStatus;
};

/// The calling side of one call.
class ICallObserver {
 public:
  virtual ~ICallObserver() = default;
  /// The far end answered; strCSID is its station ID.
  virtual void OnCallConnected(uint64_t nCallId, const std::string& strCSID) = 0;
  /// Page nPage starts to go out.
  virtual void OnCallPage(uint64_t nCallId, int nPage) = 0;
  /// The call is over. Not called for a call its caller aborted.
  virtual void OnCallEnded(uint64_t nCallId, const CCallResult& result) = 0;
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
};

/// A call a local device answered.
struct CReception {
  uint64_t m_nCallId = 0;
  int32_t m_nDeviceId = 0;
  std::string m_strTSID;
  std::string m_strCSID;
  std::string m_strCallerId;
  int m_nPages = 0;
};

/// The answering side: the service, which turns receptions into Incoming jobs.
class ILineListener {
 public:
  virtual ~ILineListener() = default;
  /// A local device answered; returns the file the received image is written to.
  virtual std::string OnReceptionStarted(const CReception& reception) = 0;
  virtual void OnReceptionPage(uint64_t nCallId, int nPage) = 0;
  /// bComplete: every page arrived and the image is written.
  virtual void OnReceptionEnded(uint64_t nCallId, bool bComplete, int nPages) = 0;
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

/// "busy", "drop-after 2", ... for status texts.
std::string DescribeLineRule(const CLineRule& rule);

class CVirtualLine {
 public:
  CVirtualLine(CClock& clock, CDeviceList& devices, const CServiceTiming& timing, ILineListener& listener);
  ~CVirtualLine();
  CVirtualLine(const CVirtualLine&) = delete;
  CVirtualLine& operator=(const CVirtualLine&) = delete;

  /// Replaces the simulated page transfer (the default) with another kind.
  void SetTransferFactory(TransferFactory factory) { m_transferFactory = std::move(factory); }

  /// Places a call; the caller device (if any) is sending from now on. The
  /// observer may be null. Returns the call's ID.
  uint64_t PlaceCall(const CCallRequest& request, ICallObserver* pObserver);
  /// Answers the call that rings on the device (manual answer). False when none rings there.
  bool Answer(int32_t nDeviceId);

  enum class EAbortedBy { kCaller, kCallee };
  /// Hangs up at once. When the caller hangs up a local reception ends as
  /// failed; when the callee does, the caller's call ends as dropped.
  void Abort(uint64_t nCallId, EAbortedBy eBy);
  /// Hangs up every call of a device (about to be removed), as its side would.
  void AbortCallsOf(int32_t nDeviceId);
  /// Ends every call without telling anybody (the service is being reset).
  void DropAll();

  void SetRule(const std::string& strNumber, const CLineRule& rule) { m_rules[strNumber] = rule; }
  bool ClearRule(const std::string& strNumber) { return m_rules.erase(strNumber) > 0; }
  void ClearRules() { m_rules.clear(); }
  const std::map<std::string, CLineRule>& Rules() const { return m_rules; }

  size_t ActiveCalls() const { return m_calls.size(); }
  /// One line per call in progress, for the status report.
  std::string DescribeCalls() const;

 private:
  struct CCall;
  class CTransferAdapter;

  void Dialed(uint64_t nCallId);
  void Connect(CCall& call);
  void TransferPage(uint64_t nCallId, int nPage);
  void TransferEnded(uint64_t nCallId, bool bComplete, int nPagesDone);
  /// Ends the call: frees its devices, removes it, then tells the caller.
  void EndForCaller(uint64_t nCallId, const CCallResult& result);
  void Free(CCall& call);
  CCall* Find(uint64_t nCallId);

  CClock& m_clock;
  CDeviceList& m_devices;
  const CServiceTiming& m_timing;
  ILineListener& m_listener;
  TransferFactory m_transferFactory;
  std::map<std::string, CLineRule> m_rules;
  std::map<uint64_t, std::unique_ptr<CCall>> m_calls;
  uint64_t m_nNextCallId = 1;
};

}  // namespace faxservice
