// Writes the seed corpora of the fuzzers into DIR/NAME/ (fuzz/corpus):
// well-formed inputs of each reader, from which the fuzzers go astray.
#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "service_protocol/protocol.h"
#include "service_protocol/fax_codes.h"
#include "service_protocol/service_record.h"
#include "faxsvc/store/fax_store.h"
#include "faxsvc/images/sample_tiff.h"
#include "faxsvc/network/udptl.h"
#include "hand_made_tiff.h"
#include "session_client.h"

using namespace faxsvc;
using namespace service_protocol;

namespace {

// The directory that holds one subdirectory per fuzzer. It is set once at the start of main,
// before the first Seed call, and is only read after that.
std::string g_strRoot;

// Writes one seed to root/fuzzer/name. The result of mkdir is ignored because the directory
// usually exists from an earlier seed. It makes one level only, so the root must be there first.
// The stream takes the string by its length, so NUL bytes inside a seed are kept, and truncation
// lets a second run replace the files of the first.
void Seed(const std::string& strFuzzer, const std::string& strName, const std::string& strBytes) {
  std::string strDir = g_strRoot + "/" + strFuzzer;
  mkdir(strDir.c_str(), 0755);
  std::ofstream(strDir + "/" + strName, std::ios::binary | std::ios::trunc) << strBytes;
}

// Joins the words with one NUL between neighbours and none at the end, so {"-os", "WindowsXP"}
// gives 3 + 1 + 9 = 13 bytes. The separator is built with a count because the literal "\0" would
// turn into an empty string. An empty vector gives an empty string.
std::string Words(const std::vector<std::string>& words) {
  std::string str;
  for (size_t i = 0; i < words.size(); ++i) str += (i > 0 ? std::string(1, '\0') : std::string()) + words[i];
  return str;
}

// Drops the header, because protocol_fuzzer inputs hold the body alone. The frame must already be
// encoded: substr throws std::out_of_range on one shorter than kFrameHeaderSize.
std::string Body(const COutFrame& frame) { return frame.strBytes.substr(kFrameHeaderSize); }

// A protocol_fuzzer input: decoder, descriptor count, body.
std::string ProtocolSeed(int nDecoder, size_t nFds, const COutFrame& frame) {
  // Both numbers become one raw byte each, so a request that carries one descriptor starts with
  // the bytes 3 and 1, and its body follows.
  return std::string(1, static_cast<char>(nDecoder)) + std::string(1, static_cast<char>(nFds)) + Body(frame);
}

// A frame_reader_fuzzer chunk.
std::string Chunk(size_t nFds, const std::string& strBytes) {
  // The layout is the descriptor count in one byte, the length in two bytes with the low one
  // first, then the bytes. A chunk of 300 bytes (0x012c) has the length bytes 2c 01. Two bytes can
  // state at most 65535, so a chunk must not be longer than that.
  std::string str(1, static_cast<char>(nFds));
  str += static_cast<char>(strBytes.size() & 0xff);
  str += static_cast<char>((strBytes.size() >> 8) & 0xff);
  return str + strBytes;
}

// 512 bytes of a xorshift generator in state nState.
std::string NoiseBytes(uint32_t& nState) {
  // Each round advances the state by three shifts and keeps its low 8 bits. The state is the
  // caller's own, so the next call continues the sequence instead of repeating it. It must not
  // start at zero, since xorshift never leaves zero and all the bytes would be zero.
  std::string strBytes;
  for (int i = 0; i < 512; ++i) {
    nState ^= nState << 13;
    nState ^= nState >> 17;
    nState ^= nState << 5;
    strBytes += static_cast<char>(nState & 0xff);
  }
  return strBytes;
}

// A session_fuzzer input of frames: the requests as a client writes them
// after its hello, numbered from 1.
std::string FramesSeed(std::vector<CRequest> requests) {
  // The first byte tells the fuzzer that whole frames follow, rather than choices to be read from
  // noise.
  std::string strSeed(1, static_cast<char>(kSessionOfFrames));
  uint32_t nRequestId = 1;
  for (CRequest& request : requests) {
    // Numbers are given here in order, whatever the caller put in the request, so ServerCall
    // leaves them out. The requests are taken by value because of this write. With a connect and
    // four batches the numbers run from 1 to 5.
    request.nRequestId = nRequestId++;
    COutFrame frame;
    std::string strError;
    // A request that cannot be encoded ends the program with status 1, so no seed is written from
    // a half-built session.
    if (!EncodeRequest(request, frame, strError)) {
      std::fprintf(stderr, "make_fuzz_seeds: %s\n", strError.c_str());
      std::exit(1);
    }
    // Only the encoded bytes go into the seed. A descriptor among the arguments is open in this
    // process alone and cannot be stored in a file.
    strSeed += frame.strBytes;
  }
  return strSeed;
}

// Builds a request on the server object itself. The request number stays at its default until
// FramesSeed sets it.
CRequest ServerCall(const char* szMember, std::vector<CValue> args = {}) {
  CRequest request;
  request.nHandle = kServerHandle;
  request.strMember = szMember;
  request.args = std::move(args);
  return request;
}

// A Batch request of the calls.
CRequest BatchRequest(std::vector<CBatchCall> calls) {
  std::vector<CValue> list;
  // The calls are appended in the order given, and that order carries meaning: BatchTarget(n)
  // counts calls from 0. Inserting a call in front of others therefore means renumbering the
  // targets of those after it.
  for (CBatchCall& call : calls) AppendBatchCall(list, std::move(call));
  return ServerCall(kBatchMember, {CValue::List(std::move(list))});
}

// Used for methods as well as for reading properties: Add and ConnectedSubmit are sent with kGet
// too. bRelease asks for the call's resulting object to be let go at once, so later calls cannot
// use it as their target.
CBatchCall Get(int32_t nTarget, const char* szMember, std::vector<CValue> args = {}, bool bRelease = false) {
  return CBatchCall{nTarget, EInvokeKind::kGet, bRelease, szMember, std::move(args)};
}
// A property write has exactly one argument, the new value, and no resulting object to release.
CBatchCall Put(int32_t nTarget, const char* szMember, CValue value) {
  return CBatchCall{nTarget, EInvokeKind::kPut, false, szMember, {std::move(value)}};
}

// A store_fuzzer seed: the database of a store of devices, settings and
// jobs in every folder, with SQLite pages of nPageSize bytes (0: SQLite's
// own size), and pending images when asked.
bool StoreSeed(const std::string& strName, bool bJobs, int nPageSize, bool bPending, std::string& strError) {
  // mkdtemp replaces the six X characters inside this string, so from then on strTemplate is the
  // name of the new directory. Each seed gets a fresh one, which keeps the databases of different
  // seeds apart.
  std::string strTemplate = (std::filesystem::temp_directory_path() / "store-seed-XXXXXX").string();
  if (mkdtemp(strTemplate.data()) == nullptr) {
    strError = "mkdtemp failed";
    return false;
  }
  std::string strDb = strTemplate + "/faxsvc.db";
  if (nPageSize != 0) {
    // The page size is fixed by the first table of a new database.
    sqlite3* pDb = nullptr;
    // SQLite takes a new page size only while the database is still empty. Creating a table forces
    // the first write, which fixes the size in the file, and dropping it leaves no table of ours
    // behind. This must happen before the store opens the same file.
    std::string strSql = "PRAGMA page_size=" + std::to_string(nPageSize) + "; CREATE TABLE t(a); DROP TABLE t;";
    bool bOk = sqlite3_open(strDb.c_str(), &pDb) == SQLITE_OK &&
               sqlite3_exec(pDb, strSql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    // Closed before the result is looked at, because SQLite wants the handle closed even when
    // opening failed. Closing a null handle does nothing.
    sqlite3_close(pDb);
    chmod(strDb.c_str(), 0600);
    if (!bOk) {
      strError = "cannot set the page size of " + strDb;
      return false;
    }
  }
  {
    // The store lives only in this block, so its destructor has run before the file is opened
    // through SQLite again or read as plain bytes below.
    CFaxStore store;
    if (!store.Open(strTemplate)) {
      strError = store.Error();
      return false;
    }
    if (bJobs) {
      CFaxDevice device;
      device.m_nId = 65537;
      device.m_strName = "Virtual Fax Modem 1";
      device.m_strLine = device.m_strTSID = device.m_strCSID = "101";
      device.m_strDescription = "Modem \xc3\xa9";
      CFaxDevice second = device;
      second.m_nId = 65538;
      second.m_strName = "Virtual Fax Modem 2";
      second.m_strLine = "102";
      second.m_nReceiveMode = 0;
      second.m_bSendEnabled = false;
      store.Devices().SaveAll({device, second});
      store.Settings().SaveOutbox(5, 2);
      // The next ID lies above every ID given to the jobs below: these run from 0x201ca8d1446cef0
      // to 0x201ca8d1446cef7, and the next one is 0x201ca8d1446cf00.
      store.Settings().SaveNextId(0x201ca8d1446cf00u);
      // Two jobs a folder, in states a restart treats apart.
      const struct {
        EFolder eFolder;
        int32_t nStatus;
      } jobs[] = {{EFolder::kOutbox, kJobPending},       {EFolder::kOutbox, kJobInProgress},
                  {EFolder::kOutbox, kJobRetriesExceeded}, {EFolder::kSentItems, kJobCompleted},
                  {EFolder::kSentItems, kJobCompleted},   {EFolder::kIncoming, kJobRouting},
                  {EFolder::kIncoming, kJobInProgress},   {EFolder::kInbox, kJobCompleted}};
      // The first job's ID is also the submission ID of all the jobs, and the ID that the command
      // line, ID list and protocol seeds name.
      uint64_t nId = 0x201ca8d1446cef0u;
      for (const auto& entry : jobs) {
        CFaxJob job;
        job.m_nId = nId++;
        job.m_eFolder = entry.eFolder;
        job.m_nStatus = entry.nStatus;
        // The folder decides the direction: jobs of the outbox and the sent items are sends
        // without a caller ID, those of the other two folders are receptions with one.
        bool bOutgoing = entry.eFolder == EFolder::kOutbox || entry.eFolder == EFolder::kSentItems;
        job.m_nJobType = bOutgoing ? kJobTypeSend : kJobTypeReceive;
        job.m_strRecipientNumber = "102";
        job.m_strRecipientName = "Reception";
        job.m_strSender[0] = "Sender";
        job.m_strDocumentName = "sample.tif";
        job.m_strSubject = "Test fax";
        job.m_nSubmissionId = 0x201ca8d1446cef0u;
        job.m_nPages = 3;
        job.m_nSize = 4096;
        job.m_nCurrentPage = 2;
        job.m_nDeviceId = 65537;
        job.m_strDeviceName = "Virtual Fax Modem 1";
        job.m_nSubmissionTimeMs = 1798000000000;
        job.m_nOriginalScheduledTimeMs = job.m_nScheduledTimeMs = 1798000000000;
        job.m_nTransmissionStartMs = 1798000005000;
        // A completed job ends 45 seconds after its transmission start (1798000050000 -
        // 1798000005000 ms). Any other status keeps 0, as its transmission has no end yet.
        job.m_nTransmissionEndMs = entry.nStatus == kJobCompleted ? 1798000050000 : 0;
        job.m_strCSID = "102";
        job.m_strTSID = "101";
        job.m_strCallerId = bOutgoing ? "" : "101";
        // The seed is the database alone, so no image file of this name goes with it.
        job.m_strImage = IdToText(job.m_nId) + ".tif";
        store.Jobs().Save(job);
      }
    }
  }
  if (bPending) {
    sqlite3* pDb = nullptr;
    // The INSERT needs the pending_images table, which is there only after the store has opened
    // the file, so this step has to follow the block above. The two rows share group 1 and show
    // both forms: one holds data and links to nothing, the other holds no data and names the first
    // as its link.
    bool bOk = sqlite3_open(strDb.c_str(), &pDb) == SQLITE_OK &&
               sqlite3_exec(pDb,
                            "INSERT INTO pending_images(name, data, link_of, grp) VALUES"
                            "('201ca8d1446cef0.tif', x'49492a00', NULL, 1), ('201ca8d1446cef1.tif', NULL, "
                            "'201ca8d1446cef0.tif', 1)",
                            nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(pDb);
    if (!bOk) {
      strError = "cannot add pending images to " + strDb;
      return false;
    }
  }
  // The finished database file is itself the fuzzer input, byte for byte. Once it has been copied,
  // the temporary directory is removed with all that SQLite and the store left in it.
  std::ifstream in(strDb, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  Seed("store_fuzzer", strName, bytes.str());
  std::filesystem::remove_all(strTemplate);
  return true;
}

}  // namespace

// A udptl_fuzzer input: datagrams of the encoder's own (each a record), the
// terminal taking between them; bLossy leaves out every third and repeats one.
std::string UdptlSeed(bool bLossy) {
  // One encoder makes all the datagrams, so whatever it carries over from packet to packet runs
  // through the whole seed.
  faxsvc::CUdptlEncoder encoder(3);
  std::string strSeed;
  for (int n = 0; n < 12; ++n) {
    const uint8_t packet[] = {0x00, static_cast<uint8_t>(n), 0x5A, 0x5A};
    std::vector<uint8_t> datagram = encoder.Encode(packet, sizeof packet);
    // The packet is left out after encoding, not before, so the encoder has counted it and the
    // receiver sees a real gap. Packets 1, 4, 7 and 10 are lost, and packet 5 is written twice.
    // That makes 9 datagram records, against 12 in the seed without loss. A lost packet also skips
    // the step byte at the end of the loop.
    if (bLossy && n % 3 == 1) continue;
    for (int nCopy = 0; nCopy < (bLossy && n == 5 ? 2 : 1); ++nCopy) {
      strSeed += '\0';
      // The length is a single byte, so this record form can describe datagrams of up to 255
      // bytes.
      strSeed += static_cast<char>(datagram.size());
      strSeed.append(datagram.begin(), datagram.end());
    }
    strSeed += '\1';
  }
  return strSeed;
}

// A SIP request of a sip_agent_fuzzer input from the routed peer ($PEER,
// $AGENT and $TAG stand for the addresses and the agent's To tag, $RUN for
// the input's number).
std::string SipRequest(const std::string& strMethod, const std::string& strNumber, const std::string& strCallId,
                       int nCSeq, const std::string& strToTag, const std::string& strBody = "",
                       const std::string& strMethodOfCSeq = "") {
  // The branch joins the run, the call, the CSeq number and the method, so different requests fall
  // into different transactions: the first INVITE of call-a gets z9hG4bK$RUNcall-a1INVITE. $RUN in
  // the branch and the Call-ID keeps one input's calls apart from another's. An empty strToTag
  // leaves the To tag out, as in a request that starts a dialog. Content-Length is counted before
  // the placeholders are replaced, so a body must contain none of them.
  return strMethod + " sip:" + strNumber + "@$AGENT SIP/2.0\r\n"
         "Via: SIP/2.0/UDP $PEER;branch=z9hG4bK$RUN" + strCallId + std::to_string(nCSeq) + strMethod + ";rport\r\n"
         "Max-Forwards: 70\r\nFrom: <sip:101@$PEER>;tag=caller\r\nTo: <sip:" + strNumber + "@$AGENT>" +
         (strToTag.empty() ? "" : ";tag=" + strToTag) + "\r\nCall-ID: " + strCallId + "-$RUN\r\nCSeq: " +
         std::to_string(nCSeq) + " " + (strMethodOfCSeq.empty() ? strMethod : strMethodOfCSeq) +
         "\r\nContact: <sip:101@$PEER>\r\n" + (strBody.empty() ? "" : "Content-Type: application/sdp\r\n") +
         "Content-Length: " + std::to_string(strBody.size()) + "\r\n\r\n" + strBody;
}

// In SDP an attribute belongs to the media line before it, so strExtra, which comes last, extends
// the last medium of strMedia.
std::string SdpOffer(const std::string& strMedia, const std::string& strExtra = "") {
  return "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n" + strMedia + strExtra;
}

const std::string kAudioOffer = "m=audio 40000 RTP/AVP 8 0\r\na=rtpmap:8 PCMA/8000\r\na=rtpmap:0 PCMU/8000\r\n";
const std::string kT38Offer = "m=image 40002 udptl t38\r\na=T38FaxVersion:0\r\na=T38MaxBitRate:14400\r\n"
                              "a=T38FaxRateManagement:transferredTCF\r\na=T38FaxMaxDatagram:400\r\n"
                              "a=T38FaxUdpEC:t38UDPRedundancy\r\n";

// Each datagram is followed by a NUL, the last one too, unlike Words, which only puts NULs
// between. A datagram therefore cannot contain a NUL itself.
std::string Datagrams(const std::vector<std::string>& datagrams) {
  std::string str;
  for (const std::string& strDatagram : datagrams) str += strDatagram + std::string(1, '\0');
  return str;
}

void SipSeeds() {
  // The INVITE and its ACK are shared by several seeds below. Later requests of the call keep the
  // Call-ID "call-a" and carry the agent's tag in To, because a SIP dialog is recognized by both.
  const std::string strInvite = SipRequest("INVITE", "201", "call-a", 1, "", SdpOffer(kAudioOffer));
  // An ACK repeats the CSeq number of the INVITE it confirms, hence 1 again. The next request of
  // the dialog, such as a BYE, counts on to 2.
  const std::string strAck = SipRequest("ACK", "201", "call-a", 1, "$TAG");
  Seed("sip_agent_fuzzer", "invite-g711", Datagrams({strInvite, strAck, SipRequest("BYE", "201", "call-a", 2, "$TAG")}));
  Seed("sip_agent_fuzzer", "invite-t38", Datagrams({SipRequest("INVITE", "201", "call-b", 1, "", SdpOffer(kT38Offer)),
                                                    SipRequest("ACK", "201", "call-b", 1, "$TAG")}));
  // The second INVITE keeps the audio line with port 0, which in SDP switches that stream off, and
  // adds the image line after it. A new offer may not drop a media line of the earlier one.
  Seed("sip_agent_fuzzer", "reinvite-t38",
       Datagrams({strInvite, strAck, SipRequest("INVITE", "201", "call-a", 2, "$TAG", SdpOffer("m=audio 0 RTP/AVP 8 0\r\n" + kT38Offer)),
                  SipRequest("ACK", "201", "call-a", 2, "$TAG"), SipRequest("BYE", "201", "call-a", 3, "$TAG")}));
  Seed("sip_agent_fuzzer", "cancel", Datagrams({strInvite, SipRequest("CANCEL", "201", "call-a", 1, "")}));
  Seed("sip_agent_fuzzer", "bye-unknown", Datagrams({SipRequest("BYE", "201", "call-z", 2, "nobody")}));
  Seed("sip_agent_fuzzer", "options", Datagrams({SipRequest("OPTIONS", "201", "call-o", 1, "")}));
  Seed("sip_agent_fuzzer", "register", Datagrams({SipRequest("REGISTER", "201", "call-r", 1, "")}));
  // A well-formed answer with a valid SDP body, to an INVITE that this input never makes the agent
  // send.
  Seed("sip_agent_fuzzer", "response-to-nothing",
       Datagrams({"SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP $AGENT;branch=z9hG4bKnothing\r\nFrom: <sip:201@$AGENT>;tag=x\r\n"
                  "To: <sip:101@$PEER>;tag=y\r\nCall-ID: nothing\r\nCSeq: 1 INVITE\r\nContact: <sip:101@$PEER>\r\n"
                  "Content-Type: application/sdp\r\nContent-Length: " + std::to_string(SdpOffer(kAudioOffer).size()) +
                  "\r\n\r\n" + SdpOffer(kAudioOffer)}));
  Seed("sip_agent_fuzzer", "stranger", Datagrams({"!" + SipRequest("INVITE", "201", "call-s", 1, "", SdpOffer(kAudioOffer))}));
  Seed("sip_agent_fuzzer", "unknown-number",
       Datagrams({SipRequest("INVITE", "999", "call-u", 1, "", SdpOffer(kAudioOffer)),
                  SipRequest("ACK", "999", "call-u", 1, "$TAG")}));
  // The agent's own call to the routed peer, which rings and answers, offers
  // T.38 by re-INVITE and hangs up; and one it refuses.
  const std::string strAnswer = SdpOffer(kAudioOffer);
  // A SIP response repeats the Via, From, Call-ID and CSeq of its request. The agent chooses these
  // only when it makes the call, so placeholders stand in for them. The To tag "callee" is the
  // peer's half of the dialog, and ToAgent must use the same one.
  const std::string strResponseHeaders = "Via: $VIA\r\nFrom: $FROM\r\nTo: <sip:301@$PEER>;tag=callee\r\n"
                                         "Call-ID: $CALLID\r\nCSeq: $CSEQ\r\nContact: <sip:301@$PEER>\r\n";
  // Requests of the called peer inside the agent's own call. The roles are swapped: the peer,
  // which was To in the agent's INVITE, is now From, and the agent's From header value becomes To.
  // The CSeq numbers start at 1 because each side of a dialog counts its own requests.
  auto ToAgent = [](const std::string& strMethod, int nCSeq, const std::string& strBody) {
    return strMethod + " sip:201@$AGENT SIP/2.0\r\nVia: SIP/2.0/UDP $PEER;branch=z9hG4bK$RUNout" + std::to_string(nCSeq) +
           ";rport\r\nMax-Forwards: 70\r\nFrom: <sip:301@$PEER>;tag=callee\r\nTo: $FROM\r\nCall-ID: $CALLID\r\n"
           "CSeq: " + std::to_string(nCSeq) + " " + strMethod + "\r\nContact: <sip:301@$PEER>\r\n" +
           (strBody.empty() ? "" : "Content-Type: application/sdp\r\n") +
           "Content-Length: " + std::to_string(strBody.size()) + "\r\n\r\n" + strBody;
  };
  Seed("sip_agent_fuzzer", "outgoing-answered",
       Datagrams({"@", "SIP/2.0 180 Ringing\r\n" + strResponseHeaders + "Content-Length: 0\r\n\r\n",
                  "SIP/2.0 200 OK\r\n" + strResponseHeaders + "Content-Type: application/sdp\r\nContent-Length: " +
                      std::to_string(strAnswer.size()) + "\r\n\r\n" + strAnswer,
                  ToAgent("INVITE", 1, SdpOffer("m=audio 0 RTP/AVP 8 0\r\n" + kT38Offer)), ToAgent("ACK", 1, ""),
                  ToAgent("BYE", 2, "")}));
  Seed("sip_agent_fuzzer", "outgoing-busy",
       Datagrams({"@", "SIP/2.0 486 Busy Here\r\n" + strResponseHeaders + "Content-Length: 0\r\n\r\n"}));
  std::string strHuge;
  // The payload types cycle from 96 to 125 while the codec names stay distinct. The 700 lines add
  // 21494 bytes to the offer, which still fits into one UDP datagram.
  for (int n = 0; n < 700; ++n) strHuge += "a=rtpmap:" + std::to_string(96 + n % 30) + " X-CODEC-" + std::to_string(n) + "/8000\r\n";
  Seed("sip_agent_fuzzer", "huge-sdp", Datagrams({SipRequest("INVITE", "201", "call-h", 1, "", SdpOffer(kAudioOffer, strHuge)),
                                                  SipRequest("ACK", "201", "call-h", 1, "$TAG")}));
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds DIR\n");
    return 2;
  }
  g_strRoot = argv[1];
  // Made before the first Seed call, which creates only the level below it. The parent of DIR has
  // to exist already.
  mkdir(g_strRoot.c_str(), 0755);
  std::string strError;

  Seed("udptl_fuzzer", "in-order", UdptlSeed(false));
  Seed("udptl_fuzzer", "lost-and-repeated", UdptlSeed(true));
  SipSeeds();
  Seed("command_line_fuzzer", "send", Words({"-op", "send", "-times", "3", "-file", "sample.tif", "-number", "102"}));
  Seed("command_line_fuzzer", "query", Words({"-op", "query", "-queue", "outbox", "-queue", "sent", "-id", "201ca8d1446cef0"}));
  // Two NULs stand between the words and the text for standard input: the first ends the last
  // word, the second leaves an empty word as the divider.
  Seed("command_line_fuzzer", "status-cin", Words({"-op", "status", "-queue", "sent", "-cin"}) + std::string(2, '\0') +
                                                "   Job id: 144619370331950832 or 201ca8d1446cef0\n");
  Seed("command_line_fuzzer", "conf", Words({"-op", "conf", "-device", "Virtual Fax Modem 2", "-receiveMode",
                                             "manualAnswer", "-sendNotEnabled"}));
  Seed("command_line_fuzzer", "help", Words({"-op", "outboxConf", "-retries", "5", "-?"}));
  Seed("command_line_fuzzer", "os", Words({"-os", "WindowsXP"}));

  // The first line gives one ID in both notations: 144619370331950832 is 0x201ca8d1446cef0. The
  // last line has only the hexadecimal form and ends in CR LF.
  Seed("id_list_fuzzer", "send-output", " Submit a fax to Fax Service:\n   Job id: 144619370331950832 or 201ca8d1446cef0\n"
                                        "   Job id: 201ca94192d39da\r\n");
  Seed("id_list_fuzzer", "wait-output", "   Incoming job 401ca9418ab5327 was added\n");
  Seed("id_list_fuzzer", "status-table", "ID               | Status\n-----------------+-------\n201ca8d1446cef0  | PASS\n\n");

  const std::string strDeviceBlocks =
      "  Fax device: Virtual Fax Modem 1\n"
      "    Receive mode: the device will answer the call only if made to do so manually.\n"
      "    Send mode   : the fax device is not enabled to send faxes.\n"
      "    TSID        : 4711\n"
      "  Fax device: Virtual Fax Modem 2\n"
      "    Receive mode: the device will automatically answer the call.\n"
      "    Send mode   : the fax device is enabled for sending faxes.\n"
      "    TSID        : 102\n";
  Seed("restore_fuzzer", "query-run", " /usr/bin/zentar -op query -devices -retries\n\n"
                                      "Query data for all installed fax devices:\n" + strDeviceBlocks +
                                      "Outbox folder (outgoing queue) configuration:\n  Retries: 5\n"
                                      " Tarnwick Fax Service Client exitting\n\n");
  std::string strCrLf;
  // The text has bare line feeds only, so turning each into CR LF doubles no carriage return. The
  // added line has a negative number and no space after the colon, unlike the "Retries: 5" of the
  // seed before.
  for (char ch : strDeviceBlocks + "  Retries:-7\n") strCrLf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  Seed("restore_fuzzer", "crlf", strCrLf);
  // The blocks name their devices by "All devices" and by a number instead of a device name, and
  // the retry count is too large for 32 bits.
  Seed("restore_fuzzer", "every-device", "  Fax device: All devices\n"
                                         "    Receive mode: the device will not answer the call.\n"
                                         "    Send mode   : the fax device is enabled for sending faxes.\n"
                                         "  Fax device: 2\n    TSID        : 555\n  Retries:99999999999\n");
  Seed("restore_fuzzer", "long-name", "  Fax device: " + std::string(113, 'M') + "\n    TSID        : 1\n"
                                      "  Fax device: " + std::string(114, 'M') + "\n    TSID        : 2\n");

  // The leading byte is built with a count and joined to the text, since a literal beginning with
  // "\0" would become an empty string.
  Seed("control_command_fuzzer", "status", std::string(1, '\0') + "status");
  Seed("control_command_fuzzer", "device-add", std::string(1, '\0') + Words({"device", "add", "--name", "Modem 3", "--line",
                                                                             "103", "--receive-mode", "manual", "--rings", "3"}));
  Seed("control_command_fuzzer", "line-busy", std::string(1, '\0') + Words({"line", "555", "drop-after", "2", "--csid", "x"}));
  Seed("control_command_fuzzer", "fault", std::string(1, '\0') + Words({"fault", "OutgoingJob.Cancel", "--id", "201ca8d1446cef0",
                                                                        "--count", "2", "--fail", "0x80070005",
                                                                        "--description", "denied"}));
  Seed("control_command_fuzzer", "call", std::string(1, '\1') + Words({"call", "--to", "101", "--tsid", "+49 30 1234"}));
  Seed("control_command_fuzzer", "timing", std::string(1, '\0') + Words({"timing", "--page", "5", "ring=7"}));

  Seed("service_record_fuzzer", "state", EncodeServiceRecord({"--state", "/home/fax/.local/state/zentar-fax"}));
  Seed("service_record_fuzzer", "timing", EncodeServiceRecord({"--state", "/s", "--dial", "5", "--page", "20",
                                                               "--hello-timeout", "200"}));

  // This one frame takes each encoded message in turn, so every seed is written before the next
  // Encode call. The bytes needed again for the frame_reader_fuzzer seeds are copied out first,
  // into strHello, strRequest and strRequestFd.
  COutFrame frame;
  CHello hello;
  hello.strClientName = "zentar";
  EncodeHello(hello, frame, strError);
  Seed("protocol_fuzzer", "hello", ProtocolSeed(0, 0, frame));
  std::string strHello = frame.strBytes;
  CHelloReply helloReply;
  EncodeHelloReply(helloReply, frame, strError);
  Seed("protocol_fuzzer", "hello-reply", ProtocolSeed(1, 0, frame));
  CErrorMessage error;
  error.hr = static_cast<int32_t>(0x80070057u);
  error.strDescription = "malformed request";
  EncodeError(error, frame, strError);
  Seed("protocol_fuzzer", "error", ProtocolSeed(2, 0, frame));
  CRequest request;
  request.nRequestId = 7;
  request.nHandle = 16;
  request.strMember = "ConnectedSubmit";
  // One argument of each kind except a descriptor, with an empty value as the last. The descriptor
  // has a seed of its own because its count must stand in the second byte of the input.
  request.args = {CValue::Int32(-5), CValue::UInt32(5), CValue::Bool(true), CValue::Double(46000.5),
                  CValue::String("102"), CValue::Handle(17), CValue::StringArray({"a", "b"}), CValue::Bytes("II*"),
                  CValue()};
  EncodeRequest(request, frame, strError);
  Seed("protocol_fuzzer", "request", ProtocolSeed(3, 0, frame));
  std::string strRequest = frame.strBytes;
  CRequest withFd;
  withFd.nRequestId = 8;
  withFd.nHandle = 16;
  withFd.strMember = "CopyTiff";
  withFd.args = {CValue::Fd(CUniqueFd(0))};
  EncodeRequest(withFd, frame, strError);
  // The value was made to own descriptor 0, which is this program's standard input, just to have a
  // valid number to encode. Giving it up here, after encoding, keeps the destructor from closing
  // standard input.
  withFd.args[0].FdHolder()->Release();
  Seed("protocol_fuzzer", "request-fd", ProtocolSeed(3, 1, frame));
  std::string strRequestFd = frame.strBytes;
  CReply reply;
  reply.nRequestId = 7;
  reply.values = {CValue::StringArray({"201ca8d1446cef0"})};
  EncodeReply(reply, frame, strError);
  Seed("protocol_fuzzer", "reply", ProtocolSeed(4, 0, frame));
  CRelease release;
  release.handles = {16, 17, 18};
  EncodeRelease(release, frame, strError);
  Seed("protocol_fuzzer", "release", ProtocolSeed(5, 0, frame));
  CEvent event;
  event.eKind = EEventKind::kOutgoingJobChanged;
  event.strJobId = "201ca8d1446cef0";
  event.bHasStatus = true;
  event.nStatus = 2;
  event.nExtendedStatusCode = 4;
  event.strExtendedStatus = "Transmitting";
  event.nCurrentPage = 2;
  EncodeEvent(event, frame, strError);
  Seed("protocol_fuzzer", "event", ProtocolSeed(6, 0, frame));

  Seed("frame_reader_fuzzer", "hello-request", Chunk(0, strHello) + Chunk(0, strRequest));
  // Both frames are cut inside, the hello after 5 bytes and the request after 10, so a reader must
  // keep a part until the rest arrives. The descriptor comes with the first part of its request.
  Seed("frame_reader_fuzzer", "split", Chunk(0, strHello.substr(0, 5)) + Chunk(0, strHello.substr(5)) +
                                           Chunk(1, strRequestFd.substr(0, 10)) + Chunk(0, strRequestFd.substr(10)));
  // Three descriptors come with a request whose arguments name none.
  Seed("frame_reader_fuzzer", "unannounced", Chunk(0, strHello) + Chunk(3, strRequest));

  // These fuzzers read their choices from the bytes; any bytes are a session.
  uint32_t nState = 2463534242u;
  for (const char* szName : {"session-1", "session-2", "session-3"}) Seed("session_fuzzer", szName, NoiseBytes(nState));
  for (const char* szName : {"calls-1", "calls-2", "calls-3"}) Seed("fax_proxies_fuzzer", szName, NoiseBytes(nState));
  // The program fuzzer's first byte picks its command line (modulo the lines
  // it has), the rest are the service's answers; zeros are a service that
  // answers every call as it should.
  for (int i = 0; i < 32; ++i) {
    // The loop variable is the first byte, so each of the 32 values gets two seeds, one with noise
    // and one with 256 zeros as the answers.
    Seed("program_fuzzer", "line-" + std::to_string(i), std::string(1, static_cast<char>(i)) + NoiseBytes(nState));
    Seed("program_fuzzer", "line-" + std::to_string(i) + "-working-service",
         std::string(1, static_cast<char>(i)) + std::string(256, '\0'));
  }
  // The client's half of the input (the first two bytes split it) is noise,
  // the service's half zeros.
  Seed("fax_proxies_fuzzer", "calls-working-service", std::string("\x00\x01", 2) + NoiseBytes(nState).substr(0, 256) +
                                                             std::string(256, '\0'));
  // A service that answers the first call with no bytes at all and closes
  // the connection: the call fails at once.
  Seed("fax_proxies_fuzzer", "empty-answer-then-close", std::string("p'O\xff:", 5));

  // Sessions of Batch requests: a submission as the fax proxies make it,
  // with the body as a descriptor; calls on the objects of calls before them;
  // and batches the service refuses or stops: a target released at once, one
  // of a later call, a null handle, a batch inside a batch.
  const CRequest connect = ServerCall("Connect", {CValue::String("")});
  // A batch call's target is a signed number that holds either an object handle or a BatchTarget
  // reference to an earlier call, hence the cast.
  const int32_t kServer = static_cast<int32_t>(kServerHandle);
  CUniqueFd body(open("/dev/null", O_RDONLY | O_CLOEXEC));
  // Counted from 0, call 3 is the Sender and call 5 the Recipients, which is why the Put of Name
  // and the Add aim at BatchTarget(3) and BatchTarget(5). The submission comes last, when all the
  // fields are set. The contents of the opened body do not matter, since only the request's bytes
  // are stored.
  Seed("session_fuzzer", "batch-submission",
       FramesSeed({connect, BatchRequest({Get(kServer, "CreateDocument"),
                                          Put(BatchTarget(0), "Subject", CValue::String("Test fax")),
                                          Put(BatchTarget(0), "Priority", CValue::Int32(2)),
                                          Get(BatchTarget(0), "Sender"),
                                          Put(BatchTarget(3), "Name", CValue::String("Sender")),
                                          Get(BatchTarget(0), "Recipients"),
                                          Get(BatchTarget(5), "Add", {CValue::String("102"), CValue::String("Reception")}, true),
                                          Get(BatchTarget(0), "ConnectedSubmit", {CValue::Fd(std::move(body))})})}));
  // The targets go several levels deep: call 5 takes messages from the archive of call 4, which
  // came from the folders of call 0. Only the job list of call 2 is released at once, and no later
  // call aims at it.
  Seed("session_fuzzer", "batch-folders",
       FramesSeed({connect, BatchRequest({Get(kServer, "Folders"), Get(BatchTarget(0), "OutgoingQueue"),
                                          Get(BatchTarget(1), "GetJobs", {}, true), Get(BatchTarget(1), "Retries"),
                                          Get(BatchTarget(0), "IncomingArchive"),
                                          Get(BatchTarget(4), "GetMessages", {CValue::Int32(2)}),
                                          Get(BatchTarget(5), kPrefetchMember), Get(BatchTarget(5), "AtEOF")})}));
  // Each refusal has a batch of its own, so that one does not hide the next. In the second batch
  // BatchTarget(1) is the position of the Put itself, which has no result yet when its target is
  // looked up.
  Seed("session_fuzzer", "batch-refused",
       FramesSeed({connect,
                   BatchRequest({Get(kServer, "CreateDocument", {}, true),
                                 Put(BatchTarget(0), "Subject", CValue::String("released"))}),
                   BatchRequest({Get(kServer, "CreateDocument"), Put(BatchTarget(1), "Subject", CValue::String("later"))}),
                   BatchRequest({Get(static_cast<int32_t>(kNullHandle), "Subject")}),
                   BatchRequest({Get(kServer, kBatchMember)})}));

  Seed("tiff_fuzzer", "letter", HandMadeTiff({{1728, 1143, 2}}));
  Seed("tiff_fuzzer", "three-widths", HandMadeTiff({{1728, 2286, 2}, {2048, 1143, 3}, {4864, 100, 0}}));
  // Each row is the name, whether there are jobs, the page size and whether there are pending
  // images. 512 is the smallest page SQLite allows, so the same jobs spread over more pages. The
  // last two rows differ only in the pending images.
  for (const auto& seed : {std::tuple{"new", false, 0, false}, std::tuple{"folders", true, 0, false},
                           std::tuple{"folders-small-pages", true, 512, false},
                           std::tuple{"pending-images", true, 512, true}}) {
    if (!StoreSeed(std::get<0>(seed), std::get<1>(seed), std::get<2>(seed), std::get<3>(seed), strError)) {
      std::fprintf(stderr, "make_fuzz_seeds: %s\n", strError.c_str());
      return 1;
    }
  }

  // WriteSampleTiff gets a path and writes the file itself, so nothing here makes the directory.
  // It exists because the tiff_fuzzer seeds above went through Seed, and this step must stay after
  // them.
  std::string strSample = g_strRoot + "/tiff_fuzzer/sample";
  if (!WriteSampleTiff(strSample, 1, false, strError)) {
    std::fprintf(stderr, "make_fuzz_seeds: %s\n", strError.c_str());
    return 1;
  }
  return 0;
}
