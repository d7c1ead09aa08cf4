// The installation step of the program on Windows: the fax classes the
// system registers under "FaxComEx.FaxServer" and "FaxComEx.FaxDocument"
// are registered once more in this process, with class objects that make
// late-bound objects over the system's. So the program creates them as it
// always does (CLSIDFromProgID, CoCreateInstance, CLSID_FaxServer) and gets
// the project's fax interfaces. Without a fax service there is nothing to
// wrap and nothing is registered: the program's own creation then fails as
// the system says. Linked into zentar.exe only.
#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <vector>

#include "platform/windows_build/late_bound_fax_objects.h"

namespace {

// Makes objects of the system's class and wraps them as Interface.
template <class Interface>
class CLateBoundClassFactory final : public IClassFactory {
 public:
  /// Takes a reference of its own to pRealFactory.
  explicit CLateBoundClassFactory(IClassFactory* pRealFactory) : m_pReal(pRealFactory) { m_pReal->AddRef(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) return E_NOINTERFACE;
    AddRef();
    *ppv = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_cRef; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG cRef = --m_cRef;
    if (cRef == 0) delete this;
    return cRef;
  }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;
    IDispatch* pReal = nullptr;
    HRESULT hr = m_pReal->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&pReal));
    if (FAILED(hr)) return hr;
    // A class that runs as a local server is asked to run, as the platform's
    // creation of a fax object does.
    OleRun(pReal);
    Interface* pObject = new typename LateBoundClassOf<Interface>::type(pReal);
    pReal->Release();
    hr = pObject->QueryInterface(riid, ppv);
    pObject->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) override { return m_pReal->LockServer(fLock); }

 private:
  ~CLateBoundClassFactory() { m_pReal->Release(); }

  IClassFactory* m_pReal;
  std::atomic<ULONG> m_cRef{1};
};

class CFaxClassInstallation {
 public:
  CFaxClassInstallation() {
    // The program initialises COM itself before it creates a fax object; the
    // class objects need an apartment before that, and keep this one.
    m_hrInit = CoInitialize(nullptr);
    if (FAILED(m_hrInit)) return;
    Install<IFaxServer>(L"FaxComEx.FaxServer", CLSID_FaxServer);
    Install<IFaxDocument>(L"FaxComEx.FaxDocument", CLSID_FaxDocument);
  }
  ~CFaxClassInstallation() {
    for (DWORD dwCookie : m_cookies) CoRevokeClassObject(dwCookie);
    if (SUCCEEDED(m_hrInit)) CoUninitialize();
  }

 private:
  // Under the ProgID's class and, when it is another, under the class the
  // program names by CLSID.
  template <class Interface>
  void Install(LPCOLESTR pszProgId, REFCLSID rclsidModel) {
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(pszProgId, &clsid))) return;
    IClassFactory* pRealFactory = nullptr;
    if (FAILED(CoGetClassObject(clsid, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                                reinterpret_cast<void**>(&pRealFactory))))
      return;
    IClassFactory* pFactory = new CLateBoundClassFactory<Interface>(pRealFactory);
    pRealFactory->Release();
    Register(clsid, pFactory);
    if (!IsEqualCLSID(clsid, rclsidModel)) Register(rclsidModel, pFactory);
    pFactory->Release();
  }
  void Register(REFCLSID rclsid, IClassFactory* pFactory) {
    DWORD dwCookie = 0;
    if (SUCCEEDED(CoRegisterClassObject(rclsid, pFactory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &dwCookie)))
      m_cookies.push_back(dwCookie);
  }

  HRESULT m_hrInit = E_FAIL;
  std::vector<DWORD> m_cookies;
};

const CFaxClassInstallation g_installation;

}  // namespace
