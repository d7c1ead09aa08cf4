// CFaxEvents: the sink of a fax server's queue events. It connects a fax
// server object of its own, asks it for the incoming and outgoing queue
// events, and turns each IFaxServerNotify call into one of six handlers,
// which do nothing here; the wait gives them their work.
#pragma once

#include <exception>

#include "platform/com/comdef.h"
#include "platform/fax_interfaces/faxcomex.h"

class CFaxEvents : public IFaxServerNotify {
 public:
  /// The cookie of a sink that is not advised.
  static constexpr DWORD kNotAdvised = 0xFEFEFEFE;

  CFaxEvents();
  /// Disconnects, and drops a handler's error that nobody raised.
  /// Not noexcept, so that a class that is a client as well may raise the
  /// error of its connection's Disconnect.
  virtual ~CFaxEvents() noexcept(false);
  CFaxEvents(const CFaxEvents&) = delete;
  CFaxEvents& operator=(const CFaxEvents&) = delete;

  /// IUnknown, IDispatch and IFaxServerNotify: the sink itself.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override;
  /// The sink lives exactly as long as the object that contains it: 1.
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  /// E_NOTIMPL.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) override;
  /// Calls the handler of the DISPID with the arguments in declaration
  /// order; S_OK for a DISPID without one. An error a handler raises does
  /// not cross the call: it is kept (HandlerFailed), the events are
  /// disconnected and the quit message ends the wait that dispatched it.
  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                 VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

  /// Creates the event source (FaxServer by CLSID), connects it to the local
  /// server, advises this sink and asks for the incoming and outgoing queue
  /// events. Does nothing once connected; raises COM errors.
  void ConnectServerEvents();
  /// Unadvises and releases the event source; harmless when not connected.
  void DisconnectServerEvents();

  virtual void OnIncomingJobAdded(IFaxServer* pFaxServer, BSTR bstrJobId);
  virtual void OnIncomingJobRemoved(IFaxServer* pFaxServer, BSTR bstrJobId);
  virtual void OnIncomingJobChanged(IFaxServer* pFaxServer, BSTR bstrJobId, IFaxJobStatus* pJobStatus);
  virtual void OnOutgoingJobAdded(IFaxServer* pFaxServer, BSTR bstrJobId);
  virtual void OnOutgoingJobRemoved(IFaxServer* pFaxServer, BSTR bstrJobId);
  virtual void OnOutgoingJobChanged(IFaxServer* pFaxServer, BSTR bstrJobId, IFaxJobStatus* pJobStatus);

  /// Whether a handler raised an error that is kept for the wait.
  bool HandlerFailed() const { return static_cast<bool>(m_pHandlerError); }
  /// Raises the kept error of a handler, if there is one, as it was raised.
  void RaiseHandlerError();

 protected:
  DWORD m_dwCookie;
  IFaxServerPtr m_sipNotifyServer;

 private:
  std::exception_ptr m_pHandlerError;
};
