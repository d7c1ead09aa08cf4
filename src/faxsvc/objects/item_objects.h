// The jobs and messages family: a job or message (a snapshot of its row),
// the job collections GetJobs takes, and the message iterators of the archives.
#pragma once

#include <memory>
#include <vector>

#include "faxsvc/records/fax_job.h"
#include "faxsvc/objects/service_objects.h"

namespace faxsvc {

class CFaxService;

enum class EItemKind { kOutgoingJob, kIncomingJob, kOutgoingMessage, kIncomingMessage };

constexpr int32_t kDefaultPrefetch = 100;
constexpr int32_t kMaxPrefetch = 1000;

std::shared_ptr<CServiceObject> MakeItemObject(EItemKind eKind, const CFaxJob& job);
/// Reads message nId of an archive for a call; false, with the call failed, when it cannot be read.
bool LoadMessageFor(CCall& call, EFolder eFolder, uint64_t nId, CFaxJob& job);
/// Returns a job or message and its snapshot after it (the names and one list
/// of values, as Prefetch gives them), so that the client answers its property
/// reads without a round trip each: the object answers from the row it copied
/// until Refresh anyway.
void ReturnItemWithSnapshot(CCall& call, EItemKind eKind, const CFaxJob& job);
std::shared_ptr<CServiceObject> MakeJobsObject(EItemKind eKind, std::vector<CFaxJob> jobs);
/// An iterator over an archive, positioned on its first batch; null with the error in result when that read fails.
std::shared_ptr<CServiceObject> MakeIteratorObject(EFolder eFolder, int32_t nPrefetch, CFaxService& service,
                                                   CResult& result);

}  // namespace faxsvc
