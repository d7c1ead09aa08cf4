// The server family: the fax server object of every connection and the
// control object of the faxsvc subcommands.
#include <unistd.h>

#include <algorithm>

#include "faxsvc/control/control_commands.h"
#include "faxsvc/objects/device_objects.h"
#include "faxsvc/objects/document_objects.h"
#include "faxsvc/service/fax_service.h"
#include "faxsvc/objects/folder_objects.h"
#include "faxsvc/service/service_log.h"
#include "faxsvc/objects/service_objects.h"

namespace faxsvc {

namespace {

// Batch (protocol.h): the calls of one value list, run one after the other
// as requests would be, with one reply for all. It spares a client the round
// trips of a sequence whose steps it knows beforehand, such as a submission.
// The whole list is read before any call runs, so a batch that breaks the
// form is refused without having done anything the client would not hear of.
void RunBatch(CCall& call) {
  if (!call.ExpectArgs(1, 1)) return;
  if (call.Arg(0).Type() != EValueType::kValueList) {
    call.Fail(kHrTypeMismatch, "argument 1 of Batch must be a value list");
    return;
  }
  std::vector<CBatchCall> calls;
  std::string strError;
  if (!DecodeBatchCalls(call.Arg(0).AsList(), calls, strError)) {
    call.Fail(kHrInvalidArg, strError);
    return;
  }
  std::vector<CValue> out;
  std::vector<uint32_t> given;
  for (CBatchCall& batchCall : calls) {
    CRequest request;
    request.eKind = batchCall.eKind;
    request.strMember = std::move(batchCall.strMember);
    request.args = std::move(batchCall.args);
    bool bGiven = IsBatchResult(batchCall.nTarget);
    request.nHandle = bGiven ? given[BatchResultIndex(batchCall.nTarget)] : static_cast<uint32_t>(batchCall.nTarget);
    CReply reply;
    if (bGiven && request.nHandle == kNullHandle) {
      reply.hr = kHrPointer;
      reply.strDescription = "the call that was to give the object of this one gave none";
    } else if (request.nHandle == kServerHandle && request.strMember == kBatchMember) {
      reply.hr = kHrInvalidArg;
      reply.strDescription = "a batch holds no batch";
    } else {
      call.Session().Execute(request, reply);
    }
    uint32_t nGiven = kNullHandle;
    if (reply.hr >= 0 && !reply.values.empty() && reply.values[0].Type() == EValueType::kHandle)
      nGiven = reply.values[0].AsHandle();
    given.push_back(nGiven);
    if (batchCall.bRelease && nGiven != kNullHandle) call.Session().ReleaseObject(nGiven);
    bool bFailed = reply.hr < 0;
    AppendBatchResult(out, std::move(reply));
    if (bFailed) break;
  }
  call.Return(CValue::List(std::move(out)));
}

// What never changes for a connection comes with its Connect: the folders
// object and its four folders, each as a handle and the path of members that
// leads to it from the server, and the fault page (fault_page.h). The client
// answers those reads itself while the page shows no fault rule; without a
// page nothing is delivered, as nothing would tell the client of a rule.
void DeliverFolders(CCall& call) {
  CFaxService& service = call.Service();
  CUniqueFd page = service.Faults().PageFd();
  if (!page.IsValid()) return;
  call.ReturnObject(MakeFoldersObject());
  static const std::vector<std::pair<const char*, EFolder>> kFolders = {
      {"Folders.OutgoingQueue", EFolder::kOutbox},
      {"Folders.IncomingQueue", EFolder::kIncoming},
      {"Folders.OutgoingArchive", EFolder::kSentItems},
      {"Folders.IncomingArchive", EFolder::kInbox},
  };
  std::vector<std::string> paths = {"Folders"};
  for (const auto& folder : kFolders) {
    call.ReturnObject(MakeFolderObject(folder.second, service));
    paths.push_back(folder.first);
  }
  call.Return(CValue::StringArray(std::move(paths)));
  call.Return(CValue::Fd(std::move(page)));
}

class CServerObject : public CTableObject<CServerObject> {
 public:
  const char* ClassName() const override { return "Server"; }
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
           char szHost[256] = "";
           gethostname(szHost, sizeof szHost - 1);
           // This service is the local fax server and no other.
           if (!strName.empty() && strName != "localhost" && strName != "." && strName != szHost) {
             c.Fail(kHrServerUnavailable, "the fax server \"" + strName + "\" cannot be reached; only the local one can");
             return;
           }
           s.m_strName = strName;
           c.Session().SetServerConnected(true);
           DeliverFolders(c);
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
           if (c.ExpectArgs(0, 0) && CheckConnected(c)) c.ReturnObject(MakeFoldersObject());
         }},
        {"GetDevices", kGet,
         [](S&, CCall& c) {
           if (c.ExpectArgs(0, 0) && CheckConnected(c))
             c.ReturnObject(MakeDevicesObject(c.Service().Devices().Saved()));
         }},
        {"ListenToServerEvents", kGet,
         [](S&, CCall& c) {
           int32_t nClasses = 0;
           if (c.ExpectArgs(1, 1) && c.ArgInt(0, nClasses) && CheckConnected(c)) c.Session().SetEventClasses(nClasses);
         }},
        {"RegisteredEvents", kGet,
         [](S&, CCall& c) {
           if (c.ExpectArgs(0, 0)) c.ReturnInt(c.Session().EventClasses());
         }},
        {"CreateDocument", kGet,
         [](S&, CCall& c) {
           if (c.ExpectArgs(0, 0)) c.ReturnObject(MakeDocumentObject());
         }},
        {kBatchMember, kGet, [](S&, CCall& c) { RunBatch(c); }},
    };
    return members;
  }

 private:
  std::string m_strName;
};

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
           CValue file = c.HasArg(1) ? c.Arg(1) : CValue();
           std::string strOutput;
           CResult result = RunControlCommand(c.Service(), c.Arg(0).AsStringArray(), file, strOutput);
           if (!result.Succeeded()) {
             c.Fail(result);
             return;
           }
           if (strOutput.size() <= kMaxStringLength) {
             c.ReturnString(strOutput);
             return;
           }
           // A text beyond one string goes as its parts, each of whole lines.
           std::vector<std::string> parts;
           size_t nAt = 0;
           while (nAt < strOutput.size()) {
             size_t nEnd = std::min(strOutput.size(), nAt + kMaxStringLength);
             if (nEnd < strOutput.size()) {
               size_t nLine = strOutput.rfind('\n', nEnd - 1);
               if (nLine != std::string::npos && nLine >= nAt) nEnd = nLine + 1;
               // Never in the middle of a UTF-8 sequence.
               while (nEnd > nAt + 1 && (static_cast<unsigned char>(strOutput[nEnd]) & 0xC0) == 0x80) --nEnd;
             }
             parts.push_back(strOutput.substr(nAt, nEnd - nAt));
             nAt = nEnd;
           }
           c.Return(CValue::StringArray(std::move(parts)));
         }},
        // `faxsvc log`: the older copy of the log (empty when there is none)
        // and the current file, open for reading.
        {"Log", kGet,
         [](CControlObject&, CCall& c) {
           if (!c.ExpectArgs(0, 0)) return;
           CUniqueFd older, current;
           std::string strError;
           if (!ServiceLog().OpenForReading(older, current, strError)) {
             c.Fail(kHrFileNotFound, strError);
             return;
           }
           c.Return(older.IsValid() ? CValue::Fd(std::move(older)) : CValue());
           c.Return(CValue::Fd(std::move(current)));
         }},
    };
    return members;
  }
};

}  // namespace

std::shared_ptr<CServiceObject> MakeServerObject() { return std::make_shared<CServerObject>(); }
std::shared_ptr<CServiceObject> MakeControlObject() { return std::make_shared<CControlObject>(); }

}  // namespace faxsvc
