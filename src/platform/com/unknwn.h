// IUnknown, and CComObjectBase, which implements it for the layer's objects.
#pragma once

#include <atomic>
#include <tuple>
#include <type_traits>

#include "platform/com/guid.h"
#include "platform/com/hresult.h"

#define STDMETHOD(method) virtual HRESULT STDMETHODCALLTYPE method
#define STDMETHOD_(type, method) virtual type STDMETHODCALLTYPE method
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE

struct IUnknown {
  /// *ppvObject gets an AddRef'd pointer to the interface riid, or nullptr
  /// with E_NOINTERFACE; ppvObject null gives E_POINTER.
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;

 protected:
  /// Objects end through Release, never through delete on an interface.
  ~IUnknown() = default;
};
DECLARE_INTERFACE_UUID(IUnknown, "00000000-0000-0000-c000-000000000046")
inline constexpr IID IID_IUnknown = GuidFromLiteral("00000000-0000-0000-c000-000000000046");

struct IDispatch;

namespace com_detail {
inline constexpr IID kIidDispatch = GuidFromLiteral("00020400-0000-0000-c000-000000000046");
}  // namespace com_detail

/// Reference counting and QueryInterface for a class Derived that implements
/// the interfaces Interfaces (the first one gives the object's identity):
///   class CFakeFoo : public CComObjectBase<CFakeFoo, IFoo, ISupportErrorInfo> { ... };
/// QueryInterface answers IUnknown, each of Interfaces, and IDispatch when one
/// of them is a dispatch interface. Derived may answer further interfaces
/// (other base interfaces, tear-offs) with a member
///   bool QueryOtherInterface(REFIID riid, void** ppv);
/// returning true with an AddRef'd *ppv. A new object holds one reference,
/// owned by its creator; the last Release deletes it. Counting is atomic, so
/// references may be dropped on any thread.
template <class Derived, class... Interfaces>
class CComObjectBase : public Interfaces... {
  static_assert(sizeof...(Interfaces) > 0, "CComObjectBase needs at least one interface");
  using FirstInterface = std::tuple_element_t<0, std::tuple<Interfaces...>>;

 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IUnknown)) {
      IUnknown* pUnk = GetUnknown();
      pUnk->AddRef();
      *ppv = pUnk;
      return S_OK;
    }
    if ((TryInterface<Interfaces>(riid, ppv) || ...)) return S_OK;
    if (IsEqualIID(riid, com_detail::kIidDispatch) && (TryDispatch<Interfaces>(ppv) || ...)) return S_OK;
    if constexpr (requires(Derived& d) { d.QueryOtherInterface(riid, ppv); }) {
      if (static_cast<Derived*>(this)->QueryOtherInterface(riid, ppv)) return S_OK;
      *ppv = nullptr;
    }
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_cRef; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG cRef = --m_cRef;
    // The destructor is virtual, so Derived may keep its own private.
    if (cRef == 0) delete this;
    return cRef;
  }

  /// The object's identity, without a new reference.
  IUnknown* GetUnknown() { return static_cast<IUnknown*>(static_cast<FirstInterface*>(this)); }

 protected:
  CComObjectBase() = default;
  CComObjectBase(const CComObjectBase&) = delete;
  CComObjectBase& operator=(const CComObjectBase&) = delete;
  virtual ~CComObjectBase() = default;

 private:
  template <class I>
  bool TryInterface(REFIID riid, void** ppv) {
    if (!IsEqualIID(riid, __uuidof(I))) return false;
    I* p = static_cast<I*>(this);
    p->AddRef();
    *ppv = p;
    return true;
  }
  // IDispatch may be incomplete here; an interface that derives from it makes
  // it complete wherever the interface is.
  template <class I, class D = IDispatch>
  bool TryDispatch(void** ppv) {
    if constexpr (std::is_base_of_v<D, I>) {
      D* p = static_cast<D*>(static_cast<I*>(this));
      p->AddRef();
      *ppv = p;
      return true;
    } else {
      return false;
    }
  }

  std::atomic<ULONG> m_cRef{1};
};
