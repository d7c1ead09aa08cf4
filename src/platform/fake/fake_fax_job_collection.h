// CFakeFaxJobCollection: the job collection of either fake queue, a copy of
// the queue as it was when the collection was obtained.
#pragma once

#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fake/fake_fax_object.h"

/// Implements Interface (IFaxIncomingJobs, IFaxOutgoingJobs), whose items are
/// IJob objects of class Job, made from a Job::Data. Derived names its
/// interface in kInterface as every fake object does.
template <class Derived, class Interface, class IJob, class Job>
class CFakeFaxJobCollection : public CFakeFaxObject<Derived, Interface> {
 public:
  CFakeFaxJobCollection(CFakeFaxService* pService, const std::list<typename Job::Data>& queue)
      : CFakeFaxObject<Derived, Interface>(pService, {}), m_jobs(queue.begin(), queue.end()) {}

  HRESULT get_Count(LONG* p) override {
    return this->GetValue("get_Count", p, static_cast<LONG>(m_jobs.size()));
  }
  HRESULT get_Item(VARIANT vIndex, IJob** ppJob) override {
    return this->GetItemOf(
        m_jobs, vIndex, ppJob,
        [&](const typename Job::Data& job, LONG) { return new Job(this->m_pService, job); },
        [](LONG lIndex, size_t nCount) {
          return L"item " + std::to_wstring(lIndex) + L" of a collection of " +
                 std::to_wstring(nCount);
        });
  }

 private:
  std::vector<typename Job::Data> m_jobs;
};
