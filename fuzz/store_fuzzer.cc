// The store's reader: the input is the service's database file faxsvc.db
// (the seeds are whole stores, so mutations damage pages of a real one).
// The store opens it or refuses it with a message; a store that opened
// starts a service, or the start is refused with a message; a service that
// started serves every folder, device and setting it read, through a client
// session as zentar would list them, dials what its Outbox holds, and
// tells its status. Nothing may crash.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "service_protocol/protocol.h"
#include "faxsvc/time/clock.h"
#include "faxsvc/control/control_commands.h"
#include "faxsvc/service/fax_service.h"
#include "faxsvc/store/fax_store.h"
#include "session_client.h"

using namespace faxsvc;
using namespace service_protocol;

namespace {

std::string g_strDir;

// Every property of a list's interface, by name.
const char* const kOutgoingJobProperties[] = {
#define FAX_PROPERTY(Interface, Name, Type, Access) #Name,
#include "service_protocol/fax_members/fax_outgoing_job.def"
};
const char* const kIncomingJobProperties[] = {
#define FAX_PROPERTY(Interface, Name, Type, Access) #Name,
#include "service_protocol/fax_members/fax_incoming_job.def"
};
const char* const kOutgoingMessageProperties[] = {
#define FAX_PROPERTY(Interface, Name, Type, Access) #Name,
#include "service_protocol/fax_members/fax_outgoing_message.def"
};
const char* const kIncomingMessageProperties[] = {
#define FAX_PROPERTY(Interface, Name, Type, Access) #Name,
#include "service_protocol/fax_members/fax_incoming_message.def"
};
const char* const kDeviceProperties[] = {
#define FAX_PROPERTY(Interface, Name, Type, Access) #Name,
#define FAX_SERVICE_ONLY(Interface, Name, Access) FAX_FUZZ_READ_##Access(Name)
#define FAX_FUZZ_READ_ro(Name) #Name,
#define FAX_FUZZ_READ_rw(Name) #Name,
#define FAX_FUZZ_READ_call(Name)
#include "service_protocol/fax_members/fax_device.def"
};

template <size_t N>
void ReadAll(CSessionClient& client, uint32_t nHandle, const char* const (&names)[N]) {
  for (const char* pszName : names) client.Call(nHandle, pszName);
}

// Every item of a collection (a queue's jobs, the devices) and its properties.
template <size_t N>
void ReadItems(CSessionClient& client, uint32_t nCollection, const char* const (&names)[N]) {
  CReply count = client.Call(nCollection, "Count");
  int64_t nCount = 0;
  if (count.hr < 0 || count.values.empty() || !count.values[0].GetInteger(nCount)) return;
  for (int64_t i = 1; i <= std::min<int64_t>(nCount, 64); ++i) {
    uint32_t nItem = client.Object(nCollection, "Item", {CValue::Int32(static_cast<int32_t>(i))});
    if (nItem != 0) ReadAll(client, nItem, names);
  }
}

// An archive as an iterator hands it over: batches of snapshots, and the
// message objects of the IDs they name.
template <size_t N>
void ReadArchive(CSessionClient& client, uint32_t nArchive, const char* const (&names)[N]) {
  uint32_t nIterator = client.Object(nArchive, "GetMessages", {CValue::Int32(3)});
  if (nIterator == 0) return;
  for (int nBatch = 0; nBatch < 64; ++nBatch) {
    CReply batch = client.Call(nIterator, "Prefetch");
    if (batch.hr < 0 || batch.values.size() != 3 || batch.values[2].Type() != EValueType::kValueList) return;
    for (const CValue& value : batch.values[2].AsList()) {
      if (value.Type() != EValueType::kString) continue;
      uint32_t nMessage = client.Object(nArchive, "GetMessage", {value});
      if (nMessage != 0) ReadAll(client, nMessage, names);
    }
    if (batch.values[0].Type() != EValueType::kBool || batch.values[0].AsBool()) return;
  }
}

void Serve(CFaxService& service) {
  CSessionClient client(service, "store-fuzz");
  if (!client.IsOpen()) std::abort();
  uint32_t nFolders = client.Object(kServerHandle, "Folders");
  uint32_t nOutbox = client.Object(nFolders, "OutgoingQueue");
  client.Call(nOutbox, "Retries");
  client.Call(nOutbox, "RetryDelay");
  ReadItems(client, client.Object(nOutbox, "GetJobs"), kOutgoingJobProperties);
  ReadItems(client, client.Object(client.Object(nFolders, "IncomingQueue"), "GetJobs"), kIncomingJobProperties);
  ReadArchive(client, client.Object(nFolders, "OutgoingArchive"), kOutgoingMessageProperties);
  ReadArchive(client, client.Object(nFolders, "IncomingArchive"), kIncomingMessageProperties);
  ReadItems(client, client.Object(kServerHandle, "GetDevices"), kDeviceProperties);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string strBase = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
  std::string strTemplate = strBase + "/store-fuzz-XXXXXX";
  if (mkdtemp(strTemplate.data()) == nullptr) std::abort();
  g_strDir = strTemplate;
  std::atexit([] { std::filesystem::remove_all(g_strDir); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  // A state directory of the input alone: the database and no images.
  std::string strState = g_strDir + "/state";
  std::filesystem::remove_all(strState);
  if (mkdir(strState.c_str(), 0700) != 0) std::abort();
  std::ofstream(strState + "/faxsvc.db", std::ios::binary).write(reinterpret_cast<const char*>(pData),
                                                                   static_cast<std::streamsize>(nSize));
  CFaxStore store;
  if (!store.Open(strState)) {
    if (store.Error().empty()) std::abort();  // refused without saying why
    return 0;
  }
  CManualClock clock;
  CServiceTiming timing;
  CFaxService service(store, clock, timing);
  std::string strError;
  if (!service.Start(strError)) {
    if (strError.empty()) std::abort();
    return 0;
  }
  Serve(service);
  // The Outbox it read goes out: jobs are dialed and rung through (a call
  // is answered later, after its rings).
  clock.Advance(3000);
  std::string strOutput;
  RunControlCommand(service, {"status"}, CValue(), strOutput);
  return 0;
}
