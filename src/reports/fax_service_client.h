// The working object of every fax operation: a connection whose hooks print
// job IDs, add recipients and report devices.
#pragma once

#include "support/program_options.h"
#include "faxserver/fax_server_interface_ext.h"

class CFaxServiceClient : public CFaxServerInterfaceExt {
 public:
  explicit CFaxServiceClient(OutputKind eOutputKind);
  virtual ~CFaxServiceClient() noexcept(false) = default;

  /// Submits wszFile to bstrNumber nRecipientCount times in one submission.
  void SendTestFax(const _bstr_t& bstrNumber, unsigned nRecipientCount, const _bstr_t& bstrFile, long lPriority);

  void OnFaxSubmitted(IFaxServerPtr sipFaxServer, _variant_t varJobIds) override;
  long PrepareFaxDocument(IFaxDocumentPtr sipFaxDocument) override;
  /// A device to be changed is busy: waits until a fax job has stopped (the
  /// wait given to SetFaxDeviceBusyWait) and answers true, however the wait
  /// ended. False while no wait is given.
  bool OnFaxDeviceBusy() override;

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
