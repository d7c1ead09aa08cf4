/*
 * Puts the fake's two class factories into the COM class registry and takes them out again. The
 * constructor notes for each class what was registered before it overwrites the entry, and the
 * destructor plays those notes back in reverse order.
 */
#include "platform/fake/fake_fax_registration.h"

CFakeFaxRegistration::CFakeFaxRegistration(CFakeFaxService& fake, bool bServer, bool bDocument) {
  CFakeFaxService* pFake = &fake;
  if (bServer)
    Register(m_server, L"FaxComEx.FaxServer", CLSID_FaxServer,
             [pFake](IUnknown** ppUnk) { return pFake->CreateServer(ppUnk); });
  if (bDocument)
    Register(m_document, L"FaxComEx.FaxDocument", CLSID_FaxDocument,
             [pFake](IUnknown** ppUnk) { return pFake->CreateDocument(ppUnk); });
}

CFakeFaxRegistration::~CFakeFaxRegistration() {
  Restore(m_document);
  Restore(m_server);
}

void CFakeFaxRegistration::Register(Saved& saved, const wchar_t* pszProgId, REFCLSID clsid,
                                    ComClassFactory factory) {
  saved.pszProgId = pszProgId;
  saved.clsid = clsid;
  CLSID clsidOfProgId{};
  // Both lookups must come before ComRegisterClass, after which they would find the fake itself.
  saved.bHadProgId =
      SUCCEEDED(ComFindProgId(pszProgId, &clsidOfProgId)) && IsEqualCLSID(clsidOfProgId, clsid);
  if (FAILED(ComFindClass(clsid, &saved.previous))) saved.previous = nullptr;
  saved.bRegistered = SUCCEEDED(ComRegisterClass(pszProgId, clsid, std::move(factory)));
}

void CFakeFaxRegistration::Restore(const Saved& saved) {
  if (!saved.bRegistered) return;
  if (saved.previous) {
    // A class that was known by CLSID alone goes back without a ProgID, and the name added for the
    // fake is then removed.
    ComRegisterClass(saved.bHadProgId ? saved.pszProgId : nullptr, saved.clsid, saved.previous);
    if (!saved.bHadProgId) ComUnregisterProgId(saved.pszProgId);
  } else {
    ComUnregisterClass(saved.clsid);
  }
}
