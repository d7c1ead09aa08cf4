/*
 * Implements the objects a client works with through handles, and the CCall helpers that read
 * arguments and fill in the reply. A call names a member; the object finds it in its table and
 * runs the function there, which checks the arguments, asks the service and returns a value, a new
 * object or an error. The server object leads to folders, devices and documents, and those lead on
 * to jobs, messages and recipients. Jobs, messages and device settings are copies, while a
 * document shares its data with its sender and recipient objects. HasMember must have accepted a
 * member before Invoke runs it.
 */
#include "faxsvc/service_objects.h"

#include <unistd.h>

#include <algorithm>
#include <limits>

#include "faxsvc/control_commands.h"
#include "faxsvc/fax_job.h"
#include "faxsvc/fax_service.h"
#include "faxsvc/server_session.h"

namespace faxservice {

// CCall.

CFaxService& CCall::Service() { return m_session.Service(); }

// Also drops the values already returned, so that a failed reply carries no half of a result.
void CCall::Fail(int32_t hr, const std::string& strDescription) {
  m_reply.hr = hr;
  m_reply.strDescription = strDescription;
  m_reply.values.clear();
}

// On false the reply already holds the error, and the caller just returns. The noun follows nMax:
// a member with no arguments that gets one says "takes 0 arguments, not 1", and one with an
// optional argument that gets three says "takes 0 to 1 argument, not 3".
bool CCall::ExpectArgs(size_t nMin, size_t nMax) {
  if (m_args.size() >= nMin && m_args.size() <= nMax) return true;
  std::string strExpected = nMin == nMax ? std::to_string(nMin) : std::to_string(nMin) + " to " + std::to_string(nMax);
  Fail(kHrBadParamCount, m_strMember + " takes " + strExpected + " argument" + (nMax == 1 ? "" : "s") + ", not " +
                             std::to_string(m_args.size()));
  return false;
}

// Returns false in every case, so that the Arg functions can fail and return in one statement. An
// index past the arguments is allowed and reads as "nothing"; the message counts from 1, so index
// 0 is "argument 1".
bool CCall::TypeError(size_t nIndex, const char* szExpected) {
  const char* szGot = nIndex < m_args.size() ? ValueTypeName(m_args[nIndex].Type()) : "nothing";
  Fail(kHrTypeMismatch, "argument " + std::to_string(nIndex + 1) + " of " + m_strMember + " must be " + szExpected +
                            ", not " + szGot);
  return false;
}

// An empty value counts as an empty string, but a missing argument is an error. On failure str
// keeps its old text, which lets the property setters pass the live field itself.
bool CCall::ArgString(size_t nIndex, std::string& str) {
  if (nIndex >= m_args.size()) return TypeError(nIndex, "a string");
  const CValue& value = m_args[nIndex];
  if (value.IsEmpty()) {
    str.clear();
    return true;
  }
  if (value.Type() != EValueType::kString) return TypeError(nIndex, "a string");
  str = value.AsString();
  return true;
}

// n is written only once the argument has been accepted, so a setter may pass the field it sets.
bool CCall::ArgInt(size_t nIndex, int32_t& n) {
  int64_t nValue = 0;
  if (nIndex >= m_args.size() || !m_args[nIndex].GetInteger(nValue)) return TypeError(nIndex, "a number");
  if (nValue > std::numeric_limits<int32_t>::max()) return TypeError(nIndex, "a number below 2^31");
  n = static_cast<int32_t>(nValue);
  return true;
}

// Takes a boolean and nothing else: a number is refused rather than read as true or false. On
// failure b stays as it was.
bool CCall::ArgBool(size_t nIndex, bool& b) {
  if (nIndex >= m_args.size() || m_args[nIndex].Type() != EValueType::kBool) return TypeError(nIndex, "a boolean");
  b = m_args[nIndex].AsBool();
  return true;
}

// The message asks for a date because dates travel as doubles here; ReturnDate sends them the same
// way.
bool CCall::ArgDouble(size_t nIndex, double& d) {
  if (nIndex >= m_args.size() || m_args[nIndex].Type() != EValueType::kDouble) return TypeError(nIndex, "a date");
  d = m_args[nIndex].AsDouble();
  return true;
}

void CCall::ReturnDate(int64_t nMs) { Return(CValue::Double(MsToDate(nMs))); }

// The session keeps the object and the client gets just its handle. Handle 0 means that the
// connection has no room left, so 0 is never sent as a result; the client has to release objects
// before it can get new ones.
void CCall::ReturnObject(std::shared_ptr<CServiceObject> pObject) {
  uint32_t nHandle = m_session.AddObject(std::move(pObject));
  if (nHandle == 0) {
    Fail(kHrServerOutOfMemory, "the connection holds " + std::to_string(kMaxHandlesPerConnection) +
                                   " objects, the most it may; release some first");
    return;
  }
  Return(CValue::Handle(nHandle));
}

namespace {

// Objects whose members are a fixed table.
template <class T>
struct CMember {
  // A property that can be read and written has two entries of the same name, one for each kind.
  const char* szName;
  EInvokeKind eKind;
  // A plain function pointer, so the lambdas in the tables can't capture anything; they reach
  // their state through self and call.
  void (*pfn)(T& self, CCall& call);
};

// T names itself as the template argument and supplies a static Members() table, which the lookups
// here search. The cast in Invoke holds only if T really derives from CTableObject<T>. A class
// that offers fewer members in some states overrides HasMember to hide them, as the table itself
// is the same for each of its objects.
template <class T>
class CTableObject : public CServiceObject {
 public:
  bool HasMember(const std::string& strMember, EInvokeKind eKind) const override {
    return Find(strMember, eKind) != nullptr;
  }
  // True for a known name whatever the kind, so a caller can tell a wrong name from a wrong use of
  // a right one. ServerName, for example, has a get entry alone: the name is known, yet HasMember
  // refuses a put.
  bool HasMemberName(const std::string& strMember) const override {
    for (const CMember<T>& member : T::Members())
      if (strMember == member.szName) return true;
    return false;
  }
  // A member that isn't in the table leaves the reply untouched and reports no error. Members
  // hidden by an overridden HasMember are still found here, so the caller has to ask HasMember
  // first.
  void Invoke(CCall& call) override {
    if (const CMember<T>* pMember = Find(call.Member(), call.Kind())) pMember->pfn(static_cast<T&>(*this), call);
  }

 private:
  // The pointer goes into a static table and stays good until the program ends.
  static const CMember<T>* Find(const std::string& strMember, EInvokeKind eKind) {
    for (const CMember<T>& member : T::Members())
      if (member.eKind == eKind && strMember == member.szName) return &member;
    return nullptr;
  }
};

// Methods such as Refresh or Save are listed under kGet too; kPut is for assignments to a
// property.
constexpr EInvokeKind kGet = EInvokeKind::kGet;
constexpr EInvokeKind kPut = EInvokeKind::kPut;

/// Reads an ID argument; an ID that is no ID is simply not in the folder.
bool ArgId(CCall& call, uint64_t& nId, std::string& strText) {
  // strText gets the ID as the client wrote it, which the callers use in their own messages. On
  // false the reply already holds the error.
  if (!call.ExpectArgs(1, 1) || !call.ArgString(0, strText)) return false;
  if (!ParseIdText(strText, nId)) {
    call.Fail(kHrNotFound, "no job or message has the ID \"" + strText + "\"");
    return false;
  }
  return true;
}

// Recipients and senders: copies of a job's, or the live ones of a document.

struct CRecipientData {
  std::string strNumber;
  std::string strName;
};

// What a document object, its sender object and its recipients object share. Each recipient has
// its own shared pointer, so a client may go on using a recipient object after the list has
// changed or the document has been released.
struct CDocumentData {
  CSubmission submission;
  std::vector<std::shared_ptr<CRecipientData>> recipients;
};

// One recipient, either the live one of a document or a private copy made from a job. The flag
// decides which: true lets the client write through to the document, false leaves the getters
// alone.
class CRecipientObject : public CTableObject<CRecipientObject> {
 public:
  CRecipientObject(std::shared_ptr<CRecipientData> pData, bool bWritable) : m_pData(std::move(pData)), m_bWritable(bWritable) {}
  const char* ClassName() const override { return "Recipient"; }
  // Hides the setters of a read-only recipient. HasMemberName isn't overridden, so "FaxNumber"
  // remains a known name there and just the put is refused.
  bool HasMember(const std::string& strMember, EInvokeKind eKind) const override {
    return (eKind == kGet || m_bWritable) && CTableObject::HasMember(strMember, eKind);
  }
  static const std::vector<CMember<CRecipientObject>>& Members() {
    static const std::vector<CMember<CRecipientObject>> members = {
        {"FaxNumber", kGet, [](CRecipientObject& self, CCall& call) { call.ReturnString(self.m_pData->strNumber); }},
        {"FaxNumber", kPut,
         [](CRecipientObject& self, CCall& call) {
           // Writes straight into the shared data, so the document sees the new number at once; an
           // argument of the wrong type leaves the old one in place.
           if (call.ExpectArgs(1, 1)) call.ArgString(0, self.m_pData->strNumber);
         }},
        {"Name", kGet, [](CRecipientObject& self, CCall& call) { call.ReturnString(self.m_pData->strName); }},
        {"Name", kPut,
         [](CRecipientObject& self, CCall& call) {
           if (call.ExpectArgs(1, 1)) call.ArgString(0, self.m_pData->strName);
         }},
    };
    return members;
  }

 private:
  std::shared_ptr<CRecipientData> m_pData;
  bool m_bWritable;
};

// The sender's fields under their names, on top of one of two stores. A job's sender fills
// m_pFields with a copy and is read-only; a document's sender fills m_pDocument instead and is
// writable. One of the two pointers is set, never both, and Fields() goes by that.
class CSenderObject : public CServiceObject {
 public:
  /// A read-only copy of a job's sender.
  explicit CSenderObject(const std::array<std::string, kSenderFieldCount>& fields)
      : m_pFields(std::make_shared<std::array<std::string, kSenderFieldCount>>(fields)) {}
  /// The sender of a document, written through.
  explicit CSenderObject(std::shared_ptr<CDocumentData> pDocument)
      : m_pDocument(std::move(pDocument)), m_bWritable(true) {}
  const char* ClassName() const override { return "Sender"; }
  bool HasMemberName(const std::string& strMember) const override { return Field(strMember) >= 0; }
  bool HasMember(const std::string& strMember, EInvokeKind eKind) const override {
    return Field(strMember) >= 0 && (eKind == kGet || m_bWritable);
  }
  void Invoke(CCall& call) override {
    // Field gives -1 for a name it doesn't know, which is no index at all, so the name must have
    // passed HasMember before this point.
    std::string& strField = Fields()[static_cast<size_t>(Field(call.Member()))];
    if (call.Kind() == kGet) {
      if (call.ExpectArgs(0, 0)) call.ReturnString(strField);
    } else if (call.ExpectArgs(1, 1)) {
      call.ArgString(0, strField);
    }
  }

 private:
  // The position in kSenderFieldNames is also the position in the stored array, so the two must
  // keep the same order and length.
  static int Field(const std::string& strMember) {
    for (int i = 0; i < kSenderFieldCount; ++i)
      if (strMember == kSenderFieldNames[i]) return i;
    return -1;
  }
  // Returns a reference to the store itself, not a copy; Invoke writes through it.
  std::array<std::string, kSenderFieldCount>& Fields() {
    return m_pDocument != nullptr ? m_pDocument->submission.m_strSender : *m_pFields;
  }

  std::shared_ptr<std::array<std::string, kSenderFieldCount>> m_pFields;
  std::shared_ptr<CDocumentData> m_pDocument;
  bool m_bWritable = false;
};

// Jobs and messages.

enum class EItemKind { kOutgoingJob, kIncomingJob, kOutgoingMessage, kIncomingMessage };

// One job or message as it was when the object was made. The same class serves the four kinds, and
// the kind picks which members of the common table exist. The getters read the copy in m_job,
// while Cancel, Restart and Delete use its ID to act on what the service holds now. The copy
// changes only through Refresh, which the job kinds have and the messages don't.
class CItemObject : public CServiceObject {
 public:
  CItemObject(EItemKind eKind, const CFaxJob& job) : m_eKind(eKind), m_job(job) {}

  const char* ClassName() const override {
    switch (m_eKind) {
      case EItemKind::kOutgoingJob: return "OutgoingJob";
      case EItemKind::kIncomingJob: return "IncomingJob";
      case EItemKind::kOutgoingMessage: return "OutgoingMessage";
      case EItemKind::kIncomingMessage: return "IncomingMessage";
    }
    return "?";
  }
  std::string FaultId() const override { return IdToText(m_job.m_nId); }
  bool HasMemberName(const std::string& strMember) const override { return FindMember(strMember) != nullptr; }
  // Nothing here can be assigned, so each put is refused, even for a name the item has.
  bool HasMember(const std::string& strMember, EInvokeKind eKind) const override {
    return eKind == kGet && FindMember(strMember) != nullptr;
  }
  void Invoke(CCall& call) override {
    const CItemMember* pMember = FindMember(call.Member());
    if (pMember == nullptr) return;
    // Checks for no arguments in one place, which is why the functions in the table don't call
    // ExpectArgs themselves. An entry with bTakesArgs set skips this and has to check its own.
    if (!pMember->bTakesArgs && !call.ExpectArgs(0, 0)) return;
    pMember->pfn(*this, call);
  }

 private:
  struct CItemMember {
    const char* szName;
    /// The kinds that have the member, as a bit set of 1 << EItemKind.
    unsigned nKinds;
    // True for CopyTiff alone, which expects a file descriptor.
    bool bTakesArgs;
    void (*pfn)(CItemObject& self, CCall& call);
  };
  // With the enum counting from 0, these are 1, 2, 4 and 8, and kAll is 15. "Pages" is listed for
  // kOJ, kOM and kIM, which is 13; an incoming job tests bit 2, which 13 lacks, so the member
  // doesn't exist there. A new kind needs its bit here and in kAll.
  static constexpr unsigned kOJ = 1u << static_cast<int>(EItemKind::kOutgoingJob);
  static constexpr unsigned kIJ = 1u << static_cast<int>(EItemKind::kIncomingJob);
  static constexpr unsigned kOM = 1u << static_cast<int>(EItemKind::kOutgoingMessage);
  static constexpr unsigned kIM = 1u << static_cast<int>(EItemKind::kIncomingMessage);
  static constexpr unsigned kAll = kOJ | kIJ | kOM | kIM;

  static const std::vector<CItemMember>& Members();
  // A member of another kind is treated just like an unknown name. Since HasMember, HasMemberName
  // and Invoke all look up through here, they can't disagree about it.
  const CItemMember* FindMember(const std::string& strMember) const {
    unsigned nBit = 1u << static_cast<int>(m_eKind);
    for (const CItemMember& member : Members())
      if ((member.nKinds & nBit) && strMember == member.szName) return &member;
    return nullptr;
  }
  bool IsMessage() const { return m_eKind == EItemKind::kOutgoingMessage || m_eKind == EItemKind::kIncomingMessage; }
  // The folder the item came from, for the error texts and for Delete, which needs it to find the
  // message.
  EFolder Folder() const {
    switch (m_eKind) {
      case EItemKind::kOutgoingJob: return EFolder::kOutbox;
      case EItemKind::kIncomingJob: return EFolder::kIncoming;
      case EItemKind::kOutgoingMessage: return EFolder::kSentItems;
      case EItemKind::kIncomingMessage: return EFolder::kInbox;
    }
    return EFolder::kOutbox;
  }

  // Replaces the copy with the job as it is now. A job that has left its folder gives an error,
  // and the old copy remains readable. Only the two job kinds list this member, so whatever isn't
  // an outgoing job is an incoming one.
  static void Refresh(CItemObject& self, CCall& call) {
    CFaxService& service = call.Service();
    const CFaxJob* pLive = self.m_eKind == EItemKind::kOutgoingJob ? service.FindOutgoingJob(self.m_job.m_nId)
                                                                    : service.FindIncomingJob(self.m_job.m_nId);
    if (pLive == nullptr) {
      call.Fail(kHrNotFound, std::string("The ") + FolderName(self.Folder()) + " folder holds job " +
                                 IdToText(self.m_job.m_nId) + " no more");
      return;
    }
    // The pointer belongs to the service and is used just for this copy, never kept in the object.
    self.m_job = *pLive;
  }
  // Hands the service's result to the reply without looking at it, so success and failure take the
  // same path. The copy isn't touched: the client sees the new status after a Refresh.
  static void Cancel(CItemObject& self, CCall& call) {
    CFaxService& service = call.Service();
    call.Fail(self.m_eKind == EItemKind::kOutgoingJob ? service.CancelOutgoingJob(self.m_job.m_nId)
                                                      : service.CancelIncomingJob(self.m_job.m_nId));
  }
  // Writes the item's image into a descriptor that came with the call. A string gets an error of
  // its own, ahead of the type check, because a client may well try a path here and should learn
  // why that can't work.
  static void CopyTiff(CItemObject& self, CCall& call) {
    if (!call.ExpectArgs(1, 1)) return;
    if (call.Arg(0).Type() == EValueType::kString) {
      call.Fail(kHrInvalidArg, "the fax service writes only into a file descriptor the client passes, never to a path");
      return;
    }
    if (call.Arg(0).Type() != EValueType::kFd) {
      call.Fail(kHrTypeMismatch, "argument 1 of CopyTiff must be a file descriptor");
      return;
    }
    call.Fail(call.Service().CopyImage(self.m_job, call.Arg(0).AsFd()));
  }

  EItemKind m_eKind;
  CFaxJob m_job;
};

const std::vector<CItemObject::CItemMember>& CItemObject::Members() {
  using S = CItemObject;
  // Built on the first use and shared by all four kinds. The second column decides who has the
  // member, so adding an entry with the right bits is enough to make it known to the lookups.
  static const std::vector<CItemMember> members = {
      {"Id", kAll, false, [](S& s, CCall& c) { c.ReturnString(IdToText(s.m_job.m_nId)); }},
      {"Recipient", kOJ | kOM, false,
       [](S& s, CCall& c) {
         // A fresh copy on each call, marked read-only: the recipient of a submitted job can't be
         // changed through this object.
         auto pData = std::make_shared<CRecipientData>(CRecipientData{s.m_job.m_strRecipientNumber, s.m_job.m_strRecipientName});
         c.ReturnObject(std::make_shared<CRecipientObject>(pData, false));
       }},
      {"Sender", kOJ | kOM, false, [](S& s, CCall& c) { c.ReturnObject(std::make_shared<CSenderObject>(s.m_job.m_strSender)); }},
      {"Status", kOJ | kIJ, false, [](S& s, CCall& c) { c.ReturnInt(s.m_job.m_nStatus); }},
      {"ExtendedStatusCode", kOJ | kIJ, false, [](S& s, CCall& c) { c.ReturnInt(s.m_job.m_nExtendedStatusCode); }},
      {"ExtendedStatus", kOJ | kIJ, false, [](S& s, CCall& c) { c.ReturnString(s.m_job.m_strExtendedStatus); }},
      {"DocumentName", kOJ | kOM, false, [](S& s, CCall& c) { c.ReturnString(s.m_job.m_strDocumentName); }},
      {"Pages", kOJ | kOM | kIM, false, [](S& s, CCall& c) { c.ReturnInt(s.m_job.m_nPages); }},
      {"Size", kAll, false, [](S& s, CCall& c) { c.ReturnInt(s.m_job.m_nSize); }},
      {"SubmissionId", kOJ | kOM, false, [](S& s, CCall& c) { c.ReturnString(IdToText(s.m_job.m_nSubmissionId)); }},
      {"Subject", kOJ | kOM, false, [](S& s, CCall& c) { c.ReturnString(s.m_job.m_strSubject); }},
      {"OriginalScheduledTime", kOJ | kOM, false, [](S& s, CCall& c) { c.ReturnDate(s.m_job.m_nOriginalScheduledTimeMs); }},
      {"SubmissionTime", kOJ | kOM, false, [](S& s, CCall& c) { c.ReturnDate(s.m_job.m_nSubmissionTimeMs); }},
      {"ReceiptType", kOJ, false, [](S& s, CCall& c) { c.ReturnInt(s.m_job.m_nReceiptType); }},
      {"Priority", kOJ | kOM, false, [](S& s, CCall& c) { c.ReturnInt(s.m_job.m_nPriority); }},
      {"CurrentPage", kOJ | kIJ, false, [](S& s, CCall& c) { c.ReturnInt(s.m_job.m_nCurrentPage); }},
      {"DeviceId", kOJ | kIJ, false, [](S& s, CCall& c) { c.ReturnInt(s.m_job.m_nDeviceId); }},
      {"DeviceName", kOM | kIM, false, [](S& s, CCall& c) { c.ReturnString(s.m_job.m_strDeviceName); }},
      {"AvailableOperations", kOJ | kIJ, false, [](S& s, CCall& c) { c.ReturnInt(AvailableOperations(s.m_job)); }},
      {"Retries", kAll, false, [](S& s, CCall& c) { c.ReturnInt(s.m_job.m_nRetries); }},
      {"ScheduledTime", kOJ, false, [](S& s, CCall& c) { c.ReturnDate(s.m_job.m_nScheduledTimeMs); }},
      {"TransmissionStart", kAll, false, [](S& s, CCall& c) { c.ReturnDate(s.m_job.m_nTransmissionStartMs); }},
      {"TransmissionEnd", kAll, false,
       [](S& s, CCall& c) {
         // An end time of 0 means there is none yet; it is refused here so that the client doesn't
         // get the date which 0 would turn into.
         if (s.m_job.m_nTransmissionEndMs == 0) {
           c.Fail(kHrInvalidArg, "The transmission of " + IdToText(s.m_job.m_nId) + " has not ended");
           return;
         }
         c.ReturnDate(s.m_job.m_nTransmissionEndMs);
       }},
      {"CSID", kAll, false, [](S& s, CCall& c) { c.ReturnString(s.m_job.m_strCSID); }},
      {"TSID", kAll, false, [](S& s, CCall& c) { c.ReturnString(s.m_job.m_strTSID); }},
      {"GroupBroadcastReceipts", kOJ, false, [](S& s, CCall& c) { c.ReturnBool(s.m_job.m_bGroupBroadcastReceipts); }},
      {"CallerId", kIJ | kIM, false, [](S& s, CCall& c) { c.ReturnString(s.m_job.m_strCallerId); }},
      {"RoutingInformation", kIJ | kIM, false, [](S& s, CCall& c) { c.ReturnString(s.m_job.m_strRoutingInformation); }},
      {"JobType", kIJ, false, [](S& s, CCall& c) { c.ReturnInt(s.m_job.m_nJobType); }},
      {"Refresh", kOJ | kIJ, false, Refresh},
      {"Cancel", kOJ | kIJ, false, Cancel},
      {"Restart", kOJ, false, [](S& s, CCall& c) { c.Fail(c.Service().RestartOutgoingJob(s.m_job.m_nId)); }},
      {"Delete", kOM | kIM, false, [](S& s, CCall& c) { c.Fail(c.Service().DeleteMessage(s.Folder(), s.m_job.m_nId)); }},
      {"CopyTiff", kAll, true, CopyTiff},
  };
  return members;
}

// Collections of jobs: the snapshot GetJobs took.

class CJobsObject : public CTableObject<CJobsObject> {
 public:
  CJobsObject(EItemKind eKind, std::vector<CFaxJob> jobs) : m_eKind(eKind), m_jobs(std::move(jobs)) {}
  const char* ClassName() const override {
    return m_eKind == EItemKind::kOutgoingJob ? "OutgoingJobs" : "IncomingJobs";
  }
  static const std::vector<CMember<CJobsObject>>& Members() {
    static const std::vector<CMember<CJobsObject>> members = {
        {"Count", kGet,
         [](CJobsObject& self, CCall& call) {
           if (call.ExpectArgs(0, 0)) call.ReturnInt(static_cast<int32_t>(self.m_jobs.size()));
         }},
        {"Item", kGet,
         [](CJobsObject& self, CCall& call) {
           int32_t nIndex = 0;
           if (!call.ExpectArgs(1, 1) || !call.ArgInt(0, nIndex)) return;
           // Positions count from 1: with three jobs, 1 to 3 are valid and 3 reads element 2,
           // while 0 and 4 are refused. The test for less than 1 comes first, since a negative
           // number cast to size_t would be huge.
           if (nIndex < 1 || static_cast<size_t>(nIndex) > self.m_jobs.size()) {
             call.Fail(kHrInvalidArg, "item " + std::to_string(nIndex) + " of a collection of " +
                                          std::to_string(self.m_jobs.size()));
             return;
           }
           // The item gets its own copy and stays usable when this collection has been released.
           call.ReturnObject(std::make_shared<CItemObject>(self.m_eKind, self.m_jobs[static_cast<size_t>(nIndex - 1)]));
         }},
    };
    return members;
  }

 private:
  EItemKind m_eKind;
  std::vector<CFaxJob> m_jobs;
};

// Message iterators: a cursor over the archive, read in batches of the prefetch size.

constexpr int32_t kDefaultPrefetch = 100;
// Bounds how many messages one fetch may bring into memory for a client.
constexpr int32_t kMaxPrefetch = 1000;

// Walks through an archive without holding it all: m_batch has the messages read last, m_nIndex is
// the place in it, and m_nLastId is the ID after which the service is asked to go on. GetMessages
// fetches the first batch before it returns the iterator, so a client can test AtEOF at once. An
// empty archive gives an empty batch, which is the end already.
class CIteratorObject : public CTableObject<CIteratorObject> {
 public:
  CIteratorObject(EFolder eFolder, int32_t nPrefetch) : m_eFolder(eFolder), m_nPrefetch(nPrefetch) {}
  const char* ClassName() const override {
    return m_eFolder == EFolder::kSentItems ? "OutgoingMessageIterator" : "IncomingMessageIterator";
  }
  /// Reads the first batch.
  CResult MoveFirst(CFaxService& service) {
    m_nLastId = 0;
    m_nIndex = 0;
    return Fetch(service);
  }
  static const std::vector<CMember<CIteratorObject>>& Members() {
    using S = CIteratorObject;
    static const std::vector<CMember<CIteratorObject>> members = {
        {"AtEOF", kGet,
         [](S& s, CCall& c) {
           if (c.ExpectArgs(0, 0)) c.ReturnBool(s.AtEnd());
         }},
        {"Message", kGet,
         [](S& s, CCall& c) {
           if (!c.ExpectArgs(0, 0)) return;
           // Without this check the index could point past the batch, for an archive with no
           // messages already at 0.
           if (s.AtEnd()) {
             c.Fail(kHrNoMoreItems, "the iterator is past the last message");
             return;
           }
           EItemKind eKind = s.m_eFolder == EFolder::kSentItems ? EItemKind::kOutgoingMessage : EItemKind::kIncomingMessage;
           c.ReturnObject(std::make_shared<CItemObject>(eKind, s.m_batch[s.m_nIndex]));
         }},
        {"MoveNext", kGet,
         [](S& s, CCall& c) {
           if (!c.ExpectArgs(0, 0)) return;
           if (s.AtEnd()) {
             c.Fail(kHrNoMoreItems, "the iterator is past the last message");
             return;
           }
           // Stepping off the last message of a batch loads the next one right away, so that AtEOF
           // is correct before the client asks for the message. With a batch of 100, the move from
           // index 99 makes the index 100 and fetches. The result of the fetch becomes the result
           // of MoveNext.
           if (++s.m_nIndex == s.m_batch.size()) c.Fail(s.Fetch(c.Service()));
         }},
        {"MoveFirst", kGet,
         [](S& s, CCall& c) {
           if (c.ExpectArgs(0, 0)) c.Fail(s.MoveFirst(c.Service()));
         }},
        {"PrefetchSize", kGet,
         [](S& s, CCall& c) {
           if (c.ExpectArgs(0, 0)) c.ReturnInt(s.m_nPrefetch);
         }},
        {"PrefetchSize", kPut,
         [](S& s, CCall& c) {
           int32_t n = 0;
           if (!c.ExpectArgs(1, 1) || !c.ArgInt(0, n)) return;
           if (n < 1 || n > kMaxPrefetch) {
             c.Fail(kHrInvalidArg, "the prefetch size must be between 1 and " + std::to_string(kMaxPrefetch));
             return;
           }
           // Counts from the next fetch on; the batch already loaded stays as it is.
           s.m_nPrefetch = n;
         }},
    };
    return members;
  }

 private:
  // True once the index has run out of the batch, and so also when a fetch has brought no
  // messages.
  bool AtEnd() const { return m_nIndex >= m_batch.size(); }
  CResult Fetch(CFaxService& service) {
    if (!m_batch.empty()) m_nLastId = m_batch.back().m_nId;
    m_nIndex = 0;
    return service.LoadMessagesAfter(m_eFolder, m_nLastId, m_nPrefetch, m_batch);
  }

  EFolder m_eFolder;
  int32_t m_nPrefetch;
  std::vector<CFaxJob> m_batch;
  size_t m_nIndex = 0;
  uint64_t m_nLastId = 0;
};

// The four folders.

class CQueueObject : public CTableObject<CQueueObject> {
 public:
  // The retry settings are read at once, so they have valid values before the client's first
  // Refresh.
  CQueueObject(EFolder eFolder, CFaxService& service) : m_eFolder(eFolder) { Load(service); }
  const char* ClassName() const override { return m_eFolder == EFolder::kOutbox ? "OutgoingQueue" : "IncomingQueue"; }
  // Both queues share one table, so the members of the Outbox are hidden here for the incoming
  // queue. The same three names stand in HasMemberName below and have to be kept in step with
  // these.
  bool HasMember(const std::string& strMember, EInvokeKind eKind) const override {
    // The retry settings belong to the Outbox only.
    if (m_eFolder != EFolder::kOutbox && (strMember == "Retries" || strMember == "RetryDelay" || strMember == "Save"))
      return false;
    return CTableObject::HasMember(strMember, eKind);
  }
  bool HasMemberName(const std::string& strMember) const override {
    if (m_eFolder != EFolder::kOutbox && (strMember == "Retries" || strMember == "RetryDelay" || strMember == "Save"))
      return false;
    return CTableObject::HasMemberName(strMember);
  }
  static const std::vector<CMember<CQueueObject>>& Members() {
    using S = CQueueObject;
    static const std::vector<CMember<CQueueObject>> members = {
        {"Refresh", kGet,
         [](S& s, CCall& c) {
           // Reads the settings of the service again and so drops changes that weren't saved.
           if (c.ExpectArgs(0, 0)) s.Load(c.Service());
         }},
        {"GetJob", kGet,
         [](S& s, CCall& c) {
           uint64_t nId = 0;
           std::string strText;
           if (!ArgId(c, nId, strText)) return;
           bool bOutbox = s.m_eFolder == EFolder::kOutbox;
           // The lookup goes to the service at the time of the call, so a job which arrived after
           // this object was made is found as well.
           const CFaxJob* pJob = bOutbox ? c.Service().FindOutgoingJob(nId) : c.Service().FindIncomingJob(nId);
           if (pJob == nullptr) {
             c.Fail(kHrNotFound, std::string("The ") + FolderName(s.m_eFolder) + " folder holds no job " + strText);
             return;
           }
           c.ReturnObject(std::make_shared<CItemObject>(bOutbox ? EItemKind::kOutgoingJob : EItemKind::kIncomingJob, *pJob));
         }},
        {"GetJobs", kGet,
         [](S& s, CCall& c) {
           if (!c.ExpectArgs(0, 0)) return;
           bool bOutbox = s.m_eFolder == EFolder::kOutbox;
           c.ReturnObject(std::make_shared<CJobsObject>(bOutbox ? EItemKind::kOutgoingJob : EItemKind::kIncomingJob,
                                                        bOutbox ? c.Service().OutgoingJobs() : c.Service().IncomingJobs()));
         }},
        {"Retries", kGet,
         [](S& s, CCall& c) {
           if (c.ExpectArgs(0, 0)) c.ReturnInt(s.m_nRetries);
         }},
        {"Retries", kPut,
         [](S& s, CCall& c) {
           // Changes the copy in this object; the service learns of it with Save.
           if (c.ExpectArgs(1, 1)) c.ArgInt(0, s.m_nRetries);
         }},
        {"RetryDelay", kGet,
         [](S& s, CCall& c) {
           if (c.ExpectArgs(0, 0)) c.ReturnInt(s.m_nRetryDelay);
         }},
        {"RetryDelay", kPut,
         [](S& s, CCall& c) {
           if (c.ExpectArgs(1, 1)) c.ArgInt(0, s.m_nRetryDelay);
         }},
        {"Save", kGet,
         [](S& s, CCall& c) {
           // Hands over both values together, including one that the client didn't touch. That one
           // is as old as the last load, so a change made elsewhere since then is overwritten.
           if (c.ExpectArgs(0, 0)) c.Fail(c.Service().SaveOutboxSettings(s.m_nRetries, s.m_nRetryDelay));
         }},
    };
    return members;
  }

 private:
  // Copies the retry settings into the object. The jobs aren't loaded, since GetJob and GetJobs
  // ask the service each time.
  void Load(CFaxService& service) {
    m_nRetries = service.Retries();
    m_nRetryDelay = service.RetryDelay();
  }

  EFolder m_eFolder;
  int32_t m_nRetries = 0;
  int32_t m_nRetryDelay = 0;
};

// One of the two message archives. It keeps no state but the folder, and its members read from the
// service whenever they are called.
class CArchiveObject : public CTableObject<CArchiveObject> {
 public:
  explicit CArchiveObject(EFolder eFolder) : m_eFolder(eFolder) {}
  const char* ClassName() const override {
    return m_eFolder == EFolder::kSentItems ? "OutgoingArchive" : "IncomingArchive";
  }
  static const std::vector<CMember<CArchiveObject>>& Members() {
    using S = CArchiveObject;
    static const std::vector<CMember<CArchiveObject>> members = {
        {"Refresh", kGet, [](S&, CCall& c) { c.ExpectArgs(0, 0); }},
        {"GetMessage", kGet,
         [](S& s, CCall& c) {
           uint64_t nId = 0;
           std::string strText;
           if (!ArgId(c, nId, strText)) return;
           CFaxJob job;
           // The message is loaded into a local copy, and the new item object takes its own from
           // that.
           CResult result = c.Service().LoadMessage(s.m_eFolder, nId, job);
           if (!result.Succeeded()) {
             c.Fail(result);
             return;
           }
           EItemKind eKind = s.m_eFolder == EFolder::kSentItems ? EItemKind::kOutgoingMessage : EItemKind::kIncomingMessage;
           c.ReturnObject(std::make_shared<CItemObject>(eKind, job));
         }},
        {"GetMessages", kGet,
         [](S& s, CCall& c) {
           // Stays in force when the client passes no size.
           int32_t nPrefetch = kDefaultPrefetch;
           if (!c.ExpectArgs(0, 1)) return;
           if (c.HasArg(0) && !c.ArgInt(0, nPrefetch)) return;
           if (nPrefetch < 1) {
             c.Fail(kHrInvalidArg, "the prefetch size must be at least 1");
             return;
           }
           // A size above the limit is lowered without an error, so 5000 becomes 1000; the
           // PrefetchSize setter of the iterator refuses the same number.
           auto pIterator = std::make_shared<CIteratorObject>(s.m_eFolder, std::min(nPrefetch, kMaxPrefetch));
           // The batch of a new iterator is empty, so this reads from ID 0 on. If the read fails,
           // the client gets the error and no iterator.
           CResult result = pIterator->MoveFirst(c.Service());
           if (!result.Succeeded()) {
             c.Fail(result);
             return;
           }
           c.ReturnObject(pIterator);
         }},
    };
    return members;
  }

 private:
  EFolder m_eFolder;
};

// Has no state of its own. Each getter makes a new object, so two queue objects of one client hold
// separate copies of the retry settings.
class CFoldersObject : public CTableObject<CFoldersObject> {
 public:
  const char* ClassName() const override { return "Folders"; }
  static const std::vector<CMember<CFoldersObject>>& Members() {
    using S = CFoldersObject;
    static const std::vector<CMember<CFoldersObject>> members = {
        {"OutgoingQueue", kGet,
         [](S&, CCall& c) {
           if (c.ExpectArgs(0, 0)) c.ReturnObject(std::make_shared<CQueueObject>(EFolder::kOutbox, c.Service()));
         }},
        {"OutgoingArchive", kGet,
         [](S&, CCall& c) {
           if (c.ExpectArgs(0, 0)) c.ReturnObject(std::make_shared<CArchiveObject>(EFolder::kSentItems));
         }},
        {"IncomingQueue", kGet,
         [](S&, CCall& c) {
           if (c.ExpectArgs(0, 0)) c.ReturnObject(std::make_shared<CQueueObject>(EFolder::kIncoming, c.Service()));
         }},
        {"IncomingArchive", kGet,
         [](S&, CCall& c) {
           if (c.ExpectArgs(0, 0)) c.ReturnObject(std::make_shared<CArchiveObject>(EFolder::kInbox));
         }},
    };
    return members;
  }
};

// Devices: settings are a copy until Save; the *Now states are read live.

class CDeviceObject : public CTableObject<CDeviceObject> {
 public:
  explicit CDeviceObject(const CFaxDevice& device) : m_device(device) {}
  const char* ClassName() const override { return "Device"; }
  std::string FaultId() const override { return m_device.m_strLine; }
  static const std::vector<CMember<CDeviceObject>>& Members() {
    using S = CDeviceObject;
    static const std::vector<CMember<CDeviceObject>> members = {
        {"Id", kGet, [](S& s, CCall& c) { if (c.ExpectArgs(0, 0)) c.ReturnInt(s.m_device.m_nId); }},
        {"DeviceName", kGet, [](S& s, CCall& c) { if (c.ExpectArgs(0, 0)) c.ReturnString(s.m_device.m_strName); }},
        {"ProviderUniqueName", kGet,
         [](S& s, CCall& c) { if (c.ExpectArgs(0, 0)) c.ReturnString("zentar virtual modem " + s.m_device.m_strLine); }},
        {"PoweredOff", kGet, [](S&, CCall& c) { if (c.ExpectArgs(0, 0)) c.ReturnBool(false); }},
        {"Description", kGet, [](S& s, CCall& c) { if (c.ExpectArgs(0, 0)) c.ReturnString(s.m_device.m_strDescription); }},
        {"Description", kPut, [](S& s, CCall& c) { if (c.ExpectArgs(1, 1)) c.ArgString(0, s.m_device.m_strDescription); }},
        {"ReceivingNow", kGet, [](S& s, CCall& c) { if (c.ExpectArgs(0, 0)) c.ReturnBool(s.Phase(c) == EDevicePhase::kReceiving); }},
        {"SendingNow", kGet, [](S& s, CCall& c) { if (c.ExpectArgs(0, 0)) c.ReturnBool(s.Phase(c) == EDevicePhase::kSending); }},
        {"RingingNow", kGet, [](S& s, CCall& c) { if (c.ExpectArgs(0, 0)) c.ReturnBool(s.Phase(c) == EDevicePhase::kRinging); }},
        {"ReceiveMode", kGet, [](S& s, CCall& c) { if (c.ExpectArgs(0, 0)) c.ReturnInt(s.m_device.m_nReceiveMode); }},
        {"ReceiveMode", kPut,
         [](S& s, CCall& c) {
           int32_t nMode = 0;
           if (!c.ExpectArgs(1, 1) || !c.ArgInt(0, nMode)) return;
           // Relies on the receive modes being consecutive numbers from kReceiveNoAnswer to
           // kReceiveManual; a mode added outside that range would be refused.
           if (nMode < kReceiveNoAnswer || nMode > kReceiveManual) {
             c.Fail(kHrInvalidArg, "unknown receive mode " + std::to_string(nMode));
             return;
           }
           s.m_device.m_nReceiveMode = nMode;
         }},
        {"SendEnabled", kGet, [](S& s, CCall& c) { if (c.ExpectArgs(0, 0)) c.ReturnBool(s.m_device.m_bSendEnabled); }},
        {"SendEnabled", kPut, [](S& s, CCall& c) { if (c.ExpectArgs(1, 1)) c.ArgBool(0, s.m_device.m_bSendEnabled); }},
        {"TSID", kGet, [](S& s, CCall& c) { if (c.ExpectArgs(0, 0)) c.ReturnString(s.m_device.m_strTSID); }},
        {"TSID", kPut, [](S& s, CCall& c) { if (c.ExpectArgs(1, 1)) s.PutStationId(c, s.m_device.m_strTSID); }},
        {"CSID", kGet, [](S& s, CCall& c) { if (c.ExpectArgs(0, 0)) c.ReturnString(s.m_device.m_strCSID); }},
        {"CSID", kPut, [](S& s, CCall& c) { if (c.ExpectArgs(1, 1)) s.PutStationId(c, s.m_device.m_strCSID); }},
        {"RingsBeforeAnswer", kGet, [](S& s, CCall& c) { if (c.ExpectArgs(0, 0)) c.ReturnInt(s.m_device.m_nRings); }},
        {"RingsBeforeAnswer", kPut, [](S& s, CCall& c) { if (c.ExpectArgs(1, 1)) c.ArgInt(0, s.m_device.m_nRings); }},
        {"Save", kGet, [](S& s, CCall& c) { if (c.ExpectArgs(0, 0)) c.Fail(c.Service().SaveDevice(s.m_device)); }},
        {"Refresh", kGet,
         [](S& s, CCall& c) {
           if (!c.ExpectArgs(0, 0)) return;
           // Looks the device up by ID, because it may have been removed while the client held
           // this object.
           const CFaxDevice* pLive = c.Service().Devices().Find(s.m_device.m_nId);
           if (pLive == nullptr) {
             c.Fail(kHrNotFound, "the device was removed");
             return;
           }
           s.m_device = *pLive;
         }},
        {"AnswerCall", kGet, [](S& s, CCall& c) { if (c.ExpectArgs(0, 0)) c.Fail(c.Service().AnswerCall(s.m_device.m_nId)); }},
    };
    return members;
  }

 private:
  // A device that no longer exists counts as idle, so the three *Now members return false for it
  // rather than an error.
  EDevicePhase Phase(CCall& call) const {
    const CFaxDevice* pLive = call.Service().Devices().Find(m_device.m_nId);
    return pLive != nullptr ? pLive->m_ePhase : EDevicePhase::kIdle;
  }
  // Reads into a local string first, so that an ID which is too long never reaches the field.
  // ArgString directly on strField would have overwritten the old value before the length is
  // known.
  void PutStationId(CCall& call, std::string& strField) {
    std::string str;
    if (!call.ArgString(0, str)) return;
    if (str.size() > kMaxStationIdLength) {
      call.Fail(kHrInvalidArg, "a station ID has at most " + std::to_string(kMaxStationIdLength) + " characters");
      return;
    }
    strField = str;
  }

  CFaxDevice m_device;
};

// The devices as they were when GetDevices ran. Item and ItemById each hand out an editable copy;
// changing it alters neither this list nor another object made from the same entry.
class CDevicesObject : public CTableObject<CDevicesObject> {
 public:
  explicit CDevicesObject(std::vector<CFaxDevice> devices) : m_devices(std::move(devices)) {}
  const char* ClassName() const override { return "Devices"; }
  static const std::vector<CMember<CDevicesObject>>& Members() {
    using S = CDevicesObject;
    static const std::vector<CMember<CDevicesObject>> members = {
        {"Count", kGet, [](S& s, CCall& c) { if (c.ExpectArgs(0, 0)) c.ReturnInt(static_cast<int32_t>(s.m_devices.size())); }},
        {"Item", kGet,
         [](S& s, CCall& c) {
           int32_t nIndex = 0;
           if (!c.ExpectArgs(1, 1) || !c.ArgInt(0, nIndex)) return;
           // Counts from 1 as the job collections do: with two devices, 1 and 2 are valid, and 2
           // reads element 1.
           if (nIndex < 1 || static_cast<size_t>(nIndex) > s.m_devices.size()) {
             c.Fail(kHrInvalidArg, "device " + std::to_string(nIndex) + " of " + std::to_string(s.m_devices.size()));
             return;
           }
           c.ReturnObject(std::make_shared<CDeviceObject>(s.m_devices[static_cast<size_t>(nIndex - 1)]));
         }},
        {"ItemById", kGet,
         [](S& s, CCall& c) {
           int32_t nId = 0;
           if (!c.ExpectArgs(1, 1) || !c.ArgInt(0, nId)) return;
           // A linear search over the copied list, by the device's own ID and not by its position.
           for (const CFaxDevice& device : s.m_devices) {
             if (device.m_nId == nId) {
               c.ReturnObject(std::make_shared<CDeviceObject>(device));
               return;
             }
           }
           c.Fail(kHrInvalidArg, "no device has ID " + std::to_string(nId));
         }},
    };
    return members;
  }

 private:
  std::vector<CFaxDevice> m_devices;
};

// Documents: their properties live here until ConnectedSubmit.

class CRecipientsObject : public CTableObject<CRecipientsObject> {
 public:
  explicit CRecipientsObject(std::shared_ptr<CDocumentData> pDocument) : m_pDocument(std::move(pDocument)) {}
  const char* ClassName() const override { return "Recipients"; }
  static const std::vector<CMember<CRecipientsObject>>& Members() {
    using S = CRecipientsObject;
    static const std::vector<CMember<CRecipientsObject>> members = {
        {"Count", kGet,
         [](S& s, CCall& c) {
           if (c.ExpectArgs(0, 0)) c.ReturnInt(static_cast<int32_t>(s.m_pDocument->recipients.size()));
         }},
        {"Item", kGet,
         [](S& s, CCall& c) {
           int32_t nIndex = 0;
           if (!c.ExpectArgs(1, 1) || !c.ArgInt(0, nIndex) || !s.CheckIndex(c, nIndex)) return;
           // Shares the recipient with the list instead of copying it, so that edits through the
           // new object reach the document.
           c.ReturnObject(std::make_shared<CRecipientObject>(s.m_pDocument->recipients[static_cast<size_t>(nIndex - 1)], true));
         }},
        {"Add", kGet,
         [](S& s, CCall& c) {
           auto pData = std::make_shared<CRecipientData>();
           // The number is required and the name is optional. Both go into a new record that isn't
           // in the list yet, so a wrong argument leaves the document as it was.
           if (!c.ExpectArgs(1, 2) || !c.ArgString(0, pData->strNumber)) return;
           if (c.HasArg(1) && !c.ArgString(1, pData->strName)) return;
           // Checked before the insertion: the list may reach kMaxRecipients, and the one after
           // that is refused.
           if (s.m_pDocument->recipients.size() >= kMaxRecipients) {
             c.Fail(kHrRecipientsLimit, "a fax broadcast has at most " + std::to_string(kMaxRecipients) + " recipients");
             return;
           }
           s.m_pDocument->recipients.push_back(pData);
           c.ReturnObject(std::make_shared<CRecipientObject>(pData, true));
         }},
        {"Remove", kGet,
         [](S& s, CCall& c) {
           int32_t nIndex = 0;
           if (!c.ExpectArgs(1, 1) || !c.ArgInt(0, nIndex) || !s.CheckIndex(c, nIndex)) return;
           // Later recipients move up by one: after removing 2 of 3, the former third is number 2.
           // An object the client holds for the removed recipient still works, but its changes no
           // longer reach the document.
           s.m_pDocument->recipients.erase(s.m_pDocument->recipients.begin() + (nIndex - 1));
         }},
    };
    return members;
  }

 private:
  // Guards Item and Remove, which turn the position into an offset by subtracting 1. On false the
  // error is already in the reply.
  bool CheckIndex(CCall& call, int32_t nIndex) {
    if (nIndex >= 1 && static_cast<size_t>(nIndex) <= m_pDocument->recipients.size()) return true;
    call.Fail(kHrInvalidArg, "recipient " + std::to_string(nIndex) + " of " + std::to_string(m_pDocument->recipients.size()));
    return false;
  }

  std::shared_ptr<CDocumentData> m_pDocument;
};

// A fax being prepared. The setters fill a CSubmission in shared data, the Sender and Recipients
// objects write to that same data, and ConnectedSubmit puts it together for the service. The
// setters check the type of a value but not its meaning, which is left to the service's Submit.
class CDocumentObject : public CTableObject<CDocumentObject> {
 public:
  CDocumentObject() : m_pData(std::make_shared<CDocumentData>()) {}
  const char* ClassName() const override { return "Document"; }

  // The field is a template argument, so each use becomes a plain function without captured state,
  // which is what the member table can hold. The same goes for the five templates that follow.
  template <std::string CSubmission::*pField>
  static void GetText(CDocumentObject& s, CCall& c) {
    if (c.ExpectArgs(0, 0)) c.ReturnString(s.m_pData->submission.*pField);
  }
  template <std::string CSubmission::*pField>
  static void PutText(CDocumentObject& s, CCall& c) {
    if (c.ExpectArgs(1, 1)) c.ArgString(0, s.m_pData->submission.*pField);
  }
  template <int32_t CSubmission::*pField>
  static void GetInt(CDocumentObject& s, CCall& c) {
    if (c.ExpectArgs(0, 0)) c.ReturnInt(s.m_pData->submission.*pField);
  }
  template <int32_t CSubmission::*pField>
  static void PutInt(CDocumentObject& s, CCall& c) {
    if (c.ExpectArgs(1, 1)) c.ArgInt(0, s.m_pData->submission.*pField);
  }
  template <bool CSubmission::*pField>
  static void GetBool(CDocumentObject& s, CCall& c) {
    if (c.ExpectArgs(0, 0)) c.ReturnBool(s.m_pData->submission.*pField);
  }
  template <bool CSubmission::*pField>
  static void PutBool(CDocumentObject& s, CCall& c) {
    // Passes the field itself; ArgBool writes to it only if the argument is a boolean.
    if (c.ExpectArgs(1, 1)) c.ArgBool(0, s.m_pData->submission.*pField);
  }

  static const std::vector<CMember<CDocumentObject>>& Members() {
    using S = CDocumentObject;
    using D = CSubmission;
    static const std::vector<CMember<CDocumentObject>> members = {
        {"Body", kGet, GetText<&D::m_strBody>},
        {"Body", kPut, PutText<&D::m_strBody>},
        {"DocumentName", kGet, GetText<&D::m_strDocumentName>},
        {"DocumentName", kPut, PutText<&D::m_strDocumentName>},
        {"Subject", kGet, GetText<&D::m_strSubject>},
        {"Subject", kPut, PutText<&D::m_strSubject>},
        {"Note", kGet, GetText<&D::m_strNote>},
        {"Note", kPut, PutText<&D::m_strNote>},
        {"CoverPage", kGet, GetText<&D::m_strCoverPage>},
        {"CoverPage", kPut, PutText<&D::m_strCoverPage>},
        {"ReceiptAddress", kGet, GetText<&D::m_strReceiptAddress>},
        {"ReceiptAddress", kPut, PutText<&D::m_strReceiptAddress>},
        {"CoverPageType", kGet, GetInt<&D::m_nCoverPageType>},
        {"CoverPageType", kPut, PutInt<&D::m_nCoverPageType>},
        {"ScheduleType", kGet, GetInt<&D::m_nScheduleType>},
        {"ScheduleType", kPut, PutInt<&D::m_nScheduleType>},
        {"ReceiptType", kGet, GetInt<&D::m_nReceiptType>},
        {"ReceiptType", kPut, PutInt<&D::m_nReceiptType>},
        {"Priority", kGet, GetInt<&D::m_nPriority>},
        {"Priority", kPut, PutInt<&D::m_nPriority>},
        {"GroupBroadcastReceipts", kGet, GetBool<&D::m_bGroupBroadcastReceipts>},
        {"GroupBroadcastReceipts", kPut, PutBool<&D::m_bGroupBroadcastReceipts>},
        {"AttachFaxToReceipt", kGet, GetBool<&D::m_bAttachFaxToReceipt>},
        {"AttachFaxToReceipt", kPut, PutBool<&D::m_bAttachFaxToReceipt>},
        {"ScheduleTime", kGet,
         [](S& s, CCall& c) {
           if (c.ExpectArgs(0, 0)) c.Return(CValue::Double(s.m_pData->submission.m_dScheduleTime));
         }},
        {"ScheduleTime", kPut,
         [](S& s, CCall& c) {
           if (c.ExpectArgs(1, 1)) c.ArgDouble(0, s.m_pData->submission.m_dScheduleTime);
         }},
        {"Sender", kGet,
         [](S& s, CCall& c) {
           // The sender object holds the document's data, not a copy, so it can be written to
           // before or after other properties are set.
           if (c.ExpectArgs(0, 0)) c.ReturnObject(std::make_shared<CSenderObject>(s.m_pData));
         }},
        {"Recipients", kGet,
         [](S& s, CCall& c) {
           if (c.ExpectArgs(0, 0)) c.ReturnObject(std::make_shared<CRecipientsObject>(s.m_pData));
         }},
        {"ConnectedSubmit", kGet,
         [](S& s, CCall& c) {
           if (!c.ExpectArgs(0, 1)) return;
           // Works on a copy, so the document is unchanged by submitting and can be edited and
           // submitted again.
           CSubmission submission = s.m_pData->submission;
           // The recipients live beside the submission as shared records while the client edits
           // them, and are turned into plain pairs of number and name just here.
           submission.m_recipients.clear();
           for (const auto& pRecipient : s.m_pData->recipients)
             submission.m_recipients.emplace_back(pRecipient->strNumber, pRecipient->strName);
           // Without an argument the service gets an empty value as the body.
           CValue body = c.HasArg(0) ? c.Arg(0) : CValue();
           std::vector<std::string> ids;
           CResult result = c.Service().Submit(submission, body, ids);
           if (!result.Succeeded()) {
             c.Fail(result);
             return;
           }
           // One string for each ID the service filled in; on failure the client gets the error
           // alone.
           c.Return(CValue::StringArray(std::move(ids)));
         }},
    };
    return members;
  }

 private:
  std::shared_ptr<CDocumentData> m_pData;
};

// The server.

class CServerObject : public CTableObject<CServerObject> {
 public:
  const char* ClassName() const override { return "Server"; }
  // Members that need a connection call this after ExpectArgs, so a wrong argument count is
  // reported ahead of a missing connection. On false the error is already in the reply.
  static bool CheckConnected(CCall& call) {
    if (call.Session().IsServerConnected()) return true;
    call.Fail(kHrInvalidHandle, "the fax server object is not connected");
    return false;
  }
  static const std::vector<CMember<CServerObject>>& Members() {
    using S = CServerObject;
    static const std::vector<CMember<CServerObject>> members = {
        {"Connect", kGet,
         [](S& s, CCall& c) {
           std::string strName;
           if (!c.ExpectArgs(0, 1) || (c.HasArg(0) && !c.ArgString(0, strName))) return;
           // The buffer starts zeroed and gethostname may fill all but the last byte, so the name
           // is terminated even if it was cut. If the call fails, the host name stays empty and
           // matches no name a client passes.
           char szHost[256] = "";
           gethostname(szHost, sizeof szHost - 1);
           // This service is the local fax server and no other.
           if (!strName.empty() && strName != "localhost" && strName != "." && strName != szHost) {
             c.Fail(kHrServerUnavailable, "the fax server \"" + strName + "\" cannot be reached; only the local one can");
             return;
           }
           // Reached only with an accepted name, so a refused Connect changes neither the name nor
           // the connection state.
           s.m_strName = strName;
           c.Session().SetServerConnected(true);
         }},
        {"Disconnect", kGet,
         [](S&, CCall& c) {
           if (c.ExpectArgs(0, 0) && CheckConnected(c)) c.Session().SetServerConnected(false);
         }},
        {"ServerName", kGet,
         [](S& s, CCall& c) {
           if (c.ExpectArgs(0, 0)) c.ReturnString(s.m_strName);
         }},
        {"Folders", kGet,
         [](S&, CCall& c) {
           if (c.ExpectArgs(0, 0) && CheckConnected(c)) c.ReturnObject(std::make_shared<CFoldersObject>());
         }},
        {"GetDevices", kGet,
         [](S&, CCall& c) {
           if (c.ExpectArgs(0, 0) && CheckConnected(c))
             c.ReturnObject(std::make_shared<CDevicesObject>(c.Service().Devices().All()));
         }},
        {"ListenToServerEvents", kGet,
         [](S&, CCall& c) {
           int32_t nClasses = 0;
           // The conditions run from left to right, so the session's event classes stay as they
           // were if any of them fails.
           if (c.ExpectArgs(1, 1) && c.ArgInt(0, nClasses) && CheckConnected(c)) c.Session().SetEventClasses(nClasses);
         }},
        {"RegisteredEvents", kGet,
         [](S&, CCall& c) {
           if (c.ExpectArgs(0, 0)) c.ReturnInt(c.Session().EventClasses());
         }},
        {"CreateDocument", kGet,
         [](S&, CCall& c) {
           if (c.ExpectArgs(0, 0)) c.ReturnObject(std::make_shared<CDocumentObject>());
         }},
    };
    return members;
  }

 private:
  std::string m_strName;
};

// Runs administrative commands given as an array of words, with an optional second value for a
// file. The command's output comes back as one string, and on failure the error is returned
// without the output.
class CControlObject : public CTableObject<CControlObject> {
 public:
  const char* ClassName() const override { return "ServiceControl"; }
  static const std::vector<CMember<CControlObject>>& Members() {
    static const std::vector<CMember<CControlObject>> members = {
        {"Command", kGet,
         [](CControlObject&, CCall& c) {
           if (!c.ExpectArgs(1, 2)) return;
           if (c.Arg(0).Type() != EValueType::kStringArray) {
             c.Fail(kHrTypeMismatch, "argument 1 of Command must be a string array");
             return;
           }
           // An empty value tells the command that no file came with the call.
           CValue file = c.HasArg(1) ? c.Arg(1) : CValue();
           std::string strOutput;
           CResult result = RunControlCommand(c.Service(), c.Arg(0).AsStringArray(), file, strOutput);
           if (!result.Succeeded()) {
             c.Fail(result);
             return;
           }
           c.ReturnString(strOutput);
         }},
    };
    return members;
  }
};

}  // namespace

// The two ways into this code from outside: the classes are local to the file, so others see them
// as CServiceObject alone. Each call makes a new object with a state of its own.
std::shared_ptr<CServiceObject> MakeServerObject() { return std::make_shared<CServerObject>(); }
std::shared_ptr<CServiceObject> MakeControlObject() { return std::make_shared<CControlObject>(); }

}  // namespace faxservice
