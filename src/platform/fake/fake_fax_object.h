// CFakeFaxObject: what every fake fax object shares: the COM object of the
// object model (CComAutomationObjectBase), error information that a test can
// deny, and the way each member consults the behaviour table before it does
// its work.
#pragma once

#include <algorithm>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/com/dispatch_object_base.h"
#include "platform/fake/fake_fax_service.h"
#include "platform/fake/fake_fax_session.h"

/// The value of an integer variant (VT_I1 to VT_UI8, VT_INT, VT_UINT);
/// false for any other type.
bool FakeFaxIndexOf(const VARIANT& v, LONGLONG* pllIndex);

/// Writes the bytes of an image to a file, as CopyTiff does; the HRESULT of
/// the file error on failure.
HRESULT WriteFakeFaxImage(const std::wstring& strPath, const std::string& strImage);

/// The value of a job or message ID as the fax service reads one: 1 to 16
/// hexadecimal digits in either case; false for a text that is no ID.
bool ParseFakeFaxId(std::wstring_view text, ULONGLONG* pnId);
/// True when a lookup for text finds the item with the ID strId: the same
/// number (so "0201CA8D1446CEF0" finds 201ca8d1446cef0), or for IDs a test
/// made up that are no number, the same text.
bool IsFakeFaxId(const std::wstring& strId, std::wstring_view text);

/// The item of a folder that a lookup for id finds, or nullptr.
template <class T>
T* FindFakeFaxItem(std::list<T>& folder, std::wstring_view id) {
  auto it = std::find_if(folder.begin(), folder.end(),
                         [&](const T& item) { return IsFakeFaxId(item.Id, id); });
  return it != folder.end() ? &*it : nullptr;
}

/// Why GetJob or GetMessage of folderName ("Outbox") found nothing for text,
/// in the fax service's words: queues name the ID as asked, archives as
/// stored.
std::wstring FakeFaxNotFoundText(std::wstring_view folderName, bool bQueue,
                                 std::wstring_view text);

/// Takes the item with that Id out of its folder; false when there is none.
template <class T>
bool RemoveFakeFaxItem(std::list<T>& folder, std::wstring_view id) {
  auto it =
      std::find_if(folder.begin(), folder.end(), [&](const T& item) { return item.Id == id; });
  if (it == folder.end()) return false;
  folder.erase(it);
  return true;
}

/// Derived implements Interface and names it in a member
///   static constexpr std::string_view kInterface = "IFaxServer";
/// Its members call the helpers below with their raw names ("get_Pages",
/// "Cancel"), which log the call under "IFaxServer.Cancel" and apply the
/// programmed result.
template <class Derived, class Interface, class... Others>
class CFakeFaxObject : public CComAutomationObjectBase<Derived, Interface, Others...>,
                       public CFakeFaxSessionBinding {
 protected:
  CFakeFaxObject(CFakeFaxService* pService, std::wstring strId)
      : m_pService(pService), m_strId(std::move(strId)) {
    m_pService->AddLiveObject();
  }
  ~CFakeFaxObject() override { m_pService->RemoveLiveObject(); }

  /// Unless a test denied it for this interface (DenyErrorInfo).
  bool LeavesErrorInfo() override {
    return m_pService->Behaviour().SupportsErrorInfo(Derived::kInterface);
  }

  /// Logs the call of member for id and decides how it ends. An object of a
  /// session that is over fails, as the fax proxies fail before the
  /// service (and its faults) hear of the call.
  CFakeFaxDecision BeginFor(std::string_view member, std::wstring_view id,
                            std::wstring argument = {}) {
    std::string strCall(Derived::kInterface);
    strCall += '.';
    strCall += member;
    if (SessionClosed()) {
      m_pService->Behaviour().Record(strCall, id, std::move(argument));
      CFakeFaxDecision decision;
      decision.eOutcome = CFakeFaxDecision::kFail;
      decision.hr = RPC_S_SERVER_UNAVAILABLE_HR;
      decision.bErrorInfo = true;
      decision.strDescription = kFakeFaxSessionClosed;
      return decision;
    }
    return m_pService->Behaviour().Begin(strCall, id, std::move(argument));
  }
  /// Logs a call that ends before the behaviour table has its say.
  void Log(std::string_view member, std::wstring argument = {}) {
    std::string strCall(Derived::kInterface);
    strCall += '.';
    strCall += member;
    m_pService->Behaviour().Record(strCall, m_strId, std::move(argument));
  }
  /// The same for a member of another interface of the object.
  CFakeFaxDecision BeginCall(std::string_view call, std::wstring argument = {}) {
    return m_pService->Behaviour().Begin(call, m_strId, std::move(argument));
  }
  CFakeFaxDecision Begin(std::string_view member, std::wstring argument = {}) {
    return BeginFor(member, m_strId, std::move(argument));
  }

  /// A programmed failure, with or without error information.
  HRESULT Failure(const CFakeFaxDecision& decision) {
    if (decision.bErrorInfo)
      return ComReportError(__uuidof(Interface), L"FaxComEx", decision.strDescription.c_str(),
                            decision.hr);
    return Error(decision.hr);
  }
  /// A failure of the fake's own (not found, not connected): no error
  /// information, and none left over from an earlier call.
  static HRESULT Error(HRESULT hr) {
    SetErrorInfo(0, nullptr);
    return hr;
  }
  /// A failure of the fake's own with the description the fax service gives
  /// for it.
  static HRESULT Error(HRESULT hr, const std::wstring& strDescription) {
    return ComReportError(__uuidof(Interface), L"FaxComEx", strDescription.c_str(), hr);
  }

  template <class T>
  HRESULT GetValue(std::string_view member, T* p, T value) {
    if (p == nullptr) return E_POINTER;
    CFakeFaxDecision decision = Begin(member);
    if (decision.Failed()) return Failure(decision);
    *p = decision.Normal() ? value : T{};
    return decision.Success();
  }
  /// For enumeration properties held as LONG.
  template <class TEnum>
  HRESULT GetEnum(std::string_view member, TEnum* p, LONG value) {
    return GetValue(member, p, static_cast<TEnum>(value));
  }
  HRESULT GetText(std::string_view member, BSTR* p, const std::wstring& value) {
    if (p == nullptr) return E_POINTER;
    *p = nullptr;
    CFakeFaxDecision decision = Begin(member);
    if (decision.Failed()) return Failure(decision);
    if (!decision.Normal()) return decision.Success();
    *p = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
    if (*p == nullptr) return Error(E_OUTOFMEMORY);
    return decision.Success();
  }
  /// A property of an interface's list, by its type: a text, an enumeration
  /// (kept as LONG) or a plain value.
  template <class T, class S>
  HRESULT GetProperty(std::string_view member, T* p, const S& stored) {
    // The service has no end time to give before a transmission has ended.
    if constexpr (std::is_same_v<T, DATE>)
      if (member == "get_TransmissionEnd" && stored == 0 && p != nullptr) {
        CFakeFaxDecision decision = Begin(member);
        if (decision.Failed()) return Failure(decision);
        *p = 0;
        return decision.Normal() ? Error(E_INVALIDARG, L"The transmission of " + m_strId + L" has not ended")
                                 : decision.Success();
      }
    if constexpr (std::is_same_v<T, BSTR>)
      return GetText(member, p, stored);
    else if constexpr (std::is_enum_v<T>)
      return GetEnum(member, p, stored);
    else
      return GetValue(member, p, stored);
  }
  template <class T, class S>
  HRESULT PutProperty(std::string_view member, T value, S& stored) {
    if constexpr (std::is_same_v<T, BSTR>)
      return PutText(member, value, stored);
    else if constexpr (std::is_enum_v<T>)
      return PutEnum(member, value, stored);
    else
      return PutValue(member, value, stored);
  }
  /// make(I** pp) gives the object (or fails, or finds none); it is not
  /// called when a rule decided the call. id keys rules for lookups. The
  /// object belongs to this object's session.
  template <class I, class F>
  HRESULT GetInterfaceFor(std::string_view member, std::wstring_view id, std::wstring argument,
                          I** pp, F make) {
    if (pp == nullptr) return E_POINTER;
    *pp = nullptr;
    CFakeFaxDecision decision = BeginFor(member, id, std::move(argument));
    if (decision.Failed()) return Failure(decision);
    if (!decision.Normal()) return decision.Success();
    HRESULT hr = make(pp);
    if (FAILED(hr)) return hr;
    BindFakeFaxSession(*pp, m_pSession);
    return decision.Success();
  }
  template <class I, class F>
  HRESULT GetInterface(std::string_view member, I** pp, F make) {
    return GetInterfaceFor(member, m_strId, {}, pp, make);
  }
  /// A getter whose object is made anew, from args, on every call.
  template <class Object, class I, class... Args>
  HRESULT GetNew(std::string_view member, I** pp, Args&&... args) {
    return GetInterface(member, pp, [&](I** ppObject) {
      *ppObject = new Object(std::forward<Args>(args)...);
      return S_OK;
    });
  }
  template <class T>
  HRESULT PutValue(std::string_view member, T value, T& target) {
    CFakeFaxDecision decision = Begin(member, std::to_wstring(static_cast<long long>(value)));
    if (decision.Failed()) return Failure(decision);
    if (decision.Normal()) target = value;
    return decision.Success();
  }
  template <class TEnum>
  HRESULT PutEnum(std::string_view member, TEnum value, LONG& target) {
    LONG lValue = static_cast<LONG>(value);
    return PutValue(member, lValue, target);
  }
  HRESULT PutText(std::string_view member, BSTR value, std::wstring& target) {
    std::wstring strValue = Text(value);
    CFakeFaxDecision decision = Begin(member, strValue);
    if (decision.Failed()) return Failure(decision);
    if (decision.Normal()) target = std::move(strValue);
    return decision.Success();
  }
  /// work() does what the method does and gives its HRESULT; it is not
  /// called when a rule decided the call.
  template <class F>
  HRESULT Method(std::string_view member, std::wstring argument, F work) {
    CFakeFaxDecision decision = Begin(member, std::move(argument));
    if (decision.Failed()) return Failure(decision);
    if (!decision.Normal()) return decision.Success();
    HRESULT hr = work();
    if (FAILED(hr)) return hr;
    return decision.Success();
  }

  /// Item of a collection: vIndex is a 1-based position in any integer
  /// variant type within the range of LONG; rules know the item by the
  /// position's decimal text. A position outside the collection fails with
  /// the description missing(position, count) gives.
  template <class I, class T, class F>
  HRESULT GetItemOf(const std::vector<T>& items, const VARIANT& vIndex, I** pp, F make,
                    std::wstring (*missing)(LONG lIndex, size_t nCount)) {
    LONGLONG llIndex = 0;
    bool bInteger =
        FakeFaxIndexOf(vIndex, &llIndex) && llIndex >= INT32_MIN && llIndex <= INT32_MAX;
    std::wstring strIndex = bInteger ? std::to_wstring(llIndex) : std::wstring();
    if (!bInteger) {
      // The fax proxies refuse it before the service hears of it.
      Log("get_Item");
      return Error(E_INVALIDARG, L"The index of an item must be an integer.");
    }
    return GetInterfaceFor("get_Item", strIndex, strIndex, pp, [&](I** ppItem) {
      if (llIndex < 1 || static_cast<ULONGLONG>(llIndex) > items.size())
        return Error(E_INVALIDARG, missing(static_cast<LONG>(llIndex), items.size()));
      *ppItem = make(items[static_cast<size_t>(llIndex - 1)], static_cast<LONG>(llIndex));
      return S_OK;
    });
  }

  /// GetJobs or GetMessages: a new Copy (job collection or message iterator)
  /// of folder as the call finds it. An argument that is not valid (only a
  /// prefetch size can be) fails with E_INVALIDARG, after the behaviour
  /// table had its say.
  template <class Copy, class I, class T>
  HRESULT GetFolderCopy(std::string_view member, std::wstring argument, const std::list<T>& folder,
                        I** pp, bool bValidArgument = true) {
    return GetInterfaceFor(member, m_strId, std::move(argument), pp, [&](I** ppCopy) {
      if (!bValidArgument) return Error(E_INVALIDARG, L"the prefetch size must be at least 1");
      *ppCopy = new Copy(m_pService, folder);
      return S_OK;
    });
  }
  /// GetJob or GetMessage: a new Item for the entry of folder (named
  /// folderName) with the ID bstrId, by which rules know the lookup.
  template <class Item, class I, class T>
  HRESULT GetFolderItem(std::string_view member, std::list<T>& folder,
                        std::wstring_view folderName, BSTR bstrId, I** pp) {
    std::wstring strId = Text(bstrId);
    return GetInterfaceFor(member, strId, strId, pp, [&](I** ppItem) {
      const T* pData = FindFakeFaxItem(folder, strId);
      if (pData == nullptr)
        return Error(FAX_E_MESSAGE_NOT_FOUND,
                     FakeFaxNotFoundText(folderName, member == "GetJob", strId));
      *ppItem = new Item(m_pService, *pData);
      return S_OK;
    });
  }
  /// Cancel or Delete: takes this object's entry out of folder. Once it is
  /// gone, it fails with FAX_E_MESSAGE_NOT_FOUND and notFound followed by the
  /// ID ("The Outbox holds no job ").
  template <class T>
  HRESULT RemoveFromFolder(std::string_view member, std::list<T>& folder,
                           std::wstring_view notFound) {
    return Method(member, {}, [&] {
      if (RemoveFakeFaxItem(folder, m_strId)) return S_OK;
      return Error(FAX_E_MESSAGE_NOT_FOUND, std::wstring(notFound) + m_strId);
    });
  }
  /// CopyTiff: writes strImage to the file bstrTiffPath.
  HRESULT WriteImage(BSTR bstrTiffPath, const std::string& strImage) {
    std::wstring strPath = Text(bstrTiffPath);
    return Method("CopyTiff", strPath, [&] { return WriteFakeFaxImage(strPath, strImage); });
  }

  /// A BSTR argument as text. Read up to its terminator rather than by its
  /// length prefix, so that a plain wide literal passed by mistake does not
  /// make the fake read outside it.
  static std::wstring Text(BSTR bstr) { return bstr != nullptr ? std::wstring(bstr) : L""; }

  CFakeFaxService* m_pService;
  /// The ID rules and the call log know this object by; empty for none.
  std::wstring m_strId;
};
