/*
 * Reads the arguments of one member call and fills its reply. The argument readers put an error in
 * the reply and return false, so a member can chain them with || and leave at the first failure.
 * Values are appended to the reply in the order they are returned, and a failure drops those
 * gathered before it. Objects go out as handles issued by the session.
 */
#include "faxsvc/objects/service_objects.h"

#include <limits>

#include "faxsvc/records/fax_job.h"
#include "faxsvc/service/fax_service.h"

namespace faxsvc {

// CCall.

void CCall::Fail(int32_t hr, const std::string& strDescription) {
  m_reply.hr = hr;
  m_reply.strDescription = strDescription;
  m_reply.values.clear();
}

// Both bounds count as allowed. ExpectArgs(1, 1) on a call with two arguments fails with "takes 1
// argument, not 2".
bool CCall::ExpectArgs(size_t nMin, size_t nMax) {
  if (m_args.size() >= nMin && m_args.size() <= nMax) return true;
  std::string strExpected = nMin == nMax ? std::to_string(nMin) : std::to_string(nMin) + " to " + std::to_string(nMax);
  Fail(kHrBadParamCount, m_strMember + " takes " + strExpected + " argument" + (nMax == 1 ? "" : "s") + ", not " +
                             std::to_string(m_args.size()));
  return false;
}

// The index counts from 0 but the message from 1. The result is false in every case, so readers
// can return it directly.
bool CCall::TypeError(size_t nIndex, const char* szExpected) {
  const char* szGot = nIndex < m_args.size() ? ValueTypeName(m_args[nIndex].Type()) : "nothing";
  Fail(kHrTypeMismatch, "argument " + std::to_string(nIndex + 1) + " of " + m_strMember + " must be " + szExpected +
                            ", not " + szGot);
  return false;
}

bool CCall::ArgString(size_t nIndex, std::string& str) {
  if (nIndex >= m_args.size()) return TypeError(nIndex, "a string");
  const CValue& value = m_args[nIndex];
  if (value.IsEmpty()) {
    str.clear();
    return true;
  }
  if (value.Type() != EValueType::kString) return TypeError(nIndex, "a string");
  str = value.AsString();
  return true;
}

bool CCall::ArgInt(size_t nIndex, int32_t& n) {
  int64_t nValue = 0;
  if (nIndex >= m_args.size() || !m_args[nIndex].GetInteger(nValue)) return TypeError(nIndex, "a number");
  // 2147483648 is one above the int32 maximum and would not survive the cast below, so it is
  // refused here.
  if (nValue > std::numeric_limits<int32_t>::max()) return TypeError(nIndex, "a number below 2^31");
  n = static_cast<int32_t>(nValue);
  return true;
}

// Unlike ArgString, an empty value is refused here, and b keeps its old value on failure.
bool CCall::ArgBool(size_t nIndex, bool& b) {
  if (nIndex >= m_args.size() || m_args[nIndex].Type() != EValueType::kBool) return TypeError(nIndex, "a boolean");
  b = m_args[nIndex].AsBool();
  return true;
}

bool CCall::ArgDouble(size_t nIndex, double& d) {
  if (nIndex >= m_args.size() || m_args[nIndex].Type() != EValueType::kDouble) return TypeError(nIndex, "a date");
  d = m_args[nIndex].AsDouble();
  return true;
}

void CCall::ReturnDate(int64_t nMs) { Return(CValue::Double(MsToDate(nMs))); }

void CCall::ReturnObject(std::shared_ptr<CServiceObject> pObject) {
  // Handle 0 means the session took no further object.
  uint32_t nHandle = m_session.AddObject(std::move(pObject));
  if (nHandle == 0) {
    Fail(kHrServerOutOfMemory, "the connection holds " + std::to_string(kMaxHandlesPerConnection) +
                                   " objects, the most it may; release some first");
    return;
  }
  Return(CValue::Handle(nHandle));
}

void ReturnWithSnapshot(CCall& call, std::shared_ptr<CServiceObject> pObject, const std::vector<std::string>& names,
                        std::vector<CValue> values) {
  // Faults are applied first, because ReturnObject below takes pObject away.
  const CFaultInjector& faults = call.Service().Faults();
  if (!faults.Rules().empty()) {
    for (size_t i = 0; i < names.size() && i < values.size(); ++i)
      if (faults.Matches(pObject->ClassName(), names[i], kGet, pObject->FaultId())) values[i] = CValue();
  }
  // In the order of kSnapshotObjectAt, kSnapshotNamesAt, kSnapshotValuesAt.
  call.ReturnObject(std::move(pObject));
  call.Return(CValue::StringArray(names));
  call.Return(CValue::List(std::move(values)));
}

/// Reads an ID argument; an ID that is no ID is simply not in the folder.
bool ArgId(CCall& call, uint64_t& nId, std::string& strText) {
  // strText is filled before the ID is parsed, so the error can quote the text as it came.
  if (!call.ExpectArgs(1, 1) || !call.ArgString(0, strText)) return false;
  if (!ParseIdText(strText, nId)) {
    call.Fail(kHrNotFound, "no job or message has the ID \"" + strText + "\"");
    return false;
  }
  return true;
}

}  // namespace faxsvc
