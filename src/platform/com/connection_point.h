// Connection points: how a client hands an event sink to an event source.
#pragma once

#include <mutex>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/unknwn.h"

/// Enumerators are not served by this layer; the types stay incomplete.
struct IEnumConnectionPoints;
struct IEnumConnections;
struct IConnectionPointContainer;

struct IConnectionPoint : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* pIID) = 0;
  /// AddRef'd.
  virtual HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** ppCPC) = 0;
  /// *pdwCookie names the connection for Unadvise.
  virtual HRESULT STDMETHODCALLTYPE Advise(IUnknown* pUnkSink, DWORD* pdwCookie) = 0;
  /// CONNECT_E_NOCONNECTION for a cookie that names no connection.
  virtual HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwCookie) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** ppEnum) = 0;

 protected:
  ~IConnectionPoint() = default;
};
DECLARE_INTERFACE_UUID(IConnectionPoint, "b196b286-bab4-101a-b69c-00aa00341d07")
inline constexpr IID IID_IConnectionPoint = GuidFromLiteral("b196b286-bab4-101a-b69c-00aa00341d07");

struct IConnectionPointContainer : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** ppEnum) = 0;
  /// AddRef'd; CONNECT_E_NOCONNECTION when the object fires no such events.
  virtual HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) = 0;

 protected:
  ~IConnectionPointContainer() = default;
};
DECLARE_INTERFACE_UUID(IConnectionPointContainer, "b196b284-bab4-101a-b69c-00aa00341d07")
inline constexpr IID IID_IConnectionPointContainer =
    GuidFromLiteral("b196b284-bab4-101a-b69c-00aa00341d07");

/// A connection point for a dispatch event interface, for event sources of
/// this layer. The container owns it (it lives no longer than the container,
/// to which it keeps a plain pointer) and fires events through FireInvoke.
/// Advise takes sinks that answer the event IID or IDispatch. Cookies count
/// from 1 and are never reused. Create with new; one reference, the container's.
class CComConnectionPoint final : public CComObjectBase<CComConnectionPoint, IConnectionPoint> {
 public:
  CComConnectionPoint(IConnectionPointContainer* pContainer, REFIID riidEvents);

  HRESULT GetConnectionInterface(IID* pIID) override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override;
  HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
  HRESULT Unadvise(DWORD dwCookie) override;
  /// E_NOTIMPL.
  HRESULT EnumConnections(IEnumConnections** ppEnum) override;

  /// Calls Invoke(dispid, DISPATCH_METHOD, pParams) on every sink advised
  /// when the call starts; a sink may Unadvise (or Advise) from inside its
  /// Invoke. Returns the first failing HRESULT of a sink, else S_OK.
  HRESULT FireInvoke(DISPID dispid, DISPPARAMS* pParams);
  /// Connections now advised.
  size_t GetConnectionCount() const;
  /// Releases every sink (when the source goes away).
  void UnadviseAll();

 private:
  ~CComConnectionPoint() override;

  struct Connection {
    DWORD dwCookie;
    IDispatch* pSink;
  };

  IConnectionPointContainer* m_pContainer;
  IID m_iidEvents;
  mutable std::mutex m_mutex;
  std::vector<Connection> m_connections;
  DWORD m_dwNextCookie = 1;
};
