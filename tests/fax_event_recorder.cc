/*
 * Subscribes a sink to a fax server's events and pumps those events while a caller waits for a
 * condition. ListenToServerEvents connects before it advises the sink, and asks for the kinds of
 * events last. WaitUntil delivers on the calling thread, between sleeps on the event descriptors.
 */
#include "fax_event_recorder.h"

#include <poll.h>

#include <chrono>

#include "platform/fax_proxies/fax_server_proxy.h"

bool WaitUntil(const std::function<bool()>& done, int nTimeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
  for (;;) {
    FaxComExDispatchPendingEvents();
    if (done()) return true;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    std::vector<pollfd> entries;
    for (int fd : FaxComExEventFds()) entries.push_back({fd, POLLIN, 0});
    // The sleep ends with a readable descriptor or when the time left is over. Its result is not
    // needed, as the loop dispatches and tests again either way.
    poll(entries.data(), entries.size(), static_cast<int>(left.count()));
  }
}

IFaxServerPtr ListenToServerEvents(IUnknown* pSink, FAX_SERVER_EVENTS_TYPE_ENUM eEvents) {
  IFaxServerPtr sipServer;
  HRESULT hr = sipServer.CreateInstance(L"FaxComEx.FaxServer", nullptr, CLSCTX_ALL);
  EXPECT_EQ(S_OK, hr) << "FaxComEx.FaxServer";
  if (FAILED(hr)) return nullptr;
  sipServer->Connect(L"");
  IConnectionPointContainerPtr sipContainer(sipServer);
  IConnectionPointPtr sipPoint;
  hr = sipContainer->FindConnectionPoint(__uuidof(IFaxServerNotify), &sipPoint);
  EXPECT_EQ(S_OK, hr) << "FindConnectionPoint";
  DWORD dwCookie = 0;
  if (SUCCEEDED(hr)) hr = sipPoint->Advise(pSink, &dwCookie);
  EXPECT_EQ(S_OK, hr) << "Advise";
  if (FAILED(hr)) return nullptr;
  sipServer->ListenToServerEvents(eEvents);
  return sipServer;
}
