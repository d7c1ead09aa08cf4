// The working object of every fax operation: a connection whose hooks print
// job IDs, add recipients and report devices, and whose members report on
// the four fax folders.
#pragma once

#include <iosfwd>
#include <string>

#include "faxserver/fax_server_interface_ext.h"
#include "support/program_options.h"

/// A device text of decimal digits alone as a device position (saturating at
/// the largest LONG); 0, every device, for any other text and the empty text.
LONG ParseDeviceIndex(const std::wstring& strText);

/// The position that selects no device: what a device name that no device
/// has resolves to.
inline constexpr LONG kNoFaxDevice = -1;

/// The error of a device text that selects no device to configure.
std::wstring ConfigureFaxDeviceFailedMessage(const std::wstring& strDevice);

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
  /// The Outbox job's extended status code, 0 when there is no such job.
  long OutboxStatusCode(const std::wstring& strJobID);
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

  // Fax devices, addressed by their 1-based position in the server's device
  // collection; position 0 stands for every device where devices are
  // changed, and for no device where one name is wanted.

  /// 0: OnFaxDevice prints each device's block; 1 or more: a numbered list
  /// line per device, counting up from this number.
  void SetDeviceNumber(unsigned nDeviceNumber) { m_nDeviceNumber = nDeviceNumber; }
  /// Calls OnFaxDevice for each device in position order until it answers
  /// false; false when the server has no devices.
  bool EnumerateFaxDevices();
  /// Prints the device's block or its list line; always true.
  bool OnFaxDevice(IFaxDevicePtr sipFaxDevice) override;
  /// The name of the device at lPosition; empty for 0, kNoFaxDevice and a
  /// name that cannot be read. A position beyond the devices raises the
  /// collection's COM error.
  std::wstring GetFaxDeviceName(LONG lPosition);
  /// The position a device text of the command line or of a saved
  /// configuration selects: digits alone are a position, the empty text and
  /// "All devices" are 0, any other text is the position of the first device
  /// of exactly that name, or kNoFaxDevice.
  LONG GetFaxDeviceIndexFromArgument(const std::wstring& strDevice);
  /// As GetFaxDeviceIndexFromArgument for a text that selects a device to
  /// change; a text that selects none (a name no device has, a position
  /// beyond the devices) throws the error of ConfigureFaxDeviceFailedMessage.
  LONG GetFaxDeviceIndexToConfigure(const std::wstring& strDevice);
  /// The position of the one device whose name begins with strPrefix;
  /// kNoFaxDevice when no device's name does, or more than one's.
  LONG GetFaxDeviceIndexFromNamePrefix(const std::wstring& strPrefix);
  /// The name of the device the text selects; empty for the empty text and
  /// when it selects no single device.
  std::wstring GetFaxDeviceNameFromArgument(const std::wstring& strDevice);
  /// One device block headed by the name, "All devices" when it is empty.
  void PrintFaxDeviceSettings(const std::wstring& strName, LONG lReceiveMode, bool bSendEnabled,
                              const std::wstring& strTSID);
  /// One device block headed by the position and quoted name, "All devices"
  /// for position 0.
  void PrintFaxDeviceSettingsByIndex(LONG lReceiveMode, bool bSendEnabled, LONG lPosition,
                                     const std::wstring& strTSID);
  /// The lines of a device block after its heading, starting with the line
  /// feed that ends the heading; an empty TSID prints no TSID line.
  void PrintFaxDeviceModes(LONG lReceiveMode, bool bSendEnabled, const std::wstring& strTSID);
  /// Writes and saves the receive mode and send permission of a device that
  /// is idle, or busy with OnFaxDeviceBusy's consent.
  void SetFaxDeviceModes(IFaxDevicePtr sipFaxDevice, LONG lReceiveMode, bool bSendEnabled);
  /// Applies the settings to the device at lPosition, or to every device for
  /// 0; an empty TSID leaves TSIDs as they are. With bDisableOthers every
  /// device not selected loses its send permission. True when a device was
  /// configured.
  bool ConfigureFaxDevices(LONG lReceiveMode, bool bSendEnabled, LONG lPosition, const std::wstring& strTSID,
                           bool bDisableOthers);
  /// Every device to no answer and no send permission, busy guard included.
  void DisableAllFaxDevices();

  // The outbox retry count.

  LONG GetOutgoingQueueRetries();
  /// Writes and saves the count; the service decides which values it takes.
  void SetOutgoingQueueRetries(LONG lRetries);
  /// "Outbox folder (outgoing queue) configuration:" and the retry line;
  /// nothing when the count cannot be read.
  void PrintOutboxConfiguration();

  // Deletion from the four folders: jobs of the queues are cancelled,
  // messages of the archives deleted, and both are reported as deleted. With
  // an ID one item goes if the folder holds it, and the result tells whether
  // it did; the empty ID removes every item of the folder and gives true.

  /// Tries the ID as given, then its hexadecimal reading; the heading shows both.
  bool DeleteOutgoingQueue(const std::wstring& strId = std::wstring());
  /// Tries the ID as given, then its hexadecimal reading; the heading shows both.
  bool DeleteOutgoingArchive(const std::wstring& strId = std::wstring());
  bool DeleteIncomingQueue(const std::wstring& strId = std::wstring());
  bool DeleteIncomingArchive(const std::wstring& strId = std::wstring());
  /// The per-item actions: a success code other than S_OK is the program's
  /// error, as the item is then still there.
  void CancelOutgoingJob(IFaxOutgoingJobPtr sipJob);
  void DeleteOutgoingMessage(IFaxOutgoingMessagePtr sipMessage);
  void CancelIncomingJob(IFaxIncomingJobPtr sipJob);
  void DeleteIncomingMessage(IFaxIncomingMessagePtr sipMessage);

  // The restore of a saved configuration: the device report and the outbox
  // block that -op query -devices -retries printed.

  /// Disables every device, then reads the input to its end and applies each
  /// device block to the device its heading names, and the retry count.
  void RestoreConfiguration(std::istream& input);
  /// The position a saved device heading selects: digits alone are that
  /// position, "All devices" is 0 and a device's exact name selects that
  /// device; a heading cut at the line limit selects the one device whose
  /// name begins with it. A heading in the form -op conf prints (position,
  /// blank, quoted name) is its position. Any other heading is 0.
  LONG GetRestoredFaxDeviceIndex(const std::wstring& strHeading, bool bHeadingCut);
  /// Applies one block to the device GetRestoredFaxDeviceIndex finds for
  /// the heading, then empties the three setting texts. Nothing happens, and
  /// the texts stay, while no device line has been read.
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
