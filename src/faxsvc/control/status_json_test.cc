/*
 * Checks the JSON status report of a fax service that runs on a temporary store and a clock moved
 * by hand. The fixture builds the service, places calls with one sample image, and parses the
 * report. The test replaces the line's transfers with frozen ones, brings two calls into session
 * and leaves a third dialing. It then compares the JSON with the text report and with literal
 * values.
 */
#include "faxsvc/control/status_json.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include "faxsvc/service/fax_service.h"
#include "faxsvc/service/service_status.h"
#include "faxsvc/images/sample_tiff.h"
#include "process_runner.h"
#include "status_json_text.h"

namespace faxsvc {
namespace {

using CJson = nlohmann::ordered_json;

// A session that stays where the test put it, so that both reports see the same.
class CFrozenTransfer : public IFaxTransfer {
 public:
  explicit CFrozenTransfer(CTransferProgress progress) : m_progress(std::move(progress)) {}
  // The observer is dropped, so this transfer never reports progress or an end.
  void Start(const CTransferOrder&, ITransferObserver&) override {}
  void Abort() override {}
  CTransferProgress Progress() const override { return m_progress; }

 private:
  CTransferProgress m_progress;
};

class StatusJsonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CSampleShape shape;
    shape.m_nHeight = 100;
    std::string strError;
    ASSERT_TRUE(WriteSampleTiff(m_dir.File("sample.tif"), shape, strError)) << strError;
    ASSERT_TRUE(m_store.Open(m_dir.File(""))) << m_store.Error();
    m_timing.m_nDialMs = 100;
    m_timing.m_nRingMs = 50;
    m_pService = std::make_unique<CFaxService>(m_store, m_clock, m_timing);
    ASSERT_TRUE(m_pService->Start(strError)) << strError;
  }
  // The service holds references to the store and the clock, so it goes before the store is
  // closed.
  void TearDown() override {
    m_pService.reset();
    m_store.Close();
  }
  // A failed assertion here returns from this helper only; the test body runs on.
  void Call(const std::string& strTSID, const std::string& strLine) {
    std::string strOutcome;
    CValue image = CValue::Fd(CUniqueFd(open(m_dir.File("sample.tif").c_str(), O_RDONLY | O_CLOEXEC)));
    CResult result = m_pService->RemoteMachines().PlaceCall(strTSID, "", strLine, image, strOutcome);
    ASSERT_TRUE(result.Succeeded()) << result.strDescription;
  }
  // The check is an EXPECT because gtest's fatal assertions need a function that returns void.
  CJson Status() {
    std::string strJson, strError;
    EXPECT_TRUE(StatusJson(*m_pService, strJson, strError)) << strError;
    return CJson::parse(strJson);
  }

  CTempDir m_dir;
  CFaxStore m_store;
  CManualClock m_clock;
  CServiceTiming m_timing;
  std::unique_ptr<CFaxService> m_pService;
};

TEST_F(StatusJsonTest, DevicesAndCallsShowTheirPhaseAndTheirSessionAsTheTextDoes) {
  using EStage = CTransferProgress::EStage;
  std::vector<CTransferProgress> sessions = {{EStage::kPage, 2, 3, 9600, "12", "102"},
                                             {EStage::kHandshake, 0, 0, 0, "", ""}};
  // Each transfer made takes the first remaining snapshot, so the factory must be in place before
  // the calls connect: the first gets the page, the second the handshake.
  m_pService->Line().SetTransferFactory([&sessions] {
    auto pTransfer = std::make_unique<CFrozenTransfer>(sessions.front());
    sessions.erase(sessions.begin());
    return pTransfer;
  });
  Call("12", "102");
  Call("13", "101");
  // Dialed and answered after two rings: both sessions are under way.
  m_clock.Advance(m_timing.m_nDialMs + 2 * m_timing.m_nRingMs);
  // What a client saves for a modem in a call waits for the call's end.
  CFaxDevice receiver = *m_pService->Devices().FindSaved(CDeviceList::kFirstDeviceId + 1);
  receiver.m_strTSID = "NEW 102";
  receiver.m_nRings = 4;
  ASSERT_TRUE(m_pService->DeviceSettings().SaveClient(receiver).Succeeded());
  // A third call still dials.
  CFaxDevice desk;
  desk.m_strName = "Desk";
  desk.m_strLine = "103";
  int32_t nId = 0;
  ASSERT_TRUE(m_pService->DeviceSettings().Add(desk, nId).Succeeded());
  // The clock does not move after this, so none of the 100 ms of dialing has passed when the
  // status is read.
  Call("14", "103");
  CJson status = Status();
  // Rebuilding the text from the JSON shows that the JSON carries everything the text report
  // prints.
  EXPECT_EQ(StatusText(*m_pService), StatusTextFromJson(status));
  const CJson expected = CJson::parse(R"([
    {"id": 1, "caller": {"remote_tsid": "12"}, "number": "102", "phase": "connected",
     "t30": {"phase": "page", "page": 2, "pages": 3, "bit_rate": 9600, "tsid": "12", "csid": "102"}},
    {"id": 2, "caller": {"remote_tsid": "13"}, "number": "101", "phase": "connected",
     "t30": {"phase": "handshake", "tsid": "", "csid": ""}},
    {"id": 3, "caller": {"remote_tsid": "14"}, "number": "103", "phase": "dialing", "t30": null}
  ])");
  // An ordered_json keeps keys in document order, so comparing dumps checks the order of the
  // fields too. The handshake has no page or rate fields.
  EXPECT_EQ(expected.dump(2), status["calls"].dump(2));
  EXPECT_EQ(2u, status["folders"]["incoming"]["jobs"].size());
  // Only the saved TSID and rings differ; the CSID stays 102.
  EXPECT_EQ(R"({"tsid":"NEW 102","csid":"102","description":"Virtual fax modem on line 102","receive_mode":"auto","rings":4,"send":true})",
            status["devices"][1]["saved_for_end_of_call"].dump());
  EXPECT_TRUE(status["devices"][0]["saved_for_end_of_call"].is_null());
  EXPECT_EQ("receiving", status["devices"][1]["phase"]);
}

}  // namespace
}  // namespace faxsvc
