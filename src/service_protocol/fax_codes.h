// The numbers the fax service speaks: HRESULTs, job status flags, extended
// status codes, priorities, operations, job types and receive modes, with
// the values of the fax object model. The service keeps its own copy so that
// it never depends on the COM layer.
#pragma once

#include <cstdint>
#include <string>

namespace service_protocol {

// HRESULTs.
inline constexpr int32_t kHrOk = 0;
inline constexpr int32_t kHrFalse = 1;
inline constexpr int32_t kHrNotImplemented = static_cast<int32_t>(0x80004001u);
inline constexpr int32_t kHrPointer = static_cast<int32_t>(0x80004003u);
inline constexpr int32_t kHrFail = static_cast<int32_t>(0x80004005u);
inline constexpr int32_t kHrMemberNotFound = static_cast<int32_t>(0x80020003u);
inline constexpr int32_t kHrTypeMismatch = static_cast<int32_t>(0x80020005u);
inline constexpr int32_t kHrBadParamCount = static_cast<int32_t>(0x8002000Eu);
inline constexpr int32_t kHrFileNotFound = static_cast<int32_t>(0x80070002u);
inline constexpr int32_t kHrAccessDenied = static_cast<int32_t>(0x80070005u);
inline constexpr int32_t kHrInvalidHandle = static_cast<int32_t>(0x80070006u);
inline constexpr int32_t kHrInvalidData = static_cast<int32_t>(0x8007000Du);
inline constexpr int32_t kHrOutOfMemory = static_cast<int32_t>(0x8007000Eu);
/// ERROR_GEN_FAILURE: the service's disk failed a read or write.
inline constexpr int32_t kHrDeviceFailure = static_cast<int32_t>(0x8007001Fu);
inline constexpr int32_t kHrInvalidArg = static_cast<int32_t>(0x80070057u);
/// ERROR_DISK_FULL: the service's disk has no room for the change.
inline constexpr int32_t kHrDiskFull = static_cast<int32_t>(0x80070070u);
inline constexpr int32_t kHrNoMoreItems = static_cast<int32_t>(0x80070103u);
inline constexpr int32_t kHrServerUnavailable = static_cast<int32_t>(0x800706BAu);
inline constexpr int32_t kHrCallFailed = static_cast<int32_t>(0x800706BEu);
inline constexpr int32_t kHrServerOutOfMemory = static_cast<int32_t>(0x80041B59u);
inline constexpr int32_t kHrFileAccessDenied = static_cast<int32_t>(0x80041B60u);
/// A folder holds no job or message with that ID.
inline constexpr int32_t kHrNotFound = static_cast<int32_t>(0x80041B61u);
inline constexpr int32_t kHrVersionMismatch = static_cast<int32_t>(0x80041B64u);
inline constexpr int32_t kHrRecipientsLimit = static_cast<int32_t>(0x80041B65u);

// Job status flags.
inline constexpr int32_t kJobPending = 0x0001;
inline constexpr int32_t kJobInProgress = 0x0002;
inline constexpr int32_t kJobFailed = 0x0008;
inline constexpr int32_t kJobPaused = 0x0010;
inline constexpr int32_t kJobNoLine = 0x0020;
inline constexpr int32_t kJobRetrying = 0x0040;
inline constexpr int32_t kJobRetriesExceeded = 0x0080;
inline constexpr int32_t kJobCompleted = 0x0100;
inline constexpr int32_t kJobCanceled = 0x0200;
inline constexpr int32_t kJobCanceling = 0x0400;
inline constexpr int32_t kJobRouting = 0x0800;

// Extended status codes.
inline constexpr int32_t kExtNone = 0;
inline constexpr int32_t kExtDisconnected = 1;
inline constexpr int32_t kExtInitializing = 2;
inline constexpr int32_t kExtDialing = 3;
inline constexpr int32_t kExtTransmitting = 4;
inline constexpr int32_t kExtAnswered = 5;
inline constexpr int32_t kExtReceiving = 6;
inline constexpr int32_t kExtLineUnavailable = 7;
inline constexpr int32_t kExtBusy = 8;
inline constexpr int32_t kExtNoAnswer = 9;
inline constexpr int32_t kExtBadAddress = 10;
inline constexpr int32_t kExtNoDialTone = 11;
inline constexpr int32_t kExtFatalError = 12;
inline constexpr int32_t kExtNotFaxCall = 15;
inline constexpr int32_t kExtPartiallyReceived = 16;
inline constexpr int32_t kExtCallCompleted = 18;
inline constexpr int32_t kExtCallAborted = 19;

// Priorities.
inline constexpr int32_t kPriorityLow = 0;
inline constexpr int32_t kPriorityNormal = 1;
inline constexpr int32_t kPriorityHigh = 2;

// Available operations (flags).
inline constexpr int32_t kOpView = 0x01;
inline constexpr int32_t kOpPause = 0x02;
inline constexpr int32_t kOpResume = 0x04;
inline constexpr int32_t kOpRestart = 0x08;
inline constexpr int32_t kOpDelete = 0x10;
inline constexpr int32_t kOpRecipientInfo = 0x20;
inline constexpr int32_t kOpSenderInfo = 0x40;

// Job types.
inline constexpr int32_t kJobTypeSend = 0;
inline constexpr int32_t kJobTypeReceive = 1;
inline constexpr int32_t kJobTypeRouting = 2;

// Device receive modes.
inline constexpr int32_t kReceiveNoAnswer = 0;
inline constexpr int32_t kReceiveAuto = 1;
inline constexpr int32_t kReceiveManual = 2;

}  // namespace service_protocol

namespace service_protocol {

/// The outcome of a service operation: an HRESULT and, for failures, the
/// description that becomes the caller's error information.
struct CResult {
  int32_t hr = kHrOk;
  std::string strDescription;

  static CResult Ok() { return CResult(); }
  static CResult Error(int32_t hr, std::string strDescription) { return CResult{hr, std::move(strDescription)}; }
  bool Succeeded() const { return hr >= 0; }
};

}  // namespace service_protocol
