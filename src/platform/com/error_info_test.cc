/*
 * Tests the error object by itself and then the slot that holds one such object for each thread.
 * The first test fills an object through ICreateErrorInfo and reads it back through IErrorInfo.
 * The others go through ComReportError and GetErrorInfo to show that a later report replaces an
 * earlier one, that taking the information empties the slot, and that threads do not see each
 * other's reports.
 */
#include "platform/com/error_info.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

constexpr IID kSomeIid = GuidFromLiteral("475b6469-90a5-4878-a577-17a86e8e3462");

// Frees the BSTR it is given, so a getter's result may be passed here once and not used
// afterwards.
std::wstring TextOf(BSTR bstr) {
  std::wstring str = bstr != nullptr ? std::wstring(bstr, SysStringLen(bstr)) : L"<null>";
  SysFreeString(bstr);
  return str;
}

TEST(ErrorInfoTest, CreatedObjectKeepsWhatWasSet) {
  ICreateErrorInfo* pCreate = nullptr;
  ASSERT_EQ(CreateErrorInfo(&pCreate), S_OK);
  pCreate->SetGUID(kSomeIid);
  pCreate->SetSource(const_cast<LPOLESTR>(L"FaxComEx.FaxServer"));
  pCreate->SetDescription(const_cast<LPOLESTR>(L"The fax server cannot find the job."));
  pCreate->SetHelpContext(7);
  IErrorInfo* pInfo = nullptr;
  ASSERT_EQ(pCreate->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&pInfo)), S_OK);
  // From here the object lives only through pInfo's reference, which the last line of the test
  // gives back.
  pCreate->Release();

  GUID guid{};
  EXPECT_EQ(pInfo->GetGUID(&guid), S_OK);
  EXPECT_EQ(guid, kSomeIid);
  BSTR bstr = nullptr;
  EXPECT_EQ(pInfo->GetSource(&bstr), S_OK);
  EXPECT_EQ(TextOf(bstr), L"FaxComEx.FaxServer");
  EXPECT_EQ(pInfo->GetDescription(&bstr), S_OK);
  EXPECT_EQ(TextOf(bstr), L"The fax server cannot find the job.");
  EXPECT_EQ(pInfo->GetHelpFile(&bstr), S_OK);
  EXPECT_EQ(TextOf(bstr), L"<null>");
  DWORD dw = 0;
  EXPECT_EQ(pInfo->GetHelpContext(&dw), S_OK);
  EXPECT_EQ(dw, 7u);
  pInfo->Release();
}

TEST(ErrorInfoTest, GetErrorInfoTakesTheCurrentOne) {
  IErrorInfo* pInfo = nullptr;
  GetErrorInfo(0, &pInfo);  // whatever an earlier test left
  if (pInfo != nullptr) pInfo->Release();

  EXPECT_EQ(ComReportError(kSomeIid, L"source", L"first", E_FAIL), E_FAIL);
  EXPECT_EQ(ComReportError(kSomeIid, L"source", L"second", E_POINTER), E_POINTER);
  ASSERT_EQ(GetErrorInfo(0, &pInfo), S_OK);
  BSTR bstr = nullptr;
  pInfo->GetDescription(&bstr);
  EXPECT_EQ(TextOf(bstr), L"second");  // the later one replaced the first
  pInfo->Release();
  // A non-null start value proves that GetErrorInfo itself writes null when it answers S_FALSE.
  pInfo = reinterpret_cast<IErrorInfo*>(&bstr);
  EXPECT_EQ(GetErrorInfo(0, &pInfo), S_FALSE);
  EXPECT_EQ(pInfo, nullptr);
}

TEST(ErrorInfoTest, CurrentInfoBelongsToItsThread) {
  ComReportError(kSomeIid, nullptr, L"main thread", E_FAIL);
  std::thread([] {
    IErrorInfo* pInfo = nullptr;
    EXPECT_EQ(GetErrorInfo(0, &pInfo), S_FALSE);
    ComReportError(kSomeIid, nullptr, L"released at thread exit", E_FAIL);
  }).join();
  IErrorInfo* pInfo = nullptr;
  ASSERT_EQ(GetErrorInfo(0, &pInfo), S_OK);
  BSTR bstr = nullptr;
  pInfo->GetDescription(&bstr);
  EXPECT_EQ(TextOf(bstr), L"main thread");
  pInfo->Release();
  // Empties the slot so that later tests on this thread start without error information.
  SetErrorInfo(0, nullptr);
}

}  // namespace
