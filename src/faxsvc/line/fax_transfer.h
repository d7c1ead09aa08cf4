// Moving the pages of a connected call: the virtual line sets up and ends
// calls, a transfer carries the fax between the two ends and says what each
// end saw. The one kind in the service is a T.30 session (t30_transfer.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace faxsvc {

/// Longest station ID (TSID, CSID) the fax protocol carries.
inline constexpr size_t kMaxStationIdLength = 20;

enum class ETransferSide { kSender, kReceiver };

/// How one end's part of a transfer ended, in the terms the service reports.
enum class ETransferOutcome {
  kCompleted,     ///< every page went through and was confirmed
  kNoFax,         ///< no fax answered on the other end: the session never got past its start
  kDisconnected,  ///< the line dropped, went dead or was too damaged to go on
  kFatal,         ///< the far end cannot take the image, or the two ends did not follow each other
};

struct CTransferSideEnd {
  ETransferOutcome m_eOutcome = ETransferOutcome::kDisconnected;
  /// The protocol's own completion code and its text, for the log.
  int m_nCompletionCode = 0;
  std::string m_strCompletion;
  /// Pages sent and confirmed (sender) or received whole (receiver).
  int m_nPages = 0;
  /// The station ID this end saw from the other one; empty when none came.
  std::string m_strRemoteId;
  /// Line time from the start of the session to this end's end.
  int64_t m_nEndLineMs = 0;
};

/// The far end of a T.38 call: the own end is a T.38 terminal, whose IFP
/// packets go out and come in, in order, instead of audio.
class IIfpLink {
 public:
  virtual ~IIfpLink() = default;
  /// Sends one packet of the own end, nCount times (the terminal repeats what matters most).
  virtual void SendIfp(const uint8_t* pPacket, size_t nSize, int nCount) = 0;
  /// The next packet from the far end with its sequence number; false when none waits.
  virtual bool TakeIfp(std::vector<uint8_t>& packet, uint16_t& nSequence) = 0;
};

/// An end of a call whose audio is elsewhere and whose T.30 is not the
/// session's: the far end of a network call, or a fax modem that a program
/// drives (pty_modem.h). The session moves its audio block by block as it
/// does its own ends', at real time, and knows of its part only when it
/// hangs up.
class IFarEnd {
 public:
  virtual ~IFarEnd() = default;
  /// Not null when the far end speaks T.38 rather than audio: the other end
  /// is then a T.38 terminal of the session's.
  virtual IIfpLink* IfpLink() { return nullptr; }
  /// Takes the block the other end said and fills pHeard with what this end
  /// said in the same 20 ms (silence when nothing came).
  virtual void ExchangeAudio(const int16_t* pSaid, int16_t* pHeard, int nSamples) = 0;
  /// This end went on hook.
  virtual bool HasHungUp() const = 0;
  /// The session hung up while this end was still in the call.
  virtual void OnLineDropped() {}
  /// Line time the call stays up once one of its ends is done, for this end
  /// to say goodbye or hang up by itself (0: the call ends with that end).
  virtual int64_t HangUpGraceMs() const { return 0; }
};

/// What a transfer reports at its end.
struct CTransferReport {
  CTransferSideEnd m_sender;
  CTransferSideEnd m_receiver;
  /// The service's clock when the session started; line time counts from here.
  int64_t m_nStartMs = 0;
};

/// The extended status code a job of that side shows for its end: 18
/// completed, 9 (sender) or 15 (receiver) when no fax answered, 1 for a
/// dropped or damaged call, 12 for an image the far end cannot take or a
/// protocol failure, and 16 for a reception that lost its end but kept pages.
int32_t ExtendedStatusOf(ETransferSide eSide, const CTransferSideEnd& end);

/// What the two ends of a fax session start from.
struct CSessionSetup {
  /// The station IDs each end sends.
  std::string m_strSenderTSID;
  std::string m_strReceiverCSID;
  /// The image the sending end transmits.
  std::string m_strSourceImage;
  /// Pages of the source image. A sender that ends with fewer confirmed has
  /// not delivered the fax, whatever the protocol's completion says.
  int m_nPages = 1;
  /// Where the receiving end writes what it got; empty when nothing is kept
  /// (a scratch file of its own, removed with the session).
  std::string m_strReceivedImage;
  /// Ends whose audio is elsewhere (null: the session's own fax end).
  IFarEnd* m_pFarSender = nullptr;
  IFarEnd* m_pFarReceiver = nullptr;
};

/// A session and what the line does to it.
struct CTransferOrder : CSessionSetup {
  /// The line dies once this page is through (0: never): during the next
  /// page, or, after the last page, before its confirmation reaches the sender.
  int m_nDropAfterPage = 0;
  /// Line time after which the call is hung up whatever its state (0: a
  /// limit that grows with the pages); a damaged line can stall both ends.
  int64_t m_nTimeLimitMs = 0;
};

class ITransferObserver {
 public:
  virtual ~ITransferObserver() = default;
  /// One end learnt the other's station ID: the sender the CSID, the receiver the TSID.
  virtual void OnTransferIdentified(ETransferSide eSide, const std::string& strRemoteId) = 0;
  /// Page nPage (from 1) starts to move, as that end sees it; nPagesDone went through before it.
  virtual void OnTransferPage(ETransferSide eSide, int nPage, int nPagesDone) = 0;
  /// Both ends are done.
  virtual void OnTransferEnded(const CTransferReport& report) = 0;
};

/// Where a transfer is, for the status reports.
struct CTransferProgress {
  enum class EStage {
    kNotStarted,
    kHandshake,  ///< before phase B: the two ends agree on how to send
    kPage,       ///< page m_nPage moves
    kEnding,     ///< every page went through; the ends say goodbye
    kHungUp,
  };
  EStage m_eStage = EStage::kNotStarted;
  /// The page that moves (from 1), the pages of the image (0: not known) and the bit rate.
  int m_nPage = 0;
  int m_nPages = 0;
  int m_nBitRate = 0;
  /// The station IDs the session carried so far: what the receiver heard, what the sender heard.
  std::string m_strTSID;
  std::string m_strCSID;
};

/// "handshake", "page", "ending", "hung up" ("" before the start).
const char* TransferStageName(CTransferProgress::EStage eStage);
/// The progress for people: "T.30 page 2 of 3 at 14400 bit/s, TSID \"101\", CSID \"102\"" ("" before the start).
std::string DescribeTransferProgress(const CTransferProgress& progress);

class IFaxTransfer {
 public:
  virtual ~IFaxTransfer() = default;
  /// Starts the transfer; the observer hears of it from the next turn of the loop on.
  /// An observer's call may destroy the transfer.
  virtual void Start(const CTransferOrder& order, ITransferObserver& observer) = 0;
  /// Stops at once; the observer hears nothing more.
  virtual void Abort() = 0;
  /// Where the transfer is, for the status reports.
  virtual CTransferProgress Progress() const = 0;
  std::string Describe() const { return DescribeTransferProgress(Progress()); }
};

using TransferFactory = std::function<std::unique_ptr<IFaxTransfer>()>;

}  // namespace faxsvc
