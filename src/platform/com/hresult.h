// HRESULT and the status codes the program and the fax service produce.
#pragma once

#include "platform/win32/windef.h"

// Defines the signed status type, the macros that take a status apart, and the codes themselves.
// The sign carries the outcome: a code with the top bit set is negative and means failure. Below
// it sit a facility number and a 16-bit code.
typedef LONG HRESULT;

// S_FALSE is 1 and so counts as success; compare with S_OK where the two must be told apart.
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
#define HRESULT_CODE(hr) ((hr) & 0xFFFF)
// The mask also drops the copies of the sign bit that shifting a negative value brings in:
// 0x800706BA gives 7.
#define HRESULT_FACILITY(hr) (((hr) >> 16) & 0x1fff)

#define FACILITY_WIN32 7

// Zero stays S_OK, and a value that is already a negative HRESULT passes through unchanged. Any
// other code keeps its low 16 bits and gets facility 7 and the failure bit: 5 becomes 0x80070005,
// which is E_ACCESSDENIED.
inline constexpr HRESULT HRESULT_FROM_WIN32(DWORD code) {
  return static_cast<HRESULT>(code) <= 0
             ? static_cast<HRESULT>(code)
             : static_cast<HRESULT>((code & 0x0000FFFF) | (FACILITY_WIN32 << 16) | 0x80000000);
}

#define S_OK (static_cast<HRESULT>(0L))
#define S_FALSE (static_cast<HRESULT>(1L))
#define E_NOTIMPL (static_cast<HRESULT>(0x80004001L))
#define E_NOINTERFACE (static_cast<HRESULT>(0x80004002L))
#define E_POINTER (static_cast<HRESULT>(0x80004003L))
#define E_FAIL (static_cast<HRESULT>(0x80004005L))
#define E_UNEXPECTED (static_cast<HRESULT>(0x8000FFFFL))
#define E_ACCESSDENIED (static_cast<HRESULT>(0x80070005L))
#define E_HANDLE (static_cast<HRESULT>(0x80070006L))
#define E_OUTOFMEMORY (static_cast<HRESULT>(0x8007000EL))
#define E_INVALIDARG (static_cast<HRESULT>(0x80070057L))
#define REGDB_E_CLASSNOTREG (static_cast<HRESULT>(0x80040154L))
#define CO_E_CLASSSTRING (static_cast<HRESULT>(0x800401F3L))
#define CO_E_NOTINITIALIZED (static_cast<HRESULT>(0x800401F0L))
// The same value as HRESULT_FROM_WIN32(1722), since 1722 is 0x6BA.
#define RPC_S_SERVER_UNAVAILABLE_HR (static_cast<HRESULT>(0x800706BAL))
#define CONNECT_E_NOCONNECTION (static_cast<HRESULT>(0x80040200L))
#define CONNECT_E_ADVISELIMIT (static_cast<HRESULT>(0x80040201L))
#define DISP_E_MEMBERNOTFOUND (static_cast<HRESULT>(0x80020003L))
#define DISP_E_BADPARAMCOUNT (static_cast<HRESULT>(0x8002000EL))
#define DISP_E_TYPEMISMATCH (static_cast<HRESULT>(0x80020005L))
#define E_ABORT (static_cast<HRESULT>(0x80004004L))
#define CLASS_E_NOAGGREGATION (static_cast<HRESULT>(0x80040110L))
#define CONNECT_E_CANNOTCONNECT (static_cast<HRESULT>(0x80040202L))
#define RPC_E_CHANGED_MODE (static_cast<HRESULT>(0x80010106L))
#define DISP_E_UNKNOWNINTERFACE (static_cast<HRESULT>(0x80020001L))
#define DISP_E_PARAMNOTFOUND (static_cast<HRESULT>(0x80020004L))
#define DISP_E_UNKNOWNNAME (static_cast<HRESULT>(0x80020006L))
#define DISP_E_BADVARTYPE (static_cast<HRESULT>(0x80020008L))
#define DISP_E_EXCEPTION (static_cast<HRESULT>(0x80020009L))
#define DISP_E_BADINDEX (static_cast<HRESULT>(0x8002000BL))
#define DISP_E_ARRAYISLOCKED (static_cast<HRESULT>(0x8002000DL))
