// The network line's registration with a SIP registrar: the service's address
// of record (sip:NUMBER@REGISTRAR) bound to where it listens, with digest
// authentication, and bound again before the registrar lets it lapse. libre's
// sipreg does the protocol in the agent's thread; the loop reads the state.
// The password comes from a file only its owner may read, and goes nowhere
// but into the digest.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

struct sip;
struct sipreg;
struct sip_msg;

namespace faxsvc {

struct CSipCredentials {
  std::string m_strUser;
  std::string m_strPassword;
};

/// Reads "user=NAME" (optional) and "password=SECRET" lines ('#' starts a
/// comment line) from a regular file that the service's user owns and that
/// no one else may read or write (mode 0600); false with strError, which
/// never holds the file's content.
bool ReadSipCredentials(const std::string& strPath, CSipCredentials& credentials, std::string& strError);

struct CSipRegistrationConfig {
  /// The address of record, "sip:USER@HOST[:PORT]".
  std::string m_strAor;
  /// "sip:HOST[:PORT]", where the REGISTERs go.
  std::string m_strRegistrarUri;
  /// The registrar as the agent compares peers ("198.18.0.1:5060").
  std::string m_strRegistrarPeer;
  /// The AOR's user: the number calls through the registrar come for.
  std::string m_strUser;
  /// The user defaults to the AOR's.
  CSipCredentials m_credentials;
  /// What the service asks for; the registrar may give less.
  uint32_t m_nExpires = 3600;
};

class CSipRegistration {
 public:
  explicit CSipRegistration(CSipRegistrationConfig config);
  /// After the agent's thread, which stopped the registration, has ended.
  ~CSipRegistration() = default;
  CSipRegistration(const CSipRegistration&) = delete;
  CSipRegistration& operator=(const CSipRegistration&) = delete;

  const CSipRegistrationConfig& Config() const { return m_config; }

  // In the agent's thread.
  /// Sends the first REGISTER; libre repeats it before each expiry and after a failure. 0 or an errno.
  int Start(struct sip* pSip);
  /// A registration that could not even start.
  void Failed(const std::string& strWhy);
  /// Unregisters (libre sends the REGISTER with expires 0 while the stack winds down).
  void Stop();
  /// libre's digest callback: the credentials, for any realm.
  static int OnAuth(char** ppUser, char** ppPassword, const char* szRealm, void* pArg);

  /// The status line: the AOR and how its registration stands. Any thread.
  std::string StatusText() const;

 private:
  static void OnResponse(int nErr, const struct sip_msg* pMsg, void* pArg);

  const CSipRegistrationConfig m_config;
  struct sipreg* m_pRegistration = nullptr;
  mutable std::mutex m_mutex;
  /// "registering", "registered", "failed".
  std::string m_strState = "registering";
  std::string m_strLastFailure;
  uint32_t m_nGranted = 0;
  uint32_t m_nRegistrations = 0;
};

}  // namespace faxsvc
