// One connection to the local fax server, with the hooks through which the
// derived clients take part in submission and device enumeration.
#pragma once

#include "platform/com/comdef.h"
#include "platform/fax_interfaces/faxcomex.h"

class CFaxServerInterfaceExt {
 public:
  /// Initialises COM, creates the fax server object and connects it to the
  /// local server; throws when any step fails, and then no object exists.
  CFaxServerInterfaceExt();
  /// Disconnects and undoes the COM initialisation. A failing Disconnect is
  /// raised, except while another exception unwinds the stack.
  ~CFaxServerInterfaceExt() noexcept(false);

  CFaxServerInterfaceExt(const CFaxServerInterfaceExt&) = delete;
  CFaxServerInterfaceExt& operator=(const CFaxServerInterfaceExt&) = delete;

  void ConnectFaxServer();
  /// Whether the server object exists (it is made by the first connect).
  bool IsConnected() const { return static_cast<bool>(m_sipFaxServer); }
  /// A new reference to the server; CException* when not connected.
  IFaxServerPtr GetFaxServer();
  /// The server's four folders; CException* for a null result.
  IFaxFoldersPtr GetFaxFolders();

  /// Submits one document whose body is wszFile, recipients coming from
  /// PrepareFaxDocument, every sender field empty (CFaxSubmission).
  void SendFax(const wchar_t* wszFile, long lPriority);

  // Hooks. Interface arguments are owning references the callee releases.
  virtual void OnFaxSubmitted(IFaxServerPtr sipFaxServer, _variant_t varJobIds);
  /// Returns the number of recipients added; 0 submits nothing.
  virtual long PrepareFaxDocument(IFaxDocumentPtr sipFaxDocument);
  /// Returns true to go on with the next device.
  virtual bool OnFaxDevice(IFaxDevicePtr sipFaxDevice);
  /// Returns true to go on with the change of a busy device.
  virtual bool OnFaxDeviceBusy();

 protected:
  bool m_bComInitialized;
  const char* m_szServerProgId;
  IFaxServerPtr m_sipFaxServer;
};

/// Creates an object of a class named by ProgID or "{CLSID}", runs it and asks
/// it for riid, as fax objects are created.
HRESULT CreateRunningInstance(const char* szProgId, REFIID riid, void** ppv);
