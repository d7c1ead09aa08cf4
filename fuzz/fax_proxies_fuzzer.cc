// The fax object model's fax proxies against a fax service that answers
// from the input (hostile_service.h): the objects the program uses are
// called member by member, as the lists of the fax interfaces name them,
// on whatever objects the service handed out so far: queries, collections,
// iterations with their batches and snapshots, submissions as one batch,
// and the events it pushes, delivered through the message queue to a sink
// that calls back into the objects. Every answer the service gives must
// end as a result or an error of the call; nothing it sends may crash the
// program, hang it, leak an object or keep a descriptor open.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

#include "hostile_service.h"
#include "platform/com/dispatch_object_base.h"
#include "platform/fax_interfaces/faxcomex.h"
#include "platform/fax_proxies/fax_server_proxy.h"
#include "platform/win32/local_time.h"
#include "platform/win32/message_queue.h"
#include "support/date_and_time_format.h"

namespace {

// The interfaces, as the kinds of the objects the fuzzer holds.
enum class EKind {
#define FAX_INTERFACE(Interface, Class, Iid) k##Class,
#include "service_protocol/fax_members/fax_interfaces.def"
};

template <class I>
struct CKindOf;
#define FAX_INTERFACE(Interface, Class, Iid) \
  template <>                                \
  struct CKindOf<Interface> {                \
    static constexpr EKind kKind = EKind::k##Class; \
  };
#include "service_protocol/fax_members/fax_interfaces.def"

class CDriver;

// Every member of every interface as a call with arguments from the input;
// each table ends with a null entry, so that none is empty.
template <class I>
struct CMembers;
#define FAX_FUZZ_ARG(Type, name, ...) d.template Arg<Type>(#name)
#define FAX_INTERFACE(Interface, Class, Iid)                                  \
  template <>                                                                 \
  struct CMembers<Interface> {                                                \
    template <class D>                                                        \
    static constexpr void (*kAll[])(Interface*, D&) = {
#define FAX_INTERFACE_END(Interface) \
  nullptr                            \
  }                                  \
  ;                                  \
  };
#define FAX_PROPERTY(Interface, Name, Type, Access)                                               \
  [](Interface* p, D& d) {                                                                        \
    Type value{};                                                                                 \
    d.Took(p->get_##Name(&value), value);                                                         \
  },                                                                                              \
      FAX_WHEN_WRITABLE_##Access([](Interface* p, D& d) { d.Done(p->put_##Name(d.template Arg<Type>(#Name))); }, )
#define FAX_OBJECT(Interface, Name, Result, Form, ...)                                                          \
  [](Interface* p, D& d) {                                                                                      \
    Result result{};                                                                                            \
    HRESULT hr = p->FAX_RAW_NAME_##Form(Name)(FAX_EACH(FAX_FUZZ_ARG, __VA_ARGS__) __VA_OPT__(, ) & result);     \
    d.Took(hr, result);                                                                                         \
  },
#define FAX_METHOD(Interface, Name, ...) \
  [](Interface* p, D& d) { d.Done(p->raw_##Name(FAX_EACH(FAX_FUZZ_ARG, __VA_ARGS__))); },
#include "service_protocol/fax_members/fax_interfaces.def"

template <class I, class D>
size_t MemberCount() {
  return std::size(CMembers<I>::template kAll<D>) - 1;
}

CHostileService* g_pService = nullptr;
std::string g_strFiles;
size_t g_nFds = 0;

// The descriptors the fax proxies and their connections make: sockets,
// their polls and signals, and files the service passed (libFuzzer's own
// pipes and files come and go).
size_t OpenDescriptors() {
  size_t n = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    std::string strTarget = std::filesystem::read_symlink(entry.path(), error).string();
    if (strTarget.rfind("socket:", 0) == 0 || strTarget.rfind("anon_inode:", 0) == 0 ||
        strTarget.rfind("/memfd:", 0) == 0)
      ++n;
  }
  return n;
}

// An event sink that reads what an event brings, as the program's does, and
// may call into the objects while the event is delivered.
class CSink final : public CComDispatchObjectBase<CSink, IFaxServerNotify> {
 public:
  explicit CSink(CDriver& driver) : m_driver(driver) {}
  HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* pParams, VARIANT*, EXCEPINFO*, UINT*) override;

 private:
  CDriver& m_driver;
};

class CDriver {
 public:
  explicit CDriver(FuzzedDataProvider& in) : m_in(in), m_format(3084, nullptr) {}
  ~CDriver() {
    for (const CHeld& held : m_held) held.p->Release();
    if (m_pSink != nullptr) m_pSink->Release();
    FreeArguments();
  }

  void Run() {
    IUnknown* pServer = nullptr;
    if (CoCreateInstance(CLSID_FaxServer, nullptr, CLSCTX_ALL, __uuidof(IFaxServer),
                         reinterpret_cast<void**>(&pServer)) != S_OK)
      std::abort();
    Hold(EKind::kServer, pServer);
    static_cast<IFaxServer*>(pServer)->raw_Connect(nullptr);
    for (int nStep = 0; nStep < 96 && m_in.remaining_bytes() > 0; ++nStep) Step();
  }

  /// One step: a member of an object held, or a dispatch of the events, a
  /// new object, an advised sink or a release.
  void Step() {
    switch (m_in.ConsumeIntegralInRange<int>(0, 15)) {
      case 0: DeliverEvents(); return;
      case 1: NewObject(); return;
      case 2: Advise(); return;
      case 3:
        if (!m_held.empty()) {
          size_t n = m_in.ConsumeIntegralInRange<size_t>(0, m_held.size() - 1);
          IUnknown* p = m_held[n].p;
          m_held.erase(m_held.begin() + static_cast<ptrdiff_t>(n));
          p->Release();
        }
        return;
      default: break;
    }
    if (m_held.empty()) return;
    CHeld held = m_held[m_in.ConsumeIntegralInRange<size_t>(0, m_held.size() - 1)];
    // The object stays while its member runs, whatever a sink releases meanwhile.
    held.p->AddRef();
    switch (held.eKind) {
#define FAX_INTERFACE(Interface, Class, Iid) \
  case EKind::k##Class:                      \
    Call(static_cast<Interface*>(held.p));   \
    break;
#include "service_protocol/fax_members/fax_interfaces.def"
    }
    held.p->Release();
    FreeArguments();
  }

  template <class I>
  void Call(I* p) {
    size_t nCount = MemberCount<I, CDriver>();
    if (nCount == 0) return;
    CMembers<I>::template kAll<CDriver>[m_in.ConsumeIntegralInRange<size_t>(0, nCount - 1)](p, *this);
  }

  /// An argument of a member, by its type and name.
  template <class T>
  T Arg(const char* pszName) {
    if constexpr (std::is_same_v<T, BSTR>) {
      std::wstring str;
      std::string strName = pszName;
      if (m_in.ConsumeIntegralInRange<int>(0, 7) == 0) return nullptr;
      if (strName == "bstrTiffPath") {
        // Copies go into the fuzzer's own directory, never elsewhere.
        str = m_in.ConsumeBool() ? Wide(g_strFiles + "/copy.tif") : Wide(g_strFiles + "/no/such/dir/copy.tif");
      } else if (strName == "Body") {
        static const char* const kBodies[] = {"/body.tif", "/missing.tif", "", "/.", "/faxsvc.sock"};
        str = Wide(g_strFiles + kBodies[m_in.ConsumeIntegralInRange<size_t>(0, std::size(kBodies) - 1)]);
      } else {
        str = Wide(m_in.ConsumeRandomLengthString(12));
      }
      BSTR bstr = SysAllocStringLen(str.data(), static_cast<UINT>(str.size()));
      m_arguments.push_back(bstr);
      return bstr;
    } else if constexpr (std::is_same_v<T, VARIANT>) {
      VARIANT v;
      VariantInit(&v);
      switch (m_in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: v.vt = VT_I4; v.lVal = m_in.ConsumeIntegralInRange<LONG>(-1, 4); break;
        case 1: v.vt = VT_I4; v.lVal = m_in.ConsumeIntegral<LONG>(); break;
        case 2: v.vt = VT_UI8; v.ullVal = m_in.ConsumeIntegral<ULONGLONG>(); break;
        default: break;
      }
      return v;
    } else if constexpr (std::is_same_v<T, IFaxServer*>) {
      for (const CHeld& held : m_held)
        if (held.eKind == EKind::kServer && m_in.ConsumeBool()) return static_cast<IFaxServer*>(held.p);
      return nullptr;
    } else if constexpr (std::is_same_v<T, DATE>) {
      return m_in.ConsumeFloatingPoint<double>();
    } else if constexpr (std::is_same_v<T, VARIANT_BOOL>) {
      return m_in.ConsumeBool() ? VARIANT_TRUE : VARIANT_FALSE;
    } else {
      return static_cast<T>(m_in.ConsumeIntegralInRange<int32_t>(-2, 2000));
    }
  }

  /// What a member gave, used as the program would use it.
  template <class T>
  void Took(HRESULT hr, T& value) {
    if constexpr (std::is_same_v<T, BSTR>) {
      SysFreeString(value);
    } else if constexpr (std::is_same_v<T, VARIANT>) {
      VariantClear(&value);
    } else if constexpr (std::is_same_v<T, DATE>) {
      SYSTEMTIME time;
      if (SUCCEEDED(hr) && VariantTimeToSystemTime(value, &time)) {
        m_format.FormatDate(time.wYear, time.wMonth, time.wDay);
        m_format.FormatTime(time.wHour, time.wMinute, time.wSecond, time.wMilliseconds, true);
      }
    } else if constexpr (std::is_pointer_v<T>) {
      using I = std::remove_pointer_t<T>;
      if (value != nullptr) {
        if (FAILED(hr)) std::abort();  // a failed call gives no object
        Hold(CKindOf<I>::kKind, value);
      }
    }
    Done(hr);
  }

  /// A failure leaves the description the wrappers put into their error.
  void Done(HRESULT hr) {
    if (SUCCEEDED(hr)) return;
    IErrorInfo* pInfo = nullptr;
    if (GetErrorInfo(0, &pInfo) == S_OK && pInfo != nullptr) {
      BSTR bstr = nullptr;
      pInfo->GetDescription(&bstr);
      SysFreeString(bstr);
      pInfo->Release();
    }
  }

  /// Events as the program's wait gets them: by message, or all at once.
  void DeliverEvents() {
    if (m_nDepth > 1) return;
    ++m_nDepth;
    if (m_in.ConsumeBool()) {
      FaxComExDispatchPendingEvents();
    } else {
      MSG msg;
      for (int n = 0; n < 8 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++n) DispatchMessage(&msg);
    }
    --m_nDepth;
  }

  /// An event's delivery: the sink may call into the objects once.
  void OnEvent(IFaxJobStatus* pStatus) {
    if (pStatus != nullptr && m_in.ConsumeBool()) {
      pStatus->AddRef();
      Hold(EKind::kJobStatus, pStatus);
    }
    if (m_nDepth < 2 && m_in.ConsumeIntegralInRange<int>(0, 3) == 0) {
      ++m_nDepth;
      Step();
      --m_nDepth;
    }
  }

 private:
  struct CHeld {
    EKind eKind;
    IUnknown* p;
  };

  static std::wstring Wide(const std::string& str) { return std::wstring(str.begin(), str.end()); }

  void Hold(EKind eKind, IUnknown* p) {
    // The objects a connection may hold are few; so are the fuzzer's.
    if (m_held.size() >= 32) {
      p->Release();
      return;
    }
    m_held.push_back({eKind, p});
  }

  void NewObject() {
    bool bServer = m_in.ConsumeBool();
    IUnknown* p = nullptr;
    if (CoCreateInstance(bServer ? CLSID_FaxServer : CLSID_FaxDocument, nullptr, CLSCTX_ALL,
                         bServer ? __uuidof(IFaxServer) : __uuidof(IFaxDocument), reinterpret_cast<void**>(&p)) != S_OK)
      std::abort();
    Hold(bServer ? EKind::kServer : EKind::kDocument, p);
  }

  void Advise() {
    std::vector<IFaxServer*> servers;
    for (const CHeld& held : m_held)
      if (held.eKind == EKind::kServer) servers.push_back(static_cast<IFaxServer*>(held.p));
    if (servers.empty()) return;
    IFaxServer* pServer = servers[m_in.ConsumeIntegralInRange<size_t>(0, servers.size() - 1)];
    if (m_pSink == nullptr) m_pSink = new CSink(*this);
    IConnectionPointContainer* pContainer = nullptr;
    if (pServer->QueryInterface(__uuidof(IConnectionPointContainer), reinterpret_cast<void**>(&pContainer)) != S_OK)
      std::abort();
    IConnectionPoint* pPoint = nullptr;
    if (pContainer->FindConnectionPoint(__uuidof(IFaxServerNotify), &pPoint) == S_OK) {
      DWORD dwCookie = 0;
      pPoint->Advise(m_pSink->GetUnknown(), &dwCookie);
      if (m_in.ConsumeIntegralInRange<int>(0, 5) == 0) pPoint->Unadvise(dwCookie);
      pPoint->Release();
    }
    pContainer->Release();
  }

  void FreeArguments() {
    for (BSTR bstr : m_arguments) SysFreeString(bstr);
    m_arguments.clear();
  }

  FuzzedDataProvider& m_in;
  CDateAndTimeFormat m_format;
  std::vector<CHeld> m_held;
  std::vector<BSTR> m_arguments;
  CSink* m_pSink = nullptr;
  int m_nDepth = 0;
};

HRESULT CSink::Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* pParams, VARIANT*, EXCEPINFO*, UINT*) {
  if (pParams == nullptr || pParams->cArgs != (IsFaxJobChangedEvent(dispid) ? 3u : 2u)) std::abort();
  const VARIANT& vServer = pParams->rgvarg[pParams->cArgs - 1];
  const VARIANT& vJobId = pParams->rgvarg[pParams->cArgs - 2];
  if (vServer.vt != VT_DISPATCH || vJobId.vt != VT_BSTR) std::abort();
  IFaxJobStatus* pStatus = nullptr;
  if (pParams->cArgs == 3) {
    if (pParams->rgvarg[0].vt != VT_DISPATCH || pParams->rgvarg[0].pdispVal == nullptr) std::abort();
    if (pParams->rgvarg[0].pdispVal->QueryInterface(__uuidof(IFaxJobStatus), reinterpret_cast<void**>(&pStatus)) != S_OK)
      std::abort();
    LONG l = 0;
    BSTR bstr = nullptr;
    pStatus->get_Status(reinterpret_cast<FAX_JOB_STATUS_ENUM*>(&l));
    pStatus->get_ExtendedStatus(&bstr);
    SysFreeString(bstr);
  }
  m_driver.OnEvent(pStatus);
  if (pStatus != nullptr) pStatus->Release();
  return S_OK;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_pService = &LocalHostileService("client-objects-fuzz", false);
  g_strFiles = g_pService->Directory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  // The first bytes choose the client's steps, the rest the service's answers.
  size_t nSplit = nSize < 2 ? nSize : std::min(nSize, 2 + ((pData[0] | (pData[1] << 8)) % (nSize - 1)));
  FuzzedDataProvider client(pData + std::min<size_t>(2, nSize), nSplit - std::min<size_t>(2, nSize));
  g_pService->BeginInput(pData + nSplit, nSize - nSplit);
  {
    CDriver driver(client);
    driver.Run();
  }
  g_pService->EndInput();
  // Whatever an input did, its descriptors are closed once its objects are gone.
  size_t nFds = OpenDescriptors();
  if (g_nFds == 0) g_nFds = nFds;
  if (nFds > g_nFds) {
    std::fprintf(stderr, "fax_proxies_fuzzer: %zu descriptors open after the input, %zu before\n", nFds, g_nFds);
    std::abort();
  }
  return 0;
}
