/*
 * Checks the identifiers of the fax object model and its throwing wrappers against a fake fax
 * service. The wrapper tests make the fake fail, return null or return a success code, then look
 * at what the wrapper throws or gives back. They share a fixture that starts each test with a
 * server not yet connected and ends it by demanding that no object is left alive, so a leaked
 * reference fails the test that caused it.
 */
#include "platform/fax_interfaces/faxcomex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake/fake_fax_service.h"

namespace {

TEST(FaxComExTest, IdentifiersAreTheServiceOnesAndAllDistinct) {
  EXPECT_TRUE(CLSID_FaxServer == GuidFromLiteral("cda8acb0-8cf5-4f6c-9ba2-5931d40c8cae"));
  EXPECT_TRUE(__uuidof(IFaxServer) == GuidFromLiteral("475b6469-90a5-4878-a577-17a86e8e3462"));
  EXPECT_TRUE(__uuidof(IFaxServerNotify) ==
              GuidFromLiteral("2e037b27-cf8a-4abd-b1e0-5704943bea6f"));

  // QueryInterface tells the interfaces apart by these alone.
  const std::vector<GUID> ids = {
      CLSID_FaxServer,
      CLSID_FaxDocument,
      __uuidof(IFaxServer),
      __uuidof(IFaxServerNotify),
      __uuidof(IFaxFolders),
      __uuidof(IFaxOutgoingQueue),
      __uuidof(IFaxOutgoingJobs),
      __uuidof(IFaxOutgoingJob),
      __uuidof(IFaxOutgoingArchive),
      __uuidof(IFaxOutgoingMessageIterator),
      __uuidof(IFaxOutgoingMessage),
      __uuidof(IFaxIncomingQueue),
      __uuidof(IFaxIncomingJobs),
      __uuidof(IFaxIncomingJob),
      __uuidof(IFaxIncomingArchive),
      __uuidof(IFaxIncomingMessageIterator),
      __uuidof(IFaxIncomingMessage),
      __uuidof(IFaxDocument),
      __uuidof(IFaxSender),
      __uuidof(IFaxRecipients),
      __uuidof(IFaxRecipient),
      __uuidof(IFaxDevices),
      __uuidof(IFaxDevice),
      __uuidof(IFaxJobStatus),
      IID_IUnknown,
      IID_IDispatch,
  };
  // Starting j at i + 1 compares each pair once and no entry with itself. The message gives list
  // positions from 0, so "0 2" means CLSID_FaxServer equals the IID of IFaxServer.
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_FALSE(ids[i] == GUID_NULL) << i;
    for (size_t j = i + 1; j < ids.size(); ++j) EXPECT_FALSE(ids[i] == ids[j]) << i << " " << j;
  }
}

class FaxComExWrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    m_sipServer = m_fake.NewServer();
  }
  void TearDown() override {
    // The fixture's own reference has to go first: the server would otherwise count as a live
    // object, and it would outlast CoUninitialize.
    m_sipServer = nullptr;
    EXPECT_EQ(m_fake.LiveObjects(), 0);
    CoUninitialize();
  }

  // Gives back a second pointer to the fixture's server, so connecting adds no object to the live
  // count.
  IFaxServerPtr ConnectedServer() {
    m_sipServer->Connect(L"");
    return m_sipServer;
  }

  CFakeFaxService m_fake;
  IFaxServerPtr m_sipServer;
};

TEST_F(FaxComExWrapperTest, FailureWithErrorInfoRaisesComErrorCarryingIt) {
  m_fake.Fail("IFaxServer.Connect", 0x800706BA, L"The fax server is not reachable.");
  try {
    m_sipServer->Connect(L"");
    FAIL() << "Connect did not throw";
  } catch (const _com_error& e) {
    EXPECT_EQ(e.Error(), static_cast<HRESULT>(0x800706BA));
    EXPECT_TRUE(e.Description() == L"The fax server is not reachable.");
    IErrorInfo* pErrorInfo = e.ErrorInfo();
    ASSERT_NE(pErrorInfo, nullptr);
    GUID guid{};
    pErrorInfo->GetGUID(&guid);
    EXPECT_TRUE(guid == __uuidof(IFaxServer));
    // ErrorInfo() hands out a reference of its own, which the caller has to release.
    pErrorInfo->Release();
  }
}

TEST_F(FaxComExWrapperTest, FailureWithoutErrorInfoLeavesNoStaleInfoInTheError) {
  // Information left over from an earlier failure must not be taken for
  // this call's.
  ComReportError(__uuidof(IFaxServer), L"earlier", L"stale description", E_FAIL);
  m_fake.Fail("IFaxServer.Connect", E_ACCESSDENIED);
  try {
    m_sipServer->Connect(L"");
    FAIL() << "Connect did not throw";
  } catch (const _com_error& e) {
    EXPECT_EQ(e.Error(), E_ACCESSDENIED);
    EXPECT_EQ(e.ErrorInfo(), nullptr);
    EXPECT_EQ(e.Description().length(), 0u);
  }
}

TEST_F(FaxComExWrapperTest, ErrorInfoReachesTheErrorOnlyWhenTheInterfaceSupportsIt) {
  IFaxFoldersPtr sipFolders = ConnectedServer()->GetFolders();
  ISupportErrorInfoPtr sipSupport(sipFolders);
  ASSERT_TRUE(sipSupport);
  // S_OK is given only for the object's own interface; the same object answers S_FALSE for
  // IFaxServer.
  EXPECT_EQ(sipSupport->InterfaceSupportsErrorInfo(__uuidof(IFaxFolders)), S_OK);
  EXPECT_EQ(sipSupport->InterfaceSupportsErrorInfo(__uuidof(IFaxServer)), S_FALSE);

  m_fake.DenyErrorInfo("IFaxFolders");
  EXPECT_EQ(sipSupport->InterfaceSupportsErrorInfo(__uuidof(IFaxFolders)), S_FALSE);
  m_fake.Fail("IFaxFolders.OutgoingQueue", FAX_E_SRV_OUTOFMEMORY, L"no memory");
  try {
    sipFolders->GetOutgoingQueue();
    FAIL() << "GetOutgoingQueue did not throw";
  } catch (const _com_error& e) {
    EXPECT_EQ(e.Error(), FAX_E_SRV_OUTOFMEMORY);
    EXPECT_EQ(e.ErrorInfo(), nullptr);
  }
  // The object did leave its information; the wrapper just must not take it.
  IErrorInfo* pLeft = nullptr;
  // GetErrorInfo takes the information off the thread and passes its reference on, hence the
  // Release below.
  EXPECT_EQ(GetErrorInfo(0, &pLeft), S_OK);
  ASSERT_NE(pLeft, nullptr);
  pLeft->Release();
}

TEST_F(FaxComExWrapperTest, InterfaceResultsHoldExactlyOneReference) {
  {
    IFaxFoldersPtr sipFolders = ConnectedServer()->GetFolders();
    IFaxOutgoingQueuePtr sipQueue = sipFolders->GetOutgoingQueue();
    EXPECT_EQ(m_fake.LiveObjects(), 3);
  }
  // Only the fixture's server remains. A wrapper that added a reference to the one it was given
  // would keep the folders and the queue alive, and the count would still be 3.
  EXPECT_EQ(m_fake.LiveObjects(), 1);
}

TEST_F(FaxComExWrapperTest, NullResultsComeBackEmptyWithoutError) {
  m_fake.AddOutboxJob(L"1a").ExtendedStatus = L"dialing";
  m_fake.ReturnNull("IFaxOutgoingJob.get_ExtendedStatus");
  // Once only: the first GetFolders below comes back empty, while the second has to work to reach
  // the job.
  m_fake.ReturnNull("IFaxServer.Folders").Times(1);

  EXPECT_FALSE(ConnectedServer()->GetFolders());
  IFaxOutgoingJobPtr sipJob = m_sipServer->GetFolders()->GetOutgoingQueue()->GetJob(L"1a");
  _bstr_t bstrStatus = sipJob->GetExtendedStatus();
  // A null BSTR stays null and does not turn into an empty string.
  EXPECT_EQ(bstrStatus.GetBSTR(), nullptr);
}

TEST_F(FaxComExWrapperTest, SuccessCodesPassThroughWrappers) {
  m_fake.AddOutboxJob(L"1a");
  m_fake.ReturnCode("IFaxOutgoingJob.Cancel", S_FALSE);
  IFaxOutgoingJobPtr sipJob = ConnectedServer()->GetFolders()->GetOutgoingQueue()->GetJob(L"1a");
  // S_FALSE is not negative, so FaxRaiseIfFailed returns it instead of throwing.
  EXPECT_EQ(sipJob->Cancel(), S_FALSE);
}

TEST_F(FaxComExWrapperTest, CollectionItemsTakeAnyIntegerVariant) {
  m_fake.AddDevice(L"Virtual Fax Modem 1");
  m_fake.AddDevice(L"Virtual Fax Modem 2");
  IFaxDevicesPtr sipDevices = ConnectedServer()->GetDevices();
  EXPECT_TRUE(sipDevices->GetItem(2)->GetDeviceName() == L"Virtual Fax Modem 2");
  EXPECT_TRUE(sipDevices->GetItem(static_cast<unsigned int>(1))->GetDeviceName() ==
              L"Virtual Fax Modem 1");
  // Items count from 1, so with two devices 0 and 3 lie just outside either end. The text "1" is
  // refused for its type, although it reads as a valid index.
  for (const _variant_t& vIndex : {_variant_t(0), _variant_t(3), _variant_t(L"1")}) {
    try {
      sipDevices->GetItem(vIndex);
      FAIL() << "GetItem did not throw for vt " << vIndex.vt;
    } catch (const _com_error& e) {
      EXPECT_EQ(e.Error(), E_INVALIDARG);
    }
  }
}

}  // namespace
