/*
 * Keeps a process-wide table from CLSID, and optionally ProgID, to the factory that makes the
 * object. The public functions check their arguments, lock the table's mutex and then search the
 * list from the start. The Find helpers take no lock themselves and return pointers into the
 * vector, so a result is good only while the caller holds the mutex and adds or erases nothing. A
 * ProgID leads to a factory in two steps: ComFindProgId gives the CLSID, and ComFindClass gives
 * the factory.
 */
#include "platform/com/class_registry.h"

#include <cwctype>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct RegisteredClass {
  CLSID clsid;
  std::wstring strProgId;  // empty: reachable by CLSID only
  ComClassFactory factory;
};

struct ClassTable {
  std::mutex mutex;
  std::vector<RegisteredClass> classes;
};

// Built on first use, so classes may register from static initialisers.
ClassTable& Table() {
  // Allocated and never deleted, so code running in static destructors can still use the table.
  static ClassTable* s_pTable = new ClassTable;
  return *s_pTable;
}

bool SameProgId(const std::wstring& a, LPCWSTR b) {
  size_t i = 0;
  for (; i < a.size(); ++i) {
    // The terminator check comes first and ends the loop, so b isn't read past its end.
    if (b[i] == L'\0' || std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  // "Fax" against L"FaxServer" matches three characters and then fails here, because b goes on.
  return b[i] == L'\0';
}

RegisteredClass* FindByClsid(ClassTable& table, REFCLSID clsid) {
  for (RegisteredClass& registered : table.classes)
    if (IsEqualCLSID(registered.clsid, clsid)) return &registered;
  return nullptr;
}

RegisteredClass* FindByProgId(ClassTable& table, LPCWSTR pszProgId) {
  for (RegisteredClass& registered : table.classes)
    if (!registered.strProgId.empty() && SameProgId(registered.strProgId, pszProgId)) return &registered;
  return nullptr;
}

}  // namespace

HRESULT ComRegisterClass(LPCWSTR pszProgId, REFCLSID clsid, ComClassFactory factory) {
  if (!factory) return E_INVALIDARG;
  ClassTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  if (pszProgId != nullptr && pszProgId[0] != L'\0') {
    // Taking the name from its present owner keeps a ProgID unique. That class stays registered by
    // CLSID. pOwner isn't used after this, as push_back below may move the elements.
    if (RegisteredClass* pOwner = FindByProgId(table, pszProgId)) pOwner->strProgId.clear();
  }
  RegisteredClass* pRegistered = FindByClsid(table, clsid);
  if (pRegistered == nullptr) {
    table.classes.push_back({clsid, std::wstring(), ComClassFactory()});
    pRegistered = &table.classes.back();
  }
  // Registering a known class again without a ProgID drops the one it had.
  pRegistered->strProgId = pszProgId != nullptr ? pszProgId : L"";
  pRegistered->factory = std::move(factory);
  return S_OK;
}

HRESULT ComUnregisterClass(REFCLSID clsid) {
  ClassTable& table = Table();
  // Locals are destroyed in reverse order, so this must stay declared before the lock. Destroying
  // a factory may run code of its captured objects, which could call back in here and block on the
  // mutex.
  ComClassFactory factory;  // destroyed after the lock is dropped
  std::lock_guard<std::mutex> lock(table.mutex);
  for (auto it = table.classes.begin(); it != table.classes.end(); ++it) {
    if (IsEqualCLSID(it->clsid, clsid)) {
      factory = std::move(it->factory);
      table.classes.erase(it);
      return S_OK;
    }
  }
  return REGDB_E_CLASSNOTREG;
}

HRESULT ComUnregisterProgId(LPCWSTR pszProgId) {
  if (pszProgId == nullptr || pszProgId[0] == L'\0') return CO_E_CLASSSTRING;
  ClassTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  RegisteredClass* pRegistered = FindByProgId(table, pszProgId);
  if (pRegistered == nullptr) return CO_E_CLASSSTRING;
  pRegistered->strProgId.clear();
  return S_OK;
}

HRESULT ComFindClass(REFCLSID clsid, ComClassFactory* pFactory) {
  if (pFactory == nullptr) return E_INVALIDARG;
  ClassTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  // The factory is copied out under the lock, so the caller can run it unlocked, even if the class
  // is unregistered meanwhile.
  RegisteredClass* pRegistered = FindByClsid(table, clsid);
  if (pRegistered == nullptr) return REGDB_E_CLASSNOTREG;
  *pFactory = pRegistered->factory;
  return S_OK;
}

HRESULT ComFindProgId(LPCWSTR pszProgId, CLSID* pclsid) {
  if (pclsid == nullptr) return E_INVALIDARG;
  if (pszProgId == nullptr || pszProgId[0] == L'\0') return CO_E_CLASSSTRING;
  ClassTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  RegisteredClass* pRegistered = FindByProgId(table, pszProgId);
  if (pRegistered == nullptr) return CO_E_CLASSSTRING;
  *pclsid = pRegistered->clsid;
  return S_OK;
}
