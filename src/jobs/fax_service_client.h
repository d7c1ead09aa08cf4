// The working object of every fax operation: a connection whose hooks print
// job IDs, add recipients and report devices, and whose members report on
// the four fax folders.
#pragma once

#include <string>

#include "support/program_options.h"
#include "faxserver/fax_server_interface_ext.h"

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

 protected:
  unsigned m_nDeviceNumber;
  _bstr_t m_bstrFaxNumber;
  _bstr_t m_bstrRecipientName;
  unsigned m_nRecipientCount;
  OutputKind m_eOutputKind;
};
