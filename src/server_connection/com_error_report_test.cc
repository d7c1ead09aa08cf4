/*
 * Pins the exact wording of COM error texts, from the message for a bare HRESULT up to the two
 * complete layouts. Errors with a description come from ErrorWithDescription, the others straight
 * from _com_error.
 */
#include "server_connection/com_error_report.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// An error as a failing fax-service call raises it, with a description.
_com_error ErrorWithDescription(HRESULT hr, const wchar_t* szDescription) {
  // The error object is created through one interface and handed over through another.
  // QueryInterface adds its own reference, so pCreate can be released, and passing false for
  // fAddRef gives the remaining reference to the _com_error.
  ICreateErrorInfo* pCreate = nullptr;
  EXPECT_EQ(S_OK, CreateErrorInfo(&pCreate));
  pCreate->SetDescription(const_cast<LPOLESTR>(szDescription));
  IErrorInfo* pErrorInfo = nullptr;
  pCreate->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&pErrorInfo));
  pCreate->Release();
  return _com_error(hr, pErrorInfo, /*fAddRef=*/false);
}

// The cases lie on both sides of the 0x200 limit: 0x80040201 gives 1, while 0x80040200 falls
// through to the unknown text. 0x80071234 lies outside the 0x8004 range altogether.
TEST(ComErrorReportTest, MessageTextRules) {
  struct Case {
    DWORD dwHresult;
    const wchar_t* szText;
  } cases[] = {
      {0x800401F3, L"Invalid class string"},
      {0x80070057, L"The parameter is incorrect."},
      {0x800706BA, L"The RPC server is unavailable."},
      {0x80041B61, L"IDispatch error #6497"},  // the service's own codes have no system text
      {0x80040201, L"IDispatch error #1"},
      {0x80040200, L"Unknown error 0x80040200"},  // exactly 0x200 is no dispatch error
      {0x80071234, L"Unknown error 0x80071234"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.szText, ComErrorMessageText(static_cast<HRESULT>(c.dwHresult))) << std::hex << c.dwHresult;
}

// A description follows the closing parenthesis directly, with no blank between them.
TEST(ComErrorReportTest, TopLevelLayout) {
  EXPECT_EQ(L"_com_error. HRESULT message is: \"Invalid class string\" (0x800401f3)",
            TopLevelComErrorReport(_com_error(static_cast<HRESULT>(0x800401F3))));
  EXPECT_EQ(L"_com_error. HRESULT message is: \"IDispatch error #6497\" (0x80041b61)No such job.",
            TopLevelComErrorReport(ErrorWithDescription(static_cast<HRESULT>(0x80041B61), L"No such job.")));
}

// The prefixes leave their parenthesis open, because the layout supplies the closing one.
TEST(ComErrorReportTest, OperationLayoutStartsWithItsPrefix) {
  EXPECT_EQ(L"CFaxServiceClient::CheckOutgoingQueue(strJobID = 201ca8d1446cef0).\r\nHRESULT message is: \"The "
            L"parameter is incorrect.\" (0x80070057)",
            ComErrorReport(L"CFaxServiceClient::CheckOutgoingQueue(strJobID = 201ca8d1446cef0",
                           _com_error(E_INVALIDARG)));
  EXPECT_EQ(L"X(id = 1).\r\nHRESULT message is: \"The RPC server is unavailable.\" (0x800706ba)lost",
            ComErrorReport(L"X(id = 1", ErrorWithDescription(static_cast<HRESULT>(0x800706BA), L"lost")));
}

TEST(ComErrorReportTest, DescriptionIsEmptyWithoutErrorInformation) {
  EXPECT_EQ(L"", ComErrorDescription(_com_error(E_FAIL)));
  EXPECT_EQ(L"why", ComErrorDescription(ErrorWithDescription(E_FAIL, L"why")));
}

}  // namespace
