#include "faxsvc/service/device_settings.h"

#include "fax_service_fixture.h"
#include "faxsvc/service/service_status.h"

namespace faxsvc {
namespace {

// Each bad value is tried alone with the other fields valid, so the refusal can have no other
// cause. The accepted changes are then read back by a new service.
TEST_F(FaxServiceTest, DeviceChangesAreCheckedAndStored) {
  StartService();
  CFaxDevice device = m_pService->Devices().All()[1];
  // 3 is not a receive mode the check accepts.
  device.m_nReceiveMode = 3;
  EXPECT_EQ(kHrInvalidArg, m_pService->DeviceSettings().Save(device).hr);
  device.m_nReceiveMode = kReceiveNoAnswer;
  device.m_strCSID = "CSID 2";
  ASSERT_TRUE(m_pService->DeviceSettings().Save(device).Succeeded());
  int32_t nId = 0;
  CFaxDevice added;
  added.m_strName = "Virtual Fax Modem 1";
  added.m_strLine = "103";
  EXPECT_EQ(kHrInvalidArg, m_pService->DeviceSettings().Add(added, nId).hr) << "names are unique";
  added.m_strName = "Modem 3";
  added.m_strLine = "10x";
  EXPECT_EQ(kHrInvalidArg, m_pService->DeviceSettings().Add(added, nId).hr) << "a line is digits";
  added.m_strLine = "103";
  ASSERT_TRUE(m_pService->DeviceSettings().Add(added, nId).Succeeded());
  // The two default devices hold the first two IDs, so the added one gets the first ID plus 2:
  // 65539.
  EXPECT_EQ(CDeviceList::kFirstDeviceId + 2, nId);
  ASSERT_TRUE(m_pService->DeviceSettings().Remove(CDeviceList::kFirstDeviceId).Succeeded());
  // Ending the service and starting another forces the list to come from the store.
  m_pService.reset();
  StartService();
  const std::vector<CFaxDevice>& devices = m_pService->Devices().All();
  // Two defaults plus one added less one removed leaves 2. The former second modem moves up to
  // index 0.
  ASSERT_EQ(2u, devices.size());
  EXPECT_EQ("CSID 2", devices[0].m_strCSID);
  EXPECT_EQ(kReceiveNoAnswer, devices[0].m_nReceiveMode);
  EXPECT_EQ("Modem 3", devices[1].m_strName);
}

// The devices part of the status report.
std::string DevicesOf(const std::string& strStatus) { return strStatus.substr(0, strStatus.find("Outbox (")); }

// Follows one deferred change through its stages: saved and stored during the call, not yet in
// force, then applied when the call ends.
TEST_F(FaxServiceTest, ADeviceInACallTakesAClientsChangeWhenTheCallEnds) {
  m_timing.m_nPace = 1;  // the calls last while the clock moves on
  StartService();
  CFaxDevice receiver = m_pService->Devices().All()[1];
  // With sending off on modem 2, the second fax has to wait for modem 1. Otherwise modem 2 could
  // send it and hide whether modem 1's change took effect in time.
  receiver.m_bSendEnabled = false;
  ASSERT_TRUE(m_pService->DeviceSettings().Save(receiver).Succeeded());  // modem 1 alone sends
  Submit("102", 2);
  m_clock.Advance(1000);  // modem 1 sends the first, modem 2 receives it
  ASSERT_EQ(EDevicePhase::kSending, m_pService->Devices().All()[0].m_ePhase);
  ASSERT_EQ(EDevicePhase::kReceiving, m_pService->Devices().All()[1].m_ePhase);

  // The change a client saves is its to read back and is stored at once;
  // the call goes on with the settings it began with.
  CFaxDevice sender = *m_pService->Devices().FindSaved(CDeviceList::kFirstDeviceId);
  sender.m_bSendEnabled = false;
  sender.m_strTSID = "NEW 101";
  ASSERT_TRUE(m_pService->DeviceSettings().SaveClient(sender).Succeeded());
  receiver.m_nReceiveMode = kReceiveNoAnswer;
  ASSERT_TRUE(m_pService->DeviceSettings().SaveClient(receiver).Succeeded());
  // All gives the settings in force and Saved those the client stored, so the two differ until the
  // call ends.
  EXPECT_TRUE(m_pService->Devices().All()[0].m_bSendEnabled);
  EXPECT_FALSE(m_pService->Devices().Saved()[0].m_bSendEnabled);
  // A saved entry combines the new settings with the phase the device is really in.
  EXPECT_EQ(EDevicePhase::kSending, m_pService->Devices().Saved()[0].m_ePhase);
  EXPECT_EQ(kReceiveNoAnswer, m_pService->Devices().FindSaved(receiver.m_nId)->m_nReceiveMode);
  // Read from the store itself: the deferred settings are already there while the call is running.
  std::vector<CFaxDevice> stored;
  ASSERT_TRUE(m_store.Devices().Load(stored));
  ASSERT_EQ(2u, stored.size());
  EXPECT_FALSE(stored[0].m_bSendEnabled);
  EXPECT_EQ("NEW 101", stored[0].m_strTSID);
  EXPECT_EQ(kReceiveNoAnswer, stored[1].m_nReceiveMode);
  EXPECT_EQ(
      "Devices:\n"
      "  1. Virtual Fax Modem 1 (ID 65537), line 101, TSID \"101\", CSID \"101\", answer auto after 2 rings, send on, "
      "sending\n"
      "     saved for the end of the call: TSID \"NEW 101\", CSID \"101\", answer auto after 2 rings, send off\n"
      "  2. Virtual Fax Modem 2 (ID 65538), line 102, TSID \"102\", CSID \"102\", answer auto after 2 rings, send "
      "off, receiving\n"
      "     saved for the end of the call: TSID \"102\", CSID \"102\", answer no after 2 rings, send off\n",
      DevicesOf(StatusText(*m_pService)));

  // At the call's end the settings come into force before the next job could
  // start: the second fax stays queued, modem 1 being off now.
  ASSERT_TRUE(m_clock.AdvanceUntil([&] { return m_pService->Outbox().Jobs().size() == 1; }, 600000));
  // A further minute shows that the second fax stays queued and was not just slow to start.
  m_clock.Advance(60000);
  ASSERT_EQ(1u, m_pService->Outbox().Jobs().size());
  // Modem 1 has just been switched off for sending and modem 2 was off before, so the job is
  // pending with no line.
  EXPECT_EQ(kJobPending | kJobNoLine, m_pService->Outbox().Jobs()[0].m_nStatus);
  EXPECT_EQ(
      "Devices:\n"
      "  1. Virtual Fax Modem 1 (ID 65537), line 101, TSID \"NEW 101\", CSID \"101\", answer auto after 2 rings, send "
      "off, idle\n"
      "  2. Virtual Fax Modem 2 (ID 65538), line 102, TSID \"102\", CSID \"102\", answer no after 2 rings, send off, "
      "idle\n",
      DevicesOf(StatusText(*m_pService)));
  // Nothing is left waiting once the settings are in force.
  EXPECT_EQ(nullptr, m_pService->Devices().Deferred(sender.m_nId));

  // An idle device takes a change at once.
  sender.m_bSendEnabled = true;
  ASSERT_TRUE(m_pService->DeviceSettings().SaveClient(sender).Succeeded());
  EXPECT_TRUE(m_pService->Devices().All()[0].m_bSendEnabled);
  // The save kicks the Outbox, so the waiting fax starts within a second of clock time.
  EXPECT_TRUE(m_clock.AdvanceUntil(
      [&] { return m_pService->Outbox().Jobs().at(0).m_nStatus == kJobInProgress; }, 1000));
}

// A client's change is left waiting, then a control command saves over it during the same call.
TEST_F(FaxServiceTest, AControlCommandReplacesAChangeThatWaitsForTheCall) {
  m_timing.m_nPace = 1;
  StartService();
  Submit("555");
  m_clock.Advance(1000);
  CFaxDevice sender = *m_pService->Devices().FindSaved(CDeviceList::kFirstDeviceId);
  ASSERT_TRUE(sender.IsBusy());
  sender.m_bSendEnabled = false;
  ASSERT_TRUE(m_pService->DeviceSettings().SaveClient(sender).Succeeded());
  // The control commands change what was saved, in force at once.
  CFaxDevice changed = *m_pService->Devices().FindSaved(sender.m_nId);
  // The copy came from the saved settings, so it already has sending off. Saving it puts both that
  // and the 5 rings in force.
  changed.m_nRings = 5;
  ASSERT_TRUE(m_pService->DeviceSettings().Save(changed).Succeeded());
  EXPECT_EQ(nullptr, m_pService->Devices().Deferred(sender.m_nId));
  EXPECT_FALSE(m_pService->Devices().All()[0].m_bSendEnabled);
  EXPECT_EQ(5, m_pService->Devices().All()[0].m_nRings);
  // The settings changed under the call, but the call itself goes on.
  EXPECT_EQ(EDevicePhase::kSending, m_pService->Devices().All()[0].m_ePhase);
}

// Losing the device in mid-call must cost the job neither its place in the queue nor one of its
// tries.
TEST_F(FaxServiceTest, RemovingTheSendingDeviceSendsItsJobAgainFromAnother) {
  m_timing.m_nPace = 1;  // the call is under way when its device goes
  StartService();
  uint64_t nId = IdOf(Submit("555").at(0));
  // Eight seconds in, the fax is being sent by modem 1, which the next checks confirm before that
  // modem is removed.
  m_clock.Advance(8000);
  ASSERT_EQ(kJobInProgress, m_pService->Outbox().Find(nId)->m_nStatus);
  ASSERT_EQ(CDeviceList::kFirstDeviceId, m_pService->Outbox().Find(nId)->m_nDeviceId);
  ASSERT_TRUE(m_pService->DeviceSettings().Remove(CDeviceList::kFirstDeviceId).Succeeded());
  // Back in the queue and stored so, as a transmission a crash cut off.
  const CFaxJob* pJob = m_pService->Outbox().Find(nId);
  ASSERT_NE(nullptr, pJob);
  EXPECT_EQ(kJobPending, pJob->m_nStatus);
  EXPECT_EQ(kExtNone, pJob->m_nExtendedStatusCode);
  EXPECT_EQ(0, pJob->m_nCurrentPage);
  std::vector<CFaxJob> stored = StoredFolder(EFolder::kOutbox);
  ASSERT_EQ(1u, stored.size());
  EXPECT_EQ(kJobPending, stored[0].m_nStatus);
  // The aborted call is gone at once, without the clock moving.
  EXPECT_EQ(0u, m_pService->Line().ActiveCalls());
  // Modem 2 is the remaining device. It has up to ten minutes of clock time to pick up the job and
  // finish it.
  ASSERT_TRUE(m_clock.AdvanceUntil([&] { return m_pService->Outbox().Jobs().empty(); }, 600000));
  CFaxJob sent = OnlyMessage(EFolder::kSentItems);
  EXPECT_EQ(nId, sent.m_nId);
  EXPECT_EQ("Virtual Fax Modem 2", sent.m_strDeviceName);
  EXPECT_EQ(0, sent.m_nRetries) << "the cut is no try";
}

// The opposite side of the call: removing modem 2 ends the reception for good, while the sending
// job stays and tries again.
TEST_F(FaxServiceTest, RemovingTheReceivingDeviceFailsItsReception) {
  m_timing.m_nPace = 1;
  StartService();
  uint64_t nId = IdOf(Submit("102").at(0));
  m_clock.Advance(8000);
  ASSERT_EQ(1u, m_pService->Incoming().Jobs().size());
  ASSERT_TRUE(m_pService->DeviceSettings().Remove(CDeviceList::kFirstDeviceId + 1).Succeeded());
  EXPECT_TRUE(m_pService->Incoming().Jobs().empty()) << "a reception that broke off before its end leaves the queue";
  EXPECT_TRUE(StoredFolder(EFolder::kIncoming).empty());
  // For the sender the line dropped: a failed try.
  const CFaxJob* pJob = m_pService->Outbox().Find(nId);
  ASSERT_NE(nullptr, pJob);
  EXPECT_EQ(kJobRetrying, pJob->m_nStatus);
  EXPECT_EQ(kExtDisconnected, pJob->m_nExtendedStatusCode);
  // Here the cut counts as a try, unlike the removal of the sending device, which leaves the count
  // at 0.
  EXPECT_EQ(1, pJob->m_nRetries);
}

TEST_F(FaxServiceTest, TheControlCommandsChangeABusyDevice) {
  m_timing.m_nPace = 1;  // the call lasts while the clock moves on
  StartService();
  Submit("102");
  m_clock.Advance(1000);
  CFaxDevice receiver = m_pService->Devices().All()[1];
  ASSERT_TRUE(receiver.IsBusy());
  // Save puts the 5 rings in force during the call; SaveClient would have kept them for its end.
  receiver.m_nRings = 5;
  EXPECT_TRUE(m_pService->DeviceSettings().Save(receiver).Succeeded());
  EXPECT_EQ(5, m_pService->Devices().All()[1].m_nRings);
}

}  // namespace
}  // namespace faxsvc
