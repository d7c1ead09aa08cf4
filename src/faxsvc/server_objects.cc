// The server family: the fax server object of every connection and the
// control object of the faxsvc subcommands.
#include <unistd.h>

#include <algorithm>

#include "faxsvc/control_commands.h"
#include "faxsvc/device_objects.h"
#include "faxsvc/document_objects.h"
#include "faxsvc/fax_service.h"
#include "faxsvc/folder_objects.h"
#include "faxsvc/server_session.h"
#include "faxsvc/service_objects.h"

namespace faxservice {

namespace {

// The server object a client calls. Its only own state is the name given to Connect; the connected
// flag and the event classes live in the session, so server objects of one session share them.
class CServerObject : public CTableObject<CServerObject> {
 public:
  const char* ClassName() const override { return "Server"; }
  // Records the failure on the call itself, so a handler only has to stop when this returns false.
  // Handlers test it last, after the arguments.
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
           // gethostname need not terminate a name it cuts short; the zeroed buffer and the length
           // one below its size keep a final zero.
           char szHost[256] = "";
           gethostname(szHost, sizeof szHost - 1);
           // This service is the local fax server and no other.
           if (!strName.empty() && strName != "localhost" && strName != "." && strName != szHost) {
             c.Fail(kHrServerUnavailable, "the fax server \"" + strName + "\" cannot be reached; only the local one can");
             return;
           }
           // Set only once the name is accepted, so a refused Connect leaves the earlier name and
           // connection as they were. The name stays as the client wrote it: "localhost" reads
           // back as "localhost", and a call without one reads back empty.
           s.m_strName = strName;
           c.Session().SetServerConnected(true);
         }},
        {"Disconnect", kGet,
         [](S&, CCall& c) {
           if (c.ExpectArgs(0, 0) && CheckConnected(c)) c.Session().SetServerConnected(false);
         }},
        {"ServerName", kGet,
         [](S& s, CCall& c) {
           // Needs no connection and still gives the last name after Disconnect.
           if (c.ExpectArgs(0, 0)) c.ReturnString(s.m_strName);
         }},
        {"Folders", kGet,
         [](S&, CCall& c) {
           if (c.ExpectArgs(0, 0) && CheckConnected(c)) c.ReturnObject(MakeFoldersObject());
         }},
        {"GetDevices", kGet,
         [](S&, CCall& c) {
           if (c.ExpectArgs(0, 0) && CheckConnected(c))
             c.ReturnObject(MakeDevicesObject(c.Service().Devices().All()));
         }},
        {"ListenToServerEvents", kGet,
         [](S&, CCall& c) {
           int32_t nClasses = 0;
           // The classes reach the session only if the argument is an integer and the server is
           // connected; RegisteredEvents reads them back from there.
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
    };
    return members;
  }

 private:
  std::string m_strName;
};

// Runs one faxsvc subcommand per call: the first argument holds its words, the optional second a
// file value. The answer is a single string, or a string array when the output is longer than
// kMaxStringLength, so a caller has to handle both types.
class CControlObject : public CTableObject<CControlObject> {
 public:
  const char* ClassName() const override { return "ServiceControl"; }
  static const std::vector<CMember<CControlObject>>& Members() {
    static const std::vector<CMember<CControlObject>> members = {
        {"Command", kGet,
         [](CControlObject&, CCall& c) {
           if (!c.ExpectArgs(1, 2)) return;
           // Tested before AsStringArray reads the value below.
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
           // Each part covers nAt up to but not including nEnd, and the next starts at nEnd, so
           // joining the parts in order gives back the output exactly.
           size_t nAt = 0;
           while (nAt < strOutput.size()) {
             size_t nEnd = std::min(strOutput.size(), nAt + kMaxStringLength);
             if (nEnd < strOutput.size()) {
               // Searching back from the last byte of the part keeps the newline in it. With a
               // limit of 10 and newlines at 3 and 7, the first part is bytes 0 to 7 and the next
               // starts at 8.
               size_t nLine = strOutput.rfind('\n', nEnd - 1);
               // A newline before nAt belongs to an earlier part; taking it would put nEnd at or
               // before nAt and the loop would never advance. A line longer than the limit is
               // therefore cut at the limit, moved back to the start of a character: if nEnd falls
               // on the second byte of a two-byte one, it steps back by one.
               if (nLine != std::string::npos && nLine >= nAt) nEnd = nLine + 1;
               // Never in the middle of a UTF-8 sequence.
               while (nEnd > nAt + 1 && (static_cast<unsigned char>(strOutput[nEnd]) & 0xC0) == 0x80) --nEnd;
             }
             parts.push_back(strOutput.substr(nAt, nEnd - nAt));
             nAt = nEnd;
           }
           c.Return(CValue::StringArray(std::move(parts)));
         }},
    };
    return members;
  }
};

}  // namespace

// Each call makes a fresh object with an empty name.
std::shared_ptr<CServiceObject> MakeServerObject() { return std::make_shared<CServerObject>(); }
std::shared_ptr<CServiceObject> MakeControlObject() { return std::make_shared<CControlObject>(); }

}  // namespace faxservice
