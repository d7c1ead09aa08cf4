// Apartment initialisation and object creation.
#pragma once

#include "platform/com/class_registry.h"
#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "platform/com/unknwn.h"

#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_REMOTE_SERVER 0x10
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

#define COINIT_MULTITHREADED 0x0
#define COINIT_APARTMENTTHREADED 0x2

/// Initialises the calling thread as a single-threaded apartment. Counted per
/// thread: S_OK for the first call, S_FALSE for each further one; each needs
/// its CoUninitialize. pvReserved must be nullptr (E_INVALIDARG).
HRESULT WINAPI CoInitialize(LPVOID pvReserved);
/// As CoInitialize with a concurrency model; RPC_E_CHANGED_MODE when the
/// thread is already initialised with the other model.
HRESULT WINAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
/// Undoes one initialisation. The last one also drops the thread's error
/// information. Without initialisation it does nothing.
void WINAPI CoUninitialize();
/// The calling thread's initialisation count (0 when not initialised).
ULONG ComThreadInitCount();

/// Creates an object of a registered class and asks it for riid.
/// CO_E_NOTINITIALIZED on a thread without CoInitialize, REGDB_E_CLASSNOTREG
/// for an unregistered class, CLASS_E_NOAGGREGATION for pUnkOuter, E_INVALIDARG
/// for a context with no server kind, E_NOINTERFACE when the object lacks riid,
/// else the factory's failure. Every context is served in process.
HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid,
                         LPVOID* ppv);

/// Reads "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}"; CO_E_CLASSSTRING for any
/// other text (the class need not be registered).
HRESULT WINAPI CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid);
/// The class registered for a ProgID; CO_E_CLASSSTRING when there is none.
HRESULT WINAPI CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* pclsid);
/// Writes the braced form with its terminator; returns the characters written
/// including the terminator, or 0 when cchMax is too small (39 needed).
int WINAPI StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);

/// Puts an object into its running state. Objects of this layer run from
/// creation on, so S_OK for any object; E_INVALIDARG for nullptr.
HRESULT WINAPI OleRun(IUnknown* pUnknown);
