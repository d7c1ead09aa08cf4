// Error information: the description an object leaves for the caller of a
// failed call, kept per thread until the caller takes it.
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/unknwn.h"

struct IErrorInfo : IUnknown {
  /// The IID of the interface that raised the error.
  virtual HRESULT STDMETHODCALLTYPE GetGUID(GUID* pGUID) = 0;
  /// Each text getter gives a new BSTR (caller frees), nullptr when unset.
  virtual HRESULT STDMETHODCALLTYPE GetSource(BSTR* pBstrSource) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDescription(BSTR* pBstrDescription) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* pBstrHelpFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* pdwHelpContext) = 0;

 protected:
  ~IErrorInfo() = default;
};
DECLARE_INTERFACE_UUID(IErrorInfo, "1cf2b120-547d-101b-8e65-08002b2bd119")
inline constexpr IID IID_IErrorInfo = GuidFromLiteral("1cf2b120-547d-101b-8e65-08002b2bd119");

struct ICreateErrorInfo : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetGUID(REFGUID rguid) = 0;
  /// The texts are copied; nullptr clears.
  virtual HRESULT STDMETHODCALLTYPE SetSource(LPOLESTR szSource) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDescription(LPOLESTR szDescription) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetHelpFile(LPOLESTR szHelpFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD dwHelpContext) = 0;

 protected:
  ~ICreateErrorInfo() = default;
};
DECLARE_INTERFACE_UUID(ICreateErrorInfo, "22f03340-547d-101b-8e65-08002b2bd119")
inline constexpr IID IID_ICreateErrorInfo = GuidFromLiteral("22f03340-547d-101b-8e65-08002b2bd119");

struct ISupportErrorInfo : IUnknown {
  /// S_OK when the object's methods of interface riid leave error
  /// information on failure, S_FALSE otherwise.
  virtual HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) = 0;

 protected:
  ~ISupportErrorInfo() = default;
};
DECLARE_INTERFACE_UUID(ISupportErrorInfo, "df0b3d60-548f-101b-8e65-08002b2bd119")
inline constexpr IID IID_ISupportErrorInfo = GuidFromLiteral("df0b3d60-548f-101b-8e65-08002b2bd119");

/// A new, empty error object that answers ICreateErrorInfo and IErrorInfo.
HRESULT WINAPI CreateErrorInfo(ICreateErrorInfo** pperrinfo);
/// Makes perrinfo (AddRef'd; nullptr allowed) the thread's current error
/// information, releasing the previous one. dwReserved must be 0.
HRESULT WINAPI SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo);
/// Takes the thread's current error information: *pperrinfo gets it (the
/// reference passes to the caller) and the thread has none afterwards.
/// S_FALSE with *pperrinfo null when there is none.
HRESULT WINAPI GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo);

/// Sets the thread's error information from the given texts (either may be
/// nullptr) and returns hr, for the objects of this layer that fail a call:
///   return ComReportError(__uuidof(IFaxServer), L"FaxComEx.FaxServer", pszText, hr);
HRESULT ComReportError(REFGUID guid, LPCOLESTR pszSource, LPCOLESTR pszDescription, HRESULT hr);
