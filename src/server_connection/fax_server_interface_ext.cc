/*
 * Opens and closes the connection to the local fax server and hands out the server and its
 * folders. The constructor connects at once, and the getters raise a CException pointer rather
 * than return null. The hooks at the end are neutral defaults, which derived clients override to
 * supply recipients or follow a submission.
 */
#include "server_connection/fax_server_interface_ext.h"

#include <exception>
#include <string>

#include "support/exception.h"
#include "server_connection/fax_error_text.h"
#include "server_connection/fax_submission.h"
#include "support/ansi_text.h"

HRESULT CreateRunningInstance(const char* szProgId, REFIID riid, void** ppv) {
  *ppv = nullptr;
  std::wstring strProgId = AnsiToWide(szProgId);
  CLSID clsid;
  // A leading brace marks a class ID in text form; anything else is looked up as a ProgID.
  HRESULT hr = strProgId.compare(0, 1, L"{") == 0 ? CLSIDFromString(strProgId.c_str(), &clsid)
                                                  : CLSIDFromProgID(strProgId.c_str(), &clsid);
  if (FAILED(hr)) return hr;
  IUnknown* pUnknown = nullptr;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&pUnknown));
  if (FAILED(hr)) return hr;
  hr = OleRun(pUnknown);
  // On success the caller owns the reference obtained here, so the temporary IUnknown is released
  // on both outcomes.
  if (SUCCEEDED(hr)) hr = pUnknown->QueryInterface(riid, ppv);
  pUnknown->Release();
  return hr;
}

CFaxServerInterfaceExt::CFaxServerInterfaceExt()
    : m_bComInitialized(false), m_szServerProgId("FaxComEx.FaxServer") {
  ConnectFaxServer();
}

CFaxServerInterfaceExt::~CFaxServerInterfaceExt() noexcept(false) {
  if (m_sipFaxServer) {
    try {
      m_sipFaxServer->Disconnect();
    } catch (const _com_error&) {
      // Raising while another error unwinds would end the process; the first
      // error is the one the user needs to see.
      if (std::uncaught_exceptions() == 0) throw;
    }
    // The server reference has to go before CoUninitialize, since interfaces must not be released
    // after COM has shut down on the thread.
    m_sipFaxServer = nullptr;
  }
  if (m_bComInitialized) {
    CoUninitialize();
    m_bComInitialized = false;
  }
}

void CFaxServerInterfaceExt::ConnectFaxServer() {
  // With a server object already present only the Connect call below is repeated, so COM is
  // initialised once per connection object.
  if (!m_sipFaxServer) {
    HRESULT hr = CoInitialize(nullptr);
    if (FAILED(hr)) {
      m_bComInitialized = false;
      _com_issue_error(hr);
    }
    m_bComInitialized = true;
    IFaxServer* pFaxServer = nullptr;
    hr = CreateRunningInstance(m_szServerProgId, __uuidof(IFaxServer), reinterpret_cast<void**>(&pFaxServer));
    if (FAILED(hr)) {
      throw new CException(
          L"CFaxServerInterfaceExt::ConnectFaxServer(). m_sipFaxServer.CreateInstance(%ls) failed! hr = 0x%x. %ls "
          L"Probably the Fax Service is not installed on your system.",
          AnsiToWide(m_szServerProgId).c_str(), static_cast<unsigned>(hr), FaxErrorText(hr));
    }
    // Attach takes over the reference from creation without adding another.
    m_sipFaxServer.Attach(pFaxServer);
  }
  // An empty name is the local server.
  m_sipFaxServer->Connect(_bstr_t(L""));
}

IFaxServerPtr CFaxServerInterfaceExt::GetFaxServer() {
  if (!m_sipFaxServer) throw new CException(L"The FaxServer interface failed!");
  return m_sipFaxServer;
}

void CFaxServerInterfaceExt::SendFax(const wchar_t* wszFile, long lPriority) {
  CFaxSubmission(*this).Send(wszFile, lPriority);
}

IFaxFoldersPtr CFaxServerInterfaceExt::GetFaxFolders() {
  IFaxFoldersPtr sipFolders = GetFaxServer()->GetFolders();
  if (!sipFolders) throw new CException(L"FAXCOMEXLib::IFaxServer::GetFolders() failed!");
  return sipFolders;
}

void CFaxServerInterfaceExt::OnFaxSubmitted(IFaxServerPtr, _variant_t) {}

// Zero recipients makes CFaxSubmission::Send return before it submits anything.
long CFaxServerInterfaceExt::PrepareFaxDocument(IFaxDocumentPtr) { return 0; }

bool CFaxServerInterfaceExt::OnFaxDevice(IFaxDevicePtr) { return false; }

bool CFaxServerInterfaceExt::OnFaxDeviceBusy() { return false; }
