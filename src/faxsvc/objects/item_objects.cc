#include "faxsvc/objects/item_objects.h"

#include <array>
#include <set>
#include <string_view>
#include <unordered_map>

#include "faxsvc/objects/document_objects.h"
#include "faxsvc/faults/fault_injector.h"
#include "faxsvc/service/fax_service.h"

namespace faxsvc {

namespace {

class CItemObject : public CServiceObject {
 public:
  CItemObject(EItemKind eKind, const CFaxJob& job) : m_eKind(eKind), m_job(job) {}

  const char* ClassName() const override { return ClassNameOf(m_eKind); }
  static const char* ClassNameOf(EItemKind eKind) {
    switch (eKind) {
      case EItemKind::kOutgoingJob: return "OutgoingJob";
      case EItemKind::kIncomingJob: return "IncomingJob";
      case EItemKind::kOutgoingMessage: return "OutgoingMessage";
      case EItemKind::kIncomingMessage: return "IncomingMessage";
    }
    return "?";
  }
  std::string FaultId() const override { return IdToText(m_job.m_nId); }
  bool HasMemberName(const std::string& strMember) const override { return FindMember(strMember) != nullptr; }
  std::vector<std::string> MemberNames() const override {
    std::vector<std::string> names;
    for (const CItemMember& member : Members())
      if (FindMember(member.szName) == &member) names.push_back(member.szName);
    return names;
  }
  bool HasMember(const std::string& strMember, EInvokeKind eKind) const override {
    return eKind == kGet && FindMember(strMember) != nullptr;
  }
  void Invoke(CCall& call) override {
    const CItemMember* pMember = FindMember(call.Member());
    if (pMember == nullptr) return;
    if (!pMember->bTakesArgs && !call.ExpectArgs(0, 0)) return;
    pMember->pfn(*this, call);
  }

  /// The names of the properties a snapshot of this kind holds: the reads
  /// that take no argument and give a plain value.
  static const std::vector<std::string>& SnapshotNames(EItemKind eKind) {
    static const std::array<std::vector<std::string>, 4> names = [] {
      // Objects and methods need the service object itself.
      static const std::set<std::string> kNotSnapshotted = {"Recipient", "Sender", "Refresh", "Cancel",
                                                            "Restart",   "Delete", "CopyTiff"};
      std::array<std::vector<std::string>, 4> built;
      for (int nKind = 0; nKind < 4; ++nKind)
        for (const CItemMember& member : Members())
          if ((member.nKinds & (1u << nKind)) && !member.bTakesArgs && kNotSnapshotted.count(member.szName) == 0)
            built[static_cast<size_t>(nKind)].push_back(member.szName);
      return built;
    }();
    return names[static_cast<size_t>(eKind)];
  }
  /// Appends the values of the snapshot's properties, as reads would give
  /// them. A read that fails, or that a fault rule waits for, gives the
  /// empty value: the client then asks the service, which answers as always.
  void AppendSnapshot(CCall& call, const CFaultInjector& faults, std::vector<CValue>& values) {
    static const std::array<std::vector<const CItemMember*>, 4> members = [] {
      std::array<std::vector<const CItemMember*>, 4> built;
      for (int nKind = 0; nKind < 4; ++nKind) {
        CItemObject probe(static_cast<EItemKind>(nKind), CFaxJob());
        for (const std::string& strName : SnapshotNames(static_cast<EItemKind>(nKind)))
          built[static_cast<size_t>(nKind)].push_back(probe.FindMember(strName));
      }
      return built;
    }();
    const std::vector<std::string>& names = SnapshotNames(m_eKind);
    const std::vector<const CItemMember*>& kindMembers = members[static_cast<size_t>(m_eKind)];
    bool bFaults = !faults.Rules().empty();
    std::string strId = bFaults ? FaultId() : std::string();
    std::vector<CValue> noArgs;
    CReply reply;
    values.reserve(values.size() + names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      if (bFaults && faults.Matches(ClassName(), names[i], kGet, strId)) {
        values.emplace_back();
        continue;
      }
      reply.hr = kHrOk;
      reply.values.clear();
      CCall read(call.Session(), kGet, names[i], noArgs, reply);
      kindMembers[i]->pfn(*this, read);
      if (reply.hr == kHrOk && reply.values.size() == 1 && reply.values[0].Type() != EValueType::kHandle)
        values.push_back(std::move(reply.values[0]));
      else
        values.emplace_back();
    }
  }

 private:
  struct CItemMember {
    const char* szName;
    /// The kinds that have the member, as a bit set of 1 << EItemKind.
    unsigned nKinds;
    bool bTakesArgs;
    void (*pfn)(CItemObject& self, CCall& call);
  };
  static constexpr unsigned kOJ = 1u << static_cast<int>(EItemKind::kOutgoingJob);
  static constexpr unsigned kIJ = 1u << static_cast<int>(EItemKind::kIncomingJob);
  static constexpr unsigned kOM = 1u << static_cast<int>(EItemKind::kOutgoingMessage);
  static constexpr unsigned kIM = 1u << static_cast<int>(EItemKind::kIncomingMessage);
  static constexpr unsigned kAll = kOJ | kIJ | kOM | kIM;

  static const std::vector<CItemMember>& Members();
  const CItemMember* FindMember(const std::string& strMember) const {
    static const std::unordered_map<std::string_view, const CItemMember*> index = [] {
      std::unordered_map<std::string_view, const CItemMember*> built;
      for (const CItemMember& member : Members()) built.emplace(member.szName, &member);
      return built;
    }();
    auto it = index.find(strMember);
    if (it == index.end() || !(it->second->nKinds & (1u << static_cast<int>(m_eKind)))) return nullptr;
    return it->second;
  }
  EFolder Folder() const {
    switch (m_eKind) {
      case EItemKind::kOutgoingJob: return EFolder::kOutbox;
      case EItemKind::kIncomingJob: return EFolder::kIncoming;
      case EItemKind::kOutgoingMessage: return EFolder::kSentItems;
      case EItemKind::kIncomingMessage: return EFolder::kInbox;
    }
    return EFolder::kOutbox;
  }

  static void Refresh(CItemObject& self, CCall& call) {
    CFaxService& service = call.Service();
    const CFaxJob* pLive = self.m_eKind == EItemKind::kOutgoingJob ? service.Outbox().Find(self.m_job.m_nId)
                                                                    : service.Incoming().Find(self.m_job.m_nId);
    if (pLive == nullptr) {
      call.Fail(kHrNotFound, std::string("The ") + FolderName(self.Folder()) + " folder holds job " +
                                 IdToText(self.m_job.m_nId) + " no more");
      return;
    }
    self.m_job = *pLive;
  }
  static void Cancel(CItemObject& self, CCall& call) {
    CFaxService& service = call.Service();
    call.Fail(self.m_eKind == EItemKind::kOutgoingJob ? service.Outbox().Cancel(self.m_job.m_nId)
                                                      : service.Incoming().Cancel(self.m_job.m_nId));
  }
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
  static const std::vector<CItemMember> members = {
      {"Id", kAll, false, [](S& s, CCall& c) { c.ReturnString(IdToText(s.m_job.m_nId)); }},
      {"Recipient", kOJ | kOM, false,
       [](S& s, CCall& c) {
         auto pData = std::make_shared<CRecipientData>(CRecipientData{s.m_job.m_strRecipientNumber, s.m_job.m_strRecipientName});
         static const std::vector<std::string> kNames = {"FaxNumber", "Name"};
         ReturnWithSnapshot(c, MakeRecipientObject(pData, false), kNames,
                            {CValue::String(pData->strNumber), CValue::String(pData->strName)});
       }},
      {"Sender", kOJ | kOM, false,
       [](S& s, CCall& c) {
         static const std::vector<std::string> kNames(kSenderFieldNames, kSenderFieldNames + kSenderFieldCount);
         std::vector<CValue> values;
         for (const std::string& strField : s.m_job.m_strSender) values.push_back(CValue::String(strField));
         ReturnWithSnapshot(c, MakeSenderObject(s.m_job.m_strSender), kNames, std::move(values));
       }},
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
      {"Restart", kOJ, false, [](S& s, CCall& c) { c.Fail(c.Service().Outbox().Restart(s.m_job.m_nId)); }},
      {"Delete", kOM | kIM, false, [](S& s, CCall& c) { c.Fail(c.Service().Archives().Delete(s.Folder(), s.m_job.m_nId)); }},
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
           if (nIndex < 1 || static_cast<size_t>(nIndex) > self.m_jobs.size()) {
             call.Fail(kHrInvalidArg, "item " + std::to_string(nIndex) + " of a collection of " +
                                          std::to_string(self.m_jobs.size()));
             return;
           }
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
    m_batch.clear();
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
           if (s.AtEnd()) {
             c.Fail(kHrNoMoreItems, "the iterator is past the last message");
             return;
           }
           if (s.m_bSummaries) {
             // A batch Prefetch read holds only what a snapshot needs; the message itself comes whole.
             CFaxJob job;
             if (!LoadMessageFor(c, s.m_eFolder, s.m_batch[s.m_nIndex].m_nId, job)) return;
             c.ReturnObject(std::make_shared<CItemObject>(s.Kind(), job));
             return;
           }
           c.ReturnObject(std::make_shared<CItemObject>(s.Kind(), s.m_batch[s.m_nIndex]));
         }},
        {"MoveNext", kGet,
         [](S& s, CCall& c) {
           if (!c.ExpectArgs(0, 0)) return;
           if (s.AtEnd()) {
             c.Fail(kHrNoMoreItems, "the iterator is past the last message");
             return;
           }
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
           s.m_nPrefetch = n;
         }},
        {kPrefetchMember, kGet, [](S& s, CCall& c) { s.Prefetch(c); }},
        {kMessageOfMember, kGet,
         [](S& s, CCall& c) {
           uint64_t nId = 0;
           std::string strText;
           if (!ArgId(c, nId, strText)) return;
           CFaxJob job;
           if (!LoadMessageFor(c, s.m_eFolder, nId, job)) return;
           c.ReturnObject(std::make_shared<CItemObject>(s.Kind(), job));
         }},
    };
    return members;
  }

 private:
  EItemKind Kind() const {
    return m_eFolder == EFolder::kSentItems ? EItemKind::kOutgoingMessage : EItemKind::kIncomingMessage;
  }
  bool AtEnd() const { return m_nIndex >= m_batch.size(); }
  CResult Fetch(CFaxService& service, bool bSummaries = false) {
    if (!m_batch.empty()) m_nLastId = m_batch.back().m_nId;
    m_nIndex = 0;
    m_bSummaries = bSummaries;
    return service.Archives().LoadAfter(m_eFolder, m_nLastId, m_nPrefetch, m_batch, bSummaries);
  }

  // Prefetch: the messages from the position on (at most one batch) as
  // snapshots, and the position moves past them, so that the client answers
  // AtEOF, Message and MoveNext itself. The reply is the end flag after
  // them, the names of the snapshot's properties, and one list of every
  // snapshot's values in a row. A client that reads another member of such
  // a message, or calls its methods, gets its object with MessageOf. While a
  // fault rule waits for one of the iterator's own members, or for the Id of
  // its messages, the reply is empty and the client calls them one by one,
  // as the rule expects: a snapshot without its Id would leave the client
  // no way to the message's object, which alone can answer that read.
  void Prefetch(CCall& call) {
    if (!call.ExpectArgs(0, 0)) return;
    const CFaultInjector& faults = call.Service().Faults();
    if (!faults.Rules().empty()) {
      for (const char* szMember : {"AtEOF", "Message", "MoveNext"})
        if (faults.Matches(ClassName(), szMember, kGet, "")) return;
      if (faults.Matches(CItemObject::ClassNameOf(Kind()), kSnapshotKey, kGet, "")) return;
    }
    const std::vector<std::string>& names = CItemObject::SnapshotNames(Kind());
    std::vector<CValue> values;
    values.reserve(names.size() * (m_batch.size() - m_nIndex));
    size_t nBytes = 0;
    std::vector<CValue> snapshot;
    snapshot.reserve(names.size());
    while (!AtEnd()) {
      CItemObject item(Kind(), m_batch[m_nIndex]);
      snapshot.clear();
      item.AppendSnapshot(call, faults, snapshot);
      size_t nSnapshotBytes = 0;
      for (const CValue& value : snapshot)
        nSnapshotBytes += 8 + (value.Type() == EValueType::kString ? value.AsString().size() : 8);
      if (!values.empty() && nBytes + nSnapshotBytes > kPrefetchBytes) break;
      nBytes += nSnapshotBytes;
      for (CValue& value : snapshot) values.push_back(std::move(value));
      if (++m_nIndex == m_batch.size()) {
        CResult result = Fetch(call.Service(), true);
        if (!result.Succeeded()) {
          call.Fail(result);
          return;
        }
        break;
      }
    }
    // In the order of kPrefetchAtEndAt, kPrefetchNamesAt, kPrefetchValuesAt.
    call.ReturnBool(AtEnd());
    call.Return(CValue::StringArray(names));
    call.Return(CValue::List(std::move(values)));
  }
  /// A prefetch reply stays well below the message limit, whatever the messages hold.
  static constexpr size_t kPrefetchBytes = kMaxMessageSize / 2;

  EFolder m_eFolder;
  int32_t m_nPrefetch;
  std::vector<CFaxJob> m_batch;
  /// Whether the batch holds summaries (read for Prefetch) rather than whole messages.
  bool m_bSummaries = false;
  size_t m_nIndex = 0;
  uint64_t m_nLastId = 0;
};

}  // namespace

std::shared_ptr<CServiceObject> MakeItemObject(EItemKind eKind, const CFaxJob& job) {
  return std::make_shared<CItemObject>(eKind, job);
}

bool LoadMessageFor(CCall& call, EFolder eFolder, uint64_t nId, CFaxJob& job) {
  // A job keeps its one row from submission to Sent Items, so an ID the
  // Outbox holds is in no archive: a tester looking a queued job up under
  // both folders costs no read of the store.
  if (eFolder == EFolder::kSentItems && call.Service().Outbox().Holds(nId)) {
    call.Fail(CArchives::NotFound(eFolder, nId));
    return false;
  }
  CResult result = call.Service().Archives().Load(eFolder, nId, job);
  if (!result.Succeeded()) call.Fail(result);
  return result.Succeeded();
}

void ReturnItemWithSnapshot(CCall& call, EItemKind eKind, const CFaxJob& job) {
  auto pMessage = std::make_shared<CItemObject>(eKind, job);
  std::vector<CValue> values;
  pMessage->AppendSnapshot(call, call.Service().Faults(), values);
  // In the order of kSnapshotObjectAt, kSnapshotNamesAt, kSnapshotValuesAt.
  call.ReturnObject(pMessage);
  call.Return(CValue::StringArray(CItemObject::SnapshotNames(eKind)));
  call.Return(CValue::List(std::move(values)));
}

std::shared_ptr<CServiceObject> MakeJobsObject(EItemKind eKind, std::vector<CFaxJob> jobs) {
  return std::make_shared<CJobsObject>(eKind, std::move(jobs));
}

std::shared_ptr<CServiceObject> MakeIteratorObject(EFolder eFolder, int32_t nPrefetch, CFaxService& service,
                                                   CResult& result) {
  auto pIterator = std::make_shared<CIteratorObject>(eFolder, nPrefetch);
  result = pIterator->MoveFirst(service);
  return result.Succeeded() ? pIterator : nullptr;
}

}  // namespace faxsvc
