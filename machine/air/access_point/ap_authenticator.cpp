// The scripted access point's authenticator (see ap_authenticator.h).
#include "machine/air/access_point/ap_authenticator.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "machine/air/ciphers/peer_wep.h"

namespace machine::air {

namespace {

// Key information bits of an EAPOL-Key descriptor.
constexpr uint16_t kVersionMask = 0x0007;
// Set in the messages of the pairwise exchange and clear in those of the group key exchange;
// Receive uses it to tell the two kinds of answer apart.
constexpr uint16_t kPairwise = 0x0008;
// The group key index sits in two bits from bit 4 up: index 2 gives 2 << 4 = 0x0020.
constexpr unsigned kIndexShift = 4;
constexpr uint16_t kInstall = 0x0040;
constexpr uint16_t kAck = 0x0080;
constexpr uint16_t kMic = 0x0100;
constexpr uint16_t kSecure = 0x0200;
constexpr uint16_t kError = 0x0400;
constexpr uint16_t kRequest = 0x0800;
constexpr uint16_t kEncryptedData = 0x1000;

constexpr uint8_t kEapolKey = 3;
constexpr uint8_t kDescriptorRsn = 2;
constexpr uint8_t kDescriptorWpa = 254;

// Offsets in an EAPOL packet (header at 0) of the key descriptor's fields.
constexpr size_t kInfoAt = 5;
constexpr size_t kKeyLengthAt = 7;
constexpr size_t kReplayAt = 9;
constexpr size_t kNonceAt = 17;
constexpr size_t kIvAt = 49;
// The MIC fills bytes 81 to 96, so the data length follows directly at 97 and the key data at 99,
// the size of a packet without data.
constexpr size_t kMicAt = 81;
constexpr size_t kDataLengthAt = 97;
constexpr size_t kDataAt = 99;
constexpr size_t kMicBytes = 16;

// Neither reader checks bounds; Receive tests the packet's size before it calls them.
uint16_t Be16(std::span<const uint8_t> p, size_t at) { return static_cast<uint16_t>(p[at] << 8 | p[at + 1]); }
uint64_t Be64(std::span<const uint8_t> p, size_t at) {
  uint64_t v = 0;
  for (size_t i = 0; i < 8; ++i) v = v << 8 | p[at + i];
  return v;
}
void PutBe16(std::vector<uint8_t>& p, size_t at, uint16_t v) {
  p[at] = static_cast<uint8_t>(v >> 8);
  p[at + 1] = static_cast<uint8_t>(v);
}

// Takes exactly 64 hex digits and gives 32 bytes ("3f" becomes 3 << 4 | 15 = 0x3F). Any other
// length or character gives nullopt, which sends the constructor on to the pass phrase rule.
std::optional<std::vector<uint8_t>> HexKey(const std::string& text) {
  if (text.size() != 64) return std::nullopt;
  std::vector<uint8_t> key;
  for (size_t i = 0; i < 64; i += 2) {
    const auto digit = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    const int hi = digit(text[i]), lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    key.push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  return key;
}

// IEEE 802.11i's PRF: HMAC-SHA1(key, label 0 data i) for i = 0, 1, ...
std::vector<uint8_t> Prf(std::span<const uint8_t> key, const std::string& label, std::span<const uint8_t> data,
                         size_t bytes) {
  std::vector<uint8_t> input(label.begin(), label.end());
  input.push_back(0);
  input.insert(input.end(), data.begin(), data.end());
  // Holds the place of the counter byte, which the loop overwrites in each round.
  input.push_back(0);
  std::vector<uint8_t> out;
  for (uint8_t i = 0; out.size() < bytes; ++i) {
    input.back() = i;
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), input.data(), input.size(), digest, &length);
    out.insert(out.end(), digest, digest + length);
  }
  // Rounds yield 20 bytes each, so 48 bytes take three rounds (60, cut to 48) and 64 take four
  // (80, cut to 64).
  out.resize(bytes);
  return out;
}

// Version 1 uses HMAC-MD5, any other HMAC-SHA1, whose 20 bytes are cut to the 16 of the field. The
// packet must come with its MIC field zeroed, as both sides compute it that way.
std::array<uint8_t, kMicBytes> KeyMic(uint8_t version, std::span<const uint8_t> kck, std::span<const uint8_t> packet) {
  uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  HMAC(version == 1 ? EVP_md5() : EVP_sha1(), kck.data(), static_cast<int>(kck.size()), packet.data(), packet.size(),
       digest, &length);
  std::array<uint8_t, kMicBytes> mic{};
  std::copy(digest, digest + kMicBytes, mic.begin());
  return mic;
}

// AES key wrap (RFC 3394) under the KEK.
std::vector<uint8_t> AesWrap(std::span<const uint8_t> kek, std::span<const uint8_t> plain) {
  // The wrapped form is 8 bytes longer than the plain one. The plain text must be a multiple of 8
  // and at least 16 bytes; a failure in the cipher gives an empty vector.
  std::vector<uint8_t> out(plain.size() + 8);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // OpenSSL's older interface refuses wrap ciphers on a context without this flag, so it is set
  // before the init.
  EVP_CIPHER_CTX_set_flags(ctx, EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
  int n = 0, tail = 0;
  const bool ok = EVP_EncryptInit_ex(ctx, EVP_aes_128_wrap(), nullptr, kek.data(), nullptr) == 1 &&
                  EVP_EncryptUpdate(ctx, out.data(), &n, plain.data(), static_cast<int>(plain.size())) == 1 &&
                  EVP_EncryptFinal_ex(ctx, out.data() + n, &tail) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return {};
  out.resize(static_cast<size_t>(n + tail));
  return out;
}

// RC4 under the key IV and the KEK, the first 256 bytes of the key
// stream skipped.
std::vector<uint8_t> Rc4KeyData(std::span<const uint8_t> iv, std::span<const uint8_t> kek,
                                std::span<const uint8_t> plain) {
  std::vector<uint8_t> key(iv.begin(), iv.end());
  key.insert(key.end(), kek.begin(), kek.end());
  // The 256 zero bytes ahead of the data use up the start of the key stream and are cut off again
  // on return, which leaves the data encrypted from byte 256 of the stream on.
  std::vector<uint8_t> stream(256, 0);
  stream.insert(stream.end(), plain.begin(), plain.end());
  Rc4Apply(key, stream);
  return {stream.begin() + 256, stream.end()};
}

}  // namespace

// The cipher settles the descriptor version for every message: 2 (HMAC-SHA1 and AES key wrap) for
// CCMP, 1 (HMAC-MD5 and RC4) otherwise. A pass phrase of 64 hex digits is the PMK itself, one of 8
// to 63 characters is stretched to it with the SSID as salt, and any other leaves pmk_ unfilled.
ApAuthenticator::ApAuthenticator(const PeerScript& script, std::function<uint64_t()> random)
    : script_(script), random_(std::move(random)), version_(script.cipher == PeerCipher::kCcmp ? 2 : 1) {
  if (std::optional<std::vector<uint8_t>> hex = HexKey(script.passPhrase)) {
    pmk_ = std::move(*hex);
  } else if (script.passPhrase.size() >= 8 && script.passPhrase.size() <= 63) {
    pmk_.resize(32);
    PKCS5_PBKDF2_HMAC_SHA1(script.passPhrase.data(), static_cast<int>(script.passPhrase.size()),
                           reinterpret_cast<const unsigned char*>(script.ssid.data()),
                           static_cast<int>(script.ssid.size()), 4096, 32, pmk_.data());
  }
  const size_t groupBytes = script.cipher == PeerCipher::kTkip ? 32 : 16;
  // A scripted group key counts only at the cipher's exact length, 32 bytes for TKIP and 16
  // otherwise; with any other length a random one is drawn.
  if (script.groupKey.size() == groupBytes) {
    groupKey_ = script.groupKey;
  } else {
    groupKey_.resize(groupBytes);
    for (uint8_t& b : groupKey_) b = static_cast<uint8_t>(random_());
  }
}

std::array<uint8_t, 32> ApAuthenticator::Nonce() {
  std::array<uint8_t, 32> n{};
  for (uint8_t& b : n) b = static_cast<uint8_t>(random_());
  return n;
}

// Begins a handshake and returns message 1 for the caller to send. Resetting the entry drops the
// keys, counter and stage of an earlier handshake with the same station. The station's element is
// kept to be compared with the one in message 2.
std::vector<uint8_t> ApAuthenticator::Start(const MacAddress& station, std::vector<uint8_t> stationElement) {
  Station& s = stations_[station];
  s = Station{};
  s.element = std::move(stationElement);
  s.anonce = Nonce();
  return Message(station, s);
}

std::vector<uint8_t> ApAuthenticator::KeyPacket(const Station& s, uint16_t info, uint16_t keyLength,
                                                std::span<const uint8_t> nonce, std::span<const uint8_t> iv,
                                                std::span<const uint8_t> data) const {
  const bool wpa2 = script_.handshake == PskHandshake::kWpa2;
  std::vector<uint8_t> p(kDataAt + data.size(), 0);
  p[0] = wpa2 ? 2 : 1;
  p[1] = kEapolKey;
  // The EAPOL length leaves out the 4-byte header: with 22 bytes of key data the packet is 121
  // bytes and the field says 117.
  PutBe16(p, 2, static_cast<uint16_t>(p.size() - 4));
  p[4] = wpa2 ? kDescriptorRsn : kDescriptorWpa;
  PutBe16(p, kInfoAt, info);
  PutBe16(p, kKeyLengthAt, keyLength);
  for (size_t i = 0; i < 8; ++i) p[kReplayAt + i] = static_cast<uint8_t>(s.replay >> (56 - 8 * i));
  std::copy(nonce.begin(), nonce.end(), p.begin() + kNonceAt);
  std::copy(iv.begin(), iv.end(), p.begin() + kIvAt);
  PutBe16(p, kDataLengthAt, static_cast<uint16_t>(data.size()));
  std::copy(data.begin(), data.end(), p.begin() + kDataAt);
  // The MIC goes in last because it covers the whole packet, and its own field is still zero here
  // from the vector's fill. It needs s.ptk, so only stages after message 1 may ask for it.
  if (info & kMic) {
    const auto mic = KeyMic(version_, std::span<const uint8_t>(s.ptk.data(), 16), p);
    std::copy(mic.begin(), mic.end(), p.begin() + kMicAt);
  }
  return p;
}

// Builds the message of the station's current stage, for a first sending and a resend alike. The
// counter goes up each time, so a resend is a new packet with its own MIC rather than a copy.
std::vector<uint8_t> ApAuthenticator::Message(const MacAddress&, Station& s) {
  ++s.replay;
  // Zero tries marks the first sending of a stage, so its counter becomes the lower end of the
  // range Receive accepts. Whoever changes the stage must therefore set tries to 0 before calling
  // here.
  if (s.tries == 0) s.stageReplay = s.replay;
  ++s.tries;
  const bool wpa2 = script_.handshake == PskHandshake::kWpa2;
  const uint16_t tkBytes = script_.cipher == PeerCipher::kTkip ? 32 : 16;
  const std::array<uint8_t, 16> noIv{};
  switch (s.stage) {
    case Stage::kMessage1:
      // Message 1 carries no MIC, since no PTK exists until the station's nonce arrives.
      return KeyPacket(s, version_ | kPairwise | kAck, tkBytes, s.anonce, noIv, {});
    case Stage::kMessage3: {
      std::vector<uint8_t> data;
      if (wpa2) {
        data = {eid::kRsn, static_cast<uint8_t>(script_.rsn.size())};
        data.insert(data.end(), script_.rsn.begin(), script_.rsn.end());
        // The group key's KDE: its index, the key.
        const uint8_t kde[] = {eid::kVendor, static_cast<uint8_t>(6 + groupKey_.size()), 0x00, 0x0F, 0xAC, 0x01,
                               static_cast<uint8_t>(script_.groupKeyIndex & 3), 0x00};
        data.insert(data.end(), std::begin(kde), std::end(kde));
        data.insert(data.end(), groupKey_.begin(), groupKey_.end());
        // Pads to what the key wrap accepts, with 0xDD and then zeros. A 20-byte RSN body and a
        // 16-byte group key give 22 + 8 + 16 = 46 bytes, padded to 48 and wrapped to 56. Data that
        // already fits gets no padding.
        if (data.size() % 8 != 0 || data.size() < 16) {
          data.push_back(0xDD);
          while (data.size() % 8 != 0 || data.size() < 16) data.push_back(0);
        }
        data = AesWrap(std::span<const uint8_t>(s.ptk.data() + 16, 16), data);
        return KeyPacket(s, version_ | kPairwise | kInstall | kAck | kMic | kSecure | kEncryptedData, tkBytes,
                         s.anonce, noIv, data);
      }
      // Under WPA message 3 carries only the access point's element, unencrypted; the group key
      // follows in a message of its own.
      data = {eid::kVendor, static_cast<uint8_t>(script_.wpa.size())};
      data.insert(data.end(), script_.wpa.begin(), script_.wpa.end());
      return KeyPacket(s, version_ | kPairwise | kInstall | kAck | kMic, tkBytes, s.anonce, noIv, data);
    }
    // The group key goes under the KEK, with RC4 and a fresh IV for version 1 or AES key wrap for
    // version 2, where the IV field stays zero. A resend draws a new nonce, and a new IV where one
    // is used.
    case Stage::kGroup1: {
      const std::array<uint8_t, 32> gnonce = Nonce();
      std::array<uint8_t, 16> iv{};
      std::vector<uint8_t> data;
      const std::span<const uint8_t> kek(s.ptk.data() + 16, 16);
      if (version_ == 1) {
        for (uint8_t& b : iv) b = static_cast<uint8_t>(random_());
        data = Rc4KeyData(iv, kek, groupKey_);
      } else {
        data = AesWrap(kek, groupKey_);
      }
      const uint16_t info = static_cast<uint16_t>(version_ | kAck | kMic | kSecure |
                                                  ((script_.groupKeyIndex & 3) << kIndexShift));
      return KeyPacket(s, info, static_cast<uint16_t>(groupKey_.size()), gnonce, iv, data);
    }
    case Stage::kDone:
      break;
  }
  return {};
}

// Checks one EAPOL-Key packet from a station and moves its handshake on. The returned step holds
// messages to send and, once message 4 verifies, the pairwise key; an empty step means there is
// nothing to do.
ApAuthenticator::Step ApAuthenticator::Receive(const MacAddress& station, std::span<const uint8_t> eapol) {
  Step step;
  auto it = stations_.find(station);
  if (it == stations_.end() || eapol.size() < kDataAt || eapol[1] != kEapolKey) return step;
  // Bytes beyond the length the packet states are dropped, as the MIC does not cover them. The
  // stated length may also be too short, so the next line tests it and the key data's length again
  // before any field is used.
  const size_t length = std::min<size_t>(eapol.size(), 4 + Be16(eapol, 2));
  if (length < kDataAt || kDataAt + Be16(eapol, kDataLengthAt) > length) return step;
  const std::span<const uint8_t> packet = eapol.first(length);
  Station& s = it->second;
  const uint16_t info = Be16(packet, kInfoAt);
  const uint64_t replay = Be64(packet, kReplayAt);
  // Each message expected from a station has a MIC, does not ask for an answer and uses the
  // version chosen at construction.
  if ((info & kMic) == 0 || (info & kAck) != 0 || (info & kVersionMask) != version_) {
    ++counts_.stale;
    return step;
  }
  // The MIC over the packet with its MIC field zeroed, under this KCK.
  auto verifies = [&](std::span<const uint8_t> kck) {
    std::vector<uint8_t> copy(packet.begin(), packet.end());
    std::fill(copy.begin() + kMicAt, copy.begin() + kMicAt + kMicBytes, 0);
    const auto mic = KeyMic(version_, kck, copy);
    return CRYPTO_memcmp(mic.data(), packet.data() + kMicAt, kMicBytes) == 0;
  };

  // A MIC failure report is the station's own request and not an answer, so it is taken before the
  // counter check and leaves the stage as it is. Without a PTK it cannot be verified and counts as
  // a mismatch.
  if ((info & kRequest) && (info & kError)) {
    if (s.ptk.empty() || !verifies(std::span<const uint8_t>(s.ptk.data(), 16))) {
      ++counts_.micMismatches;
      return step;
    }
    ++counts_.micFailureReports;
    return step;
  }
  // A station may answer a message of the stage after the access point
  // has sent it again (its answer queued while it was away from the
  // channel): the answer carries the counter of the message it answers.
  // Past message 1 the station's keys are settled, so an answer to any
  // message of the stage is good; an answer to an earlier message 1 may
  // carry a nonce the station has since given up for a new one, so there
  // only the last message's answer is taken.
  const uint64_t oldest = s.stage == Stage::kMessage1 ? s.replay : s.stageReplay;
  if (replay < oldest || replay > s.replay) {
    ++counts_.stale;
    return step;
  }
  const bool pairwise = (info & kPairwise) != 0;
  switch (s.stage) {
    case Stage::kMessage1: {
      if (!pairwise) break;
      // PTK = PRF(PMK, "Pairwise key expansion", min/max of the addresses, min/max of the nonces).
      const MacAddress& aa = script_.address;
      std::vector<uint8_t> data;
      // Sorting addresses and nonces gives both sides the same PRF input, whichever of them
      // computes it.
      const MacAddress& low = std::min(aa, station);
      const MacAddress& high = std::max(aa, station);
      data.insert(data.end(), low.begin(), low.end());
      data.insert(data.end(), high.begin(), high.end());
      std::array<uint8_t, 32> snonce{};
      std::copy(packet.begin() + kNonceAt, packet.begin() + kNonceAt + 32, snonce.begin());
      const auto& nlow = std::min(s.anonce, snonce);
      const auto& nhigh = std::max(s.anonce, snonce);
      data.insert(data.end(), nlow.begin(), nlow.end());
      data.insert(data.end(), nhigh.begin(), nhigh.end());
      // The PTK is the KCK (bytes 0 to 15), the KEK (16 to 31) and the temporal key from 32 on, 32
      // bytes for TKIP and 16 otherwise.
      const size_t ptkBytes = script_.cipher == PeerCipher::kTkip ? 64 : 48;
      std::vector<uint8_t> ptk = Prf(pmk_, "Pairwise key expansion", data, ptkBytes);
      // The PTK stays a local candidate until the MIC and the element both pass, so a bad message
      // 2 changes only a count and a good one can still follow.
      if (!Usable() || !verifies(std::span<const uint8_t>(ptk.data(), 16))) {
        ++counts_.micMismatches;
        return step;
      }
      const std::span<const uint8_t> element = packet.subspan(kDataAt, Be16(packet, kDataLengthAt));
      // An empty element from Start turns this comparison off; otherwise length and content must
      // both match.
      if (!s.element.empty() && !std::equal(element.begin(), element.end(), s.element.begin(), s.element.end())) {
        ++counts_.elementMismatches;
        return step;
      }
      // The PTK and stage must be stored before Message runs, which takes the KCK and KEK from
      // s.ptk for message 3.
      s.ptk = std::move(ptk);
      s.stage = Stage::kMessage3;
      s.tries = 0;
      step.send.push_back(Message(station, s));
      return step;
    }
    case Stage::kMessage3: {
      if (!pairwise) break;
      if (!verifies(std::span<const uint8_t>(s.ptk.data(), 16))) {
        ++counts_.micMismatches;
        return step;
      }
      // Message 4 shows that the station holds the keys, so the temporal key is handed out only
      // now.
      step.pairwiseKey.emplace(s.ptk.begin() + 32, s.ptk.end());
      s.tries = 0;
      // WPA still has to deliver the group key, in an exchange of its own; otherwise message 3
      // already carried it and the handshake is complete.
      if (script_.handshake == PskHandshake::kWpa) {
        s.stage = Stage::kGroup1;
        step.send.push_back(Message(station, s));
      } else {
        s.stage = Stage::kDone;
        ++counts_.completed;
      }
      return step;
    }
    case Stage::kGroup1:
      if (pairwise) break;
      if (!verifies(std::span<const uint8_t>(s.ptk.data(), 16))) {
        ++counts_.micMismatches;
        return step;
      }
      s.stage = Stage::kDone;
      ++counts_.completed;
      return step;
    case Stage::kDone:
      break;
  }
  ++counts_.stale;  // a message out of turn
  return step;
}

// Gives the current stage's message again. Once it has gone out kTries times, the first sending
// included, the station is forgotten and a timeout counted. Nullopt also stands for an unknown
// station or a finished handshake.
std::optional<std::vector<uint8_t>> ApAuthenticator::Resend(const MacAddress& station) {
  auto it = stations_.find(station);
  if (it == stations_.end() || it->second.stage == Stage::kDone) return std::nullopt;
  if (it->second.tries >= kTries) {
    ++counts_.timeouts;
    stations_.erase(it);
    return std::nullopt;
  }
  return Message(station, it->second);
}

// False for a station whose handshake is done and equally for one never started, timed out or
// forgotten.
bool ApAuthenticator::Awaiting(const MacAddress& station) const {
  auto it = stations_.find(station);
  return it != stations_.end() && it->second.stage != Stage::kDone;
}

// Drops the station's keys and counters; an unknown address does nothing.
void ApAuthenticator::Forget(const MacAddress& station) { stations_.erase(station); }

}  // namespace machine::air
