#include "faxsvc/line/t30_session.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

// Last: its telephony header defines lrint as a macro, which must reach no
// other header, and no other file of the service includes it.
#include <spandsp.h>
// For the T.4 state inside the T.30 one, which the sender's phase B closes (see PhaseB).
#include <spandsp/expose.h>

namespace faxsvc {

static_assert(kMaxStationIdLength == T30_MAX_IDENT_LEN, "the service's station ID limit is the protocol's");

namespace {

// The far end never spoke fax: the session ran out of its start-up timers
// before phase B.
bool IsNoFaxCode(int nCode) {
  switch (nCode) {
    case T30_ERR_CEDTONE:
    case T30_ERR_T0_EXPIRED:
    case T30_ERR_T1_EXPIRED:
    case T30_ERR_RETRYDCN:
      return true;
    default:
      return false;
  }
}

// The two ends cannot agree on the image, or one did not follow the protocol.
bool IsFatalCode(int nCode) {
  switch (nCode) {
    case T30_ERR_INCOMPATIBLE:
    case T30_ERR_RX_INCAPABLE:
    case T30_ERR_TX_INCAPABLE:
    case T30_ERR_NORESSUPPORT:
    case T30_ERR_NOSIZESUPPORT:
    case T30_ERR_UNEXPECTED:
    case T30_ERR_TX_ECMPHD:
    case T30_ERR_TX_INVALRSP:
    case T30_ERR_TX_NODIS:
    case T30_ERR_RX_ECMPHD:
    case T30_ERR_RX_GOTDCS:
    case T30_ERR_RX_INVALCMD:
    case T30_ERR_FILEERROR:
    case T30_ERR_NOPAGE:
    case T30_ERR_BADTIFF:
    case T30_ERR_BADPAGE:
    case T30_ERR_BADTAG:
    case T30_ERR_BADTIFFHDR:
    case T30_ERR_NOMEM:
    case T30_ERR_NOPOLL:
    case T30_ERR_IDENT_UNACCEPTABLE:
    case T30_ERR_SUB_UNACCEPTABLE:
    case T30_ERR_SEP_UNACCEPTABLE:
    case T30_ERR_PSA_UNACCEPTABLE:
    case T30_ERR_SID_UNACCEPTABLE:
    case T30_ERR_PWD_UNACCEPTABLE:
    case T30_ERR_TSA_UNACCEPTABLE:
    case T30_ERR_IRA_UNACCEPTABLE:
    case T30_ERR_CIA_UNACCEPTABLE:
    case T30_ERR_ISP_UNACCEPTABLE:
    case T30_ERR_CSA_UNACCEPTABLE:
      return true;
    default:
      return false;
  }
}

ETransferOutcome Classify(int nCode, bool bPhaseB, bool bDocumentWhole) {
  if (nCode == T30_ERR_OK) return ETransferOutcome::kCompleted;
  // A receiver that had the last page lost only the goodbye: the fax is whole,
  // as a real machine would print it.
  if (bDocumentWhole) return ETransferOutcome::kCompleted;
  if (!bPhaseB && IsNoFaxCode(nCode)) return ETransferOutcome::kNoFax;
  if (IsFatalCode(nCode)) return ETransferOutcome::kFatal;
  return ETransferOutcome::kDisconnected;
}

std::string StationId(const std::string& str) {
  // A document's own sender TSID is not checked at submission; the protocol
  // carries its first 20 characters.
  return str.size() > kMaxStationIdLength ? str.substr(0, kMaxStationIdLength) : str;
}

}  // namespace

struct CT30Session::CEnd {
  CT30Session* m_pSession = nullptr;
  ETransferSide m_eSide = ETransferSide::kSender;
  fax_state_t* m_pFax = nullptr;
  /// Instead of m_pFax: the own end of a T.38 call, a T.38 terminal.
  t38_terminal_state_t* m_pT38 = nullptr;
  /// Instead of either: an end whose audio is elsewhere.
  IFarEnd* m_pFarEnd = nullptr;
  bool m_bPhaseB = false;
  bool m_bDone = false;
  /// The receiver's last post-page command said no page follows.
  bool m_bDocumentWhole = false;
  /// Pages as the transfer statistics had them at the last phase D.
  int m_nPagesDone = 0;
  std::string m_strRemoteId;
  /// The station ID this end sends.
  std::string m_strOwnId;
  /// How a fax end's part ended.
  ETransferOutcome m_eOutcome = ETransferOutcome::kDisconnected;
  int16_t m_audio[kBlockSamples] = {};

  t30_state_t* T30() const { return m_pT38 != nullptr ? t38_terminal_get_t30_state(m_pT38) : fax_get_t30_state(m_pFax); }
  /// The end is this session's (not a far end).
  bool IsHere() const { return m_pFax != nullptr || m_pT38 != nullptr; }

  static int PhaseB(t30_state_t* pT30, void* pUser, int nResult);
  static int PhaseD(t30_state_t* pT30, void* pUser, int nResult);
  static void PhaseE(t30_state_t* pT30, void* pUser, int nCompletion);
  static int SendIfp(t38_core_state_t*, void* pUser, const uint8_t* pPacket, int nSize, int nCount);
};

int CT30Session::CEnd::SendIfp(t38_core_state_t*, void* pUser, const uint8_t* pPacket, int nSize, int nCount) {
  auto* pEnd = static_cast<CEnd*>(pUser);
  CT30Session* pSession = pEnd->m_pSession;
  if (pSession == nullptr || nSize <= 0) return 0;
  // A dead line carries nothing either way.
  if (pSession->m_nCutAtSamples >= 0 && pSession->m_nSamples >= pSession->m_nCutAtSamples) return 0;
  CEnd& far = pEnd == pSession->m_pSender.get() ? *pSession->m_pReceiver : *pSession->m_pSender;
  far.m_pFarEnd->IfpLink()->SendIfp(pPacket, static_cast<size_t>(nSize), nCount);
  return 0;
}

int CT30Session::CEnd::PhaseB(t30_state_t* pT30, void* pUser, int /*nResult*/) {
  auto* pEnd = static_cast<CEnd*>(pUser);
  if (pEnd->m_pSession == nullptr) return T30_ERR_OK;
  const char* szIdent = t30_get_rx_ident(pT30);
  pEnd->m_strRemoteId = szIdent != nullptr ? szIdent : "";
  if (pEnd->m_bPhaseB) {
    // Phase B comes again after an EOM (the next page has another format)
    // or a procedure interrupt; the pages go on from where they were. When
    // the receiver refused the page before the EOM, spandsp (0.0.6) opens
    // the document again right after this call without closing what it had
    // open: the TIFF and a page of encoded image each time. Closed here, a
    // call keeps one page in memory; closing twice is harmless.
    if (pEnd->m_eSide == ETransferSide::kSender) t4_tx_release(&pT30->t4.tx);
    return T30_ERR_OK;
  }
  pEnd->m_bPhaseB = true;
  pEnd->m_pSession->m_observer.OnPhaseB(pEnd->m_eSide, pEnd->m_strRemoteId);
  return T30_ERR_OK;
}

int CT30Session::CEnd::PhaseD(t30_state_t* pT30, void* pUser, int nResult) {
  auto* pEnd = static_cast<CEnd*>(pUser);
  if (pEnd->m_pSession == nullptr) return T30_ERR_OK;
  t30_stats_t stats;
  t30_get_transfer_statistics(pT30, &stats);
  bool bMore;
  if (pEnd->m_eSide == ETransferSide::kSender) {
    pEnd->m_nPagesDone = stats.pages_tx;
    bMore = stats.pages_in_file < 0 || stats.pages_tx < stats.pages_in_file;
  } else {
    pEnd->m_nPagesDone = stats.pages_rx;
    bMore = nResult == T30_MPS || nResult == T30_PRI_MPS || nResult == T30_EOM || nResult == T30_PRI_EOM;
    pEnd->m_bDocumentWhole = nResult == T30_EOP || nResult == T30_PRI_EOP;
  }
  pEnd->m_pSession->m_observer.OnPhaseD(pEnd->m_eSide, pEnd->m_nPagesDone, bMore);
  return T30_ERR_OK;
}

void CT30Session::CEnd::PhaseE(t30_state_t* pT30, void* pUser, int nCompletion) {
  auto* pEnd = static_cast<CEnd*>(pUser);
  if (pEnd->m_pSession == nullptr || pEnd->m_bDone) return;
  pEnd->m_bDone = true;
  if (pEnd->m_strRemoteId.empty()) {
    const char* szIdent = t30_get_rx_ident(pT30);
    if (szIdent != nullptr) pEnd->m_strRemoteId = szIdent;
  }
  CTransferSideEnd end;
  end.m_eOutcome = Classify(nCompletion, pEnd->m_bPhaseB, pEnd->m_bDocumentWhole);
  // A receiver that refuses every page still ends the call OK; for the job
  // that is a call that ended before its pages went through.
  if (pEnd->m_eSide == ETransferSide::kSender && end.m_eOutcome == ETransferOutcome::kCompleted &&
      pEnd->m_nPagesDone < pEnd->m_pSession->m_nPages)
    end.m_eOutcome = ETransferOutcome::kDisconnected;
  end.m_nCompletionCode = nCompletion;
  const char* szText = t30_completion_code_to_str(nCompletion);
  end.m_strCompletion = szText != nullptr ? szText : "";
  end.m_nPages = pEnd->m_nPagesDone;
  end.m_strRemoteId = pEnd->m_strRemoteId;
  end.m_nEndLineMs = pEnd->m_pSession->LineMs();
  pEnd->m_eOutcome = end.m_eOutcome;
  pEnd->m_pSession->m_observer.OnPhaseE(pEnd->m_eSide, end);
}

CT30Session::CT30Session(const CT30SessionSetup& setup, IT30SessionObserver& observer)
    : m_observer(observer),
      m_nPages(setup.m_nPages),
      m_pSender(std::make_unique<CEnd>()),
      m_pReceiver(std::make_unique<CEnd>()) {
  m_pSender->m_eSide = ETransferSide::kSender;
  m_pReceiver->m_eSide = ETransferSide::kReceiver;
  std::string strReceived = setup.m_strReceivedImage;
  if (strReceived.empty()) {
    const char* szTmp = getenv("TMPDIR");
    std::string strTemplate = std::string(szTmp != nullptr && *szTmp != '\0' ? szTmp : "/tmp") + "/faxsvc-rx-XXXXXX.tif";
    int fd = mkstemps(strTemplate.data(), 4);
    if (fd >= 0) {
      close(fd);
      m_strScratchImage = strTemplate;
      strReceived = strTemplate;
    }
  }
  m_pSender->m_pFarEnd = setup.m_pFarSender;
  m_pReceiver->m_pFarEnd = setup.m_pFarReceiver;
  for (CEnd* pEnd : {m_pSender.get(), m_pReceiver.get()}) {
    bool bCalling = pEnd->m_eSide == ETransferSide::kSender;
    pEnd->m_pSession = this;
    pEnd->m_strOwnId = StationId(bCalling ? setup.m_strSenderTSID : setup.m_strReceiverCSID);
    if (pEnd->m_pFarEnd != nullptr) {
      m_bFarEnds = true;
      m_nGraceSamples = std::max(m_nGraceSamples, pEnd->m_pFarEnd->HangUpGraceMs() * kSampleRate / 1000);
      continue;
    }
    const CEnd& other = pEnd == m_pSender.get() ? *m_pReceiver : *m_pSender;
    IIfpLink* pIfp = other.m_pFarEnd != nullptr ? other.m_pFarEnd->IfpLink() : nullptr;
    if (pIfp != nullptr) {
      pEnd->m_pT38 = t38_terminal_init(nullptr, bCalling, CEnd::SendIfp, pEnd);
      if (pEnd->m_pT38 != nullptr) {
        // What the network line offers: version 0, the TCF sent over the
        // network (UDP carries it end to end), at most 14400 bit/s.
        t38_core_state_t* pCore = t38_terminal_get_t38_core_state(pEnd->m_pT38);
        t38_set_t38_version(pCore, 0);
        t38_set_data_rate_management_method(pCore, T38_DATA_RATE_MANAGEMENT_TRANSFERRED_TCF);
        t38_set_fastest_image_data_rate(pCore, 14400);
        t38_terminal_set_config(pEnd->m_pT38, 0);
      }
    } else {
      pEnd->m_pFax = fax_init(nullptr, bCalling);
    }
    if (!pEnd->IsHere()) {
      // Only memory runs out here; what was made goes before the session gives up.
      Release();
      throw std::bad_alloc();
    }
    t30_state_t* pT30 = pEnd->T30();
    t30_set_tx_ident(pT30, pEnd->m_strOwnId.c_str());
    if (bCalling) {
      t30_set_tx_file(pT30, setup.m_strSourceImage.c_str(), -1, -1);
    } else {
      t30_set_rx_file(pT30, strReceived.c_str(), -1);
      // The virtual modems take what a common fax machine takes: 204 dots an
      // inch across at 98, 196 or 391 lines an inch, on paper 215 mm wide.
      t30_set_supported_resolutions(pT30, T30_SUPPORT_STANDARD_RESOLUTION | T30_SUPPORT_FINE_RESOLUTION |
                                              T30_SUPPORT_SUPERFINE_RESOLUTION | T30_SUPPORT_R8_RESOLUTION);
      t30_set_supported_image_sizes(pT30, T30_SUPPORT_215MM_WIDTH | T30_SUPPORT_UNLIMITED_LENGTH |
                                              T30_SUPPORT_A4_LENGTH | T30_SUPPORT_B4_LENGTH |
                                              T30_SUPPORT_US_LETTER_LENGTH | T30_SUPPORT_US_LEGAL_LENGTH);
    }
    t30_set_phase_b_handler(pT30, CEnd::PhaseB, pEnd);
    t30_set_phase_d_handler(pT30, CEnd::PhaseD, pEnd);
    t30_set_phase_e_handler(pT30, CEnd::PhaseE, pEnd);
    // Silence between the signals keeps every block full.
    if (pEnd->m_pFax != nullptr) fax_set_transmit_on_idle(pEnd->m_pFax, 1);
  }
}

CT30Session::~CT30Session() { Release(); }

void CT30Session::Release() {
  for (CEnd* pEnd : {m_pSender.get(), m_pReceiver.get()}) {
    // Releasing may close the call; nobody hears of it any more.
    pEnd->m_pSession = nullptr;
    if (pEnd->m_pFax != nullptr) fax_free(pEnd->m_pFax);
    if (pEnd->m_pT38 != nullptr) t38_terminal_free(pEnd->m_pT38);
    pEnd->m_pFax = nullptr;
    pEnd->m_pT38 = nullptr;
  }
  if (!m_strScratchImage.empty()) unlink(m_strScratchImage.c_str());
  m_strScratchImage.clear();
}

bool CT30Session::IsDone() const { return m_pSender->m_bDone && m_pReceiver->m_bDone; }

int CT30Session::Step(int nBlocks) {
  if (m_pSender->m_pT38 != nullptr || m_pReceiver->m_pT38 != nullptr) return StepT38(nBlocks);
  int nMoved = 0;
  const bool bCut = m_nCutAtSamples >= 0;
  for (; nMoved < nBlocks && !IsDone(); ++nMoved) {
    const bool bDead = bCut && m_nSamples >= m_nCutAtSamples;
    for (CEnd* pEnd : {m_pSender.get(), m_pReceiver.get()}) {
      if (pEnd->m_pFax == nullptr || pEnd->m_bDone) {
        // A far end says its block below; an end that is done says nothing.
        if (pEnd->m_bDone) std::memset(pEnd->m_audio, 0, sizeof pEnd->m_audio);
        continue;
      }
      int n = fax_tx(pEnd->m_pFax, pEnd->m_audio, kBlockSamples);
      if (n < kBlockSamples) std::memset(pEnd->m_audio + n, 0, sizeof(int16_t) * static_cast<size_t>(kBlockSamples - n));
      if (bDead) std::memset(pEnd->m_audio, 0, sizeof pEnd->m_audio);
    }
    // A far end hears the other's block of the same 20 ms and says its own;
    // of two far ends the sender hears the receiver's block one block late.
    for (auto [pEnd, pOther] : {std::pair{m_pSender.get(), m_pReceiver.get()}, std::pair{m_pReceiver.get(), m_pSender.get()}}) {
      if (pEnd->m_pFarEnd == nullptr || pEnd->m_bDone) continue;
      pEnd->m_pFarEnd->ExchangeAudio(pOther->m_audio, pEnd->m_audio, kBlockSamples);
      if (bDead) std::memset(pEnd->m_audio, 0, sizeof pEnd->m_audio);
    }
    // Each fax end hears the other's block of the same 20 ms; fax_rx always gets a full block.
    for (auto [pEnd, pOther] : {std::pair{m_pReceiver.get(), m_pSender.get()}, std::pair{m_pSender.get(), m_pReceiver.get()}})
      if (pEnd->m_pFax != nullptr && !pEnd->m_bDone) fax_rx(pEnd->m_pFax, pOther->m_audio, kBlockSamples);
    m_nSamples += kBlockSamples;
    // Two fax ends of the session's own find the end by their own timers, as they always did.
    if (m_bFarEnds) CheckFarEnds();
  }
  return nMoved;
}

int CT30Session::StepT38(int nBlocks) {
  CEnd& own = m_pSender->m_pT38 != nullptr ? *m_pSender : *m_pReceiver;
  CEnd& far = &own == m_pSender.get() ? *m_pReceiver : *m_pSender;
  t38_core_state_t* pCore = t38_terminal_get_t38_core_state(own.m_pT38);
  IIfpLink& link = *far.m_pFarEnd->IfpLink();
  std::vector<uint8_t> packet;
  uint16_t nSequence = 0;
  int nMoved = 0;
  for (; nMoved < nBlocks && !IsDone(); ++nMoved) {
    const bool bDead = m_nCutAtSamples >= 0 && m_nSamples >= m_nCutAtSamples;
    while (link.TakeIfp(packet, nSequence))
      if (!bDead && !own.m_bDone) t38_core_rx_ifp_packet(pCore, packet.data(), static_cast<int>(packet.size()), nSequence);
    // The terminal's timers and its paced transmission move by the block.
    if (!own.m_bDone) t38_terminal_send_timeout(own.m_pT38, kBlockSamples);
    m_nSamples += kBlockSamples;
    CheckFarEnds();
  }
  return nMoved;
}

void CT30Session::CheckFarEnds() {
  for (CEnd* pEnd : {m_pSender.get(), m_pReceiver.get()})
    if (pEnd->m_pFarEnd != nullptr && !pEnd->m_bDone && pEnd->m_pFarEnd->HasHungUp()) EndFarEnd(*pEnd);
  if (m_nFirstDoneSamples < 0 && (m_pSender->m_bDone || m_pReceiver->m_bDone)) m_nFirstDoneSamples = m_nSamples;
  if (m_nFirstDoneSamples >= 0 && m_nSamples - m_nFirstDoneSamples >= m_nGraceSamples) HangUp();
}

void CT30Session::EndFarEnd(CEnd& end) {
  end.m_bDone = true;
  const CEnd& other = &end == m_pSender.get() ? *m_pReceiver : *m_pSender;
  CTransferSideEnd result;
  // The far end's own T.30 is not ours to see: its end went as the other
  // end's did, or, when that end is still in the call, it left it.
  result.m_eOutcome = other.m_bDone && other.m_pFarEnd == nullptr ? other.m_eOutcome : ETransferOutcome::kDisconnected;
  result.m_nCompletionCode = T30_ERR_OK;
  result.m_strCompletion = "the far end hung up";
  result.m_nPages = other.m_nPagesDone;
  result.m_strRemoteId = other.m_strOwnId;
  result.m_nEndLineMs = LineMs();
  m_observer.OnPhaseE(end.m_eSide, result);
}

void CT30Session::CutAudioAt(int64_t nLineMs) {
  int64_t nSamples = nLineMs * kSampleRate / 1000;
  if (m_nCutAtSamples < 0 || nSamples < m_nCutAtSamples) m_nCutAtSamples = nSamples;
}

void CT30Session::HangUp() {
  for (CEnd* pEnd : {m_pSender.get(), m_pReceiver.get()}) {
    if (pEnd->m_bDone) continue;
    if (pEnd->m_pFarEnd != nullptr) {
      pEnd->m_pFarEnd->OnLineDropped();
      EndFarEnd(*pEnd);
      continue;
    }
    t30_terminate(pEnd->T30());
    // An end that had nothing left to say may close without a phase E.
    if (!pEnd->m_bDone) CEnd::PhaseE(pEnd->T30(), pEnd, T30_ERR_CALLDROPPED);
  }
}

const CT30Session::CEnd* CT30Session::ShownEnd() const {
  return m_pSender->IsHere() ? m_pSender.get() : m_pReceiver->IsHere() ? m_pReceiver.get() : nullptr;
}

CTransferProgress CT30Session::Progress() const {
  using EStage = CTransferProgress::EStage;
  CTransferProgress progress;
  // Of a call between two far ends the session sees no T.30.
  if (ShownEnd() == nullptr) return progress;
  const CEnd& shown = *ShownEnd();
  progress.m_eStage = IsDone() ? EStage::kHungUp : !shown.m_bPhaseB ? EStage::kHandshake : EStage::kPage;
  if (progress.m_eStage != EStage::kPage) return progress;
  t30_stats_t stats;
  t30_get_transfer_statistics(shown.T30(), &stats);
  progress.m_nPage = shown.m_nPagesDone + 1;
  // A receiver learns the pages one at a time.
  progress.m_nPages = &shown == m_pSender.get() && stats.pages_in_file > 0 ? stats.pages_in_file : 0;
  progress.m_nBitRate = stats.bit_rate;
  if (progress.m_nPages > 0 && shown.m_nPagesDone >= progress.m_nPages) {
    progress.m_eStage = EStage::kEnding;
    progress.m_nPage = 0;
  }
  return progress;
}

}  // namespace faxsvc
