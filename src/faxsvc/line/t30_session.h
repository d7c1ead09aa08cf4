// One fax call as it really happens: two software fax modems (spandsp), the
// calling one transmitting an image and the answering one receiving it,
// their audio joined back to back in memory. Either end may instead be a far
// end (fax_transfer.h): a network call's, or a modem a fax program drives,
// whose T.30 is not the session's. Nothing here knows clocks or
// calls; the transfer (t30_transfer.h) decides when audio moves. Only
// t30_session.cc sees spandsp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "faxsvc/line/fax_transfer.h"

namespace faxsvc {

/// The session starts from what any transfer gives its two ends.
using CT30SessionSetup = CSessionSetup;

/// What the session tells as it goes. Called from inside Step; a handler
/// must not destroy the session.
class IT30SessionObserver {
 public:
  virtual ~IT30SessionObserver() = default;
  /// Phase B: the end learnt the other's station ID and the pages are about to move.
  virtual void OnPhaseB(ETransferSide eSide, const std::string& strRemoteId) = 0;
  /// Phase D: a page ended; nPagesDone went through so far, bMore when another follows.
  virtual void OnPhaseD(ETransferSide eSide, int nPagesDone, bool bMore) = 0;
  /// Phase E: the end is done with the call.
  virtual void OnPhaseE(ETransferSide eSide, const CTransferSideEnd& end) = 0;
};

class CT30Session {
 public:
  static constexpr int kSampleRate = 8000;
  /// The audio moves in blocks of 160 samples, 20 ms of line time.
  static constexpr int kBlockSamples = 160;
  static constexpr int64_t kBlockMs = 20;

  CT30Session(const CT30SessionSetup& setup, IT30SessionObserver& observer);
  ~CT30Session();
  CT30Session(const CT30Session&) = delete;
  CT30Session& operator=(const CT30Session&) = delete;

  /// Moves up to nBlocks blocks of audio each way; fewer once both ends are
  /// done. Returns the blocks moved.
  int Step(int nBlocks);
  /// From line time nLineMs on (at once when it has passed) the line is
  /// dead: both ends hear silence and find out by themselves.
  void CutAudioAt(int64_t nLineMs);
  /// Both ends that are still in the call hang up now.
  void HangUp();
  bool IsDone() const;
  /// Line time since the session started.
  int64_t LineMs() const { return m_nSamples * 1000 / kSampleRate; }
  /// Where the session is: its stage, and the page and bit rate of the sender.
  CTransferProgress Progress() const;

 private:
  struct CEnd;

  /// Step of a call whose far end speaks T.38: IFP packets instead of audio.
  int StepT38(int nBlocks);
  /// Frees both modems and the scratch image.
  void Release();
  /// The end whose T.30 the status reports show: the sender, else the own
  /// end of a call with a far end (null: both ends are far).
  const CEnd* ShownEnd() const;
  /// A far end's part of the call, as far as the other end tells it.
  void EndFarEnd(CEnd& end);
  /// After a block: the far ends that hung up are done, and once one end is
  /// done and the grace has passed the call is hung up.
  void CheckFarEnds();

  IT30SessionObserver& m_observer;
  /// A far end is in the call: once one end is done the other has the
  /// far ends' grace to end too, then it is hung up.
  bool m_bFarEnds = false;
  int64_t m_nGraceSamples = 0;
  /// When the first end was done (-1: none is).
  int64_t m_nFirstDoneSamples = -1;
  int m_nPages = 1;
  std::unique_ptr<CEnd> m_pSender;
  std::unique_ptr<CEnd> m_pReceiver;
  std::string m_strScratchImage;
  int64_t m_nSamples = 0;
  int64_t m_nCutAtSamples = -1;
};

}  // namespace faxsvc
