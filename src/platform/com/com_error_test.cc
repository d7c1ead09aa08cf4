/*
 * Checks the texts and dispatch numbers of _com_error, its reference counting, and when the
 * issuing functions attach error information. The thread's current error information is state
 * shared by these tests: ComReportError sets it, GetErrorInfo takes it away, and tests that leave
 * some behind clear it at the end. CallIssueErrorEx turns the thrown error into a value that a
 * test can inspect.
 */
#include "platform/com/com_error.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_counted_object.h"

namespace {

constexpr IID kFaxServerIid = GuidFromLiteral("475b6469-90a5-4878-a577-17a86e8e3462");
constexpr IID kOtherIid = GuidFromLiteral("2e037b27-cf8a-4abd-b1e0-5704943bea6f");

void ClearErrorInfo() { SetErrorInfo(0, nullptr); }

// Looking takes the information off the thread, so it is set again afterwards. SetErrorInfo holds
// its own reference, so the one obtained here is released.
bool HasErrorInfo() {
  IErrorInfo* pInfo = nullptr;
  HRESULT hr = GetErrorInfo(0, &pInfo);
  if (pInfo != nullptr) {
    SetErrorInfo(0, pInfo);  // put it back
    pInfo->Release();
  }
  return hr == S_OK;
}

TEST(ComErrorTest, ErrorMessageTexts) {
  struct Case {
    HRESULT hr;
    const char* pszText;
  };
  // A system text wins where there is one, as for 0x800401F3. The others fall back by range:
  // 0x80040201 is the first with a dispatch number, while 0x80040200 gives number 0 and so reads
  // as unknown, as does 0x800401FF just below.
  const Case cases[] = {
      {E_POINTER, "Invalid pointer"},
      {static_cast<HRESULT>(0x800401F3), "Invalid class string"},
      {static_cast<HRESULT>(0x80070002), "The system cannot find the file specified."},
      {static_cast<HRESULT>(0x800706BA), "The RPC server is unavailable."},
      {static_cast<HRESULT>(0x80041B61), "IDispatch error #6497"},
      {static_cast<HRESULT>(0x80040201), "IDispatch error #1"},
      {static_cast<HRESULT>(0x80040200), "Unknown error 0x80040200"},
      {static_cast<HRESULT>(0x800401FF), "Unknown error 0x800401FF"},
      {static_cast<HRESULT>(0x8007ABCD), "Unknown error 0x8007ABCD"},
      {static_cast<HRESULT>(0x00000001), "Unknown error 0x1"},
  };
  for (const Case& c : cases) {
    _com_error error(c.hr);
    EXPECT_STREQ(error.ErrorMessage(), c.pszText) << std::hex << c.hr;
    EXPECT_STREQ(error.ErrorMessage(), c.pszText);  // cached text stays the same
    EXPECT_EQ(error.Error(), c.hr);
  }
}

TEST(ComErrorTest, WCode) {
  // 0x80041B61 - 0x80040200 = 0x1961, and WCodeToHRESULT below reverses it. E_FAIL lies below the
  // range and gives 0.
  EXPECT_EQ(_com_error(static_cast<HRESULT>(0x80041B61)).WCode(), 0x1961);
  EXPECT_EQ(_com_error(static_cast<HRESULT>(0x80040200)).WCode(), 0);
  EXPECT_EQ(_com_error(E_FAIL).WCode(), 0);
  EXPECT_EQ(_com_error::WCodeToHRESULT(0x1961), static_cast<HRESULT>(0x80041B61));
}

TEST(ComErrorTest, DescriptionComesFromErrorInfo) {
  ComReportError(kFaxServerIid, L"FaxComEx.FaxServer", L"Connection lost. ", E_FAIL);
  IErrorInfo* pInfo = nullptr;
  ASSERT_EQ(GetErrorInfo(0, &pInfo), S_OK);
  {
    _com_error error(E_FAIL, pInfo);  // takes over the reference GetErrorInfo gave
    // The copy and the assignment each add a reference, and each of the three errors releases its
    // own at the end of the block. The test therefore doesn't release pInfo, and must not use it
    // after the block.
    _com_error copy(error);
    _com_error assigned(E_POINTER);
    assigned = copy;
    EXPECT_EQ(std::wstring(error.Description()), L"Connection lost. ");
    EXPECT_EQ(std::wstring(assigned.Description()), L"Connection lost. ");
    EXPECT_EQ(std::wstring(copy.Source()), L"FaxComEx.FaxServer");
    EXPECT_EQ(assigned.Error(), E_FAIL);
    EXPECT_EQ(copy.GUID(), kFaxServerIid);
    // ErrorInfo adds a reference for the caller, which the Release below gives back.
    IErrorInfo* pHeld = error.ErrorInfo();
    EXPECT_EQ(pHeld, pInfo);
    pHeld->Release();
  }
  _com_error bare(E_FAIL);
  EXPECT_EQ(bare.ErrorInfo(), nullptr);
  EXPECT_EQ(bare.Description().length(), 0u);
  EXPECT_STREQ(static_cast<const wchar_t*>(bare.Description()), L"");
}

TEST(ComErrorTest, ErrorTakesOverTheCallersReferenceUnlessAskedToAddOne) {
  ICreateErrorInfo* pCreate = nullptr;
  ASSERT_EQ(CreateErrorInfo(&pCreate), S_OK);
  IErrorInfo* pInfo = nullptr;
  ASSERT_EQ(pCreate->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&pInfo)), S_OK);
  // The object lives on through pInfo, which now holds the sole reference.
  pCreate->Release();
  {
    _com_error shared(E_FAIL, pInfo, true);
    // AddRef returns the new count, which lets the test read it; the Release after it undoes the
    // probe.
    EXPECT_EQ(pInfo->AddRef(), 3u);  // ours, the error's and this one
    pInfo->Release();
  }
  // The shared error has released its reference, leaving ours and this probe.
  EXPECT_EQ(pInfo->AddRef(), 2u);
  pInfo->Release();
  {
    _com_error owner(E_FAIL, pInfo);  // ours goes to the error
    // Still 2 with an error alive: the error's reference is the one that was ours, and the other
    // is the probe. With fAddRef true it would be 3.
    EXPECT_EQ(pInfo->AddRef(), 2u);
    pInfo->Release();
    EXPECT_EQ(owner.Description().length(), 0u);
  }
  // The object is gone with the error; a reference too many shows in the leak checker.
}

// Calls _com_issue_errorex with a fixed HRESULT and copies what it throws into *pCaught. The copy
// holds its own reference, so the error information outlives the exception. The S_OK at the end
// would mean that nothing was thrown.
HRESULT CallIssueErrorEx(IUnknown* pThis, REFIID riid, _com_error* pCaught) {
  try {
    _com_issue_errorex(static_cast<HRESULT>(0x80041B61), pThis, riid);
  } catch (const _com_error& e) {
    *pCaught = e;
    return e.Error();
  }
  return S_OK;
}

TEST(ComErrorTest, IssueErrorExAttachesInfoOnlyWithSupport) {
  ComCallCounts counts;
  CFakeCountedObject* pObject = new CFakeCountedObject(&counts, kFaxServerIid);
  IUnknown* pThis = static_cast<IDispatch*>(pObject);
  // A placeholder that each call below overwrites, releasing the information held from the call
  // before.
  _com_error caught(S_OK);

  // Supported for the interface called: the current error info goes into the error.
  ComReportError(kFaxServerIid, nullptr, L"The fax server cannot find the job or message by its ID. ",
                 static_cast<HRESULT>(0x80041B61));
  EXPECT_EQ(CallIssueErrorEx(pThis, kFaxServerIid, &caught), static_cast<HRESULT>(0x80041B61));
  EXPECT_EQ(std::wstring(caught.Description()), L"The fax server cannot find the job or message by its ID. ");
  EXPECT_FALSE(HasErrorInfo());  // taken from the thread

  // Not supported for this interface: none attached, the current one left alone.
  ComReportError(kOtherIid, nullptr, L"stale", E_FAIL);
  // The object is asked about kOtherIid and doesn't support it, so "stale" must stay on the thread
  // and out of the error.
  EXPECT_EQ(CallIssueErrorEx(pThis, kOtherIid, &caught), static_cast<HRESULT>(0x80041B61));
  EXPECT_EQ(caught.ErrorInfo(), nullptr);
  // HasErrorInfo puts the information back, so "stale" is still current when the call without an
  // object is made.
  EXPECT_TRUE(HasErrorInfo());

  // No object: none attached.
  EXPECT_EQ(CallIssueErrorEx(nullptr, kFaxServerIid, &caught), static_cast<HRESULT>(0x80041B61));
  EXPECT_EQ(caught.ErrorInfo(), nullptr);
  // Empties the thread for the last case, in which the object supports the interface but
  // GetErrorInfo has nothing to give.
  ClearErrorInfo();

  // Supported, but nothing current: no info.
  EXPECT_EQ(CallIssueErrorEx(pThis, kFaxServerIid, &caught), static_cast<HRESULT>(0x80041B61));
  EXPECT_EQ(caught.ErrorInfo(), nullptr);

  // The ISupportErrorInfo reference taken for the question is given back.
  EXPECT_EQ(counts.nAddRef, counts.nRelease);
  pThis->Release();
  EXPECT_TRUE(counts.bDestroyed);
}

TEST(ComErrorTest, IssueErrorExWithoutISupportErrorInfo) {
  // An object that answers only IUnknown and its own interface.
  class CPlain final : public CComObjectBase<CPlain, IDispatch> {
   public:
    // The methods exist so that the class can be instantiated; the test needs just its
    // QueryInterface and reference counting.
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
      return E_NOTIMPL;
    }
  };
  CPlain* pPlain = new CPlain;
  ComReportError(IID_IDispatch, nullptr, L"not for this caller", E_FAIL);
  _com_error caught(S_OK);
  // The information was reported for this very interface, yet it must not be attached, because the
  // object can't confirm it through ISupportErrorInfo.
  EXPECT_EQ(CallIssueErrorEx(static_cast<IDispatch*>(pPlain), IID_IDispatch, &caught),
            static_cast<HRESULT>(0x80041B61));
  EXPECT_EQ(caught.ErrorInfo(), nullptr);
  EXPECT_TRUE(HasErrorInfo());
  ClearErrorInfo();
  pPlain->Release();
}

TEST(ComErrorTest, IssueErrorThrowsWithoutInfo) {
  // Left on the thread on purpose: _com_issue_error must not pick it up, so the test clears it at
  // the end.
  ComReportError(kFaxServerIid, nullptr, L"ignored", E_FAIL);
  try {
    _com_issue_error(E_OUTOFMEMORY);
    FAIL() << "no exception";
  } catch (const _com_error& e) {
    EXPECT_EQ(e.Error(), E_OUTOFMEMORY);
    EXPECT_EQ(e.ErrorInfo(), nullptr);
    EXPECT_STREQ(e.ErrorMessage(), "Not enough storage is available to complete this operation.");
  }
  ClearErrorInfo();
}

}  // namespace
