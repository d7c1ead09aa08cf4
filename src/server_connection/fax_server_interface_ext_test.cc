/*
 * Exercises the connection's whole life against a fake fax service: creating the server object,
 * connecting, fetching folders and disconnecting. Failures to create the object are expected as
 * CException texts, whereas a failing Connect or Disconnect arrives as the _com_error itself.
 * Where the fake is registered, its counters show whether calls were paired and references
 * released.
 */
#include "server_connection/fax_server_interface_ext.h"

#include <gtest/gtest.h>

#include <string>

#include "cexception_capture.h"
#include "com_error_capture.h"
#include "platform/fake/fake_fax_registration.h"
#include "platform/fake/fake_fax_service.h"
#include "support/exception.h"

namespace {

std::wstring ConstructionError() {
  return CExceptionMessageOf([] { CFaxServerInterfaceExt connection; });
}

// Nothing is registered here, so looking up the ProgID already fails and the code in the message
// is 0x800401f3.
TEST(FaxServerInterfaceExtTest, UnregisteredServerClassGivesTheConnectionMessage) {
  EXPECT_EQ(L"CFaxServerInterfaceExt::ConnectFaxServer(). m_sipFaxServer.CreateInstance(FaxComEx.FaxServer) failed! "
            L"hr = 0x800401f3. Invalid class string. Probably the Fax Service is not installed on your system.",
            ConstructionError());
}

// The registered factory produces no object and returns the chosen code, so the lookup succeeds
// and creation fails. The two blanks before Probably come from the trailing blank of the table
// text plus the one in the format.
TEST(FaxServerInterfaceExtTest, CreationFailureNamesTheHresultAndItsFaxText) {
  struct Case {
    HRESULT hr;
    const wchar_t* szMiddle;
  } cases[] = {
      {static_cast<HRESULT>(0x80041B59), L"hr = 0x80041b59. The fax server failed to allocate memory.  Probably"},
      {E_FAIL, L"hr = 0x80004005. Unknown error code. Probably"},
  };
  for (const Case& c : cases) {
    CoInitialize(nullptr);
    ComRegisterClass(L"FaxComEx.FaxServer", CLSID_FaxServer, [&](IUnknown** ppUnknown) {
      *ppUnknown = nullptr;
      return c.hr;
    });
    std::wstring strError = ConstructionError();
    ComUnregisterClass(CLSID_FaxServer);
    CoUninitialize();
    EXPECT_NE(std::wstring::npos, strError.find(c.szMiddle)) << strError;
  }
}

TEST(FaxServerInterfaceExtTest, ConnectsOnConstructionAndDisconnectsOnDestruction) {
  CFakeFaxService fake;
  CFakeFaxRegistration registration(fake);
  // Taken before the connection exists, so the comparison at the end shows that the destructor
  // balanced the constructor's COM initialisation.
  ULONG nComCount = ComThreadInitCount();
  {
    CFaxServerInterfaceExt connection;
    EXPECT_EQ(1, fake.ConnectedServers());
    EXPECT_EQ(1, fake.ConnectCalls());
    EXPECT_TRUE(connection.GetFaxServer());
  }
  EXPECT_EQ(0, fake.ConnectedServers());
  EXPECT_EQ(1, fake.DisconnectCalls());
  EXPECT_EQ(0, fake.LiveObjects());
  EXPECT_EQ(nComCount, ComThreadInitCount());
}

// The server object exists by then, so the error is not wrapped in the installation message and
// keeps its own code and description.
TEST(FaxServerInterfaceExtTest, FailingConnectRaisesTheComErrorWithItsDescription) {
  CFakeFaxService fake;
  CFakeFaxRegistration registration(fake);
  fake.Fail("IFaxServer.Connect", static_cast<HRESULT>(0x800706BA), L"The fax service is down.");
  _com_error error = Raised([] { CFaxServerInterfaceExt connection; });
  EXPECT_EQ(static_cast<HRESULT>(0x800706BA), error.Error());
  EXPECT_EQ(std::wstring(L"The fax service is down."), static_cast<const wchar_t*>(error.Description()));
}

TEST(FaxServerInterfaceExtTest, NullFoldersIsTheProgramsOwnError) {
  CFakeFaxService fake;
  CFakeFaxRegistration registration(fake);
  fake.ReturnNull("IFaxServer.get_Folders");
  CFaxServerInterfaceExt connection;
  EXPECT_EQ(L"FAXCOMEXLib::IFaxServer::GetFolders() failed!",
            CExceptionMessageOf([&] { connection.GetFaxFolders(); }));
}

// The object lives on the heap so that the delete expression can be tested for the exception. The
// class is final, so the pointer's type is the exact type of the object being deleted.
TEST(FaxServerInterfaceExtTest, FailingDisconnectLeavesTheDestructor) {
  CFakeFaxService fake;
  CFakeFaxRegistration registration(fake);
  fake.Fail("IFaxServer.Disconnect", E_FAIL, L"stuck");
  class CConnection final : public CFaxServerInterfaceExt {};
  CConnection* pConnection = new CConnection();
  EXPECT_THROW(delete pConnection, _com_error);
}

// The CException pointer is already unwinding the stack when the destructor runs, so the
// Disconnect error is dropped and the first text reaches the caller.
TEST(FaxServerInterfaceExtTest, FailingDisconnectDuringAnotherErrorKeepsTheFirstError) {
  CFakeFaxService fake;
  CFakeFaxRegistration registration(fake);
  fake.Fail("IFaxServer.Disconnect", E_FAIL, L"stuck");
  EXPECT_EQ(L"first", CExceptionMessageOf([] {
              CFaxServerInterfaceExt connection;
              throw new CException(L"first");
            }));
}

}  // namespace
