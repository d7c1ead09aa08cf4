#include "faxsvc/objects/folder_objects.h"

#include <algorithm>

#include "faxsvc/service/fax_service.h"
#include "faxsvc/objects/item_objects.h"

namespace faxsvc {

namespace {

// The four folders.

class CQueueObject : public CTableObject<CQueueObject> {
 public:
  CQueueObject(EFolder eFolder, CFaxService& service) : m_eFolder(eFolder) { Load(service); }
  const char* ClassName() const override { return m_eFolder == EFolder::kOutbox ? "OutgoingQueue" : "IncomingQueue"; }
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
           if (c.ExpectArgs(0, 0)) s.Load(c.Service());
         }},
        {"GetJob", kGet,
         [](S& s, CCall& c) {
           uint64_t nId = 0;
           std::string strText;
           if (!ArgId(c, nId, strText)) return;
           bool bOutbox = s.m_eFolder == EFolder::kOutbox;
           const CFaxJob* pJob = bOutbox ? c.Service().Outbox().Find(nId) : c.Service().Incoming().Find(nId);
           if (pJob == nullptr) {
             c.Fail(kHrNotFound, std::string("The ") + FolderName(s.m_eFolder) + " folder holds no job " + strText);
             return;
           }
           ReturnItemWithSnapshot(c, bOutbox ? EItemKind::kOutgoingJob : EItemKind::kIncomingJob, *pJob);
         }},
        {"GetJobs", kGet,
         [](S& s, CCall& c) {
           if (!c.ExpectArgs(0, 0)) return;
           bool bOutbox = s.m_eFolder == EFolder::kOutbox;
           c.ReturnObject(MakeJobsObject(bOutbox ? EItemKind::kOutgoingJob : EItemKind::kIncomingJob,
                                                        bOutbox ? c.Service().Outbox().Jobs() : c.Service().Incoming().Jobs()));
         }},
        {"Retries", kGet,
         [](S& s, CCall& c) {
           if (c.ExpectArgs(0, 0)) c.ReturnInt(s.m_nRetries);
         }},
        {"Retries", kPut,
         [](S& s, CCall& c) {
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
           if (c.ExpectArgs(0, 0)) c.Fail(c.Service().Outbox().SaveSettings(s.m_nRetries, s.m_nRetryDelay));
         }},
    };
    return members;
  }

 private:
  void Load(CFaxService& service) {
    m_nRetries = service.Outbox().Retries();
    m_nRetryDelay = service.Outbox().RetryDelay();
  }

  EFolder m_eFolder;
  int32_t m_nRetries = 0;
  int32_t m_nRetryDelay = 0;
};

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
           if (!LoadMessageFor(c, s.m_eFolder, nId, job)) return;
           EItemKind eKind = s.m_eFolder == EFolder::kSentItems ? EItemKind::kOutgoingMessage : EItemKind::kIncomingMessage;
           ReturnItemWithSnapshot(c, eKind, job);
         }},
        {"GetMessages", kGet,
         [](S& s, CCall& c) {
           int32_t nPrefetch = kDefaultPrefetch;
           if (!c.ExpectArgs(0, 1)) return;
           if (c.HasArg(0) && !c.ArgInt(0, nPrefetch)) return;
           if (nPrefetch < 1) {
             c.Fail(kHrInvalidArg, "the prefetch size must be at least 1");
             return;
           }
           CResult result;
           auto pIterator = MakeIteratorObject(s.m_eFolder, std::min(nPrefetch, kMaxPrefetch), c.Service(), result);
           if (pIterator == nullptr) {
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

}  // namespace

std::shared_ptr<CServiceObject> MakeFoldersObject() { return std::make_shared<CFoldersObject>(); }

std::shared_ptr<CServiceObject> MakeFolderObject(EFolder eFolder, CFaxService& service) {
  if (eFolder == EFolder::kOutbox || eFolder == EFolder::kIncoming) return std::make_shared<CQueueObject>(eFolder, service);
  return std::make_shared<CArchiveObject>(eFolder);
}

}  // namespace faxsvc
