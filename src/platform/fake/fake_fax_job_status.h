// The fake IFaxJobStatus that change events carry.
#pragma once

#include <string>
#include <string_view>

#include "platform/fake/fake_fax_object.h"

class CFakeFaxJobStatus final : public CFakeFaxObject<CFakeFaxJobStatus, IFaxJobStatus> {
 public:
  static constexpr std::string_view kInterface = "IFaxJobStatus";
  /// strJobId: the job the event is about; rules know the status by it.
  CFakeFaxJobStatus(CFakeFaxService* pService, std::wstring strJobId,
                    const CFakeFaxJobStatusData& data)
      : CFakeFaxObject(pService, std::move(strJobId)), m_data(data) {}

#include "platform/fake/fake_fax_properties.inc"
#include "service_protocol/fax_members/fax_job_status.def"

 private:
  CFakeFaxJobStatusData& Fields() { return m_data; }

  CFakeFaxJobStatusData m_data;
};
