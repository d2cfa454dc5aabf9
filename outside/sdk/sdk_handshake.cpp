// The supplicant's key handshakes (see sdk_handshake.h).
#include "outside/sdk/sdk_handshake.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace acsdk {
namespace {

constexpr uint16_t kVersionMask = 0x0007;
constexpr uint16_t kPairwiseBit = 0x0008;
constexpr unsigned kIndexShift = 4;
constexpr uint16_t kInstallBit = 0x0040;
constexpr uint16_t kAckBit = 0x0080;
constexpr uint16_t kMicBit = 0x0100;
constexpr uint16_t kSecureBit = 0x0200;
constexpr uint16_t kErrorBit = 0x0400;
constexpr uint16_t kRequestBit = 0x0800;
constexpr uint16_t kEncryptedBit = 0x1000;

constexpr uint8_t kTypeKey = 3;
constexpr uint8_t kWpaDescriptor = 254;
constexpr uint8_t kRsnDescriptor = 2;

// Field offsets in an EAPOL-Key packet, its EAPOL header at 0.
constexpr size_t kInfo = 5;
constexpr size_t kReplay = 9;
constexpr size_t kNonce = 17;
constexpr size_t kKeyIv = 49;
constexpr size_t kRsc = 65;
constexpr size_t kMic = 81;
constexpr size_t kDataLength = 97;
constexpr size_t kData = 99;
constexpr size_t kMicLength = 16;

uint16_t ReadBe16(std::span<const uint8_t> p, size_t at) { return static_cast<uint16_t>(p[at] << 8 | p[at + 1]); }

uint64_t ReadBe64(std::span<const uint8_t> p, size_t at) {
  uint64_t v = 0;
  for (size_t i = 0; i < 8; ++i) v = v << 8 | p[at + i];
  return v;
}

void WriteBe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

// PRF-n of IEEE 802.11i over HMAC-SHA1.
std::vector<uint8_t> Prf(std::span<const uint8_t> key, const char* label, std::span<const uint8_t> data,
                         size_t length) {
  std::vector<uint8_t> message(label, label + std::strlen(label) + 1);  // with its zero byte
  message.insert(message.end(), data.begin(), data.end());
  message.push_back(0);
  std::vector<uint8_t> out;
  while (out.size() < length) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    HMAC(EVP_sha1(), key.data(), int(key.size()), message.data(), message.size(), digest, &size);
    out.insert(out.end(), digest, digest + size);
    ++message.back();
  }
  out.resize(length);
  return out;
}

std::array<uint8_t, kMicLength> Mic(uint8_t version, std::span<const uint8_t> kck, std::span<const uint8_t> packet) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  HMAC(version == 1 ? EVP_md5() : EVP_sha1(), kck.data(), int(kck.size()), packet.data(), packet.size(), digest,
       &size);
  std::array<uint8_t, kMicLength> mic{};
  std::memcpy(mic.data(), digest, kMicLength);
  return mic;
}

std::optional<std::vector<uint8_t>> AesUnwrap(std::span<const uint8_t> kek, std::span<const uint8_t> wrapped) {
  if (wrapped.size() < 24 || wrapped.size() % 8 != 0) return std::nullopt;
  std::vector<uint8_t> out(wrapped.size());
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!ctx) return std::nullopt;
  EVP_CIPHER_CTX_set_flags(ctx, EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
  int n = 0, last = 0;
  const bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_128_wrap(), nullptr, kek.data(), nullptr) == 1 &&
                  EVP_DecryptUpdate(ctx, out.data(), &n, wrapped.data(), int(wrapped.size())) == 1 &&
                  EVP_DecryptFinal_ex(ctx, out.data() + n, &last) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return std::nullopt;
  out.resize(size_t(n + last));
  return out;
}

// RC4 keyed with key IV || KEK, 256 bytes of key stream dropped.
std::vector<uint8_t> Rc4Decrypt(std::span<const uint8_t> key, std::span<const uint8_t> data) {
  uint8_t s[256];
  for (int i = 0; i < 256; ++i) s[i] = uint8_t(i);
  for (int i = 0, j = 0; i < 256; ++i) {
    j = (j + s[i] + key[size_t(i) % key.size()]) & 0xFF;
    std::swap(s[i], s[j]);
  }
  std::vector<uint8_t> out(data.begin(), data.end());
  int i = 0, j = 0;
  for (size_t n = 0; n < 256 + out.size(); ++n) {
    i = (i + 1) & 0xFF;
    j = (j + s[i]) & 0xFF;
    std::swap(s[i], s[j]);
    if (n >= 256) out[n - 256] ^= s[(s[i] + s[j]) & 0xFF];
  }
  OPENSSL_cleanse(s, sizeof s);
  return out;
}

// The group key's KDE (00-0F-AC type 1) among the key data's elements.
std::optional<HandshakeKey> GroupKeyKde(std::span<const uint8_t> data) {
  for (size_t at = 0; at + 2 <= data.size();) {
    const uint8_t id = data[at];
    const size_t length = data[at + 1];
    if (id == 0xDD && length == 0) break;  // the padding
    if (at + 2 + length > data.size()) break;
    const std::span<const uint8_t> body = data.subspan(at + 2, length);
    if (id == 0xDD && length >= 6 && body[0] == 0x00 && body[1] == 0x0F && body[2] == 0xAC && body[3] == 0x01) {
      HandshakeKey key;
      key.index = body[4] & 3;
      key.material.assign(body.begin() + 6, body.end());
      return key;
    }
    at += 2 + length;
  }
  return std::nullopt;
}

}  // namespace

KeyHandshake::KeyHandshake(std::span<const uint8_t> pmk, const Address& station, const Address& accessPoint,
                           std::vector<uint8_t> element)
    : station_(station), accessPoint_(accessPoint), element_(std::move(element)) {
  std::copy_n(pmk.begin(), std::min(pmk.size(), pmk_.size()), pmk_.begin());
}

KeyHandshake::~KeyHandshake() {
  OPENSSL_cleanse(pmk_.data(), pmk_.size());
  if (!ptk_.empty()) OPENSSL_cleanse(ptk_.data(), ptk_.size());
}

std::vector<uint8_t> KeyHandshake::Packet(uint16_t info, uint64_t replay, std::span<const uint8_t> nonce,
                                          std::span<const uint8_t> data) const {
  std::vector<uint8_t> p(kData + data.size(), 0);
  p[0] = descriptor_ == kRsnDescriptor ? 2 : 1;
  p[1] = kTypeKey;
  WriteBe16(&p[2], uint16_t(p.size() - 4));
  p[4] = descriptor_;
  WriteBe16(&p[kInfo], info);
  for (int i = 0; i < 8; ++i) p[kReplay + size_t(i)] = uint8_t(replay >> (56 - 8 * i));
  if (!nonce.empty()) std::copy(nonce.begin(), nonce.end(), p.begin() + kNonce);
  WriteBe16(&p[kDataLength], uint16_t(data.size()));
  std::copy(data.begin(), data.end(), p.begin() + kData);
  const auto mic = Mic(version_, std::span<const uint8_t>(ptk_.data(), 16), p);
  std::copy(mic.begin(), mic.end(), p.begin() + kMic);
  return p;
}

bool KeyHandshake::MicVerifies(std::span<const uint8_t> packet) const {
  if (ptk_.empty()) return false;
  std::vector<uint8_t> zeroed(packet.begin(), packet.end());
  std::fill_n(zeroed.begin() + kMic, kMicLength, 0);
  const auto mic = Mic(version_, std::span<const uint8_t>(ptk_.data(), 16), zeroed);
  return CRYPTO_memcmp(mic.data(), packet.data() + kMic, kMicLength) == 0;
}

std::optional<std::vector<uint8_t>> KeyHandshake::KeyData(std::span<const uint8_t> packet, uint16_t info) const {
  const std::span<const uint8_t> data = packet.subspan(kData, ReadBe16(packet, kDataLength));
  const bool encrypted = descriptor_ == kRsnDescriptor ? (info & kEncryptedBit) != 0 : (info & kPairwiseBit) == 0;
  if (!encrypted) return std::vector<uint8_t>(data.begin(), data.end());
  const std::span<const uint8_t> kek(ptk_.data() + 16, 16);
  if (version_ == 2) return AesUnwrap(kek, data);
  std::vector<uint8_t> key(packet.begin() + kKeyIv, packet.begin() + kKeyIv + 16);
  key.insert(key.end(), kek.begin(), kek.end());
  std::vector<uint8_t> plain = Rc4Decrypt(key, data);
  OPENSSL_cleanse(key.data(), key.size());
  return plain;
}

KeyHandshake::Step KeyHandshake::Receive(std::span<const uint8_t> packet) {
  Step step;
  if (packet.size() < kData || packet[1] != kTypeKey) return step;
  const size_t length = 4 + size_t(ReadBe16(packet, 2));
  if (length < kData || length > packet.size()) return step;
  packet = packet.first(length);
  if (kData + ReadBe16(packet, kDataLength) > length) return step;
  const uint8_t descriptor = packet[4];
  const uint16_t info = ReadBe16(packet, kInfo);
  const uint8_t version = uint8_t(info & kVersionMask);
  if ((descriptor != kWpaDescriptor && descriptor != kRsnDescriptor) || (version != 1 && version != 2)) return step;
  if ((info & kAckBit) == 0 || (info & kRequestBit) != 0) return step;
  const uint64_t replay = ReadBe64(packet, kReplay);
  if (haveReplay_ && replay <= replay_) return step;
  const bool pairwise = (info & kPairwiseBit) != 0;

  if (pairwise && (info & kMicBit) == 0) {
    // Message 1: a fresh SNonce and the PTK of both nonces.
    if (pairwiseDone_) return step;  // not while the link's keys stand
    descriptor_ = descriptor;
    version_ = version;
    std::copy_n(packet.begin() + kNonce, 32, anonce_.begin());
    if (RAND_bytes(snonce_.data(), int(snonce_.size())) != 1) return step;
    std::vector<uint8_t> data;
    const Address& low = std::min(station_, accessPoint_);
    const Address& high = std::max(station_, accessPoint_);
    data.insert(data.end(), low.begin(), low.end());
    data.insert(data.end(), high.begin(), high.end());
    const auto& nonceLow = std::min(anonce_, snonce_);
    const auto& nonceHigh = std::max(anonce_, snonce_);
    data.insert(data.end(), nonceLow.begin(), nonceLow.end());
    data.insert(data.end(), nonceHigh.begin(), nonceHigh.end());
    if (!ptk_.empty()) OPENSSL_cleanse(ptk_.data(), ptk_.size());
    ptk_ = Prf(pmk_, "Pairwise key expansion", data, version_ == 1 ? 64 : 48);
    haveReplay_ = true;
    replay_ = replay;
    started_ = true;
    step.reply = Packet(uint16_t(version_ | kPairwiseBit | kMicBit), replay, snonce_, element_);
    return step;
  }
  if ((info & kMicBit) == 0 || descriptor != descriptor_ || version != version_) return step;
  if (!MicVerifies(packet)) {
    ++micMismatches_;
    return step;
  }
  std::optional<std::vector<uint8_t>> data = KeyData(packet, info);
  if (!data) return step;
  replay_ = replay;

  if (pairwise) {
    // Message 3: the same ANonce, the install bit; under RSN the group key too.
    if ((info & kInstallBit) == 0 || !std::equal(anonce_.begin(), anonce_.end(), packet.begin() + kNonce)) {
      OPENSSL_cleanse(data->data(), data->size());
      return step;
    }
    const bool rsn = descriptor_ == kRsnDescriptor;
    step.reply = Packet(uint16_t(version_ | kPairwiseBit | kMicBit | (rsn ? kSecureBit : 0)), replay, {}, {});
    HandshakeKey pairwiseKey;
    pairwiseKey.pairwise = true;
    pairwiseKey.material.assign(ptk_.begin() + 32, ptk_.end());
    step.keys.push_back(std::move(pairwiseKey));
    pairwiseDone_ = true;
    if (rsn) {
      std::optional<HandshakeKey> group = GroupKeyKde(*data);
      if (group) {
        std::copy_n(packet.begin() + kRsc, 8, group->rsc.begin());
        step.keys.push_back(std::move(*group));
        completed_ = step.completed = true;
      }
    }
    OPENSSL_cleanse(data->data(), data->size());
    return step;
  }

  // A group-key message: the key in the key data (WPA: the data itself;
  // RSN: its KDE).
  if (!pairwiseDone_ || (info & kSecureBit) == 0) {
    OPENSSL_cleanse(data->data(), data->size());
    return step;
  }
  HandshakeKey group;
  if (descriptor_ == kRsnDescriptor) {
    std::optional<HandshakeKey> kde = GroupKeyKde(*data);
    if (!kde) {
      OPENSSL_cleanse(data->data(), data->size());
      return step;
    }
    group = std::move(*kde);
  } else {
    group.index = (info >> kIndexShift) & 3;
    group.material.assign(data->begin(), data->begin() + std::min<size_t>(data->size(), ReadBe16(packet, 7)));
  }
  OPENSSL_cleanse(data->data(), data->size());
  std::copy_n(packet.begin() + kRsc, 8, group.rsc.begin());
  step.reply = Packet(uint16_t(version_ | kMicBit | kSecureBit | (group.index << kIndexShift)), replay, {}, {});
  step.keys.push_back(std::move(group));
  completed_ = step.completed = true;
  return step;
}

std::optional<std::vector<uint8_t>> KeyHandshake::MicFailureReport(bool pairwise) {
  if (ptk_.empty() || !pairwiseDone_) return std::nullopt;
  // Our own requests count upwards from the last counter the access point sent.
  requestReplay_ = std::max(requestReplay_, replay_) + 1;
  return Packet(uint16_t(version_ | kMicBit | kSecureBit | kErrorBit | kRequestBit | (pairwise ? kPairwiseBit : 0)),
                requestReplay_, {}, {});
}

}  // namespace acsdk
