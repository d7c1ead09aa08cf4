// The lookup of one job or message of a fax folder by its ID.
#pragma once

#include <string>

#include "platform/fax_interfaces/faxcomex.h"
#include "server_connection/com_error_report.h"
#include "support/exception.h"

/// Runs lookUp (the folder's GetJob or GetMessage) into sipItem. The fax
/// service answers an ID the folder does not hold with
/// FAX_E_MESSAGE_NOT_FOUND, whatever error information comes with it: that
/// gives false. Any other failure is raised as the program's error, its report
/// led by strPrefix. A null item is left for the caller, whose text names it.
template <class ItemPtr, class LookUp>
bool LookUpFaxItem(LookUp lookUp, const std::wstring& strPrefix, ItemPtr& sipItem) {
  try {
    sipItem = lookUp();
  } catch (const _com_error& error) {
    if (error.Error() == FAX_E_MESSAGE_NOT_FOUND) return false;
    throw new CException(ComErrorReport(strPrefix, error));
  }
  return true;
}
