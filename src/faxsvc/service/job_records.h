// The rows of the service's jobs as the service writes them: the ID counter
// that goes with the job that took an ID, removals and cancels that a crash
// may cut off, and what a client hears when the store fails.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "service_protocol/fax_codes.h"
#include "faxsvc/records/fax_device.h"
#include "faxsvc/records/fax_job.h"
#include "faxsvc/store/fax_store.h"
#include "faxsvc/time/clock.h"

namespace faxsvc {

using namespace service_protocol;

/// What a client hears of a failure of the service's disk (errno nCause): a
/// full disk, a store the service may not write and a failing disk have their
/// own codes, anything else is hrOther.
int32_t HrOfStoreCause(int nCause, int32_t hrOther);

class CJobRecords {
 public:
  CJobRecords(CFaxStore& store, CClock& clock) : m_store(store), m_clock(clock) {}
  CJobRecords(const CJobRecords&) = delete;
  CJobRecords& operator=(const CJobRecords&) = delete;

  /// Takes the counter the store holds; a new store (0) gets a first ID of its own.
  bool Start(uint64_t nStoredNextId, std::string& strError);
  uint64_t AllocateId() { return m_nNextId++; }

  /// Saves a job together with the ID counter; bDurable false for a state
  /// that only shows progress, which a crash redoes anyway. Logs a failure.
  bool Persist(const CFaxJob& job, bool bDurable = true);
  /// Saves new jobs together with the counter, all or none.
  bool PersistNew(const std::vector<CFaxJob>& jobs);
  /// Removes a job's row, and its image once no other row names it.
  bool Delete(const CFaxJob& job);
  /// Before a cancel changes anything, its row says so: a store that refuses
  /// leaves the job as it was, and a cancel cut off after this point, or
  /// whose row then cannot be removed, is finished at the next start.
  CResult MarkCanceling(const CFaxJob& job);
  /// At the start: removes a job whose row says it was being cancelled; false
  /// for any other job.
  bool FinishCancel(const CFaxJob& job);
  /// At the start: removes the image files no row names.
  bool RemoveStrayImages(std::string& strError);
  /// Empties the folders and stores the settings of a new service; the counter goes on.
  bool Reset(const std::vector<CFaxDevice>& devices, const CStoreSettings& settings);

  /// What went through the line as one step is one transaction.
  void BeginStep();
  void EndStep();

  /// The store's failure as a client hears it, logged.
  CResult Failure(const std::string& strWhat);
  /// The refusal of new work while changes wait for the store; S_OK when none wait.
  CResult RefuseWhileChangesWait() const;

 private:
  uint64_t FirstIdOfANewStore();

  CFaxStore& m_store;
  CClock& m_clock;
  uint64_t m_nNextId = 0;
  /// The counter as the store holds it.
  uint64_t m_nSavedNextId = 0;
};

}  // namespace faxsvc
