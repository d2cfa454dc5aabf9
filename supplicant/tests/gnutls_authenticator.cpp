/*
 * Runs a GnuTLS server session behind a raw packet socket, joined by two in-memory byte queues
 * instead of a network connection. Start builds the credentials, the session and the socket, then
 * hands them to a thread that stays in Run until Stop. Run checks each frame and passes EAP-TLS
 * data to OnTls, which gathers a whole client message, lets the handshake go on and sends what the
 * session wrote as the next flight, one fragment per acknowledgement. The results a test reads are
 * atomics or copies taken under lock_; the queues and the flight belong to the thread alone.
 */
#include "supplicant/tests/gnutls_authenticator.h"

#include <gnutls/gnutls.h>

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tamsoguard_test {

// The MAC name of the settings goes between the two parts. The list starts from NONE, so one
// version, one cipher and one MAC are left to negotiate.
constexpr char kPriorityBefore[] = "NONE:+VERS-TLS1.0:+ARCFOUR-128:+RSA:+";
constexpr char kPriorityAfter[] = ":+COMP-NULL:+SIGN-ALL:+CTYPE-X509";

// Takes all bytes at once and sends nothing: a flight gathers in toClient_ while gnutls_handshake
// runs, and OnTls sends it afterwards.
long AuthenticatorPush(void* self, const void* data, size_t size) {
  auto* a = static_cast<GnutlsAuthenticator*>(self);
  auto* bytes = static_cast<const uint8_t*>(data);
  a->toClient_.insert(a->toClient_.end(), bytes, bytes + size);
  return static_cast<long>(size);
}

long AuthenticatorPull(void* self, void* data, size_t size) {
  auto* a = static_cast<GnutlsAuthenticator*>(self);
  // EAGAIN makes gnutls_handshake return GNUTLS_E_AGAIN, to be called again with more data.
  // Returning 0 would mean the end of the stream.
  if (a->fromClient_.empty()) {
    gnutls_transport_set_errno(static_cast<gnutls_session_t>(a->session_), EAGAIN);
    return -1;
  }
  size_t n = std::min(size, a->fromClient_.size());
  std::memcpy(data, a->fromClient_.data(), n);
  a->fromClient_.erase(a->fromClient_.begin(), a->fromClient_.begin() + static_cast<long>(n));
  return static_cast<long>(n);
}

static ssize_t Push(gnutls_transport_ptr_t self, const void* data, size_t size) {
  return AuthenticatorPush(self, data, size);
}
static ssize_t Pull(gnutls_transport_ptr_t self, void* data, size_t size) { return AuthenticatorPull(self, data, size); }

std::string GnutlsAuthenticator::Start(const char* interfaceName, const AuthenticatorSettings& settings) {
  // The datums below point into the strings of settings_, so the copy comes first.
  settings_ = settings;
  gnutls_global_init();
  gnutls_certificate_credentials_t credentials;
  gnutls_certificate_allocate_credentials(&credentials);
  // Stored before the first check that can return, so that the destructor frees it on failure too;
  // the same holds for session_.
  credentials_ = credentials;
  gnutls_datum_t cert{reinterpret_cast<unsigned char*>(settings_.certificatePem.data()),
                      static_cast<unsigned>(settings_.certificatePem.size())};
  gnutls_datum_t key{reinterpret_cast<unsigned char*>(settings_.keyPem.data()),
                     static_cast<unsigned>(settings_.keyPem.size())};
  gnutls_datum_t ca{reinterpret_cast<unsigned char*>(settings_.trustedCaPem.data()),
                    static_cast<unsigned>(settings_.trustedCaPem.size())};
  if (gnutls_certificate_set_x509_key_mem(credentials, &cert, &key, GNUTLS_X509_FMT_PEM) < 0 ||
      gnutls_certificate_set_x509_trust_mem(credentials, &ca, GNUTLS_X509_FMT_PEM) < 0)
    return "GnuTLS does not take the server's certificate";
  gnutls_session_t session;
  gnutls_init(&session, GNUTLS_SERVER);
  session_ = session;
  const char* where = nullptr;
  if (gnutls_priority_set_direct(session, (kPriorityBefore + settings_.mac + kPriorityAfter).c_str(), &where) < 0) return "GnuTLS has no TLS 1.0 RC4 priority here";
  gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, credentials);
  gnutls_certificate_server_set_request(session, GNUTLS_CERT_REQUIRE);
  // Verifies the client's chain against the trusted CA within the handshake. The null name means
  // that no host name is compared.
  gnutls_session_set_verify_cert(session, nullptr, 0);
  gnutls_transport_set_ptr(session, this);
  gnutls_transport_set_push_function(session, Push);
  gnutls_transport_set_pull_function(session, Pull);

  ifindex_ = static_cast<int>(if_nametoindex(interfaceName));
  // A raw packet socket delivers the Ethernet header too, which is why Run finds the EAPOL header
  // at offset 14.
  socket_ = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(0x888E));
  sockaddr_ll address{};
  address.sll_family = AF_PACKET;
  address.sll_protocol = htons(0x888E);
  address.sll_ifindex = ifindex_;
  ifreq request{};
  std::strncpy(request.ifr_name, interfaceName, IFNAMSIZ - 1);
  if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ioctl(socket_, SIOCGIFHWADDR, &request) != 0)
    return "no packet socket on the authenticator's end";
  std::memcpy(own_, request.ifr_hwaddr.sa_data, 6);
  // Comes last, since the thread uses the session, the socket and own_ without a lock.
  thread_ = std::thread([this] { Run(); });
  return {};
}

GnutlsAuthenticator::~GnutlsAuthenticator() {
  // The thread must have ended before the session and socket it uses go away. The session is
  // released before the credentials it refers to.
  Stop();
  if (session_) gnutls_deinit(static_cast<gnutls_session_t>(session_));
  if (credentials_) gnutls_certificate_free_credentials(static_cast<gnutls_certificate_credentials_t>(credentials_));
  if (socket_ >= 0) close(socket_);
  gnutls_global_deinit();
}

void GnutlsAuthenticator::Stop() {
  // Run sees the flag after one poll of at most 50 ms. A second call finds nothing to join, so a
  // test may stop early and leave the destructor to call again.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

std::string GnutlsAuthenticator::Error() {
  std::lock_guard<std::mutex> hold(lock_);
  return error_;
}
std::string GnutlsAuthenticator::CipherSuite() {
  std::lock_guard<std::mutex> hold(lock_);
  return suite_;
}
std::vector<uint8_t> GnutlsAuthenticator::KeyMaterial() {
  std::lock_guard<std::mutex> hold(lock_);
  return keyMaterial_;
}
std::vector<std::pair<uint8_t, size_t>> GnutlsAuthenticator::ServerFragments() {
  std::lock_guard<std::mutex> hold(lock_);
  return serverFragments_;
}

// Puts the Ethernet header and a 4-byte EAPOL header (version 1, type 0, length) before the
// packet. peer_ must be set, which Run does before it answers. A failed send is not reported.
void GnutlsAuthenticator::Send(const std::vector<uint8_t>& eap) {
  std::vector<uint8_t> frame(peer_, peer_ + 6);
  frame.insert(frame.end(), own_, own_ + 6);
  frame.insert(frame.end(), {0x88, 0x8E, 1, 0, static_cast<uint8_t>(eap.size() >> 8), static_cast<uint8_t>(eap.size())});
  frame.insert(frame.end(), eap.begin(), eap.end());
  (void)!send(socket_, frame.data(), frame.size(), 0);
}

void GnutlsAuthenticator::Request(const std::vector<uint8_t>& typeData) {
  // A new identifier for each request lets Run drop answers to earlier ones; it wraps from 255 to
  // 0.
  ++identifier_;
  // The length counts the 5 bytes of header and type: 1399 bytes of type data give 1404, sent as
  // 05 7C.
  size_t length = 5 + typeData.size();
  std::vector<uint8_t> eap{1, identifier_, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length), 13};
  eap.insert(eap.end(), typeData.begin(), typeData.end());
  Send(eap);
}

void GnutlsAuthenticator::QueueServerFlight() {
  flight_ = std::move(toClient_);
  toClient_.clear();
  flightSent_ = 0;
  flightStarted_ = false;
  // completed_ is set before the flight with the server's Finished is queued, so earlier flights
  // stay intact. The third byte from the end lies in the encrypted MAC of the last record, and
  // GnuTLS has already finished by then.
  if (settings_.corruptFinished && completed_ && flight_.size() > 8) flight_[flight_.size() - 3] ^= 0x01;
  SendNextServerFragment();
}

// With fragment 300, a flight of 700 bytes goes out as 300 bytes with flags C0, 300 with 40 and
// 100 with 00. A flight that fits into one fragment carries no length unless fragment is -1.
void GnutlsAuthenticator::SendNextServerFragment() {
  size_t total = flight_.size();
  size_t left = total - flightSent_;
  size_t n = settings_.fragment > 0 ? std::min<size_t>(left, static_cast<size_t>(settings_.fragment)) : left;
  bool more = n < left;
  bool withLength = settings_.fragment == -1 || (settings_.fragment > 0 && !flightStarted_ && more);
  uint8_t flags = static_cast<uint8_t>((withLength ? 0x80 : 0) | (more ? 0x40 : 0));
  std::vector<uint8_t> data{flags};
  if (withLength) {
    // The length is that of the whole flight, high byte first: 700 becomes 00 00 02 BC.
    for (int shift = 24; shift >= 0; shift -= 8) data.push_back(static_cast<uint8_t>(total >> shift));
  }
  data.insert(data.end(), flight_.begin() + static_cast<long>(flightSent_),
              flight_.begin() + static_cast<long>(flightSent_ + n));
  flightSent_ += n;
  flightStarted_ = true;
  {
    std::lock_guard<std::mutex> hold(lock_);
    serverFragments_.push_back({flags, n});
  }
  Request(data);
}

void GnutlsAuthenticator::OnTls(const uint8_t* data, size_t length) {
  if (length < 1) return;
  uint8_t flags = data[0];
  // With the L bit, four length bytes follow the flags; they are skipped and their value is not
  // used.
  size_t header = (flags & 0x80) ? 5 : 1;
  if (length < header) return;
  if (length == 1 && flags == 0) {
    // An acknowledgement: of a fragment of ours, or of our last flight.
    if (flightSent_ < flight_.size()) {
      SendNextServerFragment();
    } else if (completed_) {
      // The Success repeats the identifier of the request just acknowledged, so it goes through
      // Send and not Request, which would count on.
      successSent_ = true;
      Send({3, identifier_, 0, 4});
    }
    return;
  }
  ++clientFragments_;
  clientMessage_.insert(clientMessage_.end(), data + header, data + length);
  // More fragments follow: an empty request acknowledges this one, and GnuTLS sees nothing until
  // the message is whole.
  if (flags & 0x40) {
    Request({0x00});
    return;
  }
  fromClient_.insert(fromClient_.end(), clientMessage_.begin(), clientMessage_.end());
  clientMessage_.clear();
  auto session = static_cast<gnutls_session_t>(session_);
  // Resumes where the last call ran out of input; GNUTLS_E_AGAIN only means that the client's next
  // message is awaited.
  int result = gnutls_handshake(session);
  if (result == GNUTLS_E_SUCCESS) {
    completed_ = true;
    std::vector<uint8_t> key(128);
    const char label[] = "client EAP encryption";
    gnutls_prf(session, sizeof label - 1, label, 0, 0, nullptr, key.size(), reinterpret_cast<char*>(key.data()));
    std::lock_guard<std::mutex> hold(lock_);
    keyMaterial_ = key;
    char* name = gnutls_session_get_desc(session);
    suite_ = name ? name : "";
    gnutls_free(name);
  } else if (result != GNUTLS_E_AGAIN) {
    std::lock_guard<std::mutex> hold(lock_);
    error_ = gnutls_strerror(result);
  }
  // What the session wrote goes out whatever the result was. EAP-Failure is sent here only when
  // the handshake failed and left nothing to send.
  if (!toClient_.empty()) {
    QueueServerFlight();
  } else if (result != GNUTLS_E_AGAIN && result != GNUTLS_E_SUCCESS) {
    Send({4, identifier_, 0, 4});
  }
}

void GnutlsAuthenticator::Run() {
  std::vector<uint8_t> frame(2048);
  while (!stop_) {
    pollfd fd{socket_, POLLIN, 0};
    if (poll(&fd, 1, 50) <= 0) continue;
    ssize_t n = recv(socket_, frame.data(), frame.size(), MSG_DONTWAIT);
    // 14 bytes of Ethernet and 4 of EAPOL header are the least that can be read below. Frames from
    // our own address are dropped.
    if (n < 18 || frame[12] != 0x88 || frame[13] != 0x8E || std::memcmp(frame.data() + 6, own_, 6) == 0) continue;
    std::memcpy(peer_, frame.data() + 6, 6);
    uint8_t type = frame[15];
    size_t body = static_cast<size_t>(frame[16] << 8 | frame[17]);
    if (type == 1) {  // EAPOL-Start: ask for the identity
      identifier_ = static_cast<uint8_t>(identifier_ + 1);
      Send({1, identifier_, 0, 5, 1});
      continue;
    }
    // The body may be shorter than what was received, as with padding, but not longer: a body of
    // 100 needs 118 bytes.
    if (type != 0 || body < 5 || 18 + body > static_cast<size_t>(n)) continue;
    const uint8_t* eap = frame.data() + 18;
    // Only a Response to the latest request counts, so a late or repeated answer to an earlier one
    // does not move the handshake on.
    if (eap[0] != 2 || eap[1] != identifier_) continue;
    size_t eapLength = static_cast<size_t>(eap[2] << 8 | eap[3]);
    if (eapLength < 5 || eapLength > body) continue;
    if (eap[4] == 1) {
      Request({0x20});  // EAP-TLS Start
    } else if (eap[4] == 13) {
      OnTls(eap + 5, eapLength - 5);
    } else {
      // Another type, such as a Nak, ends the exchange with EAP-Failure.
      Send({4, identifier_, 0, 4});
    }
  }
}

}  // namespace tamsoguard_test
