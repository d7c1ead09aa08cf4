// A fax service that answers from fuzzer bytes: it listens on a socket of
// its own and, on a thread of its own, takes every hello, request and
// release of its clients and answers each as a broken or hostile service
// might: a reply of any shape (or one shaped as the member's usual answer),
// events pushed in between, a reply to another request, a frame that does
// not decode, bytes that are no frame, or a closed connection. It never
// stalls a call: each request gets its answer or the connection ends.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "service_protocol/connection.h"
#include "service_protocol/unique_fd.h"

class CHostileService {
 public:
  CHostileService() = default;
  ~CHostileService();
  CHostileService(const CHostileService&) = delete;
  CHostileService& operator=(const CHostileService&) = delete;

  /// Listens on a socket in a new private directory under strBase, named
  /// after strName, and starts serving; false with strError on failure.
  bool Start(const std::string& strBase, const std::string& strName, std::string& strError);
  const std::string& SocketPath() const { return m_strSocket; }
  /// The socket's directory, which also holds the fuzzer's files.
  const std::string& Directory() const { return m_strDirectory; }

  /// The bytes the answers come from until EndInput (the service copies them).
  void BeginInput(const uint8_t* pData, size_t nSize);
  /// Ends every connection of the input and returns once the thread has.
  void EndInput();
  /// For a client that waits for events without calling, or calls as long
  /// as the answers say there is more: while nobody calls, the service
  /// pushes events of its own, and once the input is spent it closes the
  /// connections, so that every wait and every walk ends.
  void SetActWhileIdle(bool bAct) { m_bActWhileIdle = bAct; }

 private:
  struct CClient {
    std::unique_ptr<service_protocol::CConnection> pConnection;
    bool bHello = false;
    bool bClose = false;
    uint32_t nNextHandle = service_protocol::kFirstObjectHandle;
  };

  void Serve();
  void Accept();
  /// Takes the client's frames and answers them; false when it is to go.
  bool Take(CClient& client);
  void AnswerHello(CClient& client);
  void AnswerRequest(CClient& client, service_protocol::CFrame& frame);
  void PushEvents(CClient& client);
  /// Nobody called for a while: events, or the end of the connection.
  void ActWhileIdle(CClient& client);
  /// A frame of a valid header and a body of fuzzer bytes, of any kind.
  void QueueJunkFrame(CClient& client);

  std::string m_strDirectory;
  std::string m_strSocket;
  service_protocol::CUniqueFd m_listen;
  service_protocol::CUniqueFd m_wake;
  std::thread m_thread;
  std::vector<CClient> m_clients;

  std::mutex m_mutex;
  std::condition_variable m_ended;
  bool m_bEndInput = false;
  bool m_bStop = false;
  bool m_bActWhileIdle = false;
  std::vector<uint8_t> m_input;
  std::unique_ptr<FuzzedDataProvider> m_pInput;
};

/// The process's one hostile service, made on the first call as the local
/// fax service of the fax proxies (ZENTAR_FAX_SERVICE names it, the fax
/// classes are registered, COM is initialized, nothing is started on
/// demand), in a directory named after szName with a body file body.tif,
/// removed when the process exits.
CHostileService& LocalHostileService(const char* szName, bool bActWhileIdle);
