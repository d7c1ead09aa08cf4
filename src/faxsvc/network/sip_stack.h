// libre's thread of the SIP agent: it listens for SIP, registers, answers
// OPTIONS, and runs the loop's commands, which come through a queue that
// wakes libre's loop once for all that wait. Stop hangs up every dialog and
// lets libre's loop go on a moment for the BYEs and CANCELs to leave.
#pragma once

#include <cstdint>
#include <deque>
#include <future>
#include <mutex>
#include <set>
#include <string>

#include <re.h>

#include "faxsvc/network/sip_calls.h"
#include "faxsvc/network/sip_command.h"
#include "faxsvc/network/sip_event.h"
#include "faxsvc/network/sip_registration.h"

namespace faxsvc {

class CSipStack {
 public:
  CSipStack(ISipEvents& events, CSipRegistration* pRegistration);

  /// The thread's body: listens at the address and port, tells ready ("" or
  /// the error), and runs libre's loop until a kStop has been run.
  void Run(std::string strAddress, uint16_t nPort, std::promise<std::string> ready);
  /// From the loop's thread.
  void Push(CSipCommand command);
  void SetAllowedPeers(std::set<std::string> peers) { m_calls.SetAllowedPeers(std::move(peers)); }

 private:
  static void OnQueue(int, void*, void* pArg) { static_cast<CSipStack*>(pArg)->RunCommands(); }
  static bool OnRequest(const sip_msg* pMsg, void* pArg);
  static void OnStopTimer(void*) { re_cancel(); }
  /// Makes the stack and its listeners; "" or the error.
  std::string Listen(const std::string& strAddress, uint16_t nPort);
  void Close();
  void RunCommands();
  void Stop();
  /// Registers, when a registrar is configured; a failure shows in the status and is tried again.
  void Register();

  CSipRegistration* const m_pRegistration;
  std::mutex m_mutex;
  std::deque<CSipCommand> m_commands;
  bool m_bWakePending = false;
  mqueue* m_pQueue = nullptr;
  sip* m_pSip = nullptr;
  sipsess_sock* m_pSessions = nullptr;
  sip_lsnr* m_pListener = nullptr;
  /// Before the calls, which keep a reference to it.
  sa m_local{};
  CSipCalls m_calls;
  tmr m_stopTimer{};
};

}  // namespace faxsvc
