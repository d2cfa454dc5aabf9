// A small 802.1X authenticator for the EAP-TLS tests: it answers on its
// end of the veth pair (AF_PACKET), asks for the identity, starts EAP-TLS
// and relays the EAP-TLS payload to a GnuTLS server session that speaks
// TLS 1.0 with the RC4 suites and requires the client's certificate. It
// fragments the server's flights as the test asks and ends with
// EAP-Success once GnuTLS completed the handshake and the supplicant
// acknowledged the server's last flight.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tamsoguard_test {

struct AuthenticatorSettings {
  std::string certificatePem, keyPem, trustedCaPem;
  // How the server's flights go out: 0 whole without the L bit, -1 whole
  // with it, n > 0 fragments of n bytes (L on the first).
  int fragment = 0;
  std::string mac = "MD5";      // the record MAC GnuTLS may choose: MD5 or SHA1
  bool corruptFinished = false;  // flip a bit of the server's protected Finished
};

class GnutlsAuthenticator {
 public:
  // Empty when running on the interface.
  std::string Start(const char* interfaceName, const AuthenticatorSettings& settings);
  ~GnutlsAuthenticator();
  void Stop();

  bool HandshakeCompleted() const { return completed_; }
  bool SuccessSent() const { return successSent_; }
  std::string Error();
  std::string CipherSuite();
  // gnutls_prf(session, "client EAP encryption", client random first, 128).
  std::vector<uint8_t> KeyMaterial();
  // The sizes of the EAP-TLS requests that carried server data, and their flags.
  std::vector<std::pair<uint8_t, size_t>> ServerFragments();
  int ClientFragments() const { return clientFragments_; }

 private:
  void Run();
  void Send(const std::vector<uint8_t>& eap);
  void Request(const std::vector<uint8_t>& typeData);
  void OnTls(const uint8_t* data, size_t length);
  void QueueServerFlight();
  void SendNextServerFragment();

  AuthenticatorSettings settings_;
  int socket_ = -1;
  int ifindex_ = 0;
  uint8_t own_[6] = {}, peer_[6] = {};
  uint8_t identifier_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> completed_{false};
  std::atomic<bool> successSent_{false};
  std::atomic<int> clientFragments_{0};
  std::mutex lock_;
  std::string error_;
  std::string suite_;
  std::vector<uint8_t> keyMaterial_;
  std::vector<std::pair<uint8_t, size_t>> serverFragments_;

  void* session_ = nullptr;
  void* credentials_ = nullptr;
  std::vector<uint8_t> fromClient_;   // TLS bytes for GnuTLS to read
  std::vector<uint8_t> toClient_;     // TLS bytes GnuTLS wrote
  std::vector<uint8_t> clientMessage_;
  std::vector<uint8_t> flight_;
  size_t flightSent_ = 0;
  bool flightStarted_ = false;

  friend long AuthenticatorPush(void*, const void*, size_t);
  friend long AuthenticatorPull(void*, void*, size_t);
};

}  // namespace tamsoguard_test
