/*
 * Drives a fax service started for a test, so that the test can ask for an Outbox job, a sent
 * item, a held reception or an Inbox message and get back its job id. Start has to succeed first,
 * since it opens m_link, which carries requests, control commands and events alike. The methods
 * that let a fax run wait for the event that shows the wanted state is reached. Each wait uses up
 * the events it reads, so the order of waits matters.
 */
#include "faxsvc_world.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "service_protocol/protocol.h"
#include "platform/fax_interfaces/fax_enums.h"
#include "platform/fax_proxies/fax_class_installation.h"
#include "platform/fax_proxies/remote_value.h"
#include "support/ansi_text.h"

using service_protocol::CEvent;
using service_protocol::CReply;
using service_protocol::CUniqueFd;
using service_protocol::CValue;
using service_protocol::EEventKind;
using service_protocol::EValueType;

namespace {

// The lines of the two modems of a new service; held receptions take them in this order.
const char* const kLines[] = {"102", "101"};

// An automation date far ahead (the year 2119): a job scheduled for it stays in the Outbox.
constexpr double kFarAhead = 80000.0;

// The cast prints a negative HRESULT as its 32-bit pattern: E_FAIL becomes "0x80004005", ten
// characters plus the terminator.
std::string HrText(HRESULT hr) {
  char sz[16];
  std::snprintf(sz, sizeof sz, "0x%08X", static_cast<unsigned>(hr));
  return sz;
}

// Opens the file anew on each call, so no two requests share a descriptor or a file offset.
CValue SampleFd() {
  return CValue::Fd(CUniqueFd(open(BuiltBinary("sample.tif").c_str(), O_RDONLY | O_CLOEXEC)));
}

// Turns a reply into a handle, or records a test failure and returns kNullHandle. The size is
// tested before values[0] is read.
uint32_t HandleOf(const CReply& reply, const char* pszMember) {
  EXPECT_EQ(0, reply.hr) << pszMember << ": " << reply.strDescription;
  if (reply.hr != 0 || reply.values.size() != 1 || reply.values[0].Type() != EValueType::kHandle) {
    ADD_FAILURE() << pszMember << " gave no object";
    return service_protocol::kNullHandle;
  }
  return reply.values[0].AsHandle();
}

}  // namespace

CFaxsvcWorld::~CFaxsvcWorld() {
  // Runs before the members are destroyed, so the service and the environment setting still exist
  // during unregistration.
  if (m_bRegistered) FaxComExUnregisterClasses();
}

bool CFaxsvcWorld::Start(std::string* pstrError) {
  if (!m_service.Start()) {
    *pstrError = "faxsvc did not start: " + m_service.StartError();
    return false;
  }
  // Held in a member, not a local, so that the setting outlives Start.
  m_pEnvironment =
      std::make_unique<CScopedEnvironment>("ZENTAR_FAX_SERVICE", m_service.SocketPath().c_str());
  if (m_service.Connect(m_link, "contract world") != 0) {
    *pstrError = "cannot connect to faxsvc: " + m_link.Error();
    return false;
  }
  CReply connected = m_link.Get(service_protocol::kServerHandle, "Connect");
  // Subscribes before any job can be made; the two masks cover the incoming and outgoing queues
  // whose events the waits below look for.
  CReply listening = m_link.Get(service_protocol::kServerHandle, "ListenToServerEvents",
                                {CValue::Int32(fsetIN_QUEUE | fsetOUT_QUEUE)});
  if (connected.hr != 0 || listening.hr != 0) {
    *pstrError = "faxsvc refused the world's connection: " + connected.strDescription +
                 listening.strDescription;
    return false;
  }
  if (FAILED(FaxComExRegisterClasses())) {
    *pstrError = "the fax classes cannot be registered";
    return false;
  }
  // Set last, so a Start that failed earlier leaves the destructor nothing to unregister.
  m_bRegistered = true;
  return true;
}

std::wstring CFaxsvcWorld::BodyPath() const { return AnsiToWide(BuiltBinary("sample.tif")); }

std::string CFaxsvcWorld::Control(std::vector<std::string> words, CValue file) {
  // Copied first because words is moved into the arguments, while the failure message still needs
  // the command name.
  std::string strCommand = words.empty() ? "" : words[0];
  std::vector<CValue> args;
  args.push_back(CValue::StringArray(std::move(words)));
  if (!file.IsEmpty()) args.push_back(std::move(file));
  CReply reply = m_link.Get(service_protocol::kControlHandle, "Command", std::move(args));
  EXPECT_EQ(0, reply.hr) << "faxsvc " << strCommand << ": " << reply.strDescription;
  if (reply.hr != 0 || reply.values.size() != 1 || reply.values[0].Type() != EValueType::kString)
    return "";
  return reply.values[0].AsString();
}

// Events that accept rejects are dropped, and a later wait won't see them. The time-out is given
// afresh for each event, so it limits the silence between events, not the whole wait. On failure
// *pEvent stays untouched.
bool CFaxsvcWorld::WaitForEvent(const std::function<bool(const CEvent&)>& accept, CEvent* pEvent) {
  CEvent event;
  // Bounded by the events themselves; the time-out only ends a wait that went wrong.
  while (m_link.WaitEvent(event, 15000)) {
    if (!accept(event)) continue;
    if (pEvent != nullptr) *pEvent = event;
    return true;
  }
  ADD_FAILURE() << "faxsvc sent no awaited event";
  return false;
}

// Returns the job ids from the service, or an empty list once a failure is recorded. With bLater
// the schedule is set before ConnectedSubmit.
std::vector<std::string> CFaxsvcWorld::Submit(const std::string& strNumber, bool bLater) {
  uint32_t nDocument =
      HandleOf(m_link.Get(service_protocol::kServerHandle, "CreateDocument"), "CreateDocument");
  if (nDocument == service_protocol::kNullHandle) return {};
  if (bLater) {
    m_link.Put(nDocument, "ScheduleType", CValue::Int32(fstSPECIFIC_TIME));
    m_link.Put(nDocument, "ScheduleTime", CValue::Double(kFarAhead));
  }
  uint32_t nRecipients = HandleOf(m_link.Get(nDocument, "Recipients"), "Recipients");
  uint32_t nRecipient =
      HandleOf(m_link.Get(nRecipients, "Add", {CValue::String(strNumber)}), "Recipients.Add");
  CReply reply = m_link.Get(nDocument, "ConnectedSubmit", {SampleFd()});
  // Released before the reply is checked, so a refused submission gives its handles back too.
  m_link.Release(nRecipient);
  m_link.Release(nRecipients);
  m_link.Release(nDocument);
  EXPECT_EQ(0, reply.hr) << "ConnectedSubmit: " << reply.strDescription;
  if (reply.hr != 0 || reply.values.size() != 1 ||
      reply.values[0].Type() != EValueType::kStringArray)
    return {};
  return reply.values[0].AsStringArray();
}

// Switches sending off on both lines; nothing here switches it on again.
void CFaxsvcWorld::HoldOutbox() {
  for (const char* pszLine : kLines) Control({"device", "set", pszLine, "--send", "off"});
}

std::wstring CFaxsvcWorld::AddOutboxJob() {
  std::vector<std::string> ids = Submit("555", true);
  EXPECT_EQ(1u, ids.size());
  return ids.size() == 1 ? AnsiToWide(ids[0]) : L"";
}

// Relies on the job going out, so it belongs before HoldOutbox.
std::wstring CFaxsvcWorld::AddSentItem() {
  // A number of no local modem reaches the remote fax machine, which receives.
  std::vector<std::string> ids = Submit("555", false);
  if (ids.size() != 1) return L"";
  // The message is in Sent Items before the job's removal from the Outbox goes out.
  if (!WaitForEvent([&](const CEvent& e) {
        return e.eKind == EEventKind::kOutgoingJobRemoved && e.strJobId == ids[0];
      }))
    return L"";
  return AnsiToWide(ids[0]);
}

// The first call takes line "102", the second "101", and a third is refused. The count rises only
// once the job has appeared, and never falls.
std::wstring CFaxsvcWorld::AddIncomingJob() {
  if (m_nHeldReceptions >= 2) {
    ADD_FAILURE() << "both modems hold a reception already";
    return L"";
  }
  // This call runs in real time, long enough to be looked at; later calls get the timing back.
  std::string strTiming = Control({"timing"});
  Control({"timing", "--pace", "1"});
  Control({"call", "--to", kLines[m_nHeldReceptions], "--tsid", "12"}, SampleFd());
  CEvent page;
  bool bHeld = WaitForEvent([](const CEvent& e) { return e.eKind == EEventKind::kIncomingJobAdded; }, &page);
  // "timing: dial=5 ring=5 ..." goes back as it was.
  std::istringstream words(strTiming);
  // From "timing: dial=5 ring=5" the word "timing:" has no '=' and is dropped, leaving the command
  // timing dial=5 ring=5. This runs before bHeld is checked, so a failed wait restores the timing
  // as well.
  std::vector<std::string> restore = {"timing"};
  for (std::string strWord; words >> strWord;)
    if (strWord.find('=') != std::string::npos) restore.push_back(strWord);
  Control(restore);
  if (!bHeld) return L"";
  ++m_nHeldReceptions;
  return AnsiToWide(page.strJobId);
}

// Uses the next line without a held reception, "101" after one AddIncomingJob, and leaves the
// count alone because this reception ends.
std::wstring CFaxsvcWorld::AddInboxMessage() {
  if (m_nHeldReceptions >= 2) {
    ADD_FAILURE() << "both modems hold a reception";
    return L"";
  }
  Control({"call", "--to", kLines[m_nHeldReceptions], "--tsid", "12"}, SampleFd());
  CEvent added;
  if (!WaitForEvent([](const CEvent& e) { return e.eKind == EEventKind::kIncomingJobAdded; },
                    &added))
    return L"";
  CEvent ended;
  if (!WaitForEvent(
          [&](const CEvent& e) {
            // Accepting fjsFAILED too ends the wait as soon as a reception breaks off, instead of
            // running into the time-out; the check below then records it.
            return e.eKind == EEventKind::kIncomingJobChanged && e.strJobId == added.strJobId &&
                   (e.nStatus == fjsROUTING || e.nStatus == fjsFAILED);
          },
          &ended))
    return L"";
  EXPECT_EQ(fjsROUTING, ended.nStatus) << "the reception broke off";
  // The Inbox holds the fax before its removal from the Incoming queue goes out.
  if (!WaitForEvent([&](const CEvent& e) {
        return e.eKind == EEventKind::kIncomingJobRemoved && e.strJobId == added.strJobId;
      }))
    return L"";
  return AnsiToWide(added.strJobId);
}

// Arms a fault with a count of 1 for strMember; an empty strId leaves out the --id words.
void CFaxsvcWorld::Fail(const std::string& strMember, HRESULT hr,
                        const std::wstring& strDescription, const std::wstring& strId) {
  std::vector<std::string> words = {
      "fault",  strMember,  "--count",       "1",
      "--fail", HrText(hr), "--description", RemoteUtf8FromWide(strDescription)};
  if (!strId.empty()) words.insert(words.end(), {"--id", WideToAnsi(strId)});
  Control(words);
}

void CFaxsvcWorld::ReturnNull(const std::string& strMember) {
  Control({"fault", strMember, "--count", "1", "--null"});
}

void CFaxsvcWorld::ReturnFalse(const std::string& strMember) {
  Control({"fault", strMember, "--count", "1", "--false"});
}
