// A Class 1 fax modem on the virtual line: spandsp's T.31 modem and its AT
// interpreter, fed the bytes its program writes, giving back what the program
// reads, and carrying its audio on the line's calls. It parses no AT command
// of its own. pty_modem.h serves it on a pseudo-terminal; the fuzz target
// feeds it directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "faxsvc/time/clock.h"
#include "faxsvc/line/virtual_line.h"

struct at_state_s;
struct t31_state_s;

namespace faxsvc {

class CT31Modem : public ILineTerminal, public IFarEnd, public ICallObserver {
 public:
  /// Bytes of answers kept for a program that does not read them; more are dropped.
  static constexpr size_t kMaxOutput = 64 * 1024;
  /// Bytes that go to the interpreter at once. Its transmit buffer asks for
  /// a pause 1024 bytes before it is full, so a chunk that starts while it
  /// takes input always fits.
  static constexpr size_t kFeedChunk = 256;
  /// How long an ATA without a call stays off hook before NO CARRIER.
  static constexpr int64_t kAnswerNothingMs = 2000;
  /// Line time the call stays up once an end is done: a program says
  /// goodbye and hangs up well within it, and a fax end whose program
  /// vanished does not wait out its protocol's timers.
  static constexpr int64_t kHangUpGraceMs = 2000;

  enum class EState { kIdle, kRinging, kDialing, kOffHook, kInCall };

  CT31Modem(CVirtualLine& line, CClock& clock, std::string strNumber);
  ~CT31Modem() override;
  CT31Modem(const CT31Modem&) = delete;
  CT31Modem& operator=(const CT31Modem&) = delete;

  const std::string& Number() const { return m_strNumber; }
  /// A program has the modem open (its DTR is up). One that goes hangs up
  /// the modem's call and leaves a modem reset for the next; a modem without
  /// a program rings without answering.
  void SetProgramPresent(bool bPresent);
  bool ProgramPresent() const { return m_bProgram; }
  /// Takes what the program wrote, at most kFeedChunk bytes while WantsInput.
  void Feed(const char* pData, size_t nBytes);
  /// False while the modem's transmit buffer is full (its flow control).
  bool WantsInput() const { return m_bClearToSend; }
  /// What the program is to read, in order; the caller removes what it passed on.
  std::string& Output() { return m_strOutput; }
  /// Told whenever output was added, so that it goes out at once.
  void SetOutputHandler(std::function<void()> onOutput) { m_onOutput = std::move(onOutput); }
  EState State() const { return m_eState; }
  /// The call the modem rings for, dials or is in (0: none).
  uint64_t CallId() const { return m_nCallId; }

  // ILineTerminal
  bool IsOffHook() const override { return m_eState != EState::kIdle && m_eState != EState::kRinging; }
  void OnRing(uint64_t nCallId, const std::string& strCallerId) override;
  void OnConnected(bool bAnswering) override;
  IFarEnd& Port() override { return *this; }
  void OnCallGone(uint64_t nCallId) override;

  // IFarEnd
  void ExchangeAudio(const int16_t* pSaid, int16_t* pHeard, int nSamples) override;
  bool HasHungUp() const override { return m_eState != EState::kInCall; }
  void OnLineDropped() override;
  int64_t HangUpGraceMs() const override { return kHangUpGraceMs; }

  // ICallObserver: the calls the modem dials.
  void OnCallIdentified(uint64_t, const std::string&) override {}
  void OnCallPage(uint64_t, int) override {}
  void OnCallEnded(uint64_t nCallId, const CCallResult& result) override;

 private:
  static int AtOutput(at_state_s* pState, void* pUser, const uint8_t* pData, size_t nBytes);
  static int ModemControl(t31_state_s* pState, void* pUser, int nOperation, const char* szNumber);
  int Control(int nOperation, const char* szNumber);
  void Dial(const char* szNumber);
  void Answer();
  /// The modem's program hung up (ATH, or it went).
  void HangUp();
  /// The far end or the line ended the call: NO CARRIER, BUSY, ...
  void CallEvent(int nEvent);
  /// A call that never connected ends: NO CARRIER.
  void NoCarrier();
  void Reset();
  void FreeT31();
  void CancelTimer();

  CVirtualLine& m_line;
  CClock& m_clock;
  std::string m_strNumber;
  t31_state_s* m_pT31 = nullptr;
  std::string m_strOutput;
  std::function<void()> m_onOutput;
  EState m_eState = EState::kIdle;
  uint64_t m_nCallId = 0;
  bool m_bProgram = false;
  bool m_bClearToSend = true;
  CClock::TimerId m_nTimer = 0;
};

/// "idle", "ringing", "dialing", "off hook", "in call".
const char* ModemStateName(CT31Modem::EState eState);

}  // namespace faxsvc
