// CFakeFaxRegistration: makes "FaxComEx.FaxServer" and "FaxComEx.FaxDocument"
// the classes of a CFakeFaxService for as long as it lives, so that the
// program's own CoCreateInstance reaches the fake.
#pragma once

#include "platform/com/class_registry.h"
#include "platform/fake/fake_fax_service.h"

class CFakeFaxRegistration {
 public:
  /// Registers the classes asked for (ProgID and CLSID), replacing what was
  /// registered under them; that comes back on destruction.
  explicit CFakeFaxRegistration(CFakeFaxService& fake, bool bServer = true, bool bDocument = true);
  ~CFakeFaxRegistration();
  CFakeFaxRegistration(const CFakeFaxRegistration&) = delete;
  CFakeFaxRegistration& operator=(const CFakeFaxRegistration&) = delete;

 private:
  struct Saved {
    bool bRegistered = false;
    const wchar_t* pszProgId = nullptr;
    CLSID clsid{};
    ComClassFactory previous;
    bool bHadProgId = false;
  };
  void Register(Saved& saved, const wchar_t* pszProgId, REFCLSID clsid, ComClassFactory factory);
  static void Restore(const Saved& saved);

  Saved m_server;
  Saved m_document;
};
