// A port's authenticated link: the worker that runs, over the SDK's
// protocol driver "aegisp", either the WPA or WPA2 pre-shared-key
// handshakes as the supplicant (sdk_handshake.h), installing the keys
// through OID_802_11_ADD_KEY and sending the MIC-failure report when the
// driver indicates a Michael MIC failure, or the 802.1X exchange with EAP
// identity and EAP-MD5 (sdk_eap.h), whose identity, method and password
// it asks of the library through credential requests. It tells the port's
// status and link as events.
//
// The 802.1X exchange (identity, EAP-MD5, EAP-TLS, PEAP with MSCHAPv2)
// asks the library for the client certificate and for its verdict on the
// server's certificate the same way. It begins with an EAPOL-Start when the link comes up,
// sent again every 3 s until the authenticator asks (three in all); an
// exchange that has not ended 30 s after the link came up, a credential
// request left open as long, an EAP-Failure or a link lost in the middle
// fail the port. EAP-MD5 derives no key, so a WPA link (the driver's
// authentication mode WPA or WPA2) cannot follow it with a 4-way
// handshake: its success fails the port too. Dynamic WEP keys are not
// taken.
//
// The host binds "aegisp" above each card its Linkage "Bind" names while
// the service runs; acInit writes that list from the ports and starts it.
// The worker has a connection to the machine of its own, so a waiting
// read never holds up the library's requests.
#include "outside/sdk/sdk_supplicant.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

#include "hostlink/oid_request_record.h"
#include "outside/sdk/sdk_eap.h"
#include "outside/sdk/sdk_handshake.h"
#include "outside/sdk/sdk_state.h"
#include "platform/win32/files/drives.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/services/service_manager.h"

namespace acsdk {
namespace {

constexpr uint32_t kOidBssid = 0x0D010101;
constexpr uint32_t kOidDisassociate = 0x0D010115;
constexpr uint32_t kOidAddKey = 0x0D01011D;
constexpr uint32_t kOidAssociationInformation = 0x0D01011F;
constexpr uint32_t kOidAuthenticationMode = 0x0D010118;
constexpr uint8_t kAuthModeWpa = 3, kAuthModeWpa2 = 6;  // with 802.1X
constexpr uint32_t kOidCurrentAddress = 0x01010102;
constexpr uint32_t kOidMediaConnectStatus = 0x00010114;
constexpr uint32_t kStatusMediaConnect = 0x4001000B;
constexpr uint32_t kStatusMediaDisconnect = 0x4001000C;
constexpr uint32_t kStatusMediaSpecific = 0x40010012;
constexpr uint32_t kAuthRequestPairwiseError = 0x06;
constexpr uint32_t kAuthRequestGroupError = 0x0E;
constexpr uint16_t kEtherTypeEapol = 0x888E;
constexpr size_t kEthernetHeader = 14;
// A link whose handshake has not ended this long after it came up failed.
constexpr auto kHandshakeLimit = std::chrono::seconds(10);
constexpr auto kPoll = std::chrono::milliseconds(20);
// The 802.1X exchange's EAPOL-Start period and count, and its limit.
constexpr auto kStartPeriod = std::chrono::seconds(3);
constexpr int kMaxStart = 3;
constexpr auto kExchangeLimit = std::chrono::seconds(30);

struct Worker {
  acPort port = 0;
  unsigned slot = 0;
  std::vector<uint8_t> pmk;
  std::thread thread;
  std::atomic<bool> stop{false};

  hostlink::OidClient client;
  std::unique_ptr<KeyHandshake> handshake;
  Address bssid{};
  bool linkUp = false;
  std::chrono::steady_clock::time_point linkSince;
  bool failed = false;

  // The 802.1X exchange (a worker without a pre-shared key).
  bool ieee8021x() const { return pmk.empty(); }
  std::unique_ptr<EapExchange> eap;
  int startsSent = 0;
  std::chrono::steady_clock::time_point lastStart, exchangeSince;
  uint32_t pendingRequest = 0;  // the credential request the exchange waits for
  EapExchange::Need pendingNeed = EapExchange::Need::kNothing;
  std::chrono::steady_clock::time_point pendingSince;

  ~Worker() {
    if (!pmk.empty()) OPENSSL_cleanse(pmk.data(), pmk.size());
    CloseRequest();
  }

  bool Query(uint32_t oid, std::vector<uint8_t>& out, uint32_t length) {
    const hostlink::OidReply reply = client.Call(hostlink::kOidRequestQuery, slot, oid, length, {});
    if (!reply.sent || reply.result != hostlink::kOidRequestDone || reply.status != 0) return false;
    out = reply.data;
    out.resize(reply.bytesDone);
    return true;
  }
  bool Set(uint32_t oid, const std::vector<uint8_t>& data) {
    const hostlink::OidReply reply = client.Call(hostlink::kOidRequestSet, slot, oid, uint32_t(data.size()), data);
    return reply.sent && reply.result == hostlink::kOidRequestDone && reply.status == 0;
  }

  // The WPA or RSN element this station's association request carried, as
  // the driver's association information gives it.
  std::vector<uint8_t> OwnElement() {
    std::vector<uint8_t> info;
    if (!Query(kOidAssociationInformation, info, 512) || info.size() < 40) return {};
    const uint32_t requestLength = uint32_t(info[16] | info[17] << 8 | info[18] << 16 | uint32_t(info[19]) << 24);
    const uint32_t offset = uint32_t(info[20] | info[21] << 8 | info[22] << 16 | uint32_t(info[23]) << 24);
    if (offset > info.size() || requestLength > info.size() - offset) return {};
    for (size_t at = offset; at + 2 <= offset + requestLength;) {
      const uint8_t id = info[at], length = info[at + 1];
      if (at + 2 + length > offset + requestLength) break;
      const bool wpa = id == 0xDD && length >= 4 && info[at + 2] == 0x00 && info[at + 3] == 0x50 &&
                       info[at + 4] == 0xF2 && info[at + 5] == 0x01;
      if (id == 0x30 || wpa) return {info.begin() + long(at), info.begin() + long(at + 2 + length)};
      at += 2 + size_t(length);
    }
    return {};
  }

  // The link came up: a handshake or an 802.1X exchange of its own with
  // the access point.
  void Begin() {
    handshake.reset();
    eap.reset();
    std::vector<uint8_t> bssidBytes, own;
    if (!Query(kOidBssid, bssidBytes, 6) || bssidBytes.size() < 6) return;
    if (!Query(kOidCurrentAddress, own, 6) || own.size() < 6) return;
    std::copy_n(bssidBytes.begin(), 6, bssid.begin());
    Address station{};
    std::copy_n(own.begin(), 6, station.begin());
    if (ieee8021x()) {
      CloseRequest();
      eap = std::make_unique<EapExchange>();
      startsSent = 0;
      exchangeSince = std::chrono::steady_clock::now();
      SendStart(station);
    } else {
      handshake = std::make_unique<KeyHandshake>(pmk, station, bssid, OwnElement());
    }
    if (!linkUp) {
      linkUp = true;
      linkSince = std::chrono::steady_clock::now();
      Post(port, AC_PORT_EVENT_LINK);
    }
    SetPortStatus(port, kPortStatusAuthenticating);
  }

  void SendEapol(const std::vector<uint8_t>& packet, const Address& own) {
    std::vector<uint8_t> frame(bssid.begin(), bssid.end());
    frame.insert(frame.end(), own.begin(), own.end());
    frame.push_back(uint8_t(kEtherTypeEapol >> 8));
    frame.push_back(uint8_t(kEtherTypeEapol & 0xFF));
    frame.insert(frame.end(), packet.begin(), packet.end());
    client.Call(hostlink::kAegispRequestSend, slot, 0, uint32_t(frame.size()), frame);
  }

  void SendStart(const Address& own) {
    SendEapol(EapExchange::StartPacket(), own);
    ++startsSent;
    lastStart = std::chrono::steady_clock::now();
    Debug(kDebugPort, __FILE__, __LINE__, "EAPOL-Start");
  }

  void CloseRequest() {
    if (pendingRequest) DropCredentialRequest(port, pendingRequest);
    pendingRequest = 0;
    pendingNeed = EapExchange::Need::kNothing;
  }

  // What the exchange gave: its reply sent, a credential asked of the
  // library, its outcome taken.
  void Handle(const EapExchange::Step& step, const Address& own) {
    if (step.reply) SendEapol(*step.reply, own);
    if (step.need != EapExchange::Need::kNothing) {
      CloseRequest();
      uint32_t type = kCredRequestPassword;
      switch (step.need) {
        case EapExchange::Need::kIdentity: type = kCredRequestIdentity; break;
        case EapExchange::Need::kMethod: type = kCredRequestEapMethods; break;
        case EapExchange::Need::kCertificate: type = kCredRequestUserCert; break;
        case EapExchange::Need::kServerCheck: type = kCredRequestServerVerify; break;
        default: break;
      }
      std::shared_ptr<const ServerChain> chain;
      if (step.need == EapExchange::Need::kServerCheck) chain = std::make_shared<const ServerChain>(step.chain);
      pendingRequest = PutCredentialRequest(port, type, 0, step.proposedType, step.depth, std::move(chain));
      pendingNeed = step.need;
      pendingSince = std::chrono::steady_clock::now();
    }
    if (step.outcome == EapExchange::Outcome::kSucceeded) {
      Debug(kDebugPort, __FILE__, __LINE__, "EAP-Success");
      // No key for the 4-way handshake a WPA link needs.
      std::vector<uint8_t> mode;
      if (Query(kOidAuthenticationMode, mode, 4) && mode.size() == 4 &&
          (mode[0] == kAuthModeWpa || mode[0] == kAuthModeWpa2))
        return Fail();
      failed = false;
      SetPortStatus(port, kPortStatusAuthenticated);
    } else if (step.outcome == EapExchange::Outcome::kFailed) {
      Debug(kDebugPort, __FILE__, __LINE__, "EAP-Failure");
      Fail();
    }
  }

  // The library's answer to the open credential request, when it came.
  void Answer() {
    if (!pendingRequest || !eap) return;
    CredentialAnswer answer;
    if (!TakeCredentialAnswer(port, pendingRequest, answer)) return;
    const EapExchange::Need need = pendingNeed;
    pendingRequest = 0;
    pendingNeed = EapExchange::Need::kNothing;
    EapExchange::Step step;
    if (need == EapExchange::Need::kIdentity) step = eap->Identity(answer.identity);
    else if (need == EapExchange::Need::kMethod)
      step = answer.methodGiven ? eap->Method(answer.method[0], answer.method[1]) : eap->Method(0, 0);
    else if (need == EapExchange::Need::kCertificate) step = eap->Certificate(answer.certificate);
    else if (need == EapExchange::Need::kServerCheck) step = eap->ServerVerdict(answer.verdictGiven && answer.accepted);
    else step = eap->Password(answer.password);
    if (!answer.password.empty()) OPENSSL_cleanse(answer.password.data(), answer.password.size());
    if (step.outcome == EapExchange::Outcome::kFailed && need == EapExchange::Need::kServerCheck)
      Debug(kDebugPort, __FILE__, __LINE__, "server rejected");
    std::vector<uint8_t> own;
    if (!Query(kOidCurrentAddress, own, 6) || own.size() < 6) return;
    Address station{};
    std::copy_n(own.begin(), 6, station.begin());
    Handle(step, station);
  }

  // The exchange's clock: Starts again while no request came, and its limits.
  void Tick() {
    if (!eap || failed || !linkUp || eap->Ended()) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - exchangeSince > kExchangeLimit || (pendingRequest && now - pendingSince > kExchangeLimit)) return Fail();
    if (eap->Started() || now - lastStart < kStartPeriod) return;
    if (startsSent >= kMaxStart) return Fail();
    std::vector<uint8_t> own;
    if (!Query(kOidCurrentAddress, own, 6) || own.size() < 6) return;
    Address station{};
    std::copy_n(own.begin(), 6, station.begin());
    SendStart(station);
  }

  void Install(const HandshakeKey& key) {
    std::vector<uint8_t> record(32 + key.material.size(), 0);
    auto put32 = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) record[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    put32(0, uint32_t(record.size()));
    // Bit 31 the transmit key, 30 the pairwise key, 29 the receive counter given.
    put32(4, key.pairwise ? 0xC0000000u : (0x20000000u | key.index));
    put32(8, uint32_t(key.material.size()));
    if (key.pairwise) std::copy(bssid.begin(), bssid.end(), record.begin() + 12);
    else std::fill_n(record.begin() + 12, 6, 0xFF);
    std::copy(key.rsc.begin(), key.rsc.end(), record.begin() + 24);
    std::copy(key.material.begin(), key.material.end(), record.begin() + 32);
    Set(kOidAddKey, record);
    OPENSSL_cleanse(record.data(), record.size());
  }

  void Frame(const std::vector<uint8_t>& frame) {
    if (frame.size() < kEthernetHeader + 4) return;
    if ((frame[12] << 8 | frame[13]) != kEtherTypeEapol) return;
    Address from{};
    std::copy_n(frame.begin() + 6, 6, from.begin());
    if (ieee8021x()) {
      if (!eap && !failed) Begin();
      // Only the associated access point speaks for the network.
      if (!eap || from != bssid) return;
      Address own{};
      std::copy_n(frame.begin(), 6, own.begin());
      const bool ended = eap->Ended();
      const EapExchange::Step step = eap->Receive(std::span<const uint8_t>(frame).subspan(kEthernetHeader));
      // A new authentication of the link has its own time.
      if (ended && !eap->Ended()) exchangeSince = std::chrono::steady_clock::now();
      Handle(step, own);
      return;
    }
    if (!handshake) Begin();
    if (!handshake || from != bssid) return;
    Address own{};
    std::copy_n(frame.begin(), 6, own.begin());
    KeyHandshake::Step step =
        handshake->Receive(std::span<const uint8_t>(frame).subspan(kEthernetHeader));
    if (step.reply) SendEapol(*step.reply, own);
    for (HandshakeKey& key : step.keys) {
      Install(key);
      OPENSSL_cleanse(key.material.data(), key.material.size());
    }
    if (step.completed) {
      failed = false;
      SetPortStatus(port, kPortStatusAuthenticated);
    }
  }

  void Fail() {
    if (failed) return;
    failed = true;
    handshake.reset();
    eap.reset();
    CloseRequest();
    SetPortStatus(port, kPortStatusFailed);
    // The key does not fit this network: the association ends rather
    // than be tried again and again with it.
    Set(kOidDisassociate, {0, 0, 0, 0});
  }

  void Status(uint32_t status, const std::vector<uint8_t>& buffer) {
    if (status == kStatusMediaConnect) {
      // A handshake with this access point under way (its first message
      // came before the indication) goes on.
      std::vector<uint8_t> now;
      const bool same = (handshake || eap) && Query(kOidBssid, now, 6) && now.size() >= 6 &&
                        std::equal(bssid.begin(), bssid.end(), now.begin());
      if (!failed && !same) Begin();
    } else if (status == kStatusMediaDisconnect) {
      const bool broken = (handshake && handshake->Started() && !handshake->Completed()) ||
                          (eap && eap->Started() && !eap->Ended());
      if (linkUp) {
        linkUp = false;
        Post(port, AC_PORT_EVENT_LINK);
      }
      if (broken) Fail();
      handshake.reset();
      eap.reset();
      CloseRequest();
    } else if (status == kStatusMediaSpecific && buffer.size() >= 20 && handshake) {
      const uint32_t type = uint32_t(buffer[0] | buffer[1] << 8 | buffer[2] << 16 | uint32_t(buffer[3]) << 24);
      const uint32_t flags = uint32_t(buffer[16] | buffer[17] << 8 | buffer[18] << 16 | uint32_t(buffer[19]) << 24);
      if (type != 0) return;
      if (flags != kAuthRequestPairwiseError && flags != kAuthRequestGroupError) return;
      std::vector<uint8_t> own;
      if (!Query(kOidCurrentAddress, own, 6) || own.size() < 6) return;
      Address station{};
      std::copy_n(own.begin(), 6, station.begin());
      if (auto report = handshake->MicFailureReport(flags == kAuthRequestPairwiseError)) SendEapol(*report, station);
    }
  }

  // Connects, and drops what the binding holds from before this
  // association: it is not ours. False without a machine.
  bool Prepare() {
    std::string error;
    if (!client.Connect(win32::MachineRootFolder(), error)) return false;
    client.Call(hostlink::kAegispRequestReset, slot, 0, 0, {});
    for (int i = 0; i < 64; ++i) {
      const hostlink::OidReply r = client.Call(hostlink::kAegispRequestStatus, slot, 0, 512, {});
      if (!r.sent || r.result != hostlink::kOidRequestDone || r.status == hostlink::kPacketNoFrame) break;
    }
    return true;
  }

  void Run() {
    SetPortStatus(port, kPortStatusAuthenticating);
    std::vector<uint8_t> connected;
    if (Query(kOidMediaConnectStatus, connected, 4) && connected.size() == 4 && connected[0] == 0) Begin();
    while (!stop.load()) {
      bool idle = true;
      for (int i = 0; i < 16 && !stop.load(); ++i) {
        const hostlink::OidReply r = client.Call(hostlink::kAegispRequestStatus, slot, 0, 512, {});
        if (!r.sent || r.result != hostlink::kOidRequestDone || r.status == hostlink::kPacketNoFrame) break;
        std::vector<uint8_t> buffer = r.data;
        buffer.resize(r.bytesDone);
        Status(r.status, buffer);
        idle = false;
      }
      for (int i = 0; i < 16 && !stop.load(); ++i) {
        const hostlink::OidReply r =
            client.Call(hostlink::kAegispRequestReceive, slot, 0, hostlink::kPacketFrameMax, {});
        if (!r.sent || r.result != hostlink::kOidRequestDone || r.status != 0) break;
        std::vector<uint8_t> frame = r.data;
        frame.resize(r.bytesDone);
        Frame(frame);
        idle = false;
      }
      if (linkUp && handshake && !handshake->Completed() && !failed &&
          std::chrono::steady_clock::now() - linkSince > kHandshakeLimit)
        Fail();
      Answer();
      Tick();
      if (idle) std::this_thread::sleep_for(kPoll);
    }
  }
};

std::mutex g_workersLock;
std::map<acPort, std::unique_ptr<Worker>> g_workers;

}  // namespace

void StartSupplicant(acPort port, unsigned slot, std::vector<uint8_t> pmk) {
  std::unique_ptr<Worker> old;
  {
    std::lock_guard<std::mutex> hold(g_workersLock);
    auto it = g_workers.find(port);
    if (it != g_workers.end()) old = std::move(it->second);
  }
  if (old) {
    old->stop = true;
    if (old->thread.joinable()) old->thread.join();
  }
  auto worker = std::make_unique<Worker>();
  worker->port = port;
  worker->slot = slot;
  worker->pmk = std::move(pmk);
  Worker* w = worker.get();
  if (!w->Prepare()) {
    SetPortStatus(port, kPortStatusFailed);
    return;
  }
  std::lock_guard<std::mutex> hold(g_workersLock);
  g_workers[port] = std::move(worker);
  w->thread = std::thread([w] { w->Run(); });
}

void StopSupplicant(acPort port) {
  std::unique_ptr<Worker> worker;
  {
    std::lock_guard<std::mutex> hold(g_workersLock);
    auto it = g_workers.find(port);
    if (it == g_workers.end()) return;
    worker = std::move(it->second);
    g_workers.erase(it);
  }
  worker->stop = true;
  if (worker->thread.joinable()) worker->thread.join();
}

void StopAllSupplicants() {
  std::map<acPort, std::unique_ptr<Worker>> workers;
  {
    std::lock_guard<std::mutex> hold(g_workersLock);
    workers.swap(g_workers);
  }
  for (auto& [port, worker] : workers) worker->stop = true;
  for (auto& [port, worker] : workers)
    if (worker->thread.joinable()) worker->thread.join();
}

bool StartProtocolDriver(State& state) {
  // The Linkage "Bind" list: every port of the machine.
  std::string bind;
  for (const PortEntry& p : ListPorts()) bind += "\\Device\\" + p.symbolicName + '\0';
  bind += '\0';
  HKEY linkage = nullptr;
  const std::string path = std::string(win32::kServicesKey) + "\\aegisp\\Linkage";
  if (RegCreateKeyA(HKEY_LOCAL_MACHINE, path.c_str(), &linkage) == ERROR_SUCCESS) {
    RegSetValueExA(linkage, "Bind", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(bind.data()), DWORD(bind.size()));
    RegCloseKey(linkage);
  }
  if (!state.client) return false;
  const hostlink::OidReply reply = state.client->StartService("aegisp");
  return reply.sent && reply.result == hostlink::kOidRequestDone &&
         (reply.status == ERROR_SUCCESS || reply.status == ERROR_SERVICE_ALREADY_RUNNING);
}

}  // namespace acsdk
