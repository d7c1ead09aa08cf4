// Several member calls in one round trip: a sequence whose steps are known
// beforehand (a submission: the document, its properties, sender and
// recipients, then ConnectedSubmit) goes to the service as one Batch call. A
// service without Batch gets the calls one by one; either way the results
// are those the calls would have given alone, up to the first that failed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fax_proxies/remote_connection.h"

class CRemoteBatch {
 public:
  /// A call's target: a handle, or the object an earlier call of the batch gives.
  struct CTarget {
    uint32_t nHandle = 0;
    /// The index of the call whose object is the target; -1 for nHandle.
    int nGiver = -1;
  };
  static CTarget Object(size_t nCall) { return CTarget{0, static_cast<int>(nCall)}; }
  static CTarget Handle(uint32_t nHandle) { return CTarget{nHandle, -1}; }

  /// Adds a call and returns its index. bRelease: the object it gives is
  /// not wanted and goes at once.
  size_t Add(CTarget target, service_protocol::EInvokeKind eKind, const char* pszMember,
             std::vector<service_protocol::CValue> args, bool bRelease = false);

  /// Runs the calls on the connection's session. The replies of the calls
  /// that ran, in order; the last one failed when there are fewer than the calls.
  std::vector<service_protocol::CReply> Run(CRemoteConnection& connection, uint32_t nSession);

 private:
  struct CCallSpec {
    CTarget target;
    service_protocol::EInvokeKind eKind;
    std::string strMember;
    std::vector<service_protocol::CValue> args;
    bool bRelease;
  };
  std::vector<service_protocol::CReply> RunOneByOne(CRemoteConnection& connection, uint32_t nSession);

  std::vector<CCallSpec> m_calls;
};
