// The definitions behind fax_class_installation.h. They live apart from
// fax_class_installation.cc, whose start-up object only the program links,
// so that tests can register and unregister the classes themselves.
#include <new>

#include "platform/com/class_registry.h"
#include "platform/fax_proxies/fax_class_installation.h"
#include "platform/fax_proxies/fax_document_proxy.h"
#include "platform/fax_proxies/fax_server_proxy.h"

namespace {

template <class Client>
HRESULT MakeObject(IUnknown** ppUnk) {
  if (ppUnk == nullptr) return E_POINTER;
  Client* pClient = new (std::nothrow) Client;
  *ppUnk = pClient != nullptr ? pClient->GetUnknown() : nullptr;
  return pClient != nullptr ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

HRESULT FaxComExRegisterClasses() {
  HRESULT hr =
      ComRegisterClass(L"FaxComEx.FaxServer", CLSID_FaxServer, MakeObject<CFaxServerProxy>);
  if (FAILED(hr)) return hr;
  return ComRegisterClass(L"FaxComEx.FaxDocument", CLSID_FaxDocument,
                          MakeObject<CFaxDocumentProxy>);
}

HRESULT FaxComExUnregisterClasses() {
  HRESULT hrServer = ComUnregisterClass(CLSID_FaxServer);
  HRESULT hrDocument = ComUnregisterClass(CLSID_FaxDocument);
  return FAILED(hrServer) ? hrServer : hrDocument;
}
