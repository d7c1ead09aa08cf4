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

  HRESULT get_Status(FAX_JOB_STATUS_ENUM* p) override {
    return GetEnum("get_Status", p, m_data.Status);
  }
  HRESULT get_ExtendedStatusCode(FAX_JOB_EXTENDED_STATUS_ENUM* p) override {
    return GetEnum("get_ExtendedStatusCode", p, m_data.ExtendedStatusCode);
  }
  HRESULT get_ExtendedStatus(BSTR* p) override {
    return GetText("get_ExtendedStatus", p, m_data.ExtendedStatus);
  }
  HRESULT get_CurrentPage(LONG* p) override {
    return GetValue("get_CurrentPage", p, m_data.CurrentPage);
  }

 private:
  CFakeFaxJobStatusData m_data;
};
