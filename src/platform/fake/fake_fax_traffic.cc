/*
 * Plays a fax through the fake's folders in one go and posts the queue events that belong to it.
 * Transmit turns an Outbox job into a Sent Items message, and Receive turns a new Incoming job
 * into an Inbox message under the same ID. The events are queued rather than delivered here, so by
 * the time a sink hears of the first page the folders already show the end state. PostCancel posts
 * the events of a cancel and leaves the folders alone.
 */
#include "platform/fake/fake_fax_traffic.h"

#include <algorithm>
#include <iterator>

#include "platform/fake/fake_fax_object.h"

void CFakeFaxTraffic::PostChange(DISPID dispid, const std::wstring& strId, LONG lStatus,
                                 LONG lExtendedStatusCode, LONG lCurrentPage) {
  CFakeFaxJobStatusData status;
  status.Status = lStatus;
  status.ExtendedStatusCode = lExtendedStatusCode;
  status.CurrentPage = lCurrentPage;
  m_fake.PostEvent(dispid, strId, &status);
}

bool CFakeFaxTraffic::Transmit(const std::wstring& strId) {
  auto itJob = std::find_if(m_fake.Outbox().begin(), m_fake.Outbox().end(),
                            [&](const CFakeOutgoingJobData& job) { return job.Id == strId; });
  auto itDevice = std::find_if(m_fake.Devices().begin(), m_fake.Devices().end(),
                               [](const CFakeFaxDeviceData& d) { return d.SendEnabled == VARIANT_TRUE; });
  // Both lookups come before the first change, so a false result leaves the job as it was and
  // posts nothing.
  if (itJob == m_fake.Outbox().end() || itDevice == m_fake.Devices().end()) return false;
  const DISPID kChanged = DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBCHANGED;
  // The job on the line carries the device and the TSID it sends: the
  // sender's own, else the device's.
  CFakeOutgoingJobData& job = *itJob;
  job.Status = fjsINPROGRESS;
  job.DeviceId = itDevice->Id;
  job.TSID = job.Sender.TSID.empty() ? itDevice->TSID : job.Sender.TSID;
  job.TransmissionStart = m_fake.Now();
  // Pages and extended status travel in the events, not in the job. A job of 2 pages posts dialing
  // with page 0, transmitting with 1 and 2, completed with 2, then the removal; a job of 0 pages
  // skips the transmitting events.
  PostChange(kChanged, strId, fjsINPROGRESS, fjesDIALING, 0);
  for (LONG lPage = 1; lPage <= job.Pages; ++lPage)
    PostChange(kChanged, strId, fjsINPROGRESS, fjesTRANSMITTING, lPage);
  PostChange(kChanged, strId, fjsCOMPLETED, fjesCALL_COMPLETED, job.Pages);

  CFakeOutgoingMessageData& message = m_fake.AddSentItem(job.Id);
  message.SubmissionId = job.SubmissionId;
  message.Subject = job.Subject;
  message.DocumentName = job.DocumentName;
  message.Retries = job.Retries;
  message.Pages = job.Pages;
  message.Size = job.Size;
  message.OriginalScheduledTime = job.OriginalScheduledTime;
  message.SubmissionTime = job.SubmissionTime;
  message.Priority = job.Priority;
  message.DeviceName = itDevice->DeviceName;
  message.TransmissionStart = job.TransmissionStart;
  message.TransmissionEnd = m_fake.Now();
  message.CSID = job.Recipient.FaxNumber;
  message.TSID = job.TSID;
  message.Recipient = job.Recipient;
  message.Sender = job.Sender;
  // Ends the life of job, which refers into the list, so the message must have its copies by now.
  m_fake.Outbox().erase(itJob);
  m_fake.PostEvent(DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBREMOVED, strId);
  return true;
}

std::wstring CFakeFaxTraffic::Receive(LONG lPosition, const std::wstring& strTSID, LONG lPages,
                                      bool bComplete) {
  // Position 2 of 3 devices steps one past the first; position 0 or 4 returns an empty ID before a
  // job is added.
  if (lPosition < 1 || static_cast<size_t>(lPosition) > m_fake.Devices().size()) return {};
  const CFakeFaxDeviceData& device = *std::next(m_fake.Devices().begin(), lPosition - 1);
  const DISPID kChanged = DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBCHANGED;
  CFakeIncomingJobData& job = m_fake.AddIncomingJob();
  // A copy, since the job is gone from the Incoming queue before the last event and the return
  // need its ID.
  const std::wstring strId = job.Id;
  job.Status = fjsINPROGRESS;
  job.ExtendedStatusCode = fjesANSWERED;
  // The image exists only once the reception is complete.
  job.AvailableOperations = fjoDELETE;
  job.DeviceId = device.Id;
  // The fake keeps no CSID of its own for a device: a new modem answers with its TSID, its line.
  job.CSID = device.TSID;
  job.RoutingInformation = L"Inbox of " + device.DeviceName;
  job.TransmissionStart = m_fake.Now();
  m_fake.PostEvent(DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBADDED, strId);
  PostChange(kChanged, strId, fjsINPROGRESS, fjesANSWERED, 0);
  if (!bComplete) return strId;
  // The caller's TSID is known from the first page on.
  job.TSID = strTSID;
  // With 3 pages this posts receiving for 1, 2 and 3, and the routing event below repeats 3.
  // Together with added, answered and removed that makes seven events.
  for (LONG lPage = 1; lPage <= lPages; ++lPage) PostChange(kChanged, strId, fjsINPROGRESS, fjesRECEIVING, lPage);
  PostChange(kChanged, strId, fjsROUTING, fjesCALL_COMPLETED, lPages);

  CFakeIncomingMessageData& message = m_fake.AddInboxMessage(strId);
  message.Pages = lPages;
  message.Size = static_cast<LONG>(job.TiffImage.size());
  message.DeviceName = device.DeviceName;
  message.TransmissionStart = job.TransmissionStart;
  message.TransmissionEnd = m_fake.Now();
  message.CSID = job.CSID;
  message.TSID = strTSID;
  message.RoutingInformation = job.RoutingInformation;
  RemoveFakeFaxItem(m_fake.Incoming(), strId);
  m_fake.PostEvent(DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBREMOVED, strId);
  return strId;
}

// The state comes in as arguments because Cancel calls this after the job's own removal has
// succeeded, when the folder may no longer hold it.
void CFakeFaxTraffic::PostCancel(CFakeFaxService& fake, DISPID dispidChanged, const std::wstring& strId,
                                 bool bOnTheLine, LONG lExtendedStatusCode, LONG lCurrentPage) {
  if (!fake.PostsQueueEvents()) return;
  CFakeFaxTraffic traffic(fake);
  const bool bIncoming = dispidChanged == DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBCHANGED;
  // A call is hung up first; the job keeps what it showed until it is cancelled.
  if (bOnTheLine) traffic.PostChange(dispidChanged, strId, fjsCANCELING, lExtendedStatusCode, lCurrentPage);
  // A job on the line at page 2 posts canceling with its old extended code, then cancelled with
  // fjesCALL_ABORTED, both with page 2. A waiting job posts just the cancelled event and keeps its
  // code.
  traffic.PostChange(dispidChanged, strId, fjsCANCELED, bOnTheLine ? fjesCALL_ABORTED : lExtendedStatusCode,
                     lCurrentPage);
  fake.PostEvent(bIncoming ? DISPID_FAXSERVERNOTIFY_ONINCOMINGJOBREMOVED : DISPID_FAXSERVERNOTIFY_ONOUTGOINGJOBREMOVED,
                 strId);
}
