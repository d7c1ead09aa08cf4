// The working object of every fax operation: a connection whose hooks print
// job IDs, add recipients and report devices, and whose members report on
// the four fax folders, set devices and retries, delete and restore. Each
// member forwards to the class that does the work (the reports, CFaxDevices,
// COutboxRetries, CFaxDeletion, CConfigurationRestore), so that the flows
// need one object.
#pragma once

#include <iosfwd>
#include <string>

#include "server_connection/fax_server_interface_ext.h"
#include "reports/fax_devices.h"
#include "support/program_options.h"

class CFaxServiceClient : public CFaxServerInterfaceExt {
 public:
  explicit CFaxServiceClient(OutputKind eOutputKind);
  virtual ~CFaxServiceClient() noexcept(false) = default;

  // Folder reports and status lookups, one report class each in src/reports.
  // IDs go to the fax service as given; only SentItemsStatusCode rewrites one.
  /// The Outbox job, or null when there is none.
  IFaxOutgoingJobPtr CheckOutgoingQueue(const std::wstring& strJobID);
  /// Prints the Outbox report; false when there is no such job or it is completed.
  bool CheckOutgoingQueue2(const std::wstring& strJobID);
  /// The Outbox job's extended status code, 0 when there is no such job;
  /// *pbHeld, when given, says whether the Outbox holds the job.
  long OutboxStatusCode(const std::wstring& strJobID, bool* pbHeld = nullptr);
  static void PrintSenderBlock(IFaxSenderPtr sipSender);
  /// The Sent Items message, or null when there is none.
  IFaxOutgoingMessagePtr GetOutgoingMessage(const std::wstring& strMessageId);
  /// Prints the Sent Items report; false when there is no such message.
  bool CheckOutgoingArchive2(const std::wstring& strMessageId);
  /// 18 when the message is in Sent Items, else 0; may replace strMessageId
  /// by its hexadecimal form.
  long SentItemsStatusCode(std::wstring& strMessageId);
  /// Lists the Incoming queue (empty ID) or prints one job's report.
  bool CheckIncomingQueue(const std::wstring& strJobId = std::wstring());
  IFaxIncomingJobPtr StatusIncomingQueue(const std::wstring& strJobId);
  long IncomingStatusCode(const std::wstring& strJobId);
  /// Lists the Inbox in the form of m_eOutputKind (empty ID) or prints one
  /// message's report.
  bool CheckIncomingArchive(const std::wstring& strMessageId = std::wstring());
  IFaxIncomingMessagePtr StatusIncomingArchive(const std::wstring& strMessageId);

  /// Submits wszFile to bstrNumber nRecipientCount times in one submission.
  void SendTestFax(const _bstr_t& bstrNumber, unsigned nRecipientCount, const _bstr_t& bstrFile, long lPriority);

  void OnFaxSubmitted(IFaxServerPtr sipFaxServer, _variant_t varJobIds) override;
  long PrepareFaxDocument(IFaxDocumentPtr sipFaxDocument) override;
  /// A device to be changed is busy: waits until a fax job has stopped (the
  /// wait given to SetFaxDeviceBusyWait) and answers true, however the wait
  /// ended. False while no wait is given.
  bool OnFaxDeviceBusy() override;

  // Fax devices, one-line forwarders to CFaxDevices (positions and texts as it
  // takes them).

  /// 0: OnFaxDevice prints each device's block; 1 or more: a numbered list
  /// line per device, counting up from this number.
  void SetDeviceNumber(unsigned nDeviceNumber) { m_nDeviceNumber = nDeviceNumber; }
  bool EnumerateFaxDevices();
  /// Prints the device's block or its list line; always true.
  bool OnFaxDevice(IFaxDevicePtr sipFaxDevice) override;
  std::wstring GetFaxDeviceName(LONG lPosition);
  LONG GetFaxDeviceIndexFromArgument(const std::wstring& strDevice);
  LONG GetFaxDeviceIndexToConfigure(const std::wstring& strDevice);
  LONG GetFaxDeviceIndexFromNamePrefix(const std::wstring& strPrefix);
  std::wstring GetFaxDeviceNameFromArgument(const std::wstring& strDevice);
  void PrintFaxDeviceSettings(const std::wstring& strName, LONG lReceiveMode, bool bSendEnabled,
                              const std::wstring& strTSID);
  void PrintFaxDeviceSettingsByIndex(LONG lReceiveMode, bool bSendEnabled, LONG lPosition,
                                     const std::wstring& strTSID);
  void PrintFaxDeviceModes(LONG lReceiveMode, bool bSendEnabled, const std::wstring& strTSID);
  void SetFaxDeviceModes(IFaxDevicePtr sipFaxDevice, LONG lReceiveMode, bool bSendEnabled);
  bool ConfigureFaxDevices(LONG lReceiveMode, bool bSendEnabled, LONG lPosition, const std::wstring& strTSID,
                           bool bDisableOthers);
  void DisableAllFaxDevices();

  // The outbox retry count: COutboxRetries.

  LONG GetOutgoingQueueRetries();
  void SetOutgoingQueueRetries(LONG lRetries);
  void PrintOutboxConfiguration();

  // Deletion from the four folders: CFaxDeletion.

  bool DeleteOutgoingQueue(const std::wstring& strId = std::wstring());
  bool DeleteOutgoingArchive(const std::wstring& strId = std::wstring());
  bool DeleteIncomingQueue(const std::wstring& strId = std::wstring());
  bool DeleteIncomingArchive(const std::wstring& strId = std::wstring());
  void CancelOutgoingJob(IFaxOutgoingJobPtr sipJob);
  void DeleteOutgoingMessage(IFaxOutgoingMessagePtr sipMessage);
  void CancelIncomingJob(IFaxIncomingJobPtr sipJob);
  void DeleteIncomingMessage(IFaxIncomingMessagePtr sipMessage);

  // The restore of a saved configuration: CConfigurationRestore.

  void RestoreConfiguration(std::istream& input);
  LONG GetRestoredFaxDeviceIndex(const std::wstring& strHeading, bool bHeadingCut);
  void ApplyRestoredDeviceSettings(const std::wstring& strHeading, std::wstring& strReceiveMode,
                                   std::wstring& strSendMode, std::wstring& strTSID, bool bHeadingCut = false);

 protected:
  unsigned m_nDeviceNumber;
  _bstr_t m_bstrFaxNumber;
  _bstr_t m_bstrRecipientName;
  unsigned m_nRecipientCount;
  OutputKind m_eOutputKind;
};

/// The wait of CFaxServiceClient::OnFaxDeviceBusy. It is the event wait's,
/// which is built on this class and lives above it, so the program hands it
/// down before it runs an operation.
typedef void (*FaxDeviceBusyWait)();
void SetFaxDeviceBusyWait(FaxDeviceBusyWait pfnWait);
